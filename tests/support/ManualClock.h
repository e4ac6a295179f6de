#pragma once
// The time manager's platform clock, moved by hand: frames and delayed calls
// in tests follow it instead of the wall clock. Header only; users link the
// time manager (Runtime_Input).
#include "Runtime/Input/TimeManager.h"

struct ManualClock
{
    static double& Now()
    {
        static double now = 1000.0;
        return now;
    }
    static double Read() { return Now(); }
    ManualClock() { TimeManager::SetClockFunction(&Read); }
    ~ManualClock() { TimeManager::SetClockFunction(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Advance(double seconds) { Now() += seconds; }
};
