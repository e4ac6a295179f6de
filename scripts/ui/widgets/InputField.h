// The input field component: a selectable that edits a text value in place
// with the keys, or through the on-screen keyboard where the engine has one,
// and shows it in a Text component with a placeholder while empty.
#pragma once

#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/widgets/InputFieldSession.h"
#include "scripts/ui/widgets/Selectable.h"

namespace VororEngine::UI
{
// VororEvent<string>: value changes and the end of an edit.
struct InputFieldTextEvent : VororEventTyped
{
    static InputFieldTextEvent* New();
    void Constructor();
};

struct InputFieldNative;

struct InputField : Selectable
{
    Behaviour* m_TextView;           // a Text
    Behaviour* m_PlaceholderGraphic; // a Graphic
    int32_t m_EntryKind;
    int32_t m_KeyboardType;
    int32_t m_LineMode;
    int32_t m_CharacterLimit;
    bool m_ReadOnly;
    bool m_HideMobileInput;
    float m_BlinkFrequency;
    char16_t m_AsteriskChar;
    ScriptRuntime::String* m_Value;
    InputFieldTextEvent* m_OnEndEdit;
    InputFieldTextEvent* m_OnValueChanged;
    InputFieldNative* m_Native; // owned; released in OnDestroy

    void Constructor();
    ScriptRuntime::String* get_text() { return m_Value; }
    void set_text(ScriptRuntime::String* value);
    void set_textView(Behaviour* value);
    void set_placeholderGraphic(Behaviour* value) { PropertySetter::AssignReference(m_PlaceholderGraphic, value); }
    // One-line fields let their text overflow sideways; the others wrap it.
    void ApplyOverflowRule();
    void set_characterLimit(int32_t value);
    void set_entryKind(int32_t value);
    void set_lineMode(int32_t value);
    bool get_isEditing();
    bool get_caretVisible();
    bool get_activatesOnSelect();

    void ActivateEditing();
    void ReceiveSelect(UiEvent* e);
    void ReceiveDeselect(UiEvent* e);
    void ReceivePointerClick(UiPointerEvent* e);
    void ReceiveSubmit(UiEvent* e);
    void ApplyVisualState(int32_t state, bool instant);
    // A key while editing in place; Return and Escape end the edit as the line mode says.
    void HandleKey(const KeyPress& key);
    void LateUpdate();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void RefreshLabel();

    InputFieldSession& Session();
    void SyncSettings();
    void StoreValue();
};

void DefineInputField(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
