// Notification user information crossing between scripts and the platform: a
// 1,000-entry Hashtable converted to the platform form and back, against the
// script code that builds the same Hashtable (target: at most 3x), timed round
// by round in one run; "ratio" is the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Classes/Voror/Notifications.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineApiModule.h"
#include "shims/ScriptRuntime/ScriptClassicCollections.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
constexpr int kEntries = 1000;

struct Domain
{
    testsupport::ScriptDomainScope scope{"NotificationBench"};
    std::vector<std::string> keys;
    Domain()
    {
        RegisterScriptInternalCalls();
        RegisterEngineApiModule();
        scope.Open("VororEngine.dll");
        for (int i = 0; i < kEntries; ++i)
            keys.push_back("key" + std::to_string(i));
    }
};

// What script code does: a new table, then one Add per entry (texts and numbers alternating).
ScriptRuntime::HashtableObject* BuildInScript(const Domain& d)
{
    ScriptRuntime::Class* int32 = ScriptRuntime::FindCorlibClass("System", "Int32");
    ScriptRuntime::HashtableObject* table = ScriptRuntime::NewHashtable();
    table->Construct();
    for (int i = 0; i < kEntries; ++i)
    {
        ScriptRuntime::String* key = ScriptRuntime::NewStringWithLength(d.keys[size_t(i)].data(), d.keys[size_t(i)].size());
        ScriptRuntime::Object* value = (i & 1) ? static_cast<ScriptRuntime::Object*>(ScriptRuntime::NewString("value")) : ScriptRuntime::Box(int32, &i);
        table->Add(key, value);
    }
    return table;
}

ScriptRuntime::Object* RoundTrip(ScriptRuntime::HashtableObject* table)
{
    return EngineToScriptValue(ScriptToPlatformValue(table));
}

void BM_BuildHashtableInScript(benchmark::State& state)
{
    const Domain d;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BuildInScript(d));
        state.PauseTiming();
        ScriptRuntime::CollectGarbage();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildHashtableInScript);

void BM_UserInfoToPlatformAndBack(benchmark::State& state)
{
    const Domain d;
    ScriptRuntime::HashtableObject* table = BuildInScript(d);
    const uint32_t handle = ScriptRuntime::NewGCHandle(table, ScriptRuntime::kHandleStrong);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RoundTrip(table));
        state.PauseTiming();
        ScriptRuntime::CollectGarbage();
        state.ResumeTiming();
    }
    ScriptRuntime::FreeGCHandle(handle);
}
BENCHMARK(BM_UserInfoToPlatformAndBack);

// Both in alternating rounds of the same run.
void BM_RoundTripOverBuildRatio(benchmark::State& state)
{
    const Domain d;
    ScriptRuntime::HashtableObject* table = BuildInScript(d);
    const uint32_t handle = ScriptRuntime::NewGCHandle(table, ScriptRuntime::kHandleStrong);
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BuildInScript(d));
        const double build = testsupport::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RoundTrip(table));
        const double roundTrip = testsupport::SecondsSince(start);
        ratios.push_back(roundTrip / build);
        state.PauseTiming();
        ScriptRuntime::CollectGarbage();
        state.ResumeTiming();
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    ScriptRuntime::FreeGCHandle(handle);
}
BENCHMARK(BM_RoundTripOverBuildRatio)->Iterations(200);
} // namespace

