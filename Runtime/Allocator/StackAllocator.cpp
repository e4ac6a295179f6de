/*
 * Stacks blocks in a malloc'ed buffer and passes what does not fit to the allocator of the
 * overflow label. Afterwards the address decides the route: a pointer inside the buffer is handled
 * through the header in front of it, another goes to the overflow allocator. m_Top and m_End must
 * change together, since a new block is placed from m_End and released space is found by walking
 * back from m_Top.
 */
#include "Runtime/Allocator/StackAllocator.h"

#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"

StackAllocator::StackAllocator(size_t bufferSize, MemLabel overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Buffer(static_cast<char*>(malloc(bufferSize)))
    , m_BufferSize(m_Buffer != nullptr ? bufferSize : 0)
    , m_InitialSize(m_BufferSize)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
    , m_End(m_Buffer)
    , m_BufferEnd(m_Buffer + m_BufferSize)
{
    m_ReservedBytes.store(m_BufferSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    free(m_Buffer);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (void* block = AllocateInBuffer(size, alignment))
        return block;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->Allocate(size, alignment < 16 ? 16 : alignment) : nullptr;
}

bool StackAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

void StackAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (!InBuffer(ptr))
    {
        if (BaseAllocator* overflow = OverflowAllocator())
            overflow->Deallocate(ptr);
        return;
    }
    DeallocateInBuffer(ptr);
}

void* StackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (!InBuffer(ptr))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow != nullptr ? overflow->Reallocate(ptr, size, alignment < 16 ? 16 : alignment) : nullptr;
    }
    size_t oldSize = BlockSize(ptr);
    bool isTop = ptr == m_Top;
    char* alignedEnd = AlignPointer(m_End, alignment);
    size_t freeAfter = alignedEnd < m_BufferEnd ? static_cast<size_t>(m_BufferEnd - alignedEnd) : 0;
    // A block can shrink where it lies, but only the top one can grow, as no block follows it.
    // Take a top block of 100 bytes at offset 16 of a 16-aligned 1024-byte buffer, with alignment
    // 16: its end, 116, rounds to 128, 896 bytes are free after that, and sizes up to 995 stay in
    // place.
    if ((size <= oldSize || isTop) && IsAligned(ptr, alignment) && oldSize + freeAfter > size && size < (size_t(1) << 31))
    {
        Header* header = HeaderOf(ptr);
        header->sizeAndFreed = static_cast<uint32_t>(size << 1);
        if (isTop)
            m_End = m_Top + size;
        Sub(m_AllocatedBytes, oldSize);
        AddAllocatedBytes(size);
        return ptr;
    }
    return MoveToNewBlock(ptr, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* ptr)
{
    if (ptr != nullptr && ptr == m_Top)
        return true;
    // While a block is stacked, any address in the buffer counts, not just the start of a block.
    if (InBuffer(ptr) && m_Top != nullptr)
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(ptr);
}

size_t StackAllocator::GetPtrSize(const void* ptr)
{
    if (InBuffer(ptr))
        return BlockSize(ptr);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(ptr) : 0;
}

// The buffer never grows, so there is nothing to shrink back.
void StackAllocator::FrameMaintenance(bool)
{
}
