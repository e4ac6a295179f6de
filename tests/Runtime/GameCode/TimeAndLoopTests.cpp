/*
 * Drives the time manager and the player loop by hand and checks what each frame does. A manual
 * clock is advanced, the time manager turns the advance into a clamped, scaled frame step and a
 * number of due fixed steps, and the loop's callback table is run whole or one slot at a time. The
 * callback table, the current device, the screen and the manager table are global, so the tests
 * that use them set them up first and take their own local objects out again before those are
 * destroyed.
 */
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/RenderTargets/Custom/CustomRenderTexture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Fixed steps per frame after the reset frame and the resume frame, for frame lengths.
struct FixedStepCase
{
    double frameSeconds;
    float timeScale;
    std::vector<int> stepsPerFrame;
};

TEST(TimeManager, FixedStepsPerFrameFollowTheFrameClock)
{
    // With 0.05 s frames the resume frame leaves the clock at 0.02 and the next one at 0.07, so
    // the steps at 0.04 and 0.06 run; then 0.12 gives 0.08, 0.10 and 0.12, and 0.17 gives 0.14 and
    // 0.16. With a scale of 0 the clock stays put, so only the step pending from the start runs.
    const FixedStepCase cases[] = {
        // Reset frame: clock unchanged, one pending step at time 0; resume frame: 0.02 s, one step.
        { 0.02, 1.0f, { 1, 1, 1, 1, 1 } },
        { 0.01, 1.0f, { 1, 1, 0, 1, 0 } },
        { 0.05, 1.0f, { 1, 1, 2, 3, 2 } },
        // A 5 s hitch is clamped to a third of a second: 16 or 17 steps.
        { 5.0, 1.0f, { 1, 1, 16, 17, 17 } },
        { 0.1, 0.0f, { 1, 0, 0, 0, 0 } },
    };
    for (const FixedStepCase& c : cases)
    {
        ManualClock clock;
        ScopedTimeManager scoped;
        TimeManager& time = *scoped.time;
        time.SetTimeScale(c.timeScale);
        std::vector<int> counts;
        for (size_t frame = 0; frame < c.stepsPerFrame.size(); ++frame)
        {
            clock.Advance(c.frameSeconds);
            time.Update();
            int steps = 0;
            // Each true result uses up one due step, so the loop counts the steps and leaves none
            // over for the next frame.
            while (time.NextFixedStep())
                ++steps;
            counts.push_back(steps);
        }
        EXPECT_EQ(counts, c.stepsPerFrame) << "frame " << c.frameSeconds << " s, scale " << c.timeScale;
    }
}

TEST(TimeManager, ClampsAndScale)
{
    ManualClock clock;
    ScopedTimeManager scoped;
    TimeManager& time = *scoped.time;
    // The fixed step is clamped to 0.0001..10 first, then the maximum is raised to at least that
    // step: a step of 20 becomes 10 and lifts the maximum from a third to 10, while a maximum of
    // 0.01 under a step of 0.02 becomes 0.02.
    struct { float fixed, maximum; float wantFixed, wantMaximum; } clamps[] = {
        { 0.0f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f }, { 20.0f, 1.0f / 3.0f, 10.0f, 10.0f }, { 0.02f, 0.01f, 0.02f, 0.02f } };
    for (auto& c : clamps)
    {
        time.m_FixedClock.m_DeltaTime = c.fixed;
        time.m_MaximumAllowedTimestep = c.maximum;
        time.CheckConsistency();
        EXPECT_FLOAT_EQ(time.m_FixedClock.m_DeltaTime, c.wantFixed);
        EXPECT_FLOAT_EQ(time.m_MaximumAllowedTimestep, c.wantMaximum);
    }
    // The last row leaves a maximum timestep of 0.02 s, which would cut short the 0.1 s frame
    // measured at the end, so the defaults are put back.
    time.Reset();
    ConsoleCapture console;
    // Both ends of the range are accepted. 2.5 comes last because the refused calls below must
    // leave it standing and the final frame is scaled by it.
    for (float accepted : { 100.0f, 0.0f, 2.5f })
    {
        time.SetTimeScale(accepted);
        EXPECT_EQ(time.GetTimeScale(), accepted);
    }
    time.SetTimeScale(100.0001f);
    time.SetTimeScale(-0.0001f);
    EXPECT_EQ(console.Count("Time.timeScale is out of range. Needs to be between 0 and 100."), 2u);
    EXPECT_EQ(time.GetTimeScale(), 2.5f);

    // Scale 2.5 with a 0.1 s frame advances by 0.25 s (after the reset and resume frames).
    time.ResetTime();
    time.Update();
    clock.Advance(0.02);
    time.Update();
    double before = time.m_FrameClock.m_ClockTime;
    clock.Advance(0.1);
    time.Update();
    EXPECT_NEAR(time.m_FrameClock.m_ClockTime - before, 0.25, 1e-6);
    EXPECT_EQ(time.GetFrameCount(), 3);
}

// The slots hold plain functions without arguments, so the order of calls is collected in one
// shared list. It keeps its content between tests, which is why they clear it before the frame
// they check.
std::vector<int>& Trace()
{
    static std::vector<int> trace;
    return trace;
}

template<int Field>
void Record()
{
    Trace().push_back(Field);
}

// The fold expands to one assignment per index, so slot 0 gets the recorder for 0, slot 1 the one
// for 1, and so on. The sequence must not be longer than the fields array.
template<size_t... I>
void FillAll(PlayerLoopCallbacks& callbacks, std::index_sequence<I...>)
{
    ((callbacks.fields[I] = &Record<int(I)>), ...);
}

TEST(PlayerLoop, RunsTheStepsInOrderWithTheFixedStepsRepeated)
{
    ManualClock clock;
    ScopedTimeManager scoped;
    ClearPlayerLoopCallbacks();
    FillAll(GetPlayerLoopCallbacks(), std::make_index_sequence<110>());
    // Frames: the reset frame runs one pending fixed step; after 0.06 s three are due.
    scoped.time->Update();
    scoped.time->Update();
    // The steps of the first two frames are used up here; left pending, they would add to the
    // three expected below.
    while (scoped.time->NextFixedStep())
    {
    }
    // Field 0 records here instead of advancing time: advance it beforehand.
    clock.Advance(0.0605);
    // The clock goes from 0.02 to 0.0805, so the steps at 0.04, 0.06 and 0.08 are due. The extra
    // half millisecond keeps the third one clear of rounding.
    scoped.time->Update();
    Trace().clear();
    PlayerLoop();
    // The frame must run 34 slots once, the 13 fixed slots three times and 62 slots once, each
    // table in its own order: 34 + 39 + 62 = 135 entries.
    std::vector<int> expected(kStepsBeforeFixed, kStepsBeforeFixed + 34);
    int fixedSteps = 3;
    for (int i = 0; i < fixedSteps; ++i)
        expected.insert(expected.end(), kFixedSteps, kFixedSteps + 13);
    expected.insert(expected.end(), kStepsAfterFixed, kStepsAfterFixed + 62);
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), PlayerLoopCallbacks::kUnpausedExtraField), 0);
    ClearPlayerLoopCallbacks();
}

// Runs inside a frame and asks for another one. If the inner call were not refused, it would reach
// this slot again and recurse without end.
void Reenter()
{
    Trace().push_back(-1);
    PlayerLoop();
}

TEST(PlayerLoop, ARecursiveCallIsRefusedAndTheFrameCompletes)
{
    ScopedTimeManager scoped;
    ClearPlayerLoopCallbacks();
    GetPlayerLoopCallbacks().fields[0] = &Reenter;
    GetPlayerLoopCallbacks().fields[106] = &Record<106>;
    ConsoleCapture console;
    Trace().clear();
    PlayerLoop();
    // A single -1 shows that the inner call ran no slot, and the 106 after it that the refusal did
    // not end the outer frame.
    EXPECT_EQ(Trace(), (std::vector<int>{ -1, 106 }));
    EXPECT_EQ(console.Count("the PlayerLoop internal function has been called recursively"), 1u);
    ClearPlayerLoopCallbacks();
}

TEST(PlayerLoop, ThePlayerFillsFortyEightSlots)
{
    ClearPlayerLoopCallbacks();
    RegisterPlayerLoopCallbacks();
    int filled = 0;
    for (PlayerLoopCallback c : GetPlayerLoopCallbacks().fields)
        filled += c != nullptr;
    EXPECT_EQ(filled, 48);
    EXPECT_EQ(GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kUnpausedExtraField], nullptr);
    ClearPlayerLoopCallbacks();
}

// Set to true before each pass, so a callback that never ran fails the check just like one that
// saw the writes on.
bool s_SRGBSeenByGUI = true;
void RecordGUISRGB(int) { s_SRGBSeenByGUI = GetGfxDevice()->GetSRGBWrite(); }

TEST(PlayerLoop, TheGUIPassDrawsWithSRGBWritesOffAndPutsThemBack)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    ClearPlayerLoopCallbacks();
    GetPlayerLoopCallbacks().guiRepaint = &RecordGUISRGB;
    for (bool before : { true, false })
    {
        device.SetSRGBWrite(before);
        s_SRGBSeenByGUI = true;
        PlayerRenderGUI(0);
        EXPECT_FALSE(s_SRGBSeenByGUI);
        EXPECT_EQ(device.GetSRGBWrite(), before);
    }
    ClearPlayerLoopCallbacks();
    // The device is local to the test, so the global pointer is cleared before the device is
    // destroyed.
    SetGfxDevice(nullptr);
}
}

// The custom render texture manager comes with the render settings class and
// the player's textures step runs its once-a-frame update.
TEST(PlayerLoop, TheTexturesStepUpdatesTheCustomRenderTextureManager)
{
    ScopedTimeManager time;
    ASSERT_EQ(nullptr, CustomRenderTextureManager::Get());
    RenderSettings::InitializeClass();
    CustomRenderTextureManager* manager = CustomRenderTextureManager::Get();
    ASSERT_NE(nullptr, manager);
    EXPECT_FALSE(manager->IsPrepared());
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    ClearPlayerLoopCallbacks();
    RegisterPlayerLoopCallbacks();
    SetPlayerUnpaused(true);
    // Calling slot 80 from the table runs the textures step alone, without a frame around it. The
    // manager was not prepared before, so the change shows that the step reached it.
    GetPlayerLoopCallbacks().fields[80]();
    EXPECT_TRUE(manager->IsPrepared());
    ClearPlayerLoopCallbacks();
    SetGfxDevice(nullptr);
    RenderSettings::CleanupClass();
    EXPECT_EQ(nullptr, CustomRenderTextureManager::Get());
}

#include <cstdio>
#include <fstream>
#include <array>
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Threads/Thread.h"

// The loop's upload slot runs the streamed textures' upload pass through the
// device's own entry, with the quality level's time slice and buffer size: a
// queued command's read completes and is uploaded over a few frames.
namespace
{
struct UploadEntryDevice : RecordingGfxDevice
{
    std::vector<std::array<int, 3>> passes;
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, int stopTextureID) override
    {
        passes.push_back({ timeSliceMs, bufferSizeMB, stopTextureID });
        // The base class does the actual upload work; without this call the queued command would
        // never be done.
        GfxDevice::AsyncResourceUpload(timeSliceMs, bufferSizeMB, stopTextureID);
    }
};
} // namespace

TEST(PlayerLoop, TheUploadSlotRunsTheAsyncUploadPass)
{
    const std::string path = ::testing::TempDir() + "upload_slot.resS";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(64, 'x');
    }
    UploadEntryDevice device;
    SetGfxDevice(&device);
    ClearPlayerLoopCallbacks();
    RegisterPlayerLoopCallbacks();
    AsyncUploadManager& manager = GetAsyncUploadManager();
    AsyncUploadCommand* command = manager.GetCommand();
    command->textureID = 12;
    command->width = command->height = 4;
    command->textureFormat = 4;
    command->imageSize = 64;
    command->filePath = core::string(path.c_str());
    command->packedSettings = 1u | (2u << 14);
    const uint32_t noted = manager.QueueUpload(command);
    // One pass may find the read unfinished, so the slot is run again with a short sleep between.
    // The limit of 500 turns an upload that never ends into a failed check instead of a hang.
    for (int frame = 0; frame < 500 && !manager.IsDone(command, noted); ++frame)
    {
        GetPlayerLoopCallbacks().fields[1]();
        Thread::Sleep(0.001);
    }
    EXPECT_TRUE(manager.IsDone(command, noted));
    ASSERT_FALSE(device.passes.empty());
    const QualitySetting level{};
    for (const auto& pass : device.passes)
        EXPECT_EQ(pass, (std::array<int, 3>{ level.asyncUploadTimeSlice, level.asyncUploadBufferSize, 0 }));
    // The command is given back before the last pass, because the ring goes only once the manager
    // is idle.
    manager.ReleaseCommand(command, noted);
    GetPlayerLoopCallbacks().fields[1](); // idle again: the ring goes
    EXPECT_EQ(manager.GetRing(), nullptr);
    ClearPlayerLoopCallbacks();
    SetGfxDevice(nullptr);
    std::remove(path.c_str());
}

#include "Runtime/GI/ProxyVolumes.h"

// The render step brings the light-probe proxy volumes up to date before the
// cameras draw: each registered volume has its record, in registration order.
TEST(PlayerLoop, TheRenderStepUpdatesTheProxyVolumes)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    ProxyVolume first, second;
    ProxyVolumeManager& manager = GetProxyVolumeManager();
    manager.Register(first);
    manager.Register(second);
    PlayerRender();
    EXPECT_EQ(manager.Records().size(), 2u);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);
    manager.Unregister(second);
    PlayerRender();
    EXPECT_EQ(manager.Records().size(), 1u);
    // Both volumes are local while the manager is global, so they are unregistered before they go
    // out of scope.
    manager.Unregister(first);
    PlayerRender();
    EXPECT_TRUE(manager.Records().empty());
    SetGfxDevice(nullptr);
}

#include <functional>
#include <string>
#include <thread>
#include "Classes/MainThreadQueue.h"
#include "Classes/Voror/EngineHost.h"
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Input/InputManager.h"

// The player's steps that reach the host and the screen, each by its effect
// on the state around it: the mouse over the screen or off it (the screen's
// pointer flag), a main-thread action queued from another thread, a pause the
// host queued, a resolution the scripts asked for (applied with the unset parts
// filled in, then presented), and none of it when nothing waits.
namespace
{
class ResolutionScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 100; }
    int GetHeight() const override { return 50; }
    bool ApplyResolution(int width, int height, bool fullScreen, int refreshRate) override
    {
        applied.push_back(std::to_string(width) + "x" + std::to_string(height) + (fullScreen ? " full" : " window") + " " +
            std::to_string(refreshRate));
        return true;
    }
    std::vector<std::string> applied;
};

struct HostStepCase
{
    const char* name;
    int field;
    bool batch;
    std::function<void(ResolutionScreen&, InputManager&)> arrange;
    // The pointer flag, the resolutions applied, the messages sent, the actions run.
    bool pointer;
    std::vector<std::string> applied;
    std::vector<std::string> messages;
    int actions;
    // Also gives the expected frame-rendered flag, which must be its opposite.
    bool presentRequested;
};
} // namespace

TEST(PlayerLoop, TheHostAndScreenStepsTakeEffect)
{
    static int actions = 0;
    // The screen is 100 x 50 and its far edges count as inside, so (100, 50) sets the pointer flag
    // while x = 101 or y = -1 leaves it off. For a resolution, -1 means not given: a width of 64
    // alone becomes 64x50, the height taken from the screen. The thread is joined inside its row,
    // so the action is queued before the slot runs.
    const HostStepCase cases[] = {
        { "mouse inside", 13, false, [](ResolutionScreen&, InputManager& input) { input.SetMousePosition(40, 20); }, true, {}, {}, 0, false },
        { "mouse on the far corner", 13, false, [](ResolutionScreen&, InputManager& input) { input.SetMousePosition(100, 50); }, true, {}, {}, 0,
            false },
        { "mouse right of the screen", 13, false, [](ResolutionScreen&, InputManager& input) { input.SetMousePosition(101, 20); }, false, {}, {},
            0, false },
        { "mouse above the screen", 13, false, [](ResolutionScreen&, InputManager& input) { input.SetMousePosition(40, -1); }, false, {}, {}, 0,
            false },
        { "no mouse input yet", 13, false, [](ResolutionScreen&, InputManager&) {}, false, {}, {}, 0, false },
        { "mouse inside, batch mode", 13, true, [](ResolutionScreen&, InputManager& input) { input.SetMousePosition(40, 20); }, false, {}, {},
            0, false },
        { "action queued from a thread", 18, false,
            [](ResolutionScreen&, InputManager&) { std::thread([] { HostPerformOnMainThread([] { ++actions; }); }).join(); }, false, {}, {},
            1, false },
        { "no action queued", 18, false, [](ResolutionScreen&, InputManager&) {}, false, {}, {}, 0, false },
        { "a queued pause", 29, false,
            [](ResolutionScreen&, InputManager&) {
                // The pause is only queued here. The message list is emptied after this function
                // returns, so the expected message has to come from the slot.
                VororWillPause();
                VororPause(1);
            },
            false, {}, { "OnApplicationPause(true)" }, 0, false },
        { "no notification", 29, false, [](ResolutionScreen&, InputManager&) {}, false, {}, {}, 0, false },
        { "a size asked for", 97, false, [](ResolutionScreen& screen, InputManager&) { screen.SetResolutionImmediate(64, -1, -1, -1); }, false,
            { "64x50 window 0" }, {}, 0, true },
        { "full screen asked for", 97, false, [](ResolutionScreen& screen, InputManager&) { screen.SetFullScreenFromScript(true); }, false,
            { "100x50 full 0" }, {}, 0, true },
        { "no resolution asked for", 97, false, [](ResolutionScreen&, InputManager&) {}, false, {}, {}, 0, false },
    };
    StartPlayerClasses();
    for (const HostStepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineResetHostInterface();
        std::vector<std::string> messages;
        EngineServices services;
        services.sendMessageToAll = [&messages](const char* message, bool argument) {
            messages.push_back(std::string(message) + (argument ? "(true)" : "(false)"));
        };
        EngineInstallServices(services);
        messages.clear();
        HostDiscardMainThreadCalls();
        actions = 0;
        auto* input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kInputManagerIndex, input);
        ResolutionScreen screen;
        ScreenManager* before = GetScreenManagerPtr();
        SetScreenManager(&screen);
        ClearPlayerLoopCallbacks();
        RegisterPlayerLoopCallbacks();
        SetBatchMode(c.batch);
        // The two flags start opposite to what an applied resolution leaves, so a row that changes
        // nothing must find them as set here.
        SetFrameRendered(true);
        SetPresentRequested(false);
        c.arrange(screen, *input);
        messages.clear();
        GetPlayerLoopCallbacks().fields[c.field]();
        EXPECT_EQ(screen.GetPointerFlag(), c.pointer);
        EXPECT_EQ(screen.applied, c.applied);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(IsPresentRequested(), c.presentRequested);
        EXPECT_EQ(IsFrameRendered(), !c.presentRequested);
        SetBatchMode(false);
        SetPresentRequested(false);
        ClearPlayerLoopCallbacks();
        SetScreenManager(before);
        // The table entry is emptied before the object is destroyed, so it does not point to a
        // dead manager.
        SetManagerInTable(kInputManagerIndex, nullptr);
        Object::DestroySingle(input);
        EngineResetHostInterface();
    }
}
