// A full-screen movie on a headless controller over the software rasteriser:
// the picture over the window on its background colour, the engine's frames
// stopped meanwhile, and control mode 2 ending on a touch, after which the
// player loop runs again.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <array>
#include <memory>

#include "Classes/HostMain.h"
#include "Classes/UI/FullScreenMovie.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "shims/GfxHost/GfxHost.h"
#include "tests/Classes/VideoTestSupport.h"

namespace
{
namespace full_screen_movie_gles_tests
{
using namespace video_test;

class MovieOnAHeadlessWindow : public ::testing::Test
{
protected:
    KitClockScope clock;
    int frames = 0;
    std::unique_ptr<HeadlessPlatform> platform;
    std::unique_ptr<VororAppController> app;
    std::unique_ptr<GfxDeviceGLES> device;

    void SetUp() override
    {
        Reset();
        EngineServices services;
        services.playerLoop = [this] { ++frames; };
        services.settings.graphicsAPIs = {11};
        EngineInstallServices(services);
        // 128 x 48: a 4:3 movie fitted leaves bands on both sides.
        platform = std::make_unique<HeadlessPlatform>(128, 48);
        std::string error;
        ASSERT_TRUE(platform->initialize(&error)) << error;
        app = std::make_unique<VororAppController>();
        SetAppController(app.get());
        app->setPlatform(platform.get());
        app->setPaced(false);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app->didFinishLaunching("/nowhere"));
        app->didBecomeActive();
        HostRunMainThreadCalls();
        testing::internal::GetCapturedStdout();
        // The engine's device on the main display's context, as the player makes it.
        VororDisplaySurfaceGLES* s = app->mainDisplay()->surface();
        ASSERT_NE(s, nullptr);
        GfxHostScopedContext scope(s->context, s->eglSurface);
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLLevelES30));
        SetGfxDevice(device.get());
    }
    void TearDown() override
    {
        FinishCurrentFullScreenMovie();
        HostRunMainThreadCalls();
        if (app && app->mainDisplay() && app->mainDisplay()->surface())
        {
            GfxHostScopedContext scope(app->mainDisplay()->surface()->context, nullptr);
            SetGfxDevice(nullptr);
            device.reset();
        }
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
    void Tick() { app->displayLink()->WaitAndFire(false); }
    std::array<int, 3> ShownPixel(int x, int y)
    {
        VororDisplaySurfaceGLES* s = app->mainDisplay()->surface();
        GfxHostScopedContext scope(s->context, nullptr);
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s->systemFramebuffer);
        unsigned char pixel[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return {pixel[0], pixel[1], pixel[2]};
    }
    static std::array<int, 3> MovieColour()
    {
        const uint8_t y[4] = {150, 150, 150, 150}, u = 80, v = 200;
        YUV420Planes planes;
        planes.y = y;
        planes.u = &u;
        planes.v = &v;
        planes.yStride = 2;
        planes.uStride = planes.vStride = 1;
        uint8_t rgba[16] = {};
        ConvertYUV420ToRGBA(planes, 2, 2, 8, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 2) return false;
        return true;
    }
};

TEST_F(MovieOnAHeadlessWindow, TheMovieShowsOverTheBackgroundAndATouchEndsIt)
{
    Tick();
    const int before = frames;
    ASSERT_GT(before, 0);
    const uint8_t blue[4] = {0, 0, 255, 255};
    EnginePlayFullScreenMovie((std::string(VR_HOST_VIDEO_FIXTURES) + "/solid1s.webm").c_str(), blue, 2, 1);
    ASSERT_TRUE(HostIsMoviePlaying());
    const std::array<int, 3> movie = MovieColour();
    // The kit's clock moves 10 ms a tick (the movie's time only while it
    // plays): its picture reaches the middle well before its second is over.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            g_KitNow = g_KitNow + 0.01;
            Tick();
            return Near(ShownPixel(64, 24), movie);
        }))
        << ShownPixel(64, 24)[0] << " " << ShownPixel(64, 24)[1] << " " << ShownPixel(64, 24)[2];
    EXPECT_EQ(frames, before) << "the engine ran a frame while the movie showed";
    // Fitted 64 x 48 in the middle: the bands show the background.
    EXPECT_EQ(ShownPixel(10, 24), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(ShownPixel(120, 24), (std::array<int, 3>{0, 0, 255}));
    EXPECT_TRUE(Near(ShownPixel(34, 24), movie));

    HostTouch touch;
    touch.identity = 9;
    touch.phase = kTouchEnded;
    UpdateTouchSlots(&touch, 1, nullptr, 0);
    EXPECT_FALSE(HostIsMoviePlaying());
    EXPECT_FALSE(EngineIsPaused());
    Tick();
    EXPECT_EQ(frames, before + 1);
}
} // namespace full_screen_movie_gles_tests
} // namespace
