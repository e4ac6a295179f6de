// 16-byte commands from one thread to another: the threaded stream buffer
// against a mutex + condition-variable ring of the same size.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Streams/ThreadedStreamBuffer.h"

namespace
{
const uint32_t kCommands = 1000000;
const uint32_t kRingBytes = 64 * 1024;

struct Command
{
    uint32_t code;
    uint32_t a, b, c;
};
static_assert(sizeof(Command) == 16, "16-byte commands");

class ConditionVariableRing
{
public:
    explicit ConditionVariableRing(size_t capacity) : m_Slots(capacity / sizeof(Command)) {}

    void Write(const Command& c)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_NotFull.wait(lock, [this] { return m_Count < m_Slots.size(); });
        m_Slots[(m_Head + m_Count) % m_Slots.size()] = c;
        ++m_Count;
        lock.unlock();
        m_NotEmpty.notify_one();
    }
    Command Read()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_NotEmpty.wait(lock, [this] { return m_Count > 0; });
        Command c = m_Slots[m_Head];
        m_Head = (m_Head + 1) % m_Slots.size();
        --m_Count;
        lock.unlock();
        m_NotFull.notify_one();
        return c;
    }

private:
    std::vector<Command> m_Slots;
    size_t m_Head = 0;
    size_t m_Count = 0;
    std::mutex m_Mutex;
    std::condition_variable m_NotFull;
    std::condition_variable m_NotEmpty;
};

// Args: commands per publication on each side (1 = every command), spin passes.
void BM_ThreadedStreamBuffer(benchmark::State& state)
{
    const uint32_t batch = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
    {
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kRingBytes);
        stream.SetSpinCount(static_cast<uint32_t>(state.range(1)));
        std::thread writer([&] {
            for (uint32_t i = 0; i < kCommands; ++i)
            {
                stream.WriteValue(Command{i, i, i, i});
                if ((i + 1) % batch == 0)
                    stream.WriteSubmitData();
            }
            stream.WriteSubmitData();
        });
        uint64_t sum = 0;
        for (uint32_t i = 0; i < kCommands; ++i)
        {
            sum += stream.ReadValue<Command>().a;
            if ((i + 1) % batch == 0)
                stream.ReadReleaseData();
        }
        writer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_ThreadedStreamBuffer)->Args({1, 10000})->Args({1, 100})->Args({16, 10000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConditionVariableRing(benchmark::State& state)
{
    for (auto _ : state)
    {
        ConditionVariableRing ring(kRingBytes);
        std::thread writer([&] {
            for (uint32_t i = 0; i < kCommands; ++i)
                ring.Write(Command{i, i, i, i});
        });
        uint64_t sum = 0;
        for (uint32_t i = 0; i < kCommands; ++i)
            sum += ring.Read().a;
        writer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_ConditionVariableRing)->Unit(benchmark::kMillisecond)->UseRealTime();
}
