#pragma once

#include <cstdint>
#include <string>

// Text entry for scripts: one editor, single- or multi-line, fed by the
// window system's text input. Done, Return and Cancel end an edit; a
// cancelled edit reads back its initial text.
struct KeyboardParams
{
    const char* text = nullptr;        // UTF-8 or null
    const char* placeholder = "";
    int keyboardType = 0;              // 0..7
    int autocorrectionType = 0;        // 1 no, 0 default
    int keyboardAppearance = 0;        // 0 default, 1 alert
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate
{
public:
    static void Initialize();
    static KeyboardDelegate& Instance();
    static bool Exists();
    static void Destroy();
    static void StartReorientation();
    static void FinishReorientation();

    void setKeyboardParams(const KeyboardParams& params);
    void show();
    void hide();
    // Text typed by the user at the caret; refused when it holds an emoji.
    bool insertText(const std::string& utf8);
    // The character before the caret goes.
    void deleteBackward();
    // The character after the caret goes.
    void deleteForward();
    // The caret by Left (-1), Right (+1), or to the start or the end.
    void moveCaret(int step);
    void moveCaretToStart();
    void moveCaretToEnd() { m_After = 0; }
    // The caret before the character at `location` (UTF-16 units, as the
    // selection is given), e.g. where a click put the field's caret.
    void setCaret(int32_t location);
    void textInputDone() { hide(); }
    void textInputCancel();
    // The window system stopped text input on its own.
    void systemHideKeyboard();

    std::string getText() const;
    void setText(const std::string& utf8);
    void querySelection(int32_t* location, int32_t* length) const;
    void updateInputHidden();
    void shouldHideInput(bool hide);

    bool active() const { return m_Active; }
    bool done() const { return m_Done; }
    bool canceled() const { return m_Canceled; }
    bool inputHidden() const { return m_InputHidden; }
    int autocapitalization() const { return m_Autocapitalization; }
    int returnKeyType() const { return m_InputHidden ? 9 : 0; }
    bool multiline() const { return m_Multiline; }
    const std::string& placeholder() const { return m_Placeholder; }

private:
    // Where the caret is in the text, in bytes.
    size_t caretByte() const;
    size_t codePoints() const;

    std::string m_Text, m_InitialText, m_Placeholder;
    // The caret as the code points after it: a text set anew (a field's
    // filter taking out what was typed before it) keeps what follows it.
    size_t m_After = 0;
    int m_KeyboardType = 0;
    int m_Autocapitalization = 2;
    bool m_Multiline = false, m_InputHidden = false, m_Active = false, m_Done = false, m_Canceled = false,
         m_Rotating = false, m_Shown = false;
};

// True when the UTF-8 text holds an emoji (a keycap sequence counts).
bool TextContainsEmoji(const std::string& utf8);

// The engine's side of the keyboard.
void KeyboardSetParams(int type, int autocorrection, bool multiline, bool secure, int alert, const char* text, const char* placeholder);
void KeyboardShow();
void KeyboardHide();
void KeyboardSetText(const char* text);
std::string KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hide);
bool KeyboardExists();
void KeyboardGetSelection(int32_t* location, int32_t* length);
void KeyboardSetSelection(int32_t location, int32_t length);
// Marks the keyboard to be shown at the next screen update.
void KeyboardMarkPendingShow();
void ShowPendingKeyboard();
// Where text input goes on the window system (set by the window host).
void KeyboardSetTextInputHook(void (*hook)(bool on));
