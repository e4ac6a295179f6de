// A video's sound through an audio source: the ring the video side fills,
// read whole frames at a time in order across the end of the storage, the
// rest of a block silence; channel requests the ring cannot hold refused.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cstring>

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"

using namespace audiotest;

namespace
{
// A record over a ring of `capacity` bytes that a test fills directly.
struct TestRing
{
    explicit TestRing(uint32_t capacity, int32_t channels) : storage(capacity)
    {
        record.ring.data = storage.data();
        record.ring.capacity = capacity;
        record.channelCount = channels;
    }
    // Writes samples at the write position as the video side does: a frame
    // never starts in a tail of the storage too short to hold it.
    void Write(std::initializer_list<float> samples)
    {
        const uint32_t frameBytes = uint32_t(record.channelCount) * 4u;
        for (float s : samples)
        {
            uint32_t at = record.ring.writePosition.load() & (record.ring.capacity - 1u);
            if (inFrame == 0 && record.ring.capacity - at < frameBytes)
            {
                record.ring.writePosition.fetch_add(record.ring.capacity - at);
                at = 0;
            }
            std::memcpy(storage.data() + at, &s, 4);
            record.ring.writePosition.fetch_add(4);
            inFrame = (inFrame + 1) % record.channelCount;
        }
    }
    int32_t inFrame = 0;
    std::vector<uint8_t> storage;
    VideoAudioChannel record;
};

TEST(VideoAudioRing, ShortRingGivesItsFramesThenSilence)
{
    TestRing ring(64, 2);
    ring.Write({ 1, -1, 2, -2, 3, -3 });
    std::vector<float> out(16, 9.0f);
    EXPECT_EQ(ReadVideoAudioBlock(&ring.record, out.data(), 8, 2), 6u);
    const std::vector<float> expected{ 1, -1, 2, -2, 3, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ring.record.ring.readPosition.load(), 24u);
}

TEST(VideoAudioRing, EmptyRingIsSilenceAndKeepsItsReadPosition)
{
    TestRing ring(64, 2);
    ring.Write({ 1, 2 });
    std::vector<float> out(4);
    ReadVideoAudioBlock(&ring.record, out.data(), 1, 2);
    const uint32_t read = ring.record.ring.readPosition.load();
    std::fill(out.begin(), out.end(), 7.0f);
    EXPECT_EQ(ReadVideoAudioBlock(&ring.record, out.data(), 2, 2), 0u);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    EXPECT_EQ(ring.record.ring.readPosition.load(), read);
}

TEST(VideoAudioRing, ReadAcrossTheEndKeepsOrder)
{
    // 16 floats of storage; start 12 floats in so that the frames wrap.
    TestRing ring(64, 2);
    ring.record.ring.readPosition = 48;
    ring.record.ring.writePosition = 48;
    ring.Write({ 1, 2, 3, 4, 5, 6, 7, 8 });
    std::vector<float> out(8);
    EXPECT_EQ(ReadVideoAudioBlock(&ring.record, out.data(), 4, 2), 8u);
    EXPECT_EQ(out, (std::vector<float>{ 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(ring.record.ring.readPosition.load(), 80u);
}

TEST(VideoAudioRing, FramesAreNeverSplit)
{
    // Three channels in 64 bytes: the last 4 bytes cannot hold a frame, so
    // the writer passes over them and the reader must too; half a frame
    // written is not read.
    TestRing ring(64, 3);
    ring.record.ring.readPosition = 60;
    ring.record.ring.writePosition = 60;
    ring.Write({ 1, 2, 3, 4, 5 });
    std::vector<float> out(6, 9.0f);
    EXPECT_EQ(ReadVideoAudioBlock(&ring.record, out.data(), 2, 3), 3u);
    EXPECT_EQ(out, (std::vector<float>{ 1, 2, 3, 0, 0, 0 }));
    EXPECT_EQ(ring.record.ring.readPosition.load(), 76u);
    ring.Write({ 6 });
    EXPECT_EQ(ReadVideoAudioBlock(&ring.record, out.data(), 2, 3), 3u);
    EXPECT_EQ(out, (std::vector<float>{ 4, 5, 6, 0, 0, 0 }));
}

TEST(VideoAudioRing, ChannelCountOtherThanTheUnitsIsSilence)
{
    TestRing ring(64, 2);
    ring.Write({ 1, 2 });
    std::vector<float> out(3, 9.0f);
    EXPECT_EQ(ReadVideoAudioBlock(&ring.record, out.data(), 1, 3), 0u);
    EXPECT_EQ(out, std::vector<float>(3, 0.0f));
    EXPECT_EQ(ReadVideoAudioBlock(nullptr, out.data(), 1, 3), 0u);
}

TEST(VideoAudioChannels, RequestsTheRingCannotHoldAreRefusedWithOneError)
{
    AudioWorld world;
    GameObject& go = CreateGameObject("video", "Transform", "AudioSource", nullptr);
    AudioSource* source = go.QueryComponent<AudioSource>();
    struct Case
    {
        int32_t channels;
        uint32_t rate;
    };
    for (const Case& c : { Case{ 0, 48000 }, Case{ 2, 0 }, Case{ -1, 48000 }, Case{ 1000, 48000 } })
    {
        ConsoleCapture capture;
        EXPECT_EQ(source->CreateVideoAudioChannel(c.channels, c.rate), nullptr);
        EXPECT_EQ(capture.Count("cannot play through an audio source"), 1u) << c.channels << " " << c.rate;
    }
    EXPECT_EQ(source->GetVideoAudioChannelCount(), 0u);
    DestroyObjectChecked(&go);
}

TEST(VideoAudioChannels, ChannelPlaysThroughTheSourceAndGoes)
{
    AudioWorld world;
    GameObject& go = CreateGameObject("video", "Transform", "AudioSource", nullptr);
    AudioSource* source = go.QueryComponent<AudioSource>();
    source->SetMute(true);
    VideoAudioChannel* record = source->CreateVideoAudioChannel(2, 48000);
    ASSERT_NE(record, nullptr);
    // The largest power of two not above 2 × 48000 × 8 − 1.
    EXPECT_EQ(record->ring.capacity, 524288u);
    ASSERT_TRUE(record->channel.IsValid());
    SoundKit::Channel* channel = record->channel->GetKitChannel();
    bool paused = true, mute = false;
    channel->getPaused(&paused);
    channel->getMute(&mute);
    EXPECT_FALSE(paused);
    EXPECT_TRUE(mute);
    SoundKit::ChannelGroup* group = nullptr;
    channel->getChannelGroup(&group);
    EXPECT_EQ(group, source->GetDryGroup());
    EXPECT_TRUE(source->m_RegistryLink.IsInList());
    EXPECT_EQ(source->GetVideoAudioChannelCount(), 1u);
    world.Mix(uint32_t(kBlock));
    source->DestroyVideoAudioChannel(record);
    EXPECT_EQ(source->GetVideoAudioChannelCount(), 0u);
    EXPECT_FALSE(source->m_RegistryLink.IsInList());
    DestroyObjectChecked(&go);
}
// The player's quit stops every video's sound at once: from then on the mix
// reads nothing more of the video's samples, whether or not its player is
// destroyed afterwards.
TEST(VideoAudioChannels, QuitStopsEveryVideosSound)
{
    AudioWorld world;
    InitializeAudioModule();
    ASSERT_NE(GetAudioInterface(), nullptr);
    GameObject& go = CreateGameObject("video", "Transform", "AudioSource", nullptr);
    AudioSource* source = go.QueryComponent<AudioSource>();
    VideoAudioChannel* record = source->CreateVideoAudioChannel(2, 48000);
    ASSERT_NE(record, nullptr);
    // A video that has written a second of sound.
    const uint32_t written = 2u * 48000u * 4u;
    std::memset(record->ring.data, 0, written);
    record->ring.writePosition.store(written);
    auto mixedBytes = [&] {
        const uint32_t before = record->ring.readPosition.load();
        world.Mix(uint32_t(kBlock));
        return record->ring.readPosition.load() - before;
    };
    EXPECT_GT(mixedBytes(), 0u) << "the video plays through the source";
    GetAudioInterface()->StopVideoAudio();
    EXPECT_FALSE(record->channel.IsValid());
    EXPECT_EQ(mixedBytes(), 0u) << "stopped at the quit";
    source->DestroyVideoAudioChannel(record);
    EXPECT_EQ(source->GetVideoAudioChannelCount(), 0u);
    DestroyObjectChecked(&go);
    CleanupAudioModule();
}
} // namespace
