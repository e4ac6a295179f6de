#pragma once

// The one interface through which engine code outside the audio module reaches
// it (GetAudioInterface; null before the module starts and after it stops).
// Operations that need the audio manager answer the neutral value without one.

#include <cstdint>

class AudioClip;
class AudioDownloadStream;
class AudioCustomFilter;
class ScriptBehaviour;
namespace SoundKit
{
class DSP;
}

class IAudio
{
public:
    virtual void SetListenerPause(bool paused) = 0;
    virtual void SetPlayerPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    // The video players' after-frame pass; none exist in this player.
    virtual void VideoAfterFrame() = 0;
    // At quit: every video's sound stops now, before its player is destroyed.
    virtual void StopVideoAudio() = 0;
    // A clip that plays from a download; takes the stream, which is freed on failure.
    virtual AudioClip* CreateStreamedAudioClip(AudioDownloadStream* stream, const char* url, bool isStreaming,
        bool isCompressed, int32_t audioType) = 0;
    virtual bool IsSupportedAudioFileType(const char* path) = 0;
    // Script audio filters (OnAudioFilterRead): the filter's unit, made when
    // missing; a new filter for a component; its end; its unit or null; the
    // unit's bypass.
    virtual SoundKit::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(ScriptBehaviour* behaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual SoundKit::DSP* GetFilterDSP(AudioCustomFilter* filter) = 0;
    virtual int32_t SetDSPBypass(SoundKit::DSP* dsp, bool bypass) = 0;
    virtual void AwakeAudioManager(int awakeMode) = 0;
    virtual bool SetOutputDevice(const void* identifier) = 0;
    virtual void StoreDeviceIdentifier(const void* identifier) = 0;
    virtual int32_t GetNumOutputDrivers() = 0;
    virtual bool IsAudioDisabled() = 0;

protected:
    ~IAudio() = default;
};
