#include <benchmark/benchmark.h>

#include "Runtime/GameCode/Cloning/CloneObject.h"
#include "tests/Runtime/GameCode/Cloning/CloningTestClasses.h"

// A 1,111-game-object hierarchy (10 children per level, 4 levels), each with a
// transform and a linked component: built fresh, and cloned. The clone should
// stay within three times the fresh build.
namespace
{
void CloneStart()
{
    StartObjectModel(nullptr, &RegisterCloningTestClasses);
}

void BM_BuildHierarchyFresh(benchmark::State& state)
{
    CloneStart();
    for (auto _ : state)
    {
        GameObject& root = BuildLinkedTree("Root", 4, 10, nullptr);
        state.PauseTiming();
        DestroyObjectChecked(&root);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildHierarchyFresh)->Unit(benchmark::kMillisecond);

void BM_CloneHierarchy(benchmark::State& state)
{
    CloneStart();
    GameObject& source = BuildLinkedTree("Root", 4, 10, nullptr);
    for (auto _ : state)
    {
        Object* clone = CloneObject(source);
        state.PauseTiming();
        DestroyObjectChecked(clone);
        state.ResumeTiming();
    }
    DestroyObjectChecked(&source);
}
BENCHMARK(BM_CloneHierarchy)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
