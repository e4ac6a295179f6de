/*
 * Turns key, mouse and joystick state into axis values that callers read by name. Key changes
 * enter through SetKeyState and stick positions through SetJoystickAxis; UpdateAxes then advances
 * the axes from that state, and GetAxis, GetAxisRaw and GetButtonDown look up the results. Several
 * axes may share a name, so a keyboard and a joystick binding act as one. The per-frame order is
 * input, UpdateAxes, queries, then ClearFrameState, which drops presses, releases and deltas.
 * Bindings are held as key codes but serialized as key names, translated both ways by one table.
 */
#include "Runtime/Input/InputManager.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
// Two-way table between key codes and names. A code without a name keeps an empty string and is
// left out of the reverse map.
struct KeyNames
{
    std::string names[kKeyCodeCount];
    std::map<std::string, int> codes;

    KeyNames()
    {
        const struct { int code; const char* name; } fixed[] = {
            { 8, "backspace" }, { 9, "tab" }, { 12, "clear" }, { 13, "return" }, { 19, "pause" }, { 27, "escape" }, { 32, "space" },
            { 127, "delete" }, { 271, "enter" }, { 272, "equals" } };
        for (const auto& f : fixed)
            names[f.code] = f.name;
        // Printable characters are their own names. Code 37 is skipped, so "%" is not a key name.
        for (int c = 33; c <= 64; ++c)
            if (c != 37)
                names[c] = std::string(1, char(c));
        // Starts at 91, so codes 65 to 90 stay unnamed: letters are known by their lowercase form,
        // and looking up "A" gives 0.
        for (int c = 91; c <= 122; ++c)
            names[c] = std::string(1, char(c));
        // Code 160 becomes "world 0" and code 255 "world 95".
        for (int c = 160; c <= 255; ++c)
            names[c] = "world " + std::to_string(c - 160);
        for (int c = 256; c <= 265; ++c)
            names[c] = "[" + std::to_string(c - 256) + "]";
        const char* keypad[] = { "[.]", "[/]", "[*]", "[-]", "[+]" };
        for (int i = 0; i < 5; ++i)
            names[266 + i] = keypad[i];
        const char* navigation[] = { "up", "down", "right", "left", "insert", "home", "end", "page up", "page down" };
        for (int i = 0; i < 9; ++i)
            names[273 + i] = navigation[i];
        for (int i = 0; i < 15; ++i)
            names[282 + i] = "f" + std::to_string(i + 1);
        const char* modifiers[] = { "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl",
            "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose", "help", "print screen",
            "sys req", "break", "menu", "power", "euro", "undo" };
        for (int i = 0; i < 23; ++i)
            names[300 + i] = modifiers[i];
        for (int i = 0; i < 7; ++i)
            names[kFirstMouseButtonKey + i] = "mouse " + std::to_string(i);
        for (int i = 0; i < 20; ++i)
            names[330 + i] = "joystick button " + std::to_string(i);
        // Twenty codes per joystick, with joysticks counted from 1 and buttons from 0: "joystick 2
        // button 3" is 350 + 20 + 3 = 373, and the last code used is 569.
        for (int j = 1; j <= 11; ++j)
            for (int b = 0; b < 20; ++b)
                names[350 + 20 * (j - 1) + b] = "joystick " + std::to_string(j) + " button " + std::to_string(b);
        // A repeated name keeps its last code.
        for (int c = 0; c < kKeyCodeCount; ++c)
            if (!names[c].empty())
                codes[names[c]] = c;
    }
};

// Built on the first call and constant afterwards, so pointers into its strings stay valid until
// static destruction.
const KeyNames& GetKeyNames()
{
    static const KeyNames names;
    return names;
}

// 32-bit FNV-1a over the bytes of the text; empty text gives the start value.
uint32_t Fnv1a(const core::string& text)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would make the hash
        // depend on whether char is signed.
        h ^= uint8_t(text.c_str()[i]);
        h *= 0x01000193u;
    }
    return h;
}

// Button codes travel as key names; a missing field keeps its code.
template<class TransferFunction>
void TransferButton(TransferFunction& transfer, int32_t& code, const char* name)
{
    // Filled with the current name before the transfer, so a field that leaves text untouched maps
    // back to the same code. An unnamed code travels as an empty string and reads back as 0.
    core::string text(KeyCodeToName(code));
    transfer.Transfer(text, name);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        code = KeyNameToCode(text);
}

// The alternate pair follows the main pair, positive first in both. An empty name binds code 0.
InputAxis MakeButtonAxis(const char* name, const char* positive, const char* negative, const char* altPositive, const char* altNegative,
    float gravity, float sensitivity, bool snap)
{
    InputAxis a{ core::string(name) };
    a.positiveButton = KeyNameToCode(positive);
    a.negativeButton = KeyNameToCode(negative);
    a.altPositiveButton = KeyNameToCode(altPositive);
    a.altNegativeButton = KeyNameToCode(altNegative);
    a.gravity = gravity;
    a.dead = 0.001f;
    a.sensitivity = sensitivity;
    a.snap = snap;
    return a;
}

// Gravity is 0 because only key axes drift back to rest; motion axes recompute their value from
// the device on each update.
InputAxis MakeMotionAxis(const char* name, int type, int axis, float dead, float sensitivity, bool invert)
{
    InputAxis a{ core::string(name) };
    a.type = type;
    a.axis = axis;
    a.gravity = 0;
    a.dead = dead;
    a.sensitivity = sensitivity;
    a.invert = invert;
    return a;
}
}

// Answers 0 for an empty or unknown name, the same code an unbound button carries. The match is
// exact and case-sensitive.
int KeyNameToCode(const core::string& name)
{
    if (name.empty())
        return 0;
    const KeyNames& names = GetKeyNames();
    std::map<std::string, int>::const_iterator it = names.codes.find(std::string(name.c_str(), name.size()));
    return it == names.codes.end() ? 0 : it->second;
}

// Never null: an out-of-range or unnamed code gives an empty string. The pointer belongs to the
// shared table and must not be freed.
const char* KeyCodeToName(int code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return GetKeyNames().names[code].c_str();
}

// Name and hash must change together, since lookups by name compare the hash first and would miss
// an axis with a stale one.
void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    m_NameHash = Fnv1a(m_Name);
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Align();
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
    // The hash is not serialized, so it is rebuilt from the name that was just read.
    m_NameHash = Fnv1a(m_Name);
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The stored value is already inverted from the last update. Undoing that first lets the key
    // branch continue from the uninverted value; otherwise its ramp would run from the wrong side
    // of zero.
    if (invert)
        m_Value = -m_Value;
    switch (type)
    {
        case kJoystickAxis:
        {
            const float raw = input.GetJoystickAxis(joyNum, axis);
            const float v = raw * sensitivity;
            m_RawValue = raw;
            // Outside the dead zone the range is stretched so output starts at 0 instead of
            // jumping to the threshold. With dead 0.19, an input of 0.595 gives 0.405 / 0.81 =
            // 0.5, and 1 still gives 1.
            if (v > 1.f)
                m_Value = 1.f;
            else if (v < -1.f)
                m_Value = -1.f;
            else if (-dead < v && v < dead)
                m_Value = 0.f;
            else if (v > 0.f)
                m_Value = (v - dead) / (1.f - dead);
            else
                m_Value = -((-v - dead) / (1.f - dead));
            break;
        }
        case kMouseMovement:
        {
            float d;
            switch (axis)
            {
                case 0: d = input.GetMouseDelta()[0]; break;
                case 1: d = input.GetMouseDelta()[1]; break;
                case 3: d = input.GetMouseScrollDelta()[0]; break;
                // Axis 2, used by the default scroll wheel axis, lands here along with other
                // unlisted numbers.
                default: d = input.GetMouseScrollDelta()[1]; break;
            }
            m_RawValue = d;
            // Movement is neither clamped nor scaled by dt: it is already the distance moved this
            // frame, so the value may exceed 1.
            m_Value = d * sensitivity;
            break;
        }
        case kKeyOrButton:
        {
            const bool pos = input.IsPressed(positiveButton) || input.IsPressed(altPositiveButton);
            const bool neg = input.IsPressed(negativeButton) || input.IsPressed(altNegativeButton);
            m_RawValue = 0.f;
            // With both directions pressed the value freezes where it is, without gravity, while
            // the raw value reads 0.
            if (pos && neg)
                break;
            if (pos)
            {
                // Snapping spends this update on reaching 0; the climb towards 1 begins with the
                // next one.
                if (snap && m_Value < 0.f)
                    m_Value = 0.f;
                else
                {
                    m_Value += sensitivity * dt;
                    // While still on the opposite side, gravity helps the return. With both rates
                    // at 3 and dt 0.1, -0.5 becomes -0.2 and then 0.1.
                    if (m_Value < 0.f)
                        m_Value += gravity * dt;
                }
                m_Value = std::min(m_Value, 1.f);
                m_RawValue = 1.f;
            }
            else if (neg)
            {
                if (snap && m_Value > 0.f)
                    m_Value = 0.f;
                else
                {
                    m_Value -= sensitivity * dt;
                    if (m_Value > 0.f)
                        m_Value -= gravity * dt;
                }
                m_Value = std::max(m_Value, -1.f);
                m_RawValue = -1.f;
            }
            else if (gravity != 0.f)
            {
                if (m_Value > 0.f)
                    m_Value = std::max(0.f, m_Value - gravity * dt);
                else if (m_Value < 0.f)
                    m_Value = std::min(0.f, m_Value + gravity * dt);
            }
            break;
        }
        default:
            break;
    }
    if (invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

InputManager::InputManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    AddDefaultAxes();
}

void InputManager::AddDefaultAxes()
{
    m_Axes.push_back(MakeButtonAxis("Horizontal", "right", "left", "d", "a", 3, 3, true));
    m_Axes.push_back(MakeButtonAxis("Vertical", "up", "down", "w", "s", 3, 3, true));
    m_Axes.push_back(MakeButtonAxis("Fire1", "left ctrl", "", "mouse 0", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Fire2", "left alt", "", "mouse 1", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Fire3", "left shift", "", "mouse 2", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Jump", "space", "", "", "", 1000, 1000, false));
    m_Axes.push_back(MakeMotionAxis("Mouse X", InputAxis::kMouseMovement, 0, 0, 0.1f, false));
    m_Axes.push_back(MakeMotionAxis("Mouse Y", InputAxis::kMouseMovement, 1, 0, 0.1f, false));
    m_Axes.push_back(MakeMotionAxis("Mouse ScrollWheel", InputAxis::kMouseMovement, 2, 0, 0.1f, false));
    // Repeats names used above on purpose: the lookup takes the strongest axis of a name, so stick
    // and keys work side by side.
    m_Axes.push_back(MakeMotionAxis("Horizontal", InputAxis::kJoystickAxis, 0, 0.19f, 1, false));
    // Inverted, so a stick reading of -1 yields +1.
    m_Axes.push_back(MakeMotionAxis("Vertical", InputAxis::kJoystickAxis, 1, 0.19f, 1, true));
    m_Axes.push_back(MakeButtonAxis("Fire1", "joystick button 0", "", "", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Fire2", "joystick button 1", "", "", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Fire3", "joystick button 2", "", "", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Jump", "joystick button 3", "", "", "", 1000, 1000, false));
    AddSubmitCancelAxes();
}

// Kept apart from the other defaults because Transfer also appends these to old data.
void InputManager::AddSubmitCancelAxes()
{
    m_Axes.push_back(MakeButtonAxis("Submit", "return", "", "joystick button 0", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Submit", "enter", "", "space", "", 1000, 1000, false));
    m_Axes.push_back(MakeButtonAxis("Cancel", "escape", "", "joystick button 1", "", 1000, 1000, false));
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    m_Axes.clear();
    m_CompositionString = core::string();
    AddDefaultAxes();
}

// Clears live input as well as axis values, so keys held at this point count as released.
void InputManager::CheckConsistency()
{
    ResetInputState();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    // Version 1 data has no Submit or Cancel axes. They are added after the read so that they
    // follow the stored axes.
    if constexpr (TransferFunction::IsReading())
        if (transfer.IsOldVersion(1))
            AddSubmitCancelAxes();
}

VR_DEFINE_OBJECT_TRANSFERS(InputManager)

void InputManager::SetKeyState(int code, bool pressed)
{
    if (code < 0 || code >= kKeyCodeCount)
        return;
    if (pressed)
    {
        // Only a change from released to held counts as a press, so repeated press reports do not
        // set the down flag again. Releases mirror this: a key that was not held gives no up flag.
        if (!m_KeysHeld.test(size_t(code)))
            m_KeysDown.set(size_t(code));
        m_KeysHeld.set(size_t(code));
    }
    else
    {
        if (m_KeysHeld.test(size_t(code)))
            m_KeysUp.set(size_t(code));
        m_KeysHeld.reset(size_t(code));
    }
}

bool InputManager::IsPressed(int code) const
{
    return GetKey(code);
}

bool InputManager::GetKey(int code) const
{
    // The down flag is tested too, so a key pressed and released within one frame still counts as
    // pressed until ClearFrameState, and UpdateAxes does not miss the tap.
    return code >= 0 && code < kKeyCodeCount && (m_KeysHeld.test(size_t(code)) || m_KeysDown.test(size_t(code)));
}

bool InputManager::GetKeyDown(int code) const
{
    return code >= 0 && code < kKeyCodeCount && m_KeysDown.test(size_t(code));
}

bool InputManager::GetKeyUp(int code) const
{
    return code >= 0 && code < kKeyCodeCount && m_KeysUp.test(size_t(code));
}

void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    if (row >= 0 && row < kJoystickRowCount && axis >= 0 && axis < kJoystickAxisCount)
        m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row >= 0 && row < kJoystickRowCount && axis >= 0 && axis < kJoystickAxisCount)
        return m_JoystickAxes[row][axis];
    return 0.f;
}

// Returns, with its sign, the value furthest from zero among axes of this name; values of 0.4 and
// -0.9 give -0.9. Ties keep the earlier axis, and an unknown name gives 0.
template<class Pick>
float InputManager::PickLargest(const core::string& name, Pick pick) const
{
    const uint32_t hash = Fnv1a(name);
    float best = 0.f;
    for (const InputAxis& a : m_Axes)
    {
        // The hash rejects most axes cheaply; the string comparison then rules out collisions.
        if (a.GetNameHash() != hash || !(a.GetName() == name))
            continue;
        const float v = pick(a);
        if (std::fabs(v) > std::fabs(best))
            best = v;
    }
    return best;
}

float InputManager::GetAxis(const core::string& name) const
{
    return PickLargest(name, [](const InputAxis& a) { return a.m_Value; });
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    // Only key axes have a separate raw result of -1, 0 or 1. Mouse and joystick axes return the
    // processed value, with sensitivity and any dead zone applied.
    return PickLargest(name, [](const InputAxis& a) { return a.type == InputAxis::kKeyOrButton ? a.m_RawValue : a.m_Value; });
}

// True if any of the four bindings, negative ones included, went down this frame. Motion axes
// sharing the name are skipped.
bool InputManager::GetButtonDown(const core::string& name) const
{
    const uint32_t hash = Fnv1a(name);
    for (const InputAxis& a : m_Axes)
        if (a.type == InputAxis::kKeyOrButton && a.GetNameHash() == hash && a.GetName() == name)
            for (int code : { a.positiveButton, a.negativeButton, a.altPositiveButton, a.altNegativeButton })
                if (GetKeyDown(code))
                    return true;
    return false;
}

// Call once per frame: key axes integrate over deltaTime, so a second call would move them twice.
void InputManager::UpdateAxes(float deltaTime)
{
    for (int a = 0; a < kJoystickAxisCount; ++a)
    {
        // Row 0 stands for any joystick and is rebuilt here from the other rows, replacing
        // whatever was written to it. It must be ready before the axes update, since those with
        // joyNum 0 read it. Readings of 0.3 and -0.8 give -0.8.
        float& all = m_JoystickAxes[0][a];
        all = 0.f;
        for (int r = 1; r < kJoystickRowCount; ++r)
            if (std::fabs(m_JoystickAxes[r][a]) > std::fabs(all))
                all = m_JoystickAxes[r][a];
    }
    for (InputAxis& a : m_Axes)
        a.Update(*this, deltaTime);
}

void InputManager::UpdateAxes()
{
    TimeManagerImpl* time = GetTimeManagerPtr();
    // Without a time manager the step is 0: key axes do not ramp, though snapping, raw values and
    // motion axes still update.
    UpdateAxes(time ? time->GetDeltaTime() : 0.f);
}

// Run after this frame's axis update and queries, or quick taps and mouse movement are lost. Held
// keys and stick positions persist because they describe state, not events.
void InputManager::ClearFrameState()
{
    m_KeysDown.reset();
    m_KeysUp.reset();
    m_MouseDelta[0] = m_MouseDelta[1] = 0.f;
    m_MouseScrollDelta[0] = m_MouseScrollDelta[1] = 0.f;
}

// Held keys are dropped without setting up flags. A key still physically down counts as a new
// press if it is reported again, and its later release sets no up flag.
void InputManager::ResetInputState()
{
    for (InputAxis& a : m_Axes)
        a.m_Value = a.m_RawValue = 0.f;
    m_KeysHeld.reset();
    m_KeysDown.reset();
    m_KeysUp.reset();
    for (auto& row : m_JoystickAxes)
        for (float& v : row)
            v = 0.f;
    m_MouseDelta[0] = m_MouseDelta[1] = 0.f;
    m_MouseScrollDelta[0] = m_MouseScrollDelta[1] = 0.f;
}

InputManager* GetInputManagerPtr()
{
    // Null while the table holds the object model's stand-in class.
    return dynamic_cast<InputManager*>(GetManagerFromTable(kInputManagerIndex));
}

// For callers that know the manager exists; elsewhere use GetInputManagerPtr and test for null.
InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}

ModuleClassRegistrar gInputManagerClass([] { RegisterNativeClass<InputManager, GlobalGameManager>("InputManager", "", 13, false); });
