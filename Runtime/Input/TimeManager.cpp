/*
 * Keeps a frame clock and a fixed-step clock, and copies whichever one is current into the active
 * clock that readers see. Update moves the frame clock once per call from the platform clock;
 * NextFixedStep is then called until it returns false, each true result making the fixed clock
 * active for one step. The origin is shifted after each full update so that clamps, resume steps
 * and scale changes never show up later as a jump. Scene loads and pauses only set flags, which
 * the following updates use up.
 */
#include "Runtime/Input/TimeManager.h"

#include <chrono>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
    double SteadyClock()
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    TimeManager::ClockFunction s_Clock = &SteadyClock;

    // Smallest real step a normal update counts, so a platform clock that has not moved still
    // gives a small step at a non-zero scale.
    const float kMinimumDeltaTime = 0.00001f;
}

void TimeManager::SetClockFunction(ClockFunction clock)
{
    s_Clock = clock ? clock : &SteadyClock;
}

bool TimeManager::ClockIsSteady()
{
    return s_Clock == &SteadyClock;
}

double TimeManager::GetPlatformTime()
{
    return s_Clock();
}

TimeManager::TimeManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedClock.m_DeltaTime = 0.02f;
    // Data that lacks a setting keeps its default, not zero.
    Reset();
    // Must come after Reset, because it divides by the fixed step that Reset sets.
    ResetTime();
}

void TimeManager::Reset()
{
    m_FixedClock.m_DeltaTime = 0.02f;
    m_MaximumAllowedTimestep = 1.0f / 3.0f;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = 0.03f;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FixedClock.m_DeltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumAllowedTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

VR_DEFINE_OBJECT_TRANSFERS(TimeManager)

void TimeManager::CheckConsistency()
{
    // The fixed step is clamped first because both maximums are then compared with it. With a
    // fixed step of 0.5, a maximum timestep of 0.333 is raised to 0.5, so one frame can hold at
    // least one fixed step.
    float& fixed = m_FixedClock.m_DeltaTime;
    // Not-a-number compares false everywhere; it becomes the smallest step.
    if (!(fixed >= 0.0001f))
        fixed = 0.0001f;
    if (fixed > 10.0f)
        fixed = 10.0f;
    if (!(m_MaximumAllowedTimestep >= fixed))
        m_MaximumAllowedTimestep = fixed;
    if (!(m_MaximumParticleTimestep >= fixed))
        m_MaximumParticleTimestep = fixed;
}

void TimeManager::Awake(int)
{
    // Derived from the loaded step, which has to be non-zero here; CheckConsistency keeps it at
    // 0.0001 or more.
    m_FixedClock.m_InvDeltaTime = 1.0f / m_FixedClock.m_DeltaTime;
    m_FixedClock.m_SmoothDeltaTime = m_FixedClock.m_DeltaTime;
}

void TimeManager::ResetTime()
{
    m_FrameClock.m_ClockTime = m_FrameClock.m_LastTime = m_FrameClock.m_UnscaledTime = 0;
    m_FrameClock.m_DeltaTime = m_FrameClock.m_UnscaledDeltaTime = 0.02f;
    m_FrameClock.m_InvDeltaTime = 50.0f;
    m_FrameClock.m_SmoothDeltaTime = m_FrameClock.m_SmoothingWeight = 0;

    m_FixedClock.m_ClockTime = m_FixedClock.m_LastTime = m_FixedClock.m_UnscaledTime = 0;
    m_FixedClock.m_UnscaledDeltaTime = m_FixedClock.m_DeltaTime;
    m_FixedClock.m_InvDeltaTime = 1.0f / m_FixedClock.m_DeltaTime;

    m_ActiveClock = m_FrameClock;
    // The first Update after this only measures real time, the second takes the 0.02 resume step,
    // and the first fixed step runs without moving the fixed clock.
    m_SkipNextUpdate = m_UseResumeStep = m_FirstFixedStepPending = true;
    m_FrameCounter = 0;
    double now = GetPlatformTime();
    m_FrameClockOrigin = m_RealtimeOrigin = now;
    m_SceneLoadTimeOffset = 0;
}

void TimeManager::Update()
{
    ++m_FrameCounter;
    double now = GetPlatformTime();
    double real = now - m_RealtimeOrigin;
    // Real time is tracked before the skip test, so unscaled time goes on even in a frame whose
    // scaled time stands still.
    m_FrameClock.m_UnscaledDeltaTime = float(real - m_FrameClock.m_UnscaledTime);
    m_FrameClock.m_UnscaledTime = real;
    if (m_SkipNextUpdate)
    {
        // The resume flag stays set, so the update after a skipped one ignores the time spent
        // meanwhile.
        m_SkipNextUpdate = false;
        return;
    }
    bool resumeStep = m_UseResumeStep;
    double old = m_FrameClock.m_ClockTime;
    double next;
    if (resumeStep)
        next = old + double(float(0.02 * double(m_TimeScale)));
    else
    {
        // The origin was placed so that the last update's moment maps to the old clock time; what
        // is left is the real time since then. It is limited before scaling: 0.5 s elapsed with a
        // maximum of 0.333 and a scale of 2 advances the clock by about 0.667.
        double elapsed = (now - m_FrameClockOrigin) - old;
        if (elapsed > double(m_MaximumAllowedTimestep))
            next = old + double(float(double(m_MaximumAllowedTimestep) * double(m_TimeScale)));
        else if (elapsed < double(kMinimumDeltaTime))
            next = old + double(float(double(kMinimumDeltaTime) * double(m_TimeScale)));
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            next = now - m_FrameClockOrigin;
        else
            next = old + double(float(elapsed) * m_TimeScale);
    }
    m_FrameClock.m_LastTime = old;
    m_FrameClock.m_ClockTime = next;
    float delta = float(next - old);
    m_FrameClock.m_DeltaTime = delta;
    // At time scale 0 the delta is 0, and the inverse falls back to 1 instead of dividing by it.
    m_FrameClock.m_InvDeltaTime = delta > kMinimumDeltaTime ? 1.0f / delta : 1.0f;

    // The weight climbs 0.2, 0.36, 0.488 towards 1, so the newest delta counts for 1, then 0.56,
    // then 0.41, settling near 0.2. The first frame after a weight of 0 therefore replaces the
    // average completely.
    float w = m_FrameClock.m_SmoothingWeight * 0.8f + 0.2f;
    float k = 0.2f / w;
    m_FrameClock.m_SmoothDeltaTime = delta * k + m_FrameClock.m_SmoothDeltaTime * (1.0f - k);
    m_FrameClock.m_SmoothingWeight = w;

    m_ActiveClock = m_FrameClock;
    // Makes the current moment map to the new clock time, whatever step was chosen above.
    m_FrameClockOrigin = now - next;
    if (resumeStep)
    {
        m_UseResumeStep = false;
        // Restarts the average, so the artificial resume delta has no part in the next frame's
        // smooth delta.
        m_FrameClock.m_SmoothingWeight = 0;
    }
}

bool TimeManager::NextFixedStep()
{
    // With a step of 0.02, a fixed clock at 0 and a frame time of 0.05, the pending first step
    // runs at 0, the next two at 0.02 and 0.04, and the fourth call returns false since 0.06 lies
    // ahead. Callers must go on until false, because that call gives readers the frame clock back.
    double next = m_FixedClock.m_ClockTime + double(m_FixedClock.m_DeltaTime);
    bool due = next <= m_FrameClock.m_ClockTime;
    if (!due && !m_FirstFixedStepPending)
    {
        m_ActiveClock = m_FrameClock;
        m_InFixedStep = false;
        return false;
    }
    m_FixedClock.m_LastTime = m_FixedClock.m_ClockTime;
    if (due && !m_FirstFixedStepPending)
    {
        m_FixedClock.m_ClockTime = next;
        if (m_TimeScale != 0)
        {
            // Turns the scaled distance to the frame time back into real time: at scale 2, a step
            // 0.04 behind the frame lies 0.02 real seconds before it.
            double u = m_FrameClock.m_UnscaledTime + (next - m_FrameClock.m_ClockTime) / double(m_TimeScale);
            m_FixedClock.m_UnscaledDeltaTime = float(u - m_FixedClock.m_UnscaledTime);
            m_FixedClock.m_UnscaledTime = u;
        }
    }
    m_ActiveClock = m_FixedClock;
    m_InFixedStep = true;
    m_FirstFixedStepPending = false;
    return true;
}

bool TimeManager::IsFixedStepDue() const
{
    return m_FixedClock.m_ClockTime + double(m_FixedClock.m_DeltaTime) <= m_FrameClock.m_ClockTime || m_FirstFixedStepPending;
}

void TimeManager::SetPause(bool)
{
    // The argument is not read: pausing and resuming both replace the next measured step with the
    // 0.02 one.
    m_UseResumeStep = true;
}

void TimeManager::DidFinishLoadingScene()
{
    // Loading at clock time 12.5 stores -12.5, so time since the scene load counts from zero.
    m_SceneLoadTimeOffset = -m_FrameClock.m_ClockTime;
    m_SkipNextUpdate = true;
    m_UseResumeStep = true;
}

void TimeManager::SetTimeScale(float scale)
{
    // Not-a-number fails both comparisons and is reported like any other bad value; the old scale
    // stays.
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        DebugLogMessage("Time.timeScale is out of range. Needs to be between 0 and 100.", 0, "", 0, kLogModeError);
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetPlatformTime() - m_RealtimeOrigin;
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(dynamic_object_cast<TimeManager>(GetManagerFromTable(kTimeManagerIndex)));
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

ModuleClassRegistrar gTimeManagerClass([] { RegisterNativeClass<TimeManager, GlobalGameManager>("TimeManager", "", 5, false); });
