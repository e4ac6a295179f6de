#pragma once

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

struct TimeClock
{
    double m_ClockTime = 0;
    double m_LastTime = 0;
    double m_UnscaledTime = 0;
    float m_DeltaTime = 0;
    float m_UnscaledDeltaTime = 0;
    float m_SmoothDeltaTime = 0;
    float m_SmoothingWeight = 0;
    float m_InvDeltaTime = 0;
};

// Every time quantity of the player: the frame clock, the fixed-step clock and
// the active copy that readers use, the time scale and the frame counter.
class TimeManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
public:
    TimeManager(MemLabel label, ObjectCreationMode mode);

    void Reset() override;
    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void ResetTime();
    void Update();
    bool NextFixedStep();
    bool IsFixedStepDue() const;
    void SetPause(bool paused);
    void DidFinishLoadingScene();
    void SetTimeScale(float scale);
    double GetRealtimeSinceStartup() const;

    float GetFixedDeltaTime() const { return m_FixedClock.m_DeltaTime; }
    double GetCurTime() const { return m_ActiveClock.m_ClockTime; }
    float GetDeltaTime() const { return m_ActiveClock.m_DeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCounter; }
    float GetTimeScale() const { return m_TimeScale; }
    double GetTimeSinceSceneLoad() const { return m_ActiveClock.m_ClockTime + m_SceneLoadTimeOffset; }

    // The platform clock in seconds; tests replace it to drive frames.
    typedef double (*ClockFunction)();
    static void SetClockFunction(ClockFunction clock);
    // True while the clock is the steady one, not one given in its place
    // (a run whose clock follows its frames, a test's).
    static bool ClockIsSteady();
    static double GetPlatformTime();

    TimeClock m_FixedClock;
    TimeClock m_FrameClock;
    TimeClock m_ActiveClock;
    bool m_SkipNextUpdate = false;
    bool m_UseResumeStep = false;
    bool m_FirstFixedStepPending = false;
    int32_t m_FrameCounter = 0;
    double m_FrameClockOrigin = 0;
    double m_RealtimeOrigin = 0;
    double m_SceneLoadTimeOffset = 0;
    bool m_InFixedStep = false;
    float m_MaximumAllowedTimestep = 0;
    float m_TimeScale = 0;
    float m_MaximumParticleTimestep = 0;
};

TimeManager* GetTimeManagerPtr();
TimeManager& GetTimeManager();
// The name the class had while it filled a stand-in; callers still move over.
using TimeManagerImpl = TimeManager;

// The class registration; RegisterAllClasses runs it wherever it is linked in.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gTimeManagerClass;
