// Audio clips: their kit mode bits and handle flags, clips from download
// streams, the stored record in every reader, and damaged records.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <mutex>

#include "tests/support/DamagedBytes.h"

using namespace audiotest;

namespace
{
// A download held in memory; `done` and `arrived` say how far it got.
class MemoryDownload : public AudioDownloadStream
{
public:
    // The flag is optional and must outlive the stream, since the destructor writes to it. Tests
    // use it to see who deletes the download, and when.
    explicit MemoryDownload(std::vector<uint8_t> bytes_, bool* destroyed_ = nullptr)
        : bytes(std::move(bytes_)), destroyed(destroyed_)
    {
    }
    ~MemoryDownload() override
    {
        if (destroyed)
            *destroyed = true;
    }
    void Lock() override { mutex.lock(); }
    void Unlock() override { mutex.unlock(); }
    // The full size is reported from the start, while the downloaded size stays 0 until a test
    // raises it, like a server that announces its length first.
    uint32_t GetTotalSize() override { return uint32_t(bytes.size()); }
    const uint8_t* GetData() override { return bytes.data(); }
    uint32_t GetDownloadedSize() override { return arrived; }
    bool IsDone() override { return done; }

    std::vector<uint8_t> bytes;
    uint32_t arrived = 0;
    bool done = false;
    bool* destroyed;
    std::mutex mutex;
};

// Produces a bare clip and resets it to its defaults. The caller owns it and ends it with
// Object::DestroySingle.
AudioClip* NewClip()
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    return clip;
}

TEST(AudioClipMode, LoadTypesChannelsAndFormatsGiveTheirBits)
{
    AudioWorld world;
    struct Case
    {
        const char* what;
        int channels, loadType, format;
        float length;
        bool tracker, background;
        uint32_t mode, flags;
    };
    // Neighbouring rows differ in one input to show what decides. The two stereo streams differ in
    // length alone: 0.3 seconds gives 0x200 and no flags, 2 seconds gives 0x80 and flags 2. The
    // two six-channel clips differ in format alone, with the same two outcomes.
    const Case cases[] = {
        { "short stereo stream", 2, 2, 1, 0.3f, false, false, 0x52 | 0x200, 0 },
        { "long stereo stream", 2, 2, 1, 2.0f, false, false, 0x52 | 0x80, 2 },
        { "six channels compressed in memory", 6, 1, 1, 2.0f, false, false, 0x52 | 0x80, 2 },
        { "six channels PCM in memory", 6, 1, 0, 2.0f, false, false, 0x52 | 0x200, 0 },
        { "decompressed", 1, 0, 1, 1.0f, false, false, 0x52 | 0x100, 0 },
        { "background", 1, 0, 0, 1.0f, false, true, 0x52 | 0x10000 | 0x100, 0 },
        { "tracker in background", 2, 1, 0, 1.0f, true, true, 0x52 | 0x4000 | 0x200, 2 },
        { "hardware format", 1, 0, 4, 1.0f, false, false, 0x32 | 0x100, 0 },
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = NewClip();
        clip->m_Channels = c.channels;
        clip->m_LoadType = c.loadType;
        clip->m_CompressionFormat = c.format;
        clip->m_Length = c.length;
        clip->m_IsTrackerFormat = c.tracker;
        clip->m_LoadInBackground = c.background;
        // Made anew for each case, so messages from an earlier clip are not counted again.
        ConsoleCapture console;
        EXPECT_EQ(clip->CalculateKitMode(), c.mode) << c.what;
        EXPECT_EQ(clip->CalculateSoundHandleFlags(), c.flags) << c.what;
        // The capture covers both calculations, and a tracker clip set to load in the background
        // logs the message twice across them.
        EXPECT_EQ(console.Count("At present background loading of tracked music files is not supported"),
            c.tracker && c.background ? 2u : 0u)
            << c.what;
        Object::DestroySingle(clip);
    }
}

TEST(AudioClipStream, TypeComesFromTheExtensionInAnyCase)
{
    AudioWorld world;
    AudioClip* clip = NewClip();
    // The extension is found although it is in capitals and followed by a query string. The clip
    // takes over the download passed here.
    EXPECT_TRUE(clip->InitStream(new MemoryDownload({}), "http://127.0.0.1/music/Theme.MP3?x=1", false, false, 0));
    ASSERT_NE(clip->m_StreamData, nullptr);
    EXPECT_EQ(clip->m_StreamData->type, 13);
    EXPECT_TRUE(clip->m_StreamData->needsSound);
    Object::DestroySingle(clip);
}

TEST(AudioClipStream, UnknownExtensionWithoutTypeFails)
{
    AudioWorld world;
    AudioClip* clip = NewClip();
    ConsoleCapture console;
    // On the stack on purpose: when InitStream fails, the download stays with its caller, and
    // deleting it there would be an error. CreateStreamedAudioClip differs, as the test of a
    // failed set-up shows.
    MemoryDownload download({});
    EXPECT_FALSE(clip->InitStream(&download, "http://127.0.0.1/a.flac", true, false, 0));
    EXPECT_EQ(console.Count("Unable to determine the audio type from the URL (http://127.0.0.1/a.flac) . Please specify the type."), 1u);
    Object::DestroySingle(clip);
}

TEST(AudioClipStream, StreamableExtensions)
{
    // Extensions are passed without their dot and compared in any case. An empty one counts as not
    // streamable.
    for (const auto& [extension, streamable] : { std::pair{ "mp3", false }, std::pair{ "OGG", true }, std::pair{ "ogg", true },
             std::pair{ "flac", false }, std::pair{ "Wav", true }, std::pair{ "xm", true }, std::pair{ "", false } })
        EXPECT_EQ(IsStreamableAudioExtension(extension), streamable) << extension;
}

TEST(AudioClipStream, DownloadClipLengthIsZeroUntilItsSoundLoads)
{
    AudioWorld world;
    // Half of kRate in mono samples makes half a second of sound, the length expected once loading
    // is done.
    std::vector<float> samples = soundkittest::Sine(440.0f, kRate, size_t(kRate / 2), 0.5f);
    bool destroyed = false;
    MemoryDownload* download = new MemoryDownload(soundkittest::MakeWav(samples, 1, kRate, false), &destroyed);
    IAudio* audio = GetAudioInterface();
    ASSERT_NE(audio, nullptr);
    AudioClip* clip = audio->CreateStreamedAudioClip(download, "http://127.0.0.1/tone.wav", false, false, 0);
    ASSERT_NE(clip, nullptr);
    // A stored length that is plainly wrong, to show that a download clip does not report this
    // field: it gives 0 before its sound loads and the sound's own length afterwards.
    clip->m_Length = 9.0f;
    clip->m_Channels = 1;
    clip->m_Frequency = kRate;
    EXPECT_EQ(clip->GetLength(), 0.0f);
    // The whole file is marked as arrived before the sound is created, so that loading has all its
    // bytes to read.
    download->arrived = uint32_t(download->bytes.size());
    download->done = true;
    ASSERT_TRUE(clip->RecreateSound());
    // Loading ends some time after RecreateSound returns, so the world is updated until the clip
    // reports it.
    ASSERT_TRUE(world.UpdateUntil([&] { return clip->GetLoadState() == SoundHandle::kLoadStateLoaded; }));
    EXPECT_NEAR(clip->GetLength(), 0.5f, 0.002f);
    Object::DestroySingle(clip);
    // Destroying the clip also deletes the download it was given.
    EXPECT_TRUE(destroyed);
}

TEST(AudioClipStream, FailedStreamSetUpFreesTheDownload)
{
    AudioWorld world;
    bool destroyed = false;
    // Here the caller gets null and has no clip to clean up, so the failing call itself must
    // delete the download.
    EXPECT_EQ(GetAudioInterface()->CreateStreamedAudioClip(new MemoryDownload({}, &destroyed), "http://127.0.0.1/x.flac", true,
                  false, 0),
        nullptr);
    EXPECT_TRUE(destroyed);
}

// The record of a clip: 72 bytes with the name "clip" and the source "file.wav".
AudioClip* FilledClip()
{
    AudioClip* clip = NewClip();
    clip->SetName("clip");
    clip->m_LoadType = 1;
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.5f;
    clip->m_IsTrackerFormat = true;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = false;
    clip->m_LoadInBackground = true;
    clip->m_Legacy3D = true;
    clip->m_Resource.m_Source = "file.wav";
    // Needs more than 32 bits, so a reader that cut the offset short would give 0 and fail the
    // comparison.
    clip->m_Resource.m_Offset = 0x100000000ull;
    clip->m_Resource.m_Size = 12345;
    clip->m_CompressionFormat = 1;
    return clip;
}

TEST(AudioClipRecord, RoundTripsInEveryReaderWithItsAlignments)
{
    StartObjectModel();
    AudioClip* a = FilledClip();
    TypeTree tree;
    // One tree, made from the filled clip, serves all three readers. The fields have the same
    // layout whatever values they hold.
    GenerateObjectTypeTree(*a, tree, 0);
    for (int kind = 0; kind < 3; ++kind)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Kind 1 is written with its byte order swapped, the other two in native order.
        ASSERT_TRUE(WriteObjectToBytes(*a, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u, nullptr));
        // The sum: 8 for the name with its length, 16 for four integers, 4 for the float, 4 for
        // the padded tracker bool, 4 for the sub-sound index, 4 for three bools and padding, 12
        // for the source, 16 for offset and size, 4 for the format.
        ASSERT_EQ(bytes.size(), 72u) << kind;
        // The index at offset 32 would have its bytes reversed in the swapped record, so these raw
        // checks leave that one out.
        if (kind != 1)
        {
            // The tracker bool is padded to 4, the three bools after the sub-sound index too.
            int32_t subsound = 0;
            std::memcpy(&subsound, bytes.data() + 32, 4);
            EXPECT_EQ(subsound, 3);
            // The three bools in stored order: preload is false, background loading and the legacy
            // 3D flag are true.
            EXPECT_EQ(bytes[36], 0);
            EXPECT_EQ(bytes[37], 1);
            EXPECT_EQ(bytes[38], 1);
        }
        // A new clip for each reader, so a field that was not read cannot pass with a value left
        // by the previous round.
        AudioClip* b = NewClip();
        EXPECT_TRUE(ReadStoredObject(*b, bytes, kind, tree)) << kind;
        EXPECT_STREQ(b->GetName(), "clip") << kind;
        EXPECT_EQ(b->m_LoadType, 1) << kind;
        EXPECT_EQ(b->m_Channels, 2) << kind;
        EXPECT_EQ(b->m_Frequency, 44100) << kind;
        EXPECT_EQ(b->m_BitsPerSample, 16) << kind;
        EXPECT_EQ(b->m_Length, 1.5f) << kind;
        EXPECT_TRUE(b->m_IsTrackerFormat) << kind;
        EXPECT_EQ(b->m_SubsoundIndex, 3) << kind;
        EXPECT_FALSE(b->m_PreloadAudioData) << kind;
        EXPECT_TRUE(b->m_LoadInBackground) << kind;
        EXPECT_TRUE(b->m_Legacy3D) << kind;
        EXPECT_EQ(b->m_Resource, a->m_Resource) << kind;
        EXPECT_EQ(b->m_CompressionFormat, 1) << kind;
        Object::DestroySingle(b);
    }
    Object::DestroySingle(a);
}

// Damaged records read without a crash or a hang; whatever they hold, a clip
// made from one plays or refuses cleanly.
TEST(AudioClipRecord, DamagedRecordsReadSafely)
{
    // A full audio world, not just the object model as in the round trip, because the clips read
    // here are also asked for a channel.
    AudioWorld world;
    AudioClip* a = FilledClip();
    a->m_Resource.m_Source = "missing.wav";
    TypeTree tree;
    GenerateObjectTypeTree(*a, tree, 0);
    for (int kind = 0; kind < 3; ++kind)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBytes(*a, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u, nullptr));
        testsupport::ForEachDamagedCopy(bytes, "VR_AUDIO_FUZZ_RUNS", 300, 87u + uint32_t(kind), [&](const dynamic_array<uint8_t>& damaged) {
            AudioClip* b = NewClip();
            // The result is ignored on purpose: a damaged record may be read or refused, and the
            // calls below have to cope with whatever fields the clip ends up with.
            ReadStoredObject(*b, damaged, kind, tree);
            b->CheckConsistency();
            b->CalculateKitMode();
            // An invalid channel is an accepted outcome. A valid one is stopped before its clip is
            // destroyed.
            SoundChannel channel = b->CreateChannel(true, 0);
            if (channel.IsValid())
                channel->Stop();
            Object::DestroySingle(b);
        });
    }
    Object::DestroySingle(a);
}
} // namespace
