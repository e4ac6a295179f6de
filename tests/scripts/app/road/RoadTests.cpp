// The app's road in the real player on its own data (AppData/): boot, title,
// the play menu's quick play (keys pressed), loading and the game, headless
// and in a window under Xvfb; the play menu's Language button opening the
// language screen. The road probe reports the scenes, the
// driver's state and the pad word, and writes the bridge's picture buffer
// while the game is paused; the player's picture is that buffer scaled 2x
// (point filtered) 16 pixels down. Waits are bounded waits on printed lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "tests/scripts/app/road/RoadProbe.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Sound.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
namespace road_tests
{
// Failure guards only: a busy machine may be slow.
constexpr double kGuardSeconds = 240;
constexpr unsigned kRightBit = 1u << 3;
constexpr int kWidth = 640, kHeight = 480, kPictureWidth = 320, kPictureHeight = 240, kPictureTop = 16;
// Frames the road may take to reach a running game (the fades, the menu's
// key presses every 20 frames, the loading scene): about 250 here.
constexpr int kFrameBudget = 600;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The app's description with the road probe on an object of the boot scene.
bool AddProbe(std::string& text, bool pressKeys, int pauseAfter, const std::string& bufferPath, std::string& missing, bool openLanguage = false)
{
    const std::string probe = std::string("object 190 GameObject\n  m_Name RoadProbe\n  m_IsActive true\n  m_Component @191\n  m_Component @192\n"
                                          "object 191 Transform\nobject 192 ScriptBehaviour\n  m_Enabled true\n"
                                          "  m_Script @globalgamemanagers.assets:90\n  pixelPerfect true\n  pauseAfter " + std::to_string(pauseAfter) + "\n  pressKeys ") +
                              (pressKeys ? "true" : "false") + "\n  openLanguage " + (openLanguage ? "true" : "false") + "\n  bufferPath " + bufferPath + "\n";
    const std::pair<const char*, std::string> edits[] = {
        {"  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames RoadProbe.dll\n"},
        {"  m_Scripts @globalgamemanagers.assets:6\n", "  m_Scripts @globalgamemanagers.assets:90\n"},
        {"file globalgamemanagers.assets\n", "object 90 ScriptAsset\n  m_Name RoadProbe\n  m_ClassName RoadProbe\n  m_AssemblyName RoadProbe.dll\n"},
        {"file level0\n", probe},
    };
    for (const auto& [after, added] : edits)
    {
        const size_t at = text.find(after);
        if (at == std::string::npos)
        {
            missing = after;
            return false;
        }
        text.insert(at + std::string(after).size(), added);
    }
    return true;
}

// The number a probe line "RoadProbe <what> ... at frame N" ends with, -1 when absent.
int FrameOf(const std::string& output, const std::string& what)
{
    const size_t at = output.find("RoadProbe " + what + " at frame ");
    if (at == std::string::npos) return -1;
    return std::atoi(output.c_str() + at + what.size() + 20);
}

bool WaitForWord(const testsupport::Process& player, unsigned mask, unsigned want)
{
    for (int i = 0; i < int(kGuardSeconds * 20); ++i)
    {
        std::istringstream lines(player.output());
        unsigned last = 0;
        bool any = false;
        for (std::string line; std::getline(lines, line);)
            if (unsigned w = 0; std::sscanf(line.c_str(), "RoadProbe word %x", &w) == 1) last = w, any = true;
        if (any && (last & mask) == want) return true;
        usleep(50000);
    }
    return false;
}

bool Executable(const char* path) { return access(path, X_OK) == 0; }

class Road : public ::testing::Test
{
protected:
    // The writer reads the scripts' fields from the modules the player runs.
    static void SetUpTestSuite()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        RegisterRoadProbeModule();
    }

    // The probe presses the keys itself or leaves them to the test; it pauses the game after that many frames (0: never).
    std::string WriteData(bool pressKeys, int pauseAfter = 60, bool openLanguage = false)
    {
        std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing, error;
        EXPECT_TRUE(AddProbe(text, pressKeys, pauseAfter, buffer, missing, openLanguage)) << "the app's player data changed: no " << missing;
        PlayerDataDescription description;
        EXPECT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
        return folder.path("Data");
    }

    // The road in order, the running driver within the budget, Right in the pad word.
    void ExpectTheRoad(const std::string& output)
    {
        const int title = FrameOf(output, "scene Title"), loading = FrameOf(output, "scene Loading"), game = FrameOf(output, "scene Game"),
                  running = FrameOf(output, "driver state 2");
        EXPECT_EQ(FrameOf(output, "scene Boot"), 1) << output;
        EXPECT_GT(title, 1) << output;
        EXPECT_GT(loading, title) << output;
        EXPECT_GT(game, loading) << output;
        EXPECT_GT(running, game) << output;
        EXPECT_LE(running, kFrameBudget) << output;
        for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
            EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
    }

    // The player's picture: the paused frame's buffer, each pixel 2 x 2, from row 16 down.
    void ExpectThePicture(const std::string& png)
    {
        const std::string pixels = ReadText(buffer);
        ASSERT_EQ(pixels.size(), size_t(kPictureWidth * kPictureHeight * 3));
        testsupport::Picture shown;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
        ASSERT_EQ(shown.width, unsigned(kWidth));
        ASSERT_EQ(shown.height, unsigned(kHeight));
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint8_t* got = &shown.rgb[size_t(y * kWidth + x) * 3];
                const int py = (y - kPictureTop) / 2;
                const uint8_t black[3] = {0, 0, 0};
                const uint8_t* want = y < kPictureTop ? black : reinterpret_cast<const uint8_t*>(&pixels[size_t(py * kPictureWidth + x / 2) * 3]);
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2])
                {
                    if (wrong++ == 0) firstX = x, firstY = y;
                }
            }
        EXPECT_EQ(wrong, 0) << "first differing pixel at " << firstX << ", " << firstY;
    }

    testsupport::TempFolder folder{"app-road"};
    std::string buffer = folder.path("buffer.rgb");
};

TEST_F(Road, HeadlessTheQuickPlayKeysReachTheRunningGameAndRightReachesItsPadWord)
{
    const std::string data = WriteData(true);
    const std::string png = folder.path("player.png");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "700", "--frame-time", "0.0166666", "--png", png},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    ExpectTheRoad(output);
    EXPECT_NE(output.find("RoadProbe buffer written"), std::string::npos) << output;
    unsigned last = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (unsigned w = 0; std::sscanf(line.c_str(), "RoadProbe word %x", &w) == 1) last = w;
    EXPECT_EQ(last & kRightBit, kRightBit) << output;
}

// The play menu's Language button opens the language screen of the title
// scene, one item per game language, with the scene read undamaged.
TEST_F(Road, HeadlessThePlayMenusLanguageButtonOpensTheLanguageScreen)
{
    const std::string data = WriteData(false, 0, true);
    testsupport::Process player(VR_ROAD_PROBE_PLAYER, {"--data", data, "--headless", "--size", "640x480", "--frames", "200", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    EXPECT_NE(output.find("RoadProbe language screen items " + std::to_string(Kavrim::kGameLanguageCount) + " selected"), std::string::npos) << output;
    for (const char* fault : {"is corrupted", "is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The display's point filter reaches the texture the driver hands over: no
// row or column of the 2x picture blends with its neighbour.
TEST_F(Road, HeadlessThePictureIsTheBridgesBufferScaledTwice)
{
    const std::string data = WriteData(true);
    const std::string png = folder.path("player.png");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "700", "--frame-time", "0.0166666", "--png", png},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    ASSERT_NE(player.output().find("RoadProbe buffer written"), std::string::npos) << player.output();
    ExpectThePicture(png);
}
// A paced run through the road: the game's sound reaches the mix.
TEST_F(Road, APacedRunsGameSoundIsNotSilent)
{
    const std::string data = WriteData(true, 0);
    const std::string wave = folder.path("mix.wav");
    const std::string conf = folder.path("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wave << "\n";
    // The player's OpenAL output picks its backend from the environment it inherits.
    testsupport::ScopedEnvironment environment("ALSOFT_CONF", conf);
    environment.Set("ALSOFT_DRIVERS", "wave");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER, {"--data", data, "--headless", "--size", "320x240", "--frames", "400"}, folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    environment.Restore();
    ASSERT_NE(player.output().find("RoadProbe driver state 2"), std::string::npos) << player.output();
    testsupport::Wav mix;
    std::string error;
    ASSERT_TRUE(testsupport::readWav(wave, mix, error)) << error << "\n" << player.output();
    ASSERT_GT(mix.frames(), size_t(mix.rate)) << "at least a second of the run";
    EXPECT_GT(testsupport::rootMeanSquare(mix.channelSamples(0, 0, mix.frames())), 100.0);
}

// scripts/run without a display runs the app headless on the build's
// AppData/ and leaves its last picture in the build folder.
TEST(ScriptsRun, WithoutADisplayTheAppRunsHeadlessAndWritesAppPng)
{
    const std::string png = std::string(VR_BINARY_DIR) + "/app.png";
    std::remove(png.c_str());
    testsupport::ScopedEnvironment environment("BUILD_DIR", VR_BINARY_DIR);
    environment.Set("VR_RUN_NO_BUILD", "1");
    environment.Set("VR_RUN_FRAMES", "30");
    environment.Unset("DISPLAY");
    environment.Unset("WAYLAND_DISPLAY");
    const testsupport::RunResult run = testsupport::runProgram("/bin/bash", {std::string(VR_SOURCE_DIR) + "/scripts/run"}, int(kGuardSeconds));
    environment.Restore();
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, picture, error)) << error;
    EXPECT_EQ(picture.width, unsigned(kWidth));
    EXPECT_EQ(picture.height, unsigned(kHeight));
}

// The same road in a real window: Xvfb's display, the keys typed into the
// player's window (xdotool), Return until the loading scene, then Right held.
class RoadInAWindow : public Road
{
protected:
    void SetUp() override
    {
        const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"})
            if (!Executable(tool))
            {
                if (ci) FAIL() << tool << " is missing (scripts/setup installs it)";
                GTEST_SKIP() << tool << " is not installed; scripts/setup installs it";
            }
        server = std::make_unique<testsupport::Process>("/usr/bin/Xvfb",
            std::vector<std::string>{"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, folder.path("xvfb.txt"));
        // -displayfd writes the display number it chose on a line of its own.
        for (int i = 0; i < 200 && display.empty(); ++i)
        {
            std::istringstream lines(server->output());
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display = ":" + line;
            if (display.empty()) usleep(100000);
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << server->output();
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("DISPLAY");
        server.reset();
    }
    testsupport::RunResult Xdotool(const std::vector<std::string>& args) { return testsupport::runProgram("/usr/bin/xdotool", args, 60); }

    std::unique_ptr<testsupport::Process> server;
    std::string display;
};

TEST_F(RoadInAWindow, KeysTypedIntoTheWindowReachTheRunningGameAndItsPadWord)
{
    const std::string data = WriteData(false);
    const std::string png = folder.path("player.png");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER, {"--data", data, "--size", "640x480", "--frames", "100000", "--png", png},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    const testsupport::RunResult found = Xdotool({"search", "--sync", "--pid", std::to_string(player.pid())});
    ASSERT_EQ(found.exitCode, 0) << found.describe();
    std::istringstream ids(found.output);
    std::string window;
    ids >> window;
    ASSERT_FALSE(window.empty()) << found.output;
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", window}).exitCode, 0);
    // Return presses Play, then the play menu's first button, quick play.
    for (int i = 0; i < 40 && player.output().find("RoadProbe scene Loading") == std::string::npos; ++i)
    {
        ASSERT_EQ(Xdotool({"key", "Return"}).exitCode, 0);
        player.waitForText("RoadProbe scene Loading", 1.0);
    }
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    ASSERT_EQ(Xdotool({"keydown", "Right"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(player, kRightBit, kRightBit)) << player.output();
    ASSERT_EQ(Xdotool({"keyup", "Right"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(player, kRightBit, 0)) << player.output();
    ASSERT_TRUE(player.waitForText("RoadProbe buffer written", kGuardSeconds)) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    ExpectTheRoad(player.output());
}
} // namespace road_tests
} // namespace
