// The emulator driver on the app kit with the real emulator: which runner a
// device generation and play mode get and at what frame rate, a runner's
// start, pause, stop and end, rewind captured only where it can be played
// back and played back on a paused game, timed
// patches, the score reader, the online runner's period, the engine's focus
// message and the failures of StartGame.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/RewindBuffer.h"
#include "scripts/app/frontend/FrameRunners.h"
#include "scripts/app/online/OnlineClient.h"
#include "tests/scripts/app/BridgeTestSupport.h"
#include "tests/scripts/app/DriverTestScene.h"

namespace
{
using drivertest::WaitUntil;
using Kavrim::CallNamed;
using Kavrim::EmuDriver;
using ScriptRuntime::Object;
using ScriptRuntime::String;

class Driver : public drivertest::DriverScene
{
};

std::string RunnerKind(const EmuDriver* d) { return d->runner ? ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(d->runner)) : "none"; }

TEST_F(Driver, GenerationAndPlayModeChooseTheRunnerAndTheFrameRate)
{
    struct Case
    {
        int32_t generation, mode;
        const char* runner;
        int32_t rate;
    };
    // Two-device modes keep the driver's default (a runner); the others follow the generation.
    const Case cases[] = {
        {12, 0, "EmuRunner", 30}, {12, 1, "EmuRunner", 30}, {12, 2, "EmuRunner", 30}, {12, 3, "LinkRunner", 30},
        {20, 0, "EmuRunner", 60}, {20, 1, "EmuRunner", 60}, {20, 2, "EmuRunner", 60}, {20, 3, "LinkRunner", 60},
        {0, 0, "none", 65},       {0, 1, "none", 65},       {0, 2, "EmuRunner", 60},  {0, 3, "LinkRunner", 60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "generation " << c.generation << ", play mode " << c.mode);
        Make(c.mode, c.generation);
        Start();
        EXPECT_EQ(driver->get_State(), Kavrim::kEmuStarting);
        EXPECT_EQ(RunnerKind(driver), c.runner);
        EXPECT_EQ(driver->runnerThread != nullptr, std::string(c.runner) != "none");
        EXPECT_EQ(driver->targetFrameRate, c.rate);
        ASSERT_FALSE(platform.targetFrameRates.empty());
        EXPECT_EQ(platform.targetFrameRates.back(), c.rate);
        Call(AppClass("EmuDriver"), "Stop", driver);
        EXPECT_EQ(driver->get_State(), Kavrim::kEmuStopped);
        EXPECT_EQ(driver->runner, nullptr);
        EXPECT_EQ(PlayMode(), Kavrim::kPlayNone);
    }
}

std::atomic<uint64_t> g_Polls{0};
void CountPoll()
{
    ++g_Polls;
    std::this_thread::yield();
}

TEST_F(Driver, ARunnerWaitsForTheGameRunsPausedFramesPacedAndEndsOnStop)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    g_Polls = 0;
    Kavrim::FrameRunner::SetIdleWait(&CountPoll);
    Make(Kavrim::kPlayOneDevice, 20);
    Start();
    // Polling in state 1, it touches the emulator not once.
    ASSERT_TRUE(WaitUntil([] { return g_Polls.load() >= 500; }));
    EXPECT_EQ(pacing.reads.load(), 0u) << "a frame ran before the game started";

    StartGame();
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning);
    ASSERT_TRUE(WaitUntil([] { return drivertest::DemoFrameCount() >= 5; }));

    // Paused: the console stands still while the frames go on being paced.
    Call(AppClass("EmuDriver"), "Pause", driver);
    EXPECT_TRUE(driver->IsPaused());
    uint64_t sleeps = pacing.sleeps.load();
    ASSERT_TRUE(WaitUntil([&] { return pacing.sleeps.load() > sleeps + 1000; }));
    const uint32_t still = drivertest::DemoFrameCount();
    sleeps = pacing.sleeps.load();
    ASSERT_TRUE(WaitUntil([&] { return pacing.sleeps.load() > sleeps + 1000; }));
    EXPECT_EQ(drivertest::DemoFrameCount(), still);

    Call(AppClass("EmuDriver"), "Stop", driver);
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuStopped);
    EXPECT_EQ(driver->runner, nullptr);
    EXPECT_EQ(PlayMode(), Kavrim::kPlayNone);
}

TEST_F(Driver, ARunnerThatEndsLeavesStateFourAndStopThenZero)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    Make(Kavrim::kPlayOneDevice, 12);
    Start();
    StartGame();
    driver->runner->RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return driver->get_State() == Kavrim::kEmuRunnerEnded; }));
    Call(AppClass("EmuDriver"), "Stop", driver);
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuStopped);
}

// The texture's picture as the bridge uploaded it.
std::string Shown(Kavrim::EmulatorBase* bridge)
{
    const AppKit::TextureRecord* t = bridgetest::TextureOf(static_cast<Kavrim::EmuBridge*>(bridge));
    return t ? std::string(t->data.begin(), t->data.begin() + Kavrim::kRGB24FrameBytes) : std::string();
}

TEST_F(Driver, RewindingAPausedGameShowsEarlierPicturesThenRestoresAndResumes)
{
    Make(Kavrim::kPlayOneDevice, 0); // frames on the main thread
    Start();
    StartGame();
    // Each picture shown, by frame: the first frame that showed it and how
    // often it was shown (the demo's first frames show the same picture).
    std::unordered_map<std::string, std::pair<int, int>> frameOf;
    for (int frame = 1; frame <= 300; ++frame)
    {
        RunFrames(1);
        auto& seen = frameOf.try_emplace(Shown(driver->bridge), frame, 0).first->second;
        ++seen.second;
    }
    const uint32_t countBefore = drivertest::DemoFrameCount();
    const size_t kept = EmuHost().GetRewind()->PicturesKept();
    ASSERT_GT(kept, 2u);

    Call(AppClass("EmuDriver"), "Pause", driver);
    Call(AppClass("EmuDriver"), "StartRewind", driver);
    int previous = 1 << 30;
    for (size_t step = 0; step < kept; ++step)
    {
        RunFrames(1);
        ASSERT_TRUE(driver->rewinding) << "step " << step;
        EXPECT_TRUE(driver->IsPaused());
        const auto found = frameOf.find(Shown(driver->bridge));
        ASSERT_NE(found, frameOf.end()) << "step " << step << " shows a picture that was never shown";
        const auto [frame, times] = found->second;
        if (times == 1)
            EXPECT_LT(frame, previous) << "step " << step;
        else
            EXPECT_LE(frame, previous) << "step " << step;
        previous = frame;
    }
    EXPECT_EQ(drivertest::DemoFrameCount(), countBefore) << "rewind pictures run no frame";

    RunFrames(1); // the store is empty: the oldest state comes back and play resumes
    EXPECT_FALSE(driver->rewinding);
    EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning);
    EXPECT_LT(drivertest::DemoFrameCount(), countBefore);
}

// A game on one device keeps one raw state a rewind moment (60 frames) and a
// picture every few frames; the games after it in local link and online play,
// where nothing rewinds, capture nothing whichever runner runs their frames.
TEST_F(Driver, OnlyAGameOnOneDeviceCapturesRewindOneStateAMoment)
{
    drivertest::InstantPacing pacing;
    pacing.Install();
    Make(Kavrim::kPlayOneDevice, 0); // frames on the main thread
    Start();
    StartGame();
    RunFrames(300);
    const RewindBuffer* rewind = EmuHost().GetRewind();
    ASSERT_NE(rewind, nullptr);
    EXPECT_EQ(rewind->Capacity(), Kavrim::kRewindCapacity);
    const uint32_t played = EmuHost().Console().frameCounter;
    ASSERT_EQ(rewind->FrameCount(), played) << "one capture a frame";
    EXPECT_EQ(rewind->StatesKept(), (played + RewindBuffer::kStateInterval - 1) / RewindBuffer::kStateInterval);
    const uint32_t interval = uint32_t(rewind->PictureInterval());
    EXPECT_EQ(rewind->PicturesKept(), (played + interval - 1) / interval);
    Call(AppClass("EmuDriver"), "Stop", driver);

    // Two-device games hand the link events to the scene's dispatcher.
    EngineDouble::Send(world.AddComponent(world.NewGameObject("Persistent"), AppClass("NativeCallbackDispatcher")), "Awake");
    for (const int32_t mode : {Kavrim::kPlayLocalLink, Kavrim::kPlayOnline})
    {
        SCOPED_TRACE(testing::Message() << "play mode " << mode);
        Make(mode, 0);
        Start();
        StartGame();
        EXPECT_EQ(EmuHost().GetRewind(), nullptr);
        if (mode == Kavrim::kPlayLocalLink)
        {
            // The runner's paced frames, with no link running yet.
            const uint32_t from = drivertest::DemoFrameCount();
            ASSERT_TRUE(WaitUntil([&] {
                RunFrames(1);
                return drivertest::DemoFrameCount() > from + 70;
            }));
            EXPECT_EQ(EmuHost().GetRewind(), nullptr);
        }
        Call(AppClass("EmuDriver"), "Stop", driver);
    }
}

TEST_F(Driver, ATimedPatchAppliesOnceAndIsUndoneAfterThirtySeconds)
{
    Make(Kavrim::kPlayOneDevice, 0);
    Start();
    StartGame();
    constexpr uint32_t kAddress = 0x8000;
    EmuWriteWorkRam(kAddress, 0x11);
    EmuWriteWorkRam(kAddress + 1, 0x22);
    const uint8_t below = EmuReadWorkRam(kAddress - 1);
    const auto patch = [&](const char* name, const char* address, const char* value) {
        auto* p = static_cast<Kavrim::TimedPatch*>(ScriptRuntime::NewObject(AppClass("TimedPatch")));
        ScriptRuntime::Class* s = ScriptRuntime::FindCorlibClass("System", "String");
        p->name = ScriptRuntime::NewString(name);
        p->values = ScriptRuntime::NewDictionary(s, s);
        String* a = ScriptRuntime::NewString(address);
        String* v = ScriptRuntime::NewString(value);
        ScriptRuntime::DictionaryAdd(p->values, &a, &v);
        Call(AppClass("EmuDriver"), "ApplyTimedPatch", driver, {p});
    };
    patch("lives", " 8000 ", "ABCD");
    EXPECT_EQ(EmuReadWorkRam(kAddress), 0xCD);
    EXPECT_EQ(EmuReadWorkRam(kAddress + 1), 0xAB);

    RunFrames(10, 1.0); // 10 s
    patch("again", "8000", "0102");
    patch("overlapping", "7fff", "0304");
    EXPECT_EQ(EmuReadWorkRam(kAddress - 1), below);
    EXPECT_EQ(EmuReadWorkRam(kAddress), 0xCD) << "a second patch of a patched address changes nothing";
    EXPECT_EQ(EmuReadWorkRam(kAddress + 1), 0xAB);

    RunFrames(19, 1.0); // 29 s
    EXPECT_EQ(EmuReadWorkRam(kAddress), 0xCD);
    RunFrames(3, 1.0); // past 30 s
    EXPECT_EQ(EmuReadWorkRam(kAddress), 0x11);
    EXPECT_EQ(EmuReadWorkRam(kAddress + 1), 0x22);
    EXPECT_EQ(ScriptRuntime::HashedCount(driver->savedRamBytes), 0);
}

// Key C with no patch configuration (no game of the app has one) finds none
// and leaves the work RAM as it was, with no patch held for undoing.
TEST_F(Driver, TheCurrentPatchWithoutAConfigurationChangesNothing)
{
    Make(Kavrim::kPlayOneDevice, 0);
    Start();
    StartGame();
    std::vector<uint8_t> before(0x10000);
    for (uint32_t a = 0; a < before.size(); ++a)
        before[a] = EmuReadWorkRam(a);
    Call(AppClass("EmuDriver"), "ApplyCurrentPatch", driver);
    Call(AppClass("EmuDriver"), "ApplyCurrentPatch", driver);
    for (uint32_t a = 0; a < before.size(); ++a)
        ASSERT_EQ(EmuReadWorkRam(a), before[a]) << "address " << a;
    EXPECT_EQ(driver->patchSource, nullptr);
    EXPECT_EQ(ScriptRuntime::HashedCount(driver->savedRamBytes), 0);
}

// The pad type asked for before the game loads (the touch pad's layout asks
// as the game screen starts) is the console's from its first frame, read
// back through the demo's pad word, which marks a six-button pad; nothing
// asked leaves the console's own six-button pad.
TEST_F(Driver, ThePadTypeAskedForBeforeTheGameLoadsIsTheConsolesFromItsFirstFrame)
{
    struct Case
    {
        int32_t asked; // 0: nothing
        bool sixButtonMark;
    };
    for (const Case& c : {Case{6, true}, Case{3, false}, Case{0, true}})
    {
        SCOPED_TRACE(c.asked);
        Make(Kavrim::kPlayOneDevice, 0); // frames on the main thread
        if (c.asked != 0) Call(AppClass("EmuDriver"), "SetButtonCount", driver, {const_cast<int32_t*>(&c.asked)});
        Start();
        StartGame();
        // The demo reads its pads once its set-up is done.
        RunFrames(60);
        const int32_t word = EmuReadWorkRam(4) << 8 | EmuReadWorkRam(5);
        EXPECT_EQ((word & 0x8000) != 0, c.sixButtonMark) << std::hex << word;
        Call(AppClass("EmuDriver"), "Stop", driver);
        EmuShutdown();
    }
}

TEST_F(Driver, TheScoreIsTheStoredValuesDigitsReadAsDecimal)
{
    EXPECT_EQ(Kavrim::ScoreFromStoredValue(0x00012345), 123);
    EXPECT_EQ(Kavrim::ScoreFromStoredValue(0x99999999), 999999);
    EXPECT_EQ(Kavrim::ScoreFromStoredValue(0), 0);
    // A game's stack address (its first long word, where no score is configured) is no score.
    EXPECT_EQ(Kavrim::ScoreFromStoredValue(0x00FFFE00), 0);

    Make(Kavrim::kPlayOneDevice, 0);
    Start();
    *static_cast<int32_t*>(Kavrim::StaticFieldNamed("AppConfig", "scoreAddress")) = int32_t(0xFF8000);
    const auto score = [&] { return *static_cast<int32_t*>(ScriptRuntime::Unbox(Call(AppClass("EmuDriver"), "ReadScore", driver))); };
    EXPECT_EQ(score(), 0) << "state 1";
    StartGame();
    struct Case
    {
        uint32_t stored;
        int32_t score;
    };
    for (const Case& c : {Case{0x00012345, 123}, Case{0x0001234A, 0}, Case{0xF0000000, 0}, Case{0x00000099, 0}})
    {
        EmuWriteMemory(0xFF8000, c.stored, 0);
        EXPECT_EQ(score(), c.score) << std::hex << c.stored;
    }
}

TEST_F(Driver, TheOnlinePeriodShrinksWhileInputsQueueAndComesBack)
{
    auto* link = static_cast<Kavrim::LinkRunner*>(ScriptRuntime::NewObject(AppClass("LinkRunner")));
    for (int32_t lag : {0, 1, 2, 3}) EXPECT_EQ(link->PeriodForLag(lag), 16667) << lag;
    EXPECT_EQ(link->PeriodForLag(4), 16297);
    link->catchingUp = false, link->reduction = 0;
    EXPECT_EQ(link->PeriodForLag(161), 16667 - 14907);
    link->catchingUp = false, link->reduction = 0;
    EXPECT_EQ(link->PeriodForLag(162), 1667);
    EXPECT_EQ(link->PeriodForLag(400), 1667);

    // Rises with the lag, holds while it shrinks, ends at 0.
    link->catchingUp = false, link->reduction = 0;
    const int32_t lags[] = {2, 5, 9, 6, 1, 0, 3};
    const int32_t periods[] = {16667, 16667 - 462, 16667 - 833, 16667 - 833, 16667 - 833, 16667, 16667};
    for (size_t i = 0; i < std::size(lags); ++i) EXPECT_EQ(link->PeriodForLag(lags[i]), periods[i]) << "lag " << lags[i];

    // The lag is the client's newest input frame past the runner's frame.
    Make(Kavrim::kPlayOnline, 0);
    link->catchingUp = false, link->reduction = 0;
    link->client = client;
    link->frame = 10;
    static_cast<Kavrim::OnlineClient*>(client)->LastInputFrame = 14;
    EXPECT_EQ(link->ComputePeriod(), 16297);
}

// The engine sends "OnApplicationFocus" to every object: the driver keeps
// whether focus went, and a running game plays on (the bridge has link control).
TEST_F(Driver, TheEnginesFocusMessageTellsTheDriverWhetherFocusWent)
{
    Make(Kavrim::kPlayOneDevice, 20);
    Start();
    StartGame();
    ASSERT_EQ(driver->get_State(), Kavrim::kEmuRunning);
    for (bool focused : {false, true, false})
    {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        Call(AppClass("EmuDriver"), "OnApplicationFocus", driver, {&focused});
        EXPECT_EQ(driver->focusLost, !focused);
        EXPECT_EQ(driver->get_State(), Kavrim::kEmuRunning);
    }
    Call(AppClass("EmuDriver"), "Stop", driver);
}

TEST_F(Driver, AMissingOrRefusedCartridgeStopsTheDriverWithAClearError)
{
    for (bool missing : {true, false})
    {
        SCOPED_TRACE(missing ? "missing" : "refused");
        Make(Kavrim::kPlayOneDevice, 20);
        if (missing)
            *static_cast<String**>(Kavrim::StaticFieldNamed("AppConfig", "cartridgeResource")) = ScriptRuntime::NewString("no_such_cartridge");
        else
        {
            *static_cast<String**>(Kavrim::StaticFieldNamed("AppConfig", "cartridgeResource")) = ScriptRuntime::NewString("broken");
            AddResource("broken.bytes", {1, 2, 3, 4, 5, 6, 7, 8});
        }
        Start();
        ASSERT_NE(driver->runner, nullptr);
        world.logs.clear();
        StartGame();
        EXPECT_EQ(driver->get_State(), Kavrim::kEmuStopped);
        EXPECT_EQ(driver->runner, nullptr) << "the runner is joined";
        ASSERT_EQ(world.CountLogs(0), 1);
        EXPECT_NE(world.logs.back().text.find(missing ? "is missing" : "refused"), std::string::npos) << world.logs.back().text;
    }
}

// A driver whose cartridge was refused has no game behind its bridge: the
// app's calls into the emulator (the touch pad's type, memory reads and
// writes) end at the driver. The host still holds the console of the game
// before, so a call that got through would be seen in its work RAM.
TEST_F(Driver, ADriverWhoseCartridgeWasRefusedPassesNoCallToTheEmulator)
{
    Make(Kavrim::kPlayOneDevice, 0);
    Start();
    StartGame();
    ASSERT_EQ(driver->get_State(), Kavrim::kEmuRunning);
    Call(AppClass("EmuDriver"), "Stop", driver);
    for (uint32_t i = 0; i < 4; ++i) EmuWriteWorkRam(i, uint8_t(0x10 + i));

    Make(Kavrim::kPlayOneDevice, 0);
    *static_cast<String**>(Kavrim::StaticFieldNamed("AppConfig", "cartridgeResource")) = ScriptRuntime::NewString("broken");
    AddResource("broken.bytes", {1, 2, 3, 4, 5, 6, 7, 8});
    Start();
    StartGame();
    ASSERT_EQ(driver->get_State(), Kavrim::kEmuStopped);
    int32_t address = int32_t(0xFF0000), value = 0x5A, count = 6;
    bool word = true, raw = true;
    Call(AppClass("EmuDriver"), "SetButtonCount", driver, {&count});
    Call(AppClass("EmuDriver"), "Write8", driver, {&address, &value});
    Call(AppClass("EmuDriver"), "WriteMemory", driver, {&address, &value, &word});
    const auto read = [&](const char* name, std::initializer_list<void*> args) { return *static_cast<int32_t*>(ScriptRuntime::Unbox(Call(AppClass("EmuDriver"), name, driver, args))); };
    EXPECT_EQ(read("Read8", {&address}), 0);
    EXPECT_EQ(read("ReadMemory", {&address, &word, &raw}), 0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(EmuReadWorkRam(i), 0x10 + i) << "work RAM byte " << i;
}
} // namespace
