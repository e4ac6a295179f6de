#include <benchmark/benchmark.h>

#include "Runtime/RenderTargets/TempBufferPool.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// Target: 100 frames of the same temporary-texture request (get, release,
// collect) create one render texture; the "created" counter must read 1, and
// a steady frame allocates nothing but reuses the pool's nodes.

[[gnu::used]] static ModuleClassRegistrar* const kRegistrars[] = { &gRenderTargetClasses };

namespace
{
void BM_SameRequestEveryFrame(benchmark::State& state)
{
    StartObjectModel();
    CreateTempBufferPool();
    TempBufferPool& pool = *GetTempBufferPool();
    for (auto _ : state)
    {
        for (int frame = 0; frame < 100; ++frame)
        {
            RenderTexture* texture = pool.GetTempBuffer(256, 256, 2, 0);
            benchmark::DoNotOptimize(texture);
            pool.ReleaseTempBuffer(texture);
            pool.GarbageCollect(15);
        }
    }
    state.counters["created"] = double(pool.GetCreatedCount());
    pool.ReleaseAll();
    DestroyTempBufferPool();
}
BENCHMARK(BM_SameRequestEveryFrame);
} // namespace

BENCHMARK_MAIN();
