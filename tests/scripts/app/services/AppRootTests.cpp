// The app root's rules: the rating prompt by launches and trigger, one
// prompt a run, the promotion (never a fourth, never offline, not for an
// opted-out or done user), and the upgrade check comparing versions part by
// part.
#include "Classes/Voror/EngineHost.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/services/AgeSettings.h"
#include "tests/scripts/app/services/ServicesFixture.h"

namespace
{
namespace root_tests
{
using Kavrim::PopupHost;

// The reachability source is a plain function pointer and cannot carry a test's own data, so the
// answer lives in a global that tests change. 0 is the offline answer, and 2 is one that counts as
// online.
int g_RootReachability = 2;
int RootReachability() { return g_RootReachability; }

class Root : public ServicesTest
{
protected:
    // Puts each test in a state where a prompt may show: the manager exists, the age settings have
    // their class values, and both the monitor and the reachability source say online.
    void SetUp() override
    {
        ServicesTest::SetUp();
        NewManager();
        ScriptRuntime::RunClassConstructor(AppClass("AgeSettings"));
        host = static_cast<PopupHost*>(world.AddComponent(world.NewGameObject("Root"), AppClass("PopupHost")));
        auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        monitor->isReachable = true;
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
        g_RootReachability = 2;
        ApplicationSetInternetReachabilitySource(&RootReachability);
    }
    void TearDown() override
    {
        // The source is taken back before the base class cleans up, so nothing after this test
        // calls a function that answers from this file's global.
        ApplicationSetInternetReachabilitySource(nullptr);
        ServicesTest::TearDown();
    }
    void Launches(int32_t n) { platform.prefs["LaunchCount"] = n; }
    PopupHost* host = nullptr;
};

TEST_F(Root, TheRatingRuleByLaunchesAndTrigger)
{
    struct Case
    {
        int32_t launches, trigger, shownBefore;
        bool yes;
    };
    // Before the prompt was ever shown, launch 2 answers only to trigger 0, launch 3 only to
    // trigger 1, and launch 4 to both. Once it has been shown, trigger 0 is refused at launch 4,
    // while trigger 1 still passes at launches 3 and 4.
    const Case cases[] = {
        {2, 0, 0, true}, {2, 1, 0, false}, {3, 0, 0, false}, {3, 1, 0, true}, {3, 1, 2, true},
        {4, 0, 0, true}, {4, 1, 0, true},  {4, 0, 1, false}, {4, 1, 1, true}, {1, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        Launches(c.launches);
        platform.prefs["RatePromptShown"] = c.shownBefore;
        EXPECT_EQ(host->ShouldShowRatePrompt(c.trigger), c.yes) << c.launches << " launches, trigger " << c.trigger << ", shown " << c.shownBefore;
    }
    // Four launches, trigger 1 and nothing shown is a yes in the table above, so the refusal here
    // can come only from Rated.
    platform.prefs["Rated"] = 1;
    Launches(4);
    platform.prefs["RatePromptShown"] = 0;
    EXPECT_FALSE(host->ShouldShowRatePrompt(1)) << "never once rated";
}

TEST_F(Root, APromptAskedForMarksTheRun)
{
    Launches(4);
    ASSERT_TRUE(host->ShouldShowRatePrompt(1));
    // No popup factory in this scene: the dialog cannot be shown, but the run is marked first.
    CallRaising(AppClass("PopupHost"), "ShowRatePrompt", host, {nullptr, nullptr, nullptr});
    EXPECT_EQ(PrefInt("RatePromptShown", 0), 1);
    // Four launches, trigger 1 and one earlier showing is a yes by the rule table. The refusal
    // therefore comes from the mark of this run and not from the stored count.
    EXPECT_FALSE(host->ShouldShowRatePrompt(1));
    EXPECT_FALSE(host->ShouldShowRatePrompt(0));
}

// A shown count a damaged file holds at its largest stays there as the prompt shows again.
TEST_F(Root, ThePromptsCountStopsAtItsLargest)
{
    // The first value takes one more step and reaches INT32_MAX. The second is already there and
    // must stay, where a plain addition would overflow.
    for (const int32_t stored : {INT32_MAX - 1, INT32_MAX})
    {
        SCOPED_TRACE(stored);
        Launches(4);
        platform.prefs["RatePromptShown"] = stored;
        // Lifts the one-prompt-a-run mark that the previous pass left on the same host. Without it
        // the second pass would stop at the question below.
        host->promptMark = 0;
        ASSERT_TRUE(host->ShouldShowRatePrompt(1));
        CallRaising(AppClass("PopupHost"), "ShowRatePrompt", host, {nullptr, nullptr, nullptr});
        EXPECT_EQ(PrefInt("RatePromptShown", 0), INT32_MAX);
    }
}

TEST_F(Root, NoFourthPromotionAndNoneOffline)
{
    Launches(5);
    manager->set_UserAge(8);
    for (int32_t shown : {0, 1, 2})
    {
        platform.prefs["PromoShown"] = shown;
        EXPECT_TRUE(host->ShouldShowPromo()) << shown;
    }
    platform.prefs["PromoShown"] = 3;
    EXPECT_FALSE(host->ShouldShowPromo()) << "never a fourth";
    // Each condition is put back before the next one is broken, so every refusal has a single
    // cause.
    platform.prefs["PromoShown"] = 0;
    g_RootReachability = 0;
    EXPECT_FALSE(host->ShouldShowPromo()) << "never offline";
    g_RootReachability = 2;
    Launches(2);
    EXPECT_FALSE(host->ShouldShowPromo()) << "not before the third launch";
    Launches(5);
    platform.prefs["PromptOptOut"] = 1;
    EXPECT_FALSE(host->ShouldShowPromo());
    platform.prefs["PromptOptOut"] = 0;
    platform.prefs["PromptDone"] = 1;
    EXPECT_FALSE(host->ShouldShowPromo());
    platform.prefs["PromptDone"] = 0;
    manager->set_UserAge(13);
    EXPECT_FALSE(host->ShouldShowPromo()) << "threshold 7 of the age settings";
    manager->set_UserAge(-1);
    EXPECT_TRUE(host->ShouldShowPromo()) << "no age given counts as below";
}

TEST_F(Root, VersionsCompareNumberByNumber)
{
    const struct
    {
        const char *a, *b;
        bool ok;
        // The order is the sign of a compared to b. 1.2.10 is below 1.3 because 2 < 3 decides
        // before the third part is reached, and 2.0 is below 10.0 although text order says
        // otherwise. A part that is absent counts as 0.
        int order;
    } cases[] = {{"1.2.10", "1.3", true, -1}, {"1.3", "1.2.10", true, 1}, {"1.2", "1.2.0", true, 0}, {"0", "1.0", true, -1},
                 {"2.0", "10.0", true, -1},   {"1.x", "1.2", false, 0},   {"1..2", "1.2", false, 0}, {"", "1", false, 0}};
    for (const auto& c : cases)
    {
        // 99 is no result the comparison gives, so an order that was never written would show in
        // the check.
        int order = 99;
        EXPECT_EQ(Kavrim::CompareVersionTexts(c.a, c.b, order), c.ok) << c.a << " " << c.b;
        if (c.ok)
        {
            EXPECT_EQ(order, c.order) << c.a << " " << c.b;
        }
    }
}
} // namespace root_tests
} // namespace
