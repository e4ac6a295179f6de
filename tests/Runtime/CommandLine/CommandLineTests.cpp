/*
 * Feeds made-up argument lists to the command line code and checks what it reads from them. The
 * first tests store the arguments and ask for single options and their values; the later ones go
 * through the full initialisation, which also derives the batch, test and automated flags and the
 * stack trace setting. These results are process-wide, so each case sets its arguments anew, and
 * tests that change a setting directly put a fixed value back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The value is an empty string both for a missing option and for one without a value; only the
// present flag tells the two apart.
struct OptionCase
{
    std::vector<const char*> arguments; // after the program name
    const char* name;
    bool present;
    const char* value;
};

class CommandLineTest : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, OptionAndItsValue)
{
    const OptionCase& c = GetParam();
    // The first entry stands for the program name, so the options under test start at index 1.
    std::vector<const char*> argv = {"player"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(HasCommandLineOption(c.name), c.present);
    core::string value = GetFirstCommandLineOptionValue(c.name);
    EXPECT_STREQ(value.c_str(), c.value);
}

// Names are compared without regard to case, but a value keeps its own: Full comes back as Full.
// An empty argument counts as the value and is not skipped in favour of the x after it, and of two
// equal options the first wins.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, testing::Values(
    OptionCase{{"-debugallocator", "1"}, "debugallocator", true, "1"},
    OptionCase{{"-DebugAllocator", "0"}, "debugallocator", true, "0"},   // ASCII case-insensitive
    OptionCase{{"-debugallocator"}, "debugallocator", true, ""},         // no value after it
    OptionCase{{"-debugallocator", "-batchmode"}, "debugallocator", true, ""}, // next is an option
    OptionCase{{"-debugallocator", "-"}, "debugallocator", true, "-"},   // a lone dash is a value
    OptionCase{{"-debugallocator", "", "x"}, "debugallocator", true, ""},
    OptionCase{{"debugallocator", "1"}, "debugallocator", false, ""},    // needs the dash
    OptionCase{{"--debugallocator", "1"}, "debugallocator", false, ""},
    OptionCase{{"-debugallocatorX", "1"}, "debugallocator", false, ""},
    OptionCase{{"-a", "first", "-a", "second"}, "a", true, "first"},
    OptionCase{{"-stackTraceLogType", "Full"}, "stacktracelogtype", true, "Full"},
    OptionCase{{}, "debugallocator", false, ""}));

TEST(CommandLine, ValueIsAnEngineStringUnderTheStringLabel)
{
    const char* argv[] = {"player", "-name", "value"};
    SetCommandLineArguments(3, argv);
    // Checks the memory label of the returned string, not its text.
    EXPECT_EQ(GetFirstCommandLineOptionValue("name").get_memory_label(), kMemString);
}
}

namespace
{
// Takes the vector by value, so the program name is inserted into its own copy and the caller's
// cases stay as they are for later messages.
void Initialize(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "player");
    InitializeCommandLineOptions(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, BatchModeNeedsOneDashAndIgnoresCase)
{
    struct Case
    {
        const char* argument;
        bool batch;
    } cases[] = {{"-BATCHMODE", true}, {"-batchmode", true}, {"--batchmode", false}, {"batchmode", false}};
    // Cases with and without batch mode run one after the other, so each initialisation must also
    // clear what the one before it set.
    for (const Case& c : cases)
    {
        Initialize({c.argument});
        EXPECT_EQ(IsBatchMode(), c.batch) << c.argument;
        EXPECT_EQ(IsInteractiveRun(), !c.batch) << c.argument;
    }
}

TEST(CommandLine, TestAndAutomatedRunsAreNotInteractive)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool test, automated;
    } cases[] = {
        {{"-runTests"}, true, false}, {{"-runEditorTests"}, true, false}, {{"-automated"}, false, true}, {{"-other"}, false, false}};
    for (const Case& c : cases)
    {
        Initialize(c.arguments);
        EXPECT_EQ(IsTestRun(), c.test) << c.arguments[0];
        EXPECT_EQ(IsAutomatedRun(), c.automated) << c.arguments[0];
        EXPECT_EQ(IsInteractiveRun(), !c.test && !c.automated) << c.arguments[0];
    }
    // The last case left every flag off, so batch mode alone makes the run non-interactive here.
    // It is switched off again for the tests that follow.
    SetBatchMode(true);
    EXPECT_FALSE(IsInteractiveRun());
    SetBatchMode(false);
}

// An option's values are the arguments after it up to the next option, and only its first
// occurrence counts: -x a -x b gives just a. A missing option and one without values both give an
// empty list.
TEST(CommandLine, ValuesRunUpToTheNextOption)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* name;
        std::vector<std::string> values;
    } cases[] = {
        {{"-x", "a", "b", "-y", "c"}, "x", {"a", "b"}},
        {{"-x", "a", "b", "-y", "c"}, "y", {"c"}},
        {{"-x", "-", "b"}, "x", {"-", "b"}}, // a lone dash is a value
        {{"-x", "a", "-x", "b"}, "x", {"a"}},
        {{"-x"}, "x", {}},
        {{"a", "b"}, "x", {}},
    };
    for (const Case& c : cases)
    {
        Initialize(c.arguments);
        std::vector<std::string> values;
        for (const core::string& v : GetCommandLineValues(c.name))
            values.emplace_back(v.c_str(), v.size());
        EXPECT_EQ(values, c.values) << c.name;
        // The single-value call has to agree with the list: its first entry, or an empty string
        // when there is none.
        EXPECT_STREQ(GetCommandLineValue(c.name).c_str(), c.values.empty() ? "" : c.values[0].c_str());
    }
}

TEST(CommandLine, StackTraceLogTypeTakesOnlyTheExactNames)
{
    // Starts from a known setting that neither accepted name below selects, so a refused name
    // shows up as no change.
    SetStackTraceLogTypeAll(kStackTraceScriptOnly);
    Initialize({"-stackTraceLogType", "full"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceScriptOnly);
    Initialize({"-stackTraceLogType", "Full"});
    // The option applies to every log type, not just one.
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceLogType(type), kStackTraceFull) << type;
    Initialize({"-stackTraceLogType", "None"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceNone);
    // The setting outlives the test, so it is put back to the value the test began with.
    SetStackTraceLogTypeAll(kStackTraceScriptOnly);
}
} // namespace
