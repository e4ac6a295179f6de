/*
 * Routes allocation requests by label to one of several allocators, and routes frees back by label
 * or, failing that, by asking the allocators who owns the pointer. The manager builds itself on
 * first use with only a bootstrap heap; the main thread's ThreadInitialize then creates the full
 * set, and m_Active switches requests over to it. Each thread may add a stack allocator for
 * kMemTempAlloc, with kMemTempOverflow as fallback. The main thread's ThreadCleanup tears the set
 * down and returns to the bootstrap heap. Custom allocators sit in a separate slot table whose
 * free slots form a linked list.
 */
#include "Runtime/Allocator/MemoryManager.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/VororDefaultAllocator.h"
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The manager and every allocator object it makes live here, one after the
// other, so that none of them needs the heap they provide.
const size_t kStaticBlockSize = 15232;
// Offsets are rounded relative to the start of the block, so an object's address is aligned only
// as far as this 64-byte start allows.
alignas(64) char s_StaticBlock[kStaticBlockSize];
size_t s_StaticBlockUsed = 0;

// Bump allocation without release: with 100 bytes used and alignment 16, the object starts at 112.
// There is no lock; the callers run either in the guarded first construction of the manager or in
// the main thread's one-time setup.
void* PlaceInStaticBlock(size_t size, size_t alignment)
{
    size_t start = AlignSize(s_StaticBlockUsed, alignment);
    if (start + size > kStaticBlockSize)
    {
        fputs("MemoryManager: static allocator block exhausted\n", stderr);
        abort();
    }
    s_StaticBlockUsed = start + size;
    return s_StaticBlock + start;
}

template<class T, class... Args>
T* CreateInStaticBlock(Args&&... args)
{
    return new (PlaceInStaticBlock(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}

const size_t kBootstrapPoolSize = 1024 * 1024;
const int kTempJobBlockSize = 0x40000;
const int kTempJobMaxBlocks = 64;
const size_t kOverflowMargin = 65537;
const int kOutOfMemoryLogMode = 0x8011;
const int kOverflowErrorMode = 17;
const int kOverflowWarningMode = 512;
const size_t kReportBufferSize = 0x8000;
const size_t kReportStackBufferSize = 512;
const size_t kReportLineSize = 256;

// Never below 16, and a power of two even when the caller's is not.
inline size_t EffectiveAlignment(size_t alignment)
{
    // Takes 1 to 16 in one test; 0 wraps to the largest value, fails it and is handled below.
    if (alignment - 1 < 16)
        return 16;
    if (alignment == 0)
        alignment = 1;
    // Filling the low four bits and adding one gives a multiple of 16: 24 becomes 32, which is
    // done, while 40 becomes 48, which bit_ceil raises to 64. An alignment too large to round up
    // ends as 0, which RequestOverflows rejects.
    size_t effective = ((alignment - 1) | 15) + 1;
    if (effective != 0 && (effective & (effective - 1)) != 0)
        effective = effective > (SIZE_MAX >> 1) ? 0 : std::bit_ceil(effective);
    return effective;
}

// Requests this close to the top of the address range cannot be met.
inline bool RequestOverflows(size_t size, size_t alignment)
{
    // The most that rounding up to the alignment can add, at least 15. It is subtracted from the
    // limit rather than added to size, since that sum could itself wrap.
    size_t slack = ((alignment == 0 ? 1 : alignment) - 1) | 15;
    return alignment == 0 || size > SIZE_MAX - slack - kOverflowMargin;
}

// A caller that passed kAllowFailure gets the message in the warning mode instead of the error
// mode.
void LogOverflow(int options, int line)
{
    DebugLogMessage("Overflow in memory allocator.", 0, "", line,
        (options & kAllowFailure) ? kOverflowWarningMode : kOverflowErrorMode);
}

// Kept per thread, so a report on one thread does not silence a failure on another.
thread_local bool t_ReportingOutOfMemory = false;

// Set once the manager exists; spares the entries the guarded first-use test.
std::atomic<MemoryManager*> s_Manager{nullptr};

inline MemoryManager& Manager()
{
    MemoryManager* manager = s_Manager.load(std::memory_order_acquire);
    return manager != nullptr ? *manager : GetMemoryManager();
}
}

MemoryManager& GetMemoryManager()
{
    // The static's initialiser runs once even when several threads arrive together. The object is
    // reached through a pointer, so no destructor runs at exit and late frees still find a
    // manager. The constructor must not call back into this function, as re-entering the
    // initialisation is undefined.
    static MemoryManager* manager = [] {
        MemoryManager* built = new (PlaceInStaticBlock(sizeof(MemoryManager), alignof(MemoryManager))) MemoryManager();
        // Published only after construction, with release order, so a thread that loads the
        // pointer in Manager sees a finished object.
        s_Manager.store(built, std::memory_order_release);
        return built;
    }();
    return *manager;
}

MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_MainThreadInitialized(false)
    , m_Active(false)
    , m_UseDebugAllocator(false)
    , m_TempAllocator(nullptr)
    , m_BootstrapAllocator(nullptr)
    , m_CustomAllocatorsMutex(nullptr)
    , m_FirstFreeCustomSlot(0)
{
    for (BaseAllocator*& allocator : m_Allocators)
        allocator = nullptr;
    m_BootstrapAllocator = CreateInStaticBlock<DynamicHeapAllocator<LowLevelAllocator> >(kBootstrapPoolSize, 0, true, "ALLOC_FALLBACK");
    m_CustomAllocatorsMutex = CreateInStaticBlock<Mutex>();
    // Links the free slots: a slot holding a value up to kMaxCustomAllocators is free and names
    // the next free slot, while a larger value is an allocator's address. The last slot holds
    // kMaxCustomAllocators, which ends the list.
    for (size_t i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i].store(i + 1, std::memory_order_relaxed);
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{m_BootstrapAllocator, 0};
}

// Short path for regular labels with ordinary sizes and alignments. False means the request was
// not handled and result is unset; true means it was, even if result is null.
inline bool MemoryManager::AllocateRegular(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line, void*& result)
{
    // Sizes from 1 to half the address range cannot overflow with 16-byte alignment.
    if (!m_Active || label <= kMemTempOverflow || label >= kMemLabelCount || alignment - 1 >= 16 || size - 1 >= (SIZE_MAX >> 1))
        return false;
    result = GetAllocator(label)->Allocate(size, 16);
    // The failure is reported here and true still returned, so the caller neither tries again nor
    // reports twice.
    if (result == nullptr)
        FailedAllocation(size, 16, label, options, file, line);
    return true;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    void* result;
    if (AllocateRegular(size, alignment, label, options, file, line, result))
        return result;
    // A zero-byte request is served as one byte.
    if (size == 0)
        size = 1;
    alignment = EffectiveAlignment(alignment);
    if (RequestOverflows(size, alignment))
    {
        LogOverflow(options, line);
        return nullptr;
    }
    return AllocateChecked(size, alignment, label, options, file, line);
}

// Expects a nonzero size and an alignment already passed through EffectiveAlignment and
// RequestOverflows. Reallocate enters here directly after making those checks itself.
void* MemoryManager::AllocateChecked(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    // Before setup and after teardown the label is ignored and the bootstrap heap serves the
    // request.
    if (!m_Active)
        return m_BootstrapAllocator->Allocate(size, alignment);
    if (label == kMemTempAlloc)
    {
        // Naming the class in the call bypasses virtual dispatch.
        if (void* ptr = m_TempAllocator->TLSAllocator<StackAllocator>::Allocate(size, alignment))
            return ptr;
        // The thread's stack could not serve the request. From here it counts as overflow, and a
        // failure is reported under that label.
        label = kMemTempOverflow;
    }
    BaseAllocator* allocator = GetAllocator(label);
    if (void* ptr = allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr)
        return ptr;
    return FailedAllocation(size, alignment, label, options, file, line);
}

void* MemoryManager::FailedAllocation(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if ((options & kAllowFailure) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

// Counterpart of AllocateRegular: false leaves the pointer untouched for Deallocate, true means it
// has been dealt with. A block that the label's allocator does not recognise goes to its real
// owner, so a wrong regular label still frees it.
inline bool MemoryManager::DeallocateRegular(void* ptr, MemLabel label)
{
    if (ptr == nullptr || !m_Active || label <= kMemTempOverflow || label >= kMemLabelCount)
        return false;
    if (!GetAllocator(label)->TryDeallocate(ptr))
        DeallocateFromOwner(ptr);
    return true;
}

// Tries the label's allocator first and searches by owner only when that fails, since the search
// asks the allocators one after another.
void MemoryManager::Deallocate(void* ptr, MemLabel label)
{
    if (ptr == nullptr || DeallocateRegular(ptr, label))
        return;
    if (!m_Active)
    {
        DeallocateFromOwner(ptr);
        return;
    }
    if (label == kMemTempAlloc)
    {
        if (m_TempAllocator->TLSAllocator<StackAllocator>::TryDeallocate(ptr))
            return;
        // Not a block of this thread's stack, so it is taken for one that AllocateChecked passed
        // on to the overflow label.
        label = kMemTempOverflow;
    }
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator == nullptr)
    {
        DeallocateFromOwner(ptr);
        return;
    }
    // Temporary labels free directly, without the TryDeallocate test and owner search used for
    // regular ones, so the label must match the allocation.
    if (label == kMemTempLabels || label == kMemTempJobAlloc || label == kMemTempOverflow)
    {
        allocator->Deallocate(ptr);
        return;
    }
    if (!allocator->TryDeallocate(ptr))
        DeallocateFromOwner(ptr);
}

// Follows realloc: a null pointer allocates and size 0 frees and returns null. A request rejected
// for overflow returns null and leaves the old block as it was.
void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    alignment = EffectiveAlignment(alignment);
    if (RequestOverflows(size, alignment))
    {
        LogOverflow(options, line);
        return nullptr;
    }
    if (!m_Active)
        return m_BootstrapAllocator->Reallocate(ptr, size, alignment);

    if (label >= kMemTempLabels && label <= kMemTempOverflow)
    {
        void* resized = nullptr;
        if (label == kMemTempAlloc)
            resized = m_TempAllocator->TLSAllocator<StackAllocator>::Reallocate(ptr, size, alignment);
        else if (BaseAllocator* allocator = GetAllocator(label))
            resized = allocator->Reallocate(ptr, size, alignment);
        // A stack that cannot resize the block, or a block already in overflow, gets a second try
        // with the overflow allocator.
        if (resized == nullptr)
        {
            if (BaseAllocator* overflow = GetAllocator(kMemTempOverflow))
                resized = overflow->Reallocate(ptr, size, alignment);
        }
        if (resized != nullptr)
            return resized;
        return FailedAllocation(size, alignment, label, options, file, line);
    }

    BaseAllocator* allocator = GetAllocator(label);
    // Resizing in place is left to the label's allocator only if the block is its own; otherwise
    // the block changes allocator below.
    if (allocator != nullptr && allocator->Contains(ptr))
    {
        if (void* resized = allocator->Reallocate(ptr, size, alignment))
            return resized;
        return FailedAllocation(size, alignment, label, options, file, line);
    }

    // The block belongs elsewhere: move it under this label.
    BaseAllocator* owner = GetAllocatorContainingPtr(ptr);
    if (owner == nullptr)
    {
        // Without an owner its size is unknown; copying would read foreign memory.
        LogError("ReallocateMemory: the block belongs to no allocator", __LINE__);
        return nullptr;
    }
    // Allocated before the old block is released, so the caller keeps its data if this fails. The
    // failure has already been reported by AllocateChecked.
    void* moved = AllocateChecked(size, alignment, label, options, file, line);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(ptr);
    // Copies the smaller of the two sizes: shrinking 100 bytes to 40 copies 40, growing 40 to 100
    // copies 40 and leaves the rest unset.
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    DeallocateFromOwner(ptr);
    return moved;
}

// While the manager is active, a pointer without an owner is given to the system's free. When
// inactive it is left alone, because its allocator may already have been torn down.
void MemoryManager::DeallocateFromOwner(void* ptr)
{
    if (BaseAllocator* owner = GetAllocatorContainingPtr(ptr))
        owner->Deallocate(ptr);
    else if (m_Active)
        free(ptr);
}

// Returns the first allocator that claims the pointer, or null. Registered allocators come first
// in registration order, then the bootstrap heap, the custom allocators and the thread stacks.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* ptr)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_BootstrapAllocator->Contains(ptr))
        return m_BootstrapAllocator;
    {
        // Keeps slots from being added or removed during the scan; since both happen under this
        // mutex, relaxed loads are enough.
        Mutex::AutoLock lock(*m_CustomAllocatorsMutex);
        for (const std::atomic<uintptr_t>& slot : m_CustomAllocators)
        {
            uintptr_t value = slot.load(std::memory_order_relaxed);
            // Smaller values are links of the free list, not addresses, and must not be
            // dereferenced.
            if (value > kMaxCustomAllocators && reinterpret_cast<BaseAllocator*>(value)->Contains(ptr))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    // The loop above skips the temporary allocator when it is not assigned, so it is asked again
    // here without that condition.
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(ptr))
        return m_TempAllocator;
    return nullptr;
}

MemLabel MemoryManager::RemapLabel(MemLabel label) const
{
    if (label < 0 || label >= kMemLabelCount)
        return label;
    // Zero stands for "no remap". BuildMainThreadAllocators sets an entry for kMemTempAlloc, so
    // label 1 comes back as 2.
    int32_t remap = m_LabelTable[label].remapLabel;
    return remap != 0 ? remap : label;
}

BaseAllocator* MemoryManager::GetCustomAllocator(MemLabel label) const
{
    // Built-in labels give a negative difference, which turns into a huge slot number and fails
    // the range test: 5 - 132 is far above the limit once unsigned.
    size_t slot = static_cast<size_t>(label - kMemFirstCustom);
    if (slot >= kMaxCustomAllocators)
        return nullptr;
    // Read without the mutex; acquire pairs with the release store in AddCustomAllocator, so the
    // allocator's contents are visible along with its address.
    uintptr_t value = m_CustomAllocators[slot].load(std::memory_order_acquire);
    return value > kMaxCustomAllocators ? reinterpret_cast<BaseAllocator*>(value) : nullptr;
}

// Takes the head of the free list and returns the slot's label, or -1 for a null allocator or a
// full table. The first two calls return 132 and 133.
MemLabel MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(*m_CustomAllocatorsMutex);
    size_t slot = m_FirstFreeCustomSlot;
    if (slot >= kMaxCustomAllocators || allocator == nullptr)
        return -1;
    // The next link must be read before the slot is overwritten with the address.
    m_FirstFreeCustomSlot = m_CustomAllocators[slot].load(std::memory_order_relaxed);
    m_CustomAllocators[slot].store(reinterpret_cast<uintptr_t>(allocator), std::memory_order_release);
    return static_cast<MemLabel>(kMemFirstCustom + slot);
}

// Puts the slot back at the head of the free list, so its label is the next one handed out: with
// 132 and 133 in use, removing 132 stores 2 in slot 0 and makes 0 the head. The allocator itself
// is not destroyed.
void MemoryManager::RemoveCustomAllocator(MemLabel label)
{
    Mutex::AutoLock lock(*m_CustomAllocatorsMutex);
    // A label that is out of range or already removed is ignored; pushing a free slot a second
    // time would make the list loop.
    if (GetCustomAllocator(label) == nullptr)
        return;
    size_t slot = static_cast<size_t>(label - kMemFirstCustom);
    m_CustomAllocators[slot].store(m_FirstFreeCustomSlot, std::memory_order_release);
    m_FirstFreeCustomSlot = slot;
}

// Registration order decides the order of the owner search and, reversed, of destruction.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        fputs("MemoryManager: too many allocators\n", stderr);
        abort();
    }
    m_Allocators[m_NumAllocators++] = allocator;
}

void MemoryManager::BuildDefaultAllocators()
{
    typedef VororDefaultAllocator<LowLevelAllocator> DefaultAllocator;
    BaseAllocator* defaultAllocator = CreateInStaticBlock<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    // Points every label at the default allocator first; the assignments below replace single
    // entries and would be lost if this ran after them.
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{defaultAllocator, 0};

    BaseAllocator* jobAllocator = CreateInStaticBlock<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
    RegisterAllocator(jobAllocator);
    m_LabelTable[kMemTempJobAlloc].allocator = jobAllocator;

    BaseAllocator* newDeleteAllocator = CreateInStaticBlock<IphoneNewLabelAllocator>("IOS new_delete");
    RegisterAllocator(newDeleteAllocator);
    m_LabelTable[kMemNewDelete].allocator = newDeleteAllocator;

    BaseAllocator* gameObjectAllocator = CreateInStaticBlock<DefaultAllocator>("ALLOC_GAMEOBJECT");
    RegisterAllocator(gameObjectAllocator);
    m_LabelTable[kMemBaseObject].allocator = gameObjectAllocator;

    BaseAllocator* gfxAllocator = CreateInStaticBlock<DefaultAllocator>("ALLOC_GFX");
    RegisterAllocator(gfxAllocator);
    for (MemLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_LabelTable[label].allocator = gfxAllocator;

    BaseAllocator* profilerAllocator = CreateInStaticBlock<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(profilerAllocator);
    for (MemLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelTable[label].allocator = profilerAllocator;
}

void MemoryManager::BuildDebugAllocators()
{
    // A value starting with 0 turns guarding off and one starting with 1 selects the read-only
    // guard. Anything else, including no value, keeps the inaccessible guard.
    core::string value = GetFirstCommandLineOptionValue("debugallocator");
    int guardMode = DebugAllocator::kGuardInaccessible;
    if (!value.empty() && value[0] == '0')
        guardMode = DebugAllocator::kGuardNone;
    else if (!value.empty() && value[0] == '1')
        guardMode = DebugAllocator::kGuardReadOnly;
    BaseAllocator* debugAllocator = CreateInStaticBlock<DebugAllocator>("ALLOC_DEBUG", guardMode);
    RegisterAllocator(debugAllocator);
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{debugAllocator, 0};
}

// Runs once, on the main thread. m_MainThreadInitialized is not reset by teardown, so the set is
// not built a second time.
void MemoryManager::BuildMainThreadAllocators()
{
    if (HasCommandLineOption("debugallocator"))
    {
        BuildDebugAllocators();
        m_UseDebugAllocator = true;
    }
    else if (!m_UseDebugAllocator)
    {
        BuildDefaultAllocators();
    }
    m_TempAllocator = CreateInStaticBlock<TLSAllocator<StackAllocator> >("ALLOC_TEMP_THREAD");
    // Must follow the table setup above, which overwrites all entries.
    m_LabelTable[kMemTempAlloc] = LabelEntry{m_TempAllocator, kMemTempJobAlloc};
    // Registered last, so it is the first to be destroyed.
    RegisterAllocator(m_TempAllocator);
    m_MainThreadInitialized = true;
    // Set at the very end: until then requests go to the bootstrap heap and do not meet a
    // half-filled label table.
    m_Active = true;
}

void MemoryManager::InitializeIfNeeded()
{
    if (!m_MainThreadInitialized)
        ThreadInitialize(kMainThreadTempAllocatorSize);
}

// Gives the calling thread its stack allocator, and on the main thread first builds the
// allocators. Another thread that gets here before the main thread finds m_TempAllocator null and
// returns without a stack.
void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    bool mainThread = Thread::CurrentThreadIsMainThread();
    if (mainThread && !m_MainThreadInitialized)
        BuildMainThreadAllocators();
    // No stack allocators under the debug allocator, nor after shutdown, nor twice for a thread.
    if (m_UseDebugAllocator || m_TempAllocator == nullptr || m_TempAllocator->IsAssigned())
        return;
    void* memory = AllocateMemory(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, "", __LINE__);
    // Without memory for it the thread simply has no stack allocator.
    if (memory == nullptr)
        return;
    StackAllocator* allocator = new (memory) StackAllocator(tempAllocatorSize,
        mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_TempAllocator->ThreadInitialize(allocator);
}

// Lets the registered allocators drop what they hold for the calling thread. On the main thread it
// then ends the whole setup, so other threads should have been cleaned up before.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!Thread::CurrentThreadIsMainThread() || !m_Active)
        return;
    TearDownMainThreadAllocators();
}

void MemoryManager::TearDownMainThreadAllocators()
{
    // Cleared together with m_Active before any destructor runs, so requests made during teardown
    // go to the bootstrap heap rather than to an allocator being destroyed.
    m_TempAllocator = nullptr;
    m_Active = false;
    // The objects live in the static block, so destructors are called by hand and no storage is
    // released. The bootstrap heap and the mutex are not registered and survive.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{m_BootstrapAllocator, 0};
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// Touches only the calling thread's stack; a thread without one does nothing.
void MemoryManager::ThreadTempAllocFrameMaintenance()
{
    if (StackAllocator* allocator = TLSAllocator<StackAllocator>::GetCurrentAllocator())
        allocator->FrameMaintenance(false);
}

// Builds the message in a temporary 32 KB buffer, or in 512 bytes on the stack if that cannot be
// had, and sends it to both console and log.
void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, int line, const char* file)
{
    // Logging while reporting must not report again.
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;

    char stackBuffer[kReportStackBufferSize];
    // With kAllowFailure a failure here just returns null instead of starting another report.
    char* heapBuffer = static_cast<char*>(AllocateMemory(kReportBufferSize, 16, kMemTempAlloc, kAllowFailure, "", __LINE__));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    size_t capacity = heapBuffer != nullptr ? kReportBufferSize : kReportStackBufferSize;

    int length = snprintf(buffer, capacity,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
        size, alignment, GetMemLabelName(label), line, file != nullptr ? file : "");
    // snprintf returns the length the full text needs, so a value at or above capacity means it
    // was cut, for instance by a long file path in the small buffer. The fixed short text is sent
    // instead.
    if (length < 0 || static_cast<size_t>(length) >= capacity)
    {
        const char* shortText = "Could not allocate memory: System out of memory!\n";
        ConsolePrintf("%s", shortText);
        DebugLogMessage(shortText, 0, "", line, kOutOfMemoryLogMode);
    }
    else
    {
        size_t used = static_cast<size_t>(length);
        static const char kOverview[] = "Memory overview\n\n";
        if (heapBuffer != nullptr && capacity - used >= sizeof(kOverview))
        {
            memcpy(buffer + used, kOverview, sizeof(kOverview));
            // The terminator is copied but not counted, so the next entry overwrites it and the
            // text stays one string.
            used += sizeof(kOverview) - 1;
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                BaseAllocator* allocator = m_Allocators[i];
                char entry[kReportLineSize];
                int entryLength = snprintf(entry, sizeof(entry), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                    allocator->GetName(), allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                    allocator->GetReservedMemorySize());
                // An entry that does not fit its 256-byte line is left out and the next allocator
                // is tried.
                if (entryLength < 0 || static_cast<size_t>(entryLength) >= sizeof(entry))
                    continue;
                // Reaching capacity exactly also stops the list, because the terminator needs the
                // last byte.
                if (used + static_cast<size_t>(entryLength) >= capacity)
                    break;
                memcpy(buffer + used, entry, static_cast<size_t>(entryLength) + 1);
                used += static_cast<size_t>(entryLength);
            }
        }
        ConsolePrintf("%s", buffer);
        DebugLogMessage(buffer, 0, "", line, kOutOfMemoryLogMode);
    }
    if (heapBuffer != nullptr)
        FreeMemory(heapBuffer, kMemTempAlloc);
    // Cleared last, after the buffer is freed, so that nothing done for the report can start a
    // nested one.
    t_ReportingOutOfMemory = false;
}

// Tries the short path before the full call. A false result has changed nothing, so Allocate can
// start over with the same arguments.
void* AllocatorDetail::AllocateThroughManager(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    MemoryManager& manager = Manager();
    void* result;
    if (manager.AllocateRegular(size, alignment, label, options, file, line, result))
        return result;
    return manager.Allocate(size, alignment, label, options, file, line);
}

void AllocatorDetail::FreeThroughManager(void* ptr, MemLabel label)
{
    MemoryManager& manager = Manager();
    if (!manager.DeallocateRegular(ptr, label))
        manager.Deallocate(ptr, label);
}

void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

// Takes memory straight from the system, outside the labels, so the block is released with free.
void* CallocChecked(size_t count, size_t size)
{
    // Dividing avoids computing a product that could wrap: with count 4, sizes above SIZE_MAX / 4
    // are refused. The test for zero protects the division.
    if (count != 0 && size > SIZE_MAX / count)
    {
        DebugLogMessage("Overflow in memory allocator.", 0, "", __LINE__, kOverflowErrorMode);
        return nullptr;
    }
    return calloc(count, size);
}

void* operator new(size_t size, MemLabel label, size_t alignment, const char* file, int line)
{
    void* ptr = AllocateMemory(size, alignment, label, kAllocateOptionNone, file, line);
    // Reached for an overflowing size as well as for exhausted memory, since both come back as
    // null.
    if (ptr == nullptr)
        throw std::bad_alloc();
    return ptr;
}

// Its extra parameters mirror operator new above, so the language calls it to release the memory
// when a constructor throws.
void operator delete(void* ptr, MemLabel label, size_t, const char*, int) noexcept
{
    FreeMemory(ptr, label);
}

// A delete expression cannot pass a label, so this form is called by name, after the destructor,
// with the label used for the allocation.
void operator delete(void* ptr, MemLabel label) noexcept
{
    FreeMemory(ptr, label);
}
