// The input field's editing session: activation that waits for the next late
// update, starting and ending an edit (with the value restored on cancel),
// polling the on-screen keyboard, the caret blink and the one-line shown
// range. The component forwards its engine calls through a SessionHost so the
// rules run, and are tested, without a scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripts/ui/widgets/InputFieldEditing.h"

namespace VororEngine::UI
{
// The on-screen keyboard as the field sees it: an open handle polled once a frame.
struct SoftKeyboardView
{
    virtual ~SoftKeyboardView() = default;
    virtual std::u16string Text() const = 0;
    virtual void SetText(const std::u16string& text) = 0;
    virtual bool Done() const = 0;
    virtual bool WasCancelled() const = 0;
    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool CanGetSelection() const = 0;
    // Start and length of the keyboard's selection.
    virtual void Selection(int32_t* start, int32_t* length) const = 0;
    // Moves the keyboard's selection (where a click put the caret); a keyboard
    // that keeps none of its own ignores it.
    virtual void SetSelection(int32_t, int32_t) {}
};

// What a session asks of the component and the engine.
struct SessionHost
{
    virtual ~SessionHost() = default;
    virtual bool CanStart() const = 0;           // text component and font present, live, interactable
    virtual bool CanReport() const = 0;          // text component present and interactable
    virtual bool HasEventSystem() const = 0;
    virtual void SelectSelf() = 0;               // make the field the event system's selection
    virtual bool TouchEditing() const = 0;       // the engine reports on-screen keyboard support
    // Opens the keyboard for the value; null when none could be opened.
    virtual SoftKeyboardView* OpenKeyboard(const std::u16string& value, bool autocorrect, bool multiLine, bool secure) = 0;
    virtual void SetCompositionMode(int32_t mode) = 0; // 0 auto, 1 on
    virtual void SetPlaceholderShown(bool shown) = 0;
    virtual void RaiseValueChanged() = 0;
    virtual void RaiseEndEdit(const std::u16string& value) = 0;
    virtual void RefreshLabel() = 0;
    virtual void QueueCaretRebuild() = 0;
    virtual void Deselect() = 0; // ends the edit through the component's deselect
    virtual double UnscaledTime() const = 0;
};

// Whether the caret shows at `now` for a blink cycle that started at `start`:
// visible for the first half of each period; always visible at 0 Hz or less.
bool CaretVisibleAt(double now, double start, float frequency);

// The value the keyboard's text turns into: carriage return and character 3
// become line feeds, each character goes through the filter or rule, the
// result is cut to the limit. In the submit-on-newline mode a surviving line
// feed ends the edit and what follows is dropped (`*submitted` set).
std::u16string RebuildFromKeyboard(const TextEditor& editor, const std::u16string& keyboardText, bool* submitted);

// The shown range of a one-line label that keeps `caret` in view. `widths`
// are the visible characters' advances; `extent` is the rect's width.
void FitShownRangeOneLine(const std::vector<float>& widths, float extent, int32_t caret, int32_t* shownStart, int32_t* shownEnd);

class InputFieldSession
{
public:
    TextEditor editor;
    SessionHost* host = nullptr;
    SoftKeyboardView* keyboard = nullptr;
    bool editing = false;
    bool activatePending = false;
    bool cancelled = false;
    // The last edit ended by its submit (Return, the keyboard's Done), not by
    // a press elsewhere or a lost selection.
    bool submitted = false;
    bool focusShown = false;
    bool hideMobileInput = false;
    bool caretShown = false;
    bool hasPlaceholder = false;
    double blinkStart = 0;
    float blinkFrequency = 0.85f;
    // Where a press that begins the edit put the caret (-1: none); an edit
    // begun otherwise has it at the end.
    int32_t pressedCaret = -1;

    const std::u16string& TextBeforeEdit() const { return m_TextBeforeEdit; }

    void ActivateEditing();
    void BeginEditing();
    void EndEditing();
    void LateUpdate();
    void SyncCaretFromKeyboard();
    // The keyboard said Done: cancelled or submitted, the edit ends.
    void EndAsTheKeyboardEnded();
    // Restarts the blink cycle in its visible half.
    void ShowCaret();
    // One blink step; true when the caret was marked for a redraw.
    bool BlinkStep();

    // Stores a value as the field's text and shows it when it changed.
    void AssignAndShow(const std::u16string& text);

private:
    std::u16string m_TextBeforeEdit;
};
} // namespace VororEngine::UI
