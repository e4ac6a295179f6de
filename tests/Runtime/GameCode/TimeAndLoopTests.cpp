#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GameCode/PlayerStandIns.h"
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
    time.Reset();
    ConsoleCapture console;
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
    while (scoped.time->NextFixedStep())
    {
    }
    // Field 0 records here instead of advancing time: advance it beforehand.
    clock.Advance(0.0605);
    scoped.time->Update();
    Trace().clear();
    PlayerLoop();
    std::vector<int> expected(kStepsBeforeFixed, kStepsBeforeFixed + 34);
    int fixedSteps = 3;
    for (int i = 0; i < fixedSteps; ++i)
        expected.insert(expected.end(), kFixedSteps, kFixedSteps + 13);
    expected.insert(expected.end(), kStepsAfterFixed, kStepsAfterFixed + 62);
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), PlayerLoopCallbacks::kUnpausedExtraField), 0);
    ClearPlayerLoopCallbacks();
}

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

bool s_SRGBSeenByGUI = true;
void RecordGUISRGB() { s_SRGBSeenByGUI = GetGfxDevice()->GetSRGBWrite(); }

TEST(PlayerLoop, TheGUIPassDrawsWithSRGBWritesOffAndPutsThemBack)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    ClearPlayerLoopCallbacks();
    GetPlayerLoopCallbacks().fields[PlayerLoopCallbacks::kHookGUIRepaint] = &RecordGUISRGB;
    for (bool before : { true, false })
    {
        device.SetSRGBWrite(before);
        s_SRGBSeenByGUI = true;
        PlayerRenderGUI();
        EXPECT_FALSE(s_SRGBSeenByGUI);
        EXPECT_EQ(device.GetSRGBWrite(), before);
    }
    ClearPlayerLoopCallbacks();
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
    RenderingStandIn::UpdateTextures();
    EXPECT_TRUE(manager->IsPrepared());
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
    manager.Unregister(first);
    PlayerRender();
    EXPECT_TRUE(manager.Records().empty());
    SetGfxDevice(nullptr);
}
