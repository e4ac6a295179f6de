#include "scripts/engine/EngineAnimator.h"

#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
#define VR_DIRECTOR(name) EngineCall::Experimental_Director_##name

// The class library's string hash: stable within the process, 0 for null.
int32_t StringHash(const ScriptRuntime::String* s)
{
    uint32_t h = 2166136261u;
    for (char16_t c : ScriptRuntime::StringView(s))
        h = (h ^ c) * 16777619u;
    return s == nullptr ? 0 : int32_t(h);
}

bool SameString(const ScriptRuntime::String* a, const ScriptRuntime::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b);
}

void RaiseIfSet(ScriptRuntime::DelegateObject* d)
{
    if (d != nullptr)
        ScriptRuntime::CallDelegate<void>(d);
}
} // namespace

ScriptRuntime::DelegateObject* AudioSettings::OnAudioConfigurationChanged = nullptr;
ScriptRuntime::DelegateObject* LowMemoryEvent::lowMemory = nullptr;

bool AnimatorStateInfo::IsName(ScriptRuntime::String* name) const
{
    const int32_t h = Animator::StringToHash(name);
    return h == m_FullPath || h == m_Name || h == m_Path;
}
bool AnimatorStateInfo::HasTag(ScriptRuntime::String* tag) const { return Animator::StringToHash(tag) == m_Tag; }

bool AnimatorTransitionInfo::IsName(ScriptRuntime::String* name) const
{
    const int32_t h = Animator::StringToHash(name);
    return h == m_Name || h == m_FullPath;
}
bool AnimatorTransitionInfo::IsUserName(ScriptRuntime::String* name) const { return Animator::StringToHash(name) == m_UserName; }

bool AnimatorControllerParameter::Equals(ScriptRuntime::Object* other)
{
    if (other == nullptr || ScriptRuntime::GetObjectClass(other) != ScriptRuntime::GetObjectClass(this))
        return false;
    auto* p = static_cast<AnimatorControllerParameter*>(other);
    return SameString(m_Name, p->m_Name) && m_Type == p->m_Type && m_DefaultFloat == p->m_DefaultFloat && m_DefaultInt == p->m_DefaultInt &&
           m_DefaultBool == p->m_DefaultBool;
}
int32_t AnimatorControllerParameter::GetHashCode() { return StringHash(m_Name); }

void Animator::SetTriggerString(ScriptRuntime::String* name) { EngineCall::Animator_SetTriggerString(this, name); }
void Animator::ResetTriggerString(ScriptRuntime::String* name) { EngineCall::Animator_ResetTriggerString(this, name); }
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layerIndex) { return EngineCall::Animator_GetCurrentAnimatorStateInfo(this, layerIndex); }
void Animator::Play(ScriptRuntime::String* stateName) { Play(StringToHash(stateName), -1, AnimatorControllerPlayable::kNegativeInfinity); }
void Animator::Play(ScriptRuntime::String* stateName, int32_t layer, float normalizedTime) { Play(StringToHash(stateName), layer, normalizedTime); }
void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime) { EngineCall::Animator_Play(this, stateNameHash, layer, normalizedTime); }
void Animator::StopPlayback() { EngineCall::Animator_StopPlayback(this); }
Object* Animator::get_runtimeAnimatorController() { return static_cast<Object*>(EngineCall::Animator_get_runtimeAnimatorController(this)); }
bool Animator::get_hasBoundPlayables() { return EngineCall::Animator_get_hasBoundPlayables(this); }
int32_t Animator::StringToHash(ScriptRuntime::String* name) { return EngineCall::Animator_StringToHash(name); }

float AudioClip::get_length() { return EngineCall::AudioClip_get_length(this); }
void AudioClip::InvokePCMReaderCallback_Internal(ScriptRuntime::Array* data)
{
    if (ScriptRuntime::DelegateObject* d = m_PCMReaderCallback)
        ScriptRuntime::CallDelegate<void>(d, data);
}
void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (ScriptRuntime::DelegateObject* d = m_PCMSetPositionCallback)
        ScriptRuntime::CallDelegate<void>(d, position);
}

float AudioSource::get_volume() { return EngineCall::AudioSource_get_volume(this); }
void AudioSource::set_volume(float value) { EngineCall::AudioSource_set_volume(this, value); }
float AudioSource::get_pitch() { return EngineCall::AudioSource_get_pitch(this); }
void AudioSource::set_pitch(float value) { EngineCall::AudioSource_set_pitch(this, value); }
AudioClip* AudioSource::get_clip() { return static_cast<AudioClip*>(EngineCall::AudioSource_get_clip(this)); }
void AudioSource::set_clip(AudioClip* value) { EngineCall::AudioSource_set_clip(this, value); }
void AudioSource::PlayDelayed(uint64_t delay) { EngineCall::AudioSource_Play(this, delay); }
void AudioSource::Stop() { EngineCall::AudioSource_Stop(this); }

void AudioMixerSnapshot::TransitionTo(float timeToReach) { EngineCall::Audio_AudioMixerSnapshot_TransitionTo(this, timeToReach); }

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (ScriptRuntime::DelegateObject* d = OnAudioConfigurationChanged)
        ScriptRuntime::CallDelegate<void>(d, deviceWasChanged);
}

void LowMemoryEvent::CallLowMemory() { RaiseIfSet(lowMemory); }

// ---- playables -------------------------------------------------------------

bool PlayableHandle::IsValidInternal(PlayableHandle* handle) { return VR_DIRECTOR(PlayableHandle_INTERNAL_CALL_IsValidInternal)(handle); }

bool PlayableHandle::Equals(ScriptRuntime::Object* other) const
{
    if (other == nullptr || ScriptRuntime::GetObjectClass(other) != EngineApiClass("VororEngine.Experimental.Director", "PlayableHandle"))
        return false;
    return CompareVersion(*this, *static_cast<const PlayableHandle*>(ScriptRuntime::Unbox(other)));
}

int32_t PlayableHandle::GetHashCode() const
{
    const uint64_t bits = reinterpret_cast<uintptr_t>(m_Handle);
    return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32)) ^ m_Version;
}

// A null receiver is refused by the runtime's call of an instance method.
PlayableHandle Playable::get_handle() { return m_Handle; }

#define VR_CLIP(name) VR_DIRECTOR(AnimationClipPlayable_INTERNAL_CALL_##name)
Object* AnimationClipPlayable::get_clip() { return static_cast<VororEngine::Object*>(VR_CLIP(GetAnimationClip)(&m_Handle)); }
float AnimationClipPlayable::get_speed() { return VR_CLIP(GetSpeed)(&m_Handle); }
void AnimationClipPlayable::set_speed(float value) { VR_CLIP(SetSpeed)(&m_Handle, value); }
bool AnimationClipPlayable::get_applyFootIK() { return VR_CLIP(GetApplyFootIK)(&m_Handle); }
void AnimationClipPlayable::set_applyFootIK(bool value) { VR_CLIP(SetApplyFootIK)(&m_Handle, value); }
bool AnimationClipPlayable::get_removeStartOffset() { return VR_CLIP(GetRemoveStartOffset)(&m_Handle); }
void AnimationClipPlayable::set_removeStartOffset(bool value) { VR_CLIP(SetRemoveStartOffset)(&m_Handle, value); }
#undef VR_CLIP

#define VR_OFFSET(name) VR_DIRECTOR(AnimationOffsetPlayable_INTERNAL_CALL_##name)
Vector3 AnimationOffsetPlayable::get_position()
{
    Vector3 v{};
    VR_OFFSET(GetPosition)(&m_Handle, &v);
    return v;
}
void AnimationOffsetPlayable::set_position(Vector3 value) { VR_OFFSET(SetPosition)(&m_Handle, &value); }
Quaternion AnimationOffsetPlayable::get_rotation()
{
    Quaternion q{};
    VR_OFFSET(GetRotation)(&m_Handle, &q);
    return q;
}
void AnimationOffsetPlayable::set_rotation(Quaternion value) { VR_OFFSET(SetRotation)(&m_Handle, &value); }
#undef VR_OFFSET

#define VR_CONTROLLER(name) VR_DIRECTOR(AnimatorControllerPlayable_INTERNAL_CALL_##name)
Object* AnimatorControllerPlayable::get_animatorController() { return static_cast<VororEngine::Object*>(VR_CONTROLLER(GetAnimatorControllerInternal)(&m_Handle)); }
float AnimatorControllerPlayable::GetFloat(ScriptRuntime::String* name) { return VR_CONTROLLER(GetFloatString)(&m_Handle, name); }
float AnimatorControllerPlayable::GetFloatID(int32_t id) { return VR_CONTROLLER(GetFloatID)(&m_Handle, id); }
void AnimatorControllerPlayable::SetFloat(ScriptRuntime::String* name, float value) { VR_CONTROLLER(SetFloatString)(&m_Handle, name, value); }
void AnimatorControllerPlayable::SetFloatID(int32_t id, float value) { VR_CONTROLLER(SetFloatID)(&m_Handle, id, value); }
bool AnimatorControllerPlayable::GetBool(ScriptRuntime::String* name) { return VR_CONTROLLER(GetBoolString)(&m_Handle, name); }
bool AnimatorControllerPlayable::GetBoolID(int32_t id) { return VR_CONTROLLER(GetBoolID)(&m_Handle, id); }
void AnimatorControllerPlayable::SetBool(ScriptRuntime::String* name, bool value) { VR_CONTROLLER(SetBoolString)(&m_Handle, name, value); }
void AnimatorControllerPlayable::SetBoolID(int32_t id, bool value) { VR_CONTROLLER(SetBoolID)(&m_Handle, id, value); }
int32_t AnimatorControllerPlayable::GetInteger(ScriptRuntime::String* name) { return VR_CONTROLLER(GetIntegerString)(&m_Handle, name); }
int32_t AnimatorControllerPlayable::GetIntegerID(int32_t id) { return VR_CONTROLLER(GetIntegerID)(&m_Handle, id); }
void AnimatorControllerPlayable::SetInteger(ScriptRuntime::String* name, int32_t value) { VR_CONTROLLER(SetIntegerString)(&m_Handle, name, value); }
void AnimatorControllerPlayable::SetIntegerID(int32_t id, int32_t value) { VR_CONTROLLER(SetIntegerID)(&m_Handle, id, value); }
void AnimatorControllerPlayable::SetTrigger(ScriptRuntime::String* name) { VR_CONTROLLER(SetTriggerString)(&m_Handle, name); }
void AnimatorControllerPlayable::SetTriggerID(int32_t id) { VR_CONTROLLER(SetTriggerID)(&m_Handle, id); }
void AnimatorControllerPlayable::ResetTrigger(ScriptRuntime::String* name) { VR_CONTROLLER(ResetTriggerString)(&m_Handle, name); }
void AnimatorControllerPlayable::ResetTriggerID(int32_t id) { VR_CONTROLLER(ResetTriggerID)(&m_Handle, id); }
bool AnimatorControllerPlayable::IsParameterControlledByCurve(ScriptRuntime::String* name)
{
    return VR_CONTROLLER(IsParameterControlledByCurveString)(&m_Handle, name);
}
bool AnimatorControllerPlayable::IsParameterControlledByCurveID(int32_t id) { return VR_CONTROLLER(IsParameterControlledByCurveID)(&m_Handle, id); }
int32_t AnimatorControllerPlayable::get_layerCount() { return VR_CONTROLLER(GetLayerCountInternal)(&m_Handle); }
ScriptRuntime::String* AnimatorControllerPlayable::GetLayerName(int32_t layerIndex) { return VR_CONTROLLER(GetLayerNameInternal)(&m_Handle, layerIndex); }
int32_t AnimatorControllerPlayable::GetLayerIndex(ScriptRuntime::String* layerName) { return VR_CONTROLLER(GetLayerIndexInternal)(&m_Handle, layerName); }
float AnimatorControllerPlayable::GetLayerWeight(int32_t layerIndex) { return VR_CONTROLLER(GetLayerWeightInternal)(&m_Handle, layerIndex); }
void AnimatorControllerPlayable::SetLayerWeight(int32_t layerIndex, float weight) { VR_CONTROLLER(SetLayerWeightInternal)(&m_Handle, layerIndex, weight); }
AnimatorStateInfo AnimatorControllerPlayable::GetCurrentAnimatorStateInfo(int32_t layerIndex)
{
    return VR_CONTROLLER(GetCurrentAnimatorStateInfoInternal)(&m_Handle, layerIndex);
}
AnimatorStateInfo AnimatorControllerPlayable::GetNextAnimatorStateInfo(int32_t layerIndex)
{
    return VR_CONTROLLER(GetNextAnimatorStateInfoInternal)(&m_Handle, layerIndex);
}
AnimatorTransitionInfo AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layerIndex)
{
    return VR_CONTROLLER(GetAnimatorTransitionInfoInternal)(&m_Handle, layerIndex);
}
ScriptRuntime::Array* AnimatorControllerPlayable::GetCurrentAnimatorClipInfo(int32_t layerIndex)
{
    return VR_CONTROLLER(GetCurrentAnimatorClipInfoInternal)(&m_Handle, layerIndex);
}
ScriptRuntime::Array* AnimatorControllerPlayable::GetNextAnimatorClipInfo(int32_t layerIndex)
{
    return VR_CONTROLLER(GetNextAnimatorClipInfoInternal)(&m_Handle, layerIndex);
}
void AnimatorControllerPlayable::GetCurrentAnimatorClipInfoList(int32_t layerIndex, ScriptRuntime::Object* clips)
{
    if (clips == nullptr)
        ThrowArgumentNull("clips");
    VR_CONTROLLER(GetAnimatorClipInfoInternal)(this, &m_Handle, layerIndex, true, clips);
}
void AnimatorControllerPlayable::GetNextAnimatorClipInfoList(int32_t layerIndex, ScriptRuntime::Object* clips)
{
    if (clips == nullptr)
        ThrowArgumentNull("clips");
    VR_CONTROLLER(GetAnimatorClipInfoInternal)(this, &m_Handle, layerIndex, false, clips);
}
int32_t AnimatorControllerPlayable::GetCurrentAnimatorClipInfoCount(int32_t layerIndex)
{
    return VR_CONTROLLER(GetAnimatorClipInfoCountInternal)(&m_Handle, layerIndex, true);
}
int32_t AnimatorControllerPlayable::GetNextAnimatorClipInfoCount(int32_t layerIndex)
{
    return VR_CONTROLLER(GetAnimatorClipInfoCountInternal)(&m_Handle, layerIndex, false);
}
ScriptRuntime::String* AnimatorControllerPlayable::ResolveHash(int32_t hash) { return VR_CONTROLLER(ResolveHashInternal)(&m_Handle, hash); }
bool AnimatorControllerPlayable::IsInTransition(int32_t layerIndex) { return VR_CONTROLLER(IsInTransitionInternal)(&m_Handle, layerIndex); }
int32_t AnimatorControllerPlayable::get_parameterCount() { return VR_CONTROLLER(GetParameterCountInternal)(&m_Handle); }

AnimatorControllerParameter* AnimatorControllerPlayable::GetParameter(int32_t index)
{
    ScriptRuntime::Array* parameters = VR_CONTROLLER(GetParametersArrayInternal)(&m_Handle);
    if (index < 0 || index >= ScriptRuntime::GetArrayLength(parameters))
        ThrowIndexOutOfRange();
    return static_cast<AnimatorControllerParameter*>(ScriptRuntime::ArrayGetRef(parameters, index));
}

void AnimatorControllerPlayable::CrossFadeInFixedTime(int32_t stateNameHash, float transitionDuration, int32_t layer, float fixedTime)
{
    VR_CONTROLLER(CrossFadeInFixedTimeInternal)(&m_Handle, stateNameHash, transitionDuration, layer, fixedTime);
}
void AnimatorControllerPlayable::CrossFade(int32_t stateNameHash, float transitionDuration, int32_t layer, float normalizedTime)
{
    VR_CONTROLLER(CrossFadeInternal)(&m_Handle, stateNameHash, transitionDuration, layer, normalizedTime);
}
void AnimatorControllerPlayable::PlayInFixedTime(int32_t stateNameHash, int32_t layer, float fixedTime)
{
    VR_CONTROLLER(PlayInFixedTimeInternal)(&m_Handle, stateNameHash, layer, fixedTime);
}
void AnimatorControllerPlayable::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    VR_CONTROLLER(PlayInternal)(&m_Handle, stateNameHash, layer, normalizedTime);
}
bool AnimatorControllerPlayable::HasState(int32_t layerIndex, int32_t stateID) { return VR_CONTROLLER(HasStateInternal)(&m_Handle, layerIndex, stateID); }
int32_t AnimatorControllerPlayable::StringToHash(ScriptRuntime::String* name) { return VR_DIRECTOR(AnimatorControllerPlayable_StringToHash)(name); }
#undef VR_CONTROLLER

void DefineAnimatorAndAudio(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    const char* ns = "VororEngine";
    m.DefineValueType<AnimatorStateInfo>(ns, "AnimatorStateInfo")
        .Field("m_Name", &AnimatorStateInfo::m_Name, kFieldPrivate)
        .Field("m_Path", &AnimatorStateInfo::m_Path, kFieldPrivate)
        .Field("m_FullPath", &AnimatorStateInfo::m_FullPath, kFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime, kFieldPrivate)
        .Field("m_Length", &AnimatorStateInfo::m_Length, kFieldPrivate)
        .Field("m_Speed", &AnimatorStateInfo::m_Speed, kFieldPrivate)
        .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier, kFieldPrivate)
        .Field("m_Tag", &AnimatorStateInfo::m_Tag, kFieldPrivate)
        .Field("m_Loop", &AnimatorStateInfo::m_Loop, kFieldPrivate)
        .Method<&AnimatorStateInfo::IsName>("IsName", {"name"})
        .Method<&AnimatorStateInfo::HasTag>("IsTag", {"tag"})
        .Method<&AnimatorStateInfo::get_loop>("get_loop");
    m.DefineValueType<AnimatorTransitionInfo>(ns, "AnimatorTransitionInfo")
        .Field("m_FullPath", &AnimatorTransitionInfo::m_FullPath, kFieldPrivate)
        .Field("m_UserName", &AnimatorTransitionInfo::m_UserName, kFieldPrivate)
        .Field("m_Name", &AnimatorTransitionInfo::m_Name, kFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorTransitionInfo::m_NormalizedTime, kFieldPrivate)
        .Field("m_AnyState", &AnimatorTransitionInfo::m_AnyState, kFieldPrivate)
        .Field("m_TransitionType", &AnimatorTransitionInfo::m_TransitionType, kFieldPrivate)
        .Method<&AnimatorTransitionInfo::IsName>("IsName", {"name"})
        .Method<&AnimatorTransitionInfo::IsUserName>("IsUserName", {"name"})
        .Method<&AnimatorTransitionInfo::get_isEntry>("get_entry")
        .Method<&AnimatorTransitionInfo::get_isExit>("get_exit");
    m.DefineValueType<AnimatorClipInfo>(ns, "AnimatorClipInfo")
        .Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID, kFieldPrivate)
        .Field("m_Weight", &AnimatorClipInfo::m_Weight, kFieldPrivate)
        .Method<&AnimatorClipInfo::get_weight>("get_weight");
    m.DefineClass<AnimatorControllerParameter>(ns, "AnimatorControllerParameter")
        .Field("m_Name", &AnimatorControllerParameter::m_Name)
        .Field("m_Type", &AnimatorControllerParameter::m_Type)
        .Field("m_DefaultFloat", &AnimatorControllerParameter::m_DefaultFloat)
        .Field("m_DefaultInt", &AnimatorControllerParameter::m_DefaultInt)
        .Field("m_DefaultBool", &AnimatorControllerParameter::m_DefaultBool)
        .Method<&AnimatorControllerParameter::get_name>("get_name")
        .Method<&AnimatorControllerParameter::Equals>("Equals", {"o"})
        .Method<&AnimatorControllerParameter::GetHashCode>("GetHashCode");
    m.DefineClass<Object>(ns, "RuntimeAnimatorController").Parent<Object>();
    m.DefineClass<Object>(ns, "AnimationClip").Parent<Object>();
    m.DefineClass<Animator>(ns, "Animator")
        .Parent<Behaviour>()
        .Method<&Animator::SetTrigger>("SetTrigger", {"name"})
        .Method<&Animator::SetTriggerString>("SetTriggerString", {"name"})
        .Method<&Animator::ResetTrigger>("ResetTrigger", {"name"})
        .Method<&Animator::ResetTriggerString>("ResetTriggerString", {"name"})
        .Method<&Animator::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo", {"layerIndex"})
        .Method<static_cast<void (Animator::*)(ScriptRuntime::String*)>(&Animator::Play)>("Play", {"stateName"})
        .Method<static_cast<void (Animator::*)(ScriptRuntime::String*, int32_t, float)>(&Animator::Play)>("Play", {"stateName", "layer", "normalizedTime"})
        .Method<static_cast<void (Animator::*)(int32_t, int32_t, float)>(&Animator::Play)>("Play", {"stateNameHash", "layer", "normalizedTime"})
        .Method<&Animator::StopPlayback>("StopPlayback")
        .Method<&Animator::get_runtimeAnimatorController>("get_runtimeAnimatorController")
        .Method<&Animator::get_hasBoundPlayables>("get_hasBoundPlayables")
        .Method<&Animator::StringToHash>("StringToHash", {"name"});
    m.DefineClass<AudioClip>(ns, "AudioClip")
        .Parent<Object>()
        .Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, "System.MulticastDelegate", kFieldPrivate)
        .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, "System.MulticastDelegate", kFieldPrivate)
        .Method<&AudioClip::get_length>("get_length")
        .Method<&AudioClip::InvokePCMReaderCallback_Internal>("InvokePCMReaderCallback_Internal", {"data"})
        .ParamType(0, "System.Single[]")
        .Method<&AudioClip::InvokePCMSetPositionCallback_Internal>("InvokePCMSetPositionCallback_Internal", {"position"});
    m.DefineClass<AudioSource>(ns, "AudioSource")
        .Parent<Behaviour>()
        .Method<&AudioSource::get_volume>("get_volume")
        .Method<&AudioSource::set_volume>("set_volume", {"value"})
        .Method<&AudioSource::get_pitch>("get_pitch")
        .Method<&AudioSource::set_pitch>("set_pitch", {"value"})
        .Method<&AudioSource::get_clip>("get_clip")
        .Method<&AudioSource::set_clip>("set_clip", {"value"})
        .Method<&AudioSource::Play>("Play")
        .Method<&AudioSource::PlayDelayed>("Play", {"delay"})
        .Method<&AudioSource::Stop>("Stop");
    m.DefineClass<AudioMixerSnapshot>("VororEngine.Audio", "AudioMixerSnapshot")
        .Parent<Object>()
        .Method<&AudioMixerSnapshot::TransitionTo>("TransitionTo", {"timeToReach"});
    m.DefineClass<ScriptRuntime::Object>(ns, "AudioSettings")
        .StaticField("OnAudioConfigurationChanged", &AudioSettings::OnAudioConfigurationChanged, "System.MulticastDelegate")
        .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged", {"deviceWasChanged"});

    const char* director = "VororEngine.Experimental.Director";
    m.DefineValueType<PlayableHandle>(director, "PlayableHandle")
        .Field("m_Handle", &PlayableHandle::m_Handle, kFieldPrivate)
        .Field("m_Version", &PlayableHandle::m_Version, kFieldPrivate)
        .Method<&PlayableHandle::IsValidInternal>("IsValidInternal", {"playable"})
        .Method<&PlayableHandle::IsValid>("IsValid")
        .Method<&PlayableHandle::CompareVersion>("CompareVersion", {"lhs", "rhs"})
        .Method<&PlayableHandle::Equals>("Equals", {"p"})
        .Method<&PlayableHandle::GetHashCode>("GetHashCode");
    m.DefineClass<Playable>(director, "Playable").Field("m_Handle", &Playable::m_Handle, kFieldPrivate).Method<&Playable::get_handle>("get_handle");
    m.DefineClass<AnimationClipPlayable>(director, "AnimationClipPlayable")
        .Parent<Playable>()
        .Method<&AnimationClipPlayable::get_clip>("get_clip")
        .Method<&AnimationClipPlayable::get_speed>("get_speed")
        .Method<&AnimationClipPlayable::set_speed>("set_speed", {"value"})
        .Method<&AnimationClipPlayable::get_applyFootIK>("get_applyFootIK")
        .Method<&AnimationClipPlayable::set_applyFootIK>("set_applyFootIK", {"value"})
        .Method<&AnimationClipPlayable::get_removeStartOffset>("get_removeStartOffset")
        .Method<&AnimationClipPlayable::set_removeStartOffset>("set_removeStartOffset", {"value"});
    m.DefineClass<AnimationOffsetPlayable>(director, "AnimationOffsetPlayable")
        .Parent<Playable>()
        .Method<&AnimationOffsetPlayable::get_position>("get_position")
        .Method<&AnimationOffsetPlayable::set_position>("set_position", {"value"})
        .Method<&AnimationOffsetPlayable::get_rotation>("get_rotation")
        .Method<&AnimationOffsetPlayable::set_rotation>("set_rotation", {"value"});
    using P = AnimatorControllerPlayable;
    m.DefineClass<P>(director, "AnimatorControllerPlayable")
        .Parent<Playable>()
        .Method<&P::get_animatorController>("get_animatorController")
        .Method<&P::GetFloat>("GetFloat", {"name"})
        .Method<&P::GetFloatID>("GetFloat", {"id"})
        .Method<&P::SetFloat>("SetFloat", {"name", "value"})
        .Method<&P::SetFloatID>("SetFloat", {"id", "value"})
        .Method<&P::GetBool>("GetBool", {"name"})
        .Method<&P::GetBoolID>("GetBool", {"id"})
        .Method<&P::SetBool>("SetBool", {"name", "value"})
        .Method<&P::SetBoolID>("SetBool", {"id", "value"})
        .Method<&P::GetInteger>("GetInteger", {"name"})
        .Method<&P::GetIntegerID>("GetInteger", {"id"})
        .Method<&P::SetInteger>("SetInteger", {"name", "value"})
        .Method<&P::SetIntegerID>("SetInteger", {"id", "value"})
        .Method<&P::SetTrigger>("SetTrigger", {"name"})
        .Method<&P::SetTriggerID>("SetTrigger", {"id"})
        .Method<&P::ResetTrigger>("ResetTrigger", {"name"})
        .Method<&P::ResetTriggerID>("ResetTrigger", {"id"})
        .Method<&P::IsParameterControlledByCurve>("IsParameterControlledByCurve", {"name"})
        .Method<&P::IsParameterControlledByCurveID>("IsParameterControlledByCurve", {"id"})
        .Method<&P::get_layerCount>("get_layerCount")
        .Method<&P::GetLayerName>("GetLayerName", {"layerIndex"})
        .Method<&P::GetLayerIndex>("GetLayerIndex", {"layerName"})
        .Method<&P::GetLayerWeight>("GetLayerWeight", {"layerIndex"})
        .Method<&P::SetLayerWeight>("SetLayerWeight", {"layerIndex", "weight"})
        .Method<&P::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo", {"layerIndex"})
        .Method<&P::GetNextAnimatorStateInfo>("GetNextAnimatorStateInfo", {"layerIndex"})
        .Method<&P::GetAnimatorTransitionInfo>("GetAnimatorTransitionInfo", {"layerIndex"})
        .Method<&P::GetCurrentAnimatorClipInfo>("GetCurrentAnimatorClipInfo", {"layerIndex"})
        .Method<&P::GetNextAnimatorClipInfo>("GetNextAnimatorClipInfo", {"layerIndex"})
        .Method<&P::GetCurrentAnimatorClipInfoList>("GetCurrentAnimatorClipInfo", {"layerIndex", "clips"})
        .Method<&P::GetNextAnimatorClipInfoList>("GetNextAnimatorClipInfo", {"layerIndex", "clips"})
        .Method<&P::GetCurrentAnimatorClipInfoCount>("GetCurrentAnimatorClipInfoCount", {"layerIndex"})
        .Method<&P::GetNextAnimatorClipInfoCount>("GetNextAnimatorClipInfoCount", {"layerIndex"})
        .Method<&P::ResolveHash>("ResolveHash", {"hash"})
        .Method<&P::IsInTransition>("IsInTransition", {"layerIndex"})
        .Method<&P::get_parameterCount>("get_parameterCount")
        .Method<&P::GetParameter>("GetParameter", {"index"})
        .Method<&P::CrossFadeInFixedTime>("CrossFadeInFixedTime", {"stateNameHash", "transitionDuration", "layer", "fixedTime"})
        .Method<&P::CrossFadeInFixedTimeHash2>("CrossFadeInFixedTime", {"stateNameHash", "transitionDuration"})
        .Method<&P::CrossFadeInFixedTimeHash3>("CrossFadeInFixedTime", {"stateNameHash", "transitionDuration", "layer"})
        .Method<&P::CrossFadeInFixedTimeName2>("CrossFadeInFixedTime", {"stateName", "transitionDuration"})
        .Method<&P::CrossFadeInFixedTimeName3>("CrossFadeInFixedTime", {"stateName", "transitionDuration", "layer"})
        .Method<&P::CrossFadeInFixedTimeName4>("CrossFadeInFixedTime", {"stateName", "transitionDuration", "layer", "fixedTime"})
        .Method<&P::CrossFade>("CrossFade", {"stateNameHash", "transitionDuration", "layer", "normalizedTime"})
        .Method<&P::CrossFadeHash2>("CrossFade", {"stateNameHash", "transitionDuration"})
        .Method<&P::CrossFadeHash3>("CrossFade", {"stateNameHash", "transitionDuration", "layer"})
        .Method<&P::CrossFadeName2>("CrossFade", {"stateName", "transitionDuration"})
        .Method<&P::CrossFadeName3>("CrossFade", {"stateName", "transitionDuration", "layer"})
        .Method<&P::CrossFadeName4>("CrossFade", {"stateName", "transitionDuration", "layer", "normalizedTime"})
        .Method<&P::PlayInFixedTime>("PlayInFixedTime", {"stateNameHash", "layer", "fixedTime"})
        .Method<&P::PlayInFixedTimeHash1>("PlayInFixedTime", {"stateNameHash"})
        .Method<&P::PlayInFixedTimeHash2>("PlayInFixedTime", {"stateNameHash", "layer"})
        .Method<&P::PlayInFixedTimeName1>("PlayInFixedTime", {"stateName"})
        .Method<&P::PlayInFixedTimeName2>("PlayInFixedTime", {"stateName", "layer"})
        .Method<&P::PlayInFixedTimeName3>("PlayInFixedTime", {"stateName", "layer", "fixedTime"})
        .Method<&P::Play>("Play", {"stateNameHash", "layer", "normalizedTime"})
        .Method<&P::PlayHash1>("Play", {"stateNameHash"})
        .Method<&P::PlayHash2>("Play", {"stateNameHash", "layer"})
        .Method<&P::PlayName1>("Play", {"stateName"})
        .Method<&P::PlayName2>("Play", {"stateName", "layer"})
        .Method<&P::PlayName3>("Play", {"stateName", "layer", "normalizedTime"})
        .Method<&P::HasState>("HasState", {"layerIndex", "stateID"})
        .Method<&P::StringToHash>("StringToHash", {"name"});
    m.DefineClass<ScriptPlayable>(director, "ScriptPlayable")
        .Parent<Playable>()
        .Method<&ScriptPlayable::PrepareFrame>("PrepareFrame", {"info"})
        .Virtual()
        .Method<&ScriptPlayable::ProcessFrame>("ProcessFrame", {"info", "playerData"})
        .Virtual()
        .Method<&ScriptPlayable::OnPlayStateChanged>("OnPlayStateChanged", {"info", "newState"})
        .Virtual()
        .Method<&ScriptPlayable::OnGraphStart>("OnGraphStart")
        .Virtual()
        .Method<&ScriptPlayable::OnGraphStop>("OnGraphStop")
        .Virtual()
        .Method<&ScriptPlayable::OnDestroy>("OnDestroy")
        .Virtual();
}
} // namespace VororEngine
