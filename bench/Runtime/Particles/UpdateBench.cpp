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

[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gParticleSystemClasses };

// A system's update over 100k particles against the per-particle scalar loop
// it replaces, and 64 systems' frame on four workers against one; compare the
// rows of one run.
namespace
{
    const size_t kParticles = 100000;

    void UseWorkers(int workers)
    {
        static int current = -1;
        if (current == workers)
            return;
        if (current >= 0)
            DestroyJobSystem();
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
        system.GetMainSettings().autoRandomSeed = false;
        system.GetMainSettings().randomSeed = int32_t(seed);
        ParticleSystemModuleSet& m = system.GetModules();
        m.initial.maxNumParticles = int32_t(count);
        m.initial.startLifetime.Reset(kMinMaxCurveScalar, 100000.0f);
        m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.1f);
        m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.emission.SetBurstCount(1);
        m.emission.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, uint32_t(count), uint32_t(count), 1, 0.01f };
        system.Play();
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
        ParticleSystem& system = NewSystem(kParticles, 1);
        for (auto _ : state)
        {
            system.UpdateNow(0, 0, 0.001f);
            benchmark::DoNotOptimize(system.GetParticles().position[1].data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
        DestroyObjectChecked(&system.GetGameObject());
    }
    BENCHMARK(ParticleUpdate100k)->Unit(benchmark::kMicrosecond);

    // The same step per particle over whole records: gravity, ageing, motion, the death test.
    struct ScalarParticle
    {
        float position[3], velocity[3], animatedVelocity[3];
        float agePercent, invStartLifetime;
        uint32_t seed;
    };

    void ScalarReferenceUpdate100k(benchmark::State& state)
    {
        std::vector<ScalarParticle> particles(kParticles, ScalarParticle{ { 0, 0, 0 }, { 0, 0, 5 }, { 0, 0, 0 }, 0.0f, 1e-5f, 0 });
        const float gravity[3] = { 0.0f, -0.981f, 0.0f };
        const float dt = 0.001f;
        for (auto _ : state)
        {
            size_t alive = particles.size();
            for (size_t i = 0; i < alive;)
            {
                ScalarParticle& p = particles[i];
                for (int a = 0; a < 3; ++a)
                {
                    p.velocity[a] += gravity[a] * dt;
                    p.animatedVelocity[a] = 0.0f;
                }
                p.agePercent = std::min(p.agePercent + dt * 100.0f * p.invStartLifetime, 100.00001f);
                for (int a = 0; a < 3; ++a)
                    p.position[a] += (p.velocity[a] + p.animatedVelocity[a]) * dt;
                if (p.agePercent > 100.0f)
                    particles[i] = particles[--alive];
                else
                    ++i;
            }
            benchmark::DoNotOptimize(particles.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations() * kParticles));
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
            ParticleSystem::UpdateAll(time);
            ParticleSystem::FinishAll();
        }
        state.SetItemsProcessed(int64_t(state.iterations() * 64 * 5000));
        for (ParticleSystem* system : systems)
            DestroyObjectChecked(&system->GetGameObject());
    }
    BENCHMARK(SixtyFourSystems)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
