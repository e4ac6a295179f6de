// The native playback over the loader: the decode pass of a picture, the
// reported time at the end and when looping, presenting before readiness and
// at a given time, seeking to frames, direct-audio mutes and tap sound
// reaching an audio source's ring.
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/Runtime/Video/Native/NativeTestSupport.h"

using namespace nativetest;

namespace
{
namespace playback_tests
{
// Records the media times pictures are asked for, then presents as usual.
class TimedPlayback : public NativeVideoPlayback
{
public:
    using NativeVideoPlayback::NativeVideoPlayback;
    std::vector<media::Time> asked;

protected:
    // Sits between the timed update and the real presenting, so the test sees the exact value and
    // timescale that are passed on.
    bool PresentAt(Texture* texture, int64_t* frameIndex, media::Time time) override
    {
        asked.push_back(time);
        return NativeVideoPlayback::PresentAt(texture, frameIndex, time);
    }
};

// The counterpart of Rig::WaitReady for a playback a test builds itself. It also stops on a failed
// status, so a clip that doesn't open ends the wait early.
bool WaitReady(NativeVideoPlayback& playback)
{
    return PumpUntil([&] { return playback.IsReady() || playback.GetStatus() != 0; }) && playback.IsReady();
}
} // namespace playback_tests
} // namespace

using namespace playback_tests;

TEST(NativeVideoPlayback, TheSplitAlphaPassOnlyForResourceFiles)
{
    // All four combinations are listed: the split pass needs both flags, and either one alone
    // gives the ordinary pass.
    const struct
    {
        bool resource, split;
        int32_t pass;
    } cases[] = {{true, true, kVideoDecodeFlipRGBASplitToRGBA},
                 {false, true, kVideoDecodeFlipRGBAToRGBA},
                 {true, false, kVideoDecodeFlipRGBAToRGBA},
                 {false, false, kVideoDecodeFlipRGBAToRGBA}};
    for (const auto& c : cases)
        EXPECT_EQ(ChooseNativeDecodePass(c.resource, c.split), c.pass) << c.resource << c.split;
    // By URL with the flag the width is still halved.
    Rig rig(Fixture("wide"), 0, 0, true);
    ASSERT_TRUE(rig.WaitReady());
    EXPECT_FALSE(rig.playback->GetPlayerPriv().isResourceFile);
    EXPECT_EQ(rig.playback->GetWidth(), 960u);
}

TEST(NativeVideoPlayback, TimeAtTheEndAndWhenLooping)
{
    // The clip is 15 s long; its track reports 10.
    Hooks hooks;
    // Makes the track shorter than the clip, so the checks below can tell which of the two lengths
    // is used.
    hooks.kit.adjustTracks = [](const std::string&, std::vector<media::AssetTrack>& tracks)
    {
        if (!tracks.empty()) tracks[0].durationSeconds = 10.0;
    };
    hooks.Install();
    Rig rig(Fixture("long"));
    ASSERT_TRUE(rig.WaitReady());
    EXPECT_FLOAT_EQ(rig.playback->GetDuration(), 10.0f);
    rig.playback->SeekToTime(10.0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(rig.playback->GetCurrentTime(), 10.0 - 2.220446049250313e-16);
    rig.playback->SetLoop(true);
    // When looping, a time past the end wraps by the track's duration: 12.5 - 10 = 2.5.
    rig.playback->SeekToTime(12.5, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(rig.playback->GetCurrentTime(), 2.5);
    // 10 s at 30 frames a second. Counting by the clip's 15 s would give 450.
    EXPECT_EQ(rig.playback->GetFrameCount(), 300u);
}

TEST(NativeVideoPlayback, NothingIsPresentedBeforeReady)
{
    Rig rig(Fixture("tensec"));
    // An odd starting value shows that the frame index is left alone when nothing is presented.
    int64_t frame = -7;
    EXPECT_FALSE(rig.playback->UpdateTexture(nullptr, &frame));
    EXPECT_EQ(frame, -7);
    EXPECT_EQ(rig.playback->GetPlayerPriv().blitter.texture, nullptr);
    EXPECT_EQ(rig.playback->GetFrameCount(), 0u);
}

TEST(NativeVideoPlayback, APictureAtATimeAsksInTheTrackTimeScale)
{
    Hooks hooks;
    hooks.kit.adjustTracks = [](const std::string&, std::vector<media::AssetTrack>& tracks)
    {
        if (!tracks.empty()) tracks[0].naturalTimeScale = 600;
    };
    hooks.Install();
    // A rig would create the queue; this test builds its playback directly and has to do it first.
    CreateBackgroundJobQueue();
    Events events;
    TimedPlayback playback(Fixture("tensec").c_str(), 0, 0, false, &Events::Error, &Events::Ready,
                           &Events::End, &events, true);
    ASSERT_TRUE(WaitReady(playback));
    playback.UpdateTextureAtTime(nullptr, nullptr, 1.0);
    ASSERT_EQ(playback.asked.size(), 1u);
    // One second in the track's scale is 600/600. Keeping the track's own scale means frame times
    // need no rounding into another one.
    EXPECT_EQ(playback.asked[0].value, 600);
    EXPECT_EQ(playback.asked[0].timescale, 600);
}

TEST(NativeVideoPlayback, SeekToFrameUsesTheFrameRateAndStartsAtZeroWithoutOne)
{
    {
        Rig rig(Fixture("tensec"));
        ASSERT_TRUE(rig.WaitReady());
        // 90 frames at 30 a second are 3 seconds.
        rig.playback->SeekToFrame(90, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(rig.playback->GetCurrentTime(), 3.0);
    }
    // Comes after the first rig is gone, so the missing frame rate affects only the second one.
    Hooks hooks;
    hooks.kit.adjustTracks = [](const std::string&, std::vector<media::AssetTrack>& tracks)
    {
        if (!tracks.empty()) tracks[0].nominalFrameRate = 0.0f;
    };
    hooks.Install();
    Rig rig(Fixture("tensec"));
    ASSERT_TRUE(rig.WaitReady());
    // Moves away from zero first; otherwise the final 0.0 could simply be the starting position.
    rig.playback->SeekToTime(5.0, nullptr, nullptr);
    rig.playback->SeekToFrame(90, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(rig.playback->GetCurrentTime(), 0.0);
}

TEST(NativeVideoPlayback, DirectMuteReachesTheLoaderForItsTrack)
{
    Rig rig(Fixture("twotracks"));
    // Enabled without a source means that the framework plays the track directly, and direct mutes
    // apply to such tracks.
    rig.playback->SetAudioTrackTarget(0, true, nullptr);
    rig.playback->SetAudioTrackTarget(1, true, nullptr);
    ASSERT_TRUE(rig.WaitReady());
    EXPECT_TRUE(rig.playback->SupportsDirectAudio());
    rig.playback->SetDirectAudioMute(1, true);
    EXPECT_TRUE(rig.loader().GetDirectAudioMute(1));
    EXPECT_FALSE(rig.loader().GetDirectAudioMute(0));
    // The mute can be read back from the playback as well as from the loader, and track 0 is
    // untouched.
    EXPECT_TRUE(rig.playback->GetDirectAudioMute(1));
    EXPECT_EQ(rig.playback->GetAudioTrackCount(), 2u);
    EXPECT_EQ(rig.playback->GetAudioChannelCount(0), 2);
    // An index past the last track gives an empty code and not an error.
    EXPECT_EQ(rig.playback->GetAudioLanguageCode(9), "");
}

TEST(NativeVideoPlayback, TapSamplesReachTheSourceRing)
{
    audiotest::AudioWorld world;
    GameObject& go = CreateGameObject("video", "Transform", "AudioSource", nullptr);
    AudioSource* source = go.QueryComponent<AudioSource>();
    source->SetMute(true);
    {
        Rig rig(Fixture("basic"));
        // The source is set before readiness, and the provider that feeds it is there once the
        // clip is ready.
        rig.playback->SetAudioTrackTarget(0, true, source);
        ASSERT_TRUE(rig.WaitReady());
        ASSERT_NE(rig.playback->GetAudioTrackTargets()[0].provider, nullptr);
        // The ring's free space before any sound; samples written to it make this number fall.
        const uint32_t empty = rig.playback->GetAudioFreeFrames(0);
        // Pictures decoded over the first second carry its sound to the tap.
        for (double t = 0.0; t < 1.0; t += 0.04)
            rig.playback->UpdateTextureAtTime(nullptr, nullptr, t);
        // Samples arrive on the tap's own queue, so it must be empty before the free space is
        // compared.
        media::DrainQueue(media::kQueueTap);
        EXPECT_LT(rig.playback->GetAudioFreeFrames(0), empty);
        // The source was muted, not the track: the two mutes are separate, and the source's
        // doesn't show up here.
        EXPECT_EQ(rig.playback->GetDirectAudioMute(0), false);
    }
    // The block above has destroyed the playback, which must let go of the source, since the
    // source lives on after it.
    EXPECT_EQ(source->GetVideoAudioChannelCount(), 0u);
    DestroyObjectChecked(&go);
}
