#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerMap.h"
#include "Runtime/Allocator/AllocatorLock.h"

// Heap blocks straight from the system heap with the shared block header; a
// pointer map remembers every live block so that a release under the wrong
// label still finds its owner.
template<class LLAllocator>
class VororDefaultAllocator : public BaseAllocator
{
public:
    explicit VororDefaultAllocator(const char* name);
    ~VororDefaultAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    // Every block costs its header and alignment gap in both figures; the
    // map's nodes are book-keeping too. Derived on reading, so that a block
    // updates only its count and its bytes.
    size_t GetReservedMemorySize() const override
    {
        return GetAllocatedMemorySize() + kHeaderBookKeeping * static_cast<size_t>(GetNumberOfAllocations());
    }
    size_t GetBookKeepingMemorySize() const override
    {
        return m_Map.GetNodeBytes() + kHeaderBookKeeping * static_cast<size_t>(GetNumberOfAllocations());
    }

    static const size_t kHeaderBookKeeping = 23;

private:
    // Under the lock; false when the map could not take the block. Inlined
    // into the allocation and release paths, which they mostly are.
    [[gnu::always_inline]] bool Register(void* user, size_t size);
    [[gnu::always_inline]] bool Unregister(void* user);
    bool TakeExtraRegionReport();
    [[gnu::always_inline]] void* AddBlock(void* raw, void* user, size_t size);
    static void ReportExtraRegions();

    PointerMap m_Map;
    // Guards the map and the counters; nothing under it allocates through the
    // manager or logs, so it is never taken twice by one thread.
    AllocatorLock m_Lock;
    bool m_ExtraRegionsReported;
};
