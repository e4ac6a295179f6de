/*
 * Turns requests from menus and named events from the ad layer into a small set of flags, listener
 * calls and popup changes. Init must run first: it creates the bridge, names the object that
 * receives events and sets the flag that IsActive tests. Setup then asks for the main
 * interstitial, OnInterstitialLoaded marks it ready, ShowInterstitial uses it up, and its
 * dismissal closes the popup, tells the listener and asks for the next one. Interstitial handlers
 * tell the launch ad from the main one by comparing the event's text with the configured units.
 * Interstitial and rewarded flows share one popup, and each has a timer started and cancelled by
 * method name.
 */
#include "scripts/app/services/AdController.h"

#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ServiceLayer/AdMediation.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Type name of a delegate that takes one string. Reaction builds its callbacks with it, and
// DefineAdController gives it as the type of the listener fields, so both sides must agree on it.
constexpr const char* kTextListener = "System.Action`1[System.String]";
// Ad kinds the tracker hears: the rewarded video and the main interstitial.
constexpr int32_t kRewardedKind = 0;
constexpr int32_t kInterstitialKind = 1;

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// Drops empty entries, so positions in the result can differ from those in the list: {"a", "",
// "b"} gives {"a", "b"}, and index 1 is then "b".
std::vector<std::string> Units(ScriptRuntime::Array* list)
{
    std::vector<std::string> units;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(list); ++i)
        if (std::string unit = Utf8(ScriptRuntime::ArrayAt<String*>(list, i)); !unit.empty()) units.push_back(unit);
    return units;
}

// Runs AppConfig's class constructor; the code here calls it ahead of its reads of AppConfig, so
// they don't meet statics that are not set up yet.
void EnsureConfig() { ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig")); }

// A device list the configuration does not hold reads as empty.
std::vector<std::string> DeviceUnits(ScriptRuntime::Array* (*list)())
{
    // Stands outside the try block: a throw from the class constructor reaches the caller, while
    // one from reading the list turns into an empty result.
    EnsureConfig();
    try
    {
        return Units(list());
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        return {};
    }
}

std::vector<std::string> BannerUnits() { return DeviceUnits(&AppConfig::GetDeviceList1); }

// First non-empty entry of the second device list, or an empty string when there is none. It is
// read again on each call, so event handlers compare against the configuration as it stands at
// that moment.
std::string MainUnit()
{
    const std::vector<std::string> units = DeviceUnits(&AppConfig::GetDeviceList2);
    return units.empty() ? std::string() : units[0];
}

// Unlike the device lists, this read has no catch: a throw from AppConfig passes through to
// whichever event handler or request called it.
std::string LaunchUnit()
{
    EnsureConfig();
    return Utf8(AppConfig::GetSecondaryAdUnit());
}

// A slot that nobody has set is null and is skipped. Callers here update their flags before
// telling a listener, because the listener may call straight back into the controller.
void Tell(DelegateObject* listener, String* text)
{
    if (listener) ScriptRuntime::CallDelegate<void>(listener, text);
}

// Finds the tracker's method by name and argument count, so a tracker that is gone or lacks the
// method is passed over silently. The lookup does not compare argument types; callers must pass
// exactly the types the method takes.
template <class... A> void Report(ScriptRuntime::Object* tracker, const char* name, A... args)
{
    if (Alive(tracker) && ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(tracker), name, int(sizeof...(A))))
        CallNamed<void>(tracker, name, args...);
}

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }

ToastPopup* PopupOf(AdController* c) { return c->WaitPopup(); }

// Title and message share one text component, split by a line break. The popup itself must not be
// null; a popup whose text component is gone keeps going without a text.
void SetPopupTexts(ToastPopup* popup, const char* titleKey, const char* messageKey)
{
    if (Alive(reinterpret_cast<ScriptRuntime::Object*>(popup->messageText)))
        CallNamed<void>(reinterpret_cast<ScriptRuntime::Object*>(popup->messageText), "set_text",
                        Text(Utf8(Localized(titleKey)) + "\n" + Utf8(Localized(messageKey))));
}

// The waiting popup, made hidden when there is none.
void MakeWaitPopup(AdController* c)
{
    // A live popup is kept and reused, so repeated requests don't stack toasts. Without a live
    // host nothing is made, and callers must still check PopupOf afterwards.
    if (PopupOf(c) || !Alive(c->popupHost)) return;
    ToastPopup* toast = static_cast<PopupHost*>(c->popupHost)->ShowToast(ScriptRuntime::NewString(""), Localized(kAdLoadingKey), nullptr);
    c->waitPopup = reinterpret_cast<ScriptRuntime::Object*>(toast);
    if (toast) EngineCall::GameObject_SetActive(toast->get_gameObject(), false);
}

// MakeWaitPopup leaves the object inactive, so it is activated before Show runs on it. The popup
// must not be null.
void ShowPopup(ToastPopup* popup)
{
    EngineCall::GameObject_SetActive(popup->get_gameObject(), true);
    popup->Show(ScriptRuntime::NewString(""));
}

// Does nothing when no popup is alive. The waitPopup field is not cleared here; WaitPopup reads it
// as null once the object is destroyed.
void ClosePopup(AdController* c)
{
    if (ToastPopup* popup = PopupOf(c)) popup->Close(ScriptRuntime::NewString(""));
}

// Binds one of the controller's own one-string methods by name. The names passed in are registered
// in DefineAdController, and the two must be renamed together.
DelegateObject* Reaction(AdController* c, const char* method) { return BoundCallback(kTextListener, c, method, 1); }

// Reaches the music through the popup host's objectRef and calls it by name; if the host, the
// object or the method is absent, the volume stays as it is. The main interstitial sets 0 when
// shown and 1 when dismissed.
void SetMusicVolume(AdController* c, float volume)
{
    if (!Alive(c->popupHost)) return;
    ScriptRuntime::Object* hub = static_cast<PopupHost*>(c->popupHost)->objectRef;
    if (Alive(hub) && ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(hub), "SetMusicVolume", 1)) CallNamed<void>(hub, "SetMusicVolume", volume);
}

// "a|b|c" split into its parts.
std::vector<std::string> Parts(String* text) { return SplitText(Utf8(text), '|'); }
} // namespace

// These four hold zero and false until ClassConstructor runs, which makes the slots 0 and 1 and
// turns the rectangle's cache on. Code that reads them natively has to be sure that it has run.
int32_t AdController::PrimarySlot = 0;
int32_t AdController::SecondarySlot = 0;
bool AdController::s_CacheRectangle = false;
bool AdController::s_CacheBanner = false;

void AdController::ClassConstructor()
{
    PrimarySlot = 0;
    SecondarySlot = 1;
    s_CacheRectangle = true;
    s_CacheBanner = false;
}

// Ads start out enabled, yet IsActive stays false until Init also sets initialised, so most calls
// on the controller do nothing before then.
void AdController::Constructor()
{
    adsEnabled = true;
    skipNextAdBreak = true;
}

// ---- AdsBridge --------------------------------------------------------------

void AdsBridge::Init(String*)
{
    // The constructor sets this to true, so a bridge that has not been through Init sends its
    // calls to the native-ad functions. From here on they go to the banner functions.
    useNativeAds = false;
    // The cache switches passed to BannerAdInit below are set by this constructor; before it has
    // run, both would read false.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AdController"));
    const std::vector<std::string> units = BannerUnits();
    // A short list makes what it holds.
    if (units.size() < 2 && !shortListLogged)
    {
        shortListLogged = true;
        Log("ads: " + std::to_string(units.size()) + " banner units for two banners");
    }
    // Position decides the slot: the first unit becomes slot 0, the second slot 1. With a single
    // unit just slot 0 is made, and with none neither is.
    if (units.size() > 0) BannerAdInit(units[0].c_str(), 0, AdController::s_CacheBanner);
    if (units.size() > 1) BannerAdInit(units[1].c_str(), 1, AdController::s_CacheRectangle);
}

// Keywords have an effect in native-ad mode alone; in banner mode they are dropped.
void AdsBridge::SetKeywords(String* keywords)
{
    if (useNativeAds) NativeAdSetKeywords(Utf8(keywords).c_str());
}

void AdsBridge::ReloadAd(int32_t slot)
{
    if (useNativeAds)
        NativeAdLoad(slot);
    else
        BannerAdReload(slot);
}

// The rectangle's cache, whatever the slot.
void AdsBridge::ReloadCache(int32_t) { BannerAdReloadCache(1); }

// Native slots take visibility as an argument, while banners have separate calls to show and to
// hide.
void AdsBridge::ShowAd(int32_t slot, bool visible)
{
    if (useNativeAds)
        NativeAdShow(slot, visible);
    else if (visible)
        BannerAdShow(slot);
    else
        BannerAdHide(slot);
}

// In banner mode the answer is true for any slot, without asking whether a banner has loaded.
bool AdsBridge::IsNativeAdLoaded(int32_t slot) { return useNativeAds ? NativeAdIsLoaded(slot) : true; }

void AdsBridge::SlotHook(int32_t slot)
{
    if (useNativeAds) NativeAdSlotHook(slot);
}

// ---- AdController -----------------------------------------------------------

ToastPopup* AdController::WaitPopup() { return Alive(waitPopup) ? static_cast<ToastPopup*>(waitPopup) : nullptr; }

bool AdController::IsNativeAdLoaded(int32_t slot) { return IsActive() && Alive(bridge) && bridge->IsNativeAdLoaded(slot); }

// Can run again: a live bridge is kept, while the receiver, plugins and rewarded network are set
// up anew. The receiver is named before any plugin is loaded, so that early events have somewhere
// to go.
void AdController::Init()
{
    if (!Alive(bridge))
    {
        bridge = static_cast<AdsBridge*>(ScriptRuntime::As(get_gameObject()->AddComponent(VororEngine::TypeOf(AppClassNamed("AdsBridge"))),
                                                           AppClassNamed("AdsBridge")));
        // The bridge ignores this text; the call matters for what AdsBridge::Init does with the
        // banner units.
        InitBridge(ScriptRuntime::NewString(kAdBridgeInitText));
    }
    // Events come back to this object by name.
    admediation::SetReceiver(Utf8(EngineCall::Object_get_name(get_gameObject())));
    admediation::LoadPlugins(BannerUnits());
    LoadInterstitialUnits();
    // The app id and token are read directly from AppConfig, not through the unit helpers that do
    // this themselves.
    EnsureConfig();
    admediation::RewardedStart(Utf8(AppConfig::GetNetworkAppId()), Utf8(AppConfig::GetNetworkToken()));
    // Opens the IsActive gate, so it comes after the bridge and the ad layer are set up.
    initialised = true;
    Report(tracker, "ReportOnce23");
}

void AdController::LoadInterstitialUnits()
{
    // Holds exactly two entries, main then launch, and either may be empty when not configured.
    // That is why the log line can index both without a check.
    const std::vector<std::string> units = {MainUnit(), LaunchUnit()};
    Log("ads: interstitial units " + units[0] + ", " + units[1]);
    admediation::LoadPlugins(units);
}

// Init comes first because the three calls after it return early while the controller is inactive.
// The last one asks for the main interstitial ahead of need, with no popup and no timer.
void AdController::StartAds()
{
    Init();
    ReloadAd(PrimarySlot);
    if (s_CacheRectangle) ReloadCache(1);
    Setup(false, false);
}

void AdController::InitBridge(String* text)
{
    if (Alive(bridge)) bridge->Init(text);
}

void AdController::SetKeywords(String* keywords)
{
    if (Alive(bridge)) bridge->SetKeywords(keywords);
}

void AdController::ReloadAd(int32_t slot)
{
    if (!IsActive() || !Alive(bridge)) return;
    bridge->ReloadAd(slot);
    // Tells the listener that a reload was asked for, not that an ad arrived; the text is the slot
    // number, such as "0".
    Tell(onReloaded, Text(std::to_string(slot)));
}

// IsReady includes IsActive, so the show below cannot be turned away. Clearing the pending flag
// lets the next Setup ask for a new ad.
void AdController::RequestPluginAd()
{
    if (!IsReady()) return;
    ShowInterstitial();
    requestPending = false;
}

void AdController::ReloadCache(int32_t slot)
{
    if (IsActive() && Alive(bridge)) bridge->ReloadCache(slot);
}

void AdController::ShowAd(int32_t slot, bool visible)
{
    if (IsActive() && Alive(bridge)) bridge->ShowAd(slot, visible);
}

// Removes the banner of the first unit, the one in slot 0; the rectangle in slot 1 is left alone.
void AdController::DestroyBanner()
{
    const std::vector<std::string> units = BannerUnits();
    if (IsActive() && !units.empty()) admediation::DestroyBanner(units[0]);
}

// Returns false just when the controller is inactive. True does not promise an ad: it is also the
// answer when no unit is configured or an earlier request is still pending.
bool AdController::Setup(bool withPopup, bool withTimeout)
{
    Log(std::string("ads: setup pending=") + (requestPending ? "1" : "0") + " popup=" + (withPopup ? "1" : "0") + " timeout=" + (withTimeout ? "1" : "0"));
    if (!IsActive()) return false;
    // Keeps the main interstitial to one outstanding request. The flag is cleared when the ad
    // loads, fails or is shown through RequestPluginAd, and a later Setup may then ask again.
    if (!requestPending)
    {
        const std::string unit = MainUnit();
        if (unit.empty())
        {
            // No unit configured: nothing to ask for, said once.
            if (!missingUnitLogged) Log("ads: no interstitial unit");
            missingUnitLogged = true;
        }
        else
        {
            admediation::RequestInterstitial(unit, "");
            requestPending = true;
        }
    }
    if (withPopup)
    {
        // Replaces whatever load listener was set instead of adding to it. When the ad loads, the
        // reaction closes the popup; ShowInterstitial and the timeout clear the slot again.
        onInterstitialLoaded = Reaction(this, "OnLoadedForPopup");
        MakeWaitPopup(this);
    }
    if (withTimeout)
    {
        // The timer calls the method by its registered name, and MainUnitFailed cancels it by the
        // same constant. The time stored next serves just the timeout's log line.
        Invoke(ScriptRuntime::NewString(kInterstitialTimeoutName), kInterstitialTimeoutSeconds);
        requestTime = EngineCall::Time_get_time();
    }
    return true;
}

// Chooses between two waits. With a live popup, the load is treated as failed; without one, a show
// that was asked for but not yet confirmed by OnInterstitialShown brings up the error popup.
void AdController::InterstitialTimeout()
{
    Log("ads: timeout after " + std::to_string(EngineCall::Time_get_time() - requestTime) + " s");
    if (PopupOf(this))
    {
        // Dropped first, so that an ad loading late does not run OnLoadedForPopup and close the
        // popup that now shows the error.
        onInterstitialLoaded = nullptr;
        // Takes the same path as a failure event; for a unit "u1" the listeners hear "timeout u1".
        MainUnitFailed(Text(kAdTimeoutPrefix + MainUnit()));
    }
    else if (IsActive() && interstitialShowing)
    {
        requestPending = false;
        ShowAdErrorPopup(Reaction(this, "OnErrorPopupClosed"));
    }
}

// Tests that ads are active but not that one is ready; RequestPluginAd makes that check.
// interstitialShowing then stays true until the shown, failed or dismissed event, which is how the
// timeout recognises a show that never came up.
void AdController::ShowInterstitial()
{
    if (!IsActive()) return;
    admediation::ShowInterstitial(MainUnit());
    Log(std::string("ads: show, was showing ") + (interstitialShowing ? "1" : "0"));
    interstitialReady = false;
    interstitialShowing = true;
    onInterstitialLoaded = nullptr;
}

// Goes straight to the ad layer, with no IsActive test and no pending flag, so each call issues a
// request.
void AdController::RequestLaunchInterstitial()
{
    Log("ads: launch request");
    admediation::RequestInterstitial(LaunchUnit(), "");
}

void AdController::ShowLaunchInterstitial(String*)
{
    Log("ads: launch show");
    admediation::ShowInterstitial(LaunchUnit());
    launchAdShowing = true;
    // Marks the launch ad as dealt with. A failure or a dismissal sets the same flag, so it
    // becomes true whether or not the ad ever appeared.
    launchAdHandled = true;
}

// True means that the video was asked for, not that there is one. It starts later, from
// OnRewardedAdAvailable, or the timer ends the wait.
bool AdController::RequestRewardedVideo()
{
    Log("ads: rewarded request");
    Invoke(ScriptRuntime::NewString(kRewardedTimeoutName), kRewardedTimeoutSeconds);
    if (!IsActive()) return false;
    MakeWaitPopup(this);
    admediation::RewardedRequest(false);
    return true;
}

// A non-null rewardedAd stands for one delivered video. Clearing it after the start makes a second
// call return false until another is delivered.
bool AdController::ShowRewardedVideo()
{
    if (!IsActive() || !rewardedAd) return false;
    admediation::RewardedStartAd();
    rewardedAd = nullptr;
    return true;
}

void AdController::ShowAdErrorPopup(DelegateObject* callback)
{
    MakeWaitPopup(this);
    ToastPopup* popup = PopupOf(this);
    if (!popup) return;
    SetPopupTexts(popup, kAdErrorTitleKey, kAdErrorMessageKey);
    // Replaces the popup's close listeners, where MainUnitFailed and RewardedErrorPopup add to
    // them. A null callback leaves the existing ones in place.
    if (callback) popup->onClose = callback;
    ShowPopup(popup);
}

// Reached from the failure event and from the timeout. Both flags are cleared before the listeners
// run, so one of them can call Setup and have a new request sent.
void AdController::MainUnitFailed(String* text)
{
    Log("ads: interstitial failed " + Utf8(text));
    interstitialShowing = false;
    requestPending = false;
    // The failure ends the wait: its timeout must not fail the ad a second time.
    CancelInvoke(ScriptRuntime::NewString(kInterstitialTimeoutName));
    Tell(onFailed, text);
    Report(tracker, "ReportOnce24");
    Report(tracker, "ReportAd28", kInterstitialKind);
    // Shows an error just when a wait popup is already alive. A background request that fails with
    // no popup around stays silent for the player.
    if (ToastPopup* popup = PopupOf(this))
    {
        SetPopupTexts(popup, kAdErrorTitleKey, kAdErrorMessageKey);
        popup->data = Text(MainUnit());
        popup->onClose = ScriptRuntime::CombineDelegates(popup->onClose, Reaction(this, "OnErrorPopupClosed"));
        ShowPopup(popup);
    }
}

// Works on the existing wait popup and makes none, so without one the failure is not shown.
void AdController::RewardedErrorPopup()
{
    ToastPopup* popup = PopupOf(this);
    if (!popup) return;
    SetPopupTexts(popup, kAdErrorTitleKey, kAdErrorMessageKey);
    ShowPopup(popup);
    popup->onClose = ScriptRuntime::CombineDelegates(popup->onClose, Reaction(this, "OnRewardedErrorPopupClosed"));
}

// A last attempt before giving up: a delivered video that has not started is started now, and the
// error appears when there is none or ads are inactive. With no popup alive, nobody is waiting and
// nothing happens.
void AdController::RewardedTimeout()
{
    if (PopupOf(this) && !ShowRewardedVideo()) RewardedErrorPopup();
}

void AdController::OnLoadedForPopup(String*) { ClosePopup(this); }

void AdController::OnInterstitialLoaded(String* unit)
{
    const std::string u = Utf8(unit);
    // The launch unit is tested first, so if both settings held the same unit, its events would
    // count as the launch ad's.
    if (u == LaunchUnit())
    {
        Log("ads: launch loaded");
        launchAdLoaded = true;
        ScriptRuntime::Object* start = Alive(popupHost) ? static_cast<PopupHost*>(popupHost)->startScreen : nullptr;
        // Shows the launch ad at once only if the start screen is alive, has this property and
        // answers true. Otherwise launchAdLoaded stays true and nothing is shown here.
        if (Alive(start) && launchAdLoaded && ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(start), "get_ReadyForLaunchAd", 0) &&
            CallNamed<bool>(start, "get_ReadyForLaunchAd"))
        {
            launchAdLoaded = false;
            ShowLaunchInterstitial(ScriptRuntime::NewString(kLaunchAdText));
        }
    }
    else if (u == MainUnit())
    {
        Log("ads: interstitial loaded");
        // Set before the listener is told, so that a listener calling RequestPluginAd from its
        // callback finds the ad ready.
        interstitialReady = true;
        requestPending = false;
        Report(tracker, "ReportOnce24");
        Report(tracker, "ReportAd28", kInterstitialKind);
        Report(tracker, "ReportAd29", kInterstitialKind);
        Tell(onInterstitialLoaded, unit);
    }
    else
    {
        Log("ads: loaded, unknown unit " + u);
    }
}

void AdController::OnInterstitialFailed(String* unit)
{
    const std::string u = Utf8(unit);
    const std::string launch = LaunchUnit(), main = MainUnit();
    // A failure text may hold more than the unit, so the unit is searched for inside it: "u1: no
    // fill" matches "u1". The empty test is needed because an empty string is found in any text,
    // and an unconfigured launch unit would claim every failure.
    if (!launch.empty() && u.find(launch) != std::string::npos)
    {
        Log("ads: launch failed");
        launchAdHandled = true;
    }
    else if (!main.empty() && u.find(main) != std::string::npos)
        MainUnitFailed(unit);
    else
        Log("ads: failed, unknown unit " + u);
}

void AdController::OnInterstitialShown(String* unit)
{
    const std::string u = Utf8(unit);
    if (u == LaunchUnit())
        Log("ads: launch shown");
    else if (u == MainUnit())
    {
        // The wait for the ad to appear is over, so from here a timeout that finds no popup raises
        // no error.
        interstitialShowing = false;
        SetMusicVolume(this, 0.0f);
        Tell(onInterstitialShown, unit);
    }
    else
        Log("ads: shown, unknown unit " + u);
}

void AdController::OnInterstitialClicked(String* unit)
{
    const std::string u = Utf8(unit);
    Log("ads: clicked " + u);
    // Clicks on the launch ad are logged but not reported to the tracker.
    if (u != LaunchUnit() && u == MainUnit()) Report(tracker, "ReportAdOutcome", int32_t(1));
}

void AdController::OnInterstitialDismissed(String* unit)
{
    const std::string u = Utf8(unit);
    const std::string main = MainUnit();
    if (u == LaunchUnit())
    {
        Log("ads: launch dismissed");
        launchAdShowing = false;
        launchAdHandled = true;
    }
    else if (!main.empty() && (u == main || u.find(main) != std::string::npos))
    {
        Log("ads: interstitial dismissed");
        interstitialShowing = false;
        SetMusicVolume(this, 1.0f);
        if (ToastPopup* popup = PopupOf(this))
        {
            // Taken off before Close, so that closing the popup does not run this handler a second
            // time. The result callback is cleared for the same reason of closing quietly.
            popup->onClose = ScriptRuntime::RemoveDelegate(popup->onClose, Reaction(this, "OnInterstitialDismissed"));
            popup->resultCallback = nullptr;
            popup->Close(ScriptRuntime::NewString(""));
        }
        Tell(onInterstitialClosed, unit);
        // Asks for the next interstitial right away, without popup or timer, so it can be ready by
        // the next break.
        Setup(false, false);
    }
    else
        Log("ads: dismissed, unknown unit " + u);
}

void AdController::OnInterstitialExpired(String* unit)
{
    const std::string u = Utf8(unit);
    Log("ads: expired " + u);
    // Makes IsReady false without requesting a replacement. The pending flag was cleared when the
    // ad loaded, so the next Setup sends a new request.
    if (u != LaunchUnit() && u == MainUnit()) interstitialReady = false;
}

// Any answer stops the timer, but just the controller's format starts a video: "1|p1" stores "p1"
// and starts it, while "2|p1" changes nothing else.
void AdController::OnRewardedAdAvailable(String* formatAndPlacement)
{
    CancelInvoke(ScriptRuntime::NewString(kRewardedTimeoutName));
    const std::vector<std::string> parts = Parts(formatAndPlacement);
    Log("ads: rewarded available");
    if (!parts.empty() && parts[0] == std::to_string(kRewardedFormat))
    {
        rewardedAd = Text(parts.size() > 1 ? parts[1] : "");
        ShowRewardedVideo();
    }
}

void AdController::OnRewardedAdStarted(String* formatAndPlacement)
{
    const std::vector<std::string> parts = Parts(formatAndPlacement);
    Log("ads: rewarded started");
    // Only the controller's own format clears the waiting ad, while the listener below hears the
    // placement for any format, or an empty text if there was none.
    if (!parts.empty() && parts[0] == std::to_string(kRewardedFormat)) rewardedAd = nullptr;
    Tell(onRewardedStarted, Text(parts.size() > 1 ? parts[1] : ""));
}

void AdController::OnRewardedAdFinished(String* statusFormatMessage)
{
    CancelInvoke(ScriptRuntime::NewString(kRewardedTimeoutName));
    const std::vector<std::string> parts = Parts(statusFormatMessage);
    // Missing parts read as empty. "1|1|completed" gives status "1" and message "completed":
    // onVideoResult hears "completed", the popup closes, and onRewardedClosed hears "closed".
    const std::string status = parts.size() > 0 ? parts[0] : "", message = parts.size() > 2 ? parts[2] : "";
    Log("ads: rewarded finished " + message + " status " + status);
    if (status != "1") return;
    Tell(onVideoResult, Text(message));
    if (message == kRewardedCompletedText)
    {
        ClosePopup(this);
        Tell(onRewardedClosed, Text(kRewardedClosedText));
    }
    else if (message == kRewardedSkippedText)
    {
        // A skipped video expects the wait popup to be alive and throws if it is not, whereas a
        // completed one closes it only if present. On this path onRewardedClosed is not told.
        if (!PopupOf(this)) ScriptRuntime::ThrowSystemException("NullReferenceException", "the wait popup is gone");
        ClosePopup(this);
    }
}

void AdController::OnRewardedRequestFailed(String* code)
{
    CancelInvoke(ScriptRuntime::NewString(kRewardedTimeoutName));
    Log("ads: rewarded request failed " + Utf8(code));
    // Other codes stop the timer and are logged, but leave the popup and the waiting ad untouched.
    if (Utf8(code) != "1") return;
    rewardedAd = nullptr;
    RewardedErrorPopup();
    Report(tracker, "SendAttributionThreeParams", Text(kRewardedFailText), Text(kRewardedKind == 0 ? "rewarded" : ""), Text(""));
}

void AdController::OnRewardedNotAvailable(String*)
{
    CancelInvoke(ScriptRuntime::NewString(kRewardedTimeoutName));
    Log("ads: rewarded not available");
    RewardedErrorPopup();
}

void AdController::OnRewardedClosed(String*)
{
    CancelInvoke(ScriptRuntime::NewString(kRewardedTimeoutName));
    ClosePopup(this);
    Log("ads: rewarded closed");
    Tell(onRewardedClosed, Text(kRewardedClosedText));
}

void AdController::OnRewardedReady(String*)
{
    Report(tracker, "ReportOnce24");
    Report(tracker, "ReportAd28", kRewardedKind);
    Report(tracker, "ReportAd29", kRewardedKind);
    Tell(onRewardedReady, Text(kRewardedReadyText));
}

void AdController::OnRewardedErrorText(String* text)
{
    Log("ads: rewarded error " + Utf8(text));
    Report(tracker, "ReportOnce24");
    Report(tracker, "ReportAd28", kRewardedKind);
}

void AdController::OnRewardedAdBreakDone(String*)
{
    Log("ads: ad break done");
    skipNextAdBreak = true;
}

void AdController::OnRewardedAdBreakEnded(String*)
{
    Log("ads: ad break ended");
    skipNextAdBreak = true;
}

// Registers both classes with the script runtime. The strings are a contract: ad events, Invoke
// timers and the popup reactions find their methods by these names, so changing one here means
// changing it wherever it is used.
void DefineAdController(ScriptRuntime::ModuleBuilder& m)
{
    using B = AdsBridge;
    m.DefineClass<B>(kAppNamespace, "AdsBridge")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("useNativeAds", &B::useNativeAds)
        .Field("shortListLogged", &B::shortListLogged, ScriptRuntime::kFieldPrivate)
        .Method<&B::Constructor>(".ctor")
        .Method<&B::Init>("Init", {"text"})
        .Method<&B::SetKeywords>("SetKeywords", {"keywords"})
        .Method<&B::ReloadAd>("ReloadAd", {"slot"})
        .Method<&B::ReloadCache>("ReloadCache", {"slot"})
        .Method<&B::ShowAd>("ShowAd", {"slot", "visible"})
        .Method<&B::IsNativeAdLoaded>("IsNativeAdLoaded", {"slot"})
        .Method<&B::SlotHook>("SlotHook", {"slot"});
    using A = AdController;
    constexpr uint32_t kPrivate = ScriptRuntime::kFieldPrivate;
    // The two timeout methods are registered through the same constants that Invoke and
    // CancelInvoke use, which keeps them in step. MainUnitFailed, RewardedErrorPopup and
    // LoadInterstitialUnits are left out, so they can be called from C++ but not by name.
    m.DefineClass<A>(kAppNamespace, "AdController")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("tracker", &A::tracker, "AnalyticsTracker")
        .Field("popupHost", &A::popupHost, "PopupHost")
        .Field("bridge", &A::bridge, "AdsBridge")
        .Field("initialised", &A::initialised, kPrivate)
        .Field("adsEnabled", &A::adsEnabled, kPrivate)
        .Field("launchAdLoaded", &A::launchAdLoaded, kPrivate)
        .Field("skipNextAdBreak", &A::skipNextAdBreak, kPrivate)
        .Field("interstitialReady", &A::interstitialReady, kPrivate)
        .Field("interstitialShowing", &A::interstitialShowing, kPrivate)
        .Field("launchAdShowing", &A::launchAdShowing, kPrivate)
        .Field("launchAdHandled", &A::launchAdHandled, kPrivate)
        .Field("onRewardedReady", &A::onRewardedReady, kTextListener, kPrivate)
        .Field("onInterstitialShown", &A::onInterstitialShown, kTextListener, kPrivate)
        .Field("onInterstitialClosed", &A::onInterstitialClosed, kTextListener, kPrivate)
        .Field("onRewardedClosed", &A::onRewardedClosed, kTextListener, kPrivate)
        .Field("onRewardedStarted", &A::onRewardedStarted, kTextListener, kPrivate)
        .Field("onInterstitialLoaded", &A::onInterstitialLoaded, kTextListener, kPrivate)
        .Field("waitPopup", &A::waitPopup, kPrivate)
        .Field("rewardedAd", &A::rewardedAd, kPrivate)
        .Field("requestPending", &A::requestPending, kPrivate)
        .Field("requestTime", &A::requestTime, kPrivate)
        .Field("missingUnitLogged", &A::missingUnitLogged, kPrivate)
        .Field("onFailed", &A::onFailed, kTextListener, kPrivate)
        .Field("onVideoResult", &A::onVideoResult, kTextListener, kPrivate)
        .Field("onReloaded", &A::onReloaded, kTextListener, kPrivate)
        .Method<&A::get_onClosed>("get_onClosed").ReturnType(kTextListener)
        .Method<&A::set_onClosed>("set_onClosed", {"value"}).ParamType(0, kTextListener)
        .Method<&A::get_onReward>("get_onReward").ReturnType(kTextListener)
        .Method<&A::set_onReward>("set_onReward", {"value"}).ParamType(0, kTextListener)
        .Method<&A::get_onFailed>("get_onFailed").ReturnType(kTextListener)
        .Method<&A::set_onFailed>("set_onFailed", {"value"}).ParamType(0, kTextListener)
        .Method<&A::get_onVideoResult>("get_onVideoResult").ReturnType(kTextListener)
        .Method<&A::set_onVideoResult>("set_onVideoResult", {"value"}).ParamType(0, kTextListener)
        .Method<&A::get_onReloaded>("get_onReloaded").ReturnType(kTextListener)
        .Method<&A::set_onReloaded>("set_onReloaded", {"value"}).ParamType(0, kTextListener)
        .Method<&A::get_NativeSlot>("get_NativeSlot")
        .Method<&A::RequestPluginAd>("RequestPluginAd")
        .Method<&A::ShowRewarded>("ShowRewarded")
        .StaticField("PrimarySlot", &A::PrimarySlot)
        .StaticField("SecondarySlot", &A::SecondarySlot)
        .StaticField("s_CacheRectangle", &A::s_CacheRectangle)
        .StaticField("s_CacheBanner", &A::s_CacheBanner)
        .ClassConstructor(&A::ClassConstructor)
        .Method<&A::Constructor>(".ctor")
        .Method<&A::IsActive>("IsActive")
        .Method<&A::IsReady>("IsReady")
        .Method<&A::IsShowingInterstitial>("IsShowingInterstitial")
        .Method<&A::IsNativeAdLoaded>("IsNativeAdLoaded", {"slot"})
        .Method<&A::get_AdsEnabled>("get_AdsEnabled")
        .Method<&A::set_AdsEnabled>("set_AdsEnabled", {"value"})
        .Method<&A::set_Initialised>("set_Initialised", {"value"})
        .Method<&A::IsInitialized>("IsInitialized")
        .Method<&A::IsEnabled>("IsEnabled")
        .Method<&A::Initialize>("Initialize")
        .Method<&A::Init>("Init")
        .Method<&A::StartAds>("StartAds")
        .Method<&A::InitBridge>("InitBridge", {"text"})
        .Method<&A::SetKeywords>("SetKeywords", {"keywords"})
        .Method<&A::ReloadAd>("ReloadAd", {"slot"})
        .Method<&A::ReloadCache>("ReloadCache", {"slot"})
        .Method<&A::ShowAd>("ShowAd", {"slot", "visible"})
        .Method<&A::DestroyBanner>("DestroyBanner")
        .Method<&A::Setup>("Setup", {"force", "load"})
        .Method<&A::InterstitialTimeout>(kInterstitialTimeoutName)
        .Method<&A::ShowInterstitial>("ShowInterstitial")
        .Method<&A::RequestLaunchInterstitial>("RequestLaunchInterstitial")
        .Method<&A::ShowLaunchInterstitial>("ShowLaunchInterstitial", {"text"})
        .Method<&A::RequestRewardedVideo>("RequestRewardedVideo")
        .Method<&A::ShowRewardedVideo>("ShowRewardedVideo")
        .Method<&A::ShowAdErrorPopup>("ShowAdErrorPopup", {"callback"})
        .ParamType(0, kTextListener)
        .Method<&A::RewardedTimeout>(kRewardedTimeoutName)
        .Method<&A::OnBannerLoaded>("OnBannerLoaded", {"text"})
        .Method<&A::OnBannerFailed>("OnBannerFailed", {"text"})
        .Method<&A::OnInterstitialLoaded>("OnInterstitialLoaded", {"unit"})
        .Method<&A::OnInterstitialFailed>("OnInterstitialFailed", {"unit"})
        .Method<&A::OnInterstitialShown>("OnInterstitialShown", {"unit"})
        .Method<&A::OnInterstitialClicked>("OnInterstitialClicked", {"unit"})
        .Method<&A::OnInterstitialDismissed>("OnInterstitialDismissed", {"unit"})
        .Method<&A::OnInterstitialExpired>("OnInterstitialExpired", {"unit"})
        .Method<&A::OnRewardedAdAvailable>("OnRewardedAdAvailable", {"text"})
        .Method<&A::OnRewardedAdStarted>("OnRewardedAdStarted", {"text"})
        .Method<&A::OnRewardedAdFinished>("OnRewardedAdFinished", {"text"})
        .Method<&A::OnRewardedRequestFailed>("OnRewardedRequestFailed", {"text"})
        .Method<&A::OnRewardedNotAvailable>("OnRewardedNotAvailable", {"text"})
        .Method<&A::OnRewardedClosed>("OnRewardedClosed", {"text"})
        .Method<&A::OnRewardedReady>("OnRewardedReady", {"text"})
        .Method<&A::OnRewardedErrorText>("OnRewardedErrorText", {"text"})
        .Method<&A::OnRewardedAdBreakDone>("OnRewardedAdBreakDone", {"text"})
        .Method<&A::OnRewardedAdBreakEnded>("OnRewardedAdBreakEnded", {"text"})
        .Method<&A::OnLoadedForPopup>("OnLoadedForPopup", {"unit"})
        .Method<&A::OnErrorPopupClosed>("OnErrorPopupClosed", {"result"})
        .Method<&A::OnRewardedErrorPopupClosed>("OnRewardedErrorPopupClosed", {"result"});
}
} // namespace Kavrim
