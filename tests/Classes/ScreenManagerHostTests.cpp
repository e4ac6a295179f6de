/*
 * Uses one screen object from both sides: engine code through the ScreenManager base, the host
 * through ScreenManagerHost and the free Engine functions. Most requests made on one side are read
 * back on the other. Sizes, orientation and full screen each have a request state of their own,
 * and some requests are gone once taken, so the order of the calls in a test matters. The manager
 * is shared by the process and is reset before and after each test.
 */
#include <gtest/gtest.h>

#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"

namespace
{
    class HostScreenAsEngineScreen : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ResetScreenManager();
            screen = &GetScreenManager();
            screen->SetScreenSizeAndOrientation(200, 400, 1);
            // Half of the screen size, so a getter that returned the screen's size in place of the
            // rendering size would be caught.
            screen->SetRenderingSize(100, 200);
        }
        void TearDown() override { ResetScreenManager(); }
        ScreenManagerHost* screen = nullptr;
    };
}

// Engine code sees the host's screen through the platform-neutral record.
TEST_F(HostScreenAsEngineScreen, IsTheEnginesScreenManager)
{
    ScreenManager* engine = GetScreenManagerPtr();
    ASSERT_EQ(engine, static_cast<ScreenManager*>(screen));
    EXPECT_EQ(engine->GetWidth(), 100);
    EXPECT_EQ(engine->GetHeight(), 200);
    const ScreenResolution r = engine->GetCurrentResolution();
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 200);
    EXPECT_EQ(r.refreshRate, 60);
    EXPECT_EQ(engine->GetScreenOrientation(), 1);
    // A timeout of -1 also switches the idle timer off, while 0 is read back as 15 seconds' worth
    // in the engine's own units.
    engine->SetSleepTimeout(-1);
    EXPECT_EQ(engine->GetSleepTimeout(), -1);
    EXPECT_FALSE(screen->IsIdleTimerEnabled());
    engine->SetSleepTimeout(0);
    EXPECT_EQ(engine->GetSleepTimeout(), 15);
    ResetScreenManager();
    // A reset renews the state but not the object, so pointers taken earlier, like the fixture's,
    // stay valid.
    EXPECT_EQ(GetScreenManagerPtr(), static_cast<ScreenManager*>(screen));
}

TEST_F(HostScreenAsEngineScreen, OrientationGoesThroughRequestsOnly)
{
    ScreenManager& engine = *screen;
    // Setting the orientation directly is ignored: it stays 1 and leaves no request for the host.
    engine.SetScreenOrientation(3);
    EXPECT_EQ(engine.GetScreenOrientation(), 1);
    EXPECT_FALSE(screen->HasOrientationRequest());

    engine.RequestDefaultOrientation(2); // landscape right
    EXPECT_TRUE(screen->HasOrientationRequest());
    // The default orientation has a numbering of its own: 2 there is 4 here. A fixed orientation
    // turns autorotation off, and the request for 5 below turns it on.
    EXPECT_EQ(EngineScreenOrientation(), 4);
    EXPECT_FALSE(EngineShouldAutorotate());
    engine.SetRequestedOrientation(5);
    EXPECT_EQ(engine.GetRequestedOrientation(), 5);
    EXPECT_TRUE(EngineShouldAutorotate());

    engine.SetAllowedOrientation(4, true);
    engine.SetAllowedOrientation(1, true);
    // Taking 4 away again must leave the permission for 1 alone. 3 was never allowed.
    engine.SetAllowedOrientation(4, false);
    EXPECT_TRUE(EngineIsOrientationEnabled(1));
    EXPECT_FALSE(EngineIsOrientationEnabled(3));
}

// A resolution request reaches the host (fitted to the orientation), keeps
// an unset side, and hands the host the orientation again.
TEST_F(HostScreenAsEngineScreen, ResolutionRequestsReachTheHost)
{
    ScreenManager& engine = *screen;
    engine.SetResolutionImmediate(300, 150, -1, -1);
    int w = 0, h = 0;
    EngineGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 150); // portrait: the larger side goes up
    EXPECT_EQ(h, 300);
    EXPECT_TRUE(screen->HasOrientationRequest());
    EXPECT_EQ(EngineScreenOrientation(), 1);
    // -1 keeps the width at the 150 already fitted, so 150 x 320 is portrait as it stands and
    // nothing is swapped.
    engine.SetResolutionImmediate(-1, 320, -1, -1);
    EngineGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 320);
    // The two requests above are applied together, and the second call finds nothing left to do.
    EXPECT_TRUE(engine.ApplyRequestedResolution());
    EXPECT_FALSE(engine.ApplyRequestedResolution());

    // Full screen: a script request the host takes once.
    engine.SetFullScreenFromScript(true);
    bool full = false;
    EXPECT_TRUE(screen->TakeFullScreenRequest(&full));
    EXPECT_TRUE(full);
    EXPECT_FALSE(screen->TakeFullScreenRequest(&full));
    // Also once the player loop applied the request, before the host's turn.
    engine.SetFullScreenFromScript(true);
    // Applying clears the engine's side only; the host must still find the request afterwards.
    EXPECT_TRUE(engine.ApplyRequestedResolution());
    EXPECT_TRUE(screen->TakeFullScreenRequest(&full));
    EXPECT_TRUE(full);
    EXPECT_FALSE(screen->TakeFullScreenRequest(&full));
    // What the engine reads as full screen is the state the host reports back.
    screen->SetFullScreenState(true);
    EXPECT_TRUE(engine.GetIsFullScreen());
}
