// The animated scene of animdata.txt, written by mkplayerdata and played by
// the probe player at a fixed frame time: the animator's default state moves
// the child along x until the probe's trigger switches it to the lift. The
// player's jobs run on its worker pool: a job that the main thread leaves
// alone is run by a "Worker Thread". The root-motion scene of rootmotion.txt:
// animators that move and turn their objects, or hand the move to a body.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kAnimatedDataClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace animated_player_data
{
struct ProbeLine
{
    int frame;
    unsigned state;
    float t, x, y, z;
};

std::vector<ProbeLine> ProbeLines(const std::string& output)
{
    std::vector<ProbeLine> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        const size_t at = line.find("AnimProbe frame ");
        ProbeLine p{};
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "AnimProbe frame %d state=0x%X t=%f pos=%f %f %f", &p.frame, &p.state, &p.t, &p.x, &p.y, &p.z) == 6)
            lines.push_back(p);
    }
    return lines;
}

// The player's output of `frames` frames of 0.02 s of the description `file`
// of this folder, written by mkplayerdata; fails the test when it does not run.
std::string PlayDescription(const char* file, const char* folderName, int frames, std::vector<DescriptionFill> fills = {})
{
    testsupport::TempFolder folder(folderName);
    EXPECT_TRUE(WriteDescribedData(file, folder.root().string(), std::move(fills)));
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
                                { "--data", folder.root().string(), "--headless", "--frames", std::to_string(frames), "--frame-time", "0.02" },
                                folder.path("output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    const int status = player.wait(60);
    const std::string output = player.output();
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST(PlayerAnimatedData, TheAnimatorMovesTheChildAndSwitchesOnTheTrigger)
{
    const std::string output = PlayDescription("animdata.txt", "voror-player-animator", 40);
    if (HasFailure())
        return;
    if (output.find("MissingMethodException") != std::string::npos && output.find("VororEngine.Animator::") != std::string::npos)
        GTEST_SKIP() << "the animator's script calls are not bound in this build";
    EXPECT_EQ(output.find("arning"), std::string::npos) << output;
    EXPECT_NE(output.find("JobProbe workers="), std::string::npos) << output;
    EXPECT_NE(output.find(" ran-on=Worker Thread"), std::string::npos) << output;
    EXPECT_EQ(output.find("JobProbe workers=0 "), std::string::npos) << output;
    const std::vector<ProbeLine> lines = ProbeLines(output);
    ASSERT_EQ(lines.size(), 40u) << output;
    constexpr unsigned kSlide = 0xB32EC166u, kLift = 0xD34FB132u;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const ProbeLine& p = lines[i];
        if (p.frame < 20)
        {
            EXPECT_EQ(p.state, kSlide) << "frame " << p.frame;
            EXPECT_NEAR(p.x, 2.0f * (p.t - std::floor(p.t)), 1e-4f) << "frame " << p.frame;
            if (i > 0 && lines[i - 1].frame + 1 == p.frame)
            {
                EXPECT_NEAR(p.x - lines[i - 1].x, 0.04f, 1e-4f) << "frame " << p.frame;
            }
        }
        else
        {
            EXPECT_EQ(p.state, kLift) << "frame " << p.frame;
            EXPECT_NEAR(p.y, std::min(p.t, 1.0f), 1e-4f) << "frame " << p.frame;
        }
    }
}

// A position curve on the Animator's own transform (rootcurve.txt): without
// root motion it moves the object; with root motion on and no motion curves
// the object stays, and the player says why once.
TEST(PlayerAnimatedData, ACurveOnTheAnimatorsOwnTransformMovesItOrSaysWhyNot)
{
    const char* const kStill = "applies root motion, so the curves on its own position and rotation are not written";
    for (const bool rootMotion : { false, true })
    {
        SCOPED_TRACE(rootMotion ? "root motion on" : "root motion off");
        const std::string output = PlayDescription("rootcurve.txt", "voror-player-root-curve", 20, { { "@ROOTMOTION@", rootMotion ? "true" : "false" } });
        if (HasFailure())
            return;
        const std::vector<ProbeLine> lines = ProbeLines(output);
        ASSERT_EQ(lines.size(), 20u) << output;
        const ProbeLine& last = lines.back();
        EXPECT_NEAR(last.x, rootMotion ? 0.0f : 2.0f * (last.t - std::floor(last.t)), 1e-4f) << output;
        size_t said = 0;
        for (size_t at = output.find(kStill); at != std::string::npos; at = output.find(kStill, at + 1))
            ++said;
        EXPECT_EQ(said, rootMotion ? 1u : 0u) << output;
    }
}

// Controller forms the Animator's data holds, described in mkplayerdata's
// lines (controllerforms.txt) and judged by where the player puts the cube:
// two-dimensional blends at (0.5, 0) between a centre and children at (1, 0),
// (0, 1) and (0, -1) mix the centre and (1, 0) half and half; an additive
// layer adds its rise to the base layer's x, where an overriding one replaces
// it; a transition the source state may interrupt in any order gives way to
// the source's exit-time transition listed after it, one that may not (or only
// by transitions listed before it) runs to its end.
TEST(PlayerAnimatedData, TwoDimensionalBlendsAdditiveLayersAndInterruptionsPlayAsDescribed)
{
    const std::string blend = "  parameter X float 0.5\n  parameter Y float 0\n  layer Base\n  state Mix\n  blend2d KIND X Y\n"
                              "  child @2 0 0\n  child @3 1 0\n  child @4 0 1\n  child @5 0 -1\n";
    const std::string layers = "  layer Base\n  state Hold @7\n  layer Add 1 KIND\n  state Lift @6\n";
    const std::string interrupt = "  parameter Go trigger\n  layer Base\n  state A @2\n  state B @3\n  state C @4\n  default A\n"
                                  "  transition A B duration 1 KIND if Go\n  transition A C exit 0.9 duration 0\n";
    auto with = [](std::string text, const std::string& kind) { return text.replace(text.find("KIND"), 4, kind); };
    struct Row
    {
        const char* what;
        std::string controller;
        int frame;
        float x, y; // the cube's position then; y < -9 for the base state's normalized time
    };
    const Row rows[] = {
        { "simple directional blend", with(blend, "simple"), 10, 1, 0 },
        { "freeform cartesian blend", with(blend, "cartesian"), 10, 1, 0 },
        { "additive layer", with(layers, "additive"), 20, 1, -10 },
        { "overriding layer", with(layers, ""), 20, 0, -10 },
        { "interrupted by the source, unordered", with(interrupt, "interrupt source unordered"), 60, 0, 2 },
        { "interruptible only by transitions listed before it", with(interrupt, "interrupt source"), 60, 1.6f, 0 },
        { "not interrupted", with(interrupt, ""), 60, 1.6f, 0 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string output = PlayDescription("controllerforms.txt", "voror-player-controller-forms", 60, { { "@CONTROLLER@\n", row.controller } });
        if (HasFailure())
            return;
        const std::vector<ProbeLine> lines = ProbeLines(output);
        ASSERT_GE(lines.size(), size_t(row.frame)) << output;
        const ProbeLine& p = lines[size_t(row.frame - 1)];
        ASSERT_EQ(p.frame, row.frame) << output;
        EXPECT_NEAR(p.x, row.x, 0.05f) << output;
        EXPECT_NEAR(p.y, row.y < -9 ? p.t - std::floor(p.t) : row.y, 0.05f) << output;
    }
}

// A second layer over the base layer's "Side" (x 1), at a weight outside 0 to
// 1 and one within: it blends as at the nearest of 0 and 1, additive (its
// rise times the weight added to y) and overriding (x and y moved towards its
// own by the weight).
TEST(PlayerAnimatedData, ALayerWeightOutsideZeroToOneBlendsAsTheNearestOfThem)
{
    for (const char* kind : { "additive", "" })
        for (float weight : { 0.5f, 1.5f, -0.5f })
        {
            const bool additive = kind[0] != '\0';
            SCOPED_TRACE(std::string(additive ? "additive" : "overriding") + " layer at weight " + std::to_string(weight));
            const std::string controller = "  layer Base\n  state Hold @7\n  layer Add " + std::to_string(weight) + " " + kind + "\n  state Lift @6\n";
            const std::string output = PlayDescription("controllerforms.txt", "voror-player-layer-weight", 20, { { "@CONTROLLER@\n", controller } });
            if (HasFailure())
                return;
            const std::vector<ProbeLine> lines = ProbeLines(output);
            ASSERT_GE(lines.size(), size_t(20)) << output;
            const ProbeLine& p = lines[19];
            const float w = std::clamp(weight, 0.0f, 1.0f), rise = p.t - std::floor(p.t);
            EXPECT_NEAR(p.x, additive ? 1.0f : 1.0f - w, 0.05f) << output;
            EXPECT_NEAR(p.y, w * rise, 0.05f) << output;
        }
}

struct MoveLine
{
    int id;
    float t;
    float position[3];
    float rotation[4];
};

std::vector<MoveLine> MoveLines(const std::string& output, int id)
{
    std::vector<MoveLine> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        const size_t at = line.find("MoveProbe id=");
        MoveLine m{};
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "MoveProbe id=%d t=%f pos=%f %f %f rot=%f %f %f %f", &m.id, &m.t, &m.position[0], &m.position[1],
                        &m.position[2], &m.rotation[0], &m.rotation[1], &m.rotation[2], &m.rotation[3]) == 9 &&
            m.id == id)
            lines.push_back(m);
    }
    return lines;
}

// Each frame the root moves and turns by what the clip's motion curves did
// since the last frame, in its own frame and at its own scale: after time t
// an object that started at p0 turned by r0 stands at p0 + r0 (scale x the
// clip's path to t) turned by r0 and then by the clip's 90 t degrees. A
// character controller follows its transform. A body takes the move itself:
// a kinematic one is moved to it, a dynamic one gets the velocity and the
// turn that take it there; either stands there after the next physics step,
// so one frame later. Under gravity, with the generic clip's gravity weight
// of 1, the dynamic body keeps its own fall.
TEST(PlayerAnimatedData, RootMotionMovesAndTurnsTheObjectOrItsBody)
{
    const std::string output = PlayDescription("rootmotion.txt", "voror-player-root-motion", 40);
    if (HasFailure())
        return;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    constexpr int kX = 0, kY = 1, kZ = 2;
    struct Case
    {
        int id;
        const char* what;
        float start[3];
        float startTurn; // degrees about y
        float scale;
        int forward, turnAxis; // the clip's: along z turning about y ("Walk"), along x about z ("Slide")
        bool lagsAFrame, falls;
    };
    const Case cases[] = {
        { 1, "an object at the origin", { 0, 0, 0 }, 0, 1, kZ, kY, false, false },
        { 2, "a turned, scaled object", { 5, 0, 0 }, 90, 2, kZ, kY, false, false },
        { 3, "a kinematic body", { 10, 0, 0 }, 0, 1, kZ, kY, true, false },
        { 4, "a dynamic body under gravity", { 15, 0, 0 }, 0, 1, kZ, kY, true, true },
        { 5, "a character controller", { 0, 25, 0 }, 0, 1, kZ, kY, false, false },
        { 6, "a kinematic 2D body", { 0, 30, 0 }, 0, 1, kX, kZ, true, false },
        { 7, "a dynamic 2D body", { 0, 35, 0 }, 0, 1, kX, kZ, true, false },
    };
    const float kDegrees = 3.14159265f / 180.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<MoveLine> lines = MoveLines(output, c.id);
        ASSERT_EQ(lines.size(), 40u) << output;
        EXPECT_GT(lines.back().t, 0.7f);
        for (size_t i = 1; i < lines.size(); ++i)
        {
            const MoveLine& m = lines[i];
            const float t = c.lagsAFrame ? lines[i - 1].t : m.t;
            // The start's turn about y carries the clip's path.
            float path[3] = { 0, 0, 0 };
            path[c.forward] = c.scale * t;
            const float a = c.startTurn * kDegrees;
            const float expected[3] = { c.start[0] + std::cos(a) * path[0] + std::sin(a) * path[2], c.start[1] + path[1],
                                        c.start[2] - std::sin(a) * path[0] + std::cos(a) * path[2] };
            // The two turns are about one axis, or the start has none: their half angles add.
            float rotation[4] = { 0, 0, 0, 1 };
            const float startHalf = 0.5f * a, clipHalf = 45.0f * kDegrees * t;
            if (c.turnAxis == kY)
            {
                rotation[kY] = std::sin(startHalf + clipHalf);
                rotation[3] = std::cos(startHalf + clipHalf);
            }
            else
            {
                rotation[kZ] = std::sin(clipHalf);
                rotation[3] = std::cos(clipHalf);
            }
            for (int k : { kX, kZ, kY })
            {
                if (k == kY && c.falls)
                    EXPECT_LT(m.position[kY], lines[i - 1].position[kY]) << "line " << i;
                else
                    EXPECT_NEAR(m.position[k], expected[k], 2e-3f) << "line " << i << " axis " << k;
            }
            const float sign = m.rotation[3] < 0 ? -1.0f : 1.0f;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(sign * m.rotation[k], rotation[k], 2e-3f) << "line " << i << " rotation " << k;
        }
    }
}
} // namespace animated_player_data
} // namespace
