#pragma once

// The scene component that plays sound: a clip, or without one the first
// script audio filter of its game object, or the sound of a video. Its
// channels play into a dry group that feeds a wet group carrying the filter
// chain, which feeds its output mixer group or else one of the manager's four
// groups (the dry group goes straight there when effects are bypassed). Playing starts now, after a
// delay or at a DSP time, through the manager's schedule. The per-channel 3D
// work (roll-off, blend, spread, pan, reverb send, Doppler pitch, spatializer
// matrices) is in AudioSourceSpatial.cpp, the video channels in
// AudioSourceVideo.cpp.

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class AudioClip;
class AudioListener;
struct AudioEffectSpatializerData;

// The ring a video's decoded sound arrives through: interleaved float samples,
// written by the video side, read by the kit's mixer thread. Positions count
// bytes since the start and wrap modulo 2^32; the capacity is a power of two.
struct VideoAudioRingBuffer
{
    uint8_t* data = nullptr;
    bool owned = false;
    uint32_t capacity = 0;
    std::atomic<uint32_t> readPosition{ 0 };
    std::atomic<uint32_t> writePosition{ 0 };

    // Copies whole frames only, at most `samples` samples, from the read
    // position on; returns the samples copied and advances the read position
    // by them. Like the writer, it passes over a tail of the storage too short
    // for a frame.
    uint32_t Read(float* out, uint32_t samples, int32_t channels);
};

class AudioSource;

// One video sound played through a source.
struct VideoAudioChannel
{
    AudioListNode<VideoAudioChannel> link{ this };
    SoundChannel channel;
    VideoAudioRingBuffer ring;
    int32_t channelCount = 0;
    uint32_t sampleRate = 0;
    SoundKit::DSP* dsp = nullptr;
    // Null once the source let go of it (the video side still holds it).
    AudioSource* source = nullptr;
};

class AudioSource final : public AudioBehaviour, public AudioManagedSource, public SoundChannelOwner
{
    VR_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
public:
    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2
    };

    AudioSource(MemLabel label, ObjectCreationMode mode);
    ~AudioSource() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Playback.
    void Play(double time = 0.0);
    void Stop();
    bool IsPlaying() const;
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;

    // Parameters; each is stored clamped and pushed to the channels.
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int32_t priority);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetDopplerLevel(float level);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetSpatialize(bool spatialize);
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    void SetRolloffMode(int32_t mode) { m_RolloffMode = mode; }
    void SetPan2D(float pan) { m_Pan2D = pan; }
    void ApplyAllParameters();
    void ApplyFilters();

    // The 3D work (AudioSourceSpatial.cpp).
    void Update() override;
    void FixedUpdate() override;
    void Update3DAll();
    void Update3DChannel(SoundChannel& channel);
    float GetDistanceGain(float distance) const;
    float GetListenerGain() const;
    void RefreshCones();
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    // The kit's 3D roll-off callback: the owning source's own roll-off.
    static float KitRolloffCallback(SoundKit::Channel* channel, float distance);

    // Video sound (AudioSourceVideo.cpp).
    VideoAudioChannel* CreateVideoAudioChannel(int32_t channels, uint32_t sampleRate);
    void DestroyVideoAudioChannel(VideoAudioChannel* record);
    size_t GetVideoAudioChannelCount() const { return m_VideoChannels.Count(); }

    // What the manager and the sound layer ask.
    SoundChannel* GetMainChannel() override { return &m_Channel; }
    void UpdatePauseState() override;
    void Update3D() override { Update3DAll(); }
    // The kit closes: its groups, units and the video channels' units go too.
    void ReleaseKitObjects() override;
    void StopVideoAudio() override;
    void AwakeAfterReinitialize() override;
    void UpdateSpatializerActivity(bool force) override { UpdateSpatializerActive(force); }
    void RerouteIfOutputMixer(AudioMixer& mixer) override;
    void DropChannel(SoundChannelInstance* channel) override;
    void RefreshActiveEffects() override { UpdateSpatializerActive(false); }
    void UpdateSpatializerActive(bool force);
    void ReleaseFMODResources();
    bool IsAllVirtual() const;

    SoundKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    SoundKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    SoundKit::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    bool IsLegacyData() const { return m_LegacyData; }

    // Stored settings, in stored order.
    PPtr<class AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCurve;
    AnimationCurve m_SpatialBlendCurve;
    AnimationCurve m_SpreadCurve;
    AnimationCurve m_ReverbZoneMixCurve;

    // No operation sets these; kept for the pause and group rules.
    bool m_IgnoreListenerPause = false;
    bool m_IgnoreListenerVolume = false;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void EnsureSetup();
    void SetupGroups();
    bool CollectFilterDSPs(bool create, dynamic_array<SoundKit::DSP*>& out);
    bool PlayFilter();
    void CleanupIfIdle(bool ignoreVideo);
    void ShiftScheduledDelays(uint64_t duration);
    void BuildLegacyRolloffCurve(float factor, float minVolume, float maxVolume);
    void ResetCurves(bool withDefaultKeys);
    // The volume for the channels and the dry group's audibility with a spatializer.
    float SpatializerGain(float volume, float& channelVolume);
    void ApplyVolumeToChannels(float volume);
    AudioListener* ActiveListener() const;
    Vector3f WorldPosition() const;

    bool m_OwnPause = true;
    SoundChannel m_Channel;
    SoundKit::DSP* m_PlayingDSP = nullptr;
    SoundKit::ChannelGroup* m_DryGroup = nullptr;
    SoundKit::ChannelGroup* m_WetGroup = nullptr;
    SoundKit::DSP* m_SpatializerDSP = nullptr;
    AudioEffectSpatializerData* m_SpatializerData = nullptr;
    AudioList<VideoAudioChannel> m_VideoChannels;
    bool m_HasScheduledEnd = false;
    uint64_t m_PauseDSPClock = 0;
    uint32_t m_StartPositionPCM = 0;
    int32_t m_UpdateMode = 0;
    Vector3f m_LastPosition{ 0, 0, 0 };
    bool m_LegacyData = false;
};

// The "Video Audio" unit's block: what the ring holds of `frames` frames,
// the rest silence; the samples delivered.
uint32_t ReadVideoAudioBlock(VideoAudioChannel* record, float* out, uint32_t frames, int32_t outChannels);
// The video channel's kit unit and its channel (AudioSourceVideo.cpp).
bool CreateVideoAudioDSP(VideoAudioChannel& record, AudioSource& source);
void ReleaseVideoAudioDSP(VideoAudioChannel& record);

// The reverb send's room level (millibels) of a reverb zone mix value.
int32_t AudioReverbRoomLevel(float mix);
// The Doppler pitch factor of a source; `scale` is the Doppler factor × level.
float AudioDopplerPitch(const Vector3f& position, const Vector3f& velocity, const Vector3f& listenerPosition,
    const Vector3f& listenerVelocity, float blend, float scale);

// The update mode of a source or listener: 1 (fixed step) with a Rigidbody on
// the object or an ancestor, else 2 (frame).
int32_t DecideAudioUpdateMode(const GameObject* gameObject);
// The inverse delta time of the step being run (frame or fixed), 0 without a clock.
float AudioInverseDeltaTime();
