/*
 * Raises script exceptions that nothing catches and checks where their texts end up: in the engine
 * log, on stderr, or in the process-wide unhandled exception record. The fixture empties that
 * record before each test, since the handlers under test write to it and the tests read it back.
 * Registering the catcher puts the engine's handler on the script domain; without it, or after its
 * removal, the runtime's own stderr line is what remains. Other tests call the handler directly,
 * to reach cases that a raised exception would not produce.
 */
#include <string>
#include <thread>

#include "EngineBindings.h"
#include "Runtime/Export/UnhandledExceptionRecord.h"
#include "scripts/engine/EngineApplication.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class UnhandledExceptionTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        // The record outlives a test, so a stale reporting flag would make the tests that expect
        // false fail.
        ClearUnhandledExceptionRecord();
    }

    // Calls Object.CheckNullArgument(null, message) with no one to take its ArgumentException.
    void RaiseUncaught()
    {
        const ScriptRuntime::Method* check = ScriptRuntime::FindMethod(EngineClass("Object"), "CheckNullArgument", 2);
        // An ASSERT in a helper returns from the helper alone; the calling test goes on and fails
        // at its own checks.
        ASSERT_NE(check, nullptr);
        void* args[] = {nullptr, ScriptRuntime::NewString("nothing to check")};
        // The last argument is where Invoke would store the exception. Passing null leaves it
        // without a taker, which makes it unhandled.
        ScriptRuntime::Invoke(check, nullptr, args, nullptr);
    }
};
} // namespace

TEST_F(UnhandledExceptionTest, TheDomainHandlerLogsTheExceptionAndKeepsItsTexts)
{
    VororEngine::UnhandledExceptionHandler::RegisterUECatcher();
    VororEngine::UnhandledExceptionHandler::RegisterUECatcher(); // made and added once
    ConsoleCapture console;
    RaiseUncaught();
    const UnhandledExceptionRecord& record = GetUnhandledExceptionRecord();
    EXPECT_TRUE(record.reporting);
    EXPECT_EQ(record.type, "System.ArgumentException");
    EXPECT_EQ(record.message, "nothing to check");
    EXPECT_EQ(console.Count("System.ArgumentException: nothing to check"), 1u) << "logged once, through the log chain:\n" << console.Get();
}

TEST_F(UnhandledExceptionTest, WithoutTheCatcherOnlyTheRuntimePrints)
{
    ConsoleCapture console;
    // Two captures run side by side: console sees the engine log and this one sees stderr, so the
    // test can tell which route the text took.
    testing::internal::CaptureStderr();
    RaiseUncaught();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unhandled script exception: System.ArgumentException: nothing to check\n");
    EXPECT_FALSE(GetUnhandledExceptionRecord().reporting);
    EXPECT_EQ(console.Count("nothing to check"), 0u) << "nothing reaches the engine log";
}

TEST_F(UnhandledExceptionTest, PrintExceptionLogsTheInnerChain)
{
    ScriptRuntime::ExceptionObject* inner = ScriptRuntime::NewSystemException("InvalidOperationException", "root cause");
    ScriptRuntime::ExceptionObject* outer = ScriptRuntime::NewSystemException("Exception", "wrapper");
    // The link is set by hand, so the outer text has to be printed before the one it wraps.
    outer->innerException = inner;
    ConsoleCapture console;
    VororEngine::UnhandledExceptionHandler::PrintException(outer);
    const std::string text = console.Get();
    EXPECT_LT(text.find("wrapper"), text.find("root cause")) << text;
}

TEST_F(UnhandledExceptionTest, NonExceptionsAndOtherThreads)
{
    auto* args = static_cast<ScriptRuntime::UnhandledExceptionEventArgsObject*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindCorlibClass("System", "UnhandledExceptionEventArgs")));
    // A string stands where an exception is expected: the handler still marks the record as
    // reporting but has no type name to store.
    args->exceptionObject = ScriptRuntime::NewString("not an exception");
    VororEngine::UnhandledExceptionHandler::HandleUnhandledException(nullptr, args);
    EXPECT_TRUE(GetUnhandledExceptionRecord().reporting);
    EXPECT_EQ(GetUnhandledExceptionRecord().type, "") << "null texts are kept as empty ones";

    ClearUnhandledExceptionRecord();
    // join() ends the thread before the record is read, so the check cannot run ahead of the call.
    std::thread([] { EngineBinding::UnhandledExceptionHandler_NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr); }).join();
    EXPECT_FALSE(GetUnhandledExceptionRecord().reporting) << "only the main thread reports";
}

TEST_F(UnhandledExceptionTest, ARemovedHandlerIsNotCalled)
{
    VororEngine::UnhandledExceptionHandler::RegisterUECatcher();
    ScriptRuntime::RemoveUnhandledExceptionHandler(ScriptRuntime::GetDomain(), VororEngine::UnhandledExceptionHandler::s_Catcher);
    testing::internal::CaptureStderr();
    RaiseUncaught();
    // Ends the capture and drops its text; this test is about the record alone.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(GetUnhandledExceptionRecord().reporting);
}
