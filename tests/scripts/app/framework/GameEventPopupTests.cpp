// The game-event popups: the play-time allowance (its clock text, the pie's
// segment floor, the pause, the stored continues), the memory boosts on an
// emulator of plain bytes (one ad per occurrence, the grant from the offer's
// value, the full counter, the one-shot poke, the offers without the
// component), the settings popup's cycle, the link signal's staleness, and
// the mode popup's busy guard.
#include <map>

#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/MemoryRewards.h"
#include "scripts/app/framework/PlayTimeLimitPopup.h"
#include "scripts/app/framework/SmallMenuPopups.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/SettingsPopup.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/app/menus/LinkSignalIndicator.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/standins/AppOnlineSettingsStandIn.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/framework/GameMenuScene.h"

namespace
{
// Reading an address that was never set yields 0, because the map's index operator creates the
// missing entry. Tests can therefore set only the bytes they care about.
std::map<int32_t, int32_t> g_Memory;
int g_Writes = 0;

// The emulated machine as bytes by address, through both memory paths.
struct ByteEmulator : Kavrim::EmulatorBase
{
    int32_t ReadMemory(int32_t address, bool, bool) { return g_Memory[address]; }
    void WriteMemory(int32_t address, int32_t value, bool)
    {
        ++g_Writes;
        // Only the low byte is kept, as in a real memory cell: 256 is stored as 0 and -1 as 255.
        // Both write paths end here, so g_Writes counts every write the scripts make, but not the
        // values a test puts into g_Memory itself.
        g_Memory[address] = value & 0xFF;
    }
    int32_t Read8(int32_t address) { return g_Memory[address]; }
    void Write8(int32_t address, int32_t value) { WriteMemory(address, value, false); }
};

// The pie's mesh as the fakes saw it.
int g_MeshVertices = -1;
void MeshCreate(ScriptRuntime::Object*) {}
void MeshClear(ScriptRuntime::Object*, bool) {}
// Only the count for channel 0 is kept, as the number of vertices. It stays at -1 as long as no
// mesh is filled, which tells "not drawn" apart from any real count.
void MeshChannel(ScriptRuntime::Object*, int32_t channel, int32_t, int32_t, ScriptRuntime::Array*, int32_t count)
{
    if (channel == 0) g_MeshVertices = count;
}
bool MeshTriangles(ScriptRuntime::Object*, int32_t, ScriptRuntime::Array*, int32_t, bool) { return true; }
bool MeshReadable(ScriptRuntime::Object*) { return true; }
int32_t MeshOneSubmesh(ScriptRuntime::Object*) { return 1; }
// This hands over the list's inner array, which can be longer than the list itself. The number of
// valid entries therefore has to come from the count passed along to MeshChannel.
ScriptRuntime::Array* MeshListItems(ScriptRuntime::Object* list) { return list ? static_cast<ScriptRuntime::ListObject*>(list)->items : nullptr; }
void NoSortingOrder(ScriptRuntime::Object*, int32_t) {}

class GameEventTest : public GameMenuSceneTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        GameMenuSceneTest::DefineTestClasses(m);
        // Each Override applies to the method named just before it. With all four replaced, calls
        // made through the driver's bridge, which is held as an EmulatorBase, arrive at the byte
        // map.
        m.DefineClass<ByteEmulator>("", "ByteEmulator")
            .Parent("EmulatorBase")
            .Method<&ByteEmulator::ReadMemory>("ReadMemory", {"address", "word", "raw"})
            .Override()
            .Method<&ByteEmulator::WriteMemory>("WriteMemory", {"address", "value", "word"})
            .Override()
            .Method<&ByteEmulator::Read8>("Read8", {"address"})
            .Override()
            .Method<&ByteEmulator::Write8>("Write8", {"address", "value"})
            .Override();
    }

protected:
    void SetUp() override
    {
        GameMenuSceneTest::SetUp();
        // The memory, the write count and the vertex count are globals and survive from one test
        // to the next, so each test has to begin by resetting them.
        g_Memory.clear();
        g_Writes = 0;
        g_MeshVertices = -1;
        EngineDouble::Add<&MeshCreate>("VororEngine.Mesh::Internal_Create");
        EngineDouble::Add<&MeshClear>("VororEngine.Mesh::Clear");
        EngineDouble::Add<&MeshChannel>("VororEngine.Mesh::SetArrayForChannelImpl");
        EngineDouble::Add<&MeshTriangles>("VororEngine.Mesh::SetTrianglesImpl");
        EngineDouble::Add<&MeshReadable>("VororEngine.Mesh::get_canAccess");
        EngineDouble::Add<&MeshOneSubmesh>("VororEngine.Mesh::get_subMeshCount");
        EngineDouble::Add<&MeshListItems>("VororEngine.Mesh::ExtractArrayFromList");
        EngineDouble::Add<&NoSortingOrder>("VororEngine.Renderer::set_sortingOrder");
        // The driver stays on an inactive object: only its state and its emulator are used.
        EngineDouble::GameObjectRecord* game = world.NewGameObject("Game");
        game->active = false;
        driver = static_cast<Kavrim::EmuDriver*>(world.AddComponent(game, AppClass("EmuDriver")));
        driver->bridge = static_cast<Kavrim::EmulatorBase*>(ScriptRuntime::NewObject(AppClass("ByteEmulator")));
        // The state is set once the emulator is attached. Tests start with the game running, and
        // those about pausing change the state themselves.
        driver->set_State(Kavrim::kEmuRunning);
    }
    void TearDown() override
    {
        // The configured play time and the online client's instance are static and do not go with
        // the scene, so they are put back before the base clears up.
        Kavrim::AppOnlineSettings::SetPlayTimeValue(0);
        Kavrim::OnlineClient::s_Instance = nullptr;
        GameMenuSceneTest::TearDown();
    }
    // The order counts: the configured value has to be set before ResetAllowance works out the
    // seconds from it, and the text, the pie and the driver have to be in place before Start runs.
    // Each call replaces the fixture's pie with that of the newest popup.
    Kavrim::PlayTimeLimitPopup* NewPlayTime(int32_t configured)
    {
        Kavrim::AppOnlineSettings::SetPlayTimeValue(configured);
        EngineDouble::GameObjectRecord* go = world.NewGameObject("PlayTime");
        auto* p = static_cast<Kavrim::PlayTimeLimitPopup*>(world.AddComponent(go, AppClass("PlayTimeLimitPopup")));
        p->timeText = NewText(world.NewGameObject("Time", go));
        pie = world.NewGameObject("Pie", go);
        p->pieObject = static_cast<VororEngine::GameObject*>(pie->script);
        p->Bind(ads, driver);
        p->ResetAllowance();
        Call(AppClass("PlayTimeLimitPopup"), "Start", p);
        return p;
    }
    Kavrim::MemoryRewards* NewRewards()
    {
        auto* r = static_cast<Kavrim::MemoryRewards*>(world.AddComponent(world.NewGameObject("Rewards"), AppClass("MemoryRewards")));
        r->Setup(ads, driver);
        return r;
    }
    // Only entries equal to the whole text are counted, so a call logged with an argument has to
    // be named with it, as in "Interrupted:1".
    int Count(const std::string& call) { return int(std::count(calls.begin(), calls.end(), call)); }

    Kavrim::EmuDriver* driver = nullptr;
    EngineDouble::GameObjectRecord* pie = nullptr;
};

// ---- play time ------------------------------------------------------------------------

TEST_F(GameEventTest, TheAllowanceIsTwiceTheConfiguredValueAndCountsOnlyWhileTheGameRuns)
{
    // The configured 150 becomes 2 * 150 = 300 seconds, shown as 05:00.
    Kavrim::PlayTimeLimitPopup* p = NewPlayTime(150);
    EXPECT_FLOAT_EQ(p->totalSeconds, 300);
    driver->set_State(Kavrim::kEmuPaused);
    Seconds(2.0);
    EXPECT_EQ(TextOf(p->timeText), "05:00") << "paused: the clock stands still";
    driver->set_State(Kavrim::kEmuRunning);
    Seconds(1.5);
    // 1.5 of the 300 seconds are used, leaving 298.5. The clock drops the fraction and shows 298
    // seconds, which is 4 * 60 + 58. The two paused seconds are not in the sum.
    EXPECT_EQ(TextOf(p->timeText), "04:58");
    EXPECT_FALSE(p->timeUp);
}

TEST_F(GameEventTest, FewerThanThreeSegmentsHideThePie)
{
    Kavrim::PlayTimeLimitPopup* p = NewPlayTime(150);
    struct Case
    {
        int32_t segments;
        bool shown;
        int vertices;
    };
    // The pie is a fan around its centre, so n segments need n + 1 vertices: 360 gives 361 and 3
    // gives 4. Below three the object is hidden and no mesh is filled, which leaves the count at
    // -1.
    for (const Case& k : {Case{360, true, 361}, Case{3, true, 4}, Case{2, false, -1}, Case{0, false, -1}})
    {
        // Without this reset the count of the case before would remain, and a pie that was not
        // drawn would look as if it had been.
        g_MeshVertices = -1;
        p->DrawPie(k.segments);
        EXPECT_EQ(pie->active, k.shown) << k.segments;
        EXPECT_EQ(g_MeshVertices, k.vertices) << k.segments << ": the centre and one rim point per degree";
    }
}

TEST_F(GameEventTest, UsedUpTimeShowsTheTimeUpTextAndEachContinueIsStored)
{
    Kavrim::PlayTimeLimitPopup* p = NewPlayTime(1);
    // A configured 1 allows 2 seconds, so 2.5 seconds are enough to run out.
    Seconds(2.5);
    EXPECT_TRUE(p->timeUp);
    EXPECT_EQ(TextOf(p->timeText), Kavrim::kTimeUpKey);
    for (int n = 1; n <= 2; ++n)
    {
        // A continue gives back the full 2 seconds and raises the stored count by one. It goes by
        // the call itself: no time passes between the two rounds, yet both are counted and both
        // resume play.
        Call(AppClass("PlayTimeLimitPopup"), "ContinuePlaying", p, {Text("")});
        EXPECT_FALSE(p->timeUp);
        EXPECT_FLOAT_EQ(p->remainingSeconds, 2);
    }
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kContinueCountKey]), 2);
    EXPECT_TRUE(driver->rewinding) << "continuing rewinds";
    EXPECT_EQ(Count("ResumePlay"), 2);
}

TEST_F(GameEventTest, TimeUpOffersAnAdOnlineAndContinuesDirectlyWhileAdsAreHeld)
{
    struct Case
    {
        const char* what;
        int32_t age;
        const char* text;
        bool interrupted;
    };
    // An age of 6 puts the scene in the state where ads are held back, and -1 in the one where
    // they are due. Time up then leads to the same kind of dialog with a different text, and only
    // the ad offer logs an interruption.
    for (const Case& k : {Case{"ads due", -1, Kavrim::kLimitAdOfferKey, true}, Case{"ads held", 6, Kavrim::kLimitContinueKey, false}})
    {
        // The call log is shared by both cases, so it is emptied to let each count start from
        // zero.
        calls.clear();
        manager->userAge = k.age;
        Kavrim::PlayTimeLimitPopup* p = NewPlayTime(1);
        // The flag is set by hand so that the dialog can be tested by itself, without running the
        // clock down.
        p->timeUp = true;
        Call(AppClass("PlayTimeLimitPopup"), "OnTimeUp", p);
        ASSERT_EQ(TopTypeName(), "DialogPopup") << k.what;
        auto* d = static_cast<Kavrim::DialogPopup*>(Top());
        EXPECT_EQ(TextOf(d->messageText), k.text) << k.what;
        // The game is paused in both cases, since it has to stand still behind the dialog whether
        // or not an ad is on offer.
        EXPECT_EQ(Count("PauseForAd"), 1) << k.what;
        EXPECT_EQ(Count("Interrupted:1"), k.interrupted ? 1 : 0) << k.what;
        Call(AppClass("PlayTimeLimitPopup"), "OnTimeUp", p);
        EXPECT_EQ(Count("PauseForAd"), 1) << k.what << ": no second dialog while one is open";
        // The dialog has to be closed before the next case, because OnTimeUp opens no second one
        // while the first is still up.
        d->Close(Text(""));
    }
}

// An ad that cannot come (here the local layer's "no fill") lets play go on
// as a continue; declining the offer asks the game screen whether to leave.
TEST_F(GameEventTest, AFailedAdContinuesAndDecliningAsksToLeave)
{
    Kavrim::PlayTimeLimitPopup* p = NewPlayTime(1);
    p->timeUp = true;
    Call(AppClass("PlayTimeLimitPopup"), "OnTimeUp", p);
    ASSERT_EQ(TopTypeName(), "DialogPopup");
    auto* d = static_cast<Kavrim::DialogPopup*>(Top());
    // The second button declines. That only asks whether to leave: the time stays used up and play
    // does not resume, so the popup can still go on to the ad below.
    Call(AppClass("DialogPopup"), "OnSecondButton", d);
    EXPECT_EQ(Count("ShowLeaveDialog"), 1) << "declined";
    EXPECT_EQ(Count("ResumePlay"), 0) << "declined";
    EXPECT_TRUE(p->timeUp);
    Call(AppClass("PlayTimeLimitPopup"), "WatchAd", p, {Text("")});
    // The callback has to be checked before it is called. It shows that WatchAd registered for a
    // failure, which the test then reports itself.
    ASSERT_TRUE(ads->onFailed);
    ScriptRuntime::CallDelegate<void, ScriptRuntime::String*>(ads->onFailed, Text("no fill"));
    EXPECT_EQ(Count("ResumePlay"), 1);
    EXPECT_FALSE(p->timeUp);
    EXPECT_TRUE(driver->rewinding) << "continuing rewinds";
    EXPECT_FALSE(ads->onFailed) << "the failed callback clears itself";
}

// ---- memory boosts ----------------------------------------------------------------------

TEST_F(GameEventTest, AByteHeldAtTheValueTriggersOneAdPerOccurrence)
{
    ads->interstitialReady = true;
    Kavrim::MemoryRewards* r = NewRewards();
    // The watch looks for the value 7 at address 0x100. It starts before the byte is set, so the
    // test sees the value arrive.
    r->StartWatch(0x100, 7);
    g_Memory[0x100] = 7;
    // The byte stays at 7 far longer than the watch needs. After the first ad the watch is
    // latched, so the rest of the eight seconds brings no second one.
    Seconds(8.0, 0.25);
    EXPECT_EQ(Count("PauseForAd"), 1) << "held for five ticks";
    EXPECT_TRUE(r->IsWatchLatched());
    // Leaving the value releases the latch. The second in between gives the watch time to notice,
    // since it would otherwise see one unbroken stretch of 7 and show nothing more.
    g_Memory[0x100] = 0;
    Seconds(1.0, 0.25);
    g_Memory[0x100] = 7;
    Seconds(2.0, 0.25);
    EXPECT_EQ(Count("PauseForAd"), 2) << "left and came back";
    r->StopWatch();
}

TEST_F(GameEventTest, HeldAdsLatchTheWatchWithoutShowingAnything)
{
    manager->userAge = 6;
    Kavrim::MemoryRewards* r = NewRewards();
    r->StartWatch(0x100, 7);
    g_Memory[0x100] = 7;
    // Even when ads are held back the occurrence counts as dealt with, so the watch latches
    // although nothing was shown or paused.
    Seconds(5.0, 0.25);
    EXPECT_EQ(Count("PauseForAd"), 0);
    EXPECT_TRUE(r->IsWatchLatched());
}

TEST_F(GameEventTest, TheGrantAddsToTheValueReadAtOfferTime)
{
    Kavrim::MemoryRewards* r = NewRewards();
    struct Case
    {
        const char* kind;
        void (Kavrim::MemoryRewards::*offer)(int32_t, int32_t, int32_t, int32_t, int32_t);
        void (Kavrim::MemoryRewards::*grant)(ScriptRuntime::String*);
    };
    for (const Case& k : {Case{"B", &Kavrim::MemoryRewards::OfferBoostB, &Kavrim::MemoryRewards::GrantBoostB},
                          Case{"C", &Kavrim::MemoryRewards::OfferBoostC, &Kavrim::MemoryRewards::GrantBoostC}})
    {
        // Both bytes are set anew for each boost, because the grant of the round before left the
        // counter at 3.
        g_Memory[0xFFFF00] = 22;
        g_Memory[0xFFFF1A] = 2;
        (r->*k.offer)(0xFFFF00, 22, 0xFFFF1A, 1, 5);
        ASSERT_EQ(TopTypeName(), "DialogPopup") << k.kind << ": the offer";
        // The counter was 2 when the offer was made, and the grant writes 2 + 1 = 3 over the 4 now
        // in memory. Had it read the counter again, the result would be 5.
        g_Memory[0xFFFF1A] = 4; // the game moved on during the ad
        (r->*k.grant)(Text("reward"));
        EXPECT_EQ(g_Memory[0xFFFF1A], 3) << k.kind;
        EXPECT_TRUE(Kavrim::AppServices::get_Instance()->get_BoostUsed());
    }
}

TEST_F(GameEventTest, AnOfferOutsideItsStateOrWithAFullCounterIsRefused)
{
    Kavrim::MemoryRewards* r = NewRewards();
    struct Case
    {
        int32_t gate, counter;
        const char* message;
    };
    // A gate of 21 does not match the required 22, so the boost is not available. With the right
    // gate the counter decides: 5 has reached the limit of 5 and 9 lies beyond it, and both count
    // as full, so the check is not for equality alone.
    for (const Case& k : {Case{21, 0, Kavrim::kBoostNotAvailableKey}, Case{22, 5, Kavrim::kBoostFullKey}, Case{22, 9, Kavrim::kBoostFullKey}})
    {
        g_Memory[0xFFFF00] = k.gate;
        g_Memory[0xFFFF21] = k.counter;
        r->OfferBoostC(0xFFFF00, 22, 0xFFFF21, 1, 5);
        ASSERT_EQ(TopTypeName(), "MessagePopup") << k.counter;
        auto* message = static_cast<Kavrim::MessagePopup*>(Top());
        EXPECT_EQ(TextOf(message->messageText), k.message) << k.counter;
        // The message is closed so that the next round finds its own message on top and not this
        // one.
        message->Close(Text(""));
    }
}

TEST_F(GameEventTest, ThePokeWritesOnceAndEndsOnTheNextTick)
{
    Kavrim::MemoryRewards* r = NewRewards();
    // The poke waits for 0x200 to hold 1 and then writes 9 to 0x201.
    r->StartPoke(0x200, 1, 0x201, 9);
    g_Memory[0x200] = 1;
    // The condition is already met, but 2.5 seconds lie within the initial wait, so nothing may be
    // written. The next second carries the total to 3.5 and past it.
    Seconds(2.5, 0.25);
    EXPECT_EQ(g_Writes, 0) << "the first three seconds wait";
    Seconds(1.0, 0.25);
    EXPECT_EQ(g_Memory[0x201], 9);
    // The target is cleared while the condition at 0x200 still holds. A poke that was still
    // running would write the 9 again within the next five seconds.
    g_Memory[0x201] = 0;
    Seconds(5.0, 0.25);
    EXPECT_EQ(g_Writes, 1);
    EXPECT_EQ(g_Memory[0x201], 0) << "once only";
}

TEST_F(GameEventTest, WithoutMemoryRewardsTheOfferButtonsDoNothing)
{
    auto* offers = static_cast<Kavrim::RewardOffersPopup*>(world.AddComponent(world.NewGameObject("Offers"), AppClass("RewardOffersPopup")));
    Call(AppClass("RewardOffersPopup"), "OfferFirstBoost", offers);
    Call(AppClass("RewardOffersPopup"), "OfferSecondBoost", offers);
    EXPECT_EQ(Top(), nullptr);
    // The offers popup is not told about the new component, so it has to look for it at each
    // press. The same button that did nothing before now opens the offer.
    NewRewards();
    // Only the gate byte is needed. The boost's counter was never set and so reads as 0, which is
    // below full.
    g_Memory[0xFFFF00] = 22;
    Call(AppClass("RewardOffersPopup"), "OfferSecondBoost", offers);
    EXPECT_EQ(TopTypeName(), "DialogPopup") << "with the component the offer stands";
}

// ---- settings, link signal, mode popup ---------------------------------------------------

TEST_F(GameEventTest, TheThreeWayOptionCyclesAndAnUnknownValueGoesBackToTheFirst)
{
    auto* s = static_cast<Kavrim::SettingsPopup*>(world.AddComponent(world.NewGameObject("Settings"), AppClass("SettingsPopup")));
    s->threeWayLabel = NewText(world.NewGameObject("Three"));
    s->toggleLabel = NewText(world.NewGameObject("Two"));
    s->root = host;
    s->audio = hub->audio;
    struct Case
    {
        int32_t stored, next;
    };
    // The option steps from 0 to 1 to 2 and back to 0. A stored 7 is none of the three and also
    // goes to 0, so a damaged setting repairs itself on the next press. The label has to show the
    // new value and not the stored one.
    for (const Case& k : {Case{0, 1}, Case{1, 2}, Case{2, 0}, Case{7, 0}})
    {
        platform.prefs[Kavrim::kPictureFilterKey] = k.stored;
        Call(AppClass("SettingsPopup"), "CycleThreeWay", s);
        EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kPictureFilterKey]), k.next) << k.stored;
        EXPECT_EQ(TextOf(s->threeWayLabel), Kavrim::kFilterNames[k.next]) << k.stored;
    }
    // The explicit type makes the stored preference an int32_t, the type std::get asks for below;
    // it throws if another is held.
    platform.prefs[Kavrim::kPixelPerfectKey] = int32_t(0);
    Call(AppClass("SettingsPopup"), "FlipToggle", s);
    Call(AppClass("SettingsPopup"), "FlipToggle", s);
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kPixelPerfectKey]), 0) << "twice is back";
    EXPECT_EQ(TextOf(s->toggleLabel), Kavrim::kPixelPerfectOffKey);
}

TEST_F(GameEventTest, TheLinkSignalDimsOnlyAfterFiveSecondsAndShowsOnlyInOnlinePlay)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Signal");
    auto* s = static_cast<Kavrim::LinkSignalIndicator*>(world.AddComponent(go, AppClass("LinkSignalIndicator")));
    EngineDouble::GameObjectRecord* root = world.NewGameObject("Icons", go);
    s->iconRoot = static_cast<VororEngine::GameObject*>(root->script);
    s->icon = static_cast<VororEngine::UI::Image*>(world.AddComponent(root, UiClass("Image")));
    s->levelSprites = ScriptRuntime::NewList(EngineClass("Sprite"));
    for (int i = 0; i < 4; ++i)
    {
        ScriptRuntime::Object* sprite = EngineDouble::Bind(EngineClass("Sprite"), std::make_unique<EngineDouble::NativeRecord>());
        // The list takes the address of the element and not the element itself, hence the pointer
        // to the local variable.
        ScriptRuntime::ListAdd(s->levelSprites, &sprite);
    }
    Call(AppClass("LinkSignalIndicator"), "Awake", s);
    // In play modes 1 and 2 the icons stay hidden and no monitor is attached. Only mode 3, set
    // further down, turns the indicator on.
    for (int32_t mode : {1, 2})
    {
        host->playMode = mode;
        Call(AppClass("LinkSignalIndicator"), "OnEnable", s);
        EXPECT_FALSE(root->active) << mode;
        EXPECT_EQ(s->monitor, nullptr) << mode;
    }
    host->playMode = 3;
    Call(AppClass("LinkSignalIndicator"), "OnEnable", s);
    EXPECT_TRUE(root->active);
    Call(AppClass("LinkSignalIndicator"), "Refresh", s);
    EXPECT_FLOAT_EQ(s->icon->get_tint().a, 1.0f);
    EXPECT_EQ(s->icon->get_sprite(), *static_cast<ScriptRuntime::Object**>(ScriptRuntime::ListElementAddress(s->levelSprites, 0)))
        << "level 0 without a link shows the first sprite";
    struct Case
    {
        int64_t after;
        float alpha;
    };
    // The clock has not moved since Refresh, so this is also the time at which the level counts as
    // fresh.
    const int64_t refreshed = GameMenuScene::NowMillis();
    // The limit itself still belongs to the fresh side: at 5000 milliseconds the icon is opaque,
    // and one millisecond later it falls to half.
    for (const Case& k : {Case{5000, 1.0f}, Case{5001, 0.5f}})
    {
        // NowMillis returns a reference to the scene's clock, so assigning to it sets the time
        // directly without running any frames.
        GameMenuScene::NowMillis() = refreshed + k.after;
        s->CheckStale();
        EXPECT_FLOAT_EQ(s->icon->get_tint().a, k.alpha) << k.after;
    }
    // A graded heartbeat echo is a fresh level: the dimmed icon shows in full again.
    auto* heartbeat = static_cast<Kavrim::HeartbeatMonitor*>(ScriptRuntime::NewObject(AppClass("HeartbeatMonitor")));
    // An echo is graded only while one is awaited and only if it carries the send time of that
    // ping. The echo of 41 changes nothing and leaves the wait in place, so the 42 that follows
    // still counts.
    heartbeat->waiting = true;
    heartbeat->sendTime = 42;
    heartbeat->OnPong(41);
    EXPECT_FLOAT_EQ(s->icon->get_tint().a, 0.5f) << "an echo of another ping grades nothing";
    heartbeat->OnPong(42);
    EXPECT_FLOAT_EQ(s->icon->get_tint().a, 1.0f);
    Call(AppClass("LinkSignalIndicator"), "OnDisable", s);
    // The monitor is made to wait again so that this echo would be graded too. With the indicator
    // disabled there is none registered as shown, and the grading has nothing to refresh.
    heartbeat->waiting = true;
    heartbeat->OnPong(42);
    EXPECT_EQ(Kavrim::LinkSignalIndicator::s_Shown, nullptr) << "a hidden indicator is not refreshed";
}

TEST_F(GameEventTest, WhileTheMenuScreenIsBusyNeitherModeOpensAndHalfASecondAfterAnOpeningItIsFreeAgain)
{
    host->menuScreen = gameScreen;
    auto* choice = static_cast<Kavrim::ModeChoicePopup*>(world.AddComponent(world.NewGameObject("Modes"), AppClass("ModeChoicePopup")));
    choice->root = host;
    choice->targetPrefab = NewPrefab("Target");
    // While the screen is busy neither button may open anything, which keeps a second press from
    // stacking another popup on one that is just opening.
    gameScreen->busy = true;
    Call(AppClass("ModeChoicePopup"), "OpenFirstMode", choice);
    Call(AppClass("ModeChoicePopup"), "OpenSecondMode", choice);
    EXPECT_EQ(Top(), nullptr);
    gameScreen->busy = false;
    Call(AppClass("ModeChoicePopup"), "OpenSecondMode", choice);
    ASSERT_EQ(TopTypeName(), "TestPopup");
    // The flag is set after the opening, as the screen would do. The opening itself has already
    // scheduled the release, so the flag still stands after 0.4 seconds and is cleared by 0.6.
    gameScreen->busy = true; // the screen marks itself busy as it reacts
    Seconds(0.4);
    EXPECT_TRUE(gameScreen->busy);
    Seconds(0.2);
    EXPECT_FALSE(gameScreen->busy);
}
} // namespace
