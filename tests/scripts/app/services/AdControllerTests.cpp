// The ad controller over the ad layer: the interstitial's request, timeout and
// unit matching, the bridge's two modes and short unit lists; and the layer's
// banner and native-ad wrappers (state machines, layout).
#include <string>
#include <vector>

#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppConfig.h"
#include "shims/ServiceLayer/AdMediation.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace ad_controller_tests
{
using Kavrim::AdController;
using Kavrim::AdsBridge;

// Puts a controller and its bridge on one game object, with unit names set beforehand and ad
// requests held, so that each case decides when and how a request is answered.
class Ads : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The ad layer's record belongs to no test world, so it is cleared here and again in
        // TearDown to keep one case's calls out of the next one's counts.
        admediation::Clear();
        // These cases answer the requests themselves.
        admediation::HoldRequests(true);
        // The class constructor runs before SetUnits, which writes into the static deviceTexts
        // array; were it to run later, it could replace the units chosen here.
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
        SetUnits("bottom-unit,rect-unit", "main-unit", "launch-unit");
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Ads");
        controller = static_cast<AdController*>(world.AddComponent(go, AppClass("AdController")));
        bridge = static_cast<AdsBridge*>(world.AddComponent(go, AppClass("AdsBridge")));
        // The bridge is handed over before Init, as a scene reference would be. The banner-mode
        // test relies on this when it expects native-ad mode to survive Init.
        controller->bridge = bridge;
    }
    void TearDown() override
    {
        admediation::Clear();
        ServicesTest::TearDown();
    }
    // The banner text holds two units parted by a comma, the bottom one first and the rectangle
    // second. Array indices are one below the text numbers, so text 9 is index 8. Filling both
    // device lists keeps the results the same on a phone and on a tablet.
    static void SetUnits(const char* banners, const char* main, const char* launch)
    {
        // Phone and tablet lists alike: device texts 1 and 2, 3 and 4, and 9.
        for (int i : {0, 1})
            ScriptRuntime::ArraySetRef(Kavrim::AppConfig::deviceTexts, i, ScriptRuntime::NewString(banners));
        for (int i : {2, 3})
            ScriptRuntime::ArraySetRef(Kavrim::AppConfig::deviceTexts, i, ScriptRuntime::NewString(main));
        ScriptRuntime::ArraySetRef(Kavrim::AppConfig::deviceTexts, 8, ScriptRuntime::NewString(launch));
    }
    static int Count(const char* what)
    {
        int n = 0;
        for (const admediation::Call& c : admediation::Recorded())
            n += c.what == what;
        return n;
    }
    // Calls one of the controller's one-string handlers by its runtime name, with the unit text
    // that the handler has to match.
    void Event(const char* method, const char* text)
    {
        Call(AppClass("AdController"), method, controller, {ScriptRuntime::NewString(text)});
    }

    AdController* controller = nullptr;
    AdsBridge* bridge = nullptr;
};
} // namespace ad_controller_tests
} // namespace

using Kavrim::AdsBridge;
using ad_controller_tests::Ads;

TEST_F(Ads, ASetupWhileARequestIsPendingAsksNothingNewButTimesOutAgain)
{
    Call(AppClass("AdController"), "Init", controller);
    ASSERT_TRUE(controller->IsActive());
    EXPECT_TRUE(controller->Setup(false, true));
    // The single request comes from Setup and not from Init: the inactive-controller case runs
    // Init alone and counts none.
    EXPECT_EQ(Count("RequestInterstitial"), 1);
    RunFrames(5, 1.0);
    // This set-up happens at 5 s, so its timeout falls due at 20 s, while the first one's stays at
    // 15 s.
    EXPECT_TRUE(controller->Setup(true, true));
    EXPECT_EQ(Count("RequestInterstitial"), 1) << "still pending";
    EXPECT_NE(controller->onInterstitialLoaded, nullptr) << "the loaded listener is registered all the same";

    // Each timed set-up has its own timeout: the one of the first is 15 s after it,
    // the second's 15 s after the second. Showing (and no popup) makes each one show the error.
    controller->interstitialShowing = true;
    RunFrames(9, 1.0); // 14 s after the first
    EXPECT_TRUE(controller->requestPending);
    // Now 16 s after the first set-up but only 11 s after the second, so only the first timeout
    // can have cleared the flag.
    RunFrames(2, 1.0);
    EXPECT_FALSE(controller->requestPending) << "the first timeout ran";
    // Raised again by hand, because the first timeout has already cleared it and the second would
    // otherwise leave nothing to see.
    controller->requestPending = true;
    // The clock reaches 21 s, which is 16 s after the second set-up.
    RunFrames(5, 1.0);
    EXPECT_FALSE(controller->requestPending) << "the second timeout ran too";
}

TEST_F(Ads, InterstitialEventsFindTheirUnitAndADismissalByContainment)
{
    Call(AppClass("AdController"), "Init", controller);
    controller->Setup(false, false);
    // A load of the main unit makes the interstitial ready and ends the pending request, so a
    // later request is possible again.
    Event("OnInterstitialLoaded", "main-unit");
    EXPECT_TRUE(controller->IsReady());
    EXPECT_FALSE(controller->requestPending);
    // Showing uses up the readiness and raises the showing flag at once; the shown event below is
    // what lowers that flag.
    controller->ShowInterstitial();
    EXPECT_FALSE(controller->IsReady());
    EXPECT_TRUE(controller->IsShowingInterstitial());
    Event("OnInterstitialShown", "main-unit");
    EXPECT_FALSE(controller->interstitialShowing);
    // The text only contains the unit's name, so a handler that compared whole strings would miss
    // it and ask for nothing.
    Event("OnInterstitialDismissed", "ad:main-unit:42");
    EXPECT_TRUE(controller->requestPending) << "a dismissal asks for the next one";
    // One request from Setup and one from the dismissal.
    EXPECT_EQ(Count("RequestInterstitial"), 2);

    // The same handler serves both units: the launch unit sets its own flag and must leave
    // interstitialReady alone.
    Event("OnInterstitialLoaded", "launch-unit");
    EXPECT_TRUE(controller->launchAdLoaded);
    EXPECT_FALSE(controller->interstitialReady);
    Event("OnInterstitialFailed", "x-launch-unit-y");
    EXPECT_TRUE(controller->launchAdHandled);
    // A text that matches neither unit changes nothing, so the request made by the dismissal is
    // still pending.
    Event("OnInterstitialExpired", "someone-else");
    EXPECT_TRUE(controller->requestPending);
}

TEST_F(Ads, AnInactiveControllerAsksForNothing)
{
    EXPECT_FALSE(controller->Setup(true, true));
    EXPECT_FALSE(controller->RequestRewardedVideo());
    controller->ShowInterstitial();
    // Before Init the whole record must be empty, not just the interstitial requests: the rewarded
    // video and the show must not reach the ad layer either.
    EXPECT_TRUE(admediation::Recorded().empty());
    Call(AppClass("AdController"), "Init", controller);
    // Switching ads off after Init makes the controller inactive too, so being initialised is not
    // enough for Setup to go ahead.
    controller->set_AdsEnabled(false);
    EXPECT_FALSE(controller->IsActive());
    EXPECT_FALSE(controller->Setup(false, false));
    EXPECT_EQ(Count("RequestInterstitial"), 0);
}

TEST_F(Ads, TheBridgeInBannerModeAndShortUnitLists)
{
    Call(AppClass("AdController"), "Init", controller);
    EXPECT_TRUE(bridge->useNativeAds) << "a bridge from the scene stays in native-ad mode";
    EXPECT_FALSE(controller->IsNativeAdLoaded(1));

    // Init moves the bridge from native ads to banners. From here on slot 1 answers as loaded
    // although no load has been completed.
    bridge->Init(ScriptRuntime::NewString(""));
    EXPECT_FALSE(bridge->useNativeAds);
    EXPECT_TRUE(controller->IsNativeAdLoaded(1)) << "banner mode answers loaded";
    // The first unit makes slot 0, the plain bottom banner, and the second makes slot 1, the
    // rectangle, which alone is in cache mode.
    EXPECT_TRUE(admediation::Banner(0).exists);
    EXPECT_TRUE(admediation::Banner(1).isCache);
    EXPECT_FALSE(admediation::Banner(0).isCache);
    controller->ReloadCache(0);
    EXPECT_TRUE(admediation::Banner(1).isReloadCache) << "any slot reloads the rectangle's cache";
    EXPECT_FALSE(admediation::Banner(0).loading);

    // One unit, then none: what there is is made, the shortage said once.
    ConsoleCapture console;
    // The flag says whether slot 0 should exist. Neither row has a second unit, so slot 1 must be
    // missing in both.
    const std::pair<const char*, bool> cases[] = {{"only-bottom", true}, {"", false}};
    for (const auto& [units, bottom] : cases)
    {
        admediation::Clear();
        SetUnits(units, "main-unit", "launch-unit");
        // Each row gets a bridge of its own, so nothing an earlier Init left in another bridge can
        // affect the banners made here.
        AdsBridge* fresh = static_cast<AdsBridge*>(world.AddComponent(world.NewGameObject("Bridge"), AppClass("AdsBridge")));
        Call(AppClass("AdsBridge"), "Init", fresh, {ScriptRuntime::NewString("")});
        Call(AppClass("AdsBridge"), "Init", fresh, {ScriptRuntime::NewString("")});
        EXPECT_EQ(admediation::Banner(0).exists, bottom) << units;
        EXPECT_FALSE(admediation::Banner(1).exists) << units;
    }
    SetUnits("bottom-unit,rect-unit", "", "launch-unit");
    // With the flag down, no earlier request can be what holds this one back. The count stays at
    // zero because of the main unit's text, and Setup still answers true both times.
    controller->requestPending = false;
    EXPECT_TRUE(controller->Setup(false, false));
    EXPECT_TRUE(controller->Setup(false, false));
    EXPECT_EQ(Count("RequestInterstitial"), 0);
}

TEST(AdLayerNative, SlotOneStaysLoadedAfterFailuresAndSlotZeroSitsOnTheBottom)
{
    admediation::Clear();
    admediation::SetScreen(1024, 768, true);
    // The null pointer ends the list, since NativeAdInit is given no count.
    const char* const units[] = {"native-0", "native-1", nullptr};
    NativeAdInit("Ads", units);
    EXPECT_FALSE(NativeAdIsLoaded(1));
    NativeAdLoad(1);
    // A request carries the keywords that were set when its load began. Slot 1 loads before
    // NativeAdSetKeywords and has none; slot 0 loads after it and has them.
    EXPECT_EQ(admediation::NativeAd(1).requestKeywords, "") << "no keywords set yet";
    EXPECT_FALSE(admediation::NativeAd(1).keywordsSet);
    ASSERT_TRUE(admediation::CompleteNativeAdLoad(1, true));
    EXPECT_TRUE(NativeAdIsLoaded(1));
    // Once slot 1 has loaded, a failed reload does not take that away. Two rounds show that
    // repeated failures do not add up either.
    for (int i = 0; i < 2; ++i)
    {
        NativeAdLoad(1);
        ASSERT_TRUE(admediation::CompleteNativeAdLoad(1, false));
        EXPECT_TRUE(NativeAdIsLoaded(1));
    }
    NativeAdSetKeywords("age:adult");
    NativeAdLoad(0);
    EXPECT_EQ(admediation::NativeAd(0).requestKeywords, "age:adult");
    ASSERT_TRUE(admediation::CompleteNativeAdLoad(0, true));
    // The frame sits centred on the bottom edge of the 1024 by 768 screen: y is 768 - 107.52 =
    // 660.48, and x is 512 - 645.12 / 2 = 189.44.
    const admediation::Rect frame = admediation::NativeAd(0).frame;
    EXPECT_FLOAT_EQ(float(frame.height), 107.52f);
    EXPECT_FLOAT_EQ(float(frame.width), 645.12f);
    EXPECT_DOUBLE_EQ(frame.y + frame.height, 768.0);
    EXPECT_DOUBLE_EQ(frame.x + frame.width / 2, 512.0);

    // One shown at a time: hide first.
    NativeAdShow(1, true);
    // Refused while slot 1 is up. It also counts no impression, which is why slot 0 ends with
    // exactly one.
    NativeAdShow(0, true);
    EXPECT_EQ(admediation::ShownNativeAd(), 1);
    // The call names slot 0 although slot 1 is the one showing, and it still clears the way for
    // slot 0. Hiding a second time does no harm.
    NativeAdShow(0, false);
    NativeAdShow(0, false);
    NativeAdShow(0, true);
    EXPECT_EQ(admediation::ShownNativeAd(), 0);
    EXPECT_EQ(admediation::NativeAd(0).impressions, 1);
    admediation::Clear();
}

TEST(AdLayerBanner, CacheModeParksThePageAndPlainModeShowsAfterLoading)
{
    admediation::Clear();
    admediation::SetScreen(320, 480, false);
    BannerAdInit("rect", 1, true);
    BannerAdInit("bottom", 0, false);
    // Slot 2 lies outside the two banner slots, so the call makes nothing.
    BannerAdInit("nothing", 2, false);
    EXPECT_FALSE(admediation::Banner(2).exists);
    EXPECT_DOUBLE_EQ(admediation::Banner(1).frame.y, 0.0) << "a phone's rectangle sits at the top";
    EXPECT_DOUBLE_EQ(admediation::Banner(1).frame.x, 10.0);

    BannerAdReloadCache(1);
    BannerAdReloadCache(1);
    // The first cache reload is still loading, so both the second one and this plain reload are
    // dropped. One load completes below, and a second completion finds nothing waiting.
    BannerAdReload(1);
    ASSERT_TRUE(admediation::CompleteBannerLoad(1, true, "https://ads.invalid/a"));
    EXPECT_FALSE(admediation::CompleteBannerLoad(1, true)) << "the repeated reloads were ignored";
    // In cache mode a finished load remembers the real page, puts a blank one in its place and
    // stays hidden. BannerAdShow brings the remembered page back and only then counts the
    // impression.
    EXPECT_EQ(admediation::Banner(1).pageURL, "about:blank");
    EXPECT_FALSE(admediation::Banner(1).visible);
    BannerAdShow(1);
    admediation::BannerState shown = admediation::Banner(1);
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.impressions, 1);
    EXPECT_EQ(shown.pageURL, "https://ads.invalid/a");

    // In plain mode the show itself starts the load, and the banner becomes visible when that load
    // completes.
    BannerAdShow(0);
    ASSERT_TRUE(admediation::CompleteBannerLoad(0, true));
    EXPECT_TRUE(admediation::Banner(0).visible);
    EXPECT_EQ(admediation::Banner(0).impressions, 1);
    BannerAdShow(0);
    // The hide arrives while the load is still under way. The load must complete without bringing
    // the banner back, and the ad view is gone afterwards.
    BannerAdHide(0);
    ASSERT_TRUE(admediation::CompleteBannerLoad(0, true));
    EXPECT_FALSE(admediation::Banner(0).visible) << "hidden before the load: the load hides again";
    EXPECT_FALSE(admediation::Banner(0).hasAdView);
    admediation::Clear();
}
