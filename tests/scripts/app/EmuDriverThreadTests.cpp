// The driver with a runner thread through a game's life, while the main
// thread uploads pictures: start, run, pause, rewind, resume, stop while
// paused. Meant for the thread sanitizer: nothing may race or hang.
#include "tests/scripts/app/DriverTestScene.h"

namespace
{
using drivertest::WaitUntil;

class DriverThreads : public drivertest::DriverScene
{
};

TEST_F(DriverThreads, StartPauseRewindAndStopWhilePaused)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    Make(Kavrim::kPlayOneDevice, 20);
    Start();
    ScriptRuntime::Class* driverClass = AppClass("EmuDriver");
    Call(driverClass, "StartGame", driver);
    // Main-thread frames upload the newest picture while the runner runs frames.
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        return drivertest::DemoFrameCount() >= 130;
    }));

    Call(driverClass, "Pause", driver);
    Call(driverClass, "StartRewind", driver);
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        return !driver->rewinding;
    }));
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning) << "rewinding ends in Resume";
    const uint32_t resumedAt = drivertest::DemoFrameCount();
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        return drivertest::DemoFrameCount() > resumedAt + 10;
    }));

    Call(driverClass, "Pause", driver);
    const uint64_t sleeps = pacing.sleeps.load();
    ASSERT_TRUE(WaitUntil([&] {
        RunFrames(1);
        return pacing.sleeps.load() > sleeps + 1000;
    }));
    Call(driverClass, "Stop", driver);
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuStopped);
    EXPECT_EQ(PlayMode(), Kavrim::kPlayNone);
}
} // namespace
