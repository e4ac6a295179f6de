// The button list: one toggle row per pad button showing the function the
// button-map service assigns to it; switching on one row, then another,
// swaps the two buttons' functions.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI
{
struct Text;
struct Toggle;
}

namespace Kavrim
{
struct ButtonAssignRow : VororEngine::ScriptBehaviour
{
    int32_t buttonId;
    VororEngine::UI::Text* label;
    VororEngine::UI::Toggle* toggle;
    ScriptRuntime::DelegateObject* onToggled; // Action<ButtonAssignRow>

    void Awake();
    void OnValueChanged();
    int32_t get_ButtonId() { return buttonId; }
    void set_ButtonId(int32_t id) { buttonId = id; }
    ScriptRuntime::String* get_Label();
    void set_Label(ScriptRuntime::String* text);
    bool get_IsOn();
    void set_IsOn(bool on);
};

struct ButtonAssignList : VororEngine::ScriptBehaviour
{
    ScriptRuntime::ListObject* rows; // List<ButtonAssignRow>
    ButtonAssignRow* selected;

    void Constructor();
    void Start() { Refresh(); }
    void Refresh();
    void OnRowToggled(ButtonAssignRow* row);
};

void DefineButtonAssignList(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
