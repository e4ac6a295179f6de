/*
 * Writes player data for a level of 10,000 text assets into a temporary folder and times loading
 * it additively while the main thread spins through short frames. Each iteration creates the
 * persistent manager, pumps the preload manager until the operation is done, and tears everything
 * down with the timer paused. Lock waits and elapsed time are summed over the iterations and
 * reported as one percentage.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include "Runtime/Files/File.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/Files.h"

// A 10,000-object scene loads on the loading thread while the main thread runs
// 1 ms frames; "stalled" is the share of main-thread time spent waiting on the
// loader's locks (target: under 1%).
namespace
{
void BM_LoadSceneWhileRunningFrames(benchmark::State& state)
{
    StartPlayerClasses();
    testsupport::TempFolder folder("scene-bench");
    std::string text = "file level0\n";
    for (int i = 1; i <= 10000; ++i)
        text += "object " + std::to_string(i) + " TextAsset\n";
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(text, description, error) || !WritePlayerData(description, folder.root().string(), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    core::string previous = SetCurrentDirectory(core::string(folder.root().string().c_str()));
    double frameSeconds = 0, waitSeconds = 0;
    for (auto _ : state)
    {
        CreatePersistentManager();
        // Taken before the load, so that only the waiting this iteration adds is counted.
        const double waitBefore = GetPreloadManager().GetMainThreadLockWaitSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneAsync(0, kLoadSceneAdditive);
        while (!op->IsDone())
        {
            // The deadline is set before the preloading step, so that step's time counts towards
            // the millisecond. A step that overruns lengthens the frame and skips the spin.
            const auto frameEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            GetPreloadManager().UpdatePreloading();
            while (std::chrono::steady_clock::now() < frameEnd)
                ;
        }
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        waitSeconds += GetPreloadManager().GetMainThreadLockWaitSeconds() - waitBefore;
        state.PauseTiming();
        for (size_t i = 0; i < GetSceneManager().GetSceneCount(); ++i)
            GetSceneManager().GetSceneAt(i).DestroyLevelManagers();
        DestroyLoadedObjects();
        DestroySceneManager();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    // For example, 0.5 ms of waiting within 100 ms of frames reports 0.5.
    state.counters["stalled_percent"] = frameSeconds > 0 ? 100.0 * waitSeconds / frameSeconds : 0;
    SetCurrentDirectory(previous);
}
BENCHMARK(BM_LoadSceneWhileRunningFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_MAIN();
