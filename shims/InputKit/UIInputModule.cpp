/*
 * Lets the kit's player actions drive the UI's event system. OnEnable attaches an adapter that
 * answers the module's own axis and button names from the submit, cancel and move actions and
 * passes other names on to InputAdapter. Tick updates the action sets once a frame before the base
 * module ticks, and HandleFrame first repairs a lost focus or leaves a one-line text field, then
 * runs the base. Actions are held as a set id and an index and looked up at each use, so a set
 * that is no longer live gives null instead of a dangling pointer.
 */
#include "shims/InputKit/UIInputModule.h"

#include <algorithm>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/InputFieldEditing.h"
#include "scripts/ui/widgets/Selectable.h"
#include "shims/InputKit/InputKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace InputKit
{
namespace
{
namespace ES = VororEngine::EventSystems;

// Compares contents, not references. A null name matches nothing, not even another null.
bool SameName(ScriptRuntime::String* a, ScriptRuntime::String* b) { return a && b && ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b); }

// Finds an action by address in its set and keeps its position. twoAxis picks the list to search,
// and the index is valid only for that list. An action not found gives a default HeldAction.
HeldAction HoldOf(const PlayerActionSet& set, const void* action, bool twoAxis)
{
    if (twoAxis)
    {
        for (size_t i = 0; i < set.TwoAxisActions().size(); ++i)
            if (set.TwoAxisActions()[i].get() == action) return {set.Id(), int32_t(i)};
    }
    else
        for (size_t i = 0; i < set.Actions().size(); ++i)
            if (set.Actions()[i].get() == action) return {set.Id(), int32_t(i)};
    return {};
}

// Which live set owns a two-axis action (it does not know its set).
const PlayerActionSet* OwnerOf(const TwoAxisAction& action)
{
    for (PlayerActionSet* set : LiveActionSets())
        for (const auto& a : set->TwoAxisActions())
            if (a.get() == &action) return set;
    return nullptr;
}
} // namespace

// ---- adapter -------------------------------------------------------------------------------

float ActionInputAdapter::GetAxisRaw(ScriptRuntime::String* axisName)
{
    if (module)
        if (const TwoAxisAction* move = module->MoveAction())
        {
            // While a move action is live it alone answers these two axes; the base is asked only
            // without one.
            if (SameName(axisName, module->m_HorizontalAxisName)) return move->Value().x;
            if (SameName(axisName, module->m_VerticalAxisName)) return move->Value().y;
        }
    return InputAdapter::GetAxisRaw(axisName);
}

bool ActionInputAdapter::GetButtonDown(ScriptRuntime::String* buttonName)
{
    if (!module) return InputAdapter::GetButtonDown(buttonName);
    if (const TwoAxisAction* move = module->MoveAction())
    {
        // The module's axis names can be asked as buttons too; the answer is a press of the move
        // action along that axis, in either direction.
        if (SameName(buttonName, module->m_HorizontalAxisName)) return move->WasPressedX();
        if (SameName(buttonName, module->m_VerticalAxisName)) return move->WasPressedY();
    }
    if (const PlayerAction* submit = module->SubmitAction(); submit && SameName(buttonName, module->m_SubmitButtonName))
        return submit->WasPressed();
    if (const PlayerAction* cancel = module->CancelAction(); cancel && SameName(buttonName, module->m_CancelButtonName))
        // The engine's own cancel button goes back too.
        return cancel->WasPressed() || InputAdapter::GetButtonDown(buttonName);
    return InputAdapter::GetButtonDown(buttonName);
}

// ---- module ----------------------------------------------------------------------------------

void UIInputModule::OnEnable()
{
    StandaloneInputModule::OnEnable();
    // An adapter from an earlier enable, or one put there by other code, is kept, so enabling
    // again adds no second component.
    if (ES::IsAlive(m_AdapterOverride)) return;
    // Looked up beside the module's own class, in the same image and namespace, because the
    // namespace is chosen by whoever calls DefineUIInputModule.
    ScriptRuntime::Class* adapterClass = ScriptRuntime::FindClass(
        ScriptRuntime::GetClassImage(ScriptRuntime::GetObjectClass(this)), ScriptRuntime::GetClassNamespace(ScriptRuntime::GetObjectClass(this)),
        "ActionInputAdapter");
    auto* adapter = static_cast<ActionInputAdapter*>(EngineCall::GameObject_Internal_AddComponentWithType(
        ES::GameObjectOf(this), ScriptRuntime::SystemTypeFromClass(adapterClass)));
    // Without this link the adapter sends every question to the base InputAdapter.
    adapter->module = this;
    m_AdapterOverride = adapter;
}

void UIInputModule::Tick()
{
    // Counting from one stores frame 0 as 1, so 0 doesn't stand for a polled frame.
    const uint32_t frame = uint32_t(EngineCall::Time_get_frameCount()) + 1;
    // A second Tick in the same frame skips the polling and the set updates but still runs the
    // base Tick.
    if (frame != polledFrame)
    {
        polledFrame = frame;
        Poll();
        std::vector<PlayerActionSet*> sets;
        // Each live set is updated once even if several actions share it: submit and cancel in one
        // set and move in another make two updates.
        for (const HeldAction& held : {submit, cancel, move})
            if (PlayerActionSet* set = PlayerActionSet::FindLive(held.set); set && std::find(sets.begin(), sets.end(), set) == sets.end())
                sets.push_back(set);
        for (PlayerActionSet* set : sets) set->Update(KeyboardDevice());
    }
    StandaloneInputModule::Tick();
}

namespace
{
bool Shown(VororEngine::GameObject* go) { return ES::IsAlive(go) && EngineCall::GameObject_get_activeInHierarchy(go); }

// The element a lost focus comes back to: the panel's default the focus
// table set, else the selectable that came up last (the newest panel's).
VororEngine::GameObject* FocusFallback(ES::EventSystem* system)
{
    if (Shown(system->m_InitialSelection))
        return system->m_InitialSelection;
    ScriptRuntime::ListObject* all = VororEngine::UI::Selectable::get_registry();
    // Walks from the newest entry back: a count of 3 visits 2, 1, 0, and an empty list visits
    // nothing.
    for (int32_t i = ScriptRuntime::ListCount(all); i-- > 0;)
    {
        auto* s = *static_cast<VororEngine::UI::Selectable**>(ScriptRuntime::ListElementAddress(all, i));
        if (ES::IsAlive(s) && s->CanInteract() && Shown(ES::GameObjectOf(s)))
            return ES::GameObjectOf(s);
    }
    return nullptr;
}
// A one-line field being typed into has no lines to go up or down to: Up
// and Down (the arrows, the d-pad, the stick) leave it for the control that
// way, as from any other control. Its edit ends first, so that the press
// reaches the navigation instead of the field's caret; with nothing that way
// it goes on editing.
void LeaveAOneLineField(ES::EventSystem* system, ES::InputAdapter* a, ScriptRuntime::String* vertical)
{
    // Acts only on the press itself, not while the direction is held, and only when the selection
    // is visible.
    if (!ES::AdapterCalls::ButtonDown(a, vertical) || !Shown(system->m_Selection)) return;
    ScriptRuntime::Class* fieldClass =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "InputField");
    auto* field = static_cast<VororEngine::UI::InputField*>(
        ScriptRuntime::As(system->m_Selection->GetComponent(ScriptRuntime::SystemTypeFromClass(fieldClass)), fieldClass));
    if (!ES::IsAlive(field) || !field->get_isEditing() || field->m_LineMode != VororEngine::UI::OneLine) return;
    const float y = ES::AdapterCalls::AxisRaw(a, vertical);
    // A positive y means up. The target is looked for before the edit ends, so a field with no
    // neighbour that way keeps its caret.
    if (y == 0 || !(y > 0 ? field->FindTargetUp() : field->FindTargetDown())) return;
    field->Session().EndEditing();
}
} // namespace

void UIInputModule::HandleFrame()
{
    if (!FocusBlocked() && ES::IsAlive(m_System) && m_System->m_SendNavigation && !Shown(m_System->m_Selection))
    {
        ES::InputAdapter* a = get_adapter();
        // Moving or submitting asks for the focus back; cancel doesn't.
        const bool asked = ES::AdapterCalls::ButtonDown(a, m_HorizontalAxisName) || ES::AdapterCalls::ButtonDown(a, m_VerticalAxisName) ||
                           ES::AdapterCalls::ButtonDown(a, m_SubmitButtonName);
        if (asked)
            if (VororEngine::GameObject* back = FocusFallback(m_System))
            {
                m_System->SetSelection(back, ES::ModuleCalls::MakeEvent(this));
                // This press found the focus; it neither moves nor presses.
                m_System->m_SendNavigation = false;
                StandaloneInputModule::HandleFrame();
                // Restoring to true is right because this branch is entered only when it was true.
                // Any new way out of the branch must restore it as well, or navigation stays off.
                m_System->m_SendNavigation = true;
                return;
            }
    }
    // Tested again because the block above falls through when nothing was pressed or no fallback
    // was found.
    if (!FocusBlocked() && ES::IsAlive(m_System) && m_System->m_SendNavigation) LeaveAOneLineField(m_System, get_adapter(), m_VerticalAxisName);
    StandaloneInputModule::HandleFrame();
}

// A PlayerAction knows its owning set, so it needs no search through the live sets as
// SetMoveAction does.
void UIInputModule::SetSubmitAction(const PlayerAction& action) { submit = HoldOf(action.Owner(), &action, false); }
void UIInputModule::SetCancelAction(const PlayerAction& action) { cancel = HoldOf(action.Owner(), &action, false); }

void UIInputModule::SetMoveAction(const TwoAxisAction& action)
{
    const PlayerActionSet* set = OwnerOf(action);
    // An action that no live set owns clears the earlier move action instead of keeping it.
    move = set ? HoldOf(*set, &action, true) : HeldAction{};
}

const PlayerAction* UIInputModule::Find(HeldAction held)
{
    const PlayerActionSet* set = PlayerActionSet::FindLive(held.set);
    // The index is checked against the set's present size, so a list that has become shorter gives
    // null.
    return set && held.index < int32_t(set->Actions().size()) ? set->Actions()[size_t(held.index)].get() : nullptr;
}

// Kept apart from Find because the move index counts in the list of two-axis actions, not in
// Actions().
const TwoAxisAction* UIInputModule::MoveAction() const
{
    const PlayerActionSet* set = PlayerActionSet::FindLive(move.set);
    return set && move.index < int32_t(set->TwoAxisActions().size()) ? set->TwoAxisActions()[size_t(move.index)].get() : nullptr;
}

void DefineUIInputModule(ScriptRuntime::ModuleBuilder& m, const char* ns)
{
    // Both classes must share `ns`, since OnEnable looks for the adapter in the module's
    // namespace. The `module` link isn't serialized; OnEnable sets it when it adds the adapter.
    m.DefineClass<ActionInputAdapter>(ns, "ActionInputAdapter")
        .Parent<ES::InputAdapter>()
        .Field("module", &ActionInputAdapter::module, "UIInputModule", ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&ActionInputAdapter::GetAxisRaw>("GetAxisRaw", {"axisName"}).Override()
        .Method<&ActionInputAdapter::GetButtonDown>("GetButtonDown", {"buttonName"}).Override();
    m.DefineClass<UIInputModule>(ns, "UIInputModule")
        .Parent<ES::StandaloneInputModule>()
        .Method<&UIInputModule::Constructor>(".ctor")
        .Method<&UIInputModule::OnEnable>("OnEnable").Override()
        .Method<&UIInputModule::Tick>("Tick").Override()
        .Method<&UIInputModule::HandleFrame>("HandleFrame").Override();
}
} // namespace InputKit
