// The page system's three popups with buttons: a notice with a close button,
// a message with one action button and a question with two. Each finds its
// parts by name under its root when it loads, listens to its buttons only
// while shown, and closes after a button's action has run.
#pragma once

#include "scripts/app/framework/PageFlow.h"

namespace Kavrim
{
// Child names of the popups' parts; the message has the same name in every kind.
inline constexpr const char* kPopupMessageName = "Message";
inline constexpr const char* kPopupCloseButtonName = "CloseButton";
inline constexpr const char* kPopupActionButtonName = "ActionButton";
inline constexpr const char* kPopupFirstButtonName = "FirstButton";
inline constexpr const char* kPopupSecondButtonName = "SecondButton";

// Type 1: a message and a close button.
struct NoticePopup : PopupScreen
{
    VororEngine::UI::Text* message;
    VororEngine::UI::Button* closeButton;

    void NoticeLoad();
    void NoticeShow();
    void NoticeHide();
    void SetMessage(ScriptRuntime::String* text);
    void OnClose() { Close(); }
};

// Type 2: a message and one button that runs its action (System.Action, may be null).
struct ActionPopup : PopupScreen
{
    VororEngine::UI::Text* message;
    VororEngine::UI::Button* actionButton;
    ScriptRuntime::DelegateObject* action;

    void ActionLoad();
    void ActionShow();
    void ActionHide();
    void SetMessage(ScriptRuntime::String* text);
    // The label goes to the text on the button's first child.
    void SetButton(ScriptRuntime::String* label, ScriptRuntime::DelegateObject* callback);
    void OnAction();
};

// Type 3: a message and two buttons, each with its own action.
struct ChoicePopup : PopupScreen
{
    VororEngine::UI::Text* message;
    VororEngine::UI::Button* firstButton;
    VororEngine::UI::Button* secondButton;
    ScriptRuntime::DelegateObject* firstAction;
    ScriptRuntime::DelegateObject* secondAction;

    void ChoiceLoad();
    void ChoiceShow();
    void ChoiceHide();
    void SetMessage(ScriptRuntime::String* text);
    void SetFirstButton(ScriptRuntime::String* label, ScriptRuntime::DelegateObject* callback);
    void SetSecondButton(ScriptRuntime::String* label, ScriptRuntime::DelegateObject* callback);
    void OnFirst();
    void OnSecond();
};

void DefinePagePopups(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
