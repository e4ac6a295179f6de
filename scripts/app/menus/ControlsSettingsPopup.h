// The controls-settings popup: brings the layout editor up over the scene
// and offers the touch pad's settings (style, three or six buttons, opacity,
// the vibration level on the phones that have it). Save writes the layout
// and settings the game's touch pad reads; reset, mirror and leaving without
// saving go through confirmation dialogs.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Dropdown;
struct Graphic;
struct Selectable;
struct Slider;
}

namespace Kavrim
{
struct ControlsLayout;
struct LayoutScaleBadge;

inline constexpr const char* kVibrationLevelKey = "VibrationLevel";
inline constexpr float kRevealEditorSeconds = 0.4f;
// The engine's device generations of the phones with a vibration engine.
inline constexpr int32_t kVibrationGenerations[5] = {25, 26, 31, 32, 10001};

// A canvas with one scale badge per layout control.
struct LayoutBadgeCanvas : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* badges; // LayoutScaleBadge[8], in the controls' order
};

struct ControlsSettingsPopup : PopupBase
{
    int32_t buttonCount;
    VororEngine::GameObject* editorPrefab;
    VororEngine::GameObject* badgeCanvasPrefab;
    VororEngine::UI::Graphic* backdrop;
    VororEngine::UI::Dropdown* styleChoice;
    VororEngine::UI::Dropdown* vibrationChoice;
    VororEngine::UI::Dropdown* buttonCountChoice;
    VororEngine::UI::Selectable* saveButton;
    VororEngine::GameObject* mainPanel;
    VororEngine::GameObject* opacityPanel;
    VororEngine::UI::Slider* opacitySlider;
    VororEngine::GameObject* sixButtonMark;
    VororEngine::GameObject* threeButtonMark;
    VororEngine::Transform* vibrationParent;
    ControlsLayout* editor;
    LayoutBadgeCanvas* badgeCanvas;
    bool initialised;
    ScriptRuntime::String* layoutShown; // the layout as the editor showed it, to tell a change
    VororEngine::GameObject* asker;     // the control a question came from: the focus goes back to it
    VororEngine::Component* controllerMappingPrefab; // what Controls opens with a controller plugged in
    bool leftForController;

    void Constructor();
    void Prepare();
    void FillChoices();
    void Tick();
    void UpdateSaveButton();
    void FollowTheController();
    void RevealEditor();
    void HideEditorObject();
    void Activate();
    void Deactivate();

    void Save();
    // A: reset the layout (no: back to editing); B: leave without saving (no: back to editing).
    void ShowConfirmDialogA() { ShowConfirmDialog("AnswerResetYes", "AnswerResetNo"); }
    void ShowConfirmDialogB() { AskBeforeLeaving(); }
    void AskBeforeLeaving();
    void ResetToDefaults();
    void Resume();
    void ResumeAfterDialog();
    void LeaveWithoutSaving();
    void DiscardEditor();
    void DiscardAfterBack(VororEngine::GameObject*) { DiscardEditor(); }
    void Mirror();
    void OnStyleChanged();
    void OnVibrationChanged();
    void OnButtonCountChanged();
    void ShowOpacityPage();
    void ShowMainPage();
    void OnOpacityChanged();
    void SaveOpacity();
    void ResetOpacity();
    void ApplyButtonCount(int32_t count);
    // The dialogs' answers (their data text unused).
    void AnswerResetYes(ScriptRuntime::String*) { ResetToDefaults(); }
    void AnswerResetNo(ScriptRuntime::String*) { ResumeAfterDialog(); }
    void AnswerLeaveYes(ScriptRuntime::String*) { LeaveWithoutSaving(); }
    void AnswerLeaveNo(ScriptRuntime::String*) { Resume(); }

private:
    void ShowConfirmDialog(const char* yes, const char* no);
    void ReturnToTheAsker();
    void SetDim(bool shown, bool titleMenuToo = true);
    void ShowTitleMenu(bool shown);
    void RestoreDim();
    void SetButtonsEnabled(bool enabled);
    void DestroyCreated();
    void ControlsLive(bool on);
    void ApplyOpacity(float percent);
    void RefreshVibrationCaption();
};

// Whether the device generation has a vibration engine to choose a level for.
bool HasVibrationChoice(int32_t generation);

void DefineControlsSettingsPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
