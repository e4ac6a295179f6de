#include "scripts/engine/EngineAnimation.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
ScriptRuntime::Class* EngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}
} // namespace

AnimationCurve* AnimationCurve::New(ScriptRuntime::Array* keys)
{
    auto* curve = static_cast<AnimationCurve*>(ScriptRuntime::NewObject(EngineClass("AnimationCurve")));
    EngineCall::AnimationCurve_Init(curve, keys);
    return curve;
}

AnimationCurve* AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    const float tangent = (valueEnd - valueStart) / (timeEnd - timeStart);
    ScriptRuntime::Array* keys = ScriptRuntime::NewArray(EngineClass("Keyframe"), 2);
    ScriptRuntime::ArrayAt<Keyframe>(keys, 0) = {timeStart, valueStart, 0, tangent};
    ScriptRuntime::ArrayAt<Keyframe>(keys, 1) = {timeEnd, valueEnd, tangent, 0};
    return New(keys);
}

float AnimationCurve::Evaluate(float time) { return EngineCall::AnimationCurve_Evaluate(this, time); }
int32_t AnimationCurve::get_length() { return EngineCall::AnimationCurve_get_length(this); }
ScriptRuntime::Array* AnimationCurve::GetKeys() { return EngineCall::AnimationCurve_GetKeys(this); }
void AnimationCurve::Cleanup() { EngineCall::AnimationCurve_Cleanup(this); }
void AnimationCurve::_ctor() { EngineCall::AnimationCurve_Init(this, nullptr); }

void Gradient::_ctor() { EngineCall::Gradient_Init(this); }
void Gradient::Cleanup() { EngineCall::Gradient_Cleanup(this); }

Keyframe AnimationCurve::GetKey_Internal(int32_t index)
{
    Keyframe key{};
    EngineCall::AnimationCurve_INTERNAL_CALL_GetKey_Internal(this, index, &key);
    return key;
}

void AnimationEvent::_ctor()
{
    m_FunctionName = ScriptRuntime::InternString("");
    m_StringParameter = ScriptRuntime::InternString("");
}

ScriptRuntime::Object* AnimationEvent::get_animationState()
{
    if (m_Source != 1)
        DebugApi::LogError(ScriptRuntime::InternString("AnimationEvent was not fired by the legacy animation component: it has no animation state."));
    return m_StateSender;
}
} // namespace VororEngine
