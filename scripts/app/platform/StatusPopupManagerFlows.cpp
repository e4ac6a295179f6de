// The game screen's flows beyond the status popups: the ad break before play
// resumes and its decision, the options popup and the action menu, the leave
// dialog, the confirm popups and the link actions, the overlay, sharing, the
// web pages, the result popups and the rating offer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/GameMenuPopup.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PageFlow.h"
#include "scripts/app/framework/PlayTimeLimitPopup.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/platform/ActionMenuPopup.h"
#include "scripts/app/platform/MenuBar.h"
#include "scripts/app/platform/StatusPopupManager.h"

#include "scripts/app/framework/Localization.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/SocialManager.h"
#include "scripts/app/standins/AppOnlineSettingsStandIn.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

DelegateObject* TextHandlerFlows(StatusPopupManager* m, const char* method)
{
    return MenuFlow::Bind(MenuFlow::kTextCallback, m, method, 1);
}

EmuDriver* DriverFlows(StatusPopupManager* m)
{
    if (!m->emuDriver) ScriptRuntime::ThrowNullReference();
    return m->emuDriver;
}

PopupHost* RootFlows(StatusPopupManager* m)
{
    if (!Alive(m->root)) ScriptRuntime::ThrowNullReference();
    return m->root;
}

// A listener of a popup's opened or closed event (one text).
DelegateObject* EventListener(StatusPopupManager* m, const char* method)
{
    ScriptRuntime::Class* text = ScriptRuntime::FindCorlibClass("System", "String");
    ScriptRuntime::Class* action = VororEngine::ActionClass(&text, 1);
    return ScriptRuntime::NewDelegate(action, m,
                                      ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(m), method, 1));
}

// Sharing keeps the next resume free of an ad; the helper is found once by its object's name.
SocialManager* ShareHelperFlows(StatusPopupManager* m)
{
    m->set_SkipNextAdBreak(true);
    if (!Alive(m->shareHelper))
        if (ScriptRuntime::Object* found =
                EngineCall::GameObject_Find(ScriptRuntime::InternString(kShareHelperName)))
            m->shareHelper = static_cast<VororEngine::GameObject*>(found)->GetComponent(
                VororEngine::TypeOf(AppClassNamed("SocialManager")));
    auto* social =
        static_cast<SocialManager*>(ScriptRuntime::As(m->shareHelper, AppClassNamed("SocialManager")));
    if (!social) ScriptRuntime::ThrowNullReference();
    return social;
}

bool ScreenOpen()
{
    return PageManager::s_Instance && Alive(PageManager::s_Instance) &&
           PageManager::s_Instance->currentScreen;
}

void PlaySoundFlows(StatusPopupManager* m, int32_t number)
{
    if (Alive(m->root) && m->root->get_SoundOn()) m->PlayInterfaceSound(number);
}
} // namespace

void StatusPopupManager::FindCollaborators()
{
    if (!Alive(adController))
        adController = static_cast<AdController*>(
            VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("AdController")));
    if (!Alive(webPagePanel)) return;
    ScriptRuntime::Object* panel = EngineCall::GameObject_get_transform(webPagePanel);
    if (!Alive(webPageTitle))
        if (auto* t = static_cast<VororEngine::Component*>(
                EngineCall::Transform_Find(panel, ScriptRuntime::InternString(kWebPageTitleName))))
            webPageTitle = t;
    if (!Alive(webPageCloseButton))
        if (auto* t = static_cast<VororEngine::Component*>(
                EngineCall::Transform_Find(panel, ScriptRuntime::InternString(kWebPageCloseName))))
            webPageCloseButton = t->get_gameObject();
}

PopupBase* StatusPopupManager::CreateFromPrefab(VororEngine::Component* prefab)
{
    PopupSpawner* factory = RootFlows(this)->GetFactory();
    if (!factory) ScriptRuntime::ThrowNullReference();
    PopupBase* made = factory->CreateFrom(prefab, ScriptRuntime::InternString(""));
    return Alive(made) ? made : nullptr;
}

// ---- the play-time limit --------------------------------------------------------

// Only a game on this device is metered: a linked or online game cannot stop one side.
void StatusPopupManager::SetUpPlayTime()
{
    PlayTimeLimitPopup* clock = playTimePopup;
    if (!Alive(clock)) return;
    // The hub's mode, not the driver's: the driver may not have started yet.
    const int32_t mode = Alive(root) ? root->get_PlayMode() : kPlayOneDevice;
    const bool limited = AppOnlineSettings::PlayTimeValue() > 0 && emuDriver && mode != kPlayLocalLink && mode != kPlayOnline;
    SetObjectShown(clock->get_gameObject(), limited);
    if (!limited) return;
    clock->Bind(adController, emuDriver);
    if (!Alive(clock->analytics))
        clock->analytics = VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("AnalyticsTracker"));
    clock->ResetAllowance();
}

// The offer stands while the time is up: play resumed from elsewhere, or a
// game stopped with nothing over it (the offer closed, the leave question
// answered with stay), brings it back. Only leaving or going on ends it.
void StatusPopupManager::WatchPlayTime()
{
    PlayTimeLimitPopup* clock = playTimePopup;
    // A rewarded ad asked for answers through the ad controller, not through this.
    if (!Alive(clock) || !clock->timeUp || !emuDriver || adRunning) return;
    if (!EngineCall::GameObject_get_activeInHierarchy(clock->get_gameObject())) return;
    const int32_t state = emuDriver->get_State();
    if (state == kEmuRunning || (state == kEmuPaused && StackCount() == 0)) clock->OnTimeUp();
}

// ---- the ad break --------------------------------------------------------------

// Without an ad controller no ad can come: the flag is kept here then.
bool StatusPopupManager::get_SkipNextAdBreak()
{
    return Alive(adController) ? adController->skipNextAdBreak : skipNextAdBreakFallback;
}

void StatusPopupManager::set_SkipNextAdBreak(bool skip)
{
    if (Alive(adController))
        adController->skipNextAdBreak = skip;
    else
        skipNextAdBreakFallback = skip;
}

bool StatusPopupManager::ShouldSkipAdBreak()
{
    const bool online = MenuFlow::Online();
    AppManager* app = AppManager::get_Instance();
    // Without the app manager nothing tells whether ads may show: none do.
    const bool suppressed = !Alive(app) || app->AdsSuppressed();
    const bool underAge = Alive(app) && app->IsUnderAgeThreshold();
    const bool screenOpen = ScreenOpen();
    const bool skip = get_SkipNextAdBreak();
    const bool active = Alive(adController) && adController->IsActive();
    char line[96];
    std::snprintf(line, sizeof line, "ad break: online %d suppressed %d under age %d screen %d skip %d active %d", online,
                  suppressed, underAge, screenOpen, skip, active);
    VelmoraDebug::Log(ScriptRuntime::NewString(line));
    return !(online && !suppressed && !underAge && !screenOpen && !skip && active);
}

void StatusPopupManager::BeginAdBreak()
{
    SetSessionStatus(1);
    if (ShouldSkipAdBreak())
    {
        set_SkipNextAdBreak(true);
        ResumeFromAdBreak();
        return;
    }
    if (get_SkipNextAdBreak()) return;
    adController->onInterstitialClosed = TextHandlerFlows(this, "OnAdBreakDone");
    // An ad that fails (no fill comes at once from the local layer) lets play
    // go on as a dismissed one does: the break never holds the game.
    adController->onFailed = TextHandlerFlows(this, "OnAdBreakDone");
    if (adController->IsReady())
        adController->ShowInterstitial();
    else
        adController->Setup(true, true);
}

void StatusPopupManager::RestoreView()
{
    statusPopup = nullptr;
    if (gameView) EngineCall::GameObject_SetActive(gameView, true);
    if (Alive(menuBar) && !LinkPlay()) menuBar->Reenable();
    resumeDelay = kControlsRestoreSeconds;
    if (ScriptRuntime::Object* pad =
            VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed("TouchControlsOverlay")))
        CallNamed<void>(pad, "ApplyLayout");
    set_SkipNextAdBreak(true);
}

void StatusPopupManager::ResumeFromAdBreak()
{
    if (Alive(adController))
    {
        adController->onInterstitialClosed = nullptr;
        adController->onFailed = nullptr;
    }
    DriverFlows(this)->Resume();
    RestoreView();
}

// ---- the game screen's buttons -------------------------------------------------

void StatusPopupManager::HideOverlay()
{
    if (Alive(overlay)) EngineCall::GameObject_SetActive(overlay, false);
}

void StatusPopupManager::SetOverlayVisible(bool visible)
{
    if (Alive(overlay)) EngineCall::GameObject_SetActive(overlay, visible);
    Prefs::SetInt(kOverlayVisibleKey, visible ? 1 : 0);
}

// Over the paused game's menu (its More) the options go back to that menu, as
// its own settings do; over play they pause it, and closing them resumes it.
void StatusPopupManager::OpenOptionsPopup()
{
    const bool overPauseMenu = Alive(pauseMenu) && DriverFlows(this)->get_State() == kEmuPaused;
    if (!overPauseMenu)
    {
        HidePauseMenu(ScriptRuntime::InternString(kSilentMarker));
        DriverFlows(this)->Pause();
    }
    PopupBase* popup = CreateFromPrefab(optionsPopupPrefab);
    if (!popup || overPauseMenu) return;
    if (popup->openedEvent) popup->openedEvent->AddListener(EventListener(this, "OnOptionsOpened"));
    if (popup->closedEvent) popup->closedEvent->AddListener(EventListener(this, "OnOptionsClosed"));
}

void StatusPopupManager::OpenActionMenu()
{
    PopupBase* made = CreateFromPrefab(actionMenuPrefab);
    auto* menu = static_cast<ActionMenuPopup*>(ScriptRuntime::As(made, AppClassNamed("ActionMenuPopup")));
    if (!menu) return;
    String* text = MenuFlow::Localized(kActionMenuTextKey);
    if (!actionMenuEntries)
    {
        actionMenuEntries = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"));
        for (int32_t entry : kActionMenuEntries)
            ScriptRuntime::ListAdd(actionMenuEntries, &entry);
    }
    menu->Fill(this, nullptr, text, actionMenuEntries);
    menu->resultCallback = TextHandlerFlows(this, "OnActionMenuClosed");
}

void StatusPopupManager::ShowLeaveDialog()
{
    PopupHost* host = RootFlows(this);
    String* options = ScriptRuntime::NewString(std::to_string(kLeaveDialogOptions).c_str());
    // Stay first, the leave second, as every two-choice question of the app
    // puts keeping what is before the change. Played with another console:
    // Stay plays on with the partner (the pause menu goes with the question),
    // Leave ends the game for both.
    if (DriverFlows(this)->IsLinkMode())
        host->ShowDialog(options, MenuFlow::Localized(kLeaveTitleKey),
                         MenuFlow::Localized(kLeaveLinkMessageKey), MenuFlow::Localized(kLeaveLinkFirstKey),
                         MenuFlow::Localized(kLeaveFirstKey), TextHandlerFlows(this, "OnLinkStayChosen"),
                         TextHandlerFlows(this, "OnLeaveChosen"), false, true, nullptr);
    else
        host->ShowDialog(options, MenuFlow::Localized(kLeaveTitleKey), MenuFlow::Localized(kLeaveMessageKey),
                         MenuFlow::Localized(kLeaveLinkFirstKey), MenuFlow::Localized(kLeaveFirstKey),
                         TextHandlerFlows(this, "OnStayChosen"), TextHandlerFlows(this, "OnLeaveChosen"),
                         false, true, nullptr);
}

// A dialog takes the two callbacks on its buttons; any other popup answers
// with the result it closes with: the true literal confirms, anything else
// (its cancel, the back key) dismisses.
PopupBase* StatusPopupManager::OpenConfirmPopup()
{
    return OpenConfirmWith("OnConfirmDismissed");
}

PopupBase* StatusPopupManager::OpenConfirmPopupAlt()
{
    return OpenConfirmWith("OnConfirmDismissedAlt");
}

PopupBase* StatusPopupManager::OpenConfirmWith(const char* dismissed)
{
    PopupBase* popup = CreateFromPrefab(confirmPopupPrefab);
    if (!popup) return nullptr;
    if (DriverFlows(this)->IsLinkMode()) RekeyLabels(popup->get_gameObject(), kLeaveMessageKey, kLeaveLinkMessageKey);
    confirmDismissed = TextHandlerFlows(this, dismissed);
    if (auto* dialog = static_cast<DialogPopup*>(ScriptRuntime::As(popup, AppClassNamed("DialogPopup"))))
    {
        dialog->firstCallback = TextHandlerFlows(this, "OnConfirmed");
        dialog->secondCallback = confirmDismissed;
    }
    else if (popup->closedEvent)
        // Its closed event hears every close, the confirming one among them.
        popup->closedEvent->AddListener(EventListener(this, "OnConfirmResult"));
    return popup;
}

void StatusPopupManager::OnConfirmResult(String* result)
{
    if (result && ScriptRuntime::StringToUtf8(result) == kTrueLiteral)
        OnConfirmed(result);
    else if (confirmDismissed)
        ScriptRuntime::CallDelegate<void, String*>(confirmDismissed, result);
}

void StatusPopupManager::LinkActionAndConfirm()
{
    DriverFlows(this)->LinkQuit();
    OpenConfirmPopupAlt();
}

void StatusPopupManager::LinkActionAndAnnounce()
{
    DriverFlows(this)->LinkQuit();
    AnnounceLeave();
}

void StatusPopupManager::LinkSecondAction()
{
    DriverFlows(this)->LinkReconnect();
}

void StatusPopupManager::AnnounceLeave()
{
    if (!Alive(eventRelay)) ScriptRuntime::ThrowNullReference();
    eventRelay->Raise(ScriptRuntime::InternString(kLeaveEvent));
}

PopupBase* StatusPopupManager::OpenSecondPopup()
{
    return CreateFromPrefab(secondPopupPrefab);
}

int32_t StatusPopupManager::GetScore()
{
    return DriverFlows(this)->ReadScore();
}

// ---- sharing and the web pages ---------------------------------------------------

void StatusPopupManager::ShareScreenshot()
{
    SocialManager* social = ShareHelperFlows(this);
    social->pictureBytes = DriverFlows(this)->GetPixels();
    social->SavePicture();
    social->ShareGameScreenshot();
}

void StatusPopupManager::ShareText()
{
    ShareHelperFlows(this);
    SocialManager::ShareText(MenuFlow::Localized(kShareTextKey));
}

void StatusPopupManager::OpenWebPages()
{
    // A scene without the page panel has no page to show: as offline, the notice says so.
    if (MenuFlow::Online() && Alive(webPagePanel) && webPages)
    {
        EngineCall::Transform_SetAsLastSibling(EngineCall::GameObject_get_transform(webPagePanel));
        EngineCall::GameObject_SetActive(webPagePanel, true);
        String* page = webPages->Refresh();
        webPages->Open(page, webPageTitle, true, false, false,
                       MenuFlow::Bind(MenuFlow::kPlainCallback, this, "OnWebPagesClosed", 0));
        if (ScriptRuntime::Object* startup = RootFlows(this)->get_ObjectRef())
            CallNamed<void>(startup, "HideBanner");
        if (Alive(adController)) adController->ShowAd(AdController::SecondarySlot, false);
        SetWebPageCloseVisible(true);
    }
    else
        RootFlows(this)->ShowNotice(ScriptRuntime::InternString(""), nullptr, true,
                                    TextHandlerFlows(this, "OnWebNoticeClosed"));
    PlaySoundFlows(this, kSoundOpened);
}

void StatusPopupManager::CloseWebPages()
{
    if (Alive(webPagePanel)) EngineCall::GameObject_SetActive(webPagePanel, false);
    SetWebPageCloseVisible(false);
    PlaySoundFlows(this, kSoundClosed);
}

void StatusPopupManager::SetWebPageCloseVisible(bool visible)
{
    if (Alive(webPageCloseButton)) EngineCall::GameObject_SetActive(webPageCloseButton, visible);
}

// ---- results and the rating offer ------------------------------------------------

namespace
{
// A failed save's message for its cause; an unknown or missing cause gives the plain one.
String* FailureText(const std::string& cause)
{
    constexpr std::string_view kOther = "other:";
    if (cause == "full") return MenuFlow::Localized(kResultFailedFullKey);
    if (cause == "denied") return MenuFlow::Localized(kResultFailedDeniedKey);
    if (cause.rfind(kOther, 0) == 0 && cause.size() > kOther.size())
        return MenuFlow::LocalizedFormat(kResultFailedReasonKey, cause.substr(kOther.size()));
    return MenuFlow::Localized(kResultFailedKey);
}
} // namespace

void StatusPopupManager::OnResultText(String* text)
{
    // The popup that reported (the save list) gives way to the message.
    if (StackCount() > 0) ClosePopupOnly(StackTop(), ScriptRuntime::InternString(""));
    if (Alive(root))
    {
        root->BroadcastRefresh(ScriptRuntime::InternString(kResultEvent));
        VelmoraDebug::Log(ScriptRuntime::NewString(
            ("result " + (text ? ScriptRuntime::StringToUtf8(text) : std::string())).c_str()));
    }
    const std::string said = text ? ScriptRuntime::StringToUtf8(text) : std::string();
    // The outcome's word, then after a colon a failure's cause.
    const size_t colon = said.find(':');
    std::string lowered = said.substr(0, colon);
    for (char& c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string cause = colon == std::string::npos ? std::string() : said.substr(colon + 1);
    if (lowered == kResultFirstValue)
    {
        // A save says what it kept: the slot, when the result names it, and
        // in the same message what became of its copy in the account.
        const int slot = std::atoi(cause.c_str());
        String* saved = slot > 0 ? MenuFlow::LocalizedFormat(kResultSavedSlotKey, int64_t(slot)) : MenuFlow::Localized(kResultSavedKey);
        if (String* cloud = AppManager::TakeCloudNote())
            saved = ScriptRuntime::NewString((ScriptRuntime::StringToUtf8(saved) + "\n" + ScriptRuntime::StringToUtf8(cloud)).c_str());
        messagePopup = RootFlows(this)->ShowMessage(ScriptRuntime::InternString(""), MenuFlow::Localized(kResultSavedTitleKey), saved,
                                                    TextHandlerFlows(this, "OnResultMessageClosed"));
        if (Alive(messagePopup)) messagePopup->closeAll = true;
    }
    else if (lowered == kResultSecondValue)
        messagePopup = RootFlows(this)->ShowMessage(ScriptRuntime::InternString(""),
                                                    MenuFlow::Localized(kResultFailedTitleKey), FailureText(cause), nullptr);
    set_SkipNextAdBreak(true);
}

void StatusPopupManager::OnResultMessageClosed(String*)
{
    CloseMessageAndOfferRating();
    ResumeWhenMenusGone();
}

void StatusPopupManager::ResumeWhenMenusGone()
{
    if (pauseMenu && StackCount() == 0 && emuDriver && emuDriver->get_State() == kEmuPaused) OnPauseMenuClosed(nullptr);
}

void StatusPopupManager::OfferRating() { OfferRatingDialog(); }

// A person's own press of Rate always answers: the store page, or a message
// that none is here, whatever the automatic offer's rules would say.
void StatusPopupManager::RateNow() { RootFlows(this)->OpenStoreReview(); }

DialogPopup* StatusPopupManager::OfferRatingDialog()
{
    PopupHost* host = RootFlows(this);
    if (!host->ShouldShowRatePrompt(kRatingTrigger)) return nullptr;
    DialogPopup* dialog = host->ShowRatePrompt(TextHandlerFlows(this, "OnRatingAccepted"), TextHandlerFlows(this, "OnRatingAnswered"), nullptr);
    if (!Alive(dialog)) return nullptr;
    dialog->cancelable = false;
    return dialog;
}

void StatusPopupManager::OnRatingAccepted(String* answer)
{
    RootFlows(this)->OpenStoreReview();
    OnRatingAnswered(answer);
}

// An offer made on the way out leaves once answered; any other lets play go on.
void StatusPopupManager::OnRatingAnswered(String*)
{
    if (!leaveAfterRating)
    {
        ResumeWhenMenusGone();
        return;
    }
    leaveAfterRating = false;
    LeaveGame();
}

void StatusPopupManager::OnLinkStayChosen(String* result)
{
    // As the menu's Resume: both play on together.
    if (auto* menu = static_cast<GameMenuPopup*>(Alive(pauseMenu) ? ScriptRuntime::As(pauseMenu, AppClassNamed("GameMenuPopup")) : nullptr))
        return menu->CloseAndNotify();
    OnStatusResult(result);
}

void StatusPopupManager::LeaveOfferingRating()
{
    // The partner is not kept waiting on this one's answer to the rating
    // offer, under a notice that play is paused: a two-console game leaves at once.
    if (DriverFlows(this)->IsLinkMode()) return LeaveGame();
    if (leaveAfterRating) return; // the offer is up: its answer leaves
    leaveAfterRating = true;
    if (!OfferRatingDialog())
    {
        leaveAfterRating = false;
        LeaveGame();
    }
}

void StatusPopupManager::OfferRatingAfterEvent()
{
    if (Alive(root)) root->BroadcastRefresh(ScriptRuntime::InternString(kRatingEvent));
    OfferRating();
}

void StatusPopupManager::CloseMessageAndOfferRating()
{
    PopupBase* message = messagePopup;
    messagePopup = nullptr;
    if (Alive(message)) UIManager::ClosePopup(message, ScriptRuntime::InternString(""));
    OfferRating();
}

// ---- ads, controls and focus -----------------------------------------------------

void StatusPopupManager::EnableAds()
{
    if (AppServices* services = AppServices::get_Instance()) services->CurrentGameMarked = false;
    if (!Alive(adController)) ScriptRuntime::ThrowNullReference();
    adController->adsEnabled = true;
}

void StatusPopupManager::HideControls()
{
    touchControlsSaved = false;
    SetTouchControls(false);
    UnregisterOnlineHandlers();
}

void StatusPopupManager::FocusPanelOf(VororEngine::Component* component)
{
    if (!Alive(component)) ScriptRuntime::ThrowNullReference();
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance())
        focus->SetActivePanel(component->get_gameObject());
}

void DefineStatusPopupManagerFlows(ScriptRuntime::ClassBuilder<StatusPopupManager>& c)
{
    using S = StatusPopupManager;
    c.Method<&S::get_SkipNextAdBreak>("get_SkipNextAdBreak")
        .Method<&S::set_SkipNextAdBreak>("set_SkipNextAdBreak", {"skip"})
        .Method<&S::BeginAdBreak>("BeginAdBreak")
        .Method<&S::ShouldSkipAdBreak>("ShouldSkipAdBreak")
        .Method<&S::ResumeFromAdBreak>("ResumeFromAdBreak")
        .Method<&S::RestoreView>("RestoreView")
        .Method<&S::OnAdBreakDone>("OnAdBreakDone", {"unit"})
        .Method<&S::SetOverlayVisible>("SetOverlayVisible", {"visible"})
        .Method<&S::HideOverlay>("HideOverlay")
        .Method<&S::OpenOptionsPopup>("OpenOptionsPopup")
        .Method<&S::OnOptionsOpened>("OnOptionsOpened", {"options"})
        .Method<&S::OnOptionsClosed>("OnOptionsClosed", {"result"})
        .Method<&S::OpenActionMenu>("OpenActionMenu")
        .Method<&S::OnActionMenuClosed>("OnActionMenuClosed", {"result"})
        .Method<&S::ShowLeaveDialog>("ShowLeaveDialog")
        .Method<&S::OnLeaveChosen>("OnLeaveChosen", {"result"})
        .Method<&S::OnStayChosen>("OnStayChosen", {"result"})
        .Method<&S::OnLinkStayChosen>("OnLinkStayChosen", {"result"})
        .Method<&S::OpenConfirmPopup>("OpenConfirmPopup")
        .Method<&S::OpenConfirmPopupAlt>("OpenConfirmPopupAlt")
        .Method<&S::OnConfirmed>("OnConfirmed", {"result"})
        .Method<&S::OnConfirmResult>("OnConfirmResult", {"result"})
        .Method<&S::OnConfirmDismissed>("OnConfirmDismissed", {"result"})
        .Method<&S::OnConfirmDismissedAlt>("OnConfirmDismissedAlt", {"result"})
        .Method<&S::LinkActionAndConfirm>("LinkActionAndConfirm")
        .Method<&S::LinkActionAndAnnounce>("LinkActionAndAnnounce")
        .Method<&S::LinkSecondAction>("LinkSecondAction")
        .Method<&S::AnnounceLeave>("AnnounceLeave")
        .Method<&S::OpenSecondPopup>("OpenSecondPopup")
        .Method<&S::GetScore>("GetScore")
        .Method<&S::ShareScreenshot>("ShareScreenshot")
        .Method<&S::ShareText>("ShareText")
        .Method<&S::OpenWebPages>("OpenWebPages")
        .Method<&S::CloseWebPages>("CloseWebPages")
        .Method<&S::OnWebPagesClosed>("OnWebPagesClosed")
        .Method<&S::OnWebNoticeClosed>("OnWebNoticeClosed", {"result"})
        .Method<&S::SetWebPageCloseVisible>("SetWebPageCloseVisible", {"visible"})
        .Method<&S::OnResultText>("OnResultText", {"text"})
        .Method<&S::OnResultMessageClosed>("OnResultMessageClosed", {"result"})
        .Method<&S::OfferRating>("OfferRating")
        .Method<&S::RateNow>("RateNow")
        .Method<&S::OfferRatingAfterEvent>("OfferRatingAfterEvent")
        .Method<&S::CloseMessageAndOfferRating>("CloseMessageAndOfferRating")
        .Method<&S::OnRatingAnswered>("OnRatingAnswered", {"result"})
        .Method<&S::OnRatingAccepted>("OnRatingAccepted", {"result"})
        .Method<&S::LeaveOfferingRating>("LeaveOfferingRating")
        .Method<&S::EnableAds>("EnableAds")
        .Method<&S::HideControls>("HideControls")
        .Method<&S::FocusPanelOf>("FocusPanelOf", {"component"});
}
} // namespace Kavrim
