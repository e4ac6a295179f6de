/*
 * Runs small menu effects as script components and gives multi-step popup flows a base that finds
 * the popup host and reports an outcome. AutoScroller and BlinkingGraphic each make a routine
 * object, fill its fields and start it as a coroutine; its MoveNext then does one small step per
 * call and hands back the wait before the next. AreaKnob turns a pointer position into a knob
 * position, and a knob position into shares of the area. Code that uses one of the class pointers
 * calls Enter() first, because that is what fills them. DefineMenuUtilities registers the classes
 * under the names that the lookups rely on.
 */
#include "scripts/app/menus/MenuUtilities.h"

#include <algorithm>
#include <limits>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/ScrollRect.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;

Class* s_AutoScroll = nullptr;
Class* s_BlinkFade = nullptr;
Class* s_ScrollRect = nullptr;
Class* s_Graphic = nullptr;
Class* s_PopupHost = nullptr;
// A slash parts a nested class from its outer one, so these names must match the NestedIn
// definitions in DefineMenuUtilities.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "AutoScroller/ScrollRoutine", &s_AutoScroll},
    {kAppAssembly, kAppNamespace, "BlinkingGraphic/FadeRoutine", &s_BlinkFade},
    {"VororEngine.UI.dll", "VororEngine.UI", "ScrollRect", &s_ScrollRect},
    {"VororEngine.UI.dll", "VororEngine.UI", "Graphic", &s_Graphic},
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

VororEngine::Object* ComponentOn(VororEngine::GameObject* go, Class* k)
{
    return static_cast<VororEngine::Object*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(k)), k));
}

// From the top to the bottom, a thousandth every 0.05 s.
struct ScrollRoutine : ScriptRuntime::IteratorObject
{
    AutoScroller* owner;

    // Resumes at the stored state: 0 waits 0.15 s, 1 puts the view at the top, 2 repeats the
    // downward step. True means that current holds a wait, false that the routine has ended. Going
    // from 1 to 0 in steps of 0.001 takes about 1000 steps, so at least some 50 s.
    bool MoveNext()
    {
        VororEngine::UI::ScrollRect* view = owner->scrollView;
        switch (state)
        {
        case 0:
            current = VororEngine::NewWaitForSeconds(0.15f);
            state = 1;
            return true;
        case 1:
            // State 0 does not touch the view, so a missing ScrollRect raises its null reference
            // only here, after the first wait.
            if (!view) ScriptRuntime::ThrowNullReference();
            view->set_verticalNormalizedPosition(1.0f);
            [[fallthrough]];
        case 2:
            if (!view) ScriptRuntime::ThrowNullReference();
            if (view->get_verticalNormalizedPosition() > 0)
            {
                // On the fall-through from state 1 the state is still 1, so the top stays for one
                // wait before the first decrease. The position is read back from the view each
                // time, so a scroll made in between is continued from where it left off.
                if (state == 2) view->set_verticalNormalizedPosition(view->get_verticalNormalizedPosition() - 0.001f);
                current = VororEngine::NewWaitForSeconds(0.05f);
                state = 2;
                return true;
            }
            [[fallthrough]];
        default:
            state = -1;
            current = nullptr;
            return false;
        }
    }
};

// Alpha up by a hundredth every 0.015 s to 1, then down to 0.
struct FadeRoutine : ScriptRuntime::IteratorObject
{
    VororEngine::UI::Graphic* graphic;
    // The routine's own copy, read once in state 0. The whole colour is written back at each step,
    // so a tint set by other code during the fade is overwritten.
    VororEngine::Color color;

    // State 1 rises and state 2 falls. A starting alpha of 0.5 takes about 50 steps up and 100
    // down, some 2.25 s of waits; one already at 1 starts to fall in the first call.
    bool MoveNext()
    {
        if (state == 0)
        {
            if (!graphic) ScriptRuntime::ThrowNullReference();
            color = graphic->get_tint();
            state = 1;
        }
        if (state == 1 && color.a < 1)
        {
            color.a += 0.01f;
            graphic->set_tint(color);
            current = VororEngine::NewWaitForSeconds(0.015f);
            return true;
        }
        // Leaving state 1 for good keeps the rise from starting again as soon as the first
        // decrease brings alpha below 1.
        state = 2;
        // Steps of 0.01 do not add up exactly in a float, so both limits are tested with < and >,
        // and alpha may end slightly past them.
        if (color.a > 0)
        {
            color.a -= 0.01f;
            graphic->set_tint(color);
            current = VororEngine::NewWaitForSeconds(0.015f);
            return true;
        }
        state = -1;
        current = nullptr;
        return false;
    }
};

// Placeholders that only answer.
struct PlatformStubs : VororEngine::ScriptBehaviour
{
    static ScriptRuntime::String* GetEmptyText() { return ScriptRuntime::InternString(""); }
    static ScriptRuntime::String* GetEmptyName() { return ScriptRuntime::InternString(""); }
    static bool Acknowledge(ScriptRuntime::String* what)
    {
        VelmoraDebug::WarnTag(ScriptRuntime::InternString("PlatformStubs"), what);
        return true;
    }
    static void Request(ScriptRuntime::String* what) { VelmoraDebug::Warn(what); }
    static void Report(ScriptRuntime::String* what) { VelmoraDebug::Warn(what); }
    static void Reset(ScriptRuntime::String* what) { VelmoraDebug::Warn(what); }
};
} // namespace

ScriptRuntime::Object* AutoScroller::Start()
{
    Enter();
    scrollView = static_cast<VororEngine::UI::ScrollRect*>(ComponentOn(get_gameObject(), s_ScrollRect));
    auto* routine = static_cast<ScrollRoutine*>(ScriptRuntime::NewObject(s_AutoScroll));
    // Must be set before the coroutine starts, because MoveNext reads through it in its first
    // line.
    routine->owner = this;
    StartCoroutine(routine);
    return routine;
}

// Blink is found by its script name, so this must be the constant it is registered under. The
// first call has no delay, later ones come every 120 s.
void BlinkingGraphic::Start() { InvokeRepeating(ScriptRuntime::InternString(kBlinkMethod), 0.0f, kBlinkPeriodSeconds); }

void BlinkingGraphic::Blink()
{
    Enter();
    // An inactive object misses this blink; nothing is kept for later, and the next repeat tests
    // again.
    if (!EngineCall::GameObject_get_activeInHierarchy(get_gameObject())) return;
    auto* routine = static_cast<FadeRoutine*>(ScriptRuntime::NewObject(s_BlinkFade));
    routine->graphic = static_cast<VororEngine::UI::Graphic*>(ComponentOn(get_gameObject(), s_Graphic));
    StartCoroutine(routine);
}

// Clamps the pointer between two opposite corners, converts it to the area's local space and puts
// the knob there with z 0. With corners at x 100 and 300, a pointer at 350 gives 300 and one at 50
// gives 100.
void AreaKnob::OnDrag(VororEngine::EventSystems::UiPointerEvent* e)
{
    if (!Alive(reinterpret_cast<VororEngine::Object*>(knob))) return;
    if (!e || !area) ScriptRuntime::ThrowNullReference();
    auto* rect = reinterpret_cast<VororEngine::RectTransform*>(area);
    VororEngine::Vector3 corners[4];
    VororEngine::UI::WorldCorners(rect, corners);
    // Bottom-left and top-right; max before min keeps a turned area from inverting the bounds.
    const VororEngine::Vector2 point{std::max(corners[0].x, std::min(e->m_ScreenPoint.x, corners[2].x)),
                                     std::max(corners[0].y, std::min(e->m_ScreenPoint.y, corners[2].y))};
    VororEngine::Vector2 local{};
    // A failed conversion leaves the knob where it was.
    if (!VororEngine::UI::ScreenPointToLocalPoint(rect, point, e->get_pressCamera(), local)) return;
    VororEngine::Vector3 next{local.x, local.y, 0};
    EngineCall::Transform_INTERNAL_set_localPosition(reinterpret_cast<VororEngine::Object*>(knob), &next);
}

// Takes the knob's local position as measured from the area's middle. Width 200 and x 50 give (50
// + 100) / 200 = 0.75, or (100 - 50) / 200 = 0.25 when mirrored; y is not mirrored. Width and
// height must not be zero, as both are divisors.
VororEngine::Vector2 AreaKnob::ComputeValue()
{
    if (!area || !knob) ScriptRuntime::ThrowNullReference();
    VororEngine::Rect r{};
    EngineCall::RectTransform_INTERNAL_get_rect(area, &r);
    VororEngine::Vector3 p{};
    EngineCall::Transform_INTERNAL_get_localPosition(reinterpret_cast<VororEngine::Object*>(knob), &p);
    const float w = r.width, h = r.height;
    return {mirrored ? (w / 2 - p.x) / w : (p.x + w / 2) / w, (p.y + h / 2) / h};
}

// The inverse of ComputeValue: with width 200, vx 0.75 puts the knob at 150 - 100 = 50, or at 100
// - 150 = -50 when mirrored. Shares are not clamped, so vx 1.5 lands at 200, past the edge at 100.
void AreaKnob::SetNormalized(float vx, float vy)
{
    // This call also raises the null reference for a missing area or knob, which is why neither is
    // tested below.
    value = ComputeValue();
    const float inf = std::numeric_limits<float>::infinity();
    // Positive infinity for both only refreshes value and moves nothing.
    if (vx == inf && vy == inf) return;
    VororEngine::Rect r{};
    EngineCall::RectTransform_INTERNAL_get_rect(area, &r);
    VororEngine::Vector3 p{};
    auto* t = reinterpret_cast<VororEngine::Object*>(knob);
    EngineCall::Transform_INTERNAL_get_localPosition(t, &p);
    const float w = r.width, h = r.height;
    VororEngine::Vector3 next{mirrored ? w / 2 - vx * w : vx * w - w / 2, vy * h - h / 2, p.z};
    EngineCall::Transform_INTERNAL_set_localPosition(t, &next);
}

void PopupHostClient::Constructor()
{
    Enter();
    if (!host) host = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupHost));
}

// The callback is stored before the host is tested, so Finish can still report without a host.
// FindTargets is called through the flow's own class, since the C++ member here is not virtual and
// does nothing.
void PopupHostClient::Begin(ScriptRuntime::DelegateObject* callback)
{
    completion = callback;
    if (!Alive(host)) return;
    screen = host->get_MenuScreen() ? host->get_MenuScreen() : host->get_GameScreen();
    // The flow's two components are of types its derived class knows: it takes
    // them from the flow-target object in its hook.
    if (!firstTarget || !secondTarget)
        if (VororEngine::GameObject* target = SceneUtils::FindRootObject(ScriptRuntime::InternString(kFlowTargetName)))
            ScriptRuntime::CallVirtual<void, VororEngine::GameObject*>(this, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "FindTargets", 1), target);
}

// Leaves completion in place; after ClearCompletion it reports nothing.
void PopupHostClient::Finish(bool outcome)
{
    if (completion) ScriptRuntime::CallDelegate<void, bool>(completion, outcome);
}

void PopupHostClient::ClearCompletion()
{
    // Cleared before the hook runs, so a Finish called from OnCleared reports nothing.
    completion = nullptr;
    ScriptRuntime::CallVirtual<void>(this, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "OnCleared", 0));
}

// The number given to FindMethod is the parameter count, here and in the calls below, so a flow's
// override must keep both name and count.
void PopupHostClient::CallRequest(PopupHostClient* flow, int32_t slot)
{
    if (!flow) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::CallVirtual<void, int32_t>(flow, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(flow), "Request", 1), slot);
}

void PopupHostClient::CallPoll(PopupHostClient* flow)
{
    if (!flow) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::CallVirtual<void>(flow, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(flow), "Poll", 0));
}

void PopupHostClient::CallRefresh(PopupHostClient* flow)
{
    if (!flow) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::CallVirtual<void>(flow, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(flow), "OnRefresh", 0));
}

void DefineMenuUtilities(ScriptRuntime::ModuleBuilder& m)
{
    using A = AutoScroller;
    // The outer class comes first, because NestedIn needs the class that Get() returns.
    Class* scroller = m.DefineClass<A>(kAppNamespace, "AutoScroller")
                          .Parent<VororEngine::ScriptBehaviour>()
                          .Field("scrollView", &A::scrollView, "VororEngine.UI.ScrollRect", ScriptRuntime::kFieldPrivate)
                          .Method<&A::Start>("Start")
                          .Get();
    VororEngine::DeclareEnumeratorMethod(scroller, "Start");
    m.DefineClass<ScrollRoutine>("", "ScrollRoutine")
        .NestedIn(scroller)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &ScrollRoutine::owner, "AutoScroller")
        .Method<&ScrollRoutine::MoveNext>("MoveNext")
        .Override();
    using B = BlinkingGraphic;
    Class* blink = m.DefineClass<B>(kAppNamespace, "BlinkingGraphic")
                       .Parent<VororEngine::ScriptBehaviour>()
                       .Method<&B::Start>("Start")
                       .Method<&B::Blink>(kBlinkMethod)
                       .Get();
    m.DefineClass<FadeRoutine>("", "FadeRoutine")
        .NestedIn(blink)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("graphic", &FadeRoutine::graphic, "VororEngine.UI.Graphic")
        .Field("color", &FadeRoutine::color)
        .Method<&FadeRoutine::MoveNext>("MoveNext")
        .Override();
    using K = AreaKnob;
    // In C++ area is a plain Object; the type name given here is what makes it a RectTransform,
    // and the cast in OnDrag relies on that.
    m.DefineClass<K>(kAppNamespace, "AreaKnob")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("mirrored", &K::mirrored)
        .Field("knob", &K::knob, "VororEngine.Transform")
        .Field("area", &K::area, "VororEngine.RectTransform")
        .Field("value", &K::value)
        .Method<&K::OnDrag>("OnDrag", {"eventData"})
        // The event system's name for the same handler.
        .Method<&K::OnDrag>("ReceiveDrag", {"eventData"})
        .Implements("VororEngine.EventSystems.IDragReceiver")
        .Method<&K::ComputeValue>("ComputeValue")
        .Method<&K::SetNormalized>("SetNormalized", {"vx", "vy"})
        .Method<&K::get_Value>("get_Value");
    m.DefineClass<ScriptRuntime::DelegateObject>(kAppNamespace, "CompletionCallback").Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    using P = PopupHostClient;
    // The five methods marked Virtual are the hooks that a flow overrides; they are looked up by
    // these names.
    m.DefineClass<P>(kAppNamespace, "PopupHostClient")
        .Field("host", &P::host, "PopupHost")
        .Field("firstTarget", &P::firstTarget, "VororEngine.Component")
        .Field("secondTarget", &P::secondTarget, "VororEngine.Component")
        .Field("screen", &P::screen)
        .Field("completion", &P::completion, "CompletionCallback")
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Begin>("Begin", {"callback"})
        .ParamType(0, "CompletionCallback")
        .Method<&P::Finish>("Finish", {"outcome"})
        .Method<&P::ClearCompletion>("ClearCompletion")
        .Method<&P::OnCleared>("OnCleared").Virtual()
        .Method<&P::FindTargets>("FindTargets", {"target"}).Virtual()
        .Method<&P::Request>("Request", {"slot"}).Virtual()
        .Method<&P::Poll>("Poll").Virtual()
        .Method<&P::OnRefresh>("OnRefresh").Virtual();
    using S = PlatformStubs;
    m.DefineClass<S>(kAppNamespace, "PlatformStubs")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&S::GetEmptyText>("GetEmptyText")
        .Method<&S::GetEmptyName>("GetEmptyName")
        .Method<&S::Acknowledge>("Acknowledge", {"what"})
        .Method<&S::Request>("Request", {"what"})
        .Method<&S::Report>("Report", {"what"})
        .Method<&S::Reset>("Reset", {"what"});
}
} // namespace Kavrim
