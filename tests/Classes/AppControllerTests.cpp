/*
 * Tests the host application's life cycle without a real engine behind it. A fake engine supplies
 * the service callbacks and records what reaches it, while most tests drive the controller
 * directly on a 64 by 48 headless platform. The controller's calls print lines that the tests
 * capture and compare, frames are fired by hand through the display link, and pixels are read back
 * from the framebuffer that is shown. Much of the host's state is global, so it is reset around
 * each test.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <SDL.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Classes/HostFlags.h"
#include "Classes/HostMain.h"
#include "Classes/MainThreadQueue.h"
#include "Classes/SdlHost.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "shims/GfxHost/GfxHost.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The engine as the host sees it: counts frames, records the messages the
// scripts would get, and clears each frame to a colour like a camera would.
struct FakeEngine
{
    int frames = 0;
    int cleanups = 0;
    int targetRate = 0;
    std::array<float, 4> clear = {1, 0, 0, 1};
    std::vector<std::string> messages;
    std::vector<bool> focus;

    EngineServices Services()
    {
        EngineServices s;
        s.playerLoop = [this] {
            ++frames;
            // As the player's loop does at its notifications step.
            HostProcessNotifications();
            // Binds whichever framebuffer the host currently offers, so the same clear works
            // whether or not rendering goes through a separate target.
            glBindFramebuffer(GL_FRAMEBUFFER, HostMainDisplayFramebuffer());
            glClearColor(clear[0], clear[1], clear[2], clear[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        };
        s.sendMessageToAll = [this](const char* m, bool a) { messages.push_back(std::string(m) + (a ? "(true)" : "(false)")); };
        s.setFocus = [this](bool f) { focus.push_back(f); };
        // The quit message is recorded by this callback itself, so finding it in messages proves
        // that the host ran the cleanup.
        s.cleanup = [this](bool) {
            ++cleanups;
            messages.push_back("OnApplicationQuit");
            return true;
        };
        s.targetFrameRate = [this] { return targetRate; };
        s.settings.graphicsAPIs = {11};
        return s;
    }
};

// Owns the engine, platform and controller for one test. The services capture the engine's
// address, so the engine has to outlive their installation; TearDown resets the host interface
// while it still exists.
class HeadlessAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test in the same process may have left behind, before new
        // services go in.
        Reset();
        EngineInstallServices(engine.Services());
        platform = std::make_unique<HeadlessPlatform>(64, 48);
        std::string error;
        ASSERT_TRUE(platform->initialize(&error)) << error;
        app = std::make_unique<VororAppController>();
        app->setPlatform(platform.get());
        app->setPaced(false);
        app->quitHandler = [this] { quit = true; };
    }
    void TearDown() override
    {
        // The controller goes first, while the platform it was given as a raw pointer is still
        // alive and before the global state is torn down.
        app.reset();
        Reset();
    }
    static void Reset()
    {
        SetAppController(nullptr);
        DisplayManager::Destroy();
        KeyboardDelegate::Destroy();
        HostDiscardMainThreadCalls();
        GfxHostCloseDisplay();
        HostResetRenderingState();
        EngineResetHostInterface();
        HostNotificationCenter::Default().RemoveAll();
    }
    // Launch, become active and let the scheduled start run.
    std::string Launch()
    {
        // Becoming active only queues the engine's start; running the main thread calls performs
        // it. The return value is everything printed on the way.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(app->didFinishLaunching("/nowhere"));
        app->didBecomeActive();
        HostRunMainThreadCalls();
        return testing::internal::GetCapturedStdout();
    }
    // Fires the display link n times, each firing being one frame for a running engine. Needs
    // Launch first, as the tests use the link only after it.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i)
            app->displayLink()->WaitAndFire(false);
    }
    // Reads the centre pixel of the system framebuffer, not of the render target, so a frame that
    // never got copied to the screen would be noticed. The surface's own context has to be current
    // for this.
    std::array<unsigned char, 4> ShownPixel()
    {
        VororDisplaySurfaceGLES* s = app->mainDisplay()->surface();
        GfxHostScopedContext scope(s->context, nullptr);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s->systemFramebuffer);
        std::array<unsigned char, 4> pixel{};
        glReadPixels(int(s->screenWidth) / 2, int(s->screenHeight) / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    // The life cycle's steps the tests read are the console's detail.
    ScopedConsoleDetail detail;
    FakeEngine engine;
    std::unique_ptr<HeadlessPlatform> platform;
    std::unique_ptr<VororAppController> app;
    bool quit = false;
};
} // namespace

TEST_F(HeadlessAppTest, LaunchPrintsItsLinesAndStartsOnce)
{
    std::string out = Launch();
    EXPECT_EQ(out, "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n");
    EXPECT_TRUE(GetHostFlags().engineStarted);
    EXPECT_TRUE(GetHostFlags().renderingReady);
    EXPECT_EQ(VororSelectedRenderingAPI(), 3);
    ASSERT_NE(app->displayLink(), nullptr);
    EXPECT_EQ(engine.focus, (std::vector<bool>{true}));
    // Later activations do not start the engine again.
    testing::internal::CaptureStdout();
    app->willResignActive();
    app->didBecomeActive();
    // A result of 0 means that the second activation queued no calls at all.
    EXPECT_EQ(HostRunMainThreadCalls(), 0);
    testing::internal::GetCapturedStdout();
}

// Both activations arrive before the queue runs, so the engine isn't started yet when the second
// one comes. Exactly one pending call shows that the guard works on scheduling, not just on the
// finished start.
TEST_F(HeadlessAppTest, SecondActivationBeforeTheStartSchedulesNothingMore)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(app->didFinishLaunching("/nowhere"));
    app->didBecomeActive();
    app->didBecomeActive();
    EXPECT_EQ(HostPendingMainThreadCalls(), 1);
    HostRunMainThreadCalls();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(GetHostFlags().engineStarted);
}

TEST_F(HeadlessAppTest, FrameIntervalStartsAtTwoAndFollowsTargetRates)
{
    Launch();
    EXPECT_EQ(app->displayLink()->GetFrameInterval(), 2);
    struct Step
    {
        // The expected intervals fit 60 divided by the rate, rounded down: 45 gives 1, 20 gives 3
        // and 10 gives 6. A rate of 0 gives 1. The rows run in order on the same link, so each
        // also checks that the previous interval is replaced.
        int rate, interval;
    } steps[] = {{45, 1}, {10, 6}, {0, 1}, {20, 3}, {60, 1}};
    for (const Step& s : steps)
    {
        HostFramerateChanged(s.rate);
        EXPECT_EQ(app->displayLink()->GetFrameInterval(), s.interval) << "rate " << s.rate;
    }
}

TEST_F(HeadlessAppTest, ClearedFrameReachesTheShownBuffer)
{
    Launch();
    Tick(1);
    EXPECT_EQ(ShownPixel(), (std::array<unsigned char, 4>{255, 0, 0, 255}));
    // A second colour shows that each tick brings a new frame to the screen, and that the first
    // match wasn't a left-over.
    engine.clear = {0, 0, 1, 1};
    Tick(1);
    EXPECT_EQ(ShownPixel(), (std::array<unsigned char, 4>{0, 0, 255, 255}));
}

TEST_F(HeadlessAppTest, RequestedRenderingSizeIsScaledIntoTheScreen)
{
    Launch();
    // Asks for a quarter of the screen's width and height. The surface then renders into its own
    // target of 16 by 12 while the screen stays 64 wide, and the green pixel at the screen's
    // centre proves that the small image was scaled up into it.
    GetScreenManager().RequestResolution(16, 12);
    engine.clear = {0, 1, 0, 1};
    Tick(1);
    VororDisplaySurfaceGLES* s = app->mainDisplay()->surface();
    EXPECT_EQ(s->renderWidth, 16u);
    EXPECT_EQ(s->screenWidth, 64u);
    EXPECT_NE(s->targetFramebuffer, 0u);
    EXPECT_EQ(ShownPixel(), (std::array<unsigned char, 4>{0, 255, 0, 255}));
}

TEST_F(HeadlessAppTest, ResizeRecreatesTheSurfaceOnce)
{
    Launch();
    Tick(2);
    // Launching builds surfaces too, so the counts are compared with these starting values instead
    // of fixed numbers.
    unsigned before = app->vororView()->recreateCount();
    unsigned systemBefore = app->mainDisplay()->surface()->systemBuilds;
    // Two size changes before the next frame: one rebuild.
    platform->resize(80, 50);
    platform->resize(96, 60);
    Tick(3);
    EXPECT_EQ(app->vororView()->recreateCount(), before + 1);
    EXPECT_EQ(app->mainDisplay()->surface()->systemBuilds, systemBefore + 1);
    // Only the last of the two sizes survives, and the rendering size follows it because no size
    // of its own was requested.
    EXPECT_EQ(app->mainDisplay()->surface()->screenWidth, 96u);
    EXPECT_EQ(app->mainDisplay()->surface()->renderHeight, 60u);
    // The same size again rebuilds nothing.
    platform->resize(96, 60);
    Tick(1);
    EXPECT_EQ(app->vororView()->recreateCount(), before + 1);
    EXPECT_EQ(ShownPixel(), (std::array<unsigned char, 4>{255, 0, 0, 255}));
}

TEST_F(HeadlessAppTest, FocusLossPausesThePlayerLoop)
{
    Launch();
    Tick(3);
    int running = engine.frames;
    // Drops the messages from launching, so the comparison below sees just those caused by the
    // focus loss.
    engine.messages.clear();
    testing::internal::CaptureStdout();
    app->willResignActive();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "-> applicationWillResignActive()\n");
    // One more frame delivers the queued pause message, then nothing runs.
    EXPECT_EQ(engine.frames, running + 1);
    EXPECT_EQ(engine.messages, (std::vector<std::string>{"OnApplicationPause(true)"}));
    EXPECT_TRUE(EngineIsPaused());
    // Ticks while paused must leave the frame count where the resign put it.
    Tick(5);
    EXPECT_EQ(engine.frames, running + 1);
    EXPECT_EQ(engine.focus.back(), false);

    testing::internal::CaptureStdout();
    app->didBecomeActive();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(EngineIsPaused());
    Tick(2);
    // One frame came from resigning and two from these ticks, which makes 3; becoming active runs
    // no frame of its own.
    EXPECT_EQ(engine.frames, running + 3);
    EXPECT_EQ(engine.messages.back(), "OnApplicationPause(false)");
    EXPECT_EQ(engine.focus.back(), true);
}

// A pause made by the scripts isn't the host's to undo. Losing and regaining activity must neither
// send pause messages nor resume the engine, while focus changes are still reported.
TEST_F(HeadlessAppTest, EnginePausedByScriptsStaysPausedAcrossResign)
{
    Launch();
    VororPause(1);
    engine.messages.clear();
    testing::internal::CaptureStdout();
    app->willResignActive();
    app->didBecomeActive();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(EngineIsPaused());
    EXPECT_TRUE(engine.messages.empty());
    EXPECT_EQ(engine.focus.back(), true);
}

TEST_F(HeadlessAppTest, BackgroundBehaviourTwoKeepsRunning)
{
    // Changes the services that SetUp installed, before the launch, so that the whole life cycle
    // runs with this behaviour.
    EngineGetServices().settings.backgroundBehavior = 2;
    Launch();
    testing::internal::CaptureStdout();
    app->willResignActive();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(EngineIsPaused());
    // The inactive flag follows the application's state even when the engine isn't paused, so the
    // two have to be checked separately.
    EXPECT_TRUE(GetHostFlags().inactive);
}

TEST_F(HeadlessAppTest, TerminationDeliversTheQuitMessage)
{
    Launch();
    Tick(1);
    testing::internal::CaptureStdout();
    // The background, foreground and memory calls print their lines but must not clean up; the
    // single cleanup counted below belongs to willTerminate.
    app->didEnterBackground();
    app->willEnterForeground();
    app->didReceiveMemoryWarning();
    app->willTerminate();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "-> applicationDidEnterBackground()\n-> applicationWillEnterForeground()\n"
        "WARNING -> applicationDidReceiveMemoryWarning()\n-> applicationWillTerminate()\n");
    EXPECT_EQ(engine.cleanups, 1);
    EXPECT_EQ(engine.messages.back(), "OnApplicationQuit");
}

TEST_F(HeadlessAppTest, QuitFromScriptsRunsTheQuitHandler)
{
    bool quitRequested = false;
    // Only request 0 is answered with the flag. It is raised after Launch, so the start-up frames
    // don't already end the run; the next tick has to notice it.
    EngineGetServices().quitRequested = [&](int which) { return which == 0 && quitRequested; };
    EngineGetServices().clearQuitRequests = [&] { quitRequested = false; };
    Launch();
    quitRequested = true;
    Tick(1);
    EXPECT_TRUE(quit);
    EXPECT_EQ(engine.cleanups, 1);
    EXPECT_TRUE(GetHostFlags().inactive);
}

TEST_F(HeadlessAppTest, PresentsWhileStartingOrInactiveAreDropped)
{
    Launch();
    unsigned long long shown = app->presentedFrames();
    // Set by hand to stand for a phase in which presenting is held back. The suppressed tick
    // leaves the count alone and the next adds exactly 1, so a dropped present isn't made up for
    // later.
    GetHostFlags().suppressPresent = true;
    Tick(1);
    GetHostFlags().suppressPresent = false;
    EXPECT_EQ(app->presentedFrames(), shown);
    Tick(1);
    EXPECT_EQ(app->presentedFrames(), shown + 1);
}

// Runs the complete application from options to exit status. It doesn't use the fixture, so each
// case installs and resets the host state itself.
TEST(HeadlessRun, RunsTheFramesAskedForAndTerminates)
{
    // The hidden start-up frame and the first shown one, then one per tick.
    struct Case
    {
        // The expected frames are the ticks plus 2: 12 ticks make 14 frames, and 0 ticks still
        // make 2.
        long long ticks;
        int frames;
    } cases[] = {{12, 14}, {0, 2}};
    const ScopedConsoleDetail detail;
    for (const Case& c : cases)
    {
        FakeEngine engine;
        EngineResetHostInterface();
        EngineInstallServices(engine.Services());
        HostOptions options;
        options.headless = true;
        options.frames = c.ticks;
        options.paced = false;
        options.width = 32;
        options.height = 24;
        testing::internal::CaptureStdout();
        int status = HostApplicationMain(options);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out,
            "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n-> applicationWillTerminate()\n");
        EXPECT_EQ(engine.frames, c.frames) << c.ticks << " ticks";
        EXPECT_EQ(engine.messages.back(), "OnApplicationQuit");
        HostResetRenderingState();
        // The installed services point into this iteration's engine, so they must be dropped
        // before it goes out of scope.
        EngineResetHostInterface();
    }
}

TEST_F(HeadlessAppTest, ExtensionsAreAskedOfTheCurrentContext)
{
    Launch();
    VororDisplaySurfaceGLES* s = app->mainDisplay()->surface();
    // The extension queries below work on the current context, so the surface's has to stay
    // current until the end of the test.
    GfxHostScopedContext scope(s->context, nullptr);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 0);
    std::string first = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
    EXPECT_TRUE(EngineGLESHasExtension(first.c_str()));
    // Cutting off the last character leaves a string that a plain substring search would still
    // find.
    EXPECT_FALSE(EngineGLESHasExtension(first.substr(0, first.size() - 1).c_str())) << "whole names only";
    EXPECT_FALSE(EngineGLESHasExtension("GL_NO_SUCH_extension"));
    EngineFinishRendering();
}

namespace
{
// For a size change, a and b carry the new width and height. All other fields of the event are
// zero.
SDL_Event WindowEvent(Uint8 what, int a = 0, int b = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

SDL_Event Plain(Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}
} // namespace

TEST_F(HeadlessAppTest, WindowEventsMapOntoTheLifeCycle)
{
    Launch();
    SdlPlatform window(64, 48, "test"); // only its event mapping is used
    // The rows form one sequence, and each relies on the state left by the one before. Losing
    // focus twice prints only once, and after minimizing, a focus gain is ignored until the window
    // is restored. An empty string means that the event must print nothing.
    struct Step
    {
        SDL_Event event;
        const char* lines;
        bool inactiveAfter;
    } steps[] = {
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), "", false}, // already active
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), "-> applicationWillResignActive()\n", true},
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), "", true},
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), "-> applicationDidBecomeActive()\n", false},
        {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), "-> applicationWillResignActive()\n-> applicationDidEnterBackground()\n", true},
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), "", true}, // still in the background
        {WindowEvent(SDL_WINDOWEVENT_RESTORED), "-> applicationWillEnterForeground()\n-> applicationDidBecomeActive()\n", false},
        {Plain(SDL_APP_LOWMEMORY), "WARNING -> applicationDidReceiveMemoryWarning()\n", false},
        {Plain(SDL_QUIT), "-> applicationWillTerminate()\n", false},
    };
    for (const Step& s : steps)
    {
        testing::internal::CaptureStdout();
        window.handleEvent(*app, s.event);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.lines) << "event " << s.event.type << "/" << int(s.event.window.event);
        EXPECT_EQ(GetHostFlags().inactive, s.inactiveAfter);
    }
    // Only the final quit event may clean up the engine.
    EXPECT_EQ(engine.cleanups, 1);
}

TEST_F(HeadlessAppTest, WindowResizeAndTextReachViewAndKeyboard)
{
    Launch();
    Tick(1);
    SdlPlatform window(64, 48, "test");
    unsigned before = app->vororView()->recreateCount();
    // Reports the size the view already has, which must not request a rebuild.
    window.handleEvent(*app, WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 64, 48));
    EXPECT_FALSE(app->vororView()->recreateRequested()) << "the same size asks for nothing";
    platform->resize(100, 50); // the screen's pixels follow the window
    window.handleEvent(*app, WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 100, 50));
    Tick(1);
    EXPECT_EQ(app->vororView()->recreateCount(), before + 1);
    EXPECT_EQ(app->vororView()->contentOrientation(), 3) << "a wide window is landscape";

    // The parameters go in before the keyboard is shown, with empty starting text. Typing "hi" and
    // deleting one character leaves "h"; return then finishes the input as accepted, not
    // cancelled.
    KeyboardSetParams(0, 1, false, false, 0, "", "");
    KeyboardShow();
    SDL_Event text = Plain(SDL_TEXTINPUT);
    std::strcpy(text.text.text, "hi");
    window.handleEvent(*app, text);
    SDL_Event back = Plain(SDL_KEYDOWN);
    back.key.keysym.sym = SDLK_BACKSPACE;
    window.handleEvent(*app, back);
    SDL_Event enter = Plain(SDL_KEYDOWN);
    enter.key.keysym.sym = SDLK_RETURN;
    window.handleEvent(*app, enter);
    EXPECT_EQ(KeyboardGetText(), "h");
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());
}
