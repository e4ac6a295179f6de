#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "Runtime/Files/File.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Files.h"
#include "tools/mkplayerdata/ClipExtras.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kControllerExtras = &gPlayerDataClipExtras;

// An animator controller of 4,000 states written from its description
// against one of 1,000, in the same run: each state with a transition to the
// next on a condition, and a default. Target: "growth" (the larger's time
// over the smaller's) at most 6, where a time growing with the states alone
// gives 4 (a rebuild at every line, or a lookup of every name through the
// whole layer, gives 16 or 64).
namespace
{
namespace controller_description_bench
{
std::string ChainDescription(int states)
{
    std::string text = "file sharedassets0.assets\nobject 1 AnimatorController\n  m_Name Chain\n  parameter Go trigger\n  parameter Speed float 1\n"
                       "  layer Base\n";
    for (int i = 0; i < states; ++i) text += "  state S" + std::to_string(i) + " speed 1\n";
    text += "  default S0\n";
    for (int i = 0; i < states; ++i)
        text += "  transition S" + std::to_string(i) + " S" + std::to_string((i + 1) % states) + " duration 0.1 if Go greater Speed 0.5\n";
    return text;
}

double ProcessSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The processor time of writing the description, or a negative time with the error.
double WriteSeconds(const testsupport::TempFolder& folder, const std::string& text, std::string& error)
{
    const double start = ProcessSeconds();
    PlayerDataDescription description;
    if (!ParsePlayerDataDescription(text, description, error) || !WritePlayerData(description, folder.root().string(), error)) return -1;
    return ProcessSeconds() - start;
}

void BM_ControllerOf4000StatesAgainst1000(benchmark::State& state)
{
    StartPlayerClasses();
    testsupport::TempFolder folder("controller-description-bench");
    core::string previous = SetCurrentDirectory(core::string(folder.root().string().c_str()));
    const std::string small = ChainDescription(1000), large = ChainDescription(4000);
    std::vector<double> growth;
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state)
    {
        std::string error;
        const double a = WriteSeconds(folder, small, error), b = a < 0 ? -1 : WriteSeconds(folder, large, error);
        if (b < 0)
        {
            state.SkipWithError(error.c_str());
            break;
        }
        smallSeconds += a;
        largeSeconds += b;
        growth.push_back(a > 0 ? b / a : 0);
    }
    state.counters["states_1000_ms"] = benchmark::Counter(1000 * smallSeconds, benchmark::Counter::kAvgIterations);
    state.counters["states_4000_ms"] = benchmark::Counter(1000 * largeSeconds, benchmark::Counter::kAvgIterations);
    state.counters["growth"] = testsupport::MedianOf(growth);
    SetCurrentDirectory(previous);
}
BENCHMARK(BM_ControllerOf4000StatesAgainst1000)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace controller_description_bench
} // namespace
