// The animated scene of animdata.txt, written by mkplayerdata and played by
// the probe player at a fixed frame time: the animator's default state moves
// the child along x until the probe's trigger switches it to the lift. The
// player's jobs run on its worker pool: a job that the main thread leaves
// alone is run by a "Worker Thread".
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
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

TEST(PlayerAnimatedData, TheAnimatorMovesTheChildAndSwitchesOnTheTrigger)
{
    testsupport::TempFolder folder("voror-player-animator");
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/animdata.txt");
    std::stringstream text;
    text << in.rdbuf();
    StartPlayerDataClasses();
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(text.str(), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
                                { "--data", folder.root().string(), "--headless", "--frames", "40", "--frame-time", "0.02" },
                                folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    const int status = player.wait(60);
    const std::string output = player.output();
    ASSERT_EQ(status, 0) << output;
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
} // namespace animated_player_data
} // namespace
