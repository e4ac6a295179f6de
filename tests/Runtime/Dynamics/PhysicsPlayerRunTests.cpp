// A body in player data falls on the player loop: the test build of the
// player runs a scene whose object carries a Rigidbody (no collider) and the
// FallProbe script, at a fixed frame time, and the probe's last line gives its
// fixed-step count n and height y, which must follow the kit's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/FallProbeLines.h"
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace fall_run_tests
{
std::string FallingProbeData()
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/probedata.txt");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    text.replace(text.find("m_ClassName Probe"), 17, "m_ClassName FallProbe");
    text.replace(text.find("object 11 BuildSettings"), 0, "object 10 PhysicsManager\n");
    text.replace(text.find("  m_Component @3\n"), 17, "  m_Component @3\n  m_Component @4\n");
    text.replace(text.find("object 2 Transform\n"), 19, "object 2 Transform\n  m_LocalPosition 0 10 0\n");
    text.erase(text.find("  note "), std::string::npos);
    return text + "object 4 Rigidbody\n  m_Mass 1\nfile sharedassets0.assets\n";
}
} // namespace fall_run_tests
} // namespace

TEST(PhysicsPlayerRun, ABodyInPlayerDataFallsByTheFixedSteps)
{
    testsupport::TempFolder folder("physics-fall");
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(fall_run_tests::FallingProbeData(), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    int n = 0;
    double y = 0;
    ASSERT_TRUE(ProbeScripts::PlayToLastFallProbeLine(VR_VOROR_PLAYER_PROBES, folder, 50, n, y));
    EXPECT_GE(n, 45);
    EXPECT_NEAR(y, 10.0 - 9.81 * 0.02 * 0.02 * n * (n + 1) / 2.0, 1e-3) << "n=" << n;
}
