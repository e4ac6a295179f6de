// A process started with "-debugallocator 1": every label, NewDelete
// included, is served by the guard-page allocator in read-only guard mode.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Asks the debug allocator itself whether it holds the blocks that labels and global new hand out,
// and checks that a write past a block ends the process. It is fetched as registered allocator 0
// with an unchecked cast, which relies on main having switched it on before the memory manager was
// initialized.
DebugAllocator* TheDebugAllocator()
{
    return static_cast<DebugAllocator*>(GetMemoryManager().GetRegisteredAllocator(0));
}

TEST(DebugAllocatorSet, EveryLabelIsServedByTheDebugAllocator)
{
    ASSERT_TRUE(GetMemoryManager().IsUsingDebugAllocator());
    EXPECT_STREQ(TheDebugAllocator()->GetName(), "ALLOC_DEBUG");
    EXPECT_EQ(TheDebugAllocator()->GetGuardMode(), DebugAllocator::kGuardReadOnly);
    int before = TheDebugAllocator()->GetNumberOfAllocations();
    for (MemLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemDefault, kMemNewDelete, kMemTexture, kMemString})
    {
        void* ptr = AllocateMemory(100, 16, label);
        EXPECT_TRUE(TheDebugAllocator()->Contains(ptr)) << "label " << label;
        FreeMemory(ptr, label);
        EXPECT_FALSE(TheDebugAllocator()->Contains(ptr));
    }
    // Each block was freed under the label it came from, so the count must be back where it
    // started.
    EXPECT_EQ(TheDebugAllocator()->GetNumberOfAllocations(), before);
}

TEST(DebugAllocatorSet, GlobalNewIsGuardedToo)
{
    char* text = new char[64];
    EXPECT_TRUE(TheDebugAllocator()->Contains(text));
    delete[] text;
}

void OverrunByOneByte()
{
    // Page protection works on whole pages, so a block of exactly one page lets a single byte of
    // overrun fall on a guard page.
    const size_t page = static_cast<size_t>(getpagesize());
    // Volatile keeps the compiler from dropping a store that nothing reads.
    volatile char* block = static_cast<char*>(AllocateMemory(page, 16, kMemDefault));
    block[page] = 1;
}

TEST(DebugAllocatorSet, OneByteOverrunIsCaught)
{
    EXPECT_DEATH(OverrunByOneByte(), "");
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // In this style the death test's child runs the program again from main, so it too gets the
    // debug allocator.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    const char* arguments[] = {argv[0], "-debugallocator", "1"};
    // Must come before InitializeIfNeeded, so that the option is there when the allocators are set
    // up.
    SetCommandLineArguments(3, arguments);
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    return RUN_ALL_TESTS();
}
