// The humanoids of humanoid.txt, written by mkplayerdata and played by the
// probe player at a fixed frame time: an Animator on a humanoid avatar
// retargets its clip's human pose onto the rig, holds the feet at the goals
// the clip gives them (every state asks for foot IK), and moves its root by
// the body's motion when it applies root motion. The MoveProbes on the roots
// and feet read the world positions back. The humanoids of humanoidik.txt
// get the IK pass's "OnAnimatorIK" once a frame for each layer in it.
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

// The layers of the IK messages probe `id` got in each frame, a frame ending
// at the probe's LateUpdate line.
std::vector<std::vector<int>> IKLayersOf(const std::string& output, int id)
{
    std::vector<std::vector<int>> frames(1);
    std::istringstream in(output);
    const std::string prefix = "MoveProbe id=" + std::to_string(id) + " ";
    for (std::string line; std::getline(in, line);)
    {
        const size_t at = line.find(prefix);
        if (at == std::string::npos)
            continue;
        int layer = 0;
        if (std::sscanf(line.c_str() + at + prefix.size(), "ik layer=%d", &layer) == 1)
            frames.back().push_back(layer);
        else
            frames.emplace_back();
    }
    frames.pop_back(); // after the last frame's LateUpdate
    return frames;
}

// What the probe player printed playing the description's data for `frames` frames.
void Play(const char* description, const char* frames, std::string& output)
{
    testsupport::TempFolder folder("voror-player-humanoid");
    ASSERT_TRUE(WriteDescribedData(description, folder.root().string()));
    testsupport::Process player(VR_VOROR_PLAYER_PROBES, { "--data", folder.root().string(), "--headless", "--frames", frames, "--frame-time", "0.02" },
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(60), 0) << player.output();
    output = player.output();
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
}
} // namespace humanoid
} // namespace

using namespace humanoid;

TEST(PlayerHumanoid, FeetReachTheirGoalsAndRootMotionMovesTheRoot)
{
    std::string output;
    ASSERT_NO_FATAL_FAILURE(Play("humanoid.txt", "50", output));
    // Where each probe stands after a frame whose state's normalized time is
    // t: its root's start, turn (degrees about y) and scale carry the probe's
    // place as the clip has it from the root, which the walk's body moves 1
    // unit along z a second (its clip lasts 4 s).
    struct Case
    {
        int id;
        const char* what;
        float startX, turn, scale;
        float x, y, z; // from the root, as the clip places it
        bool walks;
    };
    const Case cases[] = {
        { 10, "the stander's root", 0, 0, 1, 0, 0, 0, false },
        { 11, "the stander's left foot, lifted to its goal", 0, 0, 1, -0.1f, 0.35f, 0.25f, false },
        { 12, "the stander's right foot, on its goal", 0, 0, 1, 0.1f, 0.08f, 0, false },
        { 20, "the walker's root, moved by the body", 5, 0, 1, 0, 0, 0, true },
        { 21, "the walker's left foot, on its goal", 5, 0, 1, -0.1f, 0.08f, 0, true },
        { 22, "the walker's right foot, on its goal", 5, 0, 1, 0.1f, 0.08f, 0, true },
        { 30, "the turned walker's root", 10, 90, 1, 0, 0, 0, true },
        { 31, "the turned walker's left foot", 10, 90, 1, -0.1f, 0.08f, 0, true },
        { 32, "the turned walker's right foot", 10, 90, 1, 0.1f, 0.08f, 0, true },
        { 40, "the big walker's root", 15, 0, 2, 0, 0, 0, true },
        { 41, "the big walker's left foot", 15, 0, 2, -0.1f, 0.08f, 0, true },
        { 42, "the big walker's right foot", 15, 0, 2, 0.1f, 0.08f, 0, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<Position> positions = PositionsOf(output, c.id);
        ASSERT_EQ(positions.size(), 50u) << output;
        const float a = c.turn * 3.14159265f / 180.0f;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Position& p = positions[i];
            const float x = c.scale * c.x, y = c.scale * c.y, z = c.scale * (c.z + (c.walks ? 4 * p.t : 0));
            EXPECT_NEAR(p.x, c.startX + std::cos(a) * x + std::sin(a) * z, 1e-3f) << "frame " << i;
            EXPECT_NEAR(p.y, y, 1e-3f) << "frame " << i;
            EXPECT_NEAR(p.z, -std::sin(a) * x + std::cos(a) * z, 1e-3f) << "frame " << i;
        }
    }
    // A second of walking.
    EXPECT_NEAR(PositionsOf(output, 20).back().z, 1.0f, 1e-3f);
}

TEST(PlayerHumanoid, EachLayerInTheIKPassSendsOnAnimatorIKOnceAFrame)
{
    std::string output;
    ASSERT_NO_FATAL_FAILURE(Play("humanoidik.txt", "10", output));
    struct Case
    {
        int id;
        const char* what;
        std::vector<int> layers; // each frame's, in order
    };
    const Case cases[] = {
        { 1, "one layer out of the IK pass", {} },
        { 2, "one layer in it", { 0 } },
        { 3, "two layers in it", { 0, 1 } },
        { 4, "the first layer out, the second in", { 1 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<int>> frames = IKLayersOf(output, c.id);
        ASSERT_EQ(frames.size(), 10u) << output;
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], c.layers) << "frame " << i;
    }
}
