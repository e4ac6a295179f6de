#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Motion sensors and game controllers. The window-system layer reports what
// the devices say (SdlInput); once per frame the readings are turned to follow
// the screen orientation and handed to the engine: sensor values into the
// sensor store, controller axes and buttons into the engine's joystick calls.

// Sensor values turned to the screen orientation: of a vector only x and y change.
void CompensateVector(int orientation, float v[3]);
// The attitude quaternion (x, y, z, w) times the orientation's rotation.
void CompensateAttitude(int orientation, float q[4]);

// What the device's motion sensors last reported, unturned.
struct MotionReading
{
    bool hasGyro = false;        // rotation rates below are valid
    bool hasDeviceMotion = false; // gravity, user acceleration and attitude are valid
    float rawRotationRate[3] = {};
    float rotationRate[3] = {};
    float userAcceleration[3] = {};
    float gravity[3] = {};
    float attitude[4] = {0, 0, 0, 1};
};
void HostSetMotionReading(const MotionReading& reading);
// Whether a gyroscope is open; the window-system layer reports it.
void HostSetGyroAvailable(bool available);
bool HostIsGyroAvailable();
// No compass reaches the host here: heading is reported absent, as on a device without one.
bool HostHeadingAvailable();

// The engine's sensor store, filled by HostSensorsUpdate each frame.
struct SensorStore
{
    float rawRotationRate[3] = {};
    float rotationRate[3] = {};
    float gravity[3] = {};
    float userAcceleration[3] = {};
    float attitude[4] = {0, 0, 0, 1};
};
const SensorStore& GetSensorStore();
void HostSensorsUpdate();
// The attitude quaternion (x, y, z, w) of the sensor store.
void GyroscopeAttitude(float out[4]);

// Accelerometer samples of the current input frame, at most 120; any thread.
struct AccelerationEvent
{
    float x, y, z, timeDelta;
};
constexpr size_t kMaxAccelerationEvents = 120;
void AddAccelerationEvent(float x, float y, float z, double timestamp);
void ClearAccelerationEvents();
std::vector<AccelerationEvent> GetAccelerationEvents();
void GetLastAcceleration(float out[3]);

// A game controller as the window system reports it. Stick y values are
// positive downwards, as the engine's axes 1 and 3 want them.
enum HostControllerButton
{
    kPadUp,
    kPadRight,
    kPadDown,
    kPadLeft,
    kPadLeftShoulder,
    kPadRightShoulder,
    kPadY,
    kPadB,
    kPadA,
    kPadX,
    kPadButtonCount
};
struct HostController
{
    int32_t instance = -1;
    std::string vendorName;
    bool extended = true; // thumbsticks and triggers
    bool attached = false; // wired rather than wireless
    float sticks[4] = {};  // left x, left y, right x, right y
    float triggers[2] = {}; // 0..1
    bool buttons[kPadButtonCount] = {};
    // Went down since the frame last read the buttons: a tap whose press and
    // release both come within one frame still reads as held for a frame.
    bool pressedSinceRead[kPadButtonCount] = {};
    // A pause button whose release the window system reports too: it reads
    // as held while it is, so that a held pause can be told from a tap.
    bool pauseHeld = false;
    bool hasMotion = false;
    float gravity[3] = {};
    float userAcceleration[3] = {};
    float rotationRate[3] = {};
    float attitude[4] = {0, 0, 0, 1};
};

// Connected controllers, in order of connection. The pointer stays valid
// until the controller disconnects.
HostController* HostControllerConnected(int32_t instance);
void HostControllerDisconnected(int32_t instance);
HostController* HostFindController(int32_t instance);
// A pause press: toggles the controller's pause flag (controllers 0..3).
void HostControllerPaused(int32_t instance);
void HostControllersClear();

int HostJoystickCount();
// "[extended|basic,wired|wireless|unknown] joystick N by VENDOR", cut to fit;
// "unknown" for an index without a controller.
void HostJoystickNames(int index, char* buffer, size_t size);
// Reports every controller's axes and buttons to the engine; button N of
// "joystick button N" is pressed when it is pressed on any controller.
void HostJoysticksUpdate();
// Forgets the key codes looked up for the button names (new engine services).
void HostJoysticksReset();
