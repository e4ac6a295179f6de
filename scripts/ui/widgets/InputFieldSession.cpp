/*
 * Runs an edit of the field from the request to start it until its end is reported.
 * ActivateEditing leaves a flag that the next LateUpdate turns into BeginEditing; later calls poll
 * the on-screen keyboard and pull its text, then its selection, into the editor. When the keyboard
 * ends the edit, the outcome flags are set first and the end goes through host->Deselect, because
 * EndEditing reads them. The host pointer must be set before any session method that uses it runs.
 */
#include "scripts/ui/widgets/InputFieldSession.h"

#include <cmath>

namespace VororEngine::UI
{
bool CaretVisibleAt(double now, double start, float frequency)
{
    // Written as a negated test so that NaN is caught along with zero and negative values before
    // the division below.
    if (!(frequency > 0))
        return true;
    const double period = 1.0 / double(frequency);
    double phase = std::fmod(now - start, period);
    if (phase < 0)
        phase += period; // a clock read before the cycle's start still lands in the cycle
    // At 0.85 Hz the period is about 1.176 s, so the caret shows for the first 0.588 s of it.
    return phase < period / 2;
}

std::u16string RebuildFromKeyboard(const TextEditor& editor, const std::u16string& keyboardText, bool* submitted)
{
    *submitted = false;
    const int32_t lineMode = editor.settings.lineMode;
    std::u16string value;
    for (char16_t c : keyboardText)
    {
        if (c == u'\r' || c == 3)
            c = u'\n';
        const EditorHost& h = editor.host;
        if (h.filter != nullptr)
            c = h.filter(h.context, value, int32_t(value.size()), c);
        else if (editor.settings.rule != NoRule)
        {
            // Each character lands at the end of what is rebuilt so far.
            const int32_t at = int32_t(value.size());
            c = editor.ApplyRule(value, at, c, at, at);
        }
        // Tested after the filter or rule, so either of them can refuse the line feed and keep the
        // edit going.
        if (lineMode == ManyLinesSubmit && c == u'\n')
        {
            *submitted = true;
            break;
        }
        if (c != 0)
            value += c;
    }
    // The keyboard is outside our control: what a value may never hold goes.
    value = CleanValue(value, lineMode);
    const size_t limit = size_t(editor.settings.characterLimit);
    if (limit == 0 || value.size() <= limit)
        return value;
    // Past the limit, what was there before stays and only what came in is
    // cut to the room left: a full field refuses a sign typed into its
    // middle, as at its end, instead of dropping its last one.
    const std::u16string& before = editor.value;
    size_t head = 0;
    // Head and tail are the parts shared with the old value. With a limit of 5, "abcde" and an X
    // typed after "ab", head is 2 and tail is 3, no room is left for the X, and the result is
    // "abcde" again.
    while (head < before.size() && head < value.size() && before[head] == value[head])
        ++head;
    size_t tail = 0;
    // The tail may not reach into the head, or repeated characters would count twice: from "aa" to
    // "aaa" head is 2 and tail stays 0.
    while (tail < before.size() - head && tail < value.size() - head && before[before.size() - 1 - tail] == value[value.size() - 1 - tail])
        ++tail;
    // Head and tail together are no longer than the old value, so this happens only when that
    // value was already over the limit. It also keeps the subtraction below from wrapping round.
    if (head + tail > limit)
        return value.substr(0, CutIndex(value, limit));
    const std::u16string added = value.substr(head, value.size() - head - tail);
    return value.substr(0, head) + added.substr(0, CutIndex(added, limit - head - tail)) + value.substr(value.size() - tail);
}

void FitShownRangeOneLine(const std::vector<float>& widths, float extent, int32_t caret, int32_t* shownStart, int32_t* shownEnd)
{
    const int32_t visible = int32_t(widths.size());
    caret = caret < 0 ? 0 : (caret > visible ? visible : caret);
    if (*shownEnd > visible)
        *shownEnd = visible;
    float width = 0;
    // The range is rebuilt backwards from the caret. With six widths of 10, an extent of 35, 0..3
    // shown and the caret at 6, the start goes back to 3, since a fourth character would need 40.
    if (caret > *shownEnd || (caret == *shownEnd && *shownStart > 0))
    {
        *shownEnd = caret;
        *shownStart = caret;
        for (int32_t i = caret - 1; i >= 0; --i)
        {
            if (width + widths[size_t(i)] > extent)
                break;
            width += widths[size_t(i)];
            *shownStart = i;
        }
    }
    else
    {
        if (caret < *shownStart)
            *shownStart = caret;
        *shownEnd = *shownStart;
    }
    // The width gathered above still counts here, so only the room left over is filled to the
    // right.
    while (*shownEnd < visible)
    {
        width += widths[size_t(*shownEnd)];
        if (width > extent)
            break;
        ++*shownEnd;
    }
}

void InputFieldSession::ActivateEditing()
{
    if (!host->CanStart())
        return;
    // An edit whose keyboard is no longer active wakes that same keyboard; it does not begin
    // again, so the text kept for a cancel is still the one from before the edit.
    if (editing && keyboard != nullptr && !keyboard->Active())
    {
        keyboard->SetActive(true);
        keyboard->SetText(editor.value);
        return;
    }
    activatePending = true;
}

void InputFieldSession::BeginEditing()
{
    if (!host->HasEventSystem())
        return;
    host->SelectSelf();
    if (host->TouchEditing())
    {
        const InputSettings& s = editor.settings;
        const bool hidden = s.textMode == TextHidden;
        keyboard = host->OpenKeyboard(editor.value, !hidden && s.textMode == TextAutoCorrect, s.IsMultiLine(), hidden);
        editor.editsThroughKeyboard = true;
        editor.JumpToEnd(false);
        if (pressedCaret >= 0)
        {
            editor.anchor = editor.focus = editor.Clamp(pressedCaret);
            if (keyboard != nullptr)
                keyboard->SetSelection(editor.anchor, 0);
        }
    }
    else
    {
        editor.editsThroughKeyboard = false;
        host->SetCompositionMode(1);
        editor.SelectEverything();
    }
    // The press is used up, so a later edit begun without one does not inherit its caret.
    pressedCaret = -1;
    editing = true;
    m_TextBeforeEdit = editor.value;
    cancelled = false;
    submitted = false;
    // ShowCaret does nothing unless editing is set, so it has to come after that assignment.
    ShowCaret();
    host->RefreshLabel();
}

void InputFieldSession::EndEditing()
{
    if (!editing)
        return;
    focusShown = false;
    // Cleared before the host is called, so an EndEditing that comes back through a callback
    // returns at the guard above.
    editing = false;
    if (hasPlaceholder)
        host->SetPlaceholderShown(editor.value.empty());
    if (host->CanReport())
    {
        // The restore comes before RaiseEndEdit, so after a cancel the listeners receive the old
        // text.
        if (cancelled)
            AssignAndShow(m_TextBeforeEdit);
        if (keyboard != nullptr)
        {
            keyboard->SetActive(false);
            keyboard = nullptr;
        }
        editor.anchor = editor.focus = 0;
        host->RaiseEndEdit(editor.value);
        host->SetCompositionMode(0);
    }
    host->QueueCaretRebuild();
}

void InputFieldSession::AssignAndShow(const std::u16string& text)
{
    if (editor.AssignText(text))
        host->RefreshLabel();
}

void InputFieldSession::LateUpdate()
{
    if (activatePending)
    {
        activatePending = false;
        if (!editing)
        {
            BeginEditing();
            return;
        }
    }
    if (!editing || !host->TouchEditing())
        return;
    // Editing by touch without a keyboard has no source of input, so the edit ends.
    if (keyboard == nullptr)
    {
        host->Deselect();
        return;
    }
    if (keyboard->Done())
    {
        if (!editor.settings.viewOnly)
            AssignAndShow(keyboard->Text());
        EndAsTheKeyboardEnded();
        return;
    }
    const std::u16string text = keyboard->Text();
    if (text != editor.value)
    {
        // A view-only field keeps its value and writes it back over what was typed on the
        // keyboard.
        if (editor.settings.viewOnly)
            keyboard->SetText(editor.value);
        else
        {
            bool newline = false;
            std::u16string rebuilt = RebuildFromKeyboard(editor, text, &newline);
            if (newline)
            {
                editor.value = std::move(rebuilt);
                keyboard->SetText(editor.value);
                submitted = true;
                host->Deselect();
                return;
            }
            editor.value = std::move(rebuilt);
            // The keyboard's caret is read once it holds the value as the field keeps it.
            if (editor.value != text)
                keyboard->SetText(editor.value);
            if (keyboard->CanGetSelection())
                SyncCaretFromKeyboard();
            else
                editor.anchor = editor.focus = int32_t(editor.value.size());
            host->RaiseValueChanged();
            host->RefreshLabel();
        }
    }
    else if (keyboard->CanGetSelection())
        SyncCaretFromKeyboard();
    // The host calls above can end the edit and clear the keyboard, so the pointer is tested
    // again.
    if (keyboard != nullptr && keyboard->Done())
        EndAsTheKeyboardEnded();
}

void InputFieldSession::EndAsTheKeyboardEnded()
{
    // Read before Deselect, because EndEditing drops the keyboard and restores the old text only
    // when cancelled is already set.
    if (keyboard->WasCancelled())
        cancelled = true;
    else
        submitted = true;
    host->Deselect();
}

void InputFieldSession::SyncCaretFromKeyboard()
{
    int32_t start = 0, length = 0;
    keyboard->Selection(&start, &length);
    bool changed = false;
    if (editor.AnchorInternal() != start)
    {
        editor.SetAnchorInternal(start);
        changed = true;
    }
    if (editor.FocusInternal() != start + length)
    {
        editor.SetFocusInternal(start + length);
        changed = true;
    }
    // The blink restarts only on a real change; otherwise polling would hold the caret in its
    // visible half.
    if (changed)
    {
        blinkStart = host->UnscaledTime();
        host->RefreshLabel();
    }
}

void InputFieldSession::ShowCaret()
{
    if (!editing)
        return;
    caretShown = true;
    blinkStart = host->UnscaledTime();
}

bool InputFieldSession::BlinkStep()
{
    if (!editing || !(blinkFrequency > 0))
        return false;
    const bool visible = CaretVisibleAt(host->UnscaledTime(), blinkStart, blinkFrequency);
    if (visible == caretShown)
        return false;
    caretShown = visible;
    // With a range selected the phase is still tracked in caretShown, but no redraw is asked for.
    if (editor.HasRange())
        return false;
    host->QueueCaretRebuild();
    return true;
}
} // namespace VororEngine::UI
