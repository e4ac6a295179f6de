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
constexpr int32_t kTabKey = 9;

String* Cut(String* text, int32_t maxLength)
{
    if (maxLength < 0 || ScriptRuntime::GetStringLength(text) <= maxLength)
        return text;
    return ScriptRuntime::NewStringUtf16(ScriptRuntime::StringView(text).data(), size_t(maxLength));
}

std::u16string Text(String* s) { return std::u16string(ScriptRuntime::StringView(s)); }
String* Make(const std::u16string& s) { return ScriptRuntime::NewStringUtf16(s.data(), s.size()); }

bool IsWordChar(char16_t c) { return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 127; }

TextEditState* EditorFor(int32_t id)
{
    return static_cast<TextEditState*>(GUIControlStates::GetControlState(GUIClass(kGUIClassTextEditState), id));
}
} // namespace

// ---- TextEditState --------------------------------------------------------------

void TextEditState::Constructor()
{
    m_Content = GUIContent::New(Literal(""));
    m_ControlID = 0;
    m_ClickSnap = 0;
}

String* TextEditState::get_text() { return m_Content->m_Caption ? m_Content->m_Caption : Literal(""); }

void TextEditState::set_text(String* value)
{
    m_Content->m_Caption = value ? value : Literal("");
    const int32_t length = ScriptRuntime::GetStringLength(m_Content->m_Caption);
    m_CursorIndex = Mathf::Clamp(m_CursorIndex, 0, length);
    m_SelectIndex = Mathf::Clamp(m_SelectIndex, 0, length);
}

void TextEditState::set_position(Rect value)
{
    const bool changed = value.x != m_Position.x || value.y != m_Position.y || value.width != m_Position.width || value.height != m_Position.height;
    m_Position = value;
    if (changed)
        m_ScrollOffset = Vector2{0, 0};
}

void TextEditState::SaveBackup()
{
    m_BackupText = get_text();
    m_BackupCursor = m_CursorIndex;
    m_BackupSelect = m_SelectIndex;
}

void TextEditState::SyncFocus()
{
    if (GUIUtility::get_keyboardControl() == m_ControlID)
    {
        if (!m_HasFocus)
        {
            m_HasFocus = true;
            m_CursorIndex = m_SelectIndex = ScriptRuntime::GetStringLength(get_text());
        }
    }
    else
    {
        m_HasFocus = false;
    }
}

void TextEditState::RefreshScroll(Event* e)
{
    const EventType type = e->get_type();
    if (type == EventType_Redraw || type == EventType_Measure || m_Style == nullptr)
        return;
    // Keep the caret inside the field: scroll just far enough to show it.
    const Vector2 caret = m_Style->GetCursorPixelPosition(Rect{0, 0, m_Position.width, m_Position.height}, m_Content, m_CursorIndex);
    RectOffset* padding = m_Style->get_padding();
    const float visible = m_Position.width - float(padding->get_horizontal());
    if (caret.x - m_ScrollOffset.x > visible)
        m_ScrollOffset.x = caret.x - visible;
    if (caret.x - m_ScrollOffset.x < float(padding->get_left()))
        m_ScrollOffset.x = Mathf::Max(caret.x - float(padding->get_left()), 0.f);
}

void TextEditState::PlaceCursor(Vector2 point)
{
    if (m_Style != nullptr)
        m_CursorIndex = m_Style->GetCursorStringIndex(m_Position, m_Content, Vector2{point.x + m_ScrollOffset.x, point.y + m_ScrollOffset.y});
    Event* e = Event::get_current();
    if (e == nullptr || !e->get_shiftHeld())
        m_SelectIndex = m_CursorIndex;
    SyncFocus();
}

void TextEditState::SelectTo(Vector2 point)
{
    if (m_Style != nullptr)
        m_CursorIndex = m_Style->GetCursorStringIndex(m_Position, m_Content, Vector2{point.x + m_ScrollOffset.x, point.y + m_ScrollOffset.y});
}

void TextEditState::SelectWordAtCursor()
{
    const std::u16string text = Text(get_text());
    int32_t a = m_CursorIndex, b = m_CursorIndex;
    while (a > 0 && IsWordChar(text[size_t(a - 1)]))
        --a;
    while (b < int32_t(text.size()) && IsWordChar(text[size_t(b)]))
        ++b;
    m_SelectIndex = a;
    m_CursorIndex = b;
}

void TextEditState::SelectParagraphAtCursor()
{
    const std::u16string text = Text(get_text());
    int32_t a = m_CursorIndex, b = m_CursorIndex;
    while (a > 0 && text[size_t(a - 1)] != kLineFeed)
        --a;
    while (b < int32_t(text.size()) && text[size_t(b)] != kLineFeed)
        ++b;
    m_SelectIndex = a;
    m_CursorIndex = b;
}

bool TextEditState::HandleKey(Event* e)
{
    const int32_t modifiers = int32_t(e->get_modifiers()) & ~EventModifiers_CapsLock;
    const bool shift = (modifiers & EventModifiers_Shift) != 0;
    const int32_t length = ScriptRuntime::GetStringLength(get_text());
    const auto move = [&](int32_t to) {
        m_CursorIndex = Mathf::Clamp(to, 0, length);
        if (!shift)
            m_SelectIndex = m_CursorIndex;
    };
    const bool hasSelection = m_CursorIndex != m_SelectIndex;
    switch (int32_t(e->get_keyCode()))
    {
        case 276: move(!shift && hasSelection ? Mathf::Min(m_CursorIndex, m_SelectIndex) : m_CursorIndex - 1); return true; // left
        case 275: move(!shift && hasSelection ? Mathf::Max(m_CursorIndex, m_SelectIndex) : m_CursorIndex + 1); return true; // right
        case 278: move(0); return true;                                                                                    // home
        case 279: move(length); return true;                                                                               // end
        case 8:                                                                                                             // backspace
            if (!hasSelection && m_CursorIndex > 0)
                m_SelectIndex = m_CursorIndex - 1;
            ReplaceSelection(Literal(""));
            return true;
        case 127: // delete
            if (!hasSelection && m_CursorIndex < length)
                m_SelectIndex = m_CursorIndex + 1;
            ReplaceSelection(Literal(""));
            return true;
        default: break;
    }
    const bool command = (modifiers & (EventModifiers_Control | EventModifiers_Command)) != 0;
    if (!command)
        return false;
    const int32_t a = Mathf::Min(m_CursorIndex, m_SelectIndex), b = Mathf::Max(m_CursorIndex, m_SelectIndex);
    switch (int32_t(e->get_keyCode()))
    {
        case 97: // select all
            m_SelectIndex = 0;
            m_CursorIndex = length;
            return true;
        case 99:  // copy
        case 120: // cut
            if (hasSelection)
            {
                const std::u16string text = Text(get_text());
                GUIUtility::set_systemCopyBuffer(Make(text.substr(size_t(a), size_t(b - a))));
                if (int32_t(e->get_keyCode()) == 120)
                    ReplaceSelection(Literal(""));
            }
            return true;
        case 118: // paste; a single-line field takes the text without its line feeds
        {
            std::u16string pasted = Text(GUIUtility::get_systemCopyBuffer());
            if (!m_Multiline)
                pasted.erase(std::remove(pasted.begin(), pasted.end(), kLineFeed), pasted.end());
            ReplaceSelection(Make(pasted));
            return true;
        }
        default: return false;
    }
}

void TextEditState::InsertCharacter(char16_t c)
{
    const char16_t one[1] = {c};
    ReplaceSelection(ScriptRuntime::NewStringUtf16(one, 1));
}

void TextEditState::ReplaceSelection(String* replacement)
{
    std::u16string text = Text(get_text());
    const int32_t a = Mathf::Min(m_CursorIndex, m_SelectIndex), b = Mathf::Max(m_CursorIndex, m_SelectIndex);
    const std::u16string inserted = Text(replacement);
    text.replace(size_t(a), size_t(b - a), inserted);
    m_Content->m_Caption = Make(text);
    m_CursorIndex = m_SelectIndex = a + int32_t(inserted.size());
}

void TextEditState::DrawCursor(String* text)
{
    if (m_Style == nullptr)
        return;
    GUIContent* content = GUIContent::TempCaption(text);
    const Rect shifted{m_Position.x - m_ScrollOffset.x, m_Position.y - m_ScrollOffset.y, m_Position.width + m_ScrollOffset.x,
                       m_Position.height + m_ScrollOffset.y};
    m_Style->DrawWithTextSelection(shifted, content, m_ControlID, Mathf::Min(m_CursorIndex, m_SelectIndex),
        Mathf::Max(m_CursorIndex, m_SelectIndex), false);
}

// ---- GUI text fields ------------------------------------------------------------

String* GUI::EditText(Rect position, String* text, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlIDInRect(FocusType_KeyInput, position);
    GUIContent* content = GUIContent::TempCaption(text);
    RunTextField(position, id, content, false, -1, style);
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
    content->m_Caption = Cut(content->m_Caption, maxLength);
    TextEditState* editor = EditorFor(id);
    editor->set_text(content->m_Caption);
    editor->SaveBackup();
    editor->set_position(position);
    editor->m_Style = style;
    editor->m_Multiline = multiline;
    editor->m_ControlID = id;
    editor->SyncFocus();
    if (TouchScreenKeyboard::get_isSupported())
        TextFieldTouchInput(position, id, content, multiline, maxLength, style, maskText, maskChar, editor);
    else
        TextFieldDesktopInput(position, id, content, multiline, maxLength, style, editor);
    editor->RefreshScroll(CurrentGUIEvent());
}

String* GUI::MaskedText(String* password, char16_t mask)
{
    const EventType type = CurrentGUIEventType();
    if (type != EventType_Redraw && type != EventType_ButtonPressed)
        return password;
    const std::u16string stars(size_t(ScriptRuntime::GetStringLength(password)), mask);
    return Make(stars);
}

void GUI::TextFieldTouchInput(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
    String* maskText, char16_t maskChar, TextEditState* editor)
{
    Event* e = CurrentGUIEvent();
    const EventType type = e->get_type();
    if (type == EventType_Redraw)
    {
        if (editor->m_TouchKeyboard != nullptr)
        {
            content->m_Caption = Cut(editor->m_TouchKeyboard->get_text(), maxLength);
            if (editor->m_TouchKeyboard->get_done())
            {
                editor->m_TouchKeyboard = nullptr;
                set_changed(true);
            }
        }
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
    if (s_TouchTextFieldID != -1 && s_TouchTextFieldID != id)
        EditorFor(s_TouchTextFieldID)->m_TouchKeyboard = nullptr;
    s_TouchTextFieldID = id;
    if (GUIUtility::get_keyboardControl() != id)
        GUIUtility::set_keyboardControl(id);
    editor->m_TouchKeyboard = TouchScreenKeyboard::Open(maskText != nullptr ? maskText : content->m_Caption, 0, true, multiline, maskText != nullptr);
    e->Use();
}

void GUI::TextFieldDesktopInput(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
    TextEditState* editor)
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
                editor->m_HasFocus = true;
                editor->PlaceCursor(e->get_mousePosition());
                GUISkin* skin = get_activeSkin();
                GUISettings* settings = skin != nullptr ? skin->get_settings() : nullptr;
                if (settings == nullptr)
                {
                    e->Use();
                    break;
                }
                if (e->get_clickCount() == 2 && settings->get_wordOnDoubleClick())
                {
                    editor->SelectWordAtCursor();
                    editor->SetClickSnap(0);
                    editor->SetDragSelectsWords(true);
                }
                if (e->get_clickCount() == 3 && settings->get_lineOnTripleClick())
                {
                    editor->SelectParagraphAtCursor();
                    editor->SetDragSelectsWords(true);
                    editor->SetClickSnap(1);
                }
                e->Use();
            }
            break;
        case EventType_ButtonReleased:
            if (GUIUtility::get_hotControl() == id)
            {
                editor->SetDragSelectsWords(false);
                GUIUtility::set_hotControl(0);
                e->Use();
            }
            break;
        case EventType_PointerDragged:
            if (GUIUtility::get_hotControl() == id)
            {
                if (e->get_shiftHeld())
                    editor->PlaceCursor(e->get_mousePosition());
                else
                    editor->SelectTo(e->get_mousePosition());
                e->Use();
            }
            break;
        case EventType_KeyPressed:
        {
            if (GUIUtility::get_keyboardControl() != id)
                return;
            if (editor->HandleKey(e))
            {
                e->Use();
                content->m_Caption = editor->get_text();
                changed = true;
                break;
            }
            const char16_t c = e->get_character();
            if (int32_t(e->get_keyCode()) == kTabKey || c == kTab)
                return;
            if (c == kLineFeed && !multiline && !e->get_altHeld())
                return;
            Font* font = style->get_font();
            if (!ObjectIsAlive(font) && get_activeSkin() != nullptr)
                font = get_activeSkin()->get_font();
            if ((ObjectIsAlive(font) && font->HasCharacter(c)) || c == kLineFeed)
            {
                editor->InsertCharacter(c);
                changed = true;
            }
            else if (c == 0)
            {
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
        const std::u16string measured = Text(text) + Text(EngineCall::Input_get_compositionString());
        content = GUIContent::TempCaption(Make(measured));
    }
    else
    {
        content = GUIContent::TempCaption(text);
    }
    const Rect r = GUILayoutUtility::ReserveRectCore(content, style, constraints);
    if (owner)
        content = GUIContent::TempCaption(text);
    GUI::RunTextField(r, id, content, multiline, maxLength, style);
    return content->m_Caption;
}
} // namespace VororEngine
