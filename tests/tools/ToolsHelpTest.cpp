// Every tool says how to use it: --help prints, on standard output alone, a
// usage in which each option line says what the option does, and succeeds; a
// mistake in the command is told in one line, with status 2.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Player.h"

namespace
{
struct Tool
{
    const char* name;
    const char* program;
};

const Tool kTools[] = {
    {"cartridge-pack", VR_CARTRIDGE_PACK}, {"kavrim-play", VR_KAVRIM_PLAY}, {"kavrim-server", VR_KAVRIM_SERVER},
    {"mkplayerdata", VR_MKPLAYERDATA}, {"mp4-make", VR_MP4_MAKE}, {"sarnix-run", VR_SARNIX_RUN}, {"shader-pack", VR_SHADER_PACK},
    {"voror-player", VR_VOROR_PLAYER}, {"webm-make", VR_WEBM_MAKE}, {"z80-exerciser", VR_Z80_EXERCISER},
};

// The program's standard error alone: its standard output goes nowhere.
testsupport::RunResult StandardError(const char* program, const std::string& arg)
{
    return testsupport::runProgram("/bin/sh", {"-c", "\"$0\" \"$1\" 2>&1 >/dev/null", program, arg}, 60);
}

// The option lines ("  --name VALUE   what it does", or the words on the next
// line, further in) that do not say what the option does.
std::vector<std::string> BareOptionLines(const std::string& usage)
{
    std::vector<std::string> lines, bare;
    std::istringstream in(usage);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        if (line.rfind("  -", 0) != 0)
            continue;
        const size_t gap = line.find("  ", 2);
        const bool saysHere = gap != std::string::npos && line.find_first_not_of(' ', gap) != std::string::npos;
        const bool saysBelow = i + 1 < lines.size() && lines[i + 1].rfind("   ", 0) == 0 &&
            lines[i + 1].find_first_not_of(' ') != std::string::npos && lines[i + 1][lines[i + 1].find_first_not_of(' ')] != '-';
        if (!saysHere && !saysBelow)
            bare.push_back(line);
    }
    return bare;
}

TEST(ToolsHelp, EachToolSaysWhatEachOptionDoes)
{
    for (const Tool& tool : kTools)
    {
        const testsupport::RunResult help = testsupport::runProgram(tool.program, {"--help"}, 60);
        EXPECT_EQ(help.exitCode, 0) << help.describe();
        EXPECT_NE(help.output.find(std::string("sage: ") + tool.name), std::string::npos) << help.describe();
        EXPECT_NE(help.output.find("\n  --"), std::string::npos) << tool.name << " lists no option\n" << help.output;
        EXPECT_EQ(BareOptionLines(help.output), std::vector<std::string>{}) << tool.name;
        const testsupport::RunResult errors = StandardError(tool.program, "--help");
        EXPECT_EQ(errors.exitCode, 0) << errors.describe();
        EXPECT_EQ(errors.output, "") << tool.name << " --help writes to standard error";
    }
}

TEST(ToolsHelp, AnUnknownOptionIsToldInOneLine)
{
    for (const Tool& tool : kTools)
    {
        const testsupport::RunResult run = testsupport::runProgram(tool.program, {"--no-such-option"}, 60);
        EXPECT_EQ(run.exitCode, 2) << run.describe();
        EXPECT_EQ(run.output.rfind(std::string(tool.name) + ": ", 0), 0u) << run.describe();
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.describe();
    }
}
} // namespace
