/*
 * Carries the session's keyboard calls over to the engine's TouchScreenKeyboard, turning text
 * between UTF-16 strings and script strings on the way. The instance methods share the one handle
 * taken at construction; when it is null, writes do nothing and reads answer empty, false or zero,
 * so a caller can poll without first asking whether a keyboard opened.
 */
#include "scripts/ui/widgets/InputFieldKeyboard.h"

#include "scripts/engine/EngineInput.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine::UI
{
ScriptKeyboardView::ScriptKeyboardView(const std::u16string& value, int32_t keyboardType, bool autocorrect, bool multiLine, bool secure)
{
    ScriptRuntime::String* text = ScriptRuntime::NewStringUtf16(value.data(), value.size());
    m_Handle = TouchScreenKeyboard::Open(text, keyboardType, autocorrect, multiLine, secure);
}

bool ScriptKeyboardView::Supported() { return TouchScreenKeyboard::get_isSupported(); }

std::u16string ScriptKeyboardView::Text() const
{
    if (m_Handle == nullptr)
        return {};
    ScriptRuntime::String* s = m_Handle->get_text();
    // A keyboard that returns no string reads as empty text, the same answer as a missing handle
    // gives.
    return s == nullptr ? std::u16string() : std::u16string(ScriptRuntime::StringView(s));
}

void ScriptKeyboardView::SetText(const std::u16string& text)
{
    if (m_Handle != nullptr)
        m_Handle->set_text(ScriptRuntime::NewStringUtf16(text.data(), text.size()));
}

bool ScriptKeyboardView::Done() const { return m_Handle != nullptr && m_Handle->get_done(); }
bool ScriptKeyboardView::WasCancelled() const { return m_Handle != nullptr && m_Handle->get_wasCanceled(); }
bool ScriptKeyboardView::Active() const { return m_Handle != nullptr && m_Handle->get_active(); }

void ScriptKeyboardView::SetActive(bool active)
{
    if (m_Handle != nullptr)
        m_Handle->set_active(active);
}

void ScriptKeyboardView::Selection(int32_t* start, int32_t* length) const
{
    *start = *length = 0;
    // The outputs were zeroed above because without a handle nothing else would write them.
    if (m_Handle != nullptr)
        m_Handle->get_selection(start, length);
}

void ScriptKeyboardView::SetSelection(int32_t start, int32_t length)
{
    if (m_Handle != nullptr)
        m_Handle->set_selection(start, length);
}
} // namespace VororEngine::UI
