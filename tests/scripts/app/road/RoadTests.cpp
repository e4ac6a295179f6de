// The road by each device, the link lobby's code field, the language, the
// sound, the first start's hints, scripts/run without a display, and the road
// in a window.
#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/scripts/app/support/AppRawFiles.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

namespace
{
namespace road_tests
{
// Title to the running game, once by each device: the game runs (its frame
// counter moves: two pictures a second apart differ), held Right reaches the
// cartridge's pad word, and the picture is the emulator's frame scaled twice.
TEST_F(Road, HeadlessEachDeviceReachesTheRunningGameAndItsPad)
{
    // The picture scaled twice: the window twice the console's.
    AtFullSize();
    const std::string data = WriteData();
    for (Device d : {Device::Keys, Device::Mouse, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        auto player = StartBy(d, data);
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
        auto player = StartBy(d, data);
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        ASSERT_NO_FATAL_FAILURE(Pause());
        ASSERT_TRUE(player->waitForText("RoadProbe driver state 3", kGuardSeconds)) << player->output();
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened GameMenu(Clone)", kGuardSeconds)) << player->output();
        // The menu's one-time hint (the first time only): its button answers once its short wait is over.
        ASSERT_NO_FATAL_FAILURE(CloseTheHint(*player));
        ASSERT_EQ(Ask(*player, "find HintPanel"), "absent") << player->output();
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

// The mouse alone finds its way back from the play menu: its Close, and the
// title answers again.
TEST_F(Road, HeadlessByTheMouseAloneThePlayMenuClosesBackToTheTitle)
{
    const std::string data = WriteData();
    auto player = StartBy(Device::Mouse, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayMenuClose"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed PlayMenu(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Options(Clone)", kGuardSeconds)) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// The keys walk the play menu as it is shown, two rows of two buttons under
// its Close: Tab, Right and Down take the next button a reader meets (left
// to right, row by row, round again), Left and Up the one before. The menu
// is opened by the mouse, so the first Tab is the keyboard's first key: the
// focus frame must show around the button it went to.
TEST_F(Road, HeadlessTheKeysWalkThePlayMenuInTheOrderItIsShown)
{
    const std::string data = WriteData();
    auto player = StartBy(Device::Mouse, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    ASSERT_EQ(Latest(*player, "RoadProbe focus "), "QuickPlay") << player->output();
    ASSERT_NO_FATAL_FAILURE(Key("Tab"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    ASSERT_EQ(Latest(*player, "RoadProbe focus "), "LanguageButton") << player->output();
    testsupport::Picture shown;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(Picture(*player, "tabbed.png"), shown, error)) << error;
    // The frame's left side, 6 pixels (of the 640 x 480 window) out from the button's edge on its row.
    const uint8_t* frame = &shown.rgb[(size_t(Px(208)) * shown.width + size_t(Px(322))) * 3];
    EXPECT_EQ(std::vector<int>(frame, frame + 3), (std::vector<int>{255, 214, 51}));
    const std::pair<const char*, const char*> walk[] = {
        {"Tab", "LinkButton"},     {"Tab", "LeaderboardsButton"}, {"Tab", "PlayMenuClose"},
        {"Tab", "QuickPlay"},      {"Right", "LanguageButton"}, {"Down", "LinkButton"},    {"Left", "LanguageButton"},
        {"Up", "QuickPlay"},       {"Left", "PlayMenuClose"},   {"Right", "QuickPlay"},
    };
    for (const auto& [key, focus] : walk)
    {
        const std::string from = Latest(*player, "RoadProbe focus ");
        ASSERT_NO_FATAL_FAILURE(Key(key));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        EXPECT_EQ(Latest(*player, "RoadProbe focus "), focus) << key << " from " << from << "\n" << player->output();
    }
    Quit(*player);
    ExpectNoFault(player->output());
}

// The play menu's first Right, as the device gives it: the keyboard's key
// or the controller's d-pad, a tap of two frames or one whose press and
// release both come within one frame (a quick tap on a slow frame, as the
// first frames of a fresh start's menu are).
inline std::string RightTap(Device d, bool withinOneFrame)
{
    const std::string kind = d == Device::Controller ? "button" : "key", name = d == Device::Controller ? "dpright" : "Right";
    if (!withinOneFrame) return "+0 " + kind + " " + name + "\n";
    return "+0 " + kind + "down " + name + "\n+0 " + kind + "up " + name + "\n";
}

// A fresh start's play menu answers its first Right: from Quick play, where
// it opens, to the button beside it. The menu opened by each device (the
// keys and the controller go on with their own Right, the mouse's person
// with the keyboard's), in a home new to the app and in one that has
// played, the Right at once as the menu opens, as it settles or a second
// later, a tap of two frames or one within a frame.
TEST_F(Road, HeadlessThePlayMenusFirstRightMoves)
{
    struct Case
    {
        Device open;
        bool played;
        int after; // frames after the menu opened
        bool withinOneFrame;
    };
    const Case cases[] = {
        {Device::Keys, false, 0, false}, {Device::Keys, false, 10, true}, {Device::Mouse, false, 0, false},
        {Device::Mouse, false, 60, true}, {Device::Controller, false, 0, false}, {Device::Controller, false, 0, true},
        {Device::Controller, false, 60, true}, {Device::Keys, true, 10, false}, {Device::Controller, true, 10, true},
    };
    const std::string data = WriteData();
    int home = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(DeviceName(c.open)) + (c.played ? ", a home that has played, " : ", a new home, ") + std::to_string(c.after) +
                     " frames after it opened" + (c.withinOneFrame ? ", pressed and let go within a frame" : ""));
        environment.SetHome(folder.path("home-right-" + std::to_string(++home)));
        if (c.played)
        {
            auto first = StartBy(c.open, data);
            ASSERT_NO_FATAL_FAILURE(ToTheGame(*first));
            Quit(*first);
        }
        auto player = StartBy(c.open, data);
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, c.after));
        ASSERT_EQ(Latest(*player, "RoadProbe focus "), "QuickPlay") << player->output();
        std::ofstream(input, std::ios::app) << RightTap(c.open, c.withinOneFrame);
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
        EXPECT_EQ(Latest(*player, "RoadProbe focus "), "LanguageButton") << player->output();
        Quit(*player);
        ExpectNoFault(player->output());
    }
}

// A screen that asks for typing starts in its field, however it was opened:
// the link lobby's Join from the title and the online Join from the pause
// menu, by the keys and by a controller, typed into as soon as they show,
// read the code; the arrows leave the field and come back to it.
struct JoinScreen
{
    const char* name;
    bool online;
    const char* field;
    const char* join;
};
const JoinScreen kJoinScreens[] = {{"the link lobby's Join", false, "ModesCodeInput", "ModesConnect"},
                                   {"the online Join", true, "OnlineCodeInput", "OnlineConnect"}};

TEST_F(Road, HeadlessEachJoinScreenStartsInItsCodeFieldByKeysAndController)
{
    int home = 0;
    for (const JoinScreen& join : kJoinScreens)
        for (Device d : {Device::Keys, Device::Controller})
        {
            SCOPED_TRACE(std::string(join.name) + " by " + DeviceName(d));
            environment.SetHome(folder.path("home-join-" + std::to_string(++home)));
            auto player = StartBy(d, WriteData(join.online ? "  networkUp true\n" : ""));
            const std::string lobby = join.online ? "RoadProbe popup opened OnlineLinkLobby(Clone)" : "RoadProbe popup opened ModesLinkLobby(Clone)";
            if (join.online)
            {
                ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
                ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(*player));
                ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuOnline"));
                ASSERT_NO_FATAL_FAILURE(Press(*player, "OnlineJoin"));
            }
            else
            {
                ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
                ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
                ASSERT_NO_FATAL_FAILURE(Press(*player, "LinkButton"));
                ASSERT_NO_FATAL_FAILURE(Press(*player, "ModesJoin"));
            }
            ASSERT_TRUE(player->waitForText(lobby, kGuardSeconds)) << player->output();
            // Each step anchored on a picture the script writes a few frames
            // after it: what the step did is there by then, whatever the load.
            const std::string typed = folder.path("typed-" + std::to_string(home) + ".png"), moved = folder.path("moved-" + std::to_string(home) + ".png");
            std::ofstream(input, std::ios::app) << "+0 text \"AC23\"\n+5 png " << typed << "\n";
            ASSERT_NO_FATAL_FAILURE(WaitWritten(*player, typed));
            EXPECT_EQ(ShownText(*player, std::string(join.field) + "Text"), "[AC23]") << "the code went elsewhere\n" << player->output();
            const std::string focus = "RoadProbe focus ";
            EXPECT_NE(player->output().find(focus + join.field + "\n", player->output().find(lobby)), std::string::npos)
                << "the frame was never on the field\n" << player->output();
            // Down leaves the field for its Join, and the first Up comes back to it.
            for (const auto& [arrow, pad, to] : {std::tuple{"Down", "dpdown", join.join}, std::tuple{"Up", "dpup", join.field}})
            {
                SCOPED_TRACE(arrow);
                const int moves = Count(player->output(), focus);
                std::ofstream(input, std::ios::app) << (d == Device::Controller ? std::string("+0 button ") + pad : std::string("+0 key ") + arrow)
                                                    << "\n+5 png " << moved << "\n";
                ASSERT_NO_FATAL_FAILURE(WaitWritten(*player, moved));
                std::filesystem::remove(moved);
                ASSERT_GT(Count(player->output(), focus), moves) << "the arrow moved nothing\n" << player->output();
                EXPECT_EQ(WaitForLine(*player, focus, moves + 1), to) << player->output();
            }
            Quit(*player);
            ExpectNoFault(player->output());
        }
}

// The online code field, typed into fast (the whole text in one frame) with
// a code's separators, blanks and look-alikes: each character is taken as it
// is meant before the field's six count it, and the field edits on.
TEST_F(Road, HeadlessTheOnlineCodeFieldTakesEachSignAsMeantBeforeItsLimit)
{
    auto player = StartBy(Device::Keys, WriteData("  networkUp true\n"));
    ASSERT_NO_FATAL_FAILURE(ToTheOnlineJoin(*player));
    // Selected, the field edits.
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "OnlineCodeInput"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    ASSERT_NO_FATAL_FAILURE(ExpectTheFieldShows(*player, "OnlineCodeInputText", 6,
                                                 {{"9EJ-3CY", "[9EJ3CY]"}, {"s-z b g v!", "[5286U]"}, {"9ej 3cy 7", "[9EJ3CY]"},
                                                  // Full-width letters and digits are their plain forms.
                                                  {"９ＥＪ－３ｃｙ", "[9EJ3CY]"}}));
    Quit(*player);
    ExpectNoFault(player->output());
}

// The link lobby's code field folds what is typed as the online one does:
// capitals for small letters, plain forms for full-width ones, and only a
// room code's signs.
TEST_F(Road, HeadlessTheLinkCodeFieldFoldsEachSignAsTheOnlineOneDoes)
{
    auto player = StartBy(Device::Keys, WriteData());
    ASSERT_NO_FATAL_FAILURE(ToTheLinkJoin(*player));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "ModesCodeInput"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    ASSERT_NO_FATAL_FAILURE(ExpectTheFieldShows(*player, "ModesCodeInputText", 8,
                                                 {{"ab12", "[AB12]"}, {"1a-2 b!", "[1A2B]"}, {"ｚｘ９８", "[ZX98]"}, {"Ab12Cd34Ef", "[AB12CD34]"}}));
    Quit(*player);
    ExpectNoFault(player->output());
}

// Both code fields keep a caret of their own that Left, Right, Home and End
// move, a click too; what is typed and Backspace act there, each sign folded
// as at the end. A table of key sequences ("text" a typed text, else a key)
// and what the field then shows, in the link lobby's field and the online one.
struct CaretCase
{
    std::vector<std::string> steps;
    const char* shown;
};
const CaretCase kCaretCases[] = {
    {{"text AC23", "Left", "Left", "text X"}, "[ACX23]"},
    {{"text AC23", "Home", "text 9"}, "[9AC23]"},
    {{"text AC23", "Home", "Right", "Backspace"}, "[C23]"},
    {{"text AC23", "Home", "End", "text 4"}, "[AC234]"},
    // A wrong sign in the middle mended where it is.
    {{"text ACX23", "Left", "Left", "Backspace", "text D"}, "[ACD23]"},
    // Folded and filtered where typed, the caret after what was kept.
    {{"text ac", "Left", "text -d", "text e"}, "[ADEC]"},
    // The caret stops at either end.
    {{"text AC", "Home", "Left", "Left", "text 2", "End", "Right", "text 3"}, "[2AC3]"},
    // Delete takes the sign after the caret, and nothing at the end.
    {{"text AC23", "Home", "Delete"}, "[C23]"},
    {{"text AC23", "Left", "Left", "Delete", "Delete", "Delete"}, "[AC]"},
};

class CodeFieldCaretRoad : public Road
{
protected:
    // Each step ("text" a typed text, else a key) taken in before the next.
    void PlaySteps(testsupport::Process& player, const std::vector<std::string>& steps)
    {
        for (const std::string& step : steps)
        {
            if (step.rfind("text ", 0) == 0)
                ASSERT_NO_FATAL_FAILURE(TypeText(step.substr(5)));
            else
                ASSERT_NO_FATAL_FAILURE(Key(step));
            ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        }
    }

    // The middle of the control on the window, as a script's line gives a point.
    std::string FieldMiddle(testsupport::Process& player, const std::string& control)
    {
        int x = 0, y = 0;
        Where(player, control, x, y);
        return std::to_string(x) + " " + std::to_string(y);
    }

    void ExpectEachSequence(testsupport::Process& player, const std::string& field, int limit)
    {
        const std::string label = field + "Text";
        for (const CaretCase& c : kCaretCases)
        {
            std::string trace;
            for (const std::string& step : c.steps) trace += step + "; ";
            SCOPED_TRACE(field + ": " + trace);
            ASSERT_NO_FATAL_FAILURE(Key("End"));
            for (int i = 0; i < limit; ++i) ASSERT_NO_FATAL_FAILURE(Key("Backspace"));
            for (int i = 0; i < 100 && ShownText(player, label) != "[]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
            ASSERT_EQ(ShownText(player, label), "[]") << player.output();
            ASSERT_NO_FATAL_FAILURE(PlaySteps(player, c.steps));
            for (int i = 0; i < 100 && ShownText(player, label) != c.shown; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
            EXPECT_EQ(ShownText(player, label), c.shown) << player.output();
        }
        // Full, the field refuses a sign typed inside it as at its end and
        // keeps its own; the Delete after them shows they were taken.
        const std::string full = std::string("ACDEFHJK").substr(0, size_t(limit));
        ASSERT_NO_FATAL_FAILURE(Key("End"));
        for (int i = 0; i < limit; ++i) ASSERT_NO_FATAL_FAILURE(Key("Backspace"));
        ASSERT_NO_FATAL_FAILURE(TypeText(full));
        for (int i = 0; i < 100 && ShownText(player, label) != "[" + full + "]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        ASSERT_NO_FATAL_FAILURE(PlaySteps(player, {"Home", "Right", "Right", "text 2", "End", "text 3", "Home", "Delete"}));
        for (int i = 0; i < 100 && ShownText(player, label) != "[" + full.substr(1) + "]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        EXPECT_EQ(ShownText(player, label), "[" + full.substr(1) + "]") << player.output();
        // A click at the middle of a centred "2222" puts the caret between its second and third sign.
        ASSERT_NO_FATAL_FAILURE(Key("End"));
        for (int i = 0; i < limit; ++i) ASSERT_NO_FATAL_FAILURE(Key("Backspace"));
        ASSERT_NO_FATAL_FAILURE(TypeText("2222"));
        for (int i = 0; i < 100 && ShownText(player, label) != "[2222]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(player, 2));
        ASSERT_EQ(ShownText(player, label), "[2222]") << player.output();
        // The mouse taken up after the keys: one click puts the caret, and
        // what is typed after it lands there. Anchored on the field, the
        // script's lines keep their frames whatever the machine's load.
        const std::string at = FieldMiddle(player, field), played = folder.path(field + "-clicked.png");
        TypeAfter("wait-object " + field, {"+3 move " + at, "+3 click " + at, "+3 text \"A\"", "+3 png " + played});
        ASSERT_NO_FATAL_FAILURE(WaitWritten(player, played));
        EXPECT_EQ(ShownText(player, label), "[22A22]") << player.output();
    }
};

TEST_F(CodeFieldCaretRoad, HeadlessTheLinkCodeFieldEditsAtItsCaret)
{
    auto player = StartBy(Device::Keys, WriteData());
    ASSERT_NO_FATAL_FAILURE(ToTheLinkJoin(*player));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "ModesCodeInput"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    ASSERT_NO_FATAL_FAILURE(ExpectEachSequence(*player, "ModesCodeInput", 8));
    Quit(*player);
    ExpectNoFault(player->output());
}

TEST_F(CodeFieldCaretRoad, HeadlessTheOnlineCodeFieldEditsAtItsCaret)
{
    auto player = StartBy(Device::Keys, WriteData("  networkUp true\n"));
    ASSERT_NO_FATAL_FAILURE(ToTheOnlineJoin(*player));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "OnlineCodeInput"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    ASSERT_NO_FATAL_FAILURE(ExpectEachSequence(*player, "OnlineCodeInput", 6));
    Quit(*player);
    ExpectNoFault(player->output());
}

// A click into the code field being typed into, the mouse taken up after
// the keys, and what is typed next: each row places the clicks' presses on
// frames after the anchor (the first press at 0, a second one on each frame
// of the first click's press, release and the frames after it) and types a
// sign a frame after the last press and another after it. The field goes on
// editing at the click's caret: both signs land there, in order, each time.
TEST_F(CodeFieldCaretRoad, HeadlessClicksOnEveryFrameOfTheMouseTakingOverPutTheCaretAndKeepTheText)
{
    const std::string data = WriteData();
    const std::vector<std::vector<int>> presses = {{0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    int row = 0;
    for (const std::vector<int>& frames : presses)
    {
        SCOPED_TRACE("presses at frames " + std::to_string(frames.front()) + (frames.size() > 1 ? " and " + std::to_string(frames.back()) : ""));
        environment.SetHome(folder.path("home-clicks-" + std::to_string(++row)));
        auto player = StartBy(Device::Keys, data);
        ASSERT_NO_FATAL_FAILURE(ToTheLinkJoin(*player));
        ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "ModesCodeInput"));
        ASSERT_NO_FATAL_FAILURE(TypeText("2222"));
        for (int i = 0; i < 100 && ShownText(*player, "ModesCodeInputText") != "[2222]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(*player, 2));
        ASSERT_EQ(ShownText(*player, "ModesCodeInputText"), "[2222]") << player->output();
        const std::string at = FieldMiddle(*player, "ModesCodeInput");
        const std::string played = folder.path("clicked-" + std::to_string(row) + ".png");
        // Anchored on the field's frame, the script's own lines keep their frames apart whatever the machine's load.
        std::vector<std::string> lines = {"+5 move " + at};
        int last = 0;
        for (int frame : frames) lines.push_back("+" + std::to_string(frame - last) + " click " + at), last = frame;
        lines.insert(lines.end(), {"+1 text \"A\"", "+3 text \"B\"", "+5 png " + played});
        TypeAfter("wait-object ModesCodeInput", lines);
        ASSERT_NO_FATAL_FAILURE(WaitWritten(*player, played));
        EXPECT_EQ(ShownText(*player, "ModesCodeInputText"), "[22AB22]") << player->output();
        Quit(*player);
        ExpectNoFault(player->output());
    }
}

// A join link's code in the forms a person may have it, at a first start
// (the link opens the app) and handed to the app that runs, headless as the
// desktop hands a clicked one over: each is taken as the join it is, and a
// home that never signed in is asked to sign in first. Damaged links say so,
// at a first start too, once the title can show it.
struct LinkCase
{
    const char* form;
    std::string link;
    bool join;
};
const LinkCase kLinkCases[] = {
    {"upper case", "kavrim://join?code=QX7PAB", true},
    {"lower case", "kavrim://join?code=qx7pab", true},
    {"full-width, raw", "kavrim://join?code=\xef\xbc\xb1\xef\xbc\xb8\xef\xbc\x97\xef\xbc\xb0\xef\xbc\xa1\xef\xbc\xa2", true},
    {"full-width, %-escaped", "kavrim://join?code=%EF%BC%B1%EF%BC%B8%EF%BC%97%EF%BC%B0%EF%BC%A1%EF%BC%A2", true},
    {"the host word in capitals", "kavrim://JOIN?code=QX7PAB&from=mail", true},
    {"a code cut short", "kavrim://join?code=QX7", false},
    {"no code", "kavrim://join?code=", false},
    {"the parameter mistyped", "kavrim://join?cod=QX7PAB", false},
    {"another word", "kavrim://leave?code=QX7PAB", false},
    {"a sign no code has", "kavrim://join?code=QX7P%C3%84B", false},
    {"no slashes after the scheme", "kavrim:join?code=QX7PAB", false},
    {"the parameter in capitals", "kavrim://join?Code=QX7PAB", false},
};

class JoinLinkFormRoad : public Road
{
protected:
    // What the app does with the link, once the title is up: a join asks to
    // sign in first; anything else says it is not a join link.
    void ExpectTakenAs(testsupport::Process& player, const LinkCase& c)
    {
        const std::string message = "RoadProbe popup opened Message(Clone)";
        const int first = WaitForFirstOf(player, {kSheetOpened, message}, {0, 0});
        ASSERT_EQ(first, c.join ? 0 : 1) << player.output();
        if (!c.join)
        {
            EXPECT_NE(ShownText(player, "Message(Clone)").find("This link is not a join link."), std::string::npos) << player.output();
        }
        EXPECT_TRUE(player.output().find("RoadProbe scene Title") != std::string::npos) << player.output();
    }
};

TEST_F(JoinLinkFormRoad, HeadlessEachFormOfALinkOpeningTheAppOrHandedToItAsItRunsIsTakenAsWhatItIs)
{
    const std::string data = WriteData();
    int home = 0;
    for (const bool running : {false, true})
        for (const LinkCase& c : kLinkCases)
        {
            SCOPED_TRACE(std::string(c.form) + (running ? ", handed to the app that runs" : ", opening the app"));
            environment.SetHome(folder.path("home-" + std::to_string(++home)));
            // The link meets no other program: the frames run back to back.
            playerOptions = running ? std::vector<std::string>{} : std::vector<std::string>{"--open-url", c.link};
            auto player = StartBy(Device::Keys, data);
            if (running)
            {
                ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
                testsupport::Process second(VR_ROAD_PROBE_PLAYER, {"--data", data, "--headless", "--open-url", c.link}, folder.path("second.txt"));
                ASSERT_TRUE(second.started()) << second.startError();
                EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
                EXPECT_NE(second.output().find("the link went to the player that runs already"), std::string::npos) << second.output();
            }
            ASSERT_NO_FATAL_FAILURE(ExpectTakenAs(*player, c));
            Quit(*player);
            ExpectNoFault(player->output());
        }
}

// The link lobby's code field, reached by the keys, edits from the next
// frame and says so with its caret: a thin dark stroke after the typed code
// that blinks. The pictures are 20 frames apart on the engine's frame clock,
// less than half a blink, so some show the stroke and some do not.
TEST_F(Road, HeadlessTheJoinCodeFieldShowsItsCaretBlinkingAfterTheTypedCode)
{
    // The caret's pixels as the 640 x 480 window draws the field.
    AtFullSize();
    const std::string data = WriteData();
    auto player = StartBy(Device::Keys, data);
    ASSERT_NO_FATAL_FAILURE(ToTheLinkJoin(*player));
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "ModesCodeInput"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
    Type("text \"AB12\"");
    for (int i = 0; i < 100 && ShownText(*player, "ModesCodeInputText") != "[AB12]"; ++i) ASSERT_NO_FATAL_FAILURE(Sync(*player, 2));
    ASSERT_EQ(ShownText(*player, "ModesCodeInputText"), "[AB12]") << player->output();
    int cx = 0, cy = 0;
    ASSERT_NO_FATAL_FAILURE(Where(*player, "ModesCodeInput", cx, cy));

    // The pictures 20 frames apart, the first 30 frames on.
    constexpr int kShots = 8;
    std::vector<std::string> paths, shots;
    for (int i = 0; i < kShots; ++i)
    {
        paths.push_back(folder.path("code-" + std::to_string(i) + ".png"));
        shots.push_back((i == 0 ? "+30" : "+20") + std::string(" png ") + paths.back());
    }
    TypeAfter("wait-object ModesCodeInput", shots);
    ASSERT_NO_FATAL_FAILURE(WaitWritten(*player, paths.back()));
    // Inside the 240 by 44 field, clear of its highlight frame: how many
    // pictures each pixel is dark in (the text is black on white).
    constexpr int kHalfWidth = 110, kHalfHeight = 16;
    std::vector<int> darkIn(size_t(4 * kHalfWidth * kHalfHeight), 0);
    for (const std::string& path : paths)
    {
        testsupport::Picture p;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(path, p, error)) << error;
        ASSERT_EQ(p.width, unsigned(kWidth));
        for (int y = 0; y < 2 * kHalfHeight; ++y)
            for (int x = 0; x < 2 * kHalfWidth; ++x)
            {
                const uint8_t* px = &p.rgb[(size_t(cy - kHalfHeight + y) * p.width + size_t(cx - kHalfWidth + x)) * 3];
                darkIn[size_t(y * 2 * kHalfWidth + x)] += px[0] < 90 && px[1] < 90 && px[2] < 90;
            }
    }
    int textRight = -1, strokeLeft = 2 * kHalfWidth, strokeRight = -1, strokePixels = 0;
    for (int y = 0; y < 2 * kHalfHeight; ++y)
        for (int x = 0; x < 2 * kHalfWidth; ++x)
        {
            const int n = darkIn[size_t(y * 2 * kHalfWidth + x)];
            if (n == kShots) textRight = std::max(textRight, x);
            else if (n > 0)
            {
                ++strokePixels;
                strokeLeft = std::min(strokeLeft, x);
                strokeRight = std::max(strokeRight, x);
            }
        }
    ASSERT_GE(textRight, 0) << "the typed code is drawn in every picture";
    EXPECT_GE(strokePixels, 12) << "nothing in the field blinks: no caret";
    EXPECT_LE(strokeRight - strokeLeft, 3) << "what blinks is a thin stroke";
    EXPECT_GT(strokeLeft, textRight) << "the caret stands after the typed code";
    Quit(*player);
    ExpectNoFault(player->output());
}

// While the pause menu's hint is up, a click beside its band reaches nothing
// under it: the menu's Leaderboards would open under the hint, its Close
// hidden behind the band. Once the hint is closed the same click opens it.
TEST_F(Road, HeadlessAClickBesideTheHintReachesNothingUnderIt)
{
    const std::string data = WriteData();
    auto player = StartBy(Device::Mouse, data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(Pause());
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened GameMenu(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Await(*player, "HintClose"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuLeaderboards"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    EXPECT_EQ(player->output().find("RoadProbe popup opened Leaderboards"), std::string::npos) << player->output();
    ASSERT_NO_FATAL_FAILURE(CloseTheHint(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MenuLeaderboards"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Leaderboards", kGuardSeconds)) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// The play menu's Language button opens the language screen, one item per
// game language; choosing another language changes the interface's texts at
// once (the options screen's switches read in it) and keeps it for the next
// start.
class RoadBy : public Road, public ::testing::WithParamInterface<Device>
{
protected:
    void SetUp() override
    {
        Road::SetUp();
        device = GetParam();
    }
};
INSTANTIATE_TEST_SUITE_P(Devices, RoadBy, ::testing::Values(Device::Keys, Device::Mouse),
                         DeviceParamName);

TEST_P(RoadBy, HeadlessAnotherLanguageChangesTheTextsAndStays)
{
    const std::string data = WriteData();
    auto player = StartBy(device, data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    const std::string signIn = ShownText(*player, "SignInLabel");
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    ASSERT_FALSE(Ask(*player, "where Sound").empty());
    const std::string english = ShownText(*player, "Sound");
    ASSERT_NO_FATAL_FAILURE(Back(*player, "Close"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed Options(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "LanguageButton"));
    ASSERT_TRUE(player->waitForText("RoadProbe language screen items " + std::to_string(Kavrim::kGameLanguageCount) + " selected", kGuardSeconds))
        << player->output();
    // Every language of the text table is listed, all in view at once.
    EXPECT_EQ(Ask(*player, "rows Grid " + std::to_string(Kavrim::kGameLanguageCount)), "ENGLISH|日本語|FRANÇAIS|DEUTSCH|ESPAÑOL|ITALIANO|한국어|PORTUGUÊS|РУССКИЙ") << player->output();
    // Another language than the one in use (the one the screen selects): the
    // keys step down the list to its last, Russian, the mouse clicks the first item found.
    if (device == Device::Keys)
    {
        for (int row = 0; row < 4; ++row)
        {
            ASSERT_NO_FATAL_FAILURE(Key("Down"));
            ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        }
        ASSERT_NO_FATAL_FAILURE(Key("Return"));
    }
    else
        ASSERT_NO_FATAL_FAILURE(Press(*player, "Item(Clone)"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "Confirm"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup opened Dialog", kGuardSeconds)) << player->output();
    // Switch, the second answer: keeping the language comes first.
    ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogSecond"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed Language(Clone)", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
    // The title's texts set by code follow the switch too, with no restart.
    EXPECT_NE(ShownText(*player, "SignInLabel"), signIn) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "OptionsButton"));
    ASSERT_FALSE(Ask(*player, "where Sound").empty());
    const std::string chosen = ShownText(*player, "Sound");
    EXPECT_NE(chosen, english) << player->output();
    if (device == Device::Keys) { EXPECT_NE(chosen.find("Звук"), std::string::npos) << chosen; }
    Quit(*player);
    ExpectNoFault(player->output());

    // The next start speaks the chosen language.
    auto again = Restart(data);
    ASSERT_TRUE(again->waitForText("RoadProbe scene Title", kGuardSeconds)) << again->output();
    ASSERT_NO_FATAL_FAILURE(Press(*again, "OptionsButton"));
    ASSERT_FALSE(Ask(*again, "where Sound").empty());
    EXPECT_EQ(ShownText(*again, "Sound"), chosen) << again->output();
    Quit(*again);
}

// A paced run through the road: the game's sound reaches the mix.
TEST_F(Road, APacedRunsGameSoundIsNotSilent)
{
    // The menus' own sound output would write the same wave file (the
    // writer has one): without the audio manager it stays closed and the
    // file holds the game's sound alone (SoundRoadTests.cpp hears the menus).
    const std::string data = WriteData("", [](std::string& text) {
        const std::string manager = "object 4 AudioManager\n";
        const size_t at = text.find(manager);
        ASSERT_NE(at, std::string::npos) << "the app's data changed";
        text.erase(at, manager.size());
    });
    const std::string wave = folder.path("mix.wav");
    const std::string conf = folder.path("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = " << wave << "\n";
    // The player's OpenAL output picks its backend from the environment it inherits.
    environment.Set("ALSOFT_CONF", conf);
    environment.Set("ALSOFT_DRIVERS", "wave");
    backToBack = false;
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
// start by the keys (which meet no hint on the way into a game) stores hint 3
// as seen (it never shows) and no other hint.
TEST_F(Road, HeadlessAFirstStartStoresOnlyHintThreeAsSeen)
{
    const std::string data = WriteData();
    auto player = StartBy(Device::Keys, data);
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
    CopyAppRawFiles(folder.path("AppData"));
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
        session = std::make_unique<testsupport::XvfbSession>(WindowSize() + "x24", folder.path("xvfb.txt"));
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

// A person's clipboard on the session's display: a window of the test's own
// owns it and answers the pastes of others for as long as it lives.
class ClipboardOwner
{
public:
    explicit ClipboardOwner(std::string text) : text_(std::move(text))
    {
        thread_ = std::thread([this] {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Ready(false);
            SDL_Window* window = SDL_CreateWindow("clipboard", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
            const bool owned = window && SDL_SetClipboardText(text_.c_str()) == 0;
            Ready(owned);
            while (owned && !stop_) SDL_WaitEventTimeout(nullptr, 20);
            if (window) SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        });
    }
    ~ClipboardOwner()
    {
        stop_ = true;
        thread_.join();
    }
    bool WaitOwned()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return answered_; });
        return owned_;
    }

private:
    void Ready(bool owned)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answered_ = true;
        owned_ = owned;
        ready_.notify_all();
    }
    std::string text_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool answered_ = false, owned_ = false;
    std::atomic<bool> stop_{false};
};

// Control with V in the link lobby's code field: a code after five KiB of
// separators lands, the field's filter taking them out before its limit; one
// after a paste's bound (a mebibyte) is left out, and the player says so.
TEST_F(RoadInAWindow, ACodePastedAfterPagesOfSeparatorsLandsAndOnePastThePastesBoundIsTold)
{
    VR_REQUIRE_XVFB_SESSION(*session);
    constexpr const char* kTold = "the pasted text is longer than 1024 KiB: only its first 1024 KiB are typed";
    const struct
    {
        size_t separators;
        const char* shown;
        bool told;
    } cases[] = {{5 * 1024, "[AB12CD34]", false}, {(1 << 20) + 8, "[]", true}};
    const std::string data = WriteData();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.separators) + " separators");
        ClipboardOwner clipboard(std::string(c.separators, '-') + "ab12cd34");
        ASSERT_TRUE(clipboard.WaitOwned()) << SDL_GetError();
        auto player = Restart(data);
        ASSERT_NO_FATAL_FAILURE(ToTheLinkJoin(*player));
        ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "ModesCodeInput"));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 3));
        ASSERT_TRUE(session->key("ctrl+v"));
        if (c.told)
        {
            EXPECT_TRUE(player->waitForText(kTold, kGuardSeconds)) << player->output();
        }
        for (int i = 0; i < 200 && ShownText(*player, "ModesCodeInputText") != c.shown; ++i) ASSERT_NO_FATAL_FAILURE(Sync(*player, 2));
        EXPECT_EQ(ShownText(*player, "ModesCodeInputText"), c.shown) << player->output();
        EXPECT_EQ(player->output().find(kTold) != std::string::npos, c.told) << player->output();
        Quit(*player);
        ExpectNoFault(player->output());
    }
}

// In the window, a fresh start's play menu answers its first Right: typed
// into it after the keys or a click opened the menu, or a controller's
// d-pad pressed and let go within a frame.
TEST_F(RoadInAWindow, AFreshStartsPlayMenuAnswersItsFirstRight)
{
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::string data = WriteData();
    int home = 0;
    for (Device d : {Device::Keys, Device::Mouse, Device::Controller})
    {
        SCOPED_TRACE(DeviceName(d));
        environment.SetHome(folder.path("home-right-" + std::to_string(++home)));
        // The controller works the menus through the input script; the keys and the mouse in the window.
        device = d == Device::Controller ? Device::Keys : d;
        auto player = Restart(data, d == Device::Controller ? "1 connect\n" : "# typed as the test runs\n");
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Press(*player, "PlayButton"));
        ASSERT_TRUE(player->waitForText("RoadProbe popup opened PlayMenu(Clone)", kGuardSeconds)) << player->output();
        if (d == Device::Controller)
            std::ofstream(input, std::ios::app) << RightTap(d, true);
        else
            ASSERT_TRUE(session->key("Right"));
        // The window system's key comes when it comes: waited for.
        EXPECT_TRUE(WaitForLatestIs(*player, "RoadProbe focus ", "LanguageButton")) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
        EXPECT_EQ(Latest(*player, "RoadProbe focus "), "LanguageButton") << "one Right moves once\n" << player->output();
        Quit(*player);
    }
}

// In the window, a new home's first game reached by clicks (the menu bar's
// hint up as it starts) pauses at the first Escape typed into it.
TEST_F(RoadInAWindow, AMousePlayersFirstEscapeInANewGamePauses)
{
    VR_REQUIRE_XVFB_SESSION(*session);
    device = Device::Mouse;
    auto player = Start(WriteData());
    ASSERT_NO_FATAL_FAILURE(ToTheGameUnanswered(*player));
    ASSERT_NO_FATAL_FAILURE(Await(*player, "HintClose"));
    ASSERT_TRUE(session->key("Escape"));
    // The key reaches the window when the display server passes it on, which
    // a busy machine may hold back longer than any count of frames.
    EXPECT_TRUE(WaitForCount(*player, "RoadProbe popup opened GameMenu(Clone)", 1)) << "the first Escape was lost\n" << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// A join link while the game runs in the window: a second start hands it
// over and ends without a window of its own; the game asks whether to leave
// for it, and Join leaves for the title, where a home that never signed in
// is asked to sign in before anything is sent (Cancel sends nothing).
TEST_F(RoadInAWindow, AJoinLinkHandedOverAsksThenLeavesTheGameForTheTitleWhichAsksToSignIn)
{
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    const int titles = Count(player->output(), "RoadProbe scene Title");
    const int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
    testsupport::Process second(VR_ROAD_PROBE_PLAYER, {"--data", data, "--size", WindowSize(), "--open-url", "kavrim://join?code=QX7PAB"},
                                folder.path("second.txt"));
    ASSERT_TRUE(second.started()) << second.startError();
    EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
    EXPECT_NE(second.output().find("the link went to the player that runs already"), std::string::npos) << second.output();
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Dialog(Clone)", 1)) << player->output();
    const std::string asked = ShownText(*player, "Dialog(Clone)");
    EXPECT_NE(asked.find("A friend's join link came in. Leave this game and join theirs?"), std::string::npos) << asked;
    testsupport::Picture picture;
    std::string error;
    ASSERT_TRUE(testsupport::readPng(Picture(*player, "game-asks-for-the-link.png"), picture, error)) << error;
    EXPECT_EQ(Count(player->output(), "RoadProbe scene Title"), titles) << "still in the game while asked\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "DialogSecond"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe scene Title", titles + 1)) << player->output();
    ASSERT_TRUE(WaitForCount(*player, kSheetOpened, 1)) << "asked to sign in first\n" << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "SheetCancel"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup closed PlayerSignInSheet(Clone)", 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    EXPECT_EQ(Count(player->output(), "RoadProbe popup opened Message(Clone)"), messages) << "nothing sent, nothing to tell\n" << player->output();
    Quit(*player);
    // No script failed.
    for (const char* fault : {"NullReferenceException", "Script error", "refused"})
        EXPECT_EQ(player->output().find(fault), std::string::npos) << fault << "\n" << player->output();
}

// A link clicked that is no join link (a code cut short or left out, a
// parameter or a word mistyped) says so; the game goes on at the title.
TEST_F(RoadInAWindow, ADamagedJoinLinkSaysItIsNotAJoinLink)
{
    VR_REQUIRE_XVFB_SESSION(*session);
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
    for (const char* link : {"kavrim://join?code=", "kavrim://join?code=ABC", "kavrim://join?cod=QX7PAB", "kavrim://leave?code=QX7PAB",
                             "kavrim://join"})
    {
        SCOPED_TRACE(link);
        testsupport::Process second(VR_ROAD_PROBE_PLAYER, {"--data", data, "--size", WindowSize(), "--open-url", link}, folder.path("second.txt"));
        ASSERT_TRUE(second.started()) << second.startError();
        EXPECT_EQ(second.wait(kGuardSeconds), 0) << second.output();
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", ++messages)) << player->output();
        EXPECT_NE(ShownText(*player, "Message(Clone)").find("This link is not a join link."), std::string::npos) << ShownText(*player, "Message(Clone)");
        const int closed = Count(player->output(), "RoadProbe popup closed Message(Clone)");
        ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
        ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup closed Message(Clone)", closed + 1)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    }
    EXPECT_EQ(Count(player->output(), "RoadProbe scene Title"), 1) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

} // namespace road_tests
} // namespace
