// A small tween kit, assembly "TweenKit.dll" (namespace "TweenKit"): a scale
// tween from the transform's current scale to a target with an ease, and the
// animation component that plays a scale-in when its object is enabled.
// Tweens advance in the component's Update on scaled time, so they stand
// still while the time scale is 0.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace TweenKit
{
inline constexpr const char* kAssembly = "TweenKit.dll";

enum Ease : int32_t
{
    kEaseLinear = 0,
    kEaseOutQuad = 1,
    kEaseOutBack = 2,
};
// The eased fraction of t in [0, 1]; OutBack overshoots past 1 before settling.
float Evaluate(int32_t ease, float t);

// Runs one scale tween on its object.
struct ScaleTween : VororEngine::ScriptBehaviour
{
    VororEngine::Vector3 from;
    VororEngine::Vector3 to;
    float duration;
    float elapsed; // negative while a delay runs
    int32_t ease;
    bool running;

    void Update();
    void Step(float seconds);
};

// The animation component: on enable, from its start scale to its end scale.
struct TweenAnimation : VororEngine::ScriptBehaviour
{
    VororEngine::Vector3 startScale;
    VororEngine::Vector3 endScale;
    float duration;
    float delay;
    int32_t ease;
    bool playOnEnable;

    void Constructor();
    void OnEnable();
    void Play();
};

// Tweens the transform's local scale to the target over the seconds; a
// running tween on the same object is replaced. Returns the tween.
ScaleTween* ScaleTo(VororEngine::Transform* transform, VororEngine::Vector3 target, float seconds, int32_t ease, float delay = 0);

void RegisterTweenKitModule();
} // namespace TweenKit
