// Animation curves, keyframes and animation event records of the script API,
// with the other script objects that own one engine record each.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineGUIRectOffset.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// The engine curve stores keys in exactly this 16-byte layout.
struct Keyframe
{
    float time, value, inTangent, outTangent;

    static Keyframe Make(float time, float value) { return {time, value, 0, 0}; }
    int32_t get_tangentMode() const { return 0; }
    void set_tangentMode(int32_t) {}
};
static_assert(sizeof(Keyframe) == 16, "keys cross the engine boundary as 16-byte blocks");

struct AnimationCurve : ScriptRuntime::Object
{
    void* m_Ptr; // the engine curve

    // Constructors: a new script object with its engine curve (keys: a Keyframe[] or null).
    static AnimationCurve* New(ScriptRuntime::Array* keys);
    static AnimationCurve* Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);

    float Evaluate(float time);
    int32_t get_length();
    ScriptRuntime::Array* GetKeys();
    ScriptRuntime::Array* get_keys() { return GetKeys(); }
    Keyframe get_Item(int32_t index) { return GetKey_Internal(index); }
    Keyframe GetKey_Internal(int32_t index);
    // What the finalizer does: frees the engine curve.
    void Cleanup();
    // An empty curve.
    void _ctor();
};

// Script objects that each own one engine record (the address in their
// first field): made by the parameterless constructor, freed by Cleanup or
// with the object.
struct Gradient : ScriptRuntime::Object
{
    void* m_Ptr;
    void _ctor();
    void Cleanup();
};

struct AnimationEvent : ScriptRuntime::Object
{
    float m_Time;
    ScriptRuntime::String* m_FunctionName;
    ScriptRuntime::String* m_StringParameter;
    ScriptRuntime::Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source; // 1: fired by the legacy animation component, 2: by the animator
    ScriptRuntime::Object* m_StateSender;

    void _ctor();
    bool get_isFiredByLegacy() const { return m_Source == 1; }
    bool get_isFiredByAnimator() const { return m_Source == 2; }
    ScriptRuntime::Object* get_animationState();
};
} // namespace VororEngine
