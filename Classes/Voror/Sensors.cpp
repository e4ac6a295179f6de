/*
 * Keeps the latest motion reading, the accelerometer queue and the connected controllers in one
 * shared state and passes them on to the engine. HostSensorsUpdate turns the stored reading into
 * the sensor store, so a reading has to be set before it to count for that frame.
 * HostJoysticksUpdate walks the controllers in order of connection, sends axes and buttons through
 * the engine's service callbacks, then settles joysticks that went away and the buttons shared by
 * all. The accelerometer functions lock inputLock; the others take no lock.
 */
#include "Classes/Voror/Sensors.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/TouchInput.h"

namespace
{
constexpr int kAggregatedButtons = 17;
constexpr int kPausedFlags = 4;
constexpr int kJoystickAxes = 28; // sticks, buttons and motion
constexpr int kNamedJoysticks = 11; // joysticks with per-joystick button names
constexpr float kHalfSqrt2 = 0.70710677f;

struct SensorState
{
    MotionReading reading;
    bool gyroAvailable = false;
    SensorStore store;

    // Recursive because AddAccelerationEvent holds it while calling ClearAccelerationEvents, which
    // locks it again; a plain mutex would deadlock there.
    std::recursive_mutex inputLock;
    std::vector<AccelerationEvent> events;
    float lastAcceleration[3] = {};
    // Negative until the first sample. Clearing the queue leaves it alone, so the first delta of a
    // new frame reaches back to the last sample of an earlier one.
    double lastSampleTime = -1.0;
    uint32_t eventsFrame = 0;

    // Held by pointer so that a HostController keeps its address while the vector grows or closes
    // a gap. Position plus one is the engine's joystick number.
    std::vector<std::unique_ptr<HostController>> controllers;
    size_t reportedCount = 0; // joysticks reported in the last update
    bool paused[kPausedFlags] = {};
    bool keyCodesKnown = false;
    int aggregatedCode[kAggregatedButtons] = {};
    bool aggregatedPressed[kAggregatedButtons] = {};
    int buttonCode[kNamedJoysticks][kAggregatedButtons] = {};
};

SensorState& TheSensorState()
{
    static SensorState state;
    return state;
}

void SetEngineAxis(int joystick, int axis, float value)
{
    if (const auto& set = EngineGetServices().setJoystickAxis)
        set(joystick, axis, value);
}

void SetEngineButton(int code, bool pressed)
{
    if (const auto& set = EngineGetServices().setJoystickButton)
        set(code, pressed);
}

int KeyCodeForName(const char* name)
{
    const auto& lookUp = EngineGetServices().keyCodeForName;
    return lookUp ? lookUp(name) : 0;
}

// Fills both code tables once: 17 shared names and 11 times 17 joystick names, 204 lookups.
// Joysticks count from 1 in the names and from 0 in the table, so "joystick 1 button 0" goes to
// buttonCode[0][0].
void LookUpKeyCodes(SensorState& st)
{
    if (st.keyCodesKnown)
        return;
    char name[40];
    for (int n = 0; n < kAggregatedButtons; ++n)
    {
        std::snprintf(name, sizeof name, "joystick button %d", n);
        st.aggregatedCode[n] = KeyCodeForName(name);
        for (int j = 0; j < kNamedJoysticks; ++j)
        {
            std::snprintf(name, sizeof name, "joystick %d button %d", j + 1, n);
            st.buttonCode[j][n] = KeyCodeForName(name);
        }
    }
    st.keyCodesKnown = true;
}

// Sends the joystick's own key and adds the press to the shared flag. The flag gathers by "or", so
// a released button on joystick 2 does not undo a press on joystick 1; HostJoysticksUpdate clears
// the flags first and sends them last. The caller keeps button within 0..16, the size of both
// tables.
void ReportAggregatedButton(SensorState& st, int joystick, int button, bool pressed)
{
    // Joysticks beyond the named ones have no key of their own.
    if (joystick >= 1 && joystick <= kNamedJoysticks)
        SetEngineButton(st.buttonCode[joystick - 1][button], pressed);
    st.aggregatedPressed[button] = st.aggregatedPressed[button] || pressed;
}

void ReportElement(SensorState& st, int index, int number, bool pressed)
{
    ReportAggregatedButton(st, index + 1, number, pressed);
    SetEngineAxis(index + 1, number, pressed ? 1.f : 0.f);
}

int ControllerIndex(const SensorState& st, int32_t instance)
{
    for (size_t i = 0; i < st.controllers.size(); ++i)
        if (st.controllers[i]->instance == instance)
            return int(i);
    return -1;
}
} // namespace

// Turns the vector about z: 2 is a half turn, 3 a quarter turn that takes (1, 0) to (0, 1), 4 the
// quarter turn back, and other values leave it as it is.
void CompensateVector(int orientation, float v[3])
{
    const float x = v[0], y = v[1];
    switch (orientation)
    {
    case 2:
        v[0] = -x;
        v[1] = -y;
        break;
    case 3:
        v[0] = -y;
        v[1] = x;
        break;
    case 4:
        v[0] = y;
        v[1] = -x;
        break;
    default:
        break;
    }
}

// Applies the inverse of the turn CompensateVector makes, so that attitude and turned vectors
// still agree. For orientation 3 the factor (0, 0, 0.707, -0.707) is minus 90 degrees about z,
// where the vector turns by plus 90; a quaternion and its negative are the same rotation.
void CompensateAttitude(int orientation, float a[4])
{
    float q[4];
    switch (orientation)
    {
    case 2: q[0] = 0, q[1] = 0, q[2] = 1, q[3] = 0; break;
    case 3: q[0] = 0, q[1] = 0, q[2] = kHalfSqrt2, q[3] = -kHalfSqrt2; break;
    case 4: q[0] = 0, q[1] = 0, q[2] = -kHalfSqrt2, q[3] = -kHalfSqrt2; break;
    default: return;
    }
    // Hamilton product with the attitude on the left; swapping the factors would turn about the
    // wrong frame. The four parts are computed before the first is stored, as each needs the old
    // values.
    const float x = a[3] * q[0] + a[0] * q[3] + a[1] * q[2] - a[2] * q[1];
    const float y = a[3] * q[1] - a[0] * q[2] + a[1] * q[3] + a[2] * q[0];
    const float z = a[3] * q[2] + a[0] * q[1] - a[1] * q[0] + a[2] * q[3];
    const float w = a[3] * q[3] - a[0] * q[0] - a[1] * q[1] - a[2] * q[2];
    a[0] = x, a[1] = y, a[2] = z, a[3] = w;
}

void HostSetMotionReading(const MotionReading& reading)
{
    TheSensorState().reading = reading;
}

void HostSetGyroAvailable(bool available)
{
    TheSensorState().gyroAvailable = available;
}

bool HostIsGyroAvailable()
{
    return TheSensorState().gyroAvailable;
}

bool HostHeadingAvailable()
{
    return false;
}

const SensorStore& GetSensorStore()
{
    return TheSensorState().store;
}

// Builds a fresh store from defaults, so values whose sensor is missing read as zero, and the
// attitude as identity, instead of keeping those of an earlier frame.
void HostSensorsUpdate()
{
    SensorState& st = TheSensorState();
    const MotionReading& r = st.reading;
    SensorStore s;
    const int orientation = GetScreenManager().GetScreenOrientation();
    // Works on a copy: turning the reading itself would add another turn each frame until a new
    // reading came.
    auto take = [orientation](const float from[3], float to[3]) {
        std::copy(from, from + 3, to);
        CompensateVector(orientation, to);
    };
    if (r.hasGyro)
    {
        take(r.rawRotationRate, s.rawRotationRate);
        take(r.rotationRate, s.rotationRate);
    }
    if (r.hasDeviceMotion)
    {
        take(r.userAcceleration, s.userAcceleration);
        take(r.gravity, s.gravity);
        std::copy(r.attitude, r.attitude + 4, s.attitude);
        CompensateAttitude(orientation, s.attitude);
    }
    st.store = s;
}

void GyroscopeAttitude(float out[4])
{
    std::copy(TheSensorState().store.attitude, TheSensorState().store.attitude + 4, out);
}

// The queue holds one input frame. Past 120 samples the event is dropped, yet the last
// acceleration and time still follow it. If the first two samples come at 1.00 and 1.02 seconds,
// their deltas are 0 and 0.02.
void AddAccelerationEvent(float x, float y, float z, double timestamp)
{
    SensorState& st = TheSensorState();
    std::lock_guard<std::recursive_mutex> lock(st.inputLock);
    const uint32_t frame = GetInputFrame();
    // Must come before the writes below, because clearing zeroes the last acceleration too.
    if (st.eventsFrame != frame)
        ClearAccelerationEvents();
    if (st.events.size() < kMaxAccelerationEvents)
    {
        const float dt = st.lastSampleTime > 0 ? float(timestamp - st.lastSampleTime) : 0.f;
        st.events.push_back({x, y, z, dt});
    }
    st.lastAcceleration[0] = x;
    st.lastAcceleration[1] = y;
    st.lastAcceleration[2] = z;
    st.lastSampleTime = timestamp;
    st.eventsFrame = frame;
}

void ClearAccelerationEvents()
{
    SensorState& st = TheSensorState();
    std::lock_guard<std::recursive_mutex> lock(st.inputLock);
    st.events.clear();
    st.lastAcceleration[0] = st.lastAcceleration[1] = st.lastAcceleration[2] = 0;
}

std::vector<AccelerationEvent> GetAccelerationEvents()
{
    SensorState& st = TheSensorState();
    std::lock_guard<std::recursive_mutex> lock(st.inputLock);
    return st.events;
}

void GetLastAcceleration(float out[3])
{
    SensorState& st = TheSensorState();
    std::lock_guard<std::recursive_mutex> lock(st.inputLock);
    std::copy(st.lastAcceleration, st.lastAcceleration + 3, out);
}

HostController* HostControllerConnected(int32_t instance)
{
    if (HostController* known = HostFindController(instance))
        return known;
    SensorState& st = TheSensorState();
    st.controllers.push_back(std::make_unique<HostController>());
    st.controllers.back()->instance = instance;
    return st.controllers.back().get();
}

// Destroys the controller, so pointers to it end here, and moves later ones down: when joystick 1
// leaves, joystick 2 becomes joystick 1.
void HostControllerDisconnected(int32_t instance)
{
    SensorState& st = TheSensorState();
    const int index = ControllerIndex(st, instance);
    if (index >= 0)
        st.controllers.erase(st.controllers.begin() + index);
}

HostController* HostFindController(int32_t instance)
{
    SensorState& st = TheSensorState();
    const int index = ControllerIndex(st, instance);
    return index >= 0 ? st.controllers[size_t(index)].get() : nullptr;
}

void HostControllerPaused(int32_t instance)
{
    SensorState& st = TheSensorState();
    const int index = ControllerIndex(st, instance);
    if (index >= 0 && index < kPausedFlags)
        st.paused[index] = !st.paused[index];
}

void HostControllersClear()
{
    SensorState& st = TheSensorState();
    st.controllers.clear();
    st.reportedCount = 0;
    std::fill(std::begin(st.paused), std::end(st.paused), false);
}

int HostJoystickCount()
{
    return int(TheSensorState().controllers.size());
}

void HostJoystickNames(int index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const SensorState& st = TheSensorState();
    if (index < 0 || size_t(index) >= st.controllers.size())
    {
        std::snprintf(buffer, size, "unknown");
        return;
    }
    const HostController& c = *st.controllers[size_t(index)];
    std::snprintf(buffer, size, "[%s,%s] joystick %d by %s", c.extended ? "extended" : "basic", c.attached ? "wired" : "wireless",
        index + 1, c.vendorName.c_str());
}

void HostJoysticksUpdate()
{
    SensorState& st = TheSensorState();
    LookUpKeyCodes(st);
    std::fill(std::begin(st.aggregatedPressed), std::end(st.aggregatedPressed), false);
    for (size_t i = 0; i < st.controllers.size(); ++i)
    {
        HostController& c = *st.controllers[i];
        // A button counts as held if it is down now or went down since the last update. A press
        // and release between two updates leave buttons false and pressedSinceRead true: held this
        // frame, released the next.
        bool held[kPadButtonCount];
        for (int b = 0; b < kPadButtonCount; ++b)
        {
            held[b] = c.buttons[b] || c.pressedSinceRead[b];
            c.pressedSinceRead[b] = false;
        }
        const int j = int(i) + 1;
        const int index = int(i);
        if (c.extended)
        {
            for (int a = 0; a < 4; ++a)
                SetEngineAxis(j, a, c.sticks[a]);
        }
        else
        {
            // Without sticks the direction pad stands in for the left one: right alone gives 1,
            // left alone -1, both or neither 0.
            SetEngineAxis(j, 0, float(held[kPadRight]) - float(held[kPadLeft]));
            SetEngineAxis(j, 1, float(held[kPadDown]) - float(held[kPadUp]));
        }
        ReportElement(st, index, 4, held[kPadUp]);
        ReportElement(st, index, 5, held[kPadRight]);
        ReportElement(st, index, 6, held[kPadDown]);
        ReportElement(st, index, 7, held[kPadLeft]);
        ReportElement(st, index, 14, held[kPadA]);
        ReportElement(st, index, 13, held[kPadB]);
        ReportElement(st, index, 12, held[kPadY]);
        ReportElement(st, index, 15, held[kPadX]);
        ReportElement(st, index, 8, held[kPadLeftShoulder]);
        ReportElement(st, index, 9, held[kPadRightShoulder]);
        if (c.extended)
        {
            // Any pull counts as pressed, and the axis reads 0 or 1 rather than how far the
            // trigger is pulled.
            ReportElement(st, index, 10, c.triggers[0] != 0.f);
            ReportElement(st, index, 11, c.triggers[1] != 0.f);
        }
        if (c.hasMotion)
        {
            for (int k = 0; k < 3; ++k)
            {
                SetEngineAxis(j, 15 + k, c.gravity[k]);
                SetEngineAxis(j, 18 + k, c.userAcceleration[k]);
                SetEngineAxis(j, 21 + k, c.rotationRate[k]);
            }
            for (int k = 0; k < 4; ++k)
                SetEngineAxis(j, 24 + k, c.attitude[k]);
        }
        // One pause press reads as button 0 held for one frame.
        const bool paused = (index < kPausedFlags && st.paused[index]) || c.pauseHeld;
        // Not through ReportElement, which would also write axis 0, the horizontal one of the left
        // stick.
        ReportAggregatedButton(st, j, 0, paused);
        if (index < kPausedFlags)
            st.paused[index] = false;
    }
    // Joysticks that went away read as centred and released, not as their
    // last values.
    for (size_t i = st.controllers.size(); i < st.reportedCount; ++i)
    {
        const int j = int(i) + 1;
        for (int a = 0; a < kJoystickAxes; ++a)
            SetEngineAxis(j, a, 0.f);
        for (int b = 0; b < kAggregatedButtons; ++b)
            ReportAggregatedButton(st, j, b, false);
    }
    st.reportedCount = st.controllers.size();
    for (int n = 0; n < kAggregatedButtons; ++n)
        SetEngineButton(st.aggregatedCode[n], st.aggregatedPressed[n]);
}

// The next HostJoysticksUpdate looks the codes up again.
void HostJoysticksReset()
{
    TheSensorState().keyCodesKnown = false;
}
