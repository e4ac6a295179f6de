#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerMap.h"
#include "Runtime/Threads/Mutex.h"

// One mapping per block, the block pushed against a guard page at the end of
// the mapping so that an overrun faults at once. Addresses are never reused.
class DebugAllocator : public BaseAllocator
{
public:
    // Guard page: 2 inaccessible, 1 read-only, 0 left as it is.
    enum GuardMode
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardInaccessible = 2
    };
    static const int kMappingAttempts = 33;
    static const uint32_t kMagic = 0xD09F00D;

    DebugAllocator(const char* name, int guardMode = kGuardInaccessible);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    int GetGuardMode() const { return m_GuardMode; }

private:
    struct Header
    {
        uint64_t size;
        uint16_t offset;     // of the user block from the start of its mapping
        uint16_t sizeSlack;  // mapping size minus requested size
        uint32_t magic;
    };
    void* MapNear(size_t mappingSize);

    size_t m_PageSize;
    size_t m_MapGranularity;
    int m_GuardMode;
    Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextAddressHint;
    PointerMap m_Map;
};
