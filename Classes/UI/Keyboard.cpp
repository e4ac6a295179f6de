/*
 * Keeps the text, caret and state of one on-screen text edit, and offers it to the engine through
 * plain functions. KeyboardSetParams() begins an edit, KeyboardShow() turns on the window system's
 * text input through a hook, and typed text and caret moves then change the shared
 * KeyboardDelegate. The text is UTF-8 and the caret is stored as the number of code points after
 * it, so each edit first converts that to a byte position, while selections are exchanged in
 * UTF-16 units. Callers poll the active, done and canceled flags to learn how the edit stands.
 */
#include "Classes/UI/Keyboard.h"

#include <algorithm>
#include <memory>

#include "Runtime/Logging/LogAssert.h"

namespace
{
std::unique_ptr<KeyboardDelegate>& Single()
{
    static std::unique_ptr<KeyboardDelegate> instance;
    return instance;
}

// The wish to hide the input bar outlives a single edit: each new edit applies it in
// setKeyboardParams(), and the changed flag marks a value that updateInputHidden() has yet to
// apply.
bool g_HideInputSetting = false;
bool g_HideInputChanged = false;
bool g_PendingShow = false;
void (*g_TextInputHook)(bool) = nullptr;

// A code point's length in UTF-16 units, in which the selection is given.
int32_t Utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// Code points of a UTF-8 text; malformed bytes stand for themselves.
std::u32string Decode(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();)
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow, and shifting the mask by that number keeps
        // just its payload bits. For E2 82 AC extra is 2, the lead gives 2, and the next bytes
        // make it 0x82 and then 0x20AC. A sequence cut off by the end of the text is passed on
        // byte by byte.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra == 0 || i + size_t(extra) >= s.size())
        {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// First code units that are emoji on their own.
const char16_t kEmojiRanges[][2] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
    {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
    {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
    {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
    {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

bool IsEmojiUnit(char32_t c)
{
    for (const auto& r : kEmojiRanges)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

void TextInput(bool on)
{
    if (g_TextInputHook)
        g_TextInputHook(on);
}

// Drops the last code point of a UTF-8 text.
void PopCodePoint(std::string& s)
{
    // Continuation bytes (10xxxxxx) are removed up to and including the first byte that is not
    // one, which is the character's lead byte. An empty text stays empty.
    while (!s.empty())
    {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}
} // namespace

bool TextContainsEmoji(const std::string& utf8)
{
    std::u32string cps = Decode(utf8);
    for (size_t i = 0; i < cps.size(); ++i)
    {
        char32_t c = cps[i];
        if (c >= 0x10000)
        {
            // Beyond the first plane this range alone decides, so U+1F600 counts and U+20000 does
            // not.
            if (c >= 0x1D000 && c <= 0x1F9FF)
                return true;
            continue;
        }
        // U+20E3 turns the character before it into a keycap, so "1" followed by it is an emoji
        // although a plain "1" is not. With a variation selector in between, the match comes one
        // step later, at the selector.
        if (i + 1 < cps.size() && cps[i + 1] == 0x20E3)
            return true;
        if (IsEmojiUnit(c))
            return true;
    }
    return false;
}

void KeyboardDelegate::Initialize()
{
    // An existing editor is kept with its text; replacing it would drop a running edit.
    if (Single())
    {
        ConsolePrintf("[KeyboardDelegate Initialize] called after creating keyboard\n");
        return;
    }
    Single() = std::make_unique<KeyboardDelegate>();
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (!Single())
        Single() = std::make_unique<KeyboardDelegate>();
    return *Single();
}

bool KeyboardDelegate::Exists()
{
    return Single() != nullptr;
}

void KeyboardDelegate::Destroy()
{
    Single().reset();
    g_HideInputSetting = g_HideInputChanged = g_PendingShow = false;
}

// While m_Rotating is set, systemHideKeyboard() is ignored, so an edit survives the window system
// stopping text input during a rotation.
void KeyboardDelegate::StartReorientation()
{
    if (Single() && Single()->m_Active)
        Single()->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (Single())
        Single()->m_Rotating = false;
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& p)
{
    // Ends the previous edit, which turns off text input if it was shown. hide() also sets m_Done,
    // so this must come before the flags are reset below.
    if (m_Active)
        hide();
    m_InitialText = p.text ? p.text : "";
    m_KeyboardType = p.keyboardType;
    m_Multiline = p.multiline;
    m_Autocapitalization = (p.keyboardType == 3 || p.keyboardType == 7) ? 0 : 2;
    m_Text = m_InitialText;
    m_After = 0;
    m_Placeholder = m_Multiline ? "" : (p.placeholder ? p.placeholder : "");
    // Reads m_KeyboardType, so it has to follow the assignment above.
    shouldHideInput(g_HideInputSetting);
    m_Done = false;
    m_Canceled = false;
    m_Active = true;
}

void KeyboardDelegate::show()
{
    m_Shown = true;
    TextInput(true);
}

// Marks the edit done even if it was never shown, but tells the hook only after a show(). m_Active
// stays set; systemHideKeyboard() is what clears it.
void KeyboardDelegate::hide()
{
    if (m_Shown)
        TextInput(false);
    m_Shown = false;
    m_Done = true;
}

bool KeyboardDelegate::insertText(const std::string& utf8)
{
    if (!m_Active || TextContainsEmoji(utf8))
        return false;
    // m_After is left alone by an insertion, so the caret ends up right behind the new text.
    const size_t at = caretByte();
    if (!m_Multiline && utf8.find('\n') != std::string::npos)
    {
        // Return in a single-line editor ends the edit.
        m_Text.insert(at, utf8.substr(0, utf8.find('\n')));
        hide();
        return true;
    }
    m_Text.insert(at, utf8);
    return true;
}

void KeyboardDelegate::deleteBackward()
{
    if (!m_Active)
        return;
    const size_t at = caretByte();
    // With the caret behind "aé" in "aéb" the part before it is 3 bytes; dropping "é" leaves 1, so
    // 2 bytes are erased at position 1. At the start of the text nothing is erased. What follows
    // the caret is unchanged, and so is m_After.
    std::string before = m_Text.substr(0, at);
    PopCodePoint(before);
    m_Text.erase(before.size(), at - before.size());
}

void KeyboardDelegate::deleteForward()
{
    if (!m_Active || m_After == 0)
        return;
    const size_t at = caretByte();
    size_t end = at + 1;
    while (end < m_Text.size() && (static_cast<unsigned char>(m_Text[end]) & 0xC0) == 0x80)
        ++end;
    m_Text.erase(at, end - at);
    // The erased character was one of those counted after the caret; without this the caret would
    // slip one character to the left.
    --m_After;
}

size_t KeyboardDelegate::codePoints() const
{
    return size_t(std::count_if(m_Text.begin(), m_Text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Steps back from the end, one lead byte for each code point after the caret. In "aéb" (4 bytes)
// with m_After 2, "b" brings it to 3 and the two bytes of "é" to 1.
size_t KeyboardDelegate::caretByte() const
{
    size_t at = m_Text.size();
    for (size_t left = m_After; left > 0 && at > 0; --left)
        while (at > 0 && (static_cast<unsigned char>(m_Text[--at]) & 0xC0) == 0x80)
        {
        }
    return at;
}

// Left makes m_After grow up to the whole text and Right shrinks it to 0. Taking the smaller value
// first keeps the unsigned count from wrapping below zero.
void KeyboardDelegate::moveCaret(int step)
{
    if (step < 0)
        m_After = std::min(codePoints(), m_After + size_t(-step));
    else
        m_After -= std::min(m_After, size_t(step));
}

void KeyboardDelegate::moveCaretToStart() { m_After = codePoints(); }

// In "a😀b" location 1 puts the caret before the emoji, and so does 2, which falls inside its pair
// of units; 3 puts it behind. A negative location gives the start and one past the text the end.
void KeyboardDelegate::setCaret(int32_t location)
{
    // Walked in UTF-16 units: a character beyond the first plane takes two.
    const std::u32string cps = Decode(m_Text);
    size_t before = 0;
    for (int32_t units = 0; before < cps.size() && units + Utf16Units(cps[before]) <= location; ++before)
        units += Utf16Units(cps[before]);
    m_After = cps.size() - before;
}

void KeyboardDelegate::textInputCancel()
{
    m_Canceled = true;
    hide();
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (m_Rotating)
        return;
    m_Active = false;
    m_Shown = false;
}

// Cancelling leaves m_Text as typed; the initial text is chosen here, at reading.
std::string KeyboardDelegate::getText() const
{
    return m_Canceled ? m_InitialText : m_Text;
}

void KeyboardDelegate::setText(const std::string& utf8)
{
    m_Text = utf8;
    // A shorter text could leave more characters counted after the caret than exist, and Right
    // would then have to use up the surplus before the caret moved.
    m_After = std::min(m_After, codePoints());
}

void KeyboardDelegate::querySelection(int32_t* location, int32_t* length) const
{
    // An empty selection at the caret, in UTF-16 units.
    int32_t units = 0;
    for (char32_t c : Decode(m_Text.substr(0, caretByte())))
        units += Utf16Units(c);
    *location = units;
    *length = 0;
}

void KeyboardDelegate::updateInputHidden()
{
    if (g_HideInputChanged)
    {
        shouldHideInput(g_HideInputSetting);
        g_HideInputChanged = false;
    }
}

// Types 4, 5 and 6 keep their bar whatever is asked. The result also decides returnKeyType().
void KeyboardDelegate::shouldHideInput(bool hide)
{
    // Number and phone pads always keep their input bar.
    bool hideable = m_KeyboardType == 0 || m_KeyboardType == 1 || m_KeyboardType == 2 || m_KeyboardType == 3 || m_KeyboardType == 7;
    m_InputHidden = hide && hideable;
}

void KeyboardSetParams(int type, int autocorrection, bool multiline, bool secure, int alert, const char* text, const char* placeholder)
{
    KeyboardParams p;
    p.text = text;
    p.placeholder = placeholder ? placeholder : "";
    // Out-of-range types take the nearest valid one, so 12 becomes 7.
    p.keyboardType = std::clamp(type, 0, 7);
    // The sense is turned round: 0 from the engine means no autocorrection, which is 1 in the
    // parameters.
    p.autocorrectionType = autocorrection == 0 ? 1 : 0;
    p.keyboardAppearance = alert == 1 ? 1 : 0;
    p.multiline = multiline;
    p.secure = secure;
    KeyboardDelegate::Instance().setKeyboardParams(p);
}

void KeyboardShow()
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().show();
}

void KeyboardHide()
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().hide();
}

// Creates the editor if there is none, as KeyboardGetText() does too, whereas show, hide and the
// state queries leave it absent.
void KeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance().setText(text ? text : "");
}

std::string KeyboardGetText()
{
    return KeyboardDelegate::Instance().getText();
}

bool KeyboardIsActive()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().active();
}

bool KeyboardIsDone()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().done();
}

bool KeyboardWasCanceled()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().canceled();
}

// A running edit changes at once; otherwise the setting waits for the next setKeyboardParams().
void KeyboardSetInputHidden(bool hide)
{
    g_HideInputSetting = hide;
    g_HideInputChanged = true;
    if (KeyboardDelegate::Exists() && KeyboardDelegate::Instance().active())
        KeyboardDelegate::Instance().updateInputHidden();
}

bool KeyboardExists()
{
    return KeyboardDelegate::Exists();
}

void KeyboardGetSelection(int32_t* location, int32_t* length)
{
    *location = *length = 0;
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().querySelection(location, length);
}

// The length is ignored, since the editor knows just a caret and reports its selections as empty.
void KeyboardSetSelection(int32_t location, int32_t)
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().setCaret(location);
}

void KeyboardMarkPendingShow()
{
    g_PendingShow = true;
}

void ShowPendingKeyboard()
{
    if (!g_PendingShow)
        return;
    // Cleared before showing, so several marks lead to one show, and a mark made during it is kept
    // for the next update.
    g_PendingShow = false;
    KeyboardShow();
}

// With a null hook the editor still keeps its state, but nothing is told to start or stop text
// input.
void KeyboardSetTextInputHook(void (*hook)(bool on))
{
    g_TextInputHook = hook;
}
