// The editing core of the input field: its settings and entry-kind presets,
// the character rules, assigning a value, the selection, the key table,
// insertion and deletion. The component keeps one editor and turns what it
// reports into script events and label refreshes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VororEngine::UI
{
enum TextEntryKind : int32_t
{
    EntryPlainText = 0,
    EntryAutoCorrected = 1,
    EntryWholeNumber = 2,
    EntryDecimalNumber = 3,
    EntryAlphanumeric = 4,
    EntryPersonName = 5,
    EntryEmailAddress = 6,
    EntryHiddenText = 7,
    EntryHiddenDigits = 8,
    EntryCustom = 9
};

enum KeyboardTextMode : int32_t
{
    TextPlain = 0,
    TextAutoCorrect = 1,
    TextHidden = 2
};

enum CharacterRule : int32_t
{
    NoRule = 0,
    IntegerRule = 1,
    DecimalRule = 2,
    AlphanumericRule = 3,
    NameRule = 4,
    EmailRule = 5
};

enum LineMode : int32_t
{
    OneLine = 0,
    ManyLinesSubmit = 1,
    ManyLinesNewline = 2
};

enum class KeyOutcome
{
    KeepEditing,
    FinishEditing
};

struct InputSettings
{
    int32_t entryKind = EntryPlainText;
    int32_t textMode = TextPlain;
    int32_t keyboardType = 0;
    int32_t lineMode = OneLine;
    int32_t rule = NoRule;
    int32_t characterLimit = 0;
    bool viewOnly = false;
    bool enabled = true;

    bool IsMultiLine() const { return lineMode == ManyLinesSubmit || lineMode == ManyLinesNewline; }
    // Sets line mode, text mode, layout and rule from the entry kind.
    void ApplyEntryKind();
    // The limit a setter stores: never negative.
    static int32_t SanitizedLimit(int32_t limit) { return limit < 0 ? 0 : limit; }
};

// The layout of the shown text that vertical steps need: where each line
// starts and where each character's cursor sits.
struct LabelLayout
{
    std::vector<int32_t> lineStarts;
    std::vector<float> cursorX;
    int32_t characterCount = 0;
    int32_t visibleCount = 0;
    // What the shown range and the caret need too: each line's top, height
    // and leading, each character's width (generator units).
    std::vector<float> lineTops, lineHeights, lineLeadings;
    std::vector<float> widths;

    int32_t LineOfChar(int32_t index) const;
    int32_t LineStartIndex(int32_t line) const;
    int32_t LineEndIndex(int32_t line) const;
};

// What the editor asks of its owner.
struct EditorHost
{
    void* context = nullptr;
    void (*valueChanged)(void* context) = nullptr;
    std::u16string (*getClipboard)(void* context) = nullptr;
    void (*setClipboard)(void* context, const std::u16string& text) = nullptr;
    // A character filter that replaces the rule (0 refuses); null for none.
    char16_t (*filter)(void* context, const std::u16string& text, int32_t index, char16_t c) = nullptr;
    // Whether the label's font draws the character; null: every character.
    bool (*hasGlyph)(void* context, char16_t c) = nullptr;
};

struct KeyPress
{
    int32_t keyCode = 0;
    int32_t modifiers = 0; // Shift 1, Control 2, Alt 4, Command 8
    char16_t character = 0;
};

class TextEditor
{
public:
    std::u16string value;
    int32_t anchor = 0; // the fixed end of the selection; typed characters go here
    int32_t focus = 0;  // the moving end; the caret is drawn here
    int32_t compositionLength = 0;
    InputSettings settings;
    EditorHost host;
    int32_t operatingSystemFamily = 0;
    bool editsThroughKeyboard = false;
    const LabelLayout* layout = nullptr;

    // The word breaks of word-wise steps.
    static const char16_t kWordBreaks[6];

    // The character the field's rule makes of `ch` put at `pos` of `text`
    // (0: refused), with the editor's selection replaced by it.
    char16_t ApplyRule(const std::u16string& text, int32_t pos, char16_t ch) const { return ApplyRule(text, pos, ch, AnchorInternal(), FocusInternal()); }
    // The same with the selection given: a value built character by
    // character (the touch keyboard's text, an assigned one) has its caret
    // at each character's place, not where the editor's is.
    char16_t ApplyRule(const std::u16string& text, int32_t pos, char16_t ch, int32_t selectionAnchor, int32_t selectionFocus) const;
    // Stores a new value through the filter or rule and the limit; false when it equals the current one.
    bool AssignText(const std::u16string& text);

    int32_t AnchorInternal() const { return anchor + compositionLength; }
    int32_t FocusInternal() const { return focus + compositionLength; }
    void SetAnchorInternal(int32_t v) { anchor = Clamp(v); }
    void SetFocusInternal(int32_t v) { focus = Clamp(v); }
    bool HasRange() const { return AnchorInternal() != FocusInternal(); }
    int32_t Clamp(int32_t index) const;

    void SelectEverything();
    void JumpToStart(bool shift);
    void JumpToEnd(bool shift);
    void StepLeft(bool shift, bool word);
    void StepRight(bool shift, bool word);
    void StepUp(bool shift, bool toStart = true);
    void StepDown(bool shift, bool toEnd = true);
    std::u16string SelectedText() const;
    void DeleteRange();
    void DeleteBackward();
    void DeleteForward();
    void InsertChar(char16_t c);
    void AppendChar(char16_t c);
    void AppendText(const std::u16string& text);
    bool IsDrawableChar(char16_t c) const;
    KeyOutcome HandleKey(const KeyPress& key, bool* cancelled);

    int32_t NextWordStart() const;
    int32_t PreviousWordStart() const;

private:
    void RaiseValueChanged() const;
    void CollapseTo(int32_t index);
    void MoveTo(int32_t target, int32_t direction, bool shift);
    int32_t IndexOnLineAbove(int32_t i, bool toStart) const;
    int32_t IndexOnLineBelow(int32_t i, bool toEnd) const;
    char16_t m_PendingHigh = 0; // the first half of a pair typed as two characters
};

// Removes what a value may never hold: a lone half of a surrogate pair and
// control characters (tab always stays, line feed stays in the multi-line modes).
std::u16string CleanValue(const std::u16string& text, int32_t lineMode);
// The index at which a value is cut to `limit` characters without splitting a pair.
size_t CutIndex(const std::u16string& text, size_t limit);
} // namespace VororEngine::UI
