// The playback manager: its threads' life, the choice of the playback to
// decode, the service history, application pause steps and the clocks.
#include <gtest/gtest.h>

#include "Runtime/Video/Playback/VideoClipPlayback.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/VideoMediaOutput.h"
#include "tests/Runtime/Video/Playback/PlaybackTestSupport.h"
#include "tests/support/Eventually.h"

using namespace playbacktest;

// Opens real playbacks from fixtures and checks the shared manager through its thread counters,
// its service history and the clip clocks. The manager lives as long as at least one playback
// does, so each test that opens playbacks must destroy them, or a later null check on the manager
// would fail. The clock tests hold a ManualRealtime and move g_Now by hand; that time reaches a
// clip when UpdateVideoPlaybacks runs. The choice of what to decode next is tested apart, as a
// plain function over a candidate array.
TEST(VideoPlaybackMgr, ThreadsStartOnceAndEndWithTheLastPlayback)
{
    const uint64_t before = GetVideoThreadsStarted();
    VideoPlayback* a = OpenFixture("basic");
    VideoPlayback* b = OpenFixture("ntsc");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(GetVideoPlaybackMgr(), nullptr);
    EXPECT_EQ(GetVideoPlaybackMgr()->GetRunningThreadCount(), 4u);
    EXPECT_EQ(GetVideoThreadsStarted() - before, 4u);
    DestroyVideoPlayback(a);
    // One playback is still open, so destroying the first must not end the manager or its threads.
    EXPECT_NE(GetVideoPlaybackMgr(), nullptr);
    DestroyVideoPlayback(b);
    EXPECT_EQ(GetVideoPlaybackMgr(), nullptr);
    VideoPlayback* c = OpenFixture("basic");
    ASSERT_NE(c, nullptr);
    // Four threads for the first manager and four for the second: b shared the running ones, while
    // c came after the manager had gone and needed a new set.
    EXPECT_EQ(GetVideoThreadsStarted() - before, 8u);
    DestroyVideoPlayback(c);
    EXPECT_EQ(GetVideoPlaybackMgr(), nullptr);
}

TEST(VideoPlaybackMgr, RefusedPathsMakeNoPlaybackAndLeaveNoManager)
{
    // A named local, because the loop keeps its c_str() pointer.
    const std::string missing = Fixture("no such fixture");
    for (const char* path : { "", missing.c_str() })
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(CreateVideoPlaybackForResource(path, "", 0, 0, 4, false, false, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(GetVideoPlaybackMgr(), nullptr);
    }
    // Ogg and the native back end (none installed) give nothing either.
    EXPECT_EQ(CreateVideoPlaybackForURL("clip.ogv", true, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateVideoPlaybackForURL("clip.mp4", true, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(VideoPlaybackMgr, TheCandidateWithLeastBufferedAndFewestTurnsWins)
{
    struct Case
    {
        const char* what;
        std::vector<VideoDecodeCandidate> candidates;
        int32_t expected;
    };
    // Each candidate is priority, buffered seconds and recent turns. In the fourth row 50 turns
    // outweigh a buffer that is 0.4 s shorter, so index 1 wins; an empty list gives -1.
    const Case cases[] = {
        { "0.5 s against 0.1 s, equal service", { { 1.0f, 0.5f, 0.0f }, { 1.0f, 0.1f, 0.0f } }, 1 },
        { "0.1 s against 0.5 s", { { 1.0f, 0.1f, 3.0f }, { 1.0f, 0.5f, 3.0f } }, 0 },
        { "equal scores keep the earlier", { { 1.0f, 0.2f, 1.0f }, { 1.0f, 0.2f, 1.0f } }, 0 },
        { "many recent turns give way", { { 1.0f, 0.1f, 50.0f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "a higher priority wins on equal buffers", { { 1.0f, 0.3f, 0.0f }, { 2.0f, 0.3f, 0.0f } }, 1 },
        { "one candidate", { { 1.0f, 4.0f, 0.0f } }, 0 },
        { "none", {}, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseVideoDecodeCandidate(c.candidates.data(), c.candidates.size()), c.expected) << c.what;
}

TEST(VideoPlaybackMgr, OnlySeveralPlaybacksKeepAServiceHistory)
{
    VideoPlayback* a = OpenFixture("basic");
    ASSERT_NE(a, nullptr);
    a->Play();
    ASSERT_TRUE(testsupport::Eventually([&] { return a->IsReady(); }));
    // A lone playback leaves nothing to choose between, so no history is recorded even though it
    // has decoded up to being ready.
    EXPECT_EQ(GetVideoPlaybackMgr()->GetServiceHistorySize(), 0u);

    VideoPlayback* b = OpenFixture("ntsc");
    ASSERT_NE(b, nullptr);
    b->Play();
    ASSERT_TRUE(testsupport::Eventually([&] { return b->IsReady(); }));
    // Read once into a local: the decode threads may change the size between the two checks.
    const size_t history = GetVideoPlaybackMgr()->GetServiceHistorySize();
    EXPECT_GT(history, 0u);
    EXPECT_LE(history, 120u);
    DestroyVideoPlayback(a);
    DestroyVideoPlayback(b);
}

TEST(VideoPlaybackMgr, SecondPauseRequestsOneStep)
{
    ManualRealtime realtime;
    VideoPlayback* p = OpenFixture("basic");
    ASSERT_NE(p, nullptr);
    VideoClipPlayback& clip = static_cast<VideoClipPlayback&>(*p);
    OnVideoApplicationPause();
    UpdateVideoPlaybacks();
    // The first pause request gives no step; it takes a second one while already paused.
    EXPECT_EQ(clip.GetClock(), 0.0);
    OnVideoApplicationPause();
    g_Now += 1.0;
    UpdateVideoPlaybacks();
    // A whole second passed, yet the clock moved by one frame at 25 fps, 0.04 s. The next update
    // has no new request behind it and adds nothing.
    EXPECT_DOUBLE_EQ(clip.GetClock(), 1.0 / 25.0);
    g_Now += 1.0;
    UpdateVideoPlaybacks();
    EXPECT_DOUBLE_EQ(clip.GetClock(), 1.0 / 25.0);
    OnVideoApplicationResume();
    DestroyVideoPlayback(p);
}

TEST(VideoPlaybackMgr, ClocksMoveOnlyWhilePlaying)
{
    ManualRealtime realtime;
    VideoPlayback* p = OpenFixture("basic");
    ASSERT_NE(p, nullptr);
    VideoClipPlayback& clip = static_cast<VideoClipPlayback&>(*p);
    UpdateVideoPlaybacks();
    g_Now += 0.5;
    UpdateVideoPlaybacks();
    EXPECT_EQ(clip.GetClock(), 0.0);

    p->Play();
    p->SetPlaybackRate(2.0f);
    UpdateVideoPlaybacks(); // sets the real-time base
    g_Now += 0.25;
    UpdateVideoPlaybacks();
    // 0.25 s of real time at rate 2 is 0.5 s of clip time.
    EXPECT_DOUBLE_EQ(clip.GetClock(), 0.5);
    DestroyVideoPlayback(p);
}

TEST(VideoPlaybackMgr, DestroyingWhileDecodingWaitsForTheThread)
{
    // Many rounds: some destructions land while a thread is inside the
    // playback; the sanitizer builds catch any use after the return.
    for (int round = 0; round < 20; ++round)
    {
        VideoPlayback* p = OpenFixture("bench300");
        ASSERT_NE(p, nullptr);
        p->Play();
        // A ready frame proves that decoding is under way, so the destroy does not simply hit an
        // idle playback.
        ASSERT_TRUE(testsupport::Eventually([&] { return static_cast<VideoClipPlayback*>(p)->GetOutput()->GetReadyFrameCount() > 0; }));
        DestroyVideoPlayback(p);
        ASSERT_EQ(GetVideoPlaybackMgr(), nullptr);
    }
}
