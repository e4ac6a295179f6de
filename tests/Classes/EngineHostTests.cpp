/*
 * Exercises the engine host's entry points with small lambdas in place of the real engine. The
 * fixture installs services that record application messages, turn a process exit into an
 * exception and process queued notifications in the player loop. Tests then alter the live
 * services, call the host and compare messages, console text or the order of calls. The host's
 * state is global, so it is reset before and after each fixture test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Thrown in place of ending the process. It unwinds out of the host at the point of failure, so
// code after the exit call does not run, and it carries the status to the test.
struct ExitCalled : std::runtime_error
{
    int status;
    explicit ExitCalled(int s) : std::runtime_error("exit"), status(s) {}
};

class EngineHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineResetHostInterface();
        // Message and argument are joined into one string, such as "OnApplicationPause(true)", so
        // that order and values can be compared in one check. The lambda holds this, and
        // TearDown's reset removes it while the fixture still exists.
        services.sendMessageToAll = [this](const char* message, bool argument) {
            messages.push_back(std::string(message) + (argument ? "(true)" : "(false)"));
        };
        services.exitProcess = [](int status) { throw ExitCalled(status); };
        // As the player's loop does at its notifications step.
        services.playerLoop = [] { HostProcessNotifications(); };
        EngineInstallServices(services);
    }
    void TearDown() override { EngineResetHostInterface(); }

    EngineServices services;
    std::vector<std::string> messages;
};
} // namespace

TEST_F(EngineHostTest, RenderingApiPreferenceList)
{
    // Settings without a counterpart are skipped, as one of 17 and 16 is here; repeats are kept
    // and the order is preserved. The capacity cuts the list from the end: {11, 8} gives {3, 2},
    // or just {3} when there is room for one. If nothing usable is left, the answer is the single
    // entry 2.
    struct Case
    {
        std::vector<int> settings;
        int capacity;
        std::vector<int> expected;
    } cases[] = {
        {{17, 16}, 3, {4}},
        {{}, 3, {2}},
        {{8, 8, 8, 16}, 3, {2, 2, 2}},
        {{11, 8}, 3, {3, 2}},
        {{11, 8}, 1, {3}},
        {{5, 6}, 3, {2}},
    };
    for (const Case& c : cases)
    {
        EngineGetServices().settings.graphicsAPIs = c.settings;
        int list[8] = {};
        int n = EngineSelectRenderingAPI(c.capacity, list);
        EXPECT_EQ(std::vector<int>(list, list + n), c.expected);
    }
}

TEST_F(EngineHostTest, QueuedPauseMessageGoesOutInTheNextFrameOnly)
{
    // Announcing the pause queues the message, and the pause call that follows only changes the
    // state. The message leaves when the player loop processes its notifications. Sending it in
    // both places would show up as two entries.
    VororWillPause();
    VororPause(1);
    EXPECT_TRUE(messages.empty()) << "a queued pause is not also sent at once";
    EXPECT_TRUE(EngineIsPaused());
    EnginePlayerLoop();
    EXPECT_EQ(messages, (std::vector<std::string>{"OnApplicationPause(true)"}));

    messages.clear();
    VororWillResume();
    VororPause(0);
    EnginePlayerLoop();
    EXPECT_EQ(messages, (std::vector<std::string>{"OnApplicationPause(false)"}));
    EXPECT_FALSE(EngineIsPaused());
}

TEST_F(EngineHostTest, DirectPauseSendsAtOnceAndResumeNeedsAPause)
{
    VororPause(1);
    EXPECT_EQ(messages, (std::vector<std::string>{"OnApplicationPause(true)"}));
    messages.clear();
    // Without an announcement the message goes out inside this call. The engine is no longer
    // paused afterwards, so the announcement that follows has nothing to queue and the frame adds
    // no second message.
    VororPause(0);
    VororWillResume(); // not paused: nothing queued
    EXPECT_FALSE(IsResumeEventPending());
    EnginePlayerLoop();
    EXPECT_EQ(messages, (std::vector<std::string>{"OnApplicationPause(false)"}));
}

TEST_F(EngineHostTest, StartupFailuresPrintTheirLineAndExitWithOne)
{
    // The console text is compared to the letter, spelling and leading spaces included.
    struct Case
    {
        const char* failing;
        const char* line;
    } cases[] = {
        {"script", "   script runtime intialization failed\n"},
        {"engine", "   engine intialization failed\n"},
        {"device", "   gfx device intialization failed\n"},
        {"graphics", "   gfx intialization failed\n"},
    };
    for (const Case& c : cases)
    {
        std::string failing = c.failing;
        // All four steps are replaced in each round, so exactly one fails and nothing is left over
        // from the round before.
        EngineGetServices().initScriptRuntime = [&](const std::string&) { return failing != "script"; };
        EngineGetServices().initNoGraphics = [&](const std::string&, const std::string&) { return failing != "engine"; };
        EngineGetServices().createGfxDevice = [&] { return failing != "device"; };
        EngineGetServices().initGraphics = [&] { return failing != "graphics"; };
        ConsoleCapture console;
        int status = 0;
        // The exception from the exit service ends the startup at the failing step. That is why
        // exactly one line is printed, and why the second call is not reached when the first one
        // fails.
        try
        {
            EngineInitApplicationNoGraphics("/bundle");
            EngineInitApplicationGraphics(false);
        }
        catch (const ExitCalled& e)
        {
            status = e.status;
        }
        EXPECT_EQ(status, 1) << c.failing;
        EXPECT_EQ(console.Get(), c.line);
    }
}

TEST_F(EngineHostTest, DataFoldersAreJoinedWithOneSlash)
{
    std::string data, bundle, assemblies;
    EngineGetServices().initScriptRuntime = [&](const std::string& a) { assemblies = a; return true; };
    EngineGetServices().initNoGraphics = [&](const std::string& d, const std::string& b) {
        data = d;
        bundle = b;
        return true;
    };
    // The path already ends in a slash, so "Data" must be added without another. The bundle path
    // itself is passed on as it came, slash included.
    EngineInitApplicationNoGraphics("/app/bundle/");
    EXPECT_EQ(data, "/app/bundle/Data");
    EXPECT_EQ(assemblies, "/app/bundle/Data/Managed");
    EXPECT_EQ(bundle, "/app/bundle/");
}

TEST_F(EngineHostTest, DisplayTableKeepsEntriesAndHoldsAtMostEight)
{
    // Only the addresses of these integers matter: they serve as distinct screen handles.
    int screens[10];
    void* list[10];
    for (int i = 0; i < 10; ++i)
        list[i] = &screens[i];
    std::vector<std::vector<void*>> seen;
    EngineSetDisplayListHook([&](const std::vector<void*>& d) { seen.push_back(d); });

    EngineUpdateDisplayList(list, 3);
    // Leaving out the second screen frees entry 1 but does not move the third one down, so indexes
    // handed out earlier keep their screen. The count stays 3 because it includes the free entry.
    void* withoutSecond[2] = {list[0], list[2]};
    EngineUpdateDisplayList(withoutSecond, 2);
    EXPECT_EQ(EngineDisplayCount(), 3);
    EXPECT_EQ(EngineGetDisplay(1), nullptr) << "a free entry stays in place";
    // The new screen takes the free entry 1 instead of going to the end, so the table reads 0, 5,
    // 2 although the list was given as 0, 2, 5.
    void* newcomer[3] = {list[0], list[2], list[5]};
    EngineUpdateDisplayList(newcomer, 3);
    ASSERT_NE(EngineGetDisplay(1), nullptr);
    EXPECT_EQ(EngineGetDisplay(1)->screen, list[5]);
    EXPECT_EQ(seen.back(), (std::vector<void*>{list[0], list[5], list[2]}));

    // Ten screens are offered and eight are kept, so 7 is the last valid index; -1 and 8 give
    // null.
    EngineUpdateDisplayList(list, 10);
    EXPECT_EQ(EngineDisplayCount(), 8);
    EXPECT_EQ(EngineGetDisplay(-1), nullptr);
    EXPECT_EQ(EngineGetDisplay(8), nullptr);
}

TEST_F(EngineHostTest, DisplaySetUpRunsOnFirstUseUntilReset)
{
    int screen = 0;
    void* list[1] = {&screen};
    int setups = 0;
    // Runs when an entry is first fetched, not when the list is updated. The second fetch reuses
    // the stored size, and resetting the screen's rendering makes the next fetch run it again.
    EngineSetDisplaySetupHook([&](void*, int* w, int* h) {
        ++setups;
        *w = 320;
        *h = 240;
    });
    EngineUpdateDisplayList(list, 1);
    EngineGetDisplay(0);
    EngineDisplay* d = EngineGetDisplay(0);
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(d->renderingWidth, 320);
    EngineResetDisplayRendering(&screen);
    EngineGetDisplay(0);
    EXPECT_EQ(setups, 2);
    EXPECT_TRUE(EngineDisplayIsMain(0));
    EXPECT_FALSE(EngineDisplayIsMain(1));
}

TEST(ScreenManagerHostTest, OrientationFollowsTheAspectAndRequestsFitIt)
{
    ScreenManagerHost screen;
    // An orientation that contradicts the size is turned to one that fits: 1 to 3 and 2 to 4 on a
    // wide screen, 3 to 2 and 4 to 1 on a tall one. The pairs are not inverses, so going wide and
    // back turns 1 into 2. An orientation of 0 is left alone.
    EXPECT_EQ(screen.SetScreenSizeAndOrientation(1024, 768, 1), 3);
    EXPECT_EQ(screen.SetScreenSizeAndOrientation(1024, 768, 2), 4);
    EXPECT_EQ(screen.SetScreenSizeAndOrientation(768, 1024, 3), 2);
    EXPECT_EQ(screen.SetScreenSizeAndOrientation(768, 1024, 4), 1);
    EXPECT_EQ(screen.SetScreenSizeAndOrientation(768, 1024, 0), 0);

    // The request is tall but the screen is wide, so the sides are swapped to 800 by 600. It takes
    // effect at the next size call, and a request of 0 by 0 returns to the screen's own size.
    screen.RequestResolution(600, 800);
    EXPECT_EQ(screen.SetScreenSizeAndOrientation(1024, 768, 3), 3);
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetHeight(), 600);
    screen.RequestResolution(0, 0);
    screen.SetScreenSizeAndOrientation(1024, 768, 3);
    EXPECT_EQ(screen.GetWidth(), 1024);

    // A timeout of 30 is stored as 15, while -1 passes through unchanged.
    screen.SetSleepTimeout(30);
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);

    ConsoleCapture console;
    // This call only prints its message; the orientation stays at 3, as the last size call left
    // it.
    screen.SetScreenOrientation(1);
    EXPECT_EQ(console.Count("DO NOT CALL ScreenManagerHost::SetScreenOrientation"), 1u);
    EXPECT_EQ(screen.GetScreenOrientation(), 3);
}

TEST_F(EngineHostTest, PauseCallsOffTheMainThreadWarn)
{
    const char* argv[] = {"player"};
    // Makes the test's own thread the main one, so the pause call below prints no warning while
    // the two calls from the other thread print one each.
    EngineInitRuntime(1, argv);
    ConsoleCapture console;
    VororPause(0);
    EXPECT_EQ(console.Count("Warning: Calling VororPause functions should be done on the main thread!"), 0u);
    std::thread other([] {
        VororWillPause();
        VororPause(1);
    });
    // Joined before the console and the pause state are read, so both calls have finished by then.
    other.join();
    EXPECT_EQ(console.Count("Warning: Calling VororPause functions should be done on the main thread!\n"), 2u);
    EXPECT_TRUE(EngineIsPaused()) << "the warning does not stop the call";
}

// The first scene behind the splash: asked for asynchronously while the
// splash is enabled; let in once the logos are over, with the fade started
// and the splash's clock stopped; let go when it is done, the clock running on.
TEST_F(EngineHostTest, TheFirstSceneComesInOnceTheLogosAreOver)
{
    struct Load : EngineSceneLoad
    {
        bool done = false, allowed = false;
        bool IsDone() const override { return done; }
        bool GetAllowSceneActivation() const override { return allowed; }
        void SetAllowSceneActivation(bool allow) override { allowed = allow; }
    };
    for (const bool enabled : { true, false })
    {
        // This also drops the fixture's services and the previous round's lambdas, which refer to
        // variables of that round.
        EngineResetHostInterface();
        auto load = std::make_shared<Load>();
        std::vector<std::string> calls;
        bool pastLogos = false;
        EngineServices& s = EngineGetServices();
        s.splashScreenIsEnabled = [&] { return enabled; };
        // An immediate load returns nothing to follow, so with the splash off the frames below
        // have no work and the load object is never touched.
        s.loadFirstScene = [&](bool asynchronous) -> std::shared_ptr<EngineSceneLoad> {
            calls.push_back(asynchronous ? "load async" : "load at once");
            return asynchronous ? load : nullptr;
        };
        s.splashScreenPastFirstPhase = [&] { return pastLogos; };
        s.splashScreenStartFadeOut = [&] { calls.push_back("fade"); };
        s.splashScreenFreezeClock = [&](bool freeze) { calls.push_back(freeze ? "freeze" : "run"); };
        EngineLoadFirstScene();
        // The logos are still showing in this frame, so the scene must not be let in yet.
        EnginePlayerLoop();
        pastLogos = true;
        EnginePlayerLoop();
        EXPECT_EQ(load->allowed, enabled);
        EnginePlayerLoop(); // still coming in: nothing more
        // The load reports that it is finished; the next frame starts the clock again and releases
        // the load.
        load->done = true;
        EnginePlayerLoop();
        EnginePlayerLoop(); // let go: nothing more
        const std::vector<std::string> expected = enabled ? std::vector<std::string>{ "load async", "fade", "freeze", "run" }
                                                          : std::vector<std::string>{ "load at once" };
        EXPECT_EQ(calls, expected);
        // The lambdas hold the pointer by reference and do not add to the count, so the one
        // remaining owner is the local variable.
        EXPECT_EQ(load.use_count(), 1) << "the host holds the load no longer";
    }
}
