/*
 * Runs one engine frame as an ordered walk over a table of callbacks. The host enters through
 * EnginePlayerLoopImpl, which sets the batch and pause flags that later steps read, and PlayerLoop
 * then runs the slots before the fixed steps, the fixed slots as often as the time manager asks,
 * and the rest. The player's own steps are mostly thin guards around a manager, and other modules
 * fill the remaining slots and hooks of the same table. Rendering opens the device's frame in
 * PlayerRender, and a later step closes and presents it, so end-of-frame work falls between the
 * two. Flags at file scope carry state from step to step.
 */
#include "Runtime/GameCode/PlayerLoop.h"

#include <utility>
#include "Classes/MainThreadQueue.h"
#include "Classes/Voror/DisplayManager.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/VororAppController.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerSplash.h"
#include "Runtime/GI/ProxyVolumes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Particles/ParticleSystemInterface.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Scripting/PendingScriptCallback.h"
#include "Runtime/Scripting/ScriptMessageDelivery.h"
#include "Runtime/RenderTargets/Custom/CustomRenderTexture.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Substance/SubstanceSystem.h"
#include "Runtime/Threads/Thread.h"

// Execution order, not field order: field 3 runs before field 2. A step is moved by editing these
// tables, while its field number stays the same for whoever registers it.
const uint8_t kStepsBeforeFixed[34] = { 0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
    27, 28, 29, 30, 31, 32, 33 };
// Field 46 runs second here, right after 34, on each pass of the fixed loop.
const uint8_t kFixedSteps[13] = { 34, 46, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45 };
// Field 96 is absent on purpose, since field 107's step calls it. The three tables hold 34 + 13 +
// 62 = 109 entries, which is fields 0 to 109 without 96. The out-of-place entries matter: 74, 75,
// 108 and 76 run before 70, and 55 before 51.
const uint8_t kStepsAfterFixed[62] = { 47, 48, 49, 50, 55, 51, 52, 53, 54, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 74, 75,
    108, 76, 70, 71, 72, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 73, 87, 88, 89, 109, 90, 91, 92, 93, 94, 95, 107, 97, 98, 99, 100, 101, 102,
    103, 104, 105, 106 };

namespace
{
    // The OpenGL ES device shows its frame once the frame has ended.
    constexpr bool kPresentsAtEndOfFrame = true;
    // Static and zeroed, so a slot nobody registers is null and gets skipped.
    PlayerLoopCallbacks s_Callbacks = {};
    bool s_InsideLoop = false;
    // Play mode as read at the start of the frame. Steps test this copy, so a change in mid-frame
    // counts from the next frame on.
    bool s_PlayingThisFrame = false;
    // False for a frame the host asked to skip: the simulation steps still run, rendering and
    // presenting do not.
    bool s_Unpaused = true;
    // Set at the end of a completed PlayerRender and cleared by presenting or by a resolution
    // change.
    bool s_FrameRendered = false;
    bool s_PresentRequested = false;
    int32_t s_TargetFrameRate = -1;
    int32_t s_PauseState = 0;
    // Text field state as it was at field 49, the 50th step, compared again at field 101.
    bool s_TextFieldInputAtStep50 = false;
    uint32_t s_RenderFrameNumber = 0;

    // For the hooks outside the step tables. An empty hook is simply skipped.
    void CallHook(int field)
    {
        if (PlayerLoopCallback hook = s_Callbacks.fields[field])
            hook();
    }

    // Unrolls a step table at compile time. The comma fold guarantees left-to-right order, and
    // each pointer is read only when its turn comes, so a slot changed by an earlier step already
    // takes effect in the same frame.
    template<const uint8_t* Steps, size_t... I>
    void RunSteps(std::index_sequence<I...>)
    {
        ((s_Callbacks.fields[Steps[I]] ? s_Callbacks.fields[Steps[I]]() : void()), ...);
    }

    // The mask selects which kind of delayed call runs, so one manager serves the startup, fixed,
    // dynamic and end-of-frame steps.
    void UpdateDelayedCalls(int mask)
    {
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->Update(mask);
    }

    void NetworkUpdate(ManagerTableIndex index)
    {
        if (GameManager* manager = GetManagerFromTable(index))
            GameManagerNetworkUpdate(*manager);
    }

    // The player's own slots, by field.
    void TimeUpdateStep()
    {
        // Before anything moves this frame: what each camera showed last
        // frame is the "previous" its motion vectors are measured from.
        CameraRegistry& cameras = GetCameraRegistry();
        // Must precede the time update and all movement, and is skipped when no camera asks for
        // motion vectors.
        if (cameras.AnyCameraNeedsMotionVectors())
            cameras.UpdatePreviousViewProjections();
        if (TimeManager* time = GetTimeManagerPtr())
            time->Update();
    }
    // The streamed textures' uploads, a time slice a frame, sized by the quality level.
    void AsyncUploadStep() { RunAsyncUploadTimeSlice(); }
    // To the loop this equals a null slot. It fills fields 7, 15, 34 and 93.
    void NothingStep() {}
    // After the web requests' pump (field 11): what background jobs left for the main thread.
    void BackgroundJobsStep()
    {
        if (BackgroundJobQueue* jobs = GetBackgroundJobQueue())
            jobs->ExecuteMainThreadJobs();
    }
    // Whether the mouse lies on the screen, which the cursor lock follows.
    void MouseOnScreenStep()
    {
        InputManager* input = GetInputManagerPtr();
        ScreenManager* screen = GetScreenManagerPtr();
        if (IsBatchMode() || input == nullptr || screen == nullptr)
            return;
        const float* mouse = input->GetMousePosition();
        // Both edges count as inside: on a screen 1920 wide, x = 1920.0 is on it and x = -0.5 is
        // not. An unknown position gives false, whereas the early return above leaves the flag as
        // it was.
        screen->SetPointerFlag(input->IsMousePositionKnown() && mouse[0] >= 0.0f && mouse[1] >= 0.0f && mouse[0] <= float(screen->GetWidth()) &&
            mouse[1] <= float(screen->GetHeight()));
    }
    // For devices that present at the start of the next frame. While kPresentsAtEndOfFrame is true
    // this does nothing and EndAndPresentStep presents instead.
    void DeferredPresentStep()
    {
        if (!IsBatchMode() && GetGfxDevice() != nullptr && !kPresentsAtEndOfFrame && IsFrameRendered())
            PlayerPresentFrame();
    }
    // Counterpart of ResetFrameStatsAfterStep: the constant lets exactly one of the two reset the
    // statistics, in either case after the present.
    void ResetFrameStatsBeforeStep()
    {
        if (GfxDevice* device = GetGfxDevice(); device != nullptr && !kPresentsAtEndOfFrame)
            device->ResetFrameStats();
    }
    void HostActionsStep() { HostRunMainThreadCalls(); }
    // Near the end of the frame: at most one pending script callback.
    void PendingScriptCallbackStep() { DeliverPendingScriptCallback(); }
    void PreloadingStep() { GetPreloadManager().UpdatePreloading(); }
    void RendererSceneStep()
    {
        if (IsPlayerUnpaused())
            GetRendererSceneTable().EndFrameVisibility();
    }
    void TempBufferStep()
    {
        if (TempBufferPool* pool = GetTempBufferPool())
            pool->GarbageCollect(15);
        // Called whether or not a pool exists.
        CallHook(PlayerLoopCallbacks::kHookTextGenerators);
    }
    void InputAxesStep()
    {
        InputManager* input = GetInputManagerPtr();
        if (IsPlayingThisFrame() && input != nullptr)
            input->UpdateAxes();
    }
    void StartupDelayedCallsStep() { UpdateDelayedCalls(kRunStartupFrame); }
    void HostNotificationsStep() { HostProcessNotifications(); }
    // Runs once per fixed step, so possibly several times in a frame or not at all, and only in
    // play mode.
    void FixedBehavioursStep()
    {
        if (IsPlayingThisFrame() && BehaviourManagersExist())
            GetFixedBehaviourManager().Update();
    }
    void FixedDelayedCallsStep()
    {
        if (IsPlayingThisFrame())
            UpdateDelayedCalls(kRunFixedFrameRate);
    }
    bool TextFieldInput()
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->GetTextFieldInput();
    }
    void RememberTextFieldInputStep() { s_TextFieldInputAtStep50 = TextFieldInput(); }
    void MouseEventsStep()
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        ScriptingMethodPtr send = GetCoreScriptingClasses().doSendMouseEvents;
        // The settings flag spares the managed call each frame in builds without mouse event
        // handlers. A null method means there is nothing to invoke.
        if (!IsPlayingThisFrame() || settings == nullptr || !settings->usesOnMouseEvents || send == nullptr)
            return;
        // Cameras that render into textures are skipped; an exception is logged.
        ScriptingInvocation invocation(send);
        invocation.AddBoolean(true);
        invocation.Invoke();
    }
    // Unlike the fixed update, this has no play mode test: the manager is updated whenever it
    // exists. The late update works the same way.
    void BehavioursStep()
    {
        if (BehaviourManagersExist())
            GetBehaviourManager().Update();
    }
    // Registered twice, in field 58 after the behaviours' update and in field 75 after their late
    // update, so a call that falls due between the two need not wait for the next frame.
    void DynamicDelayedCallsStep() { UpdateDelayedCalls(kRunDynamicFrameRate); }
    void NetworkManagerStep()
    {
        if (IsPlayingThisFrame())
            NetworkUpdate(kNetworkManagerIndex);
    }
    void MasterServerStep()
    {
        if (IsPlayingThisFrame())
            NetworkUpdate(kMasterServerInterfaceIndex);
    }
    void LateBehavioursStep()
    {
        if (BehaviourManagersExist())
            GetLateBehaviourManager().Update();
    }
    void AfterLateUpdateHookStep() { CallHook(PlayerLoopCallbacks::kHookAfterLateUpdate); }
    // Rebuild comes before will-render. Field 71 is placed after the late update and the second
    // round of delayed calls, so canvases see what those changed.
    void CanvasHooksStep()
    {
        CallHook(PlayerLoopCallbacks::kHookCanvasRebuild);
        CallHook(PlayerLoopCallbacks::kHookCanvasWillRender);
    }
    void ProceduralMaterialsStep()
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->Update(false);
    }
    // Needs a working device, so a lost one postpones the update to a later frame.
    void TexturesStep()
    {
        if (!IsPlayerUnpaused() || GetGfxDevice() == nullptr || !GetGfxDevice()->IsValidState())
            return;
        if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
            manager->Update(false);
    }
    // Field 81 lies after the behaviour updates and delayed calls and before RenderStep at field
    // 90, so the matrices and bounds it refreshes are those of objects where this frame's scripts
    // left them.
    void PrepareRenderingStep() { PrepareRenderingModules(); }
    void NativeMessagesStep() { DeliverScriptMessages(); }
    void OverlayHooksStep()
    {
        CallHook(PlayerLoopCallbacks::kHookOverlayFirst);
        CallHook(PlayerLoopCallbacks::kHookOverlaySecond);
    }
    void RenderStep()
    {
        if (IsPlayerUnpaused() && !IsBatchMode())
            PlayerRender();
    }
    // Complement of RenderStep: an unpaused frame either renders or, in batch mode, drops the
    // cameras' intermediate renderers here.
    void ClearCameraRenderersStep()
    {
        if (IsPlayerUnpaused() && IsBatchMode())
            ClearAllCameraIntermediateRenderers();
    }
    // Runs after RenderStep and before EndAndPresentStep, while the device's frame is still open,
    // so these calls can still work with the rendered picture. Batch mode does not stop them.
    void EndOfFrameStep()
    {
        if (!IsPlayerUnpaused())
            return;
        UpdateDelayedCalls(kEndOfFrame);
        CallHook(PlayerLoopCallbacks::kHookEndOfFrame);
    }
    void EndAndPresentStep()
    {
        if (!IsPlayerUnpaused() || IsBatchMode())
            return;
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        // PlayerRender may have returned before opening a frame, and only an open one can be
        // ended.
        if (device->IsInsideFrame())
            device->EndFrame();
        if (kPresentsAtEndOfFrame || IsPresentRequested())
            PlayerPresentFrame();
        // The request lasts for one present. A frame that returned early above keeps it for the
        // next.
        SetPresentRequested(false);
    }
    // Not tied to the pause flag: scene-wide intermediate renderers last one loop pass, even when
    // that pass is not rendered.
    void ClearSceneRenderersStep() { GetSceneIntermediateRenderers().Clear(); }
    void UnpausedExtraStep()
    {
        if (IsPlayerUnpaused())
            CallHook(PlayerLoopCallbacks::kUnpausedExtraField);
    }
    void ResolutionStep()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        if (screen != nullptr && screen->ApplyRequestedResolution())
        {
            // What was drawn at the old size no longer counts as a rendered frame, and a present
            // is asked for. This step follows EndAndPresentStep, so the request is met in the next
            // frame.
            SetFrameRendered(false);
            SetPresentRequested(true);
        }
    }
    void ClearInputFrameStep()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->ClearFrameState();
    }
    // GUI events nothing consumed this frame go.
    void ClearGUIEventsStep() { GetGUIEventManager().Clear(); }
    void ShaderQueuesStep() { Shader::ProcessScheduledChanges(); }
    // Catches a text field gaining focus during this frame: inactive at field 49 but active now,
    // the input state is reset. A field active at both points causes no reset.
    void TextFieldResetStep()
    {
        // TextFieldInput returns true only if the input manager exists, so the pointer needs no
        // second check.
        if (TextFieldInput() && !s_TextFieldInputAtStep50)
            GetInputManagerPtr()->ResetInputState();
    }
    void MemoryMaintenanceStep() { GetMemoryManager().FrameMaintenance(false); }
    void ResetFrameStatsAfterStep()
    {
        if (GfxDevice* device = GetGfxDevice(); device != nullptr && kPresentsAtEndOfFrame)
            device->ResetFrameStats();
    }
}

void PrepareRenderingModules()
{
    // No particle job may still run while the rendering modules read the scene.
    if (IParticleSystem* particles = GetParticleSystemInterface())
        particles->SyncAllJobs();
    // The updates write into the renderer scene table that is passed in, which is why the particle
    // jobs have to be finished first.
    GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
}

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return s_Callbacks;
}

// Nulls the slots, the hooks and both display hooks, those of other modules included. PlayerLoop
// can still be called afterwards and then finds nothing to run.
void ClearPlayerLoopCallbacks()
{
    s_Callbacks = PlayerLoopCallbacks{};
}

// Writes only the player's own slots and leaves other modules' entries alone, so it may run before
// or after they register. The index is the field number; the step tables decide when it runs.
void RegisterPlayerLoopCallbacks()
{
    PlayerLoopCallback* f = s_Callbacks.fields;
    f[0] = &TimeUpdateStep;
    f[1] = &AsyncUploadStep;
    f[7] = &NothingStep;
    f[12] = &BackgroundJobsStep;
    f[13] = &MouseOnScreenStep;
    f[15] = &NothingStep;
    f[16] = &DeferredPresentStep;
    f[17] = &ResetFrameStatsBeforeStep;
    f[18] = &HostActionsStep;
    f[19] = &PreloadingStep;
    f[20] = &RendererSceneStep;
    f[21] = &TempBufferStep;
    f[24] = &InputAxesStep;
    f[27] = &StartupDelayedCallsStep;
    f[29] = &HostNotificationsStep;
    f[34] = &NothingStep;
    f[37] = &FixedBehavioursStep;
    f[44] = &FixedDelayedCallsStep;
    f[49] = &RememberTextFieldInputStep;
    f[51] = &MouseEventsStep;
    f[56] = &BehavioursStep;
    f[58] = &DynamicDelayedCallsStep;
    f[63] = &NetworkManagerStep;
    f[64] = &MasterServerStep;
    f[68] = &LateBehavioursStep;
    f[69] = &AfterLateUpdateHookStep;
    // Second use of this step. Field 75 runs before field 71 in the table, hence its place here.
    f[75] = &DynamicDelayedCallsStep;
    f[71] = &CanvasHooksStep;
    f[79] = &ProceduralMaterialsStep;
    f[80] = &TexturesStep;
    f[81] = &PrepareRenderingStep;
    f[84] = &NativeMessagesStep;
    f[89] = &OverlayHooksStep;
    f[90] = &RenderStep;
    f[91] = &ClearCameraRenderersStep;
    f[92] = &EndOfFrameStep;
    f[93] = &NothingStep;
    f[94] = &EndAndPresentStep;
    f[95] = &ClearSceneRenderersStep;
    // Field 107 runs between 95 and 97, taking the place in the order that its number 96 would
    // suggest for the extra callback.
    f[107] = &UnpausedExtraStep;
    f[97] = &ResolutionStep;
    f[98] = &ClearInputFrameStep;
    f[99] = &ClearGUIEventsStep;
    f[100] = &ShaderQueuesStep;
    f[101] = &TextFieldResetStep;
    f[104] = &MemoryMaintenanceStep;
    f[105] = &PendingScriptCallbackStep;
    f[106] = &ResetFrameStatsAfterStep;
}

void PlayerLoop()
{
    // A step that re-entered the loop, for instance by way of a host call, would run the frame's
    // slots inside themselves. The nested call logs and returns without touching the outer frame's
    // state.
    if (s_InsideLoop)
    {
        DebugLogMessage("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
                        "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.",
            0, "", 0, kLogModeError);
        return;
    }
    // A destructor clears the flag, so leaving by an exception does not block later frames.
    struct Guard
    {
        Guard() { s_InsideLoop = true; }
        ~Guard() { s_InsideLoop = false; }
    } guard;
    s_PlayingThisFrame = IsPlayMode();
    RunSteps<kStepsBeforeFixed>(std::make_index_sequence<34>());
    for (;;)
    {
        // Fetched anew on each pass, because the steps just run may have changed it. Without a
        // time manager no fixed step runs and the frame goes on.
        TimeManager* time = GetTimeManagerPtr();
        if (time == nullptr || !time->NextFixedStep())
            break;
        // If NextFixedStep answers true twice and then false, these 13 slots are walked twice, 26
        // visits in all, before the rest of the frame.
        RunSteps<kFixedSteps>(std::make_index_sequence<13>());
    }
    RunSteps<kStepsAfterFixed>(std::make_index_sequence<62>());
}

bool IsPlayingThisFrame() { return s_PlayingThisFrame; }
bool IsPlayerUnpaused() { return s_Unpaused; }
void SetPlayerUnpaused(bool unpaused) { s_Unpaused = unpaused; }
bool IsFrameRendered() { return s_FrameRendered; }
void SetFrameRendered(bool rendered) { s_FrameRendered = rendered; }
bool IsPresentRequested() { return s_PresentRequested; }
void SetPresentRequested(bool requested) { s_PresentRequested = requested; }
int32_t GetTargetFrameRate() { return s_TargetFrameRate; }
// The host is told on each call, even when the rate is unchanged.
void SetTargetFrameRate(int32_t rate)
{
    s_TargetFrameRate = rate;
    HostFramerateChanged(rate);
}
int32_t GetPlayerPauseState() { return s_PauseState; }
void SetPlayerPauseState(int32_t state) { s_PauseState = state; }

// Called only by a step that has checked pause and batch mode. Leaves the device's frame open for
// EndAndPresentStep to close.
void PlayerRender()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Retries for as long as the device reports that it handled the invalid state. Once it cannot,
    // this frame is dropped before anything is begun or marked as rendered.
    while (!device->IsValidState())
    {
        if (!device->HandleInvalidState())
        {
            DebugLogMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, "", 0, kLogModeLog);
            return;
        }
    }
    GetProxyVolumeManager().Update();
    // Before the displays' cameras, so textures filled here are ready when those cameras show
    // them.
    GetCameraRegistry().RenderOffscreenCameras();
    // Rendering again before the frame has ended joins the open frame instead of beginning a
    // second one.
    if (!device->IsInsideFrame())
        device->BeginFrame();
    const int displays = HostDisplayCount();
    for (int display = 0; display < displays; ++display)
    {
        // The host shows only its main display's surface.
        if (!EngineDisplayIsMain(display))
            continue;
        // Order gives the layering: cameras, then overlay canvases, then the immediate-mode GUI,
        // with the splash and marker over everything after the loop.
        GetCameraRegistry().RenderCamerasForDisplay(display);
        if (PlayerDisplayHook overlays = s_Callbacks.overlayDisplay)
            overlays(display);
        PlayerRenderGUI(display);
    }
    DrawSplashOverlays();
    // The frame's commands go to the GPU now rather than at the present.
    device->FlushCommands();
    // Counts rendered frames only, from 1, so a skipped or lost frame does not advance the dynamic
    // buffers.
    device->AdvanceDynamicVBOFrame(++s_RenderFrameNumber);
    SetFrameRendered(true);
}

void PlayerRenderGUI(int display)
{
    // The GUI's colours are already in the target's space: no sRGB conversion on write.
    GfxDevice* device = GetGfxDevice();
    const bool srgbWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    // The hook is called even without a device; only the state changes around it are left out.
    if (PlayerDisplayHook repaint = s_Callbacks.guiRepaint)
        repaint(display);
    if (device != nullptr)
        device->SetSRGBWrite(srgbWrite);
}

void PlayerPresentFrame()
{
    if (GfxDevice* device = GetGfxDevice())
        device->PresentFrame();
    // Cleared even when there is no device, so a stale flag cannot trigger another present.
    SetFrameRendered(false);
}

void PlayerSleepBriefly()
{
    Thread::Sleep(0.01);
}

void EnginePlayerLoopImpl(bool batchMode, bool skip)
{
    SetBatchMode(batchMode);
    // Both flags must be set before PlayerLoop, whose steps read them. With skip true, time, input
    // and behaviours still advance while rendering, end-of-frame calls and presenting are left
    // out.
    SetPlayerUnpaused(!skip);
    PlayerLoop();
}
