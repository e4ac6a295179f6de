// The player headless on the software rasteriser, end to end on scenes
// written by mkplayerdata. A 2D scene: a box falls onto static ground and
// comes to rest (its test script prints its pose every 50 frames), and a
// fixed-seed particle system is the last frame's picture, compared with a
// checked-in one (VR_WRITE_GOLDEN=1 rewrites
// tests/tools/voror-player/golden/physics2d.png). And a particle system that
// a script adds, drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/tools/voror-player/PlayedFrames.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace player_physics2d
{
// A description of this folder, with @SOURCE@ standing for the source folder.
std::string SceneData(const char* file)
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/" + file);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    for (size_t at = text.find("@SOURCE@"); at != std::string::npos; at = text.find("@SOURCE@", at))
        text.replace(at, 8, VR_SOURCE_DIR);
    return text;
}

struct BodyPose
{
    int frame;
    double x, y, angle;
};

std::vector<BodyPose> BodyPoses(const std::string& output)
{
    std::vector<BodyPose> poses;
    for (size_t at = output.find("Body2DProbe frame="); at != std::string::npos; at = output.find("Body2DProbe frame=", at + 1))
    {
        BodyPose pose{};
        if (std::sscanf(output.c_str() + at, "Body2DProbe frame=%d x=%lf y=%lf angle=%lf", &pose.frame, &pose.x, &pose.y, &pose.angle) == 4)
            poses.push_back(pose);
    }
    return poses;
}
// The probe player's output on `frames` frames of the scene `file` at `size`
// (160 x 120 unless given), its last picture written to `png`; fails the test
// when it does not run.
std::string PlayScene(const char* file, const testsupport::TempFolder& folder, const char* frames, const std::string& png,
    const char* size = "160x120")
{
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    EXPECT_TRUE(ParsePlayerDataDescription(SceneData(file), description, error)) << error;
    EXPECT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
        { "--data", folder.root().string(), "--headless", "--no-pace", "--size", size, "--frame-time", "0.0166667", "--frames", frames,
            "--png", png },
        folder.path("output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    EXPECT_EQ(player.wait(120), 0) << player.output();
    return player.output();
}
} // namespace player_physics2d
} // namespace

using namespace player_physics2d;

TEST(PlayerPhysics2D, ABoxFallsAndRestsOnTheGroundBesideTheParticles)
{
    testsupport::TempFolder folder("voror-player-physics2d");
    const std::string picture = folder.path("last.png");
    const std::string output = PlayScene("physics2d.txt", folder, "300", picture);
    if (HasFailure())
        return;
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;

    const std::vector<BodyPose> poses = BodyPoses(output);
    ASSERT_EQ(poses.size(), 6u) << output;
    // Falling at first, then resting: half its size plus both skins, less the library's slop.
    EXPECT_LT(poses[0].y, 5.0);
    EXPECT_GT(poses[0].y, 1.0) << output;
    const BodyPose& last = poses.back();
    EXPECT_EQ(last.frame, 300);
    EXPECT_NEAR(last.y, 0.515, 0.01) << output;
    EXPECT_NEAR(last.x, 0.0, 0.001) << output;
    EXPECT_NEAR(last.angle, 0.0, 0.5) << output;

    const std::string golden = std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/golden/physics2d.png";
    const char* write = std::getenv("VR_WRITE_GOLDEN");
    if (write && *write == '1')
    {
        std::ifstream in(picture, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        testsupport::writeText(golden, bytes.str());
    }
    EXPECT_TRUE(testsupport::pngMatchesGolden(picture, golden, 2));
}

// The particles of a system a script adds stand out, white, in front of the
// black background: the system came with its renderer, which the script
// gave its material. The top right corner holds the build's mark.
TEST(PlayerPhysics2D, AParticleSystemAScriptAddsIsDrawn)
{
    testsupport::TempFolder folder("voror-player-script-sparks");
    const std::string png = folder.path("last.png");
    const std::string output = PlayScene("scriptsparks.txt", folder, "60", png);
    if (HasFailure())
        return;
    EXPECT_NE(output.find("SparkProbe added system=1 renderer=1"), std::string::npos) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, picture, error)) << error;
    const size_t lit = LitPixels(picture);
    EXPECT_GT(lit, 40u) << "pixels the particles cover";
}

// The boxes of tiledcollider.txt after two seconds: the two that fell over
// halves of the tiled platform that its collider covers rest on its top
// (their centres at y 0.75), the one over an uncovered half has fallen
// through, though the box as it stands in the plain picture would have held
// it (and would have let the third one through).
TEST(PlayerPhysics2D, ATiledSpritesBoxColliderFollowsItsTiles)
{
    testsupport::TempFolder folder("voror-player-tiled-collider");
    const std::string png = folder.path("last.png");
    const std::string output = PlayScene("tiledcollider.txt", folder, "120", png, "320x240");
    if (HasFailure())
        return;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, picture, error)) << error;
    ASSERT_EQ(picture.width, 320u);
    struct Probe
    {
        const char* what;
        uint32_t x;
        bool resting;
    };
    // 20.78 pixels a unit from the centre of the picture; y 0.75 is row 104.
    for (const Probe& p : { Probe{ "box at x 1.5, over a covered half", 191, true }, Probe{ "box at x 0.5, over an uncovered half", 170, false },
             Probe{ "box at x 3.5, over a covered half", 233, true } })
    {
        const uint8_t* c = &picture.rgb[(size_t(104) * picture.width + p.x) * 3];
        const bool red = c[0] > 200 && c[1] < 40 && c[2] < 40;
        EXPECT_EQ(red, p.resting) << p.what << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    }
}
