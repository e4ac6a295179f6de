// The script side of physics and particles against the engine work under it,
// in the same run. RaycastAll through the script call (hit array, colliders'
// script objects) against the module's query alone, a ray through 100 boxes;
// target: within 1.3x. The main module's start size set from a 4-key script
// curve against copying that curve; target: within 2x (the same call with a
// constant gives the call's own cost beside it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineParticles.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/support/BenchmarkRounds.h"

[[gnu::used]] static ModuleClassRegistrar* const kBindingBenchRegistrars[] = { &gParticleSystemClasses };
// The test colliders register with the classes, whichever part of the program starts the object model.
ModuleClassRegistrar gPhysicsBindingBenchClasses(&physicstest::RegisterPhysicsTestClasses);

namespace
{
using Clock = std::chrono::steady_clock;

void StartBindingWorld()
{
        StartLiveBindings();
}

void RaycastAllAgainstTheQueryAlone(benchmark::State& state)
{
    StartBindingWorld();
    std::vector<GameObject*> made;
    for (int i = 0; i < 100; ++i)
    {
        GameObject& go = CreateGameObject("box", "Transform", nullptr);
        go.GetTransform().SetPosition(Vector3f(0, 0, 2.0f + 2.0f * float(i)));
        AddComponent<BoxCollider>(go);
        made.push_back(&go);
    }
    IRaycast& queries = *GetRaycastInterface();
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    constexpr int kRays = 200;
    std::vector<double> ratios;
    int32_t scriptHits = 0;
    for (auto _ : state)
    {
        const Clock::time_point queryStart = Clock::now();
        for (int r = 0; r < kRays; ++r)
        {
            hits.clear();
            queries.RaycastAll(Ray3f{ Vector3f(0, 0, 0), Vector3f(0, 0, 1) }, 1000.0f, -1, 0, hits);
        }
        const double query = testsupport::SecondsSince(queryStart);
        const Clock::time_point scriptStart = Clock::now();
        for (int r = 0; r < kRays; ++r)
            scriptHits = ScriptRuntime::GetArrayLength(VororEngine::Physics::RaycastAll(VororEngine::Vector3{ 0, 0, 0 }, VororEngine::Vector3{ 0, 0, 1 }, 1000.0f));
        const double script = testsupport::SecondsSince(scriptStart);
        ratios.push_back(script / query);
        // The arrays are garbage after each round.
        ScriptRuntime::CollectGarbage();
    }
    state.counters["script_over_query"] = testsupport::MedianOf(ratios);
    state.counters["hits_query"] = double(hits.size());
    state.counters["hits_script"] = double(scriptHits);
    for (GameObject* go : made)
        DestroyObjectChecked(go);
}
BENCHMARK(RaycastAllAgainstTheQueryAlone)->Iterations(30);

void StartSizeAgainstACurveCopy(benchmark::State& state)
{
    StartBindingWorld();
    GameObject& go = CreateGameObject("particles", "Transform", nullptr);
    ParticleSystem* system = AddComponent<ParticleSystem>(go);
    VororEngine::ParticleSystemMainModule module =
        static_cast<VororEngine::ParticleSystem*>(Scripting::GetOrCreateScriptObject(system).Get())->get_main();
    ScriptRuntime::Array* keys = ScriptRuntime::NewArray(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Keyframe"), 4);
    for (int i = 0; i < 4; ++i)
        ScriptRuntime::ArrayAt<Keyframe>(keys, i) = Keyframe(float(i) / 3.0f, float(i % 2) + 0.5f);
    VororEngine::AnimationCurve* scriptCurve = VororEngine::AnimationCurve::New(keys);
    const AnimationCurve& engineCurve = *static_cast<const AnimationCurve*>(scriptCurve->m_Ptr);
    const VororEngine::ParticleSystemMinMaxCurve value{ 1, 2.0f, nullptr, scriptCurve, 0, 0 };
    const VororEngine::ParticleSystemMinMaxCurve constant = VororEngine::ParticleSystemMinMaxCurve::FromConstant(2.0f);
    AnimationCurve copy(kMemTempAlloc);
    constexpr int kSets = 20000;
    std::vector<double> ratios, copyNs, setNs, constantNs;
    for (auto _ : state)
    {
        const Clock::time_point copyStart = Clock::now();
        for (int i = 0; i < kSets; ++i)
        {
            copy = engineCurve;
            benchmark::DoNotOptimize(copy);
        }
        const double copying = testsupport::SecondsSince(copyStart);
        const Clock::time_point setStart = Clock::now();
        for (int i = 0; i < kSets; ++i)
            module.set_startSizeX(value);
        const double setting = testsupport::SecondsSince(setStart);
        // The call's own cost: the same call with a constant, no curve to copy.
        const Clock::time_point constantStart = Clock::now();
        for (int i = 0; i < kSets; ++i)
            module.set_startSizeX(constant);
        const double settingConstant = testsupport::SecondsSince(constantStart);
        ratios.push_back(setting / copying);
        copyNs.push_back(copying * 1e9 / kSets);
        setNs.push_back(setting * 1e9 / kSets);
        constantNs.push_back(settingConstant * 1e9 / kSets);
    }
    state.counters["set_over_copy"] = testsupport::MedianOf(ratios);
    state.counters["copy_ns"] = testsupport::MedianOf(copyNs);
    state.counters["set_ns"] = testsupport::MedianOf(setNs);
    state.counters["set_constant_ns"] = testsupport::MedianOf(constantNs);
    state.counters["optimized"] = system->GetModules().initial.startSize.IsOptimized() ? 1 : 0;
    DestroyObjectChecked(&go);
}
BENCHMARK(StartSizeAgainstACurveCopy)->Iterations(30);
} // namespace
