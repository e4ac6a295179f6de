// The audio module's interface object and its start and stop: the engine's
// audio slot and three player-loop fields (the fixed-step update, the frame
// update and the video after-frame pass).
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
// Fields of the player loop this module fills.
enum : int
{
    // Indices into the `fields` array of the player loop's callbacks. Start and stop both go
    // through these names, so each slot that is filled is also emptied.
    kFixedUpdateField = 36,
    kFrameUpdateField = 72,
    kAfterFrameField = 86
};

// Holds no state of its own: calls look up the manager afresh and fall back to doing nothing, or
// to a failure value, while there is none.
class AudioModule final : public IAudio
{
public:
    void SetListenerPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetListenerPause(paused);
    }
    // Kept apart from the listener pause: the manager has a flag for each, and `IsPaused` can be
    // asked to ignore the listener's.
    void SetPlayerPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPlayerPause(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    void Update() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        manager->Update();
        // Fetched after the manager's update, so the pointer is current even if that update
        // replaced it.
        if (SoundManager* sounds = manager->GetSoundManager())
            sounds->Update();
    }
    // The video module keeps no players in this player: nothing to pass over.
    void VideoAfterFrame() override {}
    void StopVideoAudio() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->ForEachSource([](AudioManagedSource& source) { source.StopVideoAudio(); });
    }
    // Takes over `stream` whatever the outcome: on failure it is deleted here, so the caller must
    // not touch it after a null return.
    AudioClip* CreateStreamedAudioClip(AudioDownloadStream* stream, const char* url, bool isStreaming, bool isCompressed,
        int32_t audioType) override
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        if (!clip->InitStream(stream, url, isStreaming, isCompressed, audioType))
        {
            // A failed `InitStream` leaves the stream to this function, so stream and half-built
            // clip are disposed of separately.
            delete stream;
            Object::DestroySingle(clip);
            return nullptr;
        }
        return clip;
    }
    bool IsSupportedAudioFileType(const char* path) override
    {
        // A null path is treated as an empty one. The temporary strings live until the end of the
        // statement, which keeps the `c_str()` pointer valid during the call.
        const int32_t type = AudioTypeFromExtension(GetPathNameExtension(core::string(path ? path : "")).c_str());
        // MPEG is turned down although the extension lookup recognises it.
        return type != SoundKit::kSoundTypeUnknown && type != SoundKit::kSoundTypeMPEG;
    }
    SoundKit::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) override
    {
        return filter ? filter->GetOrCreateDSP() : nullptr;
    }
    // The caller owns the result and gives it back through `DestroyAudioCustomFilter`, which
    // accepts null.
    AudioCustomFilter* CreateAudioCustomFilter(ScriptBehaviour* behaviour) override
    {
        return new AudioCustomFilter(behaviour);
    }
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override { delete filter; }
    // Unlike `GetOrCreateFilterDSP`, a plain query for the DSP.
    SoundKit::DSP* GetFilterDSP(AudioCustomFilter* filter) override { return filter ? filter->GetDSP() : nullptr; }
    int32_t SetDSPBypass(SoundKit::DSP* dsp, bool bypass) override
    {
        // Kit result codes pass through as plain integers; a null DSP reports an invalid
        // parameter.
        return dsp ? int32_t(dsp->setBypass(bypass)) : int32_t(SoundKit::kResultInvalidParam);
    }
    void AwakeAudioManager(int awakeMode) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->Awake(awakeMode);
    }
    bool SetOutputDevice(const void* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && manager->SetOutputDevice(static_cast<const SoundKit::Guid*>(identifier));
    }
    void StoreDeviceIdentifier(const void* identifier) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->StoreDeviceIdentifier(identifier);
    }
    int32_t GetNumOutputDrivers() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetNumOutputDrivers() : 0;
    }
    bool IsAudioDisabled() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        // No manager counts as disabled, so callers need no separate check for it.
        return manager == nullptr || manager->IsAudioDisabled();
    }
};

AudioModule* s_Module = nullptr;

void FixedUpdateStep()
{
    // Only the fixed step depends on playing; the frame update below runs regardless.
    if (IsPlayingThisFrame())
        if (IAudio* audio = GetAudioInterface())
            audio->FixedUpdate();
}

void FrameUpdateStep()
{
    if (IAudio* audio = GetAudioInterface())
        audio->Update();
}

void AfterFrameStep()
{
    GfxDevice* device = GetGfxDevice();
    // The null test must stay ahead of `IsValidState()`, which is called on the device.
    if (IsPlayerUnpaused() && device != nullptr && device->IsValidState())
        if (IAudio* audio = GetAudioInterface())
            audio->VideoAfterFrame();
}
} // namespace

void InitializeAudioModule()
{
    // A repeated start keeps the existing module.
    if (s_Module != nullptr)
        return;
    s_Module = new (kMemAudio, 16, "Runtime/Audio/AudioModule", __LINE__) AudioModule();
    SetAudioInterface(s_Module);
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kFixedUpdateField] = &FixedUpdateStep;
    loop.fields[kFrameUpdateField] = &FrameUpdateStep;
    loop.fields[kAfterFrameField] = &AfterFrameStep;
}

void CleanupAudioModule()
{
    if (s_Module == nullptr)
        return;
    // The loop fields are emptied before the module is destroyed, so the loop holds no step that
    // leads to it.
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kFixedUpdateField] = nullptr;
    loop.fields[kFrameUpdateField] = nullptr;
    loop.fields[kAfterFrameField] = nullptr;
    // Memory came from a labelled placement `new`, so the destructor is called by hand and the
    // block freed under the same label, `kMemAudio`.
    s_Module->~AudioModule();
    FreeMemory(s_Module, kMemAudio);
    s_Module = nullptr;
    SetAudioInterface(nullptr);
}

// Only records the start and stop functions for the audio slot; the module itself is created when
// `InitializeAudioModule` is called.
ModuleClassRegistrar gAudioModule([] { SetModuleCallbacks(kModuleAudio, &InitializeAudioModule, &CleanupAudioModule); });
