// The game screen's ad break before play resumes: the decision's six
// conditions, the ad asked for when they all hold, play going on when the ad
// layer answers "no fill" (its own answer, delivered as the player delivers
// it) or when the ad is dismissed, and the background pause that makes the
// next resume eligible.
#include <string>
#include <vector>

#include "Classes/Voror/EngineHost.h"
#include "Runtime/ScriptMessages/NativeToScriptMessage.h"
#include "scripts/app/framework/PageFlow.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/WebApiClient.h"
#include "shims/ServiceLayer/AdMediation.h"
#include "tests/scripts/app/platform/StatusSceneDouble.h"

namespace
{
namespace ad_break_tests
{
// Runs the game screen's ad break on the status scene, with an ad controller wired by hand and an
// ad layer that records its calls. The tests set flags and preferences, call the manager directly,
// then read the driver's state, the recorded requests and the controller's callbacks. The ad
// layer's messages wait until DeliverAdMessages passes them on, so the paused state can be checked
// before the answer. The reachability source, the delivery hook and the singletons outlive a test,
// so TearDown resets them.
int g_Reachability = 2;
// A plain function because the source is installed as a function pointer; it reads the global, so
// its answer can change without installing it again.
int Reachability()
{
    return g_Reachability;
}

class GameAdBreak : public StatusSceneTest
{
protected:
    void SetUp() override
    {
        StatusSceneTest::SetUp();
        admediation::Clear();
        // The array below is reached as a C++ static, which runs no script constructor, so
        // AppConfig's is run by hand before deviceTexts is written.
        ScriptRuntime::RunClassConstructor(AppClass("AppConfig"));
        ScriptRuntime::RunClassConstructor(AppClass("AgeSettings"));
        for (int i : {2, 3})
            ScriptRuntime::ArraySetRef(Kavrim::AppConfig::deviceTexts, i,
                                       ScriptRuntime::NewString("main-unit"));
        EngineDouble::GameObjectRecord* go = world.NewGameObject("App");
        client = static_cast<Kavrim::WebApiClient*>(world.AddComponent(go, AppClass("WebApiClient")));
        // A loopback address keeps the client's requests on this machine. It is set before Awake,
        // as webClient is below, so that each Awake finds its fields filled.
        client->baseAddress = ScriptRuntime::NewString("http://127.0.0.1:9");
        Call(AppClass("WebApiClient"), "Awake", client);
        app = static_cast<Kavrim::AppManager*>(world.AddComponent(go, AppClass("AppManager")));
        app->webClient = client;
        Call(AppClass("AppManager"), "Awake", app);
        ads = static_cast<Kavrim::AdController*>(world.AddComponent(go, AppClass("AdController")));
        ads->bridge = static_cast<Kavrim::AdsBridge*>(world.AddComponent(go, AppClass("AdsBridge")));
        // No Awake is called on the controller here, so the flags that make it ready are set
        // directly.
        ads->initialised = true;
        ads->skipNextAdBreak = false;
        app->adController = ads;
        // Both managers must hold the same controller: the tests change flags on ads and check
        // what the game screen's manager makes of them.
        manager->adController = ads;
        monitor = static_cast<Kavrim::ReachabilityMonitor*>(
            world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        monitor->isReachable = true;
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
        g_Reachability = 2;
        ApplicationSetInternetReachabilitySource(&Reachability);
    }
    void TearDown() override
    {
        ApplicationSetInternetReachabilitySource(nullptr);
        Kavrim::ReachabilityMonitor::set_Instance(nullptr);
        Kavrim::PageManager::s_Instance = nullptr;
        // The hook keeps this fixture's address, so it has to go before the fixture does; a later
        // delivery would call into a destroyed object.
        SetNativeToScriptDeliveryHook(nullptr, nullptr);
        admediation::Clear();
        StatusSceneTest::TearDown();
    }
    // Counts all requests since the layer was last cleared, so the number is a running total for
    // the test, not the requests of the latest break.
    int Requests()
    {
        int n = 0;
        for (const admediation::Call& c : admediation::Recorded())
            n += c.what == "RequestInterstitial";
        return n;
    }
    // The ad layer's messages, delivered as the player's loop delivers them, to the controller.
    void DeliverAdMessages()
    {
        // The lambda captures nothing, so it can serve as a plain function pointer; the fixture
        // comes back through self. The message's method name is looked up on the controller,
        // whichever object the message was meant for.
        SetNativeToScriptDeliveryHook(
            [](const NativeToScriptMessage& m, void* self)
            {
                auto* test = static_cast<GameAdBreak*>(self);
                test->Call(test->AppClass("AdController"), m.methodName.chars, test->ads,
                           {ScriptRuntime::NewString(m.argument.text.chars)});
                return kSendMessageDelivered;
            },
            this);
        DeliverNativeToScriptMessages();
    }
    bool Running() { return driver->get_State() == Kavrim::kEmuRunning; }

    Kavrim::WebApiClient* client = nullptr;
    Kavrim::AppManager* app = nullptr;
    Kavrim::AdController* ads = nullptr;
    Kavrim::ReachabilityMonitor* monitor = nullptr;
};

// The first row meets all the conditions and each later row breaks exactly one, so a failing row
// names the condition at fault. The loop writes every input again for each row, so nothing carries
// over from the row before.
TEST_F(GameAdBreak, AnAdIsAskedForOnlyWhenEveryConditionHolds)
{
    struct Case
    {
        const char* what;
        bool online, levelThree, underAge, screenOpen, skip, active;
    };
    const Case cases[] = {
        {"all hold", true, false, false, false, false, true},
        {"offline", false, false, false, false, false, true},
        {"suppressed", true, true, false, false, false, true},
        {"under age", true, false, true, false, false, true},
        {"a screen open", true, false, false, true, false, true},
        {"skip flag", true, false, false, false, true, true},
        {"controller off", true, false, false, false, false, false},
    };
    auto* pages = static_cast<Kavrim::PageManager*>(
        world.AddComponent(world.NewGameObject("Pages"), AppClass("PageManager")));
    auto* screen = static_cast<Kavrim::FlowScreen*>(ScriptRuntime::NewObject(AppClass("FlowScreen")));
    for (const Case& c : cases)
    {
        monitor->isReachable = c.online;
        platform.prefs["WebApiAccountLevel"] = c.levelThree ? 3 : 0;
        app->set_UserAge(c.underAge ? 12 : 30);
        Kavrim::PageManager::s_Instance = pages;
        pages->currentScreen = c.screenOpen ? screen : nullptr;
        manager->set_SkipNextAdBreak(c.skip);
        ads->adsEnabled = c.active;
        const bool allHold = c.online && !c.levelThree && !c.underAge && !c.screenOpen && !c.skip && c.active;
        // The method answers the opposite question: the "all hold" row expects false, and
        // "offline" expects true.
        EXPECT_EQ(manager->ShouldSkipAdBreak(), !allHold) << c.what;
    }
}

TEST_F(GameAdBreak, TheResumeWaitsForTheAdAndGoesOnWhenTheLayerHasNoFill)
{
    driver->Pause();
    manager->BeginAdBreak();
    EXPECT_EQ(Requests(), 1);
    EXPECT_FALSE(Running()) << "the game waits for the ad";
    ASSERT_NE(ads->get_onFailed(), nullptr);
    // The layer's answer comes at once, with the next delivery of messages.
    DeliverAdMessages();
    EXPECT_TRUE(Running());
    EXPECT_TRUE(manager->get_SkipNextAdBreak()) << "one break per return";
    // Both callbacks are dropped once the break is over, so a late close or failure cannot resume
    // the game a second time.
    EXPECT_EQ(ads->get_onFailed(), nullptr);
    EXPECT_EQ(ads->onInterstitialClosed, nullptr);
    EXPECT_FLOAT_EQ(manager->resumeDelay, Kavrim::kControlsRestoreSeconds);
}

TEST_F(GameAdBreak, ADismissedAdLetsPlayGoOnAndASkippedBreakResumesAtOnce)
{
    admediation::HoldRequests(true);
    ads->interstitialReady = true;
    driver->Pause();
    manager->BeginAdBreak();
    EXPECT_EQ(Requests(), 0) << "a loaded ad is shown, not asked for";
    EXPECT_TRUE(ads->interstitialShowing);
    EXPECT_FALSE(Running());
    // The dismissal is called directly, without the message queue, and names the unit that SetUp
    // put in the config. It also asks for the next ad, which takes the count from 0 to 1.
    Call(AppClass("AdController"), "OnInterstitialDismissed", ads, {ScriptRuntime::NewString("main-unit")});
    EXPECT_TRUE(Running());

    // The skip flag is set now: the next resume asks for nothing.
    driver->Pause();
    manager->BeginAdBreak();
    EXPECT_TRUE(Running());
    EXPECT_EQ(Requests(), 1) << "only the dismissal's request for the next ad";
}

TEST_F(GameAdBreak, GoingToTheBackgroundMakesTheNextResumeEligibleUnlessAnAdWaits)
{
    struct Case
    {
        bool adReady, levelThree;
        bool skipAfter;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases)
    {
        // Starting from true means a false afterwards can only come from the pause. Only the first
        // row, with no ad ready and level 0, clears the flag.
        manager->set_SkipNextAdBreak(true);
        ads->adsEnabled = true;
        ads->interstitialReady = c.adReady;
        platform.prefs["WebApiAccountLevel"] = c.levelThree ? 3 : 0;
        manager->OnApplicationPause(true);
        EXPECT_EQ(manager->get_SkipNextAdBreak(), c.skipAfter) << c.adReady << " " << c.levelThree;
        manager->OnApplicationPause(false);
    }
}
} // namespace ad_break_tests
} // namespace
