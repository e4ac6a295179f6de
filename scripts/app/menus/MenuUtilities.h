// Small pieces of the menus: a slowly scrolling text view, a graphic that
// blinks every two minutes, a knob whose place in a rectangle is its value,
// the base of multi-step flows that need the popup host, and inert
// placeholder operations.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine::UI { struct ScrollRect; }
namespace VororEngine::EventSystems { struct UiPointerEvent; }

namespace Kavrim
{
struct PopupHost;

inline constexpr const char* kBlinkMethod = "Blink";
inline constexpr float kBlinkPeriodSeconds = 120.0f;
inline constexpr const char* kFlowTargetName = "FlowTarget";

struct AutoScroller : VororEngine::ScriptBehaviour
{
    VororEngine::UI::ScrollRect* scrollView;

    ScriptRuntime::Object* Start();
};

struct BlinkingGraphic : VororEngine::ScriptBehaviour
{
    void Start();
    void Blink();
};

struct AreaKnob : VororEngine::ScriptBehaviour
{
    bool mirrored;
    VororEngine::Transform* knob;
    VororEngine::Object* area; // RectTransform
    VororEngine::Vector2 value;

    // Follows the pointer, held inside the area.
    void OnDrag(VororEngine::EventSystems::UiPointerEvent* e);
    VororEngine::Vector2 ComputeValue();
    void SetNormalized(float vx, float vy);
    VororEngine::Vector2 get_Value() { return value; }
};

// The base of flows of several steps that report their outcome once.
struct PopupHostClient : ScriptRuntime::Object
{
    PopupHost* host;
    VororEngine::Component* firstTarget;
    VororEngine::Component* secondTarget;
    VororEngine::Object* screen;
    ScriptRuntime::DelegateObject* completion; // CompletionCallback(bool)

    void Constructor();
    void Begin(ScriptRuntime::DelegateObject* callback);
    void Finish(bool outcome);
    void ClearCompletion();
    void OnCleared() {}
    void FindTargets(VororEngine::GameObject*) {}
    // The owner's three calls, overridden by each flow: a slot was chosen,
    // the owner's frame, the owner refilled its list.
    void Request(int32_t) {}
    void Poll() {}
    void OnRefresh() {}

    // Through the script's dispatch, so that the flow's override runs.
    static void CallRequest(PopupHostClient* flow, int32_t slot);
    static void CallPoll(PopupHostClient* flow);
    static void CallRefresh(PopupHostClient* flow);
};

void DefineMenuUtilities(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
