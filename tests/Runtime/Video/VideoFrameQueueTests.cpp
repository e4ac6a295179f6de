// The memory output's queue of decoded pictures: its size, preroll, which
// ready picture belongs to a time (also across a loop), presenting while
// paused, and the catch-up seek when the pictures fall behind.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Video/VideoMediaOutput.h"
#include "tests/Runtime/Video/VideoTestDoubles.h"

namespace
{
namespace queue_tests
{
// A processor-converting output over a media double, decoded `n` times.
struct QueueWorld
{
    QueueWorld(int64_t frames, float rate, uint32_t length = 16)
        : media(8, 4, frames, rate), output(media, false, length, status, 1.0 / rate)
    {
        playback.frameRate = rate;
        playback.frameCount = uint64_t(frames);
        playback.duration = float(frames) / rate;
    }
    void Decode(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            int64_t index = -1;
            ASSERT_NE(output.DecodeNextFrame(playback, &index), VideoDecodeOutcome::kNoRoom);
        }
    }
    VideoClipImage* Select(double t)
    {
        VideoMediaOutputFrame* token = nullptr;
        return output.SelectFrame(playback, &token, t) ? static_cast<VideoClipImage*>(token) : nullptr;
    }
    int32_t status = -1;
    videotest::MediaDouble media;
    videotest::PlaybackDouble playback;
    VideoMediaMemoryOutput output;
};
} // namespace queue_tests
} // namespace

using namespace queue_tests;

TEST(VideoFrameQueue, ShortClipLimitsTheQueueAndHalfIsPreroll)
{
    QueueWorld w(10, 25.0f);
    EXPECT_EQ(w.status, 0);
    EXPECT_FALSE(w.output.UsesDeviceConversion());
    EXPECT_EQ(w.output.GetQueue().GetCount(), 10u);
    w.Decode(4);
    EXPECT_FALSE(w.output.IsPrerolled());
    w.Decode(1);
    EXPECT_TRUE(w.output.IsPrerolled());
    EXPECT_TRUE(w.output.HasFreeFrame());
    w.Decode(5);
    EXPECT_FALSE(w.output.HasFreeFrame());
    int64_t index = 0;
    EXPECT_EQ(w.output.DecodeNextFrame(w.playback, &index), VideoDecodeOutcome::kNoRoom);
}

TEST(VideoFrameQueue, SelectsTheLatestPictureNotAfterTheTime)
{
    QueueWorld w(250, 25.0f);
    w.media.next = 25; // 1.00, 1.04, 1.08 s
    w.Decode(3);
    VideoClipImage* frame = w.Select(1.05);
    ASSERT_NE(frame, nullptr);
    EXPECT_DOUBLE_EQ(frame->time, 1.04);
    EXPECT_EQ(frame->frameIndex, 26);
    EXPECT_EQ(frame->image->GetData()[0], 26);
    EXPECT_TRUE(w.playback.keptClockSeeks.empty());
}

TEST(VideoFrameQueue, LoopPointIsOrderedByTheWrapOffset)
{
    QueueWorld w(250, 25.0f);
    w.media.next = 249; // 9.96 s, then the clip starts over at 0.00 s
    w.Decode(1);
    w.media.next = 0;
    w.Decode(1);
    VideoClipImage* frame = w.Select(0.01);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameIndex, 0);
    double first = 0, last = 0;
    EXPECT_EQ(w.output.GetQueue().FindFrameForTime(9.97, 10.0, &first, &last)->frameIndex, 249);
    EXPECT_DOUBLE_EQ(first, 9.96);
    EXPECT_DOUBLE_EQ(last, 0.0);
}

// A clip that does not loop has no wrap: a picture more than half the clip
// back is still the one to show, and a late clock resting at the end of a
// two-picture clip finds the last one, not a slot the media's decode past
// its end left holding an older picture.
TEST(VideoFrameQueue, AClipThatDoesNotLoopShowsItsLastPictureAtItsEnd)
{
    QueueWorld w(2, 25.0f); // 0.00 and 0.04 s of 0.08 s
    w.Decode(1);
    VideoClipImage* first = w.Select(0.05);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frameIndex, 0);
    w.Decode(1);
    EXPECT_TRUE(w.output.PresentFrame(nullptr, first, w.playback, false, nullptr, 0.05));
    w.Decode(1);
    EXPECT_EQ(w.output.GetReadyFrameCount(), 1u);
    VideoClipImage* last = w.Select(std::nextafter(double(w.playback.duration), 0.0));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->frameIndex, 1);
    EXPECT_TRUE(w.playback.keptClockSeeks.empty());
}

TEST(VideoFrameQueue, PausedPresentationKeepsThePicture)
{
    QueueWorld w(250, 25.0f);
    w.Decode(3);
    w.playback.playing = false;
    for (int i = 0; i < 2; ++i)
    {
        VideoClipImage* frame = w.Select(0.05);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->frameIndex, 1);
        EXPECT_TRUE(w.output.PresentFrame(nullptr, frame, w.playback, false, nullptr, 0.05));
        EXPECT_EQ(w.output.GetReadyFrameCount(), 3u);
    }
    // Playing, the presented picture and those before it are freed.
    w.playback.playing = true;
    EXPECT_TRUE(w.output.PresentFrame(nullptr, w.Select(0.05), w.playback, false, nullptr, 0.05));
    EXPECT_EQ(w.output.GetReadyFrameCount(), 1u);
    EXPECT_FALSE(w.output.PresentFrame(nullptr, nullptr, w.playback, false, nullptr, 0.05));
}

TEST(VideoFrameQueue, FallingBehindStartsACatchUpSeek)
{
    QueueWorld w(300, 30.0f);
    w.media.next = 30; // 1.0 s
    w.Decode(1);
    EXPECT_EQ(w.Select(2.0), nullptr);
    ASSERT_EQ(w.playback.keptClockSeeks.size(), 1u);
    EXPECT_NEAR(w.playback.keptClockSeeks[0], 2.0 + 20.0 / 30.0, 1e-9);
}

TEST(VideoFrameQueue, LastFrameOfTheClipDeclinesTheCatchUp)
{
    QueueWorld w(300, 30.0f);
    w.playback.duration = 20.0f;
    w.media.next = 299;
    w.Decode(1);
    VideoClipImage* frame = w.Select(11.0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameIndex, 299);
    EXPECT_TRUE(w.playback.keptClockSeeks.empty());
}

TEST(VideoFrameQueue, FailedDecodeFreesTheFrameAndAudioFollowsThePicture)
{
    QueueWorld w(250, 25.0f);
    w.playback.audioTracks = 2;
    w.playback.SetAudioTrackTarget(1, true, nullptr);
    w.media.failNext = true;
    int64_t index = -1;
    EXPECT_EQ(w.output.DecodeNextFrame(w.playback, &index), VideoDecodeOutcome::kFailed);
    EXPECT_EQ(w.output.GetReadyFrameCount(), 0u);
    w.Decode(1);
    VideoClipImage* frame = w.output.GetQueue().FirstReadyFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w.output.GetAudioBuffer(frame, 0, 0), nullptr);
    ASSERT_NE(w.output.GetAudioBuffer(frame, 1, 0), nullptr);
    EXPECT_EQ(w.output.GetAudioBuffer(frame, 1, 0)->size(), 1u);
    double next = -1;
    EXPECT_TRUE(w.output.GetNextFrameTime(&next));
    EXPECT_DOUBLE_EQ(next, 0.0);
    w.output.ResetFrames();
    EXPECT_FALSE(w.output.GetNextFrameTime(&next));
}

TEST(VideoFrameQueue, ADecodePastTheLastPictureReportsTheEndAndQueuesNothing)
{
    const struct
    {
        int64_t next;
        VideoDecodeOutcome expected;
        uint32_t ready;
    } cases[] = { { 9, VideoDecodeOutcome::kQueued, 1u }, { 10, VideoDecodeOutcome::kEnded, 0u }, { 12, VideoDecodeOutcome::kEnded, 0u } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.next);
        QueueWorld w(10, 25.0f);
        w.media.next = c.next;
        int64_t index = -1;
        EXPECT_EQ(w.output.DecodeNextFrame(w.playback, &index), c.expected);
        EXPECT_EQ(w.output.GetReadyFrameCount(), c.ready);
        EXPECT_TRUE(w.output.HasFreeFrame());
    }
}
