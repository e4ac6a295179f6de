// The general popups: DialogPopup (a two-button question with an optional
// close control and two pictures chosen by its opening text), MessagePopup (a
// titled message with an acknowledge button) and ToastPopup (one line with
// an optional button), with the small aliases other code knows them by.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI { struct Text; }

namespace Kavrim
{
// Keys of the opening text, result texts of the buttons, and prefixes.
inline constexpr const char* kFirstPictureKey = "picture1";
inline constexpr const char* kSecondPictureKey = "picture2";
inline constexpr const char* kFirstButtonResult = "first";
inline constexpr const char* kSecondButtonResult = "second";
inline constexpr const char* kMessageBackPrefix = "MessagePopup back: ";
inline constexpr const char* kToastResultPrefix = "toast:";
inline constexpr int32_t kEscapeKey = 27;

struct DialogPopup : PopupBase
{
    VororEngine::UI::Text* titleText;
    VororEngine::UI::Text* messageText;
    VororEngine::UI::Text* firstLabel;
    VororEngine::UI::Text* secondLabel;
    VororEngine::UI::Image* firstPicture;
    VororEngine::UI::Image* secondPicture;
    ScriptRuntime::Array* pictures; // Sprite[]
    ScriptRuntime::DelegateObject* firstCallback;
    ScriptRuntime::DelegateObject* secondCallback;
    VororEngine::GameObject* closeControl;
    ScriptRuntime::String* data;
    bool closeThroughHub;

    void Constructor();
    void Open(ScriptRuntime::String* text);
    void OnFirstButton();
    void OnSecondButton();
    void OnCloseControl();
    void SetCloseVisible(bool visible);
    void SetPicture(VororEngine::UI::Image* image, int32_t index);
};

struct MessagePopup : PopupBase
{
    VororEngine::UI::Text* titleText;
    VororEngine::UI::Text* messageText;
    VororEngine::GameObject* button;
    VororEngine::GameObject* secondButton;
    ScriptRuntime::String* data;
    ScriptRuntime::DelegateObject* acknowledgeCallback;

    void Constructor();
    void OnAcknowledge();
    void OnCloseControl();
    void SetButtonVisible(bool visible);
    void SetSecondButtonVisible(bool visible);
    void CheckBackKey();
    void Update() { CheckBackKey(); }
};

struct ToastPopup : PopupBase
{
    VororEngine::UI::Text* messageText;
    VororEngine::GameObject* button;
    ScriptRuntime::DelegateObject* onClose;
    ScriptRuntime::String* data;

    void Constructor();
    void OnButton();
    // Shows the prefix and the data as its text, then closes as its default cue.
    void ShowStoredText();
    static bool IsEmpty(ScriptRuntime::String* text) { return !text || ScriptRuntime::GetStringLength(text) == 0; }
};

// The toast's operations under the names other parts of the app use.
struct UiPanel : ScriptRuntime::Object
{
    static void ShowStoredText(ToastPopup* toast);
    static bool IsEmpty(ScriptRuntime::String* text) { return ToastPopup::IsEmpty(text); }
    // Shows or hides the parent of the toast's button and hands the toast to the focus manager.
    static void SetVisible(ToastPopup* toast, bool visible);
};
struct UiScreen : ScriptRuntime::Object
{
    // Closes the popup with the positive result.
    static void InvokeDefaultCue(PopupBase* popup);
    static void Hide(PopupBase* popup);
    static void HideNow(PopupBase* popup);
};

void DefineDialogPopups(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
