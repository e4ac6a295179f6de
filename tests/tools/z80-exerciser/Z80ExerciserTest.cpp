// z80-exerciser reads a person's program file by the one file rule and ends
// every run: a program that never returns to CP/M is stopped at the cycle
// limit with a message, status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Player.h"

namespace
{
// LD C,9 ; LD DE,text ; CALL 5 ; JP 0 ; text: one group that passes.
std::vector<uint8_t> Program(const std::string& text)
{
    std::vector<uint8_t> program = { 0x0E, 0x09, 0x11, 0x0B, 0x01, 0xCD, 0x05, 0x00, 0xC3, 0x00, 0x00 };
    program.insert(program.end(), text.begin(), text.end());
    return program;
}

TEST(Z80Exerciser, AProgramThatReturnsPassesAndOneThatNeverDoesIsStopped)
{
    testsupport::TempFolder folder("z80-exerciser");
    testsupport::writeFile(folder.path("pass.com"), Program("adc16... OK\r\n$"));
    const testsupport::RunResult pass = testsupport::runProgram(VR_Z80_EXERCISER, { folder.path("pass.com") });
    EXPECT_EQ(pass.exitCode, 0) << pass.describe();
    EXPECT_EQ(pass.output.rfind("adc16... OK\n1 groups OK, 0 with errors (0 unexpected)", 0), 0u) << pass.output;

    testsupport::writeFile(folder.path("loop.com"), { 0x18, 0xFE }); // JR to itself
    const testsupport::RunResult loop = testsupport::runProgram(VR_Z80_EXERCISER, { "--max-cycles", "50000000", folder.path("loop.com") });
    EXPECT_EQ(loop.exitCode, 1) << loop.describe();
    EXPECT_EQ(loop.output, "z80-exerciser: " + folder.path("loop.com") + " did not return to CP/M within 50000000 cycles\n");
}

TEST(Z80Exerciser, HostileProgramFilesAreRefusedOrRunToTheirEnd)
{
    testsupport::TempFolder folder("z80-exerciser-hostile");
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, Program("adc16... OK\r\n$"), 0xEF01))
    {
        const testsupport::RunResult run = testsupport::runProgram(VR_Z80_EXERCISER, { "--max-cycles", "50000000", file.path });
        const std::string reason = std::string(file.what) == "empty" ? "the file is empty" : file.reason;
        if (reason.empty())
        {
            // Damaged code runs until it returns or reaches the limit.
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << file.what << "\n" << run.describe();
            continue;
        }
        EXPECT_EQ(run.exitCode, 2) << file.what << "\n" << run.describe();
        EXPECT_EQ(run.output.rfind("z80-exerciser: " + file.path + ": " + reason, 0), 0u) << file.what << "\n" << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << file.what << ": one line\n" << run.output;
    }
}
} // namespace
