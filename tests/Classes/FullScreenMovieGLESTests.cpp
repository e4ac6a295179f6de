// A full-screen movie on a headless controller over the software rasteriser:
// the picture over the window on its background colour, the engine's frames
// stopped meanwhile, and control mode 2 ending on a touch, after which the
// player loop runs again.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "Classes/Voror/TouchInput.h"
#include "tests/Classes/HeadlessMovieWindow.h"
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
    HeadlessMovieWindow window;

    void SetUp() override
    {
        std::string error;
        testing::internal::CaptureStdout();
        const bool started = window.Start(128, 48, nullptr, error);
        testing::internal::GetCapturedStdout();
        // 128 x 48: a 4:3 movie fitted leaves bands on both sides.
        ASSERT_TRUE(started) << error;
    }
    void Tick() { window.Tick(); }
    std::array<int, 3> ShownPixel(int x, int y) { return window.ShownPixel(x, y); }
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
    const int before = window.frames;
    ASSERT_GT(before, 0);
    const uint8_t blue[4] = {0, 0, 255, 255};
    EnginePlayFullScreenMovie((std::string(VR_HOST_VIDEO_FIXTURES) + "/solid1s.webm").c_str(), blue, 2, 1);
    ASSERT_TRUE(HostIsMoviePlaying());
    const std::array<int, 3> movie = SolidMovieColour();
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
    EXPECT_EQ(window.frames, before) << "the engine ran a frame while the movie showed";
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
    EXPECT_EQ(window.frames, before + 1);
}
TEST_F(MovieOnAHeadlessWindow, TheMovieEndsWhenTheWindowCloses)
{
    Tick();
    const float black[4] = {0, 0, 0, 1};
    HostPlayFullScreenMovie((std::string(VR_HOST_VIDEO_FIXTURES) + "/threesec.webm").c_str(), black, 3, 1);
    ASSERT_TRUE(EngineIsPaused());
    testing::internal::CaptureStdout();
    window.app().willTerminate();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(HostIsMoviePlaying());
    EXPECT_FALSE(EngineIsPaused());
}
} // namespace full_screen_movie_gles_tests
} // namespace
