// The script side of the animator, the audio classes and the director's
// playables: forwarding overloads with their defaults, name hashing, the
// state and transition records with their name tests, and the events the
// engine raises by name. Their engines come later; until then the engine
// calls are reported missing.
#pragma once

#include <cstdint>
#include <limits>

#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
// Returned by value from GetCurrentAnimatorStateInfo and GetNextAnimatorStateInfo, so a caller's
// copy does not follow the animator and must be fetched again to see progress. Names and tag are
// held as integers, not as text.
struct AnimatorStateInfo
{
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    // Kept as an integer; get_loop counts any nonzero value as looping, so 1 and -1 give the same
    // answer.
    int32_t m_Loop;

    bool IsName(ScriptRuntime::String* name) const;
    bool HasTag(ScriptRuntime::String* tag) const;
    bool get_loop() const { return m_Loop != 0; }
};

// Returned by value from GetAnimatorTransitionInfo. Like the state record it identifies things by
// integers, while its tests take strings.
struct AnimatorTransitionInfo
{
    int32_t m_FullPath;
    int32_t m_UserName;
    int32_t m_Name;
    float m_NormalizedTime;
    bool m_AnyState;
    // A set of bits: 2 marks an entry and 4 an exit. A value of 6 makes both getters true and 1
    // makes both false, so test the bits rather than compare the whole number.
    int32_t m_TransitionType;

    bool IsName(ScriptRuntime::String* name) const;
    bool IsUserName(ScriptRuntime::String* name) const;
    bool get_isEntry() const { return (m_TransitionType & 2) != 0; }
    bool get_isExit() const { return (m_TransitionType & 4) != 0; }
};

// A clip of a state with its blend weight, as the controller playable lists it.
struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID;
    float m_Weight;

    float get_weight() const { return m_Weight; }
};

// Unlike the state, transition and clip records, this is a runtime object handed out by pointer,
// so two variables may refer to the same parameter.
struct AnimatorControllerParameter : ScriptRuntime::Object
{
    ScriptRuntime::String* m_Name;
    int32_t m_Type;
    // The three defaults are separate fields, not a union, so writing one leaves the other two as
    // they were.
    float m_DefaultFloat;
    int32_t m_DefaultInt;
    bool m_DefaultBool;

    ScriptRuntime::String* get_name() { return m_Name; }
    bool Equals(ScriptRuntime::Object* other);
    int32_t GetHashCode();
};

struct Animator : Behaviour
{
    // Pure forwarding, as in ResetTrigger below; a change of behaviour belongs in the String form,
    // or callers of that form would miss it.
    void SetTrigger(ScriptRuntime::String* name) { SetTriggerString(name); }
    void SetTriggerString(ScriptRuntime::String* name);
    void ResetTrigger(ScriptRuntime::String* name) { ResetTriggerString(name); }
    void ResetTriggerString(ScriptRuntime::String* name);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex);
    void Play(ScriptRuntime::String* stateName);
    void Play(ScriptRuntime::String* stateName, int32_t layer, float normalizedTime);
    // The hash form; a caller that plays a state often can call StringToHash once and keep the
    // result.
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    void StopPlayback();
    Object* get_runtimeAnimatorController();
    bool get_hasBoundPlayables();
    static int32_t StringToHash(ScriptRuntime::String* name);
};

struct AudioClip : Object
{
    ScriptRuntime::DelegateObject* m_PCMReaderCallback;      // takes the sample floats
    ScriptRuntime::DelegateObject* m_PCMSetPositionCallback; // takes a sample position

    float get_length();
    void InvokePCMReaderCallback_Internal(ScriptRuntime::Array* data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);
};

struct AudioSource : Behaviour
{
    float get_volume();
    void set_volume(float value);
    float get_pitch();
    void set_pitch(float value);
    AudioClip* get_clip();
    void set_clip(AudioClip* value);
    // Starts with a delay of 0 through PlayDelayed, so there is one path for starting playback.
    // The delay is an unsigned 64-bit count, and a negative argument would wrap to a huge one.
    void Play() { PlayDelayed(0); }
    void PlayDelayed(uint64_t delay);
    void Stop();
};

struct AudioMixerSnapshot : Object
{
    void TransitionTo(float timeToReach);
};

struct AudioSettings
{
    // Static, so one delegate serves the whole program and not one per audio source.
    static ScriptRuntime::DelegateObject* OnAudioConfigurationChanged; // takes the device-changed flag
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
};

// The low-memory notification of VororEngine.Application.
struct LowMemoryEvent
{
    static ScriptRuntime::DelegateObject* lowMemory;
    static void CallLowMemory();
};

// ---- playables -------------------------------------------------------------

struct PlayableHandle
{
    // The pointer and the version together identify a playable; neither is enough alone.
    void* m_Handle;
    int32_t m_Version;

    // Takes a pointer to a non-const handle, which is why IsValid is not const and cannot be
    // called on a const handle.
    static bool IsValidInternal(PlayableHandle* handle);
    bool IsValid() { return IsValidInternal(this); }
    // Both parts must match: the same pointer with versions 3 and 4 compares unequal, so a handle
    // with an outdated version does not pass for a newer one at the same address.
    static bool CompareVersion(PlayableHandle a, PlayableHandle b) { return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version; }
    bool Equals(ScriptRuntime::Object* other) const;
    int32_t GetHashCode() const;
};

// Holds the handle for the playable types below, which add methods but no instance data of their
// own.
struct Playable : ScriptRuntime::Object
{
    PlayableHandle m_Handle;

    PlayableHandle get_handle();
};

struct AnimationClipPlayable : Playable
{
    // The namespace must be spelled out: Playable derives from ScriptRuntime::Object, so a plain
    // Object inside this struct would mean that base class instead.
    VororEngine::Object* get_clip();
    float get_speed();
    void set_speed(float value);
    bool get_applyFootIK();
    void set_applyFootIK(bool value);
    bool get_removeStartOffset();
    void set_removeStartOffset(bool value);
};

struct AnimationOffsetPlayable : Playable
{
    Vector3 get_position();
    void set_position(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
};

struct AnimatorControllerPlayable : Playable
{
    // Default time of the shorter play and CrossFade forms. No finite time equals it, so it stays
    // distinct from an explicit 0, which is a real time.
    static constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

    VororEngine::Object* get_animatorController();
    float GetFloat(ScriptRuntime::String* name);
    // The ID suffix separates the integer form from the string form without overloading, so the
    // address of either method can be taken without a cast. The other parameter accessors follow
    // the same pattern.
    float GetFloatID(int32_t id);
    void SetFloat(ScriptRuntime::String* name, float value);
    void SetFloatID(int32_t id, float value);
    bool GetBool(ScriptRuntime::String* name);
    bool GetBoolID(int32_t id);
    void SetBool(ScriptRuntime::String* name, bool value);
    void SetBoolID(int32_t id, bool value);
    int32_t GetInteger(ScriptRuntime::String* name);
    int32_t GetIntegerID(int32_t id);
    void SetInteger(ScriptRuntime::String* name, int32_t value);
    void SetIntegerID(int32_t id, int32_t value);
    void SetTrigger(ScriptRuntime::String* name);
    void SetTriggerID(int32_t id);
    void ResetTrigger(ScriptRuntime::String* name);
    void ResetTriggerID(int32_t id);
    bool IsParameterControlledByCurve(ScriptRuntime::String* name);
    bool IsParameterControlledByCurveID(int32_t id);
    int32_t get_layerCount();
    ScriptRuntime::String* GetLayerName(int32_t layerIndex);
    int32_t GetLayerIndex(ScriptRuntime::String* layerName);
    float GetLayerWeight(int32_t layerIndex);
    void SetLayerWeight(int32_t layerIndex, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex);
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layerIndex);
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int32_t layerIndex);
    ScriptRuntime::Array* GetCurrentAnimatorClipInfo(int32_t layerIndex);
    ScriptRuntime::Array* GetNextAnimatorClipInfo(int32_t layerIndex);
    // The List forms return nothing and take the caller's own object, where the forms above return
    // an array.
    void GetCurrentAnimatorClipInfoList(int32_t layerIndex, ScriptRuntime::Object* clips);
    void GetNextAnimatorClipInfoList(int32_t layerIndex, ScriptRuntime::Object* clips);
    int32_t GetCurrentAnimatorClipInfoCount(int32_t layerIndex);
    int32_t GetNextAnimatorClipInfoCount(int32_t layerIndex);
    ScriptRuntime::String* ResolveHash(int32_t hash);
    bool IsInTransition(int32_t layerIndex);
    int32_t get_parameterCount();
    AnimatorControllerParameter* GetParameter(int32_t index);

    // The four full forms, to which the generated shorter ones lead. The order of arguments
    // differs: a fade takes its duration before the layer, while a play has no duration.
    void CrossFadeInFixedTime(int32_t stateNameHash, float transitionDuration, int32_t layer, float fixedTime);
    void CrossFade(int32_t stateNameHash, float transitionDuration, int32_t layer, float normalizedTime);
    void PlayInFixedTime(int32_t stateNameHash, int32_t layer, float fixedTime);
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);

// The shorter forms: a name is hashed first; a missing layer is -1 and a
// missing time is 0 for CrossFadeInFixedTime and negative infinity otherwise.
#define VR_FADE_FORMS(Op, DefaultTime)                                                                                                  \
    void Op##Hash2(int32_t h, float d) { Op(h, d, -1, DefaultTime); }                                                                   \
    void Op##Hash3(int32_t h, float d, int32_t l) { Op(h, d, l, DefaultTime); }                                                         \
    void Op##Name2(ScriptRuntime::String* n, float d) { Op(StringToHash(n), d, -1, DefaultTime); }                                      \
    void Op##Name3(ScriptRuntime::String* n, float d, int32_t l) { Op(StringToHash(n), d, l, DefaultTime); }                            \
    void Op##Name4(ScriptRuntime::String* n, float d, int32_t l, float t) { Op(StringToHash(n), d, l, t); }
// The play forms have no duration, so their digit counts one argument fewer than the matching fade
// form. PlayName2(n, 1) becomes Play(StringToHash(n), 1, kNegativeInfinity).
#define VR_PLAY_FORMS(Op)                                                                                                               \
    void Op##Hash1(int32_t h) { Op(h, -1, kNegativeInfinity); }                                                                         \
    void Op##Hash2(int32_t h, int32_t l) { Op(h, l, kNegativeInfinity); }                                                               \
    void Op##Name1(ScriptRuntime::String* n) { Op(StringToHash(n), -1, kNegativeInfinity); }                                            \
    void Op##Name2(ScriptRuntime::String* n, int32_t l) { Op(StringToHash(n), l, kNegativeInfinity); }                                  \
    void Op##Name3(ScriptRuntime::String* n, int32_t l, float t) { Op(StringToHash(n), l, t); }
    // Each line generates five methods, named from the operation, the kind of key and the number
    // of arguments, such as CrossFadeHash2. No full hash form is generated because that is the
    // operation itself.
    VR_FADE_FORMS(CrossFadeInFixedTime, 0.0f)
    VR_FADE_FORMS(CrossFade, kNegativeInfinity)
    VR_PLAY_FORMS(PlayInFixedTime)
    VR_PLAY_FORMS(Play)
#undef VR_FADE_FORMS
#undef VR_PLAY_FORMS

    bool HasState(int32_t layerIndex, int32_t stateID);
    // Used by the generated Name forms above; they may call it before its declaration because
    // member bodies see the whole class.
    static int32_t StringToHash(ScriptRuntime::String* name);
};

// The base of playables written as scripts: six empty callbacks that the
// director looks up by name on each script playable's class.
struct ScriptPlayable : Playable
{
    // The callbacks are not virtual, so a C++ call through a ScriptPlayable pointer runs these
    // empty bodies whatever the object's class is.
    void PrepareFrame(ScriptRuntime::Object*) {}
    void ProcessFrame(ScriptRuntime::Object*, ScriptRuntime::Object*) {}
    void OnPlayStateChanged(ScriptRuntime::Object*, int32_t) {}
    void OnGraphStart() {}
    void OnGraphStop() {}
    void OnDestroy() {}
};

// Called by DefineEngineApi with the builder that the other Define functions share.
void DefineAnimatorAndAudio(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
