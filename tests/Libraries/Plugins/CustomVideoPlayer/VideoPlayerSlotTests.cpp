// The eight player slots and their C functions.
#include <gtest/gtest.h>

#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayerInterface.h"
#include "Runtime/Files/File.h"
#include "tests/Libraries/Plugins/CustomVideoPlayer/VideoPluginTestSupport.h"

using namespace videoplugintest;

namespace
{
// Every slot free again after each test.
struct SlotTable : testing::Test
{
    ManualClock clock;
    DeviceScope scope;
    void TearDown() override
    {
        // The slots belong to the process and not to the fixture, so one left taken would shift
        // the numbers the next test expects. Slots that were never created are freed as well.
        for (int32_t slot = 0; slot < 8; ++slot)
            VideoPlayerFree(slot);
        Settle();
    }
    static bool WaitReady(int32_t slot)
    {
        // Stops on an error as well as on readiness, then returns true for readiness only.
        return PumpUntil([&] { return VideoPlayerReadyToPlay(slot) || VideoPlayerError(slot); }) &&
               VideoPlayerReadyToPlay(slot);
    }
};
} // namespace

TEST_F(SlotTable, NineCreatesGiveZeroToSevenThenMinusOne)
{
    for (int32_t expected = 0; expected < 8; ++expected)
        EXPECT_EQ(expected, VideoPlayerCreate());
    // All eight are taken by now, and no existing slot is reused for the ninth.
    EXPECT_EQ(-1, VideoPlayerCreate());
}

TEST_F(SlotTable, AFreedSlotIsHandedOutNext)
{
    for (int i = 0; i < 5; ++i)
        VideoPlayerCreate();
    // Slots 0 to 4 are taken. The lowest free one is handed out first, so the gap at 2 is filled
    // before 5 is used.
    VideoPlayerFree(2);
    EXPECT_EQ(2, VideoPlayerCreate());
    EXPECT_EQ(5, VideoPlayerCreate());
}

TEST_F(SlotTable, AQueryOnAnUncreatedSlotTakesIt)
{
    // The query answers false and still claims slot 0, so the create that follows has to give 1.
    EXPECT_FALSE(VideoPlayerReadyToPlay(0));
    EXPECT_EQ(1, VideoPlayerCreate());
}

TEST_F(SlotTable, InvalidSlotsDoNothing)
{
    // One past the end, one below the start, and one far outside the table.
    for (int32_t slot : {8, -1, 1 << 30})
    {
        // Arbitrary non-zero values, so that a write of 0 to the outputs would be noticed.
        int32_t w = 17, h = 23;
        VideoPlayerVideoSize(slot, &w, &h);
        EXPECT_EQ(17, w);
        EXPECT_EQ(23, h);
        EXPECT_FALSE(VideoPlayerReadyToPlay(slot));
        EXPECT_FALSE(VideoPlayerIsPlaying(slot));
        EXPECT_EQ(0.0f, VideoPlayerDuration(slot));
        EXPECT_EQ(0, VideoPlayerCurFrameTexture(slot));
        VideoPlayerLoad(slot, "x.webm");
        VideoPlayerPlay(slot);
    }
    // Still 0: unlike a query on a valid slot, none of the calls above took one.
    EXPECT_EQ(0, VideoPlayerCreate());
}

TEST(VideoPlayerMakeURL, PlainNamesAreInTheRawFolderAndSchemeMarkersMakeURLs)
{
    const std::string raw = PathToAbsolutePath(core::string(kVideoRawFolder)).c_str();
    // A "://" anywhere in the text makes it a URL that is passed on unchanged, even inside a query
    // or on its own. Other names are placed under the raw folder, with a space written as %20 and
    // slashes kept.
    struct Case
    {
        const char* text;
        std::string url;
    } cases[] = {
        {"intro.webm", "file://" + raw + "/intro.webm"},
        {"movies/a b.webm", "file://" + raw + "/movies/a%20b.webm"},
        {"http://127.0.0.1:8/v.webm", "http://127.0.0.1:8/v.webm"},
        {"name?u=x://y", "name?u=x://y"},
        {"://", "://"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.url, VideoPlayerMakeURL(c.text)) << c.text;
}

TEST_F(SlotTable, VideoSizeTruncatesIntoTheIntegers)
{
    const int32_t slot = VideoPlayerCreate();
    VideoPlayerLoad(slot, FileURL("hd").c_str());
    ASSERT_TRUE(WaitReady(slot));
    int32_t w = 0, h = 0;
    VideoPlayerVideoSize(slot, &w, &h);
    EXPECT_EQ(1280, w);
    EXPECT_EQ(720, h);
}

TEST_F(SlotTable, ANonLoopingSlotFinishesUntilTheNextPlay)
{
    const int32_t slot = VideoPlayerCreate();
    VideoPlayerLoad(slot, FileURL("numbered").c_str());
    ASSERT_TRUE(WaitReady(slot));
    VideoPlayerPlay(slot);
    EXPECT_TRUE(VideoPlayerIsPlaying(slot));
    EXPECT_FALSE(VideoPlayerFinished(slot));
    // The movie lasts about one second, so 1.5 is past its end.
    clock.Advance(1.5);
    ASSERT_TRUE(PumpUntil([&] { return VideoPlayerFinished(slot); }));
    EXPECT_FALSE(VideoPlayerIsPlaying(slot));
    VideoPlayerSeekTo(slot, 0.0f);
    VideoPlayerPlay(slot);
    // The finished state is gone straight after the play call, before anything is pumped.
    EXPECT_FALSE(VideoPlayerFinished(slot));
    EXPECT_TRUE(VideoPlayerIsPlaying(slot));
}

TEST_F(SlotTable, ALoopingSlotNeverFinishesAndStartsAgain)
{
    const int32_t slot = VideoPlayerCreate();
    // A value other than 0 and 1 has to switch looping on as well.
    VideoPlayerSetLoop(slot, 0x101);
    VideoPlayerLoad(slot, FileURL("numbered").c_str());
    ASSERT_TRUE(WaitReady(slot));
    VideoPlayerPlay(slot);
    for (int loop = 0; loop < 3; ++loop)
    {
        const float before = VideoPlayerCurrentTime(slot);
        // Passes the end of the one-second movie in each round, wherever the previous round left
        // the position.
        clock.Advance(1.5);
        VideoPlayerCurFrameTexture(slot);
        // The end restarts it at 0: the clock comes back below where it was.
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                // The clock keeps moving in small steps while waiting, since it does not advance
                // by itself. A position below 0.5 while playing can then only come from a restart.
                clock.Advance(0.01);
                VideoPlayerCurFrameTexture(slot);
                return VideoPlayerIsPlaying(slot) && VideoPlayerCurrentTime(slot) < 0.5f;
            }))
            << loop << " " << before;
        EXPECT_FALSE(VideoPlayerFinished(slot));
    }
}

TEST_F(SlotTable, AnUnloadWhileLoadingHappensAtReadinessAndNeverReportsReady)
{
    const int32_t slot = VideoPlayerCreate();
    VideoPlayerLoad(slot, FileURL("numbered").c_str());
    // The load is still under way, so the request is kept in the slot and carried out once the
    // movie is ready.
    VideoPlayerUnload(slot);
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // Checked on every turn of the wait, so even a brief readiness fails the test.
            EXPECT_FALSE(VideoPlayerReadyToPlay(slot));
            return !wrapper->m_bLoading;
        }));
    Settle();
    EXPECT_FALSE(VideoPlayerReadyToPlay(slot));
    // The kept request has been used up and is no longer pending.
    EXPECT_FALSE(wrapper->m_bUnload);
}

TEST_F(SlotTable, ALoadOnAPausedSlotKeepsThePreviousMovieUntilItsOwnIsReady)
{
    const int32_t slot = VideoPlayerCreate();
    VideoPlayerLoad(slot, FileURL("numbered").c_str());
    ASSERT_TRUE(WaitReady(slot));
    VideoPlayerPlay(slot);
    VideoPlayerPause(slot);
    VideoPlayerLoad(slot, FileURL("hd").c_str());
    // Not unloaded: the readiness of the paused movie stays.
    EXPECT_TRUE(VideoPlayerReadyToPlay(slot));
    // Readiness cannot show the change, as it is already true for the first movie. The width can:
    // it goes from 64 to 1280 when the new movie takes over.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            int32_t w = 0, h = 0;
            VideoPlayerVideoSize(slot, &w, &h);
            return w == 1280;
        }));
}

TEST_F(SlotTable, AMissingFileNeverBecomesReady)
{
    const int32_t slot = VideoPlayerCreate();
    VideoPlayerLoad(slot, "file:///nonexistent/folder/clip.webm");
    // This asks about a name and not about the slot, so the answer is true although the slot's own
    // load cannot succeed.
    EXPECT_TRUE(VideoPlayerCanPlayToTexture("clip.webm"));
    // There is no event to wait for when something must not happen, so pending work is settled
    // before the check.
    Settle();
    EXPECT_FALSE(VideoPlayerReadyToPlay(slot));
}
