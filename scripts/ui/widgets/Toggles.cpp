/*
 * Runs the click, submit and on/off logic of buttons, toggles and toggle groups, and registers
 * these classes with the script runtime. Pointer and submit handlers test that the control is live
 * and interactable before an event fires. A toggle change goes through SetOn, where the group may
 * overrule it or switch other members off, which calls SetOn again on those members. The group
 * keeps the member list and its rule, while the on flags stay in the toggles. Two iterator objects
 * with a numeric state drive the submit fade and the walk over members that are on.
 */
#include "scripts/ui/widgets/Toggles.h"

#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;
using EventSystems::SameObject;

namespace
{
constexpr const char* kNs = "VororEngine.UI";

Toggle* MemberAt(ToggleGroup* g, int32_t i) { return *static_cast<Toggle**>(ScriptRuntime::ListElementAddress(g->m_Members, i)); }
} // namespace

// ---- button ------------------------------------------------------------------------------

ButtonClickEvent* ButtonClickEvent::New()
{
    auto* e = static_cast<ButtonClickEvent*>(ScriptRuntime::NewObject(UiClass("Button/ButtonClickEvent")));
    e->Constructor();
    return e;
}

void ButtonClickEvent::Constructor()
{
    // One slot per event argument: none for a click, where ToggleValueEvent has one for its bool.
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 0);
    Construct();
}

void Button::Constructor()
{
    m_OnClick = ButtonClickEvent::New();
    Selectable::Constructor();
}

void Button::FireClick()
{
    if (Live() && SelectableCalls::CanInteract(this))
        m_OnClick->Invoke();
}

void Button::ReceivePointerClick(UiPointerEvent* e)
{
    if (e->m_MouseButton == EventSystems::ButtonLeft)
        FireClick();
}

void Button::ReceiveSubmit(UiEvent*)
{
    FireClick();
    // Asked again because a listener of the click may have disabled this button or made it
    // non-interactable.
    if (!Live() || !SelectableCalls::CanInteract(this))
        return;
    // A submit has no release that would end the pressed look, so the coroutine puts back
    // m_VisualState later.
    SelectableCalls::ApplyVisualState(this, StatePressed, false);
    StartCoroutine(RestoreAfterSubmit());
}

ScriptRuntime::Object* Button::RestoreAfterSubmit()
{
    auto* routine = static_cast<RestoreAfterSubmitRoutine*>(ScriptRuntime::NewObject(UiClass("Button/RestoreAfterSubmitRoutine")));
    routine->m_Button = this;
    return routine;
}

bool RestoreAfterSubmitRoutine::MoveNext()
{
    if (state < 0)
        return false;
    if (state == 0)
    {
        m_FadeTime = m_Button->m_Colors.m_FadeDuration;
        m_Elapsed = 0;
        state = 1;
    }
    if (m_Elapsed < m_FadeTime)
    {
        m_Elapsed += EngineCall::Time_get_unscaledDeltaTime();
        current = nullptr; // one frame
        return true;
    }
    // Takes the state the button has now, not the one at submit time, so a change during the wait
    // is shown.
    SelectableCalls::ApplyVisualState(m_Button, m_Button->m_VisualState, false);
    state = -1;
    return false;
}

// ---- toggle -------------------------------------------------------------------------------

ToggleValueEvent* ToggleValueEvent::New()
{
    auto* e = static_cast<ToggleValueEvent*>(ScriptRuntime::NewObject(UiClass("Toggle/ToggleValueEvent")));
    e->Constructor();
    return e;
}

void ToggleValueEvent::Constructor()
{
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

void Toggle::Constructor()
{
    Selectable::Constructor();
    m_MarkTransition = MarkFade;
    onValueChanged = ToggleValueEvent::New();
}

void Toggle::set_group(ToggleGroup* group)
{
    JoinGroup(group, true);
    ShowMark(true);
}

// Setting the present value returns early without an event. For a live toggle with a group the
// request can be overruled: when the only member that is on is switched off and m_AllowAllOff is
// false, m_IsOn goes to false, AnyOn finds none, and m_IsOn returns to true. With notify set, the
// listener is then called with true.
void Toggle::SetOn(bool value, bool notify)
{
    if (m_IsOn == value)
        return;
    // Stored before the group is asked, because AnyOn reads this flag. While it is true, the
    // members that TurnOthersOff switches off can stay off.
    m_IsOn = value;
    if (IsAlive(m_Group) && Live())
    {
        if (m_IsOn || (!m_Group->AnyOn() && !m_Group->m_AllowAllOff))
        {
            m_IsOn = true;
            m_Group->TurnOthersOff(this);
        }
    }
    // Runs after the group has decided, so mark and event carry the final value.
    ShowMark(m_MarkTransition == MarkSnap);
    if (notify)
        onValueChanged->Invoke(m_IsOn);
}

void Toggle::FlipOn()
{
    if (Live() && SelectableCalls::CanInteract(this))
        SetOn(!m_IsOn, true);
}

void Toggle::ShowMark(bool instant)
{
    if (!IsAlive(m_MarkGraphic))
        return;
    const ScriptRuntime::Method* fade = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(m_MarkGraphic), "FadeAlpha", 3);
    if (fade != nullptr)
        ScriptRuntime::CallDirect<void>(fade, m_MarkGraphic, m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

// Moves the toggle between member lists. With store false only the lists change, so OnDisable can
// leave the group and OnEnable can join it again through the kept m_Group.
void Toggle::JoinGroup(ToggleGroup* group, bool store)
{
    ToggleGroup* old = m_Group;
    if (IsAlive(old))
        old->RemoveMember(this);
    if (store)
        m_Group = group;
    if (IsAlive(group) && Live())
        group->AddMember(this);
    // Has to follow AddMember, since TurnOthersOff throws for a toggle outside the list. Joining
    // the same group again, as OnEnable does, skips this step.
    if (IsAlive(group) && !SameObject(group, old) && m_IsOn && Live())
        group->TurnOthersOff(this);
}

void Toggle::ReceivePointerClick(UiPointerEvent* e)
{
    if (e->m_MouseButton == EventSystems::ButtonLeft)
        FlipOn();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    JoinGroup(m_Group, false);
    ShowMark(true);
}

void Toggle::OnDisable()
{
    JoinGroup(nullptr, false);
    Selectable::OnDisable();
}

// An animation can write m_IsOn without SetOn, so the mark's alpha serves as the record of the
// value last shown. If m_IsOn is true while the mark is invisible, the flag is set back to false
// and SetOn(true, true) then makes the change with group rule, mark and event.
void Toggle::OnDidApplyAnimationProperties()
{
    if (IsAlive(m_MarkGraphic))
    {
        const ScriptRuntime::Method* renderer = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(m_MarkGraphic), "get_cachedRenderer", 0);
        auto* r = renderer ? ScriptRuntime::CallDirect<CanvasRenderer*>(renderer, m_MarkGraphic) : nullptr;
        if (IsAlive(r))
        {
            const bool hidden = std::fabs(r->GetColor().a) < 1e-6f;
            if (m_IsOn == hidden)
            {
                // Without this reset SetOn would find the value already set and return.
                m_IsOn = !hidden;
                SetOn(hidden, true);
            }
        }
    }
    RefreshVisuals(false);
}

// ---- toggle group ---------------------------------------------------------------------------

void ToggleGroup::Constructor() { m_Members = ScriptRuntime::NewList(UiClass("Toggle")); }

int32_t ToggleGroup::IndexOf(Toggle* toggle)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Members); ++i)
        if (MemberAt(this, i) == toggle)
            return i;
    return -1;
}

void ToggleGroup::AddMember(Toggle* toggle)
{
    // Duplicates are kept out here, so RemoveMember can stop at the first match.
    if (IndexOf(toggle) < 0)
        ScriptRuntime::ListAdd(m_Members, &toggle);
}

void ToggleGroup::RemoveMember(Toggle* toggle)
{
    const int32_t i = IndexOf(toggle);
    if (i >= 0)
        ScriptRuntime::ListRemoveAt(m_Members, i);
}

void ToggleGroup::CheckMember(Toggle* toggle)
{
    if (!IsAlive(toggle) || IndexOf(toggle) < 0)
        ScriptRuntime::ThrowSystemException("ArgumentException", "Toggle is not part of ToggleGroup");
}

// Expects toggle to be on already. If no member were on and m_AllowAllOff were false, a member
// switched off here would turn itself back on in SetOn.
void ToggleGroup::TurnOthersOff(Toggle* toggle)
{
    CheckMember(toggle);
    // The count is read on each pass, as SetOn raises events whose listeners may change the list.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Members); ++i)
    {
        Toggle* other = MemberAt(this, i);
        if (!SameObject(other, toggle))
            other->SetOn(false, true);
    }
}

bool ToggleGroup::AnyOn()
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Members); ++i)
        if (MemberAt(this, i)->m_IsOn)
            return true;
    return false;
}

ScriptRuntime::Object* ToggleGroup::OnMembers()
{
    auto* it = static_cast<OnMembersIterator*>(ScriptRuntime::NewObject(UiClass("ToggleGroup/OnMembersIterator")));
    it->m_Group = this;
    it->state = -2; // not walked yet: GetEnumerator hands out this one
    return it;
}

bool OnMembersIterator::MoveNext()
{
    // Allows a walk that starts with MoveNext and never asks for an enumerator.
    if (state == -2)
        state = 0;
    if (state < 0)
        return false;
    // m_Next outlives the call, so the walk goes on after the last hit. List and flags are read
    // live: a member switched off before its turn is passed over.
    while (m_Next < ScriptRuntime::ListCount(m_Group->m_Members))
    {
        Toggle* t = MemberAt(m_Group, m_Next++);
        if (t->m_IsOn)
        {
            current = t;
            return true;
        }
    }
    current = nullptr;
    state = -1;
    return false;
}

ScriptRuntime::Object* OnMembersIterator::GetEnumerator()
{
    if (state == -2)
    {
        state = 0;
        return this;
    }
    // This object is taken, and a second walk must not share its m_Next, so a new iterator begins
    // at the first member.
    auto* fresh = static_cast<OnMembersIterator*>(m_Group->OnMembers());
    fresh->state = 0;
    return fresh;
}

void ToggleGroup::TurnAllOff()
{
    const bool allow = m_AllowAllOff;
    // Lifts the rule for the loop, since otherwise SetOn would turn the last member back on.
    // Members that were on still raise their events.
    m_AllowAllOff = true;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Members); ++i)
        MemberAt(this, i)->SetOn(false, true);
    m_AllowAllOff = allow;
}

// ---- definitions ------------------------------------------------------------------------------

void DefineToggles(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    // Membership is not saved; toggles add themselves again when they are enabled.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    auto receivers = [](auto& c, std::initializer_list<int32_t> kinds) {
        for (int32_t k : kinds)
            c.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    };

    using B = Button;
    auto button = m.DefineClass<B>(kNs, "Button");
    button.Parent<Selectable>()
        .Field("m_OnClick", &B::m_OnClick, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Attribute("VororEngine.Serialization.FormerlySerializedAs", {"onClick"})
        .Method<&B::Constructor>(".ctor")
        .Method<kGet<&B::m_OnClick>>("get_onClick")
        .Method<kSet<&B::m_OnClick>>("set_onClick", {"value"})
        .Method<&B::ReceivePointerClick>("ReceivePointerClick", {"eventData"}).Virtual()
        .Method<&B::ReceiveSubmit>("ReceiveSubmit", {"eventData"}).Virtual();
    receivers(button, {EventSystems::KindPointerClick, EventSystems::KindSubmit});
    // New looks this class up as Button/ButtonClickEvent, so name, nesting and that string have to
    // agree.
    m.DefineClass<ButtonClickEvent>("", "ButtonClickEvent")
        .NestedIn(button.Get())
        .Parent("VororEngine.Events.VororEvent")
        .Attribute("System.SerializableAttribute")
        .Method<&ButtonClickEvent::Constructor>(".ctor");
    m.DefineClass<RestoreAfterSubmitRoutine>("", "RestoreAfterSubmitRoutine")
        .NestedIn(button.Get())
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("m_Button", &RestoreAfterSubmitRoutine::m_Button)
        .Field("m_FadeTime", &RestoreAfterSubmitRoutine::m_FadeTime)
        .Field("m_Elapsed", &RestoreAfterSubmitRoutine::m_Elapsed)
        .Method<&RestoreAfterSubmitRoutine::MoveNext>("MoveNext").Override();
    DeclareEnumeratorMethod(button.Get(), "RestoreAfterSubmit");
    button.Method<&B::RestoreAfterSubmit>("RestoreAfterSubmit");

    // The numbers must equal MarkSnap and MarkFade, because the field holds a plain int32_t.
    m.DefineEnum<MarkTransition>(kNs, "MarkTransition").Value("Snap", 0).Value("Fade", 1);
    using T = Toggle;
    // Scripts see two SetOn overloads. The one with a single argument is bound to set_isOn and so
    // notifies.
    auto toggle = m.DefineClass<T>(kNs, "Toggle");
    toggle.Parent<Selectable>()
        .Field("m_MarkTransition", &T::m_MarkTransition, "VororEngine.UI.MarkTransition", kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_MarkGraphic", &T::m_MarkGraphic, "VororEngine.UI.Graphic", kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Group", &T::m_Group, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("onValueChanged", &T::onValueChanged)
        .Field("m_IsOn", &T::m_IsOn, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Attribute("VororEngine.Serialization.FormerlySerializedAs", {"m_IsActive"})
        .Method<&T::Constructor>(".ctor")
        .Method<kGet<&T::m_Group>>("get_group")
        .Method<&T::set_group>("set_group", {"value"})
        .Method<&T::get_isOn>("get_isOn")
        .Method<&T::set_isOn>("set_isOn", {"value"})
        .Method<&T::set_isOn>("SetOn", {"value"})
        .Method<&T::SetOn>("SetOn", {"value", "sendCallback"})
        .Method<&T::FlipOn>("FlipOn")
        .Method<&T::ShowMark>("ShowMark", {"instant"})
        .Method<&T::JoinGroup>("JoinGroup", {"newGroup", "setMemberValue"})
        .Method<&T::ReceivePointerClick>("ReceivePointerClick", {"eventData"}).Virtual()
        .Method<&T::ReceiveSubmit>("ReceiveSubmit", {"eventData"}).Virtual()
        .Method<&T::Start>("Start").Override()
        .Method<&T::OnEnable>("OnEnable").Override()
        .Method<&T::OnDisable>("OnDisable").Override()
        .Method<&T::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override();
    receivers(toggle, {EventSystems::KindPointerClick, EventSystems::KindSubmit});
    m.DefineClass<ToggleValueEvent>("", "ToggleValueEvent")
        .NestedIn(toggle.Get())
        .Parent("VororEngine.Events.VororEvent`1[System.Boolean]")
        .Attribute("System.SerializableAttribute")
        .Method<&ToggleValueEvent::Constructor>(".ctor");

    using G = ToggleGroup;
    auto group = m.DefineClass<G>(kNs, "ToggleGroup");
    group.Parent<UI::UiComponentBase>()
        .Field("m_AllowAllOff", &G::m_AllowAllOff, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Members", &G::m_Members, "System.Collections.Generic.List`1[VororEngine.UI.Toggle]", kState)
        .Method<&G::Constructor>(".ctor")
        .Method<kGet<&G::m_AllowAllOff>>("get_allowAllOff")
        .Method<kSet<&G::m_AllowAllOff>>("set_allowAllOff", {"value"})
        .Method<&G::AddMember>("AddMember", {"toggle"})
        .Method<&G::RemoveMember>("RemoveMember", {"toggle"})
        .Method<&G::CheckMember>("CheckMember", {"toggle"})
        .Method<&G::TurnOthersOff>("TurnOthersOff", {"toggle"})
        .Method<&G::AnyOn>("AnyOn")
        .Method<&G::OnMembers>("OnMembers")
        .Method<&G::TurnAllOff>("TurnAllOff");
    m.DefineClass<OnMembersIterator>("", "OnMembersIterator")
        .NestedIn(group.Get())
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("m_Group", &OnMembersIterator::m_Group)
        .Field("m_Next", &OnMembersIterator::m_Next)
        .Method<&OnMembersIterator::MoveNext>("MoveNext").Override()
        .Method<&OnMembersIterator::GetEnumerator>("GetEnumerator");
}
} // namespace VororEngine::UI
