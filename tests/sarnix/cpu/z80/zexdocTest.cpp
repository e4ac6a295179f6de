// The documented-flags instruction exerciser (outside material, read in place)
// run on the Z80 interpreter by the z80-exerciser tool: every group passes or
// is one of the tool's known departures.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Player.h"
#include "tests/support/Testdata.h"

namespace
{

TEST(Z80Exerciser, DocumentedFlagsGroupsPassOrAreKnownDepartures)
{
    const std::string program = testsupport::testdataPath("z80/zex/zexdoc.com");
    VR_REQUIRE_TESTDATA(program);
    // Ends before CTest would kill it, so its output is reported.
    const testsupport::RunResult run =
        testsupport::runProgram(VR_Z80_EXERCISER, {program}, VR_ZEXDOC_TIMEOUT - 10);
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}

} // namespace
