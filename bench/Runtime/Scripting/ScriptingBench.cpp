// Per-frame dispatch to script components and the cost of a coroutine,
// each next to the plain C++ work it is measured against.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

namespace
{
constexpr int kComponents = 10000;
constexpr int kCoroutines = 100000;

struct Scene
{
    std::vector<ScriptBehaviour*> components;
    Scene()
    {
        StartScripting();
        // 10000 / 100 gives 100 objects with 100 Counter components each, which makes kComponents
        // in all.
        for (int g = 0; g < kComponents / 100; ++g)
        {
            GameObject& go = CreateGameObjectWithHideFlags("bench", true, 0, "Transform", nullptr);
            for (int i = 0; i < 100; ++i)
                components.push_back(Scripting::AddScriptComponent(go, TestClass("Counter")));
        }
        for (ScriptBehaviour* c : components)
            c->Update(); // Start runs on the first call; measure the steady state
    }
    static Scene& Get()
    {
        static Scene scene;
        return scene;
    }
};

// The baseline: a C++ virtual call on each of the same components.
void BM_NativeVirtualCall(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    int32_t enabled = 0;
    // Summing the results and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the calls.
    for (auto _ : state)
        for (ScriptBehaviour* c : scene.components)
            enabled += static_cast<Voror::Component*>(c)->GetEnabled() ? 1 : 0;
    benchmark::DoNotOptimize(enabled);
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents);
}
BENCHMARK(BM_NativeVirtualCall);

// Walks the same vector in the same order as the native baseline, so the difference in time per
// item is the cost of entering the script.
void BM_ScriptUpdate(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    for (auto _ : state)
        for (ScriptBehaviour* c : scene.components)
            c->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents);
}
BENCHMARK(BM_ScriptUpdate);

// The baseline: three std::function calls and an allocation per coroutine.
void BM_FunctionCallsAndAllocations(benchmark::State& state)
{
    int32_t sink = 0;
    std::function<void(int32_t*)> step = [](int32_t* v) { ++*v; };
    for (auto _ : state)
        for (int i = 0; i < kCoroutines; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                // The holder is made inside the inner loop, so each coroutine stands for three
                // copies of the function on the heap and three calls: 300,000 allocations per
                // iteration. Passing the pointer to DoNotOptimize keeps the compiler from removing
                // them.
                auto holder = std::make_unique<std::function<void(int32_t*)>>(step);
                benchmark::DoNotOptimize(holder.get());
                (*holder)(&sink);
            }
        }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
}
BENCHMARK(BM_FunctionCallsAndAllocations)->Unit(benchmark::kMillisecond);

void BM_CoroutineStartAndFinish(benchmark::State& state)
{
    ScriptBehaviour* c = Scene::Get().components.front();
    // Looked up once, ahead of the loop, so that finding the method by name is not measured. The 0
    // asks for the overload without parameters, which matches the null arguments passed below.
    ScriptingMethodPtr once = Scripting::GetMethodByName(TestClass("Counter"), "Once", 0);
    for (auto _ : state)
    {
        for (int i = 0; i < kCoroutines; ++i)
            c->CallMethodInactive(once, nullptr);
        // Runs once per batch but inside the timed loop, so whatever the runtime does here is
        // spread over the 100,000 starts.
        ScriptRuntime::SafePoint();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
}
BENCHMARK(BM_CoroutineStartAndFinish)->Unit(benchmark::kMillisecond);
} // namespace
