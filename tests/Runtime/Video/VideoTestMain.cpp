// Start-up of the video tests: the main thread and the allocator set, as the
// engine's start-up makes them.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    return RUN_ALL_TESTS();
}
