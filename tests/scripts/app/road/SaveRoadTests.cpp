// The save road and the menus' popups, screens and lobbies on it, headless
// and in a window.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <ctime>
#include <regex>
#include <thread>

#include <httplib.h>

#include "tests/scripts/app/road/RoadFixture.h"

namespace
{
namespace road_tests
{
// The roads a person takes by the keyboard, the mouse and a game controller alike.
class SaveRoadBy : public SaveRoad, public ::testing::WithParamInterface<Device>
{
protected:
    void SetUp() override
    {
        SaveRoad::SetUp();
        device = GetParam();
    }
};
INSTANTIATE_TEST_SUITE_P(Devices, SaveRoadBy, ::testing::Values(Device::Keys, Device::Mouse, Device::Controller),
                         DeviceParamName);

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
    ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(player));
    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
    // Away from online play the link signal keeps its icon hidden.
    EXPECT_EQ(Ask(player, "find LinkSignal"), "shown") << player.output();
    ASSERT_EQ(Ask(player, "find LinkSignalIcon"), "absent") << player.output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    // The menu of a game on this device: its boosts, no match countdown.
    ASSERT_NO_FATAL_FAILURE(Await(player, "MenuBoosts"));
    ASSERT_EQ(Ask(player, "find Countdown"), "absent") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    const std::string save = DataFolder(player.output()) + "/Saves/0.sav";
    ASSERT_TRUE(WaitForFile(save)) << player.output();
    const auto firstWrite = std::filesystem::last_write_time(save);
    ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));

    // The slot is filled now: the second save asks, and yes writes it again.
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
    // The first start's ads wait for later: yes replaces the save, no ad comes.
    EXPECT_EQ(ShownText(player, "DialogSecond"), "[Replace]") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
    ASSERT_TRUE(WaitForResults(player, "Dialog", 1)) << player.output();
    EXPECT_EQ(Results(player.output(), "Dialog").back(), "#quiet|second");
    EXPECT_TRUE(testsupport::waitForFiles({save}, [&] { return std::filesystem::last_write_time(save) != firstWrite; }, kGuardSeconds))
        << player.output();
    ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));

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
    // The two saves' messages came before.
    int messages = Count(player.output(), "RoadProbe popup opened Message");
    size_t results = Results(player.output(), "Message").size();
    for (const auto& [offer, says] : {std::pair{"BoostFirst", "Try again later in play."}, std::pair{"BoostNotice", "a little help"}})
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, offer));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", ++messages)) << player.output();
        EXPECT_NE(ShownText(player, "Message(Clone)").find(says), std::string::npos) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForResults(player, "Message", ++results)) << player.output();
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
// friends of a scope are the local player alone: both screens' Friends show
// that one row, both screens' Everyone every player.
TEST_P(SaveRoadBy, HeadlessBothLeaderboardsListTheGameServicesRows)
{
    const std::string data = WriteSaveData();
    auto started = StartBy(device, data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(player));
    const std::string seeded = Ask(player, "scores"), said = "seeded for ";
    ASSERT_EQ(seeded.rfind(said, 0), 0u) << seeded << "\n" << player.output();
    const std::string alias = seeded.substr(said.size());
    // The local player's row carries the name chosen on the sign-in sheet.
    ASSERT_EQ(alias, playerName);
    const std::string everyone = "1 L:00000000000000a1 900|2 L:00000000000000a2 700|3 " + alias + " 500|4 L:00000000000000a3 300";

    // The paged screen opens on the first range: the local player alone, as its own row too.
    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "LeaderboardsButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened LeaderboardPages", kGuardSeconds)) << player.output();
    EXPECT_EQ(Ask(player, "rows PageRows 1"), "1 " + alias + " 500") << player.output();
    ASSERT_EQ(Ask(player, "rows OwnRow 3"), "1|" + alias + "|500") << player.output();
    // The other range: every player in rank order, the own row ranked among them.
    ASSERT_NO_FATAL_FAILURE(Press(player, "RangeEveryone"));
    EXPECT_EQ(Ask(player, "rows PageRows 4"), everyone) << player.output();
    EXPECT_EQ(Ask(player, "rows OwnRow 3"), "3|" + alias + "|500") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "PagesClose"));
    ASSERT_TRUE(WaitForResults(player, "LeaderboardPages", 1)) << player.output();

    // The game menu's screen: Friends first (the local player alone, as on
    // the paged screen's first range), then Everyone.
    ASSERT_NO_FATAL_FAILURE(QuickPlay(player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuLeaderboards"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << player.output();
    ASSERT_EQ(Ask(player, "rows BoardRows 1"), "1 " + alias + " 500") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "EveryoneTab"));
    ASSERT_EQ(Ask(player, "rows BoardRows 4"), everyone) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "BoardClose"));
    ASSERT_TRUE(WaitForResults(player, "Leaderboards", 1)) << player.output();
    Quit(player);
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The options screen's Controls row once a controller has played: the
// control-mapping popup shows the key table's pad actions with both of their
// controls (the six-button pad's upper row hidden). A cell waits behind its
// prompt for the next control through the controller input service: the
// button pressed next becomes B's first binding and closes the prompt.
// Cancel discards the edit: opened again, B has its own.
// A person on a controller finds the pad's three or six buttons where the
// controller's keys are: Options, Controls, the mapping's pad button, each
// press the other count, kept for the games to come.
TEST_F(SaveRoad, HeadlessAControllerChoosesThePadsSixButtonsInTheControls)
{
    auto player = StartBy(Device::Controller, WriteSaveData());
    // Once a game has taken the controller as its pad, Controls is the controller's mapping.
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(*player));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe scene Title", 2)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Controls"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened ControlMapping(Clone)", kGuardSeconds)) << player->output();
    EXPECT_EQ(ShownText(*player, "MappingPadButtons"), "[3 buttons]") << player->output();
    for (const auto& [label, stored] : {std::pair{"[6 buttons]", 6}, std::pair{"[3 buttons]", 3}, std::pair{"[6 buttons]", 6}})
    {
        SCOPED_TRACE(label);
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MappingPadButtons"));
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) shown = ShownText(*player, "MappingPadButtons") == label;
        EXPECT_TRUE(shown) << player->output();
        EXPECT_EQ(Pref(*player, "TouchButtonCount"), std::to_string(stored)) << player->output();
    }
    Quit(*player);
    ExpectNoFault(player->output());
}

// The contrast of a text on its cell, read off a picture: the cell's own
// colour is the one most of it shows, the text's the one that differs from it
// most; the ratio is the two colours' relative luminances' (plus 0.05 each).
double CellContrast(const testsupport::Picture& shown, int cx, int cy, int halfWidth, int halfHeight)
{
    auto linear = [](uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](const uint8_t* p) { return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]); };
    std::map<uint32_t, int> counts;
    const uint8_t* cell = nullptr;
    int most = 0;
    for (int y = cy - halfHeight; y <= cy + halfHeight; ++y)
        for (int x = cx - halfWidth; x <= cx + halfWidth; ++x)
        {
            const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
            if (int& n = counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]]; ++n > most) most = n, cell = p;
        }
    double best = 1;
    const double own = luminance(cell);
    for (int y = cy - halfHeight; y <= cy + halfHeight; ++y)
        for (int x = cx - halfWidth; x <= cx + halfWidth; ++x)
        {
            const double other = luminance(&shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3]);
            best = std::max(best, (std::max(own, other) + 0.05) / (std::min(own, other) + 0.05));
        }
    return best;
}

// The options screen's Controls row with a controller plugged in, worked by
// the keys: the control-mapping popup shows the key table's pad actions with
// both of their controls (the six-button pad's upper row hidden), said as a
// person knows them (the key in the first column, the controller's button in
// the second) and readable on their cells, at least 4.5:1, in its picture.
// A cell waits behind its prompt for the next control: the key pressed next
// becomes B's first binding and closes the prompt. Cancel discards the edit:
// opened again, B has its own.
TEST_F(SaveRoad, HeadlessTheControlsRowOpensTheControlMappingWithTheKeyTable)
{
    const std::string data = WriteSaveData();
    // A game played by the keys first, a controller plugged in, then the
    // pause menu goes back to the title.
    auto started = Restart(data, "1 connect\n");
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    ASSERT_NO_FATAL_FAILURE(Pause());
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 3", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Options", kGuardSeconds)) << player.output();
    const std::string saved = "A A key X button|B S key A button|C D key B button|Start Return Start|Menu M key Right trigger";
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player.output();
    EXPECT_EQ(Ask(player, "rows MappingRows 5"), saved) << player.output();
    ASSERT_NO_FATAL_FAILURE(Sync(player, 40));
    testsupport::Picture shown;
    std::string error;
    const std::string png = Picture(player, "mapping.png");
    ASSERT_TRUE(testsupport::readPng(png, shown, error)) << error;
    for (const char* row : {"PadA", "PadB", "PadC", "PadStart", "PadMenu"})
        for (const char* column : {"Primary", "Secondary"})
        {
            const std::string cell = std::string(row) + column;
            int x = 0, y = 0;
            ASSERT_NO_FATAL_FAILURE(Where(player, cell, x, y));
            EXPECT_GE(CellContrast(shown, x, y, Px(50), Px(8)), 4.5) << cell << " in " << png;
        }

    ASSERT_NO_FATAL_FAILURE(Press(player, "PadBPrimary"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened MappingPrompt", kGuardSeconds)) << player.output();
    // The prompt's Back button is selected, but the service takes the key first.
    ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_TRUE(WaitForResults(player, "MappingPrompt", 1)) << player.output();
    EXPECT_NE(Ask(player, "rows MappingRows 5").find("|B Return A button|"), std::string::npos) << "B took the pressed control\n" << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "MappingCancel"));
    ASSERT_TRUE(WaitForResults(player, "ControlMapping", 1)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlMapping", 2)) << player.output();
    EXPECT_EQ(Ask(player, "rows MappingRows 5"), saved) << player.output();
    Quit(player);
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// A remapping on the control-mapping popup is what the game's pad plays:
// B's first cell given the control that plays A (the keyboard's A) takes
// A's name, and in the next game the control in B's place (the keyboard's
// S) presses A; the next start keeps it.
// By the keys, a controller plugged in: with the mouse in use, or the keys
// alone, the controls row opens the touch pad's settings, which the touch
// pad's road covers.
TEST_F(SaveRoad, HeadlessARemappingIsWhatTheGamesPadPlays)
{
    constexpr unsigned kBBit = 1u << 4, kABit = 1u << 6;
    const std::string data = WriteSaveData();
    auto player = Restart(data, "1 connect\n");
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    Type("keydown s");
    EXPECT_TRUE(WaitForWord(*player, kABit | kBBit, kBBit)) << "S pressed B before the remapping\n" << player->output();
    Type("keyup s");
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(*player));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe scene Title", 2)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Controls"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PadBPrimary"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened MappingPrompt", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    Type("key a");
    ASSERT_TRUE(WaitForResults(*player, "MappingPrompt", 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MappingConfirm"));
    ASSERT_TRUE(WaitForResults(*player, "ControlMapping", 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Back(*player, "Close"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed Options(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "QuickPlay"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe driver state 2", 2)) << player->output();
    Type("keydown s");
    EXPECT_TRUE(WaitForWord(*player, kABit | kBBit, kABit)) << "S did not press A after the remapping\n" << player->output();
    Type("keyup s");
    Quit(*player);
    ExpectNoFault(player->output());

    auto again = Restart(data, "1 connect\n");
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*again));
    Type("keydown s");
    EXPECT_TRUE(WaitForWord(*again, kABit | kBBit, kABit)) << "the remapping was not kept\n" << again->output();
    Type("keyup s");
    Quit(*again);
    ExpectNoFault(again->output());
}

// Escape pressed just after Continue's slot is picked (three frames, 50 ms,
// later: the title is still fading out) is kept through the load: the
// continued game pauses as soon as it runs.
TEST_F(SaveRoad, HeadlessEscapeJustAfterContinuePausesTheGameOnceItRuns)
{
    auto started = Restart(WriteSaveData());
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(SaveAndContinue(player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
    ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 3)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "Continue"));
    // The slot list up, its first slot selected.
    ASSERT_FALSE(Ask(player, "where Slot1").empty());
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(player, "Slot1"));
    // Settled, as a person sees it before choosing.
    ASSERT_NO_FATAL_FAILURE(Sync(player, 30));
    const int runs = Count(player.output(), "RoadProbe driver state 2");
    const int menus = Count(player.output(), "RoadProbe popup opened GameMenu(Clone)");
    // Three frames apart however late the lines land: a wait on the slot
    // that is up ends at the frame it is read, and the lines after it count
    // from there (frames given from the last sync could have passed on a
    // busy machine, and both keys would land in one frame).
    TypeAfter("wait-object Slot1", {"+0 key Return", "+3 key Escape"});
    ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", runs + 1)) << player.output();
    // The continued game, not a new one: it runs on from the saved frame.
    EXPECT_EQ(Count(player.output(), "RoadProbe state game 3 frame 1 "), 0) << player.output();
    EXPECT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", menus + 1)) << "the Escape was lost\n" << player.output();
    Quit(player);
    ExpectNoFault(player.output());
}

// The options' Controls row follows the controller as it is now, before any
// game and after one played by the keys with it plugged in: plugged in, the
// controller's mapping; pulled out while the options are open, the touch
// pad's settings; plugged in again, the mapping.
TEST_F(SaveRoad, HeadlessTheControlsRowFollowsTheControllerAsItIsNow)
{
    const std::string data = WriteSaveData();
    for (const bool afterAGame : {false, true})
    {
        SCOPED_TRACE(afterAGame ? "after a game" : "before any game");
        environment.SetHome(folder.path(afterAGame ? "home-after" : "home-before"));
        auto started = Restart(data, "1 connect\n");
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        if (afterAGame)
        {
            ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
            ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
            ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        }
        ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
        const struct
        {
            const char* plug;
            const char* opens;
            const char* leave;
        } steps[] = {
            {nullptr, "ControlMapping", "MappingCancel"},
            {"disconnect", "ControlsSettings", "ControlsLeave"},
            {"connect", "ControlMapping", "MappingCancel"},
        };
        std::map<std::string, int> opened;
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.plug ? step.plug : "plugged in from the start");
            if (step.plug)
            {
                Type(step.plug);
                ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
            }
            const std::vector<std::string> popups = {"RoadProbe popup opened ControlMapping", "RoadProbe popup opened ControlsSettings"};
            const std::vector<int> before = {Count(player.output(), popups[0]), Count(player.output(), popups[1])};
            ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
            const int first = WaitForFirstOf(player, popups, before);
            ASSERT_NE(first, -1) << player.output();
            ASSERT_EQ(popups[size_t(first)], std::string("RoadProbe popup opened ") + step.opens) << player.output();
            ASSERT_NO_FATAL_FAILURE(Press(player, step.leave));
            ASSERT_TRUE(WaitForResults(player, step.opens, size_t(++opened[step.opens]))) << player.output();
        }
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// With no controller the options' Controls row opens the touch pad's
// editor, before any game and after one played by the keys (the keys alone
// are no controller). A controller plugged in while the editor is open
// brings the controller's mapping in its place, as Controls would now
// choose: the editor goes unsaved, and the mapping answers the controller
// (its back button leaves it).
TEST_F(SaveRoad, HeadlessAControllerPluggedInOverTheTouchEditorBringsItsMapping)
{
    const std::string data = WriteSaveData();
    for (const bool afterAGame : {false, true})
    {
        SCOPED_TRACE(afterAGame ? "after a game" : "before any game");
        environment.SetHome(folder.path(afterAGame ? "home-plug-after" : "home-plug-before"));
        auto started = Restart(data);
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        if (afterAGame)
        {
            ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
            Type("key a");
            ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
            ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        }
        ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlsSettings", kGuardSeconds)) << player.output();
        EXPECT_EQ(player.output().find("RoadProbe popup opened ControlMapping"), std::string::npos) << player.output();
        Type("connect");
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player.output();
        ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 1)) << player.output();
        Type("button b");
        ASSERT_TRUE(WaitForResults(player, "ControlMapping", 1)) << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe popup opened ControlsSettings"), 1) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// The mirror: the controller's mapping, open from the options' Controls
// row, gives way to the touch pad's editor when the last controller is
// pulled out, as Controls would now choose; a question over the mapping (its
// reset's) is answered first. The editor's Leave goes back to the options,
// whose Controls, the controller plugged in again, opens the mapping.
TEST_F(SaveRoad, HeadlessTheControllerPulledOutOverItsMappingBringsTheTouchEditor)
{
    const std::string data = WriteSaveData();
    for (const bool asked : {false, true})
    {
        SCOPED_TRACE(asked ? "the reset question over the mapping" : "the mapping in front");
        environment.SetHome(folder.path(asked ? "home-unplug-asked" : "home-unplug"));
        auto started = Restart(data, "1 connect\n");
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlMapping", kGuardSeconds)) << player.output();
        if (asked)
        {
            ASSERT_NO_FATAL_FAILURE(Press(player, "MappingReset"));
            ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
        }
        Type("disconnect");
        if (asked)
        {
            ASSERT_NO_FATAL_FAILURE(Sync(player, 30));
            EXPECT_EQ(Count(player.output(), "RoadProbe popup opened ControlsSettings"), 0) << "the question is answered first\n" << player.output();
            EXPECT_EQ(Up(player.output(), "ControlMapping(Clone)"), 1) << player.output();
            const std::string no = ShownText(player, "DialogFirst") == "[No]" ? "DialogFirst" : "DialogSecond";
            ASSERT_NO_FATAL_FAILURE(Press(player, no));
        }
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlsSettings", kGuardSeconds)) << player.output();
        ASSERT_TRUE(WaitForResults(player, "ControlMapping", 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsLeave"));
        ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        EXPECT_EQ(Up(player.output(), "Options(Clone)"), 1) << "Leave went back to the options\n" << player.output();
        Type("connect");
        ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlMapping", 2)) << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe popup opened ControlsSettings"), 1) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MappingCancel"));
        ASSERT_TRUE(WaitForResults(player, "ControlMapping", 2)) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// The options screen's Controls row with no game controller: the touch
// pad's settings come up with the layout editor and its badges, on three
// buttons until six are chosen. Save stores the count and each control's
// place for the in-game pad; opened again, the popup shows the stored six.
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
    ASSERT_NO_FATAL_FAILURE(Await(player, "ControlsPreview"));
    for (const auto& [question, answer] : {std::pair{"find ThreeMark", "shown"}, std::pair{"find SixMark", "absent"},
                                           std::pair{"find ControlsEditor(Clone)", "shown"}, std::pair{"find ControlsBadges(Clone)", "shown"},
                                           std::pair{"find ControlsButtonCount", "absent"}, std::pair{"pref TouchButtonCount", "-1 -1"},
                                           std::pair{"pref TouchButton1_X", "-1 -1"}})
        EXPECT_EQ(Ask(player, question), answer) << question << "\n" << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsSix"));
    ASSERT_NO_FATAL_FAILURE(Await(player, "SixMark"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsSave"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 1)) << player.output();
    EXPECT_EQ(Pref(player, "TouchButtonCount"), "6") << player.output();
    EXPECT_NE(Ask(player, "pref TouchButton1_X"), "-1 -1") << "the control's place is stored\n" << player.output();
    EXPECT_EQ(Ask(player, "find ControlsEditor(Clone)"), "absent") << player.output();

    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlsSettings", 2)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Await(player, "SixMark"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsThree"));
    ASSERT_NO_FATAL_FAILURE(Await(player, "ThreeMark"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsLeave"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
    // The question stands over the editor: its controls stay in view, the title's menu away.
    EXPECT_EQ(Ask(player, "find PadTouchButton1"), "shown") << player.output();
    EXPECT_EQ(Ask(player, "find MenuPanel"), "absent") << player.output();
    // Yes, the second answer: staying with the changes comes first.
    ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 2)) << player.output();
    EXPECT_EQ(Pref(player, "TouchButtonCount"), "6") << "leaving stores nothing\n" << player.output();

    // Unchanged, Leave leaves at once: nothing is lost to ask about. While the
    // editor is up the title's menu is away, not shown between the controls.
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlsSettings", 3)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Await(player, "ControlsPreview"));
    EXPECT_EQ(Ask(player, "find MenuPanel"), "absent") << player.output();
    const int dialogs = Count(player.output(), "RoadProbe popup opened Dialog");
    ASSERT_NO_FATAL_FAILURE(Press(player, "ControlsLeave"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 3)) << player.output();
    EXPECT_EQ(Count(player.output(), "RoadProbe popup opened Dialog"), dialogs) << "no question\n" << player.output();
    EXPECT_EQ(Ask(player, "find MenuPanel"), "shown") << "the title's menu is back\n" << player.output();

    // The back key closes the popup and takes the editor and badges with it.
    ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ControlsSettings", 4)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Await(player, "ControlsPreview"));
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_TRUE(WaitForResults(player, "ControlsSettings", 4)) << player.output();
    EXPECT_EQ(Ask(player, "find ControlsEditor(Clone)"), "absent") << player.output();
    EXPECT_EQ(Ask(player, "find ControlsBadges(Clone)"), "absent") << player.output();
    Quit(player);
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The touch pad's style list and opacity slider by the keys alone: Return
// opens the style list, Down and Return choose the second style; on the
// opacity page Left steps the slider down and its Save stores it.
TEST_F(SaveRoad, HeadlessByKeysTheTouchPadsStyleListAndOpacitySliderAnswer)
{
    const std::string data = WriteSaveData();
    auto player = Restart(data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Controls"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened ControlsSettings", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "ControlsOpacity"));
    // The page comes up a few frames after the press, as a person sees it.
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "OpacitySlider"));
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NO_FATAL_FAILURE(Key("Left"));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    }
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OpacitySave"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
    float opacity = -1;
    std::sscanf(Ask(*player, "pref TouchOpacity").c_str(), "%*d %f", &opacity);
    EXPECT_GT(opacity, 0.f) << player->output();
    EXPECT_LT(opacity, 1.f) << "Left did not move the slider\n" << player->output();
    const std::string before = ShownText(*player, "ControlsStyle");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "ControlsStyle"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(Ask(*player, "find Dropdown List"), "shown") << "Return did not open the style list\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(Key("Down"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 20));
    EXPECT_NE(ShownText(*player, "ControlsStyle"), before) << "the style did not change\n" << player->output();

    Quit(*player);
    ExpectNoFault(player->output());
}

// Link play from the menus: the play menu's Link button opens the mode popup
// in local mode (online extras hidden); Join opens the lobby with an empty
// code, its join panel shown and its connect button off until a code is
// typed; Back closes it. The game menu's Online entry opens the online lobby
// popup in online mode, its online extras shown. Hosting is the linked
// players' road (OnlineRoadTests.cpp). Without a local network address the
// play menu shows a notice instead.
TEST_P(SaveRoadBy, HeadlessThePlayMenusLinkButtonAndTheGameMenusOnlineEntryOpenTheLobbies)
{
    const std::string data = WriteSaveData();
    auto started = StartBy(device, data);
    testsupport::Process& player = *started;
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    const std::string address = Ask(player, "address");
    if (address.empty() || address == "0.0.0.0")
    {
        Type("quit");
        player.wait(kGuardSeconds);
        GTEST_SKIP() << "this machine has no local network address";
    }

    ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "LinkButton"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened PlayModes", kGuardSeconds)) << player.output();
    ASSERT_EQ(Ask(player, "lobby PlayModes(Clone)"), "local 1 extras hidden") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ModesJoin"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened ModesLinkLobby", kGuardSeconds)) << player.output();
    EXPECT_EQ(Ask(player, "lobby ModesLinkLobby(Clone)").rfind("phase 0 local 1 code [] join shown connect off label [", 0), 0u) << player.output();
    // The code field keeps the arrows and Tab for its text: back leaves the lobby.
    ASSERT_NO_FATAL_FAILURE(Back(player, "ModesBack"));
    ASSERT_TRUE(WaitForResults(player, "ModesLinkLobby", 1)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "ModesClose"));
    ASSERT_TRUE(WaitForResults(player, "PlayModes", 1)) << player.output();

    ASSERT_NO_FATAL_FAILURE(QuickPlay(player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuOnline"));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened OnlineLobby", kGuardSeconds)) << player.output();
    EXPECT_EQ(Ask(player, "lobby OnlineLobby(Clone)"), "local 0 extras shown") << player.output();
    Quit(player);
    const std::string output = player.output();
    for (const char* fault : {"is missing", "refused", "Script error", "Exception"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}

// The key table the game plays with: the pad's Start reads the defaults
// again as the game scene loads, and all eight entries are there in play.
// With ads off (as scripts/run has them on this host) a boost, the reward of
// an ad, says that none can come instead of offering an ad.
TEST_F(SaveRoad, HeadlessWithAdsOffABoostSaysNoneCanCome)
{
    environment.Set(Kavrim::kAdsOffSetting, "1");
    auto player = Start(WriteSaveData());
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuBoosts"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Boosts", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "BoostFirst"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Message", kGuardSeconds)) << player->output();
    EXPECT_NE(ShownText(*player, "Message(Clone)").find("Boosts come with a short ad, and ads are off here."), std::string::npos) << player->output();
    EXPECT_EQ(Count(player->output(), "RoadProbe popup opened Dialog"), 0) << "no ad offered\n" << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

TEST_F(SaveRoad, HeadlessTheGamePlaysWithTheKeyTablesEightDefaultEntries)
{
    const std::string data = WriteSaveData();
    auto started = Start(data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    EXPECT_EQ(Ask(player, "keys"), "8") << player.output();
    Quit(player);
}

// The options screen's three switches, by the keys and by the mouse: each
// press turns its switch over (its state label reads the other way) and the
// next start shows each one as it was left.
TEST_F(SaveRoad, HeadlessEachOptionsSwitchTogglesAndStaysAfterARestart)
{
    // A host with an audio device (OpenAL's wave writer): without one the
    // sound's label says there is none, whatever the switch.
    const std::string conf = folder.path("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << folder.path("mix.wav") << "\n";
    environment.Set("ALSOFT_CONF", conf);
    environment.Set("ALSOFT_DRIVERS", "wave");
    const std::string data = WriteSaveData();
    const char* const switches[] = {"Sound", "CloudSave", "Notifications"};
    for (Device d : {Device::Keys, Device::Mouse})
    {
        SCOPED_TRACE(DeviceName(d));
        device = d;
        std::map<std::string, std::string> before, toggled;
        auto player = Restart(data);
        // Signed in by the first device, the home keeps it for the second.
        if (d == Device::Keys)
            ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(*player));
        else
            ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*player, "[Sign out]"));
        ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Options", 1)) << player->output();
        for (const char* name : switches) before[name] = ShownText(*player, name);
        for (const char* name : switches)
        {
            ASSERT_NO_FATAL_FAILURE(Press(*player, name));
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
            toggled[name] = ShownText(*player, name);
            EXPECT_NE(toggled[name], before[name]) << name << " did not turn over\n" << player->output();
        }
        Quit(*player);
        ExpectNoFault(player->output());

        auto again = Restart(data);
        // The sign-in is kept from the last run.
        ASSERT_TRUE(again->waitForText("RoadProbe scene Title", kGuardSeconds)) << again->output();
        ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*again, "[Sign out]"));
        ASSERT_NO_FATAL_FAILURE(Press(*again, "OptionsButton"));
        ASSERT_TRUE(WaitForCount(*again, "RoadProbe popup opened Options", 1)) << again->output();
        for (const char* name : switches) EXPECT_EQ(ShownText(*again, name), toggled[name]) << name << " after the restart\n" << again->output();
        Quit(*again);
        ExpectNoFault(again->output());
    }
}

// The save road by each device, headless, and typed into a window.
TEST_P(SaveRoadBy, HeadlessTheGameMenuSavesTheFirstSlotAndTheTitlesContinueLoadsIt)
{
    const std::string data = WriteSaveData();
    auto started = StartBy(device, data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(SaveAndContinue(player));
    Quit(player);
    ExpectTheSavedGame(player.output());
}

// Typed and clicked into a window with xdotool (a controller has no way in there).
class SaveRoadInAWindowBy : public SaveRoadBy
{
};
INSTANTIATE_TEST_SUITE_P(Devices, SaveRoadInAWindowBy, ::testing::Values(Device::Keys, Device::Mouse),
                         DeviceParamName);

TEST_P(SaveRoadInAWindowBy, TheGameMenuSavesTheFirstSlotAndTheTitlesContinueLoadsIt)
{
    session = std::make_unique<testsupport::XvfbSession>(WindowSize() + "x24", folder.path("xvfb.txt"));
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
