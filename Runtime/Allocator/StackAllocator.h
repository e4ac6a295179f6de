#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

// A thread's short-lived memory: blocks are stacked in one buffer and given
// back in reverse order; requests that do not fit go to the overflow label.
// Used by its own thread only, so it takes no lock.
class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t bufferSize, MemLabel overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    void FrameMaintenance(bool cleanup) override;
    // One header per live block.
    size_t GetBookKeepingMemorySize() const override { return kHeaderSize * static_cast<size_t>(GetNumberOfAllocations()); }

    // The buffer part of Allocate and Deallocate, for the callers' fast path:
    // null when the request does not fit; the pointer must be in the buffer.
    // The alignment is a power of two.
    void* AllocateInBuffer(size_t size, size_t alignment)
    {
        size_t headerSpace = alignment > kHeaderSize ? alignment : kHeaderSize;
        uintptr_t start = reinterpret_cast<uintptr_t>(AlignPointer(m_End, alignment));
        // Sizes are kept in 31 bits; anything larger cannot fit a buffer anyway.
        // A start past the buffer end fails the second test too.
        if (size >= (size_t(1) << 31) ||
            start + AlignSize(size + headerSpace, alignment) > reinterpret_cast<uintptr_t>(m_BufferEnd))
            return nullptr;
        char* block = reinterpret_cast<char*>(start + headerSpace);
        Header* header = HeaderOf(block);
        header->previousTop = m_Top;
        header->sizeAndFreed = static_cast<uint32_t>(size << 1);
        m_Top = block;
        m_End = block + size;
        Add(m_NumAllocations, 1);
        AddAllocatedBytes(size);
        return block;
    }
    void DeallocateInBuffer(void* ptr)
    {
        Header* header = HeaderOf(ptr);
        uint32_t sizeAndFreed = header->sizeAndFreed;
        // A second release would corrupt the counters and the stack.
        if (sizeAndFreed & 1)
            return;
        header->sizeAndFreed = sizeAndFreed | 1;
        Add(m_NumAllocations, -1);
        Sub(m_AllocatedBytes, sizeAndFreed >> 1);
        if (ptr != m_Top)
            return;
        // Reclaim the top and every freed block right under it.
        char* top = header->previousTop;
        while (top != nullptr && IsFreed(top))
            top = HeaderOf(top)->previousTop;
        m_Top = top;
        m_End = top != nullptr ? top + BlockSize(top) : m_Buffer;
    }

    MemLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool InBuffer(const void* ptr) const
    {
        return reinterpret_cast<uintptr_t>(ptr) - reinterpret_cast<uintptr_t>(m_Buffer) < m_BufferSize;
    }

    static const size_t kHeaderSize = 16;

private:
    // Sits in the 16 bytes in front of each block.
    struct Header
    {
        char* previousTop;
        uint32_t sizeAndFreed; // size << 1 | freed bit
        uint32_t unused;
    };
    static Header* HeaderOf(const void* block) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) - kHeaderSize); }
    static size_t BlockSize(const void* block) { return HeaderOf(block)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* block) { return (HeaderOf(block)->sizeAndFreed & 1) != 0; }
    BaseAllocator* OverflowAllocator() const;

    char* m_Buffer;
    size_t m_BufferSize;
    size_t m_InitialSize;
    MemLabel m_OverflowLabel;
    char* m_Top;
    // Derived from the fields above, kept for the fast path: the end of the
    // top block (the buffer start when empty) and the end of the buffer.
    char* m_End;
    char* m_BufferEnd;
};
