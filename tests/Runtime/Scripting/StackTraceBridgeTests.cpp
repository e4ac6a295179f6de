// Exception reports and log entries of script code carry the texts of the
// engine assembly's StackTraceUtility.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Scripting/ScriptingInvocation.h"
#include "scripts/engine/EngineText.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Holds static script methods only, so they can be invoked without an instance. Their names matter
// to the tests, since they appear in the expected stack texts.
struct Thrower : ScriptRuntime::Object
{
    static void Inner() { ScriptRuntime::ThrowSystemException("InvalidOperationException", "inner problem"); }
    // Throws an exception that wraps the one its callee threw.
    static void Fail()
    {
        ScriptRuntime::ExceptionObject* inner = nullptr;
        // Inner is called through the runtime rather than directly, so that it gets a script frame
        // of its own and its exception lands in the local variable instead of unwinding Fail.
        ScriptRuntime::Invoke(ScriptRuntime::FindMethod(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("BridgeStackTests.dll"), "BridgeStack", "Thrower"),
                                                        "Inner", 0),
                              nullptr, nullptr, &inner);
        ScriptRuntime::ExceptionObject* outer = ScriptRuntime::NewSystemException("Exception", "outer problem");
        // Linking the caught exception makes it the cause that the report later starts from.
        outer->innerException = inner;
        ScriptRuntime::Throw(outer);
    }
    static void LogFromScript() { VororEngine::DebugApi::LogError(ScriptRuntime::NewString("from script")); }
};

void DefineBridgeStackTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Thrower>("BridgeStack", "Thrower").Method<&Thrower::Inner>("Inner").Method<&Thrower::Fail>("Fail").Method<&Thrower::LogFromScript>(
        "LogFromScript");
}

class StackTraceBridge : public ::testing::Test
{
protected:
    // Runs before every test, so the module is registered again each time under the same name. If
    // the assembly doesn't open, the assertion stops the test before its body.
    void SetUp() override
    {
        StartScripting();
        ScriptRuntime::RegisterModule("BridgeStackTests.dll", &DefineBridgeStackTests);
        ASSERT_NE(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "BridgeStackTests.dll"), nullptr);
    }
    // Finds a parameterless method of Thrower by name; the 0 is the argument count.
    ScriptingMethodPtr Method(const char* name)
    {
        return ScriptRuntime::FindMethod(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("BridgeStackTests.dll"), "BridgeStack", "Thrower"), name, 0);
    }
    // The printed stacks are the console's detail.
    ScopedConsoleDetail detail_;
};
} // namespace

TEST_F(StackTraceBridge, AnExceptionWrappingAnotherReportsTheInnerLineAndBothStacks)
{
    // The capture must exist before the call, because the exception is printed while Invoke runs.
    ConsoleCapture capture;
    ScriptingInvocation invocation(Method("Fail"));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(exception, nullptr);

    ScriptingExceptionInfo info;
    Scripting::ExtractExceptionInfo(exception, info);
    EXPECT_EQ(std::string(info.message.c_str()), "InvalidOperationException: inner problem");
    // Reads from the inside out: the inner exception's frames, which include Fail as the caller of
    // Inner, then the rethrow line with the outer message, then the outer exception's own frame.
    // Fail therefore appears twice.
    EXPECT_EQ(std::string(info.processedStackTrace.c_str()),
              "BridgeStack.Thrower:Inner()\nBridgeStack.Thrower:Fail()\nRethrow as Exception: outer problem\nBridgeStack.Thrower:Fail()\n");
    EXPECT_EQ(std::string(info.file.c_str()), "currently not available on corvane");
    EXPECT_EQ(info.line, -1);

    const std::string printed = capture.Get();
    EXPECT_EQ(capture.Count("InvalidOperationException: inner problem"), 1u) << printed;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // inner line is the first thing printed.
    EXPECT_EQ(printed.rfind("InvalidOperationException: inner problem\n", 0), 0u) << printed;
    EXPECT_EQ(capture.Count("Rethrow as Exception: outer problem"), 1u) << printed;
}

TEST_F(StackTraceBridge, AFailureOfTheUtilityIsReportedByItsOwnLine)
{
    ConsoleCapture capture;
    ScriptingExceptionInfo info;
    // Not an exception: the utility refuses it.
    Scripting::ExtractExceptionInfo(reinterpret_cast<ScriptingExceptionPtr>(ScriptRuntime::NewString("x")), info);
    // After a refusal the info stays empty, and the failure shows only as one console line.
    EXPECT_TRUE(info.message.empty());
    EXPECT_TRUE(info.stackTrace.empty());
    EXPECT_EQ(capture.Count("Couldn't extract exception string from exception (another exception of class 'ArgumentException' was thrown while "
                            "processing the stack trace)"),
              1u)
        << capture.Get();
}

TEST_F(StackTraceBridge, ScriptLogEntriesCarryTheCleanedScriptStack)
{
    ConsoleCapture capture;
    ScriptingInvocation invocation(Method("LogFromScript"));
    invocation.Invoke();
    // Copied here, before a second capture starts below, so the checks on this entry see nothing
    // of the later output.
    const std::string printed = capture.Get();
    EXPECT_NE(printed.find("from script\nBridgeStack.Thrower:LogFromScript()\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("VororEngine.Debug"), std::string::npos) << "the log's own frames are dropped";

    // Outside script code, and on a thread that is not attached, there is no script stack.
    ConsoleCapture outside;
    VororEngine::DebugApi::LogError(ScriptRuntime::NewString("from native"));
    // The thread is joined before the output is read, so its entry is complete by then.
    std::thread([] { DebugLogMessage("from a thread", 0, "", 0, kLogModeError); }).join();
    EXPECT_EQ(outside.Count("Thrower"), 0u) << outside.Get();
    // Where the stack would stand, the entry has a line with a single space.
    EXPECT_EQ(outside.Count("from a thread\n \n"), 1u) << outside.Get();
}
