/*
 * Lets the player remap buttons by picking two rows in turn. Each row reports its toggle through a
 * delegate that Refresh attaches; the list remembers the first row switched on, and a second,
 * different one makes PadInput swap the two controls and save the mapping. Refresh then switches
 * the rows off and rereads their labels, ready for the next pair.
 */
#include "scripts/app/menus/ButtonAssignList.h"

#include <string>

#include "EngineCallWrappers.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// Names the delegate type for both the row's registered field and the callback Refresh creates, so
// the two cannot drift apart.
constexpr const char* kRowCallback = "System.Action`1[ButtonAssignRow]";
}

void ButtonAssignRow::Awake()
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Toggle");
    toggle = static_cast<VororEngine::UI::Toggle*>(get_gameObject()->GetComponent(ScriptRuntime::SystemTypeFromClass(k)));
}

void ButtonAssignRow::OnValueChanged()
{
    // Until the list's first Refresh has attached the delegate, changes are dropped here.
    if (onToggled) ScriptRuntime::CallDelegate<void, ButtonAssignRow*>(onToggled, this);
}

ScriptRuntime::String* ButtonAssignRow::get_Label() { return label->get_text(); }
void ButtonAssignRow::set_Label(ScriptRuntime::String* text) { label->set_text(text); }
// Needs the toggle that Awake looks up, so neither accessor may be used before Awake has run.
bool ButtonAssignRow::get_IsOn() { return toggle->get_isOn(); }
void ButtonAssignRow::set_IsOn(bool on) { toggle->set_isOn(on); }

void ButtonAssignList::Constructor() { rows = ScriptRuntime::NewList(AppClassNamed("ButtonAssignRow")); }

void ButtonAssignList::Refresh()
{
    PadInput* service = PadInput::s_Instance;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(rows); ++i)
    {
        auto* row = *static_cast<ButtonAssignRow**>(ScriptRuntime::ListElementAddress(rows, i));
        // On the first pass this comes before the delegate is attached, so switching off the rows'
        // initial state does not reach OnRowToggled.
        row->set_IsOn(false);
        row->set_Label(service ? service->GetControlButtonName(row->buttonId) : ScriptRuntime::NewString(""));
        // Created once per row; later refreshes keep the existing delegate.
        if (!row->onToggled) row->onToggled = BoundCallback(kRowCallback, this, "OnRowToggled", 1);
    }
}

// Switching on a row with buttonId 0 selects it; switching on one with buttonId 2 then calls
// SwapControls(0, 2), saves, refreshes and clears the selection.
void ButtonAssignList::OnRowToggled(ButtonAssignRow* row)
{
    const bool on = row->get_IsOn();
    VelmoraDebug::Log(ScriptRuntime::NewString(
        ("button row " + ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(row->get_gameObject())) + (on ? " on" : " off")).c_str()));
    PadInput* service = PadInput::s_Instance;
    if (!service) return;
    // Switching off any row drops the selection, even if another row was the selected one.
    if (!on)
    {
        selected = nullptr;
        return;
    }
    // The selected row reported on a second time is not a pair; it simply stays selected.
    if (selected && selected != row)
    {
        // Both ids are read before Refresh, because a row switched off there may report back into
        // this method and clear the selection.
        service->SwapControls(selected->buttonId, row->buttonId);
        service->SaveMapping();
        Refresh();
        selected = nullptr;
        return;
    }
    selected = row;
}

void DefineButtonAssignList(ScriptRuntime::ModuleBuilder& m)
{
    using R = ButtonAssignRow;
    // The class name is also looked up by the list's constructor and written in kRowCallback.
    // buttonId is private but marked SerializeField, so each row's id can be set in the scene
    // data.
    m.DefineClass<R>(kAppNamespace, "ButtonAssignRow")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("buttonId", &R::buttonId, ScriptRuntime::kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("label", &R::label, "VororEngine.UI.Text")
        .Field("toggle", &R::toggle, "VororEngine.UI.Toggle", ScriptRuntime::kFieldPrivate)
        .Field("onToggled", &R::onToggled, kRowCallback)
        .Method<&R::Awake>("Awake")
        .Method<&R::OnValueChanged>("OnValueChanged")
        .Method<&R::get_ButtonId>("get_ButtonId")
        .Method<&R::set_ButtonId>("set_ButtonId", {"value"})
        .Method<&R::get_Label>("get_Label")
        .Method<&R::set_Label>("set_Label", {"value"})
        .Method<&R::get_IsOn>("get_IsOn")
        .Method<&R::set_IsOn>("set_IsOn", {"value"});
    using L = ButtonAssignList;
    // OnRowToggled must stay registered under this name with one parameter, since Refresh binds to
    // it by both.
    m.DefineClass<L>(kAppNamespace, "ButtonAssignList")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("rows", &L::rows, "System.Collections.Generic.List`1[ButtonAssignRow]")
        .Field("selected", &L::selected, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&L::Constructor>(".ctor")
        .Method<&L::Start>("Start")
        .Method<&L::Refresh>("Refresh")
        .Method<&L::OnRowToggled>("OnRowToggled", {"row"});
}
} // namespace Kavrim
