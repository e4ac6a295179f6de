/*
 * Edits a text value held with two selection ends, anchor and focus, and reports changes through
 * host callbacks, each of which may be null. A key enters at HandleKey, which moves the caret,
 * deletes, uses the clipboard, ends the edit, or hands a character to AppendChar, where the host's
 * filter or else ApplyRule can change or refuse it before InsertChar stores it. AssignText
 * replaces the whole value and cleans, filters and cuts it in one go. Up and down moves read the
 * label layout to find a matching column. Lengths and limits count UTF-16 units, so a surrogate
 * pair takes two.
 */
#include "scripts/ui/widgets/InputFieldEditing.h"

#include <algorithm>
#include <cwctype>

namespace VororEngine::UI
{
namespace
{
constexpr char16_t kDecimalPoint = u'.';
constexpr char16_t kApostrophe = u'\'';
// The at sign and the point are left out because ApplyRule restricts each of them separately.
constexpr std::u16string_view kEmailExtras = u"!#$%&'*+-/=?^_`{|}~";

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// A surrogate half is no character of its own, so it is ruled out before iswalpha sees it. What
// counts as a letter beyond ASCII depends on the C locale.
bool IsLetter(char16_t c) { return !IsHigh(c) && !IsLow(c) && std::iswalpha(wint_t(c)); }
bool IsSpaceOrApostrophe(char16_t c) { return c == u' ' || c == kApostrophe; }
bool Contains(const std::u16string& s, char16_t c) { return s.find(c) != std::u16string::npos; }

// Modifier bits of key events.
constexpr int32_t kShift = 1, kControl = 2, kAlt = 4, kCommand = 8;
} // namespace

// Overwrites the line mode, text mode, keyboard type and rule with those of the entry kind. A
// negative kind, or one from EntryCustom up, leaves the settings as they are.
void InputSettings::ApplyEntryKind()
{
    struct Preset
    {
        int32_t lineMode; // -1: unchanged
        int32_t textMode, keyboardType, rule;
    };
    // Indexed directly by entryKind, so the row order must follow the kind values, and each kind
    // below EntryCustom needs a row.
    static const Preset kPresets[] = {
        {-1, TextPlain, 0, NoRule},           {-1, TextAutoCorrect, 0, NoRule}, {OneLine, TextPlain, 4, IntegerRule},
        {OneLine, TextPlain, 2, DecimalRule}, {OneLine, TextPlain, 1, AlphanumericRule}, {OneLine, TextPlain, 6, NameRule},
        {OneLine, TextPlain, 7, EmailRule},   {OneLine, TextHidden, 0, NoRule}, {OneLine, TextHidden, 4, IntegerRule},
    };
    if (entryKind < 0 || entryKind >= EntryCustom)
        return;
    const Preset& p = kPresets[entryKind];
    if (p.lineMode >= 0)
        lineMode = p.lineMode;
    textMode = p.textMode;
    keyboardType = p.keyboardType;
    rule = p.rule;
}

// ---- layout of the shown text ----------------------------------------------------------

int32_t LabelLayout::LineOfChar(int32_t index) const
{
    const int32_t lines = int32_t(lineStarts.size());
    for (int32_t l = 0; l + 1 < lines; ++l)
        if (lineStarts[size_t(l) + 1] > index)
            return l;
    return std::max(0, lines - 1);
}

int32_t LabelLayout::LineStartIndex(int32_t line) const
{
    if (lineStarts.empty())
        return 0;
    line = std::clamp(line, 0, int32_t(lineStarts.size()) - 1);
    return lineStarts[size_t(line)];
}

int32_t LabelLayout::LineEndIndex(int32_t line) const
{
    line = std::max(line, 0);
    if (size_t(line) + 1 < lineStarts.size())
        return lineStarts[size_t(line) + 1] - 1;
    return visibleCount;
}

// ---- values ----------------------------------------------------------------------------------

std::u16string CleanValue(const std::u16string& text, int32_t lineMode)
{
    // Both many-line modes keep line feeds; a one-line value drops them. Carriage returns are
    // dropped in every mode, so "a", CR, LF, "b" becomes "ab" on one line and keeps just the LF on
    // many.
    const bool multiLine = lineMode == ManyLinesSubmit || lineMode == ManyLinesNewline;
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (IsHigh(c))
        {
            if (i + 1 < text.size() && IsLow(text[i + 1]))
            {
                out += c;
                out += text[++i];
            }
            continue; // a lone first half
        }
        if (IsLow(c))
            continue; // a lone second half
        if (c == u'\t' || (c == u'\n' && multiLine) || (c >= 32 && c != 127))
            out += c;
    }
    return out;
}

// The longest length within the limit that does not split a surrogate pair. For "a" followed by a
// pair (3 units) and a limit of 2, the unit at index 1 is a first half, so the cut moves back to
// 1. A limit of 0 here means an empty result; callers test for "no limit" before calling.
size_t CutIndex(const std::u16string& text, size_t limit)
{
    if (limit >= text.size())
        return text.size();
    return limit > 0 && IsHigh(text[limit - 1]) ? limit - 1 : limit;
}

// Returns the character to store, possibly with its case changed, or 0 to refuse it. The text is
// the value before the insertion, so a selection about to be replaced is still in it. An unknown
// rule refuses everything.
char16_t TextEditor::ApplyRule(const std::u16string& text, int32_t pos, char16_t ch, int32_t selectionAnchor, int32_t selectionFocus) const
{
    const int32_t rule = settings.rule;
    if (rule == NoRule || !settings.enabled)
        return ch;
    if (rule < IntegerRule || rule > EmailRule)
        return 0;
    const int32_t length = int32_t(text.size());
    if (rule == IntegerRule || rule == DecimalRule)
    {
        const bool dashFirst = !text.empty() && text[0] == u'-';
        const int32_t a = selectionAnchor, f = selectionFocus;
        // True when the selection covers a leading minus sign, which the insertion will then
        // replace.
        const bool dashSelected = (a == 0 && f > 0) || (f == 0 && a > 0);
        // Nothing may go in front of a leading minus sign unless that sign is being replaced. In
        // "-5" with the caret at 0 a digit is refused, but with anchor 0 and focus 2 it is
        // accepted.
        if (!(pos == 0 && dashFirst) || (dashFirst && dashSelected))
        {
            if (IsDigit(ch))
                return ch;
            if (ch == u'-' && (pos == 0 || a == 0 || f == 0))
                return ch;
            if (ch == u'.' && rule == DecimalRule && !Contains(text, kDecimalPoint))
                return ch;
        }
        return 0;
    }
    if (rule == AlphanumericRule)
        return IsAsciiLetter(ch) || IsDigit(ch) ? ch : 0;
    if (rule == NameRule)
    {
        // The start of the text counts as following a space, so the first letter is capitalised.
        // hasBefore is kept apart so that this assumed space does not make the checks below refuse
        // a space or apostrophe at position 0.
        const char16_t before = pos > 0 && pos <= length ? text[size_t(pos) - 1] : u' ';
        const bool hasBefore = pos > 0 && pos <= length;
        const bool hasAt = pos >= 0 && pos < length;
        if (IsLetter(ch))
        {
            // Capitals start words and the rest is lowered: "jOHN" becomes "John". After an
            // apostrophe either case is kept, so both "O'Neil" and "O'neil" can be typed.
            if (std::iswlower(wint_t(ch)) && (pos == 0 || before == u' '))
                return char16_t(std::towupper(wint_t(ch)));
            if (std::iswupper(wint_t(ch)) && pos > 0 && !IsSpaceOrApostrophe(before))
                return char16_t(std::towlower(wint_t(ch)));
            return ch;
        }
        if (ch == u' ')
        {
            // No two separators may stand side by side, so the neighbours on both sides of the
            // insertion point are checked.
            if (hasBefore && IsSpaceOrApostrophe(before))
                return 0;
            return !hasAt || !IsSpaceOrApostrophe(text[size_t(pos)]) ? ch : 0;
        }
        if (ch == kApostrophe)
        {
            if (Contains(text, kApostrophe))
                return 0;
            if (hasBefore && IsSpaceOrApostrophe(before))
                return 0;
            if (hasAt && IsSpaceOrApostrophe(text[size_t(pos)]))
                return 0;
            return ch;
        }
        return 0;
    }
    // EmailRule
    if (IsAsciiLetter(ch) || IsDigit(ch))
        return ch;
    if (ch == u'@')
        return Contains(text, u'@') ? 0 : ch;
    if (kEmailExtras.find(ch) != std::u16string_view::npos)
        return ch;
    if (ch == u'.')
    {
        // At the end of the text both positions clamp to the last character, so "a." takes no
        // second point there. The length test keeps clamp from getting an upper bound of -1 on an
        // empty text.
        const char16_t at = length > 0 ? text[size_t(std::clamp(pos, 0, length - 1))] : u' ';
        const char16_t next = length > 0 ? text[size_t(std::clamp(pos + 1, 0, length - 1))] : u'\n';
        return at != u'.' && next != u'.' ? ch : 0;
    }
    return 0;
}

// Returns false, with no event, when the text equals the current value. True means that the given
// text differed, not that the stored value did, because cleaning, filtering or the limit may bring
// back the old value.
bool TextEditor::AssignText(const std::u16string& text)
{
    if (text == value)
        return false;
    std::u16string cleaned = CleanValue(text, settings.lineMode);
    const int32_t limit = settings.characterLimit;
    if (host.filter != nullptr || settings.rule != NoRule)
    {
        // Filtered first, then cut to the limit: what the filter drops
        // (a code's separators) takes no place of what it keeps.
        value.clear();
        // Puts both ends past anything that can be kept; the clamp further down pulls them back to
        // the real end. "12a3" under IntegerRule sets them to 4, the value becomes "123", and both
        // end at 3. The unfiltered branch leaves the selection where it was unless the value
        // became too short for it.
        anchor = focus = int32_t(cleaned.size());
        for (size_t i = 0; i < cleaned.size() && (limit <= 0 || value.size() < size_t(limit)); ++i)
        {
            const char16_t c = cleaned[i];
            const int32_t at = int32_t(value.size());
            // The filter sees the value built so far, not the incoming text, so positions count
            // kept characters. A host filter replaces the built-in rule rather than adding to it.
            const char16_t r = host.filter ? host.filter(host.context, value, at, c) : ApplyRule(value, at, c, at, at);
            if (r != 0)
                value += r;
        }
        // A filter may have dropped one half of a pair.
        value = CleanValue(value, settings.lineMode);
        if (limit > 0)
            value.resize(CutIndex(value, size_t(limit)));
    }
    else
        value = cleaned.substr(0, limit > 0 ? CutIndex(cleaned, size_t(limit)) : cleaned.size());
    const int32_t length = int32_t(value.size());
    // An anchor beyond the end collapses the selection to the end; if just the focus is beyond it,
    // the anchor stays and the range shrinks.
    if (anchor > length)
        anchor = focus = length;
    else if (focus > length)
        focus = length;
    RaiseValueChanged();
    return true;
}

void TextEditor::RaiseValueChanged() const
{
    if (host.valueChanged)
        host.valueChanged(host.context);
}

// The length itself is a valid result, as the caret may stand after the last character.
int32_t TextEditor::Clamp(int32_t index) const { return std::clamp(index, 0, int32_t(value.size())); }

// ---- selection ---------------------------------------------------------------------------------

void TextEditor::SelectEverything()
{
    // The focus goes to the start, so a later shifted move changes the selection from that side.
    anchor = Clamp(int32_t(value.size()));
    focus = Clamp(0);
}

void TextEditor::JumpToStart(bool shift)
{
    if (shift)
        SetFocusInternal(0);
    else
    {
        SetAnchorInternal(0);
        SetFocusInternal(AnchorInternal());
    }
}

void TextEditor::JumpToEnd(bool shift)
{
    const int32_t length = int32_t(value.size());
    if (shift)
        SetFocusInternal(length);
    else
    {
        SetAnchorInternal(length);
        SetFocusInternal(AnchorInternal());
    }
}

int32_t TextEditor::NextWordStart() const
{
    const int32_t length = int32_t(value.size());
    // With one character or none left there is no later word to find, and the jump goes to the
    // end.
    if (FocusInternal() + 1 >= length)
        return length;
    // The search starts one past the focus and the result is the place after the break: in "ab cd"
    // from 0, the space at 2 gives 3. The length 6 is given because kWordBreaks has no terminator.
    const size_t found = value.find_first_of(std::u16string_view(kWordBreaks, 6), size_t(FocusInternal() + 1));
    return found == std::u16string::npos ? length : int32_t(found) + 1;
}

int32_t TextEditor::PreviousWordStart() const
{
    // Below 2 the search position would be negative and wrap round as a size_t.
    if (FocusInternal() - 2 < 0)
        return 0;
    // Starting two back skips a break directly before the caret, which would otherwise return the
    // same position. In "ab cd", 5 goes to 3, and 3 goes on to 0.
    const size_t found = value.find_last_of(std::u16string_view(kWordBreaks, 6), size_t(FocusInternal() - 2));
    return found == std::u16string::npos ? 0 : int32_t(found) + 1;
}

void TextEditor::CollapseTo(int32_t index)
{
    SetFocusInternal(index);
    SetAnchorInternal(index);
}

// The direction decides which side of a pair the caret leaves by. With "a" and a pair, stepping
// right from 1 reaches 2, inside the pair, and goes on to 3; stepping left from 3 ends at 1.
void TextEditor::MoveTo(int32_t target, int32_t direction, bool shift)
{
    // Never between the two halves of a pair.
    if (target > 0 && target < int32_t(value.size()) && IsLow(value[size_t(target)]) && IsHigh(value[size_t(target) - 1]))
        target += direction < 0 ? -1 : 1;
    if (!shift)
        SetAnchorInternal(target);
    SetFocusInternal(target);
}

void TextEditor::StepLeft(bool shift, bool word)
{
    // Without shift, a horizontal step just drops an existing selection at its left edge and moves
    // no further; StepRight does the same at the right edge.
    if (HasRange() && !shift)
        return CollapseTo(std::min(AnchorInternal(), FocusInternal()));
    MoveTo(word ? PreviousWordStart() : FocusInternal() - 1, -1, shift);
}

void TextEditor::StepRight(bool shift, bool word)
{
    if (HasRange() && !shift)
        return CollapseTo(std::max(AnchorInternal(), FocusInternal()));
    MoveTo(word ? NextWordStart() : FocusInternal() + 1, 1, shift);
}

// Finds the first character on the line above whose x is at or right of the caret's. If the line
// is too short, its last index is returned. On the top line, toStart chooses between index 0 and
// staying put.
int32_t TextEditor::IndexOnLineAbove(int32_t i, bool toStart) const
{
    if (layout == nullptr || i >= layout->characterCount)
        return 0;
    const int32_t l = layout->LineOfChar(i);
    if (l == 0)
        return toStart ? 0 : i;
    // One before the current line's start is the last index of the line above. With starts 0 and
    // 5, a caret at 7 scans 0 to 3 and falls back to 4.
    const int32_t end = layout->LineStartIndex(l) - 1;
    const float x = layout->cursorX[size_t(i)];
    for (int32_t c = layout->LineStartIndex(l - 1); c < end; ++c)
        if (layout->cursorX[size_t(c)] >= x)
            return c;
    return end;
}

int32_t TextEditor::IndexOnLineBelow(int32_t i, bool toEnd) const
{
    // Without a layout, or with the caret at or past the last visible character, there is no
    // column to compare, so the move goes to the end of the value.
    if (layout == nullptr || i >= layout->visibleCount)
        return int32_t(value.size());
    const int32_t l = layout->LineOfChar(i);
    if (size_t(l) + 1 >= layout->lineStarts.size())
        return toEnd ? int32_t(value.size()) : i;
    const int32_t end = layout->LineEndIndex(l + 1);
    const float x = layout->cursorX[size_t(i)];
    // The last line's end comes from visibleCount, so the scan is also bounded by the number of x
    // positions.
    for (int32_t c = layout->LineStartIndex(l + 1); c < end && size_t(c) < layout->cursorX.size(); ++c)
        if (layout->cursorX[size_t(c)] >= x)
            return c;
    return end;
}

void TextEditor::StepUp(bool shift, bool toStart)
{
    // Collapsing first makes the vertical move start from the upper end of the selection,
    // whichever end the focus was on. StepDown starts from the lower end.
    if (HasRange() && !shift)
        CollapseTo(std::min(AnchorInternal(), FocusInternal()));
    // A one-line field has no line above, so the key goes to the start; in StepDown it goes to the
    // end.
    const int32_t target = settings.lineMode == OneLine ? 0 : IndexOnLineAbove(FocusInternal(), toStart);
    SetFocusInternal(target);
    if (!shift)
        SetAnchorInternal(target);
}

void TextEditor::StepDown(bool shift, bool toEnd)
{
    if (HasRange() && !shift)
        CollapseTo(std::max(AnchorInternal(), FocusInternal()));
    const int32_t target = settings.lineMode == OneLine ? int32_t(value.size()) : IndexOnLineBelow(FocusInternal(), toEnd);
    SetFocusInternal(target);
    if (!shift)
        SetAnchorInternal(target);
}

std::u16string TextEditor::SelectedText() const
{
    if (!HasRange())
        return {};
    const int32_t a = Clamp(AnchorInternal()), f = Clamp(FocusInternal());
    return value.substr(size_t(std::min(a, f)), size_t(std::abs(a - f)));
}

// ---- editing ------------------------------------------------------------------------------------

void TextEditor::DeleteRange()
{
    if (settings.viewOnly || !HasRange())
        return;
    const int32_t a = Clamp(AnchorInternal()), f = Clamp(FocusInternal());
    if (a < f)
    {
        value.erase(size_t(a), size_t(f - a));
        SetFocusInternal(a);
    }
    else
    {
        value.erase(size_t(f), size_t(a - f));
        SetAnchorInternal(f);
    }
}

void TextEditor::DeleteBackward()
{
    if (settings.viewOnly)
        return;
    if (HasRange())
        DeleteRange();
    else
    {
        const int32_t a = Clamp(AnchorInternal());
        // Nothing stands before the caret, so the method leaves without raising a change event.
        if (a <= 0)
            return;
        // A pair goes as one character.
        const int32_t n = a >= 2 && IsLow(value[size_t(a) - 1]) && IsHigh(value[size_t(a) - 2]) ? 2 : 1;
        value.erase(size_t(a - n), size_t(n));
        SetAnchorInternal(a - n);
        SetFocusInternal(a - n);
    }
    RaiseValueChanged();
}

void TextEditor::DeleteForward()
{
    if (settings.viewOnly)
        return;
    if (HasRange())
        DeleteRange();
    else
    {
        const int32_t a = Clamp(AnchorInternal());
        if (a >= int32_t(value.size()))
            return;
        const int32_t n = size_t(a) + 1 < value.size() && IsHigh(value[size_t(a)]) && IsLow(value[size_t(a) + 1]) ? 2 : 1;
        // The text moves up to the caret, so neither selection end needs an update.
        value.erase(size_t(a), size_t(n));
    }
    RaiseValueChanged();
}

void TextEditor::InsertChar(char16_t c)
{
    if (settings.viewOnly)
        return;
    // The selection goes before the limit is tested, so typing over selected text works in a full
    // field.
    DeleteRange();
    const int32_t limit = settings.characterLimit;
    if (limit > 0 && int32_t(value.size()) >= limit)
        return;
    const int32_t at = Clamp(anchor);
    value.insert(size_t(at), 1, c);
    SetAnchorInternal(AnchorInternal() + 1);
    SetFocusInternal(AnchorInternal());
    RaiseValueChanged();
}

// Takes one UTF-16 unit of typed or pasted input. It does nothing for a read-only field or while
// the text is edited through the keyboard.
void TextEditor::AppendChar(char16_t c)
{
    if (settings.viewOnly || editsThroughKeyboard)
        return;
    // The halves of a pair arrive one by one: the first waits for the second,
    // and a half on its own is never stored.
    if (IsHigh(c))
    {
        // A second first half in a row replaces the one that was waiting; any other character
        // clears it.
        m_PendingHigh = c;
        return;
    }
    if (IsLow(c))
    {
        const char16_t high = m_PendingHigh;
        m_PendingHigh = 0;
        const int32_t limit = settings.characterLimit;
        // The pair must fit whole, counting the room its selection frees. With a limit of 5 and 4
        // units stored, 4 + 2 is too many; with one of them selected, 4 - 1 + 2 fits. The test
        // comes before DeleteRange so that a refused pair does not cost the user the selection.
        if (high == 0 || (limit > 0 && int32_t(value.size()) - int32_t(SelectedText().size()) + 2 > limit))
            return;
        DeleteRange();
        const int32_t at = Clamp(anchor);
        value.insert(size_t(at), {high, c});
        SetAnchorInternal(AnchorInternal() + 2);
        SetFocusInternal(AnchorInternal());
        RaiseValueChanged();
        return;
    }
    m_PendingHigh = 0;
    // The filter gets the left edge of the selection, where the character will land once the range
    // is deleted.
    const int32_t p = std::min(FocusInternal(), AnchorInternal());
    if (host.filter != nullptr)
        c = host.filter(host.context, value, p, c);
    else if (settings.rule != NoRule)
        c = ApplyRule(value, p, c);
    // Checked after the filter, since a filter may itself return half of a pair.
    if (c == 0 || IsHigh(c) || IsLow(c))
        return;
    InsertChar(c);
}

// Feeds the text through AppendChar unit by unit, so each character is filtered and limited as if
// typed, pairs are joined there, and each stored character or pair raises its own change event.
void TextEditor::AppendText(const std::u16string& text)
{
    if (settings.viewOnly || editsThroughKeyboard)
        return;
    for (char16_t c : text)
        if (c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            AppendChar(c);
}

bool TextEditor::IsDrawableChar(char16_t c) const
{
    if (c == u'\t' || c == u'\n')
        return true;
    // Other control characters never enter a value.
    if (c < 32 || c == 127)
        return false;
    // A half cannot be looked up as a glyph, so it passes here and AppendChar joins it with its
    // partner.
    return host.hasGlyph == nullptr || IsHigh(c) || IsLow(c) || host.hasGlyph(host.context, c);
}

// Sets cancelled to true on the cancelling key but never resets it, so the caller must initialise
// it.
KeyOutcome TextEditor::HandleKey(const KeyPress& key, bool* cancelled)
{
    const int32_t mods = key.modifiers;
    // Command takes the place of Control when operatingSystemFamily is 1.
    const bool ctrl = (mods & (operatingSystemFamily == 1 ? kCommand : kControl)) != 0;
    const bool shift = (mods & kShift) != 0;
    const bool alt = (mods & kAlt) != 0;
    // The letter shortcuts need the modifier alone. With shift or alt held as well, the key goes
    // on to the character handling below.
    const bool ctrlOnly = ctrl && !shift && !alt;
    // Hidden text is never copied out: copy and cut put an empty string on the clipboard instead.
    auto copyable = [&] { return settings.textMode == TextHidden ? std::u16string() : SelectedText(); };
    switch (key.keyCode)
    {
    case 8: DeleteBackward(); return KeyOutcome::KeepEditing;
    case 127: DeleteForward(); return KeyOutcome::KeepEditing;
    case 278: JumpToStart(shift); return KeyOutcome::KeepEditing;
    case 279: JumpToEnd(shift); return KeyOutcome::KeepEditing;
    case 276: StepLeft(shift, ctrl); return KeyOutcome::KeepEditing;
    case 275: StepRight(shift, ctrl); return KeyOutcome::KeepEditing;
    case 273: StepUp(shift, true); return KeyOutcome::KeepEditing;
    case 274: StepDown(shift, true); return KeyOutcome::KeepEditing;
    case 27:
        if (cancelled)
            *cancelled = true;
        return KeyOutcome::FinishEditing;
    case 97:
        if (ctrlOnly)
        {
            SelectEverything();
            return KeyOutcome::KeepEditing;
        }
        break;
    case 99:
        if (ctrlOnly)
        {
            if (host.setClipboard)
                host.setClipboard(host.context, copyable());
            return KeyOutcome::KeepEditing;
        }
        break;
    case 118:
        if (ctrlOnly)
        {
            if (host.getClipboard)
                AppendText(host.getClipboard(host.context));
            return KeyOutcome::KeepEditing;
        }
        break;
    case 120:
        if (ctrlOnly)
        {
            // The copy must come before the deletion, which empties the selection. In a read-only
            // field cut amounts to copy.
            if (host.setClipboard)
                host.setClipboard(host.context, copyable());
            if (!settings.viewOnly)
            {
                DeleteRange();
                RaiseValueChanged();
            }
            return KeyOutcome::KeepEditing;
        }
        break;
    case 13:
    case 271:
        // In ManyLinesNewline the key falls through, and its character becomes a line feed in the
        // value.
        if (settings.lineMode != ManyLinesNewline)
            return KeyOutcome::FinishEditing;
        break;
    default: break;
    }
    char16_t c = key.character;
    if (settings.lineMode == OneLine)
    {
        // These are swallowed but the edit goes on, so a one-line value gets no tab or line break
        // from such a key.
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return KeyOutcome::KeepEditing;
        if (c == 3)
            c = u'\n';
    }
    else if (c == u'\r' || c == 3)
        c = u'\n';
    // A key event without a character, such as a bare modifier, carries 0 and changes nothing.
    if (c != 0 && IsDrawableChar(c))
        AppendChar(c);
    return KeyOutcome::KeepEditing;
}

// Not null-terminated, so users must pass the length along, and the 6 in the word searches must
// change with this list.
const char16_t TextEditor::kWordBreaks[6] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
} // namespace VororEngine::UI
