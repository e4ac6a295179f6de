/*
 * Runs the in-game menu popup: a countdown, hints, a native ad reloaded at intervals, and buttons
 * that hand over through callbacks or open further popups. The engine calls InitCountdown first,
 * which finds the services the other methods use, then RefreshButtons on enabling, Prepare once at
 * the start and UpdateCountdown in each frame. The ad methods share nativeAdShown and adsAllowed,
 * and a coroutine drives the reloads. The closing flag blocks a second hand-over while one is
 * under way, and a delayed call to ClearClosing follows each.
 */
#include "scripts/app/framework/GameMenuPopup.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SaveSlotScreen.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/GameServicesManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;
using ScriptRuntime::String;

// The class constructor below assigns the same two values again, so a changed default has to be
// changed in both places.
bool AdPlacementFlags::s_First = true;
bool AdPlacementFlags::s_Second = false;

void AdPlacementFlags::ClassConstructor()
{
    s_First = true;
    s_Second = false;
}

namespace
{
// The ad loop uses the long wait as its reload interval while an ad is shown, and the short one to
// notice soon that an ad has appeared.
constexpr float kShownAdWaitSeconds = 10.0f;
constexpr float kHiddenAdWaitSeconds = 1.0f;
constexpr float kHintsRefreshSeconds = 0.2f;
constexpr float kShownRefreshSeconds = 0.3f;

// The clock counts milliseconds while the countdown works in ticks of 100 nanoseconds, so 1 ms
// becomes 10,000 ticks.
int64_t NowTicks() { return AppClockNowMillis() * ScriptRuntime::kTicksPerMillisecond; }

// Finds a component by its script class name and gives null for a missing object, an unknown class
// or a component that is no longer alive. Callers cast the result without a check, so the name
// they pass must belong to the type they cast to.
VororEngine::Component* ComponentOn(VororEngine::GameObject* go, const char* className)
{
    ScriptRuntime::Class* klass = AppClassNamed(className);
    if (!go || !klass) return nullptr;
    VororEngine::Component* c = go->GetComponent(VororEngine::TypeOf(klass));
    return Alive(c) ? c : nullptr;
}

// The countdown panel carries its text.
VororEngine::UI::Text* TextIn(VororEngine::GameObject* go) { return static_cast<VororEngine::UI::Text*>(ComponentOn(go, "VororEngine.UI.Text")); }

void Move(VororEngine::Transform* t, float dy)
{
    VororEngine::Vector3 p = t->get_localPosition();
    p.y += dy;
    t->set_localPosition(p);
}

// The hint overlay of the game scene when it is there and active.
ScriptRuntime::Object* ActiveHintOverlay()
{
    // The overlay is reached by name, so its class, its get_Instance and a Show with three
    // parameters are tested before use. The three match the arguments that Prepare and
    // OnFirstHintClosed pass. A null result makes both of them carry on without a hint.
    ScriptRuntime::Class* overlayClass = AppClassNamed("HintOverlay");
    if (!overlayClass || !ScriptRuntime::FindMethod(overlayClass, "get_Instance", 0)) return nullptr;
    ScriptRuntime::Object* overlay = CallStaticNamed<ScriptRuntime::Object*>("HintOverlay", "get_Instance");
    if (!HasMember(overlay, "Show", 3)) return nullptr;
    auto* go = static_cast<VororEngine::Component*>(overlay)->get_gameObject();
    return EngineCall::GameObject_get_activeInHierarchy(go) ? overlay : nullptr;
}

void CallIfPresent(ScriptRuntime::Object* target, const char* name)
{
    if (HasMember(target, name, 0)) CallNamed<void>(target, name);
}

// A coroutine that does not end by itself, since MoveNext returns true on each call. With no ad at
// 0 s it waits 1 s; if an ad is up by then it waits 10 s and asks for a reload at about 11 s.
struct NativeAdLoopRoutine : ScriptRuntime::IteratorObject
{
    GameMenuPopup* owner;
    bool waitedLong;

    bool MoveNext()
    {
        // waitedLong remembers which wait has just ended, and after a short one there is nothing
        // to reload. RefreshNativeAd tests nativeAdShown itself, so an ad hidden during the long
        // wait is not reloaded.
        if (state == 1 && waitedLong) owner->RefreshNativeAd();
        waitedLong = owner->nativeAdShown;
        current = VororEngine::NewWaitForSeconds(waitedLong ? kShownAdWaitSeconds : kHiddenAdWaitSeconds);
        state = 1;
        return true;
    }
};
// Set by DefineGameMenuPopup, which must have run before NativeAdLoop creates a routine.
ScriptRuntime::Class* s_NativeAdLoop = nullptr;
} // namespace

void GameMenuPopup::Constructor()
{
    PopupBase::Constructor();
    // Without this a new menu would refuse ads until SetAdsAllowed(true) was called.
    adsAllowed = true;
}

// The callbacks are optional, and an unset one is passed over. The opener receives the menu's game
// object, not the component.
void GameMenuPopup::Notify(ScriptRuntime::DelegateObject* callback)
{
    if (callback) ScriptRuntime::CallDelegate<void, VororEngine::GameObject*>(callback, get_gameObject());
}

// References that are already alive are kept. The others are sought on the services root object
// first, then the ad controller and popup host by a wider search. The analytics tracker has no
// second search here and may stay null, whereas a missing popup host raises.
void GameMenuPopup::InitCountdown()
{
    VororEngine::GameObject* services = SceneUtils::FindRootObject(ScriptRuntime::InternString(kServicesObjectName));
    if (!Alive(analytics)) analytics = ComponentOn(services, "AnalyticsTracker");
    if (!Alive(adController)) adController = static_cast<AdController*>(ComponentOn(services, "AdController"));
    if (!Alive(popupHost)) popupHost = static_cast<PopupHost*>(ComponentOn(services, "PopupHost"));
    if (!Alive(adController)) adController = Ads();
    if (!Alive(popupHost)) popupHost = static_cast<PopupHost*>(FindOfType("PopupHost"));
    emulator = FindEmulator();
    if (!popupHost) ScriptRuntime::ThrowNullReference();
    // The countdown runs in mode 3 alone. UpdateCountdown tests for the same number, so the two
    // must change together.
    if (popupHost->get_PlayMode() == 3)
    {
        if (countdownPanel) SetObjectShown(countdownPanel, true);
        OnlineClient* client = OnlineClient::get_Instance();
        // Without an online client the limit is 0, and UpdateCountdown then returns before it
        // writes a text.
        limitSeconds = client ? client->get_MatchTimeLimit() : 0;
        countdownStart = NowTicks();
        elapsedSeconds = 0;
        // Put together once here, so the per-frame update has just one argument to fill in, the
        // seconds left.
        countdownFormat = Text(ScriptRuntime::StringToUtf8(Localized(kCountdownKey)) + kCountdownLiteral);
    }
    else if (countdownPanel)
        SetObjectShown(countdownPanel, false);
}

void GameMenuPopup::UpdateCountdown()
{
    if (!Alive(popupHost) || popupHost->get_PlayMode() != 3) return;
    // Whole seconds, rounded down: with a limit of 90 and 12.7 s gone, elapsedSeconds is 12 and
    // the text gets 78.
    elapsedSeconds = (NowTicks() - countdownStart) / ScriptRuntime::kTicksPerSecond;
    // Writing stops at the limit and the panel keeps its last text. With a limit of 90 the final
    // number written is 1, at 89 elapsed seconds, and 0 is not shown.
    if (elapsedSeconds >= limitSeconds) return;
    VororEngine::UI::Text* text = TextIn(countdownPanel);
    if (!text) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    ScriptRuntime::ArraySetRef(args, 0, Text(std::to_string(limitSeconds - elapsedSeconds)));
    text->set_text(VororEngine::VororString::Format(countdownFormat, args));
}

void GameMenuPopup::Prepare()
{
    CallIfPresent(analytics, "StartScreenRecord");
    // Asked once for the loop: if ads are held at this moment, it is not started here.
    // ShowNativeAdIfReady asks again before it shows an ad.
    if (!AdsHeld()) StartCoroutine(NativeAdLoop());
    buttonGrid = SceneUtils::FindChild(get_gameObject(), ScriptRuntime::InternString(kButtonGridName));
    // On a low display both sides of a cell are scaled by the same factor, so the buttons keep
    // their proportions. The drop is passed negated because a positive value raises the grid.
    if (Alive(buttonGrid) && VororEngine::Screen::get_currentResolution().get_height() < kCompactHeight)
    {
        if (auto* grid = static_cast<VororEngine::UI::GridLayoutGroup*>(ComponentOn(buttonGrid, "VororEngine.UI.GridLayoutGroup")))
        {
            VororEngine::Vector2 cell = grid->get_cellSize();
            grid->set_cellSize(VororEngine::Vector2{cell.x * kCompactCellScale, cell.y * kCompactCellScale});
        }
        // The labels fill their buttons and stay in the middle of the smaller
        // cells by themselves: raised as well, they would sit at the top.
        Move(reinterpret_cast<VororEngine::Transform*>(EngineCall::GameObject_get_transform(buttonGrid)), -kCompactGridDrop);
    }
    // The hints form a chain that ends in OnHintsDone. With an overlay the next step waits for its
    // callback; without one the chain is cut short and its end runs at once.
    if (ScriptRuntime::Object* overlay = ActiveHintOverlay())
        CallNamed<void, int32_t, VororEngine::Object*, ScriptRuntime::DelegateObject*>(overlay, "Show", kFirstHint, firstHintTarget,
                                                                                        Bind(kPlainCallback, this, "OnFirstHintClosed", 0));
    else
        OnHintsDone();
}

// The second hint needs an active overlay and a target that is alive and switched on. If one of
// these is missing the method goes straight to OnHintsDone, so the focus is still set.
void GameMenuPopup::OnFirstHintClosed()
{
    ScriptRuntime::Object* overlay = ActiveHintOverlay();
    if (overlay && Alive(secondHintTarget) && EngineCall::GameObject_get_activeSelf(secondHintTarget))
        CallNamed<void, int32_t, VororEngine::Object*, ScriptRuntime::DelegateObject*>(overlay, "Show", kSecondHint, secondHintTarget,
                                                                                        Bind(kPlainCallback, this, "OnHintsDone", 0));
    else
        OnHintsDone();
}

void GameMenuPopup::OnHintsDone()
{
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance()) focus->SetActivePanel(get_gameObject());
    Log("game menu: hints done");
    // RefreshButtons may have scheduled the same method 0.3 s after enabling. Cancelling first
    // leaves a single pending call, now 0.2 s from this point.
    CancelInvoke(ScriptRuntime::InternString(kDelayedRefreshMethod));
    Invoke(ScriptRuntime::InternString(kDelayedRefreshMethod), kHintsRefreshSeconds);
}

void GameMenuPopup::RefreshNativeAd()
{
    if (!nativeAdShown || !Alive(adController)) return;
    // The handler goes in before the reload starts, so that a quick answer finds it in place.
    adController->set_onReloaded(Bind(kTextCallback, this, "OnNativeAdReloaded", 1));
    adController->ReloadAd(AdController::get_NativeSlot());
}

void GameMenuPopup::OnNativeAdReloaded(String*)
{
    // The handler serves one answer. Taking it off keeps a reload requested elsewhere from
    // reaching this menu; RefreshNativeAd sets it again when needed.
    if (Alive(adController)) adController->set_onReloaded(nullptr);
    ShowNativeAdIfReady();
}

void GameMenuPopup::ShowNativeAdIfReady()
{
    // If one of these conditions fails, the method leaves nativeAdShown as it was. After a reload
    // that was asked for while an ad was up, the flag therefore stays true and the loop tries
    // again after the long wait.
    if (!Online() || !Alive(adController) || !adController->IsNativeAdLoaded(AdController::get_NativeSlot()) || AdsHeld() || !adsAllowed) return;
    nativeAdShown = true;
    adController->ShowAd(AdController::get_NativeSlot(), true);
}

void GameMenuPopup::HideNativeAd()
{
    // Cleared even when no controller is left, so that the loop returns to its short waits and
    // stops asking for reloads.
    nativeAdShown = false;
    if (Alive(adController)) adController->ShowAd(AdController::get_NativeSlot(), false);
}

// Refusing ads hides the current one but leaves nativeAdShown alone. That lets a later call with
// true pass the test in RefreshNativeAd and bring the ad back through a reload; clearing the flag
// here would prevent it. While ads are refused the loop may go on reloading, but
// ShowNativeAdIfReady does not show the result.
void GameMenuPopup::SetAdsAllowed(bool allowed)
{
    adsAllowed = allowed;
    if (allowed)
        RefreshNativeAd();
    else if (Alive(adController))
        adController->ShowAd(AdController::get_NativeSlot(), false);
}

// Runs on each enabling, the first time before Prepare. The delayed call is scheduled anew each
// time because OnHidden cancels it.
void GameMenuPopup::RefreshButtons()
{
    Invoke(ScriptRuntime::InternString(kDelayedRefreshMethod), kShownRefreshSeconds);
    // A missing emulator counts as single play, so the two objects are hidden just when a live
    // emulator is in link mode.
    const bool single = !Alive(emulator) || !emulator->IsLinkMode();
    if (singlePlayObject) SetObjectShown(singlePlayObject, single);
    if (singlePlayObject2) SetObjectShown(singlePlayObject2, single);
    if (secondHintTarget) SetObjectShown(secondHintTarget, false);
}

// Undoes what an enabled menu has pending. The handler is removed before the ad is hidden, so a
// reload that finishes later does not show the ad again through this menu.
void GameMenuPopup::OnHidden()
{
    if (Alive(adController)) adController->set_onReloaded(nullptr);
    CancelInvoke(ScriptRuntime::InternString(kDelayedRefreshMethod));
    HideNativeAd();
}

void GameMenuPopup::OnDestroyed()
{
    // Looks for the tracker once more in order to end the recording that Prepare began. If the
    // services object has gone as well, as can happen while a scene is torn down, the method
    // leaves at once.
    if (!Alive(analytics))
    {
        VororEngine::GameObject* services = SceneUtils::FindRootObject(ScriptRuntime::InternString(kServicesObjectName));
        if (!Alive(services)) return;
        analytics = ComponentOn(services, "AnalyticsTracker");
    }
    CallIfPresent(analytics, "EndScreenRecord");
    if (nativeAdShown) HideNativeAd();
}

void GameMenuPopup::Show(String* options)
{
    PopupBase::Show(options);
    if (!Alive(popupHost)) return;
    const int32_t score = GameScreenScore(popupHost);
    GameServicesManager* services = GameServicesManager::get_Instance();
    // The tests run from left to right, so the best score is read only after sign-in is confirmed.
    // An equal score is not sent: with a best of 500, a score of 500 is skipped and 501 is
    // reported.
    if (score > 0 && services && GameServicesManager::IsAuthenticated() && GameServicesManager::GetBestScore() < score)
        services->ReportScore(score, Bind(kFlagCallback, this, "OnScoreReported", 1));
}

// The game screen is preferred as the runner because this menu may be inactive or gone before the
// delay ends; the menu itself is the fallback. Until then closing stays true and turns away
// OpenSaveSlots and CloseWith.
void GameMenuPopup::ClearClosingLater()
{
    ScriptRuntime::Object* screen = Alive(popupHost) ? popupHost->get_GameScreen() : nullptr;
    auto* runner = Alive(screen) ? static_cast<VororEngine::ScriptBehaviour*>(screen) : static_cast<VororEngine::ScriptBehaviour*>(this);
    UIManager::RunAfterDelay(runner, Bind(kPlainCallback, this, "ClearClosing", 0), kMenuHandOverSeconds);
}

// May take more than one pass. While a slot is busy it starts a sync and returns with closing
// still false, which lets OnSlotSyncDone call it again. That pass tests the slots afresh and, once
// none is busy, hands over through onSaveSlots.
void GameMenuPopup::OpenSaveSlots()
{
    if (closing) return;
    AppManager* manager = Manager();
    if (manager->IsAnySlotBusy())
    {
        // The global is emptied before its toast is closed, so it no longer refers to a notice on
        // its way out. syncNotice is closed as well, since an earlier press may have left one
        // open.
        ToastPopup* pending = static_cast<ToastPopup*>(g_PendingNotice);
        g_PendingNotice = nullptr;
        CloseToast(pending);
        CloseToast(syncNotice);
        manager->BeginOperation(Bind(kPlainCallback, this, "OnSlotSyncDone", 0), Bind(kIntCallback, this, "OnSlotSyncFailed", 1), kSlotSyncSeconds);
        syncNotice = ShowWaitingToast(popupHost, kWaitingKey);
        return;
    }
    closing = true;
    Notify(onSaveSlots);
    ClearClosingLater();
}

void GameMenuPopup::OnSlotSyncDone()
{
    Log("game menu: slots reconciled");
    // The old notice goes first, because OpenSaveSlots puts up a new one if a slot is busy again.
    CloseToast(syncNotice);
    OpenSaveSlots();
}

void GameMenuPopup::OnSlotSyncFailed(int32_t reason)
{
    Log("game menu: slot reconciliation failed " + std::to_string(reason));
    CloseToast(syncNotice);
    if (!popupHost) ScriptRuntime::ThrowNullReference();
    // The reason affects just the title and the message. The buttons and their callbacks are the
    // same for a timeout and for other failures.
    const bool timedOut = reason == kSlotSyncTimedOut;
    popupHost->ShowDialog(ScriptRuntime::NewString(""), Localized(timedOut ? kSyncTimeoutTitleKey : kSyncFailedTitleKey),
                          Localized(timedOut ? kSyncTimeoutKey : kSyncFailedKey), Localized(kSyncRetryKey), Localized(kSyncCloseKey),
                          Bind(kTextCallback, this, "OnSyncRetry", 1), Bind(kTextCallback, this, "OnSyncDismissed", 1), true, true, nullptr);
}

// Both ways of closing come through here and differ in whether onClosed is told. The ad is hidden
// even if a hand-over is already under way. closing is set before Popups::Close, so a call that
// comes back in from there stops at the test.
void GameMenuPopup::CloseWith(const char* literal, bool notify)
{
    if (nativeAdShown) HideNativeAd();
    if (closing) return;
    closing = true;
    Popups::Close(this, ScriptRuntime::InternString(literal));
    if (notify) Notify(onClosed);
    ClearClosingLater();
}

void GameMenuPopup::CloseAndNotify() { CloseWith(kMenuCloseLiteral, true); }
void GameMenuPopup::CloseQuietly() { CloseWith(kMenuCloseLiteral, false); }

// Tells the opener first and closes afterwards. This path does not go through CloseWith, so it
// neither tests nor sets closing and does not call onClosed.
void GameMenuPopup::OnConfirm()
{
    if (onConfirm) ScriptRuntime::CallDelegate<void, String*>(onConfirm, ScriptRuntime::InternString(kMenuConfirmLiteral));
    Popups::Close(this, ScriptRuntime::InternString(kSilentMarker));
}

void GameMenuPopup::OnOnlineButton()
{
    if (Online())
        Notify(onOnline);
    else
    {
        ReachabilityMonitor* monitor = ReachabilityMonitor::get_Instance();
        if (!monitor || !popupHost) ScriptRuntime::ThrowNullReference();
        // Set before the dialog appears, because the dialog's first callback runs Recheck on the
        // monitor and not on this menu. The monitor therefore has to hold the way back to
        // RetryOnline by then.
        monitor->retryCallback = Bind(kFlagCallback, this, "RetryOnline", 1);
        popupHost->ShowConnectionDialog(Bind(kPlainCallback, monitor, "Recheck", 0), nullptr, ScriptRuntime::InternString(kOnlineReason), true);
    }
    PlayInterfaceSound(kSoundOpened);
}

void GameMenuPopup::OnSecondAction() { Notify(onSecondAction); }

void GameMenuPopup::OnOpenOnlinePopup()
{
    if (!popupHost) ScriptRuntime::ThrowNullReference();
    // The connection is tested before the popup is created. Offline, the dialog is given
    // RetryOnlinePopup as its callback and no popup is made in this call.
    if (Online())
    {
        PopupSpawner* factory = popupHost->GetFactory();
        if (!factory) ScriptRuntime::ThrowNullReference();
        factory->CreateFrom(onlinePopupPrefab, ScriptRuntime::NewString(kModeSelectOnline)); // the in-game entry is online play
    }
    else
        popupHost->ShowOfflineDialog(ScriptRuntime::NewString(""), Bind(kPlainCallback, this, "RetryOnlinePopup", 0), nullptr, true);
}

void GameMenuPopup::OnSlotsButton()
{
    // Unlike OpenSaveSlots, this path does not wait for busy slots: it clears the busy state and
    // then creates the screen itself.
    Manager()->ClearSlotBusy(false);
    if (!popupHost) ScriptRuntime::ThrowNullReference();
    PopupSpawner* factory = popupHost->GetFactory();
    if (!factory) ScriptRuntime::ThrowNullReference();
    PopupBase* popup = factory->CreateFrom(slotsPopupPrefab, ScriptRuntime::InternString(kSlotSaveMode));
    // The cast raises for a popup of another class but lets null through, hence the separate test.
    // slotsPopupPrefab must therefore carry a SaveSlotScreen.
    auto* screen = static_cast<SaveSlotScreen*>(ScriptRuntime::CastClass(popup, AppClassNamed("SaveSlotScreen")));
    if (!screen) ScriptRuntime::ThrowNullReference();
    screen->set_CloseWithChain(false);
}

ScriptRuntime::Object* GameMenuPopup::NativeAdLoop()
{
    auto* loop = static_cast<NativeAdLoopRoutine*>(ScriptRuntime::NewObject(s_NativeAdLoop));
    // Must be set before the coroutine is started, since MoveNext reads the owner on its first
    // call.
    loop->owner = this;
    return loop;
}

void DefineGameMenuPopup(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<AdPlacementFlags>(kAppNamespace, "AdPlacementFlags")
        .StaticField("s_First", &AdPlacementFlags::s_First)
        .StaticField("s_Second", &AdPlacementFlags::s_Second)
        .ClassConstructor(&AdPlacementFlags::ClassConstructor);
    const char* objectCallback = "GameMenuPopup/GameObjectCallback";
    using G = GameMenuPopup;
    // The class is built in two stages. It must exist before the callback types can be nested in
    // it, and the fields below name one of those types, so the chain stops here and ClassBuilder
    // resumes it.
    ScriptRuntime::Class* menu = m.DefineClass<G>(kAppNamespace, "GameMenuPopup")
                                     .Parent<PopupBase>()
                                     .Field("analytics", &G::analytics, kFieldPrivate)
                                     .Field("adController", &G::adController, "AdController", kFieldPrivate)
                                     .Field("popupHost", &G::popupHost, "PopupHost", kFieldPrivate)
                                     .Field("emulator", &G::emulator, "EmuDriver", kFieldPrivate)
                                     .Get();
    for (const char* name : {"GameObjectCallback", "SaveSlotsCallback", "ClosedCallback", "OnlineCallback", "SecondActionCallback"})
        m.DefineClass<ScriptRuntime::DelegateObject>("", name).NestedIn(menu).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    // The engine finds Awake, Start, Update and the other messages by the names given here, which
    // differ from the C++ ones: InitCountdown is Awake and Prepare is Start. Names passed to Bind
    // and Invoke must match this list too, so renaming a method means searching for its string.
    ScriptRuntime::ClassBuilder<G>(m, menu)
        .Field("onConfirm", &G::onConfirm, kTextCallback)
        .Field("onSaveSlots", &G::onSaveSlots, objectCallback)
        .Field("onClosed", &G::onClosed, objectCallback)
        .Field("onOnline", &G::onOnline, objectCallback)
        .Field("onSecondAction", &G::onSecondAction, objectCallback)
        .Field("slotsPopupPrefab", &G::slotsPopupPrefab, "VororEngine.Component")
        .Field("onlinePopupPrefab", &G::onlinePopupPrefab, "VororEngine.Component")
        .Field("nativeAdShown", &G::nativeAdShown, kFieldPrivate)
        .Field("buttonGrid", &G::buttonGrid, kFieldPrivate)
        .Field("adsAllowed", &G::adsAllowed)
        .Field("singlePlayObject", &G::singlePlayObject)
        .Field("singlePlayObject2", &G::singlePlayObject2)
        .Field("firstHintTarget", &G::firstHintTarget, "VororEngine.Object")
        .Field("secondHintTarget", &G::secondHintTarget)
        .Field("countdownPanel", &G::countdownPanel)
        .Field("elapsedSeconds", &G::elapsedSeconds, kFieldPrivate)
        .Field("limitSeconds", &G::limitSeconds, kFieldPrivate)
        .Field("countdownStart", &G::countdownStart, kFieldPrivate)
        .Field("countdownFormat", &G::countdownFormat, kFieldPrivate)
        .Field("syncNotice", &G::syncNotice, "ToastPopup", kFieldPrivate)
        .Field("closing", &G::closing, kFieldPrivate)
        .Method<&G::Constructor>(".ctor")
        .Method<&G::InitCountdown>("Awake")
        .Method<&G::Prepare>("Start")
        .Method<&G::UpdateCountdown>("Update")
        .Method<&G::RefreshButtons>("OnEnable")
        .Method<&G::OnHidden>("OnDisable")
        .Method<&G::OnDestroyed>("OnDestroy")
        .Method<&G::Show>("Show", {"options"})
        .Override()
        .Method<&G::SetAdsAllowed>("SetAdsAllowed", {"allowed"})
        .Method<&G::RefreshNativeAd>("RefreshNativeAd")
        .Method<&G::OnNativeAdReloaded>("OnNativeAdReloaded", {"text"})
        .Method<&G::ShowNativeAdIfReady>("ShowNativeAdIfReady")
        .Method<&G::HideNativeAd>("HideNativeAd")
        .Method<&G::DelayedRefresh>(kDelayedRefreshMethod)
        .Method<&G::OnFirstHintClosed>("OnFirstHintClosed")
        .Method<&G::OnHintsDone>("OnHintsDone")
        .Method<&G::OnConfirm>("OnConfirm")
        .Method<&G::OpenSaveSlots>("OpenSaveSlots")
        .Method<&G::OnSaveSlotsButton>("OnSaveSlotsButton")
        .Method<&G::CloseAndNotify>("CloseAndNotify")
        .Method<&G::CloseQuietly>("CloseQuietly")
        .Method<&G::OnOnlineButton>("OnOnlineButton")
        .Method<&G::OnSecondAction>("OnSecondAction")
        .Method<&G::OnOpenOnlinePopup>("OnOpenOnlinePopup")
        .Method<&G::OnSlotsButton>("OnSlotsButton")
        .Method<&G::OnSlotSyncDone>("OnSlotSyncDone")
        .Method<&G::OnSlotSyncFailed>("OnSlotSyncFailed", {"reason"})
        .Method<&G::OnSyncRetry>("OnSyncRetry", {"text"})
        .Method<&G::OnSyncDismissed>("OnSyncDismissed", {"text"})
        .Method<&G::OnScoreReported>("OnScoreReported", {"ok"})
        .Method<&G::RetryOnline>("RetryOnline", {"online"})
        .Method<&G::RetryOnlinePopup>("RetryOnlinePopup")
        .Method<&G::ClearClosing>("ClearClosing")
        .Method<&G::LogValue>("LogValue", {"value"})
        .Method<&G::NativeAdLoop>("NativeAdLoop");
    VororEngine::DeclareEnumeratorMethod(menu, "NativeAdLoop");
    // Comes last because it is nested in the finished menu class. Keeping the result in
    // s_NativeAdLoop is what lets NativeAdLoop create the routine.
    s_NativeAdLoop = m.DefineClass<NativeAdLoopRoutine>("", "NativeAdLoopRoutine")
                         .NestedIn(menu)
                         .Parent<ScriptRuntime::IteratorObject>()
                         .Field("owner", &NativeAdLoopRoutine::owner, "GameMenuPopup")
                         .Field("waitedLong", &NativeAdLoopRoutine::waitedLong)
                         .Method<&NativeAdLoopRoutine::MoveNext>("MoveNext")
                         .Override()
                         .Get();
}
} // namespace Kavrim
