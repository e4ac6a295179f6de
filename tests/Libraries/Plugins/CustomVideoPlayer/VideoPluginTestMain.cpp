// Start-up of the video plug-in's tests: the main thread, the allocator and
// the main thread's job queue, as the engine's start-up makes them.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    CreateBackgroundJobQueue();
    return RUN_ALL_TESTS();
}
