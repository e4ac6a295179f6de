// StatusPopupManager, the game screen's manager: the hand-off with the
// emulator driver and the status popups of link play. It starts the game
// once, on its first Update that finds the driver starting; stops the driver
// when the scene goes away or the application quits; suspends the emulator's
// sound while the application is in the background and resumes it on return.
//
// While a status popup (StatusPopup) or the pause menu is up the emulation is
// paused. At most one of each exists: the link events (through the native
// callback router) open, change and close the status popup; closing it lets
// play continue and brings the touch controls back a moment later, in the
// state they had when play paused.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
struct EmuDriver;
struct StatusPopup;
struct OnlineSessionStatus;

inline constexpr float kStatusRetrySeconds = 0.5f;
inline constexpr float kControlsRestoreSeconds = 0.1f;
inline constexpr int32_t kPauseMenuHintStep = 4;
inline constexpr float kBackBusySeconds = 0.2f;
inline constexpr const char* kGameBackResult = "#back";

struct StatusPopupManager : UIManager
{
    EmuDriver* emuDriver;
    bool gameStarted;
    VororEngine::Component* statusPopupPrefab;
    StatusPopup* statusPopup;
    VororEngine::Component* pauseMenuPrefab;
    PopupBase* pauseMenu;
    VororEngine::GameObject* gameView; // the picture area, hidden under an overlay
    bool touchControlsSaved;
    float resumeDelay; // seconds until the touch controls come back; not positive: nothing pending
    OnlineSessionStatus* sessionStatus; // online play only
    bool backOpensPause;
    bool suppressPausePopup; // no pause menu when the application goes to the background
    bool backBusy;           // a back press is being handled
    VororEngine::Component* slotScreenPrefab; // the save-slot list the game menu hands over to

    // The runtime runs a class's own constructor only: the hub's comes through here.
    void Constructor() { UIManager::Constructor(); }
    void Awake();
    // The game screen is the scene's hub and its own screen owner: the scene's
    // popups (the game menu and what it opens) go on its stack.
    void Start();
    void Update();
    UIManager* GetUIManager() { return this; }
    void OnScreenReady() {}
    void ChangeScene(ScriptRuntime::String* scene);
    void OnScreenCommand(ScriptRuntime::String*) {}
    // Escape: the pause menu when back opens it, else the pause menu closes,
    // else the top popup; a second press within 0.2 s does nothing.
    void OnBack();
    void OnBackKey() { OnBack(); }
    void ClearBackBusy() { backBusy = false; }
    void EnableBackToPause() { backOpensPause = true; }
    void OnDestroy() { StopDriver(); }
    void OnApplicationQuit() { StopDriver(); }
    void OnApplicationPause(bool paused);
    void StopDriver();

    // The status popups (main thread).
    void ShowNotice(ScriptRuntime::String* text, ScriptRuntime::DelegateObject* callback, bool flag, int32_t value);
    void ShowNoticeNow(ScriptRuntime::String* text, ScriptRuntime::DelegateObject* callback, int32_t flag, int32_t value);
    ScriptRuntime::DelegateObject* ShowNoticeLater(ScriptRuntime::String* text, ScriptRuntime::DelegateObject* callback, int32_t flag,
                                                   int32_t value);
    void ShowPopupText(ScriptRuntime::String* text, ScriptRuntime::DelegateObject* callback, bool flag1, bool flag2, int32_t value);
    void OpenPopup(ScriptRuntime::String* text, ScriptRuntime::DelegateObject* primary, ScriptRuntime::DelegateObject* secondary);
    void ClosePopup();
    void ShowAlert();
    // The alert's two forwarders: the delayed retry and the text form.
    void RetryAlert() { ShowAlert(); }
    void ShowAlertText(ScriptRuntime::String*) { ShowAlert(); }
    void ResumeFromPopups();
    void OpenPauseMenu();
    // The game menu's hand-overs: its save-slot entry opens the save-slot
    // list (this screen's, else the menu's), its close lets play continue.
    void OpenSaveSlots(VororEngine::GameObject* menu);
    void OnPauseMenuClosed(VororEngine::GameObject* menu);
    void PauseForOverlay();
    void ResumeDriver();
    // The default handlers a status popup gets when its caller gives none:
    // the first (close and primary) lets play continue, the second (the
    // retry of a lost connection) asks the driver's link to reconnect.
    void OnStatusResult(ScriptRuntime::String* result);
    void OnStatusAction(ScriptRuntime::String* result);
    // Play continues: forgets the status popup, resumes the driver, shows the
    // picture area and brings the controls back after kControlsRestoreSeconds.
    void ResumePlay();

    // The online session (play mode 3): the session status object and its
    // two handlers on the online client.
    void RegisterOnlineHandlers();
    void UnregisterOnlineHandlers();
    void SetSessionStatus(int32_t status);
    // Local link: the driver leaves its link; online: the session ends.
    // Then the scene's text relay raises the exit text.
    void LeaveSession();

    // Internal steps.
    StatusPopup* CreateStatusPopup(ScriptRuntime::String* parameter);
    bool StatusPopupOpen();
    void HidePauseMenuWhenPaused(bool clearControls);
    void HidePauseMenu(ScriptRuntime::String* result);
    bool TouchControls();
    void SetTouchControls(bool on);
};

// A notice to show later: ShowNoticeLater's callback object.
struct NoticeLater : ScriptRuntime::Object
{
    StatusPopupManager* manager;
    ScriptRuntime::String* text;
    ScriptRuntime::DelegateObject* callback;
    int32_t flag;
    int32_t value;

    void Invoke();
};

// The notice's parameter text (flag and value in it).
ScriptRuntime::String* StatusNoticeParameter(bool flag, int32_t value);

void DefineStatusPopupManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
