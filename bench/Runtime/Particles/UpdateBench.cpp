/*
 * Times particle updates at two scales: one system of 100000 particles against a scalar loop doing
 * a comparable step, and 64 systems of 5000 particles run on one or four workers. The systems are
 * built so that their population stays constant, with one burst at the start and a lifetime far
 * beyond the measured time. The job system is shared by the benchmarks and is rebuilt only when a
 * row asks for another worker count. Each row destroys the systems it made before it returns.
 */
#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Kept by the attribute although nothing reads it, so the particle classes' registrar is still
// referenced at link time.
[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gParticleSystemClasses };

// A system's update over 100k particles against the per-particle scalar loop
// it replaces, and 64 systems' frame on four workers against one; compare the
// rows of one run.
namespace
{
    const size_t kUpdateParticles = 100000;

    // Makes the job system run with the given number of workers. The static remembers the last
    // count, with -1 for none created here yet, so a repeated call does nothing and a changed one
    // destroys the old system before creating the next.
    void UseWorkers(int workers)
    {
        static int current = -1;
        if (current == workers)
            return;
        if (current >= 0)
            DestroyJobSystem();
        // Has to come before CreateJobSystem, which is to start under this count; four workers ask
        // for five processors.
        SetProcessorCountOverride(workers + 1);
        CreateJobSystem();
        current = workers;
    }

    // A playing system with `count` particles of long life, falling.
    ParticleSystem& NewSystem(size_t count, uint32_t seed)
    {
        GameObject& go = CreateGameObject("particles", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
        system.Stop(true);
        // Both lines are needed for a repeatable run: a fixed seed, and no automatic one in its
        // place.
        system.GetMainSettings().autoRandomSeed = false;
        system.GetMainSettings().randomSeed = int32_t(seed);
        ParticleSystemModuleSet& m = system.GetModules();
        m.initial.maxNumParticles = int32_t(count);
        // At steps of 0.001 s a particle uses up only a hundred-millionth of this lifetime per
        // step, so none dies while the benchmark runs and the work per iteration stays the same.
        m.initial.startLifetime.Reset(kMinMaxCurveScalar, 100000.0f);
        m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.1f);
        // With continuous emission at zero, the single burst at time 0 supplies the whole
        // population.
        m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.emission.SetBurstCount(1);
        m.emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, uint32_t(count), uint32_t(count), 1, 0.01f };
        system.Play();
        // One step ahead of the timing, so the burst falls outside the measured loop.
        system.UpdateNow(0, 0, 0.02f);
        return system;
    }

    void Start()
    {
        StartObjectModel();
        UseWorkers(4);
    }

    void ParticleUpdate100k(benchmark::State& state)
    {
        Start();
        ParticleSystem& system = NewSystem(kUpdateParticles, 1);
        for (auto _ : state)
        {
            system.UpdateNow(0, 0, 0.001f);
            benchmark::DoNotOptimize(system.GetParticles().position[1].data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kUpdateParticles));
        // The library may call a benchmark function several times while it settles on an iteration
        // count; without this, each call would leave another 100000 particles behind.
        DestroyObjectChecked(&system.GetGameObject());
    }
    BENCHMARK(ParticleUpdate100k)->Unit(benchmark::kMicrosecond);

    // The same step, one particle at a time over the same arrays, the
    // compiler kept from vectorising it: gravity, the animated velocity
    // cleared, ageing, motion, the death test, then the bounds.
    struct ScalarArrays
    {
        // One array per component: position, velocity and animated velocity, then the age in
        // percent of the lifetime and the reciprocal of that lifetime.
        std::vector<float> p[3], v[3], w[3], age, inv;
    };

#if defined(__clang__)
    // Clang has no per-function switch: there the baseline may be vectorised.
#define VR_NO_TREE_VECTORIZE
#else
#define VR_NO_TREE_VECTORIZE [[gnu::optimize("no-tree-vectorize")]]
#endif
    // Advances the first `alive` particles and lowers `alive` by the number that die. bounds
    // receives the minimum in elements 0 to 2 and the maximum in 3 to 5. The arrays must not be
    // empty, since the bounds start from element 0.
    VR_NO_TREE_VECTORIZE void ScalarStep(ScalarArrays& a, size_t& alive, const float dv[3], float dt, float bounds[6])
    {
        // The index moves on only when the particle survives, because a death puts another, not
        // yet updated particle in the same place.
        for (size_t i = 0; i < alive;)
        {
            for (int k = 0; k < 3; ++k)
            {
                a.v[k][i] += dv[k];
                a.w[k][i] = 0.0f;
            }
            // Ages in percent, and clamps just above 100 rather than at 100, so that a clamped
            // particle still passes the death test below.
            a.age[i] = std::min(a.age[i] + dt * 100.0f * a.inv[i], 100.00001f);
            for (int k = 0; k < 3; ++k)
                a.p[k][i] += (a.v[k][i] + a.w[k][i]) * dt;
            if (a.age[i] > 100.0f)
            {
                // Fills the gap with the last particle instead of shifting the rest. With alive =
                // 5 and i = 1, alive becomes 4, particle 4 is copied to 1, and index 1 is
                // processed next.
                --alive;
                for (int k = 0; k < 3; ++k)
                    a.p[k][i] = a.p[k][alive], a.v[k][i] = a.v[k][alive], a.w[k][i] = a.w[k][alive];
                a.age[i] = a.age[alive], a.inv[i] = a.inv[alive];
            }
            else
                ++i;
        }
        for (int k = 0; k < 3; ++k)
        {
            bounds[k] = bounds[k + 3] = a.p[k][0];
            for (size_t i = 1; i < alive; ++i)
                bounds[k] = std::min(bounds[k], a.p[k][i]), bounds[k + 3] = std::max(bounds[k + 3], a.p[k][i]);
        }
    }

    void ScalarReferenceUpdate100k(benchmark::State& state)
    {
        ScalarArrays a;
        for (int k = 0; k < 3; ++k)
        {
            a.p[k].assign(kUpdateParticles, 0.0f);
            a.v[k].assign(kUpdateParticles, k == 2 ? 5.0f : 0.0f);
            a.w[k].assign(kUpdateParticles, 0.0f);
        }
        a.age.assign(kUpdateParticles, 0.0f);
        a.inv.assign(kUpdateParticles, 1e-5f);
        // Gravity of 9.81 times the 0.1 modifier that NewSystem sets, over one step. The 1e-5
        // above is likewise the reciprocal of NewSystem's lifetime of 100000.
        const float dt = 0.001f, dv[3] = { 0.0f, -0.981f * dt, 0.0f };
        float bounds[6];
        for (auto _ : state)
        {
            // Reset per iteration, while the arrays carry on from the previous step.
            size_t alive = kUpdateParticles;
            ScalarStep(a, alive, dv, dt, bounds);
            benchmark::DoNotOptimize(bounds);
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kUpdateParticles));
    }
    BENCHMARK(ScalarReferenceUpdate100k)->Unit(benchmark::kMicrosecond);

    // 64 systems of 5000 particles, one frame's update and finish.
    void SixtyFourSystems(benchmark::State& state)
    {
        StartObjectModel();
        UseWorkers(int(state.range(0)));
        std::vector<ParticleSystem*> systems;
        for (uint32_t i = 0; i < 64; ++i)
            systems.push_back(&NewSystem(5000, i));
        ParticleFrameTime time;
        time.deltaTime = 0.001f;
        for (auto _ : state)
        {
            time.gameTime += time.deltaTime;
            // Both calls are timed, so a row covers the frame's work up to its finish and not just
            // the starting of it.
            ParticleSystem::UpdateAll(time);
            ParticleSystem::FinishAll();
        }
        state.SetItemsProcessed(int64_t(state.iterations() * 64 * 5000));
        // UpdateAll is given no list of systems, so any left alive could add to the work of the
        // next row.
        for (ParticleSystem* system : systems)
            DestroyObjectChecked(&system->GetGameObject());
    }
    // Measured in wall-clock time, because the CPU time of the calling thread would leave out what
    // the workers do.
    BENCHMARK(SixtyFourSystems)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
