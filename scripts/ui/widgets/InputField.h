// The input field component: a selectable that edits a text value in place
// with the keys, or through the on-screen keyboard where the engine has one,
// and shows it in a Text component with a placeholder while empty.
#pragma once

#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineFonts.h"
#include "scripts/engine/EngineInputEvents.h"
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
    ScriptRuntime::DelegateObject* m_OnValidateInput; // CharacterFilter (text, index, character) -> character, 0 refusing; null: the rule
    Color m_CaretTint;
    bool m_UseCaretTint;
    Color m_SelectionColor;
    int32_t m_CaretThickness;
    InputFieldNative* m_Native; // owned; released in OnDestroy
    int32_t m_ShownStart;
    int32_t m_ShownEnd;
    bool m_InLabelUpdate;
    TextGenerator* m_LabelGenerator;
    RectTransform* m_CaretRect;
    CanvasRenderer* m_CaretRenderer;
    Object* m_CaretMesh;  // a Mesh
    Event* m_EventScratch; // receives the queued key events
    bool m_Dragging;
    bool m_DragOutside;
    Coroutine* m_DragRoutine;

    void Constructor();
    ScriptRuntime::String* get_text() { return m_Value; }
    void set_text(ScriptRuntime::String* value);
    void set_textView(Behaviour* value);
    void set_placeholderGraphic(Behaviour* value) { PropertySetter::AssignReference(m_PlaceholderGraphic, value); }
    ScriptRuntime::DelegateObject* get_onValidateInput() { return m_OnValidateInput; }
    void set_onValidateInput(ScriptRuntime::DelegateObject* value);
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
    // The key's edit without the label refresh; false when the edit ended (or none runs).
    bool ApplyKey(const KeyPress& key);
    void LateUpdate();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
    void RefreshLabel();
    ScriptRuntime::String* get_composition();
    TextGenerator* get_labelGenerator();
    Object* get_caretMesh();
    Color get_caretTint();
    void set_caretTint(Color value);
    void set_useCaretTint(bool value);
    void set_selectionColor(Color value);
    void set_caretThickness(int32_t value);
    // True except on the touch platforms, where the field's own setting says.
    bool get_hideMobileInput();
    void QueueCaretRebuild();
    bool IsRangeShown();
    // Editing in place: the key events queued this frame, while the field is selected.
    void ReceiveUpdateSelected(UiEvent* e);
    // Selecting with the pointer; a drag held outside the text keeps scrolling the selection.
    bool CanDragSelect(UiPointerEvent* e);
    int32_t IndexAtScreenPoint(UiPointerEvent* e);
    void ReceivePointerDown(UiPointerEvent* e);
    void ReceiveBeginDrag(UiPointerEvent* e);
    void ReceiveDrag(UiPointerEvent* e);
    void ReceiveEndDrag(UiPointerEvent* e);

    // The caret object beside the text and its mesh, rebuilt late in the canvas's graphic pass.
    void RebuildForPhase(int32_t phase);
    void OnLayoutPassDone() {}
    void OnGraphicPassDone() {}
    bool HasBeenDestroyed() { return IsGone(); }
    void RebuildCaret();
    void AlignCaretRect();
    void RefreshCaretMaterial();
    void FillCaretMesh(Object* mesh);

    InputFieldSession& Session();
    void SyncSettings();
    void StoreValue();
};

// Steps the selection toward a pointer held outside the text while a drag lasts.
struct DragScrollRoutine : ScriptRuntime::IteratorObject
{
    InputField* m_Field;
    UiPointerEvent* m_Event;
    float m_Wait;
    float m_Waited;

    bool MoveNext();
};

void DefineInputField(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
