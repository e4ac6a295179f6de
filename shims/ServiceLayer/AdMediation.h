#pragma once

// Ads on a layer of our own. This host reaches no ad network: the layer keeps
// the requests the app makes (the last kMaxRecorded of them) and answers each
// interstitial and rewarded request at once with "no fill" (its failed event),
// so that no flow waits for an ad; other answers come when someone raises an
// ad's events (tests, a diagnostics screen). Events go through the
// native-to-script message path to the receiver the app names. The banner
// and native-ad wrappers keep their state machines; nothing is drawn.
//
// The rewarded-video security token is a setting: kept, never recorded, never logged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace admediation
{
struct Call
{
    std::string what; // the operation's name
    std::string unit; // its ad unit, when it has one
    std::string text; // keywords, option
};
inline constexpr size_t kMaxRecorded = 4096;
// The "no fill" answers: the event each kind of request fails with, and the code of the rewarded one.
inline constexpr const char* kNoFillInterstitialEvent = "OnInterstitialFailed";
inline constexpr const char* kNoFillRewardedEvent = "OnRewardedRequestFailed";
inline constexpr const char* kNoFillCode = "204";

// The interstitial and banner side.
void SetReceiver(const std::string& objectName);
std::string Receiver();
void LoadPlugins(const std::vector<std::string>& units);
void RequestInterstitial(const std::string& unit, const std::string& keywords);
void ShowInterstitial(const std::string& unit);
void DestroyBanner(const std::string& unit);

// The rewarded-video side.
void RewardedStart(const std::string& appId, const std::string& securityToken);
bool RewardedHasToken();
void RewardedRequest(bool option);
void RewardedStartAd();
// Held, requests get no answer of their own (tests that answer them; Clear lets go).
void HoldRequests(bool hold);

// An event of an ad, delivered to the receiver's method of that name with the text.
void RaiseEvent(const char* method, const std::string& text);

std::vector<Call> Recorded();
void Clear(); // the record, the token, the receiver, both banner wrappers and the native ads

// The screen the wrappers lay out on, in points.
void SetScreen(double width, double height, bool tablet);

struct Rect
{
    double x = 0, y = 0, width = 0, height = 0;
};

// A banner wrapper's state (type 0 bottom banner, 1 medium rectangle).
struct BannerState
{
    bool exists = false;     // BannerAdInit made it
    bool hasAdView = false;
    bool visible = false;    // the ad view and the wrapper's view shown
    bool loading = false;    // a load was started and has not completed
    bool myAdLoaded = false;
    bool showAfterLoad = false;
    bool haveOldAds = false;
    bool isReloadCache = false;
    bool isCache = false;
    std::string cacheURL;    // the parked page's address
    std::string pageURL;     // what the ad view's page shows
    int impressions = 0;
    Rect frame;
};
BannerState Banner(int32_t type);
// Completes the pending load of a banner with this page (tests raise it);
// false when no load is pending. A failed load changes nothing.
bool CompleteBannerLoad(int32_t type, bool success, const std::string& pageURL = "https://ads.invalid/page");

struct NativeAdState
{
    bool requested = false;      // a request is outstanding
    std::string requestKeywords; // the keywords it went with ("" without any)
    bool keywordsSet = false;
    bool loaded = false;         // an ad was ever delivered
    int impressions = 0;
    Rect frame;
};
NativeAdState NativeAd(int32_t slot);
// -1 when none is shown.
int32_t ShownNativeAd();
// Answers the slot's outstanding request with an ad, or with an error.
bool CompleteNativeAdLoad(int32_t slot, bool success);
} // namespace admediation

extern "C" {
// The banner wrappers (types 0 and 1; any other type does nothing).
void BannerAdInit(const char* adUnitId, int32_t type, bool cache);
void BannerAdShow(int32_t type);
void BannerAdHide(int32_t type);
void BannerAdReload(int32_t type);
void BannerAdReloadCache(int32_t type);
// The native ads (slots 0 and 1). `adUnitIds` ends with a null entry.
void NativeAdInit(const char* receiverName, const char* const* adUnitIds);
void NativeAdSetKeywords(const char* keywords);
void NativeAdLoad(int32_t slot);
bool NativeAdIsLoaded(int32_t slot);
void NativeAdShow(int32_t slot, bool show);
void NativeAdSlotHook(int32_t slot);
}
