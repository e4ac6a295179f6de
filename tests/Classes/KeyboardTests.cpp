#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/SdlHost.h"
#include "Classes/SdlInput.h"
#include "Classes/UI/Keyboard.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override { KeyboardDelegate::Destroy(); }
    void TearDown() override { KeyboardDelegate::Destroy(); }
};
} // namespace

TEST_F(KeyboardTest, CancelReportsDoneAndCancelledWithTheInitialText)
{
    KeyboardSetParams(0, 1, false, false, 0, "hello", "name");
    KeyboardShow();
    KeyboardDelegate::Instance().insertText(" world");
    EXPECT_EQ(KeyboardGetText(), "hello world");
    KeyboardDelegate::Instance().textInputCancel();
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_TRUE(KeyboardWasCanceled());
    EXPECT_EQ(KeyboardGetText(), "hello");
}

TEST_F(KeyboardTest, ReturnEndsASingleLineEdit)
{
    KeyboardSetParams(0, 1, false, false, 0, nullptr, nullptr);
    EXPECT_EQ(KeyboardGetText(), "");
    KeyboardDelegate::Instance().insertText("ab\n");
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());
    EXPECT_EQ(KeyboardGetText(), "ab");
    int32_t location = -1, length = -1;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(location, 2);
    EXPECT_EQ(length, 0);
}

TEST_F(KeyboardTest, UrlAndMailTypesDoNotCapitalise)
{
    struct Case
    {
        int type, capitalisation;
    } cases[] = {{0, 2}, {3, 0}, {7, 0}, {4, 2}};
    for (const Case& c : cases)
    {
        KeyboardSetParams(c.type, 1, false, false, 0, "", "");
        EXPECT_EQ(KeyboardDelegate::Instance().autocapitalization(), c.capitalisation) << "type " << c.type;
    }
}

TEST_F(KeyboardTest, HiddenInputKeepsTheBarOnNumberPads)
{
    KeyboardSetInputHidden(true);
    KeyboardSetParams(4, 1, false, false, 0, "", "");
    EXPECT_FALSE(KeyboardDelegate::Instance().inputHidden());
    KeyboardSetParams(0, 1, false, false, 0, "", "");
    EXPECT_TRUE(KeyboardDelegate::Instance().inputHidden());
    EXPECT_EQ(KeyboardDelegate::Instance().returnKeyType(), 9);
}

TEST_F(KeyboardTest, EmojiAreRefused)
{
    struct Case
    {
        const char* text;
        bool emoji;
    } cases[] = {
        {"plain text", false},
        {"\xF0\x9F\x98\x80", true},           // U+1F600
        {"1\xE2\x83\xA3", true},              // digit + combining keycap
        {"\xE2\x98\x80", true},               // U+2600
        {"\xC2\xA9", true},                   // U+00A9
        {"\xC3\xA9t\xC3\xA9", false},         // accented letters
        {"\xF0\x9D\x90\x80", true},           // U+1D400 lies in the emoji range
        {"\xF0\xA0\x80\x80", false},          // U+20000, a CJK ideograph
        {"\xE2\x98", false},                  // cut short: plain bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextContainsEmoji(c.text), c.emoji) << c.text;

    KeyboardSetParams(0, 1, true, false, 0, "a", "");
    EXPECT_FALSE(KeyboardDelegate::Instance().insertText("\xF0\x9F\x98\x80"));
    EXPECT_EQ(KeyboardGetText(), "a");
}

TEST_F(KeyboardTest, CallsWithoutAKeyboardAreIgnored)
{
    KeyboardShow();
    KeyboardHide();
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardExists());
    int32_t location = 5, length = 5;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(length, 0);
}

// Control with V in a field being edited types the clipboard's text in whole,
// up to a bound cut before a character, never into one.
TEST_F(KeyboardTest, ControlVTypesTheClipboardsText)
{
    testsupport::ScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SdlInput input;
    const auto paste = [&](const std::string& clipboard, const char* before) {
        KeyboardDelegate::Destroy();
        KeyboardSetParams(0, 1, false, false, 0, before, nullptr);
        KeyboardShow();
        EXPECT_EQ(SDL_SetClipboardText(clipboard.c_str()), 0) << SDL_GetError();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_v;
        e.key.keysym.mod = KMOD_LCTRL;
        HostHandleInputEvent(input, e);
        return KeyboardGetText();
    };
    EXPECT_EQ(paste("9EJ-3CY", "code: "), "code: 9EJ-3CY");
    // Pages of separators before a code: all of it reaches the field, whose
    // filter takes the separators out before its limit counts.
    const std::string separated = std::string(5 * 1024, '-') + "9EJ3CY";
    EXPECT_EQ(paste(separated, ""), separated);
    constexpr size_t kBound = 1 << 20;
    // A paste past the bound says what it left out.
    constexpr const char* kCutWords = "the pasted text is longer than 1024 KiB: only its first 1024 KiB are typed";
    {
        ConsoleCapture console;
        EXPECT_EQ(paste(std::string(kBound, 'a'), ""), std::string(kBound, 'a'));
        EXPECT_EQ(console.Count(kCutWords), 0u) << console.Get();
        EXPECT_EQ(paste(std::string(kBound + 10, 'a'), ""), std::string(kBound, 'a'));
        EXPECT_EQ(console.Count(kCutWords), 1u) << console.Get();
    }
    // A two-byte character across the bound goes whole.
    EXPECT_EQ(paste(std::string(kBound - 1, 'a') + "\xc3\xa9" + "b", ""), std::string(kBound - 1, 'a'));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Return from the window ends a one-line edit when it is pressed, not when a
// Return held down since before the edit began repeats; in a field of many
// lines each Return, repeated or not, is a line feed.
TEST_F(KeyboardTest, AHeldReturnsRepeatsEndNoOneLineEdit)
{
    SdlInput input;
    struct Case
    {
        const char* what;
        bool multiline;
        SDL_Keycode key;
        uint8_t repeat;
        bool done;
        const char* text;
    } cases[] = {
        {"Return pressed", false, SDLK_RETURN, 0, true, "ab"},
        {"Return held, repeating", false, SDLK_RETURN, 1, false, "ab"},
        {"the keypad's Enter held, repeating", false, SDLK_KP_ENTER, 1, false, "ab"},
        {"the keypad's Enter pressed", false, SDLK_KP_ENTER, 0, true, "ab"},
        {"many lines, Return pressed", true, SDLK_RETURN, 0, false, "ab\n"},
        {"many lines, Return held, repeating", true, SDLK_RETURN, 1, false, "ab\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeyboardDelegate::Destroy();
        KeyboardSetParams(0, 1, c.multiline, false, 0, "ab", nullptr);
        KeyboardShow();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.key;
        e.key.repeat = c.repeat;
        HostHandleInputEvent(input, e);
        EXPECT_EQ(KeyboardIsDone(), c.done);
        EXPECT_EQ(KeyboardGetText(), c.text);
    }
}

// The window's keys edit at the keyboard's caret: Left, Right, Home and End
// move it (never past either end), typing and Backspace act there, and a
// text set anew keeps what followed the caret after it.
TEST_F(KeyboardTest, TheWindowsKeysEditAtTheCaret)
{
    SdlInput input;
    const auto key = [&](SDL_Keycode sym, uint16_t mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        HostHandleInputEvent(input, e);
    };
    const auto type = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        HostHandleInputEvent(input, e);
    };
    struct Case
    {
        std::vector<SDL_Keycode> keys; // 0: type "X"
        const char* text;
        int32_t caret;
        uint16_t mod = KMOD_NONE;
    } cases[] = {
        // Delete, and the keypad's (its full stop while Num Lock is off), take the character after the caret.
        {{SDLK_HOME, SDLK_DELETE}, "b\xc3\xa9" "1", 0},
        {{SDLK_LEFT, SDLK_LEFT, SDLK_DELETE, SDLK_DELETE}, "ab", 2},
        {{SDLK_DELETE}, "ab\xc3\xa9" "1", 4},
        {{SDLK_HOME, SDLK_RIGHT, SDLK_KP_PERIOD}, "a\xc3\xa9" "1", 1},
        {{SDLK_HOME, SDLK_KP_PERIOD}, "ab\xc3\xa9" "1", 0, KMOD_NUM},
        {{SDLK_LEFT, 0}, "ab\xc3\xa9X1", 4},
        {{SDLK_HOME, 0}, "Xab\xc3\xa9" "1", 1},
        {{SDLK_HOME, SDLK_LEFT, SDLK_RIGHT, SDLK_BACKSPACE}, "b\xc3\xa9" "1", 0},
        {{SDLK_LEFT, SDLK_LEFT, SDLK_BACKSPACE}, "a\xc3\xa9" "1", 1},
        {{SDLK_HOME, SDLK_END, SDLK_RIGHT, 0}, "ab\xc3\xa9" "1X", 5},
        {{SDLK_HOME, SDLK_BACKSPACE}, "ab\xc3\xa9" "1", 0},
    };
    for (const Case& c : cases)
    {
        KeyboardDelegate::Destroy();
        KeyboardSetParams(0, 1, false, false, 0, "ab\xc3\xa9" "1", nullptr);
        KeyboardShow();
        for (SDL_Keycode k : c.keys)
            k == 0 ? type("X") : key(k, c.mod);
        EXPECT_EQ(KeyboardGetText(), c.text);
        int32_t location = -1, length = -1;
        KeyboardGetSelection(&location, &length);
        EXPECT_EQ(location, c.caret) << c.text;
        EXPECT_EQ(length, 0);
    }
    // A filter's cut before the caret leaves the caret before what followed it.
    KeyboardDelegate::Destroy();
    KeyboardSetParams(0, 1, false, false, 0, "AB", nullptr);
    KeyboardShow();
    key(SDLK_LEFT, KMOD_NONE);
    type("-c");
    KeyboardSetText("ACB");
    int32_t location = -1, length = -1;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(location, 2);
    // A click's caret, in UTF-16 units past a character beyond the first plane.
    KeyboardSetText("\xf0\xa0\x80\x80" "ab");
    KeyboardSetSelection(3, 0);
    type("X");
    EXPECT_EQ(KeyboardGetText(), "\xf0\xa0\x80\x80" "aXb");
}
