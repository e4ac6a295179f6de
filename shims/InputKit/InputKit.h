// The input kit's active device: the device the player used last, polled
// once a frame from the engine's input. A controller carries the joystick's
// name; the other kinds carry fixed names, the null device standing for no
// device at all.
#pragma once

#include <string>

namespace InputKit
{
enum class DeviceKind
{
    None,
    Keyboard,
    Controller,
    Touch,
};

inline constexpr const char* kNullDeviceName = "NullDevice";
inline constexpr const char* kKeyboardDeviceName = "Keyboard";
inline constexpr const char* kTouchDeviceName = "TouchDevice";

struct Device
{
    DeviceKind kind = DeviceKind::None;
    std::string name = kNullDeviceName;
};

const Device& ActiveDevice();
const std::string& ActiveDeviceName();
// Reads the devices from the engine, then: a touch makes touch the device, a
// newly connected joystick or a pressed controller button a controller, a
// click or a bound key the keyboard; a controller whose joystick went becomes
// none. A listening action hears of what was newly pressed.
void Poll();
// Replaces what Poll reads from the engine (devices and the active device)
// with a source of the caller's; null restores the engine. Tests only.
using PollSource = void (*)();
void SetPollSource(PollSource source);
// Whether a game controller is plugged in, by the last Poll (whichever device is in use).
bool ControllerConnected();
// Sets the device outright (the touch controls when they take over, tests);
// an empty name takes the kind's own.
void SetActiveDevice(DeviceKind kind, std::string name = {});
} // namespace InputKit
