/*
 * Exercises the allocators for short-lived memory, both on small private instances and through
 * AllocateMemory and FreeMemory with the labels of the memory manager. The fixtures give each test
 * a 4096-byte stack or a job allocator of two such blocks, so a handful of requests is enough to
 * fill them. What does not fit is then looked for under the TempOverflow label, whose counters are
 * compared before and after. Tests that need a thread without a stack allocator, or with a fresh
 * one, start their own and join it at once. Messages are read through ConsoleCapture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Shared by the whole process, so tests compare its count with one taken at their start and do not
// expect zero.
BaseAllocator* OverflowAllocator()
{
    return GetMemoryManager().GetAllocator(kMemTempOverflow);
}

class StackAllocatorTest : public testing::Test
{
protected:
    // Built anew for each test, so a test starts with an empty buffer and zero counters.
    StackAllocator stack{4096, kMemTempOverflow, "ALLOC_TEMP_THREAD"};

    // Where the next 16-aligned block of this size would start.
    void* NextBlock()
    {
        // Releasing the topmost block gives its space back at once, so the probe leaves the
        // allocator as it found it. Its address is where the next block of this alignment goes.
        void* probe = stack.Allocate(16, 16);
        stack.Deallocate(probe);
        return probe;
    }
};

TEST_F(StackAllocatorTest, ReleasingInAllocationOrderEmptiesOnlyAtTheTop)
{
    void* first = NextBlock();
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    void* c = stack.Allocate(100, 16);
    EXPECT_EQ(a, first);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 3);

    // a and b lie under c, so these releases lower the counters but free no space. Once c goes as
    // well, the top falls past all three and the next block starts at the first address again.
    stack.Deallocate(a);
    stack.Deallocate(b);
    EXPECT_GT(static_cast<char*>(NextBlock()), static_cast<char*>(c)); // space of a and b not back yet
    stack.Deallocate(c);
    EXPECT_EQ(NextBlock(), first);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 0u);
}

TEST_F(StackAllocatorTest, ReleasingInReverseOrderEmptiesAtEachStep)
{
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    void* c = stack.Allocate(100, 16);
    stack.Deallocate(c);
    // With nothing released above or below out of turn, each release moves the top back by exactly
    // one block, so the probe lands where that block was.
    EXPECT_EQ(NextBlock(), c);
    stack.Deallocate(b);
    EXPECT_EQ(NextBlock(), b);
    stack.Deallocate(a);
    EXPECT_EQ(NextBlock(), a);
}

TEST_F(StackAllocatorTest, RequestsThatDoNotFitGoToTheOverflowLabel)
{
    int before = OverflowAllocator()->GetNumberOfAllocations();
    void* inside = stack.Allocate(3000, 16);
    // 3000 bytes are already taken of 4096, so this one cannot fit. The stricter alignment has to
    // hold on the overflow path too.
    void* outside = stack.Allocate(3000, 64);
    EXPECT_TRUE(stack.InBuffer(inside));
    EXPECT_FALSE(stack.InBuffer(outside));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(outside) % 64, 0u);
    EXPECT_TRUE(OverflowAllocator()->Contains(outside));
    // InBuffer asks about the stack's own memory only, whereas Contains also covers what the stack
    // passed on to its overflow label.
    EXPECT_TRUE(stack.Contains(outside));
    EXPECT_EQ(stack.GetPtrSize(outside), 3000u);
    EXPECT_EQ(OverflowAllocator()->GetNumberOfAllocations(), before + 1);
    // Overflow blocks are released through the stack allocator like its own; it hands them back to
    // the overflow label, which the count below confirms.
    stack.Deallocate(outside);
    stack.Deallocate(inside);
    EXPECT_EQ(OverflowAllocator()->GetNumberOfAllocations(), before);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST_F(StackAllocatorTest, ReallocationStaysInPlaceOnlyWhereItCan)
{
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    strcpy(a, "bottom");
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    strcpy(b, "top");
    EXPECT_EQ(stack.Reallocate(b, 400, 16), b);  // the top grows in place
    EXPECT_EQ(stack.GetPtrSize(b), 400u);
    EXPECT_EQ(stack.Reallocate(a, 50, 16), a);   // shrinking stays
    // a now has 50 bytes and b sits directly above it, so growing to 200 needs a new place. The
    // text with its terminator takes 7 bytes and survives both the shrinking and the move.
    char* grown = static_cast<char*>(stack.Reallocate(a, 200, 16)); // a block under the top moves
    EXPECT_NE(grown, a);
    EXPECT_TRUE(grown >= b + 400 || grown + 200 <= b); // past the grown top, not into it
    EXPECT_STREQ(grown, "bottom");
    EXPECT_STREQ(b, "top");
    // 400 for b and 200 for the moved block. The old place of a no longer counts, and it needs no
    // release by the caller.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    stack.Deallocate(grown);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST_F(StackAllocatorTest, SecondReleaseChangesNothing)
{
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    stack.Deallocate(a);
    // b on top keeps the space of a reserved, so the second call meets a block already released.
    // Only the 100 bytes of b may remain counted.
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 100u);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST(TempAllocLabel, MainThreadUsesItsStackAllocator)
{
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    // The main thread overflows into job memory, while threads set up by ThreadInitialize overflow
    // into TempOverflow, as a later test checks.
    EXPECT_EQ(stack->GetOverflowLabel(), kMemTempJobAlloc);
    void* ptr = AllocateMemory(256, 16, kMemTempAlloc);
    EXPECT_TRUE(stack->InBuffer(ptr));
    // An exact count, so it relies on the main thread holding no other TempAlloc memory at this
    // point.
    EXPECT_EQ(stack->GetNumberOfAllocations(), 1);
    FreeMemory(ptr, kMemTempAlloc);
    EXPECT_EQ(stack->GetNumberOfAllocations(), 0);
}

TEST(TempAllocLabel, ThreadWithoutStackAllocatorIsServedUnderTempOverflow)
{
    int before = OverflowAllocator()->GetNumberOfAllocations();
    std::thread([&] {
        // This thread never calls ThreadInitialize, so the label has no stack allocator here.
        // Allocation and release with kMemTempAlloc must both find the substitute by themselves.
        EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemTempAlloc)->IsAssigned());
        void* ptr = AllocateMemory(256, 16, kMemTempAlloc);
        EXPECT_TRUE(OverflowAllocator()->Contains(ptr));
        EXPECT_EQ(OverflowAllocator()->GetNumberOfAllocations(), before + 1);
        FreeMemory(ptr, kMemTempAlloc);
        EXPECT_EQ(OverflowAllocator()->GetNumberOfAllocations(), before);
    }).join();
}

TEST(TempAllocLabel, EngineThreadGetsItsOwnStackAllocatorUntilCleanup)
{
    int before = OverflowAllocator()->GetNumberOfAllocations();
    std::thread([&] {
        GetMemoryManager().ThreadInitialize(0x10000);
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
        // ASSERT returns from the lambda only, so the test body still joins the thread and makes
        // its last check.
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->GetOverflowLabel(), kMemTempOverflow);
        EXPECT_EQ(stack->GetReservedMemorySize(), 0x10000u);
        void* ptr = AllocateMemory(1000, 16, kMemTempAlloc);
        EXPECT_TRUE(stack->InBuffer(ptr));
        // Twice the size of the thread's stack (0x10000), so it has to overflow however empty the
        // stack is.
        void* big = AllocateMemory(0x20000, 16, kMemTempAlloc);
        EXPECT_TRUE(OverflowAllocator()->Contains(big));
        FreeMemory(big, kMemTempAlloc);
        FreeMemory(ptr, kMemTempAlloc);
        // Both blocks are released before this call, since the allocator that owns them is gone
        // afterwards.
        GetMemoryManager().ThreadCleanup();
        EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentAllocator(), nullptr);
    }).join();
    EXPECT_EQ(OverflowAllocator()->GetNumberOfAllocations(), before);
}

TEST(TLSAllocator, SecondInstanceIsReported)
{
    ConsoleCapture console;
    {
        // The memory manager already holds the one permitted instance, so constructing another is
        // enough for the message.
        TLSAllocator<StackAllocator> second("second");
    }
    EXPECT_EQ(console.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"), 1u);
}

// A small job allocator: blocks of 4 KiB, at most two.
class JobAllocatorTest : public testing::Test
{
protected:
    ThreadsafeLinearAllocator jobs{4096, 2, "test jobs"};
};

TEST_F(JobAllocatorTest, RequestsOfABlockOrMoreGoToTempOverflow)
{
    const size_t alignment = 16;
    // A request takes its size plus alignment plus 15 bytes of a block, and that sum must stay
    // below 4096. The limit is 4065: with 4064 the sum is 4095 and fits, with 4065 it is 4096 and
    // goes to TempOverflow.
    const size_t limit = 4096 - alignment - 15;
    void* below = jobs.Allocate(limit - 1, alignment);
    EXPECT_EQ(jobs.GetBlockUsedBytes(0), limit - 1 + alignment + 15);
    void* at = jobs.Allocate(limit, alignment);
    // Still one block although two are allowed: the second request left because of its size, not
    // for lack of room.
    EXPECT_EQ(jobs.GetBlockCount(), 1);
    EXPECT_TRUE(jobs.Contains(at));
    EXPECT_EQ(jobs.GetPtrSize(at), limit);
    EXPECT_EQ(jobs.GetNumberOfAllocations(), 2);
    jobs.Deallocate(at);
    jobs.Deallocate(below);
    EXPECT_EQ(jobs.GetNumberOfAllocations(), 0);
    EXPECT_FALSE(jobs.Contains(at));
}

TEST_F(JobAllocatorTest, EmptiedBlockBecomesCurrentWhenAllAreBusy)
{
    // Each request takes 3031 bytes with its overhead, so a block of 4096 holds one. The third
    // finds both blocks busy, and -1 then stands for no current block.
    void* first = jobs.Allocate(3000, 16);
    void* second = jobs.Allocate(3000, 16); // the second block
    EXPECT_EQ(jobs.GetBlockCount(), 2);
    void* third = jobs.Allocate(3000, 16);  // no block left: TempOverflow
    EXPECT_EQ(jobs.GetCurrentBlock(), -1);
    EXPECT_TRUE(jobs.Contains(third));

    jobs.Deallocate(first);
    // Releasing the only allocation of block 0 resets it to unused and makes it current again, so
    // later requests need not overflow.
    EXPECT_EQ(jobs.GetCurrentBlock(), 0);
    EXPECT_EQ(jobs.GetBlockUsedBytes(0), 0u);
    void* again = jobs.Allocate(100, 16);
    EXPECT_EQ(again, first); // the block starts over
    for (void* ptr : {second, third, again})
        jobs.Deallocate(ptr);
    EXPECT_EQ(jobs.GetNumberOfAllocations(), 0);
    EXPECT_EQ(jobs.GetAllocatedMemorySize(), 0u);
}

TEST_F(JobAllocatorTest, AllocationOlderThanFourFramesIsReportedOnce)
{
    const char* warning = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    ConsoleCapture console;
    void* fresh = jobs.Allocate(64, 16);
    for (int frame = 0; frame < 3; ++frame)
        jobs.FrameMaintenance(false);
    EXPECT_EQ(console.Count(warning), 0u);
    jobs.Deallocate(fresh);

    // Three frame turns pass quietly, the fourth reports, and eight more add nothing, so a leak is
    // named once and not on each frame. The earlier block was released after three turns and never
    // reported.
    void* leaked = jobs.Allocate(64, 16);
    for (int frame = 0; frame < 3; ++frame)
        jobs.FrameMaintenance(false);
    EXPECT_EQ(console.Count(warning), 0u);
    jobs.FrameMaintenance(false);
    EXPECT_EQ(console.Count(warning), 1u);
    for (int frame = 0; frame < 8; ++frame)
        jobs.FrameMaintenance(false);
    EXPECT_EQ(console.Count(warning), 1u);

    // Passing true adds the report on whatever is still allocated, independent of the age warning
    // already given.
    jobs.FrameMaintenance(true);
    EXPECT_EQ(console.Count("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"), 1u);
    jobs.Deallocate(leaked);
}

TEST_F(JobAllocatorTest, ForeignAndRepeatedReleasesAreReportedAndIgnored)
{
    const char* error = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
    ConsoleCapture console;
    void* block = jobs.Allocate(64, 16);
    void* overflow = jobs.Allocate(8000, 16);
    int foreign[8];
    // Points 16 bytes into the array, so a look at the bytes just in front of the pointer still
    // stays inside foreign.
    jobs.Deallocate(foreign + 4);
    EXPECT_EQ(console.Count(error), 1u);
    jobs.Deallocate(block);
    jobs.Deallocate(overflow);
    EXPECT_EQ(console.Count(error), 1u);
    jobs.Deallocate(block);
    jobs.Deallocate(overflow);
    // One report for the foreign pointer and one for each repeated release, of a block and of an
    // overflow request. None of them may push the allocation count below zero.
    EXPECT_EQ(console.Count(error), 3u);
    EXPECT_EQ(jobs.GetNumberOfAllocations(), 0);
}

TEST_F(JobAllocatorTest, ReallocationKeepsShrinkingBlocksInPlace)
{
    char* block = static_cast<char*>(jobs.Allocate(100, 16));
    strcpy(block, "job data");
    EXPECT_EQ(jobs.Reallocate(block, 50, 16), block);
    // Growing moves even though no other allocation follows the block, unlike the top of a
    // StackAllocator. The old place is released by Reallocate, so only the new pointer is freed
    // below.
    char* grown = static_cast<char*>(jobs.Reallocate(block, 200, 16));
    EXPECT_NE(grown, block);
    EXPECT_STREQ(grown, "job data");
    jobs.Deallocate(grown);
    EXPECT_EQ(jobs.GetNumberOfAllocations(), 0);
}
}
