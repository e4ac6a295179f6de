/*
 * Turns SDL's finger, mouse, controller and sensor events into the host's touches, controller
 * state and motion readings. Events enter through handleEvent, which hands controllers and sensors
 * to their own handlers and brings fingers and the left mouse button together in touchEvent. The
 * touches still down are kept in m_Live, which decides whether a move or an end is passed on and
 * which touches are reported as present. setViewSize has to run before finger events, since their
 * positions are scaled by the view size. openDevices needs SDL's sensor subsystem started, and
 * closeDevices has to run before the subsystems are shut down, as the handles belong to them.
 */
#include "Classes/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/HostFlags.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/ScreenManager.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"

namespace
{
// Reserved for the mouse, which has no finger id of its own; FingerIdentity never returns this
// value.
constexpr uint64_t kMouseIdentity = ~uint64_t(0);

uint64_t FingerIdentity(SDL_TouchID device, SDL_FingerID finger)
{
    // Fingers of different touch devices may share ids.
    uint64_t h = uint64_t(device) * 0x9E3779B97F4A7C15ull;
    // Mixing in the shifted device part makes the result depend on both ids, so finger 0 of two
    // devices gets two different identities, barring a hash collision. m_Live is keyed by this
    // value.
    h ^= uint64_t(finger) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    // A hash that lands on the mouse's identity is moved down by one, or a finger and the mouse
    // would share one entry in m_Live.
    return h == kMouseIdentity ? h - 1 : h;
}

// Touch pads report fingers that never touch the picture. SDL is asked only
// about devices it lists: it resets its touch state for unknown ones.
bool IsIndirectTouchDevice(SDL_TouchID id)
{
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
    {
        if (SDL_GetTouchDevice(i) != id)
            continue;
        const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(id);
        return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
    }
    // A device SDL does not list counts as a direct one, so its fingers are reported as touches on
    // the picture.
    return false;
}

void FeedBackKey(bool pressed)
{
    // The same code the keyboard's Escape gives, so scripts see one key whichever device it came
    // from.
    constexpr int kEscapeKeyCode = 27;
    if (const auto& set = EngineGetServices().setJoystickButton)
        set(kEscapeKeyCode, pressed);
}

float StickValue(Sint16 v)
{
    // The negative side of the range is one step longer: -32768 / 32767 is just below -1, and the
    // clamp brings it back to -1.
    return std::clamp(float(v) / 32767.f, -1.f, 1.f);
}

// Gives the index into the controller's button arrays, or -1 for a button without a place there.
// Callers must test for -1 before indexing.
int PadButton(int sdlButton)
{
    switch (sdlButton)
    {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kPadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kPadLeft;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kPadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kPadRightShoulder;
    case SDL_CONTROLLER_BUTTON_Y: return kPadY;
    case SDL_CONTROLLER_BUTTON_B: return kPadB;
    case SDL_CONTROLLER_BUTTON_A: return kPadA;
    case SDL_CONTROLLER_BUTTON_X: return kPadX;
    default: return -1;
    }
}
} // namespace

void SdlInput::openDevices()
{
    // Starting the sensors is allowed to fail; this then opens nothing, and input goes on without
    // them.
    if (SDL_WasInit(SDL_INIT_SENSOR))
    {
        for (int i = 0; i < SDL_NumSensors(); ++i)
        {
            const SDL_SensorType type = SDL_SensorGetDeviceType(i);
            // The accelerometer runs only when the player asks for samples.
            const bool wanted = type == SDL_SENSOR_GYRO || (type == SDL_SENSOR_ACCEL && EngineAccelerometerFrequency() >= 1);
            if (!wanted)
                continue;
            if (SDL_Sensor* sensor = SDL_SensorOpen(i))
            {
                // Sensor events carry the instance id, not the device index of this loop, so both
                // maps are keyed by the instance.
                const int32_t instance = SDL_SensorGetInstanceID(sensor);
                m_OpenSensors[instance] = sensor;
                addSensor(instance, type);
            }
        }
    }
    // Controllers already plugged in arrive as device-added events.
}

void SdlInput::closeDevices()
{
    // The handles are closed before their maps are cleared, since the maps hold the only record of
    // them. With m_SensorTypes empty, a sensor event still in the queue is dropped, and the motion
    // reading goes back to its default instead of keeping the last rotation.
    for (auto& entry : m_OpenControllers)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(entry.second));
    for (auto& entry : m_OpenSensors)
        SDL_SensorClose(static_cast<SDL_Sensor*>(entry.second));
    m_OpenControllers.clear();
    m_OpenSensors.clear();
    m_SensorTypes.clear();
    HostSetGyroAvailable(false);
    GetHostFlags().gyroFeature = false;
    HostSetMotionReading(MotionReading());
}

// Registers a sensor's type without needing an open handle. sensorEvent accepts only instances
// registered here.
void SdlInput::addSensor(int32_t instance, int type)
{
    m_SensorTypes[instance] = type;
    if (type == SDL_SENSOR_GYRO)
    {
        HostSetGyroAvailable(true);
        GetHostFlags().gyroFeature = true;
    }
}

void SdlInput::setViewSize(float width, float height)
{
    // The size is in window units, as mouse positions are, not in pixels. Fingers come as
    // fractions: 0.5 across a view 800 wide becomes 400, the same place a mouse at 400 reports.
    m_ViewWidth = width;
    m_ViewHeight = height;
    SetTouchViewSize(0, width, height);
}

void SdlInput::touchEvent(uint64_t identity, int phase, float x, float y, float dx, float dy, double time, int kind,
                          float pressure)
{
    HostTouch t;
    // Only a value strictly between 0 and 1 shows that the device measures force; a plain 0 or 1
    // may come from one that merely tells up from down.
    if (pressure > 0.f && pressure < 1.f) SetTouchForceAvailable(true);
    t.force = pressure;
    t.maximumForce = 1.f;
    t.identity = identity;
    t.kind = kind;
    t.phase = phase;
    t.location[0] = x;
    t.location[1] = y;
    t.previousLocation[0] = x - dx;
    t.previousLocation[1] = y - dy;
    t.timestamp = time;
    if (phase == kTouchBegan)
    {
        // A touch continues a run of taps when it begins soon enough after the last end and close
        // enough to where that was. After a tap counted 1, such a touch counts 2; one too late or
        // too far away starts again at 1. A negative m_LastTapEnd means there is no earlier tap to
        // continue.
        const bool continues = m_LastTapEnd >= 0 && time - m_LastTapEnd <= kTapInterval &&
                               std::hypot(x - m_LastTapPosition[0], y - m_LastTapPosition[1]) <= kTapDistance;
        m_Live[identity].tapCount = continues ? m_LastTapCount + 1 : 1;
    }
    auto live = m_Live.find(identity);
    if (live == m_Live.end())
        return; // an end or a move of a touch that never began here
    // The count is fixed when the touch begins, so its moves and its end report the same number.
    t.tapCount = live->second.tapCount;

    // The event's full set holds the ending touch too.
    std::vector<uint64_t> all;
    all.reserve(m_Live.size());
    for (const auto& entry : m_Live)
        all.push_back(entry.first);
    UpdateTouchSlots(&t, 1, all.data(), int(all.size()));
    if (phase == kTouchEnded || phase == kTouchCancelled)
    {
        // The end is remembered for the next touch's tap count, and the entry goes only after the
        // update above, which still had to list it. The count is read before the erase, which
        // makes the iterator invalid.
        m_LastTapEnd = time;
        m_LastTapPosition[0] = x;
        m_LastTapPosition[1] = y;
        m_LastTapCount = live->second.tapCount;
        m_Live.erase(live);
    }
}

void SdlInput::cancelTouches()
{
    // With the entries gone, later moves and ends of fingers still held down are ignored until
    // they touch again. Clearing m_MouseDown does the same for the button's release, and the empty
    // update reports that nothing is down.
    m_Live.clear();
    m_MouseDown = false;
    UpdateTouchSlots(nullptr, 0, nullptr, 0);
}

void SdlInput::controllerEvent(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
    {
        // `which` is the device index here; injected devices cannot be opened
        // and are known by it.
        int32_t instance = e.cdevice.which;
        std::string vendor = "unknown";
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_IsGameController(e.cdevice.which))
        {
            if (SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which))
            {
                // Later events name the controller by its instance id, so that replaces the device
                // index as the key once the controller is open.
                instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
                m_OpenControllers[instance] = gc;
                if (const char* name = SDL_GameControllerName(gc))
                    vendor = name;
            }
        }
        HostController* c = HostControllerConnected(instance);
        c->vendorName = vendor;
        c->attached = true;
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
    {
        // Here `which` is the instance id. A controller that was never opened has no handle to
        // close, but the host is still told that it has gone.
        auto open = m_OpenControllers.find(e.cdevice.which);
        if (open != m_OpenControllers.end())
        {
            SDL_GameControllerClose(static_cast<SDL_GameController*>(open->second));
            m_OpenControllers.erase(open);
        }
        HostControllerDisconnected(e.cdevice.which);
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
    {
        HostController* c = HostControllerConnected(e.caxis.which);
        const float v = StickValue(e.caxis.value);
        switch (e.caxis.axis)
        {
        case SDL_CONTROLLER_AXIS_LEFTX: c->sticks[0] = v; break;
        case SDL_CONTROLLER_AXIS_LEFTY: c->sticks[1] = v; break;
        case SDL_CONTROLLER_AXIS_RIGHTX: c->sticks[2] = v; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: c->sticks[3] = v; break;
        // A trigger rests at 0 and is pulled towards 1, so negative values are cut to 0.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: c->triggers[0] = std::max(v, 0.f); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: c->triggers[1] = std::max(v, 0.f); break;
        default: break;
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        HostController* c = HostControllerConnected(e.cbutton.which);
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START)
        {
            // The pause notice is sent on the press alone, while pauseHeld follows both press and
            // release.
            if (down)
                HostControllerPaused(e.cbutton.which);
            c->pauseHeld = down;
        }
        else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
            // The controller's back button is the system's back key, as on
            // handheld systems: it goes back in the menus and pauses play.
            FeedBackKey(down);
        else if (const int b = PadButton(e.cbutton.button); b >= 0)
        {
            c->buttons[b] = down;
            // A press is latched here and a release does not clear it: a button pressed and
            // released between two reads has `buttons` false again, but the press can still be
            // seen.
            c->pressedSinceRead[b] = c->pressedSinceRead[b] || down;
        }
        break;
    }
    case SDL_CONTROLLERSENSORUPDATE:
    {
        HostController* c = HostControllerConnected(e.csensor.which);
        c->hasMotion = true;
        if (e.csensor.sensor == SDL_SENSOR_ACCEL)
            for (int k = 0; k < 3; ++k)
                c->gravity[k] = e.csensor.data[k] / SDL_STANDARD_GRAVITY;
        else if (e.csensor.sensor == SDL_SENSOR_GYRO)
            std::copy(e.csensor.data, e.csensor.data + 3, c->rotationRate);
        break;
    }
    default:
        break;
    }
}

void SdlInput::sensorEvent(const SDL_Event& e)
{
    auto known = m_SensorTypes.find(e.sensor.which);
    if (known == m_SensorTypes.end())
        return;
    // Both branches give seconds: 2500000 microseconds and 2500 milliseconds each become 2.5. The
    // finer stamp is used when the event has one.
    const double time = e.sensor.timestamp_us ? double(e.sensor.timestamp_us) / 1e6 : double(e.sensor.timestamp) / 1e3;
    if (known->second == SDL_SENSOR_ACCEL)
    {
        // In units of gravity, pointing where the device is pulled.
        float v[3] = {-e.sensor.data[0] / SDL_STANDARD_GRAVITY, -e.sensor.data[1] / SDL_STANDARD_GRAVITY,
            -e.sensor.data[2] / SDL_STANDARD_GRAVITY};
        CompensateVector(GetScreenManager().GetScreenOrientation(), v);
        AddAccelerationEvent(v[0], v[1], v[2], time);
    }
    else if (known->second == SDL_SENSOR_GYRO)
    {
        // Built afresh for each event, so fields not set here keep their defaults. The raw and the
        // plain rotation rate receive the same values.
        MotionReading r;
        r.hasGyro = true;
        std::copy(e.sensor.data, e.sensor.data + 3, r.rawRotationRate);
        std::copy(e.sensor.data, e.sensor.data + 3, r.rotationRate);
        HostSetMotionReading(r);
    }
}

// True means the event was of an input kind, even when it was ignored, as with mouse events SDL
// makes from touches. False leaves it to the caller.
bool SdlInput::handleEvent(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        const int phase = e.type == SDL_FINGERDOWN ? kTouchBegan : e.type == SDL_FINGERUP ? kTouchEnded : kTouchMoved;
        const int kind = IsIndirectTouchDevice(e.tfinger.touchId) ? kTouchIndirect : kTouchDirect;
        touchEvent(FingerIdentity(e.tfinger.touchId, e.tfinger.fingerId), phase, e.tfinger.x * m_ViewWidth, e.tfinger.y * m_ViewHeight,
            e.tfinger.dx * m_ViewWidth, e.tfinger.dy * m_ViewHeight, double(e.tfinger.timestamp) / 1e3, kind,
            e.tfinger.pressure);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Touches arrive as fingers already.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            return true;
        // Drops a press while the button is already down and a release while it is up, such as the
        // release that follows cancelTouches.
        if ((e.type == SDL_MOUSEBUTTONDOWN) == m_MouseDown)
            return true;
        m_MouseDown = e.type == SDL_MOUSEBUTTONDOWN;
        touchEvent(kMouseIdentity, m_MouseDown ? kTouchBegan : kTouchEnded, float(e.button.x), float(e.button.y), 0, 0,
            double(e.button.timestamp) / 1e3);
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID)
            return true;
        // Motion with the button held is a drag of the mouse's touch; otherwise it only moves the
        // pointer.
        if (m_MouseDown)
            touchEvent(kMouseIdentity, kTouchMoved, float(e.motion.x), float(e.motion.y), float(e.motion.xrel), float(e.motion.yrel),
                double(e.motion.timestamp) / 1e3);
        else
            HostMousePointer(float(e.motion.x), float(e.motion.y));
        return true;
    case SDL_MOUSEWHEEL:
        // SDL reverses the sign for a flipped wheel, so it is turned back: a preciseY of 1 marked
        // as flipped is passed on as -1.
        if (e.wheel.which != SDL_TOUCH_MOUSEID)
            HostMouseWheel(e.wheel.preciseX, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY);
        return true;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERSENSORUPDATE:
        controllerEvent(e);
        return true;
    case SDL_SENSORUPDATE:
        sensorEvent(e);
        return true;
    default:
        return false;
    }
}
