#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"

class BaseAllocator;
class Mutex;

// Bits of the options passed with every request.
enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    // A request that cannot be met returns null quietly instead of running the
    // out-of-memory report.
    kAllowFailure = 1 << 0
};

namespace AllocatorDetail
{
// Everything but the short temporary path below.
void* AllocateThroughManager(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void FreeThroughManager(void* ptr, MemLabel label);
}

// The engine-wide entries. The alignment is raised to at least 16; file and
// line name the call site for the out-of-memory report (engine call sites pass
// an empty file name and their own line).
//
// Temporary memory that fits the calling thread's stack is taken and given
// back inline; everything else, and every exceptional case, goes through the
// manager. A thread has a stack allocator only while the manager is active.
inline void* AllocateMemory(size_t size, size_t alignment, MemLabel label, int options = kAllocateOptionNone,
    const char* file = "", int line = 0)
{
    if (label == kMemTempAlloc && alignment - 1 < 16)
    {
        if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator())
        {
            if (void* ptr = stack->AllocateInBuffer(size == 0 ? 1 : size, 16))
                return ptr;
        }
    }
    return AllocatorDetail::AllocateThroughManager(size, alignment, label, options, file, line);
}

inline void FreeMemory(void* ptr, MemLabel label)
{
    if (label == kMemTempAlloc && ptr != nullptr)
    {
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
        if (stack != nullptr && stack->InBuffer(ptr))
        {
            stack->DeallocateInBuffer(ptr);
            return;
        }
    }
    AllocatorDetail::FreeThroughManager(ptr, label);
}

void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabel label,
    int options = kAllocateOptionNone, const char* file = "", int line = 0);

// Zeroed system memory, not labelled; null when count * size overflows.
void* CallocChecked(size_t count, size_t size);

// Labelled construction of engine objects: `VR_NEW(T, label)(args...)` and
// `DeleteWithLabel(object, label)`.
void* operator new(size_t size, MemLabel label, size_t alignment, const char* file, int line);
void operator delete(void* ptr, MemLabel label, size_t alignment, const char* file, int line) noexcept;
void operator delete(void* ptr, MemLabel label) noexcept;

#define VR_NEW(type, label) new ((MemLabel)(label), alignof(type), "", __LINE__) type

template<class T>
inline void DeleteWithLabel(T* object, MemLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    operator delete(static_cast<void*>(object), label);
}

// One per process: maps every label to an allocator and keeps the per-thread
// temporary allocators. Works from the first allocation of the process: until
// the main thread builds the allocator set, everything goes to a bootstrap heap.
class MemoryManager
{
public:
    static const int kMaxAllocators = 16;
    static const size_t kMaxCustomAllocators = 512;
    static const size_t kMainThreadTempAllocatorSize = 1024 * 1024;

    void* Allocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void Deallocate(void* ptr, MemLabel label);
    void* Reallocate(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);

    // Main thread start-up: builds the allocator set unless it exists.
    void InitializeIfNeeded();
    // Every engine thread calls these at its start and end; on the main thread
    // the first call builds the allocator set and the last tears it down.
    void ThreadInitialize(size_t tempAllocatorSize);
    void ThreadCleanup();

    // Once per frame with false, once at shutdown with true.
    void FrameMaintenance(bool cleanup);
    // Only the calling thread's stack allocator; worker loops call it after each unit of work.
    void ThreadTempAllocFrameMaintenance();

    MemLabel RemapLabel(MemLabel label) const;
    BaseAllocator* GetAllocator(MemLabel label) const
    {
        if (label >= kMemFirstCustom)
            return GetCustomAllocator(label);
        if (label < 0)
            return nullptr;
        if (m_UseDebugAllocator && m_NumAllocators > 0)
            return m_Allocators[0];
        return m_LabelTable[label].allocator;
    }
    BaseAllocator* GetAllocatorContainingPtr(const void* ptr);
    void DeallocateFromOwner(void* ptr);

    // Custom allocators take the labels from kMemFirstCustom on; -1 when all
    // 512 slots are taken. The caller keeps the allocator alive until removed.
    MemLabel AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabel label);

    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    bool IsActive() const { return m_Active; }
    bool IsUsingDebugAllocator() const { return m_UseDebugAllocator; }
    BaseAllocator* GetBootstrapAllocator() const { return m_BootstrapAllocator; }

    // Logs the error with the memory overview; the caller returns null.
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, int line, const char* file);

private:
    friend MemoryManager& GetMemoryManager();
    friend void* AllocatorDetail::AllocateThroughManager(size_t, size_t, MemLabel, int, const char*, int);
    friend void AllocatorDetail::FreeThroughManager(void*, MemLabel);
    MemoryManager();

    struct LabelEntry
    {
        BaseAllocator* allocator;
        int32_t remapLabel;
    };

    // The usual request: a regular label with at most 16-byte alignment on an
    // active manager. False leaves the request to the general path.
    bool AllocateRegular(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line, void*& result);
    bool DeallocateRegular(void* ptr, MemLabel label);
    void* AllocateChecked(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void* FailedAllocation(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void BuildMainThreadAllocators();
    void BuildDefaultAllocators();
    void BuildDebugAllocators();
    void RegisterAllocator(BaseAllocator* allocator);
    void TearDownMainThreadAllocators();
    BaseAllocator* GetCustomAllocator(MemLabel label) const;

    BaseAllocator* m_Allocators[kMaxAllocators];
    int m_NumAllocators;
    bool m_MainThreadInitialized;
    bool m_Active;
    bool m_UseDebugAllocator;
    TLSAllocator<StackAllocator>* m_TempAllocator;
    BaseAllocator* m_BootstrapAllocator;
    Mutex* m_CustomAllocatorsMutex;
    // A slot holds an allocator pointer or, while free, the next free slot
    // (values up to kMaxCustomAllocators are links, never allocators).
    std::atomic<uintptr_t> m_CustomAllocators[kMaxCustomAllocators];
    size_t m_FirstFreeCustomSlot;
    LabelEntry m_LabelTable[kMemLabelCount];
};

// Builds the manager on first use.
MemoryManager& GetMemoryManager();
