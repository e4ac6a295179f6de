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
//
// Play resumes from the pause menu and the options through an ad break: an
// interstitial when the device is online, ads are allowed, no screen is open,
// the ad controller is ready and the skip flag is clear (the flag clears when
// the application returns from the background); otherwise, and when the ad
// fails or closes, play goes on. The game screen's other actions (the action
// menu, the leave dialog, the confirm popups, sharing, the web pages, the
// result popups and the rating offer) are in StatusPopupManagerFlows.cpp.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace Kavrim
{
struct AdController;
struct EmuDriver;
struct MenuBar;
struct StatusPopup;
struct DialogPopup;
struct OnlineSessionStatus;
struct PlayTimeLimitPopup;
struct TextEventRelay;
struct WebPageScreen;

inline constexpr float kStatusRetrySeconds = 0.5f;
inline constexpr float kControlsRestoreSeconds = 0.1f;
inline constexpr int32_t kPauseMenuHintStep = 4;
inline constexpr float kBackBusySeconds = 0.2f;
// The frames after the keyboard's Escape in which the menus' cancel it also makes may come.
inline constexpr int32_t kEscapeEchoFrames = 3;
inline constexpr float kPauseWantedSeconds = 2.0f;
inline constexpr const char* kGameBackResult = "#back";
// The game screen's own texts and names (localization keys, a preference,
// scene objects, relay events, the result handler's two values).
inline constexpr const char* kOverlayVisibleKey = "GameOverlayVisible";
inline constexpr const char* kLeaveTitleKey = "leave_title";
inline constexpr const char* kLeaveLinkMessageKey = "leave_link_message";
inline constexpr const char* kLinkPlayTitleKey = "label_link_play";
inline constexpr const char* kLinkPartnerGoneKey = "status_peer_gone_link";
inline constexpr const char* kLeaveLinkFirstKey = "leave_link_first";
inline constexpr const char* kLeaveMessageKey = "leave_message";
inline constexpr const char* kLeaveFirstKey = "leave_first";
// The pause menu's Title (its words change while another console plays with this one).
inline constexpr const char* kTitleLabelKey = "label_title";
inline constexpr const char* kActionMenuTextKey = "actions_title";
inline constexpr const char* kShareTextKey = "share_text";
// The save list's outcome, as its flow reports it ("True" or "False", the
// latter perhaps with ":" and its cause).
inline constexpr const char* kResultFirstValue = "true";
inline constexpr const char* kResultSecondValue = "false";
inline constexpr const char* kResultSavedTitleKey = "result_saved_title";
inline constexpr const char* kResultSavedKey = "result_saved";
inline constexpr const char* kResultSavedSlotKey = "result_saved_slot";
inline constexpr const char* kResultFailedTitleKey = "result_failed_title";
inline constexpr const char* kResultFailedKey = "result_failed";
// A failure's message by its cause: no room on the disk, a folder not to be
// written, another reason (the system's words in its {0}).
inline constexpr const char* kResultFailedFullKey = "result_failed_full";
inline constexpr const char* kResultFailedDeniedKey = "result_failed_denied";
inline constexpr const char* kResultFailedReasonKey = "result_failed_reason";
inline constexpr const char* kResultEvent = "game_result";
inline constexpr const char* kRatingEvent = "rating_offer";
inline constexpr const char* kLeaveEvent = "Title";
inline constexpr const char* kShareHelperName = "SocialManager";
inline constexpr const char* kWebPageTitleName = "WebPageTitle";
inline constexpr const char* kWebPageCloseName = "WebPageClose";
inline constexpr int32_t kRatingTrigger = 1;
inline constexpr int32_t kLeaveDialogOptions = 257;
// The action menu's entries, in the order it lists them.
inline constexpr int32_t kActionMenuEntries[] = {0, 1, 2, 5, 4, 8};

struct StatusPopupManager : UIManager
{
    EmuDriver* emuDriver;
    bool gameStarted;
    VororEngine::Component* statusPopupPrefab;
    StatusPopup* statusPopup;
    VororEngine::Component* pauseMenuPrefab;
    PopupBase* pauseMenu;
    VororEngine::GameObject* gameView; // the picture area, hidden under an overlay
    MenuBar* menuBar;                  // the pause a mouse or a finger reaches; hidden in link play
    bool touchControlsSaved;
    float resumeDelay; // seconds until the touch controls come back; not positive: nothing pending
    OnlineSessionStatus* sessionStatus; // online play only
    bool backOpensPause;
    bool suppressPausePopup; // no pause menu when the application goes to the background
    bool backBusy;           // a back press is being handled
    bool backKept;           // a second press came while it was: it is handled once the first is
    int32_t backFrame;       // the frame it came in: the same press may come by two ways in it
    int32_t escapeFrame;     // the frame the keyboard's Escape last went down
    float pauseWantedFor;    // seconds a back press made while the menus went away still pauses the game
    VororEngine::Component* slotScreenPrefab; // the save-slot list the game menu hands over to
    AdController* adController;               // found by type when the scene gives none
    WebPageScreen* webPages;
    VororEngine::GameObject* webPagePanel;
    VororEngine::GameObject* webPageCloseButton;
    VororEngine::Component* webPageTitle;
    VororEngine::GameObject* overlay;
    TextEventRelay* eventRelay;
    VororEngine::Component* shareHelper;
    VororEngine::Component* optionsPopupPrefab;
    VororEngine::Component* actionMenuPrefab;
    VororEngine::Component* confirmPopupPrefab;
    VororEngine::Component* secondPopupPrefab;
    ScriptRuntime::ListObject* actionMenuEntries; // List<int>, built once
    PopupBase* messagePopup;
    bool skipNextAdBreakFallback; // the skip flag while the scene has no ad controller
    bool leaveAfterRating; // the game is left for the title once the rating offer is answered
    bool linkRefused; // the link was refused: no game to go back to, every close of its popup leaves
    bool leaveDue; // a leave was chosen: the next frame offers the rating (a closing popup's stack takes no new one)
    ScriptRuntime::DelegateObject* confirmDismissed; // the open confirm popup's second callback
    PlayTimeLimitPopup* playTimePopup; // the play-time clock over the game; hidden without a limit
    bool interrupted; // the play-time offer of an ad is up
    bool adRunning;   // a rewarded ad is asked for

    // The runtime runs a class's own constructor only: the hub's comes through here.
    void Constructor()
    {
        UIManager::Constructor();
        skipNextAdBreakFallback = true;
    }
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
    // else the top popup; a second press within 0.2 s is kept and handled
    // once that time is over (a quick double back: pause, then close the hint).
    void OnBack();
    void OnBackKey() { OnBack(); }
    void ClearBackBusy();
    // While the menu bar's hint is up (play held by it), a pause asked for
    // answers the hint and pauses; false when no such hint is up.
    bool PauseAskedByTheMenuHint();
    void EnableBackToPause() { backOpensPause = true; }
    // The one-time hint at the menu bar's pause, on the element its HintTarget marks.
    void ShowMenuHint();
    void OnDestroy()
    {
        StopDriver();
        UnregisterOnlineHandlers();
    }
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
    // The linked partner's time to come back: a press of Leave leaves; its
    // end says that the game has ended, as online play does, and leaves once
    // the person has read it.
    ScriptRuntime::DelegateObject* PartnerWaitHandler();
    void OnPartnerWaitOver(ScriptRuntime::String* result);
    void OnPartnerGoneRead(ScriptRuntime::String*) { leaveDue = true; }
    void ShowAlert();
    // The alert's two forwarders: the delayed retry and the text form.
    void RetryAlert() { ShowAlert(); }
    void ShowAlertText(ScriptRuntime::String*) { ShowAlert(); }
    void ResumeFromPopups();
    void OpenPauseMenu();
    bool LinkPlay(); // local link or online play: the peer plays on
    // The game menu's hand-overs: its save-slot entry opens the save-slot
    // list (this screen's, else the menu's), its close lets play continue.
    void OpenSaveSlots(VororEngine::GameObject* menu);
    void OnPauseMenuClosed(VororEngine::GameObject* menu);
    void PauseForOverlay();
    // The play-time limit's interruption: play stops under its dialog (the
    // picture stays, as under the pause menu), and its two flags.
    void PauseForAd();
    void set_Interrupted(bool on) { interrupted = on; }
    void set_AdRunning(bool on) { adRunning = on; }
    // The end of an interruption that paused through PauseForAd (the game-event ad's close).
    void ResumeAfterAd() { ResumePlay(); }
    void ResumeDriver();
    // The default handlers a status popup gets when its caller gives none:
    // the first (close and primary) lets play continue, the second (the
    // retry of a lost connection) asks the driver's link to reconnect.
    void OnStatusResult(ScriptRuntime::String* result);
    void OnStatusAction(ScriptRuntime::String* result);
    // The lost connection's Leave: the game is left for the title.
    void OnLinkLostLeave(ScriptRuntime::String*)
    {
        statusPopup = nullptr;
        leaveDue = true;
    }
    // Play continues: forgets the status popup, resumes the driver, shows the
    // picture area and brings the controls back after kControlsRestoreSeconds.
    void ResumePlay();

    // The ad break before play resumes and its decision; both resume paths.
    bool get_SkipNextAdBreak();
    void set_SkipNextAdBreak(bool skip);
    void BeginAdBreak();
    bool ShouldSkipAdBreak();
    void ResumeFromAdBreak();
    void RestoreView();
    void OnAdBreakDone(ScriptRuntime::String*) { ResumeFromAdBreak(); }

    // What the game screen's buttons and the action menu's entries call.
    void SetOverlayVisible(bool visible);
    // The overlay object goes, when there is one; its stored switch stays.
    void HideOverlay();
    void OpenOptionsPopup();
    void OnOptionsOpened(ScriptRuntime::String*) {}
    void OnOptionsClosed(ScriptRuntime::String*) { BeginAdBreak(); }
    void OpenActionMenu();
    void OnActionMenuClosed(ScriptRuntime::String*) {}
    void ShowLeaveDialog();
    void OnLeaveChosen(ScriptRuntime::String*) { leaveDue = true; }
    void OnStayChosen(ScriptRuntime::String*) {}
    void OnLinkStayChosen(ScriptRuntime::String* result);
    PopupBase* OpenConfirmPopup();
    PopupBase* OpenConfirmPopupAlt();
    PopupBase* OpenConfirmWith(const char* dismissed);
    void OnConfirmResult(ScriptRuntime::String* result);
    void OnConfirmed(ScriptRuntime::String*) { leaveDue = true; }
    // Leaving for the title: a linked or online game ends its session first
    // (the other player hears of it), then the controls go and with them the
    // online handlers, which outlive the scene on the lasting online client.
    void LeaveGame()
    {
        LeaveSession();
        HideControls();
    }
    void OnConfirmDismissed(ScriptRuntime::String*) {}
    void OnConfirmDismissedAlt(ScriptRuntime::String*) { LinkSecondAction(); }
    void LinkActionAndConfirm();
    void LinkActionAndAnnounce();
    void LinkSecondAction();
    void AnnounceLeave();
    PopupBase* OpenSecondPopup();
    int32_t GetScore();
    void ShareScreenshot();
    void ShareText();
    void OpenWebPages();
    void CloseWebPages();
    void OnWebPagesClosed() { CloseWebPages(); }
    void OnWebNoticeClosed(ScriptRuntime::String*) {}
    void SetWebPageCloseVisible(bool visible);
    void OnResultText(ScriptRuntime::String* text);
    // The saved message closes the menus with it: play goes on.
    void OnResultMessageClosed(ScriptRuntime::String*);
    void OfferRating();
    void RateNow();
    void OfferRatingAfterEvent();
    void CloseMessageAndOfferRating();
    void OnRatingAnswered(ScriptRuntime::String*);
    void OnRatingAccepted(ScriptRuntime::String* answer);
    DialogPopup* OfferRatingDialog();
    // Leaving a game for the title is the game's moment to offer the rating:
    // the game is left once the offer is answered, or at once without one.
    void LeaveOfferingRating();
    // A pause menu taken down with a chain of popups (not through its own
    // close) still lets play go on, once nothing is left over the game.
    void ResumeWhenMenusGone();
    void EnableAds();
    void HideControls();
    static void FocusPanelOf(VororEngine::Component* component);
    // From the title's start of a game until the game scene is up, the pause
    // key pressed is kept: the game pauses once it runs. Watched by a
    // component that outlives the scenes.
    static bool s_GameLoading;
    static bool s_PauseAskedWhileLoading;
    static void WatchPauseWhileLoading();

    // The online session (play mode 3): the session status object and its
    // two handlers on the online client.
    void RegisterOnlineHandlers();
    void UnregisterOnlineHandlers();
    void SetSessionStatus(int32_t status);
    // Local link: the driver leaves its link; online: the session ends.
    // Then the scene's text relay raises the leave event.
    void LeaveSession();

    // The play-time clock: bound to the driver and the ads when the
    // configuration names a limit (else hidden); a used-up allowance stops a
    // running game with its offer, also when play resumed from elsewhere.
    void SetUpPlayTime();
    void WatchPlayTime();

    // Internal steps.
    StatusPopup* CreateStatusPopup(ScriptRuntime::String* parameter);
    bool StatusPopupOpen();
    void HidePauseMenuWhenPaused(bool clearControls);
    void HidePauseMenu(ScriptRuntime::String* result);
    bool TouchControls();
    void SetTouchControls(bool on);
    void ShowTouchControls(bool on);
    void FindCollaborators();
    PopupBase* CreateFromPrefab(VororEngine::Component* prefab);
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
// The game screen's operations beyond the status popups (StatusPopupManagerFlows.cpp).
void DefineStatusPopupManagerFlows(ScriptRuntime::ClassBuilder<StatusPopupManager>& c);
} // namespace Kavrim
