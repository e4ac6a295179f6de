// Start-up of the web tests: the main thread builds the allocator set and
// opens the script domain with the stand-in engine assembly, as the engine's
// start-up would.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "tests/Runtime/Web/WebTestScripts.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    WebTestScripts::StartScripting();
    return RUN_ALL_TESTS();
}
