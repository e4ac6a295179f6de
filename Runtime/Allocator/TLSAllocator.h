#pragma once

#include "Runtime/Allocator/BaseAllocator.h"

// Front of the per-thread allocators: every call goes to the calling thread's
// own allocator, bound to the thread with ThreadInitialize. Only one instance
// may exist, because the thread binding is process-wide.
template<class Alloc>
class TLSAllocator : public BaseAllocator
{
public:
    static const int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    bool IsAssigned() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;

    // Binds the given allocator (made for this front) to the calling thread.
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Unbinds and destroys the calling thread's allocator.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, or null.
    static Alloc* GetCurrentAllocator() { return s_Current; }

private:
    static inline thread_local Alloc* s_Current = nullptr;

    size_t SumOverThreads(size_t (BaseAllocator::*counter)() const) const;

    Alloc* m_Allocators[kMaxThreads];
};
