/*
 * Times the force, velocity limit, inherited velocity and wind modules over one shared particle
 * set, each next to a plain loop that evaluates the same kind of curve or falloff per particle.
 * ForceShared builds the set once and hands out a mutable reference, so velocities carry over
 * between iterations and between benchmarks. The noise benchmark has no scalar partner; it builds
 * and tears down a job system around its loop to compare worker counts.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

// The modules that push particles on 100k particles, each against a scalar
// reference (one particle at a time through the curve keys) in the same
// run, and the noise field with one and with two workers; compare the rows.
namespace
{
// Both the fill and the items-processed totals use this count, so the reported rates are per
// particle.
const size_t kForceModuleParticles = 100000;

// Emitter velocity is enabled before the resize, so its lanes are there when the loop writes them.
// Ages map the draw from -1..1 to percent: -0.5 gives 25. Positions reach 20 units along each
// axis, which is what the bounds in WindSphere cover.
void FillForces(ParticleStorage& s)
{
    s.EnableEmitterVelocity();
    s.Resize(kForceModuleParticles);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (size_t i = 0; i < kForceModuleParticles; ++i)
    {
        s.agePercent[i] = (d(rng) + 1.0f) * 50.0f;
        s.randomSeed[i] = uint32_t(rng());
        s.invStartLifetime[i] = 0.2f;
        for (int a = 0; a < 3; ++a)
        {
            s.position[a][i] = d(rng) * 20.0f;
            s.velocity[a][i] = d(rng) * 3.0f;
            s.animatedVelocity[a][i] = 0.0f;
            s.emitterVelocity[a][i] = d(rng);
        }
    }
}

// The lambda runs on the first call only, so the fill falls outside any timed loop as long as
// callers fetch the reference beforehand. The storage is never deleted and so stays usable until
// the process ends.
ParticleStorage& ForceShared()
{
    static ParticleStorage* s = [] {
        ParticleStorage* p = new ParticleStorage;
        FillForces(*p);
        return p;
    }();
    return *s;
}

// The keys rise from 0.5 to 1 at time 0.4, then fall to 0.25 at the end, all multiplied by scale.
// The optimized form is built last because it has to reflect the keys just set.
void ThreeKeys(MinMaxCurve& c, float scale)
{
    c.Reset(kMinMaxCurveCurve, scale);
    const Keyframe keys[3] = { Keyframe(0, 0.5f), Keyframe(0.4f, 1), Keyframe(1, 0.25f) };
    c.GetOrCreateMaxCurve().curve.SetKeys(keys, 3);
    c.BuildOptimizedCurves();
}

// Evaluates the keyframes themselves rather than the optimized form, and applies the multiplier
// afterwards. It dereferences maxCurve, so ThreeKeys must have run on the curve first.
float KeysAt(const MinMaxCurve& c, float t)
{
    return c.maxCurve->curve.Evaluate(t) * c.scalar;
}

void Force(benchmark::State& state)
{
    ForceModule module;
    for (MinMaxCurve* c : { &module.x, &module.y, &module.z })
        ThreeKeys(*c, 1.0f);
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        // The small step limits how far the shared velocities drift over many iterations.
        module.Update(s, 0, kForceModuleParticles, 0.001f, nullptr);
        benchmark::DoNotOptimize(s.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(Force);

void ForceScalarReference(benchmark::State& state)
{
    MinMaxCurve c[3];
    for (MinMaxCurve& curve : c)
        ThreeKeys(curve, 1.0f);
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        // Ages are stored in percent and the curve expects 0 to 1. At age 40 the curve peaks at 1,
        // so this step adds 1 * 0.001 to each component.
        for (size_t i = 0; i < kForceModuleParticles; ++i)
            for (int a = 0; a < 3; ++a)
                s.velocity[a][i] += KeysAt(c[a], s.agePercent[i] * 0.01f) * 0.001f;
        benchmark::DoNotOptimize(s.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(ForceScalarReference);

void ClampMagnitude(benchmark::State& state)
{
    ClampVelocityModule module;
    module.dampen = 0.01f;
    // With scale 2 the speed limit is 1 at birth, 2 at 40% of life and 0.5 at the end.
    ThreeKeys(module.magnitude, 2.0f);
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        module.Update(s, 0, kForceModuleParticles, 0.01f, nullptr, nullptr);
        benchmark::DoNotOptimize(s.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(ClampMagnitude);

void ClampScalarReference(benchmark::State& state)
{
    MinMaxCurve c;
    ThreeKeys(c, 2.0f);
    // The damping depends only on the dampen setting and the step length, so it is computed once
    // for all particles. Both arguments must match the values given to the module in
    // ClampMagnitude.
    const float d = ClampVelocityModule::StepDamping(0.01f, 0.01f);
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kForceModuleParticles; ++i)
        {
            const float limit = KeysAt(c, s.agePercent[i] * 0.01f);
            float v[3], q = 0.0f;
            // The limit applies to the particle's own and animated velocity together. The comma
            // keeps the squared sum inside the loop body, so q is complete once all three axes are
            // read.
            for (int a = 0; a < 3; ++a)
                v[a] = s.velocity[a][i] + s.animatedVelocity[a][i], q += v[a] * v[a];
            const float speed = std::sqrt(q);
            // Moves the speed part of the way to the limit: speed 4, limit 2 and damping 0.5 give
            // 3, so the vector shrinks to three quarters. Subtracting the animated part afterwards
            // puts the whole change into the stored velocity. The test on q also keeps a resting
            // particle from dividing by zero.
            if (q > 1e-5f && speed > limit)
                for (int a = 0; a < 3; ++a)
                    s.velocity[a][i] = v[a] * (speed + (limit - speed) * d) / speed - s.animatedVelocity[a][i];
        }
        benchmark::DoNotOptimize(s.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(ClampScalarReference);

void InheritCurrent(benchmark::State& state)
{
    InheritVelocityModule module;
    module.m_Mode = kInheritVelocityCurrent;
    ThreeKeys(module.m_Curve, 1.0f);
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        // The vector (1, 2, 3) is the one InheritScalarReference uses; change both together or the
        // rows no longer measure equal work.
        module.Update(s, 0, kForceModuleParticles, Vector3f(1, 2, 3), true);
        benchmark::DoNotOptimize(s.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(InheritCurrent);

void InheritScalarReference(benchmark::State& state)
{
    MinMaxCurve c;
    ThreeKeys(c, 1.0f);
    const Vector3f v(1, 2, 3);
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kForceModuleParticles; ++i)
        {
            // One curve value scales the whole vector. At age 100 it is 0.25, which adds 0.25, 0.5
            // and 0.75 to the three components; nothing resets them, so they grow with each
            // iteration.
            const float m = KeysAt(c, s.agePercent[i] * 0.01f);
            for (int a = 0; a < 3; ++a)
                s.animatedVelocity[a][i] += (&v.x)[a] * m;
        }
        benchmark::DoNotOptimize(s.animatedVelocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(InheritScalarReference);

// Clearing before the push leaves exactly one zone however often this is called. A later call
// therefore invalidates references to the old element, though not the reference to the snapshot
// itself.
WindSnapshot& Sphere()
{
    static WindSnapshot snapshot;
    snapshot.zones.clear();
    snapshot.zones.push_back(WindRecord{ Vector3f(1, 2, 3), Vector3f(0, 0, 1), 1, 15.0f, 2.0f });
    return snapshot;
}

void WindSphere(benchmark::State& state)
{
    ExternalForcesModule module;
    const WindSnapshot& wind = Sphere();
    const MinMaxAABB bounds(Vector3f(-20, -20, -20), Vector3f(20, 20, 20));
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        module.Update(s, 0, kForceModuleParticles, 0.001f, wind, nullptr, bounds);
        benchmark::DoNotOptimize(s.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(WindSphere);

void WindSphereScalarReference(benchmark::State& state)
{
    // Copies the record, so the loop doesn't depend on the shared snapshot staying unchanged.
    const WindRecord zone = Sphere().zones[0];
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kForceModuleParticles; ++i)
        {
            // The vector runs from the particle to the zone's centre, so a positive strength pulls
            // inwards.
            const Vector3f v(zone.position.x - s.position[0][i], zone.position.y - s.position[1][i], zone.position.z - s.position[2][i]);
            const float q = Dot(v, v), length = std::sqrt(q);
            // The ratio is capped at 1, so the falloff 1 - r * r reaches zero at the radius and
            // stays there beyond it. At half the radius it is 0.75.
            const float r = std::min(length / zone.radius, 1.0f);
            // A particle at the centre has no direction to be pulled in, and dividing by its
            // length would fail, so it is left alone.
            if (q > 0.00001f)
                for (int a = 0; a < 3; ++a)
                    s.velocity[a][i] += (&v.x)[a] / length * 0.001f * zone.strength * (1.0f - r * r);
        }
        benchmark::DoNotOptimize(s.velocity[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
BENCHMARK(WindSphereScalarReference);

// The 3D field over 100k particles (200 batches) with arg workers.
void Noise3D(benchmark::State& state)
{
    // The count is one above the wanted number of workers, so an argument of 2 sets 3. It is set
    // before the job system is created and returned to 0 once that system is destroyed, so the
    // next run starts clean.
    SetProcessorCountOverride(int(state.range(0)) + 1);
    CreateJobSystem();
    NoiseModule module;
    ParticleSystemMainSettings settings;
    settings.randomSeed = 3;
    ParticleStorage& s = ForceShared();
    for (auto _ : state)
    {
        module.Update(settings, s, 0, kForceModuleParticles, 0.01f, true, 0.0f, 0);
        benchmark::DoNotOptimize(s.animatedVelocity[0].data());
    }
    DestroyJobSystem();
    SetProcessorCountOverride(0);
    state.SetItemsProcessed(int64_t(state.iterations() * kForceModuleParticles));
}
// Much of the work may run on worker threads, which the calling thread's CPU time would miss; wall
// time is what can show the gain from a second worker.
BENCHMARK(Noise3D)->Arg(1)->Arg(2)->UseRealTime();
}
