#include <gtest/gtest.h>

#include <vector>

#include "Runtime/CommandLine/CommandLine.h"

namespace
{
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
    std::vector<const char*> argv = {"player"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(HasCommandLineOption(c.name), c.present);
    core::string value = GetFirstCommandLineOptionValue(c.name);
    EXPECT_STREQ(value.c_str(), c.value);
}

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
    EXPECT_EQ(GetFirstCommandLineOptionValue("name").get_memory_label(), kMemString);
}
}
