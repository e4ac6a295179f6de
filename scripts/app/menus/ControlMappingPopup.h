// The control-mapping popup: each pad action's primary and secondary
// controller binding, edited in the key table in place. A cell click opens a
// prompt and listens to the controller input; the control that arrives goes
// into the cell, swapping with the action that held it. Confirm applies and
// saves the bindings when every action keeps one; cancel reloads the saved ones.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
}

namespace Kavrim
{
// Literals of the app's data (rows' action keys, prompt, messages).
inline constexpr const char* kUnboundMarker = "None";
inline constexpr const char* kPadActionMarker = "Pad";
// The six-button pad's upper row: hidden rows, neither searched nor checked.
inline constexpr const char* kMappingExcludedKeys[3] = {"PadX", "PadY", "PadZ"};
inline constexpr int32_t kMappingHiddenRows[3] = {4, 5, 6};
inline constexpr const char* kMappingSpecialAction = "Menu";
inline constexpr const char* kMappingSpecialLabelKey = "MAPPING_PAUSE_MENU";
inline constexpr const char* kMappingLabelPrefix = "MAPPING_";
inline constexpr const char* kMappingPromptKey = "MAPPING_PRESS_BUTTON";
inline constexpr const char* kMappingIncompleteTitleKey = "MAPPING_INCOMPLETE_TITLE";
inline constexpr const char* kMappingIncompleteKey = "MAPPING_INCOMPLETE";
inline constexpr const char* kMappingResetTitleKey = "MAPPING_RESET_TITLE";
inline constexpr const char* kMappingResetKey = "MAPPING_RESET";
inline constexpr const char* kMappingYesKey = "YES";
inline constexpr const char* kMappingNoKey = "NO";

struct ControlMappingRow : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* actionKey;
    VororEngine::UI::Text* primaryLabel;
    VororEngine::UI::Text* secondaryLabel;
};

struct ControlMappingPrompt;

inline constexpr const char* kThreeButtonsKey = "CONTROLS_THREE_BUTTONS";
inline constexpr const char* kSixButtonsKey = "CONTROLS_SIX_BUTTONS";

struct ControlMappingPopup : PopupBase
{
    bool twoColumns;
    ScriptRuntime::Array* rows; // ControlMappingRow[]
    VororEngine::Component* helpPrefab;
    VororEngine::Component* promptPrefab;
    ScriptRuntime::Array* secondaryObjects; // GameObject[]
    ControlMappingPrompt* prompt;
    PopupBase* companion;
    ScriptRuntime::String* targetAction;
    ScriptRuntime::String* conflictAction;
    ScriptRuntime::String* newBinding;
    int32_t targetColumn;
    int32_t conflictColumn;
    // The pad's three or six buttons, chosen here too by a person on a controller.
    VororEngine::UI::Text* padButtonsLabel;
    VororEngine::Component* touchEditorPrefab; // what Controls opens with no controller
    bool leaving; // closed or closing: nothing to follow

    void Constructor() { PopupBase::Constructor(); }
    // The hub's coming up and being revealed run Open; being covered or going away, Suspend.
    void Open(ScriptRuntime::String* options);
    void Activate();
    void Deactivate();
    void Suspend();
    // Going away suspends too: the hub deactivates only a popup that is covered.
    void OnClose(ScriptRuntime::String* result);
    void FollowTheController();

    void OnCellClicked(ScriptRuntime::String* cellId);
    void ReceiveBinding(ScriptRuntime::String* name);
    void OnConfirm();
    void OnResetClicked();
    // The reset dialog's answers (its data text unused).
    void OnResetYes(ScriptRuntime::String*);
    void OnResetNo(ScriptRuntime::String*) { SetButtonsInteractable(true); }
    void OnCancel();
    void OpenHelp();
    void OnResult(ScriptRuntime::String*) {}
    void OnPromptClosed(ScriptRuntime::String*);
    void OnPadButtonsClicked();
    void ShowPadButtons();

    void SetButtonsInteractable(bool on);
    void RefreshRows();
    void RefreshRow(int32_t index);
    bool IsComplete();

private:
    void Reopen();
    void StartListening();
    void StopListening();
    void SwapBindings();
    void ClearTarget();
    void ResetToDefaults();
    void RevertBindings();
    void ClosePrompt();
};

struct ControlMappingPrompt : PopupBase
{
    ControlMappingPopup* mapping;
    VororEngine::UI::Text* message;

    void Constructor() { PopupBase::Constructor(); }
    void Choose(ScriptRuntime::String* name);
};

void DefineControlMappingPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
