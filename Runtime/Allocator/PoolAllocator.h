#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"

// Fixed-size blocks carved from page-rounded chunks. Blocks are recycled
// through a free list and only go back to the system with whole chunks.
// One thread at a time.
class PoolAllocator
{
public:
    // `name` is for the caller only.
    PoolAllocator(MemLabel label, const char* name, int blockSize, int chunkSize, int alignment = 16);
    ~PoolAllocator();
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;

    void* Allocate() { return Allocate(static_cast<size_t>(m_BlockSize)); }
    void* Allocate(size_t size);
    void Deallocate(void* block);
    void FreeAllChunks();
    // Hands the pool to the process-wide list, which destroys it (label
    // PoolAlloc) at shutdown: the pool must have been made with VR_NEW under PoolAlloc.
    void Register();

    int GetBlockSize() const { return m_BlockSize; }
    int GetChunkSize() const { return m_ChunkSize; }
    int GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    void AddChunk();

    int32_t m_BlockSize;
    int32_t m_ChunkSize;
    int32_t m_BlocksPerChunk;
    dynamic_array<void*> m_Chunks;
    void* m_FreeList;
    int32_t m_ChunkAlignment;
    MemLabel m_Label;
};

// Pools registered in the process-wide list (0 before start-up and after shutdown).
size_t GetRegisteredPoolCount();
