/*
 * Plays decoded sound through OpenAL, with one source per track made at the track's first block.
 * Queue turns float frames into 16-bit samples, puts them in a played or new buffer and queues
 * that on the source. The destructor posts the teardown to the tap queue, behind the sound work
 * already posted there.
 */
#include "shims/MediaFramework/DirectAudioOutput.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "shims/AudioDevice/AudioDevice.h"
#include "shims/MediaFramework/MediaFramework.h"

namespace media
{
DirectAudioOutput::~DirectAudioOutput()
{
    if (!m_Held) return;
    // The work runs after this object is gone, so it carries its own copy of the source names.
    std::vector<uint32_t> sources = m_Sources;
    Dispatch(kQueueTap,
             [sources]
             {
                 audiodevice::MakeCurrent();
                 for (uint32_t source : sources)
                 {
                     if (source == 0) continue;
                     ALuint s = source;
                     // Stopping marks the queued buffers as processed, which lets them be
                     // unqueued; OpenAL refuses to delete a buffer still attached to a source.
                     alSourceStop(s);
                     ALint queued = 0;
                     alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
                     std::vector<ALuint> buffers(size_t(std::max(queued, 0)));
                     if (!buffers.empty()) alSourceUnqueueBuffers(s, ALsizei(buffers.size()), buffers.data());
                     if (!buffers.empty()) alDeleteBuffers(ALsizei(buffers.size()), buffers.data());
                     alDeleteSources(1, &s);
                 }
                 audiodevice::ClearCurrent();
                 audiodevice::Release();
             });
}

void DirectAudioOutput::Queue(uint32_t track, const float* samples, uint32_t frames, uint32_t channels,
                              uint32_t rate, float volume)
{
    if (frames == 0 || rate == 0 || (channels != 1 && channels != 2)) return;
    // Asked once: without a device the output stays silent.
    if (!m_Tried) m_Held = audiodevice::Acquire();
    m_Tried = true;
    if (!m_Held || !audiodevice::MakeCurrent()) return;
    if (track >= m_Sources.size())
    {
        m_Sources.resize(track + 1, 0);
        m_Queued.resize(track + 1, 0);
    }
    ALuint source = m_Sources[track];
    if (source == 0)
    {
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) return;
        m_Sources[track] = source;
    }
    // Buffers the source has played are used again.
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    ALuint buffer = 0;
    if (processed > 0)
        alSourceUnqueueBuffers(source, 1, &buffer);
    else
        alGenBuffers(1, &buffer);
    std::vector<int16_t> pcm(size_t(frames) * channels);
    // Clamped before scaling so that loud samples cannot wrap: 1.5 becomes 32767, 0.5 becomes
    // 16384 and -1.0 becomes -32767.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(std::max(-1.0f, std::min(1.0f, samples[i])) * 32767.0f));
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 ALsizei(pcm.size() * sizeof(int16_t)), ALsizei(rate));
    alSourcef(source, AL_GAIN, volume);
    alSourceQueueBuffers(source, 1, &buffer);
    ++m_Queued[track];
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source that ran dry has stopped, and queueing alone does not start it again.
    if (state != AL_PLAYING) alSourcePlay(source);
}

// The count only grows: played buffers are not taken off it.
uint32_t DirectAudioOutput::QueuedBuffers(uint32_t track) const
{
    return track < m_Queued.size() ? m_Queued[track] : 0;
}
} // namespace media
