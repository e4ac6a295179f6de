// The analytics tracker's per-frame Update with 100 events queued (a session
// in its first ten seconds, the batch not yet due) against iterating a
// std::vector of the same 100 events. Target: within 2x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/services/AnalyticsTracker.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/ui/UIModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/ScriptDomainScope.h"

namespace
{
// One benchmark times Update on a tracker whose queue is full but never due, and the other sums
// the kinds of an equal vector as the floor. TrackerSide does the setup in order: modules,
// assembly, tracker, queue, deadlines. Both sides fill their events by the same formula, so the
// data matches.
constexpr int kQueuedEvents = 100;

struct TrackerSide
{
    testsupport::ScriptDomainScope domain{"analytics-bench"};
    Kavrim::AnalyticsTracker* tracker = nullptr;
    uint32_t handle = 0;
    TrackerSide()
    {
        RegisterEngineApiModule();
        RegisterUIModule();
        RegisterAppModule();
        ScriptRuntime::Image* app = domain.Open(Kavrim::kAppAssembly);
        ScriptRuntime::Class* klass = ScriptRuntime::FindClass(app, Kavrim::kAppNamespace, "AnalyticsTracker");
        tracker = static_cast<Kavrim::AnalyticsTracker*>(ScriptRuntime::NewObject(klass));
        handle = ScriptRuntime::NewGCHandle(tracker, ScriptRuntime::kHandleStrong);
        // The constructor runs before the fill loop, which adds straight to the tracker's queue.
        tracker->Constructor();
        for (int i = 0; i < kQueuedEvents; ++i)
        {
            // Kinds run from 15 to 33 and repeat every 19 events; the last, i = 99, gets 15 + 4 =
            // 19.
            Kavrim::AnalyticsEvent e{15 + i % 19, nullptr};
            ScriptRuntime::ListAdd(tracker->queue, &e);
        }
        // With both deadlines at the largest value no clock reading passes them, so Update finds
        // nothing due however long the benchmark runs.
        tracker->startGraceDeadline = INT64_MAX;
        tracker->flushDeadline = INT64_MAX;
    }
};

void BM_TrackerUpdateWith100Queued(benchmark::State& state)
{
    const TrackerSide side;
    Kavrim::AnalyticsTracker* tracker = side.tracker;
    for (auto _ : state)
    {
        tracker->Update();
        benchmark::DoNotOptimize(tracker->flushDeadline);
    }
    // Had a batch gone out, later rounds would have timed an emptied queue, so a changed count
    // voids the result.
    if (tracker->QueuedCount() != kQueuedEvents) state.SkipWithError("the queue was sent");
}
BENCHMARK(BM_TrackerUpdateWith100Queued);

void BM_IterateVectorOf100Events(benchmark::State& state)
{
    std::vector<Kavrim::AnalyticsEvent> events;
    for (int i = 0; i < kQueuedEvents; ++i)
        events.push_back({15 + i % 19, nullptr});
    for (auto _ : state)
    {
        // Each pass gives 2,365: 100 times 15, plus 865 from the remainders.
        int64_t sum = 0;
        for (const Kavrim::AnalyticsEvent& e : events)
            sum += e.Kind;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_IterateVectorOf100Events);
} // namespace
