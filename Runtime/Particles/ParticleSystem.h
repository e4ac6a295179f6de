#pragma once

// The scene component that emits and simulates particles. It owns its main
// settings, its run state, its 22 modules and its particles; the module set
// and the storage are shared with render jobs through the storage's count.
// Listed systems are updated once a frame, one job per root system.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

class ParticleStorage;
struct ParticleSystemModuleSet;
struct ModuleClassRegistrar;

// What one frame's update is given: the time manager's values, or a test's.
struct ParticleFrameTime
{
    float deltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maxParticleTimestep = 0.03f;
    double gameTime = 0.0;
    // The time manager's scene-load offset: the wind's pulse runs on gameTime + this.
    double timeOffset = 0.0;
    bool playMode = true;
    // The quality level's world-collision queries per frame, shared out among the systems.
    int32_t particleRaycastBudget = 256;
};
ParticleFrameTime GetCurrentParticleFrameTime();

class ParticleSystem;
struct SubEmitterSpawnRequest;
struct EmissionState;

// One usable sub-system of the updated system. Births carry the sub-system's
// start lifetime, start delay and duration (unbounded when it loops).
struct SubEmitterEntry
{
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    float duration = 0.0f;
    int32_t properties = 0;
    ParticleSystem* system = nullptr;
};

// A collision plane in the system's simulation space: normal · x + distance = 0.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t instanceID;
};

// The renderer's values the bounds take, copied on the main thread.
struct ParticleBoundsRendererValues
{
    bool present = false;
    bool stretched = false;
    float velocityScale = 0.0f, lengthScale = 0.0f;
    // Mesh mode: the largest extent of the renderer's meshes; else 0.
    float meshExtent = 0.0f;
    // The largest absolute component of the renderer's pivot.
    float pivot = 0.0f;
};

struct ParticleSystemUpdateData
{
    ParticleSystem* system = nullptr;
    ParticleSystemMainSettings* settings = nullptr;
    ParticleSystemRunState* state = nullptr;
    // Copied on the main thread: the job reads no global.
    ParticleFrameTime time;
    // The wind sources, taken only while the external forces module is on.
    WindSnapshot wind;
    // Births first, then collisions, then deaths.
    dynamic_array<SubEmitterEntry> subEmitters{kMemTempJobAlloc};
    int32_t subEmitterBirths = 0, subEmitterCollisions = 0, subEmitterDeaths = 0;
    // The renderer draws meshes: light ranges follow the particles' volume.
    bool meshRenderer = false;
    ParticleBoundsRendererValues renderer;
    // The collision module's planes, while it collides with planes.
    dynamic_array<CollisionPlane> planes{kMemTempJobAlloc};
    // The trigger module's colliders, while it is on.
    ParticleTriggerColliders triggerColliders;
};

// A parent particle's request to the sub-emitter `index` of `kind` (0 birth,
// 1 collision, 2 death): counts the particles due and hands them to the
// sub-system. Runs in the parent's update.
void TriggerSubEmitterFromParticle(EmissionState& emission, ParticleSystemUpdateData& data, const ParticleStorage& parent, int kind,
    int index, size_t particle, float t, float dt, float duration);

// The systems updated every frame, the seed generator and the frame's time.
struct ActiveParticleSystems
{
    ActiveParticleSystems();

    dynamic_array<ParticleSystem*> systems{kMemParticles};
    int32_t particleRenderFence = 0, trailRenderFence = 0;
    JobFence particleRenderJobFence, trailRenderJobFence;
    Rand seedGenerator;
    float frameDelta = 1.0f;
    ParticleFrameTime time;
};
// Null outside the module's life (before start-up and after shutdown).
ActiveParticleSystems* GetActiveParticleSystems();

class ParticleSystem : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(ParticleSystem, Voror::Component)
public:
    enum SimulateFlags
    {
        kSimulateFixedSteps = 1,
        kSimulateRestart = 2,
    };
    enum UpdateFlags
    {
        kUpdateFixedSteps = 1,
        kUpdateProcedural = 2,
    };

    ParticleSystem(MemLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void ResetWithScripts() override;
    void Deactivate(int deactivateMode) override;

    static void InitializeModule();
    static void CleanupModule();
    // The one animation binding of every system's module values, registered
    // as custom kind 27 while the animation module exists.
    static void CreatePropertyBinding();
    static void DestroyPropertyBinding();

    void Play(bool allowPrewarm = true);
    // Stops emission; with clear also drops the particles.
    void Stop(bool clear);
    void Pause();
    void Simulate(uint32_t flags, float seconds);
    void SyncJobs(bool flushRenderJobs);
    static void SyncAllJobs();
    static void SyncRenderJobs();

    bool IsAliveAt(double time) const;
    // Whether the system's motion has a closed form: only such a system may
    // leave the update list while no camera sees it.
    bool CanRunProcedurally() const;
    // From the renderer's visibility: an unseen system that can stops being
    // simulated (lazy), and a seen lazy one is caught up to the present.
    void OnBecameVisible();
    void OnBecameInvisible();
    // The transform's change message: a system moved while unseen takes its
    // renderer's bounds along, so that a camera finds it again; one given a
    // new parent takes play-on-awake from the top system of its chain.
    void OnTransformChanged(uint32_t flags);
    // The top-most system of the unbroken chain of parents that carry one.
    ParticleSystem& FindRootSystem();
    // Play-on-awake of this system and of every system below its transform.
    void SetPlayOnAwakeRecursive(bool value);
    bool IsPlayingAndAlive() const;
    bool IsPlaying() const { return m_State->playState == kParticlePlayStatePlaying; }
    bool IsPaused() const { return m_State->playState == kParticlePlayStatePaused; }
    bool IsListed() const { return m_ListIndex >= 0; }
    void AddToActiveList();
    void RemoveFromActiveList();

    // The two player-loop hooks, and the same pair with a given frame time.
    static void UpdateAllParticleSystems();
    static void FinishAllParticleSystems();
    static void UpdateAll(const ParticleFrameTime& time);
    static void FinishAll();

    // One update on the main thread (simulation, catch-up).
    void UpdateNow(uint32_t flags, int32_t budget, float dt);

    float GetStartDelay() const;
    void SetStartDelay(float value);
    float GetSimulationSpeed() const { return m_Settings->simulationSpeed; }
    void SetSimulationSpeed(float value) { m_Settings->simulationSpeed = value; }
    bool GetLooping() const { return m_Settings->looping; }
    void SetLooping(bool value) { m_Settings->looping = value; }
    float GetDuration() const { return m_Settings->lengthInSec; }
    uint32_t GetRandomSeed() const { return uint32_t(m_Settings->randomSeed); }
    ParticleSystemMainSettings& GetMainSettings() { return *m_Settings; }
    const ParticleSystemMainSettings& GetMainSettings() const { return *m_Settings; }
    ParticleSystemRunState& GetRunState() { return *m_State; }
    ParticleSystemModuleSet& GetModules() { return *m_Modules; }
    ParticleStorage& GetParticles() { return *m_Particles; }
    size_t GetParticleCount() const;
    // The simulation-space bounds in world space, for the renderer.
    AABB ComputeLocalBounds() const;
    // Main settings and modules clamped after a transfer.
    void CheckConsistency() override;

    // Prewarm time: false when refused; else the time to simulate.
    bool ComputePrewarm(float t, float& simulateTime);
    // The longest chain of start lifetimes below this system, from t.
    float SubEmitterLifetime(float t) const;
    // New particles from a parent's request, advanced by its remaining time.
    void SpawnFromRequest(const SubEmitterSpawnRequest& request);

private:
    friend struct ParticleSystemUpdater;

    void ReleaseRecords();
    void RestartModules();
    void ReserveForPlay();
    void Prewarm();
    void FinishEmission(bool dropWhenEmpty);
    void StopAndDropParticles();
    // Off the list, its bounds kept for the cameras, until it is seen.
    void EnterLazyMode();
    void DropAllParticles();
    void ComputeEmitterTransform();
    void PrepareEmitter();
    // A world-space system takes the velocity of the body it rides on (a
    // Rigidbody on its object or the nearest ancestor, else a Rigidbody2D).
    void UpdateRigidbodyMotion();
    // A system added without its renderer gets one, so that it draws.
    void EnsureRenderer();
    void FinishUpdate();
    // `chain`: the systems from this one up to its root, which it must not feed.
    void PrepareUpdateData(ParticleSystemUpdateData& data, const dynamic_array<const ParticleSystem*>& chain) const;
    void CollectSubEmitters(ParticleSystemUpdateData& data, const dynamic_array<const ParticleSystem*>& skip) const;
    void MarkSubEmitters();
    // This frame's world-collision query share of every listed system.
    static void DistributeRaycastBudget(const dynamic_array<ParticleSystem*>& list, int32_t frameBudget);
    void Revive(double time);
    // This root's system and every sub-system under it, each after the parents that feed it.
    void ScheduleUpdateJobs(class JobBatchDispatcher& dispatcher, const ParticleFrameTime& time, dynamic_array<ParticleSystem*>& waitFor);
    void ScheduleUpdateJob(JobBatchDispatcher& dispatcher, const ParticleFrameTime& time, const JobFence& dependency,
        const dynamic_array<const ParticleSystem*>& chain);
    static void UpdateJob(void* data);
    static double Now();

    ParticleStorage* m_Particles = nullptr;
    ParticleSystemMainSettings* m_Settings = nullptr;
    ParticleSystemRunState* m_State = nullptr;
    ParticleSystemModuleSet* m_Modules = nullptr;
    int32_t m_CollisionQualitySeen = 0;
    int32_t m_RaycastInterval = 0;
    int32_t m_RaycastCountdown = 0;
    int32_t m_RaycastBudget = 0;
    int32_t m_ListIndex = -1;
    bool m_JobScheduled = false;
    JobFence m_UpdateFence;
};

// The class registration; RegisterAllClasses runs it wherever it is linked in.
extern ModuleClassRegistrar gParticleSystemClasses;
