/*
 * Decides once a frame which device the player is using, then lets listening actions take a new
 * press. Poll refreshes the stored device state, compares the joystick name with the last one
 * seen, and updates the shared active device; if nothing was used, the previous choice stands.
 */
#include "shims/InputKit/InputKit.h"

#include "EngineCallWrappers.h"
#include "shims/InputKit/ActionSet.h"
#include "shims/InputKit/Devices.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace InputKit
{
namespace
{
// Main thread only, as the engine's input is.
Device g_Device;
std::string g_LastJoystick;
PollSource g_Source = nullptr;

// Empty entries are skipped, so a list of "" and "Pad" gives "Pad"; no list or no named joystick
// gives an empty string.
std::string FirstJoystickName()
{
    ScriptRuntime::Array* names = EngineCall::Input_GetJoystickNames();
    const int32_t n = names ? ScriptRuntime::GetArrayLength(names) : 0;
    for (int32_t i = 0; i < n; ++i)
        if (ScriptRuntime::String* s = ScriptRuntime::ArrayAt<ScriptRuntime::String*>(names, i); s && ScriptRuntime::GetStringLength(s) > 0)
            return ScriptRuntime::StringToUtf8(s);
    return {};
}

bool AnyPressed(const InputDevice& device, const std::vector<KeyForControl>& controls)
{
    for (const KeyForControl& c : controls)
        if (device.GetControl(c.type).IsPressed()) return true;
    return false;
}

bool AnyExtraKeyHeld()
{
    for (int32_t key : ExtraKeys())
        if (KeyboardDevice().KeyHeld(key)) return true;
    return false;
}

const char* NameOf(DeviceKind kind)
{
    switch (kind)
    {
    case DeviceKind::Keyboard: return kKeyboardDeviceName;
    case DeviceKind::Touch: return kTouchDeviceName;
    case DeviceKind::Controller: return "Controller";
    default: return kNullDeviceName;
    }
}
} // namespace

const Device& ActiveDevice() { return g_Device; }
const std::string& ActiveDeviceName() { return g_Device.name; }
bool ControllerConnected() { return !g_LastJoystick.empty(); }

void SetActiveDevice(DeviceKind kind, std::string name)
{
    g_Device.kind = kind;
    g_Device.name = name.empty() ? NameOf(kind) : std::move(name);
}

void SetPollSource(PollSource source) { g_Source = source; }

void Poll()
{
    if (g_Source)
    {
        g_Source();
        // Listening still asks the engine for newly pressed keys, even with a source set.
        ListenForBindings();
        return;
    }
    ReadEngineDevices();
    const std::string joystick = FirstJoystickName();
    // The first match wins. With "Pad" newly present the controller is chosen at once; on later
    // frames it takes a button press, as stick movement is not in the table.
    if (EngineCall::Input_get_touchCount() > 0)
        SetActiveDevice(DeviceKind::Touch);
    else if (!joystick.empty() && (joystick != g_LastJoystick || AnyPressed(ControllerDevice(), JoystickButtons())))
        SetActiveDevice(DeviceKind::Controller, joystick);
    else if (joystick.empty() && g_Device.kind == DeviceKind::Controller)
        SetActiveDevice(DeviceKind::None);
    else if (EngineCall::Input_GetMouseButtonDown(0) || AnyPressed(KeyboardDevice(), KeyboardKeys()) || AnyExtraKeyHeld())
        SetActiveDevice(DeviceKind::Keyboard);
    // Stored only after the comparison above, which would otherwise never see a new joystick.
    g_LastJoystick = joystick;
    ListenForBindings();
}
} // namespace InputKit
