/*
 * Holds the keyboard, controller, touch and null devices and copies the engine's input into the
 * first two. ReadEngineDevices walks the key tables, stores a value for each control, then sets
 * the D-pad and stick directions; readers afterwards see that stored snapshot rather than the
 * engine. KeyHeld looks keys up in the same keyboard table, so a row added there changes both
 * feeding and lookup.
 */
#include "shims/InputKit/Devices.h"

#include <algorithm>

#include "EngineCallWrappers.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace InputKit
{
namespace
{
// Main thread only, as the engine's input is.
InputDevice g_Null;
InputDevice g_Keyboard(DeviceKind::Keyboard, kKeyboardDeviceName);
InputDevice g_Controller(DeviceKind::Controller, "Controller");
InputDevice g_Touch(DeviceKind::Touch, kTouchDeviceName);

ScriptRuntime::String* AxisName(bool horizontal)
{
    // Interned: the names are read every frame, and each domain has its own.
    return ScriptRuntime::InternString(horizontal ? "Horizontal" : "Vertical");
}

float Held(int32_t key) { return EngineCall::Input_GetKeyInt(key) ? 1.f : 0.f; }

// Opposite buttons cancel: right and up held give (1, 1), left and right together give x 0.
Vector2 FromButtons(const InputDevice& d)
{
    return {d.GetControl(ControlType::DPadRight).value - d.GetControl(ControlType::DPadLeft).value,
        d.GetControl(ControlType::DPadUp).value - d.GetControl(ControlType::DPadDown).value};
}
} // namespace

// With 24 slots, 1 to 22 map to themselves, Command (300) takes 23 and None gives -1. A new type
// numbered 23 or more gets no slot, and its values are dropped, until kSlots and this mapping
// change.
int InputDevice::SlotOf(ControlType type)
{
    const int32_t n = int32_t(type);
    if (n > 0 && n < kSlots - 1) return n;
    return type == ControlType::Command ? kSlots - 1 : -1;
}

// A control not set since the last clear comes back with type None, not the type asked for, and
// value 0.
Control InputDevice::GetControl(ControlType type) const
{
    const int slot = SlotOf(type);
    return slot < 0 || !m_Has[slot] ? Control{} : Control{type, m_Values[slot]};
}

void InputDevice::SetControl(ControlType type, float value)
{
    if (const int slot = SlotOf(type); slot >= 0)
    {
        m_Values[slot] = value;
        m_Has[slot] = true;
    }
}

void InputDevice::ClearControls()
{
    std::fill(std::begin(m_Has), std::end(m_Has), false);
    std::fill(std::begin(m_Values), std::end(m_Values), 0.f);
    m_Dpad = m_Stick = {};
    m_Keys.clear();
    namedControls.clear();
}

void InputDevice::SetDpad(Vector2 v)
{
    // Only a change claims Direction, so a stick held still does not override a newly pressed
    // D-pad. Going back to zero is a change too.
    if (v.x != m_Dpad.x || v.y != m_Dpad.y) m_DpadLast = true;
    m_Dpad = v;
}

void InputDevice::SetStick(Vector2 v)
{
    if (v.x != m_Stick.x || v.y != m_Stick.y) m_DpadLast = false;
    m_Stick = v;
}

void InputDevice::SetKey(int32_t key, bool held)
{
    for (auto& k : m_Keys)
        if (k.first == key)
        {
            k.second = held;
            return;
        }
    m_Keys.emplace_back(key, held);
}

// An entry made by SetKey wins even when it says released; otherwise 's' is answered by Action1. A
// key in neither place reads as not held.
bool InputDevice::KeyHeld(int32_t key) const
{
    for (const auto& k : m_Keys)
        if (k.first == key) return k.second;
    for (const KeyForControl& k : KeyboardKeys())
        if (k.key == key) return GetControl(k.type).IsPressed();
    return false;
}

// These keys have no row in KeyboardKeys, so ReadEngineDevices has to store them with SetKey for
// KeyHeld to know them.
const std::vector<int32_t>& ExtraKeys()
{
    static const std::vector<int32_t> keys = {kKeyEscape, kKeySpace};
    return keys;
}

const std::vector<KeyForControl>& KeyboardKeys()
{
    // Each type appears once; with two rows for one type, the later would overwrite the earlier
    // value when the keyboard is read.
    static const std::vector<KeyForControl> keys = {
        {ControlType::Action3, 'a'}, {ControlType::Action1, 's'}, {ControlType::Action2, 'd'},
        {ControlType::LeftBumper, 'q'}, {ControlType::RightBumper, 'w'}, {ControlType::LeftTrigger, 'e'},
        {ControlType::RightTrigger, 'm'}, {ControlType::Command, kKeyReturn},
        {ControlType::DPadUp, kKeyUp}, {ControlType::DPadDown, kKeyDown}, {ControlType::DPadLeft, kKeyLeft},
        {ControlType::DPadRight, kKeyRight}};
    return keys;
}

const std::vector<KeyForControl>& JoystickButtons()
{
    // The engine's joystick button numbers of a game controller; a pause
    // press reads as button 0 for one frame.
    static const std::vector<KeyForControl> buttons = {
        {ControlType::Command, kFirstJoystickButtonKey + 0}, {ControlType::DPadUp, kFirstJoystickButtonKey + 4},
        {ControlType::DPadRight, kFirstJoystickButtonKey + 5}, {ControlType::DPadDown, kFirstJoystickButtonKey + 6},
        {ControlType::DPadLeft, kFirstJoystickButtonKey + 7}, {ControlType::LeftBumper, kFirstJoystickButtonKey + 8},
        {ControlType::RightBumper, kFirstJoystickButtonKey + 9}, {ControlType::LeftTrigger, kFirstJoystickButtonKey + 10},
        {ControlType::RightTrigger, kFirstJoystickButtonKey + 11}, {ControlType::Action4, kFirstJoystickButtonKey + 12},
        {ControlType::Action2, kFirstJoystickButtonKey + 13}, {ControlType::Action1, kFirstJoystickButtonKey + 14},
        {ControlType::Action3, kFirstJoystickButtonKey + 15}};
    return buttons;
}

// The devices are statics, so the reference stays valid, but the active kind can change at a Poll
// and has to be asked for again.
const InputDevice& ActiveInputDevice()
{
    switch (ActiveDevice().kind)
    {
    case DeviceKind::Keyboard: return g_Keyboard;
    case DeviceKind::Controller: return g_Controller;
    case DeviceKind::Touch: return g_Touch;
    default: return g_Null;
    }
}

TouchStickReading& TouchStickState()
{
    static TouchStickReading stick;
    return stick;
}

InputDevice& KeyboardDevice() { return g_Keyboard; }
InputDevice& ControllerDevice() { return g_Controller; }
InputDevice& TouchDevice() { return g_Touch; }

void ReadEngineDevices()
{
    for (const KeyForControl& k : KeyboardKeys()) g_Keyboard.SetControl(k.type, Held(k.key));
    g_Keyboard.SetDpad(FromButtons(g_Keyboard));
    for (int32_t key : ExtraKeys()) g_Keyboard.SetKey(key, Held(key) != 0);

    for (const KeyForControl& k : JoystickButtons()) g_Controller.SetControl(k.type, Held(k.key));
    const Vector2 stick{EngineCall::Input_GetAxisRaw(AxisName(true)), EngineCall::Input_GetAxisRaw(AxisName(false))};
    // Each axis splits into two halves that do not go below zero: a raw x of -0.6 stores left 0.6
    // and right 0.
    g_Controller.SetControl(ControlType::LeftStickLeft, std::max(-stick.x, 0.f));
    g_Controller.SetControl(ControlType::LeftStickRight, std::max(stick.x, 0.f));
    g_Controller.SetControl(ControlType::LeftStickUp, std::max(stick.y, 0.f));
    g_Controller.SetControl(ControlType::LeftStickDown, std::max(-stick.y, 0.f));
    g_Controller.SetDpad(FromButtons(g_Controller));
    // Set after the D-pad, so the stick supplies Direction when both change in one frame.
    g_Controller.SetStick(stick);
    // Poll picks the active device after this call, so the name follows a newly active controller
    // one Poll later.
    g_Controller.SetName(ActiveDevice().kind == DeviceKind::Controller ? ActiveDevice().name : "Controller");
}
} // namespace InputKit
