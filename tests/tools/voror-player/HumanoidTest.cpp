// The humanoids of humanoid.txt, written by mkplayerdata and played by the
// probe player at a fixed frame time: an Animator on a humanoid avatar
// retargets its clip's human pose onto the rig, holds the feet at the goals
// the clip gives them (every state asks for foot IK), and moves its root by
// the body's motion when it applies root motion. The MoveProbes on the roots
// and feet read the world positions back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tools/mkplayerdata/ClipExtras.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kHumanoidClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace humanoid
{
struct Position
{
    float t = 0, x = 0, y = 0, z = 0;
};

// Each frame's position of the MoveProbe `id`.
std::vector<Position> PositionsOf(const std::string& output, int id)
{
    std::vector<Position> positions;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        const size_t at = line.find("MoveProbe id=");
        int read = 0;
        Position p;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "MoveProbe id=%d t=%f pos=%f %f %f", &read, &p.t, &p.x, &p.y, &p.z) == 5 &&
            read == id)
            positions.push_back(p);
    }
    return positions;
}
} // namespace humanoid
} // namespace

using namespace humanoid;

TEST(PlayerHumanoid, FeetReachTheirGoalsAndRootMotionMovesTheRoot)
{
    testsupport::TempFolder folder("voror-player-humanoid");
    ASSERT_TRUE(WriteDescribedData("humanoid.txt", folder.root().string()));
    testsupport::Process player(VR_VOROR_PLAYER_PROBES, { "--data", folder.root().string(), "--headless", "--frames", "50", "--frame-time", "0.02" },
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(60), 0) << player.output();
    const std::string output = player.output();
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    // Where each probe stands after a frame whose state's normalized time is
    // t: the walk's clip lasts 4 s and carries the body 1 unit a second.
    struct Case
    {
        int id;
        const char* what;
        float x, y, z;
        float zPerSecond; // of the walk's time
    };
    const Case cases[] = {
        { 10, "the stander's root", 0, 0, 0, 0 },
        { 11, "the stander's left foot, lifted to its goal", -0.1f, 0.35f, 0.25f, 0 },
        { 12, "the stander's right foot, on its goal", 0.1f, 0.08f, 0, 0 },
        { 20, "the walker's root, moved by the body", 5, 0, 0, 1 },
        { 21, "the walker's left foot, on its goal", 4.9f, 0.08f, 0, 1 },
        { 22, "the walker's right foot, on its goal", 5.1f, 0.08f, 0, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<Position> positions = PositionsOf(output, c.id);
        ASSERT_EQ(positions.size(), 50u) << output;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Position& p = positions[i];
            const float seconds = c.zPerSecond != 0 ? 4 * p.t : 0;
            EXPECT_NEAR(p.x, c.x, 1e-3f) << "frame " << i;
            EXPECT_NEAR(p.y, c.y, 1e-3f) << "frame " << i;
            EXPECT_NEAR(p.z, c.z + c.zPerSecond * seconds, 1e-3f) << "frame " << i;
        }
    }
    // A second of walking.
    EXPECT_NEAR(PositionsOf(output, 20).back().z, 1.0f, 1e-3f);
}
