#include "Runtime/Animation/Memory/AnimationAllocator.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"

namespace roduziz
{
namespace memory
{
namespace
{
// Above this a size cannot be rounded or given a header without wrapping.
constexpr size_t kLargestRequest = SIZE_MAX / 4;

uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    if (alignment < 2)
        return value;
    return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

thread_local uint64_t t_Requests = 0;
} // namespace

uint64_t RoduzizAllocator::GetThreadAllocationCount() { return t_Requests; }

void* RoduzizAllocator::Allocate(size_t size, size_t alignment)
{
    ++t_Requests;
    return AllocateMemory(size, alignment, m_Label, kAllowFailure, "", __LINE__);
}

void RoduzizAllocator::Deallocate(void* p)
{
    if (p)
        FreeMemory(p, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity, size_t alignment)
{
    // The usable area starts at the first address after the header that meets
    // the alignment; the block is made large enough for header, gap and capacity.
    const size_t dataOffset = AlignUp(sizeof(Block), alignment);
    void* memory = AllocateMemory(dataOffset + capacity, std::max<size_t>(alignment, 16), m_Label, kAllowFailure, "", __LINE__);
    if (!memory)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->start = static_cast<uint8_t*>(memory) + dataOffset;
    block->capacity = capacity;
    if (m_Tail)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Position = block->start;
    return block;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (size > kLargestRequest || alignment > kLargestRequest)
        return nullptr;
    if (m_Tail)
    {
        uint8_t* aligned = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment));
        const uint8_t* end = m_Tail->start + m_Tail->capacity;
        if (aligned <= end && size <= static_cast<size_t>(end - aligned))
        {
            m_Position = aligned + size;
            return aligned;
        }
    }
    if (!NewBlock(std::max(m_BlockSize, size), std::max<size_t>(alignment, 16)))
        return nullptr;
    uint8_t* result = m_Position;
    m_Position += size;
    return result;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0 || size > kLargestRequest)
        return;
    // The capacity is the size asked for; the block itself is rounded to 16.
    if (Block* block = NewBlock(AlignUp(size, 16), 16))
        block->capacity = size;
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_Head; block;)
    {
        Block* next = block->next;
        FreeMemory(block, m_Label);
        block = next;
    }
    m_Head = m_Tail = nullptr;
    m_Position = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block; block = block->next)
        ++count;
    return count;
}

size_t ChainedAllocator::GetLastBlockCapacity() const
{
    return m_Tail ? static_cast<size_t>(m_Tail->capacity) : 0;
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_Start);
    const uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment);
    // Compared as distances from the start, so nothing can wrap.
    if (aligned < start || aligned - start > m_Size || size > m_Size - (aligned - start))
        return nullptr;
    m_Position = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}
} // namespace memory
} // namespace roduziz
