#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Files/File.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/Files.h"

// Trees of every shape a scene may take against a flat scene of as many
// game objects: the deepest a scene nests (chains of Transform::kMaxDepth)
// and the widest (one parent of all the others), written from their
// description and read back with the player's reader, each in a process of
// its own so that its peak memory is its own. Targets: "deep_time",
// "wide_time", "deep_memory" and "wide_memory", each against the flat scene,
// at most 2 (no walk of the tool or the loader grows with the square of a
// tree's depth or width).
namespace
{
constexpr int kObjects = 40000;

enum class Shape
{
    Flat,
    Deep,
    Wide
};

// kObjects game objects with their transforms; a transform's parent by shape.
std::string Description(Shape shape)
{
    std::string text = "file level0\n";
    for (int i = 0; i < kObjects; ++i)
    {
        const int go = 2 * i + 1;
        text += "object " + std::to_string(go) + " GameObject\n  m_Name n" + std::to_string(i) + "\n  m_Component @" + std::to_string(go + 1) + "\n";
        text += "object " + std::to_string(go + 1) + " Transform\n";
        const bool chained = shape == Shape::Deep && i % Transform::kMaxDepth != 0;
        if (chained || (shape == Shape::Wide && i > 0))
            text += "  m_Father @" + std::to_string(chained ? go - 1 : 2) + "\n";
    }
    return text;
}

double ProcessSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Writes and reads the scene in a child process: its processor time for the
// two, and its peak resident memory in KiB; false when the child failed.
bool Measure(Shape shape, double& seconds, long& peakKiB)
{
    int result[2];
    if (pipe(result) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        close(result[0]);
        StartPlayerClasses();
        testsupport::TempFolder folder("tree-shape-bench");
        const std::string text = Description(shape);
        SetCurrentDirectory(core::string(folder.root().string().c_str()));
        const double start = ProcessSeconds();
        PlayerDataDescription description;
        std::string error;
        if (!ParsePlayerDataDescription(text, description, error) || !WritePlayerData(description, folder.root().string(), error))
            _exit(1);
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        for (int64_t id = 1; id <= 2 * kObjects; ++id)
            localIDs.push_back(id);
        dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
        instanceIDs.resize_initialized(localIDs.size());
        CreatePersistentManager();
        LoadProgress progress;
        if (GetPersistentManager().LoadFileCompletelyThreaded(core::string("level0"), localIDs.data(), instanceIDs.data(), int32_t(localIDs.size()),
                true, progress) != 0)
            _exit(1);
        GetPersistentManager().IntegrateAllLoadedObjects();
        const double took = ProcessSeconds() - start;
        const bool sent = write(result[1], &took, sizeof took) == sizeof took;
        _exit(sent ? 0 : 1);
    }
    close(result[1]);
    const bool read = child > 0 && ::read(result[0], &seconds, sizeof seconds) == sizeof seconds;
    close(result[0]);
    int status = 0;
    rusage usage{};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child)
        return false;
    peakKiB = usage.ru_maxrss;
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_TreeShapesAgainstAFlatScene(benchmark::State& state)
{
    double flatTime = 0, deepTime = 0, wideTime = 0;
    double flatMemory = 0, deepMemory = 0, wideMemory = 0;
    for (auto _ : state)
    {
        double seconds = 0;
        long peak = 0;
        struct
        {
            Shape shape;
            double& time;
            double& memory;
        } runs[] = { { Shape::Flat, flatTime, flatMemory }, { Shape::Deep, deepTime, deepMemory }, { Shape::Wide, wideTime, wideMemory } };
        for (auto& run : runs)
        {
            if (!Measure(run.shape, seconds, peak))
            {
                state.SkipWithError("a scene could not be written or read");
                return;
            }
            run.time += seconds;
            run.memory = std::max(run.memory, double(peak));
        }
    }
    state.counters["flat_ms"] = benchmark::Counter(1000 * flatTime, benchmark::Counter::kAvgIterations);
    state.counters["deep_time"] = flatTime > 0 ? deepTime / flatTime : 0;
    state.counters["wide_time"] = flatTime > 0 ? wideTime / flatTime : 0;
    state.counters["deep_memory"] = flatMemory > 0 ? deepMemory / flatMemory : 0;
    state.counters["wide_memory"] = flatMemory > 0 ? wideMemory / flatMemory : 0;
}
BENCHMARK(BM_TreeShapesAgainstAFlatScene)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
