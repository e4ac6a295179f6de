#pragma once

#include <cstdint>
#include <map>

union SDL_Event;

// Input devices over SDL: fingers and the mouse become touches (the finger's
// id is its identity; the mouse's left button is one more touch), game
// controllers feed the host's controller table, and the device's own motion
// sensors feed the accelerometer queue and the gyroscope reading. SDL does not
// count taps, so the host does: a touch that begins soon after and near the
// end of the previous one continues its count.
class SdlInput
{
public:
    // Opens the controllers and sensors present; without the subsystems
    // (no devices) events still work when injected.
    void openDevices();
    void closeDevices();
    // A device sensor (SDL_SensorType) now reporting under the instance.
    void addSensor(int32_t instance, int type);
    // The engine view's size in points.
    void setViewSize(float width, float height);
    // True when the event was an input event.
    bool handleEvent(const SDL_Event& event);
    // Every live touch ends as cancelled (the window lost focus).
    void cancelTouches();

    static constexpr double kTapInterval = 0.5; // seconds between the end of one tap and the next
    static constexpr float kTapDistance = 30.f; // points between two taps

private:
    struct LiveTouch
    {
        int tapCount = 1;
    };
    // `pressure` 0..1 as the window system reports it (1 for the mouse and for
    // devices without pressure); the first value between 0 and 1 tells the
    // engine that touches carry pressure.
    void touchEvent(uint64_t identity, int phase, float x, float y, float dx, float dy, double time, int kind = 0,
                    float pressure = 1.f);
    void controllerEvent(const SDL_Event& event);
    void sensorEvent(const SDL_Event& event);

    std::map<uint64_t, LiveTouch> m_Live;
    float m_ViewWidth = 0, m_ViewHeight = 0;
    double m_LastTapEnd = -1.0;
    float m_LastTapPosition[2] = {};
    int m_LastTapCount = 0;
    bool m_MouseDown = false;
    std::map<int32_t, int> m_SensorTypes;     // device sensors by instance
    std::map<int32_t, void*> m_OpenControllers; // controllers by instance
    std::map<int32_t, void*> m_OpenSensors;
    float m_Rotation[3] = {};
    bool m_HasGyro = false;
};
