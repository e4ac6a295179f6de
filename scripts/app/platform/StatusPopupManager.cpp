#include "scripts/app/platform/StatusPopupManager.h"

#include "scripts/app/framework/Localization.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/GameMenuPopup.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/HintOverlay.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/platform/MenuBar.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// A notice the game screen shows itself, the peer paused: its parameter text
// around the flag and the seconds.
constexpr const char* kNoticeOpen = "{\"type\":\"notice\",\"reason\":\"paused\",\"timed\":\"";
constexpr const char* kNoticeMiddle = "\",\"seconds\":";
constexpr const char* kNoticeClose = "}";
constexpr int32_t kEscapeKeyCode = 27;
constexpr int32_t kPatchKeyCode = 99; // C

ScriptRuntime::Class* s_Action = nullptr;
ScriptRuntime::Class* s_Manager = nullptr;
ScriptRuntime::Class* s_NoticeLater = nullptr;
ScriptRuntime::Class* s_StatusPopup = nullptr;
ScriptRuntime::Class* s_SessionStatus = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Action", &s_Action},
    {kAppAssembly, kAppNamespace, "StatusPopupManager", &s_Manager},
    {kAppAssembly, kAppNamespace, "NoticeLater", &s_NoticeLater},
    {kAppAssembly, kAppNamespace, "StatusPopup", &s_StatusPopup},
    {kAppAssembly, kAppNamespace, "OnlineSessionStatus", &s_SessionStatus},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof kClasses / sizeof kClasses[0], nullptr, 0, 0};

void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

EmuDriver* DriverOf(StatusPopupManager* m)
{
    if (!m->emuDriver) ScriptRuntime::ThrowNullReference();
    return m->emuDriver;
}

DelegateObject* Handler(StatusPopupManager* m, const char* method)
{
    ScriptRuntime::Class* textAction = ScriptRuntime::FindClassByTypeName(s_Manager, "System.Action`1[System.String]");
    return ScriptRuntime::NewDelegate(textAction, m, ScriptRuntime::FindMethod(s_Manager, method, 1));
}
DelegateObject* DefaultHandler(StatusPopupManager* m) { return Handler(m, "OnStatusResult"); }
DelegateObject* SecondDefaultHandler(StatusPopupManager* m) { return Handler(m, "OnStatusAction"); }
// A lost link's Leave leaves: going back to play showed the lost link's frozen game.
DelegateObject* LostLeaveHandler(StatusPopupManager* m) { return Handler(m, "OnLinkLostLeave"); }

// The pad over the game re-reads its stored layout; a scene without one has nothing to re-apply.
void ApplyPadLayout()
{
    if (ScriptRuntime::Object* pad = VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("TouchControlsOverlay")))
        CallNamed<void>(pad, "ApplyLayout");
}

ScriptRuntime::Object* TouchManagerInstance() { return CallStaticNamed<ScriptRuntime::Object*>("TouchManager", "get_Instance"); }
} // namespace

String* StatusNoticeParameter(bool flag, int32_t value)
{
    const std::string text = std::string(kNoticeOpen) + (flag ? kStatusYes : "False") + kNoticeMiddle + std::to_string(value) + kNoticeClose;
    return ScriptRuntime::NewString(text.c_str());
}

bool StatusPopupManager::s_GameLoading = false;
bool StatusPopupManager::s_PauseAskedWhileLoading = false;

void StatusPopupManager::WatchPauseWhileLoading()
{
    if (s_GameLoading && EngineCall::Input_GetKeyDownInt(kEscapeKeyCode)) s_PauseAskedWhileLoading = true;
}

// The popup host comes from the boot scene: found by type, told its game screen.
void StatusPopupManager::Awake()
{
    if (!Alive(root)) root = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("PopupHost")));
    if (Alive(root)) root->set_StatusManager(this);
}

void StatusPopupManager::Start()
{
    Enter();
    // From here this scene's own back key takes the presses.
    s_GameLoading = false;
    owner = this;
    if (Alive(root))
    {
        root->gameScreen = this;
        if (PopupSpawner* spawner = root->GetFactory()) spawner->owner = this;
    }
    Popups::Open(this, ScriptRuntime::InternString(""));
    FindCollaborators();
    SetUpPlayTime();
    // In link play the peer plays on: no pause of one's own is offered. The
    // driver learns its mode as it starts; the root knows it already.
    if (Alive(menuBar))
    {
        if (!LinkPlay())
            menuBar->Setup(adController, emuDriver);
        else
            EngineCall::GameObject_SetActive(menuBar->get_gameObject(), false);
    }
    ShowTouchControls(true);
    if (Alive(adController) && !adController->IsNativeAdLoaded(AdController::SecondarySlot)) adController->ReloadAd(AdController::SecondarySlot);
    if (webPages) webPages->set_OnClosed(ScriptRuntime::NewDelegate(s_Action, this, ScriptRuntime::FindMethod(s_Manager, "OnWebPagesClosed", 0)));
    SetOverlayVisible(false);
}

// The bar's Menu button shows while a mouse or a finger plays; the keys and a
// controller have a pause of their own, and no button shows to point at:
// then there is no hint, and a later game played by touch shows it.
void StatusPopupManager::ShowMenuHint()
{
    ScriptRuntime::Object* hints = CallStaticNamed<ScriptRuntime::Object*>("StaticInstanceHolder", "get_Instance");
    if (!hints || !Alive(menuBar)) return;
    VororEngine::Component* target = menuBar->GetComponentInChildren(VororEngine::TypeOf(AppClassNamed("HintTarget")), false);
    if (!Alive(target)) return;
    CallNamed<void, int32_t, VororEngine::Object*, DelegateObject*>(hints, "Show", HintKind_Menu, target->get_gameObject(), nullptr);
}

bool StatusPopupManager::LinkPlay()
{
    const int32_t mode = Alive(root) ? root->get_PlayMode() : 0;
    return mode == kPlayOnline || mode == kPlayLocalLink;
}

void StatusPopupManager::ChangeScene(String* scene)
{
    // The scene's own relay, as leaving by the menu takes it.
    auto* relay = Alive(eventRelay) ? eventRelay
                                    : static_cast<TextEventRelay*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("TextEventRelay")));
    if (!relay) ScriptRuntime::ThrowNullReference();
    relay->Raise(scene);
}

bool StatusPopupManager::PauseAskedByTheMenuHint()
{
    HintOverlay* hints = HintOverlay::get_Instance();
    const bool paused = Alive(pauseMenu) && DriverOf(this)->get_State() == kEmuPaused;
    if (!Alive(hints) || hints->get_CurrentHint() != HintKind_Menu || paused || !Alive(pauseMenuPrefab)) return false;
    // The menu bar's hint shows where play pauses; the pause key and the
    // Menu button it points at are the answer it asks for: the hint goes at
    // once and play pauses. The pad the hint put away comes back with the
    // resume, as after its OK.
    hints->Close(HintKind_Menu);
    SetTouchControls(true);
    OpenPauseMenu();
    return true;
}

void StatusPopupManager::ClearBackBusy()
{
    backBusy = false;
    if (!backKept) return;
    backKept = false;
    OnBack();
}

void StatusPopupManager::OnBack()
{
    const int32_t frame = EngineCall::Time_get_frameCount();
    if (backBusy)
    {
        // The same press again (the key and the controller's back, a page's
        // own back) is one press; a later one is kept.
        if (frame != backFrame) backKept = true;
        return;
    }
    backBusy = true;
    backFrame = frame;
    HintOverlay* hints = HintOverlay::get_Instance();
    const bool paused = Alive(pauseMenu) && DriverOf(this)->get_State() == kEmuPaused;
    if (backOpensPause && PauseAskedByTheMenuHint())
    {
        // The press was the pause the menu bar's hint asks for.
    }
    else if (Alive(hints) && hints->BackPressed())
    {
        // The hint over the game or its menu took the press.
    }
    else if (Alive(webPagePanel) && EngineCall::GameObject_get_activeInHierarchy(webPagePanel) && webPages)
        // A page over the menus closes first; its close hides the panel.
        webPages->Close();
    else if (paused && StackCount() > 0 && StackTop() != pauseMenu)
    {
        // A popup opened from the pause menu goes back to it; a message
        // that answers the back key itself has done so.
        PopupBase* top = StackTop();
        auto* message = static_cast<MessagePopup*>(ScriptRuntime::As(top, AppClassNamed("MessagePopup")));
        if (!message || !message->resultCallback) HandleBack(ScriptRuntime::InternString(kGameBackResult));
    }
    else if (paused)
    {
        // Back on the pause menu resumes play, as its Resume button does; on a
        // menu already on its way out (a popup's answer took it), the person
        // sees play coming back and asks to pause: it pauses once play is back.
        auto* menu = static_cast<GameMenuPopup*>(ScriptRuntime::As(pauseMenu, AppClassNamed("GameMenuPopup")));
        if (menu && menu->closing)
            pauseWantedFor = kPauseWantedSeconds;
        else if (menu)
            menu->CloseAndNotify();
        else
            HidePauseMenu(ScriptRuntime::InternString(""));
    }
    else if (backOpensPause && Alive(pauseMenuPrefab))
        OpenPauseMenu();
    else if (Alive(pauseMenu))
        HidePauseMenu(ScriptRuntime::InternString(""));
    else
        HandleBack(ScriptRuntime::InternString(kGameBackResult));
    RunAfterDelay(this, BoundCallback("System.Action", this, "ClearBackBusy", 0), kBackBusySeconds);
}

void StatusPopupManager::Update()
{
    if (EngineCall::Input_GetKeyDownInt(kEscapeKeyCode))
    {
        escapeFrame = EngineCall::Time_get_frameCount();
        OnBack();
    }
    if (EngineCall::Input_GetKeyDownInt(kPatchKeyCode) && emuDriver) emuDriver->ApplyCurrentPatch();
    if (leaveDue)
    {
        leaveDue = false;
        LeaveOfferingRating();
    }
    // The pad stays off a paused game's menus and popups.
    if (ScriptRuntime::Object* touch = TouchManagerInstance())
        CallNamed<void, bool>(touch, "set_Suspended", emuDriver && emuDriver->get_State() == kEmuPaused);
    // The pause asked for while the game loaded, once it runs.
    if (s_PauseAskedWhileLoading && emuDriver && emuDriver->get_State() == kEmuRunning && !Alive(pauseMenu) && StackCount() == 0)
    {
        s_PauseAskedWhileLoading = false;
        OpenPauseMenu();
    }
    if (pauseWantedFor > 0)
    {
        pauseWantedFor -= EngineCall::Time_get_unscaledDeltaTime();
        if (emuDriver && emuDriver->get_State() == kEmuRunning && !Alive(pauseMenu) && StackCount() == 0) OpenPauseMenu();
    }
    if (resumeDelay > 0)
    {
        resumeDelay -= EngineCall::Time_get_deltaTime();
        if (resumeDelay <= 0) ShowTouchControls(touchControlsSaved);
    }
    WatchPlayTime();
    if (gameStarted || !emuDriver || emuDriver->get_State() != kEmuStarting) return;
    gameStarted = true;
    if (root && root->get_PlayMode() == kPlayOnline) RegisterOnlineHandlers();
    emuDriver->StartGame();
    // As the game starts: the driver knows its play mode now, and a hint
    // does nothing in link play.
    ShowMenuHint();
}

// A driver that never started, or stopped already, has nothing to stop.
void StatusPopupManager::StopDriver()
{
    if (emuDriver && emuDriver->get_State() != kEmuStopped) emuDriver->Stop();
}

// To the background: the sound stops, the pause menu opens (not in link
// play: the peer goes on), the session hears status 2 and the link drops;
// back again: status 3, the link reopens and the sound resumes.
void StatusPopupManager::OnApplicationPause(bool paused)
{
    if (!emuDriver) return;
    if (paused)
    {
        // Back from the background, the resume may take an ad break, unless an ad waits already.
        AppManager* app = AppManager::get_Instance();
        if (Alive(app) && !app->AdsSuppressed() && !app->IsUnderAgeThreshold() && !(Alive(adController) && adController->IsReady()))
            set_SkipNextAdBreak(false);
        emuDriver->SuspendAudio();
        if (!suppressPausePopup && !emuDriver->IsLinkMode() && emuDriver->get_State() == kEmuRunning && Alive(pauseMenuPrefab)) OpenPauseMenu();
        SetSessionStatus(2);
        emuDriver->LinkDisconnect();
    }
    else
    {
        SetSessionStatus(3);
        emuDriver->LinkReopen();
        emuDriver->ResumeAudio();
    }
}

// ---- status popups ----------------------------------------------------------------

bool StatusPopupManager::TouchControls()
{
    ScriptRuntime::Object* touch = TouchManagerInstance();
    return touch && CallNamed<bool>(touch, "get_TouchControlsFlag");
}

void StatusPopupManager::SetTouchControls(bool on)
{
    if (ScriptRuntime::Object* touch = TouchManagerInstance()) CallNamed<void, bool>(touch, "set_TouchControlsFlag", on);
}

// The pad as it was, and back again with the next touch whatever it was.
void StatusPopupManager::ShowTouchControls(bool on)
{
    SetTouchControls(on);
    if (ScriptRuntime::Object* touch = TouchManagerInstance()) CallNamed<void>(touch, "ShowOnNextTouch");
}

bool StatusPopupManager::StatusPopupOpen() { return Alive(statusPopup); }

// A closed pause menu is gone even while its object waits for destruction.
void StatusPopupManager::HidePauseMenu(String* result)
{
    PopupBase* menu = pauseMenu;
    pauseMenu = nullptr;
    if (Alive(menu)) Popups::Close(menu, result);
}

// Null when the factory cannot make one now, or when the scene gave no prefab
// to make it from (the factory would raise a null reference): nothing then
// needs the root host.
StatusPopup* StatusPopupManager::CreateStatusPopup(String* parameter)
{
    Enter();
    if (!Alive(statusPopupPrefab)) return nullptr;
    if (!root) ScriptRuntime::ThrowNullReference();
    PopupSpawner* factory = root->GetFactory();
    if (!factory) return nullptr;
    PopupBase* made = factory->CreateFrom(statusPopupPrefab, parameter);
    auto* popup = static_cast<StatusPopup*>(ScriptRuntime::As(made, s_StatusPopup));
    return Alive(popup) ? popup : nullptr;
}

// The common first step: a paused game's pause menu gives way to the popup.
void StatusPopupManager::HidePauseMenuWhenPaused(bool clearControls)
{
    if (DriverOf(this)->get_State() != kEmuPaused) return;
    HidePauseMenu(ScriptRuntime::InternString(""));
    if (clearControls) touchControlsSaved = false;
}

void StatusPopupManager::ShowNotice(String* text, DelegateObject* callback, bool flag, int32_t value)
{
    Enter();
    HidePauseMenuWhenPaused(false);
    touchControlsSaved = TouchControls();
    statusPopup = CreateStatusPopup(StatusNoticeParameter(flag, value));
    if (!statusPopup)
    {
        // Without a prefab no retry can make one: the notice gives up.
        if (Alive(statusPopupPrefab)) UIManager::RunAfterDelay(this, ShowNoticeLater(text, callback, flag ? 1 : 0, value), kStatusRetrySeconds);
        return;
    }
    DriverOf(this)->Pause();
    statusPopup->firstResult = callback ? callback : DefaultHandler(this);
}

void StatusPopupManager::ShowNoticeNow(String* text, DelegateObject* callback, int32_t flag, int32_t value)
{
    ShowNotice(text, callback, flag != 0, value);
}

DelegateObject* StatusPopupManager::ShowNoticeLater(String* text, DelegateObject* callback, int32_t flag, int32_t value)
{
    Enter();
    auto* later = static_cast<NoticeLater*>(ScriptRuntime::NewObject(s_NoticeLater));
    later->manager = this;
    later->text = text;
    later->callback = callback;
    later->flag = flag;
    later->value = value;
    return ScriptRuntime::NewDelegate(s_Action, later, ScriptRuntime::FindMethod(s_NoticeLater, "Invoke", 0));
}

void NoticeLater::Invoke()
{
    if (!manager) ScriptRuntime::ThrowNullReference();
    manager->ShowNotice(text, callback, flag != 0, value);
}

void StatusPopupManager::ShowPopupText(String* text, DelegateObject* callback, bool flag1, bool flag2, int32_t value)
{
    Enter();
    HidePauseMenuWhenPaused(true);
    if (StatusPopupOpen())
        statusPopup->ShowText(text, flag1, flag2, value);
    else
    {
        statusPopup = CreateStatusPopup(StatusTextMessage(text, flag1, flag2, value));
        if (!statusPopup) return;
        DriverOf(this)->Pause();
    }
    statusPopup->secondResult = callback ? callback : DefaultHandler(this);
}

void StatusPopupManager::OpenPopup(String*, DelegateObject* primary, DelegateObject* secondary)
{
    Enter();
    HidePauseMenuWhenPaused(true);
    if (StatusPopupOpen())
    {
        statusPopup->SetMode(kStatusConnectionLost);
        statusPopup->action = SecondDefaultHandler(this);
        statusPopup->secondResult = LostLeaveHandler(this);
        return;
    }
    statusPopup = CreateStatusPopup(ScriptRuntime::InternString(kStatusModeMessages[kStatusConnectionLost]));
    if (!statusPopup) return;
    DriverOf(this)->Pause();
    statusPopup->action = secondary ? secondary : SecondDefaultHandler(this);
    statusPopup->secondResult = primary ? primary : LostLeaveHandler(this);
}

void StatusPopupManager::ClosePopup()
{
    if (!StatusPopupOpen()) return;
    statusPopup->Dismiss();
    statusPopup = nullptr;
    resumeDelay = kControlsRestoreSeconds;
    touchControlsSaved = true;
    ApplyPadLayout();
    ResumePlay();
}

void StatusPopupManager::ShowAlert()
{
    Enter();
    if (!emuDriver) return;
    if (emuDriver->get_State() == kEmuPaused)
    {
        touchControlsSaved = false;
        HidePauseMenu(ScriptRuntime::InternString(""));
    }
    if (StatusPopupOpen())
        statusPopup->SetMode(kStatusNotice);
    else
    {
        statusPopup = CreateStatusPopup(ScriptRuntime::InternString(kStatusModeMessages[kStatusNotice]));
        if (!statusPopup)
        {
            if (!Alive(statusPopupPrefab)) return;
            UIManager::RunAfterDelay(this, ScriptRuntime::NewDelegate(s_Action, this, ScriptRuntime::FindMethod(s_Manager, "RetryAlert", 0)),
                                     kStatusRetrySeconds);
            return;
        }
        emuDriver->Pause();
    }
    // A refused link has no game to go back to: the default handler leaves
    // for the title (resuming showed the link's empty screen), also for a
    // notice that comes after the alert.
    linkRefused = true;
    statusPopup->firstResult = DefaultHandler(this);
}

void StatusPopupManager::ResumeFromPopups()
{
    EmuDriver* driver = DriverOf(this);
    if (driver->get_State() == kEmuPaused)
    {
        HidePauseMenu(ScriptRuntime::InternString(kSilentMarker));
        driver->Resume();
    }
    if (StatusPopupOpen())
    {
        statusPopup->Dismiss();
        statusPopup = nullptr;
    }
}

void StatusPopupManager::OpenPauseMenu()
{
    EmuDriver* driver = DriverOf(this);
    if (driver->get_State() == kEmuPaused)
    {
        // The menus are on their way out and play not yet back: the press pauses it as it comes.
        pauseWantedFor = kPauseWantedSeconds;
        return;
    }
    pauseWantedFor = 0;
    ScriptRuntime::Object* hints = CallStaticNamed<ScriptRuntime::Object*>("StaticInstanceHolder", "get_Instance");
    if (!hints || CallNamed<int32_t>(hints, "get_Step") != kPauseMenuHintStep) return;
    touchControlsSaved = TouchControls();
    resumeDelay = -1;
    // The game view stays: the paused picture shows, dimmed, under the menu and its popups.
    if (!root) ScriptRuntime::ThrowNullReference();
    PopupSpawner* factory = root->GetFactory();
    PopupBase* menu = factory ? factory->CreateFrom(pauseMenuPrefab, ScriptRuntime::InternString("")) : nullptr;
    if (!Alive(menu))
    {
        // The factory makes none while the last menu is still on its way out: this one comes once it has gone.
        pauseWantedFor = kPauseWantedSeconds;
        return;
    }
    pauseMenu = menu;
    // Played with another console, Title ends the game for both: it says so.
    if (driver->IsLinkMode()) RekeyLabels(menu->get_gameObject(), kTitleLabelKey, TextKey("online_title_ends_game"));
    if (auto* gameMenu = static_cast<GameMenuPopup*>(ScriptRuntime::As(menu, AppClassNamed("GameMenuPopup"))))
    {
        const char* objectCallback = "GameMenuPopup/GameObjectCallback";
        gameMenu->onSaveSlots = BoundCallback(objectCallback, this, "OpenSaveSlots", 1);
        gameMenu->onClosed = BoundCallback(objectCallback, this, "OnPauseMenuClosed", 1);
        }
    driver->Pause();
    SetSessionStatus(0);
}

// The list comes from this screen's prefab, else from the menu's own.
void StatusPopupManager::OpenSaveSlots(VororEngine::GameObject* menuObject)
{
    Enter();
    VororEngine::Component* prefab = slotScreenPrefab;
    if (!Alive(prefab) && Alive(menuObject))
        if (auto* menu = static_cast<GameMenuPopup*>(menuObject->GetComponent(VororEngine::TypeOf(AppClassNamed("GameMenuPopup")))); Alive(menu))
            prefab = menu->slotsPopupPrefab;
    if (!Alive(prefab)) return;
    if (!root) ScriptRuntime::ThrowNullReference();
    PopupSpawner* factory = root->GetFactory();
    PopupBase* popup = factory ? factory->CreateFrom(prefab, ScriptRuntime::InternString(kSlotSaveMode)) : nullptr;
    if (!Alive(popup)) return;
    // Closing the list goes back to the menu, not past it.
    popup->set_CloseWithChain(false);
    // A save's outcome comes back here: the list gives way to its message.
    popup->resultCallback = Handler(this, "OnResultText");
}

// Play resumes from the pause menu through the ad break.
void StatusPopupManager::OnPauseMenuClosed(VororEngine::GameObject*)
{
    pauseMenu = nullptr;
    BeginAdBreak();
}

void StatusPopupManager::PauseForOverlay()
{
    EmuDriver* driver = DriverOf(this);
    if (driver->get_State() == kEmuPaused) return;
    driver->Pause();
    touchControlsSaved = TouchControls();
    resumeDelay = -1;
    if (!gameView) ScriptRuntime::ThrowNullReference();
    EngineCall::GameObject_SetActive(gameView, false);
}

void StatusPopupManager::PauseForAd()
{
    EmuDriver* driver = DriverOf(this);
    if (driver->get_State() == kEmuPaused) return;
    driver->Pause();
    touchControlsSaved = TouchControls();
    resumeDelay = -1;
    SetSessionStatus(0);
}

void StatusPopupManager::ResumeDriver() { DriverOf(this)->Resume(); }

void StatusPopupManager::ResumePlay()
{
    // A pause sent to the online peer ends with the play that follows it.
    SetSessionStatus(1);
    statusPopup = nullptr;
    DriverOf(this)->Resume();
    if (gameView) EngineCall::GameObject_SetActive(gameView, true);
    resumeDelay = kControlsRestoreSeconds;
    ApplyPadLayout();
}

void StatusPopupManager::OnStatusResult(String*)
{
    if (!linkRefused) return ResumePlay();
    statusPopup = nullptr;
    leaveDue = true;
}

void StatusPopupManager::RegisterOnlineHandlers()
{
    Enter();
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    auto* status = static_cast<OnlineSessionStatus*>(ScriptRuntime::NewObject(s_SessionStatus));
    status->ConstructStatus(client);
    sessionStatus = status;
    client->RegisterHandler(status->EventHandler("OnClientEvent"), OnlineEventIds(kPlayClientEvents, int32_t(std::size(kPlayClientEvents))));
    client->RegisterHandler(status->EventHandler("OnStatusMessage"),
                            OnlineEventIds(kPlayStatusMessages, int32_t(std::size(kPlayStatusMessages))));
}

void StatusPopupManager::UnregisterOnlineHandlers()
{
    OnlineSessionStatus* status = sessionStatus;
    if (!status) return;
    if (OnlineClient* client = OnlineClient::get_Instance())
    {
        client->UnregisterHandler(status->EventHandler("OnClientEvent"));
        client->UnregisterHandler(status->EventHandler("OnStatusMessage"));
    }
    sessionStatus = nullptr;
}

void StatusPopupManager::SetSessionStatus(int32_t status)
{
    if (sessionStatus) sessionStatus->Set(status);
}

void StatusPopupManager::LeaveSession()
{
    EmuDriver* driver = DriverOf(this);
    if (root && root->get_PlayMode() == kPlayLocalLink)
        driver->LinkQuit();
    else
        SetSessionStatus(4);
    AnnounceLeave();
}

void StatusPopupManager::OnStatusAction(String*) { DriverOf(this)->LinkReconnect(); }

DelegateObject* StatusPopupManager::PartnerWaitHandler()
{
    Enter();
    return Handler(this, "OnPartnerWaitOver");
}

void StatusPopupManager::OnPartnerWaitOver(String* result)
{
    Enter();
    statusPopup = nullptr;
    // A press answers with its button's result; the countdown's end with none.
    if (result && ScriptRuntime::GetStringLength(result) > 0)
    {
        leaveDue = true;
        return;
    }
    // The paused console stays on screen under the word until it is read.
    PopupHost* host = root;
    if (!Alive(host) || !Alive(host->ShowMessage(ScriptRuntime::InternString(""), Localization::Get(ScriptRuntime::InternString(kLinkPlayTitleKey)),
                                                 Localization::Get(ScriptRuntime::InternString(kLinkPartnerGoneKey)),
                                                 Handler(this, "OnPartnerGoneRead"))))
        leaveDue = true;
}

void DefineStatusPopupManager(ScriptRuntime::ModuleBuilder& m)
{
    using S = StatusPopupManager;
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    const char* textAction = "System.Action`1[System.String]";
    auto manager = m.DefineClass<S>(kAppNamespace, "StatusPopupManager");
    manager
        .Parent("UIManager")
        .Implements("IScreenOwner")
        .Field("emuDriver", &S::emuDriver, "EmuDriver")
        .Field("statusPopupPrefab", &S::statusPopupPrefab, "VororEngine.Component")
        .Field("pauseMenuPrefab", &S::pauseMenuPrefab, "VororEngine.Component")
        .Field("slotScreenPrefab", &S::slotScreenPrefab, "VororEngine.Component")
        .Field("gameView", &S::gameView)
        .Field("menuBar", &S::menuBar, "MenuBar")
        .Field("backOpensPause", &S::backOpensPause)
        .Field("suppressPausePopup", &S::suppressPausePopup)
        .Field("adController", &S::adController, "AdController")
        .Field("webPages", &S::webPages, "WebPageScreen")
        .Field("webPagePanel", &S::webPagePanel)
        .Field("webPageCloseButton", &S::webPageCloseButton)
        .Field("webPageTitle", &S::webPageTitle, "VororEngine.Component")
        .Field("overlay", &S::overlay)
        .Field("eventRelay", &S::eventRelay, "TextEventRelay")
        .Field("shareHelper", &S::shareHelper, "VororEngine.Component")
        .Field("optionsPopupPrefab", &S::optionsPopupPrefab, "VororEngine.Component")
        .Field("actionMenuPrefab", &S::actionMenuPrefab, "VororEngine.Component")
        .Field("confirmPopupPrefab", &S::confirmPopupPrefab, "VororEngine.Component")
        .Field("secondPopupPrefab", &S::secondPopupPrefab, "VororEngine.Component")
        .Field("playTimePopup", &S::playTimePopup, "PlayTimeLimitPopup")
        // The run's own state after the stored fields: stored fields placed
        // after it were read back in the player as none or false although
        // the data held them.
        .Field("gameStarted", &S::gameStarted, kFieldPrivate | kFieldNotSerialized)
        .Field("statusPopup", &S::statusPopup, "StatusPopup", kFieldPrivate | kFieldNotSerialized)
        .Field("pauseMenu", &S::pauseMenu, "PopupBase", kFieldPrivate | kFieldNotSerialized)
        .Field("touchControlsSaved", &S::touchControlsSaved, kFieldPrivate | kFieldNotSerialized)
        .Field("resumeDelay", &S::resumeDelay, kFieldPrivate | kFieldNotSerialized)
        .Field("sessionStatus", &S::sessionStatus, "OnlineSessionStatus", kFieldPrivate | kFieldNotSerialized)
        .Field("backBusy", &S::backBusy, kFieldPrivate | kFieldNotSerialized)
        .Field("backKept", &S::backKept, kFieldPrivate | kFieldNotSerialized)
        .Field("backFrame", &S::backFrame, kFieldPrivate | kFieldNotSerialized)
        .Field("escapeFrame", &S::escapeFrame, kFieldPrivate | kFieldNotSerialized)
        .Field("pauseWantedFor", &S::pauseWantedFor, kFieldPrivate | kFieldNotSerialized)
        .Field("actionMenuEntries", &S::actionMenuEntries, "System.Collections.Generic.List`1[System.Int32]", kFieldPrivate | kFieldNotSerialized)
        .Field("messagePopup", &S::messagePopup, "PopupBase", kFieldPrivate | kFieldNotSerialized)
        .Field("skipNextAdBreakFallback", &S::skipNextAdBreakFallback, kFieldPrivate | kFieldNotSerialized)
        .Field("leaveAfterRating", &S::leaveAfterRating, kFieldPrivate | kFieldNotSerialized)
        .Field("leaveDue", &S::leaveDue, kFieldPrivate | kFieldNotSerialized)
        .Field("linkRefused", &S::linkRefused, kFieldPrivate | kFieldNotSerialized)
        .Field("confirmDismissed", &S::confirmDismissed, "System.Action`1[System.String]", kFieldPrivate | kFieldNotSerialized)
        .Field("interrupted", &S::interrupted, kFieldPrivate | kFieldNotSerialized)
        .Field("adRunning", &S::adRunning, kFieldPrivate | kFieldNotSerialized)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Awake>("Awake")
        .Method<&S::Start>("Start")
        .Method<&S::GetUIManager>("GetUIManager")
        .Method<&S::OnScreenReady>("OnScreenReady")
        .Method<&S::ChangeScene>("ChangeScene", {"scene"})
        .Method<&S::OnScreenCommand>("OnScreenCommand", {"command"})
        .Method<&S::OpenSaveSlots>("OpenSaveSlots", {"menu"})
        .Method<&S::OnPauseMenuClosed>("OnPauseMenuClosed", {"menu"})
        .Method<&S::Update>("Update")
        .Method<&S::OnBack>("OnBack")
        .Method<&S::OnBackKey>("OnBackKey")
        .Override()
        .Method<&S::ClearBackBusy>("ClearBackBusy")
        .Method<&S::EnableBackToPause>("EnableBackToPause")
        .Method<&S::ShowMenuHint>("ShowMenuHint")
        .Method<&S::OnDestroy>("OnDestroy")
        .Method<&S::OnApplicationQuit>("OnApplicationQuit")
        .Method<&S::OnApplicationPause>("OnApplicationPause", {"paused"})
        .Method<&S::ShowNotice>("ShowNotice", {"text", "callback", "flag", "value"})
        .ParamType(1, textAction)
        .Method<&S::ShowNoticeNow>("ShowNoticeNow", {"text", "callback", "flag", "value"})
        .ParamType(1, textAction)
        .Method<&S::ShowNoticeLater>("ShowNoticeLater", {"text", "callback", "flag", "value"})
        .ParamType(1, textAction)
        .Method<&S::ShowPopupText>("ShowPopupText", {"text", "callback", "flag1", "flag2", "value"})
        .ParamType(1, textAction)
        .Method<&S::OpenPopup>("OpenPopup", {"text", "primary", "secondary"})
        .ParamType(1, textAction)
        .ParamType(2, textAction)
        .Method<&S::ClosePopup>("ClosePopup")
        .Method<&S::ShowAlert>("ShowAlert")
        .Method<&S::RetryAlert>("RetryAlert")
        .Method<&S::ShowAlertText>("ShowAlertText", {"text"})
        .Method<&S::ResumeFromPopups>("ResumeFromPopups")
        .Method<&S::OpenPauseMenu>("OpenPauseMenu")
        .Method<&S::PauseForOverlay>("PauseForOverlay")
        .Method<&S::PauseForAd>("PauseForAd")
        .Method<&S::ResumePlay>("ResumePlay")
        .Method<&S::ResumeAfterAd>("ResumeAfterAd")
        .Method<&S::set_Interrupted>("set_Interrupted", {"on"})
        .Method<&S::set_AdRunning>("set_AdRunning", {"on"})
        .Method<&S::SetUpPlayTime>("SetUpPlayTime")
        .Method<&S::WatchPlayTime>("WatchPlayTime")
        .Method<&S::ResumeDriver>("ResumeDriver")
        .Method<&S::OnStatusResult>("OnStatusResult", {"result"})
        .Method<&S::OnStatusAction>("OnStatusAction", {"result"})
        .Method<&S::OnLinkLostLeave>("OnLinkLostLeave", {"result"})
        .Method<&S::OnPartnerWaitOver>("OnPartnerWaitOver", {"result"})
        .Method<&S::OnPartnerGoneRead>("OnPartnerGoneRead", {"result"})
        .Method<&S::RegisterOnlineHandlers>("RegisterOnlineHandlers")
        .Method<&S::UnregisterOnlineHandlers>("UnregisterOnlineHandlers")
        .Method<&S::SetSessionStatus>("SetSessionStatus", {"status"})
        .Method<&S::LeaveSession>("LeaveSession");
    DefineStatusPopupManagerFlows(manager);
    using N = NoticeLater;
    m.DefineClass<N>(kAppNamespace, "NoticeLater")
        .Field("manager", &N::manager, "StatusPopupManager")
        .Field("text", &N::text)
        .Field("callback", &N::callback, textAction)
        .Field("flag", &N::flag)
        .Field("value", &N::value)
        .Method<&N::Invoke>("Invoke");
}
} // namespace Kavrim
