// The input kit's devices and their controls: a control is known by its type
// and reads as a value (buttons 0 or 1, stick halves and triggers 0..1); a
// device without a control of the asked type answers the null control, which
// is never pressed. The keyboard, the first game controller and the touch
// controls are devices; the engine's keys and joystick buttons and axes feed
// the first two once a frame (Poll), the touch manager the third.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shims/InputKit/InputKit.h"

namespace InputKit
{
enum class ControlType : int32_t
{
    None = 0,
    LeftStickUp = 1,
    LeftStickDown = 2,
    LeftStickLeft = 3,
    LeftStickRight = 4,
    DPadUp = 11,
    DPadDown = 12,
    DPadLeft = 13,
    DPadRight = 14,
    LeftTrigger = 15,
    RightTrigger = 16,
    LeftBumper = 17,
    RightBumper = 18,
    Action1 = 19,
    Action2 = 20,
    Action3 = 21,
    Action4 = 22,
    Command = 300,
};

inline constexpr float kPressThreshold = 0.5f;

struct Control
{
    ControlType type = ControlType::None;
    float value = 0;
    bool IsPressed() const { return value > kPressThreshold; }
};

struct Vector2
{
    float x = 0, y = 0;
    bool IsZero() const { return x == 0 && y == 0; }
};

// Devices whose axes are read by name, each of two conventions for the
// vertical sense; most devices are neither.
enum class NamedKind
{
    None,
    First,
    Second,
};

struct NamedControl
{
    int32_t name = 0; // 1..6, see PadInput's directions
    float value = 0;
    bool filtered = false;
};

class InputDevice
{
public:
    InputDevice() = default;
    InputDevice(DeviceKind kind, std::string name) : m_Kind(kind), m_Name(std::move(name)) {}

    DeviceKind Kind() const { return m_Kind; }
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }

    Control GetControl(ControlType type) const;
    void SetControl(ControlType type, float value);
    void ClearControls();

    // The D-pad's or the left stick's direction, whichever changed last; y up.
    Vector2 Direction() const { return m_DpadLast ? m_Dpad : m_Stick; }
    void SetDpad(Vector2 v);
    void SetStick(Vector2 v);
    // A keyboard's key by engine code: held as set, else as the control the
    // keyboard table gives it.
    void SetKey(int32_t key, bool held);
    bool KeyHeld(int32_t key) const;

    NamedKind namedKind = NamedKind::None;
    std::vector<NamedControl> namedControls;

private:
    // Control types 0..22 by number, the command control after them: a
    // device is read a few dozen times a frame.
    static constexpr int kSlots = 24;
    static int SlotOf(ControlType type);
    DeviceKind m_Kind = DeviceKind::None;
    std::string m_Name = kNullDeviceName;
    float m_Values[kSlots] = {};
    bool m_Has[kSlots] = {};
    Vector2 m_Dpad, m_Stick;
    bool m_DpadLast = false;
    std::vector<std::pair<int32_t, bool>> m_Keys;
};

// The touch controls' stick, when the touch manager shows one: its vector
// (y up) while a finger steers it. The enabled touch stick writes it.
struct TouchStickReading
{
    bool exists = false;
    bool active = false;
    Vector2 vector;
};
TouchStickReading& TouchStickState();

// The device of the active kind (the null device for none).
const InputDevice& ActiveInputDevice();
InputDevice& KeyboardDevice();
InputDevice& ControllerDevice();
InputDevice& TouchDevice();
// Reads the keyboard and the first controller from the engine.
void ReadEngineDevices();

// Engine key codes the kit uses by name.
inline constexpr int32_t kKeyReturn = 13;
inline constexpr int32_t kKeyEscape = 27;
inline constexpr int32_t kKeySpace = 32;
inline constexpr int32_t kKeyUp = 273;
inline constexpr int32_t kKeyDown = 274;
inline constexpr int32_t kKeyRight = 275;
inline constexpr int32_t kKeyLeft = 276;
inline constexpr int32_t kFirstJoystickButtonKey = 330;

// The keyboard's control of each type and the joystick button of each type.
struct KeyForControl
{
    ControlType type;
    int32_t key;
};
const std::vector<KeyForControl>& KeyboardKeys();
const std::vector<KeyForControl>& JoystickButtons();
// Keys read by code besides the table's (the menus' confirm and back keys).
const std::vector<int32_t>& ExtraKeys();
} // namespace InputKit
