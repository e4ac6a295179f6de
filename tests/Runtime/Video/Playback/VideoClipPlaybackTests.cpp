// The engine's clip playback driven by hand: the video threads' steps are
// called directly, so every case is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <sstream>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Video/Playback/VideoClipPlayback.h"
#include "Runtime/Video/VideoMediaOutput.h"
#include "tests/Runtime/Video/Playback/PlaybackTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackWebServer.h"

using namespace playbacktest;

namespace
{
// The gap between 1.0 and the next larger double, 2 to the power of -52.
constexpr double kEndEpsilon = 2.220446049250313e-16;

// Constructs the playback directly, not through the creating functions, so that a test can call
// DecodeStep, PerformPendingSeek and PerformRewind itself and decide their order.
struct LocalClip
{
    explicit LocalClip(const char* name, Counter* end = nullptr)
        : path(Fixture(name)),
          playback(path.c_str(), "", 0, 0, 16, 4, false, false, nullptr, end ? &Counter::Count : nullptr, end)
    {
    }
    // Takes up to this many decoding turns; the result is ignored, so a turn that finds no work
    // goes unnoticed.
    void Decode(int frames)
    {
        for (int i = 0; i < frames; ++i)
            playback.DecodeStep();
    }
    // Must stay declared before playback: members are initialised in this order, and the
    // playback's constructor reads path.
    std::string path;
    VideoClipPlayback playback;
};
} // namespace

TEST(VideoClipPlayback, SeeksAreLimitedToTheClip)
{
    LocalClip clip("tensec");
    ASSERT_TRUE(clip.playback.IsPrepared());
    ASSERT_EQ(clip.playback.GetFrameCount(), 300u);
    const struct
    {
        int64_t asked, performed;
    } cases[] = { { 500, 299 }, { -3, 0 }, { 120, 120 } };
    // The clip has frames 0 to 299 at 30 per second. Frame 500 becomes 299, so the clock lands at
    // about 9.967 s; -3 becomes 0; 120 is kept and gives 4 s.
    for (const auto& c : cases)
    {
        // SeekToFrame only leaves a request. The clock moves in PerformPendingSeek, and until then
        // UpdateTexture returns false.
        clip.playback.SeekToFrame(c.asked, nullptr, nullptr);
        int64_t index = -1;
        EXPECT_FALSE(clip.playback.UpdateTexture(nullptr, &index)) << "nothing is presented while the seek waits";
        clip.playback.PerformPendingSeek();
        EXPECT_NEAR(clip.playback.GetClock(), c.performed / 30.0, 1e-3) << c.asked;
    }
}

TEST(VideoClipPlayback, ANonLoopingClipStopsJustBeforeItsEndOnce)
{
    Counter end;
    LocalClip clip("tensec", &end);
    ASSERT_FLOAT_EQ(clip.playback.GetDuration(), 10.0f);
    clip.playback.Play();
    // 10.2 s lies past the 10 s clip. GetCurrentTime already limits the time it returns, before
    // any update; the end callback and the pause are checked after UpdateTexture, which runs twice
    // to show that the end is reported once.
    clip.playback.SetClock(10.2);
    EXPECT_EQ(clip.playback.GetCurrentTime(), 10.0 - kEndEpsilon);
    int64_t index = -1;
    clip.playback.UpdateTexture(nullptr, &index);
    clip.playback.UpdateTexture(nullptr, &index);
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(clip.playback.IsPaused());
}

TEST(VideoClipPlayback, PastTheEndOfANonLoopingClipTheDecoderRestsUntilThereIsWorkAgain)
{
    struct Case
    {
        const char* what;
        // Plain function pointers, so the lambdas cannot capture and get the playback as their
        // argument.
        void (*restart)(VideoClipPlayback&);
        bool (*worked)(VideoClipPlayback&); // the first turn after the restart
    };
    const Case cases[] = {
        { "a seek", [](VideoClipPlayback& p) { p.SeekToFrame(100, nullptr, nullptr); },
            [](VideoClipPlayback& p) {
                p.PerformPendingSeek();
                return p.DecodeStep();
            } },
        { "the loop turned on", [](VideoClipPlayback& p) { p.SetLoop(true); },
            [](VideoClipPlayback& p) {
                // The first turn finds the end again and asks for the rewind.
                p.DecodeStep();
                p.PerformRewind();
                return p.DecodeStep();
            } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LocalClip clip("tensec");
        ASSERT_TRUE(clip.playback.IsPrepared());
        // Seeking to 298 leaves two pictures, 298 and 299, hence two turns that do work. The end
        // is not known after the last picture, only when a further turn finds nothing, so IsAtEnd
        // is still false between them.
        clip.playback.SeekToFrame(298, nullptr, nullptr);
        clip.playback.PerformPendingSeek();
        EXPECT_TRUE(clip.playback.DecodeStep());
        EXPECT_TRUE(clip.playback.DecodeStep());
        EXPECT_FALSE(clip.playback.IsAtEnd());
        for (int turn = 0; turn < 3; ++turn)
            EXPECT_FALSE(clip.playback.DecodeStep()) << "turn " << turn << " past the end is no work";
        EXPECT_TRUE(clip.playback.IsAtEnd());
        // No picture was presented, so both decoded ones still wait in the output, and the idle
        // turns added none.
        EXPECT_EQ(clip.playback.GetOutput()->GetReadyFrameCount(), 2u);
        c.restart(clip.playback);
        EXPECT_TRUE(c.worked(clip.playback));
        EXPECT_FALSE(clip.playback.IsAtEnd());
    }
}

TEST(VideoClipPlayback, ALoopingClipWrapsItsClockOnce)
{
    Counter end;
    LocalClip clip("tensec", &end);
    clip.playback.SetLoop(true);
    clip.playback.Play();
    int64_t index = -1;
    clip.playback.SetClock(9.9);
    clip.playback.UpdateTexture(nullptr, &index);
    EXPECT_EQ(end.calls, 0);
    // 12.5 s is one whole round of 10 s plus 2.5 s. GetCurrentTime returns the wrapped time at
    // once, but the clock itself is brought back to 2.5 and the end counted after UpdateTexture.
    clip.playback.SetClock(12.5);
    EXPECT_DOUBLE_EQ(clip.playback.GetCurrentTime(), 2.5);
    clip.playback.UpdateTexture(nullptr, &index);
    EXPECT_EQ(end.calls, 1);
    EXPECT_DOUBLE_EQ(clip.playback.GetClock(), 2.5);
    // The next frame, a little later: no second wrap.
    clip.playback.SetClock(2.516);
    clip.playback.UpdateTexture(nullptr, &index);
    EXPECT_EQ(end.calls, 1);
    EXPECT_FALSE(clip.playback.IsPaused());
}

// A looping clip's rounds last its own length whatever the frame's step: the
// time shown after some steps is the time played modulo the clip's 10 s, and
// each round's end is reported once.
TEST(VideoClipPlayback, ALoopingClipKeepsToItsOwnLengthAcrossItsRounds)
{
    for (const double step : { 0.02, 0.1, 0.3, 0.7 })
    {
        SCOPED_TRACE("a step of " + std::to_string(step) + " s");
        Counter end;
        LocalClip clip("tensec", &end);
        clip.playback.SetLoop(true);
        clip.playback.Play();
        int64_t index = -1;
        // 35.05 s puts every step's total well between the third end at 30 s and the fourth at 40
        // s: 1752 steps of 0.02 make 35.04 s, 350 of 0.1 make 35 s, 116 of 0.3 make 34.8 s and 50
        // of 0.7 make 35 s.
        const int steps = int(35.05 / step);
        for (int i = 0; i < steps; ++i)
        {
            // Each step builds on the clock the last wrap left, so a lost overshoot would add up.
            // With 0.7 the fifteenth step reaches 10.5 s and must continue from 0.5, not from 0.
            clip.playback.SetClock(clip.playback.GetClock() + step);
            clip.playback.UpdateTexture(nullptr, &index);
        }
        const double played = steps * step;
        EXPECT_NEAR(clip.playback.GetCurrentTime(), std::fmod(played, 10.0), 1e-6) << "after " << played << " s";
        EXPECT_EQ(end.calls, 3);
    }
}

TEST(VideoClipPlayback, FasterPlaybackKeepsTheFirstPartOfEachPicturesSound)
{
    // samples counts all channels together. 2940 over 6 channels is 490 frames, and 490 / 1.5 =
    // 326.67 is cut to 326. At half speed the division would give 2940 frames, but no more than
    // the 1470 present are kept. Zero channels give 0 instead of a division by zero.
    const struct
    {
        uint32_t samples;
        int32_t channels;
        float rate;
        uint32_t frames;
    } cases[] = {
        { 2940, 2, 2.0f, 735 },  // 1,470 stereo frames at twice the speed
        { 2940, 2, 1.0f, 1470 },
        { 2940, 2, 0.5f, 1470 }, // slower keeps it all
        { 2940, 2, 3.0f, 490 },
        { 2940, 6, 1.5f, 326 },
        { 100, 0, 1.0f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoSoundFramesAtRate(c.samples, c.channels, c.rate), c.frames) << c.samples << " " << c.rate;
}

TEST(VideoClipPlayback, NoSkipPresentsTheNextDecodedPictureHoweverLateTheClock)
{
    LocalClip clip("basic");
    clip.Decode(8);
    clip.playback.Play();
    // Far later than the eight decoded pictures, which end at 0.28 s, so choosing by the clock
    // would skip some of them.
    clip.playback.SetClock(5.0);
    VideoMediaOutput& output = *clip.playback.GetOutput();
    int64_t index = -1;
    for (int frame = 1; frame <= 3; ++frame)
    {
        ASSERT_TRUE(clip.playback.UpdateTextureNoSkip(nullptr, &index));
        double next = -1.0;
        // The time of the oldest picture still waiting shows how many were taken: 0.04 s after the
        // first call, 0.08 s after the second, 0.12 s after the third.
        ASSERT_TRUE(output.GetNextFrameTime(&next));
        EXPECT_NEAR(next, frame / 25.0, 1e-6) << "presented picture " << frame - 1 << " only";
    }
}

TEST(VideoClipPlayback, PlayOrPauseDuringASeekIsKept)
{
    LocalClip clip("basic");
    clip.Decode(2);
    for (bool play : { true, false })
    {
        // Each pass seeks once from paused and once from playing. With play true, Play comes
        // during the first seek and the second is left alone; with play false, the first is left
        // alone and Pause comes during the second. Performing the seek must keep the last state
        // asked for, not the one it began in.
        SCOPED_TRACE(play);
        clip.playback.Pause();
        clip.playback.SeekToFrame(100, nullptr, nullptr);
        if (play)
            clip.playback.Play();
        clip.playback.PerformPendingSeek();
        EXPECT_EQ(clip.playback.IsPlaying(), play);
        clip.playback.Play();
        clip.playback.SeekToFrame(10, nullptr, nullptr);
        if (!play)
            clip.playback.Pause();
        clip.playback.PerformPendingSeek();
        EXPECT_EQ(clip.playback.IsPlaying(), play);
    }
}

TEST(VideoClipPlayback, SeekCompletionsRunAtTheNextPresentedPicture)
{
    LocalClip clip("basic");
    Counter seeks;
    clip.playback.Play();
    clip.playback.SeekToFrame(50, &Counter::Count, &seeks);
    // Moving the clip does not complete the seek for the caller. The callback waits until a
    // picture from the new place is presented, which needs the decoding below.
    clip.playback.PerformPendingSeek();
    EXPECT_EQ(seeks.calls, 0);
    clip.Decode(8);
    int64_t index = -1;
    ASSERT_TRUE(clip.playback.UpdateTexture(nullptr, &index));
    EXPECT_EQ(seeks.calls, 1);
    // A further picture shows that the completion was used up and is not called for each one.
    clip.Decode(1);
    clip.playback.UpdateTexture(nullptr, &index);
    EXPECT_EQ(seeks.calls, 1);
}

TEST(VideoClipPlayback, AMissingOrUnknownMediaHasStatusTwo)
{
    const std::string missing = Fixture("missing");
    const struct
    {
        const char* path;
        int32_t format;
    } cases[] = { { missing.c_str(), 4 }, { "clip.ogv", 3 }, { "notes.txt", 6 } };
    for (const auto& c : cases)
    {
        VideoClipPlayback p(c.path, "", 0, 0, 16, c.format, false, false, nullptr, nullptr, nullptr);
        EXPECT_EQ(p.GetStatus(), 2) << c.path;
        EXPECT_FALSE(p.HasMedia());
        EXPECT_FALSE(p.IsReady());
        // Without media the rate is 30, not 0.
        EXPECT_EQ(p.GetFrameRate(), 30.0f);
    }
}

namespace
{
// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty string.
std::string ReadFixture(const char* name)
{
    std::ifstream in(Fixture(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

TEST(VideoClipPlayback, RemoteOpenPreparesOnTheMainThread)
{
    CreateBackgroundJobQueue();
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    server.SetAnswer("/answer/clip.webm", 200, ReadFixture("basic"));
    VideoPlayback* p = CreateVideoPlaybackForURL(server.url("/answer/clip.webm").c_str(), false, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->CanDestroyNow());
    ASSERT_TRUE(testsupport::Eventually([&] {
        // The open finishes with a job on the main thread, which is this one, so the wait itself
        // has to run those jobs or CanDestroyNow would stay false.
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        return p->CanDestroyNow();
    }));
    EXPECT_EQ(p->GetFrameCount(), 250u);
    EXPECT_EQ(p->GetAudioTrackCount(), 1u);
    // The open has ended, so this destroys at once, and the manager goes with its last playback.
    DestroyVideoPlayback(p);
    EXPECT_EQ(GetVideoPlaybackMgr(), nullptr);
}

TEST(VideoClipPlayback, DestroyedDuringItsRemoteOpenItGoesWhenTheOpenEnds)
{
    CreateBackgroundJobQueue();
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    server.SetAnswer("/answer/clip.webm", 200, ReadFixture("basic"));
    // A successful answer whose body is no video: the download works and the open fails, and the
    // deferred destruction must happen on that path too.
    server.SetAnswer("/answer/broken.webm", 200, "not a video");
    for (const char* name : { "/answer/clip.webm", "/answer/broken.webm" })
    {
        SCOPED_TRACE(name);
        VideoPlayback* p = CreateVideoPlaybackForURL(server.url(name).c_str(), false, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        // From here on p may be freed by any main-thread job, so the wait watches the manager and
        // no longer touches p.
        DestroyVideoPlayback(p);
        EXPECT_NE(GetVideoPlaybackMgr(), nullptr) << "deferred while the open runs";
        ASSERT_TRUE(testsupport::Eventually([&] {
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            return GetVideoPlaybackMgr() == nullptr;
        }));
    }
}
