/*
 * Scales objects over time with one reusable component per object. ScaleTo finds or adds the
 * ScaleTween, stores the current scale as the start, and enables it; Update then feeds frame time
 * to Step, which writes the eased scale and disables the component at the end. TweenAnimation sets
 * its start scale and hands over to ScaleTo. Define describes both classes to the script runtime,
 * and s_ScaleTween has to be resolved before ScaleTo can look the component up.
 */
#include "shims/TweenKit/TweenKit.h"

#include <algorithm>

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace TweenKit
{
namespace
{
ScriptRuntime::Class* s_ScaleTween = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAssembly, "TweenKit", "ScaleTween", &s_ScaleTween},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// Sets how far OutBack passes its target: the curve peaks at about 1.1 near t = 0.58 and returns
// to 1.
constexpr float kBackOvershoot = 1.70158f;

VororEngine::Object* AsObject(VororEngine::Transform* t) { return reinterpret_cast<VororEngine::Object*>(t); }
} // namespace

// Input outside [0, 1] is clamped, and an unknown ease runs linearly. OutQuad at 0.5 gives 0.5 *
// 1.5 = 0.75.
float Evaluate(int32_t ease, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease)
    {
    case kEaseOutQuad: return t * (2 - t);
    case kEaseOutBack:
    {
        const float u = t - 1;
        return u * u * ((kBackOvershoot + 1) * u + kBackOvershoot) + 1;
    }
    default: return t;
    }
}

void ScaleTween::Update() { Step(EngineCall::Time_get_deltaTime()); }

void ScaleTween::Step(float seconds)
{
    if (!running) return;
    elapsed += seconds;
    // Nothing is written during the delay. Time left over from the delay counts towards the tween:
    // from -0.5, a step of 0.6 starts it at 0.1.
    if (elapsed < 0) return;
    // A duration of zero or less jumps to the end instead of dividing by it.
    const float f = duration > 0 ? Evaluate(ease, elapsed / duration) : 1.0f;
    VororEngine::Vector3 v{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
    if (duration <= 0 || elapsed >= duration)
    {
        // Uses the target itself, so no rounding from the interpolation remains in the final
        // scale.
        v = to;
        running = false;
    }
    EngineCall::Transform_INTERNAL_set_localScale(AsObject(get_transform()), &v);
    // Stops further updates after the last write; ScaleTo enables the component again for the next
    // tween.
    if (!running) EngineCall::Behaviour_set_enabled(this, false);
}

ScaleTween* ScaleTo(VororEngine::Transform* transform, VororEngine::Vector3 target, float seconds, int32_t ease, float delay)
{
    // Must come first, because the lookups below use s_ScaleTween.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!transform) ScriptRuntime::ThrowNullReference();
    VororEngine::GameObject* go = reinterpret_cast<VororEngine::Component*>(transform)->get_gameObject();
    auto* tween = static_cast<ScaleTween*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(s_ScaleTween)), s_ScaleTween));
    if (!tween) tween = static_cast<ScaleTween*>(go->AddComponent(VororEngine::TypeOf(s_ScaleTween)));
    if (!tween) ScriptRuntime::ThrowNullReference();
    // The start scale is taken now, not when the delay ends, so a scale set by others during the
    // delay is overwritten by the first eased step.
    EngineCall::Transform_INTERNAL_get_localScale(AsObject(transform), &tween->from);
    tween->to = target;
    tween->duration = seconds;
    tween->elapsed = -delay;
    tween->ease = ease;
    tween->running = true;
    EngineCall::Behaviour_set_enabled(tween, true);
    return tween;
}

// startScale and delay are not assigned here.
void TweenAnimation::Constructor()
{
    endScale = {1, 1, 1};
    duration = 0.3f;
    ease = kEaseOutBack;
    playOnEnable = true;
}

void TweenAnimation::OnEnable()
{
    if (playOnEnable) Play();
}

void TweenAnimation::Play()
{
    // The start scale has to be on the transform before ScaleTo, which reads it back as the
    // tween's from. It also stays visible through any delay.
    VororEngine::Vector3 start = startScale;
    EngineCall::Transform_INTERNAL_set_localScale(AsObject(get_transform()), &start);
    ScaleTo(get_transform(), endScale, duration, ease, delay);
}

namespace
{
void Define(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    using S = ScaleTween;
    m.DefineClass<S>("TweenKit", "ScaleTween")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("from", &S::from)
        .Field("to", &S::to)
        .Field("duration", &S::duration)
        .Field("elapsed", &S::elapsed)
        .Field("ease", &S::ease)
        .Field("running", &S::running)
        .Method<&S::Update>("Update")
        .Method<&S::Step>("Step", {"seconds"});
    using A = TweenAnimation;
    m.DefineClass<A>("TweenKit", "TweenAnimation")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("startScale", &A::startScale)
        .Field("endScale", &A::endScale)
        .Field("duration", &A::duration)
        .Field("delay", &A::delay)
        .Field("ease", &A::ease)
        .Field("playOnEnable", &A::playOnEnable)
        .Method<&A::Constructor>(".ctor")
        .Method<&A::OnEnable>("OnEnable")
        .Method<&A::Play>("Play");
}
} // namespace

void RegisterTweenKitModule() { ScriptRuntime::RegisterModule(kAssembly, &Define); }
} // namespace TweenKit
