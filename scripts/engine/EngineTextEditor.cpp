// The text editor behind immediate-mode text fields: index arithmetic over
// the text for every key operation, mouse positioning with word and
// paragraph snapping, focus, scrolling and the cursor's drawing. Pixel
// questions go to the field's style. Character classes come from the Unicode
// character database, generated at build time (GenerateCharClasses.cmake).
#include <algorithm>
#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::String;

// The character constants are UTF-16 code units, compared directly with the units of the script
// string.
constexpr char16_t kEditorLineFeed = 10;
constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kEditorTab = 9;
constexpr char16_t kSpace = 32;
constexpr char16_t kApostrophe = 39;
// The class numbers must agree with the values stored in the generated range table, because
// ClassifyChar returns both from the same function.
constexpr int32_t kClassLetter = 0;
constexpr int32_t kClassSymbol = 1;
constexpr int32_t kClassSpace = 3;
// The operating-system family whose key table moves by visual line.
constexpr int32_t kFamilyWithVisualLineKeys = 1;

// One run of consecutive code units that share a class. ClassifyChar finds the run by binary
// search.
struct CharRange
{
    // Both bounds are inclusive: a run of one unit has first equal to last.
    uint16_t first, last;
    uint8_t charClass;
};
// The rows must be sorted by first and must not overlap. The search looks at a single candidate
// row, so an unsorted table would give wrong classes without any error.
constexpr CharRange kCharRanges[] = {
#include "TextEditorCharClasses.inc"
};

// Copies the text into a buffer of its own, so the edit methods can erase and insert before they
// build a new script string from the result.
std::u16string TextOf(String* s) { return std::u16string(ScriptRuntime::StringView(s)); }
String* MakeEditorString(const std::u16string& s) { return ScriptRuntime::NewStringUtf16(s.data(), s.size()); }

// Maps an operation value to its script-side name by position, so the order of the array must
// follow the enum. DefineTextEditor uses the names for the script enum and PerformOperation for
// its message.
const char* OperationName(int32_t operation)
{
    // Values 8, 9, 24 and 25 are reserved: no name, no behaviour.
    static const char* const kNames[] = { "MoveLeft", "MoveRight", "MoveUp", "MoveDown", "MoveLineStart", "MoveLineEnd", "MoveTextStart",
        "MoveTextEnd", nullptr, nullptr, "MoveVisualLineStart", "MoveVisualLineEnd", "MoveWordLeft", "MoveWordRight",
        "MoveParagraphForward", "MoveParagraphBackward", "MoveToStartOfNextWord", "MoveToEndOfPreviousWord", "SelectLeft", "SelectRight",
        "SelectUp", "SelectDown", "SelectTextStart", "SelectTextEnd", nullptr, nullptr, "ExpandSelectionToVisualLineStart",
        "ExpandSelectionToVisualLineEnd", "SelectToVisualLineStart", "SelectToVisualLineEnd", "SelectWordLeft", "SelectWordRight",
        "SelectToEndOfPreviousWord", "SelectToStartOfNextWord", "SelectParagraphBackward", "SelectParagraphForward", "Delete", "Backspace",
        "DeleteWordBack", "DeleteWordForward", "DeleteLineBack", "Cut", "Copy", "Paste", "SelectAll", "SelectNone" };
    // Catches a missing or extra name, but not two names swapped: the order has to be kept by
    // hand.
    static_assert(sizeof kNames / sizeof kNames[0] == TextEdit_SelectNone + 1, "one name per operation");
    // A value outside the range gives nullptr, the same answer as a reserved value, so callers
    // need a single test.
    return operation >= 0 && operation <= TextEdit_SelectNone ? kNames[operation] : nullptr;
}

// Key descriptions in the keyboard-event parser's syntax (# shift, ^ control,
// & alt, % command), each with its operation, in the order they are mapped.
struct KeyEntry
{
    // The text handed to Event::ParseKeyEvent when the table is mapped, for example "#left" for
    // shift and left.
    const char* key;
    TextEditOperation operation;
};
// These keys are mapped first, whichever family runs. A family entry that parses to an equal event
// would replace the operation given here.
constexpr KeyEntry kCommonKeys[] = {
    { "left", TextEdit_MoveLeft },
    { "right", TextEdit_MoveRight },
    { "up", TextEdit_MoveUp },
    { "down", TextEdit_MoveDown },
    { "#left", TextEdit_SelectLeft },
    { "#right", TextEdit_SelectRight },
    { "#up", TextEdit_SelectUp },
    { "#down", TextEdit_SelectDown },
    { "delete", TextEdit_Delete },
    { "backspace", TextEdit_Backspace },
    { "#backspace", TextEdit_Backspace },
};
static_assert(sizeof kCommonKeys / sizeof kCommonKeys[0] == 11, "eleven common keys");
// In this family the command key with left or right moves by visual line and the alt key by word.
// The control letters repeat some of the editing and movement keys.
constexpr KeyEntry kVisualLineFamilyKeys[] = {
    { "%left", TextEdit_MoveVisualLineStart },
    { "%right", TextEdit_MoveVisualLineEnd },
    { "&left", TextEdit_MoveWordLeft },
    { "&right", TextEdit_MoveWordRight },
    { "&up", TextEdit_MoveParagraphBackward },
    { "&down", TextEdit_MoveParagraphForward },
    { "^left", TextEdit_MoveVisualLineStart },
    { "^right", TextEdit_MoveVisualLineEnd },
    { "^up", TextEdit_MoveTextStart },
    { "^down", TextEdit_MoveTextEnd },
    { "#home", TextEdit_SelectTextStart },
    { "#end", TextEdit_SelectTextEnd },
    { "#^left", TextEdit_ExpandSelectionToVisualLineStart },
    { "#^right", TextEdit_ExpandSelectionToVisualLineEnd },
    { "#^up", TextEdit_SelectParagraphBackward },
    { "#^down", TextEdit_SelectParagraphForward },
    { "#&left", TextEdit_SelectWordLeft },
    { "#&right", TextEdit_SelectWordRight },
    { "#&up", TextEdit_SelectParagraphBackward },
    { "#&down", TextEdit_SelectParagraphForward },
    { "#%left", TextEdit_ExpandSelectionToVisualLineStart },
    { "#%right", TextEdit_ExpandSelectionToVisualLineEnd },
    { "#%up", TextEdit_SelectTextStart },
    { "#%down", TextEdit_SelectTextEnd },
    { "%a", TextEdit_SelectAll },
    { "%x", TextEdit_Cut },
    { "%c", TextEdit_Copy },
    { "%v", TextEdit_Paste },
    { "^d", TextEdit_Delete },
    { "^h", TextEdit_Backspace },
    { "^b", TextEdit_MoveLeft },
    { "^f", TextEdit_MoveRight },
    { "^a", TextEdit_MoveLineStart },
    { "^e", TextEdit_MoveLineEnd },
    { "&delete", TextEdit_DeleteWordForward },
    { "&backspace", TextEdit_DeleteWordBack },
    { "%backspace", TextEdit_DeleteLineBack },
};
static_assert(sizeof kVisualLineFamilyKeys / sizeof kVisualLineFamilyKeys[0] == 37, "37 keys of the visual-line family");
// Here control takes the word movement and the clipboard keys, and home and end stay on the visual
// line. Shift with delete and insert are second keys for cut and paste.
constexpr KeyEntry kOtherFamilyKeys[] = {
    { "home", TextEdit_MoveVisualLineStart },
    { "end", TextEdit_MoveVisualLineEnd },
    { "^left", TextEdit_MoveWordLeft },
    { "^right", TextEdit_MoveWordRight },
    { "^up", TextEdit_MoveParagraphBackward },
    { "^down", TextEdit_MoveParagraphForward },
    { "%left", TextEdit_MoveToEndOfPreviousWord },
    { "%right", TextEdit_MoveToStartOfNextWord },
    { "%up", TextEdit_MoveParagraphBackward },
    { "%down", TextEdit_MoveParagraphForward },
    { "#^left", TextEdit_SelectToEndOfPreviousWord },
    { "#^right", TextEdit_SelectToStartOfNextWord },
    { "#^up", TextEdit_SelectParagraphBackward },
    { "#^down", TextEdit_SelectParagraphForward },
    { "#home", TextEdit_SelectToVisualLineStart },
    { "#end", TextEdit_SelectToVisualLineEnd },
    { "^delete", TextEdit_DeleteWordForward },
    { "^backspace", TextEdit_DeleteWordBack },
    { "%backspace", TextEdit_DeleteLineBack },
    { "^a", TextEdit_SelectAll },
    { "^x", TextEdit_Cut },
    { "^c", TextEdit_Copy },
    { "^v", TextEdit_Paste },
    { "#delete", TextEdit_Cut },
    { "^insert", TextEdit_Copy },
    { "#insert", TextEdit_Paste },
};
static_assert(sizeof kOtherFamilyKeys / sizeof kOtherFamilyKeys[0] == 26, "26 keys of the other families");
} // namespace

// The key map is static, so one table serves every TextEditor. A null value means that it has not
// been built yet, which is what InitKeyBindings tests.
ScriptRuntime::Array* TextEditor::s_KeyEvents = nullptr;
// Runs parallel to s_KeyEvents: slot i holds the operation for the event in slot i.
ScriptRuntime::Array* TextEditor::s_KeyOperations = nullptr;
// The number of filled slots. The arrays are made for the larger family, so slots from this index
// on hold no binding and must not be searched.
int32_t TextEditor::s_KeyCount = 0;

// ---- characters ------------------------------------------------------------------

int32_t TextEditor::ClassifyChar(char16_t c)
{
    // These control and space characters are answered before the table is asked, so their class
    // does not depend on the generated ranges.
    if ((c >= 9 && c <= 13) || c == 0x85 || c == 0x205F)
        return kClassSpace;
    // Counting the apostrophe as a letter keeps a word such as "don't" in one piece for word
    // movement and selection.
    if (c == kApostrophe)
        return kClassLetter;
    // upper_bound finds the first row that starts after c, so the row before it is the one that
    // can contain c. If that row ends before c, the character lies in a gap.
    const CharRange* end = kCharRanges + sizeof kCharRanges / sizeof kCharRanges[0];
    const CharRange* r = std::upper_bound(kCharRanges, end, c, [](char16_t v, const CharRange& range) { return v < range.first; });
    if (r != kCharRanges && c <= (r - 1)->last)
        return (r - 1)->charClass;
    // Characters in no range count as symbols, so every code unit has a class and the word loops
    // need no "unknown" case.
    return kClassSymbol;
}

// The test behind SkipToWordEnd and SkipToWordStart, which treat symbols and spaces alike as gaps
// between words.
bool TextEditor::IsWordChar(char16_t c) { return ClassifyChar(c) == kClassLetter; }

// Makes pasted text fit a single-line field. A carriage return followed by a line feed becomes one
// space, a lone one of either becomes one space too, so "a", CR, LF, "b" turns into "a b".
String* TextEditor::ReplaceNewlinesWithSpaces(String* value)
{
    RequireObject(value);
    std::u16string text = TextOf(value);
    std::u16string out;
    // The result is never longer than the input, so one reservation is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The length test comes first, so a carriage return at the very end does not read past the
        // text.
        if (text[i] == kCarriageReturn && i + 1 < text.size() && text[i + 1] == kEditorLineFeed)
        {
            out.push_back(kSpace);
            // Steps over the line feed of the pair, which would otherwise add a second space.
            ++i;
        }
        else
            out.push_back(text[i] == kEditorLineFeed || text[i] == kCarriageReturn ? kSpace : text[i]);
    }
    return MakeEditorString(out);
}

// ---- state -----------------------------------------------------------------------

void TextEditor::Constructor()
{
    style = GUIStyle::none();
    content = GUIContent::New(Literal(""));
    // -1 stands for "no alternative cursor"; DrawCursor draws the second cursor for other values.
    m_iAltCursorPos = -1;
}

// The text has no field of its own: it is the caption of content. Whoever changes that caption
// changes the edited text, which DrawCursor relies on for a moment while drawing.
String* TextEditor::get_text()
{
    RequireObject(content);
    return content->m_Caption;
}

// Clamps both indices after the new text is in place. With the cursor at 8 and a new text of 5
// characters the cursor lands on 5, just behind the last one.
void TextEditor::set_text(String* value)
{
    RequireObject(content);
    content->m_Caption = value;
    m_CursorIndex = ClampTextIndex(m_CursorIndex);
    m_SelectIndex = ClampTextIndex(m_SelectIndex);
}

// Replaces the caption without touching the indices. An edit method that shortens the text in
// front of an index has to move that index itself afterwards.
void TextEditor::SetText(const std::u16string& text) { content->m_Caption = MakeEditorString(text); }

// Counts UTF-16 code units, the same unit in which the cursor and selection indices are kept.
int32_t TextEditor::Length()
{
    String* text = get_text();
    RequireObject(text);
    return ScriptRuntime::GetStringLength(text);
}

// The index must lie between 0 and Length() - 1, because the view's operator[] makes no check.
// Loops therefore compare with the length before they read.
char16_t TextEditor::CharAt(int32_t index) { return ScriptRuntime::StringView(get_text())[size_t(index)]; }

// Length() itself is a valid index: it is the position behind the last character.
int32_t TextEditor::ClampTextIndex(int32_t index) { return Mathf::Clamp(index, 0, Length()); }

void TextEditor::set_position(Rect value)
{
    // An unchanged rectangle returns early, which saves measuring the text again and leaves a
    // pending m_RevealCursor for a later scroll update.
    if (value.x == m_Position.x && value.y == m_Position.y && value.width == m_Position.width && value.height == m_Position.height)
        return;
    m_Position = value;
    UpdateScrollOffset();
}

// Asks for scrolling only when the clamped index really differs. A step left at index 0 clamps
// back to 0 and does not set the flag here.
void TextEditor::set_cursorIndex(int32_t value)
{
    const int32_t old = m_CursorIndex;
    m_CursorIndex = ClampTextIndex(value);
    if (m_CursorIndex != old)
        m_RevealCursor = true;
}

// Moves the fixed end of the selection. It does not set m_RevealCursor, since scrolling follows
// the cursor and not the anchor.
void TextEditor::set_selectIndex(int32_t value) { m_SelectIndex = ClampTextIndex(value); }

// Drops the remembered pixel position, so the next vertical move measures it again from the cursor
// index. Horizontal moves and edits call it because the old column no longer applies.
void TextEditor::ClearCursorPos()
{
    hasHorizontalCursorPos = false;
    m_iAltCursorPos = -1;
}

void TextEditor::SaveBackup()
{
    // Later edits put a new string into the caption instead of changing this one, so the saved
    // text stays as it was.
    oldText = get_text();
    oldPos = m_CursorIndex;
    oldSelectPos = m_SelectIndex;
}

// Gives vertical movement its starting pixels. While hasHorizontalCursorPos is set the stored
// positions are kept, so the x value does not get recomputed from the character reached.
void TextEditor::CaptureCursorPixelPositions()
{
    if (hasHorizontalCursorPos)
        return;
    RequireObject(style);
    // Measures in m_Position, the same rectangle that the vertical moves pass to
    // GetCursorStringIndex. Index and pixel must be converted in the same rectangle to match.
    graphicalCursorPos = style->GetCursorPixelPosition(m_Position, content, m_CursorIndex);
    graphicalSelectCursorPos = style->GetCursorPixelPosition(m_Position, content, m_SelectIndex);
}

// Searches backwards and gives -1 when there is no line feed, so callers can add 1 and get the
// start of the line, or 0 for the first line. In "ab", LF, "cd" a start of 4 gives 2 and a start
// of 1 gives -1.
int32_t TextEditor::LastLineFeedAtOrBefore(int32_t start)
{
    const std::u16string_view text = ScriptRuntime::StringView(get_text());
    if (text.empty() || start < 0)
        return -1;
    // From the end the search starts at the last character (a backward paragraph drag from there).
    size_t i = std::min(size_t(start), text.size() - 1);
    // The counter is unsigned, so the loop has no condition of its own. The test for 0 inside ends
    // it before the decrement could wrap around.
    for (;; --i)
    {
        if (text[i] == kEditorLineFeed)
            return int32_t(i);
        if (i == 0)
            return -1;
    }
}

// Gives the index of the next line feed, or the text length if there is none. In "ab", LF, "cd" a
// start of 0 gives 2 and a start of 3 gives 5. A start behind the end is allowed, since find then
// reports nothing found.
int32_t TextEditor::IndexOfEndOfLine(int32_t startIndex)
{
    const std::u16string_view text = ScriptRuntime::StringView(get_text());
    const size_t found = text.find(kEditorLineFeed, size_t(std::max(startIndex, 0)));
    return found == std::u16string_view::npos ? int32_t(text.size()) : int32_t(found);
}

// Turns the index into a pixel position and asks the style which index lies at x 0 of the same
// height. This way a line broken by wrapping counts as a line, which a search for line feeds would
// miss.
int32_t TextEditor::GetVisualLineStart(int32_t index)
{
    RequireObject(style);
    const Vector2 p = style->GetCursorPixelPosition(m_Position, content, index);
    return style->GetCursorStringIndex(m_Position, content, Vector2{ 0, p.y });
}

int32_t TextEditor::GetVisualLineEnd(int32_t index)
{
    RequireObject(style);
    const Vector2 p = style->GetCursorPixelPosition(m_Position, content, index);
    // Probes far to the right of the cursor at the same height, so the style answers with the end
    // of that visual line.
    return style->GetCursorStringIndex(m_Position, content, Vector2{ p.x + 5000, p.y });
}

// ---- word boundaries -------------------------------------------------------------

int32_t TextEditor::FindStartOfNextWord(int32_t p)
{
    // Skips the rest of the current run and then the spaces behind it: in "ab  cd" index 0 goes to
    // 2 and then to 4. A change from letters to symbols also ends the run.
    const int32_t n = Length();
    if (p == n)
        return p;
    const char16_t c = CharAt(p);
    const int32_t t = ClassifyChar(c);
    if (t != kClassSpace)
    {
        // The length test stands before CharAt, since the run can reach the end of the text.
        while (p < n && ClassifyChar(CharAt(p)) == t)
            ++p;
    }
    else if (c == kEditorTab || c == kEditorLineFeed)
        return p + 1;
    if (p == n)
        return n;
    // Entered only when a plain space follows, but then skips the whole run of space-class
    // characters, tabs and line feeds included.
    if (CharAt(p) == kSpace)
    {
        while (p < n && ClassifyChar(CharAt(p)) == kClassSpace)
            ++p;
    }
    return p;
}

// Returns the start of the word before p. In "ab  cd" index 4 steps back over the two spaces to
// "b" and then to 0.
int32_t TextEditor::FindEndOfPreviousWord(int32_t p)
{
    if (p == 0)
        return 0;
    // From here p names a character and not a gap between two, which is why the later loop looks
    // at p - 1 before it steps.
    --p;
    // Skips only the plain space. A tab or line feed stops the search and is returned as a stop of
    // its own.
    while (p > 0 && CharAt(p) == kSpace)
        --p;
    const int32_t t = ClassifyChar(CharAt(p));
    if (t != kClassSpace)
    {
        while (p > 0 && ClassifyChar(CharAt(p - 1)) == t)
            --p;
    }
    return p;
}

// Skips everything that is not a word and then the word itself. In "ab, cd" index 2 passes the
// comma and the space and ends at 6; with no word ahead it ends at the text length.
int32_t TextEditor::SkipToWordEnd(int32_t p)
{
    const int32_t n = Length();
    while (p < n && !IsWordChar(CharAt(p)))
        ++p;
    while (p < n && IsWordChar(CharAt(p)))
        ++p;
    return p;
}

// The counterpart of SkipToWordEnd to the left. In "ab, cd" index 4 passes the space and the comma
// and ends at 0, the start of "ab".
int32_t TextEditor::SkipToWordStart(int32_t p)
{
    int32_t i = p - 1;
    if (i < 0)
        return 0;
    while (i >= 1 && !IsWordChar(CharAt(i)))
        --i;
    while (i >= 0 && IsWordChar(CharAt(i)))
        --i;
    // The loop stops one character before the word, or at -1, so adding 1 gives the word's first
    // index.
    return i + 1;
}

// Finds the edge of the run of equal class around p; dir must be 1 or -1. In "foo bar" index 5
// gives 7 with dir 1 and 4 with dir -1. An index outside the text comes back unchanged.
int32_t TextEditor::FindEndOfClassification(int32_t p, int32_t dir)
{
    const int32_t n = Length();
    if (p < 0 || p >= n)
        return p;
    const int32_t t = ClassifyChar(CharAt(p));
    do
    {
        p += dir;
        if (p < 0)
            return 0;
        if (p >= n)
            return n;
    } while (ClassifyChar(CharAt(p)) == t);
    // Both directions stop on the first character of another class. Going right that is already
    // the exclusive end, going left the run starts one further on.
    return dir == 1 ? p : p + 1;
}

// ---- operations ------------------------------------------------------------------

void TextEditor::MoveLeft()
{
    // Without a selection the cursor steps by one. With one, both indices collapse onto its lower
    // end and no step is made: cursor 5 and anchor 2 both become 2.
    if (m_CursorIndex == m_SelectIndex)
    {
        set_cursorIndex(m_CursorIndex - 1);
        // Copies the cursor after clamping, so a step left at index 0 leaves both at 0.
        set_selectIndex(m_CursorIndex);
    }
    else if (m_CursorIndex > m_SelectIndex)
        set_cursorIndex(m_SelectIndex);
    else
        set_selectIndex(m_CursorIndex);
    ClearCursorPos();
}

void TextEditor::MoveRight()
{
    ClearCursorPos();
    if (m_CursorIndex == m_SelectIndex)
    {
        set_cursorIndex(m_CursorIndex + 1);
        // A focus change can rewrite both indices through OnFocus. The anchor is copied from the
        // cursor only after that, so no selection is left over.
        DetectFocusChange();
        set_selectIndex(m_CursorIndex);
    }
    else if (m_CursorIndex < m_SelectIndex)
        set_cursorIndex(m_SelectIndex);
    else
        set_selectIndex(m_CursorIndex);
}

// Collapses a selection onto its higher end, then looks up the index one pixel above the cursor's
// line. The style does the conversion, so wrapped lines count.
void TextEditor::MoveUp()
{
    if (m_SelectIndex < m_CursorIndex)
        set_selectIndex(m_CursorIndex);
    else
        set_cursorIndex(m_SelectIndex);
    CaptureCursorPixelPositions();
    // The y value is the top of the cursor's line, so one pixel less falls into the line above.
    graphicalCursorPos.y -= 1;
    const int32_t i = style->GetCursorStringIndex(m_Position, content, graphicalCursorPos);
    set_selectIndex(i);
    set_cursorIndex(i);
    // At the start of the text there is no further line, so the remembered column is dropped.
    if (m_CursorIndex <= 0)
        ClearCursorPos();
}

// The counterpart of MoveUp, but a selection collapses onto its lower end before the move.
void TextEditor::MoveDown()
{
    if (m_CursorIndex < m_SelectIndex)
        set_selectIndex(m_CursorIndex);
    else
        set_cursorIndex(m_SelectIndex);
    CaptureCursorPixelPositions();
    // Aims into the next line instead of at its edge. With a line height of 15 and y 0 the probe
    // is at 20, between 15 and 30.
    graphicalCursorPos.y += style->get_lineHeight() + 5;
    const int32_t i = style->GetCursorStringIndex(m_Position, content, graphicalCursorPos);
    set_selectIndex(i);
    set_cursorIndex(i);
    if (m_CursorIndex == Length())
        ClearCursorPos();
}

void TextEditor::MoveLineStart()
{
    // Works from the lower end of a selection and looks only at characters before it, so a cursor
    // standing on a line feed finds the start of the line which that line feed ends.
    const int32_t from = std::min(m_CursorIndex, m_SelectIndex);
    int32_t i = 0;
    for (int32_t j = from - 1; j >= 0; --j)
        if (CharAt(j) == kEditorLineFeed)
        {
            i = j + 1;
            break;
        }
    set_cursorIndex(i);
    set_selectIndex(i);
}

// Goes to the line feed itself or to the end of the text, taken from the higher end of a
// selection. Wrapping plays no part here, unlike in MoveVisualLineEnd.
void TextEditor::MoveLineEnd()
{
    const int32_t i = IndexOfEndOfLine(std::max(m_CursorIndex, m_SelectIndex));
    set_cursorIndex(i);
    set_selectIndex(i);
}

void TextEditor::MoveTextStart()
{
    set_cursorIndex(0);
    set_selectIndex(0);
}

void TextEditor::MoveTextEnd()
{
    set_cursorIndex(Length());
    set_selectIndex(Length());
}

// Starts from the lower end of the selection, and MoveVisualLineEnd from the higher one, so the
// cursor leaves a selection on the side it is moving to.
void TextEditor::MoveVisualLineStart()
{
    const int32_t i = GetVisualLineStart(std::min(m_CursorIndex, m_SelectIndex));
    set_selectIndex(i);
    set_cursorIndex(i);
}

void TextEditor::MoveVisualLineEnd()
{
    const int32_t i = GetVisualLineEnd(std::max(m_CursorIndex, m_SelectIndex));
    set_selectIndex(i);
    set_cursorIndex(i);
}

// Puts the cursor on the lower end first, so a selection counts from its left side. It ends with
// both indices equal, and SelectWordLeft sets its anchor again for that reason.
void TextEditor::MoveWordLeft()
{
    set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    set_cursorIndex(SkipToWordStart(m_CursorIndex));
    set_selectIndex(m_CursorIndex);
}

void TextEditor::MoveWordRight()
{
    set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    const int32_t i = SkipToWordEnd(m_CursorIndex);
    set_selectIndex(i);
    set_cursorIndex(i);
    ClearCursorPos();
}

void TextEditor::MoveParagraphForward()
{
    set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    if (m_CursorIndex < Length())
    {
        // The added 1 steps over a line feed under the cursor. In "ab", LF, "cd" a cursor at 2
        // goes to 5; without it the search would find index 2 again.
        const int32_t i = IndexOfEndOfLine(m_CursorIndex + 1);
        set_cursorIndex(i);
        set_selectIndex(i);
    }
}

void TextEditor::MoveParagraphBackward()
{
    set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    if (m_CursorIndex > 1)
    {
        // Starts two back to pass the line feed right before the cursor. In "ab", LF, "cd", LF,
        // "ef" a cursor at 6 searches from 4, finds 2 and lands on 3. Starting at 5 would return
        // to 6.
        const int32_t i = LastLineFeedAtOrBefore(m_CursorIndex - 2) + 1;
        set_cursorIndex(i);
        set_selectIndex(i);
    }
    else
    {
        set_cursorIndex(0);
        set_selectIndex(0);
    }
}

void TextEditor::MoveToStartOfNextWord()
{
    ClearCursorPos();
    // With a selection the key only collapses it, here to the right end through MoveRight; the
    // word step needs a second press.
    if (m_CursorIndex != m_SelectIndex)
    {
        MoveRight();
        return;
    }
    const int32_t i = FindStartOfNextWord(m_CursorIndex);
    set_selectIndex(i);
    set_cursorIndex(i);
}

void TextEditor::MoveToEndOfPreviousWord()
{
    ClearCursorPos();
    // As in MoveToStartOfNextWord, a selection is only collapsed, this time to its left end.
    if (m_CursorIndex != m_SelectIndex)
    {
        MoveLeft();
        return;
    }
    const int32_t i = FindEndOfPreviousWord(m_CursorIndex);
    set_selectIndex(i);
    set_cursorIndex(i);
}

void TextEditor::SelectLeft()
{
    // A word selected by SelectCurrentWord has no direction yet, so the first key chooses the end
    // that moves. With anchor 2 and cursor 5 the two swap and the cursor goes to 1, which makes
    // the selection 1 to 5.
    if (m_bJustSelected && m_SelectIndex < m_CursorIndex)
    {
        const int32_t c = m_CursorIndex;
        set_cursorIndex(m_SelectIndex);
        set_selectIndex(c);
    }
    // Cleared at the first step, so later steps move the same end and can shrink the selection
    // again.
    m_bJustSelected = false;
    set_cursorIndex(m_CursorIndex - 1);
}

void TextEditor::SelectRight()
{
    // The mirror of SelectLeft: the cursor is brought to the higher end before it steps right.
    if (m_bJustSelected && m_CursorIndex < m_SelectIndex)
    {
        const int32_t c = m_CursorIndex;
        set_cursorIndex(m_SelectIndex);
        set_selectIndex(c);
    }
    m_bJustSelected = false;
    set_cursorIndex(m_CursorIndex + 1);
}

// Moves the cursor like MoveUp but neither collapses the selection nor touches the anchor.
void TextEditor::SelectUp()
{
    CaptureCursorPixelPositions();
    graphicalCursorPos.y -= 1;
    set_cursorIndex(style->GetCursorStringIndex(m_Position, content, graphicalCursorPos));
}

void TextEditor::SelectDown()
{
    CaptureCursorPixelPositions();
    graphicalCursorPos.y += style->get_lineHeight() + 5;
    set_cursorIndex(style->GetCursorStringIndex(m_Position, content, graphicalCursorPos));
}

void TextEditor::SelectTextStart() { set_cursorIndex(0); }
void TextEditor::SelectTextEnd() { set_cursorIndex(Length()); }

// Lets the selection grow only. When the cursor is at the higher end it moves to the anchor's line
// start and the old cursor becomes the anchor: cursor 7 and anchor 4 on a line from 0 give cursor
// 0 and anchor 7.
void TextEditor::ExpandSelectionToVisualLineStart()
{
    ClearCursorPos();
    if (m_CursorIndex < m_SelectIndex)
        set_cursorIndex(GetVisualLineStart(m_CursorIndex));
    else
    {
        const int32_t c = m_CursorIndex;
        set_cursorIndex(GetVisualLineStart(m_SelectIndex));
        set_selectIndex(c);
    }
}

// The mirror case: cursor 4 and anchor 7 on a line that ends at 10 give cursor 10 and anchor 4.
void TextEditor::ExpandSelectionToVisualLineEnd()
{
    ClearCursorPos();
    if (m_SelectIndex >= m_CursorIndex)
    {
        const int32_t c = m_CursorIndex;
        set_cursorIndex(GetVisualLineEnd(m_SelectIndex));
        set_selectIndex(c);
    }
    else
        set_cursorIndex(GetVisualLineEnd(m_CursorIndex));
}

// Unlike ExpandSelectionToVisualLineStart this leaves the anchor alone, so a selection in front of
// the cursor can shrink or turn over.
void TextEditor::SelectToVisualLineStart()
{
    ClearCursorPos();
    set_cursorIndex(GetVisualLineStart(m_CursorIndex));
}

void TextEditor::SelectToVisualLineEnd()
{
    ClearCursorPos();
    set_cursorIndex(GetVisualLineEnd(m_CursorIndex));
}

// Borrows MoveWordLeft for the cursor and then restores the anchor.
void TextEditor::SelectWordLeft()
{
    ClearCursorPos();
    const int32_t s = m_SelectIndex, c = m_CursorIndex;
    // Collapses the selection onto the cursor first; MoveWordLeft would otherwise start from the
    // lower end of the selection.
    set_selectIndex(m_CursorIndex);
    MoveWordLeft();
    set_selectIndex(s);
    // A cursor to the right of the anchor stops at the anchor instead of jumping over it. In "one
    // two" with anchor 5 and cursor 7 the word starts at 4, but the cursor stays at 5.
    if (s < c)
        set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
}

void TextEditor::SelectWordRight()
{
    ClearCursorPos();
    const int32_t s = m_SelectIndex, c = m_CursorIndex;
    set_selectIndex(m_CursorIndex);
    MoveWordRight();
    set_selectIndex(s);
    // The same stop from the other side: in "one two" with anchor 2 and cursor 0 the word ends at
    // 3, and the cursor stops at 2.
    if (c < s)
        set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
}

// Moves the cursor alone and, unlike SelectWordLeft, may carry it past the anchor.
void TextEditor::SelectToEndOfPreviousWord()
{
    ClearCursorPos();
    set_cursorIndex(FindEndOfPreviousWord(m_CursorIndex));
}

void TextEditor::SelectToStartOfNextWord()
{
    ClearCursorPos();
    set_cursorIndex(FindStartOfNextWord(m_CursorIndex));
}

void TextEditor::SelectParagraphBackward()
{
    ClearCursorPos();
    const int32_t c = m_CursorIndex, s = m_SelectIndex;
    if (c > 1)
    {
        set_cursorIndex(LastLineFeedAtOrBefore(m_CursorIndex - 2) + 1);
        // The cursor stops at the anchor when the paragraph start lies beyond it, so the selection
        // first closes and grows the other way on the next call.
        if (s < c && m_CursorIndex < m_SelectIndex)
            set_cursorIndex(m_SelectIndex);
    }
    else
    {
        set_cursorIndex(0);
        set_selectIndex(0);
    }
}

void TextEditor::SelectParagraphForward()
{
    ClearCursorPos();
    const int32_t c = m_CursorIndex, s = m_SelectIndex;
    if (c < Length())
    {
        set_cursorIndex(IndexOfEndOfLine(m_CursorIndex + 1));
        // The same stop as in SelectParagraphBackward, for a cursor that passes the anchor going
        // right.
        if (c < s && m_SelectIndex < m_CursorIndex)
            set_cursorIndex(m_SelectIndex);
    }
}

// Removes the selection, or the character behind the cursor. The indices need no change because
// the text in front of the cursor stays the same. False means there was nothing to remove.
bool TextEditor::Delete()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    if (m_CursorIndex >= Length())
        return false;
    std::u16string text = TextOf(get_text());
    text.erase(size_t(m_CursorIndex), 1);
    SetText(text);
    return true;
}

bool TextEditor::Backspace()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    if (m_CursorIndex <= 0)
        return false;
    std::u16string text = TextOf(get_text());
    text.erase(size_t(m_CursorIndex - 1), 1);
    SetText(text);
    // The new text is already in place, so the clamp works with the new length.
    set_cursorIndex(m_CursorIndex - 1);
    set_selectIndex(m_CursorIndex);
    ClearCursorPos();
    return true;
}

// Erases back to the index from FindEndOfPreviousWord: in "foo bar" with the cursor at 7 that is
// 4, which leaves "foo ".
bool TextEditor::DeleteWordBack()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    const int32_t p = FindEndOfPreviousWord(m_CursorIndex);
    // FindEndOfPreviousWord goes back by at least one except at 0, so equality means the cursor is
    // at the start of the text.
    if (p == m_CursorIndex)
        return false;
    std::u16string text = TextOf(get_text());
    text.erase(size_t(p), size_t(m_CursorIndex - p));
    SetText(text);
    set_cursorIndex(p);
    set_selectIndex(p);
    return true;
}

// Removes the word together with the spaces behind it: "foo bar" with the cursor at 0 becomes
// "bar". The cursor keeps its index.
bool TextEditor::DeleteWordForward()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    const int32_t p = FindStartOfNextWord(m_CursorIndex);
    if (m_CursorIndex >= Length())
        return false;
    std::u16string text = TextOf(get_text());
    text.erase(size_t(m_CursorIndex), size_t(p - m_CursorIndex));
    SetText(text);
    return true;
}

bool TextEditor::DeleteLineBack()
{
    if (m_CursorIndex != m_SelectIndex)
        return DeleteSelection();
    int32_t p = 0;
    for (int32_t j = m_CursorIndex - 1; j >= 0; --j)
        if (CharAt(j) == kEditorLineFeed)
        {
            p = j + 1;
            break;
        }
    // At the start of a line there is nothing in front of the cursor to erase, and the line feed
    // before it is kept, so lines are not joined.
    if (p == m_CursorIndex)
        return false;
    std::u16string text = TextOf(get_text());
    text.erase(size_t(p), size_t(m_CursorIndex - p));
    SetText(text);
    set_cursorIndex(p);
    set_selectIndex(p);
    return true;
}

bool TextEditor::Cut()
{
    // Copy refuses a password field without a sign, so without this test the selection would be
    // deleted and exist nowhere.
    if (isPasswordField)
        return false;
    // The copy has to come first, since DeleteSelection removes the text it reads.
    Copy();
    return DeleteSelection();
}

void TextEditor::Copy()
{
    // With no selection the clipboard keeps what it had instead of being overwritten with an empty
    // text.
    if (m_CursorIndex == m_SelectIndex || isPasswordField)
        return;
    // The cursor may be on either side of the anchor, so the range is put in order before it is
    // cut out.
    const int32_t a = std::min(m_CursorIndex, m_SelectIndex), b = std::max(m_CursorIndex, m_SelectIndex);
    GUIUtility::set_systemCopyBuffer(MakeEditorString(TextOf(get_text()).substr(size_t(a), size_t(b - a))));
}

bool TextEditor::Paste()
{
    String* pasted = GUIUtility::get_systemCopyBuffer();
    // An empty clipboard ends the operation before the selection is touched, so pasting nothing
    // deletes nothing.
    if (ScriptRuntime::GetStringLength(pasted) == 0)
        return false;
    if (!multiline)
        pasted = ReplaceNewlinesWithSpaces(pasted);
    ReplaceSelection(pasted);
    return true;
}

void TextEditor::SelectAll()
{
    // The cursor goes to the front and the anchor to the end, so scrolling to the cursor shows the
    // start of the text.
    set_cursorIndex(0);
    set_selectIndex(Length());
    ClearCursorPos();
}

void TextEditor::SelectNone()
{
    set_selectIndex(m_CursorIndex);
    ClearCursorPos();
}

// Runs one operation and passes on the result of the edit methods. Movement, selection and Copy
// end in false, so false does not mean that the operation was unknown.
bool TextEditor::PerformOperation(int32_t operation)
{
    // Set for each operation, even if the index stays where it is, so a key press brings a cursor
    // that was scrolled out of view back.
    m_RevealCursor = true;
    switch (operation)
    {
        case TextEdit_MoveLeft: MoveLeft(); break;
        case TextEdit_MoveRight: MoveRight(); break;
        case TextEdit_MoveUp: MoveUp(); break;
        case TextEdit_MoveDown: MoveDown(); break;
        case TextEdit_MoveLineStart: MoveLineStart(); break;
        case TextEdit_MoveLineEnd: MoveLineEnd(); break;
        case TextEdit_MoveTextStart: MoveTextStart(); break;
        case TextEdit_MoveTextEnd: MoveTextEnd(); break;
        case TextEdit_MoveVisualLineStart: MoveVisualLineStart(); break;
        case TextEdit_MoveVisualLineEnd: MoveVisualLineEnd(); break;
        case TextEdit_MoveWordLeft: MoveWordLeft(); break;
        case TextEdit_MoveWordRight: MoveWordRight(); break;
        case TextEdit_MoveParagraphForward: MoveParagraphForward(); break;
        case TextEdit_MoveParagraphBackward: MoveParagraphBackward(); break;
        case TextEdit_MoveToStartOfNextWord: MoveToStartOfNextWord(); break;
        case TextEdit_MoveToEndOfPreviousWord: MoveToEndOfPreviousWord(); break;
        case TextEdit_SelectLeft: SelectLeft(); break;
        case TextEdit_SelectRight: SelectRight(); break;
        case TextEdit_SelectUp: SelectUp(); break;
        case TextEdit_SelectDown: SelectDown(); break;
        case TextEdit_SelectTextStart: SelectTextStart(); break;
        case TextEdit_SelectTextEnd: SelectTextEnd(); break;
        case TextEdit_ExpandSelectionToVisualLineStart: ExpandSelectionToVisualLineStart(); break;
        case TextEdit_ExpandSelectionToVisualLineEnd: ExpandSelectionToVisualLineEnd(); break;
        case TextEdit_SelectToVisualLineStart: SelectToVisualLineStart(); break;
        case TextEdit_SelectToVisualLineEnd: SelectToVisualLineEnd(); break;
        case TextEdit_SelectWordLeft: SelectWordLeft(); break;
        case TextEdit_SelectWordRight: SelectWordRight(); break;
        case TextEdit_SelectToEndOfPreviousWord: SelectToEndOfPreviousWord(); break;
        case TextEdit_SelectToStartOfNextWord: SelectToStartOfNextWord(); break;
        case TextEdit_SelectParagraphBackward: SelectParagraphBackward(); break;
        case TextEdit_SelectParagraphForward: SelectParagraphForward(); break;
        case TextEdit_Delete: return Delete();
        case TextEdit_Backspace: return Backspace();
        case TextEdit_DeleteWordBack: return DeleteWordBack();
        case TextEdit_DeleteWordForward: return DeleteWordForward();
        case TextEdit_DeleteLineBack: return DeleteLineBack();
        case TextEdit_Cut: return Cut();
        case TextEdit_Copy: Copy(); break;
        case TextEdit_Paste: return Paste();
        case TextEdit_SelectAll: SelectAll(); break;
        case TextEdit_SelectNone: SelectNone(); break;
        default:
        {
            // Reached by reserved values and values outside the enum. They have no name, so the
            // number is logged: value 8 gives "Unimplemented: 8".
            const char* name = OperationName(operation);
            const std::string text = std::string("Unimplemented: ") + (name ? name : std::to_string(operation).c_str());
            DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
            break;
        }
    }
    return false;
}

// ---- keys ------------------------------------------------------------------------

void TextEditor::MapKey(const char* key, int32_t operation)
{
    Event* e = Event::ParseKeyEvent(ScriptRuntime::NewString(key));
    // An event that is already mapped gets the new operation in its old slot, so the last mapping
    // wins and no event is stored twice.
    for (int32_t i = 0; i < s_KeyCount; ++i)
        if (e->Equals(ScriptRuntime::ArrayGetRef(s_KeyEvents, i)))
        {
            ScriptRuntime::ArrayAt<int32_t>(s_KeyOperations, i) = operation;
            return;
        }
    // Writes to the first free slot and only then raises the count. The arrays do not grow here,
    // so InitKeyBindings has to make them large enough.
    ScriptRuntime::ArraySetRef(s_KeyEvents, s_KeyCount, e);
    ScriptRuntime::ArrayAt<int32_t>(s_KeyOperations, s_KeyCount) = operation;
    ++s_KeyCount;
}

void TextEditor::InitKeyBindings()
{
    // Builds the table once; later calls from any editor return here.
    if (s_KeyEvents != nullptr)
        return;
    // Room for the larger set, 11 + 37 = 48 slots. The other family needs 11 + 26 = 37. If a
    // family table grows past the one used here, this sum has to change too.
    constexpr size_t kMostKeys = sizeof kCommonKeys / sizeof kCommonKeys[0] + sizeof kVisualLineFamilyKeys / sizeof kVisualLineFamilyKeys[0];
    s_KeyEvents = ScriptRuntime::NewArray(EngineApiClass("VororEngine", "Event"), kMostKeys);
    s_KeyOperations = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), kMostKeys);
    s_KeyCount = 0;
    for (const KeyEntry& k : kCommonKeys)
        MapKey(k.key, k.operation);
    // The family is asked once, while the table is built, and its keys are added behind the common
    // ones.
    if (int32_t(EngineCall::SystemInfo_get_operatingSystemFamily()) == kFamilyWithVisualLineKeys)
        for (const KeyEntry& k : kVisualLineFamilyKeys)
            MapKey(k.key, k.operation);
    else
        for (const KeyEntry& k : kOtherFamilyKeys)
            MapKey(k.key, k.operation);
}

bool TextEditor::HandleKeyEvent(Event* e)
{
    // Makes sure the table exists, so callers need no separate setup call.
    InitKeyBindings();
    // Kept to restore the event on both ways out; code that reads the same event later must still
    // see its caps lock state.
    const EventModifiers modifiers = e->get_modifiers();
    // Caps lock is a state, never part of a key description.
    e->set_modifiers(EventModifiers(modifiers & ~EventModifiers_CapsLock));
    for (int32_t i = 0; i < s_KeyCount; ++i)
        if (e->Equals(ScriptRuntime::ArrayGetRef(s_KeyEvents, i)))
        {
            // The result is dropped: true from HandleKeyEvent means that a key was bound, not that
            // the text changed.
            PerformOperation(ScriptRuntime::ArrayAt<int32_t>(s_KeyOperations, i));
            e->set_modifiers(modifiers);
            return true;
        }
    e->set_modifiers(modifiers);
    return false;
}

// ---- editing ---------------------------------------------------------------------

bool TextEditor::DeleteSelection()
{
    // Lets callers run it without asking for a selection first, as ReplaceSelection does.
    if (m_CursorIndex == m_SelectIndex)
        return false;
    const std::u16string text = TextOf(get_text());
    if (m_CursorIndex < m_SelectIndex)
    {
        // Joins what lies before the lower index to what lies behind the higher one. In "abcdef"
        // with cursor 1 and anchor 4 this gives "aef", and both indices end at 1.
        SetText(text.substr(0, size_t(m_CursorIndex)) + text.substr(size_t(m_SelectIndex)));
        set_selectIndex(m_CursorIndex);
    }
    else
    {
        SetText(text.substr(0, size_t(m_SelectIndex)) + text.substr(size_t(m_CursorIndex)));
        // The cursor was the higher index and may now be behind the end of the text, so it moves
        // down to the anchor.
        set_cursorIndex(m_SelectIndex);
    }
    ClearCursorPos();
    return true;
}

void TextEditor::ReplaceSelection(String* replace)
{
    // Refused before the selection is touched: a failed replace loses nothing.
    if (replace == nullptr)
        ThrowArgumentNull("value");
    // Leaves cursor and anchor equal, so the cursor alone marks where to insert. The text is read
    // after this, as it may have become shorter.
    DeleteSelection();
    std::u16string text = TextOf(get_text());
    const std::u16string inserted = TextOf(replace);
    text.insert(size_t(m_CursorIndex), inserted);
    SetText(text);
    // Follows SetText because the clamp must see the longer text. "XY" inserted into "abcd" at 2
    // gives "abXYcd" with the cursor at 4.
    set_cursorIndex(m_CursorIndex + int32_t(inserted.size()));
    set_selectIndex(m_CursorIndex);
    ClearCursorPos();
}

// Goes through ReplaceSelection, so a typed character also replaces a selection. The length is
// passed along, so the array needs no terminator.
void TextEditor::Insert(char16_t c)
{
    const char16_t one[1] = { c };
    ReplaceSelection(ScriptRuntime::NewStringUtf16(one, 1));
}

// ---- mouse -----------------------------------------------------------------------

void TextEditor::MoveCursorToPosition(Vector2 cursorPosition)
{
    RequireObject(style);
    // The mouse position is relative to the visible part of the field; adding scrollOffset gives
    // the position in the whole text.
    set_selectIndex(style->GetCursorStringIndex(m_Position, content, cursorPosition + scrollOffset));
    // Without shift the cursor joins the anchor and the selection is gone. With shift held the
    // cursor stays, and the text between it and the clicked place is selected. No current event
    // counts as no shift.
    Event* e = Event::get_current();
    if (e == nullptr || !e->get_shiftHeld())
        set_cursorIndex(m_SelectIndex);
    DetectFocusChange();
}

void TextEditor::SelectToPosition(Vector2 cursorPosition)
{
    RequireObject(style);
    int32_t i = style->GetCursorStringIndex(m_Position, content, cursorPosition + scrollOffset);
    // An ordinary drag moves the cursor alone and leaves the anchor where the press put it.
    if (!m_MouseDragSelectsWholeWords)
    {
        set_cursorIndex(i);
        return;
    }
    const int32_t s = m_DblClickInitPos, n = Length();
    // 0 snaps to runs of one character class, any other value to paragraphs.
    if (m_DblClickSnap == 0)
    {
        if (i >= s)
        {
            if (i >= n)
                i = n - 1;
            // Snaps the two ends outwards. In "foo bar baz" with the start at 7, behind "bar", and
            // the mouse at 9, the cursor goes to 11 and the anchor to 4.
            set_cursorIndex(FindEndOfClassification(i, 1));
            set_selectIndex(FindEndOfClassification(s - 1, -1));
        }
        else
        {
            set_cursorIndex(FindEndOfClassification(i, -1));
            set_selectIndex(FindEndOfClassification(s, 1));
        }
    }
    else if (i >= s)
    {
        set_cursorIndex(i < n ? IndexOfEndOfLine(i) : n);
        // The start position can lie right behind the line feed that ends its paragraph, so the
        // search begins two back. In "ab", LF, "cd", LF, "ef" a start of 6 finds the line feed at
        // 2 and sets the anchor to 3.
        set_selectIndex(LastLineFeedAtOrBefore(std::max(0, s - 2)) + 1);
    }
    else
    {
        set_cursorIndex(i > 0 ? LastLineFeedAtOrBefore(std::max(0, i - 2)) + 1 : 0);
        set_selectIndex(LastLineFeedAtOrBefore(s));
    }
}

void TextEditor::SelectCurrentWord()
{
    ClearCursorPos();
    set_selectIndex(m_CursorIndex);
    const int32_t n = Length();
    // An empty text has no character to classify, so the selection stays empty.
    if (n == 0)
        return;
    // At the end of the text there is no character under the cursor, so the last one decides which
    // word is selected.
    if (m_CursorIndex >= n)
        set_cursorIndex(n - 1);
    if (m_SelectIndex >= n)
        set_selectIndex(m_SelectIndex - 1);
    if (m_CursorIndex < m_SelectIndex)
    {
        set_cursorIndex(FindEndOfClassification(m_CursorIndex, -1));
        set_selectIndex(FindEndOfClassification(m_SelectIndex, 1));
    }
    else
    {
        // Spreads both indices from the same character to the edges of its run: in "foo bar" index
        // 5 gives cursor 7 and anchor 4.
        set_cursorIndex(FindEndOfClassification(m_CursorIndex, 1));
        set_selectIndex(FindEndOfClassification(m_SelectIndex, -1));
    }
    // Tells SelectLeft and SelectRight that the direction of this selection is still open.
    m_bJustSelected = true;
}

void TextEditor::SelectCurrentParagraph()
{
    ClearCursorPos();
    // The added 1 takes the line feed into the selection. On the last line there is none, and the
    // setter clamps the index back to the text length.
    if (m_CursorIndex < Length())
        set_cursorIndex(IndexOfEndOfLine(m_CursorIndex) + 1);
    // Looks for a line feed before the anchor, so an anchor already at a line start stays there.
    if (m_SelectIndex != 0)
        set_selectIndex(LastLineFeedAtOrBefore(m_SelectIndex - 1) + 1);
}

// Stores the present cursor as the start of the drag, which SelectToPosition measures from. Select
// the word or paragraph first, then call this.
void TextEditor::MouseDragSelectsWholeWords(bool on)
{
    m_MouseDragSelectsWholeWords = on;
    m_DblClickInitPos = m_CursorIndex;
}

// ---- focus and scrolling ---------------------------------------------------------

void TextEditor::OnFocus()
{
    // A multi-line text starts with the cursor at the front and nothing selected, so typing does
    // not replace it; a single line is selected whole.
    if (multiline)
    {
        set_selectIndex(0);
        set_cursorIndex(0);
    }
    else
        SelectAll();
    hasFocus = true;
}

void TextEditor::OnLostFocus()
{
    hasFocus = false;
    // A field without focus shows its text from the beginning again.
    scrollOffset = Vector2{ 0, 0 };
}

void TextEditor::DetectFocusChange()
{
    // Compares the stored flag with the real keyboard control and acts on a change only. Repeated
    // calls therefore do not select the text again.
    const bool focused = GUIUtility::get_keyboardControl() == controlID;
    if (hasFocus && !focused)
        OnLostFocus();
    else if (!hasFocus && focused)
        OnFocus();
}

void TextEditor::UpdateScrollOffsetIfNeeded(Event* e)
{
    RequireObject(e);
    const EventType type = e->get_type();
    // Measure and redraw events leave the offset alone, so a pending m_RevealCursor waits for
    // another kind of event or for a new position.
    if (type != EventType_Redraw && type != EventType_Measure)
        UpdateScrollOffset();
}

void TextEditor::UpdateScrollOffset()
{
    RequireObject(style);
    // The rectangle starts at 0, 0, so the cursor's pixels are relative to the field and can be
    // compared with scrollOffset.
    const Rect r{ 0, 0, m_Position.width, m_Position.height };
    RectOffset* padding = style->get_padding();
    const Rect inner = padding->Remove(m_Position);
    const float contentWidth = style->CalcSize(content).x;
    const float contentHeight = style->CalcHeight(content, m_Position.width);
    const float left = float(padding->get_left()), top = float(padding->get_top()), bottom = float(padding->get_bottom());
    graphicalCursorPos = style->GetCursorPixelPosition(r, content, m_CursorIndex);
    // A text that fits needs no horizontal scrolling, and an old offset would hide its beginning.
    if (contentWidth < m_Position.width)
        scrollOffset.x = 0;
    else if (m_RevealCursor)
    {
        // Scrolls just far enough to bring the cursor in at the right. With the cursor at x 250,
        // an inner width of 200 and offset 0 the new offset is 50.
        if (graphicalCursorPos.x + 1 > scrollOffset.x + inner.width)
            scrollOffset.x = graphicalCursorPos.x - inner.width;
        // The same at the left edge, with the padding counted: cursor 30, offset 50 and padding 4
        // give 26.
        if (graphicalCursorPos.x < scrollOffset.x + left)
            scrollOffset.x = graphicalCursorPos.x - left;
    }
    if (contentHeight < inner.height)
        scrollOffset.y = 0;
    else
    {
        const float lineHeight = style->get_lineHeight();
        if (m_RevealCursor)
        {
            // The whole line has to be visible, not only its top. Cursor y 100, line height 15,
            // inner height 60, top padding 3 and offset 0 give 100 - 60 - 3 + 15 = 52.
            if (graphicalCursorPos.y + lineHeight > scrollOffset.y + inner.height + top)
                scrollOffset.y = graphicalCursorPos.y - inner.height - top + lineHeight;
            if (graphicalCursorPos.y < scrollOffset.y + top)
                scrollOffset.y = graphicalCursorPos.y - top;
        }
        // After text was removed the old offset can leave empty room at the bottom, so the view is
        // pulled back.
        if (scrollOffset.y > 0 && contentHeight - scrollOffset.y < inner.height)
            scrollOffset.y = contentHeight - inner.height - top - bottom;
    }
    // Written as a negated comparison so that a NaN ends up at 0 along with negative values.
    if (!(scrollOffset.y >= 0))
        scrollOffset.y = 0;
    // The request is used up. Until the next cursor move or operation the offset is not pulled
    // back to the cursor.
    m_RevealCursor = false;
}

void TextEditor::DrawCursor(String* newText)
{
    RequireObject(style);
    // The caption is replaced for the drawing and put back at the end, so the edited text stays
    // free of the composition and of newText.
    String* kept = get_text();
    // With the anchor before the cursor the composed text replaces the
    // selection as shown: min and max, so no shown text appears twice.
    const int32_t from = std::min(m_CursorIndex, m_SelectIndex), to = std::max(m_CursorIndex, m_SelectIndex);
    int32_t pos = m_CursorIndex;
    String* composition = EngineCall::Input_get_compositionString();
    const int32_t compositionLength = ScriptRuntime::GetStringLength(composition);
    if (compositionLength > 0)
    {
        const std::u16string shown = TextOf(newText);
        // The indices belong to the edited text while newText is a different string and may be
        // shorter, so they are limited to its length before the cut.
        const size_t a = std::min(size_t(from), shown.size()), b = std::min(size_t(to), shown.size());
        // With "abcd" shown, the range 1 to 3 and the composition "xy" this shows "axyd", and the
        // cursor is drawn at 3.
        content->m_Caption = MakeEditorString(shown.substr(0, a) + TextOf(composition) + shown.substr(b));
        pos = from + compositionLength;
    }
    else
        content->m_Caption = newText;
    graphicalCursorPos = style->GetCursorPixelPosition(Rect{ 0, 0, m_Position.width, m_Position.height }, content, pos);
    const Vector2 contentOffset = style->get_contentOffset();
    // Moves the text by the scroll amount for this drawing. Both offsets are set back below,
    // because anything drawn later with the same style object would be shifted as well.
    style->set_contentOffset(contentOffset - scrollOffset);
    style->set_clipOffset(scrollOffset);
    // Adds the field's position, takes off the scrolling and goes one line down, which puts the
    // input method's position below the line being typed.
    Vector2 imePosition{ graphicalCursorPos.x + m_Position.x - scrollOffset.x,
        graphicalCursorPos.y + m_Position.y + style->get_lineHeight() - scrollOffset.y };
    EngineCall::Input_INTERNAL_set_compositionCursorPos(&imePosition);
    // During a composition the composed part is marked in place of the selection; the last
    // argument tells the two cases apart.
    if (compositionLength > 0)
        style->DrawWithTextSelection(m_Position, content, controlID, from, from + compositionLength, true);
    else
        style->DrawWithTextSelection(m_Position, content, controlID, m_CursorIndex, m_SelectIndex, false);
    if (m_iAltCursorPos != -1)
        style->DrawCursor(m_Position, content, controlID, m_iAltCursorPos);
    style->set_contentOffset(contentOffset);
    style->set_clipOffset(Vector2{ 0, 0 });
    // Has to follow the last draw call, since the drawing above reads the caption through content.
    content->m_Caption = kept;
}

// Registers the class and its operation enum with the script runtime. The strings are the names on
// the script side, so renaming a C++ member does not require a change to them.
void DefineTextEditor(ScriptRuntime::ModuleBuilder& m)
{
    typedef TextEditor T;
    auto operations = m.DefineEnum<TextEditOperation>("", "TextEditOperation");
    auto editor = m.DefineClass<T>("VororEngine", "TextEditor");
    editor.Field("touchKeyboard", &T::touchKeyboard);
    editor.Field("controlID", &T::controlID);
    editor.Field("style", &T::style);
    editor.Field("multiline", &T::multiline);
    editor.Field("hasHorizontalCursorPos", &T::hasHorizontalCursorPos);
    editor.Field("isPasswordField", &T::isPasswordField);
    editor.Field("hasFocus", &T::hasFocus);
    editor.Field("scrollOffset", &T::scrollOffset);
    editor.Field("content", &T::content);
    // Fields marked private on the script side are still registered, as the C++ object keeps its
    // state in them.
    editor.Field("m_Position", &T::m_Position, ScriptRuntime::kFieldPrivate);
    editor.Field("m_CursorIndex", &T::m_CursorIndex, ScriptRuntime::kFieldPrivate);
    editor.Field("m_SelectIndex", &T::m_SelectIndex, ScriptRuntime::kFieldPrivate);
    editor.Field("m_RevealCursor", &T::m_RevealCursor, ScriptRuntime::kFieldPrivate);
    editor.Field("graphicalCursorPos", &T::graphicalCursorPos);
    editor.Field("graphicalSelectCursorPos", &T::graphicalSelectCursorPos);
    editor.Field("m_MouseDragSelectsWholeWords", &T::m_MouseDragSelectsWholeWords, ScriptRuntime::kFieldPrivate);
    editor.Field("m_DblClickInitPos", &T::m_DblClickInitPos, ScriptRuntime::kFieldPrivate);
    editor.Field("m_DblClickSnap", &T::m_DblClickSnap, ScriptRuntime::kFieldPrivate);
    editor.Field("m_bJustSelected", &T::m_bJustSelected, ScriptRuntime::kFieldPrivate);
    editor.Field("m_iAltCursorPos", &T::m_iAltCursorPos, ScriptRuntime::kFieldPrivate);
    editor.Field("oldText", &T::oldText, ScriptRuntime::kFieldPrivate);
    editor.Field("oldPos", &T::oldPos, ScriptRuntime::kFieldPrivate);
    editor.Field("oldSelectPos", &T::oldSelectPos, ScriptRuntime::kFieldPrivate);
    // The two arrays are plain Array pointers in C++, so their element types are given as text;
    // the count needs no such help.
    editor.StaticField("s_KeyEvents", &T::s_KeyEvents, "VororEngine.Event[]", ScriptRuntime::kFieldPrivate)
        .StaticField("s_KeyOperations", &T::s_KeyOperations, "System.Int32[]", ScriptRuntime::kFieldPrivate)
        .StaticField("s_KeyCount", &T::s_KeyCount, ScriptRuntime::kFieldPrivate)
        .Method<&T::Constructor>(".ctor")
        .Method<&T::get_text>("get_text")
        .Method<&T::set_text>("set_text", {"value"})
        .Method<&T::get_position>("get_position")
        .Method<&T::set_position>("set_position", {"value"})
        .Method<&T::get_cursorIndex>("get_cursorIndex")
        .Method<&T::set_cursorIndex>("set_cursorIndex", {"value"})
        .Method<&T::get_selectIndex>("get_selectIndex")
        .Method<&T::set_selectIndex>("set_selectIndex", {"value"})
        .Method<&T::get_hasSelection>("get_hasSelection")
        .Method<&T::ClearCursorPos>("ClearCursorPos")
        .Method<&T::OnFocus>("OnFocus")
        .Method<&T::OnLostFocus>("OnLostFocus")
        .Method<&T::DetectFocusChange>("DetectFocusChange")
        .Method<&T::HandleKeyEvent>("HandleKeyEvent", {"e"})
        .Method<&T::PerformOperation>("PerformOperation", {"operation"})
        .Method<&T::DeleteSelection>("DeleteSelection")
        .Method<&T::ReplaceSelection>("ReplaceSelection", {"replace"})
        .Method<&T::Insert>("Insert", {"c"})
        .Method<&T::MoveCursorToPosition>("MoveCursorToPosition", {"cursorPosition"})
        .Method<&T::SelectToPosition>("SelectToPosition", {"cursorPosition"})
        .Method<&T::SelectCurrentWord>("SelectCurrentWord")
        .Method<&T::SelectCurrentParagraph>("SelectCurrentParagraph")
        .Method<&T::MouseDragSelectsWholeWords>("MouseDragSelectsWholeWords", {"on"})
        .Method<&T::SetDoubleClickSnapping>("SetDoubleClickSnapping", {"snapping"})
        .Method<&T::UpdateScrollOffsetIfNeeded>("UpdateScrollOffsetIfNeeded", {"evt"})
        .Method<&T::UpdateScrollOffset>("UpdateScrollOffset")
        .Method<&T::DrawCursor>("DrawCursor", {"newText"})
        .Method<&T::SaveBackup>("SaveBackup")
        .Method<&T::CaptureCursorPixelPositions>("CaptureCursorPixelPositions")
        .Method<&T::IndexOfEndOfLine>("IndexOfEndOfLine", {"startIndex"})
        .Method<&T::GetVisualLineStart>("GetVisualLineStart", {"p"})
        .Method<&T::GetVisualLineEnd>("GetVisualLineEnd", {"p"})
        .Method<&T::FindStartOfNextWord>("FindStartOfNextWord", {"p"})
        .Method<&T::FindEndOfPreviousWord>("FindEndOfPreviousWord", {"p"})
        .Method<&T::SkipToWordEnd>("SkipToWordEnd", {"p"})
        .Method<&T::SkipToWordStart>("SkipToWordStart", {"p"})
        .Method<&T::FindEndOfClassification>("FindEndOfClassification", {"p", "dir"})
        .Method<&T::ClassifyChar>("ClassifyChar", {"c"})
        .Method<&T::IsWordChar>("IsWordChar", {"c"})
        .Method<&T::ReplaceNewlinesWithSpaces>("ReplaceNewlinesWithSpaces", {"value"})
        .Method<&T::InitKeyBindings>("InitKeyBindings")
        .Method<&T::MoveLeft>("MoveLeft")
        .Method<&T::MoveRight>("MoveRight")
        .Method<&T::MoveUp>("MoveUp")
        .Method<&T::MoveDown>("MoveDown")
        .Method<&T::MoveLineStart>("MoveLineStart")
        .Method<&T::MoveLineEnd>("MoveLineEnd")
        .Method<&T::MoveTextStart>("MoveTextStart")
        .Method<&T::MoveTextEnd>("MoveTextEnd")
        .Method<&T::MoveVisualLineStart>("MoveVisualLineStart")
        .Method<&T::MoveVisualLineEnd>("MoveVisualLineEnd")
        .Method<&T::MoveWordLeft>("MoveWordLeft")
        .Method<&T::MoveWordRight>("MoveWordRight")
        .Method<&T::MoveParagraphForward>("MoveParagraphForward")
        .Method<&T::MoveParagraphBackward>("MoveParagraphBackward")
        .Method<&T::MoveToStartOfNextWord>("MoveToStartOfNextWord")
        .Method<&T::MoveToEndOfPreviousWord>("MoveToEndOfPreviousWord")
        .Method<&T::SelectLeft>("SelectLeft")
        .Method<&T::SelectRight>("SelectRight")
        .Method<&T::SelectUp>("SelectUp")
        .Method<&T::SelectDown>("SelectDown")
        .Method<&T::SelectTextStart>("SelectTextStart")
        .Method<&T::SelectTextEnd>("SelectTextEnd")
        .Method<&T::ExpandSelectionToVisualLineStart>("ExpandSelectionToVisualLineStart")
        .Method<&T::ExpandSelectionToVisualLineEnd>("ExpandSelectionToVisualLineEnd")
        .Method<&T::SelectToVisualLineStart>("SelectToVisualLineStart")
        .Method<&T::SelectToVisualLineEnd>("SelectToVisualLineEnd")
        .Method<&T::SelectWordLeft>("SelectWordLeft")
        .Method<&T::SelectWordRight>("SelectWordRight")
        .Method<&T::SelectToEndOfPreviousWord>("SelectToEndOfPreviousWord")
        .Method<&T::SelectToStartOfNextWord>("SelectToStartOfNextWord")
        .Method<&T::SelectParagraphBackward>("SelectParagraphBackward")
        .Method<&T::SelectParagraphForward>("SelectParagraphForward")
        .Method<&T::Delete>("Delete")
        .Method<&T::Backspace>("Backspace")
        .Method<&T::DeleteWordBack>("DeleteWordBack")
        .Method<&T::DeleteWordForward>("DeleteWordForward")
        .Method<&T::DeleteLineBack>("DeleteLineBack")
        .Method<&T::Cut>("Cut")
        .Method<&T::Copy>("Copy")
        .Method<&T::Paste>("Paste")
        .Method<&T::SelectAll>("SelectAll")
        .Method<&T::SelectNone>("SelectNone");
    // The enum becomes a nested type of TextEditor, so this has to wait until the class is
    // defined.
    operations.NestedIn(editor.Get());
    // Adds the values from the same name table that PerformOperation uses. The reserved values
    // have no name and are left out, while the others keep their numbers.
    for (int32_t v = 0; v <= TextEdit_SelectNone; ++v)
        if (const char* name = OperationName(v))
            operations.Value(name, v);
}
} // namespace VororEngine
