// AudioController: the interface sounds, numbered clips played on a pool of
// sources that grows to the most sounds that overlap, and the menu music,
// swapped behind a mixer snapshot cross-fade. The music volume and its on/off
// state live in one stored float preference.
#pragma once

#include "scripts/engine/EngineAnimator.h"

namespace Kavrim
{
inline constexpr const char* kMusicVolumePreference = "MusicVolume";
inline constexpr float kDefaultFadeTime = 0.3f;

struct PooledAudioSource : VororEngine::ScriptBehaviour
{
    VororEngine::AudioSource* source;
    bool busy;
    float remaining;

    bool get_IsBusy() { return busy; }
    bool Play(VororEngine::AudioClip* clip);
    void Update();
};

struct AudioController : VororEngine::ScriptBehaviour
{
    PooledAudioSource* itemPrefab;
    float fadeTime;
    VororEngine::AudioSource* musicSource;
    VororEngine::AudioMixerSnapshot* musicOutSnapshot;
    VororEngine::AudioMixerSnapshot* musicInSnapshot;
    ScriptRuntime::ListObject* pool; // List<PooledAudioSource>
    ScriptRuntime::Array* clips;     // AudioClip[]
    bool isFading;
    ScriptRuntime::Object* fadeRoutine; // the running swap, stopped by the next one

    static ScriptRuntime::String* VolumeKey;

    void Construct();
    void SetMusicVolume(float volume);
    static void SetVolumeOn();
    static void SetVolumeOff();
    static bool IsVolumeOn();
    static float GetStoredVolume();
    void TransitionToMusicIn(float seconds);
    void TransitionToMusicOut(float seconds);
    void PlayMusic(VororEngine::AudioClip* clip);
    void StopMusic();
    // Fades the music out over fadeTime and stops it there, keeping its clip.
    void FadeOutMusic();
    void PlayClip(VororEngine::AudioClip* clip);
    void PlaySound(int32_t number);
    PooledAudioSource* GetFreeSource();
};

// The app's audio controller, found once and kept in `cached`; null in an app
// without one (it then plays no sounds and no music).
AudioController* FindAudioController(AudioController*& cached);

void DefineAudioController(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
