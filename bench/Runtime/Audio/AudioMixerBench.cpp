// The mixer runtime's update: at rest it costs no more than 1.2x a loop that
// compares its value arrays, and while it moves between snapshots 10x the
// values take at most 12x the time (ratios of one run).
#include <benchmark/benchmark.h>

#include "tests/Runtime/Audio/mixer/MixerTestSupport.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
using namespace mixertest;

// Three groups and `values` values in all (the rest steer nothing), "Loud"
// at 0 and "Quiet" at -12 throughout.
mixer::MixerDescription ManyValues(size_t values)
{
    mixer::MixerDescription d = ThreeGroups();
    for (mixer::MixerDescription::Snapshot& s : d.snapshots)
        s.values.resize(values, s.name == "Quiet" ? -12.0f : 0.0f);
    return d;
}

MixerWorld* NewWorld()
{
    MixerWorld* world = new MixerWorld();
    // The tests' record of every kit call would be most of what is measured.
    SoundKit::SetCallLog(world->Kit(), nullptr, nullptr);
    return world;
}

double TimeUpdates(AudioMixer& m, int updates)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < updates; ++i)
        m.Update(0.02f);
    return testsupport::SecondsSince(start);
}

double TimeCompares(const float* a, const float* b, size_t n, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
    {
        size_t differing = 0;
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        for (size_t k = 0; k < n; ++k)
            differing += a[k] != b[k];
        benchmark::DoNotOptimize(differing);
    }
    return testsupport::SecondsSince(start);
}

void UpdateAtRestAgainstComparingTheValues(benchmark::State& state)
{
    std::vector<double> ratios;
    for (auto _ : state)
    {
        MixerWorld* world = NewWorld();
        MixerObjects o = world->MakeMixer(ManyValues(1000));
        o.mixer->Update(0.02f);
        const mixer::MixerRuntime& r = *o.mixer->GetRuntime();
        TimeUpdates(*o.mixer, 100);
        const double rest = TimeUpdates(*o.mixer, 5000);
        const double compare = TimeCompares(r.currentValues, r.lastAppliedValues, r.numValues, 5000);
        ratios.push_back(rest / compare);
        delete world;
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
}
BENCHMARK(UpdateAtRestAgainstComparingTheValues)->Iterations(5)->Unit(benchmark::kMillisecond);

void MovingUpdateTenTimesTheValues(benchmark::State& state)
{
    std::vector<double> ratios;
    for (auto _ : state)
    {
        double times[2] = {};
        const size_t counts[2] = { 1000, 10000 };
        // The same values pushed in both: time per update from runs of equal length.
        const int updates[2] = { 20000, 2000 };
        for (int i = 0; i < 2; ++i)
        {
            MixerWorld* world = NewWorld();
            MixerObjects o = world->MakeMixer(ManyValues(counts[i]));
            // A transition that never ends: every update blends and pushes.
            o.mixer->TransitionToSnapshot(o.snapshots[1], 1e9f);
            TimeUpdates(*o.mixer, 20);
            times[i] = TimeUpdates(*o.mixer, updates[i]) / updates[i];
            delete world;
        }
        ratios.push_back(times[1] / times[0]);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
}
BENCHMARK(MovingUpdateTenTimesTheValues)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
