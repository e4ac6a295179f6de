#pragma once

#include <vector>
#include "Runtime/IMGUI/GUIEventManager.h"

class InputManager;

// One stored touch as the platform's touch processing hands it over.
struct TouchSample
{
    float position[2] = {};
    int phase = 0;
    int kind = 0; // kind 1 never moves the simulated mouse
    int tapCount = 1;
    bool readable = true;
};

// The frame's touches: the active count and the full touch list.
struct TouchFrame
{
    int activeCount = 0;
    std::vector<TouchSample> touches;
    float screenHeight = 0.f;
};

// Turns each frame's touches into mouse-button keys, a mouse position and
// movement, and GUI events. Holds the state kept between frames.
class TouchMouse
{
public:
    TouchMouse(InputManager& input, GUIEventManager& events) : m_Input(input), m_Events(events) {}

    void Simulate(int display, const TouchFrame& frame);
    InputEvent MakeMouseEvent(int display, const TouchFrame& frame) const;
    void SendMouseButtonEvent(int display, const TouchFrame& frame, int button, bool pressed);

private:
    InputManager& m_Input;
    GUIEventManager& m_Events;
    int m_PreviousActive = 0;
    float m_PreviousAverage[2] = {};
    bool m_WasPressed[2] = {};
};
