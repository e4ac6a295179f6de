/*
 * Feeds SDL finger and mouse events into SdlInput and reads the touch records the engine would
 * see. Events only gather in slots; PublishTouches turns them into one frame's records, so each
 * Frame call in a test is one step of a touch's life. The view has 200 x 100 points and the screen
 * 400 x 200 pixels, hence 2 pixels a point. Slots, tap history and pressure support are shared by
 * the process, which is why the tests reset them.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "Classes/SdlInput.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/TouchInput.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// A 200 x 100 point view on a 400 x 200 pixel screen.
struct Touches : ::testing::Test
{
    SdlInput input;

    void SetUp() override
    {
        EngineResetHostInterface();
        GetScreenManager().SetRenderingSize(400, 200);
        input.setViewSize(200, 100);
        ResetInputState();
    }
    void TearDown() override
    {
        // The view setting is shared state as well; left at ignored, it would silence the touches
        // of the tests that follow.
        SetViewTouchProcessing(0, -1);
        EngineResetHostInterface();
    }

    // SDL gives finger positions and movements as fractions of the window from 0 to 1, and the
    // time in milliseconds. A pressure of 0 here stands for a device that reports none.
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y, Uint32 ms, float dx = 0, float dy = 0,
                float pressure = 0)
    {
        SDL_Event e{};
        e.tfinger.pressure = pressure;
        e.type = type;
        e.tfinger.timestamp = ms;
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.dx = dx;
        e.tfinger.dy = dy;
        EXPECT_TRUE(input.handleEvent(e));
    }
    // Ends a frame: publishes what has gathered and reads every record back by its index.
    std::vector<TouchRecord> Frame()
    {
        PublishTouches();
        std::vector<TouchRecord> out(GetPublishedTouchCount());
        for (uint32_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(InputGetTouch(i, &out[i]));
        return out;
    }
};

// A device that reports pressure between 0 and 1 turns pressure on; each
// finger's record then carries what its events reported, out of 1.
TEST_F(Touches, FingerPressureReachesTheRecordsOnceADeviceReportsIt)
{
    EXPECT_FALSE(InputGetTouchPressureSupported());
    Finger(SDL_FINGERDOWN, 3, 0.25f, 0.25f, 1000, 0, 0, 0.6f);
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_TRUE(InputGetTouchPressureSupported());
    EXPECT_FLOAT_EQ(0.6f, f[0].pressure);
    EXPECT_FLOAT_EQ(1.f, f[0].maxPressure);
    Finger(SDL_FINGERMOTION, 3, 0.25f, 0.25f, 1016, 0, 0, 0.61f);
    f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_FLOAT_EQ(0.61f, f[0].pressure);
    // Support for pressure outlives the fixture and has to be switched off by hand, so that later
    // tests start without it.
    SetTouchForceAvailable(false);
}

TEST_F(Touches, FingerGoesBeganMovedStationaryEnded)
{
    Finger(SDL_FINGERDOWN, 3, 0.25f, 0.25f, 1000);
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(0, f[0].touchId);
    EXPECT_EQ(kTouchBegan, f[0].phase);
    // Screen pixels, origin bottom-left; raw position stays in view points.
    EXPECT_FLOAT_EQ(100.f, f[0].screenPosition[0]);
    // 0.25 down the view is 50 pixels from the top, and counted from the bottom that is 200 - 50 =
    // 150.
    EXPECT_FLOAT_EQ(150.f, f[0].screenPosition[1]);
    EXPECT_FLOAT_EQ(50.f, f[0].rawPosition[0]);
    EXPECT_FLOAT_EQ(0.f, f[0].timeDelta);
    EXPECT_EQ(1, f[0].tapCount);
    // No pressure was reported, so the record gives the full 1 and not 0.
    EXPECT_FLOAT_EQ(1.f, f[0].pressure);
    EXPECT_FLOAT_EQ(1.f, f[0].maxPressure);

    Finger(SDL_FINGERMOTION, 3, 0.30f, 0.25f, 1016, 0.05f, 0);
    Finger(SDL_FINGERMOTION, 3, 0.35f, 0.25f, 1032, 0.05f, 0);
    f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchMoved, f[0].phase);
    // Each event moves 0.05 * 400 = 20 pixels.
    EXPECT_NEAR(40.f, f[0].positionDelta[0], 1e-3); // summed over both events
    // Counted from the press at 1000 ms to the last motion at 1032 ms.
    EXPECT_NEAR(0.032f, f[0].timeDelta, 1e-4);

    f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchStationary, f[0].phase);
    EXPECT_FLOAT_EQ(0.f, f[0].positionDelta[0]);
    EXPECT_NEAR(0.032f, f[0].timeDelta, 1e-4); // kept from the last frame it moved in

    Finger(SDL_FINGERUP, 3, 0.35f, 0.25f, 1100);
    f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchEnded, f[0].phase);
    // The ended touch is reported for one frame and then gives up its slot.
    EXPECT_TRUE(Frame().empty());
}

TEST_F(Touches, BeganAndEndedInOneFrameEndsInTheNext)
{
    Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 10);
    Finger(SDL_FINGERMOTION, 1, 0.6f, 0.5f, 20, 0.1f, 0);
    Finger(SDL_FINGERUP, 1, 0.6f, 0.5f, 30);
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchBegan, f[0].phase);
    // 0.1 * 400 = 40 pixels.
    EXPECT_NEAR(40.f, f[0].positionDelta[0], 1e-3); // the movement rides on Began
    // The finger is already up, but the touch stays active until its end has been published, so
    // the engine sees both phases.
    EXPECT_EQ(1, GetActiveDirectTouchCount());
    f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchEnded, f[0].phase);
    EXPECT_FLOAT_EQ(0.f, f[0].positionDelta[0]);
    EXPECT_EQ(0, GetActiveDirectTouchCount());
    EXPECT_TRUE(Frame().empty());
}

TEST_F(Touches, SlotsAreIdsAndAreReused)
{
    Finger(SDL_FINGERDOWN, 10, 0.1f, 0.1f, 0);
    Finger(SDL_FINGERDOWN, 11, 0.2f, 0.2f, 0);
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ(0, f[0].touchId);
    EXPECT_EQ(1, f[1].touchId);
    Finger(SDL_FINGERUP, 10, 0.1f, 0.1f, 5);
    // This frame reports the end of finger 10, and the next one is published without it. Slot 0 is
    // then free, while finger 11 keeps slot 1 and its id.
    Frame();
    Frame();
    Finger(SDL_FINGERDOWN, 12, 0.3f, 0.3f, 9);
    f = Frame();
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ(0, f[0].touchId); // the new touch
    EXPECT_EQ(kTouchBegan, f[0].phase);
    EXPECT_EQ(1, f[1].touchId);
    EXPECT_EQ(kTouchStationary, f[1].phase);
}

TEST_F(Touches, At128TouchesTheNextIsDroppedUntilASlotFrees)
{
    ConsoleCapture console;
    // The loop runs one past the limit on purpose: the last finger, 100 + kMaxTouchSlots, finds no
    // slot.
    for (int i = 0; i <= kMaxTouchSlots; ++i)
        Finger(SDL_FINGERDOWN, 100 + i, 0.5f, 0.5f, 0);
    EXPECT_EQ(1u, console.Count("Out of free touches!"));
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(size_t(kMaxTouchSlots), f.size());
    EXPECT_EQ(kMaxTouchSlots - 1, f.back().touchId);

    // Finger 100 came first and holds slot 0, which is free again once its end has been published.
    Finger(SDL_FINGERUP, 100, 0.5f, 0.5f, 1);
    Frame();
    // The dropped touch is tried again on its next event.
    Finger(SDL_FINGERMOTION, 100 + kMaxTouchSlots, 0.5f, 0.5f, 2);
    f = Frame();
    ASSERT_EQ(size_t(kMaxTouchSlots), f.size());
    EXPECT_EQ(0, f[0].touchId);
    // The late touch starts from a motion event, so its first record says moved and not began.
    EXPECT_EQ(kTouchMoved, f[0].phase);
}

TEST_F(Touches, LostTouchesAreCancelled)
{
    Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 0);
    Frame();
    // Cancelling shows in the next frame as a phase of its own, and the frame after that is empty.
    input.cancelTouches();
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchCancelled, f[0].phase);
    EXPECT_TRUE(Frame().empty());
    // The finger's later events belong to no touch.
    Finger(SDL_FINGERUP, 1, 0.5f, 0.5f, 5);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(Touches, QuickNearTapsCountUp)
{
    const struct
    {
        Uint32 secondDownMs;
        float secondX;
        int expectedTaps;
    } cases[] = {
        {1200, 0.5f, 2},  // 0.2 s later, same place
        {1700, 0.5f, 1},  // too late
        {1200, 0.9f, 1},  // too far (80 points)
    };
    for (const auto& c : cases)
    {
        // Clears the tap history, so one case's taps cannot count towards the next.
        ResetInputState();
        Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 900);
        Finger(SDL_FINGERUP, 1, 0.5f, 0.5f, 1000);
        Frame();
        // The press and the release fell into one frame, so it takes two frames to publish both of
        // them.
        Frame();
        // Another finger id than the first tap: taps are joined by time and place, not by finger.
        Finger(SDL_FINGERDOWN, 2, c.secondX, 0.5f, c.secondDownMs);
        std::vector<TouchRecord> f = Frame();
        ASSERT_EQ(1u, f.size());
        EXPECT_EQ(c.expectedTaps, f[0].tapCount) << c.secondDownMs << " ms at " << c.secondX;
        Finger(SDL_FINGERUP, 2, c.secondX, 0.5f, c.secondDownMs + 5000);
        Frame();
    }
}

TEST_F(Touches, TheMouseIsOneTouchAndTouchMadeMouseEventsAreNot)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    // SDL marks mouse events it has made from a touch with this id. Taking them too would count
    // the same finger twice.
    e.button.which = SDL_TOUCH_MOUSEID;
    input.handleEvent(e);
    EXPECT_TRUE(Frame().empty());

    e.button.which = 0;
    e.button.x = 20;
    e.button.y = 10;
    input.handleEvent(e);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 30;
    m.motion.y = 10;
    m.motion.xrel = 10;
    input.handleEvent(m);
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(kTouchBegan, f[0].phase);
    // Mouse positions come in view points, not fractions: 30 * 2 = 60 across, and 200 - 10 * 2 =
    // 180 from the bottom. The record has the place after the motion, though its phase is still
    // began.
    EXPECT_FLOAT_EQ(60.f, f[0].screenPosition[0]);
    EXPECT_FLOAT_EQ(180.f, f[0].screenPosition[1]);
    EXPECT_FLOAT_EQ(20.f, f[0].positionDelta[0]);
    e.type = SDL_MOUSEBUTTONUP;
    input.handleEvent(e);
    // at() throws on an empty frame, so a missing record fails the test instead of being read out
    // of bounds.
    EXPECT_EQ(kTouchEnded, Frame().at(0).phase);
}

TEST_F(Touches, IgnoredViewsRecordNothing)
{
    SetViewTouchProcessing(0, kTouchViewIgnored);
    Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 0);
    EXPECT_TRUE(Frame().empty());
    SetViewTouchProcessing(0, kTouchViewEngineCoordinates);
    Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f, 0);
    // Only finger 2 is there: finger 1 went down while the view was ignored and is not picked up
    // afterwards.
    EXPECT_EQ(1u, Frame().size());
}

TEST_F(Touches, EventsThroughTheSdlQueueReachTheSlots)
{
    // Pushing and polling need SDL's event subsystem; the other tests hand their events over
    // directly and do without it.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 4;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    ASSERT_EQ(1, SDL_PushEvent(&e));
    SDL_Event got;
    // Empties the whole queue, since SDL may have put events of its own beside the pushed one.
    while (SDL_PollEvent(&got))
        input.handleEvent(got);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    std::vector<TouchRecord> f = Frame();
    ASSERT_EQ(1u, f.size());
    EXPECT_FLOAT_EQ(200.f, f[0].screenPosition[0]);
}

TEST_F(Touches, PublishingHandsTheTouchesToTheEngine)
{
    // Static, so the callback below can reach the counters without capturing anything.
    static int published = 0;
    static int active = 0;
    EngineServices services;
    services.touchesPublished = [] {
        ++published;
        // Read inside the callback, to show that the touches are already in place when the engine
        // is told.
        active = GetActiveDirectTouchCount();
    };
    EngineInstallServices(services);
    Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 0);
    Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f, 0);
    Frame();
    // One call for the frame, not one for each touch.
    EXPECT_EQ(1, published);
    EXPECT_EQ(2, active);
    TouchRecord untouched{};
    untouched.touchId = 99;
    // Index 2 is one past the last touch. The call must fail and leave the caller's record as it
    // was, here with its id of 99.
    EXPECT_FALSE(InputGetTouch(2, &untouched));
    EXPECT_EQ(99, untouched.touchId);
}
} // namespace
