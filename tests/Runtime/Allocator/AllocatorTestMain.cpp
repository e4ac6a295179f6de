// Start-up of the allocator test programs: the main thread builds the
// allocator set before any test runs, as the engine's start-up does.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

// Requests the system heap cannot meet must come back as null under the
// sanitizers too, so that the out-of-memory path can be tested.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    return RUN_ALL_TESTS();
}
