// The player headless on the software rasteriser, end to end on a 2D scene
// written by mkplayerdata: a box falls onto static ground and comes to rest
// (its test script prints its pose every 50 frames), and a fixed-seed
// particle system is the last frame's picture, compared with a checked-in one.
// VR_WRITE_GOLDEN=1 rewrites tests/tools/voror-player/golden/physics2d.png.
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
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace player_physics2d
{
std::string Physics2DSceneData()
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/physics2d.txt");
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
} // namespace player_physics2d
} // namespace

using namespace player_physics2d;

TEST(PlayerPhysics2D, ABoxFallsAndRestsOnTheGroundBesideTheParticles)
{
    testsupport::TempFolder folder("voror-player-physics2d");
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(Physics2DSceneData(), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;

    const std::string picture = folder.path("last.png");
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
        { "--data", folder.root().string(), "--headless", "--no-pace", "--size", "160x120", "--frame-time", "0.0166667", "--frames", "300",
            "--png", picture },
        folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(120), 0) << player.output();
    const std::string output = player.output();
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
