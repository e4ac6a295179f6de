// The host's video player on the media kit, without a graphics device: its
// events, whole-second seeks, the texture path's refusals and the aspect
// check.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Voror/VideoPlayer.h"
#include "tests/Classes/VideoTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace host_video_player_tests
{
using namespace video_test;

// The order of the members matters: they are destroyed in reverse, so the delegate and the clock
// outlive the player that uses them.
class HostVideoPlayer : public ::testing::Test
{
protected:
    KitClockScope clock;
    RecordingDelegate events;
    host::VideoPlayer player;

    void SetUp() override { player.delegate = &events; }
    // True means that some event came, an error as much as "ready", so callers check which. The
    // list is cleared first, or an event from an earlier load would end the wait at once; false
    // means that the load was refused or nothing arrived.
    bool LoadAndWait(const std::string& url)
    {
        events.events.clear();
        if (!player.loadVideo(url)) return false;
        return PumpUntil([&] { return !events.events.empty(); });
    }
};

TEST_F(HostVideoPlayer, AFileBecomesReadyWithItsSizeAndDurationAndPlaysToItsEnd)
{
    ASSERT_TRUE(LoadAndWait(FixtureURL("solid1s.webm")));
    ASSERT_EQ(events.events, std::vector<std::string>{"ready"});
    EXPECT_TRUE(player.readyToPlay());
    EXPECT_EQ(player.videoSize().width, 320);
    EXPECT_EQ(player.videoSize().height, 240);
    EXPECT_NEAR(player.durationSeconds(), 1.0f, 0.05f);
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(player.playVideoPlayer());
    EXPECT_TRUE(player.isPlaying());
    // One step past the end of the one-second file; it is taken after play, since the movie's time
    // stands still until then.
    g_KitNow = g_KitNow + 1.5;
    ASSERT_TRUE(PumpUntil([&] { return events.Heard("finished"); })) << events.events.size();
    player.unloadPlayer();
    EXPECT_FALSE(player.readyToPlay());
    EXPECT_EQ(player.player(), nullptr);
}

TEST_F(HostVideoPlayer, SeekToKeepsWholeSeconds)
{
    std::vector<double> seeks;
    media::KitHooks hooks;
    hooks.seeked = [&seeks](double s) { seeks.push_back(s); };
    ASSERT_TRUE(LoadAndWait(FixtureURL("threesec.webm")));
    // Set only after the load, so the list holds just the two seeks below. The hook refers to a
    // local vector and is taken out again before that goes away.
    media::SetKitHooks(hooks);
    // Fractions are cut off, not rounded: 2.7 becomes 2 and 0.99 becomes 0, where rounding would
    // give 3 and 1.
    player.seekTo(2.7f);
    player.seekTo(0.99f);
    media::SetKitHooks({});
    EXPECT_EQ(seeks, (std::vector<double>{2.0, 0.0}));
}

TEST_F(HostVideoPlayer, ASecondLoadReusesThePlayerForTheNewItem)
{
    ASSERT_TRUE(LoadAndWait(FixtureURL("solid1s.webm")));
    media::Player* first = player.player();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(player.loadVideo(FixtureURL("threesec.webm")));
    // The wait is on the duration because the player already exists: above 2.5 it can only be the
    // three-second item, not the one-second item before it.
    ASSERT_TRUE(PumpUntil([&] { return player.durationSeconds() > 2.5f; }));
    EXPECT_EQ(player.player(), first);
    EXPECT_NEAR(player.durationSeconds(), 3.0f, 0.05f);
    // The first file is 320 wide, so the size also comes from the new item.
    EXPECT_EQ(player.videoSize().width, 64);
}

TEST_F(HostVideoPlayer, FailuresPrintTheirCategoryAndReachTheDelegate)
{
    struct Case
    {
        std::string url;
        std::string line;
    };
    const Case cases[] = {
        // Nothing listens on the discard port of the loopback address.
        {"http://127.0.0.1:9/none.webm", "[prepareAsset]Error: Cannot Open http://127.0.0.1:9/none.webm\n"},
        {FixtureURL("missing.webm"), "[prepareAsset]Error: Cannot Open " + FixtureURL("missing.webm") + "\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        // The load itself is accepted even for an address that cannot be opened; the failure
        // arrives later as an event.
        ASSERT_TRUE(LoadAndWait(c.url)) << c.url;
        EXPECT_EQ(events.events, std::vector<std::string>{"error Cannot Open " + c.url}) << c.url;
        EXPECT_EQ(console.Count(c.line), 1u) << console.Get();
        EXPECT_FALSE(player.readyToPlay());
        // An item that never became ready is refused here as well.
        EXPECT_FALSE(player.playToTexture());
    }
}

TEST_F(HostVideoPlayer, AnAssetWithoutAVideoTrackIsRefusedOnTheTexturePath)
{
    media::KitHooks hooks;
    // Takes the video tracks out of the list the kit reports and leaves the others. It has to be
    // in place before the load, which is when the asset's tracks are looked up.
    hooks.adjustTracks = [](const std::string&, std::vector<media::AssetTrack>& tracks)
    {
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [](const media::AssetTrack& t) { return t.mediaType == media::kMediaVideo; }),
                     tracks.end());
    };
    media::SetKitHooks(hooks);
    if (!LoadAndWait(FixtureURL("solid1s.webm")) || !player.readyToPlay())
        GTEST_SKIP() << "the kit does not play an asset without pictures";
    ConsoleCapture console;
    // Drops the "ready" from loading, so that the refusal's error must be the only event left.
    events.events.clear();
    EXPECT_FALSE(player.playToTexture());
    EXPECT_EQ(console.Count("[prepareReader]Error: Item cannot be played\n"), 1u) << console.Get();
    EXPECT_EQ(events.events, std::vector<std::string>{"error -"});
    EXPECT_EQ(player.curFrameTexture(), 0u);
}

TEST(HostVideoPlayerFacts, OnlyFileURLsPlayToTextures)
{
    EXPECT_TRUE(host::VideoPlayer::CanPlayToTexture("file:///tmp/a.webm"));
    EXPECT_FALSE(host::VideoPlayer::CanPlayToTexture("https://example.invalid/a.webm"));
    // A plain path is refused although it may name the same file as the first address: the scheme
    // decides.
    EXPECT_FALSE(host::VideoPlayer::CanPlayToTexture("/tmp/a.webm"));
}

TEST(HostVideoPlayerFacts, AspectFillHoldsWhenFittingAlreadyFills)
{
    // Only equal shapes fill: 320 / 240 and 640 / 480 are both 1.33, while 1280 / 720 is 1.78, and
    // it fails whichever side is the wider. A video of size 0 x 0 has no shape and gives false.
    struct Case
    {
        host::VideoPlayer::Size video, screen;
        bool fills;
    };
    const Case cases[] = {
        {{320, 240}, {640, 480}, true},   // same shape
        {{320, 240}, {1280, 720}, false}, // 4:3 on 16:9
        {{1280, 720}, {640, 480}, false},
        {{0, 0}, {640, 480}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::VideoPlayer::CheckScalingModeAspectFill(c.video, c.screen), c.fills)
            << c.video.width << "x" << c.video.height << " on " << c.screen.width << "x" << c.screen.height;
}
} // namespace host_video_player_tests
} // namespace
