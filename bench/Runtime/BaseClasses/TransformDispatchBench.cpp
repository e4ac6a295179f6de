#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"

// Target (ratio within one run): gathering one system's changes when 1% of
// 10,000 hierarchies changed costs at most 5% of gathering when all changed.
// Marking runs outside the timed region.

namespace
{
const int kHierarchies = 10000;
const uint32_t kEntries = 8;

struct World
{
    int system = -1;
    std::vector<TransformHierarchy*> hierarchies;

    World()
    {
        GetMemoryManager().InitializeIfNeeded();
        TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
        system = dispatch.RegisterSystem(TransformChangeDispatch::kInterestPosition);
        for (int i = 0; i < kHierarchies; ++i)
        {
            // A chain of entries, each the parent of the next.
            TransformHierarchy* h = TransformHierarchy::Create(kEntries);
            h->m_FirstFreeIndex = -1;
            for (uint32_t e = 0; e < kEntries; ++e)
            {
                h->m_ParentIndices[e] = int32_t(e) - 1;
                h->m_DeepChildCount[e] = kEntries - e;
                h->m_InterestedSystems[e] = dispatch.GetTransformSystemMask() | (1u << system);
            }
            hierarchies.push_back(h);
        }
    }
};

World& GetWorld()
{
    static World world;
    return world;
}

void GatherChanged(benchmark::State& state)
{
    World& world = GetWorld();
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    const int step = int(100 / state.range(0));
    int64_t gathered = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kHierarchies; i += step)
        {
            TransformHierarchy::MarkSubtree(*world.hierarchies[size_t(i)], 0, world.hierarchies[size_t(i)]->m_PositionInterest);
            dispatch.QueueHierarchy(*world.hierarchies[size_t(i)]);
        }
        state.ResumeTiming();
        dispatch.GetAndClearChangedAsBatchedJobs(
            world.system, [](void* user, int, const TransformAccess*, int count) { *static_cast<int64_t*>(user) += count; }, &gathered, nullptr);
    }
    benchmark::DoNotOptimize(gathered);
}
} // namespace

// Argument: percent of hierarchies changed.
BENCHMARK(GatherChanged)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
