/*
 * Serves equal-sized blocks from larger chunks, the free blocks themselves forming a linked list.
 * Allocate pops the head of that list and calls AddChunk when it is empty; Deallocate pushes a
 * block back. Chunk memory is returned by FreeAllChunks, which the destructor also runs. Pools
 * passed to Register belong to gPools, and DestroyPoolList deletes them before the list itself.
 */
#include "Runtime/Allocator/PoolAllocator.h"

#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Free blocks hold the next free block in their first 8 bytes. Block sizes
// need not be multiples of 8, so the link is copied, never dereferenced in place.
inline void* NextFree(void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}
inline void SetNextFree(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}

typedef dynamic_array<PoolAllocator*> PoolList;
PoolList* gPools = nullptr;

// Does nothing when the list exists, since Register may have made it before the start-up callback
// runs.
void CreatePoolList(void*)
{
    if (!gPools)
        gPools = VR_NEW(PoolList, kMemPoolAlloc)(kMemPoolAlloc);
}

void DestroyPoolList(void*)
{
    if (!gPools)
        return;
    for (PoolAllocator* pool : *gPools)
        DeleteWithLabel(pool, kMemPoolAlloc);
    DeleteWithLabel(gPools, kMemPoolAlloc);
    gPools = nullptr;
}

StaticInitializerRegistration gPoolListRegistration(&CreatePoolList, &DestroyPoolList, 0);
}

PoolAllocator::PoolAllocator(MemLabel label, const char*, int blockSize, int chunkSize, int alignment)
    : m_BlockSize(blockSize < 8 ? 8 : blockSize),
      m_ChunkSize((chunkSize + 4095) & ~4095),
      m_BlocksPerChunk(0),
      m_Chunks(label),
      m_FreeList(nullptr),
      m_ChunkAlignment(alignment),
      m_Label(label)
{
    // A chunk size of 5000 is rounded to 8192, so 24-byte blocks give 341 per chunk and leave 8
    // bytes unused. The count is 0 when a block is larger than the chunk, and Allocate then
    // returns null.
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
}

PoolAllocator::~PoolAllocator()
{
    FreeAllChunks();
}

void PoolAllocator::AddChunk()
{
    if (m_BlocksPerChunk == 0)
        return;
    char* chunk = static_cast<char*>(AllocateMemory(static_cast<size_t>(m_ChunkSize), static_cast<size_t>(m_ChunkAlignment), m_Label, 0, "", __LINE__));
    if (!chunk)
    {
        LogError("out of memory!", __LINE__);
        return;
    }
    m_Chunks.push_back(chunk);
    char* last = chunk + static_cast<size_t>(m_BlocksPerChunk - 1) * m_BlockSize;
    // Links the blocks in address order; the last one then leads on to whatever the list already
    // held.
    for (char* block = chunk; block < last; block += m_BlockSize)
        SetNextFree(block, block + m_BlockSize);
    SetNextFree(last, m_FreeList);
    m_FreeList = chunk;
}

void* PoolAllocator::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        LogFormat(kLogModeError, __LINE__, "requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(size), m_BlockSize);
        return nullptr;
    }
    if (!m_FreeList)
        AddChunk();
    if (!m_FreeList)
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = NextFree(block);
    return block;
}

void PoolAllocator::Deallocate(void* block)
{
    if (!block)
        return;
    SetNextFree(block, m_FreeList);
    m_FreeList = block;
}

// Blocks still held by callers become invalid here. The pool stays usable, because the emptied
// list makes the next Allocate add a chunk.
void PoolAllocator::FreeAllChunks()
{
    for (void* chunk : m_Chunks)
        FreeMemory(chunk, m_Label);
    m_Chunks.clear();
    m_Chunks.shrink_to_fit();
    m_FreeList = nullptr;
}

void PoolAllocator::Register()
{
    // A pool made before start-up still lands in the list.
    CreatePoolList(nullptr);
    gPools->push_back(this);
}

size_t GetRegisteredPoolCount()
{
    return gPools ? gPools->size() : 0;
}
