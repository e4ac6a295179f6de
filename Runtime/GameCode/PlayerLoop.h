#pragma once

#include <cstdint>

// IsBatchMode and SetBatchMode: the batch-mode flag lives with the start-up options.
#include "Runtime/CommandLine/CommandLine.h"

typedef void (*PlayerLoopCallback)();
// Hooks that draw for one display, given its index.
typedef void (*PlayerDisplayHook)(int display);

// The 120 fields of one frame: 0-109 the loop's slots (field 96 is called by
// field 107's step, not by the loop), 110 spare, 111-119 hooks. Hooks 115 and
// 116 take the display they draw for: they are the typed members after
// `fields`, whose entries 115 and 116 nothing fills.
struct PlayerLoopCallbacks
{
    enum
    {
        kFieldCount = 120,
        kUnpausedExtraField = 96,
        kLocalWindField = 55,
        kGIUpdateField = 82,
        kSortGroupUpdateField = 87,
        kHookCanvasRebuild = 111,
        kHookCanvasWillRender = 112,
        kHookOverlayFirst = 113,
        kHookOverlaySecond = 114,
        kHookAfterLateUpdate = 117,
        kHookEndOfFrame = 118,
        kHookTextGenerators = 119
    };
    PlayerLoopCallback fields[kFieldCount];
    // 115: draws the overlay canvases whose root canvas targets the display.
    PlayerDisplayHook overlayDisplay;
    // 116: repaints the immediate-mode GUI of the display.
    PlayerDisplayHook guiRepaint;
};

PlayerLoopCallbacks& GetPlayerLoopCallbacks();
void ClearPlayerLoopCallbacks();
// Fills the player's own 48 slots.
void RegisterPlayerLoopCallbacks();

// One engine frame.
void PlayerLoop();

// The fields of the steps in execution order: steps 1-34, the per-fixed-step
// steps 35-47 and steps 48-109.
extern const uint8_t kStepsBeforeFixed[34];
extern const uint8_t kFixedSteps[13];
extern const uint8_t kStepsAfterFixed[62];

bool IsPlayingThisFrame();
bool IsPlayerUnpaused();
void SetPlayerUnpaused(bool unpaused);
bool IsFrameRendered();
void SetFrameRendered(bool rendered);
bool IsPresentRequested();
void SetPresentRequested(bool requested);
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t rate);
int32_t GetPlayerPauseState();
void SetPlayerPauseState(int32_t state);

// The off-screen cameras, then each display the host knows and shows: its
// cameras, overlay canvases and immediate-mode GUI.
void PlayerRender();
// Before the cameras: the particle jobs end and the moved renderers' matrices
// and bounds are brought up to date.
void PrepareRenderingModules();
// The GUI repaint hook for the display with sRGB writes off, the device's state put back after.
void PlayerRenderGUI(int display);
void PlayerPresentFrame();
void PlayerSleepBriefly();

// The host's per-frame entry: skip true leaves the frame unrendered.
void EnginePlayerLoopImpl(bool batchMode, bool skip);
