/*
 * Serves requests from TLSF pools and falls back to single heap blocks when the pools refuse.
 * Allocate rounds the size, picks a list, and lets AllocateFromPools reuse or create a pool before
 * AllocateLarge is tried. Release finds the owner by address, and a pool whose last block goes is
 * returned at once. The private helpers change lists and counters without locking, so their public
 * callers take the optional lock first. Reallocate can hold that lock while it calls Allocate and
 * Deallocate, which requires a Mutex its holder can lock again.
 */
#pragma once

// Member definitions, for the instantiation over the system heap and for
// tests that instantiate over a heap of their own.
#include "Runtime/Allocator/DynamicHeapAllocator.h"

#include <cstring>

#include "Runtime/Allocator/HeapBlockHeader.h"
#include "Runtime/Allocator/TLSF.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace DynamicHeapAllocatorDetail
{
// Holds the allocator's mutex only when it is meant to lock.
class OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool take) : m_Mutex(take ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

// Rounds a request up to the granularity of its TLSF size class; false on overflow.
inline bool RoundToSizeClass(size_t size, size_t alignment, size_t* rounded)
{
    // Adding alignment - 1 must not wrap, since a tiny rounded size would then stand for a huge
    // request.
    if (size > SIZE_MAX - (alignment - 1))
        return false;
    size_t aligned = AlignSize(size, alignment);
    if (aligned > 32)
    {
        // Each power of two is split into 32 steps: 5000 at alignment 16 becomes 5008, log2 is 12,
        // the step is 128 and the result 5120. Above 32 the log2 is at least 5, so the shift is
        // never negative.
        int log2 = 63 - __builtin_clzll(aligned);
        size_t granule = size_t(1) << (log2 - 5);
        if (aligned > SIZE_MAX - (granule - 1))
            return false;
        aligned = AlignSize(aligned, granule);
    }
    *rounded = aligned;
    return true;
}
}

template<class LLAllocator>
DynamicHeapAllocator<LLAllocator>::DynamicHeapAllocator(size_t poolSize, size_t smallBlockThreshold, bool threadSafe, const char* name)
    : BaseAllocator(name)
    , m_SmallBlockThreshold(smallBlockThreshold)
    , m_ThreadSafe(threadSafe)
    , m_PoolSize(poolSize)
    , m_LargeBlocks(nullptr)
{
    // The list heads are sentinels linked to themselves: an empty list has head.next == head, and
    // linking needs no null checks.
    m_SmallPools.previous = m_SmallPools.next = &m_SmallPools;
    m_LargePools.previous = m_LargePools.next = &m_LargePools;
}

template<class LLAllocator>
DynamicHeapAllocator<LLAllocator>::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    for (Pool* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->next != list)
        {
            // Blocks still live in a pool vanish with its region, so their pointers die here.
            Pool* pool = list->next;
            Unlink(pool);
            tlsf_destroy(pool->tlsf);
            LLAllocator::Free(pool->regionStart);
            LLAllocator::Free(pool);
        }
    }
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::LinkFront(Pool* list, Pool* pool)
{
    pool->previous = list;
    pool->next = list->next;
    list->next->previous = pool;
    list->next = pool;
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Unlink(Pool* pool)
{
    pool->previous->next = pool->next;
    pool->next->previous = pool->previous;
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::Pool* DynamicHeapAllocator<LLAllocator>::CreatePool(Pool* list, size_t size)
{
    // Halve the attempt while the system refuses, as long as it stays useful
    // and still holds a TLSF pool.
    size_t attempt = m_PoolSize;
    char* region = nullptr;
    for (;;)
    {
        if (attempt >= kTlsfMinimumRegion)
            region = static_cast<char*>(LLAllocator::Malloc(attempt));
        if (region != nullptr)
            break;
        attempt /= 2;
        // With a 1 MiB pool and a 100 KiB request, refusals lead to 512 and 256 KiB; 128 KiB is
        // not more than twice the request, so the search ends.
        if (attempt <= 2 * size || attempt < kTlsfMinimumRegion)
            return nullptr;
    }
    Pool* pool = static_cast<Pool*>(LLAllocator::Malloc(sizeof(Pool)));
    void* tlsf = pool != nullptr ? tlsf_create(region, attempt) : nullptr;
    if (tlsf == nullptr)
    {
        // The record is null when its own allocation failed, so LLAllocator::Free has to accept
        // null.
        LLAllocator::Free(pool);
        LLAllocator::Free(region);
        return nullptr;
    }
    pool->tlsf = tlsf;
    pool->regionStart = region;
    pool->regionSize = static_cast<uint32_t>(attempt);
    pool->liveBlocks = 0;
    LinkFront(list, pool);
    Add(m_ReservedBytes, attempt);
    Add(m_BookKeepingBytes, sizeof(Pool));
    return pool;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateFromPools(Pool* list, size_t size, size_t alignedSize, size_t alignment)
{
    Pool* served = nullptr;
    void* ptr = nullptr;
    if (list->next != list)
    {
        // The front pool was created last or was moved there by a successful search; trying it
        // first can spare the walk below.
        ptr = tlsf_memalign(list->next->tlsf, alignment, alignedSize);
        if (ptr != nullptr)
            served = list->next;
    }
    // With a 1 MiB pool, a 300 KiB request tries the front pool and then becomes a large block,
    // while a 200 KiB one walks the list and may open a new pool.
    if (ptr == nullptr && size < m_PoolSize / 4)
    {
        for (Pool* pool = list->next; pool != list && ptr == nullptr; pool = pool->next)
        {
            ptr = tlsf_memalign(pool->tlsf, alignment, alignedSize);
            if (ptr != nullptr)
            {
                served = pool;
                // Moving the pool changes its next link, which the walk tolerates because a
                // non-null ptr ends the loop.
                Unlink(pool);
                LinkFront(list, pool);
            }
        }
        if (ptr == nullptr && 2 * size < m_PoolSize)
        {
            served = CreatePool(list, size);
            if (served != nullptr)
                ptr = tlsf_memalign(served->tlsf, alignment, alignedSize);
        }
    }
    if (ptr == nullptr)
        return nullptr;
    ++served->liveBlocks;
    // Counts the size TLSF reports rather than the request; release subtracts the same measure, so
    // the two cancel.
    Add(m_AllocatedBytes, tlsf_block_size(ptr));
    return ptr;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateLarge(size_t size, size_t alignment)
{
    if (!HeapBlockHeader::RawSizeFits(size, alignment))
        return nullptr;
    size_t rawSize = HeapBlockHeader::RawSize(size, alignment);
    void* raw = nullptr;
    for (int probe = 1; probe <= kLargeAllocationProbes; ++probe)
    {
        raw = LLAllocator::Malloc(rawSize);
        if (raw != nullptr)
            break;
        // The first four refusals are followed by waits of growing length, 0.05 up to 0.2; the
        // fifth gives up without a wait.
        if (probe == kLargeAllocationProbes)
        {
            ConsolePrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
            return nullptr;
        }
        ConsolePrintf("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", probe, (unsigned long long)size);
        Thread::Sleep(0.05 * probe);
    }
    // Kept apart from the block, so a lookup compares recorded addresses and never reads memory
    // near an unknown pointer.
    LargeBlock* record = static_cast<LargeBlock*>(LLAllocator::Malloc(sizeof(LargeBlock)));
    if (record == nullptr)
    {
        LLAllocator::Free(raw);
        return nullptr;
    }
    record->rawStart = raw;
    record->user = HeapBlockHeader::Setup(raw, size, alignment);
    record->rawSize = rawSize;
    record->size = size;
    record->next = m_LargeBlocks;
    m_LargeBlocks = record;
    Add(m_AllocatedBytes, size);
    // Reserved grows by the request, and the rest of the raw block goes to book-keeping;
    // DeallocateLocked takes off the same split.
    Add(m_ReservedBytes, size);
    Add(m_BookKeepingBytes, rawSize - size);
    return record->user;
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    DynamicHeapAllocatorDetail::OptionalLock lock(m_Mutex, m_ThreadSafe);
    size_t alignedSize;
    if (!DynamicHeapAllocatorDetail::RoundToSizeClass(size, alignment, &alignedSize))
    {
        LogError("Size overflow in allocator.", __LINE__, kLogModeError | kLogModeFatal);
        return nullptr;
    }
    void* ptr = nullptr;
    // The unrounded size decides whether pools are tried, the rounded one which list; a null
    // result from the pools still leaves the large path.
    if (size < m_PoolSize)
        ptr = AllocateFromPools(PoolListFor(alignedSize), size, alignedSize, alignment);
    if (ptr == nullptr)
        ptr = AllocateLarge(size, alignment);
    if (ptr == nullptr)
        return nullptr;
    Add(m_NumAllocations, 1);
    // The helpers raise the allocated bytes without touching the peak, so it is brought up here.
    UpdatePeak();
    return ptr;
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::Pool* DynamicHeapAllocator<LLAllocator>::FindPool(const void* ptr)
{
    const char* p = static_cast<const char*>(ptr);
    for (Pool* list : {&m_SmallPools, &m_LargePools})
    {
        for (Pool* pool = list->next; pool != list; pool = pool->next)
        {
            if (p >= pool->regionStart && p < pool->regionStart + pool->regionSize)
                return pool;
        }
    }
    return nullptr;
}

template<class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::LargeBlock** DynamicHeapAllocator<LLAllocator>::FindLargeBlock(const void* ptr)
{
    for (LargeBlock** link = &m_LargeBlocks; *link != nullptr; link = &(*link)->next)
    {
        if ((*link)->user == ptr)
            return link;
    }
    return nullptr;
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::DeallocateLocked(void* ptr)
{
    if (Pool* pool = FindPool(ptr))
    {
        // A second release of the same block changes nothing.
        if (!tlsf_block_is_used(ptr))
            return true;
        // Read before tlsf_free, which may merge the block with its neighbours.
        Sub(m_AllocatedBytes, tlsf_block_size(ptr));
        Add(m_NumAllocations, -1);
        tlsf_free(pool->tlsf, ptr);
        if (--pool->liveBlocks == 0)
        {
            Unlink(pool);
            // The TLSF control data lies in the region, so it is destroyed first; the record goes
            // last because it still supplies the region's size and address.
            tlsf_destroy(pool->tlsf);
            Sub(m_ReservedBytes, pool->regionSize);
            Sub(m_BookKeepingBytes, sizeof(Pool));
            LLAllocator::Free(pool->regionStart);
            LLAllocator::Free(pool);
        }
        return true;
    }
    if (LargeBlock** link = FindLargeBlock(ptr))
    {
        LargeBlock* record = *link;
        *link = record->next;
        Sub(m_AllocatedBytes, record->size);
        Sub(m_ReservedBytes, record->size);
        Sub(m_BookKeepingBytes, record->rawSize - record->size);
        Add(m_NumAllocations, -1);
        LLAllocator::Free(record->rawStart);
        LLAllocator::Free(record);
        return true;
    }
    return false;
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    DynamicHeapAllocatorDetail::OptionalLock lock(m_Mutex, m_ThreadSafe);
    return DeallocateLocked(ptr);
}

template<class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

template<class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    // A size of 0 means release; the null returned here is no failure.
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    if (alignment < 16)
        alignment = 16;
    DynamicHeapAllocatorDetail::OptionalLock lock(m_Mutex, m_ThreadSafe);
    size_t oldSize;
    if (Pool* pool = FindPool(ptr))
    {
        size_t alignedSize;
        if (!DynamicHeapAllocatorDetail::RoundToSizeClass(size, alignment, &alignedSize))
            return nullptr;
        oldSize = tlsf_block_size(ptr);
        if (alignedSize < m_PoolSize)
        {
            // The pool's control structure lives in the region, so the block
            // may move within the same pool only.
            void* resized = tlsf_realloc_aligned(pool->tlsf, ptr, alignment, alignedSize);
            if (resized != nullptr)
            {
                // The block count stays the same. The old size goes out and the new one in before
                // the peak is checked, so the two are never counted together.
                Sub(m_AllocatedBytes, oldSize);
                Add(m_AllocatedBytes, tlsf_block_size(resized));
                UpdatePeak();
                return resized;
            }
        }
    }
    else if (LargeBlock** link = FindLargeBlock(ptr))
    {
        // Large blocks move on each resize, even a shrink, and may land in a pool if the new size
        // fits one.
        oldSize = (*link)->size;
    }
    else
    {
        return nullptr;
    }
    // Both blocks are counted for a moment while the contents are copied, which can raise the
    // peak.
    return MoveToNewBlock(ptr, oldSize, size, alignment);
}

template<class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::Contains(const void* ptr)
{
    DynamicHeapAllocatorDetail::OptionalLock lock(m_Mutex, m_ThreadSafe || !Thread::CurrentThreadIsMainThread());
    return FindPool(ptr) != nullptr || FindLargeBlock(ptr) != nullptr;
}

template<class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetPtrSize(const void* ptr)
{
    DynamicHeapAllocatorDetail::OptionalLock lock(m_Mutex, m_ThreadSafe || !Thread::CurrentThreadIsMainThread());
    if (FindPool(ptr) != nullptr)
        return tlsf_block_size(ptr);
    // Outside the pools the size comes from the block header without a list check, so the pointer
    // must be a live block of this allocator.
    return HeapBlockHeader::GetSize(ptr);
}
