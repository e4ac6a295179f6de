// The frame clock, the fixed-step clock, the time scale and the frame counter
// for scripts, read from the active record of the time manager. Before the
// managers exist every value reads 0.
#include "EngineBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"

namespace
{
// The result points into the time manager itself, so it is fetched afresh in each call and not
// kept.
const TimeClock* ActiveClock()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? &time->m_ActiveClock : nullptr;
}
} // namespace

namespace EngineBinding
{
float Time_get_time()
{
    const TimeClock* c = ActiveClock();
    // The conversion to float limits the precision of long sessions: from 16384 seconds on, about
    // four and a half hours, neighbouring values lie 1/512 second apart. Frame lengths should
    // therefore come from the delta and not from subtracting two times.
    return c ? float(c->m_ClockTime) : 0.0f;
}

float Time_get_deltaTime()
{
    const TimeClock* c = ActiveClock();
    return c ? c->m_DeltaTime : 0.0f;
}

float Time_get_unscaledTime()
{
    const TimeClock* c = ActiveClock();
    return c ? float(c->m_UnscaledTime) : 0.0f;
}

float Time_get_unscaledDeltaTime()
{
    const TimeClock* c = ActiveClock();
    return c ? c->m_UnscaledDeltaTime : 0.0f;
}

float Time_get_smoothDeltaTime()
{
    const TimeClock* c = ActiveClock();
    return c ? c->m_SmoothDeltaTime : 0.0f;
}

float Time_get_fixedTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Reads the fixed clock directly, so the answer does not depend on which clock is currently
    // active.
    return time ? float(time->m_FixedClock.m_ClockTime) : 0.0f;
}

float Time_get_fixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFixedDeltaTime() : 0.0f;
}

float Time_get_timeScale()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetTimeScale() : 0.0f;
}

void Time_set_timeScale(float scale)
{
    // A scale set before the manager exists is dropped and not remembered for later.
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetTimeScale(scale);
}

int32_t Time_get_frameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

float Time_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? float(time->GetRealtimeSinceStartup()) : 0.0f;
}

bool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Missing build settings count as a release build.
    return settings != nullptr && settings->isDebugBuild;
}
} // namespace EngineBinding
