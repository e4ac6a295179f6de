#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerMap.h"
#include "Runtime/Threads/Mutex.h"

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

    static const size_t kHeaderBookKeeping = 23;

private:
    // Under the mutex; false when the map could not take the block.
    bool Register(void* user, size_t size);
    bool Unregister(void* user);
    bool TakeExtraRegionReport();
    void* AddBlock(void* raw, void* user, size_t size);
    static void ReportExtraRegions();

    PointerMap m_Map;
    Mutex m_Mutex;
    bool m_ExtraRegionsReported;
};
