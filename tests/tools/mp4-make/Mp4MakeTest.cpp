// mp4-make names the output it cannot write and the reason, in one line,
// status 1.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
// Runs mp4-make on a path in a missing folder and on a folder itself, and compares status and
// output. Comparing the whole output, not searching it, also shows that nothing else was printed.
TEST(Mp4Make, AnOutputThatCannotBeWrittenIsNamedWithItsReason)
{
    testsupport::TempFolder folder("mp4-make-output");
    const struct
    {
        std::string output;
        // The first reason is the system's own text for ENOENT.
        const char* reason;
    } cases[] = {
        {folder.path("missing/movie.mp4"), "No such file or directory"},
        {folder.root().string() + "/", "it is a folder, not a file"},
    };
    for (const auto& c : cases)
    {
        const testsupport::RunResult run = testsupport::runProgram(VR_MP4_MAKE, {"--size", "64x48", "--frames", "2", "--mpeg4", c.output});
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        EXPECT_EQ(run.output, "mp4-make: cannot write " + c.output + ": " + c.reason + "\n");
    }
}
} // namespace
