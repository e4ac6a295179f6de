// The audio-track table of a playback and the writer into each track's ring;
// the classification of a path into a media format.
#include "Runtime/Video/VideoPlayback.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kFile[] = "Runtime/Video/VideoPlayback";

// The table stores an instance ID, not a pointer, so callers resolve it on each use and must be
// ready for null. ID 0 means no target and skips the lookup.
AudioSource* ResolveSource(int32_t instanceID)
{
    return instanceID == 0 ? nullptr : dynamic_object_cast<AudioSource>(Object::IDToPointer(instanceID));
}

bool IsDetached(const VideoAudioChannel& provider)
{
    return provider.source == nullptr;
}

// A provider the audio side no longer holds: its ring, its unit and the record.
void FreeDetachedProvider(VideoAudioChannel* provider)
{
    // The DSP unit goes first, while ring and record still exist. The record goes last, because
    // the ring's pointer and owned flag are read from it.
    ReleaseVideoAudioDSP(*provider);
    if (provider->ring.owned && provider->ring.data)
        FreeMemory(provider->ring.data, kMemAudio);
    provider->~VideoAudioChannel();
    FreeMemory(provider, kMemVideo);
}

// The first `length` characters of a (stopping at its end) against all of b, a folded to lower case.
bool EqualsNoCase(const char* a, size_t length, const char* b)
{
    // Only a is folded, so b must be given in lower case. If a ends early, its terminating zero
    // differs from b's character and stops the loop before anything beyond is read.
    if (std::strlen(b) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (ToLower(a[i]) != b[i])
            return false;
    return true;
}
} // namespace

bool IsVideoURL(const char* path)
{
    size_t i = 0;
    while ((path[i] >= 'a' && path[i] <= 'z') || (path[i] >= 'A' && path[i] <= 'Z'))
        ++i;
    return i > 0 && std::strncmp(path + i, "://", 3) == 0;
}

VideoMediaFormat ClassifyVideoPath(const char* path)
{
    if (path == nullptr)
        return kVideoMediaLocalOther;
    // The extension is searched in the last path component, so the dot in "dir.v2/clip" is not
    // taken for one.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot ? dot + 1 : name + std::strlen(name);
    size_t length = std::strlen(extension);
    if (const char* query = std::strrchr(extension, '?'))
        length = size_t(query - extension);
    static const struct
    {
        const char* name;
        VideoMediaFormat format;
    } kExtensions[] = { { "mov", kVideoMediaPlatform }, { "dv", kVideoMediaPlatform }, { "mp4", kVideoMediaPlatform },
        { "m4v", kVideoMediaPlatform }, { "mpg", kVideoMediaPlatform }, { "mpeg", kVideoMediaPlatform }, { "ogv", kVideoMediaOgg },
        { "vp8", kVideoMediaWebM }, { "webm", kVideoMediaWebM }, { "resource", kVideoMediaWebM } };
    if (dot != nullptr)
        for (const auto& e : kExtensions)
            if (EqualsNoCase(extension, length, e.name))
                return e.format;
    if (!IsVideoURL(path) || EqualsNoCase(path, 7, "file://"))
        return kVideoMediaLocalOther;
    return kVideoMediaPlatform;
}

VideoPlayback::VideoPlayback() : m_AudioTracks(kMemVideo) {}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::PurgeDetachedAudioProviders()
{
    // Clearing the pointer keeps ReleaseAudioSampleProviders from freeing the same record again;
    // WriteAudioSamples then answers false for this track.
    for (AudioTrackTarget& t : m_AudioTracks)
        if (t.provider != nullptr && IsDetached(*t.provider))
        {
            FreeDetachedProvider(t.provider);
            t.provider = nullptr;
        }
}

void VideoPlayback::SetAudioTrackTarget(uint16_t track, bool enabled, AudioSource* source)
{
    m_AudioTracks.resize_initialized(size_t(track) + 1, AudioTrackTarget(), true);
    m_AudioTracks[track].source = source ? source->GetInstanceID() : 0;
    m_AudioTracks[track].enabled = enabled ? 1 : 0;
    // The hook runs last, so an override finds the new source and flag in the table.
    UpdateAudioTrack(track);
}

bool VideoPlayback::HasAudioTrackSource(uint16_t track) const
{
    return track < m_AudioTracks.size() && ResolveSource(m_AudioTracks[track].source) != nullptr;
}

bool VideoPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_AudioTracks.size() && m_AudioTracks[track].enabled != 0;
}

bool VideoPlayback::CreateAudioSampleProvider(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0 || track >= m_AudioTracks.size())
        return true;
    AudioTrackTarget& t = m_AudioTracks[track];
    // The result is true on every path and does not tell whether a provider exists. The count is
    // stored even when no source resolves, which does no harm because its users test the provider
    // first.
    t.channelCount = channels;
    if (AudioSource* source = ResolveSource(t.source))
        t.provider = source->CreateVideoAudioChannel(channels, sampleRate);
    return true;
}

uint32_t WriteVideoAudioRing(VideoAudioChannel& provider, const float* samples, uint32_t n, uint32_t channels)
{
    VideoAudioRingBuffer& ring = provider.ring;
    if (ring.data == nullptr || ring.capacity == 0 || channels == 0)
        return 0;
    const uint32_t frame = channels * 4u;
    const uint32_t bytes = n * 4u;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(samples);
    uint32_t copied = 0;
    // Two turns at most: up to the end of the storage, then from its start.
    for (int turn = 0; turn < 2 && copied < bytes; ++turn)
    {
        // The acquire load keeps the copy below from moving ahead of it, so bytes are overwritten
        // after the reader has passed them. That needs the reader to advance its counter with at
        // least release order.
        const uint32_t write = ring.writePosition.load(std::memory_order_relaxed);
        const uint32_t read = ring.readPosition.load(std::memory_order_acquire);
        // Both counters run on without being reduced to the capacity. The mask gives the place in
        // the storage and needs a power-of-two capacity; write - read gives the unread bytes, even
        // after the counters wrap at 32 bits.
        const uint32_t offset = write & (ring.capacity - 1u);
        const uint32_t room = ring.capacity - (write - read);
        const uint32_t span = std::min({ ring.capacity - offset, room, bytes - copied });
        // Six channels make a frame of 24 bytes. At offset 1008 of 1024 the span is 16 and whole
        // is 0, so the counter passes over 16 bytes and the second turn writes at offset 0.
        const uint32_t whole = span / frame * frame;
        if (whole > 0)
            std::memcpy(ring.data + offset, from + copied, whole);
        copied += whole;
        if (copied == bytes)
        {
            // The counter moves after the copy, so a reader that sees the new value finds the
            // samples in place.
            ring.writePosition.fetch_add(whole, std::memory_order_seq_cst);
            break;
        }
        // The rest of the span cannot hold a frame (the tail before the wrap,
        // or a full ring): the counter passes over it, nothing is written there.
        ring.writePosition.fetch_add(turn == 0 ? span : (whole > 0 ? whole : span), std::memory_order_seq_cst);
        // A span of 0 means a full ring: the write gives up here and does not wait for the reader.
        if (span == 0)
            break;
    }
    return copied / 4u;
}

bool VideoPlayback::WriteAudioSamples(uint16_t track, const float* samples, uint32_t frameCount)
{
    if (track >= m_AudioTracks.size())
        return false;
    AudioTrackTarget& t = m_AudioTracks[track];
    if (t.provider == nullptr || IsDetached(*t.provider))
        return false;
    const uint32_t n = frameCount * t.channelCount;
    // Also catches a channel count of zero, which would otherwise reach the division below.
    if (n == 0)
        return true;
    // Overflow still answers true. With 2048 stereo samples and 2000 written, (2048 - 2000) / 2 =
    // 24 frames are reported as discarded.
    const uint32_t written = WriteVideoAudioRing(*t.provider, samples, n, t.channelCount);
    if (written < n)
        DebugLogMessage(FormatString("VideoPlayback audio buffer overflow.  %u sample frames discarded.", (n - written) / t.channelCount).c_str(), 0,
            kFile, __LINE__, kLogModeWarning);
    return true;
}

uint32_t VideoPlayback::GetAudioFreeFrames(uint16_t track) const
{
    if (track >= m_AudioTracks.size())
        return 0;
    const AudioTrackTarget& t = m_AudioTracks[track];
    if (t.provider == nullptr || IsDetached(*t.provider) || t.channelCount == 0)
        return 0;
    const VideoAudioRingBuffer& ring = t.provider->ring;
    // Bytes passed over at the tail count as used until the reader moves beyond them. With 4096
    // bytes of capacity, 1024 used and stereo, 3072 / 8 = 384 frames are free.
    const uint32_t used = ring.writePosition.load() - ring.readPosition.load();
    return (ring.capacity - used) / (uint32_t(t.channelCount) * 4u);
}

void VideoPlayback::ReleaseAudioSampleProviders()
{
    for (AudioTrackTarget& t : m_AudioTracks)
    {
        if (t.provider == nullptr)
            continue;
        // A source that no longer resolves cannot destroy its channel, so its provider is freed
        // here just like a detached one.
        AudioSource* source = ResolveSource(t.source);
        if (source != nullptr && !IsDetached(*t.provider))
            source->DestroyVideoAudioChannel(t.provider);
        else
            FreeDetachedProvider(t.provider);
        t.provider = nullptr;
    }
}
