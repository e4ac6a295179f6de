// The app's road in the real player on its own data (AppData/): boot, title,
// the play menu's quick play, loading and the game, headless and in a window
// under Xvfb, driven only by a person's input: keys, the mouse and a game
// controller through the player's input script (lines the test appends while
// the player runs), or typed and clicked into the window with xdotool. The
// road probe only watches: it reports the scenes, the driver's state, the pad
// word, the selected control, the popups and where a named control is on the
// window. Waits are bounded waits on printed lines.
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
bool AddProbe(std::string& text, const std::string& extra, std::string& missing)
{
    const std::string probe = std::string("object 190 GameObject\n  m_Name RoadProbe\n  m_IsActive true\n  m_Component @191\n  m_Component @192\n"
                                          "object 191 Transform\nobject 192 ScriptBehaviour\n  m_Enabled true\n"
                                          "  m_Script @globalgamemanagers.assets:90\n  pixelPerfect true\n") + extra;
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

// How a test's person works the menus: the keyboard (arrows to the control,
// Return), the mouse (a click on it) or a game controller (the d-pad, the
// south button).
enum class Device
{
    Keys,
    Mouse,
    Controller,
};

const char* DeviceName(Device d) { return d == Device::Keys ? "keys" : d == Device::Mouse ? "mouse" : "controller"; }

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

    void SetUp() override
    {
        // The player keeps its preferences and saves below the home folder.
        environment.SetHome(folder.path("home"));
        std::ofstream(input) << "# the test types here while the player runs\n";
    }

    std::string WriteData(const std::string& extra = "")
    {
        std::string text = ReadText(VR_APP_PLAYER_DESCRIPTION), missing, error;
        EXPECT_TRUE(AddProbe(text, "  commandPath " + commands + "\n  pausedBufferPath " + paused + "\n" + extra, missing))
            << "the app's player data changed: no " << missing;
        PlayerDataDescription description;
        EXPECT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.path("Data"), error)) << error;
        return folder.path("Data");
    }

    // The headless player on the data, reading the person's input as the test types it.
    std::unique_ptr<testsupport::Process> Start(const std::string& data, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"--data", data, "--size", "640x480", "--frames", "100000", "--input", input};
        if (!session) args.insert(args.end(), {"--headless", "--frame-time", "0.0166666"});
        args.insert(args.end(), more.begin(), more.end());
        auto player = std::make_unique<testsupport::Process>(VR_ROAD_PROBE_PLAYER, args, folder.path("player.txt"));
        EXPECT_TRUE(player->started()) << player->startError();
        if (session)
        {
            std::string error;
            EXPECT_TRUE(session->focusWindowOf(*player, error)) << error;
        }
        return player;
    }

    // Whole lines end with '.': the probe acts only on lines written in full.
    void Command(const std::string& line) { std::ofstream(commands, std::ios::app) << line << ".\n"; }
    // A line of the person's input, due at once.
    void Type(const std::string& action) { std::ofstream(input, std::ios::app) << "+0 " << action << "\n"; }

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

    // The last line that starts with `prefix`, without it; empty when none.
    static std::string Last(const std::string& output, const std::string& prefix)
    {
        std::string found;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) found = line.substr(prefix.size());
        return found;
    }

    // Frames pass: the probe answers one sync a frame.
    void Sync(testsupport::Process& player, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            Command("sync");
            ASSERT_TRUE(WaitForCount(player, "RoadProbe sync ", ++syncs)) << player.output();
        }
    }

    // A key (the keyboard's name) as the device in use gives it: typed into
    // the window, or played in through the input script; a controller gives
    // its own for the arrows, Return and Escape.
    void Key(const std::string& name)
    {
        if (session)
        {
            ASSERT_TRUE(session->key(name));
            return;
        }
        static const std::map<std::string, std::string> pad = {
            {"Up", "dpup"}, {"Down", "dpdown"}, {"Left", "dpleft"}, {"Right", "dpright"}, {"Return", "a"}, {"Escape", "b"}};
        if (device == Device::Controller && pad.count(name))
            Type("button " + pad.at(name));
        else
            Type("key " + name);
    }

    // The named control pressed as the device in use presses it, once it
    // shows and its popup has settled: clicked at the point the probe
    // reports, or reached with the arrows (the selection the probe reports)
    // and pressed with Return.
    void Press(testsupport::Process& player, const std::string& control)
    {
        // A toast over the screen is dismissed first, as a person would.
        const std::string said = player.output();
        const int toasts = Count(said, "RoadProbe popup opened Toast(Clone)");
        if (control != "ToastButton" && toasts > Count(said, "RoadProbe popup closed Toast(Clone)"))
        {
            ASSERT_NO_FATAL_FAILURE(Press(player, "ToastButton"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Toast(Clone)", toasts)) << player.output();
        }
        Command("where " + control);
        ASSERT_TRUE(WaitForCount(player, "RoadProbe at " + control + " ", ++wheres[control])) << player.output();
        if (device == Device::Mouse)
        {
            int x = 0, y = 0;
            ASSERT_EQ(std::sscanf(Last(player.output(), "RoadProbe at " + control + " ").c_str(), "%d %d", &x, &y), 2);
            if (session)
                ASSERT_TRUE(session->click(x, y));
            else
                Type("click " + std::to_string(x) + " " + std::to_string(y));
            return;
        }
        ASSERT_NO_FATAL_FAILURE(FocusByKeys(player, control));
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
    }

    // Arrows until the control is selected: down, right, up and left in
    // turn, a few presses each, as a person searching a menu does.
    void FocusByKeys(testsupport::Process& player, const std::string& control)
    {
        static const char* const kDirections[] = {"Down", "Right", "Up", "Left"};
        for (int i = 0; i < 40; ++i)
        {
            if (Last(player.output(), "RoadProbe focus ") == control) return;
            ASSERT_NO_FATAL_FAILURE(Key(kDirections[(i / 10) % 4]));
            ASSERT_NO_FATAL_FAILURE(Sync(player, 3));
        }
        FAIL() << control << " was never selected\n" << player.output();
    }

    // A picture of what the window shows now.
    std::string Picture(testsupport::Process& player, const std::string& name)
    {
        const std::string path = folder.path(name);
        Type("png " + path);
        for (int i = 0; i < int(kGuardSeconds * 20) && access(path.c_str(), R_OK) != 0; ++i) usleep(50000);
        Sync(player, 2); // written whole
        return path;
    }

    void Quit(testsupport::Process& player)
    {
        if (session)
            player.signal(SIGINT);
        else
            Type("quit");
        EXPECT_EQ(player.wait(kGuardSeconds), 0) << player.output();
    }

    static void ExpectNoFault(const std::string& output)
    {
        for (const char* fault : {"is corrupted", "is missing", "refused", "Script error", "Exception"})
            EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
    }

    // The road in order, the running driver within the budget.
    void ExpectTheRoad(const std::string& output)
    {
        const int title = FrameOf(output, "scene Title"), loading = FrameOf(output, "scene Loading"), game = FrameOf(output, "scene Game"),
                  running = FrameOf(output, "driver state 2");
        EXPECT_EQ(FrameOf(output, "scene Boot"), 1) << output;
        EXPECT_GT(title, 1) << output;
        EXPECT_GT(loading, title) << output;
        EXPECT_GT(game, loading) << output;
        EXPECT_GT(running, game) << output;
        ExpectNoFault(output);
    }

    // Past the pause menu's one-time hint: its button answers after a short wait.
    void CloseTheHint(testsupport::Process& player)
    {
        Command("find HintPanel");
        ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        for (int i = 0; i < 200 && Last(player.output(), "RoadProbe find HintPanel ") == "shown"; ++i)
        {
            ASSERT_NO_FATAL_FAILURE(Press(player, "HintClose"));
            ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
            Command("find HintPanel");
            ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        }
    }

    // The title, then quick play from the play menu, the game running.
    void ToTheGame(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
        ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    }

    testsupport::TempFolder folder{"app-road"};
    testsupport::ScopedEnvironment environment;
    std::unique_ptr<testsupport::XvfbSession> session;
    Device device = Device::Mouse;
    std::map<std::string, int> wheres;
    int syncs = 0;
    std::string commands = folder.path("commands.txt"), input = folder.path("input.txt"), paused = folder.path("paused.rgb");
};

// The game's picture: the emulator's frame scaled 2x point filtered, from row
// 16 down: every pixel pair of a row and every row pair are alike.
void ExpectTwiceScaled(const std::string& png)
{
    testsupport::Picture shown;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
    ASSERT_EQ(shown.width, unsigned(kWidth));
    ASSERT_EQ(shown.height, unsigned(kHeight));
    int unlike = 0, lit = 0;
    auto at = [&](int x, int y) { return &shown.rgb[size_t(y * kWidth + x) * 3]; };
    for (int y = kPictureTop; y + 1 < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2)
        {
            const uint8_t* p = at(x, y);
            lit += p[0] + p[1] + p[2] > 0;
            for (const uint8_t* q : {at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)}) unlike += q[0] != p[0] || q[1] != p[1] || q[2] != p[2];
        }
    EXPECT_EQ(unlike, 0) << "pixels unlike their 2 x 2 block's first";
    EXPECT_GT(lit, kWidth * (kHeight - kPictureTop) / 8) << "the game's picture shows";
}

// Title to the running game, once by each device: the game runs (its frame
// counter moves: two pictures a second apart differ), held Right reaches the
// cartridge's pad word, and the picture is the emulator's frame scaled twice.
TEST_F(Road, HeadlessEachDeviceReachesTheRunningGameAndItsPad)
{
    const std::string data = WriteData();
    for (Device d : {Device::Keys, Device::Mouse, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        device = d;
        wheres.clear();
        syncs = 0;
        std::remove(commands.c_str());
        std::ofstream(input) << (d == Device::Controller ? "1 connect\n" : "# typed as the test runs\n");
        auto player = Start(data);
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        const std::string first = Picture(*player, std::string("game-a-") + DeviceName(d) + ".png");
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 60));
        const std::string second = Picture(*player, std::string("game-b-") + DeviceName(d) + ".png");
        EXPECT_NE(ReadText(first), ReadText(second)) << "the game's frame counter stood still";
        ASSERT_NO_FATAL_FAILURE(ExpectTwiceScaled(second));
        Type(d == Device::Controller ? "buttondown dpright" : "keydown Right");
        EXPECT_TRUE(WaitForWord(*player, kRightBit, kRightBit)) << player->output();
        Type(d == Device::Controller ? "buttonup dpright" : "keyup Right");
        EXPECT_TRUE(WaitForWord(*player, kRightBit, 0)) << player->output();
        Quit(*player);
        ExpectTheRoad(player->output());
    }
}

// Pause and resume, once by each device: back (Escape, or the controller's
// Back) opens the pause menu with its hint over it; the hint closes (also
// with play paused); back on the pause menu, or its Resume button, resumes.
TEST_F(Road, HeadlessEachDevicePausesAndResumes)
{
    const std::string data = WriteData();
    for (Device d : {Device::Keys, Device::Mouse, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        device = d;
        wheres.clear();
        syncs = 0;
        std::remove(commands.c_str());
        std::ofstream(input) << (d == Device::Controller ? "1 connect\n" : "# typed as the test runs\n");
        auto player = Start(data);
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        Type(d == Device::Controller ? "button back" : "key Escape");
        ASSERT_TRUE(player->waitForText("RoadProbe driver state 3", kGuardSeconds)) << player->output();
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened GameMenu(Clone)", kGuardSeconds)) << player->output();
        // The menu's one-time hint (the first time only): its button answers once its short wait is over.
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(*player));
        ASSERT_EQ(Last(player->output(), "RoadProbe find HintPanel "), "absent") << player->output();
        // A second back press within a fifth of a second is taken for the first one's bounce.
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
        if (d == Device::Mouse)
            ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuResume"));
        else
            Type(d == Device::Controller ? "button b" : "key Escape");
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", 2)) << player->output();
        Quit(*player);
        ExpectNoFault(player->output());
    }
}

// The play menu's Language button opens the language screen, one item per
// game language; choosing another language changes the interface's texts at
// once (the options screen's switches read in it) and keeps it for the next
// start.
TEST_F(Road, HeadlessAnotherLanguageChangesTheTextsAndStays)
{
    device = Device::Keys;
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    Command("where Sound");
    Command("text Sound");
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe text Sound ", 1)) << player->output();
    const std::string english = Last(player->output(), "RoadProbe text Sound ");
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "LanguageButton"));
    ASSERT_TRUE(player->waitForText("RoadProbe language screen items " + std::to_string(Kavrim::kGameLanguageCount) + " selected", kGuardSeconds))
        << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Item(Clone)"));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "Confirm"));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogFirst"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed Language(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    Command("where Sound");
    Command("text Sound");
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe text Sound ", 2)) << player->output();
    const std::string chosen = Last(player->output(), "RoadProbe text Sound ");
    EXPECT_NE(chosen, english) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());

    // The next start speaks the chosen language.
    wheres.clear();
    syncs = 0;
    std::remove(commands.c_str());
    std::ofstream(input) << "# again\n";
    auto again = Start(data);
    ASSERT_TRUE(again->waitForText("RoadProbe scene Title", kGuardSeconds)) << again->output();
    ASSERT_NO_FATAL_FAILURE(Press(*again, "OptionsButton"));
    Command("where Sound");
    Command("text Sound");
    ASSERT_TRUE(WaitForCount(*again, "RoadProbe text Sound ", 1)) << again->output();
    EXPECT_EQ(Last(again->output(), "RoadProbe text Sound "), chosen) << again->output();
    Quit(*again);
}

// A paced run through the road: the game's sound reaches the mix.
TEST_F(Road, APacedRunsGameSoundIsNotSilent)
{
    const std::string data = WriteData();
    const std::string wave = folder.path("mix.wav");
    const std::string conf = folder.path("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wave << "\n";
    // The player's OpenAL output picks its backend from the environment it inherits.
    environment.Set("ALSOFT_CONF", conf);
    environment.Set("ALSOFT_DRIVERS", "wave");
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 90));
    Quit(*player);
    testsupport::Wav mix;
    std::string error;
    ASSERT_TRUE(testsupport::readWav(wave, mix, error)) << error << "\n" << player->output();
    ASSERT_GT(mix.frames(), size_t(mix.rate)) << "at least a second of the run";
    EXPECT_GT(testsupport::rootMeanSquare(mix.channelSamples(0, mix.frames() - size_t(mix.rate), size_t(mix.rate))), 100.0);
}

// The hints' overlay from the boot scene on, in the real player: a first
// start stores hint 3 as seen (it never shows) and no other hint.
TEST_F(Road, HeadlessAFirstStartStoresOnlyHintThreeAsSeen)
{
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    Quit(*player);
    ExpectTheRoad(player->output());
    std::vector<std::string> stores;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path("home")))
        if (entry.path().filename() == "playerprefs") stores.push_back(entry.path().string());
    ASSERT_EQ(stores.size(), 1u) << player->output();
    const std::string bytes = ReadText(stores[0]);
    PlayerPrefsEntries prefs;
    std::string error;
    ASSERT_TRUE(ParsePlayerPrefs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), prefs, &error)) << error;
    ASSERT_TRUE(prefs.count("HintSeen3"));
    EXPECT_EQ(prefs.at("HintSeen3").integer, 1);
    for (const char* unseen : {"HintSeen0", "HintSeen1", "HintSeen2"})
        EXPECT_FALSE(prefs.count(unseen) && prefs.at(unseen).integer != 0) << unseen;
}

// scripts/run without a display runs the app headless with its shipped input
// (quick play) and leaves the game's picture in the build folder (on the
// tests' copy of the app's data, whose web services are on loopback).
TEST_F(Road, ScriptsRunWithoutADisplayRunsTheAppHeadlessAndWritesTheGamesPicture)
{
    const std::string png = std::string(VR_BINARY_DIR) + "/app.png";
    std::remove(png.c_str());
    PlayerDataDescription description;
    std::string error;
    ASSERT_TRUE(ParsePlayerDataDescription(ReadText(VR_APP_PLAYER_DESCRIPTION), description, error)) << error;
    ASSERT_TRUE(WritePlayerData(description, folder.path("AppData"), error)) << error;
    environment.Set("BUILD_DIR", VR_BINARY_DIR);
    environment.Set("VR_RUN_DATA", folder.path("AppData"));
    environment.Set("VR_RUN_NO_BUILD", "1");
    environment.Unset("DISPLAY");
    environment.Unset("WAYLAND_DISPLAY");
    const testsupport::RunResult run = testsupport::runProgram("/bin/bash", {std::string(VR_SOURCE_DIR) + "/scripts/run"}, int(kGuardSeconds));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // The demo cartridge's blue screen, not the title's dark one.
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::readPng(png, picture, error)) << error;
    ASSERT_EQ(picture.width, unsigned(kWidth));
    int blue = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) blue += picture.rgb[i + 2] > 150 && picture.rgb[i] < 100;
    EXPECT_GT(blue, kWidth * kHeight / 3) << "pixels of the game's blue";
}

// The same road in a real window: Xvfb's display, the keys typed into the
// player's window (xdotool), then Right held.
class RoadInAWindow : public Road
{
protected:
    void SetUp() override
    {
        Road::SetUp();
        session = std::make_unique<testsupport::XvfbSession>("640x480x24", folder.path("xvfb.txt"));
        device = Device::Keys;
    }
};

TEST_F(RoadInAWindow, KeysTypedIntoTheWindowReachTheRunningGameAndItsPadWord)
{
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_EQ(session->xdotool({"keydown", "Right"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(*player, kRightBit, kRightBit)) << player->output();
    ASSERT_EQ(session->xdotool({"keyup", "Right"}).exitCode, 0);
    EXPECT_TRUE(WaitForWord(*player, kRightBit, 0)) << player->output();
    // Pause and resume by the keys.
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(player->waitForText("RoadProbe driver state 3", kGuardSeconds)) << player->output();
    Quit(*player);
    ExpectTheRoad(player->output());
}

// The save road: the game menu saves into the first slot, the title's
// continue loads it. The player is online and signed in (the probe says so
// for it). The probe prints the console state's hash at every frame the
// runner reaches and writes the picture each time the game pauses: the
// picture under the menu is the one the save keeps.
class SaveRoad : public Road
{
protected:
    std::string WriteSaveData() { return WriteData("  signedIn true\n"); }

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
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        // Some frames in, so that the saved game is not the cartridge's first picture.
        ASSERT_TRUE(player.waitForText("RoadProbe state game 1 frame 120 ", kGuardSeconds)) << player.output();

        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_TRUE(player.waitForText("RoadProbe paused buffer written", kGuardSeconds)) << player.output();
        ASSERT_TRUE(std::filesystem::copy_file(paused, savedPicture));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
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
        ExpectNoFault(output);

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

    std::string savedPicture = folder.path("saved.rgb"), thumbnail;
};

// The game menu's popups in the player: saving over a filled slot asks
// first (the host's dialog), the settings store the picture filter, the
// boost offers answer with the host's message; the probe prints each
// popup's name as it opens and the result it closes with. The link signal
// and the menu's match countdown are hidden away from online play.
TEST_F(SaveRoad, HeadlessTheGameMenusPopupsOpenAndAnswer)
{
    const std::string data = WriteSaveData();
    auto started = Start(data);
    testsupport::Process& player = *started;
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
    Quit(player);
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
    auto started = Start(data);
    testsupport::Process& player = *started;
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
    Quit(player);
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
    // A game controller is plugged in from the first frame.
    std::ofstream(input, std::ios::app) << "1 connect\n";
    auto started = Start(data);
    testsupport::Process& player = *started;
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
    Quit(player);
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
    auto started = Start(data);
    testsupport::Process& player = *started;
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
    // The slider's handle: a click selects it, the left arrow steps it down.
    ASSERT_NO_FATAL_FAILURE(Press(player, "OpacitySlider"));
    ASSERT_TRUE(player.waitForText("RoadProbe focus OpacitySlider", kGuardSeconds)) << player.output();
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
    Quit(player);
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
    auto started = Start(data);
    testsupport::Process& player = *started;
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    Command("address");
    ASSERT_TRUE(player.waitForText("RoadProbe address ", kGuardSeconds)) << player.output();
    const size_t at = player.output().find("RoadProbe address ") + 18;
    const std::string address = player.output().substr(at, player.output().find('\n', at) - at);
    if (address.empty() || address == "0.0.0.0")
    {
        Type("quit");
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
    Quit(player);
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The key table the game plays with: the pad's Start reads the defaults
// again as the game scene loads, and all eight entries are there in play.
TEST_F(SaveRoad, HeadlessTheGamePlaysWithTheKeyTablesEightDefaultEntries)
{
    const std::string data = WriteSaveData();
    auto started = Start(data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    Command("keys");
    ASSERT_TRUE(player.waitForText("RoadProbe keys ", kGuardSeconds)) << player.output();
    Quit(player);
    EXPECT_NE(player.output().find("RoadProbe keys 8\n"), std::string::npos) << player.output();
}

// The save road by the keyboard alone, then by the mouse in a window.
TEST_F(SaveRoad, HeadlessByKeysTheGameMenuSavesTheFirstSlotAndTheTitlesContinueLoadsIt)
{
    device = Device::Keys;
    const std::string data = WriteSaveData();
    auto started = Start(data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(SaveAndContinue(player));
    Quit(player);
    ExpectTheSavedGame(player.output());
}

TEST_F(SaveRoad, InAWindowTheGameMenuSavesTheFirstSlotAndTheTitlesContinueLoadsIt)
{
    session = std::make_unique<testsupport::XvfbSession>("640x480x24", folder.path("xvfb.txt"));
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::string data = WriteSaveData();
    auto started = Start(data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(SaveAndContinue(player));
    Quit(player);
    ExpectTheSavedGame(player.output());
}
} // namespace road_tests
} // namespace
