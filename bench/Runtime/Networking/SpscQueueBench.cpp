// The transport's one-producer one-consumer queue against a mutex-guarded
// std::deque, round by round in one run ("ratio" is the middle of the
// per-round ratios; target: at most 1). 1M values a round go through in
// bursts of 1,000 on one thread, and streamed across two; "nodes_after_warmup"
// counts the queue's node allocations after its first round (target 0 on one
// thread; across two, a producer running ahead of the consumer needs more).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Networking/SpscQueue.h"
#include "tests/support/BenchmarkRounds.h"

typedef std::chrono::steady_clock Clock;

namespace
{
const uintptr_t kValues = 1000000, kBurst = 1000;

struct LockedDeque
{
    bool Push(uintptr_t v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(v);
        return true;
    }
    bool Pop(uintptr_t& v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (values.empty())
            return false;
        v = values.front();
        values.pop_front();
        return true;
    }
    std::mutex mutex;
    std::deque<uintptr_t> values;
};

bool PopFrom(SpscQueue<uintptr_t>& q, uintptr_t& v)
{
    std::optional<uintptr_t> value = q.Pop();
    if (!value)
        return false;
    v = *value;
    return true;
}
bool PopFrom(LockedDeque& q, uintptr_t& v) { return q.Pop(v); }

template<class Queue>
uintptr_t OneThread(Queue& queue)
{
    uintptr_t sum = 0, v = 0;
    for (uintptr_t i = 0; i < kValues; i += kBurst)
    {
        for (uintptr_t j = 0; j < kBurst; ++j)
            queue.Push(i + j);
        while (PopFrom(queue, v))
            sum += v;
    }
    return sum;
}

template<class Queue>
uintptr_t TwoThreads(Queue& queue)
{
    std::thread producer([&] {
        for (uintptr_t i = 0; i < kValues; ++i)
            queue.Push(i);
    });
    uintptr_t sum = 0, v = 0, taken = 0;
    while (taken < kValues)
        if (PopFrom(queue, v))
        {
            sum += v;
            ++taken;
        }
    producer.join();
    return sum;
}

template<uintptr_t (*RunSpsc)(SpscQueue<uintptr_t>&), uintptr_t (*RunLocked)(LockedDeque&)>
void Compare(benchmark::State& state)
{
    GetMemoryManager().InitializeIfNeeded();
    SpscQueue<uintptr_t> queue;
    RunSpsc(queue); // warm-up: the nodes it needs
    const uint32_t nodes = queue.GetNodeCount();
    std::vector<double> ratios;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(RunSpsc(queue));
        const double a = testsupport::SecondsSince(start);
        LockedDeque locked;
        start = Clock::now();
        benchmark::DoNotOptimize(RunLocked(locked));
        const double b = testsupport::SecondsSince(start);
        ratios.push_back(a / b);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["nodes_after_warmup"] = double(queue.GetNodeCount() - nodes);
}

void BM_SpscAgainstLockedDequeOneThread(benchmark::State& state)
{
    Compare<&OneThread<SpscQueue<uintptr_t>>, &OneThread<LockedDeque>>(state);
}
void BM_SpscAgainstLockedDequeTwoThreads(benchmark::State& state)
{
    Compare<&TwoThreads<SpscQueue<uintptr_t>>, &TwoThreads<LockedDeque>>(state);
}
} // namespace

BENCHMARK(BM_SpscAgainstLockedDequeOneThread)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpscAgainstLockedDequeTwoThreads)->Iterations(10)->Unit(benchmark::kMillisecond);
