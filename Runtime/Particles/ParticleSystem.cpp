/*
 * Runs one particle system component: loads and checks its settings, starts, stops, pauses and
 * fast-forwards it, and decides whether it is updated each frame. The component holds four records
 * (run state, settings, modules, particles); the last two are shared with render jobs through the
 * storage's count. Play resets the run state when a restart is due and enters the system in the
 * active list; pausing, deactivating and lazy mode take it out. Play, Stop, Pause and Simulate
 * first call SyncJobs, which waits for the scheduled update job and normally finishes that update.
 * Module start-up creates the active list and hooks the update and finish steps into the player
 * loop.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
    // Exists only between InitializeModule and CleanupModule. Systems can be alive outside that
    // span, so code here tests it for null before use.
    ActiveParticleSystems* s_Active = nullptr;

    // The player-loop fields of the update (step 68) and the finish (step 79).
    enum { kUpdateField = 67, kFinishField = 78 };
}

ParticleSystemMainSettings::ParticleSystemMainSettings()
{
    startDelay.Reset(kMinMaxCurveScalar, 1.0f);
    ResetToDefaults();
}

// The seed of 0 is a placeholder: ResetWithScripts draws a real one right after, and Play draws
// one on a restart when autoRandomSeed is on.
void ParticleSystemMainSettings::ResetToDefaults()
{
    startDelay.Reset(kMinMaxCurveScalar, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    moveWithTransform = kSimulationSpaceLocal;
    // Mode 1 makes ComputeEmitterTransform use the object's own local scale and ignore the scale
    // of its parents.
    scalingMode = 1;
    moveWithCustomTransform = {};
}

// Runs after loading, and also after writing because Transfer calls it in every direction. Other
// code relies on the ranges: ComputePrewarm divides by the duration and takes remainders with it,
// so it must not be 0.
void ParticleSystemMainSettings::CheckConsistency()
{
    // NaN ends at the lower bound.
    lengthInSec = lengthInSec >= 0.1f ? std::min(lengthInSec, 100000.0f) : 0.1f;
    if (!(startDelay.scalar >= 0.0f))
        startDelay.scalar = 0.0f;
    // Built after the clamp, so that the derived form matches the corrected scalar.
    startDelay.BuildOptimizedCurves();
    simulationSpeed = simulationSpeed >= 0.0f ? std::min(simulationSpeed, 100.0f) : 0.0f;
    // A prewarmed system looks as if it had already been running, which needs a loop and leaves no
    // room for a delay. With a delay of 2, looping plus prewarm ends with a delay of 0; prewarm
    // without looping ends with prewarm off and the delay still 2.
    if (!looping)
        prewarm = false;
    if (looping && prewarm)
        startDelay.Reset(kMinMaxCurveScalar, 0.0f);
}

// ComputeEmitterTransform leaves these untouched when the system has no transform, so they need a
// usable value from the start.
ParticleSystemRunState::ParticleSystemRunState()
{
    emitterMatrix.SetIdentity();
    emitterMatrixInSimulationSpace.SetIdentity();
    inverseEmitterMatrix.SetIdentity();
    emitterRotation.SetIdentity();
}

// Seeded from the clock in whole seconds, so automatic seeds differ between runs begun at
// different seconds.
ActiveParticleSystems::ActiveParticleSystems() : seedGenerator(uint32_t(std::time(nullptr)))
{
    systems.reserve(32);
}

ActiveParticleSystems* GetActiveParticleSystems()
{
    return s_Active;
}

// Takes a snapshot of the frame's times. Fields whose manager is absent keep the defaults of the
// struct.
ParticleFrameTime GetCurrentParticleFrameTime()
{
    ParticleFrameTime time;
    time.playMode = IsPlayMode();
    if (TimeManager* manager = GetTimeManagerPtr())
    {
        time.deltaTime = manager->GetDeltaTime();
        time.fixedDeltaTime = manager->GetFixedDeltaTime();
        time.maxParticleTimestep = manager->m_MaximumParticleTimestep;
        time.gameTime = manager->GetCurTime();
        // Adding this to gameTime gives the time since the scene load: 12 s since the load at game
        // time 20 gives −8.
        time.timeOffset = manager->GetTimeSinceSceneLoad() - manager->GetCurTime();
    }
    // With an empty list of quality levels there is no current level to read, so that case is
    // excluded as well as a missing manager.
    if (QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr && !quality->m_QualitySettings.empty())
        time.particleRaycastBudget = quality->GetCurrent().particleRaycastBudget;
    return time;
}

ParticleSystem::ParticleSystem(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode)
{
    // Members own what they hold at once, so a failing allocation frees the rest.
    struct Guard
    {
        // C++ does not run a class's destructor when its constructor throws, so this local object
        // does the release instead.
        ParticleSystem& s;
        bool done = false;
        ~Guard()
        {
            if (!done)
                s.ReleaseRecords();
        }
    } guard{*this};
    m_State = VR_NEW(ParticleSystemRunState, kMemParticles)();
    m_Settings = VR_NEW(ParticleSystemMainSettings, kMemParticles)();
    m_Modules = VR_NEW(ParticleSystemModuleSet, kMemParticles)();
    // The storage starts with a count of 1, which is this system's share. It is created last, so a
    // failure here leaves modules without storage, the case ReleaseRecords handles separately.
    m_Particles = VR_NEW(ParticleStorage, kMemParticles)();
    guard.done = true;
}

// Waits for the update job, which works on the records, but skips the finish step that SyncJobs
// would run, since the results are about to be discarded.
ParticleSystem::~ParticleSystem()
{
    if (m_JobScheduled)
    {
        m_JobScheduled = false;
        SyncFence(m_UpdateFence);
    }
    // Must come before the release, so that a walk over the active list cannot meet a system whose
    // records are gone.
    RemoveFromActiveList();
    ReleaseRecords();
}

// State and settings belong to this system alone and are deleted here. Storage and modules may
// still be read by render jobs, so only one reference is dropped and the last holder frees both.
// Without storage there is no count, and the modules are deleted directly.
void ParticleSystem::ReleaseRecords()
{
    DeleteWithLabel(m_State, kMemParticles);
    m_State = nullptr;
    DeleteWithLabel(m_Settings, kMemParticles);
    m_Settings = nullptr;
    if (m_Particles)
        ReleaseParticleData(m_Particles, m_Modules);
    else if (m_Modules)
        DeleteWithLabel(m_Modules, kMemParticles);
    m_Particles = nullptr;
    m_Modules = nullptr;
}

namespace
{
// One module record under its own name, then its check where it has one: the
// check runs in every kind, so a written record is the one a reader would get.
template<class Module, class TransferFunction, class... CheckArgs>
void TransferCheckedModule(Module& module, TransferFunction& transfer, CheckArgs... args)
{
    transfer.Transfer(module, Module::GetTypeString());
    // A check that does not accept the given arguments is skipped without a compile error. The
    // emission check takes the duration, so a call that leaves it out would silently lose the
    // check.
    if constexpr (requires { module.CheckConsistency(args...); })
        module.CheckConsistency(args...);
}
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Voror::Component::Transfer(transfer);
    // The jobs read the settings and modules that the load is about to overwrite, so both update
    // and render jobs have to end first.
    if constexpr (TransferFunction::IsReading())
        SyncJobs(true);
    transfer.SetVersion(5);
    // Kept from before the load, to tell at the end whether the scaling mode changed.
    const int32_t scalingMode = m_Settings->scalingMode;
    m_Settings->Transfer(transfer);
    // Must precede the modules, because the emission check receives the corrected duration: a
    // stored 0 has become 0.1 by then.
    m_Settings->CheckConsistency();

    // The stored order: the trail module follows the lights module here,
    // unlike the set's member order.
    ParticleSystemModuleSet& m = *m_Modules;
    // Cleared before the read so that only a value from the record itself, not one left from
    // earlier use, can trigger the upgrade at the end.
    if constexpr (TransferFunction::IsReading())
        m.initial.inheritVelocity = 0.0f;
    TransferCheckedModule(m.initial, transfer);
    TransferCheckedModule(m.shape, transfer);
    TransferCheckedModule(m.emission, transfer, m_Settings->lengthInSec);
    TransferCheckedModule(m.size, transfer);
    TransferCheckedModule(m.rotation, transfer);
    TransferCheckedModule(m.color, transfer);
    TransferCheckedModule(m.uv, transfer);
    TransferCheckedModule(m.velocity, transfer);
    TransferCheckedModule(m.inheritVelocity, transfer);
    TransferCheckedModule(m.force, transfer);
    TransferCheckedModule(m.externalForces, transfer);
    TransferCheckedModule(m.clampVelocity, transfer);
    TransferCheckedModule(m.noise, transfer);
    TransferCheckedModule(m.sizeBySpeed, transfer);
    TransferCheckedModule(m.rotationBySpeed, transfer);
    TransferCheckedModule(m.colorBySpeed, transfer);
    TransferCheckedModule(m.collision, transfer);
    TransferCheckedModule(m.trigger, transfer);
    TransferCheckedModule(m.sub, transfer);
    TransferCheckedModule(m.lights, transfer);
    TransferCheckedModule(m.trail, transfer);
    TransferCheckedModule(m.customData, transfer);

    if constexpr (TransferFunction::IsReading())
    {
        // Kept off the procedural path until the system next starts.
        m_State->proceduralPossible = CanRunProcedurally();
        m_State->proceduralDisabled = true;
        if (m_Settings->scalingMode != scalingMode)
            m_State->scalingChanged = true;
        // The first records kept the inherited velocity in the initial module.
        if (transfer.IsVersionAtMost(1) && m.initial.inheritVelocity > 0.0f)
        {
            // An old record with 0.5 switches the separate module on with a constant 0.5; with 0
            // that module stays as it was read.
            m.inheritVelocity.enabled = true;
            m.inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, m.initial.inheritVelocity);
        }
    }
}

VR_DEFINE_OBJECT_TRANSFERS(ParticleSystem)

void ParticleSystem::CheckConsistency()
{
    Voror::Component::CheckConsistency();
    // Settings first, as in Transfer: the emission check below depends on the corrected duration.
    m_Settings->CheckConsistency();
    m_Modules->initial.CheckConsistency();
    m_Modules->emission.CheckConsistency(m_Settings->lengthInSec);
    m_Modules->colorBySpeed.CheckConsistency();
    m_Modules->sizeBySpeed.CheckConsistency();
    m_Modules->rotationBySpeed.CheckConsistency();
    m_Modules->uv.CheckConsistency();
    m_Modules->customData.CheckConsistency();
    m_Modules->shape.CheckConsistency();
    m_Modules->inheritVelocity.CheckConsistency();
    m_Modules->clampVelocity.CheckConsistency();
    m_Modules->noise.CheckConsistency();
    m_Modules->collision.CheckConsistency();
    m_Modules->trail.CheckConsistency();
    m_Modules->lights.CheckConsistency();
}

// Lights and the mesh link tie the modules to other objects, so they are let go before the base
// class cleans up.
void ParticleSystem::CleanupBeforeDestroy()
{
    m_Modules->lights.FreeLights();
    m_Modules->shape.DetachFromMesh();
    Voror::Component::CleanupBeforeDestroy();
}

// Reads the time stored with the active list rather than the time manager. stopTime and
// lazyStartTime are stamped from it, so comparisons with them must use it too.
double ParticleSystem::Now()
{
    return s_Active ? s_Active->time.gameTime : 0.0;
}

size_t ParticleSystem::GetParticleCount() const
{
    return m_Particles->GetParticleCount();
}

float ParticleSystem::GetStartDelay() const
{
    return m_Settings->startDelay.scalar;
}

// A running delay is not affected: Play copies the value into startDelayLeft only on a restart.
// The optimized form has to be rebuilt because the scalar is written directly.
void ParticleSystem::SetStartDelay(float value)
{
    m_Settings->startDelay.scalar = value;
    m_Settings->startDelay.BuildOptimizedCurves();
}

// Takes the modules back to the start of their random sequences. They derive from the seed in the
// settings, so a new seed has to be stored before this call, as Play does.
void ParticleSystem::RestartModules()
{
    m_Modules->initial.ResetSeed(*m_Settings);
    m_Modules->shape.ResetSeed(GetRandomSeed());
    m_Modules->force.ResetSeed(*m_Settings);
    m_Modules->noise.ResetScrollOffset();
    m_Modules->collision.ResetSeed(*m_Settings);
    m_Modules->lights.ResetSeed(*m_Settings);
}

void ParticleSystem::Awake(int awakeMode)
{
    Voror::Component::Awake(awakeMode);
    // This mode, mode 0 and an inactive object get only the base class's part; nothing is reset or
    // played for them.
    if (awakeMode == 16)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || awakeMode == 0)
        return;
    m_Modules->shape.Awake(this, GetRandomSeed());
    RestartModules();
    ComputeEmitterTransform();
    InvertMatrix4x4Affine(m_State->emitterMatrix, m_State->inverseEmitterMatrix);
    m_State->minimumSizeMargin = 0.0f;
    m_State->proceduralDisabled = false;
    m_State->keep3DRotation = m_State->keep3DSize = false;
    if (IsPlayMode() && m_Settings->playOnAwake)
        Play(true);
    // Also covers a system that was not started here but still has particles or is already
    // playing. AddToActiveList ignores one that is already listed.
    if (GetParticleCount() > 0 || IsPlayingAndAlive())
        AddToActiveList();
}

// When adding fails, the error is logged and the system goes on without a renderer, so users of
// the renderer have to test for null.
void ParticleSystem::EnsureRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    core::string error;
    AddComponent(*go, TypeOf<ParticleSystemRenderer>(), nullptr, &error);
    if (!error.empty())
        LogFormat(kLogModeError, 0, "%s", error.c_str());
}

void ParticleSystem::ResetWithScripts()
{
    EnsureRenderer();
    m_Settings->ResetToDefaults();
    // The reset left the seed at 0; without a draw here, newly added systems would all share it.
    if (s_Active)
        m_Settings->randomSeed = int32_t(s_Active->seedGenerator.Next());
    m_Modules->ResetToDefaults();
}

void ParticleSystem::Deactivate(int deactivateMode)
{
    Voror::Component::Deactivate(deactivateMode);
    SyncJobs(true);
    // stoppedEmitting has to be set before StopAndDropParticles, which changes the play state to
    // stopped only when it finds the flag set.
    m_State->needsRestart = m_State->stoppedEmitting = true;
    m_State->stopTime = Now();
    StopAndDropParticles();
    RemoveFromActiveList();
}

// Forecasts the peak particle count so that the arrays need not grow during play. Lifetime 5 at 10
// per second gives 50. Bursts of 30, 20 and 100 at times 0, 1 and 7 add 100, as the window from 0
// holds only 30 + 20. The total of 150 is rounded up to 160.
void ParticleSystem::ReserveForPlay()
{
    const InitialModule& initial = m_Modules->initial;
    const EmissionModule& emission = m_Modules->emission;
    const float lifetime = std::max(initial.startLifetime.GetValueRange().max, 0.0f);
    const float rates = std::max(emission.rateOverTime.GetValueRange().max, 0.0f) + std::max(emission.rateOverDistance.GetValueRange().max, 0.0f);
    double estimate = std::ceil(double(lifetime) * rates);
    // The largest sum of burst maxima over a window of one lifetime starting at a burst.
    double burstPeak = 0;
    // Each burst is tried as the start of a window and compared with all bursts, so they need not
    // be sorted by time.
    for (int32_t i = 0; i < emission.GetBurstCount(); ++i)
    {
        double sum = 0;
        for (int32_t j = 0; j < emission.GetBurstCount(); ++j)
        {
            const float dt = emission.m_Bursts[j].time - emission.m_Bursts[i].time;
            if (dt >= 0 && dt <= lifetime)
                sum += emission.m_Bursts[j].maxCount;
        }
        burstPeak = std::max(burstPeak, sum);
    }
    estimate += burstPeak;
    // The negated test also catches NaN, such as an infinite lifetime times a zero rate, which
    // could not be converted to an integer.
    if (!(estimate >= 0))
        estimate = 0;
    // The cap is applied while the value is still a double, since a huge estimate might not fit
    // size_t.
    const double limit = std::min<double>(50000.0, double(initial.GetParticleLimit()));
    const size_t n = size_t(std::min(estimate, limit));
    // Rounds up to a multiple of 32; 0 stays 0.
    m_Particles->Reserve((n + 31) & ~size_t(31));
}

// Starts or resumes the system. Clocks, seed and modules are reset only when needsRestart is set,
// so Play after Pause carries on where it stood. On an inactive object nothing happens.
void ParticleSystem::Play(bool allowPrewarm)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    SyncJobs(false);
    ReserveForPlay();
    ParticleSystemRunState& s = *m_State;
    // A sub-emitter skips the restart below. It is only marked as playing, listed and given a
    // seed, and needsRestart stays set; a repeated Play while it is playing does nothing more.
    if (s.isSubEmitter)
    {
        if (s.playState != kParticlePlayStatePlaying)
        {
            s.playState = kParticlePlayStatePlaying;
            s.needsRestart = true;
            AddToActiveList();
            if (m_Settings->autoRandomSeed && s_Active)
                m_Settings->randomSeed = int32_t(s_Active->seedGenerator.Next());
        }
        return;
    }
    if (s.needsRestart)
    {
        // The seed has to be drawn first: the prewarm, the start delay, the emission reset and
        // RestartModules all use it.
        if (m_Settings->autoRandomSeed && s_Active)
            m_Settings->randomSeed = int32_t(s_Active->seedGenerator.Next());
        s.playState = kParticlePlayStatePlaying;
        if (m_Settings->prewarm)
        {
            // Prewarm goes through Simulate, which calls Play again with false. That argument is
            // what ends the recursion.
            if (allowPrewarm)
                Prewarm();
        }
        else
            s.startDelayLeft = m_Settings->startDelay.Evaluate(0.0f, ParticleRandom(uint32_t(m_Settings->randomSeed), 0));
        s.cycleTime = 0.0f;
        s.loopCount = 0;
        s.proceduralDisabled = false;
        s.parametersChanged = false;
        s.keep3DRotation = s.keep3DSize = false;
        s.proceduralPossible = CanRunProcedurally();
        s.pendingTime = 0.0f;
        s.emission.Reset(uint32_t(m_Settings->randomSeed));
        RestartModules();
    }
    s.playState = kParticlePlayStatePlaying;
    s.stoppedEmitting = false;
    // Tells UpdateRigidbodyMotion not to measure movement from a position recorded before this
    // start.
    s.firstUpdate = true;
    // A system that was asleep unseen stays asleep when restarted. Its bounds are refreshed first
    // so that the renderer has the current place of a system that gets no updates; OnBecameVisible
    // wakes it later.
    if (s.lazy && s.proceduralPossible && !s.proceduralDisabled)
    {
        ComputeEmitterTransform();
        StoreParticleBoundsInRenderer(*this);
        EnterLazyMode();
        return;
    }
    AddToActiveList();
}

// True when particles can be computed directly from their age instead of step by step. Anything
// that depends on the emitter's movement, on other objects or on the previous step rules it out.
// Constant gravity passes, gravity from a curve does not; other curves pass if they fit a
// segmented polynomial. Modules are mostly judged only while enabled, but a distance rate counts
// even with emission off.
bool ParticleSystem::CanRunProcedurally() const
{
    const ParticleSystemModuleSet& m = *m_Modules;
    if (m_Settings->moveWithTransform != kSimulationSpaceLocal || m.emission.rateOverDistance.scalar != 0.0f)
        return false;
    if (m.externalForces.enabled || m.clampVelocity.enabled || m.rotationBySpeed.enabled || m.collision.enabled || m.trigger.enabled ||
        m.sub.enabled || m.noise.enabled || m.trail.enabled)
        return false;
    if (m.initial.enabled && m.initial.gravityModifier.GetMode() != kMinMaxCurveScalar)
        return false;
    if (m.shape.enabled && (m.shape.radius.mode != 0 || m.shape.arc.mode != 0))
        return false;
    if (m.rotation.enabled &&
        (!m.rotation.curve.FitsSegmentedPolynomial() ||
            (m.rotation.separateAxes && (!m.rotation.x.FitsSegmentedPolynomial() || !m.rotation.y.FitsSegmentedPolynomial()))))
        return false;
    if (m.velocity.enabled &&
        (!m.velocity.x.FitsSegmentedPolynomial() || !m.velocity.y.FitsSegmentedPolynomial() || !m.velocity.z.FitsSegmentedPolynomial()))
        return false;
    if (m.force.enabled &&
        (m.force.randomizePerFrame || !m.force.x.FitsSegmentedPolynomial() || !m.force.y.FitsSegmentedPolynomial() ||
            !m.force.z.FitsSegmentedPolynomial()))
        return false;
    return true;
}

// Takes the system out of the per-frame list and notes the time, from which OnBecameVisible works
// out how much to catch up.
void ParticleSystem::EnterLazyMode()
{
    if (!IsPlayMode())
        return;
    m_State->lazy = true;
    m_State->lazyStartTime = Now();
    RemoveFromActiveList();
}

void ParticleSystem::OnBecameInvisible()
{
    ParticleSystemRunState& s = *m_State;
    GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (renderer == nullptr || !renderer->IsInScene() || s.lazy || !s.proceduralPossible || s.proceduralDisabled)
        return;
    // The pending update is finished before the system leaves the list, because SyncAllJobs
    // reaches only listed systems.
    SyncJobs(false);
    EnterLazyMode();
}

void ParticleSystem::OnBecameVisible()
{
    ParticleSystemRunState& s = *m_State;
    if (!s.lazy)
        return;
    const double now = Now();
    const bool alive = IsPlaying() && IsAliveAt(now);
    // Cleared before the Play below, which would otherwise send the system straight back to lazy
    // mode.
    s.lazy = false;
    if (!alive || !IsPlayMode())
    {
        if (!alive && IsPlaying())
        {
            // The system ran out while unseen. Nobody updated it, so the stop is recorded only
            // now.
            s.needsRestart = s.stoppedEmitting = true;
            s.stopTime = now;
            StopAndDropParticles();
        }
        return;
    }
    // The unseen time, simulated at once in fixed steps: with emission up to
    // a stop that fell inside it, without emission after.
    float elapsed = float(now - s.lazyStartTime);
    // Whole cycles are dropped, as they would look the same: 12 unseen seconds of a 5 second loop
    // are replayed as 2.
    if (m_Settings->looping && m_Settings->lengthInSec > 0.0f)
        elapsed = std::fmod(elapsed, m_Settings->lengthInSec);
    const bool stopped = s.stoppedEmitting;
    const double stopTime = s.stopTime;
    // Asleep from 10 to 13 with a stop at 12: 2 seconds are simulated with emission, then 1 second
    // without.
    if (stopped && s.lazyStartTime < stopTime)
    {
        const float emitting = std::min(float(stopTime - s.lazyStartTime), elapsed);
        s.stoppedEmitting = false;
        Simulate(kSimulateFixedSteps, emitting);
        s.stoppedEmitting = true;
        Simulate(kSimulateFixedSteps, elapsed - emitting);
    }
    else
        Simulate(kSimulateFixedSteps, elapsed);
    // Simulate leaves the system paused and unlisted with needsRestart cleared, so this Play only
    // resumes it. Play also clears stoppedEmitting, hence the saved stop is put back afterwards.
    Play(true);
    s.stoppedEmitting = stopped;
    s.stopTime = stopTime;
}

void ParticleSystem::OnTransformChanged(uint32_t flags)
{
    SyncJobs(false);
    // Only a new parent of this very object counts, not one further up. The whole family then
    // takes over playOnAwake from its topmost system.
    if ((flags & kParentChanged) != 0 && (flags & kChangedThroughAncestor) == 0)
    {
        ParticleSystem& root = FindRootSystem();
        root.SetPlayOnAwakeRecursive(root.m_Settings->playOnAwake);
    }
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || go->QueryComponent<ParticleSystemRenderer>() == nullptr)
        return;
    ParticleSystemRunState& s = *m_State;
    // An unlisted system has no coming update that would measure movement, so it can take the new
    // transform for good.
    if (!IsListed())
    {
        ComputeEmitterTransform();
        InvertMatrix4x4Affine(s.emitterMatrix, s.inverseEmitterMatrix);
        StoreParticleBoundsInRenderer(*this);
        return;
    }
    // An updated system's next update measures the emitter's velocity from
    // the transform it last saw: only the bounds take the new one now.
    const Matrix4x4f matrix = s.emitterMatrix, inSimulationSpace = s.emitterMatrixInSimulationSpace;
    const Matrix3x3f rotation = s.emitterRotation;
    const Vector3f emitterScale = s.emitterScale, worldScale = s.worldScale;
    ComputeEmitterTransform();
    StoreParticleBoundsInRenderer(*this);
    s.emitterMatrix = matrix;
    s.emitterMatrixInSimulationSpace = inSimulationSpace;
    s.emitterRotation = rotation;
    s.emitterScale = emitterScale;
    s.worldScale = worldScale;
}

// Climbs only while each direct parent has a system too. With a plain object between two systems,
// the lower one is its own root.
ParticleSystem& ParticleSystem::FindRootSystem()
{
    ParticleSystem* root = this;
    GameObject* go = GetGameObjectPtr();
    for (Transform* t = go != nullptr ? go->GetTransformPtr() : nullptr; t != nullptr && t->GetParent() != nullptr;)
    {
        t = t->GetParent();
        GameObject* owner = t->GetGameObjectPtr();
        ParticleSystem* above = owner != nullptr ? owner->QueryComponent<ParticleSystem>() : nullptr;
        if (above == nullptr)
            break;
        root = above;
    }
    return *root;
}

// Unlike FindRootSystem, this passes through objects without a system and reaches systems below
// them.
void ParticleSystem::SetPlayOnAwakeRecursive(bool value)
{
    GameObject* go = GetGameObjectPtr();
    Transform* top = go != nullptr ? go->GetTransformPtr() : nullptr;
    m_Settings->playOnAwake = value;
    if (top == nullptr)
        return;
    // Depth first over every transform below, with a list rather than the stack.
    dynamic_array<Transform*> open(kMemTempAlloc);
    open.push_back(top);
    while (!open.empty())
    {
        Transform* t = open.back();
        open.pop_back();
        for (int i = 0; i < t->GetChildrenCount(); ++i)
        {
            Transform& child = t->GetChild(i);
            if (GameObject* owner = child.GetGameObjectPtr())
                if (ParticleSystem* system = owner->QueryComponent<ParticleSystem>())
                {
                    system->SyncJobs(false);
                    system->m_Settings->playOnAwake = value;
                }
            open.push_back(&child);
        }
    }
}

// Without clear the play state stays as it is, so the living particles can run out their time;
// with clear they go at once and the state becomes stopped.
void ParticleSystem::Stop(bool clear)
{
    SyncJobs(true);
    m_State->needsRestart = m_State->stoppedEmitting = true;
    m_State->stopTime = Now();
    if (clear)
        StopAndDropParticles();
}

// Particles, clocks and needsRestart are left alone, so a later Play resumes rather than restarts.
void ParticleSystem::Pause()
{
    SyncJobs(true);
    m_State->playState = kParticlePlayStatePaused;
    RemoveFromActiveList();
}

// A time of 0 makes Simulate run just the span that ComputePrewarm finds necessary to fill the
// system.
void ParticleSystem::Prewarm()
{
    if (m_Settings->prewarm && m_Settings->looping)
        Simulate(kSimulateFixedSteps | kSimulateRestart, 0.0f);
}

// Advances the system by t within this call and leaves it paused. Without the restart flag it goes
// on from its present state; with it, everything is dropped and started anew, and time too old to
// leave living particles is skipped.
void ParticleSystem::Simulate(uint32_t flags, float t)
{
    SyncJobs(true);
    ParticleSystemRunState& s = *m_State;
    if ((flags & kSimulateRestart) == 0)
    {
        s.playState = kParticlePlayStatePlaying;
        UpdateNow(flags & kUpdateFixedSteps, 0, t);
        s.playState = kParticlePlayStatePaused;
        s.needsRestart = false;
        RemoveFromActiveList();
        return;
    }
    RestartModules();
    s.needsRestart = s.stoppedEmitting = true;
    s.stopTime = Now();
    StopAndDropParticles();
    // Draws the seed and resets the clocks; false, because the prewarm is worked out below.
    Play(false);
    float a = 0.0f;
    // For a looping system with a nonzero t, a stays 0: the prewarm span runs first and t is
    // simulated on top of it further down. Otherwise t itself goes through ComputePrewarm.
    if (t == 0.0f || !m_Settings->looping)
    {
        a = t;
        if (s.cycleTime == 0.0f && s.startDelayLeft > 0.0f)
        {
            // The delay uses up time first. With 2 left and a = 5, 3 remain to simulate and the
            // delay is 0; with a = 0.5, nothing is simulated and 1.5 of delay stays.
            s.startDelayLeft -= a;
            a = std::max(-s.startDelayLeft, 0.0f);
            s.startDelayLeft = std::max(s.startDelayLeft, 0.0f);
        }
    }
    float T = 0.0f;
    if (!ComputePrewarm(a, T))
    {
        s.needsRestart = s.stoppedEmitting = true;
        s.stopTime = Now();
        StopAndDropParticles();
        return;
    }
    uint32_t updateFlags = flags & kUpdateFixedSteps;
    if (s.proceduralPossible && !s.proceduralDisabled && !s.parametersChanged)
        updateFlags |= kUpdateProcedural;
    UpdateNow(updateFlags, 0, T);
    if (m_Settings->looping && t != 0.0f)
        UpdateNow(flags & kUpdateFixedSteps, 0, t);
    // With the state paused and needsRestart cleared, a following Play continues from the
    // simulated moment.
    s.playState = kParticlePlayStatePaused;
    s.needsRestart = false;
    RemoveFromActiveList();
}

// Finds the shortest span that yields the state at time t, and sets the cycle time and emission
// remainder for its start. Prewarm with t = 0, lifetime 2 and duration 5: h = −2, T = 2 and m = −2
// + 5 = 3, so the run starts 3 seconds into the cycle and ends at 5, the cycle's end. False means
// that nothing can be alive or the numbers are too large.
bool ParticleSystem::ComputePrewarm(float t, float& simulateTime)
{
    const float F = s_Active ? s_Active->time.fixedDeltaTime : 0.02f;
    const float L = m_Modules->initial.startLifetime.GetValueRange().max;
    const float D = m_Settings->lengthInSec;
    // Even the last particle emitted has died by then.
    if (!m_Settings->looping && L + D < t)
        return false;
    // Sub-emitter particles can outlast their parents, so the span has to cover them as well.
    const float S = m_Modules->sub.enabled ? SubEmitterLifetime(L) : 0.0f;
    const float M = std::max(L, S);
    const float g = std::fmod(t, F);
    float h = t - M - g;
    float T = g + M;
    // Without prewarm there is nothing before time 0, so the start is held at 0 and the span is at
    // most t.
    if (!m_Settings->prewarm)
    {
        h = std::max(h, 0.0f);
        T = std::min(T, t);
    }
    // Turns the system's own time into outside time: at speed 2, a span of 2 takes 1. The floor
    // avoids a division by 0 at speed 0.
    T /= std::max(m_Settings->simulationSpeed, 0.001f);
    const float m = h >= 0.0f ? h : h + D * std::ceil(-h / D);
    const float end = std::fabs(h) + m;
    m_State->cycleTime = std::fmod(m, D);
    // When a step no longer changes the float, the loop below would not end. Near 1000000 floats
    // lie 0.0625 apart, so adding 0.02 gives the same number. The negated form refuses NaN too.
    if (!(end + F > end) || !(m + F > m))
    {
        DebugLogMessage("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.", 0,
            "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    // Emission is played through on a scratch state, creating no particles, just to learn what
    // fraction of one is pending when the simulated span begins.
    EmissionState fresh;
    fresh.Reset(uint32_t(m_Settings->randomSeed));
    const EmissionModule& emission = m_Modules->emission;
    for (float time = m; time + F + 0.0001f < end; time += F)
    {
        if (!emission.enabled)
            continue;
        uint64_t continuous = 0;
        emission.EmitOverDistance(fresh, Vector3f(0, 0, 0), std::fmod(time, D), F, D);
        emission.EmitOverTime(fresh, continuous, std::fmod(time, D), std::fmod(time + F, D), D);
    }
    // For a start before time 0 the loop measured the span leading up to time 0, so the fraction
    // at its beginning is the complement: 0.3 left over means starting from 0.7.
    m_State->emission.remainder = (h < 0.0f ? 1.0f - fresh.remainder : fresh.remainder) + 0.0001f;
    simulateTime = T;
    return true;
}

// With dropWhenEmpty, particles still alive keep the system playing until they are gone; without
// it they are dropped at once.
void ParticleSystem::FinishEmission(bool dropWhenEmpty)
{
    m_State->needsRestart = m_State->stoppedEmitting = true;
    m_State->stopTime = Now();
    // In a procedural update the recorded batches are the particles still to come.
    if (!dropWhenEmpty || (GetParticleCount() == 0 && m_State->proceduralRecords.empty()))
        StopAndDropParticles();
}

// Everything that refers to particles goes with them. Trigger bits left set would otherwise apply
// to new particles taking the same slots.
void ParticleSystem::DropAllParticles()
{
    ParticleStorage& p = *m_Particles;
    p.Resize(0);
    for (auto& list : p.triggerLists)
        list.clear();
    std::fill(p.triggerFlags.begin(), p.triggerFlags.end(), 0u);
    m_State->proceduralRecords.clear();
    m_Modules->lights.ReleaseLights();
}

void ParticleSystem::StopAndDropParticles()
{
    DropAllParticles();
    // When emission has not been stopped, the system is merely emptied and keeps its play state.
    if (m_State->stoppedEmitting)
        m_State->playState = kParticlePlayStateStopped;
    m_State->bounds = MinMaxAABB();
}

// Judges by the clock alone, since a lazy system is not updated. Duration 5, lifetime 2, asleep
// from time 10 at cycle time 1: a non-looping system is over after time 16. A stopped one is over
// one lifetime after its stop.
bool ParticleSystem::IsAliveAt(double t) const
{
    const float lifetime = m_Modules->initial.startLifetime.scalar;
    const ParticleSystemRunState& s = *m_State;
    if (!m_Settings->looping && t - s.lazyStartTime + s.cycleTime > double(m_Settings->lengthInSec) + lifetime)
        return false;
    if (s.stoppedEmitting && t - s.stopTime > lifetime)
        return false;
    return true;
}

// A lazy system gets no update that would end it, so its play state alone can be out of date.
bool ParticleSystem::IsPlayingAndAlive() const
{
    if (m_State->lazy)
        return IsAliveAt(Now()) && IsPlaying();
    return IsPlaying();
}

void ParticleSystem::AddToActiveList()
{
    // The index doubles as the sign of membership: −1 means unlisted, and a second add is ignored.
    if (m_ListIndex >= 0 || s_Active == nullptr)
        return;
    m_ListIndex = int32_t(s_Active->systems.size());
    s_Active->systems.push_back(this);
}

void ParticleSystem::RemoveFromActiveList()
{
    if (m_ListIndex < 0 || s_Active == nullptr)
    {
        m_ListIndex = -1;
        return;
    }
    // The list keeps its order: the next system takes this one's index.
    dynamic_array<ParticleSystem*>& list = s_Active->systems;
    list.erase(list.begin() + m_ListIndex);
    for (size_t i = size_t(m_ListIndex); i < list.size(); ++i)
        list[i]->m_ListIndex = int32_t(i);
    m_ListIndex = -1;
}

void ParticleSystem::ComputeEmitterTransform()
{
    ParticleSystemRunState& s = *m_State;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->GetTransformPtr() : nullptr;
    // A shape on a mesh renderer emits where that renderer is.
    if (Transform* source = m_Modules->shape.GetSourceRendererTransform())
        transform = source;
    if (transform == nullptr)
        return;
    const Matrix4x4f full = transform->GetLocalToWorldMatrix();
    Matrix4x4f unscaled;
    unscaled.SetTR(transform->GetPosition(), transform->GetRotation());
    // The modes differ in which scale counts and where it goes. With a parent scale of 2 and an
    // own scale of 3, mode 1 puts 3 into the matrix, mode 2 keeps the matrix unscaled and puts 6
    // into emitterScale, and the default puts 6 into the matrix.
    switch (m_Settings->scalingMode)
    {
        case 1:
            s.worldScale = transform->GetLocalScale();
            s.emitterScale = Vector3f(1, 1, 1);
            s.emitterMatrix = unscaled;
            s.emitterMatrix.Scale(s.worldScale);
            break;
        case 2:
            s.worldScale = Vector3f(1, 1, 1);
            s.emitterMatrix = unscaled;
            s.emitterScale = transform->GetWorldScaleLossy();
            break;
        default:
            s.emitterScale = Vector3f(1, 1, 1);
            s.emitterMatrix = full;
            s.worldScale = transform->GetWorldScaleLossy();
            break;
    }
    s.emitterMatrixInSimulationSpace = s.emitterMatrix;
    // In a custom space emitterMatrix ends up as that space's matrix, so the emitter's place
    // within it has to be computed before the overwrite. An emitter at x = 5 and a space at x = 2
    // give x = 3. A missing transform counts as identity, that is, world space.
    if (m_Settings->moveWithTransform == kSimulationSpaceCustom)
    {
        Matrix4x4f custom;
        custom.SetIdentity();
        if (Transform* space = dynamic_object_cast<Transform>(Object::IDToPointer(m_Settings->moveWithCustomTransform.instanceID)))
            custom = space->GetLocalToWorldMatrix();
        Matrix4x4f toCustom;
        InvertMatrix4x4Affine(custom, toCustom);
        MultiplyMatrices3x4(toCustom, s.emitterMatrix, s.emitterMatrixInSimulationSpace);
        s.emitterMatrix = custom;
    }
    Matrix4x4f rotation;
    QuaternionToMatrix(transform->GetLocalRotation(), rotation);
    s.emitterRotation = Matrix3x3f(rotation);
}

void ParticleSystem::PrepareEmitter()
{
    ParticleSystemRunState& s = *m_State;
    // Has to be read before the transform is recomputed, which overwrites it.
    s.previousEmitterPosition = s.emitterMatrix.GetPosition();
    ComputeEmitterTransform();
    InvertMatrix4x4Affine(s.emitterMatrix, s.inverseEmitterMatrix);
    UpdateRigidbodyMotion();
}

namespace
{
// The first component of `type` on the object or its nearest ancestor that has one.
Voror::Component* FindInSelfOrParents(GameObject& go, const TypeRecord* type)
{
    for (Transform* t = go.GetTransformPtr(); t != nullptr; t = t->GetParent())
        if (GameObject* owner = t->GetGameObjectPtr())
            if (Voror::Component* found = owner->FindComponentOfType(type))
                return found;
    return nullptr;
}
} // namespace

void ParticleSystem::UpdateRigidbodyMotion()
{
    ParticleSystemRunState::RigidbodyMotion& motion = m_State->rigidbodyMotion;
    const bool wasOn = motion.on;
    // Switched off first, so that each early return below leaves it off; wasOn keeps the earlier
    // answer for the previous position.
    motion.on = false;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || m_Settings->moveWithTransform != kSimulationSpaceWorld)
        return;
    Voror::Component* body = nullptr;
    if (auto* body3D = static_cast<Rigidbody*>(FindInSelfOrParents(*go, TypeOf<Rigidbody>())))
    {
        IPhysics* physics = GetPhysicsInterface();
        // A kinematic 3D body ends the search; a 2D body is looked for only when there is no 3D
        // one.
        if (physics == nullptr || physics->IsRigidbodyKinematic(*body3D))
            return;
        body = body3D;
        motion.velocity = physics->GetRigidbodyVelocity(*body3D);
    }
    else if (auto* body2D = static_cast<Rigidbody2D*>(FindInSelfOrParents(*go, TypeOf<Rigidbody2D>())))
    {
        IPhysics2D* physics = GetPhysics2DInterface();
        if (physics == nullptr || physics->IsRigidbodyKinematic(*body2D))
            return;
        body = body2D;
        const Vector2f velocity = physics->GetRigidbodyVelocity(*body2D);
        motion.velocity = Vector3f(velocity.x, velocity.y, 0);
    }
    if (body == nullptr)
        return;
    const Vector3f position = body->GetGameObject().GetTransform().GetLocalToWorldMatrix().GetPosition();
    // Without a valid position from the last update the current one is used, which makes the
    // movement 0 instead of a jump.
    motion.previousPosition = wasOn && !m_State->firstUpdate ? motion.position : position;
    motion.position = position;
    motion.on = true;
}

// The result is in world space. World-simulated particles are there already; for the other spaces
// the box is taken through emitterMatrix.
AABB ParticleSystem::ComputeLocalBounds() const
{
    const MinMaxAABB& b = m_State->bounds;
    const bool world = m_Settings->moveWithTransform == kSimulationSpaceWorld;
    // No particle: an empty box at the emitter.
    if (!(b.m_Min.x <= b.m_Max.x))
        return AABB(world ? m_State->emitterMatrix.GetPosition() : m_State->emitterMatrix.MultiplyPoint3(Vector3f(0, 0, 0)), Vector3f(0, 0, 0));
    // Centre and half size: from 0 to 4 gives centre 2 and extent 2.
    AABB box((b.m_Min + b.m_Max) * 0.5f, (b.m_Max - b.m_Min) * 0.5f);
    if (world)
        return box;
    AABB out;
    TransformAABB(box, m_State->emitterMatrix, out);
    return out;
}

void ParticleSystem::SyncRenderJobs()
{
    if (s_Active == nullptr)
        return;
    // The geometry jobs join with the renderer; their fences stay empty until then.
    SyncFence(s_Active->particleRenderJobFence);
    SyncFence(s_Active->trailRenderJobFence);
}

void ParticleSystem::SyncJobs(bool flushRenderJobs)
{
    if (m_JobScheduled)
    {
        // Cleared before the finish step, so that a nested call finds nothing left to wait for.
        m_JobScheduled = false;
        SyncFence(m_UpdateFence);
        m_Modules->shape.ReleaseMeshData();
        // For a frame of zero length the finish step is left out.
        if (s_Active == nullptr || s_Active->time.deltaTime != 0.0f)
            FinishUpdate();
    }
    // The render fences are shared by all systems, so this waits for the others' geometry jobs as
    // well.
    if (flushRenderJobs)
        SyncRenderJobs();
}

void ParticleSystem::SyncAllJobs()
{
    if (s_Active == nullptr)
        return;
    // Walks by index and reads the size anew on each pass, so a list that changes during a sync
    // leaves no stale iterator.
    for (size_t i = 0; i < s_Active->systems.size(); ++i)
        s_Active->systems[i]->SyncJobs(false);
}

void ParticleSystem::InitializeModule()
{
    // Lets records that store the value as "speed" load into simulationSpeed.
    RegisterFieldNameConversion("ParticleSystem", "speed", "simulationSpeed");
    s_Active = VR_NEW(ActiveParticleSystems, kMemParticles)();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Hooked up after the list exists, since the callbacks work on it.
    loop.fields[kUpdateField] = &UpdateAllParticleSystems;
    loop.fields[kFinishField] = &FinishAllParticleSystems;
    RegisterShapeMeshMessages();
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<ParticleSystem>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) { static_cast<ParticleSystem*>(receiver)->OnTransformChanged(uint32_t(data->value.intValue)); },
        TypeOf<int>());
    CreatePropertyBinding();
}

void ParticleSystem::CleanupModule()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Cleared only if it still holds our function, so a callback set by someone else stays.
    if (loop.fields[kUpdateField] == &UpdateAllParticleSystems)
        loop.fields[kUpdateField] = nullptr;
    if (loop.fields[kFinishField] == &FinishAllParticleSystems)
        loop.fields[kFinishField] = nullptr;
    UnregisterParticleLightsCallback();
    DestroyPropertyBinding();
    if (s_Active)
    {
        // Systems can outlive the list. Resetting the index marks them as unlisted, so their later
        // removal does not touch it.
        for (ParticleSystem* system : s_Active->systems)
            system->m_ListIndex = -1;
        DeleteWithLabel(s_Active, kMemParticles);
        s_Active = nullptr;
    }
}

void ParticleSystem::UpdateAllParticleSystems()
{
    UpdateAll(GetCurrentParticleFrameTime());
}

void ParticleSystem::FinishAllParticleSystems()
{
    FinishAll();
}

ModuleClassRegistrar gParticleSystemClasses([] {
    // Hands over the start-up and clean-up functions that create and delete the active list.
    RegisterNativeClass<ParticleSystem, Voror::Component>("ParticleSystem", "", 198, false,
        ClassCallbacks{ &ParticleSystem::InitializeModule, nullptr, &ParticleSystem::CleanupModule });
    RegisterParticlesModuleCallbacks();
    RegisterParticleSystemRendererClass();
});
