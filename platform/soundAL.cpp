// OpenAL output: one streaming source, one buffer per emulated frame, buffers
// recycled through a free list (at most 16 exist).
#include "platform/soundAL.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdio>

#include "shims/AudioDevice/AudioDevice.h"

bool SoundAL::OutputDeviceAvailable()
{
    // Asked once: a device plugged in later is found by the next start.
    static const bool available = audiodevice::OutputAvailable();
    return available;
}

bool SoundAL::Init(int64_t bufferBytes, int rate, int frameRate)
{
    (void)frameRate;
    if (opened) return false;
    if (!audiodevice::Acquire()) {
        // No audio device is not an emulator fault: the frames keep running silently.
        std::fprintf(stderr, "platform/soundAL: no audio output device; sound is off\n");
        return false;
    }
    audiodevice::MakeCurrent();
    alGenSources(1, &source);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    format = AL_FORMAT_STEREO16;
    alGenBuffers(BUFFER_COUNT, buffers);
    sampleRate = rate;
    bytesPerBuffer = bufferBytes;
    buffersHandedOut = 0;
    freeList.clear();
    freeList.reserve(BUFFER_COUNT);
    opened = true;
    // One line either way: sound on, or why it is off.
    const ALCchar* name = alcGetString(audiodevice::Device(), ALC_DEVICE_SPECIFIER);
    std::fprintf(stderr, "platform/soundAL: sound on (%s)\n", name && *name ? name : "the default output");
    return true;
}

void SoundAL::Reclaim(int count)
{
    for (; count > 0; --count) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        if (std::find(freeList.begin(), freeList.end(), name) == freeList.end()) freeList.push_back(name);
    }
}

void SoundAL::QueueBuffer(const int16_t* samples)
{
    if (!opened || !samples) return;
    audiodevice::MakeCurrent();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Reclaim at most two per frame so that one frame's work stays small.
    Reclaim(processed > 2 ? 2 : processed);
    ALuint name;
    if (buffersHandedOut < BUFFER_COUNT) {
        name = buffers[buffersHandedOut++];
    } else if (!freeList.empty()) {
        name = freeList.back();
        freeList.pop_back();
    } else {
        return;  // every buffer is still queued: this frame's sound is dropped
    }
    alBufferData(name, format, samples, static_cast<ALsizei>(bytesPerBuffer), sampleRate);
    alSourceQueueBuffers(source, 1, &name);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // A source that ran dry restarts from the head of its queue, and
        // everything ahead of this frame has been heard already: without this
        // a stall replays old sound.
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        Reclaim(queued - 1);
        alSourcePlay(source);
    }
}

void SoundAL::SetActive(int active)
{
    if (!opened) return;
    audiodevice::MakeCurrent();
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (!active && state == AL_PLAYING) alSourcePause(source);
    if (active && state == AL_PAUSED) alSourcePlay(source);
}

void SoundAL::Shutdown()
{
    if (!opened) return;
    audiodevice::MakeCurrent();
    alSourceStop(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(BUFFER_COUNT, buffers);
    audiodevice::Release();
    buffersHandedOut = 0;
    freeList.clear();
    opened = false;
}
