/*
 * Checks what the logging code prints, at which level, and whom it tells. A print hook, Capture,
 * formats each line into gPrinted, and the tests compare that list with exact text. The fixture
 * starts the program up once with a stack trace option, then puts the hook, detail setting, trace
 * provider and trace table into a known state around each test. Further tests cover handlers,
 * splitting of long text and messages logged once. The last test runs the static cleanups, so it
 * has to stay behind the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Core/String.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct Printed
{
    int level;
    std::string text;
};
std::vector<Printed> gPrinted;

// Formats at once, because args is valid only during the call. Text beyond 4095 characters is cut.
// Returning false keeps the line off the console, so a test sees it only in gPrinted.
bool Capture(int level, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    gPrinted.push_back({level, buffer});
    return false;
}

// Copy of the trace table as start-up left it, taken before SetUp overwrites the live one;
// StackTraceOption reads it.
int gTableAfterStartUp[kLogTypeCount];

class LoggingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Start-up happens once per process.
        static bool started = false;
        if (started)
            return;
        started = true;
        static const char* const args[] = {"player", "-stackTraceLogType", "Full"};
        // The option has to be in place before the static initializers run, because the table is
        // copied straight after them.
        SetCommandLineArguments(3, args);
        GetMemoryManager().InitializeIfNeeded();
        RunStaticInitializers();
        for (int t = 0; t < kLogTypeCount; ++t)
            gTableAfterStartUp[t] = GetStackTraceLogType(t);
    }
    void SetUp() override
    {
        gPrinted.clear();
        // The detailed forms, as a debug build or a verbose run prints them.
        detailBefore_ = ConsoleDetailShown();
        SetConsoleDetailShown(true);
        SetConsolePrintHook(&Capture);
        // The call for all types comes first; the other way round it would wipe out the None entry
        // for plain logs.
        SetStackTraceLogTypeAll(kStackTraceScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceNone);
    }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        SetConsoleDetailShown(detailBefore_);
        SetScriptStackTraceProvider(nullptr);
        SetStackTraceLogTypeAll(kStackTraceScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceNone);
    }
    std::string All() const
    {
        std::string s;
        for (const auto& p : gPrinted)
            s += p.text;
        return s;
    }
    bool detailBefore_ = false;
};

TEST_F(LoggingTest, PrintedFormsByteForByte)
{
    struct Case
    {
        const char* name;
        int mode;
        int errorNum;
        int line;
        int fullFor;  // log type whose table entry is Full, or -1
        // In the detailed form the trace stands between the message and the location, followed by
        // a space. An empty trace therefore leaves a line holding a single space.
        const char* expected;
        int level;
    } cases[] = {
        {"foundation error", kLogModeError, 0, 96, -1, "M\n \n(Filename:  Line: 96)\n\n", 0},
        {"plain log", kLogModeLog, 0, 5, -1, "M\n", 3},
        {"error number", kLogModeError, 7, 3, -1, "M\n \n(Error: 7 Filename:  Line: 3)\n\n", 0},
        {"warning with full trace", kLogModeWarning, 0, 12, kLogTypeWarning,
            "M\nStacktrace is not supported on this platform. \n(Filename:  Line: 12)\n\n", 2},
        {"no trace wanted", kLogModeWarning | kLogModeDontExtractStacktrace, 0, 12, kLogTypeWarning, "M\n \n(Filename:  Line: 12)\n\n", 2},
        {"log forced detailed", kLogModeLog | 0x100, 0, 1, -1, "M\n \n(Filename:  Line: 1)\n\n", 3},
        {"assert", kLogModeAssert, 0, 2, -1, "M\n \n(Filename:  Line: 2)\n\n", 1},
    };
    for (const Case& c : cases)
    {
        gPrinted.clear();
        // Reset the table for each case, or a Full entry set by an earlier case would carry over.
        SetStackTraceLogTypeAll(kStackTraceScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceNone);
        if (c.fullFor >= 0)
            SetStackTraceLogType(c.fullFor, kStackTraceFull);
        DebugLogMessage("M", c.errorNum, "", c.line, c.mode);
        ASSERT_EQ(gPrinted.size(), 1u) << c.name;
        EXPECT_EQ(gPrinted[0].text, c.expected) << c.name;
        EXPECT_EQ(gPrinted[0].level, c.level) << c.name;
    }
}

void ScriptTrace(const CoreString& message, CoreString& stripped, CoreString& trace, int, CoreString& file, int* line, int, int)
{
    // Takes the file name from the message's first letter, so "Xmsg" gives "X". Finding X and 77
    // in the output shows that the provider got the message and that its location replaced the
    // caller's.
    trace = "at Script.Method()";
    stripped = "Script.Method";
    file.assign(message.c_str(), 1);
    *line = 77;
}

// Without detail (a release build's default) every entry is its message on one
// line, whatever its type, trace or source; detail lines reach only the hook.
TEST_F(LoggingTest, WithoutDetailEachEntryIsItsMessageOnOneLine)
{
    SetConsoleDetailShown(false);
    SetScriptStackTraceProvider(&ScriptTrace);
    struct Case
    {
        int mode;
        int errorNum;
        int level;
    } cases[] = {
        {kLogModeError, 7, 0}, {kLogModeWarning, 0, 2}, {kLogModeAssert, 0, 1}, {kLogModeLog | 0x100, 0, 3}, {kLogModeLog, 0, 3},
        {kLogModeLog | kLogModeDetail, 0, kConsoleLevelDetail},
    };
    for (const Case& c : cases)
    {
        gPrinted.clear();
        // Logs each case once with full traces and once with script traces, hence two entries that
        // must be equal.
        SetStackTraceLogTypeAll(kStackTraceFull);
        DebugLogMessage("Xmsg", c.errorNum, "file.cpp", 9, c.mode);
        SetStackTraceLogTypeAll(kStackTraceScriptOnly);
        DebugLogMessage("Xmsg", c.errorNum, "file.cpp", 9, c.mode);
        ASSERT_EQ(gPrinted.size(), 2u) << std::hex << c.mode;
        for (const Printed& p : gPrinted)
        {
            EXPECT_EQ(p.text, "Xmsg\n") << std::hex << c.mode;
            EXPECT_EQ(p.level, c.level) << std::hex << c.mode;
        }
    }

    gPrinted.clear();
    // The message's own line ending is replaced, not added to: "\r\n" comes out as a single "\n".
    DebugLogMessage("ends its own line\r\n", 0, "", 0, kLogModeError);
    EXPECT_EQ(All(), "ends its own line\n");

    gPrinted.clear();
    // Capture returns false, so "|| true" turns the hook into one that records the line and also
    // lets it through to stdout.
    SetConsolePrintHook([](int level, const char* format, va_list args) { return Capture(level, format, args) || true; });
    testing::internal::CaptureStdout();
    ConsolePrintfDetail("detail %d\n", 1);
    DebugLogMessage("detail entry", 0, "", 0, kLogModeLog | kLogModeDetail);
    ConsolePrintf("plain\n");
    // Both detail lines so far reached only the hook. From here detail goes to stdout too, which
    // is why "detail 2" appears there and "detail 1" does not.
    SetConsoleDetailShown(true);
    ConsolePrintfDetail("detail %d\n", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "plain\ndetail 2\n");
    EXPECT_EQ(All(), "detail 1\ndetail entry\nplain\ndetail 2\n") << "the hook hears every line";
}

TEST_F(LoggingTest, PrintEntryWithoutStackTraceKeepsSingleLineForm)
{
    DebugLogEntry e{"one line", "", nullptr, 0, "file.cpp", 4, kLogModeError, 0, 0, nullptr};
    PrintLogEntryToConsole(e);
    ASSERT_EQ(gPrinted.size(), 1u);
    EXPECT_EQ(gPrinted[0].text, "one line (Filename: file.cpp Line: 4)\n");
}

TEST_F(LoggingTest, ModeToTypeAndLevel)
{
    // Type and level are worked out separately: 0x1000 is a warning but prints at level 0, and
    // mode 0 is a plain log, also at level 0. An exception bit wins over an error bit set beside
    // it.
    struct Case
    {
        int mode;
        LogType type;
        int level;
    } cases[] = {
        {0x20000 | 1, kLogTypeException, 0}, {0x1, kLogTypeError, 0}, {0x100000, kLogTypeError, 0}, {0x2, kLogTypeAssert, 1},
        {0x200000, kLogTypeAssert, 1}, {0x200, kLogTypeWarning, 2}, {0x1000, kLogTypeWarning, 0}, {0x4, kLogTypeLog, 3},
        {0x400, kLogTypeLog, 3}, {0, kLogTypeLog, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
        EXPECT_EQ(ConsolePrintLevelFromMode(c.mode), c.level) << std::hex << c.mode;
    }
}

TEST_F(LoggingTest, ScriptOnlyAsksTheProvider)
{
    DebugLogMessage("Xmsg", 0, "", 1, kLogModeError);
    EXPECT_EQ(All(), "Xmsg\n \n(Filename:  Line: 1)\n\n") << "no provider: empty traces";
    gPrinted.clear();
    SetScriptStackTraceProvider(&ScriptTrace);
    DebugLogMessage("Xmsg", 0, "", 1, kLogModeError);
    EXPECT_EQ(All(), "Xmsg\nat Script.Method() \n(Filename: X Line: 77)\n\n");
}

struct Handled
{
    std::string message;
    std::string stripped;
    LogType type;
    bool mainThread;
};
std::vector<Handled> gHandled;

void Handler(const CoreString& message, const CoreString& stripped, LogType type, bool mainThread)
{
    // Copies the strings, so the record does not depend on the message outliving the call.
    gHandled.push_back({message.c_str(), stripped.c_str(), type, mainThread});
    // Logging from inside a handler is dropped on this thread.
    DebugLogMessage("from handler", 0, "", 0, kLogModeError);
}

TEST_F(LoggingTest, HandlersRunOnceAndCannotRecurse)
{
    GlobalCallbacks::Get().logMessage.Register(&Handler);
    gHandled.clear();
    DebugLogMessage("outer", 0, "", 0, kLogModeWarning);
    std::thread other([] { DebugLogMessage("other thread", 0, "", 0, kLogModeLog); });
    // Joining before gHandled and gPrinted are read is what lets both stay unlocked: the two
    // threads never use them at the same time.
    other.join();
    // Unregister before the assertions, since a failed ASSERT leaves the test and the handler
    // would stay active for later ones.
    GlobalCallbacks::Get().logMessage.Unregister(&Handler);

    ASSERT_EQ(gHandled.size(), 2u);
    EXPECT_EQ(gHandled[0].message, "outer");
    EXPECT_EQ(gHandled[0].type, kLogTypeWarning);
    EXPECT_TRUE(gHandled[0].mainThread);
    EXPECT_EQ(gHandled[1].message, "other thread");
    EXPECT_FALSE(gHandled[1].mainThread);
    EXPECT_EQ(All().find("from handler"), std::string::npos);
    // One line for each outer message; the handler's own messages were not printed either.
    EXPECT_EQ(gPrinted.size(), 2u);
}

TEST_F(LoggingTest, PrintLongTextInLines)
{
    // Line breaks only separate pieces, so the leading "\r\n" and the blank line print nothing.
    PrintLongTextInLines("\r\nabc\n\ndef");
    ASSERT_EQ(gPrinted.size(), 2u);
    EXPECT_EQ(gPrinted[0].text, "abc\n");
    EXPECT_EQ(gPrinted[1].text, "def\n");
    EXPECT_EQ(gPrinted[0].level, 5);

    gPrinted.clear();
    std::string line(3000, 'z');
    // With -1 a piece holds up to 1023 characters plus its newline, 1024 in all. 3000 characters
    // leave 3000 - 2 x 1023 = 954 for the last piece, 955 with the newline.
    PrintLongTextInLines(line.c_str(), -1);
    ASSERT_EQ(gPrinted.size(), 3u);
    EXPECT_EQ(gPrinted[0].text.size(), 1024u);
    EXPECT_EQ(gPrinted[1].text.size(), 1024u);
    EXPECT_EQ(gPrinted[2].text.size(), 955u);

    gPrinted.clear();
    PrintLongTextInLines("abcdef\nxy", 4);
    std::vector<std::string> pieces;
    for (const auto& p : gPrinted)
        pieces.push_back(p.text);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcd\n", "ef\n", "xy\n"}));
}

TEST_F(LoggingTest, LogMessageOnce)
{
    core::string text("repeated message");
    // Text and instance ID together form the key, so ID 2 logs again while the second call with ID
    // 1 does not.
    LogMessageOnce(text, kLogModeLog, 1);
    LogMessageOnce(text, kLogModeLog, 2);
    LogMessageOnce(text, kLogModeLog, 1);
    EXPECT_EQ(gPrinted.size(), 2u) << "other instance ID logs, exact repeat does not";
    ClearLogMessageOnceSet();
    LogMessageOnce(text, kLogModeLog, 1);
    EXPECT_EQ(gPrinted.size(), 3u);
}

TEST_F(LoggingTest, StackTraceOption)
{
    for (int t = 0; t < kLogTypeCount; ++t)
        EXPECT_EQ(gTableAfterStartUp[t], kStackTraceFull) << "set from the start-up option";

    ApplyStackTraceLogTypeOption("Full");
    for (int t = 0; t < kLogTypeCount; ++t)
        EXPECT_EQ(GetStackTraceLogType(t), kStackTraceFull);
    // An unknown name leaves the table as it was, so the entry for plain logs is still Full.
    ApplyStackTraceLogTypeOption("bogus");
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceFull);
    ApplyStackTraceLogTypeOption("None");
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceNone);
}

TEST(ConsolePrint, HookCanLetTextThrough)
{
    SetConsolePrintHook([](int, const char*, va_list) { return true; });
    testing::internal::CaptureStdout();
    ConsolePrintf("%s-%d\n", "out", 3);
    std::string out = testing::internal::GetCapturedStdout();
    // This test does not use the fixture, so it removes its hook by hand.
    SetConsolePrintHook(nullptr);
    EXPECT_EQ(out, "out-3\n");
}
}

// Runs after every test: the set is gone and LogMessageOnce logs every time.
TEST(LoggingAfterCleanup, LogMessageOnceLogsEveryTime)
{
    // Repeats the start-up calls so that the test also works when it is run alone, without the
    // fixture's start-up before it.
    GetMemoryManager().InitializeIfNeeded();
    RunStaticInitializers();
    RunStaticCleanups();
    gPrinted.clear();
    SetConsolePrintHook(&Capture);
    core::string text("again");
    LogMessageOnce(text, kLogModeLog, 1);
    LogMessageOnce(text, kLogModeLog, 1);
    SetConsolePrintHook(nullptr);
    // The same text and ID log twice here, where LogMessageOnce before the cleanup would have
    // printed one line.
    EXPECT_EQ(gPrinted.size(), 2u);
}
