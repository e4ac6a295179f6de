// PadInput: the player's controller, keyboard or touch pad as the emulator's
// two pad records (12 bytes: A, B, C, X, Y, Z, Start, Mode, Up, Down, Left,
// Right; 1 pressed). Each frame it fills pad 0 from the input kit's active
// device, turns a held Start into the in-game menu, and calls the driver's
// pad-changed callback when pad 0 changed. It keeps the player's remapping
// of the six face and shoulder controls. ControllerInputService and
// ButtonMapService are other names of it.
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/InputKit/Devices.h"

namespace Kavrim
{
class ControllerActionSet;

// Pad record bytes.
enum PadByte : int32_t
{
    kPadA = 0, kPadB, kPadC, kPadX, kPadY, kPadZ, kPadStart, kPadMode, kPadUp, kPadDown, kPadLeft, kPadRight,
};
inline constexpr int32_t kActionStart = 6;
inline constexpr int32_t kActionMenu = 12;
inline constexpr float kStartHoldSeconds = 0.66f;
inline constexpr float kMicroHoldSeconds = 0.33f;
inline constexpr int32_t kPadActionCount = 8;
inline constexpr const char* kMenuTargetObjectName = "UIManager";

// The controller settings play reads: a control type per configured action
// (in the order of the action names), the controller's name, the invert flag.
struct PadControllerSettings
{
    InputKit::ControlType types[kPadActionCount];
    std::string controllerName;
    bool invertY = false;
};
PadControllerSettings& ControllerSettings();

struct PadInput : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* pads;     // byte[2][12]
    ScriptRuntime::Array* previous; // byte[12]
    float holdTimer0, holdTimer1;
    bool changed;
    bool inputEnabled;
    bool listening;
    bool listenArmed; // listening, and every configured control has been up since it began
    bool capture; // the menus' general controller capture
    ScriptRuntime::Object* remapScreen;
    VororEngine::ScriptBehaviour* menuTarget;
    VororEngine::ScriptBehaviour* activityTarget;
    intptr_t actionSet; // ControllerActionSet*, owned
    ScriptRuntime::DictionaryObject* controlMap; // Dictionary<int, int>: control type -> pad byte 0..5
    ScriptRuntime::Array* buttonNames;           // string[6]
    ScriptRuntime::DelegateObject* padChanged;
    ScriptRuntime::DelegateObject* sceneLoadedHandler;
    float microTimer0, microTimer1;
    bool startRequest;
    ScriptRuntime::Object* held; // the plain get/set property
    // A press a menu used (the Return on Resume, a controller's A on a
    // message's OK) is still down as play goes on: what is down at the first
    // look after HoldBackHeldControls is left out of the pad until let go.
    bool holdBackNext;
    // Whether a hint was up at the last look: the press that closes it may
    // do so earlier in the same frame, before the pad looks.
    bool hintWasUp;
    uint64_t heldBack; // a bit per control type (Command shares the last)

    static PadInput* s_Instance;
    static int32_t connectionState;
    static bool s_Flag;
    static int32_t actionCodes[kPadActionCount];

    void Constructor();
    void Awake();
    void Start();
    void Update();
    void OnDestroy();
    void FindMenuTarget();
    void OnSceneLoaded(VororEngine::Scene, int32_t) { FindMenuTarget(); }

    ScriptRuntime::Array* get_Pads();
    void set_PadChanged(ScriptRuntime::DelegateObject* callback) { padChanged = callback; }
    ScriptRuntime::DictionaryObject* GetMapping() { return controlMap; }
    void SwapControls(int32_t a, int32_t b);
    ScriptRuntime::String* GetButtonName(int32_t index);
    ScriptRuntime::String* GetControlButtonName(int32_t type);
    void SaveMapping();
    void BuildMappings();
    static void ResolveActionCodes();
    static int32_t ActionCodeForName(ScriptRuntime::String* name);
    void ReleaseDevice();
    static ScriptRuntime::Object* FirstOtherDevice(ScriptRuntime::Array* devices);
    void ReadFixedButtons(int32_t pad, const InputKit::InputDevice& device);
    void HandleAction(int32_t pad, const InputKit::InputDevice& device, int32_t type, int32_t code);
    void ReadDirections(int32_t pad, const InputKit::InputDevice& device);
    void ReadMicroController(int32_t pad, const InputKit::InputDevice& device);
    // Play takes the pads back: the controls held now reach it only once let go.
    void HoldBackHeldControls() { holdBackNext = true; }
    void HoldBack(const InputKit::InputDevice& device);
    ScriptRuntime::Object* get_Held() { return held; }
    void set_Held(ScriptRuntime::Object* v) { held = v; }
    ControllerActionSet* GetActionSet() const { return reinterpret_cast<ControllerActionSet*>(actionSet); }
    bool get_Listening() { return listening; }
    void set_Listening(bool v) { listening = v; }
    void set_RemapScreen(ScriptRuntime::Object* v) { remapScreen = v; }

    uint8_t* Pad(int32_t pad);
    void SetPad(int32_t pad, int32_t index);
    float& HoldTimer(int32_t pad) { return pad == 0 ? holdTimer0 : holdTimer1; }
    int32_t ControlMapOf(int32_t type); // -1 when unmapped
};

struct ControllerInputService : PadInput
{
};
struct ButtonMapService : PadInput
{
};

void DefinePadInput(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
