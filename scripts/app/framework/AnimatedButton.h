// AnimatedButton: a UI behaviour that answers a left click with its
// animator's press trigger and raises its click event a tenth of a second
// later, so the press is seen before the action.
#pragma once

#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/core/UICore.h"

namespace VororEngine
{
struct Animator;
namespace EventSystems
{
struct UiPointerEvent;
}
} // namespace VororEngine

namespace Kavrim
{
inline constexpr const char* kAnimatedButtonTrigger = "Pressed";
inline constexpr const char* kAnimatedButtonRaise = "RaiseClick";
inline constexpr float kAnimatedButtonDelay = 0.1f;

// The click event, without arguments.
struct AnimatedButtonEvent : VororEngine::VororEvent
{
    void Constructor();
};

struct AnimatedButton : VororEngine::UI::UiComponentBase
{
    bool interactable;
    AnimatedButtonEvent* onClick;
    VororEngine::Animator* animator;

    void Constructor();
    void Awake();
    AnimatedButtonEvent* get_OnClick() { return onClick; }
    void set_OnClick(AnimatedButtonEvent* value) { onClick = value; }
    void ReceivePointerClick(VororEngine::EventSystems::UiPointerEvent* e);
    void Press();
    void RaiseClick();
};

void DefineAnimatedButton(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
