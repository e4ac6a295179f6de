// The audio end of a video's sound: a ring the video side fills, drained by a
// "Video Audio" kit unit played on a channel of its own that the source steers
// like any other.
#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioKitReport.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kFile[] = "Runtime/Audio/AudioSourceVideo";
// The largest interleaved channel count and rate a video sound may ask for.
constexpr int32_t kMaxVideoChannels = 32;
// At both limits the ring's bound is 32 * 768000 * 8 = 196608000 bytes, so a capacity always fits
// in 32 bits.
constexpr uint32_t kMaxVideoRate = 768000;

// Gives the largest power of two below channels * rate * 8, which is at least one second of float
// samples. Stereo at 48000 Hz has a limit of 767999 and gets 524288 bytes, about 1.4 seconds. It
// must be a power of two because Read masks positions with capacity - 1.
uint32_t RingCapacity(int32_t channels, uint32_t rate)
{
    const uint64_t limit = uint64_t(channels) * uint64_t(rate) * 8u - 1u;
    uint32_t capacity = 1;
    while (uint64_t(capacity) * 2u <= limit)
        capacity *= 2u;
    return capacity;
}

SoundKit::Result VideoAudioRead(SoundKit::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr)
        return SoundKit::kResultOk;
    ReportKitResult(kFile, __LINE__, "dsp->getUserData((void**)&data)", state->instance->getUserData(&userData));
    ReadVideoAudioBlock(static_cast<VideoAudioChannel*>(userData), out, length, outChannels);
    return SoundKit::kResultOk;
}
} // namespace

// Fills the whole block whatever happens: ring samples first, then silence for the rest. A null
// record or a channel count other than the ring's gives pure silence, since frames of another
// width cannot be copied across. Returns the samples that came from the ring.
uint32_t ReadVideoAudioBlock(VideoAudioChannel* record, float* out, uint32_t frames, int32_t outChannels)
{
    const uint32_t samples = frames * uint32_t(std::max(outChannels, 0));
    uint32_t done = 0;
    if (record != nullptr && record->channelCount == outChannels)
        done = record->ring.Read(out, samples, record->channelCount);
    std::fill(out + done, out + samples, 0.0f);
    return done;
}

// Positions are running byte counts that are masked only to index the storage, so written - read
// stays right when the 32-bit counters wrap. Returns samples, not bytes or frames.
uint32_t VideoAudioRingBuffer::Read(float* out, uint32_t samples, int32_t channels)
{
    if (data == nullptr || capacity == 0 || channels <= 0)
        return 0;
    const uint32_t frameBytes = uint32_t(channels) * 4u;
    uint32_t read = readPosition.load(std::memory_order_relaxed);
    const uint32_t written = writePosition.load(std::memory_order_acquire);
    // Whole frames only, so that a frame is never split between two reads.
    const uint32_t wanted = samples / uint32_t(channels) * frameBytes;
    uint8_t* to = reinterpret_cast<uint8_t*>(out);
    uint32_t copied = 0;
    // The writer never splits a frame over the end of the storage: it passes
    // over a tail too short for one, and the reader passes over it too. At most:
    // a tail, a run to the end, a tail, a run from the start.
    for (int step = 0; step < 4 && copied < wanted; ++step)
    {
        const uint32_t available = std::min(written - read, capacity);
        const uint32_t offset = read & (capacity - 1u);
        const uint32_t tail = capacity - offset;
        // Six channels at 48000 Hz make 24-byte frames in a ring of 2097152 bytes, which leaves 8
        // bytes at the end. At offset 2097144 the reader steps over those 8, but only once the
        // writer has counted them as written. Mono and stereo frames divide the capacity and never
        // get here.
        if (tail < frameBytes)
        {
            if (available < tail)
                break;
            read += tail;
            continue;
        }
        const uint32_t run = std::min({ tail, available, wanted - copied }) / frameBytes * frameBytes;
        if (run == 0)
            break;
        std::memcpy(to + copied, data + offset, run);
        copied += run;
        read += run;
    }
    // Stored after the copies and with release order, so that a thread acquiring this position
    // sees space as free only when its bytes have been taken out.
    readPosition.store(read, std::memory_order_release);
    return copied / 4u;
}

// Stores the unit in the record only once it plays; on failure it is released here and the record
// holds nothing of the kit's. The unit's user data is the record itself, so the record must stay
// at its address until ReleaseVideoAudioDSP.
bool CreateVideoAudioDSP(VideoAudioChannel& record, AudioSource& source)
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundKit::System* system = manager ? manager->GetKitSystem() : nullptr;
    if (system == nullptr)
        return false;
    SoundKit::DSPDescription description{};
    std::strncpy(description.name, "Video Audio", sizeof(description.name) - 1);
    description.channels = record.channelCount;
    description.read = &VideoAudioRead;
    description.userData = &record;
    SoundKit::DSP* dsp = nullptr;
    ReportKitResult(kFile, __LINE__, "system->createDSP(&dspDesc, &customdsp)", system->createDSP(&description, &dsp));
    if (dsp == nullptr)
        return false;
    SoundKit::Channel* kitChannel = nullptr;
    // Started paused, so that mode, frequency and source are in place before the first block;
    // UpdatePauseState lets it run at the end.
    ReportKitResult(kFile, __LINE__, "system->playDSP(FMOD_CHANNEL_FREE, customdsp, true, &customchannel)",
        system->playDSP(SoundKit::kChannelFree, dsp, true, &kitChannel));
    if (kitChannel == nullptr)
    {
        dsp->release();
        return false;
    }
    ReportKitResult(kFile, __LINE__, "customchannel->setMode(mode)",
        kitChannel->setMode(SoundKit::kModeLoopNormal | SoundKit::kMode3D | SoundKit::kModeSoftware));
    ReportKitResult(kFile, __LINE__, "customchannel->setFrequency(sampleRate)", kitChannel->setFrequency(float(record.sampleRate)));
    record.dsp = dsp;
    record.channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* instance = record.channel.Get();
    instance->SetKitChannel(kitChannel);
    instance->m_AudioSource = &source;
    instance->m_Paused = false;
    instance->UpdatePauseState();
    return true;
}

// The channel loses its source before Stop, so nothing done while stopping can reach back to it.
// The unit is released last, when no channel plays it. A record without a channel or unit is
// accepted.
void ReleaseVideoAudioDSP(VideoAudioChannel& record)
{
    if (SoundChannelInstance* instance = record.channel.Get())
    {
        instance->m_AudioSource = nullptr;
        instance->Stop();
    }
    record.channel = SoundChannel();
    if (record.dsp)
        ReportKitResult(kFile, __LINE__, "dsp->release()", record.dsp->release());
    record.dsp = nullptr;
}

// The caller gets a record that it gives back through DestroyVideoAudioChannel. Null means the
// format was refused or the ring or the kit unit could not be made, and then nothing stays
// allocated.
VideoAudioChannel* AudioSource::CreateVideoAudioChannel(int32_t channels, uint32_t sampleRate)
{
    if (channels <= 0 || channels > kMaxVideoChannels || sampleRate == 0 || sampleRate > kMaxVideoRate)
    {
        DebugLogMessage(FormatString("A video's sound of %d channels at %u Hz cannot play through an audio source.", channels,
                            sampleRate)
                            .c_str(),
            0, kFile, __LINE__, kLogModeError, GetInstanceID());
        return nullptr;
    }
    EnsureSetup();
    VideoAudioChannel* record = new (kMemVideo, 16, kFile, __LINE__) VideoAudioChannel();
    record->channelCount = channels;
    record->sampleRate = sampleRate;
    record->source = this;
    record->ring.capacity = RingCapacity(channels, sampleRate);
    record->ring.data = static_cast<uint8_t*>(AllocateMemory(record->ring.capacity, 16, kMemAudio));
    record->ring.owned = true;
    if (record->ring.data == nullptr || !CreateVideoAudioDSP(*record, *this))
    {
        if (record->ring.owned && record->ring.data)
            FreeMemory(record->ring.data, kMemAudio);
        record->~VideoAudioChannel();
        FreeMemory(record, kMemVideo);
        return nullptr;
    }
    // Linked before the filters and parameters are applied, so that those passes over the source
    // can find the new channel.
    m_VideoChannels.PushBack(record->link);
    if (SoundChannelInstance* instance = record->channel.Get())
        instance->setChannelGroup(m_DryGroup);
    ApplyFilters();
    ApplyAllParameters();
    Update3DChannel(record->channel);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioSource(*this);
    return record;
}

// The unit goes first because its read callback uses the ring through the record. CleanupIfIdle
// comes last, when the record is no longer in the list and cannot make the source look busy.
void AudioSource::DestroyVideoAudioChannel(VideoAudioChannel* record)
{
    if (record == nullptr)
        return;
    ReleaseVideoAudioDSP(*record);
    record->link.Unlink();
    if (record->ring.owned && record->ring.data)
        FreeMemory(record->ring.data, kMemAudio);
    record->~VideoAudioChannel();
    FreeMemory(record, kMemVideo);
    CleanupIfIdle(false);
}
