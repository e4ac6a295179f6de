// The ad-break pauser: which kinds ask for a follow-up interstitial and what
// its callback hears, and the emulator paused and resumed around the break.
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/services/AdBreakPauser.h"
#include "shims/ServiceLayer/AdMediation.h"
#include "tests/scripts/app/services/ServicesFixture.h"

namespace
{
namespace ad_break_tests
{
using Kavrim::AdBreakPauser;

// Kept at namespace scope because the test never holds the listener object that Listener()
// creates, so the listener needs somewhere to leave its result. SetUp empties it, and the table
// test empties it again for each row.
std::vector<bool> g_FollowUps; // what the follow-up callbacks heard
int g_Pauses = 0, g_Resumes = 0;

// A runtime object that a boolean action delegate can be bound to. It has to be registered in
// DefineTestClasses, since Listener() finds both the class and its method by name.
struct FollowUpListener : ScriptRuntime::Object
{
    void Heard(bool nothingShown) { g_FollowUps.push_back(nothingShown); }
};

// An emulator that only counts what the driver asks of it around a break.
struct CountingEmulator : Kavrim::EmulatorBase
{
    void Pause() { ++g_Pauses; }
    void Resume() { ++g_Resumes; }
    void SetSound(bool) {}
};

class AdBreak : public ServicesTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        // The names given here are the ones the lookups use later: AppClass takes the class name
        // with "AdBreakTests", and FindMethod asks for "Heard" with one argument.
        m.DefineClass<FollowUpListener>("AdBreakTests", "FollowUpListener").Method<&FollowUpListener::Heard>("Heard", {"nothingShown"});
        // The overrides put the counters behind the EmulatorBase methods, so what the driver calls
        // on its bridge lands in g_Pauses and g_Resumes. The C++ method SetSound is registered as
        // SetSoundEnabled.
        m.DefineClass<CountingEmulator>("AdBreakTests", "CountingEmulator")
            .Parent("EmulatorBase")
            .Method<&CountingEmulator::Pause>("Pause")
            .Override()
            .Method<&CountingEmulator::Resume>("Resume")
            .Override()
            .Method<&CountingEmulator::SetSound>("SetSoundEnabled", {"on"})
            .Override();
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_FollowUps.clear();
        g_Pauses = g_Resumes = 0;
        NewManager();
        EngineDouble::GameObjectRecord* game = world.NewGameObject("Game");
        driver = static_cast<Kavrim::EmuDriver*>(world.AddComponent(game, AppClass("EmuDriver")));
        driver->bridge = static_cast<Kavrim::EmulatorBase*>(ScriptRuntime::NewObject(AppClass("CountingEmulator", "AdBreakTests")));
        driver->hub = static_cast<VororEngine::ScriptBehaviour*>(world.AddComponent(world.NewGameObject("Hub"), AppClass("PopupHost")));
        // The driver starts out running, so a test that later finds it paused knows the pauser did
        // it.
        driver->set_State(Kavrim::kEmuRunning);
        pauser = static_cast<AdBreakPauser*>(world.AddComponent(game, AppClass("AdBreakPauser")));
        pauser->adController = ads;
        Call(AppClass("AdBreakPauser"), "Awake", pauser);
        pauser->SetGameOwner(driver);
    }
    // The controller, initialised, with or without an interstitial loaded.
    void LoadInterstitial(bool ready)
    {
        Call(AppClass("AdController"), "Initialize", ads);
        // Written after Initialize, so the value the test asks for stands whatever Initialize left
        // in the field.
        Field<bool>("interstitialReady") = ready;
    }
    // Interstitials the controller asked the ad layer to show.
    static int32_t Shows()
    {
        int32_t n = 0;
        for (const admediation::Call& c : admediation::Recorded())
            n += c.what == "ShowInterstitial";
        return n;
    }
    template <class T> T& Field(const char* name)
    {
        // The runtime gives the field's byte offset by name, and the reference returned points
        // into the live controller. T is not checked against the field's declared type, so the
        // caller must name the right one.
        const int32_t offset = ScriptRuntime::GetFieldOffset(ScriptRuntime::GetFieldByName(AppClass("AdController"), name));
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(ads) + offset);
    }
    ScriptRuntime::DelegateObject* Listener()
    {
        ScriptRuntime::Class* k = AppClass("FollowUpListener", "AdBreakTests");
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(k, "System.Action`1[System.Boolean]");
        return ScriptRuntime::NewDelegate(action, ScriptRuntime::NewObject(k), ScriptRuntime::FindMethod(k, "Heard", 1));
    }
    Kavrim::EmuDriver* driver = nullptr;
    AdBreakPauser* pauser = nullptr;
};

TEST_F(AdBreak, TheLastWokenPauserIsTheInstance) { EXPECT_EQ(AdBreakPauser::get_Instance(), pauser); }

TEST_F(AdBreak, AFollowUpShowsAReadyInterstitialOrReportsNothingShown)
{
    struct Case
    {
        // An empty list means the callback was never called, which differs from one call with true
        // or false.
        int32_t kind;
        bool ready;
        std::vector<bool> heard;
        int32_t shows;
    };
    // Kinds 0 and 1 call back once: true with no show when nothing is ready, false with one show
    // when an interstitial is. Kind 2 neither shows nor calls back, even with one ready.
    const Case cases[] = {
        {0, false, {true}, 0}, {1, false, {true}, 0}, {0, true, {false}, 1}, {1, true, {false}, 1}, {2, true, {}, 0}, {2, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        g_FollowUps.clear();
        // The ad layer's record outlives a row, so without this Shows() would add up over the
        // rows.
        admediation::Clear();
        LoadInterstitial(c.ready);
        pauser->RequestFollowUpAd(c.kind, Listener());
        EXPECT_EQ(g_FollowUps, c.heard) << "kind " << c.kind << " ready " << c.ready;
        EXPECT_EQ(Shows(), c.shows) << "kind " << c.kind << " ready " << c.ready;
    }
}

TEST_F(AdBreak, AnAdEventAsksForAFollowUpThenPausesWhenTold)
{
    LoadInterstitial(true);
    pauser->OnAdEvent(3, false);
    EXPECT_EQ(Shows(), 0) << "kind 3 asks for nothing";
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning);

    // The second argument decides the pause: with false the interstitial is shown and the driver
    // still runs.
    pauser->OnAdEvent(0, false);
    EXPECT_EQ(Shows(), 1);
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning);

    // Nothing ready: the break still pauses the game.
    pauser->OnAdEvent(0, true);
    // Still 1, because the show before this used up the one interstitial that was ready.
    EXPECT_EQ(Shows(), 1);
    EXPECT_TRUE(driver->IsPaused());
    EXPECT_EQ(g_Pauses, 1);
}

TEST_F(AdBreak, OnlyClosingKindsOneAndTwoResumeThePausedGame)
{
    for (int32_t kind : {0, 1, 3, 2})
    {
        pauser->OnAdEvent(3, true);
        ASSERT_TRUE(driver->IsPaused());
        pauser->OnAdClosed(kind);
        EXPECT_EQ(driver->IsPaused(), kind == 0 || kind == 3) << kind;
        // Kinds 0 and 3 leave the game paused, so it is resumed by hand; otherwise the next round
        // would start from a paused driver and its pause would prove nothing.
        if (kind == 0 || kind == 3) pauser->ResumeEmulator();
    }
    EXPECT_EQ(g_Pauses, 4);
    // Two resumes come from closing kinds 1 and 2, and two from the calls by hand after kinds 0
    // and 3.
    EXPECT_EQ(g_Resumes, 4);
}

TEST_F(AdBreak, WithoutAGameNothingPausesOrResumes)
{
    pauser->SetGameOwner(nullptr);
    pauser->OnAdEvent(0, true);
    pauser->OnAdClosed(1);
    // Both counters only go up, so a sum of zero means neither moved.
    EXPECT_EQ(g_Pauses + g_Resumes, 0);
}
} // namespace ad_break_tests
} // namespace
