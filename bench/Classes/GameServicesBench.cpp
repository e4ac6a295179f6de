// The game services' costs, each as a ratio against a baseline timed in the
// same rounds. Targets: loading a range of 100 from a 10,000-score board
// within 2x a std::sort of 10,000 int64 values; the per-frame delivery step on
// an empty queue within 1.2x locking and unlocking an uncontended mutex.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Classes/Voror/GameServices.h"
#include "Runtime/Scripting/PendingScriptCallback.h"
#include "shims/GameServices/GameServices.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{
// A fixed time, so the board's contents don't depend on when the benchmark runs. The scores below
// are dated 0 to 999 before it, which puts none of them in the future.
constexpr int64_t kBenchNow = 1'800'000'000;

// Filling the board and signing in happen once, before the timed loop. Each round then times one
// load and one sort back to back, and the median of the round ratios is reported, so a few
// disturbed rounds hardly move it.
void LoadRangeOfABigBoard(benchmark::State& state)
{
    gameservices::GameServices::Options options;
    options.clock = [] { return kBenchNow; };
    options.loginName = "bench";
    gameservices::GameServices services(options);
    // The constant seed gives the same scores and sort input on each run.
    std::mt19937_64 random(7);
    std::vector<gameservices::Score> scores;
    for (int i = 0; i < 10000; ++i)
    {
        std::string player = std::to_string(i);
        // Players become p0 to p9999, all different, so the 10,000 scores belong to 10,000
        // players.
        player.insert(0, 1, 'p');
        scores.push_back({"board", int64_t(random() % 1000000), kBenchNow - int64_t(random() % 1000), "", player, 0});
    }
    services.AddScores(scores);
    std::promise<void> signedIn;
    services.SignIn("bench", "the bench's passphrase", [&](gameservices::Error) { signedIn.set_value(); });
    // Blocks until the callback has run. It captures the local promise by reference, so the
    // promise has to outlive it.
    signedIn.get_future().wait();

    std::vector<int64_t> values(10000);
    for (int64_t& v : values)
        v = int64_t(random());
    std::vector<double> ratios;
    size_t loaded = 0;
    for (auto _ : state)
    {
        gameservices::LeaderboardQuery query;
        query.identifier = "board";
        // The range covers 4951 to 5050, the middle of the 10,000 scores and far from either end.
        query.rangeFrom = 4951;
        query.rangeCount = 100;
        auto start = std::chrono::steady_clock::now();
        std::promise<size_t> done;
        services.LoadScores(query, [&](gameservices::LeaderboardResult r, gameservices::Error) { done.set_value(r.scores.size()); });
        // The load answers through its callback, so the timed span includes waiting for that
        // answer.
        loaded = done.get_future().get();
        const double load = testsupport::SecondsSince(start);

        // Copied before the clock restarts: each round sorts the same unsorted values, and the
        // copying isn't charged to the sort.
        std::vector<int64_t> copy = values;
        start = std::chrono::steady_clock::now();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
        const double sort = testsupport::SecondsSince(start);
        ratios.push_back(load / sort);
    }
    // The count from the last round. Less than 100 would mean that the ratio was taken over a
    // smaller load than intended.
    state.counters["range_size"] = double(loaded);
    state.counters["load_over_sort"] = testsupport::MedianOf(ratios);
}
BENCHMARK(LoadRangeOfABigBoard)->Iterations(200)->Unit(benchmark::kMicrosecond);

void DeliverOnAnEmptyQueue(benchmark::State& state)
{
    // One call is too short for the clock to resolve, so each sample spans 100,000. Both loops use
    // the same count, which lets it cancel out of the ratio.
    constexpr int kCalls = 100000;
    std::mutex mutex;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            DeliverPendingScriptCallback();
        const double deliver = testsupport::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
        {
            mutex.lock();
            // Makes the compiler treat memory as changed while the lock is held, so the pair isn't
            // reduced to nothing.
            benchmark::ClobberMemory();
            mutex.unlock();
        }
        const double locking = testsupport::SecondsSince(start);
        ratios.push_back(deliver / locking);
    }
    state.counters["deliver_over_lock_unlock"] = testsupport::MedianOf(ratios);
}
BENCHMARK(DeliverOnAnEmptyQueue)->Iterations(50)->Unit(benchmark::kMillisecond);
} // namespace
