#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
// Does nothing with what it is given.
class NullDevice : public RecordingGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*, uint32_t) override {}
    void UploadTexture2D(uint32_t, int, const uint8_t* data, size_t size, int, int, int, int, uint32_t, int) override
    {
        benchmark::DoNotOptimize(data[size - 1]);
    }
};

const size_t kUploadBytes = 32u << 20;
const int kDraws = 10000;

// Streaming 32 MiB from the main thread to the worker through the ring.
void BM_StreamUploadThroughRing(benchmark::State& state)
{
    GfxDeviceClient client(true, 1);
    client.AttachRealDevice(new NullDevice());
    std::vector<uint8_t> data(kUploadBytes, 7);
    // The steady state: the first pass through the ring and the worker's
    // upload scratch also pays for their pages' first touch.
    client.UploadTexture2D(11, 2, data.data(), data.size(), 4, 4, 4, 1, 0, 0);
    client.FinishCommands();
    for (auto _ : state)
    {
        client.UploadTexture2D(11, 2, data.data(), data.size(), 4, 4, 4, 1, 0, 0);
        client.FinishCommands();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
BENCHMARK(BM_StreamUploadThroughRing)->UseRealTime();

// The yardstick: one plain copy of the same bytes.
void BM_MemcpyReference(benchmark::State& state)
{
    std::vector<uint8_t> source(kUploadBytes, 7), target(kUploadBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), kUploadBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
BENCHMARK(BM_MemcpyReference);

struct DrawInputs
{
    DrawInputs()
    {
        range.vertexCount = 3;
        stream.stride = 12;
    }
    VertexStreamSource stream{};
    DrawBuffersRange range{};
};

// Recording 10,000 draws into a display list on the client.
void BM_Record10000Draws(benchmark::State& state)
{
    GfxDeviceClient client(true, 1);
    client.AttachRealDevice(new NullDevice());
    DrawInputs in;
    for (auto _ : state)
    {
        client.BeginDisplayListRecording();
        for (int i = 0; i < kDraws; ++i)
            client.DrawBuffers(nullptr, &in.stream, 1, &in.range, 1, nullptr, 1);
        ThreadedDisplayList* list = nullptr;
        client.EndDisplayListRecording(list);
        state.PauseTiming();
        client.FinishCommands();
        if (list)
            list->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Record10000Draws);

// The yardstick: the same draws called on a null device directly.
void BM_Direct10000DrawsOnNullDevice(benchmark::State& state)
{
    NullDevice device;
    GfxDevice* d = &device;
    DrawInputs in;
    for (auto _ : state)
        for (int i = 0; i < kDraws; ++i)
        {
            // Keeps the call a real virtual call.
            benchmark::DoNotOptimize(d);
            d->DrawBuffers(nullptr, &in.stream, 1, &in.range, 1, nullptr, 1);
        }
}
BENCHMARK(BM_Direct10000DrawsOnNullDevice);
} // namespace

BENCHMARK_MAIN();
