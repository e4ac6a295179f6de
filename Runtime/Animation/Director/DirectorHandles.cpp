/*
 * Hands out and recycles the slots behind director handles, and routes the director's memory
 * through one counted allocator. Acquiring pops a free slot or makes one; releasing invalidates
 * the slot before pushing it back, so its next owner starts under a version no earlier handle of
 * the slot carries, until the 32-bit number wraps.
 */
#include "Runtime/Animation/Director/DirectorHandles.h"

#include <atomic>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Director/DirectorMemory.h"

namespace
{
std::atomic<uint64_t> s_DirectorAllocations{ 0 };

struct HandleStacks
{
    AtomicStack stacks[kDirectorHandleKindCount];
    std::atomic<int> freeCounts[kDirectorHandleKindCount] = {};

    HandleStacks()
    {
        for (int i = 0; i < kPrefilledPlayableSlotCount; ++i)
        {
            DirectorHandleSlot* slot = DirectorNew<DirectorHandleSlot>();
            slot->SetVersion(kPrefilledPlayableSlotVersion);
            stacks[kPlayableHandleKind].Push(slot);
        }
        // A plain store after the pushes is enough: the function-local static keeps other threads
        // out until construction ends.
        freeCounts[kPlayableHandleKind] = kPrefilledPlayableSlotCount;
    }
};

// Made on first use and kept for the life of the process: a handle held
// anywhere may be tested at any time, so no slot is ever given back.
HandleStacks& GetHandleStacks()
{
    static HandleStacks* stacks = DirectorNew<HandleStacks>();
    return *stacks;
}
} // namespace

void* DirectorAllocate(size_t size, size_t alignment)
{
    s_DirectorAllocations.fetch_add(1, std::memory_order_relaxed);
    return AllocateMemory(size, alignment, kMemDirector, kAllocateOptionNone, "Runtime/Animation/Director", __LINE__);
}

void DirectorFree(void* block)
{
    if (block != nullptr)
        FreeMemory(block, kMemDirector);
}

// A running total of allocations: frees do not lower it.
uint64_t GetDirectorAllocationCount()
{
    return s_DirectorAllocations.load(std::memory_order_relaxed);
}

DirectorHandleSlot* AcquireHandleSlot(DirectorHandleKind kind, void* owner)
{
    HandleStacks& stacks = GetHandleStacks();
    DirectorHandleSlot* slot = static_cast<DirectorHandleSlot*>(stacks.stacks[kind].Pop());
    if (slot != nullptr)
        stacks.freeCounts[kind].fetch_sub(1, std::memory_order_relaxed);
    else
    {
        slot = DirectorNew<DirectorHandleSlot>();
        slot->SetVersion(kNewHandleSlotVersion);
    }
    // The version stays as the last release left it: a prefilled slot starts at 11, is released to
    // 12, and its next owner's handles carry 12.
    slot->SetTarget(owner);
    return slot;
}

void ReleaseHandleSlot(DirectorHandleKind kind, DirectorHandleSlot* slot)
{
    if (slot == nullptr)
        return;
    slot->SetTarget(nullptr);
    slot->SetVersion(slot->GetVersion() + 1);
    HandleStacks& stacks = GetHandleStacks();
    // Counting before the push, and after the pop when acquiring, lets the count run briefly ahead
    // of the stack instead of dropping below zero.
    stacks.freeCounts[kind].fetch_add(1, std::memory_order_relaxed);
    // The push comes last because another thread may pop the slot at once; a later target reset
    // would wipe the new owner.
    stacks.stacks[kind].Push(slot);
}

int CountFreeHandleSlots(DirectorHandleKind kind)
{
    return GetHandleStacks().freeCounts[kind].load(std::memory_order_relaxed);
}
