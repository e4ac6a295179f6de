/*
 * Runs a text field on top of an editing session: keys, pointer events and script setters go into
 * the session's editor, and the outcome comes back as label text, a caret or selection mesh and
 * two script events. SyncSettings carries the serialized fields into the session, and StoreValue
 * carries the edited text back. RefreshLabel lays out the whole text, cuts it to the part that
 * fits and queues a canvas rebuild, in which RebuildCaret draws relative to that part. The native
 * state appears on the first Session call and lives until OnDestroy. DefineInputField registers
 * the classes with the script runtime.
 */
#include "scripts/ui/widgets/InputField.h"

#include <algorithm>
#include <memory>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "scripts/ui/graphics/UIVertexHelper.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/InputFieldLabel.h"
#include "scripts/ui/widgets/InputFieldKeyboard.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;

namespace
{
constexpr const char* kNs = "VororEngine.UI";

ScriptRuntime::String* ToScript(const std::u16string& s) { return ScriptRuntime::NewStringUtf16(s.data(), s.size()); }
// Values for the text's horizontal mode; ApplyOverflowRule picks one from the line mode.
constexpr int32_t kWrapText = 0;
constexpr int32_t kOverflowText = 1;
} // namespace

// The native side of a field: its session and what the session asks of the engine.
struct InputFieldNative final : SessionHost
{
    // Points back to the owner, which creates this object in Session and deletes it in OnDestroy.
    InputField* field;
    InputFieldSession session;
    // Owned here, while OpenKeyboard gives the session a bare pointer to it. The edit must
    // therefore end before this is reset, as OnDisable does.
    std::unique_ptr<ScriptKeyboardView> keyboard;
    LabelLayout label; // the last label layout: vertical steps and the shown range read it
    LabelLayout drawn; // the text component's own layout of the shown part, for the caret

    explicit InputFieldNative(InputField* f) : field(f)
    {
        // The session, the editor's host and the layout pointer below all hold addresses inside
        // this object, so it must stay where it was built and not be copied or moved.
        session.host = this;
        session.editor.host.context = this;
        session.editor.host.valueChanged = [](void* c) { static_cast<InputFieldNative*>(c)->RaiseValueChanged(); };
        // Copy, cut and paste go through the desktop's clipboard.
        session.editor.host.getClipboard = [](void*) {
            ScriptRuntime::String* text = EngineCall::GUIUtility_get_systemCopyBuffer();
            return text ? std::u16string(ScriptRuntime::StringView(text)) : std::u16string();
        };
        session.editor.host.setClipboard = [](void*, const std::u16string& text) {
            EngineCall::GUIUtility_set_systemCopyBuffer(ScriptRuntime::NewStringUtf16(text.data(), text.size()));
        };
        // The editor steps through the layout of the whole text, not the drawn part, so moving up
        // or down also reaches lines that are out of view.
        session.editor.layout = &label;
    }

    // Starting an edit asks for more than CanReport does: the text must also have a living font,
    // and the field itself must be live.
    bool CanStart() const override
    {
        auto* text = static_cast<Text*>(field->m_TextView);
        return IsAlive(text) && IsAlive(text->get_font()) && field->Live() && SelectableCalls::CanInteract(field);
    }
    bool CanReport() const override { return IsAlive(field->m_TextView) && SelectableCalls::CanInteract(field); }
    bool HasEventSystem() const override { return EventSystems::EventSystem::s_Primary != nullptr; }
    void SelectSelf() override
    {
        // Needs HasEventSystem to be true, because the primary system is used here without a test.
        EventSystems::EventSystem* es = EventSystems::EventSystem::s_Primary;
        auto* self = static_cast<GameObject*>(EngineCall::Component_get_gameObject(field));
        // A new selection leads to ReceiveSelect, which activates editing again, so a field that
        // is already selected is left alone.
        if (es->get_selection() != self)
            es->SetSelection(self);
    }
    bool TouchEditing() const override { return ScriptKeyboardView::Supported(); }
    SoftKeyboardView* OpenKeyboard(const std::u16string& value, bool autocorrect, bool multiLine, bool secure) override
    {
        // The new view is built before the assignment destroys the previous one. A view without a
        // handle stays owned here, but the session gets null and so does not take it for an open
        // keyboard.
        keyboard = std::make_unique<ScriptKeyboardView>(value, field->m_KeyboardType, autocorrect, multiLine, secure);
        return keyboard->Handle() != nullptr ? keyboard.get() : nullptr;
    }
    void SetCompositionMode(int32_t) override {} // the host's text input follows the keyboard's visibility
    void SetPlaceholderShown(bool shown) override
    {
        if (IsAlive(field->m_PlaceholderGraphic))
            EngineCall::Behaviour_set_enabled(field->m_PlaceholderGraphic, shown);
    }
    void RaiseValueChanged() override
    {
        // The script string is updated before the handlers run, so the event carries the text as
        // it is after the edit.
        field->StoreValue();
        field->m_OnValueChanged->Invoke(field->m_Value);
    }
    void RaiseEndEdit(const std::u16string&) override
    {
        // The argument is not used: handlers get the editor's value, stored just before the call.
        field->StoreValue();
        field->m_OnEndEdit->Invoke(field->m_Value);
    }
    void RefreshLabel() override { field->RefreshLabel(); }
    void QueueCaretRebuild() override { field->QueueCaretRebuild(); }
    // Takes the same path as a deselect from the event system, with a null event, so both the
    // session and the Selectable base react.
    void Deselect() override { field->ReceiveDeselect(nullptr); }
    double UnscaledTime() const override { return EngineCall::Time_get_unscaledTime(); }
};

InputFieldTextEvent* InputFieldTextEvent::New()
{
    auto* e = static_cast<InputFieldTextEvent*>(ScriptRuntime::NewObject(UiClass("InputField/InputFieldTextEvent")));
    e->Constructor();
    return e;
}

void InputFieldTextEvent::Constructor()
{
    // The event has a single string argument, so one slot is enough.
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

void InputField::Constructor()
{
    m_BlinkFrequency = 0.85f;
    m_AsteriskChar = u'*';
    m_HideMobileInput = false;
    m_Value = ScriptRuntime::NewString("");
    m_OnEndEdit = InputFieldTextEvent::New();
    m_OnValueChanged = InputFieldTextEvent::New();
    m_Native = nullptr;
    // An opaque dark grey that shows only when m_UseCaretTint is set or the text is gone;
    // otherwise the caret takes the text's colour.
    m_CaretTint = Color{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
    // The alpha of 192 out of 255 leaves the selection about three quarters opaque.
    m_SelectionColor = Color{168 / 255.0f, 206 / 255.0f, 1.0f, 192 / 255.0f};
    m_CaretThickness = 1;
    Selectable::Constructor();
}

InputFieldSession& InputField::Session()
{
    // Created on first use. Code that reads m_Native directly, such as RefreshLabel,
    // IndexAtScreenPoint and FillCaretMesh, relies on an earlier Session call having made it.
    if (m_Native == nullptr)
        m_Native = new InputFieldNative(this);
    return m_Native->session;
}

// Copies the serialized fields into the session. LateUpdate repeats it, so a field changed without
// its setter takes effect at the next LateUpdate at the latest.
void InputField::SyncSettings()
{
    InputFieldSession& s = Session();
    InputSettings& set = s.editor.settings;
    // ApplyEntryKind derives further settings from the kind, among them the line mode, so it runs
    // only when the kind has changed. The custom kind derives nothing and keeps the settings as
    // they are.
    if (set.entryKind != m_EntryKind)
    {
        set.entryKind = m_EntryKind;
        if (m_EntryKind != EntryCustom)
            set.ApplyEntryKind();
    }
    // For the other kinds the line mode follows from the kind, and m_LineMode has no say.
    if (m_EntryKind == EntryCustom)
        set.lineMode = m_LineMode;
    // Sanitized here as well as in the setter, since a limit loaded from saved data never went
    // through the setter.
    set.characterLimit = InputSettings::SanitizedLimit(m_CharacterLimit);
    set.viewOnly = m_ReadOnly;
    // A filter the scripts set replaces the rule, each character before the limit counts it.
    if (m_OnValidateInput)
        s.editor.host.filter = [](void* c, const std::u16string& text, int32_t index, char16_t character) {
            InputField* f = static_cast<InputFieldNative*>(c)->field;
            // The delegate is read at the time of the call. If it was cleared since the last sync,
            // the character passes unchanged.
            if (!f->m_OnValidateInput)
                return character;
            return ScriptRuntime::CallDelegate<char16_t, ScriptRuntime::String*, int32_t, char16_t>(
                f->m_OnValidateInput, ScriptRuntime::NewStringUtf16(text.data(), text.size()), index, character);
        };
    else
        s.editor.host.filter = nullptr;
    s.blinkFrequency = m_BlinkFrequency;
    s.hideMobileInput = m_HideMobileInput;
    s.hasPlaceholder = IsAlive(m_PlaceholderGraphic);
}

void InputField::StoreValue()
{
    const std::u16string& v = Session().editor.value;
    // Compared first so that an unchanged text keeps its script string and no new one is
    // allocated.
    if (m_Value == nullptr || ScriptRuntime::StringView(m_Value) != std::u16string_view(v))
        m_Value = ToScript(v);
}

void InputField::set_text(ScriptRuntime::String* value)
{
    if (value == nullptr)
        return; // a field never holds a null value
    // The limit, line mode and filter must be current before the new text is assigned.
    SyncSettings();
    InputFieldSession& s = Session();
    s.AssignAndShow(std::u16string(ScriptRuntime::StringView(value)));
    // The keyboard receives the editor's value, not the argument, so both hold the same text. It
    // is left untouched when they already agree.
    if (s.keyboard != nullptr && s.keyboard->Text() != s.editor.value)
        s.keyboard->SetText(s.editor.value);
}

void InputField::set_onValidateInput(ScriptRuntime::DelegateObject* value)
{
    m_OnValidateInput = value;
    // Installs or removes the editor's filter at once instead of at the next LateUpdate.
    SyncSettings();
}

void InputField::set_textView(Behaviour* value)
{
    if (PropertySetter::AssignReference(m_TextView, value))
        ApplyOverflowRule();
}

// A multi-line text wraps at its width. A single line may run past the edge, because RefreshLabel
// itself picks the part to show.
void InputField::ApplyOverflowRule()
{
    if (auto* text = static_cast<Text*>(m_TextView); IsAlive(text))
        text->set_horizontalMode(Session().editor.settings.IsMultiLine() ? kWrapText : kOverflowText);
}

void InputField::set_characterLimit(int32_t value)
{
    m_CharacterLimit = InputSettings::SanitizedLimit(value);
    SyncSettings();
    // The current value is cut to the new limit.
    const std::u16string& current = Session().editor.value;
    // A limit of 0 cuts nothing. The substr call makes a new string, so the assignment may
    // overwrite the value that current refers to.
    if (m_CharacterLimit > 0)
        Session().AssignAndShow(current.substr(0, CutIndex(current, size_t(m_CharacterLimit))));
}

void InputField::set_entryKind(int32_t value)
{
    m_EntryKind = value;
    SyncSettings();
    // The kind may have set its own line mode, so it is read back to keep the serialized field in
    // step. For the custom kind this returns the value SyncSettings has just copied in.
    m_LineMode = Session().editor.settings.lineMode;
}

void InputField::set_lineMode(int32_t value)
{
    // A line mode set by hand makes the kind custom, as SyncSettings would ignore it under another
    // kind.
    m_EntryKind = EntryCustom;
    m_LineMode = value;
    SyncSettings();
}

// Tests m_Native instead of calling Session, so asking about a field does not create its native
// side.
bool InputField::get_isEditing() { return m_Native != nullptr && m_Native->session.editing; }
bool InputField::get_caretVisible() { return m_Native != nullptr && m_Native->session.caretShown; }
bool InputField::get_activatesOnSelect() { return true; }

void InputField::ActivateEditing()
{
    // The edit should begin with the current fields, including any that were changed since the
    // last LateUpdate.
    SyncSettings();
    Session().ActivateEditing();
}

void InputField::ReceiveSelect(UiEvent* e)
{
    Selectable::ReceiveSelect(e);
    if (get_activatesOnSelect())
        ActivateEditing();
}

// The event may be null: ApplyKey and the session's Deselect call this without one.
void InputField::ReceiveDeselect(UiEvent* e)
{
    Session().EndEditing();
    Selectable::ReceiveDeselect(e);
}

void InputField::ReceivePointerClick(UiPointerEvent* e)
{
    if (e->m_MouseButton == EventSystems::ButtonLeft)
        ActivateEditing();
}

void InputField::ReceiveSubmit(UiEvent*)
{
    if (!Live() || !SelectableCalls::CanInteract(this))
        return;
    // Only the flag is set, so no edit starts inside the submit event. LateUpdate syncs the
    // settings before it runs the session's own update, so the flag is met with current settings.
    if (!get_isEditing())
        Session().activatePending = true;
}

void InputField::ApplyVisualState(int32_t state, bool instant)
{
    InputFieldSession& s = Session();
    // The first press is shown as pressed and sets focusShown. From then on every requested state
    // turns into highlighted, so moving the pointer away does not dim the field, until the
    // session's flag is false again.
    if (s.focusShown)
        state = StateHighlighted;
    else if (state == StatePressed)
        s.focusShown = true;
    Selectable::ApplyVisualState(state, instant);
}

// Returns true when the label needs a refresh. False means that no edit runs, that an on-screen
// keyboard does the editing, or that this key ended the edit.
bool InputField::ApplyKey(const KeyPress& key)
{
    InputFieldSession& s = Session();
    if (!s.editing || s.keyboard != nullptr)
        return false;
    SyncSettings();
    bool cancelled = false;
    const KeyOutcome outcome = s.editor.HandleKey(key, &cancelled);
    // The flag is only raised here, never lowered, so a key that does not cancel cannot undo an
    // earlier cancel.
    if (cancelled)
        s.cancelled = true;
    if (outcome == KeyOutcome::FinishEditing)
    {
        // An edit that was cancelled does not count as submitted. This is settled before
        // ReceiveDeselect, which ends the session's edit.
        s.submitted = !s.cancelled;
        ReceiveDeselect(nullptr);
        return false;
    }
    // Brings the caret back into view after a key, whatever half of its blink it was in.
    s.ShowCaret();
    return true;
}

void InputField::HandleKey(const KeyPress& key)
{
    if (ApplyKey(key))
        RefreshLabel();
}

void InputField::LateUpdate()
{
    SyncSettings();
    InputFieldSession& s = Session();
    // The session's update comes before the blink, so BlinkStep already sees an edit that began or
    // ended in this call.
    s.LateUpdate();
    s.BlinkStep();
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    // Saved data may leave the value null, and the editor needs a string to copy from.
    if (m_Value == nullptr)
        m_Value = ScriptRuntime::NewString("");
    SyncSettings();
    // Written straight into the editor rather than through AssignAndShow: this restores the stored
    // text and is not an edit.
    Session().editor.value = std::u16string(ScriptRuntime::StringView(m_Value));
    RefreshLabel();
}

void InputField::OnDisable()
{
    // A field that never needed a session gets none just to be disabled.
    if (m_Native != nullptr)
    {
        // The edit ends while the keyboard object still exists, since the session holds a bare
        // pointer to it; only then is the keyboard destroyed.
        m_Native->session.EndEditing();
        m_Native->keyboard.reset();
    }
    Selectable::OnDisable();
}

void InputField::OnDestroy()
{
    // Deleting null does nothing, so a field without a session needs no test. The pointer is
    // cleared because get_isEditing and OnDisable test it.
    delete m_Native;
    m_Native = nullptr;
}

namespace
{
constexpr const char* kCaretSuffix = " Input Caret";
constexpr const char16_t* kSelectAllCommand = u"SelectAll";
constexpr int32_t kKeyDownEvent = 4;
constexpr int32_t kCommandCheckEvent = 13;
constexpr int32_t kCommandRunEvent = 14;

std::u16string InputUtf16(ScriptRuntime::String* s) { return s ? std::u16string(ScriptRuntime::StringView(s)) : std::u16string(); }

// The generator's lines and characters as the editing rules read them.
void ReadLayout(TextGenerator* g, LabelLayout& out)
{
    // Starts from an empty layout, because the loops below only append and the same object is
    // filled again and again.
    out = LabelLayout{};
    ScriptRuntime::ListObject* lines = ScriptRuntime::NewList(EngineClass("UILineInfo").Get());
    ScriptRuntime::ListObject* chars = ScriptRuntime::NewList(EngineClass("UICharInfo").Get());
    g->GetLines(lines);
    g->GetCharacters(chars);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(lines); ++i)
    {
        const auto& l = *static_cast<UILineInfo*>(ScriptRuntime::ListElementAddress(lines, i));
        out.lineStarts.push_back(l.startCharIdx);
        out.lineTops.push_back(l.topY);
        out.lineHeights.push_back(float(l.height));
        out.lineLeadings.push_back(l.leading);
    }
    for (int32_t i = 0; i < ScriptRuntime::ListCount(chars); ++i)
    {
        const auto& c = *static_cast<UICharInfo*>(ScriptRuntime::ListElementAddress(chars, i));
        out.cursorX.push_back(c.cursorPos.x);
        out.widths.push_back(c.charWidth);
    }
    out.characterCount = g->get_characterCount();
    // The last character entry is only a place for the caret behind the text: a count of 4 gives 3
    // visible characters, and a count of 0 stays 0 instead of becoming -1.
    out.visibleCount = std::max(0, out.characterCount - 1);
}

// Tests the object's run-time class as well as its life, as the pointer's static type does not
// prove it is a Font.
bool HasRealFont(Text* text)
{
    Font* font = text->get_font();
    return ObjectIsAlive(font) && ScriptRuntime::IsInstance(font, EngineClass("Font").Get());
}
} // namespace

ScriptRuntime::String* InputField::get_composition()
{
    // Asks the active input module's adapter first, so an input source put in place there also
    // supplies the composition. The engine's own input answers when any link of that chain is
    // missing.
    EventSystems::EventSystem* system = EventSystems::EventSystem::s_Primary;
    EventSystems::InputModule* module = IsAlive(system) ? system->get_activeModule() : nullptr;
    if (IsAlive(module))
        if (EventSystems::InputAdapter* adapter = module->get_adapter(); IsAlive(adapter))
            return EventSystems::AdapterCalls::CompositionString(adapter);
    return EngineCall::Input_get_compositionString();
}

TextGenerator* InputField::get_labelGenerator()
{
    // Kept for the field's life and separate from the text's draw generator, so measuring the
    // whole text does not disturb the layout of the part on screen.
    if (m_LabelGenerator == nullptr)
    {
        m_LabelGenerator = static_cast<TextGenerator*>(ScriptRuntime::NewObject(EngineClass("TextGenerator").Get()));
        m_LabelGenerator->Constructor();
    }
    return m_LabelGenerator;
}

Object* InputField::get_caretMesh()
{
    // Tests for a living object and not just for null, so a mesh the engine has destroyed is
    // replaced.
    if (!ObjectIsAlive(m_CaretMesh))
        m_CaretMesh = static_cast<Object*>(NewUiMesh("Input Caret Mesh"));
    return m_CaretMesh;
}

Color InputField::get_caretTint()
{
    auto* text = static_cast<Text*>(m_TextView);
    return m_UseCaretTint || !IsAlive(text) ? m_CaretTint : text->get_tint();
}

void InputField::set_caretTint(Color value)
{
    // The rebuild is queued only when the assignment reports a change; the three setters below do
    // the same.
    if (PropertySetter::AssignColor(m_CaretTint, value))
        QueueCaretRebuild();
}

void InputField::set_useCaretTint(bool value)
{
    if (PropertySetter::AssignValue(m_UseCaretTint, value))
        QueueCaretRebuild();
}

void InputField::set_selectionColor(Color value)
{
    if (PropertySetter::AssignColor(m_SelectionColor, value))
        QueueCaretRebuild();
}

void InputField::set_caretThickness(int32_t value)
{
    if (PropertySetter::AssignValue(m_CaretThickness, value))
        QueueCaretRebuild();
}

bool InputField::get_hideMobileInput()
{
    // The stored flag counts only on the listed platforms. Elsewhere the answer is true, which
    // makes RebuildCaret draw the field's own caret.
    switch (EngineCall::Application_get_platform())
    {
    case 8: case 11: case 23: case 31: return m_HideMobileInput;
    default: return true;
    }
}

void InputField::QueueCaretRebuild() { CanvasRebuildQueue::TryQueueGraphicRebuild(this); }

bool InputField::IsRangeShown()
{
    const TextEditor& ed = Session().editor;
    // Both bounds are included, since a caret may stand right behind the last shown character.
    // With 2 to 5 shown, an anchor at 2 and a focus at 5 are inside, and a focus at 6 is not.
    auto inside = [this](int32_t i) { return i >= m_ShownStart && i <= m_ShownEnd; };
    return inside(ed.AnchorInternal()) && inside(ed.FocusInternal());
}

void InputField::RefreshLabel()
{
    auto* text = static_cast<Text*>(m_TextView);
    // The flag stops a nested call: laying out or setting the text below may lead back here, and a
    // second pass would work on a half-updated range.
    if (!IsAlive(text) || !IsAlive(text->get_font()) || m_InLabelUpdate)
        return;
    m_InLabelUpdate = true;
    InputFieldSession& s = Session();
    TextEditor& ed = s.editor;
    const std::u16string composition = InputUtf16(get_composition());
    // Stored in the editor because the pointer handlers leave the caret in place while a
    // composition is running.
    ed.compositionLength = int32_t(composition.size());
    const bool hidden = ed.settings.textMode == TextHidden;
    // The composition is joined only into the shown string, so the field's value stays free of
    // unfinished input.
    std::u16string shown = LabelText(ed.value, ed.anchor, composition, hidden, m_AsteriskChar);
    const bool empty = shown.empty();
    // Decided by the shown string, not the value, so a composition in an empty field already hides
    // the placeholder.
    if (IsAlive(m_PlaceholderGraphic))
        EngineCall::Behaviour_set_enabled(m_PlaceholderGraphic, empty);
    // Without an edit the range starts over from the first character, so a field that was scrolled
    // while typing shows its beginning again.
    if (!s.editing)
    {
        m_ShownStart = 0;
        m_ShownEnd = int32_t(ed.value.size());
    }
    if (!empty && HasRealFont(text))
    {
        const Rect area = text->get_cachedRectTransform()->get_rect();
        TextGenerator* g = get_labelGenerator();
        // Characters outside the rectangle are generated too; without them the layout would lack
        // the very text that the range may have to scroll to.
        text->Generate(g, ToScript(shown), {area.width, area.height}, {.outOfBounds = true});
        ReadLayout(g, m_Native->label);
        const Rect extents = g->get_rectExtents();
        // Moves the start and end of the range so that the focus lies within the space available.
        FitShownRange(m_Native->label, ed.settings.IsMultiLine(), extents.width, extents.height, ed.FocusInternal(), &m_ShownStart, &m_ShownEnd);
        // The range can reach beyond the shown string. With 5 characters and a range of 3 to 9,
        // from is 3 and to is 5, so two characters remain.
        const size_t from = size_t(std::clamp(m_ShownStart, 0, int32_t(shown.size())));
        const size_t to = size_t(std::clamp(m_ShownEnd, int32_t(from), int32_t(shown.size())));
        shown = shown.substr(from, to - from);
        s.ShowCaret();
    }
    // The text component holds only the cut part. An index taken from it needs m_ShownStart added,
    // and an index going to it needs m_ShownStart subtracted.
    text->set_text(ToScript(shown));
    QueueCaretRebuild();
    m_InLabelUpdate = false;
}

void InputField::ReceiveUpdateSelected(UiEvent* e)
{
    InputFieldSession& s = Session();
    // With an on-screen keyboard the text comes from there, so the queued events are left alone
    // and e is not consumed.
    if (!s.editing || s.keyboard != nullptr)
        return;
    // One event object serves all calls; each PopEvent fills it anew.
    if (m_EventScratch == nullptr)
        m_EventScratch = Event::New(0);
    bool changed = false;
    bool finished = false;
    while (Event::PopEvent(m_EventScratch))
    {
        const int32_t type = m_EventScratch->get_rawType();
        if (type == kKeyDownEvent)
        {
            // Marks the need for a refresh, which then happens once after the loop instead of once
            // for each key.
            changed = true;
            KeyPress key;
            key.keyCode = m_EventScratch->get_keyCode();
            key.modifiers = m_EventScratch->get_modifiers();
            key.character = m_EventScratch->get_character();
            // When the key ended the edit, the loop stops and leaves the remaining events in the
            // queue. The label is refreshed here, and finished prevents a second refresh below.
            if (!ApplyKey(key) && !s.editing)
            {
                RefreshLabel();
                finished = true;
                break;
            }
        }
        else if ((type == kCommandCheckEvent || type == kCommandRunEvent) && InputUtf16(m_EventScratch->get_commandName()) == kSelectAllCommand)
        {
            // Both the check and the run of the command arrive here; selecting everything twice
            // gives the same selection.
            s.editor.SelectEverything();
            changed = true;
        }
    }
    if (changed && !finished)
        RefreshLabel();
    if (e != nullptr)
        e->Consume();
}

bool InputField::CanDragSelect(UiPointerEvent* e)
{
    // The Session call comes last, so a true result also means that m_Native exists and m_TextView
    // is alive, which IndexAtScreenPoint needs.
    return Live() && SelectableCalls::CanInteract(this) && e->m_MouseButton == EventSystems::ButtonLeft && IsAlive(m_TextView) &&
           Session().keyboard == nullptr;
}

int32_t InputField::IndexAtScreenPoint(UiPointerEvent* e)
{
    auto* text = static_cast<Text*>(m_TextView);
    Vector2 local{0, 0};
    ScreenPointToLocalPoint(text->get_cachedRectTransform(), e->m_ScreenPoint, e->get_pressCamera(), local);
    // The hit test uses the text's own layout of the drawn part, because that is what the pointer
    // is over. Without a real font an empty layout takes its place, so no old one is read.
    if (HasRealFont(text))
        ReadLayout(text->get_drawGenerator(), m_Native->drawn);
    else
        m_Native->drawn = LabelLayout{};
    // Turns an index in the drawn part into one in the whole text: a hit at 2 with m_ShownStart 4
    // gives 6. The sum is not clamped here.
    return CharIndexAtPoint(m_Native->drawn, Session().editor.settings.IsMultiLine(), local.x, local.y, text->get_textScale()) + m_ShownStart;
}

void InputField::ReceivePointerDown(UiPointerEvent* e)
{
    // A field edited through a keyboard edits at the keyboard's caret: a
    // click there moves it (the field's own follows it each frame).
    InputFieldSession& edited = Session();
    // Handled before CanDragSelect, which refuses a field that has a keyboard.
    if (edited.editing && edited.keyboard != nullptr && edited.keyboard->Active() && Live() && SelectableCalls::CanInteract(this) &&
        e->m_MouseButton == EventSystems::ButtonLeft && IsAlive(m_TextView) && edited.editor.compositionLength == 0)
    {
        const int32_t index = edited.editor.Clamp(IndexAtScreenPoint(e));
        edited.keyboard->SetSelection(index, 0);
        // Anchor and focus are set equal, so no range remains, and the label can show the new
        // caret now instead of after the keyboard is next read.
        edited.editor.anchor = edited.editor.focus = index;
        RefreshLabel();
        e->Consume();
        return;
    }
    if (!CanDragSelect(e))
        return;
    EventSystems::EventSystem* system = EventSystems::EventSystem::s_Primary;
    if (IsAlive(system))
        system->SetSelection(EventSystems::GameObjectOf(this), e);
    InputFieldSession& s = Session();
    // Tells a press inside a running edit from one that begins an edit; only the first moves the
    // caret at the end of this method.
    const bool hadFocus = s.editing;
    Selectable::ReceivePointerDown(e);
    if (s.host->TouchEditing() && (s.keyboard == nullptr || !s.keyboard->Active()))
    {
        // Called directly because a field that is already selected need not get another select
        // event from SetSelection above, and the press must still activate it.
        ReceiveSelect(e);
        // The edit this press begins has its caret where the press is, as a
        // press in an edit that runs puts it.
        if (s.activatePending && s.editor.compositionLength == 0)
            s.pressedCaret = IndexAtScreenPoint(e);
        return;
    }
    // During a composition the caret stays, since the anchor is where the label inserts the
    // unfinished text.
    if (hadFocus && s.editor.compositionLength == 0)
    {
        const int32_t index = IndexAtScreenPoint(e);
        s.editor.anchor = s.editor.Clamp(index);
        s.editor.focus = s.editor.Clamp(index);
    }
    RefreshLabel();
    e->Consume();
}

void InputField::ReceiveBeginDrag(UiPointerEvent* e)
{
    // DragScrollRoutine looks at this flag before each step and ends itself once it is false.
    if (CanDragSelect(e))
        m_Dragging = true;
}

void InputField::ReceiveEndDrag(UiPointerEvent* e)
{
    if (CanDragSelect(e))
        m_Dragging = false;
}

void InputField::ReceiveDrag(UiPointerEvent* e)
{
    if (!CanDragSelect(e))
        return;
    TextEditor& ed = Session().editor;
    // Only the focus follows the pointer. The anchor stays where the press put it, so the range
    // grows from there.
    if (ed.compositionLength == 0)
        ed.focus = ed.Clamp(IndexAtScreenPoint(e));
    // The text does not change during a drag inside the field, so a new caret mesh is enough and
    // the label is not laid out again.
    QueueCaretRebuild();
    Vector2 point = e->m_ScreenPoint;
    m_DragOutside = !EngineCall::RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(
        static_cast<Text*>(m_TextView)->get_cachedRectTransform(), &point, e->get_pressCamera());
    // At most one routine runs at a time. It clears m_DragRoutine when it ends, so leaving the
    // text again can start a new one.
    if (m_DragOutside && m_DragRoutine == nullptr)
    {
        auto* routine = static_cast<DragScrollRoutine*>(ScriptRuntime::NewObject(UiClass("InputField/DragScrollRoutine")));
        routine->m_Field = this;
        // The routine keeps the event object and reads its screen point at each step, so it
        // follows the pointer as far as the event is updated.
        routine->m_Event = e;
        m_DragRoutine = StartCoroutine(routine);
    }
    e->Consume();
}

// Scrolls one step per wait while the pointer is dragged outside the text. True asks for another
// call, and a null current resumes the routine in the next frame.
bool DragScrollRoutine::MoveNext()
{
    if (state < 0)
        return false;
    InputField* f = m_Field;
    // Adds up frame times until the wait is reached. With a wait of 0.05 and frames of 0.02
    // seconds, three calls count up to 0.06 and the fourth takes the step.
    if (m_Waited < m_Wait)
    {
        m_Waited += EngineCall::Time_get_unscaledDeltaTime();
        current = nullptr;
        return true;
    }
    auto* text = static_cast<Text*>(f->m_TextView);
    if (!f->m_Dragging || !f->m_DragOutside || !IsAlive(text))
    {
        // Cleared before the routine ends, as ReceiveDrag starts a new one only when this is null.
        f->m_DragRoutine = nullptr;
        state = -1;
        return false;
    }
    RectTransform* rect = text->get_cachedRectTransform();
    Vector2 local{0, 0};
    ScreenPointToLocalPoint(rect, m_Event->m_ScreenPoint, m_Event->get_pressCamera(), local);
    const Rect r = rect->get_rect();
    TextEditor& ed = f->Session().editor;
    const bool multiLine = ed.settings.IsMultiLine();
    // A multi-line field scrolls by lines above and below the rectangle, with y growing upwards; a
    // single line scrolls by characters to the left and right. A pointer beyond the other sides
    // moves nothing.
    if (multiLine)
    {
        if (local.y > r.get_yMax())
            ed.StepUp(true, true);
        else if (local.y < r.get_yMin())
            ed.StepDown(true, true);
    }
    else if (local.x < r.get_xMin())
        ed.StepLeft(true, false);
    else if (local.x > r.get_xMax())
        ed.StepRight(true, false);
    // The focus has moved, so the shown range must be fitted to it again; this is what makes the
    // text scroll.
    f->RefreshLabel();
    // Real time between steps: a paused game still scrolls its fields.
    m_Wait = multiLine ? 0.1f : 0.05f;
    // The count restarts at zero and drops any overrun, so the waits allow at most ten lines or
    // twenty characters a second.
    m_Waited = 0;
    state = 1;
    current = nullptr;
    return true;
}

void InputField::RebuildForPhase(int32_t phase)
{
    // The caret waits for this phase because it is placed from the text's drawn layout, which
    // should be up to date by then.
    if (phase == kLateBeforeRender)
        RebuildCaret();
}

void InputField::RefreshCaretMaterial()
{
    auto* text = static_cast<Text*>(m_TextView);
    if (!IsAlive(text) || !IsAlive(m_CaretRenderer))
        return;
    // The default material goes through the text's own rewriting, so the caret is rendered with
    // the same changes as the text. The white texture lets the vertex colours show unaltered.
    Material* material = text->RewriteMaterial(Graphic::get_sharedDefaultMaterial());
    m_CaretRenderer->SetMaterialWithTexture(material, static_cast<Texture*>(EngineCall::Texture2D_get_whiteTexture()));
}

// Gives the caret's rect the same placement as the text's. The caret mesh is built in the text's
// local space, so any difference between the two would shift the caret against its characters.
void InputField::AlignCaretRect()
{
    auto* text = static_cast<Text*>(m_TextView);
    if (!IsAlive(text) || !IsAlive(m_CaretRect))
        return;
    RectTransform* from = text->get_cachedRectTransform();
    RectTransform* to = m_CaretRect;
    // A text whose object lost its rect (damaged scene data) has no place to give the caret.
    if (!IsAlive(from))
        return;
    // Exact comparison is enough, because the values were copied over without any calculation.
    auto same2 = [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; };
    const Vector3 p = from->get_localPosition(), q = to->get_localPosition();
    const Vector3 ps = from->get_localScale(), qs = to->get_localScale();
    const Quaternion pr = from->get_localRotation(), qr = to->get_localRotation();
    const bool same = p.x == q.x && p.y == q.y && p.z == q.z && ps.x == qs.x && ps.y == qs.y && ps.z == qs.z && pr.x == qr.x && pr.y == qr.y &&
                      pr.z == qr.z && pr.w == qr.w && same2(from->get_anchorMin(), to->get_anchorMin()) &&
                      same2(from->get_anchorMax(), to->get_anchorMax()) && same2(from->get_anchoredPosition(), to->get_anchoredPosition()) &&
                      same2(from->get_sizeDelta(), to->get_sizeDelta()) && same2(from->get_pivot(), to->get_pivot());
    // Nothing is written when the rects agree, since setting a rect's properties can cause new
    // layout work.
    if (same)
        return;
    to->set_localPosition(p);
    to->set_localRotation(pr);
    to->set_localScale(ps);
    // Anchored position and size are measured relative to the anchors, so they describe the same
    // place only when the anchors match too.
    to->set_anchorMin(from->get_anchorMin());
    to->set_anchorMax(from->get_anchorMax());
    to->set_anchoredPosition(from->get_anchoredPosition());
    to->set_sizeDelta(from->get_sizeDelta());
    to->set_pivot(from->get_pivot());
}

void InputField::RebuildCaret()
{
    if (!get_hideMobileInput())
        return; // the on-screen keyboard shows the text and its caret itself
    auto* text = static_cast<Text*>(m_TextView);
    // The caret object is made on the first rebuild that finds a living text, and made again if
    // its renderer was destroyed.
    if (!IsAlive(m_CaretRenderer) && IsAlive(text))
    {
        const std::string name = ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(EventSystems::GameObjectOf(this))) + kCaretSuffix;
        GameObject* caret = NewRectObject(name.c_str());
        EngineCall::Object_set_hideFlags(caret, 52);
        caret->AddComponent(TypeOfClass(EngineClass("CanvasRenderer").Get()));
        Transform* textTransform = text->get_transform();
        auto* rect = static_cast<RectTransform*>(EngineCall::GameObject_GetComponent(caret, TypeOfClass(EngineClass("RectTransform").Get())));
        // The caret shares the text's parent, so the local values copied by AlignCaretRect mean
        // the same place. As first sibling it is drawn before the text, which keeps the selection
        // behind the letters.
        rect->SetParent(ParentOf(textTransform));
        rect->SetAsFirstSibling();
        EngineCall::GameObject_set_layer(caret, EngineCall::GameObject_get_layer(EventSystems::GameObjectOf(this)));
        // Both references are stored before the calls that follow, because RefreshCaretMaterial
        // and AlignCaretRect return early without them.
        m_CaretRect = rect;
        m_CaretRenderer = static_cast<CanvasRenderer*>(EngineCall::GameObject_GetComponent(caret, TypeOfClass(EngineClass("CanvasRenderer").Get())));
        RefreshCaretMaterial();
        auto* element = static_cast<LayoutElement*>(caret->AddComponent(TypeOfClass(UiClass("LayoutElement"))));
        // A layout group on the parent would otherwise give the caret a slot of its own and move
        // the text.
        element->set_exemptFromLayout(true);
        AlignCaretRect();
    }
    if (!IsAlive(m_CaretRenderer))
        return;
    Object* mesh = get_caretMesh();
    FillCaretMesh(mesh);
    m_CaretRenderer->SetMesh(mesh);
}

void InputField::FillCaretMesh(Object* mesh)
{
    VertexHelper* helper = VertexHelper::New();
    // Returns the helper's streams on every way out of this method, after the mesh has been
    // written.
    struct Release
    {
        VertexHelper* h;
        ~Release() { h->ReleaseStreams(); }
    } release{helper};
    InputFieldSession& s = Session();
    auto* text = static_cast<Text*>(m_TextView);
    if (s.editing && IsAlive(text) && HasRealFont(text))
    {
        // The shift that snaps the local origin to the pixel grid; it is added to each corner so
        // that the quads line up with the pixels.
        const Vector2 offset = text->SnapPointToPixels({0, 0});
        TextGenerator* g = text->get_drawGenerator();
        ReadLayout(g, m_Native->drawn);
        const float scale = text->get_textScale();
        const Rect area = text->get_cachedRectTransform()->get_rect();
        const TextEditor& ed = s.editor;
        // Adds four corners and two triangles. The corners already present are counted first, so a
        // second quad starts at 4 and uses 4, 5, 6 and 6, 7, 4.
        auto quad = [&](const QuadEdges& q, Color color) {
            const Color32 c = Color32::FromColor(color);
            const int32_t n = helper->get_streamVertexCount();
            helper->AppendVertexSimple({q.left + offset.x, q.bottom + offset.y, 0}, c, {0, 0});
            helper->AppendVertexSimple({q.right + offset.x, q.bottom + offset.y, 0}, c, {0, 0});
            helper->AppendVertexSimple({q.right + offset.x, q.top + offset.y, 0}, c, {0, 0});
            helper->AppendVertexSimple({q.left + offset.x, q.top + offset.y, 0}, c, {0, 0});
            helper->AppendTriangle(n, n + 1, n + 2);
            helper->AppendTriangle(n + 2, n + 3, n);
        };
        // Converted to the drawn part, with anything before it held at 0: with m_ShownStart 4, an
        // anchor at 2 gives 0 and a focus at 7 gives 3. The selection below then covers characters
        // 0 to 2, as its last index is inclusive.
        const int32_t a = std::max(0, ed.AnchorInternal() - m_ShownStart), b = std::max(0, ed.FocusInternal() - m_ShownStart);
        if (!ed.HasRange())
        {
            QuadEdges q;
            if (s.caretShown && CaretQuad(m_Native->drawn, a, scale, float(m_CaretThickness), area.get_xMax(), &q))
            {
                quad(q, get_caretTint());
                // The input method places its candidates at the caret.
                if (EventSystems::EventSystem* system = EventSystems::EventSystem::s_Primary; IsAlive(system))
                    if (EventSystems::InputModule* module = system->get_activeModule(); IsAlive(module))
                        if (EventSystems::InputAdapter* adapter = module->get_adapter(); IsAlive(adapter))
                            adapter->set_compositionCursorPos({q.left, float(EngineCall::Screen_get_height()) - q.top});
            }
        }
        else
            for (const QuadEdges& q : SelectionQuads(m_Native->drawn, std::min(a, b), std::max(a, b) - 1, scale, area.get_xMin(), area.get_xMax()))
                quad(q, m_SelectionColor);
    }
    // Written even when nothing was added: the empty mesh is what removes the caret after an edit
    // ends or in the dark half of a blink.
    helper->WriteToMesh(mesh);
}

void DefineInputField(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    // Run-time state is kept out of saved data; m_Native, for one, is an address that means
    // nothing in another run.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    using F = InputField;
    auto field = m.DefineClass<F>(kNs, "InputField");
    // A type is named where the native one is broader than what scripts should see: set_textView
    // takes a Behaviour here but a Text in scripts. ForceRefreshLabel and RefreshLabel are two
    // names for the same method.
    field.Parent<Selectable>()
        .Field("m_TextView", &F::m_TextView, "VororEngine.UI.Text", kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_PlaceholderGraphic", &F::m_PlaceholderGraphic, "VororEngine.UI.Graphic", kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_EntryKind", &F::m_EntryKind, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_KeyboardType", &F::m_KeyboardType, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_LineMode", &F::m_LineMode, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_CharacterLimit", &F::m_CharacterLimit, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_ReadOnly", &F::m_ReadOnly, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_HideMobileInput", &F::m_HideMobileInput, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_BlinkFrequency", &F::m_BlinkFrequency, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_AsteriskChar", &F::m_AsteriskChar, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Value", &F::m_Value, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_OnEndEdit", &F::m_OnEndEdit, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_OnValueChanged", &F::m_OnValueChanged, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_OnValidateInput", &F::m_OnValidateInput, "VororEngine.UI.InputField/CharacterFilter", kState)
        .Field("m_CaretTint", &F::m_CaretTint, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_UseCaretTint", &F::m_UseCaretTint, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_SelectionColor", &F::m_SelectionColor, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_CaretThickness", &F::m_CaretThickness, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_Native", &F::m_Native, "System.IntPtr", kState)
        .Field("m_ShownStart", &F::m_ShownStart, kState)
        .Field("m_ShownEnd", &F::m_ShownEnd, kState)
        .Field("m_InLabelUpdate", &F::m_InLabelUpdate, kState)
        .Field("m_LabelGenerator", &F::m_LabelGenerator, "VororEngine.TextGenerator", kState)
        .Field("m_CaretRect", &F::m_CaretRect, "VororEngine.RectTransform", kState)
        .Field("m_CaretRenderer", &F::m_CaretRenderer, "VororEngine.CanvasRenderer", kState)
        .Field("m_CaretMesh", &F::m_CaretMesh, "VororEngine.Mesh", kState)
        .Field("m_EventScratch", &F::m_EventScratch, "VororEngine.Event", kState)
        .Field("m_Dragging", &F::m_Dragging, kState)
        .Field("m_DragOutside", &F::m_DragOutside, kState)
        .Field("m_DragRoutine", &F::m_DragRoutine, kState)
        .Method<&F::Constructor>(".ctor")
        .Method<&F::get_text>("get_text")
        .Method<&F::set_text>("set_text", {"value"})
        .Method<kGet<&F::m_TextView>>("get_textView")
        .Method<&F::set_textView>("set_textView", {"value"}).ParamType(0, "VororEngine.UI.Text")
        .Method<kGet<&F::m_PlaceholderGraphic>>("get_placeholderGraphic")
        .Method<&F::set_placeholderGraphic>("set_placeholderGraphic", {"value"}).ParamType(0, "VororEngine.UI.Graphic")
        .Method<kGet<&F::m_CharacterLimit>>("get_characterLimit")
        .Method<&F::set_characterLimit>("set_characterLimit", {"value"})
        .Method<kGet<&F::m_EntryKind>>("get_entryKind")
        .Method<&F::set_entryKind>("set_entryKind", {"value"})
        .Method<kGet<&F::m_LineMode>>("get_lineMode")
        .Method<&F::set_lineMode>("set_lineMode", {"value"})
        .Method<kGet<&F::m_OnEndEdit>>("get_onEndEdit")
        .Method<kGet<&F::m_OnValueChanged>>("get_onValueChanged")
        .Method<&F::get_onValidateInput>("get_onValidateInput")
        .Method<&F::set_onValidateInput>("set_onValidateInput", {"value"}).ParamType(0, "VororEngine.UI.InputField/CharacterFilter")
        .Method<&F::get_isEditing>("get_isEditing")
        .Method<&F::get_activatesOnSelect>("get_activatesOnSelect")
        .Method<&F::ActivateEditing>("ActivateEditing")
        .Method<&F::RefreshLabel>("ForceRefreshLabel")
        .Method<&F::RefreshLabel>("RefreshLabel")
        .Method<&F::get_composition>("get_composition")
        .Method<&F::get_caretTint>("get_caretTint")
        .Method<&F::set_caretTint>("set_caretTint", {"value"})
        .Method<kGet<&F::m_UseCaretTint>>("get_useCaretTint").Method<&F::set_useCaretTint>("set_useCaretTint", {"value"})
        .Method<kGet<&F::m_SelectionColor>>("get_selectionColor").Method<&F::set_selectionColor>("set_selectionColor", {"value"})
        .Method<kGet<&F::m_CaretThickness>>("get_caretThickness").Method<&F::set_caretThickness>("set_caretThickness", {"value"})
        .Method<&F::get_hideMobileInput>("get_hideMobileInput")
        .Method<&F::IsRangeShown>("IsRangeShown")
        .Method<&F::ReceiveUpdateSelected>("ReceiveUpdateSelected", {"eventData"}).Virtual()
        .Method<&F::ReceivePointerDown>("ReceivePointerDown", {"eventData"}).Override()
        .Method<&F::ReceiveBeginDrag>("ReceiveBeginDrag", {"eventData"}).Virtual()
        .Method<&F::ReceiveDrag>("ReceiveDrag", {"eventData"}).Virtual()
        .Method<&F::ReceiveEndDrag>("ReceiveEndDrag", {"eventData"}).Virtual()
        .Method<&F::RebuildForPhase>("RebuildForPhase", {"executing"}).ParamType(0, "VororEngine.UI.RebuildPhase")
        .Method<&F::OnLayoutPassDone>("OnLayoutPassDone")
        .Method<&F::OnGraphicPassDone>("OnGraphicPassDone")
        .Method<&F::HasBeenDestroyed>("HasBeenDestroyed")
        .Method<&F::ReceiveSelect>("ReceiveSelect", {"eventData"}).Override()
        .Method<&F::ReceiveDeselect>("ReceiveDeselect", {"eventData"}).Override()
        .Method<&F::ApplyVisualState>("ApplyVisualState", {"state", "instant"}).Override()
        .Method<&F::ReceivePointerClick>("ReceivePointerClick", {"eventData"}).Virtual()
        .Method<&F::ReceiveSubmit>("ReceiveSubmit", {"eventData"}).Virtual()
        .Method<&F::LateUpdate>("LateUpdate")
        .Method<&F::OnEnable>("OnEnable").Override()
        .Method<&F::OnDisable>("OnDisable").Override()
        .Method<&F::OnDestroy>("OnDestroy").Override();
    // Declares the receiver interface of each listed event kind, with its name built from the
    // kind, so that the event system can find the handlers registered above.
    for (int32_t k : {EventSystems::KindPointerClick, EventSystems::KindSubmit, EventSystems::KindUpdateSelected, EventSystems::KindBeginDrag,
                      EventSystems::KindDrag, EventSystems::KindEndDrag})
        field.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    // Lets the canvas rebuild queue accept the field and call RebuildForPhase on it.
    field.Implements("VororEngine.UI.ICanvasRebuildable");
    // The namespace is empty because the class is nested; it is looked up as
    // InputField/DragScrollRoutine, as ReceiveDrag does.
    m.DefineClass<DragScrollRoutine>("", "DragScrollRoutine")
        .NestedIn(field.Get())
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("m_Field", &DragScrollRoutine::m_Field)
        .Field("m_Event", &DragScrollRoutine::m_Event)
        .Field("m_Wait", &DragScrollRoutine::m_Wait)
        .Field("m_Waited", &DragScrollRoutine::m_Waited)
        .Method<&DragScrollRoutine::MoveNext>("MoveNext").Override();
    // The type of m_OnValidateInput. Its calls pass the text, an index and the character, and
    // return the character to use.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "CharacterFilter")
        .NestedIn(field.Get())
        .Parent("System.MulticastDelegate")
        .Flags(ScriptRuntime::kTypeSealed);
    // Marked serializable so that the two events, which are serialized fields of InputField, are
    // saved with it.
    m.DefineClass<InputFieldTextEvent>("", "InputFieldTextEvent")
        .NestedIn(field.Get())
        .Parent("VororEngine.Events.VororEvent`1[System.String]")
        .Attribute("System.SerializableAttribute")
        .Method<&InputFieldTextEvent::Constructor>(".ctor");
}
} // namespace VororEngine::UI
