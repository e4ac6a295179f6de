// Immediate-mode text fields: the caller's text goes in and the edited text
// comes back from the same call. With an on-screen keyboard the field opens it
// and copies its text back; elsewhere it handles pointer and key events over a
// per-control editing state (cursor, selection, scroll offset).
#include <algorithm>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineObjects.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::String;

constexpr char16_t kLineFeed = 10;
constexpr char16_t kTab = 9;
// Compared with an event's key code, whereas kTab is compared with its character. Both are 9, but
// they are read from different parts of the event.
constexpr int32_t kTabKey = 9;

String* Cut(String* text, int32_t maxLength)
{
    // A negative limit means no limit and is tested first, so the text is then returned without
    // its length being read, null included. A limit of 5 turns "abcdefg" into "abcde". Lengths
    // count UTF-16 units, and text that already fits is returned as the same object.
    if (maxLength < 0 || ScriptRuntime::GetStringLength(text) <= maxLength)
        return text;
    return ScriptRuntime::NewStringUtf16(ScriptRuntime::StringView(text).data(), size_t(maxLength));
}

std::u16string Text(String* s) { return std::u16string(ScriptRuntime::StringView(s)); }
String* Make(const std::u16string& s) { return ScriptRuntime::NewStringUtf16(s.data(), s.size()); }

TextEditor* EditorFor(int32_t id)
{
    // The cast holds because GetControlState returns an object of exactly the class asked for, and
    // makes a new one if the ID has none. The editor therefore lasts between events as long as the
    // control keeps its ID.
    return static_cast<TextEditor*>(GUIControlStates::GetControlState(GUIClass(kGUIClassTextEditor), id));
}
} // namespace

// ---- GUI text fields ------------------------------------------------------------

String* GUI::EditText(Rect position, String* text, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    // The control takes its ID on every event, whether or not it reacts to it, so that the same
    // field finds its editor again.
    const int32_t id = GUIUtility::GetControlIDInRect(FocusType_KeyInput, position);
    GUIContent* content = GUIContent::TempCaption(text);
    RunTextField(position, id, content, false, -1, style);
    // RunTextField leaves the edited text in the content. That content is the shared temporary
    // one, so it has to be read before anything else calls TempCaption.
    return content->m_Caption;
}

void GUI::RunTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style)
{
    RunTextFieldMasked(position, id, content, multiline, maxLength, style, nullptr, 0);
}

void GUI::RunTextFieldMasked(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style, String* maskText,
    char16_t maskChar)
{
    GUIUtility::RequireGUIPass();
    // Cut before the editor sees it, so that editing does not start from a text longer than the
    // limit.
    content->m_Caption = Cut(content->m_Caption, maxLength);
    TextEditor* editor = EditorFor(id);
    // A null caption becomes an empty string for the editor only; the content keeps its null
    // unless the field is edited.
    editor->set_text(content->m_Caption ? content->m_Caption : Literal(""));
    editor->SaveBackup();
    // The editor outlives the event, but style, rectangle and the other values belong to this
    // call. They are refreshed each time, and before DetectFocusChange and the input handlers work
    // with the editor.
    editor->style = style;
    editor->set_position(position);
    editor->multiline = multiline;
    editor->controlID = id;
    editor->DetectFocusChange();
    // The two paths differ in when text arrives: the touch path copies it from the keyboard on
    // redraw, the other changes it on key events.
    if (TouchScreenKeyboard::get_isSupported())
        TextFieldTouchInput(position, id, content, multiline, maxLength, style, maskText, maskChar, editor);
    else
        TextFieldDesktopInput(position, id, content, multiline, maxLength, style, editor);
    // Runs after the input was handled, so the scroll offset follows a cursor that has just moved.
    // Early returns inside the two handlers still come back to this line.
    editor->UpdateScrollOffsetIfNeeded(CurrentGUIEvent());
}

String* GUI::MaskedText(String* password, char16_t mask)
{
    const EventType type = CurrentGUIEventType();
    // Only redraw and button press get the masked text; for other events the real text is
    // returned, so the result must not be taken as masked in general.
    if (type != EventType_Redraw && type != EventType_ButtonPressed)
        return password;
    // One mask character for each UTF-16 unit: a password of length 4 with the mask '*' gives
    // "****".
    const std::u16string stars(size_t(ScriptRuntime::GetStringLength(password)), mask);
    return Make(stars);
}

void GUI::TextFieldTouchInput(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
    String* maskText, char16_t maskChar, TextEditor* editor)
{
    Event* e = CurrentGUIEvent();
    const EventType type = e->get_type();
    if (type == EventType_Redraw)
    {
        if (editor->touchKeyboard != nullptr)
        {
            // The keyboard's text is fetched on redraw, and the limit is applied here because the
            // keyboard can hold more than the field allows.
            content->m_Caption = Cut(editor->touchKeyboard->get_text(), maxLength);
            // The final text was copied just above, so the keyboard can be dropped now. Until this
            // point the change flag is not raised by this path.
            if (editor->touchKeyboard->get_done())
            {
                editor->touchKeyboard = nullptr;
                set_changed(true);
            }
        }
        // The mask is swapped in for the drawing only. The clear text goes back afterwards,
        // because the caller returns the caption as the field's value.
        String* clear = content->m_Caption;
        if (maskText != nullptr)
            content->m_Caption = MaskedText(clear, maskChar);
        style->DrawForControl(position, content, id);
        content->m_Caption = clear;
        return;
    }
    if (type != EventType_ButtonPressed || !position.Contains(e->get_mousePosition()))
        return;
    GUIUtility::set_hotControl(id);
    // Only one field keeps an on-screen keyboard. When another field is pressed, the earlier one
    // lets go of its keyboard; -1 means that no field has had one yet.
    if (s_TouchTextFieldID != -1 && s_TouchTextFieldID != id)
        EditorFor(s_TouchTextFieldID)->touchKeyboard = nullptr;
    s_TouchTextFieldID = id;
    if (GUIUtility::get_keyboardControl() != id)
        GUIUtility::set_keyboardControl(id);
    editor->touchKeyboard = TouchScreenKeyboard::Open(maskText != nullptr ? maskText : content->m_Caption, 0, true, multiline, maskText != nullptr);
    e->Use();
}

void GUI::TextFieldDesktopInput(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
    TextEditor* editor)
{
    Event* e = CurrentGUIEvent();
    bool changed = false;
    switch (e->get_type())
    {
        case EventType_ButtonPressed:
            if (position.Contains(e->get_mousePosition()))
            {
                GUIUtility::set_hotControl(id);
                GUIUtility::set_keyboardControl(id);
                // Focused by the press itself: the click places the cursor rather than selecting all.
                editor->hasFocus = true;
                editor->MoveCursorToPosition(e->get_mousePosition());
                GUISkin* skin = get_activeSkin();
                // Without a skin there are no click settings. The press is still consumed and the
                // cursor still placed, but double and triple clicks select nothing extra.
                GUISettings* settings = skin != nullptr ? skin->get_settings() : nullptr;
                if (settings == nullptr)
                {
                    e->Use();
                    break;
                }
                // The click has already placed the cursor, and the word is selected around it.
                // Snapping 0 goes with words and 1, below, with paragraphs, so a following drag
                // extends by the same unit.
                if (e->get_clickCount() == 2 && settings->get_wordOnDoubleClick())
                {
                    editor->SelectCurrentWord();
                    editor->MouseDragSelectsWholeWords(true);
                    editor->SetDoubleClickSnapping(0);
                }
                if (e->get_clickCount() == 3 && settings->get_lineOnTripleClick())
                {
                    editor->SelectCurrentParagraph();
                    editor->MouseDragSelectsWholeWords(true);
                    editor->SetDoubleClickSnapping(1);
                }
                e->Use();
            }
            break;
        case EventType_ButtonReleased:
            // Only the field that took the press reacts, even if the button is released outside
            // its rectangle.
            if (GUIUtility::get_hotControl() == id)
            {
                editor->MouseDragSelectsWholeWords(false);
                GUIUtility::set_hotControl(0);
                e->Use();
            }
            break;
        case EventType_PointerDragged:
            if (GUIUtility::get_hotControl() == id)
            {
                // With shift held, the drag moves the cursor; without it, the drag extends the
                // selection to the pointer.
                if (e->get_shiftHeld())
                    editor->MoveCursorToPosition(e->get_mousePosition());
                else
                    editor->SelectToPosition(e->get_mousePosition());
                e->Use();
            }
            break;
        case EventType_KeyPressed:
        {
            // This return and the two further down leave the whole method, so the text input flag
            // and the change handling after the switch are skipped and the event stays unused.
            if (GUIUtility::get_keyboardControl() != id)
                return;
            // Editing keys come first: what the editor handles must not also be inserted as a
            // character.
            if (editor->HandleKeyEvent(e))
            {
                e->Use();
                content->m_Caption = editor->get_text();
                changed = true;
                break;
            }
            const char16_t c = e->get_character();
            // Tab is left unconsumed and never typed into the field. Key code and character are
            // both checked, since an event may carry only one of them.
            if (int32_t(e->get_keyCode()) == kTabKey || c == kTab)
                return;
            // A single-line field leaves Enter unconsumed for other code to handle, unless Alt is
            // held.
            if (c == kLineFeed && !multiline && !e->get_altHeld())
                return;
            Font* font = style->get_font();
            // The style's font decides which characters may be typed; the skin's font stands in
            // when the style has none alive.
            if (!ObjectIsAlive(font) && get_activeSkin() != nullptr)
                font = get_activeSkin()->get_font();
            // Characters the font cannot show are refused. The line feed is let through by itself,
            // because a font need not have a glyph for it.
            if ((ObjectIsAlive(font) && font->HasCharacter(c)) || c == kLineFeed)
            {
                editor->Insert(c);
                changed = true;
            }
            else if (c == 0)
            {
                // A key event without a character can come from an input method. Once a
                // composition has begun, the selected text is removed to make room for it.
                if (ScriptRuntime::GetStringLength(EngineCall::Input_get_compositionString()) > 0)
                {
                    editor->ReplaceSelection(Literal(""));
                    changed = true;
                }
                e->Use();
            }
            break;
        }
        case EventType_Redraw:
            // The field with the keyboard is drawn by its editor, which adds cursor and selection;
            // other fields are drawn as plain content.
            if (GUIUtility::get_keyboardControl() == id)
                editor->DrawCursor(content->m_Caption);
            else
                style->DrawForControl(position, content, id);
            break;
        default: break;
    }
    if (GUIUtility::get_keyboardControl() == id)
        GUIUtility::set_textFieldInput(true);
    if (changed)
    {
        set_changed(true);
        // The limit is applied again after the edit. With a limit of 5, typing x at the end of
        // "hello" gives "hellox" in the editor and "hello" in the result.
        content->m_Caption = Cut(editor->get_text(), maxLength);
        e->Use();
    }
}

String* GUIAutoLayout::TextFieldCore(String* text, int32_t maxLength, bool multiline, GUIStyle* style, ScriptRuntime::Array* constraints)
{
    const int32_t id = GUIUtility::GetControlID(FocusType_KeyInput);
    const bool owner = GUIUtility::get_keyboardControl() == id;
    GUIContent* content;
    if (owner)
    {
        // While this field has the keyboard, the text still being composed counts towards its
        // size, so the layout leaves room for it before it is committed.
        const std::u16string measured = Text(text) + Text(EngineCall::Input_get_compositionString());
        content = GUIContent::TempCaption(Make(measured));
    }
    else
    {
        content = GUIContent::TempCaption(text);
    }
    const Rect r = GUILayoutUtility::ReserveRectCore(content, style, constraints);
    // Puts the caller's own text back into the shared content. Otherwise the composition used for
    // measuring would be edited and returned as if it had been typed.
    if (owner)
        content = GUIContent::TempCaption(text);
    GUI::RunTextField(r, id, content, multiline, maxLength, style);
    return content->m_Caption;
}
} // namespace VororEngine
