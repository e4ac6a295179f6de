#pragma once

// The audio module's global manager (manager table slot 3): the project's
// audio settings, the sound kit's system with its fixed group graph and the
// "MasterDSP" that counts mixed frames, the registries of sources, listeners,
// mixers and scheduled starts, the pause state and the paused DSP time, device
// changes, reinitialisation and the configuration notification.

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/NativeAudioEffect.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "shims/SoundKit/SoundKit.h"

class SoundManager;
class SoundChannel;
class AudioMixer;

// What the manager asks of an audio source it keeps in its registries (the
// audio source class implements it); `m_RegistryLink` and `m_ScheduleLink` are
// the source's own links.
class AudioManagedSource
{
public:
    AudioListNode<AudioManagedSource> m_RegistryLink{ this };
    AudioListNode<AudioManagedSource> m_ScheduleLink{ this };
    // Requested start, seconds: > 0 absolute on the DSP clock without paused
    // time, < 0 a delay from the next update, 0 at once.
    double m_ScheduledTime = 0;
    bool m_HasScheduledStart = false;

    virtual SoundChannel* GetMainChannel() = 0;
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void UpdatePauseState() {}
    virtual void Update3D() {}
    virtual void ReleaseKitObjects() {}
    // Stops the sound of every video playing through the source.
    virtual void StopVideoAudio() {}
    virtual void AwakeAfterReinitialize() {}
    virtual void UpdateSpatializerActivity(bool force) { (void)force; }
    // The mixer's output was connected: a source playing into one of its groups routes again.
    virtual void RerouteIfOutputMixer(AudioMixer& mixer) { (void)mixer; }

protected:
    ~AudioManagedSource() = default;
};

// A listener or a mixer as the manager's lists see it.
class AudioManagedListener
{
public:
    AudioListNode<AudioManagedListener> m_Link{ this };
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void ReleaseKitObjects() {}
    virtual void ReattachFilters() {}

protected:
    ~AudioManagedListener() = default;
};

class AudioManagedMixer
{
public:
    AudioListNode<AudioManagedMixer> m_Link{ this };
    // 0: scaled delta time, else the real frame time.
    virtual int32_t GetUpdateMode() const { return 0; }
    virtual void Update(float deltaTime) { (void)deltaTime; }
    virtual void ReleaseKitObjects() {}

protected:
    ~AudioManagedMixer() = default;
};

class AudioManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
public:
    AudioManager(MemLabel label, ObjectCreationMode mode);
    ~AudioManager() override;

    void Reset() override;
    void CheckConsistency() override;
    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    SoundKit::System* GetKitSystem() const { return m_KitSystem; }
    SoundKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    SoundKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    SoundKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    SoundKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    SoundKit::ChannelGroup* GetMasterChannelGroup() const { return m_ChannelGroup_KitMaster; }
    SoundKit::DSP* GetMasterDSP() const { return m_MasterDSP; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    AudioManagedListener* GetActiveListener();
    uint64_t GetDSPClock() const;
    uint64_t GetPausedDSPTime() const { return m_PausedDSPTime; }
    bool IsPaused(bool ignoreListenerPause) const;
    void SetListenerPause(bool paused);
    void SetPlayerPause(bool paused);

    void AddAudioSource(AudioManagedSource& source);
    void ScheduleSource(AudioManagedSource& source, double time);
    void UnscheduleSource(AudioManagedSource& source);
    void RemoveAudioSource(AudioManagedSource& source);
    void AddListener(AudioManagedListener& listener) { m_Listeners.PushBack(listener.m_Link); }
    void AddMixer(AudioManagedMixer& mixer) { m_Mixers.PushBack(mixer.m_Link); }
    // An awakened mixer is updated from the next frame on, first of all.
    void AddMixerFirst(AudioManagedMixer& mixer) { m_Mixers.PushFront(mixer.m_Link); }
    template<class F>
    void ForEachMixer(F f) { m_Mixers.ForEach(f); }
    template<class F>
    void ForEachSource(F f) { m_Sources.ForEach(f); }
    // The registered native audio effects (refreshed), null and 0 while audio is disabled.
    NativeAudioEffect** GetNativeAudioEffects(int& count) { return RefreshNativeAudioEffects(m_NativeEffects, m_DisableAudio, count); }

    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    NativeAudioEffect* FindSpatializerPlugin();
    int32_t GetNumOutputDrivers();
    bool SetOutputDevice(const SoundKit::Guid* identifier);
    void StoreDeviceIdentifier(const void* identifier);

    void Update();
    void FixedUpdate();
    bool InitKit();
    void CloseKit();
    void ReinitializeAudio();

    const core::string& GetLastErrorString() const { return m_LastErrorString; }
    int32_t GetLastErrorCode() const { return m_LastErrorCode; }
    void SetLastError(int32_t code);

    // The output InitKit asks for before its own choice (tests use the manual
    // output to step the DSP clock); auto-detect by default.
    static void SetOutputOverride(SoundKit::OutputType output);
    // The script notification; by default the scripts' AudioSettings handler.
    typedef void (*ConfigurationChangedHook)(bool deviceWasChanged);
    static void SetConfigurationChangedHook(ConfigurationChangedHook hook);
    // Native listeners of configuration changes, invoked before the script notification.
    static CallbackArray<>& GetConfigurationCallbacks();
    // Called with each new kit system before it is initialised (the tests' call log).
    typedef void (*SystemCreatedHook)(SoundKit::System* system);
    static void SetSystemCreatedHook(SystemCreatedHook hook);

    // Settings, in stored order.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    // The configuration the kit was last initialised with.
    struct ActiveConfiguration
    {
        int32_t speakerMode = 2;
        int32_t sampleRate = 0;
        int32_t dspBufferSize = 0;
        int32_t virtualVoiceCount = 512;
        int32_t realVoiceCount = 32;
        bool virtualizeEffects = false;
    };
    const ActiveConfiguration& GetActiveConfiguration() const { return m_Active; }
    int32_t GetActiveSpeakerMode() const { return m_ActiveSpeakerModeUsed; }

    static void DispatchConfigurationChangedFor(AudioManager& manager) { manager.DispatchConfigurationChanged(); }

private:
    bool InitOutput();
    void RerouteSFXReverb();
    void UpdatePauseState();
    void ProcessScheduledSources();
    void DispatchConfigurationChanged();
    bool CheckKitResult(int32_t result, const char* context);
    static SoundKit::Result SystemCallback(SoundKit::System* system, SoundKit::SystemCallbackType type, void* data1,
        void* data2);

    SoundKit::System* m_KitSystem = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_KitMaster = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    SoundKit::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    SoundKit::DSP* m_MasterDSP = nullptr;
    NativeAudioEffect* m_MasterEffect = nullptr;
    float m_ListenerVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_PlayerPause = false;
    uint64_t m_PausedDSPTime = 0;
    uint64_t m_PauseStartDSPTime = 0;
    ActiveConfiguration m_Active;
    int32_t m_ActiveSpeakerModeUsed = 2;
    uint32_t m_DriverCaps = 0;
    int32_t m_DriverSpeakerMode = 2;
    uint32_t m_DefaultDSPBufferLength = 0;
    core::string m_LastErrorString;
    int32_t m_LastErrorCode = 0;
    SoundKit::Guid m_OutputDevice{};
    uint8_t m_StoredDeviceIdentifier[16] = {};
    // Written by the kit's system callback, read by the main thread's update.
    std::atomic<bool> m_ConfigurationChanged{ false };
    std::atomic<bool> m_DeviceWasChanged{ false };
    std::atomic<bool> m_ResetRequested{ false };
    int32_t m_NotificationDepth = 0;
    AudioList<AudioManagedSource> m_Sources;
    AudioList<AudioManagedSource> m_Scheduled;
    AudioList<AudioManagedListener> m_Listeners;
    AudioList<AudioManagedMixer> m_Mixers;
    SoundManager* m_SoundManager = nullptr;
    NativeAudioEffectArray m_NativeEffects;
};

// The manager in table slot 3, or null.
AudioManager* GetAudioManagerPtr();
