// AdController: the app's ads through the ad layer (shims/ServiceLayer/AdMediation): the
// bottom banner and the rectangle (or the two native-ad slots) through the
// AdsBridge component, the main and the launch interstitial with a waiting
// popup, a 15-second timeout and an error popup, and the rewarded video with
// a 10-second timeout. Events come back as messages to the controller's
// object, to the handlers named after them; listeners other components set
// hear them, and the analytics tracker is told.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kAdBridgeInitText = "ads";
inline constexpr const char* kAdLoadingKey = "ads_loading";
inline constexpr const char* kAdErrorTitleKey = "ads_error_title";
inline constexpr const char* kAdErrorMessageKey = "ads_error_message";
inline constexpr const char* kAdTimeoutPrefix = "timeout ";
inline constexpr const char* kRewardedTimeoutName = "RewardedTimeout";
inline constexpr const char* kInterstitialTimeoutName = "InterstitialTimeout";
inline constexpr const char* kRewardedCompletedText = "completed";
inline constexpr const char* kRewardedSkippedText = "skipped";
inline constexpr const char* kRewardedClosedText = "closed";
inline constexpr const char* kRewardedReadyText = "ready";
inline constexpr const char* kLaunchAdText = "launch";
inline constexpr const char* kRewardedFailText = "rewarded_failed";
inline constexpr float kInterstitialTimeoutSeconds = 15.0f;
inline constexpr float kRewardedTimeoutSeconds = 10.0f;
// The rewarded-video ad format the controller shows.
inline constexpr int32_t kRewardedFormat = 1;

struct ToastPopup;

struct AdsBridge : VororEngine::ScriptBehaviour
{
    bool useNativeAds;
    // Ad-unit lists shorter than the banners need are logged once.
    bool shortListLogged;

    void Constructor() { useNativeAds = true; }
    void Init(ScriptRuntime::String* ignored);
    void SetKeywords(ScriptRuntime::String* keywords);
    void ReloadAd(int32_t slot);
    void ReloadCache(int32_t slot);
    void ShowAd(int32_t slot, bool visible);
    bool IsNativeAdLoaded(int32_t slot);
    void SlotHook(int32_t slot);
};

struct AdController : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* tracker;
    ScriptRuntime::Object* popupHost;
    AdsBridge* bridge;
    bool initialised;
    bool adsEnabled;
    bool launchAdLoaded;
    bool skipNextAdBreak;
    bool interstitialReady;
    bool interstitialShowing;
    bool launchAdShowing;
    bool launchAdHandled;
    ScriptRuntime::DelegateObject* onRewardedReady;
    ScriptRuntime::DelegateObject* onInterstitialShown;
    ScriptRuntime::DelegateObject* onInterstitialClosed;
    ScriptRuntime::DelegateObject* onRewardedClosed;
    ScriptRuntime::DelegateObject* onRewardedStarted;
    ScriptRuntime::DelegateObject* onInterstitialLoaded;
    ScriptRuntime::Object* waitPopup;
    ScriptRuntime::String* rewardedAd; // the delivered ad's placement; null when none waits
    bool requestPending;
    float requestTime;
    bool missingUnitLogged;
    ScriptRuntime::DelegateObject* onFailed;      // the main interstitial failed
    ScriptRuntime::DelegateObject* onVideoResult; // a rewarded video finished, with its message
    ScriptRuntime::DelegateObject* onReloaded;    // a banner or native slot was reloaded

    static int32_t PrimarySlot;
    static int32_t SecondarySlot;
    static bool s_CacheRectangle; // the first cache switch
    static bool s_CacheBanner;    // the second

    void Constructor();
    // The menus' names for the listener slots and calls: closed is the
    // interstitial's dismissal, reward the finished rewarded video; the
    // native-ad slot is the second slot.
    ScriptRuntime::DelegateObject* get_onClosed() { return onInterstitialClosed; }
    void set_onClosed(ScriptRuntime::DelegateObject* d) { onInterstitialClosed = d; }
    ScriptRuntime::DelegateObject* get_onReward() { return onRewardedClosed; }
    void set_onReward(ScriptRuntime::DelegateObject* d) { onRewardedClosed = d; }
    ScriptRuntime::DelegateObject* get_onFailed() { return onFailed; }
    void set_onFailed(ScriptRuntime::DelegateObject* d) { onFailed = d; }
    ScriptRuntime::DelegateObject* get_onVideoResult() { return onVideoResult; }
    void set_onVideoResult(ScriptRuntime::DelegateObject* d) { onVideoResult = d; }
    ScriptRuntime::DelegateObject* get_onReloaded() { return onReloaded; }
    void set_onReloaded(ScriptRuntime::DelegateObject* d) { onReloaded = d; }
    static int32_t get_NativeSlot() { return SecondarySlot; }
    // The waiting (and error) popup; a destroyed one counts as none.
    ToastPopup* WaitPopup();
    // Shows the interstitial when ready and clears the pending request.
    void RequestPluginAd();
    void ShowRewarded() { RequestRewardedVideo(); }
    static void ClassConstructor();
    bool IsActive() { return initialised && adsEnabled; }
    bool IsReady() { return IsActive() && interstitialReady; }
    bool IsShowingInterstitial() { return IsActive() && interstitialShowing; }
    bool IsNativeAdLoaded(int32_t slot);
    bool get_AdsEnabled() { return adsEnabled; }
    void set_AdsEnabled(bool v) { adsEnabled = v; }
    void set_Initialised(bool v) { initialised = v; }
    // What older callers name the same flags and operations.
    bool IsInitialized() { return initialised; }
    bool IsEnabled() { return IsActive(); }
    void Initialize() { Init(); }

    void Init();
    void StartAds();
    void InitBridge(ScriptRuntime::String* text);
    void SetKeywords(ScriptRuntime::String* keywords);
    void ReloadAd(int32_t slot);
    void ReloadCache(int32_t slot);
    void ShowAd(int32_t slot, bool visible);
    void DestroyBanner();
    bool Setup(bool withPopup, bool withTimeout);
    void InterstitialTimeout();
    void ShowInterstitial();
    void RequestLaunchInterstitial();
    void ShowLaunchInterstitial(ScriptRuntime::String* text);
    bool RequestRewardedVideo();
    bool ShowRewardedVideo();
    void ShowAdErrorPopup(ScriptRuntime::DelegateObject* callback);
    void MainUnitFailed(ScriptRuntime::String* text);
    void RewardedErrorPopup();
    void RewardedTimeout();
    void LoadInterstitialUnits();

    // The layer's events.
    void OnBannerLoaded(ScriptRuntime::String*) {}
    void OnBannerFailed(ScriptRuntime::String*) {}
    void OnInterstitialLoaded(ScriptRuntime::String* unit);
    void OnInterstitialFailed(ScriptRuntime::String* unit);
    void OnInterstitialShown(ScriptRuntime::String* unit);
    void OnInterstitialClicked(ScriptRuntime::String* unit);
    void OnInterstitialDismissed(ScriptRuntime::String* unit);
    void OnInterstitialExpired(ScriptRuntime::String* unit);
    void OnRewardedAdAvailable(ScriptRuntime::String* formatAndPlacement);
    void OnRewardedAdStarted(ScriptRuntime::String* formatAndPlacement);
    void OnRewardedAdFinished(ScriptRuntime::String* statusFormatMessage);
    void OnRewardedRequestFailed(ScriptRuntime::String* code);
    void OnRewardedNotAvailable(ScriptRuntime::String*);
    void OnRewardedClosed(ScriptRuntime::String*);
    void OnRewardedReady(ScriptRuntime::String*);
    void OnRewardedErrorText(ScriptRuntime::String* text);
    void OnRewardedAdBreakDone(ScriptRuntime::String*);
    void OnRewardedAdBreakEnded(ScriptRuntime::String*);
    // The popups' reactions.
    void OnLoadedForPopup(ScriptRuntime::String* unit);
    void OnErrorPopupClosed(ScriptRuntime::String*) {}
    void OnRewardedErrorPopupClosed(ScriptRuntime::String*) {}
};

void DefineAdController(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
