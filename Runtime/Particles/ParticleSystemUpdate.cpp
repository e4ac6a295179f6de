// The per-frame update of every listed system: main-thread preparation, one
// job per root system, and the main-thread finish; inside a job the emitter
// motion, emission, sub-steps, integration, ageing, killing and bounds.

#include <algorithm>
#include <cmath>
#include <limits>
#include <emmintrin.h>
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticlesModule.h"

namespace
{
    // Update jobs per batch handed to the workers.
    constexpr int kJobsPerBatch = 100;
    // A backlog beyond this many sub-steps is dropped: `pending −= step`
    // would stop changing long before 2^24 steps and the loop would never end.
    constexpr uint32_t kMaxSubStepsPerUpdate = 1u << 16;

    // Integer division does the rounding, so `to` must not be zero. RoundUp(33, 32) is 64 / 32 *
    // 32 = 64, and 64 stays 64.
    size_t RoundUp(size_t n, size_t to)
    {
        return (n + to - 1) / to * to;
    }

    // One pass over the particles when only the Initial module moves them:
    // gravity, the animated velocity cleared, ageing and motion. True when one
    // died. Four lanes at a time (the compiler leaves this loop scalar); each
    // lane does the scalar tail's operations in the same order, so results do
    // not depend on where a particle falls.
    bool FusedStep(float* __restrict px, float* __restrict py, float* __restrict pz, float* __restrict vx, float* __restrict vy,
        float* __restrict vz, float* __restrict ax, float* __restrict ay, float* __restrict az, float* __restrict age,
        const float* __restrict inv, size_t first, size_t end, Vector3f dv, float dt)
    {
        // Ages are percentages of the lifetime, hence the 100. A step of 0.02 s on a particle that
        // lives 2 s (inverse 0.5) adds 0.02 * 100 * 0.5 = 1 percent.
        const float scale = dt * 100.0f;
        const __m128 dx4 = _mm_set1_ps(dv.x), dy4 = _mm_set1_ps(dv.y), dz4 = _mm_set1_ps(dv.z), dt4 = _mm_set1_ps(dt);
        // The cap is a float just above 100, so a capped age still passes the `> 100` test below.
        // Capping at exactly 100 would leave finished particles alive.
        const __m128 scale4 = _mm_set1_ps(scale), cap4 = _mm_set1_ps(100.00001f), full4 = _mm_set1_ps(100.0f), zero = _mm_setzero_ps();
        __m128 dead4 = zero;
        size_t i = first;
        // Stops while fewer than four particles remain, so a load never reaches past `end`. The
        // scalar loop takes the last zero to three.
        for (; i + 4 <= end; i += 4)
        {
            // The position below moves by the velocity after gravity, not before it. From rest
            // with dv = -0.2 and dt = 0.02, a particle already falls 0.004 in its first step.
            const __m128 x = _mm_add_ps(_mm_loadu_ps(vx + i), dx4);
            const __m128 y = _mm_add_ps(_mm_loadu_ps(vy + i), dy4);
            const __m128 z = _mm_add_ps(_mm_loadu_ps(vz + i), dz4);
            _mm_storeu_ps(vx + i, x);
            _mm_storeu_ps(vy + i, y);
            _mm_storeu_ps(vz + i, z);
            // With the animated velocity cleared, the position needs `velocity` alone.
            // SimulateStep's general path adds the two together instead.
            _mm_storeu_ps(ax + i, zero);
            _mm_storeu_ps(ay + i, zero);
            _mm_storeu_ps(az + i, zero);
            // min(cap, a) keeps a NaN age as std::min(a, cap) does.
            const __m128 a = _mm_min_ps(cap4, _mm_add_ps(_mm_loadu_ps(age + i), _mm_mul_ps(scale4, _mm_loadu_ps(inv + i))));
            _mm_storeu_ps(age + i, a);
            // Gathers the lanes that died in any group, so one test after the loop is enough. A
            // NaN age compares false and does not count as dead.
            dead4 = _mm_or_ps(dead4, _mm_cmpgt_ps(a, full4));
            _mm_storeu_ps(px + i, _mm_add_ps(_mm_loadu_ps(px + i), _mm_mul_ps(x, dt4)));
            _mm_storeu_ps(py + i, _mm_add_ps(_mm_loadu_ps(py + i), _mm_mul_ps(y, dt4)));
            _mm_storeu_ps(pz + i, _mm_add_ps(_mm_loadu_ps(pz + i), _mm_mul_ps(z, dt4)));
        }
        int dead = _mm_movemask_ps(dead4);
        // The same arithmetic for the leftover particles; a change to one loop has to be made in
        // the other as well.
        for (; i < end; ++i)
        {
            const float x = vx[i] + dv.x, y = vy[i] + dv.y, z = vz[i] + dv.z;
            vx[i] = x, vy[i] = y, vz[i] = z;
            ax[i] = ay[i] = az[i] = 0.0f;
            const float a = std::min(age[i] + scale * inv[i], 100.00001f);
            age[i] = a;
            dead |= a > 100.0f;
            px[i] += x * dt, py[i] += y * dt, pz[i] += z * dt;
        }
        return dead != 0;
    }

    // Min and max of one axis, four lanes at a time.
    void AxisRange(const float* v, size_t n, float& lo, float& hi)
    {
        // Reads v[0] unconditionally, so n must be at least 1. ComputeBounds returns early for an
        // empty, non-analytic system before it gets here.
        __m128 mn = _mm_set1_ps(v[0]), mx = mn;
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps(v + i);
            mn = _mm_min_ps(mn, x);
            mx = _mm_max_ps(mx, x);
        }
        // Folds the four lanes into one value. With n below 4 the vector loop never ran and the
        // lanes still hold v[0], so the fold yields v[0] and the tail loop does the rest.
        float a[4], b[4];
        _mm_storeu_ps(a, mn);
        _mm_storeu_ps(b, mx);
        lo = std::min(std::min(a[0], a[1]), std::min(a[2], a[3]));
        hi = std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
        for (; i < n; ++i)
            lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
    }
}

// Runs one update, or one parent's spawn request, on a single system. It is built on the stack and
// only refers to the system's settings, state, modules and particles. Update is the entry for a
// frame and SpawnFromRequest the entry for a parent's births; both meet in Emit and SimulateStep.
// A null `data` or `wind` switches off the steps that need it.
struct ParticleSystemUpdater
{
    ParticleSystem& system;
    ParticleSystemMainSettings& settings;
    ParticleSystemRunState& state;
    ParticleSystemModuleSet& modules;
    ParticleStorage& particles;
    const ParticleFrameTime& time;
    const WindSnapshot* wind = nullptr;
    // Sub-emitters and collision planes; null for particles a parent spawns ahead.
    ParticleSystemUpdateData* data = nullptr;
    // What the bounds take from the renderer (none for particles a parent spawns ahead).
    ParticleBoundsRendererValues renderer;

    // Dereferences the system's four pointers, so they must be set by now. `time` is kept by
    // reference and has to outlive the updater, which is why UpdateJob frees its data last.
    ParticleSystemUpdater(ParticleSystem& s, const ParticleFrameTime& t)
        : system(s), settings(*s.m_Settings), state(*s.m_State), modules(*s.m_Modules), particles(*s.m_Particles), time(t)
    {
    }

    bool Playing() const { return state.playState == kParticlePlayStatePlaying; }
    // Custom space answers false here, so it shares the local branches that ask World(). The birth
    // matrix is chosen by a separate test for local space, which custom space does not pass.
    bool World() const { return settings.moveWithTransform == kSimulationSpaceWorld; }

    // Has to run before particles are made or stepped, since the modules write into these optional
    // arrays. The 3D size and 3D rotation arrays are dropped again once nothing asks for them; the
    // others are only switched on here.
    void EnsureParticleArrays()
    {
        const InitialModule& initial = modules.initial;
        if (initial.size3D || state.keep3DSize)
            particles.Enable3DSize();
        else
            particles.Drop3DSize();
        for (int stream = 0; stream < CustomDataModule::kStreamCount; ++stream)
            if (modules.customData.enabled && modules.customData.mode[stream] != kCustomDataDisabled)
                particles.EnableCustomData(ParticleStorage::CustomDataStream(stream));
        const bool rotating = modules.rotation.enabled || modules.rotationBySpeed.enabled;
        if (rotating)
            particles.EnableAngularVelocity();
        // Several sources can need three rotation axes, and one is enough. `keep3DRotation` holds
        // on to the arrays even when no module setting asks for them. Without them, the
        // integration loops treat axis 2 as the only rotation.
        if (initial.rotation3D || state.keep3DRotation || (modules.shape.enabled && modules.shape.alignToDirection) ||
            (modules.rotation.enabled && modules.rotation.separateAxes) ||
            (modules.rotationBySpeed.enabled && modules.rotationBySpeed.separateAxes))
            particles.Enable3DRotation();
        else
            particles.Drop3DRotation();
        if (modules.inheritVelocity.NeedsEmitterVelocity())
            particles.EnableEmitterVelocity();
        if (modules.trail.enabled)
            particles.EnableTrailHistory();
        if (modules.lights.enabled)
            particles.EnableLightFlags();
    }

    // Prepares the arrays and the emitter velocity, turns the frame time into a sub-step length,
    // emits by distance once, then lets AdvanceAndEmit use up the pending time. The bounds come
    // last because they read the final particles. A system that is not playing gains no time and
    // emits nothing, but still gets its bounds and trail vertex count.
    void Update(uint32_t flags, int32_t budget, float dt)
    {
        // The count is capped at two: five birth sub-emitters still ask for two accumulators.
        if (data != nullptr && modules.sub.enabled && data->subEmitterBirths > 0)
            particles.SetEmitAccumulatorCount(std::min(data->subEmitterBirths, 2));
        // Rounds the ray budget up to a multiple of four: 5 becomes 8 and 0 stays 0. The sum is
        // done in 64 bits so that adding 3 to a budget near the int32 limit cannot overflow.
        state.raycastBudget = (int64_t(budget) + 3) / 4 * 4;
        const Vector3f emitterPosition = state.emitterMatrix.GetPosition();
        if (state.firstUpdate)
        {
            // With no earlier position to compare, the current one stands in. Otherwise the first
            // velocity would be a jump from the origin to wherever the emitter is placed.
            state.previousEmitterPosition = emitterPosition;
            // The delay is drawn only for a system whose clock has not moved and that has no lazy
            // start time. It comes from the stored seed, so the same seed gives the same delay.
            if (state.cycleTime == 0.0f && state.lazyStartTime == 0.0)
                state.startDelayLeft = settings.startDelay.Evaluate(0.0f, ParticleRandom(uint32_t(settings.randomSeed), 0));
            state.firstUpdate = false;
        }
        // The velocity below divides by dt, so a tiny or zero frame keeps the last one. The same
        // holds for a system that is not playing.
        if (dt > 0.0001f && Playing())
        {
            // On a body, the emitter's own move is the part the body's velocity does not explain.
            const ParticleSystemRunState::RigidbodyMotion& body = state.rigidbodyMotion;
            // Outside world space the velocity is zero. On a body, take an emitter that moved 0.5
            // while the body moved 0.4 in 0.1 s at a body velocity of 4: the result is (0.5 - 0.4)
            // / 0.1 + 4 = 5.
            if (!World())
                state.emitterVelocity = Vector3f(0, 0, 0);
            else if (body.on)
                state.emitterVelocity = ((emitterPosition - state.previousEmitterPosition) - (body.position - body.previousPosition)) / dt + body.velocity;
            else
                state.emitterVelocity = (emitterPosition - state.previousEmitterPosition) / dt;
        }
        // Drops the last update's events, so FinishUpdate sends messages just for hits recorded
        // from here on.
        particles.collisionEvents.clear();
        EnsureParticleArrays();
        if (data != nullptr && modules.collision.enabled)
            modules.collision.PlanesToSimulationSpace(*data);

        // A negative speed counts as zero, so time never runs backwards.
        const float e = std::max(settings.simulationSpeed, 0.0f) * dt;
        float s;
        // Picks the sub-step length. A frame within the limit is one step; a longer one is split
        // evenly. With e = 0.05 and a limit of 0.03, ceil(1.67) = 2 gives steps of 0.025. Fixed
        // steps ignore the frame length, and whatever does not fill a step stays in `pendingTime`.
        if (flags & ParticleSystem::kUpdateFixedSteps)
            s = time.playMode ? time.fixedDeltaTime : 0.02f;
        else if (e <= time.maxParticleTimestep)
            s = e;
        else
            s = e / std::ceil(e / time.maxParticleTimestep);
        // Written as a negation so that a NaN step also returns. A step of zero would never use up
        // the pending time in AdvanceAndEmit. The bounds keep their previous value on this path.
        if (!(s >= 0.00001f))
            return;
        if (Playing())
        {
            state.pendingTime += e;
            const EmissionModule& emission = modules.emission;
            if (!state.stoppedEmitting && emission.enabled && emission.rateOverDistance.scalar > 0.0f)
            {
                // Distance emission happens once per update, not per sub-step, so it uses the
                // cycle time that the end of the update will reach. Clock 4.9 plus 0.3 pending in
                // a looping 5 s system gives 0.2; a system that does not loop stays at 5.
                float t = state.cycleTime + state.pendingTime;
                t = settings.looping ? std::fmod(t, settings.lengthInSec) : std::min(t, settings.lengthInSec);
                const uint64_t n = emission.EmitOverDistance(state.emission, state.emitterVelocity, t, e, settings.lengthInSec);
                Emit(n, n, t, e, 0.0f);
            }
        }
        if (Playing())
        {
            AdvanceAndEmit(s, flags);
            if (flags & ParticleSystem::kUpdateProcedural)
                EvaluateProcedural();
        }
        ComputeBounds();
        if (modules.trail.enabled)
            modules.trail.CountVertices(particles);
    }

    // Moves the clock within [0, length]. A looping clock at 4.9 of 5 s moved by 0.3 lands on 0.2
    // and counts one loop. There is one subtraction, so d must not exceed the length. A clock
    // exactly at the length does not wrap yet.
    void AdvanceCycleTime(float d)
    {
        state.cycleTime += d;
        if (settings.looping)
        {
            if (state.cycleTime > settings.lengthInSec)
            {
                state.cycleTime -= settings.lengthInSec;
                ++state.loopCount;
            }
        }
        else
            state.cycleTime = std::min(state.cycleTime, settings.lengthInSec);
    }

    // Takes `pendingTime` down in steps and leaves a remainder shorter than s for the next update.
    // Within a step the clock moves first, then the existing particles, and emission comes last.
    // New particles are therefore not simulated by the step that made them; Emit gives them their
    // partial step itself.
    void AdvanceAndEmit(float s, uint32_t flags)
    {
        const bool procedural = (flags & ParticleSystem::kUpdateProcedural) != 0;
        // The clock as the update began. The start delay below is counted down only if this was
        // zero.
        const float c0 = state.cycleTime;
        const float length = settings.lengthInSec;
        uint32_t steps = 0;
        while (s <= state.pendingTime)
        {
            if (++steps > kMaxSubStepsPerUpdate)
            {
                state.pendingTime = 0.0f;
                break;
            }
            float step = s;
            // A large backlog is worked off in coarser steps. With 12 s pending and s = 0.02,
            // steps are up to 1 s long until 10 s remain, then up to 0.2 s until 5 s remain, then
            // 0.02 s again. The minimum with the length keeps a coarse step within one cycle, as
            // AdvanceCycleTime needs.
            if (state.pendingTime > 10.0f)
            {
                if (step <= 1.0f)
                    step = std::min(length, 1.0f);
            }
            else if (state.pendingTime > 5.0f && step <= 0.2f)
                step = std::min(length, 0.2f);
            const float t0 = state.cycleTime;
            float t1 = t0;
            // The clock stands still while a start delay is left, so t0 and t1 are equal for such
            // a step.
            if (state.startDelayLeft == 0.0f)
            {
                AdvanceCycleTime(step);
                t1 = state.cycleTime;
            }
            // AdvanceCycleTime clamps a clock that does not loop to the length, so `>=` is what
            // detects the end. The check comes before the emission below, which looks at
            // `stoppedEmitting`.
            if (!settings.looping && t1 >= length)
                system.FinishEmission(true);
            // A procedural system only grows its batches older here. Its particles are rebuilt
            // from the records afterwards, so stepping them would be wasted work.
            if (procedural)
                for (ProceduralEmissionRecord& record : state.proceduralRecords)
                    record.age += step;
            else
                SimulateStep(0, step);
            if (modules.shape.enabled)
                modules.shape.AdvancePhases(state.cycleTime / length, step);
            if (!state.stoppedEmitting)
            {
                // The step in which the delay runs out emits for its remaining part only. A delay
                // of 0.05 with steps of 0.02 goes 0.03, 0.01, -0.01: the first two steps emit
                // nothing, and the third emits over 0.01 s and sets the delay to zero.
                float emitStep = step;
                if (c0 == 0.0f && state.startDelayLeft > 0.0f)
                {
                    state.startDelayLeft -= emitStep;
                    emitStep = std::max(-state.startDelayLeft, 0.0f);
                    state.startDelayLeft = std::max(state.startDelayLeft, 0.0f);
                }
                if (emitStep > 0.0f && modules.emission.enabled)
                {
                    uint64_t continuous = 0;
                    const uint64_t n = modules.emission.EmitOverTime(state.emission, continuous, t0, t1, length);
                    // The last argument of Emit is how many steps are still to come after this
                    // one. With 0.05 pending and a step of 0.025 it is 0.05 / 0.025 - 1 = 1. It
                    // relies on `pendingTime` not having been reduced yet.
                    if (procedural)
                        RecordProceduralEmission(n, continuous, t1, emitStep);
                    else
                        Emit(n, continuous, t1, emitStep, std::max(state.pendingTime / step - 1.0f, 0.0f));
                }
            }
            state.pendingTime -= step;
            // Spherical wind tests the bounds: each further step sees current ones.
            if (!procedural && modules.externalForces.enabled && s <= state.pendingTime)
                ComputeBounds();
        }
    }

    // A batch of a procedural update: kept as a record, its particles made
    // when the update ends (EvaluateProcedural), under the particle limit.
    void RecordProceduralEmission(uint64_t n, uint64_t k, float t, float e)
    {
        // The particle limit covers all recorded batches together. With a limit of 100 and 95
        // recorded, a batch of 10 is stored as 5. The clamp on k keeps the spaced particles within
        // the stored count.
        uint64_t recorded = 0;
        for (const ProceduralEmissionRecord& record : state.proceduralRecords)
            recorded += uint64_t(record.count);
        const uint64_t limit = modules.initial.GetParticleLimit();
        if (recorded >= limit)
            return;
        const uint64_t count = std::min(n, limit - recorded);
        if (count == 0)
            return;
        const EmissionState& es = state.emission;
        // Stores the same spacing that Emit works out directly. A step fraction of 0.25 over 0.02
        // s gives an interval of 0.005 s, so with a remainder of 0.5 the second particle is 1.5 *
        // 0.005 = 0.0075 s older than the batch's own age.
        state.proceduralRecords.push_back(ProceduralEmissionRecord{ t, 0.0f, es.remainder, es.stepFraction * e, int32_t(count), std::min(k, count) });
    }

    // The particles of every recorded batch, made again from the seed and
    // moved in closed form to their ages: ballistically under constant
    // gravity, then by the rotation, velocity and force modules' integrals.
    void EvaluateProcedural()
    {
        // Rebuilds the whole particle set from nothing, which is why it starts by emptying the
        // storage. If the memory cannot be reserved, the system shows no particles for now but
        // keeps its records for the next evaluation.
        dynamic_array<ProceduralEmissionRecord>& records = state.proceduralRecords;
        size_t total = 0;
        for (const ProceduralEmissionRecord& record : records)
            total += size_t(record.count);
        particles.Resize(0);
        if (!particles.Reserve(RoundUp(total + 3, 32)))
            return;
        // Each evaluation makes the same particles: the generators start from the seed.
        modules.initial.ResetSeed(settings);
        modules.shape.ResetSeed(system.GetRandomSeed());
        const Vector3f g = modules.initial.GetConstantGravity(settings, state);
        Matrix4x4f birth;
        // Local particles live in the emitter's own space, so they start from the identity.
        // Otherwise the emitter's present matrix places the particles of old and new batches
        // alike.
        if (settings.moveWithTransform == kSimulationSpaceLocal)
            birth.SetIdentity();
        else
            birth = state.emitterMatrixInSimulationSpace;
        size_t kept = 0;
        for (size_t r = 0; r < records.size(); ++r)
        {
            // A copy, because the list is compacted in place further down. `kept` never passes r,
            // so a write cannot reach a record that has not been read.
            const ProceduralEmissionRecord record = records[r];
            const size_t c = particles.GetParticleCount();
            const size_t add = size_t(std::max(record.count, 0));
            // The storage grows batch by batch, so c is where the batch's particles start. An
            // empty batch drops out of the list here.
            if (add == 0 || !particles.Resize(c + add))
                continue;
            InitNewParticles(c, add, record.emissionTime, birth, state.emitterVelocity, EmissionTiming{});
            bool alive = false;
            for (size_t j = 0; j < add; ++j)
            {
                const size_t i = c + j;
                const float offset = record.firstOffset + float(j);
                // The first `spacedCount` particles are spread over the step, and the rest, the
                // bursts, share the batch's age. With age 1, interval 0.01, first offset 0.5 and
                // three spaced particles, the ages are 1.005, 1.015, 1.025 and then 1 for the
                // others.
                const float tau = offset < float(record.spacedCount) ? record.age + offset * record.interval : record.age;
                for (int a = 0; a < 3; ++a)
                {
                    // The birth velocity is read before it is overwritten, since the position
                    // formula needs it: g * tau² / 2 + v * tau. With g = -10, v = 5 and tau = 1
                    // the particle is back at its start and moves at -5.
                    const float v = particles.velocity[a][i];
                    particles.position[a][i] += (&g.x)[a] * tau * tau * 0.5f + tau * v;
                    particles.velocity[a][i] = (&g.x)[a] * tau + v;
                }
                particles.agePercent[i] += tau * 100.0f * particles.invStartLifetime[i];
                alive |= !ParticleStorage::IsDead(particles.agePercent[i]);
                // Without 3D rotation, axis 2 alone turns, so the loop starts there.
                if (particles.HasAngularVelocity())
                    for (int a = particles.Has3DRotation() ? 0 : 2; a < 3; ++a)
                        particles.rotation[a][i] += particles.angularVelocity[a][i] * tau;
            }
            // A batch whose particles are all past their lives stays past them.
            if (alive)
                records[kept++] = record;
        }
        records.resize_uninitialized(kept);
        // Killing waits until the batches are all placed, because the loops above address
        // particles by their offset from c. The survivors alone then go through the modules'
        // integrals.
        KillDeadParticles(0);
        const size_t end = particles.GetParticleCount();
        if (end > 0)
        {
            CatchUpNewParticles(0, end);
            if (modules.customData.enabled)
                modules.customData.Update(particles, 0, end);
        }
    }

    // Where new particles come from: the emitter, or a parent's particle.
    struct EmitSource
    {
        // Places newborns in the simulation space, not in world space, unless the two are the
        // same.
        Matrix4x4f birth;
        Vector3f velocity;
        // Borrowed, so it must stay alive through the Emit call. SpawnFromRequest points it at a
        // local when the request carries no timing.
        const EmissionState* timing;
    };

    // n particles, the first k of them continuous, born at cycle time t
    // within a step of e seconds, led by r steps of emitter travel.
    void Emit(uint64_t n, uint64_t k, float t, float e, float lead)
    {
        // Fills the source from the system's own emitter and passes it on. The returned index is
        // dropped, since a system's own emission has no use for it.
        EmitSource source;
        if (settings.moveWithTransform == kSimulationSpaceLocal)
            source.birth.SetIdentity();
        else
            source.birth = state.emitterMatrixInSimulationSpace;
        source.velocity = state.emitterVelocity;
        source.timing = &state.emission;
        Emit(n, k, t, e, lead, source);
    }

    // The same from a given source; returns the index of the first new particle.
    size_t Emit(uint64_t n, uint64_t k, float t, float e, float lead, const EmitSource& source)
    {
        // Makes room, gives the newborns their start values, then moves each one forward by its
        // own age within the step. Sub-emitter births and removals follow at the end, over the new
        // range only.
        const size_t c = particles.GetParticleCount();
        const size_t limit = modules.initial.GetParticleLimit();
        // At the limit the current count is returned, so a caller that compares the count with the
        // result sees that nothing was born.
        if (c >= limit || n == 0)
            return c;
        // The minimum is taken in 64 bits before narrowing, so a huge n cannot wrap. With a limit
        // of 1000 and 990 particles, a request for 50 makes 10.
        const size_t add = size_t(std::min<uint64_t>(n, limit - c));
        k = std::min<uint64_t>(k, add);
        // Reserving in blocks of 32 avoids growing the arrays at each small emission: 30 particles
        // plus 5 reserve 64. If either call fails, none of the new particles are set up.
        if (!particles.Reserve(RoundUp(c + add, 32)) || !particles.Resize(c + add))
            return c;
        const EmissionState& timing = *source.timing;
        InitNewParticles(c, add, t, source.birth, source.velocity, k > 0 ? EmissionTiming{timing.stepFraction, timing.remainder} : EmissionTiming{});
        const size_t end = c + add;

        // Each particle is dated back inside the step, spread along the emitter's path.
        const EmissionState& es = *source.timing;
        const bool rotationActive = modules.rotation.enabled || modules.rotationBySpeed.enabled;
        const Vector3f ev = source.velocity;
        const bool births = data != nullptr && modules.sub.enabled && data->subEmitterBirths > 0;
        dynamic_array<float> elapsed(kMemTempAlloc);
        if (births)
            elapsed.resize_uninitialized(add);
        for (size_t j = 0; j < add; ++j)
        {
            const size_t i = c + j;
            // The share of the step a particle has already lived. With a step fraction of 0.25 and
            // a remainder of 0.5, the first two get 0.125 and 0.375. Particles from index k on get
            // 0, which means born at the step's end.
            const float u = j < k ? std::clamp(es.stepFraction * (es.remainder + float(j)), 0.0f, 1.0f) : 0.0f;
            const float tau = e * u;
            if (births)
                elapsed[j] = tau;
            // Run for one particle at a time because each has its own partial step. It comes
            // before the move below, which reads the velocities.
            modules.initial.Update(settings, state, particles, i, i + 1, tau, rotationActive);
            particles.agePercent[i] += tau * 100.0f * particles.invStartLifetime[i];
            // The birth matrix holds the emitter where the update ends, so the particle is set
            // back along the emitter's path. With e = 0.02, one step still to come and u = 0.5,
            // that is 0.02 * 1.5 = 0.03 s of travel. The particle's own motion covers just tau,
            // because the coming steps will move it further.
            const float back = e * (lead + u);
            for (int a = 0; a < 3; ++a)
                particles.position[a][i] += (particles.velocity[a][i] + particles.animatedVelocity[a][i]) * tau - (&ev.x)[a] * back;
            if (particles.HasAngularVelocity())
                for (int a = particles.Has3DRotation() ? 0 : 2; a < 3; ++a)
                    particles.rotation[a][i] += particles.angularVelocity[a][i] * tau;
            // A particle of age zero has nothing to catch up on.
            if (tau > 0.0f)
                CatchUpNewParticles(i, i + 1);
        }
        if (modules.customData.enabled)
            modules.customData.Update(particles, c, end);
        // `elapsed` is matched to the new particles by position, so this has to run before
        // KillDeadParticles takes some out and shifts the indices.
        if (births)
            modules.sub.EmitBirth(*data, particles, c, end, elapsed.data(), 0.0f);
        // A lifetime shorter than the partial step ends a particle right here, after its birth has
        // been reported.
        KillDeadParticles(c);
        return c;
    }

    // The start values of particles [c, c + add) born at cycle time t: the
    // initial module's, the start speed, the shape's placement and the
    // inherited velocity.
    void InitNewParticles(size_t c, size_t add, float t, const Matrix4x4f& birth, const Vector3f& emitterVelocity, const EmissionTiming& fractions)
    {
        // The order matters: the initial module fills the random seeds and start velocities that
        // the speed loop reads and multiplies, and the shape then works on the scaled velocities.
        // The inherited velocity goes on last, so the start speed does not scale it.
        modules.initial.InitializeParticles(settings, particles, birth, c, t);
        if (modules.lights.enabled)
            modules.lights.AssignLightsToNewParticles(particles, c, add);
        const float normalized = t / settings.lengthInSec;
        const float times[4] = { normalized, normalized, normalized, normalized };
        const size_t end = c + add;
        // The speed curve is evaluated four values at a time. Ten particles make groups of 4, 4
        // and 2; the unused lanes get a random value of 0 and are not written back.
        for (size_t g = c; g < end; g += 4)
        {
            const size_t lanes = std::min<size_t>(4, end - g);
            float r[4] = { 0, 0, 0, 0 }, speed[4];
            // The random value depends on the particle's own seed, not on its lane or group, so
            // the same seed gives the same speed wherever the particle is stored.
            for (size_t l = 0; l < lanes; ++l)
                r[l] = ParticleRandom(particles.randomSeed[g + l], 0x96AA4DE3u);
            modules.initial.startSpeed.Evaluate(times, r, speed);
            for (size_t l = 0; l < lanes; ++l)
                for (int a = 0; a < 3; ++a)
                    particles.velocity[a][g + l] *= speed[l];
        }
        if (modules.shape.enabled)
            modules.shape.EmitParticles(particles, fractions, birth, state.emitterScale, c, true, uint32_t(add));
        modules.inheritVelocity.InitializeParticles(particles, c, end, emitterVelocity, normalized, World());
    }

    // Trails that outlive their particles keep it, stopped, until their last point expires.
    bool KeptForTrail(size_t i) const
    {
        // The index is checked against the history's own count before its arrays are read. A dead
        // particle kept this way still takes up a slot and counts towards the particle limit.
        return modules.trail.enabled && !modules.trail.dieWithParticles && particles.HasTrailHistory() &&
            i < particles.trailHistory.particleCount && particles.trailHistory.count[i] > 0;
    }

    // After a kill the index stays put, because another particle may now be in that slot. The loop
    // ends because a kill lowers the count and any other case moves i on. Particles before `first`
    // are not looked at.
    void KillDeadParticles(size_t first)
    {
        size_t i = first;
        while (i < particles.GetParticleCount())
        {
            if (ParticleStorage::IsDead(particles.agePercent[i]) && !KeptForTrail(i))
                KillParticle(i);
            else
                ++i;
        }
    }

    // The death sub-emitters hear of it before the particle goes.
    void KillParticle(size_t i)
    {
        if (data != nullptr && modules.sub.enabled && data->subEmitterDeaths > 0)
        {
            // The death triggers draw from a generator of their own, seeded from the system's
            // current random state, so a death does not advance the system's own emission
            // sequence. The triggers of one particle share it.
            EmissionState emission;
            emission.random.SetSeed(state.emission.random.x);
            for (int32_t j = 0; j < data->subEmitterDeaths; ++j)
                TriggerSubEmitterFromParticle(emission, *data, particles, kSubEmitterDeath, j, i, 0.0001f, 0.0001f, 1.0f);
        }
        // Comes after the triggers, which still read the particle at index i.
        particles.KillParticle(i);
    }

    // After a step: births of the living particles, then collisions, lights and trails.
    void PostStepModules(size_t first, float dt)
    {
        // Both paths of SimulateStep end here, after the dead are gone, so the count is read
        // afresh. No birth times are passed, unlike in Emit: these particles lived through the
        // whole step. Steps that need `data` are skipped for particles a parent spawns ahead.
        if (data != nullptr && modules.sub.enabled && data->subEmitterBirths > 0)
            modules.sub.EmitBirth(*data, particles, first, particles.GetParticleCount(), nullptr, dt);
        if (data != nullptr && modules.collision.enabled)
            modules.collision.Update(*data, particles, first, dt);
        if (data != nullptr && modules.trigger.enabled)
            modules.trigger.Update(particles, first, dt, data->triggerColliders, World() ? nullptr : &state.emitterMatrix);
        if (data != nullptr && modules.lights.enabled)
            modules.lights.UpdateLights(particles, modules, settings, state, data->meshRenderer);
        // Particles a parent spawns ahead leave no trail points: the trail clock is the system's own.
        if (data != nullptr && modules.trail.enabled)
            modules.trail.Update(particles, first, dt, World() ? nullptr : &state.emitterMatrix);
        // If the trail module was switched off, old points are cleared so that they do not
        // reappear once it is switched on again.
        if (!modules.trail.enabled && particles.HasTrailHistory())
            for (size_t i = 0; i < particles.trailHistory.particleCount; ++i)
                particles.trailHistory.ResetSlot(i);
    }

    // A parent's particles, placed and advanced by what is left of its update.
    void SpawnFromRequest(const SubEmitterSpawnRequest& q)
    {
        // `r` is the time still left of the parent's update. Particles that would not outlive it
        // are not made: 3 s left against a start lifetime of 2 s returns at once. The negated
        // comparison also turns away NaN.
        float r = q.pendingTime;
        if (q.totalCount == 0 || !(r < modules.initial.startLifetime.scalar))
            return;
        EnsureParticleArrays();
        const float speed = Magnitude(q.velocity);
        // A parent particle that hardly moves has no usable direction. Zero is used instead of
        // dividing by a tiny speed, and the identity steps in when no rotation can be built.
        const Vector3f d = speed > 0.00001f ? q.velocity / speed : Vector3f(0, 0, 0);
        Matrix3x3f look;
        // The up vector changes with the direction so that it is not parallel to it along the main
        // axes. Direction (0, 0, 1) gets up (0, 1, 0), and (0, 1, 0) gets (0, 0, 1).
        if (!LookRotationToMatrix(d, Vector3f(0, std::fabs(d.z), 1.0f - std::fabs(d.z)), look))
            look.SetIdentity();
        look *= state.emitterRotation;
        EmitSource source;
        source.birth = Matrix4x4f(look);
        source.birth.Get(0, 3) = q.position.x, source.birth.Get(1, 3) = q.position.y, source.birth.Get(2, 3) = q.position.z;
        source.velocity = q.velocity;
        // The request is in world space, so outside world simulation both position and velocity
        // are brought into the emitter's space. The matrix is copied first because the product is
        // written back into its own input. The velocity goes through MultiplyVector3, as a
        // direction must not pick up the emitter's position.
        if (!World())
        {
            Matrix4x4f world = source.birth;
            MultiplyMatrices3x4(state.inverseEmitterMatrix, world, source.birth);
            source.velocity = state.inverseEmitterMatrix.MultiplyVector3(q.velocity);
        }
        // Scales the three axis columns and leaves the fourth alone, so the size of the emission
        // area changes but not the place of birth.
        for (int a = 0; a < 3; ++a)
            source.birth.Get(a, 0) *= state.worldScale.x, source.birth.Get(a, 1) *= state.worldScale.y, source.birth.Get(a, 2) *= state.worldScale.z;
        EmissionState none;
        source.timing = q.emissionState != nullptr ? static_cast<const EmissionState*>(q.emissionState) : &none;
        const float length = settings.lengthInSec;
        // Uses the same coarse step sizes as AdvanceAndEmit, but picks one for the whole
        // remainder: with 7 s left, the step stays at up to 0.2 s to the end.
        float step = time.playMode ? time.fixedDeltaTime : 0.02f;
        if (r > 10.0f && step <= 1.0f)
            step = std::min(length, 1.0f);
        else if (r > 5.0f && r <= 10.0f && step <= 0.2f)
            step = std::min(length, 0.2f);
        const float t = settings.looping ? std::fmod(q.t, length) : q.t;
        // The parent's colour, size and rotation apply to this one Emit call. They are set back to
        // neutral values right after it; otherwise the next particles made by this system would
        // inherit them too.
        modules.initial.SetInheritedProperties(q.color, q.size, q.rotation, q.rotationAxis);
        const size_t first = Emit(q.totalCount, q.continuousCount, t, q.dt, 0.0f, source);
        modules.initial.SetInheritedProperties(ColorRGBA32(255, 255, 255, 255), Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        uint32_t steps = 0;
        // Only the particles from `first` on are advanced, since the older ones are moved by the
        // system's own update. The lower limit on the step matters because a step of zero would
        // never bring r down. The loop also ends once the new particles have all died.
        while (step > 0.0001f && step <= r && particles.GetParticleCount() > first && ++steps <= kMaxSubStepsPerUpdate)
        {
            r -= step;
            SimulateStep(first, step);
        }
    }

    // Modules other than the Initial one that change the particles each step.
    bool OnlyInitialMoves() const
    {
        // Guards the fast path in SimulateStep. A module that changes velocity, rotation or custom
        // data per step has to be listed here, or FusedStep will leave it out. Trails are listed
        // because dead particles kept for their trail must be stopped, which only the general path
        // does. Collision, triggers and lights are not, since PostStepModules runs them on both
        // paths.
        const ParticleSystemModuleSet& m = modules;
        return !(m.rotation.enabled || m.velocity.enabled || m.noise.enabled || m.inheritVelocity.enabled || m.force.enabled ||
            m.externalForces.enabled || m.clampVelocity.enabled || m.rotationBySpeed.enabled || m.customData.enabled || m.trail.enabled);
    }

    // Moves the particles from `first` on by one step. When gravity is the same for the whole set
    // and no listed module is on, a single fused pass does the work. Otherwise the modules run
    // first, then ageing, motion, removal and rotation, in that order.
    void SimulateStep(size_t first, float dt)
    {
        const size_t end = particles.GetParticleCount();
        Vector3f dv;
        if (first < end && OnlyInitialMoves() && modules.initial.GetUniformGravityStep(settings, state, dt, dv))
        {
            ParticleStorage& p = particles;
            // Removal is skipped unless the pass reports a death, which saves a second walk over
            // the particles in most steps where nothing ends.
            if (FusedStep(p.position[0].data(), p.position[1].data(), p.position[2].data(), p.velocity[0].data(), p.velocity[1].data(),
                    p.velocity[2].data(), p.animatedVelocity[0].data(), p.animatedVelocity[1].data(), p.animatedVelocity[2].data(),
                    p.agePercent.data(), p.invStartLifetime.data(), first, end, dv, dt))
                KillDeadParticles(first);
            IntegrateRotation(first, dt);
            PostStepModules(first, dt);
            return;
        }
        if (first < end)
        {
            modules.initial.Update(settings, state, particles, first, end, dt, modules.rotation.enabled || modules.rotationBySpeed.enabled);
            UpdateModules(first, end, dt);
        }
        float* age = particles.agePercent.data();
        const float* inv = particles.invStartLifetime.data();
        const float scale = dt * 100.0f;
        for (size_t i = first; i < end; ++i)
            age[i] = std::min(age[i] + scale * inv[i], 100.00001f);
        // A dead particle that stays for its trail is stopped here, before the positions move, so
        // it remains where it died while the trail runs out.
        if (modules.trail.enabled && !modules.trail.dieWithParticles)
            for (size_t i = first; i < end; ++i)
                if (ParticleStorage::IsDead(age[i]))
                    for (int a = 0; a < 3; ++a)
                        particles.velocity[a][i] = particles.animatedVelocity[a][i] = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            float* p = particles.position[a].data();
            const float* v = particles.velocity[a].data();
            const float* w = particles.animatedVelocity[a].data();
            for (size_t i = first; i < end; ++i)
                p[i] += (v[i] + w[i]) * dt;
        }
        // Removal comes after the motion and before rotation and the post-step modules, so those
        // work on the remaining particles. Both read the count again, as `end` may now be too
        // large.
        KillDeadParticles(first);
        IntegrateRotation(first, dt);
        PostStepModules(first, dt);
    }

    // What the enabled modules add to the particles [first, end) each step, in the set's order.
    void UpdateModules(size_t first, size_t end, float dt)
    {
        const float direction = modules.initial.randomizeRotationDirection;
        if (modules.rotation.enabled)
            modules.rotation.Update(particles, first, end, direction);
        if (modules.velocity.enabled)
        {
            Matrix3x3f turn;
            const bool turned = VelocityTurn(turn);
            modules.velocity.Update(particles, first, end, turned ? &turn : nullptr);
        }
        // Runs before rotation by speed, so that module sees the velocities after forces, wind and
        // the clamp.
        UpdateForceModules(first, end, dt, true);
        if (modules.rotationBySpeed.enabled)
            modules.rotationBySpeed.Update(particles, first, end, direction);
        if (modules.customData.enabled)
            modules.customData.Update(particles, first, end);
    }

    // Noise, inherited velocity, force, wind and the clamp, in that order. The
    // partial step of new particles (`regular` false) does not scroll the noise;
    // the force there comes in closed form and the wind and clamp wait for the next step.
    void UpdateForceModules(size_t first, size_t end, float dt, bool regular)
    {
        if (modules.noise.enabled)
            modules.noise.Update(settings, particles, first, end, dt, regular, state.cycleTime, system.GetInstanceID());
        Matrix3x3f forceTurn;
        const bool forceTurned = modules.force.enabled &&
            GetModuleSpaceMatrix(World(), modules.force.inWorldSpace, state.emitterMatrix, state.inverseEmitterMatrix, forceTurn);
        // Catch-up calls stop here. They pass a dt of 0, so the step-based modules below would
        // have no time to work with.
        if (!regular)
        {
            if (modules.force.enabled)
                modules.force.UpdateProcedural(particles, first, end, forceTurned ? &forceTurn : nullptr);
            return;
        }
        if (modules.inheritVelocity.enabled)
            modules.inheritVelocity.Update(particles, first, end, state.emitterVelocity, World());
        if (modules.force.enabled)
            modules.force.Update(particles, first, end, dt, forceTurned ? &forceTurn : nullptr);
        // Takes the bounds from `state`, which is why AdvanceAndEmit recomputes them between
        // sub-steps while this module is on.
        if (modules.externalForces.enabled && wind != nullptr)
            modules.externalForces.Update(particles, first, end, dt, *wind, World() ? nullptr : &state.inverseEmitterMatrix, state.bounds);
        if (modules.clampVelocity.enabled)
        {
            // A clamp per axis needs the velocity in the module's own axes and then back again,
            // hence the two matrices. They are passed as a pair or not at all.
            const ClampVelocityModule& clamp = modules.clampVelocity;
            Matrix3x3f toSimulation, toModule;
            const bool turned = clamp.separateAxis &&
                GetModuleSpaceMatrices(World(), clamp.inWorldSpace, state.emitterMatrix, state.inverseEmitterMatrix, toSimulation, toModule);
            clamp.Update(particles, first, end, dt, turned ? &toModule : nullptr, turned ? &toSimulation : nullptr);
        }
    }

    // The velocity module's vectors into the simulation space; false when already there.
    bool VelocityTurn(Matrix3x3f& turn) const
    {
        return GetModuleSpaceMatrix(World(), modules.velocity.inWorldSpace, state.emitterMatrix, state.inverseEmitterMatrix, turn);
    }

    // Particles [first, end) born with an age: what the modules gave them over it.
    void CatchUpNewParticles(size_t first, size_t end)
    {
        // No time is passed to these calls, so the callers have to set `agePercent` first. Emit
        // calls this for one particle at a time, and EvaluateProcedural for the survivors
        // together.
        if (modules.rotation.enabled)
            modules.rotation.CatchUpNewParticles(particles, first, end, modules.initial.randomizeRotationDirection);
        if (modules.velocity.enabled)
        {
            Matrix3x3f turn;
            const bool turned = VelocityTurn(turn);
            modules.velocity.CatchUpNewParticles(particles, first, end, turned ? &turn : nullptr);
        }
        UpdateForceModules(first, end, 0.0f, false);
    }

    // Reads the particle count itself, so it can run after a removal without being told the new
    // end.
    void IntegrateRotation(size_t first, float dt)
    {
        if (!particles.HasAngularVelocity())
            return;
        for (int a = particles.Has3DRotation() ? 0 : 2; a < 3; ++a)
        {
            float* r = particles.rotation[a].data();
            const float* w = particles.angularVelocity[a].data();
            for (size_t i = first, n = particles.GetParticleCount(); i < n; ++i)
                r[i] += w[i] * dt;
        }
    }

    // Whether the particles have a closed form: then the bounds are those of
    // everywhere they can go, not of where they are.
    bool Analytic() const { return state.proceduralPossible && !state.proceduralDisabled && !state.parametersChanged; }

    // Everywhere a particle can be within its longest life L: its start
    // speed's travel from the emitter (or from the shape), gravity's fall,
    // and the velocity and force modules' displacements.
    MinMaxAABB AnalyticBounds() const
    {
        const InitialModule& initial = modules.initial;
        // The bounds hold for the longest possible lifetime, so they do not change as particles
        // age. A negative range counts as zero.
        const float L = std::max(initial.startLifetime.GetValueRange().max, 0.0f);
        const MinMaxRange speed = initial.startSpeed.GetValueRange();
        // Travel along the emitter's z axis. Speeds from -1 to 5 over 2 s give -2 to 10. The
        // limits at zero keep the birth point inside the box even when the speeds all have one
        // sign.
        float travel[2] = { std::min(speed.min * L, 0.0f), std::max(speed.max * L, 0.0f) };
        MinMaxAABB box(Vector3f(0, 0, travel[0]), Vector3f(0, 0, travel[1]));
        if (modules.shape.enabled)
            modules.shape.CalculateBounds(box.m_Min, box.m_Max, state.emitterScale, travel);
        // Gravity's fall over a whole life, L² / 2 times the acceleration. With -10 on y and a
        // life of 2 s, 20 is taken off the lower y side. The upper side stays, as a particle at
        // birth has not fallen yet.
        const Vector3f fall = initial.GetConstantGravity(settings, state) * (0.5f * L * L);
        for (int a = 0; a < 3; ++a)
        {
            const float f = (&fall.x)[a];
            (f < 0.0f ? (&box.m_Min.x)[a] : (&box.m_Max.x)[a]) += f;
        }
        // Displacements add up, so the two boxes are summed side by side: [-1, 1] widened by [0,
        // 3] is [-1, 4]. A box whose minimum is above its maximum is empty and is left out.
        const auto widen = [&box](const MinMaxAABB& by) {
            if (by.m_Min.x <= by.m_Max.x)
                box.m_Min = box.m_Min + by.m_Min, box.m_Max = box.m_Max + by.m_Max;
        };
        if (modules.velocity.enabled)
            widen(modules.velocity.GetDisplacementBounds(L, state.inverseEmitterMatrix));
        if (modules.force.enabled)
            widen(modules.force.CalculateProceduralBounds(state.inverseEmitterMatrix, L));
        // The tail can point in any direction, so the box grows equally on each side. With speed
        // 5, velocity scale 0.1, length scale 2 and size 1 it grows by 0.5 + 2 = 2.5.
        if (renderer.stretched)
        {
            const float v = speed.max;
            const MinMaxCurve& size = initial.size3D ? initial.startSizeY : initial.startSize;
            float grow = v * renderer.velocityScale;
            if (v > 0.00001f)
                grow += std::fabs(renderer.lengthScale) * size.GetValueRange().max;
            box.m_Min = box.m_Min - Vector3f(grow, grow, grow);
            box.m_Max = box.m_Max + Vector3f(grow, grow, grow);
        }
        return box;
    }

    // Uses the box of everywhere the particles can go when the system is analytic, and the actual
    // positions otherwise. Trail points and stretched tails are added just in the second case. The
    // size margin goes on last and applies to both.
    void ComputeBounds()
    {
        MinMaxAABB bounds;
        const size_t n = particles.GetParticleCount();
        const bool analytic = Analytic();
        // No particle, and none to come: the box stays empty.
        if (n == 0 && (!analytic || state.stoppedEmitting))
        {
            state.bounds = bounds;
            return;
        }
        if (analytic)
            bounds = AnalyticBounds();
        else
            for (int a = 0; a < 3; ++a)
                AxisRange(particles.position[a].data(), n, (&bounds.m_Min.x)[a], (&bounds.m_Max.x)[a]);
        // The oldest trail points, when they are in the particles' space (world-space
        // trails of a local system are not).
        if (!analytic && modules.trail.enabled && particles.HasTrailHistory() && !(modules.trail.worldSpace && !World()))
        {
            // Each particle owns a run of `entriesPerParticle` points, and `start` is where its
            // oldest one sits in that run. For particle 3 with 32 entries and a start of 5, that
            // is point 3 * 32 + 5 = 101. The history may cover fewer particles than exist, hence
            // the minimum.
            const ParticleTrailHistory& h = particles.trailHistory;
            for (size_t i = 0; i < std::min(n, h.particleCount); ++i)
                if (h.count[i] > 0)
                {
                    const Vector4f& p = h.points[i * h.entriesPerParticle + h.start[i]];
                    bounds.Encapsulate(Vector3f(p.x, p.y, p.z));
                }
        }
        if (!analytic && renderer.stretched)
            EncapsulateStretchedTails(bounds, n);
        // Each particle's own extent: its largest size, as the modules can grow it.
        const float margin = SizeMargin() + renderer.pivot;
        const Vector3f m(margin, margin, margin);
        bounds.m_Min = bounds.m_Min - m;
        bounds.m_Max = bounds.m_Max + m;
        state.bounds = bounds;
    }

    // The largest a particle's half size can be: the start size's upper bound
    // times the size modules' and the light range's, in the simulation's scale.
    float SizeMargin() const
    {
        // Multiplies upper bounds, so the result may be larger than any living particle. A start
        // size of up to 2 gives 1.42, and a size curve that peaks at 1.5 makes it 2.13.
        const InitialModule& initial = modules.initial;
        const bool threeD = particles.Has3DSize();
        const auto upper = [threeD](const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z) {
            // The y and z curves count only when the particles hold three sizes; with a single
            // size they are ignored.
            float u = x.GetValueRange().max;
            if (threeD)
                u = std::max({ u, y.GetValueRange().max, z.GetValueRange().max });
            return u;
        };
        float margin = upper(initial.startSize, initial.startSizeY, initial.startSizeZ) * 0.71f;
        if (modules.size.enabled)
            margin *= upper(modules.size.curve, modules.size.y, modules.size.z);
        if (modules.sizeBySpeed.enabled)
            margin *= upper(modules.sizeBySpeed.curve, modules.sizeBySpeed.y, modules.sizeBySpeed.z);
        // The minimum goes in before the factors below, so light range, mesh extent and world
        // scale enlarge it as well.
        margin = std::max(margin, state.minimumSizeMargin);
        // The factor is at least 1, so a short light range cannot shrink the margin below the
        // particle itself.
        if (modules.lights.enabled)
            margin *= std::max(modules.lights.GetTemplateRange() * modules.lights.rangeCurve.scalar, 1.0f);
        // Zero means that no mesh is drawn, as PrepareUpdateData sets it for the other render
        // modes. Multiplying by it would wipe out the margin.
        if (renderer.meshExtent != 0.0f)
            margin *= renderer.meshExtent;
        if (World())
            margin *= std::max({ state.worldScale.x, state.worldScale.y, state.worldScale.z });
        return margin;
    }

    // A stretched particle reaches back along its velocity by the renderer's scales.
    void EncapsulateStretchedTails(MinMaxAABB& bounds, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
        {
            Vector3f v;
            for (int a = 0; a < 3; ++a)
                (&v.x)[a] = particles.velocity[a][i] + particles.animatedVelocity[a][i];
            const float speed2 = SqrMagnitude(v);
            if (speed2 <= 0.00001f)
                continue;
            // Multiplied by v, this gives a tail of speed * velocityScale + size * lengthScale.
            // With speed 4, velocity scale 0.5, size 1 and length scale 2, `back` is 0.5 + 2 / 4 =
            // 1, so the tail ends 4 units behind. Nearly still particles are skipped above because
            // of the division.
            const float back = renderer.velocityScale + particles.size[0][i] * renderer.lengthScale / std::sqrt(speed2);
            bounds.Encapsulate(Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]) - v * back);
        }
    }
};

// Gathers what the update reads from other objects, so the job does not have to look up game
// objects, renderers or wind zones itself. `data.time` must be set before the call, since the wind
// is sampled at that time.
void ParticleSystem::PrepareUpdateData(ParticleSystemUpdateData& data, const dynamic_array<const ParticleSystem*>& chain) const
{
    CollectSubEmitters(data, chain);
    if (m_Modules->collision.enabled)
        m_Modules->collision.CollectPlanes(data);
    if (m_Modules->trigger.enabled)
        m_Modules->trigger.ResolveColliders(data.triggerColliders, GetRaycastInterface(), GetPhysics2DInterface());
    GameObject* go = GetGameObjectPtr();
    // Without a game object or renderer, `data.renderer` keeps its default values.
    if (const ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
    {
        const ParticleRendererSettings& r = renderer->GetSettings();
        ParticleBoundsRendererValues& values = data.renderer;
        values.present = true;
        values.stretched = r.renderMode == kParticleRenderStretchedQuad;
        values.velocityScale = r.velocityScale;
        values.lengthScale = r.lengthScale;
        values.meshExtent = r.renderMode == kParticleRenderMeshInstance ? renderer->GetLargestMeshExtent() : 0.0f;
        // The pivot can shift a particle along any axis, so its largest component is added to the
        // margin in each direction.
        values.pivot = std::max({ std::fabs(r.pivot.x), std::fabs(r.pivot.y), std::fabs(r.pivot.z) });
        data.meshRenderer = r.renderMode == kParticleRenderMeshInstance;
    }
    if (m_Modules->lights.enabled)
        m_Modules->lights.UpdateTemplateLight();
    data.system = const_cast<ParticleSystem*>(this);
    data.settings = m_Settings;
    data.state = m_State;
    m_Modules->shape.PrepareMeshForUpdate();
    if (m_Modules->externalForces.enabled)
        ExternalForcesModule::GatherWindZones(data.wind, float(data.time.gameTime + data.time.timeOffset));
}

// The updater is left without `data` and `wind`, which turns off sub-emitters, collisions, lights,
// trails and wind for these particles. The bounds are not computed here either. The time is a
// local copy that outlives the updater's use of it.
void ParticleSystem::SpawnFromRequest(const SubEmitterSpawnRequest& request)
{
    ParticleFrameTime time = GetActiveParticleSystems() ? GetActiveParticleSystems()->time : ParticleFrameTime();
    ParticleSystemUpdater updater(*this, time);
    updater.SpawnFromRequest(request);
}

// Takes ownership of `userData` and frees it at the end. `wind`, `data` and `time` in the updater
// all point into that block, so nothing may use the updater after the delete.
void ParticleSystem::UpdateJob(void* userData)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
    ParticleSystemUpdater updater(*data->system, data->time);
    updater.wind = &data->wind;
    updater.data = data;
    updater.renderer = data->renderer;
    updater.Update(0, data->system->m_RaycastBudget, data->time.deltaTime);
    DeleteWithLabel(data, kMemTempJobAlloc);
}

// Does preparation, update and finish in one go on the calling thread, with the data on the stack.
// The chain holds just this system, and the systems it feeds are not updated along with it. The
// mesh data taken during preparation is released before FinishUpdate sends messages.
void ParticleSystem::UpdateNow(uint32_t flags, int32_t budget, float dt)
{
    ParticleSystemUpdateData data;
    data.time = GetActiveParticleSystems() ? GetActiveParticleSystems()->time : ParticleFrameTime();
    PrepareEmitter();
    dynamic_array<const ParticleSystem*> self(kMemTempAlloc);
    self.push_back(this);
    PrepareUpdateData(data, self);
    ParticleSystemUpdater updater(*this, data.time);
    updater.wind = &data.wind;
    updater.data = &data;
    updater.renderer = data.renderer;
    updater.Update(flags, budget, dt);
    m_Modules->shape.ReleaseMeshData();
    FinishUpdate();
}

namespace
{
    // Gives null when the id no longer leads to a particle system; the callers test for that.
    ParticleSystem* ResolveSubSystem(const SubEmitterData& entry)
    {
        return dynamic_object_cast<ParticleSystem>(Object::IDToPointer(entry.emitter.instanceID));
    }

    constexpr size_t kNoParent = size_t(-1);

    // One visit of a system in the walk over its sub-emitters. `parent` is an index into the same
    // list, so entries that are replaced are marked invalid and not erased; erasing would shift
    // the indices of the others.
    struct SubEmitterTreeEntry
    {
        ParticleSystem* system;
        size_t parent;
        int depth;
        bool valid;
    };

    // Follows the parents from `index`, itself included, up to the root.
    bool OnPath(const dynamic_array<SubEmitterTreeEntry>& tree, size_t index, const ParticleSystem* system)
    {
        for (size_t i = index; i != kNoParent; i = tree[i].parent)
            if (tree[i].system == system)
                return true;
        return false;
    }

    // Depth first; a system met again deeper moves there, so it runs after
    // every parent that feeds it. A system already on its own path (a loop
    // of sub-emitters) is not descended into again.
    void CollectSubEmitterTree(ParticleSystem& system, size_t parent, int depth, dynamic_array<SubEmitterTreeEntry>& tree)
    {
        // If A feeds C directly and also feeds B, which feeds C, then C is first listed at depth
        // 1. Meeting it again under B at depth 2 marks the old entry invalid and adds a new one
        // after B. Met in the other order, the deeper entry is already there and the walk returns.
        for (SubEmitterTreeEntry& entry : tree)
            if (entry.valid && entry.system == &system)
            {
                if (entry.depth >= depth)
                    return;
                entry.valid = false;
            }
        const size_t index = tree.size();
        tree.push_back(SubEmitterTreeEntry{ &system, parent, depth, true });
        const SubModule& sub = system.GetModules().sub;
        if (!sub.enabled)
            return;
        for (const SubEmitterData& data : sub.subEmitters)
        {
            ParticleSystem* child = ResolveSubSystem(data);
            if (child != nullptr && !OnPath(tree, index, child))
                CollectSubEmitterTree(*child, index, depth + 1, tree);
        }
    }
}

// Tells the systems fed by this one that they emit only on a parent's behalf, and keeps them from
// being evaluated procedurally. A system that names itself as a child is skipped, so it still
// counts as a root in UpdateAll.
void ParticleSystem::MarkSubEmitters()
{
    const SubModule& sub = m_Modules->sub;
    if (!sub.enabled)
        return;
    for (const SubEmitterData& data : sub.subEmitters)
    {
        ParticleSystem* child = ResolveSubSystem(data);
        if (child == nullptr || child == this)
            continue;
        // Read before the flag is set below. Listed children are visited by UpdateAll's own loop;
        // an unlisted one has to be followed from here, and just the first time.
        const bool seen = child->m_State->isSubEmitter;
        child->m_State->stoppedEmitting = true;
        child->m_State->proceduralDisabled = true;
        child->m_State->isSubEmitter = true;
        // Marked once: a loop of unlisted systems ends here.
        if (!child->IsListed() && !seen)
            child->MarkSubEmitters();
    }
}

// Lets a sub-system play without emitting by itself, so it can carry the particles its parent
// spawns. FinishAll takes it off the list again once it is empty.
void ParticleSystem::Revive(double time)
{
    m_State->playState = kParticlePlayStatePlaying;
    m_State->stoppedEmitting = true;
    m_State->stopTime = time;
    AddToActiveList();
}

// Schedules this root and the systems below it, parents first. Each child's job depends on its
// parent's fence, because the parent's job writes particles into the child.
void ParticleSystem::ScheduleUpdateJobs(JobBatchDispatcher& dispatcher, const ParticleFrameTime& time, dynamic_array<ParticleSystem*>& waitFor)
{
    dynamic_array<SubEmitterTreeEntry> tree(kMemTempAlloc);
    tree.reserve(m_Modules->sub.enabled ? 8 : 1);
    CollectSubEmitterTree(*this, kNoParent, 0, tree);
    for (size_t i = 0; i < tree.size(); ++i)
    {
        if (!tree[i].valid)
            continue;
        ParticleSystem& system = *tree[i].system;
        // The root is on the active list already; the systems below it may not be.
        if (i > 0)
            system.Revive(time.gameTime);
        const SubModule& sub = system.m_Modules->sub;
        if (sub.enabled)
            for (const SubEmitterData& data : sub.subEmitters)
            {
                ParticleSystem* child = ResolveSubSystem(data);
                if (child == nullptr || !child->m_JobScheduled)
                    continue;
                // The child's job was scheduled before this parent's, so the two could touch its
                // particles at once. It happens when two roots share a child or sub-emitters form
                // a loop. Waiting for the child's job first keeps them apart.
                DebugLogMessage("Sub-emitters must be children of the system that spawns them", 0, "", 0, kLogModeError, system.GetInstanceID());
                child->m_JobScheduled = false;
                SyncFence(child->m_UpdateFence);
            }
        // The system itself comes first and the root last, which matches the single-entry chain
        // that UpdateNow passes.
        dynamic_array<const ParticleSystem*> chain(kMemTempAlloc);
        for (size_t k = i; k != kNoParent; k = tree[k].parent)
            chain.push_back(tree[k].system);
        system.ScheduleUpdateJob(dispatcher, time, tree[i].parent != kNoParent ? tree[tree[i].parent].system->m_UpdateFence : JobFence(), chain);
        const ParticleSystemModuleSet& m = *system.m_Modules;
        // These systems have messages to send when the update finishes, so UpdateAll waits for
        // their jobs before it returns.
        if (m.trigger.enabled || m.collision.enabled)
            waitFor.push_back(&system);
    }
}

void ParticleSystem::ScheduleUpdateJob(JobBatchDispatcher& dispatcher, const ParticleFrameTime& time, const JobFence& dependency,
    const dynamic_array<const ParticleSystem*>& chain)
{
    // Ownership passes to UpdateJob, which frees the block on both paths below. The time is filled
    // in before PrepareUpdateData, which needs it for the wind.
    ParticleSystemUpdateData* data = VR_NEW(ParticleSystemUpdateData, kMemTempJobAlloc)();
    data->time = time;
    PrepareUpdateData(*data, chain);
    m_JobScheduled = true;
    // A program without the job system updates in place.
    if (GetJobQueue() == nullptr)
        UpdateJob(data);
    else
        dispatcher.ScheduleJobDepends(m_UpdateFence, &ParticleSystem::UpdateJob, data, dependency);
}

// Decides how many collision rays each system may cast this frame. Quality 0 gets one per particle
// outside the shared budget. The others split the frame budget evenly, and a second pass hands out
// what small systems did not use.
void ParticleSystem::DistributeRaycastBudget(const dynamic_array<ParticleSystem*>& list, int32_t frameBudget)
{
    dynamic_array<ParticleSystem*> budgeted(kMemTempAlloc);
    for (ParticleSystem* system : list)
    {
        const CollisionModule& collision = system->m_Modules->collision;
        // A changed quality restarts the countdown. At quality 2 it runs 4, 3, 2, 1, 0 and rays
        // are granted at 0, so the system gets them in one update out of five. The other qualities
        // stay at 0 and take part each time.
        if (collision.quality != system->m_CollisionQualitySeen)
        {
            system->m_RaycastInterval = collision.quality == 2 ? 4 : 0;
            system->m_RaycastCountdown = system->m_RaycastInterval;
            system->m_CollisionQualitySeen = collision.quality;
        }
        system->m_RaycastBudget = 0;
        GameObject* go = system->GetGameObjectPtr();
        if (collision.enabled && collision.type == kCollisionWorld && system->m_RaycastCountdown == 0 && go != nullptr && go->IsActive())
        {
            if (collision.quality == 0)
                system->m_RaycastBudget = int32_t(std::min<size_t>(system->GetParticleCount(), INT32_MAX));
            else
                budgeted.push_back(system);
        }
        if (system->m_RaycastCountdown != 0)
            --system->m_RaycastCountdown;
        else
            system->m_RaycastCountdown = system->m_RaycastInterval;
    }
    if (budgeted.empty())
        return;
    int64_t left = std::max(frameBudget, 0);
    // With a budget of 100 and systems of 10, 200 and 50 particles, the share is 33. The first
    // pass grants 10, 33 and 33 and leaves 24. The second gives those 24 to the system of 200,
    // which ends with 57. A budget smaller than the number of systems makes the share 0, and the
    // list order then decides.
    int64_t share = left / int64_t(budgeted.size());
    if (share < 1)
        share = 0;
    for (ParticleSystem* system : budgeted)
    {
        const int64_t take = std::min<int64_t>(share, int64_t(system->GetParticleCount()));
        system->m_RaycastBudget = int32_t(take);
        left = std::max<int64_t>(left - take, 0);
    }
    for (ParticleSystem* system : budgeted)
    {
        const int64_t more = std::min<int64_t>(int64_t(system->GetParticleCount()) - system->m_RaycastBudget, left);
        system->m_RaycastBudget += int32_t(more);
        left -= more;
    }
}

// Marks sub-emitters, prepares the emitters and ray budgets, then schedules one job tree per root.
// The preparation covers the whole list before the first job starts, since a job may spawn into
// another system and read its state.
void ParticleSystem::UpdateAll(const ParticleFrameTime& time)
{
    ActiveParticleSystems* active = GetActiveParticleSystems();
    if (active == nullptr || time.deltaTime == 0.0f || !time.playMode)
        return;
    active->frameDelta = time.deltaTime;
    // Kept for UpdateNow and SpawnFromRequest, which take their time from here.
    active->time = time;
    dynamic_array<ParticleSystem*>& list = active->systems;
    // The marks are worked out anew each frame. Clearing them in a separate loop first is needed,
    // as a parent may mark a child that stands later in the list.
    for (ParticleSystem* system : list)
        system->m_State->isSubEmitter = false;
    // Reviving sub-systems grows the list: index, and only the systems listed now.
    const size_t listed = list.size();
    for (size_t i = 0; i < listed; ++i)
        list[i]->MarkSubEmitters();
    for (ParticleSystem* system : list)
        system->PrepareEmitter();
    DistributeRaycastBudget(list, time.particleRaycastBudget);
    SyncRenderJobs();
    JobBatchDispatcher dispatcher(0, kJobsPerBatch);
    dynamic_array<ParticleSystem*> waitFor(kMemTempAlloc);
    // Systems marked as sub-emitters are reached through their parents and must not get a second
    // job of their own.
    for (size_t i = 0; i < listed; ++i)
        if (!list[i]->m_State->isSubEmitter)
            list[i]->ScheduleUpdateJobs(dispatcher, time, waitFor);
    // Has to come before the waits below, because the dispatcher may still be holding jobs in an
    // unfinished batch.
    dispatcher.KickJobs();
    // Their results must be whole before the finish sends messages.
    for (size_t i = waitFor.size(); i-- > 0;)
        SyncFenceNoClear(waitFor[i]->m_UpdateFence);
}

// Sends the update's results to scripts and scene objects: collisions, then triggers, then a
// transform change. The inner block limits the destruction guard to the messages.
void ParticleSystem::FinishUpdate()
{
    {
        // Message handlers may destroy objects. Holding that back keeps this system's storage and
        // game object usable until the block ends.
        ScopedExecutionFlags flags(kDisableImmediateDestruction);
        ParticleStorage& p = *m_Particles;
        GameObject* go = GetGameObjectPtr();
        if (m_Modules->collision.enabled && !p.collisionEvents.empty() && go != nullptr)
        {
            // One message each way per collider, in collider order.
            std::sort(p.collisionEvents.begin(), p.collisionEvents.end(),
                [](const CollisionEventRecord& a, const CollisionEventRecord& b) { return a.colliderInstanceID < b.colliderInstanceID; });
            // Sorting has put equal ids side by side, so comparing with the previous record is
            // enough to skip repeats. Hits on 7, 7 and 9 make two messages to this object and one
            // to each of the other two.
            for (size_t i = 0; i < p.collisionEvents.size(); ++i)
            {
                const int32_t id = p.collisionEvents[i].colliderInstanceID;
                if (i > 0 && p.collisionEvents[i - 1].colliderInstanceID == id)
                    continue;
                // The id can belong to a component or to a game object itself. If it leads to
                // neither, for example after the object was destroyed, the hit is passed over.
                Voror::Component* collider = dynamic_object_cast<Voror::Component>(Object::IDToPointer(id));
                GameObject* other = collider ? collider->GetGameObjectPtr() : dynamic_object_cast<GameObject>(Object::IDToPointer(id));
                if (other == nullptr)
                    continue;
                go->SendMessage(kOnParticleCollision, MessageData::FromObject(other));
                other->SendMessage(kOnParticleCollision, MessageData::FromObject(go));
            }
        }
        if (m_Modules->trigger.enabled)
        {
            // Sent while the trigger lists are still filled, since they are cleared after this
            // block. The handlers may change ages, so these are then brought back to the cap just
            // above 100 that the update uses.
            SendMessage(kOnParticleTrigger);
            for (float& age : p.agePercent)
                age = std::min(age, 100.00001f);
        }
        for (auto& list : p.triggerLists)
            list.clear();
    }
    if (m_State->scalingChanged)
    {
        // Reset before the notification, so a change made in response to it is kept for the next
        // finish.
        m_State->scalingChanged = false;
        if (GameObject* go = GetGameObjectPtr())
            if (Transform* transform = go->GetTransformPtr())
                transform->SendTransformChanged(8);
    }
    if (m_Modules->lights.enabled)
        EnsureParticleLightsCallback();
}

// Completes the frame for the listed systems: waits for each one's jobs, passes its bounds to the
// renderer and takes finished systems off the list.
void ParticleSystem::FinishAll()
{
    ActiveParticleSystems* active = GetActiveParticleSystems();
    if (active == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = active->systems;
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem* system = list[i];
        // Comes first, because the bounds, the flags and the particle count below are written by
        // the job.
        system->SyncJobs(false);
        StoreParticleBoundsInRenderer(*system);
        // A system that stopped emitting stays listed until its last particle is gone. Sub-systems
        // that were revived but received no particles leave the list here too.
        if (system->m_State->stoppedEmitting && system->GetParticleCount() == 0)
        {
            system->m_State->playState = kParticlePlayStateStopped;
            // The next system takes this index: look at it again.
            system->RemoveFromActiveList();
            continue;
        }
        ++i;
    }
}
