/*
 * Models an ad service in memory: banners, native ads, interstitials and rewarded ads are state
 * and recorded calls, and no ad is fetched. The C functions at the end change banner and native
 * slots, and a load they start stays pending until CompleteBannerLoad or CompleteNativeAdLoad
 * settles it. Interstitial and rewarded requests are answered at once with a no-fill event, unless
 * requests are held. Everything lives in one State behind one mutex: entry points take the lock,
 * internal helpers expect it to be held, and events are raised after it is released.
 */
#include "shims/ServiceLayer/AdMediation.h"

#include <mutex>

#include "shims/ServiceLayer/CallRecord.h"

#include "Runtime/ScriptMessages/NativeToScriptMessage.h"

namespace admediation
{
namespace
{
struct BannerWrapper
{
    BannerState s;
    std::string unit;
    int32_t type = 0;
};

struct Native
{
    NativeAdState s;
};

// The mutex is not recursive, so code that holds it must not call Receiver, RaiseEvent or another
// function that locks.
struct State
{
    std::mutex mutex;
    CallRecord<Call> calls{kMaxRecorded};
    std::string receiver;
    std::string token;
    bool holdRequests = false;
    double width = 640, height = 480;
    bool tablet = false;
    BannerWrapper banners[2];
    Native natives[2];
    std::string nativeUnits[2];
    std::string nativeReceiver;
    std::string keywords;
    // Tells keywords set to an empty string from keywords never set or set to null.
    bool keywordsSet = false;
    // Index of the native slot on show, or -1 for none, so at most one is shown at a time.
    int32_t shownNative = -1;
};

State& S()
{
    // A function-local static is built on first use, and the language guards that against
    // concurrent callers.
    static State state;
    return state;
}

// Callers hold the lock.
bool ValidType(int32_t type) { return type == 0 || type == 1; }

// On a 640 by 480 screen that is no tablet, type 0 is 320 by 50 at (160, 430) and type 1 is 300 by
// 250 at (170, 0). On a tablet of that size type 1 is centred, with y = 115.
Rect BannerFrame(const State& s, int32_t type)
{
    Rect r;
    if (type == 0)
    {
        r.width = s.tablet ? 728 : 320;
        r.height = s.tablet ? 90 : 50;
        r.x = (s.width - r.width) / 2;
        r.y = s.height - r.height;
    }
    else
    {
        r.width = 300;
        r.height = 250;
        r.x = (s.width - 300) / 2;
        r.y = s.tablet ? double(float((s.height - 250) / 2)) : 0.0;
    }
    return r;
}

// initBannerAds: a new ad view that does not refresh by itself.
void MakeAdView(State& s, BannerWrapper& b)
{
    b.s.hasAdView = true;
    // The frame is worked out here, so b.type must be set beforehand, and a later SetScreen does
    // not move an ad view that already exists.
    b.s.frame = BannerFrame(s, b.type);
    b.s.pageURL.clear();
}

// Only marks the load as pending; CompleteBannerLoad ends it.
void StartLoad(BannerWrapper& b) { b.s.loading = true; }

// An uncached banner gets a new ad view and appears once its load completes. A cached one shows
// its loaded ad at once, or else an old ad, if there was one, until the next load arrives.
void ShowBanner(BannerWrapper& b)
{
    if (!b.s.isCache)
    {
        b.s.hasAdView = false;
        MakeAdView(S(), b);
        StartLoad(b);
        b.s.showAfterLoad = true;
        return;
    }
    if (b.s.myAdLoaded)
    {
        b.s.visible = true;
        ++b.s.impressions;
        // The loaded ad is used up, so showing the banner again does not count a second impression
        // for it.
        b.s.myAdLoaded = false;
    }
    else
    {
        if (b.s.haveOldAds) b.s.visible = true;
        b.s.showAfterLoad = true;
    }
    // Puts back the page that CompleteBannerLoad parked behind a blank one.
    if (!b.s.cacheURL.empty() && b.s.hasAdView) b.s.pageURL = b.s.cacheURL;
    b.s.cacheURL.clear();
    // Lets the next reload through, since both reload functions do nothing for a cached banner
    // while this is set.
    b.s.isReloadCache = false;
}

// An uncached banner loses its ad view, a cached one keeps it for the next show. A pending load
// stays pending, which is why CompleteBannerLoad has to cope with a missing view.
void HideBanner(BannerWrapper& b)
{
    b.s.visible = false;
    if (!b.s.isCache) b.s.hasAdView = false;
    b.s.showAfterLoad = false;
}

// On a 640 by 480 screen slot 0 is about 403.2 by 67.2 and ends at the bottom; slot 1 is about 448
// by 336 at (96, 10). Part of the sum is done in float, so results carry float rounding.
Rect NativeFrame(const State& s, int32_t slot)
{
    Rect r;
    const double cx = s.width / 2;
    if (slot == 0)
    {
        const float h = 0.14f * float(s.height);
        r.height = h;
        r.width = double(6.0f * h);
        r.x = cx - r.width / 2;
        r.y = s.height - r.height;
    }
    else
    {
        r.width = 0.7 * s.width;
        r.height = double(0.7f) * s.height;
        r.x = cx - r.width / 2;
        r.y = 10;
    }
    return r;
}
} // namespace

void SetReceiver(const std::string& objectName)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().receiver = objectName;
}

std::string Receiver()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().receiver;
}

void LoadPlugins(const std::vector<std::string>& units)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    for (const std::string& unit : units)
        S().calls.Add({"LoadPlugins", unit, {}});
}

void RequestInterstitial(const std::string& unit, const std::string& keywords)
{
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().calls.Add({"RequestInterstitial", unit, keywords});
        answer = !S().holdRequests;
    }
    // Raised outside the locked block because RaiseEvent locks the same mutex through Receiver and
    // would deadlock.
    if (answer) RaiseEvent(kNoFillInterstitialEvent, unit);
}

void ShowInterstitial(const std::string& unit)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.Add({"ShowInterstitial", unit, {}});
}

void DestroyBanner(const std::string& unit)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.Add({"DestroyBanner", unit, {}});
}

void RewardedStart(const std::string& appId, const std::string& securityToken)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().token = securityToken;
    S().calls.Add({"RewardedStart", appId, {}});
}

bool RewardedHasToken()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return !S().token.empty();
}

void RewardedRequest(bool option)
{
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().calls.Add({"RewardedRequest", {}, option ? "true" : "false"});
        answer = !S().holdRequests;
    }
    if (answer) RaiseEvent(kNoFillRewardedEvent, kNoFillCode);
}

// Affects later requests only; releasing the hold does not answer those made meanwhile.
void HoldRequests(bool hold)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().holdRequests = hold;
}

void RewardedStartAd()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.Add({"RewardedStartAd", {}, {}});
}

void RaiseEvent(const char* method, const std::string& text)
{
    // Receiver returns a copy, which lives until this statement ends, so the pointer stays valid
    // for the call.
    QueueScriptMessage(Receiver().c_str(), method, text.c_str());
}

std::vector<Call> Recorded()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls.Calls();
}

// Resets everything except the screen size and the tablet flag, which stay as SetScreen left them.
void Clear()
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.Clear();
    s.receiver.clear();
    s.token.clear();
    s.holdRequests = false;
    for (BannerWrapper& b : s.banners)
        b = BannerWrapper();
    for (Native& n : s.natives)
        n = Native();
    s.nativeUnits[0].clear();
    s.nativeUnits[1].clear();
    s.nativeReceiver.clear();
    s.keywords.clear();
    s.keywordsSet = false;
    s.shownNative = -1;
}

void SetScreen(double width, double height, bool tablet)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().width = width;
    S().height = height;
    S().tablet = tablet;
}

BannerState Banner(int32_t type)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return ValidType(type) ? S().banners[type].s : BannerState();
}

// Returns whether a load was pending, not whether it succeeded: a failed load also gives true. A
// second call for the same load gives false.
bool CompleteBannerLoad(int32_t type, bool success, const std::string& pageURL)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!ValidType(type) || !S().banners[type].s.exists || !S().banners[type].s.loading) return false;
    admediation::BannerWrapper& b = S().banners[type];
    b.s.loading = false;
    if (!success) return true;
    // A load whose ad view was thrown away meanwhile lands nowhere.
    if (!b.s.hasAdView)
    {
        if (!b.s.isCache) HideBanner(b);
        return true;
    }
    b.s.pageURL = pageURL;
    if (b.s.isCache)
    {
        b.s.myAdLoaded = true;
        b.s.haveOldAds = true;
        if (b.s.showAfterLoad)
        {
            b.s.showAfterLoad = false;
            // Cleared before ShowBanner, which would otherwise replace the page just loaded with
            // an older parked one.
            b.s.cacheURL.clear();
            ShowBanner(b);
        }
        else if (b.s.isReloadCache)
        {
            // Parked: the page waits on a blank one until the ad shows.
            b.s.cacheURL = b.s.pageURL;
            b.s.pageURL = "about:blank";
        }
        else
        {
            b.s.cacheURL.clear();
        }
        // Must come after ShowBanner, which clears the flag. Reloads of this cached banner are
        // then ignored until it is shown again or set up anew.
        b.s.isReloadCache = true;
    }
    else if (b.s.showAfterLoad)
    {
        // showAfterLoad stays set here, so a reload of a banner on show counts another impression
        // when it completes.
        b.s.visible = true;
        ++b.s.impressions;
    }
    else
    {
        HideBanner(b);
    }
    return true;
}

NativeAdState NativeAd(int32_t slot)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return ValidType(slot) ? S().natives[slot].s : NativeAdState();
}

int32_t ShownNativeAd()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().shownNative;
}

bool CompleteNativeAdLoad(int32_t slot, bool success)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!ValidType(slot) || !S().natives[slot].s.requested) return false;
    admediation::NativeAdState& n = S().natives[slot].s;
    n.requested = false;
    // A failed request leaves the slot's earlier ad in place.
    if (!success) return true;
    n.loaded = true;
    // The frame uses the screen size at completion, not the size at the request.
    n.frame = NativeFrame(S(), slot);
    return true;
}
} // namespace admediation

using admediation::S;

extern "C" {
void BannerAdInit(const char* adUnitId, int32_t type, bool cache)
{
    if (!admediation::ValidType(type)) return;
    std::lock_guard<std::mutex> lock(S().mutex);
    admediation::BannerWrapper& b = S().banners[type];
    b = admediation::BannerWrapper();
    b.unit = adUnitId ? adUnitId : "";
    b.type = type;
    b.s.exists = true;
    admediation::MakeAdView(S(), b);
    // Has to precede the HideBanner call below, which drops the ad view of an uncached banner and
    // keeps that of a cached one.
    b.s.isCache = cache;
    admediation::S().calls.Add({"BannerAdInit", b.unit, std::to_string(type)});
    admediation::HideBanner(b);
}

void BannerAdShow(int32_t type)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (admediation::ValidType(type) && S().banners[type].s.exists) admediation::ShowBanner(S().banners[type]);
}

void BannerAdHide(int32_t type)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (admediation::ValidType(type) && S().banners[type].s.exists) admediation::HideBanner(S().banners[type]);
}

// An uncached banner reloads without asking to be shown, so if it was hidden, the completed load
// hides it again. A cached one is shown when the load completes.
void BannerAdReload(int32_t type)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!admediation::ValidType(type) || !S().banners[type].s.exists) return;
    admediation::BannerWrapper& b = S().banners[type];
    if (!b.s.isCache)
    {
        if (!b.s.hasAdView) admediation::MakeAdView(S(), b);
        admediation::StartLoad(b);
        return;
    }
    if (b.s.isReloadCache) return;
    b.s.myAdLoaded = false;
    admediation::StartLoad(b);
    b.s.showAfterLoad = true;
}

void BannerAdReloadCache(int32_t type)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!admediation::ValidType(type) || !S().banners[type].s.exists) return;
    admediation::BannerWrapper& b = S().banners[type];
    if (b.s.isReloadCache) return;
    b.s.myAdLoaded = false;
    // With showAfterLoad not set, this flag makes the completed load park its page until the
    // banner is shown.
    b.s.isReloadCache = true;
    admediation::StartLoad(b);
}

void NativeAdInit(const char* receiverName, const char* const* adUnitIds)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().nativeReceiver = receiverName ? receiverName : "";
    // Fewer than two ids leave the missing slots without a unit.
    for (int i = 0; i < 2; ++i)
    {
        // The second id is read only if the first is not null, so a list that ends with a null at
        // once is not read past its end.
        const bool present = adUnitIds && adUnitIds[0] && (i == 0 || adUnitIds[1]);
        S().nativeUnits[i] = present ? adUnitIds[i] : "";
    }
    admediation::S().calls.Add({"NativeAdInit", S().nativeUnits[0], S().nativeUnits[1]});
}

void NativeAdSetKeywords(const char* keywords)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().keywords = keywords ? keywords : "";
    S().keywordsSet = keywords != nullptr;
}

void NativeAdLoad(int32_t slot)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!admediation::ValidType(slot)) return;
    admediation::NativeAdState& n = S().natives[slot].s;
    n.requested = true;
    // The keywords are copied at request time, so later changes leave this request as it was.
    n.keywordsSet = S().keywordsSet;
    n.requestKeywords = S().keywords;
    admediation::S().calls.Add({"NativeAdLoad", S().nativeUnits[slot], S().keywords});
}

bool NativeAdIsLoaded(int32_t slot)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return admediation::ValidType(slot) && S().natives[slot].s.loaded;
}

void NativeAdShow(int32_t slot, bool show)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!admediation::ValidType(slot)) return;
    if (show)
    {
        // The first shown ad stays until it is hidden.
        if (S().shownNative >= 0 || !S().natives[slot].s.loaded) return;
        S().shownNative = slot;
        ++S().natives[slot].s.impressions;
    }
    else
    {
        S().shownNative = -1;
    }
}

void NativeAdSlotHook(int32_t) {}
}
