// 16-byte commands from one thread to another: the threaded stream buffer
// against a mutex + condition-variable ring of the same size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Streams/ThreadedStreamBuffer.h"

namespace
{
const uint32_t kCommands = 1000000;
// 65,536 bytes, or 4096 commands of 16 bytes.
const uint32_t kRingBytes = 64 * 1024;

struct Command
{
    uint32_t code;
    uint32_t a, b, c;
};
static_assert(sizeof(Command) == 16, "16-byte commands");

// A bounded first-in, first-out ring under one mutex. m_Count tells a full ring from an empty one,
// which the head index alone could not. Write blocks while the ring is full and Read while it is
// empty, and each wakes the other side.
class ConditionVariableRing
{
public:
    // The capacity is in bytes and must hold at least one command; with no slots, Write would wait
    // forever.
    explicit ConditionVariableRing(size_t capacity) : m_Slots(capacity / sizeof(Command)) {}

    void Write(const Command& c)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate is checked again after each wake-up, so a spurious one does no harm.
        m_NotFull.wait(lock, [this] { return m_Count < m_Slots.size(); });
        // The write position is derived from head and count: in 4096 slots, head 4090 and count 10
        // give slot 4.
        m_Slots[(m_Head + m_Count) % m_Slots.size()] = c;
        ++m_Count;
        // Unlocked before the notify so that the woken thread does not run straight into a held
        // mutex.
        lock.unlock();
        m_NotEmpty.notify_one();
    }
    Command Read()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_NotEmpty.wait(lock, [this] { return m_Count > 0; });
        // Copied while the lock is held, since a writer may reuse the slot once m_Count has
        // dropped.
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
        // A new stream for each pass, so its construction and the start of the writer thread are
        // timed as well.
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kRingBytes);
        stream.SetSpinCount(static_cast<uint32_t>(state.range(1)));
        std::thread writer([&] {
            for (uint32_t i = 0; i < kCommands; ++i)
            {
                stream.WriteValue(Command{i, i, i, i});
                // Publishes after every batch-th command: a batch of 16 submits after commands 16,
                // 32 and so on. The batch must not be zero.
                if ((i + 1) % batch == 0)
                    stream.WriteSubmitData();
            }
            // Publishes the remainder when batch does not divide kCommands, which the reader would
            // otherwise wait for. The registered sizes, 1 and 16, both divide 1,000,000.
            stream.WriteSubmitData();
        });
        // Needs 64 bits: the values 0 to 999,999 add up to 499,999,500,000.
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
// Wall time is used because the work is spread over two threads and the main thread's CPU time
// would leave out the writer.
BENCHMARK(BM_ThreadedStreamBuffer)->Args({1, 10000})->Args({1, 100})->Args({16, 10000})->Unit(benchmark::kMillisecond)->UseRealTime();

const uint32_t kPayloadBytes = 32u << 20;
// A quarter of the payload, so a payload cannot sit in the ring whole and the writer depends on
// the reader draining it.
const uint32_t kStreamRingBytes = 8u << 20;

// A 32 MiB payload streamed in 4 KiB steps through an 8 MiB ring, written on
// one thread and copied out on another, as the graphics command stream
// carries uploads; compare with BM_MemcpyPayload.
void BM_StreamingData(benchmark::State& state)
{
    std::vector<char> source(kPayloadBytes, 7), destination(kPayloadBytes);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kStreamRingBytes);
    std::atomic<uint64_t> copied{ 0 };
    // Each message starts with one word: zero means that a payload follows, and anything else ends
    // the thread.
    std::thread reader([&] {
        while (stream.ReadValue<uint32_t>() == 0)
        {
            stream.ReadStreamingData(destination.data(), kPayloadBytes);
            stream.ReadReleaseData();
            copied.fetch_add(1);
            copied.notify_one();
        }
    });
    uint64_t sent = 0;
    for (auto _ : state)
    {
        stream.WriteValue<uint32_t>(0);
        stream.WriteStreamingData(source.data(), kPayloadBytes);
        // A payload counts once it has been copied out.
        ++sent;
        // wait returns at once if the counter no longer equals now, so a payload finished between
        // the load and the wait is not missed.
        for (uint64_t now = copied.load(); now < sent; now = copied.load())
            copied.wait(now);
    }
    // The non-zero word stops the reader; it must be submitted before the join, or the reader
    // could wait for it forever.
    stream.WriteValue<uint32_t>(1);
    stream.WriteSubmitData();
    reader.join();
    // The stream lives through all iterations, so its total wait is divided by their number to
    // give milliseconds per payload.
    state.counters["writerWaitMs"] = stream.GetWriterWaitSeconds() * 1e3 / double(state.iterations());
    state.counters["readerWaitMs"] = stream.GetReaderWaitSeconds() * 1e3 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_StreamingData)->UseRealTime();

void BM_MemcpyPayload(benchmark::State& state)
{
    std::vector<char> source(kPayloadBytes, 7), destination(kPayloadBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kPayloadBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_MemcpyPayload);

void BM_ConditionVariableRing(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Takes the same byte size as the stream buffer, which gives 4096 slots.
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
