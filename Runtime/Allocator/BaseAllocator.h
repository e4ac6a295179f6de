#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The interface behind every memory label. Counters are atomics so that any
// thread may read them; each allocator serialises its own writes.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* ptr, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // Releases the pointer when this allocator holds it.
    virtual bool TryDeallocate(void* ptr);
    virtual bool Contains(const void* ptr) = 0;
    virtual size_t GetPtrSize(const void* ptr) = 0;
    // Usable from the calling thread.
    virtual bool IsAssigned() const { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_AllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingBytes.load(std::memory_order_relaxed); }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }

    virtual void ThreadInitialize(BaseAllocator* allocator);
    virtual void ThreadCleanup();
    virtual void FrameMaintenance(bool cleanup);

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_Identifier; }

protected:
    // Reallocation by moving: a new block from this allocator, the smaller
    // size copied, the old block released. Null (old block kept) on failure.
    void* MoveToNewBlock(void* ptr, size_t oldSize, size_t size, size_t alignment);

    // Counter updates; callers serialise them (lock or owning thread), so a
    // plain load and store suffice.
    void RegisterAllocation(size_t size, size_t bookKeeping, size_t reserved)
    {
        Add(m_NumAllocations, 1);
        AddAllocatedBytes(size);
        Add(m_BookKeepingBytes, bookKeeping);
        Add(m_ReservedBytes, reserved);
    }
    // Grows the allocated bytes and the peak with them.
    void AddAllocatedBytes(size_t size)
    {
        size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed) + size;
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
    }
    void RegisterDeallocation(size_t size, size_t bookKeeping, size_t reserved)
    {
        Add(m_NumAllocations, -1);
        Sub(m_AllocatedBytes, size);
        Sub(m_BookKeepingBytes, bookKeeping);
        Sub(m_ReservedBytes, reserved);
    }
    void UpdatePeak()
    {
        size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed);
        if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
    }
    template<class T, class D>
    static void Add(std::atomic<T>& counter, D delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + static_cast<T>(delta), std::memory_order_relaxed);
    }
    template<class T, class D>
    static void Sub(std::atomic<T>& counter, D delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) - static_cast<T>(delta), std::memory_order_relaxed);
    }

    const char* m_Name;
    int m_Identifier;
    std::atomic<int32_t> m_NumAllocations;
    std::atomic<size_t> m_AllocatedBytes;
    std::atomic<size_t> m_ReservedBytes;
    std::atomic<size_t> m_PeakAllocatedBytes;
    std::atomic<size_t> m_BookKeepingBytes;
};

// Alignment helpers shared by the allocators (alignments are powers of two).
inline size_t AlignSize(size_t size, size_t alignment)
{
    return (size + alignment - 1) & ~(alignment - 1);
}
inline char* AlignPointer(void* ptr, size_t alignment)
{
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(ptr) + alignment - 1) & ~(uintptr_t)(alignment - 1));
}
inline bool IsAligned(const void* ptr, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;
}
