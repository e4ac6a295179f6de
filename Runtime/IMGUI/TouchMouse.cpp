/*
 * Makes touches act as a mouse: the number of active touches decides which buttons are down, and
 * the average touch position becomes the pointer. Each frame writes keys, position and movement to
 * the input manager first, then builds the GUI events from those values. A move or drag is queued
 * ahead of button changes, and the previous frame's count, average and button states decide what
 * counts as a change.
 */
#include "Runtime/IMGUI/TouchMouse.h"

#include <algorithm>
#include <cfloat>
#include "Runtime/Input/InputManager.h"

void TouchMouse::Simulate(int display, const TouchFrame& frame)
{
    const int n = std::max(frame.activeCount, 0);
    bool pressed[3];
    for (int i = 0; i < 3; ++i)
    {
        pressed[i] = i < n;
        // Only keys that are down or were down last frame are written. Going from two touches to
        // one sets key 0 down, releases key 1 and leaves key 2 alone.
        if (i < n)
            m_Input.SetKeyState(kFirstMouseButtonKey + i, true);
        else if (i < m_PreviousActive)
            m_Input.SetKeyState(kFirstMouseButtonKey + i, false);
    }
    m_PreviousActive = n;

    const size_t m = frame.touches.size();
    if (m > 0)
    {
        float sum[2] = {};
        for (const TouchSample& t : frame.touches)
        {
            if (!t.readable || t.kind == 1)
                continue;
            sum[0] += t.position[0];
            sum[1] += t.position[1];
        }
        // The divisor counts every touch of the list, skipped ones too.
        const float average[2] = {sum[0] / float(m), sum[1] / float(m)};
        m_Input.SetMousePosition(average[0], average[1]);
        m_Input.SetMouseDelta(average[0] - m_PreviousAverage[0], average[1] - m_PreviousAverage[1]);
        m_Input.SetMouseScrollDelta(0.f, 0.f);
        m_PreviousAverage[0] = average[0];
        m_PreviousAverage[1] = average[1];
    }

    const float* d = m_Input.GetMouseDelta();
    const float* s = m_Input.GetMouseScrollDelta();
    const double moved = double(d[0]) * d[0] + double(d[1]) * d[1] + double(s[0]) * s[0] + double(s[1]) * s[1];
    // The sum is a squared length, so the threshold is a movement of 0.001: a delta of (0.002, 0)
    // gives 0.000004 and passes.
    if (moved > 0.000001)
    {
        InputEvent e = MakeMouseEvent(display, frame);
        e.type = InputEvent::kMouseMove;
        e.button = 0;
        // A drag needs the button down in this frame and the last; the frame of the press itself
        // still sends a move. Button 1 is tested second and wins when both are held.
        if (pressed[0] && m_WasPressed[0])
            e.type = InputEvent::kMouseDrag;
        if (pressed[1] && m_WasPressed[1])
        {
            e.type = InputEvent::kMouseDrag;
            e.button = 1;
        }
        m_Events.Push(e);
    }
    for (int b = 0; b < 2; ++b)
    {
        if (pressed[b] != m_WasPressed[b])
        {
            SendMouseButtonEvent(display, frame, b, pressed[b]);
            // Updated only here, after the drag test above has used the old value.
            m_WasPressed[b] = pressed[b];
        }
    }
}

InputEvent TouchMouse::MakeMouseEvent(int display, const TouchFrame& frame) const
{
    InputEvent e;
    e.Init(display);
    const float* p = m_Input.GetMousePosition();
    e.mousePosition[0] = p[0];
    // The event's y runs from the opposite edge: with a screen height of 600, an input y of 100
    // becomes 500.
    e.mousePosition[1] = frame.screenHeight - p[1];
    const float* d = m_Input.GetMouseDelta();
    e.delta[0] = d[0];
    e.delta[1] = d[1];
    e.pressure = 1.f;
    e.clickCount = 1;
    // Only indices inside the touch list are read, whatever the active count says.
    const size_t n = std::min(size_t(std::max(frame.activeCount, 0)), frame.touches.size());
    // The highest tap count among the readable active touches wins, and it never falls below 1.
    for (size_t i = 0; i < n; ++i)
        if (frame.touches[i].readable)
            e.clickCount = std::max(e.clickCount, frame.touches[i].tapCount);
    return e;
}

void TouchMouse::SendMouseButtonEvent(int display, const TouchFrame& frame, int button, bool pressed)
{
    InputEvent e = MakeMouseEvent(display, frame);
    e.button = button;
    e.type = pressed ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    m_Events.Push(e);
    if (!pressed)
    {
        // Each release is followed by a second mouse-up at FLT_MAX, a position far off any screen,
        // so the pointer does not stay over the control that was touched.
        InputEvent away;
        away.Init(display);
        away.type = InputEvent::kMouseUp;
        away.mousePosition[0] = FLT_MAX;
        away.mousePosition[1] = FLT_MAX;
        m_Events.Push(away);
    }
}
