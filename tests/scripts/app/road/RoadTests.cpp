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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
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
#include "tests/support/TextInsertions.h"
#include "tests/support/XvfbSession.h"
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
// Extra field lines go to the probe's component.
bool AddProbe(std::string& text, bool pressKeys, int pauseAfter, const std::string& bufferPath, const std::string& extra, std::string& missing)
{
    const std::string probe = std::string("object 190 GameObject\n  m_Name RoadProbe\n  m_IsActive true\n  m_Component @191\n  m_Component @192\n"
                                          "object 191 Transform\nobject 192 ScriptBehaviour\n  m_Enabled true\n"
                                          "  m_Script @globalgamemanagers.assets:90\n  pixelPerfect true\n  pauseAfter " + std::to_string(pauseAfter) + "\n  pressKeys ") +
                              (pressKeys ? "true" : "false") + "\n  bufferPath " + bufferPath + "\n" + extra;
    const std::pair<const char*, std::string> edits[] = {
        {"  m_AssemblyNames KavrimApp.dll\n", "  m_AssemblyNames RoadProbe.dll\n"},
        {"  m_Scripts @globalgamemanagers.assets:6\n", "  m_Scripts @globalgamemanagers.assets:90\n"},
        {"file globalgamemanagers.assets\n", "object 90 ScriptAsset\n  m_Name RoadProbe\n  m_ClassName RoadProbe\n  m_AssemblyName RoadProbe.dll\n"},
        {"file level0\n", probe},
    };
    return testsupport::insertAfterAnchors(text, edits, missing);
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
    std::string WriteData(bool pressKeys, int pauseAfter = 60, const std::string& extra = "")
    {
        std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing, error;
        EXPECT_TRUE(AddProbe(text, pressKeys, pauseAfter, buffer, extra, missing)) << "the app's player data changed: no " << missing;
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
    const std::string data = WriteData(true, 60, "  quitAfterBuffer true\n");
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
    const std::string data = WriteData(false, 0, "  openLanguage true\n");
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
    const std::string data = WriteData(true, 60, "  quitAfterBuffer true\n");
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

// The hints' overlay from the boot scene on, in the real player: a first
// start stores hint 3 as seen (it never shows) and no other hint; the title's
// web page screen comes up beside it without a fault.
TEST_F(Road, HeadlessAFirstStartStoresOnlyHintThreeAsSeen)
{
    const std::string data = WriteData(true, 0);
    const std::string config = folder.path("config");
    testsupport::ScopedEnvironment environment("XDG_CONFIG_HOME", config);
    testsupport::Process player(VR_ROAD_PROBE_PLAYER, {"--data", data, "--headless", "--size", "640x480", "--frames", "400"}, folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    environment.Restore();
    ExpectTheRoad(player.output());
    std::vector<std::string> stores;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config))
        if (entry.path().filename() == "playerprefs") stores.push_back(entry.path().string());
    ASSERT_EQ(stores.size(), 1u) << player.output();
    const std::string bytes = ReadText(stores[0]);
    PlayerPrefsEntries prefs;
    std::string error;
    ASSERT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
    ASSERT_TRUE(prefs.count("HintSeen3"));
    EXPECT_EQ(prefs.at("HintSeen3").integer, 1);
    for (const char* unseen : {"HintSeen0", "HintSeen1", "HintSeen2"})
        EXPECT_FALSE(prefs.count(unseen) && prefs.at(unseen).integer != 0) << unseen;
}

// scripts/run without a display runs the app headless and leaves its last
// picture in the build folder (on the tests' copy of the app's data, whose
// web services are on loopback).
TEST_F(Road, ScriptsRunWithoutADisplayRunsTheAppHeadlessAndWritesAppPng)
{
    const std::string png = std::string(VR_BINARY_DIR) + "/app.png";
    std::remove(png.c_str());
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(ReadText(VR_APP_PLAYER_DESCRIPTION), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("AppData"), error)) << error;
    testsupport::ScopedEnvironment environment("BUILD_DIR", VR_BINARY_DIR);
    environment.Set("VR_RUN_DATA", folder.path("AppData"));
    environment.Set("VR_RUN_NO_BUILD", "1");
    environment.Set("VR_RUN_FRAMES", "30");
    environment.Unset("DISPLAY");
    environment.Unset("WAYLAND_DISPLAY");
    const testsupport::RunResult run = testsupport::runProgram("/bin/bash", {std::string(VR_SOURCE_DIR) + "/scripts/run"}, int(kGuardSeconds));
    environment.Restore();
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::readPng(png, picture, error)) << error;
    EXPECT_EQ(picture.width, unsigned(kWidth));
    EXPECT_EQ(picture.height, unsigned(kHeight));
}

// The same road in a real window: Xvfb's display, the keys typed into the
// player's window (xdotool), Return until the loading scene, then Right held.
class RoadInAWindow : public Road
{
protected:
    testsupport::XvfbSession session{"640x480x24", folder.path("xvfb.txt")};
};

TEST_F(RoadInAWindow, KeysTypedIntoTheWindowReachTheRunningGameAndItsPadWord)
{
    VR_REQUIRE_XVFB_SESSION(session);
    const std::string data = WriteData(false);
    const std::string png = folder.path("player.png");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER, {"--data", data, "--size", "640x480", "--frames", "100000", "--png", png},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    std::string error;
    ASSERT_TRUE(session.focusWindowOf(player, error)) << error;
    // Return presses Play, then the play menu's first button, quick play.
    for (int i = 0; i < 40 && player.output().find("RoadProbe scene Loading") == std::string::npos; ++i)
    {
        ASSERT_TRUE(session.key("Return"));
        player.waitForText("RoadProbe scene Loading", 1.0);
    }
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    ASSERT_EQ(session.xdotool({"keydown", "Right"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(player, kRightBit, kRightBit)) << player.output();
    ASSERT_EQ(session.xdotool({"keyup", "Right"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(player, kRightBit, 0)) << player.output();
    ASSERT_TRUE(player.waitForText("RoadProbe buffer written", kGuardSeconds)) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    ExpectTheRoad(player.output());
}

// The save road: the game menu saves into the first slot, the title's
// continue loads it. The player is online and signed in (the probe says so
// for it) in a data folder of the test's own. The test names the button to
// select and the probe selects it; Return presses it (typed into the window,
// or pressed by the probe headless). The probe prints the console state's
// hash at every frame the runner reaches and writes the picture each time
// the game pauses: the picture under the menu is the one the save keeps.
class SaveRoad : public Road
{
protected:
    void SetUp() override
    {
        // The player keeps its preferences and saves below the home folder.
        environment.SetHome(folder.path("home"));
    }

    std::string WriteSaveData()
    {
        return WriteData(false, 0, "  signedIn true\n  commandPath " + commands + "\n  pausedBufferPath " + paused + "\n");
    }

    // Whole lines end with '.': the probe acts only on lines written in full.
    void Command(const std::string& line) { std::ofstream(commands, std::ios::app) << line << ".\n"; }

    // The probe selects the named button; the press is Return (typed, or pressed by the probe).
    void Press(testsupport::Process& player, const std::string& button)
    {
        Command("select " + button);
        ASSERT_TRUE(WaitForCount(player, "RoadProbe selected " + button, ++selections[button])) << player.output();
        Key("Return");
    }

    void Key(const std::string& name)
    {
        if (session)
            ASSERT_TRUE(session->key(name));
        else
            Command("press " + name);
    }

    static int Count(const std::string& output, const std::string& text)
    {
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
        return n;
    }

    static bool WaitForCount(const testsupport::Process& player, const std::string& text, int count)
    {
        for (int i = 0; i < int(kGuardSeconds * 20); ++i)
        {
            if (Count(player.output(), text) >= count) return true;
            usleep(50000);
        }
        return false;
    }

    // The results the popups of that name closed with, in order (the probe
    // prints "popup closed <object name> <result>").
    static std::vector<std::string> Results(const std::string& output, const std::string& name)
    {
        std::vector<std::string> results;
        std::istringstream lines(output);
        const std::string prefix = "RoadProbe popup closed " + name;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0)
            {
                const size_t space = line.find(' ', prefix.size());
                results.push_back(space == std::string::npos ? "" : line.substr(space + 1));
            }
        return results;
    }

    static bool WaitForResults(const testsupport::Process& player, const std::string& name, size_t count)
    {
        for (int i = 0; i < int(kGuardSeconds * 20); ++i)
        {
            if (Results(player.output(), name).size() >= count) return true;
            usleep(50000);
        }
        return false;
    }

    // The state hashes the probe printed for one game, in order.
    static std::vector<std::string> Hashes(const std::string& output, int game)
    {
        std::vector<std::string> hashes;
        std::istringstream lines(output);
        const std::string prefix = "RoadProbe state game " + std::to_string(game) + " frame ";
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) hashes.push_back(line.substr(line.find(" frame ") + 1));
        return hashes;
    }

    static std::string DataFolder(const std::string& output)
    {
        const size_t at = output.find("RoadProbe data ");
        if (at == std::string::npos) return "";
        const size_t end = output.find('\n', at);
        return output.substr(at + 15, end - at - 15);
    }

    static bool WaitForFile(const std::string& path)
    {
        for (int i = 0; i < int(kGuardSeconds * 20); ++i)
        {
            if (access(path.c_str(), R_OK) == 0) return true;
            usleep(50000);
        }
        return false;
    }

    void SaveAndContinue(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_TRUE(player.waitForText("RoadProbe authenticated 1", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
        ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
        // Some frames in, so that the saved game is not the cartridge's first picture.
        ASSERT_TRUE(player.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << player.output();

        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_TRUE(player.waitForText("RoadProbe paused buffer written", kGuardSeconds)) << player.output();
        ASSERT_TRUE(std::filesystem::copy_file(paused, savedPicture));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
        const std::string saves = DataFolder(player.output()) + "/Saves/";
        ASSERT_TRUE(WaitForFile(saves + "0.png")) << player.output();
        ASSERT_TRUE(WaitForFile(saves + "0.sav")) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "SlotsClose"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuTitle"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();

        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Continue"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
        ASSERT_TRUE(player.waitForText("RoadProbe state game 2 ", kGuardSeconds)) << player.output();
        thumbnail = saves + "0.png";
    }

    void ExpectTheSavedGame(const std::string& output)
    {
        const std::vector<std::string> saved = Hashes(output, 1), loaded = Hashes(output, 2);
        ASSERT_FALSE(saved.empty()) << output;
        ASSERT_FALSE(loaded.empty()) << output;
        // The first game's last state is the paused one the save wrote; the continued game starts from it.
        EXPECT_EQ(loaded.front(), saved.back()) << output;
        for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
            EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;

        testsupport::Picture picture;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(thumbnail, picture, error)) << error;
        ASSERT_EQ(picture.width, unsigned(kPictureWidth));
        ASSERT_EQ(picture.height, unsigned(kPictureHeight));
        const std::string frame = ReadText(savedPicture);
        ASSERT_EQ(frame.size(), size_t(kPictureWidth * kPictureHeight * 3));
        int wrong = 0;
        for (size_t i = 0; i < frame.size(); ++i) wrong += picture.rgb[i] != uint8_t(frame[i]);
        EXPECT_EQ(wrong, 0) << "bytes of the thumbnail that differ from the saved frame";
    }

    testsupport::ScopedEnvironment environment;
    std::unique_ptr<testsupport::XvfbSession> session;
    std::map<std::string, int> selections;
    std::string commands = folder.path("commands.txt"), paused = folder.path("paused.rgb"), savedPicture = folder.path("saved.rgb"), thumbnail;
};

// The game menu's popups in the player: saving over a filled slot asks
// first (the host's dialog), the settings store the picture filter, the
// boost offers answer with the host's message; the probe prints each
// popup's name as it opens and the result it closes with. The link signal
// and the menu's match countdown are hidden away from online play.
TEST_F(SaveRoad, HeadlessTheGameMenusPopupsOpenAndAnswer)
{
    const std::string data = WriteSaveData();
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_TRUE(player.waitForText("RoadProbe authenticated 1", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    // Away from online play the link signal keeps its icon hidden.
    Command("find LinkSignal");
    Command("find LinkSignalIcon");
    ASSERT_TRUE(player.waitForText("RoadProbe find LinkSignalIcon absent", kGuardSeconds)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe find LinkSignal shown"), std::string::npos) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    // The menu of a game on this device: its boosts, no match countdown.
    Command("await MenuBoosts");
    Command("find Countdown");
    ASSERT_TRUE(player.waitForText("RoadProbe find Countdown absent", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    const std::string save = DataFolder(player.output()) + "/Saves/0.sav";
    ASSERT_TRUE(WaitForFile(save)) << player.output();
    const auto firstWrite = std::filesystem::last_write_time(save);

    // The slot is filled now: the second save asks, and yes writes it again.
    ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
    ASSERT_TRUE(WaitForResults(player, "Dialog", 1)) << player.output();
    EXPECT_EQ(Results(player.output(), "Dialog").back(), "#quiet|first");
    bool rewritten = false;
    for (int i = 0; i < int(kGuardSeconds * 20) && !rewritten; ++i, usleep(50000))
        rewritten = std::filesystem::last_write_time(save) != firstWrite;
    EXPECT_TRUE(rewritten) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "SlotsClose"));

    // The picture filter steps from 0 to 1 and is stored.
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSettings"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Settings", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "SettingsFilter"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "SettingsClose"));
    ASSERT_TRUE(WaitForResults(player, "Settings", 1)) << player.output();
    EXPECT_EQ(Results(player.output(), "Settings").back(), "true");

    // The demo cartridge keeps no boost gate: the offer says so in the host's
    // message, as does the notice.
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuBoosts"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Boosts", kGuardSeconds)) << player.output();
    int messages = 0;
    for (const char* offer : {"BoostFirst", "BoostNotice"})
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, offer));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", ++messages)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForResults(player, "Message", messages)) << player.output();
        EXPECT_EQ(Results(player.output(), "Message").back(), "#quiet");
    }
    ASSERT_NO_FATAL_FAILURE(Press(player, "BoostsClose"));
    ASSERT_TRUE(WaitForResults(player, "Boosts", 1)) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;

    std::vector<std::string> stores;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("home")))
        if (entry.path().filename() == "playerprefs") stores.push_back(entry.path().string());
    ASSERT_EQ(stores.size(), 1u) << output;
    const std::string bytes = ReadText(stores[0]);
    PlayerPrefsEntries prefs;
    std::string error;
    ASSERT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
    ASSERT_TRUE(prefs.count("PictureFilter")) << output;
    EXPECT_EQ(prefs.at("PictureFilter").integer, 1);
}

// The leaderboards against the local game services, seeded with three other
// players around the local one: the play menu's paged screen and the game
// menu's two-tab screen list the rows the services answer for the range or
// tab shown, the paged one the player's own row as well. On this host the
// friends of a scope are the local player alone; which tab asks for which
// scope is the bridge's mapping of the scope codes.
TEST_F(SaveRoad, HeadlessBothLeaderboardsListTheGameServicesRows)
{
    const std::string data = WriteSaveData();
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_TRUE(player.waitForText("RoadProbe authenticated 1", kGuardSeconds)) << player.output();
    Command("scores");
    ASSERT_TRUE(player.waitForText("RoadProbe scores seeded for ", kGuardSeconds)) << player.output();
    const std::string& seeded = player.output();
    const size_t at = seeded.find("RoadProbe scores seeded for ") + 28;
    const std::string alias = seeded.substr(at, seeded.find('\n', at) - at);
    ASSERT_FALSE(alias.empty());
    const std::string everyone = "1 L:00000000000000a1 900|2 L:00000000000000a2 700|3 " + alias + " 500|4 L:00000000000000a3 300";

    // The paged screen opens on the first range: the local player alone, as its own row too.
    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "LeaderboardsButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened LeaderboardPages", kGuardSeconds)) << player.output();
    Command("rows PageRows 1");
    ASSERT_TRUE(player.waitForText("RoadProbe rows PageRows ", kGuardSeconds)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe rows PageRows 1 " + alias + " 500\n"), std::string::npos) << player.output();
    Command("rows OwnRow 3");
    ASSERT_TRUE(player.waitForText("RoadProbe rows OwnRow 1|" + alias + "|500\n", kGuardSeconds)) << player.output();
    // The other range: every player in rank order, the own row ranked among them.
    ASSERT_NO_FATAL_FAILURE(Press(player, "RangeEveryone"));
    Command("rows PageRows 4");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe rows PageRows ", 2)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe rows PageRows " + everyone + "\n"), std::string::npos) << player.output();
    Command("rows OwnRow 3");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe rows OwnRow ", 2)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe rows OwnRow 3|" + alias + "|500\n"), std::string::npos) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "PagesClose"));
    ASSERT_TRUE(WaitForResults(player, "LeaderboardPages", 1)) << player.output();

    // The game menu's screen: the first tab, then the second.
    ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuLeaderboards"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << player.output();
    Command("rows BoardRows 4");
    ASSERT_TRUE(player.waitForText("RoadProbe rows BoardRows ", kGuardSeconds)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe rows BoardRows " + everyone + "\n"), std::string::npos) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "EveryoneTab"));
    Command("rows BoardRows 1");
    ASSERT_TRUE(player.waitForText("RoadProbe rows BoardRows 1 " + alias + " 500\n", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "BoardClose"));
    ASSERT_TRUE(WaitForResults(player, "Leaderboards", 1)) << player.output();
    Command("quit");
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The options screen's Controls row with a game controller connected: the
// control-mapping popup shows the key table's pad actions with both of their
// controls (the six-button pad's upper row hidden). A cell waits behind its
// prompt for the next control through the controller input service: the key
// the probe presses ("Key 300" to the service) becomes B's first binding and
// closes the prompt. Cancel discards the edit: opened again, B has its own.
TEST_F(SaveRoad, HeadlessTheControlsRowOpensTheControlMappingWithTheKeyTable)
{
    const std::string data = WriteSaveData();
    Command("pad 1");
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Options", kGuardSeconds)) << player.output();
    const std::string saved = "A ButtonA Action3|B ButtonB Action1|C ButtonC Action2|Start Start Command|Menu Menu RightTrigger\n";
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player.output();
    Command("rows MappingRows 5");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe rows MappingRows ", 1)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe rows MappingRows " + saved), std::string::npos) << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "PadBPrimary"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened MappingPrompt", kGuardSeconds)) << player.output();
    // The prompt's Back button is selected, but the service takes the key first.
    ASSERT_NO_FATAL_FAILURE(Press(player, "PromptBack"));
    ASSERT_TRUE(WaitForResults(player, "MappingPrompt", 1)) << player.output();
    Command("rows MappingRows 5");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe rows MappingRows ", 2)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe rows MappingRows A ButtonA Action3|B Key 300 Action1|C ButtonC"), std::string::npos) << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "MappingCancel"));
    ASSERT_TRUE(WaitForResults(player, "ControlMapping", 1)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlMapping", 2)) << player.output();
    Command("rows MappingRows 5");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe rows MappingRows ", 3)) << player.output();
    EXPECT_EQ(Count(player.output(), "RoadProbe rows MappingRows " + saved), 2) << player.output();
    Command("quit");
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The options screen's Controls row with no game controller: the touch
// pad's settings come up with the layout editor and its badges, on three
// buttons until six are chosen. The style comes from its choice's list and
// the opacity page stores its slider's value. Save stores the count, the
// style and each control's place for the in-game pad; opened again, the
// popup shows the stored six.
// Choosing three and leaving (the dialog's first answer) stores nothing;
// the back key closes it too.
TEST_F(SaveRoad, HeadlessTheControlsRowWithoutAControllerOpensTheTouchPadsSettings)
{
    const std::string data = WriteSaveData();
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Options", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlsSettings", kGuardSeconds)) << player.output();
    for (const char* line : {"await ControlsPreview", "find ThreeMark", "find SixMark", "find ControlsEditor(Clone)", "find ControlsBadges(Clone)",
                             "find ControlsButtonCount", "pref TouchButtonCount", "pref TouchButton1_X"})
        Command(line);
    ASSERT_TRUE(player.waitForText("RoadProbe pref TouchButton1_X ", kGuardSeconds)) << player.output();
    for (const char* shown : {"find ThreeMark shown", "find SixMark absent", "find ControlsEditor(Clone) shown", "find ControlsBadges(Clone) shown",
                              "find ControlsButtonCount absent", "pref TouchButtonCount -1 -1", "pref TouchButton1_X -1 -1"})
        EXPECT_NE(player.output().find(std::string("RoadProbe ") + shown + "\n"), std::string::npos) << shown << "\n" << player.output();

    // The second style from the style choice's list; the opacity one step down on its page.
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsStyle"));
    Command("await Dropdown List");
    ASSERT_TRUE(player.waitForText("RoadProbe awaited Dropdown List", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Down"));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsOpacity"));
    Command("select OpacitySlider");
    ASSERT_TRUE(player.waitForText("RoadProbe selected OpacitySlider", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Left"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "OpacitySave"));
    Command("pref TouchOpacity");
    ASSERT_TRUE(player.waitForText("RoadProbe pref TouchOpacity ", kGuardSeconds)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe pref TouchOpacity -1 0.99\n"), std::string::npos) << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsSix"));
    Command("await SixMark");
    ASSERT_TRUE(player.waitForText("RoadProbe awaited SixMark", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsSave"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 1)) << player.output();
    for (const char* line : {"pref TouchButtonCount", "pref TouchControlStyle", "pref TouchButton1_X", "find ControlsEditor(Clone)"}) Command(line);
    ASSERT_TRUE(WaitForCount(player, "RoadProbe find ControlsEditor(Clone) ", 2)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe pref TouchButtonCount 6 "), std::string::npos) << player.output();
    EXPECT_NE(player.output().find("RoadProbe pref TouchControlStyle 1 "), std::string::npos) << player.output();
    EXPECT_EQ(Count(player.output(), "RoadProbe pref TouchButton1_X -1 -1\n"), 1) << "the control's place is stored\n" << player.output();
    EXPECT_NE(player.output().find("RoadProbe find ControlsEditor(Clone) absent"), std::string::npos) << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlsSettings", 2)) << player.output();
    Command("await SixMark");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe awaited SixMark", 2)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsThree"));
    Command("await ThreeMark");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe awaited ThreeMark", 1)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsLeave"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 2)) << player.output();
    Command("pref TouchButtonCount");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe pref TouchButtonCount ", 3)) << player.output();
    EXPECT_EQ(Count(player.output(), "RoadProbe pref TouchButtonCount 6 "), 2) << "leaving stores nothing\n" << player.output();

    // The back key closes the popup and takes the editor and badges with it.
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlsSettings", 3)) << player.output();
    Command("await ControlsPreview");
    ASSERT_TRUE(WaitForCount(player, "RoadProbe awaited ControlsPreview", 2)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 3)) << player.output();
    for (const char* line : {"find ControlsEditor(Clone)", "find ControlsBadges(Clone)"}) Command(line);
    ASSERT_TRUE(WaitForCount(player, "RoadProbe find ControlsBadges(Clone) ", 2)) << player.output();
    EXPECT_EQ(Count(player.output(), "RoadProbe find ControlsEditor(Clone) absent"), 2) << player.output();
    EXPECT_NE(player.output().find("RoadProbe find ControlsBadges(Clone) absent"), std::string::npos) << player.output();
    Command("quit");
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// Link play from the menus: the play menu's Link button opens the mode popup
// in local mode (online extras hidden); Join opens the lobby with an empty
// code, its join panel shown and its connect button off until a code is
// typed; Back closes it. The game menu's Online entry opens the online lobby
// popup in online mode, its online extras shown. Host is left alone: it
// would listen on the device's own address. Without a local network address
// the play menu shows a notice instead.
TEST_F(SaveRoad, HeadlessThePlayMenusLinkButtonAndTheGameMenusOnlineEntryOpenTheLobbies)
{
    const std::string data = WriteSaveData();
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    Command("address");
    ASSERT_TRUE(player.waitForText("RoadProbe address ", kGuardSeconds)) << player.output();
    const size_t at = player.output().find("RoadProbe address ") + 18;
    const std::string address = player.output().substr(at, player.output().find('\n', at) - at);
    if (address.empty() || address == "0.0.0.0")
    {
        Command("quit");
        player.wait(kGuardSeconds);
        GTEST_SKIP() << "this machine has no local network address";
    }

    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "LinkButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened PlayModes", kGuardSeconds)) << player.output();
    Command("lobby PlayModes(Clone)");
    ASSERT_TRUE(player.waitForText("RoadProbe lobby PlayModes(Clone) local 1 extras hidden\n", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ModesJoin"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened ModesLinkLobby", kGuardSeconds)) << player.output();
    Command("lobby ModesLinkLobby(Clone)");
    ASSERT_TRUE(player.waitForText("RoadProbe lobby ModesLinkLobby(Clone) ", kGuardSeconds)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe lobby ModesLinkLobby(Clone) phase 0 local 1 code [] join shown connect off label ["), std::string::npos)
        << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ModesBack"));
    ASSERT_TRUE(WaitForResults(player, "ModesLinkLobby", 1)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ModesClose"));
    ASSERT_TRUE(WaitForResults(player, "PlayModes", 1)) << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuOnline"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened OnlineLobby", kGuardSeconds)) << player.output();
    Command("lobby OnlineLobby(Clone)");
    ASSERT_TRUE(player.waitForText("RoadProbe lobby OnlineLobby(Clone) ", kGuardSeconds)) << player.output();
    EXPECT_NE(player.output().find("RoadProbe lobby OnlineLobby(Clone) local 0 extras shown\n"), std::string::npos) << player.output();
    Command("quit");
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// Quick play pressed as soon as the play menu shows, while the title still
// fades in from the boot scene: the fade to the loading scene runs to its end
// (the ending fade-in had taken the shared fade canvas, and the new fade with
// it, down). The commands are there before the player starts, so each acts
// on the frame its object appears.
TEST_F(SaveRoad, HeadlessQuickPlayPressedAsThePlayMenuShowsReachesTheGame)
{
    const std::string data = WriteSaveData();
    for (const char* line : {"select PlayButton", "press Return", "await QuickPlay", "press Return"}) Command(line);
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe awaited QuickPlay", kGuardSeconds)) << player.output();
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    EXPECT_LT(FrameOf(player.output(), "scene Loading"), kFrameBudget) << player.output();
}

// The key table the game plays with: the pad's Start reads the defaults
// again as the game scene loads, and all eight entries are there in play.
TEST_F(SaveRoad, HeadlessTheGamePlaysWithTheKeyTablesEightDefaultEntries)
{
    const std::string data = WriteSaveData();
    for (const char* line : {"select PlayButton", "press Return", "await QuickPlay", "press Return"}) Command(line);
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    Command("keys");
    ASSERT_TRUE(player.waitForText("RoadProbe keys ", kGuardSeconds)) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    EXPECT_NE(player.output().find("RoadProbe keys 8\n"), std::string::npos) << player.output();
}

// The menus by keys alone, through the input kit's module and the menu
// bindings: Return on the title's first button opens the play menu; the
// right arrow moves from quick play to the language button (below and to its
// right, nearer than continue) and Return opens the language screen; Escape
// goes back from it. Only the probe's first selection is made for it.
TEST_F(SaveRoad, HeadlessTheMenusFollowTheArrowReturnAndEscapeKeys)
{
    const std::string data = WriteSaveData();
    for (const char* line : {"await PlayButton", "module", "press Return", "select QuickPlay", "press Right", "press Return"}) Command(line);
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_TRUE(player.waitForText("RoadProbe module UIInputModule", kGuardSeconds)) << player.output();
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Language(Clone)", kGuardSeconds)) << player.output();
    Command("press Escape");
    ASSERT_TRUE(player.waitForText("RoadProbe popup closed Language(Clone)", kGuardSeconds)) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    const std::string output = player.output();
    EXPECT_EQ(output.find("RoadProbe scene Loading"), std::string::npos) << "quick play was not chosen\n" << output;
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

TEST_F(SaveRoad, HeadlessTheGameMenuSavesTheFirstSlotAndTheTitlesContinueLoadsIt)
{
    const std::string data = WriteSaveData();
    testsupport::Process player(VR_ROAD_PROBE_PLAYER,
                                {"--data", data, "--headless", "--size", "640x480", "--frames", "100000", "--frame-time", "0.0166666"},
                                folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    ASSERT_NO_FATAL_FAILURE(SaveAndContinue(player));
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    ExpectTheSavedGame(player.output());
}

TEST_F(SaveRoad, InAWindowTheGameMenuSavesTheFirstSlotAndTheTitlesContinueLoadsIt)
{
    session = std::make_unique<testsupport::XvfbSession>("640x480x24", folder.path("xvfb.txt"));
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::string data = WriteSaveData();
    testsupport::Process player(VR_ROAD_PROBE_PLAYER, {"--data", data, "--size", "640x480", "--frames", "100000"}, folder.path("player.txt"));
    ASSERT_TRUE(player.started()) << player.startError();
    std::string error;
    ASSERT_TRUE(session->focusWindowOf(player, error)) << error;
    ASSERT_NO_FATAL_FAILURE(SaveAndContinue(player));
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    ExpectTheSavedGame(player.output());
}
} // namespace road_tests
} // namespace
