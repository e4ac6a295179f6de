// The sound of a WebM file's Vorbis tracks: interleaved by channel, handed
// over by exchange, kept or restarted around seeks, and other codecs named.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "Runtime/Video/WebM/VorbisAudioTrack.h"
#include "Runtime/Video/WebM/WebmIndex.h"
#include "tests/Runtime/Video/WebM/WebMFixtures.h"
#include "tests/support/ConsoleCapture.h"

using webmtest::Fixture;

namespace
{
namespace vorbis_tests
{
// Sign changes of one channel of interleaved samples.
size_t Crossings(const dynamic_array<float>& samples, size_t channel, size_t channels)
{
    size_t count = 0;
    for (size_t i = channel + channels; i < samples.size(); i += channels)
        count += (samples[i - channels] < 0.0f) != (samples[i] < 0.0f) ? 1u : 0u;
    return count;
}

// Decodes pictures until the track has handed over at least `frames` sample frames.
dynamic_array<float> CollectSamples(VP8VideoMedia& media, uint32_t track, size_t samples)
{
    dynamic_array<float> all, taken;
    webmtest::Planes planes(64, 48);
    for (int i = 0; i < 200 && all.size() < samples; ++i)
    {
        if (!media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr))
            break;
        EXPECT_TRUE(media.TakeAudioSamples(track, taken));
        for (float f : taken)
            all.push_back(f);
    }
    return all;
}
} // namespace vorbis_tests
} // namespace

using namespace vorbis_tests;

TEST(VorbisAudioTrack, StereoSamplesAreInterleavedByChannel)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("basic").c_str()));
    const MediaAttributes& a = media.GetAttributes();
    ASSERT_EQ(a.GetAudioTrackCount(), 1);
    EXPECT_EQ(a.GetAudioChannelCount(0), 2);
    EXPECT_EQ(a.GetAudioSampleRate(0), 44100u);
    EXPECT_EQ(a.GetAudioLanguage(0), "fra");
    const dynamic_array<float> samples = CollectSamples(media, 0, 2 * 44100);
    ASSERT_GE(samples.size(), 2u * 44100u);
    EXPECT_EQ(samples.size() % 2, 0u);
    // Left is a 220 Hz tone, right 440 Hz: twice the sign changes.
    const double left = double(Crossings(samples, 0, 2)), right = double(Crossings(samples, 1, 2));
    EXPECT_NEAR(right / left, 2.0, 0.1) << left << " " << right;
    EXPECT_NEAR(left / (double(samples.size()) / 2 / 44100.0), 440.0, 20.0);
}

TEST(VorbisAudioTrack, TakingTwiceGivesNothingTheSecondTime)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("basic").c_str()));
    webmtest::Planes planes(64, 48);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    dynamic_array<float> taken;
    ASSERT_TRUE(media.TakeAudioSamples(0, taken));
    EXPECT_GT(taken.size(), 0u);
    ASSERT_TRUE(media.TakeAudioSamples(0, taken));
    EXPECT_EQ(taken.size(), 0u);
    EXPECT_FALSE(media.TakeAudioSamples(1, taken));
}

TEST(VorbisAudioTrack, DisabledTrackKeepsItsSamplesOverASeek)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("twotracks").c_str()));
    ASSERT_EQ(media.GetAttributes().GetAudioTrackCount(), 2);
    webmtest::Planes planes(64, 48);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    media.SetAudioTrackEnabled(1, false);
    ASSERT_TRUE(media.SeekToFrame(30));
    dynamic_array<float> first, second;
    ASSERT_TRUE(media.TakeAudioSamples(0, first));
    ASSERT_TRUE(media.TakeAudioSamples(1, second));
    // The enabled track restarted empty; the disabled one kept what it had.
    EXPECT_EQ(first.size(), 0u);
    EXPECT_GT(second.size(), 0u);
    // Decoding goes on for the enabled track only.
    ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    ASSERT_TRUE(media.TakeAudioSamples(1, second));
    EXPECT_EQ(second.size(), 0u);
}

TEST(VorbisAudioTrack, OpusTrackIsNamedAndLeftSilent)
{
    ConsoleCapture capture;
    VP8VideoMedia media;
    const std::string path = Fixture("opus");
    ASSERT_TRUE(media.Open(path.c_str()));
    EXPECT_EQ(capture.Count("Error: Unsupported codec 'OPUS' found in audio track 1 of " + path), 1u) << capture.Get();
    const MediaAttributes& a = media.GetAttributes();
    ASSERT_EQ(a.GetAudioTrackCount(), 2);
    EXPECT_EQ(a.GetAudioChannelCount(0), 2);
    EXPECT_EQ(a.GetAudioChannelCount(1), 0);
    EXPECT_EQ(a.GetAudioSampleRate(1), 0u);
    dynamic_array<float> taken;
    EXPECT_FALSE(media.TakeAudioSamples(1, taken));
}

TEST(VorbisAudioTrack, HeadersTheLacingCannotCarryAreRefusedSilently)
{
    vp8_types::WebmTrack track;
    track.number = 2;
    track.codecID = "A_VORBIS";
    // Not three packets; sizes past the data; a comment header needing two lacing bytes.
    const std::vector<std::vector<uint8_t>> privates = { { 1, 30, 10 }, { 2, 200, 200, 0 }, { 2, 30, 255, 10, 1 }, {} };
    ConsoleCapture capture;
    for (const auto& p : privates)
    {
        track.codecPrivate = p;
        EXPECT_EQ(VorbisAudioTrack::Create(track, 0, "x.webm"), nullptr);
    }
    EXPECT_EQ(capture.Get(), "");
}
