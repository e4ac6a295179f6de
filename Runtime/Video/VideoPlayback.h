#pragma once

// One opened video as the player component sees it: transport, facts, the
// per-frame hand-over of the current picture into a texture, and the routing
// of decoded sound into audio sources. The engine back end decodes WebM
// itself; a native back end leaves decoding to the platform. The base owns
// the table of audio-track targets and the writer into each target's ring.

#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

struct VideoAudioChannel;
class AudioSource;
class Texture;

// The container family of a path or URL; it decides the back end.
enum VideoMediaFormat : int32_t
{
    kVideoMediaPlatform = 0, // platform formats, or a remote URL of another extension
    kVideoMediaOgg = 3,      // Ogg Theora: no back end here
    kVideoMediaWebM = 4,     // WebM/VP8 and the player's streamed-resource files
    kVideoMediaLocalOther = 6
};

// ".mp4?x=1" keeps "mp4"; a local path (or "file://") of an unknown
// extension is 6, a remote URL of one 0.
VideoMediaFormat ClassifyVideoPath(const char* path);
// One or more ASCII letters followed by "://".
bool IsVideoURL(const char* path);

class VideoPlayback
{
public:
    typedef void (*Callback)(void* user);

    // One entry per audio track index; new entries are all zero.
    struct AudioTrackTarget
    {
        int32_t source = 0; // instance ID of the target AudioSource, resolved on each use
        VideoAudioChannel* provider = nullptr;
        uint16_t channelCount = 0;
        uint8_t enabled = 0;
    };

    VideoPlayback();
    // Frees the table only: back ends release the providers first.
    virtual ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool CanSeek() = 0;
    virtual double GetCurrentTime() = 0;
    virtual void SeekToTime(double time, Callback callback, void* user) = 0;
    virtual void SeekToFrame(int64_t frame, Callback callback, void* user) = 0;
    virtual bool CanStep() = 0;
    virtual void StepForward() = 0;
    virtual bool GetLoop() = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual float GetFrameRate() = 0;
    virtual float GetDuration() = 0;
    virtual uint64_t GetFrameCount() = 0;
    virtual int32_t GetPixelFormat() = 0;
    // 0 usable; 2 no media could be opened; 8 the decode shader is missing.
    virtual int32_t GetStatus() = 0;
    virtual bool IsReady() = 0;
    virtual bool UpdateTexture(Texture* texture, int64_t* frameIndex) = 0;
    virtual bool UpdateTextureAtTime(Texture* texture, int64_t* frameIndex, double time) = 0;
    virtual bool CanPresentWithoutSkipping() { return true; }
    virtual bool UpdateTextureNoSkip(Texture* texture, int64_t* frameIndex) { return UpdateTexture(texture, frameIndex); }
    virtual float GetPlaybackRate() = 0;
    virtual void SetPlaybackRate(float rate) = 0;
    virtual uint16_t GetAudioTrackCount() = 0;
    virtual core::string GetAudioLanguageCode(uint16_t track) = 0;
    virtual int32_t GetAudioChannelCount(uint16_t track) = 0;
    virtual bool SupportsDirectAudio() = 0;
    virtual float GetDirectAudioVolume(uint16_t track) = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    // Frees the providers that the audio side let go of (main thread, once a frame).
    virtual void PurgeDetachedAudioProviders();
    virtual bool CanDestroyNow() { return true; }
    virtual void RequestDestroyWhenPrepared() {}
    virtual void UpdateAudioTrack(uint16_t) {}
    // A seek that leaves the presentation clock alone (the memory output's
    // catch-up); the engine back end keeps its clock, others simply seek.
    virtual void SeekToTimeKeepingClock(double time, Callback callback, void* user) { SeekToTime(time, callback, user); }

    // Grows the table to exactly track + 1 entries, then UpdateAudioTrack.
    void SetAudioTrackTarget(uint16_t track, bool enabled, AudioSource* source);
    bool HasAudioTrackSource(uint16_t track) const;
    bool IsAudioTrackEnabled(uint16_t track) const;
    // Channels or rate 0: nothing, true. A source that refuses leaves no provider.
    bool CreateAudioSampleProvider(uint16_t track, uint16_t channels, uint32_t sampleRate);
    // Interleaved float frames into the track's ring; what does not fit is
    // dropped with a warning. False for a bad track or a missing or detached provider.
    bool WriteAudioSamples(uint16_t track, const float* samples, uint32_t frameCount);
    uint32_t GetAudioFreeFrames(uint16_t track) const;
    void ReleaseAudioSampleProviders();
    const dynamic_array<AudioTrackTarget>& GetAudioTrackTargets() const { return m_AudioTracks; }

private:
    dynamic_array<AudioTrackTarget> m_AudioTracks;
};

// Writes n samples of whole frames of `channels` into the ring without
// overwriting unread ones, passing over a tail too small for a frame; answers
// the samples copied.
uint32_t WriteVideoAudioRing(VideoAudioChannel& provider, const float* samples, uint32_t n, uint32_t channels);
