/*
 * Declares a two-tier heap: pools sit in two circular lists chosen by block size, and requests the
 * pools do not serve go to a singly linked list of large blocks. A pointer is matched against pool
 * address ranges first, then against the large records, so release and resize need no hint from
 * the caller.
 */
#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

// Carves system regions ("pools") with TLSF; requests too large for a pool
// become single heap blocks with the shared block header.
template<class LLAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t smallBlockThreshold, bool threadSafe, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    static const int kLargeAllocationProbes = 5;

private:
    struct Pool
    {
        Pool* previous;
        Pool* next;
        void* tlsf;
        char* regionStart;
        // 32 bits wide, so a pool size must stay below 4 GiB.
        uint32_t regionSize;
        // The pool goes back to the system heap when a release drops this to 0.
        int32_t liveBlocks;
    };
    struct LargeBlock
    {
        LargeBlock* next;
        void* rawStart;
        void* user;
        size_t rawSize;
        size_t size;
    };

    Pool* PoolListFor(size_t alignedSize) { return alignedSize < m_SmallBlockThreshold ? &m_SmallPools : &m_LargePools; }
    void* AllocateFromPools(Pool* list, size_t size, size_t alignedSize, size_t alignment);
    Pool* CreatePool(Pool* list, size_t size);
    void* AllocateLarge(size_t size, size_t alignment);
    Pool* FindPool(const void* ptr);
    // Returns the link that points at the record, so the caller can unhook it without a previous
    // pointer.
    LargeBlock** FindLargeBlock(const void* ptr);
    bool DeallocateLocked(void* ptr);
    static void LinkFront(Pool* list, Pool* pool);
    static void Unlink(Pool* pool);

    size_t m_SmallBlockThreshold;
    Pool m_SmallPools;
    Pool m_LargePools;
    Mutex m_Mutex;
    bool m_ThreadSafe;
    size_t m_PoolSize;
    LargeBlock* m_LargeBlocks;
};
