// CustomVideoPlayer on the numbered fixture (ten pictures at 10 per second,
// picture n a grey of luma 16 + 16 n) with the clock moved by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayer.h"
#include "tests/Libraries/Plugins/CustomVideoPlayer/VideoPluginTestSupport.h"

using namespace videoplugintest;

namespace
{
// Counts calls instead of setting flags, so a notification that arrives twice is noticed as well.
struct CountingDelegate : CustomVideoPlayerDelegate
{
    int ready = 0, finished = 0;
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override { ++finished; }
};

struct PlayerRig
{
    // Members are destroyed in reverse order, so the clock, the device and the delegate outlive
    // the rig's hold on the player. Keep the player last: it is given a plain pointer to the
    // delegate.
    ManualClock clock;
    DeviceScope scope;
    CountingDelegate delegate;
    std::shared_ptr<CustomVideoPlayer> player = CustomVideoPlayer::Create();
    PlayerRig() { player->SetDelegate(&delegate); }
    ~PlayerRig()
    {
        // A destructor's body runs before its members are destroyed, so unloading and settling
        // still find the delegate, device and clock alive.
        player->UnloadPlayer();
        Settle();
    }
    bool LoadReady(const std::string& url)
    {
        if (!player->LoadVideo(url)) return false;
        // An error ends the wait too, so a bad movie does not use up the whole time limit. The
        // second ReadyToPlay then tells the two endings apart.
        return PumpUntil([&] { return player->ReadyToPlay() || player->GetError(); }) && player->ReadyToPlay();
    }
    int LastPicture() const
    {
        // Reads the picture from what reached the device, not from the player's own account. It is
        // -1 before the first upload; a grey picture can be told from its red value alone.
        return scope.device.uploads.empty() ? -1 : PictureNumber(scope.device.uploads.back().red);
    }
};
} // namespace

TEST(CustomVideoPlayer, FileMovieShowsThePictureDueThenZeroAtTheEndThenTheLastTexture)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.LoadReady(FileURL("numbered")));
    EXPECT_EQ(1, rig.delegate.ready);
    EXPECT_EQ(64.0, rig.player->VideoSize().width);
    EXPECT_EQ(48.0, rig.player->VideoSize().height);
    EXPECT_NEAR(1.0, rig.player->DurationSeconds(), 0.01);
    ASSERT_TRUE(rig.player->PlayToTexture());
    EXPECT_TRUE(rig.player->IsPlaying());

    // At ten pictures per second 0.35 falls within picture 3, and the checks below also allow the
    // next one.
    rig.clock.Advance(0.35);
    const intptr_t first = rig.player->CurFrameTexture();
    ASSERT_NE(0, first);
    const int shown = rig.LastPicture();
    EXPECT_GE(shown, 3);
    EXPECT_LE(shown, 4);
    // The clock has not moved: no new texture is made.
    const size_t uploads = rig.scope.device.uploads.size();
    EXPECT_EQ(first, rig.player->CurFrameTexture());
    EXPECT_EQ(uploads, rig.scope.device.uploads.size());

    rig.clock.Advance(0.5);
    // The handle stays the same while the picture changes, so new pictures go into the existing
    // texture. The clock is at 0.85, where plain division gives 8, yet picture 9 is expected: the
    // one shown may run slightly ahead of the clock.
    EXPECT_EQ(first, rig.player->CurFrameTexture());
    EXPECT_EQ(9, rig.LastPicture());

    rig.clock.Advance(2.0);
    // The wait watches the delegate and not CurFrameTexture, because the first query after the end
    // returns 0 just once. A query made here would use that answer up.
    ASSERT_TRUE(PumpUntil([&] { return rig.delegate.finished == 1; }));
    EXPECT_EQ(0, rig.player->CurFrameTexture());
    EXPECT_EQ(first, rig.player->CurFrameTexture());
    EXPECT_EQ(9, rig.LastPicture());
    EXPECT_FALSE(rig.player->IsPlaying());
}

TEST(CustomVideoPlayer, VolumeBeforeReadyIsRefused)
{
    PlayerRig rig;
    EXPECT_FALSE(rig.player->SetAudioVolume(0.5f));
    ASSERT_TRUE(rig.player->LoadVideo(FileURL("numbered")));
    // Nothing has been pumped since the load, so the movie is still being prepared and the volume
    // is refused as it was with no movie at all.
    EXPECT_FALSE(rig.player->SetAudioVolume(0.5f));
    ASSERT_TRUE(PumpUntil([&] { return rig.player->ReadyToPlay(); }));
    EXPECT_TRUE(rig.player->SetAudioVolume(0.5f));
}

TEST(CustomVideoPlayer, PauseAndResumeKeepTheDecoderPlayRestartsIt)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.LoadReady(FileURL("numbered")));
    ASSERT_TRUE(rig.player->PlayToTexture());
    EXPECT_EQ(1u, rig.player->DecoderStarts());
    rig.clock.Advance(0.25);
    ASSERT_NE(0, rig.player->CurFrameTexture());
    const int before = rig.LastPicture();

    rig.player->Pause();
    EXPECT_FALSE(rig.player->IsPlaying());
    // Time spent paused must not count: playback goes from 0.25 to about 0.55, between the earlier
    // picture and the last. If the 5 seconds counted, the movie would be over.
    rig.clock.Advance(5.0);
    rig.player->Resume();
    EXPECT_TRUE(rig.player->IsPlaying());
    EXPECT_EQ(1u, rig.player->DecoderStarts());
    rig.clock.Advance(0.3);
    rig.player->CurFrameTexture();
    EXPECT_GT(rig.LastPicture(), before);
    EXPECT_LT(rig.LastPicture(), 9);

    // Unlike Resume, a second PlayToTexture starts the decoder again, even while the movie is
    // playing.
    ASSERT_TRUE(rig.player->PlayToTexture());
    EXPECT_EQ(2u, rig.player->DecoderStarts());
}

TEST(CustomVideoPlayer, SeekBringsClockAndPictureTogether)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.LoadReady(FileURL("numbered")));
    ASSERT_TRUE(rig.player->PlayToTexture());
    rig.player->Pause();
    rig.player->SeekTo(0.62f);
    // This step falls in the pause and adds nothing; only the one after Resume does, hence 0.62 +
    // 0.01 = 0.63 below.
    rig.clock.Advance(0.01);
    rig.player->Resume();
    rig.clock.Advance(0.01);
    ASSERT_NE(0, rig.player->CurFrameTexture());
    EXPECT_EQ(7, rig.LastPicture());
    EXPECT_NEAR(0.63, rig.player->CurTimeSeconds(), 0.02);
}

TEST(CustomVideoPlayer, NotWebMSetsTheErrorFlag)
{
    const std::string path = testing::TempDir() + "not-a-movie.mp4";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    const char bytes[] = "RIFF\x10\0\0\0AVI LIST not a movie at all";
    // The data contains zero bytes, so its length comes from sizeof, less the closing terminator;
    // strlen would stop at the first zero.
    std::fwrite(bytes, 1, sizeof(bytes) - 1, file);
    std::fclose(file);
    PlayerRig rig;
    // The load itself is accepted. The content is judged later, so the error shows only after
    // pumping.
    ASSERT_TRUE(rig.player->LoadVideo("file://" + path));
    ASSERT_TRUE(PumpUntil([&] { return rig.player->GetError(); }));
    EXPECT_FALSE(rig.player->ReadyToPlay());
    EXPECT_FALSE(rig.player->PlayToTexture());
    std::remove(path.c_str());
}

TEST(CustomVideoPlayer, MovieWithoutVideoTrackSetsTheErrorFlag)
{
    PlayerRig rig;
    media::KitHooks hooks;
    // Takes the video tracks out of the list, so the ordinary fixture behaves like a movie without
    // pictures.
    hooks.adjustTracks = [](const std::string&, std::vector<media::AssetTrack>& tracks)
    {
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [](const media::AssetTrack& t) { return t.mediaType == media::kMediaVideo; }),
                     tracks.end());
    };
    media::SetKitHooks(hooks);
    ASSERT_TRUE(rig.player->LoadVideo(FileURL("numbered")));
    // Waits for either outcome, so a movie that wrongly becomes ready is reported at once and not
    // as a timeout.
    const bool failed = PumpUntil([&] { return rig.player->GetError() || rig.player->ReadyToPlay(); });
    // The hooks are global and are cleared before the next ASSERT, which would leave the test on
    // failure and pass them on to later tests.
    media::SetKitHooks(media::KitHooks());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(rig.player->GetError());
    EXPECT_FALSE(rig.player->ReadyToPlay());
    EXPECT_EQ(0, rig.delegate.ready);
}

TEST(CustomVideoPlayer, UnloadBeforeThePreparationArrivesIgnoresIt)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.player->LoadVideo(FileURL("numbered")));
    rig.player->UnloadPlayer();
    // Gives the preparation begun by LoadVideo time to arrive after the unload; without it the
    // checks below could pass too early.
    Settle();
    EXPECT_FALSE(rig.player->ReadyToPlay());
    EXPECT_EQ(0, rig.delegate.ready);
}
