// Capturing the console state and compressing it with LZ4, as link play and
// the front end's own snapshots do once per use. Target: well under 1 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <lz4.h>

#include "sarnix/sarnix.h"
#include "sarnix/sarnixState.h"

namespace
{

// A cartridge after two seconds of play: the demo's nearly empty video memory,
// or the plane test's full one, which compresses far less.
struct CartridgeConsole
{
    explicit CartridgeConsole(const char* romPath)
        : rom(4 * 1024 * 1024), frame(kFramePixels + 1), sound(2 * 2 * 1000)
    {
        std::ifstream in(romPath, std::ios::binary);
        const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        for (size_t i = 0; i < image.size() && i < rom.size(); ++i)
            rom[i ^ 1] = image[i];
        ConsoleInitParams params;
        params.rom = rom.data();
        params.frameBuffer = frame.data();
        params.soundBuffer = sound.data();
        console.init(&params);
        for (int i = 0; i < 120; ++i)
        {
            console.runFrame();
            console.endFrame();
        }
    }
    std::vector<uint8_t> rom;
    std::vector<uint32_t> frame;
    std::vector<int16_t> sound;
    SarnixConsole console;
};

void BM_CaptureAndCompressLz4(benchmark::State& state, const char* romPath)
{
    // One console per process: the last one built is the one the chips serve.
    auto cartridge = std::make_unique<CartridgeConsole>(romPath);
    std::vector<uint8_t> record(consolestate::kRecordSize);
    const int capacity = LZ4_compressBound(static_cast<int>(record.size()));
    std::vector<char> packed(static_cast<size_t>(capacity));
    int size = 0;
    for (auto _ : state)
    {
        cartridge->console.getState(record.data());
        size = LZ4_compress_default(reinterpret_cast<const char*>(record.data()), packed.data(),
                                    static_cast<int>(record.size()), capacity);
        benchmark::DoNotOptimize(size);
    }
    state.counters["compressed_bytes"] = size;
}
BENCHMARK_CAPTURE(BM_CaptureAndCompressLz4, demo, VR_BENCH_ROM_DIR "/demo/demo.bin")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CaptureAndCompressLz4, planes, VR_BENCH_ROM_DIR "/video/video_planes.bin")
    ->Unit(benchmark::kMicrosecond);

} // namespace
