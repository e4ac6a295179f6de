// The native redirect step over the engine assembly's own
// VororEngineInternal.WebRequestUtils.RedirectTo: targets resolve as RFC 3986
// says, and a location the script refuses is logged and followed nowhere.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/RedirectHelper.h"
#include "scripts/engine/EngineApiModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
TEST(RedirectScript, TargetsResolveAgainstTheRequestedUrl)
{
    const struct
    {
        const char* location;
        const char* next;
    } kCases[] = {
        {"../g", "http://a/b/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g#s", "http://a/b/c/g#s"},
        {"https://b.test/x y", "https://b.test/x%20y"},
    };
    for (const auto& c : kCases)
    {
        // Starts at -1, so the 0 expected below must have been written by the call.
        int32_t error = -1;
        EXPECT_EQ(std::string(RedirectHelper::ResolveRedirectUrl("http://a/b/c/d;p?q", c.location, error).c_str()), c.next) << c.location;
        EXPECT_EQ(error, 0) << c.location;
    }
}

TEST(RedirectScript, RefusedLocationsAreLoggedAndFollowNothing)
{
    for (const char* location : {"", "g:h", "file:///etc/passwd", "http://bad host/"})
    {
        // A new capture for each location, so the count of one belongs to that location alone.
        ConsoleCapture console;
        int32_t error = -1;
        EXPECT_EQ(std::string(RedirectHelper::ResolveRedirectUrl("http://a/b", location, error).c_str()), "") << location;
        EXPECT_EQ(console.Count("VororWebRequest redirect failed: "), 1u) << location << "\n" << console.Get();
    }
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The main thread and the memory manager are set up first, and the script calls are registered
    // before the assembly is opened.
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    RegisterScriptInternalCalls();
    RegisterEngineApiModule();
    ScriptRuntime::OpenAssembly(ScriptRuntime::CreateRootDomain("redirect tests"), "VororEngine.dll");
    return RUN_ALL_TESTS();
}
