/*
 * Checks how a target frame rate becomes a number of refreshes per frame, and how a display link
 * uses that number to time its ticks. Most tests compute tick times or fire without waiting; the
 * last one waits in real time.
 */
#include <gtest/gtest.h>

#include "Classes/DisplayLink.h"
#include "Classes/Voror/EngineHost.h"

TEST(FrameInterval, FollowsTheTargetRate)
{
    struct Case
    {
        // The intervals match 60 / rate in whole numbers, never below 1. A rate of 45 gives 1 and
        // so a frame on every refresh; 120 would give 0 and is raised to 1.
        int rate, interval;
    } cases[] = {{0, 1}, {-5, 1}, {30, 2}, {20, 3}, {10, 6}, {45, 1}, {31, 1}, {59, 1}, {60, 1}, {120, 1}, {1, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameIntervalForRate(c.rate), c.interval) << "rate " << c.rate;
}

TEST(FrameInterval, StartsAtTwoWithoutATargetRate)
{
    struct Case
    {
        int target, clamped;
    } cases[] = {{0, 30}, {-1, 30}, {1, 1}, {60, 60}, {61, 60}, {120, 60}};
    for (const Case& c : cases)
    {
        EngineResetHostInterface();
        EngineServices services;
        services.targetFrameRate = [&] { return c.target; };
        EngineInstallServices(services);
        EXPECT_EQ(EngineGetTargetFrameRate(), c.clamped) << "target " << c.target;
    }
    // The last installed service refers to a loop variable that is gone. Without a service the
    // target is 30, hence an interval of 2.
    EngineResetHostInterface();
    EXPECT_EQ(FrameIntervalForRate(EngineGetTargetFrameRate()), 2);
}

TEST(DisplayLinkTicks, KeepTheirPhaseAndSkipMissedRefreshes)
{
    DisplayLink link(nullptr);
    const int64_t period = DisplayLink::kRefreshNanoseconds;
    int64_t start = link.NextTickAfter(0) - period; // the link's own start
    // Right after the start the next tick is one refresh later.
    EXPECT_EQ(link.NextTickAfter(start + 1), start + period);
    // At an interval of 3 the tick is due after three refreshes. Once that is missed, the next
    // whole refresh is taken: from just past 7 it is 8, not 9.
    link.SetFrameInterval(3);
    EXPECT_EQ(link.NextTickAfter(start + 1), start + 3 * period);
    // A frame that overran by several refreshes waits for the next slot.
    EXPECT_EQ(link.NextTickAfter(start + 7 * period + 5), start + 8 * period);
    link.SetFrameInterval(0);
    EXPECT_EQ(link.GetFrameInterval(), 1);
}

TEST(DisplayLinkTicks, PausedOrInvalidLinksRunNothing)
{
    int fired = 0;
    DisplayLink link([&] { ++fired; });
    link.WaitAndFire(false);
    link.SetPaused(true);
    link.WaitAndFire(false);
    // Unpaused again, so that only the invalidation can stop the last call.
    link.SetPaused(false);
    link.Invalidate();
    EXPECT_FALSE(link.WaitAndFire(false));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(link.TickCount(), 1u);
}

TEST(DisplayLinkTicks, PacedTicksComeOnePeriodApart)
{
    int fired = 0;
    DisplayLink link([&] { ++fired; });
    link.SetFrameInterval(1);
    int64_t before = DisplayLink::Now();
    for (int i = 0; i < 3; ++i)
        link.WaitAndFire(true);
    int64_t elapsed = DisplayLink::Now() - before;
    EXPECT_EQ(fired, 3);
    // Three ticks span at least two whole refreshes.
    EXPECT_GE(elapsed, 2 * DisplayLink::kRefreshNanoseconds);
}
