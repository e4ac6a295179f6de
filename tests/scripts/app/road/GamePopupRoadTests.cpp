// The game screen's popups in the player, by the mouse and by the keys:
// with a play-time limit configured, the clock's pie over the game runs down, the
// used-up time stops the game with its offer, going on plays the rewind back
// and counts the continue; stopping asks whether to leave, and staying
// brings the offer back. Without a limit no clock shows, and the pause
// menu's Title asks first: staying keeps the paused game, leaving goes to
// the title.
#include "tests/scripts/app/road/RoadFixture.h"

#include "scripts/app/framework/PlayTimeLimitPopup.h"

namespace
{
namespace road_tests
{
class GamePopupRoad : public Road
{
protected:
    // A closed popup scales out before it goes: the next press waits its frames out.
    void AfterClose(testsupport::Process& player) { ASSERT_NO_FATAL_FAILURE(Sync(player, 40)); }

    // The time-up offer, the n-th dialog of the run.
    void AwaitOffer(testsupport::Process& player, int dialogs)
    {
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog", dialogs)) << player.output();
        ASSERT_TRUE(WaitForLatest(player, "RoadProbe driver state ", "3 ")) << player.output();
        EXPECT_NE(ShownText(player, "Dialog(Clone)").find("Your play time is up. Keep playing?"), std::string::npos) << player.output();
    }
};

TEST_F(GamePopupRoad, HeadlessThePlayTimeLimitStopsTheGameAndContinuingRewinds)
{
    environment.Set(Kavrim::kAdsOffSetting, "1");
    environment.Set(Kavrim::kPlayTimeSetting, "2"); // 4 seconds a go
    const std::string data = WriteData();
    for (Device d : {Device::Mouse, Device::Keys})
    {
        SCOPED_TRACE(DeviceName(d));
        // Each person starts the app for the first time: no launch before asks anything of them.
        auto started = StartAtHome(d, data);
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));

        ASSERT_NO_FATAL_FAILURE(AwaitOffer(player, 1));
        const int running = Count(player.output(), "RoadProbe driver state 2");
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_TRUE(player.waitForText("RoadProbe driver rewinding 1", kGuardSeconds)) << player.output();
        ASSERT_TRUE(player.waitForText("RoadProbe driver rewinding 0", kGuardSeconds)) << player.output();
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver state 2", running + 1)) << player.output();
        EXPECT_EQ(Pref(player, Kavrim::kContinueCountKey), "1");

        // Stop asks whether to leave; staying brings the offer back, and it goes on from there.
        ASSERT_NO_FATAL_FAILURE(AwaitOffer(player, 2));
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog", 3)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player)); // the offer is gone
        EXPECT_NE(ShownText(player, "Dialog(Clone)").find("Leave the game and go back to the title? Stay Leave"), std::string::npos)
            << ShownText(player, "Dialog(Clone)");
        // Stay first, as in every two-choice question.
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_NO_FATAL_FAILURE(AwaitOffer(player, 4));
        EXPECT_EQ(Latest(player, "RoadProbe driver state ").substr(0, 1), "3") << "the game stayed stopped";
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver rewinding 0", 2)) << player.output();
        EXPECT_EQ(Pref(player, Kavrim::kContinueCountKey), "2");

        // Stop, then leave: the title.
        ASSERT_NO_FATAL_FAILURE(AwaitOffer(player, 5));
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog", 6)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}

// The clock's pie: the share of the allowance left, filled from twelve
// o'clock the other way from the clock's hands, so the wedge the used time
// leaves grows clockwise; gone as the time is up.
TEST_F(GamePopupRoad, HeadlessThePlayTimeClockShowsTheTimeLeftAsAPie)
{
    // The pie's share, read off its pixels in the 640 x 480 window.
    AtFullSize();
    environment.Set(Kavrim::kAdsOffSetting, "1");
    environment.Set(Kavrim::kPlayTimeSetting, "6"); // 12 seconds a go
    const std::string data = WriteData();
    auto started = StartAtHome(Device::Keys, data);
    testsupport::Process& player = *started;
    ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
    int x = 0, y = 0;
    ASSERT_NO_FATAL_FAILURE(Where(player, "PlayTimePie", x, y));
    // The pie's pixels in the left and the right half of its 40-pixel square.
    const auto pie = [&](const std::string& path, int& left, int& right) {
        testsupport::Picture shot;
        std::string error;
        ASSERT_TRUE(testsupport::readPng(path, shot, error)) << error;
        left = right = 0;
        for (int py = y - 22; py < y + 22; ++py)
            for (int px = x - 22; px < x + 22; ++px)
            {
                const uint8_t* p = &shot.rgb[(size_t(py) * shot.width + size_t(px)) * 3];
                // Grey or white (a hint may dim the game), far lighter than the clock's ground.
                if (p[0] > 120 && std::abs(p[0] - p[1]) < 16 && std::abs(p[0] - p[2]) < 16) ++(px < x ? left : right);
            }
    };
    // Two pictures 3 of the 12 seconds apart (the game's clock runs a
    // sixtieth of a second a frame), counted from one frame of the player's.
    constexpr int kApart = 180;
    const std::string shot0 = folder.path("pie-0.png"), shot1 = folder.path("pie-1.png");
    TypeAfter("wait-object PlayTimePie", {"+0 png " + shot0, "+" + std::to_string(kApart) + " png " + shot1});
    ASSERT_NO_FATAL_FAILURE(WaitWritten(player, shot1));
    int left0 = 0, right0 = 0, left1 = 0, right1 = 0, left2 = 0, right2 = 0;
    ASSERT_NO_FATAL_FAILURE(pie(shot0, left0, right0));
    ASSERT_NO_FATAL_FAILURE(pie(shot1, left1, right1));
    const double full = 3.14159 * 20 * 20, before = (left0 + right0) / full, after = (left1 + right1) / full;
    EXPECT_GT(before, 0.4) << "the pie shows";
    EXPECT_NEAR(before - after, kApart / 60.0 / 12, 0.08) << left0 << "+" << right0 << " then " << left1 << "+" << right1;
    EXPECT_GT(right0 - right1, left0 - left1) << "the used wedge grows from twelve o'clock, clockwise: the right half empties first";
    ASSERT_TRUE(player.waitForText("RoadProbe driver state 3", kGuardSeconds)) << player.output();
    ASSERT_NO_FATAL_FAILURE(pie(Picture(player, "pie-2.png"), left2, right2));
    EXPECT_EQ(left2 + right2, 0) << "no pie when the time is up";
    Quit(player);
    ExpectNoFault(player.output());
}

TEST_F(GamePopupRoad, HeadlessWithoutALimitNoClockShowsAndTitleAsksFirst)
{
    const std::string data = WriteData();
    for (Device d : {Device::Mouse, Device::Keys})
    {
        SCOPED_TRACE(DeviceName(d));
        // Each person starts the app for the first time: no launch before asks anything of them.
        auto started = StartAtHome(d, data);
        testsupport::Process& player = *started;
        ASSERT_NO_FATAL_FAILURE(ToTheGame(player));
        EXPECT_EQ(Ask(player, "find PlayTimeClock"), "absent") << "no limit, no clock";

        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuTitle"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ConfirmPopup(Clone)", kGuardSeconds)) << player.output();
        EXPECT_EQ(ShownText(player, "ConfirmPopup(Clone)"), "[Leave the game Leave the game and go back to the title? Leave Stay]");
        // Stay on the left, Leave on the right, as in the leave question's dialog and every two-choice question.
        const auto across = [&](const std::string& control) { return std::atoi(Ask(player, "where " + control).c_str()); };
        EXPECT_LT(across("ConfirmStay"), across("ConfirmLeave")) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "ConfirmStay"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup closed ConfirmPopup(Clone)", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        EXPECT_EQ(Count(player.output(), "RoadProbe scene Title"), 1) << player.output();
        EXPECT_EQ(Latest(player, "RoadProbe driver state ").substr(0, 1), "3") << "still paused under its menu";

        ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}
} // namespace road_tests
} // namespace
