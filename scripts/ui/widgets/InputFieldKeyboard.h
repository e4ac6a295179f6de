// The input field's on-screen keyboard through the script keyboard API: the
// session's view of an open keyboard handle.
#pragma once

#include <string>

#include "scripts/ui/widgets/InputFieldSession.h"

namespace VororEngine
{
struct TouchScreenKeyboard;
}

namespace VororEngine::UI
{
class ScriptKeyboardView : public SoftKeyboardView
{
public:
    // Opens the engine's keyboard for `value`; Handle() is null when none opened.
    ScriptKeyboardView(const std::u16string& value, int32_t keyboardType, bool autocorrect, bool multiLine, bool secure);
    explicit ScriptKeyboardView(TouchScreenKeyboard* handle) : m_Handle(handle) {}

    TouchScreenKeyboard* Handle() const { return m_Handle; }
    static bool Supported();

    std::u16string Text() const override;
    void SetText(const std::u16string& text) override;
    bool Done() const override;
    bool WasCancelled() const override;
    bool Active() const override;
    void SetActive(bool active) override;
    // The script keyboard always reports its selection.
    bool CanGetSelection() const override { return m_Handle != nullptr; }
    void Selection(int32_t* start, int32_t* length) const override;
    void SetSelection(int32_t start, int32_t length) override;

private:
    TouchScreenKeyboard* m_Handle = nullptr;
};
} // namespace VororEngine::UI
