#pragma once

#include <cstdint>

class GUIDisplayState;
struct GUIWindowRecord;

// What the GUI asks of the script layer. The module fills them; left null
// (as in tests of the core), the step is skipped.
struct GUIScriptHooks
{
    // Makes the display's master script event current (its record becomes the state's event).
    void (*makeMasterEventCurrent)(int display) = nullptr;
    void (*setMouseMoved)() = nullptr;
    // Runs a window's function; an exception is handed on and logged by the hook.
    void (*callWindowFunction)(GUIWindowRecord& window, GUIDisplayState& state) = nullptr;
    // Frees a strong script handle held by a window.
    void (*releaseHandle)(uint32_t handle) = nullptr;
    // Seconds since start-up, for the last input time of a display.
    float (*realtime)() = nullptr;
};

GUIScriptHooks& GetGUIScriptHooks();
