// The game screen's action menu in the player, by each device: the pause
// menu's More tile opens it with the game screen's entries (the second popup's
// entry is not among them), Leave asks first and staying keeps the game, the
// options open over the pause menu and closing them goes back to it, Rate's
// answer goes back to More by its OK and by back. By the mouse also the web pages offline
// (the host's notice) and leaving for the title. Online the news page opens
// over the menus; a save ends with its message, which goes back to the game.
#include <array>

#include <sstream>

#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SmallDisk.h"

namespace
{
namespace road_tests
{
class GameMenuRoad : public Road
{
protected:
    // Whether the hint goes before the looks' bound: looks 5 frames apart.
    bool HintGoes(testsupport::Process& player)
    {
        for (int look = 0; look < 200; ++look)
        {
            Sync(player, 5);
            const std::string found = Ask(player, "find HintPanel");
            if (found.empty() || ::testing::Test::HasFatalFailure()) return false;
            if (found == "absent") return true;
        }
        return false;
    }
    // A closed popup scales out before it goes: the next press waits its frames out.
    void AfterClose(testsupport::Process& player) { ASSERT_NO_FATAL_FAILURE(Sync(player, 40)); }

    // Past the pause menu's hint, the action menu open from its More tile.
    void OpenActions(testsupport::Process& player, int times)
    {
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuMore"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened ActionMenu", times)) << player.output();
    }
};

// The pause menu's first-time hint answers the first press by every device:
// Return, the controller's south button or a click on its OK 40 frames after
// it came up, within its short wait, closes it once the wait is over.
TEST_F(GameMenuRoad, HeadlessThePauseMenusHintAnswersTheFirstPress)
{
    const std::string data = WriteData("  networkDown true\n");
    for (Device d : {Device::Keys, Device::Mouse, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        auto started = StartAtHome(d, data);
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(player));
        // The mouse's first game has the menu bar's hint up: its OK is where
        // the pause menu's hint has its own, so the click can be typed
        // before that hint comes up.
        int x = 0, y = 0;
        if (d == Device::Mouse)
        {
            ASSERT_NO_FATAL_FAILURE(Where(player, "HintClose", x, y));
        }
        ASSERT_NO_FATAL_FAILURE(AnswerTheMenuHint(player));
        const std::string press = d == Device::Keys ? "key Return" : d == Device::Controller ? "button a" : "click " + std::to_string(x) + " " + std::to_string(y);
        // Counted from the frame the hint comes up, however late the lines land.
        ASSERT_NO_FATAL_FAILURE(Pause());
        TypeAfter("wait-object HintClose", {"+40 " + press});
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", 1)) << player.output();
        EXPECT_TRUE(HintGoes(player)) << "the press was lost\n" << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// A quick second back press is kept, as the hint keeps a press during its
// wait: Escape twice in a row pauses and then closes the pause menu's
// first-time hint, whatever the gap under a fifth of a second; the game
// stays paused under its menu.
TEST_F(GameMenuRoad, HeadlessAQuickSecondBackClosesThePauseMenusHint)
{
    const std::string data = WriteData("  networkDown true\n");
    for (int gap : {4, 7, 10})
    {
        SCOPED_TRACE("frames apart: " + std::to_string(gap));
        auto started = StartAtHome(Device::Keys, data, "home-" + std::to_string(gap) + "-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        // The gap held however late the lines land: the wait on the scene
        // that is up ends at the frame it is read, and the presses count
        // their frames from there.
        TypeAfter("wait-scene Game", {"+40 key Escape", "+" + std::to_string(gap) + " key Escape"});
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", 1)) << player.output();
        // The hint shows through its short wait, which keeps the press.
        ASSERT_NO_FATAL_FAILURE(Await(player, "HintClose"));
        EXPECT_TRUE(HintGoes(player)) << "the second press was lost\n" << player.output();
        EXPECT_EQ(Latest(player, "RoadProbe driver state ").substr(0, 1), "3") << "still paused\n" << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe popup closed GameMenu(Clone)"), 0) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// The first Escape in a new game pauses, whatever brought the person there
// and whenever it comes: the game reached by the keys, the mouse or a
// controller, in a home new to the app or one that has played, the
// keyboard's Escape (or the controller's back, the system's back key) as the
// game scene shows (the game still loading), as play starts, or a second
// into play. A mouse player's first game has the menu bar's hint up: the
// pause key is the answer it asks for, and pauses at once; the hint counts as seen.
TEST_F(GameMenuRoad, HeadlessTheFirstEscapeInANewGamePauses)
{
    struct Case
    {
        Device reach;
        bool played;
        int after; // frames after play started; -1: as the game scene shows
        bool controllersBack;
    };
    const Case cases[] = {
        {Device::Keys, false, -1, false}, {Device::Keys, false, 60, false}, {Device::Mouse, false, -1, false},
        {Device::Mouse, false, 0, false}, {Device::Mouse, false, 60, false}, {Device::Controller, false, 0, true},
        {Device::Controller, false, 60, false}, {Device::Mouse, true, 0, false}, {Device::Keys, true, -1, false},
    };
    const std::string data = WriteData("  networkDown true\n");
    int home = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(DeviceName(c.reach)) + (c.played ? ", a home that has played, " : ", a new home, ") +
                     (c.after < 0 ? "as the game scene shows" : std::to_string(c.after) + " frames into play") +
                     (c.controllersBack ? ", the controller's back" : ""));
        environment.SetHome(folder.path("home-escape-" + std::to_string(++home)));
        if (c.played)
        {
            auto first = StartBy(c.reach, data);
            ASSERT_NO_FATAL_FAILURE(WaitUntilTheFirstLaunchIsBooked(*first));
            ASSERT_NO_FATAL_FAILURE(ToTheGame(*first));
            ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*first));
            Quit(*first);
        }
        auto started = StartBy(c.reach, data);
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        if (c.played) { ASSERT_NO_FATAL_FAILURE(CloseTheOfflineNotice(player)); }
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
        const std::string back = c.controllersBack ? "button back" : "key Escape";
        // As the scene shows: typed before, played at its first frame however late the test looks.
        if (c.after < 0)
            TypeAfter("wait-scene Game", {"+0 " + back});
        else
        {
            ASSERT_TRUE(player.waitForText("RoadProbe driver state 2", kGuardSeconds)) << player.output();
            ASSERT_NO_FATAL_FAILURE(Sync(player, c.after));
            Type(back);
        }
        // Within a few seconds of frames: the pause menu, or the press was lost.
        bool paused = false;
        for (int frame = 0; frame < 150 && !paused; ++frame)
        {
            ASSERT_NO_FATAL_FAILURE(Sync(player, 1));
            paused = Count(player.output(), "RoadProbe popup opened GameMenu(Clone)") == 1;
        }
        EXPECT_TRUE(paused) << "the first Escape was lost\n" << player.output();
        if (c.reach == Device::Mouse && !c.played) { EXPECT_EQ(Pref(player, "HintSeen0"), "1") << "the bar's hint is not shown again"; }
        Quit(player);
        ExpectNoFault(player.output());
    }
}

TEST_F(GameMenuRoad, HeadlessEachDeviceWorksTheActionMenu)
{
    const std::string data = WriteData("  networkDown true\n");
    for (Device d : {Device::Mouse, Device::Keys, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        auto started = StartBy(d, data);
        testsupport::Process& player = *started;
        // One home: the mouse's start is its first, the others later ones.
        if (d == Device::Mouse) { ASSERT_NO_FATAL_FAILURE(WaitUntilTheFirstLaunchIsBooked(player)); }
        else { ASSERT_NO_FATAL_FAILURE(CloseTheOfflineNotice(player)); }
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));

        ASSERT_NO_FATAL_FAILURE(OpenActions(player, 1));
        EXPECT_EQ(Ask(player, "find ActionLeave"), "shown") << player.output();
        EXPECT_EQ(Ask(player, "find ActionSecond"), "absent") << player.output();

        // Leave asks first (Stay first, as in every two-choice question); staying
        // closes the question and the game stays paused under its menu.
        ASSERT_NO_FATAL_FAILURE(Press(player, "ActionLeave"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup closed Dialog", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        EXPECT_EQ(Count(player.output(), "RoadProbe scene Title"), 1) << player.output();

        // The options open over the pause menu; closing them goes back to it, the game
        // still paused, as the menu's own settings do.
        ASSERT_NO_FATAL_FAILURE(OpenActions(player, 2));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ActionOptions"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened Settings", kGuardSeconds)) << player.output();
        const int running = Count(player.output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(player, "SettingsClose"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup closed Settings", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        EXPECT_EQ(Count(player.output(), "RoadProbe driver state 2"), running) << player.output();
        EXPECT_EQ(Up(player.output(), "GameMenu(Clone)"), 1) << player.output();

        // Rate answers every press, the automatic offer's rules aside: this
        // host has no store page, and says so each time, over More; its OK
        // and back alike go back to More, where Rate was chosen.
        ASSERT_NO_FATAL_FAILURE(OpenActions(player, 3));
        for (const bool byBack : {false, true})
        {
            SCOPED_TRACE(byBack ? "Rate's message closed by back" : "Rate's message closed by its OK");
            const int messages = Count(player.output(), "RoadProbe popup opened Message");
            const int said = Count(player.output(), "\nNo store page on this machine.\n");
            ASSERT_NO_FATAL_FAILURE(Press(player, "ActionRate"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messages + 1)) << player.output();
            EXPECT_NE(ShownText(player, "MessageText").find("No store page on this machine."), std::string::npos);
            // The terminal says it once a press.
            EXPECT_EQ(Count(player.output(), "\nNo store page on this machine.\n"), said + 1) << player.output();
            if (byBack)
                ASSERT_NO_FATAL_FAILURE(Back(player, "MessageOk"));
            else
                ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Message", messages + 1)) << player.output();
            ASSERT_NO_FATAL_FAILURE(AfterClose(player));
            EXPECT_EQ(Up(player.output(), "ActionMenu"), 1) << "More is gone\n" << player.output();
            EXPECT_EQ(Up(player.output(), "GameMenu(Clone)"), 1) << player.output();
            EXPECT_EQ(Ask(player, "find ActionRate"), "shown") << player.output();
        }
        ASSERT_NO_FATAL_FAILURE(Press(player, "ActionClose"));
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuResume"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", running + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));

        if (d == Device::Mouse)
        {
            Type("key Escape");
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", 2)) << player.output();
            // Offline, the web pages give the host's notice instead.
            ASSERT_NO_FATAL_FAILURE(OpenActions(player, 4));
            ASSERT_NO_FATAL_FAILURE(Press(player, "ActionNews"));
            ASSERT_TRUE(player.waitForText("RoadProbe popup opened Message", kGuardSeconds))
                << player.output();
            ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
            ASSERT_TRUE(player.waitForText("RoadProbe popup closed Message", kGuardSeconds))
                << player.output();
            ASSERT_NO_FATAL_FAILURE(AfterClose(player));
            // Sharing says on screen what this host did: the picture saved where it
            // says, the text not copied for the want of a clipboard (no window).
            int actions = 4;
            for (const char* share : {"ActionShare", "ActionShareText"})
            {
                ASSERT_NO_FATAL_FAILURE(OpenActions(player, ++actions));
                const int messages = Count(player.output(), "RoadProbe popup opened Message");
                ASSERT_NO_FATAL_FAILURE(Press(player, share));
                ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messages + 1)) << player.output();
                const std::string said = ShownText(player, "MessageText");
                if (std::string(share) == "ActionShare")
                {
                    const size_t at = said.find('/');
                    ASSERT_NE(at, std::string::npos) << said;
                    const std::string path = said.substr(at, said.find(']', at) - at);
                    EXPECT_NE(path.find("/Pictures/picture-"), std::string::npos) << said;
                    testsupport::Picture saved;
                    std::string error;
                    ASSERT_TRUE(testsupport::readPng(path, saved, error)) << error;
                    EXPECT_EQ(saved.width, unsigned(kPictureWidth));
                    EXPECT_EQ(saved.height, unsigned(kGameRows)) << "the game's picture, whole";
                }
                else
                {
                    EXPECT_NE(said.find("No clipboard here"), std::string::npos) << said;
                    EXPECT_NE(said.find("on Kavrim!"), std::string::npos) << "the text itself: " << said;
                }
                // The message goes back to the pause menu.
                ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
                ASSERT_NO_FATAL_FAILURE(AfterClose(player));
            }
            // Escape as soon as Resume has closed the menu, while it is still on
            // its way out, pauses the game again when play is back.
            const int menus = Count(player.output(), "RoadProbe popup opened GameMenu(Clone)");
            const int closed = Count(player.output(), "RoadProbe popup closed GameMenu(Clone)");
            const int runs = Count(player.output(), "RoadProbe driver state 2");
            ASSERT_NO_FATAL_FAILURE(Press(player, "MenuResume"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed GameMenu(Clone)", closed + 1)) << player.output();
            Type("key Escape");
            ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", runs + 1)) << player.output();
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", menus + 1)) << player.output();
            ASSERT_NO_FATAL_FAILURE(AfterClose(player));
            // Leaving for good goes back to the title.
            ASSERT_NO_FATAL_FAILURE(OpenActions(player, ++actions));
            ASSERT_NO_FATAL_FAILURE(Press(player, "ActionLeave"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog", 2)) << player.output();
            ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        }
        Quit(player);
        ExpectNoFault(player.output());
    }
}
// Online, the action menu's News lays the news page over the menus (the
// bar's back, forward and close whole above the page): back (Escape) or the
// page's close button takes it away again and leaves the
// paused game under its menu; once by the keys, once by the mouse.
TEST_F(GameMenuRoad, HeadlessOnlineTheNewsPageOpensOverThePauseMenuAndBackOrItsCloseTakesItAway)
{
    // The news page's layout in the 640 x 480 window.
    AtFullSize();
    device = Device::Keys;
    // The pages served here: the app's own address is a name this machine
    // may not find, and its error page is no page.
    std::unique_ptr<testsupport::Process> server;
    const std::string base = StartService(server);
    ASSERT_FALSE(base.empty());
    startArguments = {"--service-base", base};
    auto started = Start(WriteData("  networkUp true\n"), startArguments);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
    for (int round = 1; round <= 2; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(OpenActions(player, round));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ActionNews"));
        ASSERT_NO_FATAL_FAILURE(Await(player, "WebPageClose"));
        // The service's page drawn (its band under the bar), the close whole above it.
        EXPECT_TRUE(Shows(player, 320, 80, Rgb{96, 0, 128})) << "the pages' own band, last seen in " << lastShown;
        ASSERT_NO_FATAL_FAILURE(ExpectTheCloseWholeAboveThePage(player, "WebPageClose"));
        if (device == Device::Keys)
            ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        else
            ASSERT_NO_FATAL_FAILURE(Press(player, "WebPageClose"));
        ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
        ASSERT_EQ(Ask(player, "find GameWebPanel"), "absent") << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe popup closed GameMenu(Clone)"), 0) << player.output();
        // Still paused under its menu.
        EXPECT_EQ(Latest(player, "RoadProbe driver state ").substr(0, 1), "3") << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        device = Device::Mouse;
    }
    Quit(player);
    EXPECT_EQ(player.output().find("The page did not load"), std::string::npos) << player.output();
    ExpectNoFault(player.output());
}

// A save from the pause menu, by each device into a slot of its own: the
// list gives way to the saved message, whose OK takes the menus down with it
// and lets play go on.
TEST_F(GameMenuRoad, HeadlessEachDeviceSavesAndTheSavedMessageGoesBackToTheGame)
{
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    const std::pair<Device, const char*> runs[] = {{Device::Mouse, "Slot1"}, {Device::Keys, "Slot2"}, {Device::Controller, "Slot3"}};
    for (const auto& [d, slot] : runs)
    {
        SCOPED_TRACE(DeviceName(d));
        // A first start each: the ad question of later starts is another road's.
        auto started = StartAtHome(d, data);
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(player));
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        // Counted from here: a sign-in without web services said so in a message of its own.
        const int messagesBefore = Count(player.output(), "RoadProbe popup opened Message");
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, slot));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messagesBefore + 1)) << player.output();
        EXPECT_TRUE(WaitForCount(player, "RoadProbe popup closed GameSlots(Clone)", 1)) << player.output();
        const std::string saves = DataFolder(player.output()) + "/Saves/";
        EXPECT_TRUE(std::filesystem::exists(saves + std::to_string(slot[4] - '1') + ".sav")) << player.output();
        EXPECT_EQ(ShownText(player, "MessageTitle"), "[Saved]") << player.output();

        ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));
        EXPECT_TRUE(WaitForCount(player, "RoadProbe popup closed GameMenu(Clone)", 1)) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}
// A save that cannot be written (a file where the saves' folder goes, put
// there while the app runs; a link to nothing or to a file there before it
// starts, as a disk of the person's that is not there) says so in its
// message, naming that path and why as the terminal does, which says the
// reason once; its OK goes back to the pause menu with the game still paused
// under it.
TEST_F(GameMenuRoad, HeadlessASaveThatCannotBeWrittenSaysSoAndGoesBackToThePauseMenu)
{
    namespace fs = std::filesystem;
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    const struct
    {
        Device device;
        const char* what;
        bool beforeTheStart;
        void (*place)(const std::string& saves);
        const char* reason;
    } rows[] = {
        {Device::Keys, "a file", false, [](const std::string& saves) { std::ofstream(saves) << "not a folder\n"; }, "it is not a folder"},
        {Device::Mouse, "a link to nothing", true, [](const std::string& saves) { fs::create_directory_symlink(saves + "-gone", saves); },
         "it is a symbolic link to nothing"},
        {Device::Controller, "a link to a file", true,
         [](const std::string& saves) {
             std::ofstream(saves + "-file") << "mine\n";
             fs::create_symlink(saves + "-file", saves);
         },
         "it is a symbolic link to what is not a folder"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.what << (row.beforeTheStart ? " before the start" : " while it runs") << ", by " << DeviceName(row.device));
        // A first start each: the ad question of later starts is another road's.
        const std::string home = folder.path(std::string("home-") + DeviceName(row.device));
        // Where a person's saves are kept (README: $XDG_CONFIG_HOME/voror3d).
        const std::string saves = home + "/XDG_CONFIG_HOME/voror3d/Saves";
        if (row.beforeTheStart)
        {
            fs::create_directories(fs::path(saves).parent_path());
            row.place(saves);
        }
        auto started = StartAtHome(row.device, data);
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(player));
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_EQ(DataFolder(player.output()) + "/Saves", saves);
        if (!row.beforeTheStart)
        {
            fs::remove_all(saves);
            row.place(saves);
        }
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        // Counted from here: a sign-in without web services said so in a message of its own.
        const int messagesBefore = Count(player.output(), "RoadProbe popup opened Message"), closedBefore = Count(player.output(), "RoadProbe popup closed Message");
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messagesBefore + 1)) << player.output();
        EXPECT_EQ(ShownText(player, "MessageTitle"), "[Not saved]") << player.output();
        const std::string cause = saves + ": " + row.reason;
        EXPECT_EQ(ShownText(player, "MessageText"), "[The result could not be kept (" + cause + "). Please try again.]") << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Message", closedBefore + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        EXPECT_EQ(Count(player.output(), "RoadProbe popup closed GameMenu(Clone)"), 0) << player.output();
        EXPECT_EQ(Latest(player, "RoadProbe driver state ").substr(0, 1), "3") << player.output();
        Quit(player);
        ExpectNoFault(player.output());
        // The terminal's lines (the probe's aside): the path and its reason in one, no other reason given.
        std::vector<std::string> told;
        std::istringstream lines(player.output());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("RoadProbe", 0) != 0 && (line.find(row.reason) != std::string::npos || line.find("Exception") != std::string::npos ||
                                                    line.find("File exists") != std::string::npos))
                told.push_back(line);
        EXPECT_EQ(told, std::vector<std::string>{"SaveSlotStore: cannot write the save: " + cause}) << player.output();
        fs::remove(saves);
        fs::remove(saves + "-file");
    }
}

// A save over a kept slot on a disk that is full, then read-only: the
// message says which, in the person's words, and the slot keeps its state
// and its picture byte for byte, with nothing left beside them. The saves'
// folder is a small disk of its own (mounting one takes the right to).
TEST_F(GameMenuRoad, HeadlessASaveOnAFullOrReadOnlyDiskSaysWhyAndKeepsTheSlot)
{
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    auto started = StartAtHome(Device::Keys, data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(player));
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    const std::string saves = DataFolder(player.output()) + "/Saves";
    testsupport::SmallDisk disk(saves, 4u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "a small disk for the saves cannot be mounted here: " << disk.Refusal();
    ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
    // Counted from here: a sign-in without web services said so in a message of its own.
    const int messagesBefore = Count(player.output(), "RoadProbe popup opened Message");
    ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
    ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
    ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messagesBefore + 1)) << player.output();
    ASSERT_EQ(ShownText(player, "MessageTitle"), "[Saved]") << player.output();
    const std::string state = ReadText(saves + "/0.sav"), picture = ReadText(saves + "/0.png");
    ASSERT_FALSE(state.empty());
    ASSERT_FALSE(picture.empty());
    ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));

    struct Case
    {
        const char* name;
        std::function<bool()> make;
        const char* message;
    };
    const Case cases[] = {
        {"full", [&] { return disk.Fill(); },
         "[The disk is full: the result could not be kept. Free some space and try again.]"},
        {"read-only", [&] { return disk.MakeReadOnly(true); },
         "[The save folder cannot be written (read-only or not allowed): the result could not be kept.]"},
    };
    std::vector<std::string> shown;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        const int dialogs = Count(player.output(), "RoadProbe popup opened Dialog");
        const int messages = Count(player.output(), "RoadProbe popup opened Message") + 1;
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog", dialogs + 1)) << player.output();
        // Replace, the second answer: keeping the slot's save comes first.
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messages)) << player.output();
        EXPECT_EQ(ShownText(player, "MessageTitle"), "[Not saved]") << player.output();
        EXPECT_EQ(ShownText(player, "MessageText"), c.message) << player.output();
        shown.push_back(Picture(player, std::string("not-saved-") + c.name + ".png"));
        EXPECT_EQ(ReadText(saves + "/0.sav"), state);
        EXPECT_EQ(ReadText(saves + "/0.png"), picture);
        EXPECT_EQ(player.output().find("No space left on device: No space left on device"), std::string::npos) << "the cause said once";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(saves)) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"0.png", "0.sav", "filler"}));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Message", messages)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
    }
    // The two messages differ on the screen where their texts do: the game
    // under them is paused, the menu the same.
    testsupport::Picture full, readOnly;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(shown[0], full, error)) << error;
    ASSERT_TRUE(testsupport::readPng(shown[1], readOnly, error)) << error;
    ASSERT_EQ(full.rgb.size(), readOnly.rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < full.rgb.size(); ++i) differing += full.rgb[i] != readOnly.rgb[i];
    EXPECT_GT(differing, size_t(Pixels(500))) << "the two causes show the same text";
    Quit(player);
    ExpectNoFault(player.output());
}

// From the second start the ads' grace is over: a save asks for an ad
// first. The local ad layer has none, so its notice says the ad could not be
// shown; its OK goes on to the save, which ends with the saved message.
TEST_F(GameMenuRoad, HeadlessFromTheSecondStartAFailedAdStillSaves)
{
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    for (Device d : {Device::Keys, Device::Mouse})
    {
        SCOPED_TRACE(DeviceName(d));
        environment.SetHome(folder.path(std::string("home-ad-") + DeviceName(d)));
        for (int start = 1; start <= 2; ++start)
        {
            auto started = StartBy(d, data);
            testsupport::Process& player = *started;
            if (start == 1)
                ASSERT_NO_FATAL_FAILURE(SignInAtTheTitle(player));
            else
                ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(player, "[Sign out]")); // kept from the first start
            if (start == 2)
            {
                ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
                ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
                ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
                ASSERT_NO_FATAL_FAILURE(Press(player, "Slot1"));
                ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
                ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
                ASSERT_NO_FATAL_FAILURE(Await(player, "ToastButton"));
                EXPECT_EQ(ShownText(player, "Message").rfind("[Ad unavailable", 0), 0u) << player.output();
                ASSERT_NO_FATAL_FAILURE(Press(player, "ToastButton"));
                ASSERT_TRUE(player.waitForText("RoadProbe popup opened Message", kGuardSeconds)) << player.output();
                EXPECT_EQ(ShownText(player, "MessageTitle"), "[Saved]") << player.output();
                EXPECT_TRUE(std::filesystem::exists(DataFolder(player.output()) + "/Saves/0.sav")) << player.output();
                EXPECT_EQ(ToastsUp(player.output()), 0) << player.output();
                ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));
            }
            Quit(player);
            ExpectNoFault(player.output());
        }
    }
}
// Online but never signed in, a save offers the sign-in first, starting on
// "Later": Return (by the keys), or "Sign in" that cannot end signed in on
// this host (by the mouse: the local game services give no whole identity),
// and the game is saved on this machine all the same, its message naming the
// slot. The offer comes once a run: the next save goes straight on.
TEST_F(GameMenuRoad, HeadlessASaveOfferingTheSignInSavesHereWhenItIsDeclinedOrFails)
{
    const std::string data = WriteData("  networkUp true\n");
    const std::pair<Device, const char*> runs[] = {{Device::Keys, "DialogFirst"}, {Device::Mouse, "DialogSecond"}};
    for (const auto& [d, answer] : runs)
    {
        SCOPED_TRACE(DeviceName(d));
        auto started = StartAtHome(d, data, "home-offer-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot2"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player.output();
        const int sheets = Count(player.output(), kSheetOpened);
        ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
        EXPECT_EQ(Latest(player, "RoadProbe focus "), "DialogFirst") << "the offer starts on Later\n" << player.output();
        if (d == Device::Keys)
        {
            ASSERT_NO_FATAL_FAILURE(Key("Return"));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(Press(player, answer));
        }
        // Sign in asks who signs in first (a home with no player yet).
        if (d == Device::Mouse)
        {
            ASSERT_NO_FATAL_FAILURE(FillTheSheetIfAsked(player, sheets, "RoadProbe popup opened Message", 0));
        }
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened Message", kGuardSeconds)) << player.output();
        if (d == Device::Mouse)
        {
            // The sign-in says it failed first; its OK lets the save go on.
            EXPECT_EQ(ShownText(player, "MessageTitle"), "[Sign-in failed]") << player.output();
            ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
            ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", 2)) << player.output();
            ASSERT_NO_FATAL_FAILURE(AfterClose(player)); // the failure's message is gone, not only closed
        }
        EXPECT_EQ(ShownText(player, "MessageTitle"), "[Saved]") << player.output();
        EXPECT_EQ(ShownText(player, "MessageText"), "[Your game is saved in slot 2.]") << player.output();
        EXPECT_TRUE(std::filesystem::exists(DataFolder(player.output()) + "/Saves/1.sav")) << player.output();
        ASSERT_NO_FATAL_FAILURE(FromTheSavedMessageBackToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        const int dialogs = Count(player.output(), "RoadProbe popup opened Dialog");
        const int messages = Count(player.output(), "RoadProbe popup opened Message");
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuSave"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Slot3"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Message", messages + 1)) << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe popup opened Dialog"), dialogs) << "no second offer\n" << player.output();
        EXPECT_EQ(ShownText(player, "MessageText"), "[Your game is saved in slot 3.]") << player.output();
        EXPECT_TRUE(std::filesystem::exists(DataFolder(player.output()) + "/Saves/2.sav")) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// The leaderboards never signed in: the play menu's shows this machine's
// board, which says it holds no score yet (no row of one's own), with the
// sign-in offered over it; Later leaves the board. The game menu's says the
// same, and its tabs show the one chosen alone.
TEST_F(GameMenuRoad, HeadlessTheLeaderboardsSignedOutShowThisMachinesBoard)
{
    const std::string data = WriteData("  networkUp true\n");
    const auto says = [&](testsupport::Process& player, const std::string& name, const std::string& shown) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(int(kGuardSeconds));
        while (ShownText(player, name) != shown)
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    };
    for (Device d : {Device::Keys, Device::Mouse})
    {
        SCOPED_TRACE(DeviceName(d));
        auto started = StartAtHome(d, data, "home-boards-");
        testsupport::Process& player = *started;
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "LeaderboardsButton"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog(Clone)", 1)) << player.output();
        EXPECT_NE(ShownText(player, "Dialog(Clone)").find("Sign in to keep your scores and achievements."), std::string::npos) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed Dialog(Clone)", 1)) << player.output();
        // The board was under the offer all along; it is in front now.
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened LeaderboardPages", 1)) << player.output();
        EXPECT_TRUE(says(player, "BoardEmpty", "[No scores yet]")) << player.output();
        EXPECT_EQ(ShownText(player, "OwnRow"), "[absent]") << "no row of blanks for a score not made";
        EXPECT_EQ(Up(player.output(), "LeaderboardPages"), 1) << player.output();
        ASSERT_NO_FATAL_FAILURE(Back(player, "PagesClose"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup closed LeaderboardPages", 1)) << player.output();

        ASSERT_NO_FATAL_FAILURE(QuickPlay(player));
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuLeaderboards"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << player.output();
        EXPECT_TRUE(says(player, "BoardEmpty", "[No scores yet]")) << player.output();
        for (const char* tab : {"EveryoneTab", "FriendsTab", "EveryoneTab"})
        {
            SCOPED_TRACE(tab);
            ASSERT_NO_FATAL_FAILURE(Press(player, tab));
            ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
            const std::string other = std::string(tab) == "FriendsTab" ? "EveryoneTab" : "FriendsTab";
            for (const auto& [name, want] : {std::pair{std::string(tab), "shown"}, std::pair{other, "absent"}})
            {
                EXPECT_EQ(Ask(player, "find " + name + "/Selected"), want) << name;
            }
            EXPECT_TRUE(says(player, "BoardEmpty", "[No scores yet]")) << player.output();
        }
        Quit(player);
        ExpectNoFault(player.output());
    }
}
// Signing in at the title where no web services are named: the sign-in is
// this machine's, and the person is told the services could not be reached
// (with a server the message says "Signed in").
TEST_F(GameMenuRoad, HeadlessSigningInWithoutWebServicesSaysTheyCannotBeReached)
{
    const std::string data = WriteData("  networkUp true\n", WithoutWebServices);
    auto started = StartAtHome(Device::Keys, data, "home-no-services-");
    testsupport::Process& player = *started;
    ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "SignInButton"));
    ASSERT_TRUE(WaitForCount(player, kSheetOpened, 1)) << player.output();
    ASSERT_NO_FATAL_FAILURE(FillTheSignInSheet(player, playerName, passphrase));
    ASSERT_TRUE(player.waitForText("RoadProbe popup opened Message(Clone)", kGuardSeconds)) << player.output();
    EXPECT_EQ(ShownText(player, "MessageTitle"), "[No game services]") << player.output();
    EXPECT_EQ(ShownText(player, "MessageText"), "[Game services cannot be reached. Check your connection.]") << player.output();
    ASSERT_NO_FATAL_FAILURE(Press(player, "MessageOk"));
    ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(player, "[Sign out]"));
    Quit(player);
    ExpectNoFault(player.output());
}
// The menu bar's one-time hint: a mouse player's first game starts with it
// over the game, the Menu button aglow; its OK takes it away, and the Menu
// button's first press pauses at once. The next game starts without it. The
// keys see no Menu button and meet no hint: Escape pauses at once.
TEST_F(GameMenuRoad, HeadlessTheMenuBarsHintShowsOnceToTheMouseAndNotToTheKeys)
{
    // The glow's pixels at the Menu button's edge, as the 640 x 480 window draws it.
    AtFullSize();
    // Points of the 640 x 480 window.
    const int bandX = Px(320), bandY = Px(300), glowX = Px(5), glowY = Px(28);
    // Each picture read once: the pad's corner is compared pixel by pixel.
    std::map<std::string, testsupport::Picture> pictures;
    auto pixel = [this, &pictures](const std::string& png, int x, int y) {
        auto [at, unread] = pictures.try_emplace(png);
        const testsupport::Picture& shown = at->second;
        if (unread)
        {
            std::string error;
            EXPECT_TRUE(testsupport::readPng(png, at->second, error)) << error;
        }
        std::array<int, 3> rgb{};
        if (shown.width == unsigned(width) && shown.height == unsigned(height))
            for (int c = 0; c < 3; ++c) rgb[size_t(c)] = shown.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
        return rgb;
    };
    auto isBand = [](std::array<int, 3> p) { return std::abs(p[0] - 20) < 8 && std::abs(p[1] - 26) < 8 && std::abs(p[2] - 51) < 8; };
    auto glows = [](std::array<int, 3> p) { return p[0] > 140 && p[1] > 130 && p[2] < 130; };
    const std::string data = WriteData();
    {
        auto started = StartAtHome(Device::Mouse, data, "home-hint-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(player));
        ASSERT_NO_FATAL_FAILURE(Await(player, "HintClose"));
        EXPECT_EQ(ShownText(player, "HintText"), "[Press Menu to pause and open the game menu.]");
        // Where the touch pad's C button would show.
        auto padUnlike = [&](const std::string& a, const std::string& b) {
            int unlike = 0;
            for (int y = Px(330); y < Px(420); ++y)
                for (int x = Px(585); x < width; ++x) unlike += pixel(a, x, y) != pixel(b, x, y);
            return unlike;
        };
        // The game scene and its menu bar fade in under the band: pictures
        // until the band and the glow show and the pad's corner holds still.
        std::string up, before;
        for (int i = 0; i < int(kGuardSeconds) * 4; ++i)
        {
            if (!up.empty()) { ASSERT_NO_FATAL_FAILURE(Sync(player, 10)); }
            before = up;
            up = Picture(player, "hint-up-" + std::to_string(i) + ".png");
            if (!before.empty() && isBand(pixel(up, bandX, bandY)) && glows(pixel(up, glowX, glowY)) &&
                padUnlike(before, up) == 0)
                break;
        }
        EXPECT_TRUE(isBand(pixel(up, bandX, bandY))) << "the hint's band over the game, in " << up;
        EXPECT_TRUE(glows(pixel(up, glowX, glowY))) << "the Menu button aglow, in " << up;
        // A click on the game beside the band, where the touch pad's C
        // button would show, reaches nothing: no pause, and the pad stays
        // away (the Menu button the hint points at is the one answer).
        Type("click " + std::to_string(Px(610)) + " " + std::to_string(Px(375)));
        ASSERT_NO_FATAL_FAILURE(Sync(player, 30));
        EXPECT_EQ(Count(player.output(), "RoadProbe popup opened GameMenu(Clone)"), 0) << player.output();
        const std::string clicked = Picture(player, "hint-clicked.png");
        EXPECT_EQ(padUnlike(up, clicked), 0) << "the pad came up under the hint, in " << clicked;
        // Its OK, until it takes the hint away (it answers after a short wait).
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        EXPECT_EQ(Ask(player, "find HintPanel"), "absent") << player.output();
        const std::string gone = Picture(player, "hint-gone.png");
        EXPECT_FALSE(isBand(pixel(gone, bandX, bandY))) << "no band after the OK, in " << gone;
        EXPECT_FALSE(glows(pixel(gone, glowX, glowY))) << "no glow after the OK, in " << gone;
        EXPECT_EQ(Pref(player, "HintSeen0"), "1");
        // The Menu button's first press pauses.
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuBarPause"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        // The next game: no hint.
        ASSERT_NO_FATAL_FAILURE(Press(player, "PlayButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "QuickPlay"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Game", 2)) << player.output();
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", 2)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        ASSERT_EQ(Ask(player, "find HintPanel"), "absent") << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
    {
        auto started = StartAtHome(Device::Keys, data, "home-hint-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(player));
        ASSERT_NO_FATAL_FAILURE(Sync(player, 10));
        ASSERT_EQ(Ask(player, "find HintPanel"), "absent") << player.output();
        ASSERT_EQ(Ask(player, "find MenuBarPause"), "absent") << player.output();
        ASSERT_NO_FATAL_FAILURE(Pause());
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", 1)) << player.output();
        EXPECT_EQ(Pref(player, "HintSeen0"), "-1") << "the keys never saw it";
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// A person with only a mouse or a finger pauses from the menu bar's Menu
// button at the screen's top right: a click, then a finger's tap; the pause
// menu opens each time, and the button answers again once play is back.
TEST_F(GameMenuRoad, HeadlessTheMenuBarsButtonPausesByMouseAndByFinger)
{
    const std::string data = WriteData();
    auto started = StartBy(Device::Mouse, data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    for (const char* way : {"click", "touch"})
    {
        SCOPED_TRACE(way);
        const int menus = Count(player.output(), "RoadProbe popup opened GameMenu(Clone)");
        if (std::string(way) == "click")
            ASSERT_NO_FATAL_FAILURE(Press(player, "MenuBarPause"));
        else
        {
            int x = 0, y = 0;
            ASSERT_NO_FATAL_FAILURE(Where(player, "MenuBarPause", x, y));
            Type("touch 0 " + std::to_string(x) + " " + std::to_string(y));
        }
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", menus + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(player));
        const int running = Count(player.output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuResume"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", running + 1)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
    }
    Quit(player);
    ExpectNoFault(player.output());
}

// The mouse's first game shows the menu bar's hint over the held game,
// pointing at the Menu button: a click or a tap on that button is the answer
// it asks for, and pauses (the hint goes with it), as the pause key does.
TEST_F(GameMenuRoad, HeadlessTheMenuButtonTheHintPointsAtPauses)
{
    const std::string data = WriteData();
    for (const char* way : {"click", "touch"})
    {
        SCOPED_TRACE(way);
        auto started = StartAtHome(Device::Mouse, data, std::string("home-") + way + "-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(player));
        ASSERT_NO_FATAL_FAILURE(Await(player, "HintClose"));
        int x = 0, y = 0;
        ASSERT_NO_FATAL_FAILURE(Where(player, "MenuBarPause", x, y));
        Type(std::string(way) == "click" ? "click " + std::to_string(x) + " " + std::to_string(y)
                                         : "touch 0 " + std::to_string(x) + " " + std::to_string(y));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened GameMenu(Clone)", 1)) << player.output();
        EXPECT_TRUE(WaitForLatest(player, "RoadProbe driver state ", "3 ")) << player.output();
        // The menu's own hint may follow; the Menu button's has gone.
        EXPECT_NE(ShownText(player, "HintText"), "[Press Menu to pause and open the game menu.]");
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// A link clicked while the menu bar's hint is up: what it asks (a join link
// in a game) or says (a damaged one) comes before the hint, its answers in
// reach of the mouse; the hint has gone.
TEST_F(GameMenuRoad, HeadlessALinkWhileTheHintIsUpIsAnsweredByTheMouse)
{
    const std::string data = WriteData();
    const struct
    {
        const char* link;
        const char* popup;
        const char* answer;
    } cases[] = {
        {"kavrim://join?code=QX7PAB&from=road", "Dialog(Clone)", "DialogFirst"},
        {"kavrim://join?code=ABC", "Message(Clone)", "MessageOk"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.link);
        auto started = StartAtHome(Device::Mouse, data, "home-link-" + std::to_string(++n) + "-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(player));
        ASSERT_NO_FATAL_FAILURE(Await(player, "HintClose"));
        testsupport::Process second(VR_ROAD_PROBE_PLAYER, {"--data", data, "--headless", "--frames", "100000", "--open-url", c.link},
                                    folder.path("second-" + std::to_string(n) + ".txt"));
        ASSERT_TRUE(second.started()) << second.startError();
        EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
        const std::string opened = std::string("RoadProbe popup opened ") + c.popup;
        ASSERT_TRUE(WaitForCount(player, opened, 1)) << player.output();
        EXPECT_NE(ShownText(player, "HintText"), "[Press Menu to pause and open the game menu.]");
        ASSERT_NO_FATAL_FAILURE(Press(player, c.answer));
        ASSERT_TRUE(WaitForCount(player, std::string("RoadProbe popup closed ") + c.popup, 1)) << player.output();
        EXPECT_EQ(Count(player.output(), "RoadProbe scene Title"), 1) << "still in the game\n" << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// What the terminal shows is what a person should read: an ordinary run keeps
// the app's developer lines (what it chose and did, for whoever follows its
// work) to itself, --verbose prints them. The road: the title, quick play,
// the pause menu, the news page over it and back.
TEST_F(GameMenuRoad, HeadlessTheAppsDeveloperLinesPrintOnlyWithVerbose)
{
    const char* const developers[] = {
        "TitleScreen: leaving for the game",
        "WebPageScreen: no address for pages",
        "WebPageScreen: pages at http://127.0.0.1:",
        "WebPageScreen: page loaded: ",
    };
    // A person's, either way, in their words: the game, and the page that could not be shown.
    const char* const persons[] = {"game loaded: SARNIX DEMO", "\nThe page did not load: "};
    // Neither a class's name before a person's line nor the page engine's
    // complaint that this desktop has no accessibility bus.
    const char* const never[] = {"WebPageScreen: page error", "accessibility bus"};
    // The pages' service on a loopback port where nothing listens.
    const testsupport::RefusingLoopbackPort port;
    ASSERT_NE(port.Port(), 0);
    startArguments = {"--service-base", "http://127.0.0.1:" + std::to_string(port.Port())};
    for (const bool verbose : {false, true})
    {
        SCOPED_TRACE(verbose ? "--verbose" : "an ordinary run");
        playerOptions = verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{};
        auto started = StartAtHome(Device::Keys, WriteData("  networkUp true\n"), verbose ? "home-verbose-" : "home-");
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(OpenActions(player, 1));
        ASSERT_NO_FATAL_FAILURE(Press(player, "ActionNews"));
        ASSERT_NO_FATAL_FAILURE(Await(player, "WebPageClose"));
        ASSERT_TRUE(player.waitForText("The page did not load: ", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        ASSERT_NO_FATAL_FAILURE(Sync(player, 5));
        ASSERT_EQ(Ask(player, "find GameWebPanel"), "absent") << player.output();
        Quit(player);
        const std::string output = player.output();
        for (const char* line : developers) EXPECT_EQ(output.find(line) != std::string::npos, verbose) << line << "\n" << output;
        for (const char* line : persons) EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
        for (const char* text : never) EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
    }
}
} // namespace road_tests
} // namespace
