#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerMap.h"
#include "Runtime/Allocator/AllocatorLock.h"

// The allocator behind the NewDelete label: plain system heap blocks, not
// counted. The blocks it handed out are remembered so that ownership is
// answered without asking the system heap about foreign pointers.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

private:
    bool Remember(void* ptr);
    bool Forget(void* ptr);

    PointerMap m_Map;
    // Guards the map; never held across a system heap call.
    AllocatorLock m_Lock;
};
