#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include "Runtime/Files/File.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/Files.h"

// Writing a 10,000-object scene from its description (parsing, every field
// through the text-reading transfer, the files) against reading the written
// files back with the player's reader, in the same run. Target: writing takes
// at most 3 times as long ("write_over_read" at most 3).
namespace
{
// 2,500 game objects, each with a transform, a mesh filter and a mesh
// renderer, named, placed and referring to a shared mesh and material.
std::string SceneDescription()
{
    std::string text = "file level0\n";
    for (int i = 0; i < 2500; ++i)
    {
        const int go = 4 * i + 1;
        const std::string n = std::to_string(i);
        text += "object " + std::to_string(go) + " GameObject\n  m_Name Cube " + n + "\n  m_Component @" + std::to_string(go + 1) +
            "\n  m_Component @" + std::to_string(go + 2) + "\n  m_Component @" + std::to_string(go + 3) + "\n";
        text += "object " + std::to_string(go + 1) + " Transform\n  m_LocalPosition " + n + " 0.5 -" + n + "\n  m_LocalScale 2 2 2\n";
        text += "object " + std::to_string(go + 2) + " MeshFilter\n  m_Mesh @sharedassets0.assets:1\n";
        text += "object " + std::to_string(go + 3) + " MeshRenderer\n  m_Materials @sharedassets0.assets:2\n  m_CastShadows 0\n";
    }
    text += "file sharedassets0.assets\nobject 1 Mesh\n  m_Name Cube\nobject 2 Material\n  m_Name Grey\n";
    return text;
}

// Processor time of the whole process (the reader's file thread included):
// a busy machine stretches wall time, not this.
double Now()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

void BM_WriteSceneAgainstReadingIt(benchmark::State& state)
{
    StartPlayerClasses();
    testsupport::TempFolder folder("player-data-write-bench");
    const std::string text = SceneDescription();
    core::string previous = SetCurrentDirectory(core::string(folder.root().string().c_str()));
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    for (int64_t id = 1; id <= 10000; ++id)
        localIDs.push_back(id);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    instanceIDs.resize_initialized(localIDs.size());
    double writeSeconds = 0, readSeconds = 0;
    for (auto _ : state)
    {
        double start = Now();
        PlayerDataDescription description;
        std::string error;
        if (!ParsePlayerDataDescription(text, description, error) || !WritePlayerData(description, folder.root().string(), error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        writeSeconds += Now() - start;

        CreatePersistentManager();
        start = Now();
        LoadProgress progress;
        if (GetPersistentManager().LoadFileCompletelyThreaded(core::string("level0"), localIDs.data(), instanceIDs.data(), int32_t(localIDs.size()), true,
                progress) != 0)
        {
            state.SkipWithError("the written scene could not be read");
            break;
        }
        GetPersistentManager().IntegrateAllLoadedObjects();
        readSeconds += Now() - start;
        state.PauseTiming();
        DestroyLoadedObjects();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    state.counters["write_ms"] = benchmark::Counter(1000 * writeSeconds, benchmark::Counter::kAvgIterations);
    state.counters["read_ms"] = benchmark::Counter(1000 * readSeconds, benchmark::Counter::kAvgIterations);
    state.counters["write_over_read"] = readSeconds > 0 ? writeSeconds / readSeconds : 0;
    SetCurrentDirectory(previous);
}
BENCHMARK(BM_WriteSceneAgainstReadingIt)->Unit(benchmark::kMillisecond)->Iterations(5);
}
