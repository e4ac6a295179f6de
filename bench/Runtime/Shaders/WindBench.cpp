/*
 * Times WindManager::Update over 1000 and 2000 winds, all marked dirty before each update. The
 * manager's entries hold raw pointers to winds owned by this function, so they are cleared before
 * the winds go away.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Shaders/ShaderRecord.h"
#include "Runtime/Shaders/TreeWind.h"

// One manager update over N dirty winds with gusts; the cost should grow linearly.
static void BM_WindUpdate(benchmark::State& state)
{
    InitializeShaderData();
    InitializeWindManager();
    WindManager& manager = *WindManager::Get();
    std::vector<std::unique_ptr<TreeWind>> winds;
    for (int i = 0; i < state.range(0); ++i)
    {
        winds.emplace_back(new TreeWind());
        TreeWind& w = *winds.back();
        w.gustsEnabled = true;
        w.params.gustFrequency = 20;
        w.params.gustStrength[0] = 0.3f;
        w.params.gustDuration[0] = 1;
        w.params.gustRise = w.params.gustFall = w.params.strengthResponse = w.params.directionResponse = 1;
        // The unique_ptr keeps each wind at a fixed address while the vector grows, so this
        // pointer stays valid.
        manager.entries.push_back({ &w, true });
    }
    float time = 0;
    for (auto _ : state)
    {
        // Marked again for each update so that every pass has the full load; this loop is timed
        // too.
        for (WindManager::Entry& e : manager.entries)
            e.dirty = true;
        manager.Update(time += 0.016f);
        benchmark::DoNotOptimize(winds.front()->outputs);
    }
    manager.entries.clear();
    CleanupWindManager();
    CleanupShaderData();
}
BENCHMARK(BM_WindUpdate)->Arg(1000)->Arg(2000);
