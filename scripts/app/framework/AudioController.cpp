#include "scripts/app/framework/AudioController.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::Object;

Class* s_Controller = nullptr;
Class* s_Pooled = nullptr;
Class* s_FadeIterator = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "AudioController", &s_Controller},
    {kAppAssembly, kAppNamespace, "PooledAudioSource", &s_Pooled},
    {kAppAssembly, kAppNamespace, "AudioController/FadeIterator", &s_FadeIterator},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

void Enter()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::RunClassConstructor(s_Controller);
}

void StaticConstructor() { AudioController::VolumeKey = ScriptRuntime::InternString(kMusicVolumePreference); }

void Require(const void* p)
{
    if (!p) ScriptRuntime::ThrowNullReference();
}

// The music swap: fade out, change the clip, fade in.
struct FadeIterator : ScriptRuntime::IteratorObject
{
    AudioController* owner;
    VororEngine::AudioClip* clip;
    bool stopOnly; // fade out and stop: no clip follows

    bool MoveNext()
    {
        AudioController* c = owner;
        switch (state)
        {
        case 0:
            c->isFading = true;
            c->TransitionToMusicOut(c->fadeTime);
            current = VororEngine::NewWaitForSeconds(c->fadeTime);
            state = 1;
            return true;
        case 1:
            Require(c->musicSource);
            c->musicSource->Stop();
            if (stopOnly) return End(c);
            c->musicSource->set_clip(clip);
            c->musicSource->Play();
            c->TransitionToMusicIn(c->fadeTime);
            current = VororEngine::NewWaitForSeconds(c->fadeTime);
            state = 2;
            return true;
        case 2: return End(c);
        default: return false;
        }
    }

    bool End(AudioController* c)
    {
        c->isFading = false;
        c->fadeRoutine = nullptr;
        state = -1;
        current = nullptr;
        return false;
    }
};
} // namespace

ScriptRuntime::String* AudioController::VolumeKey = nullptr;

namespace
{
// A new swap replaces a running one.
void StartFade(AudioController* c, VororEngine::AudioClip* clip, bool stopOnly)
{
    Enter();
    if (c->isFading && c->fadeRoutine) c->StopCoroutineViaEnumerator(c->fadeRoutine);
    auto* fade = static_cast<FadeIterator*>(ScriptRuntime::NewObject(s_FadeIterator));
    fade->owner = c;
    fade->clip = clip;
    fade->stopOnly = stopOnly;
    c->fadeRoutine = fade;
    c->StartCoroutine(fade);
}
} // namespace

AudioController* FindAudioController(AudioController*& cached)
{
    if (!Alive(cached))
    {
        Enter();
        cached = static_cast<AudioController*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_Controller));
    }
    return Alive(cached) ? cached : nullptr;
}

bool PooledAudioSource::Play(VororEngine::AudioClip* clip)
{
    if (busy) return false;
    busy = true;
    Require(source);
    source->set_clip(clip);
    source->Play();
    remaining = clip ? clip->get_length() : 0;
    return true;
}

void PooledAudioSource::Update()
{
    if (!busy) return;
    remaining -= EngineCall::Time_get_deltaTime();
    if (remaining <= 0)
    {
        busy = false;
        remaining = 0;
    }
}

void AudioController::Construct()
{
    Enter();
    fadeTime = kDefaultFadeTime;
    pool = ScriptRuntime::NewList(s_Pooled);
}

void AudioController::SetMusicVolume(float volume)
{
    Enter();
    VororEngine::PlayerPrefs::SetFloat(VolumeKey, volume);
    Require(musicSource);
    musicSource->set_volume(volume);
}

void AudioController::SetVolumeOn()
{
    Enter();
    VororEngine::PlayerPrefs::SetFloat(VolumeKey, 1.0f);
}

void AudioController::SetVolumeOff()
{
    Enter();
    VororEngine::PlayerPrefs::SetFloat(VolumeKey, 0.0f);
}

bool AudioController::IsVolumeOn() { return GetStoredVolume() > 0; }

float AudioController::GetStoredVolume()
{
    Enter();
    return EngineCall::PlayerPrefs_GetFloat(VolumeKey, 1.0f);
}

void AudioController::TransitionToMusicIn(float seconds)
{
    Require(musicInSnapshot);
    musicInSnapshot->TransitionTo(seconds);
}

void AudioController::TransitionToMusicOut(float seconds)
{
    Require(musicOutSnapshot);
    musicOutSnapshot->TransitionTo(seconds);
}

void AudioController::PlayMusic(VororEngine::AudioClip* clip) { StartFade(this, clip, false); }

// As StopMusic: nothing to fade without a music source playing a clip.
void AudioController::FadeOutMusic()
{
    if (Alive(musicSource) && musicSource->get_clip()) StartFade(this, nullptr, true);
}

void AudioController::StopMusic()
{
    if (Alive(musicSource) && musicSource->get_clip()) musicSource->Stop();
}

void AudioController::PlayClip(VororEngine::AudioClip* clip) { GetFreeSource()->Play(clip); }

void AudioController::PlaySound(int32_t number)
{
    PooledAudioSource* free = GetFreeSource();
    Require(clips);
    if (number >= ScriptRuntime::GetArrayLength(clips)) return;
    auto* clip = static_cast<VororEngine::AudioClip*>(ScriptRuntime::ArrayGetRef(clips, number)); // a negative number raises
    if (!Alive(clip)) return;
    free->Play(clip);
}

PooledAudioSource* AudioController::GetFreeSource()
{
    Enter();
    PooledAudioSource* candidate = nullptr;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(pool); ++i)
        if (auto* s = *static_cast<PooledAudioSource**>(ScriptRuntime::ListElementAddress(pool, i)); !s->busy) candidate = s;
    if (candidate) return candidate;
    Require(itemPrefab);
    auto* made = static_cast<PooledAudioSource*>(ScriptRuntime::CastClass(VororEngine::ObjectApi::Instantiate(itemPrefab), s_Pooled));
    Require(made);
    EngineCall::Transform_SetParent(EngineCall::Component_get_transform(made), EngineCall::Component_get_transform(this), true);
    ScriptRuntime::ListAdd(pool, &made);
    return made;
}

void DefineAudioController(ScriptRuntime::ModuleBuilder& m)
{
    using P = PooledAudioSource;
    m.DefineClass<PooledAudioSource>(kAppNamespace, "PooledAudioSource")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("source", &P::source)
        .Field("busy", &P::busy, ScriptRuntime::kFieldPrivate)
        .Field("remaining", &P::remaining, ScriptRuntime::kFieldPrivate)
        .Method<&P::get_IsBusy>("get_IsBusy")
        .Method<&P::Play>("Play", {"clip"})
        .Method<&P::Update>("Update");
    using A = AudioController;
    Class* controller = m.DefineClass<AudioController>(kAppNamespace, "AudioController")
                            .Parent<VororEngine::ScriptBehaviour>()
                            .ClassConstructor(&StaticConstructor)
                            .Field("itemPrefab", &A::itemPrefab)
                            .Field("fadeTime", &A::fadeTime)
                            .Field("musicSource", &A::musicSource)
                            .Field("musicOutSnapshot", &A::musicOutSnapshot)
                            .Field("musicInSnapshot", &A::musicInSnapshot)
                            .Field("pool", &A::pool, "System.Collections.Generic.List`1[PooledAudioSource]", ScriptRuntime::kFieldNotSerialized)
                            .Field("clips", &A::clips, "VororEngine.AudioClip[]")
                            .Field("isFading", &A::isFading, ScriptRuntime::kFieldPrivate)
                            .Field("fadeRoutine", &A::fadeRoutine, ScriptRuntime::kFieldPrivate)
                            .StaticField("VolumeKey", &A::VolumeKey)
                            .Method<&A::Construct>(".ctor")
                            .Method<&A::SetMusicVolume>("SetMusicVolume", {"volume"})
                            .Method<&A::SetVolumeOn>("SetVolumeOn")
                            .Method<&A::SetVolumeOff>("SetVolumeOff")
                            .Method<&A::IsVolumeOn>("IsVolumeOn")
                            .Method<&A::GetStoredVolume>("GetStoredVolume")
                            .Method<&A::TransitionToMusicIn>("TransitionToMusicIn", {"seconds"})
                            .Method<&A::TransitionToMusicOut>("TransitionToMusicOut", {"seconds"})
                            .Method<&A::PlayMusic>("PlayMusic", {"clip"})
                            .Method<&A::StopMusic>("StopMusic")
                            .Method<&A::FadeOutMusic>("FadeOutMusic")
                            .Method<&A::PlayClip>("PlayClip", {"clip"})
                            .Method<&A::PlaySound>("PlaySound", {"number"})
                            .Method<&A::GetFreeSource>("GetFreeSource")
                            .Get();
    m.DefineClass<FadeIterator>("", "FadeIterator")
        .NestedIn(controller)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &FadeIterator::owner)
        .Field("clip", &FadeIterator::clip)
        .Field("stopOnly", &FadeIterator::stopOnly)
        .Method<&FadeIterator::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
