// The director's frames against baselines in the same run:
// - steady frames of 100 playing graphs of 10 playables, counting the blocks
//   taken under the director's label (target: 0 per frame);
// - 100 job-safe graphs prepared on 4 workers against the same number of
//   graphs prepared one after another on the main thread (target: within
//   0.5x), once with playables that do nothing but advance and once with
//   playables that sample a small curve each, as animation playables would.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Runtime/Animation/Director/DirectorMemory.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

using namespace director_tests;

namespace
{
// Preparations of playables, and how many of them ran off the main thread.
std::atomic<uint64_t> s_Prepared{ 0 };
std::atomic<uint64_t> s_PreparedInJobs{ 0 };
std::thread::id s_MainThread;

void CountPreparation()
{
    s_Prepared.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != s_MainThread)
        s_PreparedInJobs.fetch_add(1, std::memory_order_relaxed);
}

// A playable with a little work of its own: 64 points of a curve.
class SamplingPlayable : public CountingPlayable
{
public:
    void PrepareFrame(const TraversalContext& context) override
    {
        float sum = 0;
        const float t = float(GetTime());
        for (int i = 0; i < 64; ++i)
            sum += std::sin(t + float(i) * 0.1f) * std::cos(t * 0.5f + float(i));
        value = sum;
        CountPreparation();
        CountingPlayable::PrepareFrame(context);
    }
    float value = 0;
};

template<class P>
std::vector<PlayableGraph*> MakeGraphs(int count, int phase, bool jobSafe)
{
    std::vector<PlayableGraph*> graphs;
    for (int g = 0; g < count; ++g)
    {
        PlayableGraph* graph = GetDirectorManager().CreateGraph();
        graph->SetTimeMode(kTimeModeGameTime);
        graph->SetPhase(phase);
        P* root = graph->CreatePlayable<P>();
        root->jobSafe = jobSafe;
        for (int i = 0; i < 9; ++i)
            PlayableGraph::Connect(graph->CreatePlayable<P>(), 0, root, -1);
        AddTestOutput(*graph, root);
        graph->Play();
        graphs.push_back(graph);
    }
    GetDirectorManager().ApplyPendingCommands();
    return graphs;
}

void DestroyGraphs(const std::vector<PlayableGraph*>& graphs)
{
    for (PlayableGraph* graph : graphs)
        DestroyGraph(graph->GetHandle());
    GetDirectorManager().ApplyPendingCommands();
}

void BM_DirectorSteadyFrames(benchmark::State& state)
{
    ScopedJobSystem jobs(5);
    const std::vector<PlayableGraph*> graphs = MakeGraphs<CountingPlayable>(100, 3, true);
    RunFrame(PlayingFrame(0.016f));
    RunFrame(PlayingFrame(0.016f));
    const uint64_t before = GetDirectorAllocationCount();
    for (auto _ : state)
        RunFrame(PlayingFrame(0.016f));
    state.counters["director_allocations_per_frame"] = double(GetDirectorAllocationCount() - before) / double(state.iterations());
    DestroyGraphs(graphs);
}
BENCHMARK(BM_DirectorSteadyFrames)->Unit(benchmark::kMicrosecond);

// Phase 3 holds the job-safe graphs, phase 4 the same number of serial ones;
// each round times the two phase hooks of one frame.
template<class P>
void BM_DirectorJobsAgainstSerial(benchmark::State& state)
{
    ScopedJobSystem jobs(5);
    const std::vector<PlayableGraph*> inJobs = MakeGraphs<P>(100, 3, true);
    const std::vector<PlayableGraph*> serial = MakeGraphs<P>(100, 4, false);
    DirectorManager& manager = GetDirectorManager();
    const DirectorFrameFacts facts = PlayingFrame(0.016f);
    std::vector<double> ratios, jobTimes, serialTimes;
    s_MainThread = std::this_thread::get_id();
    s_Prepared = 0;
    s_PreparedInJobs = 0;
    for (auto _ : state)
    {
        manager.RunHook(32, facts);
        const auto start = std::chrono::steady_clock::now();
        manager.RunHook(61, facts);
        const double jobSeconds = testsupport::SecondsSince(start);
        const auto serialStart = std::chrono::steady_clock::now();
        manager.RunHook(63, facts);
        const double serialSeconds = testsupport::SecondsSince(serialStart);
        ratios.push_back(jobSeconds / serialSeconds);
        jobTimes.push_back(jobSeconds);
        serialTimes.push_back(serialSeconds);
    }
    state.counters["jobs_to_serial"] = testsupport::MedianOf(ratios);
    // What one graph costs each way: where the work per graph is small, the
    // jobs' hand-over, not the work, sets the ratio.
    state.counters["serial_us_per_graph"] = testsupport::MedianOf(serialTimes) * 1e6 / double(serial.size());
    state.counters["jobs_us_per_graph"] = testsupport::MedianOf(jobTimes) * 1e6 / double(inJobs.size());
    state.counters["workers"] = double(GetJobQueueWorkerThreadCount());
    // Of the job-safe graphs' preparations (half of all; sampling playables
    // only), the share that the workers made.
    if (s_Prepared.load() != 0)
        state.counters["share_in_workers"] = double(s_PreparedInJobs.load()) / double(s_Prepared.load() / 2);
    DestroyGraphs(inJobs);
    DestroyGraphs(serial);
}
BENCHMARK_TEMPLATE(BM_DirectorJobsAgainstSerial, CountingPlayable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_DirectorJobsAgainstSerial, SamplingPlayable)->Unit(benchmark::kMicrosecond);
} // namespace
