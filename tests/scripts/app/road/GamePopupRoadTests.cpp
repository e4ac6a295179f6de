// The game screen's popups in the player, by the mouse and by the keys:
// with a play-time limit configured, the clock over the game runs down, the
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
        ASSERT_TRUE(player.waitForText("RoadProbe driver state 3", kGuardSeconds)) << player.output();
        EXPECT_NE(ShownText(player, "Dialog(Clone)").find("Your play time is up. Keep playing?"), std::string::npos) << player.output();
        EXPECT_EQ(ShownText(player, "PlayTimeText"), "[Time's up]");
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
        const std::string clock = ShownText(player, "PlayTimeText");
        EXPECT_TRUE(clock == "[00:03]" || clock == "[00:02]" || clock == "[00:01]") << clock;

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
        EXPECT_NE(ShownText(player, "Dialog(Clone)").find("Leave the game and go back to the title?"), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
        ASSERT_NO_FATAL_FAILURE(AwaitOffer(player, 4));
        EXPECT_EQ(Last(player.output(), "RoadProbe driver state ").substr(0, 1), "3") << "the game stayed stopped";
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe driver rewinding 0", 2)) << player.output();
        EXPECT_EQ(Pref(player, Kavrim::kContinueCountKey), "2");

        // Stop, then leave: the title.
        ASSERT_NO_FATAL_FAILURE(AwaitOffer(player, 5));
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogSecond"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe popup opened Dialog", 6)) << player.output();
        ASSERT_NO_FATAL_FAILURE(Press(player, "DialogFirst"));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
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
        Command("find PlayTimeClock");
        ASSERT_TRUE(player.waitForText("RoadProbe find PlayTimeClock ", kGuardSeconds)) << player.output();
        EXPECT_NE(player.output().find("RoadProbe find PlayTimeClock absent"), std::string::npos) << "no limit, no clock";

        ASSERT_NO_FATAL_FAILURE(PauseToTheMenu(player));
        ASSERT_NO_FATAL_FAILURE(Press(player, "MenuTitle"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup opened ConfirmPopup(Clone)", kGuardSeconds)) << player.output();
        EXPECT_EQ(ShownText(player, "ConfirmPopup(Clone)"), "[Leave the game Leave the game and go back to the title? Leave Stay]");
        ASSERT_NO_FATAL_FAILURE(Press(player, "ConfirmStay"));
        ASSERT_TRUE(player.waitForText("RoadProbe popup closed ConfirmPopup(Clone)", kGuardSeconds)) << player.output();
        ASSERT_NO_FATAL_FAILURE(AfterClose(player));
        EXPECT_EQ(Count(player.output(), "RoadProbe scene Title"), 1) << player.output();
        EXPECT_EQ(Last(player.output(), "RoadProbe driver state ").substr(0, 1), "3") << "still paused under its menu";

        ASSERT_NO_FATAL_FAILURE(LeaveForTheTitle(player));
        ASSERT_TRUE(WaitForCount(player, "RoadProbe scene Title", 2)) << player.output();
        Quit(player);
        ExpectNoFault(player.output());
    }
}
} // namespace road_tests
} // namespace
