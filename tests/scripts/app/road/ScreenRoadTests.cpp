// The screens off the main road, opened where a person opens them: the touch
// controls' layout editor (dragged with the mouse), the title's news page and
// the touch pad over the game, which the editor places.
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/scripts/app/road/RoadFixture.h"

namespace
{
namespace road_tests
{
class ScreenRoad : public Road
{
protected:
    // Its drags are written for frames a few ahead of the last one it saw:
    // at the display's pace those frames are still to come when the lines land.
    // Its checks are the touch pad's and the news page's layout in the 640 x 480 window.
    ScreenRoad()
    {
        backToBack = false;
        AtFullSize();
    }
    // Held down on the object, moved by (dx, dy) window pixels a few at a frame, let go.
    void Drag(testsupport::Process& player, const std::string& name, int dx, int dy)
    {
        int x = 0, y = 0;
        ASSERT_NO_FATAL_FAILURE(Where(player, name, x, y));
        // A frame apart each, from the frame the lines are read.
        constexpr int kSteps = 10;
        const auto at = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
        std::vector<std::string> lines = {"+5 move " + at(x, y), "+1 mousedown " + at(x, y)};
        for (int i = 1; i <= kSteps; ++i) lines.push_back("+1 move " + at(x + dx * i / kSteps, y + dy * i / kSteps));
        lines.push_back("+1 mouseup " + at(x + dx, y + dy));
        TypeAfter("wait-object " + name, lines);
        ASSERT_NO_FATAL_FAILURE(Sync(player, kSteps + 10));
    }

    float Pref(testsupport::Process& player, const std::string& key)
    {
        float value = -1;
        int whole = 0;
        std::sscanf(Ask(player, "pref " + key).c_str(), "%d %f", &whole, &value);
        return value;
    }

    // No word a screen shows is one of the text table's keys: each label shows its text.
    void ExpectNoKeyShown(testsupport::Process& player, const std::string& screen)
    {
        static const std::set<std::string> keys = [] {
            std::set<std::string> out;
            std::istringstream table(testsupport::readText(testsupport::sourcePath("scripts/app/data/texts.csv")));
            for (std::string line; std::getline(table, line);) out.insert(line.substr(0, line.find(',')));
            return out;
        }();
        const std::string shown = Ask(player, "text " + screen);
        ASSERT_GE(shown.size(), 2u) << screen;
        ASSERT_NE(shown, "[absent]") << screen;
        std::istringstream words(shown.substr(1, shown.size() - 2));
        for (std::string word; words >> word;) EXPECT_EQ(keys.count(word), 0u) << screen << " shows the key " << word;
    }

    void OpenTheLayoutEditor(testsupport::Process& player)
    {
        ASSERT_TRUE(player.waitForText("RoadProbe scene Title", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(ExpectNoKeyShown(player, "TitleCanvas"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "OptionsButton"));
        ASSERT_NO_FATAL_FAILURE(Press(player, "Controls"));
        ASSERT_NO_FATAL_FAILURE(ExpectNoKeyShown(player, "Options(Clone)"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ControlsSettings(Clone)", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Await(player, "PadTouchButton1"));
        ASSERT_NO_FATAL_FAILURE(ExpectNoKeyShown(player, "ControlsSettings(Clone)"));
        ASSERT_NO_FATAL_FAILURE(ExpectNoKeyShown(player, "ControlsBadges(Clone)"));
    }

    // The editor's Save, then the next run from the title into its game,
    // `frames` frames on.
    void SaveAndPlayTheNextGame(std::unique_ptr<testsupport::Process>& player, const std::string& data, int frames)
    {
        ASSERT_NO_FATAL_FAILURE(Press(*player, "ControlsSave"));
        ASSERT_TRUE(player->waitForText("RoadProbe popup closed ControlsSettings(Clone)", kGuardSeconds)) << player->output();
        Quit(*player);
        player = Restart(data);
        ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, frames));
    }

};

// The title, the options and the controls' settings show texts, no keys.
// The editor's controls follow the mouse: a control dragged onto another one
// keeps Save from acting (the two overlap), dragged clear again Save stores
// the moved places, which the in-game pad reads.
TEST_F(ScreenRoad, HeadlessTheLayoutEditorsControlsDragAndRefuseToBeSavedOverlapping)
{
    device = Device::Mouse;
    auto player = Start(WriteData());
    ASSERT_NO_FATAL_FAILURE(OpenTheLayoutEditor(*player));

    // Button 1 onto button 2 (up and to its right on the pad's right side).
    int one[2], two[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "PadTouchButton1", one[0], one[1]));
    ASSERT_NO_FATAL_FAILURE(Where(*player, "PadTouchButton2", two[0], two[1]));
    ASSERT_NO_FATAL_FAILURE(Drag(*player, "PadTouchButton1", two[0] - one[0], two[1] - one[1]));
    int moved[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "PadTouchButton1", moved[0], moved[1]));
    EXPECT_LE(std::abs(moved[0] - two[0]) + std::abs(moved[1] - two[1]), 4) << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "ControlsSave"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(Count(player->output(), "RoadProbe popup closed ControlsSettings(Clone)"), 0) << "saved while two controls overlap\n" << player->output();

    // Clear of it (60 pixels further left), and the stick 50 pixels right: Save stores both.
    ASSERT_NO_FATAL_FAILURE(Drag(*player, "PadTouchButton1", -60, 0));
    ASSERT_NO_FATAL_FAILURE(Drag(*player, "PadTouchStick", 50, 0));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "ControlsSave"));
    ASSERT_TRUE(player->waitForText("RoadProbe popup closed ControlsSettings(Clone)", kGuardSeconds)) << player->output();
    // Fractions of the 640-pixel width: the stick's from the left edge, the button's from the right.
    const float stickX = Pref(*player, "TouchStick_X"), buttonX = Pref(*player, "TouchButton1_X");
    const float twoFromRight = float(kWidth - two[0]) / kWidth;
    EXPECT_NEAR(stickX, 0.1409224f + 50.0f / kWidth, 0.01f) << player->output();
    EXPECT_NEAR(buttonX, twoFromRight + 60.0f / kWidth, 0.01f) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}
// The title's News button lays the news page into the web panel, which back
// (Escape) or the panel's close button takes away again: once by the keys,
// once by the mouse. The page is our service's, served here: the app's own
// address is a name this machine may not find.
TEST_F(ScreenRoad, HeadlessTheNewsButtonOpensTheNewsPageAndBackOrItsCloseButtonClosesIt)
{
    device = Device::Keys;
    std::unique_ptr<testsupport::Process> server;
    const std::string base = StartService(server);
    ASSERT_FALSE(base.empty());
    auto player = Start(WriteData(), {"--service-base", base});
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    for (int round = 1; round <= 2; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(Press(*player, "NewsButton"));
        ASSERT_NO_FATAL_FAILURE(Await(*player, "WebCloseButton"));
        // The news page drawn: its red band under the bar.
        EXPECT_TRUE(Shows(*player, 320, 80, Rgb{192, 32, 32})) << "the news page's own band, last seen in " << lastShown;
        if (device == Device::Mouse)
        {
            // The panel covers the title: the page, white with its red band
            // (the panel's own colour would show while it loads); its close
            // button stands red in the top right corner.
            testsupport::Picture shown;
            std::string error;
            ASSERT_TRUE(testsupport::readPng(Picture(*player, "news.png"), shown, error)) << error;
            size_t covered = 0, close = 0;
            for (size_t at = 0; at + 2 < shown.rgb.size(); at += 3)
            {
                const uint8_t* p = &shown.rgb[at];
                const bool panel = std::abs(p[0] - 31) < 8 && std::abs(p[1] - 38) < 8 && std::abs(p[2] - 69) < 8;
                const bool white = std::min({p[0], p[1], p[2]}) > 240, red = p[0] > 150 && p[1] < 100 && p[2] < 100;
                covered += panel || white || red;
                const size_t row = at / 3 / shown.width, column = at / 3 % shown.width;
                close += red && row < 80 && column + 80 > shown.width;
            }
            EXPECT_GT(covered, shown.rgb.size() / 3 * 8 / 10) << "the screen below shows through the page";
            EXPECT_GT(close, 1000u) << "no close button in the corner";
        }
        if (device == Device::Keys)
            ASSERT_NO_FATAL_FAILURE(Key("Escape"));
        else
            ASSERT_NO_FATAL_FAILURE(Press(*player, "WebCloseButton"));
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
        ASSERT_EQ(Ask(*player, "find WebPanel"), "absent") << player->output();
        device = Device::Mouse;
    }
    Quit(*player);
    EXPECT_EQ(player->output().find("The page did not load"), std::string::npos) << player->output();
    ExpectNoFault(player->output());
}

// The touch pad over the game, as a person meets it: the window's pixels
// left of the game's 4:3 picture, where the d-pad stands, that show the
// pad's near-white rim and arrows, dimmed or not: grey to white, brighter
// than `above` (the game's picture, when it is wide, is blue there, and a
// menu's backdrop only dims it).
int PadPixelsLit(const std::string& png, int above = 150)
{
    testsupport::Picture shown;
    std::string error;
    EXPECT_TRUE(testsupport::readPng(png, shown, error)) << error;
    int lit = 0;
    for (unsigned y = 300; y < shown.height; ++y)
        for (unsigned x = 0; x < 70 && x < shown.width; ++x)
        {
            const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + x) * 3];
            const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
            lit += low > above && high - low < 60;
        }
    return lit;
}

class TouchRoad : public ScreenRoad
{
protected:
    // A finger down on a control of the pad at an offset from its centre.
    void FingerDown(testsupport::Process& player, int finger, const std::string& control, int dx = 0, int dy = 0)
    {
        int x = 0, y = 0;
        ASSERT_NO_FATAL_FAILURE(Where(player, control, x, y));
        Type("touchdown " + std::to_string(finger) + " " + std::to_string(x + dx) + " " + std::to_string(y + dy));
    }
};

// Played by the keys the game shows no pad; a finger on it brings it up and
// presses the game's pad, two fingers at once as well: each d-pad direction
// and each button reaches the cartridge's pad word, and letting go clears
// it. A key hides the pad again, the next touch shows it; the pause menu
// keeps it hidden.
TEST_F(TouchRoad, HeadlessFingersOnTheTouchPadPressTheGamesPadWhichAKeyHidesAndATouchShows)
{
    constexpr unsigned kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kB = 0x10, kC = 0x20, kA = 0x40, kStart = 0x80;
    auto player = StartBy(Device::Keys, WriteData());
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(PadPixelsLit(Picture(*player, "keys.png")), 0) << "the pad shows while the keys play";

    struct Case
    {
        const char* control;
        int dx, dy; // from its centre, window pixels (y down)
        unsigned bit;
    } cases[] = {
        {"TouchStickRing", 0, -40, kUp},   {"TouchStickRing", 0, 40, kDown},       {"TouchStickRing", -40, 0, kLeft},
        {"TouchStickRing", 40, 0, kRight}, {"TouchStickRing", 30, -30, kUp | kRight}, {"TouchButton1Image", 0, 0, kA},
        {"TouchButton2Image", 0, 0, kB},   {"TouchButton3Image", 5, 5, kC},        {"TouchButton7Image", 0, 0, kStart},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        ASSERT_NO_FATAL_FAILURE(FingerDown(*player, 0, c.control, c.dx, c.dy));
        EXPECT_TRUE(WaitForWord(*player, 0xFF, c.bit)) << player->output();
        Type("touchup 0 0 0");
        EXPECT_TRUE(WaitForWord(*player, 0xFF, 0)) << player->output();
    }
    // Two fingers: the d-pad's left and button A together.
    ASSERT_NO_FATAL_FAILURE(FingerDown(*player, 0, "TouchStickRing", -40, 0));
    ASSERT_NO_FATAL_FAILURE(FingerDown(*player, 1, "TouchButton1Image"));
    EXPECT_TRUE(WaitForWord(*player, 0xFF, kLeft | kA)) << player->output();
    const std::string held = Picture(*player, "touch-pad.png");
    EXPECT_GT(PadPixelsLit(held), 200) << "no pad shows under the fingers";
    Type("touchup 1 0 0");
    EXPECT_TRUE(WaitForWord(*player, 0xFF, kLeft)) << player->output();
    Type("touchup 0 0 0");
    EXPECT_TRUE(WaitForWord(*player, 0xFF, 0)) << player->output();

    Type("key Space");
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(PadPixelsLit(Picture(*player, "after-key.png")), 0) << "the pad stayed after a key";
    Type("touch 0 320 240");
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_GT(PadPixelsLit(Picture(*player, "after-touch.png")), 200) << "a touch did not bring the pad back";
    // Paused, the menu keeps the pad away, touched or not.
    Type("key Escape");
    ASSERT_TRUE(player->waitForText("RoadProbe driver state 3", kGuardSeconds)) << player->output();
    Type("touch 0 40 400");
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    EXPECT_EQ(PadPixelsLit(Picture(*player, "paused.png"), 30), 0) << "the pad shows under the pause menu";
    Quit(*player);
    ExpectNoFault(player->output());
}

// The layout editor's Save places the stick in the next game where the
// editor left it, and a finger there steers it.
TEST_F(TouchRoad, HeadlessTheStickMovedInTheLayoutEditorStandsThereInTheNextGame)
{
    device = Device::Mouse;
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(OpenTheLayoutEditor(*player));
    ASSERT_NO_FATAL_FAILURE(Drag(*player, "PadTouchStick", 120, -60));
    int edited[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "PadTouchStick", edited[0], edited[1]));
    ASSERT_NO_FATAL_FAILURE(SaveAndPlayTheNextGame(player, data, 10));
    int shown[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "TouchStickRing", shown[0], shown[1]));
    EXPECT_LE(std::abs(shown[0] - edited[0]) + std::abs(shown[1] - edited[1]), 4) << "edited at " << edited[0] << "," << edited[1];
    Type("touchdown 0 " + std::to_string(edited[0]) + " " + std::to_string(edited[1] + 40));
    EXPECT_TRUE(WaitForWord(*player, 0xFF, 2u)) << player->output();
    Type("touchup 0 0 0");
    EXPECT_TRUE(WaitForWord(*player, 0xFF, 0)) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// The near-white pixels of the touch pad's rims in a box of the picture
// around a window point (the game's picture there is blue).
int RimPixelsAround(const std::string& png, int cx, int cy, int half = 20)
{
    testsupport::Picture shown;
    std::string error;
    EXPECT_TRUE(testsupport::readPng(png, shown, error)) << error;
    int lit = 0;
    for (int y = std::max(cy - half, 0); y < std::min(cy + half, int(shown.height)); ++y)
        for (int x = std::max(cx - half, 0); x < std::min(cx + half, int(shown.width)); ++x)
        {
            const uint8_t* p = &shown.rgb[(size_t(y) * shown.width + size_t(x)) * 3];
            const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
            lit += low > 150 && high - low < 60;
        }
    return lit;
}

// Start moves in the layout editor like the other controls: the next game's
// pad shows it where the editor left it (its rim in the picture there, none
// where it stood), and a finger on it presses the game's Start.
TEST_F(TouchRoad, HeadlessStartMovedInTheLayoutEditorStandsThereInTheNextGameAndPressesStart)
{
    device = Device::Mouse;
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(OpenTheLayoutEditor(*player));
    int home[2], edited[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "PadTouchStart", home[0], home[1]));
    // At the middle of the bottom edge, as over the game.
    EXPECT_NEAR(home[0], kWidth / 2, 4);
    EXPECT_GT(home[1], kHeight - 60);
    ASSERT_NO_FATAL_FAILURE(Drag(*player, "PadTouchStart", -120, -110));
    ASSERT_NO_FATAL_FAILURE(Where(*player, "PadTouchStart", edited[0], edited[1]));
    EXPECT_LE(std::abs(edited[0] - (home[0] - 120)) + std::abs(edited[1] - (home[1] - 110)), 4) << player->output();
    ASSERT_NO_FATAL_FAILURE(SaveAndPlayTheNextGame(player, data, 10));
    int shown[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "TouchButton7Image", shown[0], shown[1]));
    EXPECT_LE(std::abs(shown[0] - edited[0]) + std::abs(shown[1] - edited[1]), 4) << "edited at " << edited[0] << "," << edited[1];
    const std::string picture = Picture(*player, "start-moved.png");
    EXPECT_GT(RimPixelsAround(picture, edited[0], edited[1]), 40) << "no Start where the editor left it: " << picture;
    EXPECT_EQ(RimPixelsAround(picture, home[0], home[1], 15), 0) << "Start still at its old place: " << picture;
    constexpr unsigned kStart = 0x80;
    ASSERT_NO_FATAL_FAILURE(FingerDown(*player, 0, "TouchButton7Image"));
    EXPECT_TRUE(WaitForWord(*player, 0xFF, kStart)) << player->output();
    Type("touchup 0 0 0");
    EXPECT_TRUE(WaitForWord(*player, 0xFF, 0)) << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}

// Six buttons chosen in the controls settings bring the upper row into the
// next game (three leave it off the screen), and its buttons press the pad.
TEST_F(TouchRoad, HeadlessSixButtonsChosenInTheSettingsShowTheUpperRowInTheNextGame)
{
    device = Device::Mouse;
    const std::string data = WriteData();
    auto player = Start(data);
    ASSERT_NO_FATAL_FAILURE(ToTheGame(*player));
    int parked[2];
    ASSERT_NO_FATAL_FAILURE(Where(*player, "TouchButton4Image", parked[0], parked[1]));
    EXPECT_GT(parked[0], kWidth) << "three buttons, yet the upper row shows";
    Quit(*player);

    player = Restart(data);
    ASSERT_NO_FATAL_FAILURE(OpenTheLayoutEditor(*player));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "ControlsSix"));
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 5));
    ASSERT_NO_FATAL_FAILURE(SaveAndPlayTheNextGame(player, data, 40));
    // The six-button pad's word carries its mark, and X, Y and Z beside the rest.
    constexpr unsigned kSixButtonMark = 0x8000;
    EXPECT_TRUE(WaitForWord(*player, kSixButtonMark, kSixButtonMark)) << player->output();
    struct Case
    {
        const char* button;
        unsigned bit;
    } cases[] = {{"TouchButton4Image", 0x400}, {"TouchButton5Image", 0x200}, {"TouchButton6Image", 0x100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        int at[2];
        ASSERT_NO_FATAL_FAILURE(Where(*player, c.button, at[0], at[1]));
        EXPECT_GT(at[0], kWidth / 2);
        EXPECT_LT(at[0], kWidth);
        EXPECT_GT(at[1], kHeight / 2);
        ASSERT_NO_FATAL_FAILURE(FingerDown(*player, 0, c.button));
        EXPECT_TRUE(WaitForWord(*player, 0x7FFF, c.bit)) << player->output();
        Type("touchup 0 0 0");
        EXPECT_TRUE(WaitForWord(*player, 0x7FFF, 0)) << player->output();
    }
    Quit(*player);
    ExpectNoFault(player->output());
}
// The title's own: a toast tells and leaves the keys to the screen under it,
// and every launch does its start-up, signed in or not.
class TitleRoad : public Road
{
};

// In a home from before players chose their names (its player kept, not
// signed in), the first press of Sign in waits for the local player under a
// "Connecting…" toast; an arrow typed while it shows moves the title's
// selection, which the toast never takes.
TEST_F(TitleRoad, HeadlessAnArrowTypedWhileTheSignInToastShowsMovesTheTitlesSelection)
{
    const std::filesystem::path kept = folder.path("home") + "/XDG_DATA_HOME/voror3d/game-services";
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept) << "voror-game-services 1\nplayer\tL:00000000000000b1\n";
    auto player = StartBy(Device::Keys, WriteData("  networkUp true\n", WithoutWebServices));
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(FocusByKeys(*player, "SignInButton"));
    Type("on Toast(Clone) key Up");
    const size_t pressed = player->output().size();
    const int messages = Count(player->output(), "RoadProbe popup opened Message(Clone)");
    ASSERT_NO_FATAL_FAILURE(Key("Return"));
    ASSERT_NO_FATAL_FAILURE(ExpectTheSignInButton(*player, "[Sign out]"));
    // Without web services the sign-in says they cannot be reached; the
    // message may take the arrow typed as the toast went (the probe may not
    // see a toast that a quick sign-in closes within a frame; the input
    // script's answer to it is what tells it came). Its OK goes back to the
    // title, whose selection stays on a control of its own.
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup opened Message(Clone)", messages + 1)) << player->output();
    EXPECT_EQ(ShownText(*player, "MessageTitle"), "[No game services]") << player->output();
    ASSERT_NO_FATAL_FAILURE(Press(*player, "MessageOk"));
    ASSERT_TRUE(WaitForCount(*player, "RoadProbe popup closed Message(Clone)", 1)) << player->output();
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 10));
    const std::string after = player->output().substr(pressed);
    EXPECT_EQ(after.find("RoadProbe focus none"), std::string::npos) << after;
    const std::string focus = Latest(*player, "RoadProbe focus ");
    EXPECT_NE(focus, "SignInButton") << after;
    EXPECT_NE(focus, "ToastButton") << after;
    Quit(*player);
    ExpectNoFault(player->output());
}

// A person who never signs in has the first launch's bookkeeping done too:
// the stored first-launch flag is cleared on the first start.
TEST_F(TitleRoad, HeadlessTheFirstLaunchIsBookedWithoutASignIn)
{
    auto player = StartBy(Device::Keys, WriteData("  networkUp true\n", WithoutWebServices));
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheFirstLaunchIsBooked(*player));
    EXPECT_EQ(ShownText(*player, "SignInLabel"), "[Sign in]") << player->output();
    Quit(*player);
    ExpectNoFault(player->output());
}
} // namespace road_tests
} // namespace
