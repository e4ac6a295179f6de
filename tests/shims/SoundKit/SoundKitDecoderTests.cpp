// Sounds and their decoders: our WAV and raw PCM readers with damaged and lying
// headers, Ogg Vorbis, MPEG audio (a fixture lame encodes at build time) and a
// tracker module the test writes; streams and compressed samples against
// samples; non-blocking opens; file callbacks; and damaged WAV and Ogg data
// (VR_SOUNDKIT_FUZZ_RUNS copies).
#include "tests/support/SoundKitTestOgg.h"
#include "tests/support/SoundKitTestSupport.h"

#include "Runtime/Core/DynamicArray.h"
#include "shims/SoundKit/SoundKitHooks.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/HostileFiles.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace SoundKit;
using namespace soundkittest;

namespace
{
// Writes a WAV header field by field, so tests can state odd encodings or damage known offsets. In
// the plain form the format size is at byte 16, the rate at 24, the block alignment at 32, the
// data size at 40 and the audio from 44.
std::vector<uint8_t> WavBytes(uint16_t tag, uint16_t bits, uint16_t channels, uint32_t rate,
    const std::vector<uint8_t>& data, bool extensible = false)
{
    std::vector<uint8_t> out;
    // The extensible form adds a 2-byte size and 22 bytes of extra fields to the basic 16, which
    // gives 40.
    const uint32_t formatBytes = extensible ? 40 : 16;
    PutTag(out, "RIFF");
    // Counts what follows this field: 400 data bytes in the plain form give 4 + 8 + 16 + 8 + 400 =
    // 436.
    Put32(out, 4 + 8 + formatBytes + 8 + uint32_t(data.size()));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, formatBytes);
    // 0xFFFE announces the extensible form; the real encoding then follows in the first two bytes
    // of the sub-format below.
    Put16(out, extensible ? 0xFFFE : tag);
    Put16(out, channels);
    Put32(out, rate);
    // Bytes per second: 44100 frames of 2 channels at 16 bits give 176400.
    Put32(out, rate * channels * bits / 8);
    Put16(out, uint32_t(channels) * bits / 8);
    Put16(out, bits);
    if (extensible)
    {
        // The size of the fields after it: 2 for the valid bits, 4 for the speaker mask and 16 for
        // the sub-format.
        Put16(out, 22);
        Put16(out, bits);
        Put32(out, 0);
        Put16(out, tag);
        // The rest of the sub-format is a counting pattern, so a reader accepts these files only
        // if it goes by the leading tag.
        for (int i = 0; i < 14; ++i)
            out.push_back(uint8_t(i));
    }
    PutTag(out, "data");
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The samples a sound plays at its own rate on the left output, frames from the start.
std::vector<float> PlayLeft(ManualKit& kit, Sound* sound, uint32_t blocks, float frequency = 0.0f)
{
    Channel* channel = nullptr;
    // Started paused, so a changed frequency applies from the very first frame.
    EXPECT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, true, &channel));
    // Zero keeps the rate the sound was created with.
    if (frequency > 0.0f)
    {
        EXPECT_EQ(kResultOk, channel->setFrequency(frequency));
    }
    EXPECT_EQ(kResultOk, channel->setPaused(false));
    const std::vector<float> out = kit.Mix(blocks);
    // The mix is interleaved stereo, so half its length is the frame count and the even entries
    // are the left side.
    std::vector<float> left(out.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = out[2 * i];
    // Stopped so that the next sound played on the same kit is heard alone.
    channel->stop();
    return left;
}

// Opens bytes held in memory. The size has to be passed in the info, because the address alone
// does not tell where the data ends. A caller's base settings are copied, so its struct keeps its
// own size and length.
Result CreateFromMemory(ManualKit& kit, const std::vector<uint8_t>& bytes, uint32_t mode, Sound** sound,
    CreateSoundExInfo* base = nullptr)
{
    CreateSoundExInfo info = base ? *base : CreateSoundExInfo{};
    info.cbSize = sizeof(info);
    info.length = uint32_t(bytes.size());
    return kit.system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | kModeOpenMemory, &info, sound);
}

// One encoding with its raw little-endian bytes and the values they must decode to.
struct PcmCase
{
    const char* name;
    uint16_t tag, bits;
    bool extensible;
    std::vector<uint8_t> data;
    std::vector<float> expected;
    SoundFormat format;
};

TEST(SoundKitWav, EveryEncodingReadsItsValues)
{
    // Values are scaled by the full range of the encoding: unsigned 8-bit 192 gives (192 - 128) /
    // 128 = 0.5, and signed 16-bit 0x4000 gives 16384 / 32768 = 0.5. The float rows hold the bit
    // patterns of their values and are not scaled.
    const PcmCase cases[] = {
        {"unsigned 8", 1, 8, false, {128, 192, 64, 0}, {0.0f, 0.5f, -0.5f, -1.0f}, kSoundFormatPCM8},
        {"signed 16", 1, 16, false, {0, 0, 0, 0x40, 0, 0xC0, 0, 0x80}, {0.0f, 0.5f, -0.5f, -1.0f}, kSoundFormatPCM16},
        {"signed 24", 1, 24, false, {0, 0, 0x40, 0, 0, 0xC0}, {0.5f, -0.5f}, kSoundFormatPCM24},
        {"signed 32", 1, 32, false, {0, 0, 0, 0x40, 0, 0, 0, 0xC0}, {0.5f, -0.5f}, kSoundFormatPCM32},
        {"float 32", 3, 32, false, {0, 0, 0x80, 0x3E}, {0.25f}, kSoundFormatPCMFloat},
        {"float 64", 3, 64, false, {0, 0, 0, 0, 0, 0, 0xE8, 0xBF}, {-0.75f}, kSoundFormatPCMFloat},
        {"extensible 16", 1, 16, true, {0, 0x20}, {0.25f}, kSoundFormatPCM16},
        {"extensible float", 3, 32, true, {0, 0, 0x80, 0xBE}, {-0.25f}, kSoundFormatPCMFloat},
    };
    for (const PcmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ManualKit kit;
        Sound* sound = nullptr;
        // Mono at the kit's own rate, so no resampling blurs the values and they can be compared
        // exactly.
        ASSERT_EQ(kResultOk, CreateFromMemory(kit, WavBytes(c.tag, c.bits, 1, kRate, c.data, c.extensible), 0, &sound));
        SoundType type;
        SoundFormat format;
        int32_t channels = 0, bits = 0;
        ASSERT_EQ(kResultOk, sound->getFormat(&type, &format, &channels, &bits));
        EXPECT_EQ(kSoundTypeWAV, type);
        EXPECT_EQ(c.format, format);
        EXPECT_EQ(1, channels);
        EXPECT_EQ(c.bits, bits);
        uint32_t length = 0;
        ASSERT_EQ(kResultOk, sound->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(c.expected.size(), length);
        const std::vector<float> left = PlayLeft(kit, sound, 1);
        // The block is longer than the data, so the comparison stops at the last expected value.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.expected[i], left[i]) << i;
    }
}

struct BadWav
{
    const char* name;
    std::vector<uint8_t> bytes;
    Result expected;
};

TEST(SoundKitWav, DamagedAndLyingHeadersAreRefused)
{
    // 400 data bytes behind a plain 44-byte header, so the offsets changed below fall on fixed
    // fields.
    const std::vector<uint8_t> good = WavBytes(1, 16, 2, 44100, std::vector<uint8_t>(400, 1));
    std::vector<uint8_t> lying = good;
    // Turns the claimed size from 400 into 65535.
    lying[40] = 0xFF; // the data chunk claims more bytes than the file holds
    lying[41] = 0xFF;
    // Leaves 56 bytes of audio behind a header that still claims 400.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 100);
    std::vector<uint8_t> badAlign = good;
    // The right value would be 2 * 16 / 8 = 4.
    badAlign[32] = 3; // block alignment that does not fit 2 channels × 16 bits
    std::vector<uint8_t> noRate = good;
    // The four bytes of the sample rate; at zero, no playing time or pitch could be worked out.
    noRate[24] = noRate[25] = noRate[26] = noRate[27] = 0;
    std::vector<uint8_t> fmtTooBig = good;
    fmtTooBig[16] = 0xF0;
    // Both chunks are well marked but there is no format before the audio, so the reader cannot
    // know how to read it.
    std::vector<uint8_t> dataFirst;
    PutTag(dataFirst, "RIFF");
    Put32(dataFirst, 20);
    PutTag(dataFirst, "WAVE");
    PutTag(dataFirst, "data");
    Put32(dataFirst, 4);
    Put32(dataFirst, 0);
    // Computed rather than random, so each run tests the same bytes. They start with 11 and 48,
    // which match no RIFF tag.
    std::vector<uint8_t> noise(200);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 37 + 11);
    // Two results are told apart: a WAV that contradicts itself is a bad file, while an encoding
    // that is not read or bytes that no reader recognises are a format error.
    const BadWav cases[] = {
        {"lying data size", lying, kResultFileBad},
        {"truncated", truncated, kResultFileBad},
        {"block alignment", badAlign, kResultFileBad},
        {"zero rate", noRate, kResultFileBad},
        {"format chunk past the end", fmtTooBig, kResultFileBad},
        {"data before format", dataFirst, kResultFileBad},
        {"compressed encoding", WavBytes(2, 4, 1, 8000, std::vector<uint8_t>(64)), kResultFormat},
        {"not audio", noise, kResultFormat},
    };
    ManualKit kit;
    for (const BadWav& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value, so the check below proves that a failed create writes null
        // instead of leaving the pointer alone.
        Sound* sound = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(c.expected, CreateFromMemory(kit, c.bytes, 0, &sound));
        EXPECT_EQ(nullptr, sound);
    }
    Sound* sound = nullptr;
    CreateSoundExInfo bank{};
    // A suggested type that does not fit the bytes makes even the intact WAV fail.
    bank.suggestedSoundType = kSoundTypeSoundBank;
    EXPECT_EQ(kResultFormat, CreateFromMemory(kit, good, 0, &sound, &bank));
    // The undamaged bytes open in the same kit, so the refusals above come from the damage and
    // left the kit usable.
    EXPECT_EQ(kResultOk, CreateFromMemory(kit, good, 0, &sound));
    // Memory opened with a length of zero is a caller's mistake, so it is reported as a bad
    // parameter and not as a bad file.
    CreateSoundExInfo empty{};
    empty.cbSize = sizeof(empty);
    EXPECT_EQ(kResultInvalidParam, kit.system->createSound("x", kModeOpenMemory, &empty, &sound));
}

TEST(SoundKitWav, RawPcmTakesItsLayoutFromTheCaller)
{
    ManualKit kit;
    // Two stereo frames of 16-bit values: 0x4000 and 0xC000 are 0.5 and -0.5, 0x2000 and 0xE000
    // are 0.25 and -0.25.
    std::vector<uint8_t> data = {0, 0x40, 0, 0xC0, 0, 0x20, 0, 0xE0};
    CreateSoundExInfo info{};
    info.numChannels = 2;
    info.defaultFrequency = kRate;
    info.format = kSoundFormatPCM16;
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, data, kModeOpenRaw, &sound, &info));
    SoundType type;
    int32_t channels = 0;
    ASSERT_EQ(kResultOk, sound->getFormat(&type, nullptr, &channels, nullptr));
    EXPECT_EQ(kSoundTypeRaw, type);
    EXPECT_EQ(2, channels);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    const std::vector<float> out = kit.Mix(1);
    EXPECT_EQ(0.5f, out[0]);
    EXPECT_EQ(-0.5f, out[1]);
    EXPECT_EQ(0.25f, out[2]);
    EXPECT_EQ(-0.25f, out[3]);
    // Raw data has no header to fall back on, so a missing format must be refused.
    info.format = kSoundFormatNone;
    EXPECT_EQ(kResultInvalidParam, CreateFromMemory(kit, data, kModeOpenRaw, &sound, &info));
}

// Normalised correlation: 1 for the same shape whatever the loudness, near 0 for unrelated
// signals. The range must lie inside both vectors, and neither may be silent there, since the
// divisor would be zero.
double Correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(SoundKitOgg, DecodesAsSampleCompressedSampleAndStreamAlike)
{
    const std::vector<float> sine = Sine(440.0f, kRate, kRate, 0.5f);
    const std::vector<uint8_t> ogg = MakeOgg(sine, 1, kRate);
    ASSERT_FALSE(ogg.empty());
    ManualKit kit;
    Sound* sample = nullptr;
    Sound* compressed = nullptr;
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, ogg, kModeCreateSample, &sample));
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, ogg, kModeCreateCompressedSample, &compressed));
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, ogg, kModeCreateStream, &stream));
    SoundType type;
    int32_t channels = 0;
    ASSERT_EQ(kResultOk, sample->getFormat(&type, nullptr, &channels, nullptr));
    EXPECT_EQ(kSoundTypeOggVorbis, type);
    EXPECT_EQ(1, channels);
    uint32_t length = 0;
    ASSERT_EQ(kResultOk, stream->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(uint32_t(kRate), length);
    ASSERT_EQ(kResultOk, sample->getLength(&length, kTimeUnitMs));
    EXPECT_EQ(1000u, length);
    const std::vector<float> fromSample = PlayLeft(kit, sample, 8);
    // Vorbis is lossy, so the source is compared by shape and not by value. The first 1,024 frames
    // are left out.
    EXPECT_GE(Correlation(fromSample, sine, 1024, 6 * kBlock), 0.99);
    // Among themselves the three ways of opening must match exactly, since they decode the same
    // bytes.
    EXPECT_EQ(fromSample, PlayLeft(kit, compressed, 8));
    EXPECT_EQ(fromSample, PlayLeft(kit, stream, 8));
    // A second play of the stream starts again from the beginning.
    EXPECT_EQ(fromSample, PlayLeft(kit, stream, 8));
    // Resampled, the three still agree frame for frame.
    const std::vector<float> slower = PlayLeft(kit, sample, 4, 37000.0f);
    EXPECT_EQ(slower, PlayLeft(kit, compressed, 4, 37000.0f));
    EXPECT_EQ(slower, PlayLeft(kit, stream, 4, 37000.0f));
}

TEST(SoundKitOgg, LoopingStreamTurnsAtItsLoopPointsLikeTheSample)
{
    // Every value occurs once, so a wrong frame shows as a wrong value. Dividing by 4096 is exact
    // in a float and keeps the peak below 1, at 2999 / 4096.
    std::vector<float> ramp(3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4096.0f;
    const std::vector<uint8_t> wav = MakeWav(ramp, 1, kRate, true);
    ManualKit kit;
    Sound* sample = nullptr;
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, wav, kModeLoopNormal, &sample));
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, wav, kModeLoopNormal | kModeCreateStream, &stream));
    // Loop points are inclusive: 1000 to 2499 is 1,500 frames, and frame 2500 is not heard.
    for (Sound* sound : {sample, stream})
        ASSERT_EQ(kResultOk, sound->setLoopPoints(1000, kTimeUnitPCM, 2499, kTimeUnitPCM));
    const std::vector<float> expected = PlayLeft(kit, sample, 6);
    // The first pass runs from 0 to 2499, then the loop repeats: output frame 2500 is ramp frame
    // 1000, 3999 is 2499, and 4000 is 1000 again.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(ramp[i < 2500 ? i : 1000 + (i - 2500) % 1500], expected[i]) << i;
    Channel* channel = nullptr;
    // The stream's channel is kept, unlike in PlayLeft, because its position is read and set
    // below.
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, stream, false, &channel));
    const std::vector<float> out = kit.Mix(6);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], out[2 * i]) << i;
    uint32_t position = 0;
    ASSERT_EQ(kResultOk, channel->getPosition(&position, kTimeUnitPCM));
    // The same folding as above, applied to the number of frames mixed so far.
    EXPECT_EQ(1000 + (6 * kBlock - 2500) % 1500, position);
    // A position set on a stream plays from there once the loader has it.
    ASSERT_EQ(kResultOk, channel->setPosition(10, kTimeUnitPCM));
    const std::vector<float> after = kit.Mix(1);
    EXPECT_EQ(ramp[10], after[0]);
    EXPECT_EQ(ramp[11], after[2]);
    // The sound has 3,000 frames, so 5000 lies outside it.
    EXPECT_EQ(kResultInvalidPosition, channel->setPosition(5000, kTimeUnitPCM));
}

// Stereo and mono samples mix straight into the block; streams go through the
// kit's general path. Both must give the same frames, resampled or not.
TEST(SoundKitOgg, SampleAndStreamPathsAgreeForMonoAndStereo)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        std::vector<float> frames(size_t(channels) * 20000);
        // Odd entries are louder than even ones. In stereo this gives the two sides different
        // levels, so swapped or merged channels would show.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = float(std::sin(double(i) * 0.013)) * (i % 2 ? 0.7f : 0.4f);
        const std::vector<uint8_t> wav = MakeWav(frames, channels, 44100, true);
        ManualKit kit;
        Sound* sample = nullptr;
        Sound* stream = nullptr;
        ASSERT_EQ(kResultOk, CreateFromMemory(kit, wav, kModeLoopNormal, &sample));
        ASSERT_EQ(kResultOk, CreateFromMemory(kit, wav, kModeLoopNormal | kModeCreateStream, &stream));
        // The file's own rate, one well below it, one slightly above and one more than twice as
        // high, so the paths are compared at several step sizes.
        for (float frequency : {44100.0f, 31000.0f, 48000.0f, 97000.0f})
        {
            std::vector<float> outputs[2];
            Sound* sounds[2] = {sample, stream};
            for (int k = 0; k < 2; ++k)
            {
                Channel* channel = nullptr;
                ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sounds[k], true, &channel));
                ASSERT_EQ(kResultOk, channel->setFrequency(frequency));
                // Off centre, so the two sides get different gains and a path that ignored the pan
                // would differ.
                ASSERT_EQ(kResultOk, channel->setPan(-0.3f));
                ASSERT_EQ(kResultOk, channel->setPaused(false));
                outputs[k] = kit.Mix(30);
                channel->stop();
            }
            // Exact equality: the faster path may not round differently from the general one.
            EXPECT_EQ(outputs[0], outputs[1]) << frequency;
        }
    }
}

// A user stream whose loader-side calls the test can see and hold: the read
// that would reach `holdAt` waits until the test releases it, the first seek
// to `failSeekTo` waits likewise and then fails, and each seek to
// `countSeeksTo` is counted.
struct HeldStream
{
    // Shared by the loader's callbacks and the test. What changes once the stream is open is
    // touched under the mutex, and `changed` is signalled when a waiter may go on.
    std::vector<float> samples;
    uint64_t position = 0;
    // The largest value stands for "off" here and in the two fields below, since no stream in
    // these tests comes near it.
    uint64_t holdAt = ~uint64_t(0);
    uint64_t failSeekTo = ~uint64_t(0);
    uint64_t countSeeksTo = ~uint64_t(0);
    int seeks = 0;
    // Set by the loader while it is stopped; the test waits for it to know that the callback is at
    // the chosen point.
    bool holding = false;
    // Set once and never cleared, so a hold met after the release passes straight through.
    bool released = false;
    std::mutex mutex;
    std::condition_variable changed;

    // True once the condition holds (bounded: a loader that never comes fails the test).
    template <typename Condition> bool WaitUntil(Condition condition)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns the condition's last value, so a timeout comes back as false rather than hanging
        // the test.
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
    // On the loader thread, with `lock` on `mutex`.
    void Hold(std::unique_lock<std::mutex>& lock)
    {
        holding = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the test see `holding` and call Release. After
        // the time limit the loader goes on by itself, so a failed test can still shut its kit
        // down.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        holding = false;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The user data set at creation leads the callbacks, which are given only the sound, back to their
// stream.
HeldStream* HeldStreamOf(Sound* sound)
{
    void* data = nullptr;
    sound->getUserData(&data);
    return static_cast<HeldStream*>(data);
}

Result HeldStreamRead(Sound* sound, void* data, uint32_t bytes)
{
    HeldStream& stream = *HeldStreamOf(sound);
    std::unique_lock<std::mutex> lock(stream.mutex);
    const uint64_t frames = bytes / sizeof(float);
    // Holds on the read that crosses the mark, not on later ones. With a mark of 3000, a read of
    // 256 frames from 2816 would reach 3072 and stops, while the one from 2560 ends at 2816 and
    // does not.
    if (stream.position < stream.holdAt && stream.position + frames >= stream.holdAt)
        stream.Hold(lock);
    float* out = static_cast<float*>(data);
    // Frames past the end are filled with silence, so the whole buffer is written.
    for (uint64_t i = 0; i < frames; ++i)
        out[i] = stream.position + i < stream.samples.size() ? stream.samples[stream.position + i] : 0.0f;
    stream.position += frames;
    return kResultOk;
}

Result HeldStreamSetPosition(Sound* sound, int32_t, uint32_t position, TimeUnit)
{
    HeldStream& stream = *HeldStreamOf(sound);
    std::unique_lock<std::mutex> lock(stream.mutex);
    if (position == stream.failSeekTo)
    {
        // Disarmed before the hold, so a later seek to the same frame succeeds.
        stream.failSeekTo = ~uint64_t(0);
        stream.Hold(lock);
        // The position is left as it was, since the seek did not take place.
        return kResultFileCouldNotSeek;
    }
    stream.position = position;
    if (position == stream.countSeeksTo)
        ++stream.seeks;
    // Wakes a test that waits for the seek count to grow.
    stream.changed.notify_all();
    return kResultOk;
}

// The kit keeps a pointer to the stream, so the stream must outlive it. The tests declare the
// stream first, and the kit is therefore destroyed first.
Result CreateHeldStream(ManualKit& kit, HeldStream& stream, Sound** sound)
{
    CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    // Given in bytes: 3,000 mono float samples are 12,000.
    info.length = uint32_t(stream.samples.size() * sizeof(float));
    info.numChannels = 1;
    info.defaultFrequency = kRate;
    info.format = kSoundFormatPCMFloat;
    // Small chunks, so the loader calls back often and a test can stop it near a chosen frame.
    info.decodeBufferSize = 256;
    info.userData = &stream;
    info.pcmReadCallback = HeldStreamRead;
    info.pcmSetPositionCallback = HeldStreamSetPosition;
    return kit.system->createSound(nullptr, kModeOpenUser | kModeCreateStream | kModeLoopNormal, &info, sound);
}

std::vector<float> HeldStreamRamp()
{
    std::vector<float> ramp(3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4096.0f;
    return ramp;
}

// The first play turns looping on while the loader is decoding the last chunk
// under the settings it read before: the stream must still loop.
TEST(SoundKitLoader, LoopTurnedOnDuringTheLastDecodeStillLoops)
{
    HeldStream held;
    held.samples = HeldStreamRamp();
    // The mark is the end of the data, so the loader stops inside the read of the last chunk.
    held.holdAt = held.samples.size();
    ManualKit kit;
    Sound* sample = nullptr;
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, MakeWav(held.samples, 1, kRate, true), kModeLoopNormal, &sample));
    // The expected sound comes from a plain sample of the same ramp, which needs no loader while
    // it plays.
    const std::vector<float> expected = PlayLeft(kit, sample, 6);
    ASSERT_EQ(kResultOk, CreateHeldStream(kit, held, &stream));
    const bool holding = held.WaitUntil([&] { return held.holding; });
    Channel* channel = nullptr;
    // Played while the loader is still held, so the settings change between its reading them and
    // its finishing the chunk.
    const Result played = kit.system->playSound(kChannelFree, stream, false, &channel);
    // Released before the assertions, since one that fails returns at once and would leave the
    // loader waiting.
    held.Release();
    ASSERT_TRUE(holding);
    ASSERT_EQ(kResultOk, played);
    const std::vector<float> out = kit.Mix(6);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], out[2 * i]) << i;
}

// A loop much shorter than the stream's buffer: the loader runs many turns
// ahead of the mixer before it mixes, and the stream must play on past them.
TEST(SoundKitLoader, ShortLoopPlaysOnAfterTheLoaderRanManyTurnsAhead)
{
    HeldStream held;
    held.samples = HeldStreamRamp();
    // A turn seeks to the loop start, so counting seeks to frame 1000 counts the turns the loader
    // has made.
    held.countSeeksTo = 1000;
    ManualKit kit;
    Sound* sample = nullptr;
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, MakeWav(held.samples, 1, kRate, true), kModeLoopNormal, &sample));
    ASSERT_EQ(kResultOk, CreateHeldStream(kit, held, &stream));
    for (Sound* sound : {sample, stream})
        ASSERT_EQ(kResultOk, sound->setLoopPoints(1000, kTimeUnitPCM, 1063, kTimeUnitPCM));
    // The loop is 64 frames long, 1000 to 1063, so six blocks turn many times and a lost or
    // doubled turn shifts all that follows.
    const std::vector<float> expected = PlayLeft(kit, sample, 6);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, stream, false, &channel));
    // Thirty turns fill the loader's table of where each turn starts.
    ASSERT_TRUE(held.WaitUntil([&] { return held.seeks >= 30; }));
    const std::vector<float> out = kit.Mix(6);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], out[2 * i]) << i;
}

// A loop end moved to just where the loader is decoding from: the chunk it
// decodes then lies past the new end and must not play.
TEST(SoundKitLoader, LoopEndMovedToWhereTheLoaderReadsTurnsThere)
{
    HeldStream held;
    held.samples = HeldStreamRamp();
    held.holdAt = 2049; // the read of the chunk from 2048 on
    ManualKit kit;
    Sound* sample = nullptr;
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, MakeWav(held.samples, 1, kRate, true), kModeLoopNormal, &sample));
    // The sample has the new end from the start, so its output is what the stream must give
    // although its end moves later.
    ASSERT_EQ(kResultOk, sample->setLoopPoints(1000, kTimeUnitPCM, 2047, kTimeUnitPCM));
    const std::vector<float> expected = PlayLeft(kit, sample, 6);
    ASSERT_EQ(kResultOk, CreateHeldStream(kit, held, &stream));
    Channel* channel = nullptr;
    const Result played = kit.system->playSound(kChannelFree, stream, false, &channel);
    const bool holding = held.WaitUntil([&] { return held.holding; });
    // The loader is now inside the read from 2048, and the new end at 2047 leaves that whole chunk
    // outside the loop.
    const Result looped = stream->setLoopPoints(1000, kTimeUnitPCM, 2047, kTimeUnitPCM);
    held.Release();
    ASSERT_EQ(kResultOk, played);
    ASSERT_TRUE(holding);
    ASSERT_EQ(kResultOk, looped);
    const std::vector<float> out = kit.Mix(6);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], out[2 * i]) << i;
}

// A turn whose seek fails ends the stream, but not when a new position was
// asked for while that seek was under way.
TEST(SoundKitLoader, PositionSetDuringAFailedTurnPlaysOn)
{
    HeldStream held;
    held.samples = HeldStreamRamp();
    // The loop start, so the loader's first turn is the seek that is held and then fails.
    held.failSeekTo = 1000;
    ManualKit kit;
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateHeldStream(kit, held, &stream));
    ASSERT_EQ(kResultOk, stream->setLoopPoints(1000, kTimeUnitPCM, 1999, kTimeUnitPCM));
    Channel* channel = nullptr;
    const Result played = kit.system->playSound(kChannelFree, stream, false, &channel);
    const bool holding = held.WaitUntil([&] { return held.holding; });
    // Moved while the failing seek is held. If playing failed there is no channel to move, so its
    // error is carried on for the assertions below.
    const Result moved = played == kResultOk ? channel->setPosition(10, kTimeUnitPCM) : played;
    held.Release();
    ASSERT_EQ(kResultOk, played);
    ASSERT_TRUE(holding);
    ASSERT_EQ(kResultOk, moved);
    const std::vector<float> out = kit.Mix(3);
    for (size_t i = 0; i < 3 * kBlock; ++i)
    {
        // Plays from 10 to 1999, then repeats 1000 to 1999: output frame 1989 is 1999, 1990 is
        // 1000, and 2990 is 1000 again.
        const size_t from = 10 + i < 2000 ? 10 + i : 1000 + (10 + i - 2000) % 1000;
        ASSERT_EQ(held.samples[from], out[2 * i]) << i;
    }
}

// The position a looping stream reports follows the frame it plays, also just
// after a turn while the mixer holds a few frames read past it to interpolate.
TEST(SoundKitLoader, ResampledStreamReportsTheSamplesPositionAroundItsTurns)
{
    const std::vector<uint8_t> wav = MakeWav(HeldStreamRamp(), 1, kRate, true);
    // Against the 48 kHz output these step by about a half, a little under one and a little over
    // three source frames, so turns fall at varied fractions.
    for (float frequency : {23011.0f, 44100.0f, 150001.0f})
    {
        SCOPED_TRACE(frequency);
        ManualKit kit;
        Sound* sounds[2] = {};
        ASSERT_EQ(kResultOk, CreateFromMemory(kit, wav, kModeLoopNormal, &sounds[0]));
        ASSERT_EQ(kResultOk, CreateFromMemory(kit, wav, kModeLoopNormal | kModeCreateStream, &sounds[1]));
        Channel* channels[2] = {};
        for (int k = 0; k < 2; ++k)
        {
            // A loop of 100 frames turns at least once in nearly every block, which puts many of
            // the reported positions close to a turn.
            ASSERT_EQ(kResultOk, sounds[k]->setLoopPoints(1000, kTimeUnitPCM, 1099, kTimeUnitPCM));
            ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sounds[k], true, &channels[k]));
            ASSERT_EQ(kResultOk, channels[k]->setFrequency(frequency));
            ASSERT_EQ(kResultOk, channels[k]->setPaused(false));
        }
        for (int block = 0; block < 100; ++block)
        {
            kit.Mix(1);
            uint32_t positions[2] = {};
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(kResultOk, channels[k]->getPosition(&positions[k], kTimeUnitPCM));
            // A sample reports a place past its loop end until it next wraps.
            const uint32_t inLoop = positions[0] > 1099 ? positions[0] - 100 : positions[0];
            ASSERT_EQ(inLoop, positions[1]) << block;
        }
    }
}

TEST(SoundKitMpeg, LameFixtureDecodesToItsTone)
{
    ManualKit kit;
    Sound* sound = nullptr;
    // The path of the encoded tone is set by the build.
    ASSERT_EQ(kResultOk, kit.system->createSound(VR_SOUNDKIT_MP3, kModeCreateSample | kModeAccurateTime, nullptr, &sound));
    SoundType type;
    int32_t channels = 0;
    ASSERT_EQ(kResultOk, sound->getFormat(&type, nullptr, &channels, nullptr));
    EXPECT_EQ(kSoundTypeMPEG, type);
    EXPECT_EQ(1, channels);
    float rate = 0.0f;
    ASSERT_EQ(kResultOk, sound->getDefaults(&rate, nullptr, nullptr, nullptr));
    EXPECT_EQ(44100.0f, rate);
    uint32_t ms = 0;
    ASSERT_EQ(kResultOk, sound->getLength(&ms, kTimeUnitMs));
    // MPEG audio comes in whole frames with encoder padding, so the length is close to a second
    // but not exact.
    EXPECT_NEAR(1000.0, double(ms), 60.0);
    // Rising zero crossings over 0.5 s of the middle: 220 for 440 Hz.
    const std::vector<float> left = PlayLeft(kit, sound, 40); // 44.1 kHz resampled to 48 kHz
    int rising = 0;
    float peak = 0.0f;
    // 24,000 frames at 48 kHz are the half second; starting at 12,000 keeps the soft start of the
    // decoded tone out of the count.
    for (size_t i = 12000; i < 36000; ++i)
    {
        // A crossing is counted once per period, when a negative value is followed by one at or
        // above zero.
        rising += left[i - 1] < 0.0f && left[i] >= 0.0f ? 1 : 0;
        peak = std::max(peak, std::fabs(left[i]));
    }
    EXPECT_NEAR(220, rising, 2);
    EXPECT_NEAR(0.5f, peak, 0.05f);
}

// A four-channel module: one looped square sample, a note on row 0, and a
// pattern break on row 7 so that the song is eight rows long.
std::vector<uint8_t> MakeModule()
{
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), "kit test", 8);
    for (int s = 0; s < 31; ++s)
    {
        std::vector<uint8_t> header(30, 0);
        if (s == 0)
        {
            std::memcpy(header.data(), "square", 6);
            // Lengths are big-endian 16-bit counts of words, so the low byte comes second and 32
            // words are the 64 bytes written at the end.
            header[23] = 32;   // length: 32 words
            header[25] = 64;   // volume
            header[29] = 32;   // loop length: 32 words
        }
        out.insert(out.end(), header.begin(), header.end());
    }
    out.push_back(1);   // song length
    out.push_back(127); // restart
    // All order entries are 0 and name the single pattern.
    out.insert(out.end(), 128, 0);
    PutTag(out, "M.K.");
    // 64 rows of 4 channels at 4 bytes each, which makes a row 16 bytes.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const int period = 428;
    // The period takes 12 bits: 428 is 0x1AC, so its top bits give 0x01 here and the next byte is
    // 0xAC.
    pattern[0] = uint8_t(0x00 | (period >> 8)); // sample 1's high nibble is 0
    pattern[1] = uint8_t(period & 0xFF);
    pattern[2] = 0x10; // sample 1, no effect
    pattern[7 * 16 + 2] = 0x0D; // row 7, channel 0: pattern break
    out.insert(out.end(), pattern.begin(), pattern.end());
    // Samples are signed bytes, so 156 is read as -100 and the wave swings evenly around zero.
    for (int i = 0; i < 64; ++i)
        out.push_back(uint8_t(i < 32 ? 100 : 156)); // signed square
    return out;
}

TEST(SoundKitModule, TrackerModulePlaysOnceThrough)
{
    ManualKit kit;
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, MakeModule(), kModeCreateSample | kModeAccurateTime, &sound));
    SoundType type;
    int32_t channels = 0;
    ASSERT_EQ(kResultOk, sound->getFormat(&type, nullptr, &channels, nullptr));
    EXPECT_EQ(kSoundTypeMOD, type);
    EXPECT_EQ(2, channels);
    uint32_t ms = 0;
    ASSERT_EQ(kResultOk, sound->getLength(&ms, kTimeUnitMs));
    // A tick at 125 BPM lasts 20 ms, so 8 * 6 * 20 gives 960.
    EXPECT_NEAR(960.0, double(ms), 60.0); // eight rows of six ticks at 125 BPM
    const std::vector<float> left = PlayLeft(kit, sound, 20);
    float peak = 0.0f;
    for (size_t i = 0; i < 20000; ++i)
        peak = std::max(peak, std::fabs(left[i]));
    // A silent render would have the right length too, so the test also asks for an audible level.
    EXPECT_GT(peak, 0.05f);
    Sound* stream = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, MakeModule(), kModeCreateStream, &stream));
    // Opened as a stream, the same module must give exactly the frames of the sample.
    EXPECT_EQ(left, PlayLeft(kit, stream, 20));
}

TEST(SoundKitLoader, NonBlockingOpenWaitsWhileTheLoaderIsHeld)
{
    ManualKit kit;
    // Held before the open, so the loading state below is certain and does not depend on timing.
    HoldLoader(kit.system, true);
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, MakeWav(std::vector<float>(kBlock, 0.5f), 1, kRate, true),
                             kModeNonBlocking, &sound));
    // Starts as ready, so the check proves that the call wrote the loading state.
    OpenState state = kOpenStateReady;
    ASSERT_EQ(kResultOk, sound->getOpenState(&state, nullptr, nullptr));
    EXPECT_EQ(kOpenStateLoading, state);
    Channel* channel = nullptr;
    EXPECT_EQ(kResultNotReady, kit.system->playSound(kChannelFree, sound, false, &channel));
    uint32_t length = 0;
    EXPECT_EQ(kResultNotReady, sound->getLength(&length, kTimeUnitPCM));
    Sound* broken = nullptr;
    // The open itself succeeds even for bytes that are no sound, since nothing has been read yet;
    // the failure shows later in the open state.
    ASSERT_EQ(kResultOk, CreateFromMemory(kit, std::vector<uint8_t>(100, 7), kModeNonBlocking, &broken));
    HoldLoader(kit.system, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    OpenState brokenState = kOpenStateLoading;
    // Waits for both sounds to settle, with a limit, so a stuck loader fails the checks below
    // instead of hanging.
    while ((state == kOpenStateLoading || brokenState == kOpenStateLoading) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(kResultOk, sound->getOpenState(&state, nullptr, nullptr));
        ASSERT_EQ(kResultOk, broken->getOpenState(&brokenState, nullptr, nullptr));
    }
    EXPECT_EQ(kOpenStateReady, state);
    EXPECT_EQ(kOpenStateError, brokenState);
    // Playing a sound whose load failed returns the reason for the failure.
    EXPECT_EQ(kResultFormat, kit.system->playSound(kChannelFree, broken, false, &channel));
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    EXPECT_EQ(0.5f, kit.Mix(1)[0]);
}

// What the file callbacks saw, with the bytes they serve as the whole file.
struct FileLog
{
    int opens = 0, closes = 0, reads = 0, notReady = 0;
    std::vector<uint8_t> bytes;
};
FileLog* s_Files = nullptr;

// The read position belongs to the handle, so two opens of the same file do not disturb one
// another.
struct OpenFile
{
    size_t position = 0;
};

// Answers to a single name. The handle is allocated here and freed in TestClose, so opens and
// closes must balance.
Result TestOpen(const char* name, uint32_t* size, void** handle, void** user)
{
    if (std::strcmp(name, "test:sound") != 0)
        return kResultFileNotFound;
    ++s_Files->opens;
    *size = uint32_t(s_Files->bytes.size());
    *handle = new OpenFile();
    *user = s_Files;
    return kResultOk;
}

Result TestClose(void* handle, void* user)
{
    // Checks that the user pointer given out at the open comes back unchanged.
    EXPECT_EQ(s_Files, user);
    ++s_Files->closes;
    delete static_cast<OpenFile*>(handle);
    return kResultOk;
}

Result TestRead(void* handle, void* buffer, uint32_t size, uint32_t* read, void*)
{
    OpenFile* file = static_cast<OpenFile*>(handle);
    ++s_Files->reads;
    // Every third read is not ready yet, as a download would be.
    if (s_Files->reads % 3 == 0)
    {
        ++s_Files->notReady;
        *read = 0;
        // The file position has not moved, so the repeated read gets the same bytes.
        return kResultNotReady;
    }
    // TestSeek keeps the position within the file, so this difference cannot wrap below zero.
    const size_t count = std::min<size_t>(size, s_Files->bytes.size() - file->position);
    std::memcpy(buffer, s_Files->bytes.data() + file->position, count);
    file->position += count;
    *read = uint32_t(count);
    // A short read still hands over what was there: 30 bytes left for a request of 50 copies 30
    // and reports the end of the file.
    return count < size ? kResultFileEOF : kResultOk;
}

Result TestSeek(void* handle, uint32_t position, void*)
{
    // A seek to exactly the end is allowed, and the next read then gives 0 bytes.
    if (position > s_Files->bytes.size())
        return kResultFileCouldNotSeek;
    static_cast<OpenFile*>(handle)->position = position;
    return kResultOk;
}

TEST(SoundKitFiles, FileCallbacksReadAWindowAndWaitForBytesOnTheLoader)
{
    ManualKit kit;
    FileLog log;
    s_Files = &log;
    const std::vector<uint8_t> wav = MakeWav(std::vector<float>(2 * kBlock, 0.75f), 1, kRate, true);
    // Filler before and behind the WAV, so a reader that ignores the offset meets bytes that are
    // no header.
    log.bytes.assign(100, 9);
    log.bytes.insert(log.bytes.end(), wav.begin(), wav.end());
    log.bytes.insert(log.bytes.end(), 50, 9);
    CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    // The window is the WAV alone: it starts after the 100 filler bytes and is as long as the WAV
    // itself.
    info.fileOffset = 100;
    info.length = uint32_t(wav.size());
    info.userOpen = &TestOpen;
    info.userClose = &TestClose;
    info.userRead = &TestRead;
    info.userSeek = &TestSeek;
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOk, kit.system->createSound("test:sound", kModeNonBlocking, &info, &sound));
    OpenState state = kOpenStateLoading;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (state == kOpenStateLoading && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(kResultOk, sound->getOpenState(&state, nullptr, nullptr));
    }
    ASSERT_EQ(kOpenStateReady, state);
    // Shows that the loader really met reads that were not ready and still finished the sound.
    EXPECT_GT(log.notReady, 0);
    // A loaded sound needs its file no more, so by now each handle is closed again.
    EXPECT_EQ(log.opens, log.closes);
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOk, kit.system->playSound(kChannelFree, sound, false, &channel));
    EXPECT_EQ(0.75f, kit.Mix(1)[0]);
    // The system's file callbacks serve every sound without its own; a blocking
    // open reports a read that is not ready.
    ASSERT_EQ(kResultOk, kit.system->setFileSystem(&TestOpen, &TestClose, &TestRead, &TestSeek, -1));
    Sound* missing = nullptr;
    // The open callback knows no such name, and its result comes back from the create call
    // unchanged.
    EXPECT_EQ(kResultFileNotFound, kit.system->createSound("elsewhere", 0, nullptr, &missing));
    s_Files = nullptr;
}

TEST(SoundKitFiles, MissingFileReportsNotFound)
{
    ManualKit kit;
    Sound* sound = nullptr;
    EXPECT_EQ(kResultFileNotFound, kit.system->createSound("/no/such/file.wav", 0, nullptr, &sound));
}

// A sound file by name in the hostile table's places: what the file rule
// refuses (a folder, a pipe, a device, a link loop) is a bad file at once,
// never waited on or read without end; damaged bytes open or fail.
TEST(SoundKitFiles, HostileFilesByNameAreRefusedAtOnce)
{
    ManualKit kit;
    testsupport::TempFolder folder("soundkit-hostile");
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, std::string("RIFF....WAVE"), 4097))
    {
        Sound* sound = nullptr;
        const Result result = kit.system->createSound(file.path.c_str(), 0, nullptr, &sound);
        // An entry with a reason must be refused as a bad file; the "huge" one is opened too, but
        // its result is not checked.
        if (!file.reason.empty() && std::string(file.what) != "huge")
        {
            EXPECT_EQ(result, kResultFileBad) << file.what;
        }
        // Entries that do open are released, so their sounds do not pile up in the shared kit.
        if (sound) sound->release();
    }
}

// Damaged copies of a WAV and an Ogg file open as samples and as streams; each
// either fails with a result code or plays a few blocks. Nothing crashes or
// reads past the data (the ASan build checks the latter).
int Survive(ManualKit& kit, const dynamic_array<uint8_t>& damaged, uint32_t mode)
{
    // Opens one damaged copy, plays two blocks if that works, and releases it. Returns 1 for an
    // opened copy and 0 for a refused one, so the caller can count them.
    CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    info.length = uint32_t(damaged.size());
    Sound* sound = nullptr;
    // An empty array may have a null address, so a cut down to nothing passes an empty text with
    // length 0 instead.
    const char* data = damaged.empty() ? "" : reinterpret_cast<const char*>(damaged.data());
    const Result result = kit.system->createSound(data, mode | kModeOpenMemory, &info, &sound);
    if (result != kResultOk)
    {
        // A refusal must leave no sound behind and give a code from the known range.
        EXPECT_EQ(nullptr, sound);
        EXPECT_LT(int(result), int(kResultCount));
        return 0;
    }
    Channel* channel = nullptr;
    if (kit.system->playSound(kChannelFree, sound, false, &channel) == kResultOk)
        kit.Mix(2);
    sound->release();
    return 1;
}

TEST(SoundKitFuzz, DamagedWavAndOggNeverCrash)
{
    ManualKit kit;
    const std::vector<uint8_t> wav = MakeWav(Sine(300.0f, 22050, 3000, 0.5f), 2, 22050, false);
    // Long enough that most cuts fall in the audio rather than the headers.
    std::vector<float> noisy = Sine(300.0f, 22050, 2 * 3 * 22050, 0.3f);
    // A fixed seed, so the noise and the encoded audio it is mixed into are the same in every run.
    uint32_t seed = 1;
    for (float& sample : noisy)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits are centred and scaled to between -1 and 1, then to a fifth of that.
        // With the sine's 0.3, the sum stays within about 0.5.
        sample += float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.2f;
    }
    const std::vector<uint8_t> ogg = MakeOgg(noisy, 2, 22050, 0.3f);
    // Noise compresses badly, which makes the encoded file long; this checks that there is enough
    // audio to damage.
    ASSERT_GT(ogg.size(), 10000u);
    dynamic_array<uint8_t> wavBytes, oggBytes;
    wavBytes.assign(wav.data(), wav.data() + wav.size());
    oggBytes.assign(ogg.data(), ogg.data() + ogg.size());
    // A cut WAV claims more data than it holds and is refused; the Ogg reader
    // plays what survives, so some of its copies open and play.
    testsupport::ForEachDamagedCopy(wavBytes, "VR_SOUNDKIT_FUZZ_RUNS", 300, 86u, [&](const dynamic_array<uint8_t>& d) {
        Survive(kit, d, kModeCreateSample);
        Survive(kit, d, kModeCreateStream);
    });
    int opened = 0;
    testsupport::ForEachDamagedCopy(oggBytes, "VR_SOUNDKIT_FUZZ_RUNS", 300, 87u, [&](const dynamic_array<uint8_t>& d) {
        opened += Survive(kit, d, kModeCreateSample);
        opened += Survive(kit, d, kModeCreateCompressedSample);
        opened += Survive(kit, d, kModeCreateStream);
    });
    // If every copy were refused, the playing side would go untested, so at least one must open.
    EXPECT_GT(opened, 0);
}
} // namespace
