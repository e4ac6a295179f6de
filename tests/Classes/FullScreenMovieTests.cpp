// Full-screen movies without a window: the address rules, the engine paused
// while a movie is current, one movie at a time, the end by touch in control
// mode 2, and failures that resume the engine.
#include <gtest/gtest.h>

#include "Classes/UI/FullScreenMovie.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/TouchInput.h"
#include "tests/Classes/VideoTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace full_screen_movie_tests
{
using namespace video_test;

// HostPlayFullScreenMovie takes its background as floats from 0 to 1 and EnginePlayFullScreenMovie
// as bytes, so this is the same opaque black as the {0, 0, 0, 255} of the tests that go through
// the engine's call.
const float kBlack[4] = {0, 0, 0, 1};

std::string FixturePath(const char* name)
{
    return std::string(VR_HOST_VIDEO_FIXTURES) + "/" + name;
}

// Movie time passes only as far as a test adds to g_KitNow; nothing here waits for a movie to play
// in real time.
class FullScreenMovie : public ::testing::Test
{
protected:
    KitClockScope clock;
    void SetUp() override
    {
        EngineResetHostInterface();
        ResetInputState();
    }
    void TearDown() override
    {
        // Some tests return with a movie still playing. It is ended first, then the queue is
        // pumped until empty, and only then is the host interface reset, so that no call left over
        // from one movie runs in the next test.
        FinishCurrentFullScreenMovie();
        PumpUntil([] { return HostPendingMainThreadCalls() == 0; });
        EngineResetHostInterface();
    }
    // The identity is fixed, so a began and a later ended phase belong to the same finger. The
    // count passed last drops to 0 on kTouchEnded, when no finger is held any more.
    static void Touch(int phase)
    {
        HostTouch t;
        t.identity = 5;
        t.phase = phase;
        UpdateTouchSlots(&t, 1, &t.identity, phase == kTouchEnded ? 0 : 1);
    }
    // Both halves are needed: a movie that went away but left the engine paused keeps a pump on
    // this waiting until it fails.
    static bool Ended() { return !HostIsMoviePlaying() && !EngineIsPaused(); }
};

TEST_F(FullScreenMovie, TheAddressFollowsTheTextsForm)
{
    const std::string raw = "file://" + FullScreenMovieFolder() + "/";
    ASSERT_EQ(raw.substr(0, 8), "file:///") << "the folder is absolute";
    struct Case
    {
        const char* path;
        std::string url;
    };
    // A relative name is joined to the folder, a leading slash only gains the scheme, and text
    // that already has a scheme stays as it is. An empty address means refusal:
    // movies/../../secret.webm goes down one folder and up two, which ends above the root, and
    // backslashes count as separators too.
    const Case cases[] = {
        {"intro.webm", raw + "intro.webm"},
        {"movies/intro.webm", raw + "movies/intro.webm"},
        {"/tmp/intro.webm", "file:///tmp/intro.webm"},
        {"https://example.invalid/a.webm", "https://example.invalid/a.webm"},
        {"file:///x/y.webm", "file:///x/y.webm"},
        // Names that would leave Data/Raw are refused.
        {"../secret.webm", ""},
        {"movies/../../secret.webm", ""},
        {"movies\\..\\..\\secret.webm", ""},
        {"..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FullScreenMovieURL(c.path), c.url) << c.path;
}

TEST_F(FullScreenMovie, TheScalingModesPlaceThePicture)
{
    // The scales are 800 / 320 = 2.5 across and 400 / 240 = 1.667 down. Mode 1 takes the smaller
    // and centres the rest, (800 - 533.33) / 2 = 133.33; modes 0 and 2 take the larger, so 200 of
    // the 600 overhang and y is -100. Mode 3 stretches each axis by its own scale.
    struct Case
    {
        int mode;
        MovieRect rect;
    };
    // 320 x 240 on 800 x 400: fitted 533.3 x 400, filled 800 x 600.
    const Case cases[] = {
        {0, {0, -100, 800, 600}},
        {1, {133.33333f, 0, 533.33333f, 400}},
        {2, {0, -100, 800, 600}},
        {3, {0, 0, 800, 400}},
    };
    for (const Case& c : cases)
    {
        const MovieRect r = FullScreenMovieRect(c.mode, 320, 240, 800, 400);
        EXPECT_NEAR(r.x, c.rect.x, 0.01) << c.mode;
        EXPECT_NEAR(r.y, c.rect.y, 0.01) << c.mode;
        EXPECT_NEAR(r.width, c.rect.width, 0.01) << c.mode;
        EXPECT_NEAR(r.height, c.rect.height, 0.01) << c.mode;
    }
}

TEST_F(FullScreenMovie, TheEnginePausesUntilTheMovieEnds)
{
    HostPlayFullScreenMovie(FixturePath("solid1s.webm").c_str(), kBlack, 3, 1);
    // Both hold as soon as the call returns, before the test has pumped the queue.
    EXPECT_TRUE(HostIsMoviePlaying());
    EXPECT_TRUE(EngineIsPaused());
    // Touches land on the movie; mode 3 does not end on one.
    ASSERT_TRUE(PumpUntil([] { return HostPendingMainThreadCalls() == 0; }));
    Touch(kTouchBegan);
    // Without publishing, a count of 0 would prove nothing; the same steps with no movie playing
    // give 1 in the next test.
    PublishTouches();
    EXPECT_EQ(GetActiveDirectTouchCount(), 0) << "the engine saw the movie's touch";
    Touch(kTouchEnded);
    EXPECT_TRUE(HostIsMoviePlaying());
    // Past its end on the kit's clock once it has started.
    ASSERT_TRUE(PumpUntil(
        [] {
            // The clock moves inside the predicate because the turn on which playback starts is
            // not known. Once it has started, about four steps of 0.25 pass the end of the
            // one-second movie.
            g_KitNow = g_KitNow + 0.25;
            return Ended();
        }));
}

TEST_F(FullScreenMovie, ControlModeTwoEndsOnATouchAndASecondMovieIsRefusedMeanwhile)
{
    const uint8_t black[4] = {0, 0, 0, 255};
    EnginePlayFullScreenMovie(FixturePath("solid1s.webm").c_str(), black, 2, 1);
    ASSERT_TRUE(HostIsMoviePlaying());
    ASSERT_TRUE(PumpUntil([] { return HostPendingMainThreadCalls() == 0; }));
    // A second one (mode 3, which a touch would not end) while this plays: nothing.
    EnginePlayFullScreenMovie(FixturePath("threesec.webm").c_str(), black, 3, 1);
    Touch(kTouchBegan);
    EXPECT_TRUE(HostIsMoviePlaying()) << "a touch ends the movie when it ends, not when it begins";
    Touch(kTouchEnded);
    // This proves the refusal as well: had the mode 3 movie replaced the first, the touch would
    // have left it playing and the engine paused.
    EXPECT_TRUE(Ended());
    // The engine sees touches again.
    Touch(kTouchBegan);
    PublishTouches();
    EXPECT_EQ(GetActiveDirectTouchCount(), 1);
    Touch(kTouchEnded);
    ResetInputState();
}

TEST_F(FullScreenMovie, EmptyPathsPlayNothing)
{
    const uint8_t black[4] = {0, 0, 0, 255};
    // Nothing starts, so the engine must not be paused either: no movie's end would come to resume
    // it.
    EnginePlayFullScreenMovie("", black, 2, 1);
    EXPECT_FALSE(HostIsMoviePlaying());
    EXPECT_FALSE(EngineIsPaused());
}

TEST_F(FullScreenMovie, MoviesThatCannotPlayEndAndTheEngineResumes)
{
    // The line for the missing fixture is only a prefix, as the rest depends on where the fixtures
    // lie.
    struct Case
    {
        std::string path;
        const char* line;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/none.webm", "[prepareAsset]Error: Cannot Open http://127.0.0.1:9/none.webm\n"},
        {FixturePath("missing.webm"), "[prepareAsset]Error: Cannot Open"},
        {"../../etc/passwd", "[loadVideo]Error: \"../../etc/passwd\" names no file in the data folder's Raw folder\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        HostPlayFullScreenMovie(c.path.c_str(), kBlack, 2, 1);
        // Checked before pumping: even a path that will be refused pauses the engine first, and
        // the failure, arriving later, is what resumes it.
        EXPECT_TRUE(EngineIsPaused()) << c.path;
        ASSERT_TRUE(PumpUntil(&Ended)) << c.path;
        EXPECT_EQ(console.Count(c.line), 1u) << console.Get();
    }
}

TEST_F(FullScreenMovie, ModesOutsideTheTablesPlayAsModeZeroAndScalingOne)
{
    ConsoleCapture console;
    // One value lies above the range and the other below it, so each fallback has to print its own
    // line.
    HostPlayFullScreenMovie(FixturePath("solid1s.webm").c_str(), kBlack, 7, -1);
    EXPECT_EQ(console.Count("Full-screen movie: control mode 7 is not one of 0..3; playing with mode 0\n"), 1u)
        << console.Get();
    EXPECT_EQ(console.Count("Full-screen movie: scaling mode -1 is not one of 0..3; playing with mode 1\n"), 1u)
        << console.Get();
    ASSERT_TRUE(PumpUntil([] { return HostPendingMainThreadCalls() == 0; }));
    // Mode 0: a touch does not end it.
    Touch(kTouchBegan);
    Touch(kTouchEnded);
    // Mode 2 would have ended here. The movie is left playing for TearDown to finish.
    EXPECT_TRUE(HostIsMoviePlaying());
}
} // namespace full_screen_movie_tests
} // namespace
