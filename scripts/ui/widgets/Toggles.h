// Buttons, toggles and toggle groups: selectables that raise a script event
// when clicked or submitted.
#pragma once

#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/widgets/Selectable.h"

namespace VororEngine::UI
{
// A click event without arguments.
struct ButtonClickEvent : VororEvent
{
    static ButtonClickEvent* New();
    void Constructor();
};

struct Button : Selectable
{
    ButtonClickEvent* m_OnClick;

    void Constructor();
    void FireClick();
    void ReceivePointerClick(UiPointerEvent* e);
    void ReceiveSubmit(UiEvent* e);
    ScriptRuntime::Object* RestoreAfterSubmit();
};

// Keeps the pressed look of a submit for the fade duration of real time.
struct RestoreAfterSubmitRoutine : ScriptRuntime::IteratorObject
{
    Button* m_Button;
    float m_FadeTime;
    float m_Elapsed;

    bool MoveNext();
};

enum MarkTransition : int32_t
{
    MarkSnap = 0,
    MarkFade = 1
};

struct ToggleGroup;

// VororEvent<bool>.
struct ToggleValueEvent : VororEventTyped
{
    static ToggleValueEvent* New();
    void Constructor();
};

struct Toggle : Selectable
{
    int32_t m_MarkTransition;
    Behaviour* m_MarkGraphic; // a Graphic
    ToggleGroup* m_Group;
    ToggleValueEvent* onValueChanged;
    bool m_IsOn;

    void Constructor();
    void set_group(ToggleGroup* group);
    bool get_isOn() { return m_IsOn; }
    void set_isOn(bool value) { SetOn(value, true); }
    void SetOn(bool value, bool notify);
    void FlipOn();
    void ShowMark(bool instant);
    void JoinGroup(ToggleGroup* group, bool store);
    void ReceivePointerClick(UiPointerEvent* e);
    void ReceiveSubmit(UiEvent*) { FlipOn(); }
    void Start() { ShowMark(true); }
    void OnEnable();
    void OnDisable();
    void OnDidApplyAnimationProperties();
};

struct ToggleGroup : UI::UiComponentBase
{
    bool m_AllowAllOff;
    ScriptRuntime::ListObject* m_Members; // List<Toggle>

    void Constructor();
    void AddMember(Toggle* toggle);
    void RemoveMember(Toggle* toggle);
    void CheckMember(Toggle* toggle);
    void TurnOthersOff(Toggle* toggle);
    bool AnyOn();
    // The members that are on, in member order, found as the sequence is walked.
    ScriptRuntime::Object* OnMembers();
    void TurnAllOff();
    int32_t IndexOf(Toggle* toggle);
};

// The lazy sequence of a group's members that are on: an enumerator that is
// its own enumerable (a second walk gets a fresh one).
struct OnMembersIterator : ScriptRuntime::IteratorObject
{
    ToggleGroup* m_Group;
    int32_t m_Next;

    bool MoveNext();
    ScriptRuntime::Object* GetEnumerator();
};

void DefineToggles(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
