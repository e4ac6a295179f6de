/*
 * Follows script log calls into the engine and checks both ends: the text and level that arrive at
 * the console's print hook, and the type that arrives at the log callback. The fixture installs
 * both once the script domain is up and takes them out before it is shut down. They are plain
 * functions writing to shared globals, which set-up empties and which a test clears itself between
 * steps. Format strings, the logger's switch and filter, exceptions and detail lines are covered
 * too.
 */
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineText.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"

using VororEngine::DebugApi;
using VororEngine::Vector3;

namespace
{
std::string g_Printed;
std::vector<int> g_Levels;
std::vector<LogType> g_Types;

// Appends, so a message printed in several pieces still reads as one text. A single piece keeps at
// most 1023 characters; vsnprintf cuts off the rest.
bool CapturePrint(int level, const char* format, va_list args)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    g_Printed += buffer;
    g_Levels.push_back(level);
    return false;
}

void CaptureType(const CoreString&, const CoreString&, LogType type, bool) { g_Types.push_back(type); }

// Compared literally, so this text has to change whenever the source position the engine reports
// for script logs does.
const std::string kScriptSource = "(Filename: Runtime/Export/DebugBindings.cpp Line: 51)";

class DebugLogTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        g_Printed.clear();
        g_Levels.clear();
        g_Types.clear();
        SetConsolePrintHook(&CapturePrint);
        GlobalCallbacks::Get().logMessage.Register(&CaptureType);
    }
    void TearDown() override
    {
        // Taken out before the base class shuts the runtime down, so no later log line reaches
        // this test's globals.
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureType);
        SetConsolePrintHook(nullptr);
        EngineApiTest::TearDown();
    }
};
} // namespace

TEST_F(DebugLogTest, MessagesReachTheEngineLogInTheFoundationsFormats)
{
    const Vector3 v{1, 2, 3};
    const struct
    {
        // A function rather than a ready message, so the script objects are created at the moment
        // of logging, anew for each of the two passes.
        std::function<void()> log;
        std::string printed;
        // With the console's detail shown (a debug build, the player's --verbose).
        std::string detailed;
        LogType type;
    } cases[] = {
        {[] { DebugApi::Log(ScriptRuntime::NewString("hello")); }, "hello\n", "hello\n", kLogTypeLog},
        {[] { DebugApi::Log(nullptr); }, "Null\n", "Null\n", kLogTypeLog},
        {[&] { DebugApi::Log(ScriptRuntime::Box(EngineClass("Vector3"), &v)); }, "(1.0, 2.0, 3.0)\n", "(1.0, 2.0, 3.0)\n", kLogTypeLog},
        // Errors and warnings from scripts carry their source in the detail.
        {[] { DebugApi::LogError(ScriptRuntime::NewString("bad")); }, "bad\n", "bad\n \n" + kScriptSource + "\n\n", kLogTypeError},
        {[] { DebugApi::LogWarning(ScriptRuntime::NewString("careful")); }, "careful\n", "careful\n \n" + kScriptSource + "\n\n",
         kLogTypeWarning},
        // Log types outside the enumeration become asserts.
        {[] { EngineCall::DebugLogHandler_Internal_Log(7, ScriptRuntime::NewString("odd"), nullptr); }, "odd\n",
         "odd\n \n" + kScriptSource + "\n\n", kLogTypeAssert},
    };
    for (const bool detail : {false, true})
        for (const auto& c : cases)
        {
            // The optional makes the scope conditional: when filled, the detail stays shown until
            // the end of this iteration.
            std::optional<ScopedConsoleDetail> shown;
            if (detail) shown.emplace();
            g_Printed.clear();
            g_Types.clear();
            c.log();
            EXPECT_EQ(g_Printed, detail ? c.detailed : c.printed);
            // One message means one callback, even when the detail adds lines to the printed text.
            ASSERT_EQ(g_Types.size(), 1u) << c.printed;
            EXPECT_EQ(g_Types[0], c.type) << c.printed;
        }
}

TEST_F(DebugLogTest, FormattedLogsAndTheLoggersFilter)
{
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 2);
    const float f = 2.5f;
    const int32_t n = 7;
    ScriptRuntime::ArraySetRef(args, 0, ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Single"), &f));
    ScriptRuntime::ArraySetRef(args, 1, ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &n));
    // The placeholders are out of order to show that the index picks the argument. F2 turns 2.5
    // into 2.50, and doubled braces print as single ones.
    DebugApi::LogFormat(ScriptRuntime::NewString("{1} items at {0:F2} {{each}}"), args);
    EXPECT_EQ(g_Printed, "7 items at 2.50 {each}\n");

    g_Printed.clear();
    // A filter of Warning drops plain logs and lets warnings through.
    DebugApi::get_logger()->filterLogType = VororEngine::LogType_Warning;
    DebugApi::Log(ScriptRuntime::NewString("filtered"));
    DebugApi::LogWarning(ScriptRuntime::NewString("kept"));
    EXPECT_EQ(g_Printed, "kept\n");

    g_Printed.clear();
    // The switch outranks the type: even an error is held back.
    DebugApi::get_logger()->logEnabled = false;
    DebugApi::LogError(ScriptRuntime::NewString("off"));
    EXPECT_EQ(g_Printed, "");

    // Both settings are put back first, so that neither of them holds back the LogFormat calls
    // below.
    DebugApi::get_logger()->logEnabled = true;
    DebugApi::get_logger()->filterLogType = VororEngine::LogType_Log;
    // In turn: an index past the two arguments, an unclosed brace, a lone closing brace, an index
    // that is not a number, and a format specifier that is not accepted. All give the same
    // exception.
    for (const char* bad : {"{2}", "{0", "x}", "{a}", "{0:G}"})
        EXPECT_EQ(RaisedBy([&] { DebugApi::LogFormat(ScriptRuntime::NewString(bad), args); }),
                  "System.ArgumentException: Input string was not in a correct format.")
            << bad;
}

TEST_F(DebugLogTest, ExceptionsAreLoggedAsExceptions)
{
    DebugApi::LogException(ScriptRuntime::NewSystemException("InvalidOperationException", "broken"));
    ASSERT_EQ(g_Types.size(), 1u);
    EXPECT_EQ(g_Types[0], kLogTypeException);
    // Only the beginning is compared; whatever is printed after the message is left open.
    EXPECT_EQ(g_Printed.rfind("System.InvalidOperationException: broken", 0), 0u) << g_Printed;
}

// A developer's line goes to the console's detail level, which only --verbose
// (or a debug build) prints; a person's lines keep their own levels. The
// logger's switch and filter hold it back like Log.
TEST_F(DebugLogTest, DetailLinesGoToTheConsolesDetailLevel)
{
    DebugApi::LogDetail(ScriptRuntime::NewString("steps"));
    DebugApi::Log(ScriptRuntime::NewString("said"));
    EXPECT_EQ(g_Printed, "steps\nsaid\n");
    // The hook gets the detail line without this test turning detail on, so the level is what
    // tells the two lines apart; their log type is the same.
    EXPECT_EQ(g_Levels, (std::vector<int>{kConsoleLevelDetail, 3}));
    EXPECT_EQ(g_Types, (std::vector<LogType>{kLogTypeLog, kLogTypeLog}));

    g_Printed.clear();
    DebugApi::LogDetail(nullptr);
    EXPECT_EQ(g_Printed, "Null\n");

    // Each pass tests one way of holding the line back: first the switch is off with the filter
    // open, then the switch is on with the filter at Warning.
    for (const bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        g_Printed.clear();
        DebugApi::get_logger()->logEnabled = enabled;
        DebugApi::get_logger()->filterLogType = enabled ? VororEngine::LogType_Warning : VororEngine::LogType_Log;
        DebugApi::LogDetail(ScriptRuntime::NewString("held back"));
        EXPECT_EQ(g_Printed, "");
    }
    // The last pass left the switch on, so only the filter needs putting back.
    DebugApi::get_logger()->filterLogType = VororEngine::LogType_Log;
}
