// The player headless on the software rasteriser: a script's picture,
// uploaded through the texture calls and blitted to the screen each frame,
// is the frame read back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/BlitProbe.h"
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
// The probe data set with BlitProbe on its scene object.
std::string BlitProbeData()
{
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/tests/tools/voror-player/probedata.txt");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    text.replace(text.find("m_ClassName Probe"), 17, "m_ClassName BlitProbe");
    text.erase(text.find("  note "), std::string::npos);
    return text + "file sharedassets0.assets\n";
}

TEST(ScriptBlit, AnUploadedPictureBlittedToTheScreenIsTheFrameReadBack)
{
    testsupport::TempFolder folder("voror-player-blit");
    RegisterProbeScriptModule();
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(BlitProbeData(), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;

    testsupport::Process player(VR_VOROR_PLAYER_PROBES,
        { "--data", folder.root().string(), "--headless", "--no-pace", "--frames", "4", "--size", "320x240", "--png", folder.path("last.png") },
        folder.path("output.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(60), 0) << player.output();
    const std::string output = player.output();
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;

    // The last frame's picture is the one shown last; each frame's differs.
    const size_t last = output.rfind("BlitProbe frame ");
    ASSERT_NE(last, std::string::npos) << output;
    const int frame = std::stoi(output.substr(last + 16));
    EXPECT_GE(frame, 1) << output;

    testsupport::Picture shown;
    ASSERT_TRUE(testsupport::readPng(folder.path("last.png"), shown, error)) << error;
    ASSERT_EQ(shown.width, uint32_t(ProbeScripts::kBlitProbeWidth));
    ASSERT_EQ(shown.height, uint32_t(ProbeScripts::kBlitProbeHeight));
    int wrong = 0;
    std::string firstWrong;
    for (int32_t y = 0; y < ProbeScripts::kBlitProbeHeight; ++y)
        for (int32_t x = 0; x < ProbeScripts::kBlitProbeWidth; ++x)
        {
            // The read-back rows run top to bottom, the texture's bottom to top.
            const uint8_t* got = &shown.rgb[(size_t(ProbeScripts::kBlitProbeHeight - 1 - y) * shown.width + x) * 3];
            const ProbeScripts::BlitProbeRGB want = ProbeScripts::BlitProbePixel(frame, x, y);
            if (got[0] != want.r || got[1] != want.g || got[2] != want.b)
            {
                if (wrong++ == 0)
                    firstWrong = "texel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got[0]) + " " +
                        std::to_string(got[1]) + " " + std::to_string(got[2]) + " for " + std::to_string(want.r) + " " +
                        std::to_string(want.g) + " " + std::to_string(want.b);
            }
        }
    EXPECT_EQ(wrong, 0) << "first " << firstWrong << "\n" << output;
}
} // namespace
