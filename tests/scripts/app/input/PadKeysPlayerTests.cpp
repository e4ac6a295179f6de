// The player in a real window under Xvfb, on the app's game scene with the
// demo cartridge: Right and A typed into the window (xdotool) reach the
// cartridge's own pad word, which a probe component prints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/input/PadProbe.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"
#include "tests/support/TextInsertions.h"
#include "tests/support/XvfbSession.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tests/scripts/app/support/AppRawFiles.h"

namespace
{
namespace padkeys_tests
{
// Failure guards only: a busy machine may be slow.
constexpr double kGuardSeconds = 120;
constexpr unsigned kRightBit = 1u << 3, kABit = 1u << 6;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The app's game scene with the pad probe beside the pad source.
bool AddProbe(std::string& text, std::string& missing)
{
    const std::pair<const char*, const char*> edits[] = {
        {"  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames PadProbe.dll\n"},
        {"  m_Scripts @globalgamemanagers.assets:6\n", "  m_Scripts @globalgamemanagers.assets:7\n"},
        {"  m_Name PadInput\n  m_ClassName PadInput\n  m_AssemblyName KavrimApp.dll\n",
         "object 7 ScriptAsset\n  m_Name PadProbe\n  m_ClassName PadProbe\n  m_AssemblyName PadProbe.dll\n"},
        {"  m_Component @13\n", "  m_Component @14\n"},
        // The probe's own object first in the scene, whatever fields the game screen's objects carry.
        {"file level3\n", "object 14 ScriptBehaviour\n  m_Enabled true\n  m_Script @globalgamemanagers.assets:7\n"},
    };
    return testsupport::insertAfterAnchors(text, edits, missing);
}

// The pad words the probe printed, in order.
std::vector<unsigned> Words(const std::string& output)
{
    std::vector<unsigned> words;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        unsigned w = 0;
        if (std::sscanf(line.c_str(), "PadProbe word %x", &w) == 1) words.push_back(w);
    }
    return words;
}

bool WaitForWord(const testsupport::Process& player, unsigned mask, unsigned want)
{
    for (int i = 0; i < int(kGuardSeconds * 20); ++i)
    {
        const std::vector<unsigned> words = Words(player.output());
        if (!words.empty() && (words.back() & mask) == want) return true;
        usleep(50000);
    }
    return false;
}

class PadKeys : public ::testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterPadProbeModule();
    }
    testsupport::TempFolder folder{"pad-keys-player"};
    testsupport::XvfbSession session{"640x480x24", folder.path("xvfb.txt")};
};

TEST_F(PadKeys, RightAndATypedIntoTheWindowReachTheCartridgesPadWord)
{
    VR_REQUIRE_XVFB_SESSION(session);
    std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing;
    ASSERT_TRUE(AddProbe(text, missing)) << "the app's player data changed: no " << missing;
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
    CopyAppRawFiles(folder.path("Data"));

    testsupport::Process player(VR_PAD_PROBE_PLAYER, {"--data", folder.path("Data"), "--size", "320x240", "--frames", "100000"},
        folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(session.focusWindowOf(player, error)) << error;
    // The app starts at its title: Return presses Play, then the play menu's quick play.
    for (int i = 0; i < 60 && player.output().find("PadProbe running") == std::string::npos; ++i)
    {
        ASSERT_TRUE(session.key("Return"));
        player.waitForText("PadProbe running", 1.0);
    }
    ASSERT_TRUE(player.waitForText("PadProbe running", kGuardSeconds)) << player.output();
    ASSERT_TRUE(WaitForWord(player, kRightBit | kABit, 0)) << player.output();

    ASSERT_EQ(session.xdotool({"keydown", "Right", "a"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(player, kRightBit | kABit, kRightBit | kABit)) << player.output();
    ASSERT_EQ(session.xdotool({"keyup", "Right", "a"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(player, kRightBit | kABit, 0)) << player.output();

    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
}
} // namespace padkeys_tests
} // namespace
