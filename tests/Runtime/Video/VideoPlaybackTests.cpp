// The playback base: which back end a path gets, and the writer into an audio
// source's ring (whole frames, never over unread samples, passing over a tail
// too small for a frame).
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cstring>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Video/VideoPlayback.h"
#include "tests/Runtime/Video/VideoPlaybackDouble.h"

namespace
{
namespace playback_tests
{
// An audio world with one object carrying an audio source. The members are built in the order they
// are declared: the world first, then the object, then the source found on it. The destructor's
// body removes the object while the world still exists.
struct SourceWorld
{
    SourceWorld() : go(CreateGameObject("video", "Transform", "AudioSource", nullptr)), source(go.QueryComponent<AudioSource>())
    {
        source->SetMute(true);
    }
    ~SourceWorld()
    {
        // DestroySource may already have destroyed the object, and a second destruction would go
        // through a dangling reference.
        if (alive)
            DestroyObjectChecked(&go);
    }
    void DestroySource()
    {
        DestroyObjectChecked(&go);
        // From here on both go and source refer to a destroyed object and must not be used.
        alive = false;
    }
    audiotest::AudioWorld world;
    GameObject& go;
    AudioSource* source;
    bool alive = true;
};

// Leaves `freeBytes` of room, with the write position `offset` bytes into the storage.
void PrepareRing(VideoAudioChannel& provider, uint32_t freeBytes, uint32_t offset)
{
    // The positions are running byte counts, and their difference is what lies unread. With an
    // offset of 0 the read position falls below zero and wraps, yet the unsigned difference is
    // still the used size.
    const uint32_t used = provider.ring.capacity - freeBytes;
    provider.ring.writePosition = offset;
    provider.ring.readPosition = offset - used;
}
} // namespace playback_tests
} // namespace

using namespace playback_tests;

TEST(VideoPathClassification, ExtensionsAndSchemesPickTheBackEnd)
{
    // The extension is matched in any letter case, with a query after it ignored, and it decides
    // before the scheme does: an https path to a WebM file still gets 4. An extension without a
    // back end of its own gets 0 over http and 6 as a local file. In "dir.mp4/a" the dot belongs
    // to the folder, so there is no extension.
    const struct
    {
        const char* path;
        int format;
    } cases[] = {
        { "clips/a.MP4", 0 },
        { "clips/a.mp4?x=1", 0 },
        { "http://h/a.avi", 0 },
        { "a.mov", 0 },
        { "a.webm", 4 },
        { "a.resource", 4 },
        { "dir/a.vp8", 4 },
        { "https://h/b.WebM", 4 },
        { "a.ogv", 3 },
        { "a.avi", 6 },
        { "file://a.avi", 6 },
        { "FILE://dir/a.avi", 6 },
        { "a", 6 },
        { "dir.mp4/a", 6 },
        { "", 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyVideoPath(c.path), c.format) << c.path;
}

TEST(VideoPlaybackTracks, TargetOfTrackTwoMakesThreeEntries)
{
    videotest::PlaybackDouble playback;
    // The list grows up to the index given, and the tracks skipped over are left blank and
    // disabled.
    playback.SetAudioTrackTarget(2, true, nullptr);
    const auto& tracks = playback.GetAudioTrackTargets();
    ASSERT_EQ(tracks.size(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(tracks[i].source, 0);
        EXPECT_EQ(tracks[i].provider, nullptr);
        EXPECT_EQ(tracks[i].channelCount, 0);
        EXPECT_EQ(tracks[i].enabled, 0);
    }
    EXPECT_EQ(tracks[2].enabled, 1);
    // Only the track that was set is updated, not the blank ones made on the way.
    EXPECT_EQ(playback.updatedTracks, std::vector<uint16_t>{ 2 });
    EXPECT_TRUE(playback.IsAudioTrackEnabled(2));
    EXPECT_FALSE(playback.IsAudioTrackEnabled(3));
    // Enabled and having a source are separate facts: this track is enabled with a null source.
    EXPECT_FALSE(playback.HasAudioTrackSource(2));
    // Without a provider nothing is written.
    const float samples[2] = { 1, 2 };
    EXPECT_FALSE(playback.WriteAudioSamples(2, samples, 1));
    EXPECT_FALSE(playback.WriteAudioSamples(7, samples, 1));
}

TEST(VideoPlaybackTracks, OverflowCopiesWhatFitsAndWarnsOfTheRest)
{
    SourceWorld w;
    videotest::PlaybackDouble playback;
    // The target has to be set first, because the provider is attached to the source named there.
    playback.SetAudioTrackTarget(0, true, w.source);
    ASSERT_TRUE(playback.CreateAudioSampleProvider(0, 2, 48000));
    VideoAudioChannel* provider = playback.GetAudioTrackTargets()[0].provider;
    ASSERT_NE(provider, nullptr);
    // A stereo frame of floats takes 8 bytes, so 4800 free bytes hold 600 frames.
    PrepareRing(*provider, 600 * 8, 0);
    EXPECT_EQ(playback.GetAudioFreeFrames(0), 600u);
    std::vector<float> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    ConsoleCapture capture;
    // The write still reports true when part of it is dropped: 600 of 1000 frames go in and 400
    // are discarded with a warning.
    EXPECT_TRUE(playback.WriteAudioSamples(0, samples.data(), 1000));
    EXPECT_EQ(capture.Count("VideoPlayback audio buffer overflow.  400 sample frames discarded."), 1u) << capture.Get();
    EXPECT_EQ(provider->ring.writePosition.load(), 4800u);
    EXPECT_EQ(std::memcmp(provider->ring.data, samples.data(), 4800), 0);
    EXPECT_EQ(playback.GetAudioFreeFrames(0), 0u);
    // Nothing to write touches nothing.
    EXPECT_TRUE(playback.WriteAudioSamples(0, samples.data(), 0));
    EXPECT_EQ(provider->ring.writePosition.load(), 4800u);
    // Releasing the providers also takes their channels off the source, which is still alive at
    // this point.
    playback.ReleaseAudioSampleProviders();
    EXPECT_EQ(w.source->GetVideoAudioChannelCount(), 0u);
}

TEST(VideoPlaybackTracks, FramesNeverStraddleTheEndOfTheRing)
{
    SourceWorld w;
    videotest::PlaybackDouble playback;
    playback.SetAudioTrackTarget(0, true, w.source);
    // Six float channels make a frame of 24 bytes.
    ASSERT_TRUE(playback.CreateAudioSampleProvider(0, 6, 48000));
    VideoAudioChannel* provider = playback.GetAudioTrackTargets()[0].provider;
    ASSERT_NE(provider, nullptr);
    const uint32_t capacity = provider->ring.capacity;
    // 20 bytes before the end: less than one 24-byte frame.
    PrepareRing(*provider, 4096, capacity - 20);
    // A copy of the 20 bytes at the end, to show below that the writer leaves them alone.
    std::vector<uint8_t> before(provider->ring.data + capacity - 20, provider->ring.data + capacity);
    std::vector<float> samples(12);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i + 1);
    EXPECT_TRUE(playback.WriteAudioSamples(0, samples.data(), 2));
    EXPECT_EQ(std::vector<uint8_t>(provider->ring.data + capacity - 20, provider->ring.data + capacity), before);
    EXPECT_EQ(std::memcmp(provider->ring.data, samples.data(), 48), 0);
    // The skipped tail counts as written: the position goes up by 20 and then by two frames of 24,
    // to capacity + 48. It is not folded back into the storage size.
    EXPECT_EQ(provider->ring.writePosition.load(), capacity - 20 + 20 + 48);
    // The mixer's reader passes over the same tail: the two frames come back whole.
    provider->ring.readPosition = capacity - 20;
    // There is room for three frames but only two were written, so the read returns 12 samples,
    // not 18.
    std::vector<float> back(18, -1.0f);
    EXPECT_EQ(provider->ring.Read(back.data(), 18, 6), 12u);
    EXPECT_EQ(std::vector<float>(back.begin(), back.begin() + 12), samples);
    // The reader has to count the same 20 bytes as the writer. Otherwise the two positions would
    // never meet and the ring would not look empty.
    EXPECT_EQ(provider->ring.readPosition.load(), provider->ring.writePosition.load());
    playback.ReleaseAudioSampleProviders();
}

TEST(VideoPlaybackTracks, DetachedProviderTakesNothingAndIsPurged)
{
    SourceWorld w;
    videotest::PlaybackDouble playback;
    playback.SetAudioTrackTarget(0, true, w.source);
    ASSERT_TRUE(playback.CreateAudioSampleProvider(0, 2, 44100));
    EXPECT_TRUE(playback.HasAudioTrackSource(0));
    VideoAudioChannel* provider = playback.GetAudioTrackTargets()[0].provider;
    ASSERT_NE(provider, nullptr);
    // A destroyed source lets go of its video channels; the playback still holds them.
    w.DestroySource();
    ASSERT_EQ(provider->source, nullptr);
    EXPECT_FALSE(playback.HasAudioTrackSource(0));
    const float samples[2] = { 1, 2 };
    // A detached provider makes the write fail, in contrast to a full ring, where it reports true.
    EXPECT_FALSE(playback.WriteAudioSamples(0, samples, 1));
    EXPECT_EQ(playback.GetAudioFreeFrames(0), 0u);
    // The purge clears the track's pointer, so the local copy in provider is not used after this
    // call.
    playback.PurgeDetachedAudioProviders();
    EXPECT_EQ(playback.GetAudioTrackTargets()[0].provider, nullptr);
}

TEST(VideoPlaybackTracks, ZeroChannelsOrRateMakeNoProvider)
{
    SourceWorld w;
    videotest::PlaybackDouble playback;
    playback.SetAudioTrackTarget(0, true, w.source);
    // Zero channels or a zero rate is not treated as a failure. The call returns true, so a caller
    // has to look at the provider pointer to know whether there is one.
    EXPECT_TRUE(playback.CreateAudioSampleProvider(0, 0, 44100));
    EXPECT_TRUE(playback.CreateAudioSampleProvider(0, 2, 0));
    EXPECT_EQ(playback.GetAudioTrackTargets()[0].provider, nullptr);
    EXPECT_EQ(w.source->GetVideoAudioChannelCount(), 0u);
}
