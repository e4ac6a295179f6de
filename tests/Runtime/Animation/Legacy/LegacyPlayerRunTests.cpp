// A legacy clip end to end: mkplayerdata writes a scene whose "Spinner"
// plays the looping legacy clip "Bob" (y from 0 to 1 over a second)
// automatically, the test build of the player runs it at a fixed frame time,
// and PoseProbe prints the height after each frame's animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kLegacyRunClipExtras = &gPlayerDataClipExtras;

namespace
{
namespace legacy_run
{
std::string BobbingData()
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/probedata.txt");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    text.replace(text.find("m_ClassName Probe"), 17, "m_ClassName PoseProbe");
    text.replace(text.find("  m_Name Probe\n"), 15, "  m_Name Spinner\n");
    text.replace(text.find("  m_Component @3\n"), 17, "  m_Component @3\n  m_Component @4\n");
    text.erase(text.find("  note "), std::string::npos);
    return text +
           "object 4 Animation\n  m_Animation @sharedassets0.assets:1\n  m_Animations @sharedassets0.assets:1\n"
           "  m_PlayAutomatically true\n"
           "file sharedassets0.assets\n"
           "object 1 AnimationClip\n  m_Name Bob\n  legacy\n  loop\n  curve position \"\"\n"
           "  key 0 0 0 0 0 1 0 0 1 0\n  key 1 0 1 0 0 1 0 0 1 0\n";
}

std::vector<double> Heights(const std::string& output)
{
    std::vector<double> heights;
    for (size_t at = output.find("PoseProbe y="); at != std::string::npos; at = output.find("PoseProbe y=", at + 1))
    {
        double y = 0;
        if (std::sscanf(output.c_str() + at, "PoseProbe y=%lf", &y) == 1)
            heights.push_back(y);
    }
    return heights;
}
} // namespace legacy_run
} // namespace

TEST(LegacyAnimationPlayerRun, ALoopingLegacyClipMovesItsObjectEveryFrame)
{
    testsupport::TempFolder folder("legacy-animation-run");
    RegisterProbeScriptModule();
    StartPlayerDataClasses();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(legacy_run::BobbingData(), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
    // 30 frames of 0.02 s; 45 of 0.03 s pass the loop's end.
    for (const auto& [frames, step] : { std::pair<int, double>{ 30, 0.02 }, std::pair<int, double>{ 45, 0.03 } })
    {
        testsupport::Process player(VR_VOROR_PLAYER_PROBES,
            { "--data", folder.root().string(), "--headless", "--frames", std::to_string(frames), "--frame-time", std::to_string(step) },
            folder.path("output.txt"));
        ASSERT_TRUE(player.started()) << player.startError();
        ASSERT_EQ(player.wait(120), 0) << player.output();
        const std::string output = player.output();
        const std::vector<double> heights = legacy_run::Heights(output);
        ASSERT_GE(heights.size(), size_t(frames - 5)) << output;
        EXPECT_EQ(output.find("must be marked as Legacy"), std::string::npos) << output;
        // The first animated frame is the clock's resume frame, one fixed step
        // (0.02 s) in; each later one a frame step further, wrapped at 1.
        size_t animated = 0;
        while (animated < heights.size() && heights[animated] == 0)
            ++animated;
        ASSERT_LT(animated, heights.size()) << output;
        EXPECT_NEAR(heights[animated], 0.02, 1e-4) << output;
        for (size_t i = animated, k = 0; i < heights.size(); ++i, ++k)
            EXPECT_NEAR(heights[i], std::fmod(0.02 + step * double(k), 1.0), 1e-4) << "frame " << k + 1 << " of " << step << " s\n" << output;
    }
}
