// Keys, mouse, axes, touches, joystick names and the gyroscope for scripts,
// read from the input manager and the host's published touches; and the input
// services through which the host feeds the input manager.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "EngineBindings.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/InputServices.h"
#include "Runtime/IMGUI/TouchMouse.h"
#include "Runtime/Input/InputManager.h"

namespace
{
// Answers script input queries from the input manager and lets the host feed that manager through
// the service table. The manager is looked up anew on each use, so without one queries give false,
// zero or an empty string and feeds are dropped. Bad codes, indices and key names are raised as a
// script ArgumentException, and the lines after a raise rely on it not returning. Published
// touches go two ways: scripts read them directly, and the simulated mouse turns them into input
// on the manager.
void RaiseInputArgument(const char* message)
{
    ScriptRuntime::ThrowSystemException("ArgumentException", message);
}

// Runs before callers look for the manager, so a bad code raises even when there is none. Code 0
// passes, and callers answer false for it.
int CheckedKeyCode(int32_t code)
{
    if (code < 0 || code >= kKeyCodeCount)
        RaiseInputArgument("Invalid KeyCode enum.");
    return code;
}

int CheckedMouseButton(int32_t button)
{
    // The unsigned cast catches negatives with the same test: -1 becomes 4294967295, which is
    // above 6. Buttons 0 to 6 pass.
    if (uint32_t(button) > 6)
        RaiseInputArgument("Invalid mouse button index.");
    // Mouse buttons are keys in the manager's key table: button 2 is the third key from the first
    // mouse button's code.
    return kFirstMouseButtonKey + button;
}

core::string NameOf(ScriptRuntime::String* name)
{
    // The size goes along with the pointer, so a name holding a NUL character is not cut short
    // there.
    const std::string utf8 = ScriptRuntime::StringToUtf8(name);
    return core::string(utf8.c_str(), utf8.size());
}

// The simulated mouse, rebuilt when the input manager is replaced.
struct MouseFromTouches
{
    // The manager the mouse was built on, kept to notice a replacement.
    InputManagerImpl* input = nullptr;
    std::unique_ptr<TouchMouse> mouse;
    // Kept between calls so that the touch list's storage can be reused.
    TouchFrame frame;
};

MouseFromTouches& Mouse()
{
    static MouseFromTouches m;
    return m;
}

// Runs as the touchesPublished service: copies the published touches into the frame and hands it
// to the simulated mouse.
void SimulateMouse()
{
    InputManagerImpl* input = GetInputManagerPtr();
    MouseFromTouches& m = Mouse();
    if (input == nullptr)
    {
        // Both are cleared, so the next manager gets a new mouse even if it sits at the old one's
        // address.
        m.mouse.reset();
        m.input = nullptr;
        return;
    }
    if (m.input != input || !m.mouse)
    {
        m.mouse = std::make_unique<TouchMouse>(*input, GetGUIEventManager());
        m.input = input;
    }
    TouchFrame& frame = m.frame;
    // Two separate counts: all published touches size the list, while activeCount holds the direct
    // touches alone.
    const uint32_t count = GetPublishedTouchCount();
    frame.activeCount = GetActiveDirectTouchCount();
    frame.screenHeight = float(GetScreenManager().GetHeight());
    // Shrinks as well as grows: two touches after a frame of five leave two samples, none of them
    // stale.
    frame.touches.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const TouchRecord* t = GetPublishedTouch(i);
        TouchSample& s = frame.touches[i];
        s.position[0] = t->screenPosition[0];
        s.position[1] = t->screenPosition[1];
        s.phase = t->phase;
        s.kind = t->kind;
        s.tapCount = t->tapCount;
        s.readable = true;
    }
    // Reached with zero touches too, so the mouse also sees the frame in which the last touch is
    // gone.
    m.mouse->Simulate(0, frame);
}

// Joysticks count from 1 here. Row 0 is refused because it is derived from the others below.
void SetJoystickAxis(int joystick, int axis, float value)
{
    InputManagerImpl* input = GetInputManagerPtr();
    if (input == nullptr || joystick < 1 || joystick >= kJoystickRowCount)
        return;
    input->SetJoystickAxis(joystick, axis, value);
    // Row 0 is any joystick: the value of largest magnitude.
    float largest = 0.f;
    // Reads every row again after the write above, so a stick returning to centre gives way to the
    // others. The sign is kept: -0.8 and 0.5 give -0.8, and on equal magnitudes the lower row
    // wins.
    for (int j = 1; j < kJoystickRowCount; ++j)
    {
        const float v = input->GetJoystickAxis(j, axis);
        if (std::fabs(v) > std::fabs(largest))
            largest = v;
    }
    input->SetJoystickAxis(0, axis, largest);
}

// Codes of 0 or less are ignored, so the 0 that KeyCodeForName gives for a missing name presses
// nothing.
void SetJoystickButton(int code, bool pressed)
{
    if (InputManagerImpl* input = GetInputManagerPtr(); input != nullptr && code > 0)
        input->SetKeyState(code, pressed);
}

int KeyCodeForName(const char* name)
{
    return name ? KeyNameToCode(core::string(name)) : 0;
}
} // namespace

void InstallInputServices(EngineServices& services)
{
    services.touchesPublished = &SimulateMouse;
    services.setJoystickAxis = &SetJoystickAxis;
    services.setJoystickButton = &SetJoystickButton;
    services.keyCodeForName = &KeyCodeForName;
    services.setMousePosition = [](float x, float y) {
        if (InputManagerImpl* input = GetInputManagerPtr())
            input->SetMousePosition(x, y);
    };
    services.addMouseScroll = [](float dx, float dy) {
        if (InputManagerImpl* input = GetInputManagerPtr())
        {
            // Adds to the delta already there, so several scroll events pile up: 1 and then 2 give
            // 3.
            const float* d = input->GetMouseScrollDelta();
            input->SetMouseScrollDelta(d[0] + dx, d[1] + dy);
        }
    };
    // The two quit requests of VororEngine.Application::Quit.
    services.quitRequested = [](int which) {
        // 0 asks for the stop flag, any other number for the exit flag.
        const InputManager* input = GetInputManagerPtr();
        return input != nullptr && (which == 0 ? input->m_StopRequested : input->m_ExitRequested);
    };
    services.clearQuitRequests = [] {
        if (InputManager* input = GetInputManagerPtr())
            input->m_StopRequested = input->m_ExitRequested = false;
    };
}

namespace EngineBinding
{
int32_t Input_mainGyroIndex_Internal() { return 0; }

// A key counts as held if the manager reports it either held or newly pressed, so a press is seen
// even where GetKey alone would miss it.
bool Input_GetKeyInt(int32_t code)
{
    const int k = CheckedKeyCode(code);
    const InputManagerImpl* input = GetInputManagerPtr();
    return k != 0 && input && (input->GetKey(k) || input->GetKeyDown(k));
}

bool Input_GetKeyString(ScriptRuntime::String* name)
{
    const core::string text = NameOf(name);
    const int k = KeyNameToCode(text);
    // 0 means the name matched no key. Unlike code 0 in the integer form, this raises.
    if (k == 0)
    {
        const std::string message = "Input Key named: " + std::string(text.c_str()) + " is unknown";
        RaiseInputArgument(message.c_str());
    }
    const InputManagerImpl* input = GetInputManagerPtr();
    return input && (input->GetKey(k) || input->GetKeyDown(k));
}

bool Input_GetKeyUpInt(int32_t code)
{
    const int k = CheckedKeyCode(code);
    const InputManagerImpl* input = GetInputManagerPtr();
    return k != 0 && input && input->GetKeyUp(k);
}

bool Input_GetKeyDownInt(int32_t code)
{
    const int k = CheckedKeyCode(code);
    const InputManagerImpl* input = GetInputManagerPtr();
    return k != 0 && input && input->GetKeyDown(k);
}

float Input_GetAxis(ScriptRuntime::String* name)
{
    const InputManagerImpl* input = GetInputManagerPtr();
    // The name is converted only when there is a manager to ask.
    return input ? input->GetAxis(NameOf(name)) : 0.f;
}

float Input_GetAxisRaw(ScriptRuntime::String* name)
{
    const InputManagerImpl* input = GetInputManagerPtr();
    return input ? input->GetAxisRaw(NameOf(name)) : 0.f;
}

bool Input_GetButtonDown(ScriptRuntime::String* name)
{
    const InputManagerImpl* input = GetInputManagerPtr();
    return input && input->GetButtonDown(NameOf(name));
}

ScriptRuntime::Array* Input_GetJoystickNames()
{
    const int count = HostJoystickCount();
    ScriptRuntime::Array* names = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), count);
    for (int i = 0; i < count; ++i)
    {
        // Zeroed anew for each joystick, so a name the host leaves unwritten comes out empty, not
        // as the previous joystick's.
        char name[128] = {};
        HostJoystickNames(i, name, sizeof name);
        ScriptRuntime::ArraySetRef(names, i, reinterpret_cast<ScriptRuntime::Object*>(ScriptRuntime::NewString(name)));
    }
    return names;
}

bool Input_GetMouseButton(int32_t button)
{
    const int k = CheckedMouseButton(button);
    const InputManagerImpl* input = GetInputManagerPtr();
    return input && (input->GetKey(k) || input->GetKeyDown(k));
}

bool Input_GetMouseButtonDown(int32_t button)
{
    const int k = CheckedMouseButton(button);
    const InputManagerImpl* input = GetInputManagerPtr();
    return input && input->GetKeyDown(k);
}

bool Input_GetMouseButtonUp(int32_t button)
{
    const int k = CheckedMouseButton(button);
    const InputManagerImpl* input = GetInputManagerPtr();
    return input && input->GetKeyUp(k);
}

void Input_INTERNAL_get_mousePosition(Vector3f* out)
{
    const InputManagerImpl* input = GetInputManagerPtr();
    const float* p = input ? input->GetMousePosition() : nullptr;
    *out = Vector3f(p ? p[0] : 0.f, p ? p[1] : 0.f, 0.f);
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* out)
{
    const InputManagerImpl* input = GetInputManagerPtr();
    const float* d = input ? input->GetMouseScrollDelta() : nullptr;
    out->x = d ? d[0] : 0.f;
    out->y = d ? d[1] : 0.f;
}

bool Input_get_mousePresent() { return InputGetMousePresent(); }

void Input_INTERNAL_CALL_GetTouch(int32_t index, void* out)
{
    // The sign is tested first, then the index is compared unsigned with the published count: with
    // two touches, 0 and 1 pass.
    if (index < 0 || uint32_t(index) >= GetPublishedTouchCount())
        RaiseInputArgument("Index out of bounds.");
    TouchRecord record;
    if (!InputGetTouch(uint32_t(index), &record))
        Binding::RaiseVororException("Internal error.");
    // Copied last, so a raise leaves the caller's memory untouched. The caller must provide room
    // for a whole TouchRecord in the same layout.
    std::memcpy(out, &record, sizeof record);
}

int32_t Input_get_touchCount() { return int32_t(GetPublishedTouchCount()); }
bool Input_get_touchPressureSupported() { return InputGetTouchPressureSupported(); }
bool Input_get_touchSupported() { return true; }

int32_t Input_get_imeCompositionMode()
{
    const InputManagerImpl* input = GetInputManagerPtr();
    return input ? input->m_IMECompositionMode : 0;
}

void Input_set_imeCompositionMode(int32_t mode)
{
    if (InputManagerImpl* input = GetInputManagerPtr())
        input->m_IMECompositionMode = mode;
}

ScriptRuntime::String* Input_get_compositionString()
{
    const InputManagerImpl* input = GetInputManagerPtr();
    return input ? ScriptRuntime::NewStringWithLength(input->m_CompositionString.c_str(), input->m_CompositionString.size())
                 : ScriptRuntime::NewString("");
}

void Input_INTERNAL_get_compositionCursorPos(Vector2f* out)
{
    const InputManagerImpl* input = GetInputManagerPtr();
    out->x = input ? input->m_CompositionCursorPos[0] : 0.f;
    out->y = input ? input->m_CompositionCursorPos[1] : 0.f;
}

void Input_INTERNAL_set_compositionCursorPos(Vector2f* value)
{
    if (InputManagerImpl* input = GetInputManagerPtr())
    {
        // With no manager the position is dropped, and the getter goes on giving 0, 0.
        input->m_CompositionCursorPos[0] = value->x;
        input->m_CompositionCursorPos[1] = value->y;
    }
}

// The gyroscope index is ignored, in keeping with the main index being fixed at 0.
void Gyroscope_INTERNAL_CALL_attitude_Internal(int32_t, Quaternionf* out)
{
    float q[4];
    GyroscopeAttitude(q);
    *out = Quaternionf(q[0], q[1], q[2], q[3]);
}
} // namespace EngineBinding
