// Unpaced frames per second through the C interface: the demo cartridge, and
// the moving video cartridges (planes and window scrolled every frame,
// shadow/highlight with operator sprites, a crowd of 80 sprites). For those
// "x_real_time" is frames per second over the 60 a second the console shows
// (target: 50 or more, one core); each round also runs as many frames with a
// rewind buffer of the app's capacity capturing after each, and
// "rewind_ratio" is the middle of the per-round ratios of the time with
// capture to the time without.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/sarnix/LoadCartridge.h"
#include "platform/EmuWrapper.h"
#include "platform/RewindBuffer.h"
#include "platform/Wrapper.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{

using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

void BM_DemoFrameUnpaced(benchmark::State& state)
{
    if (!sarnixbench::LoadCartridge(state, VR_BENCH_ROM_DIR "/demo/demo.bin", false)) return;
    for (int i = 0; i < 30; ++i)
        EmuRunFrameUnpaced(); // past the start-up
    for (auto _ : state)
        EmuRunFrameUnpaced();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoFrameUnpaced)->Unit(benchmark::kMicrosecond);

constexpr int kFramesPerRound = 60;
constexpr int32_t kAppRewindCapacity = 15;

void BM_MovingCartridge(benchmark::State& state, const char* name)
{
    if (!sarnixbench::LoadCartridge(state, VR_BENCH_ROM_DIR "/video/video_" + std::string(name) + ".bin", false))
        return;
    // A buffer of its own: the host's lives as long as the process.
    RewindBuffer rewind(&EmuHost().Console(), kAppRewindCapacity);
    std::vector<double> ratios;
    double plainSeconds = 0;
    int64_t plainFrames = 0;
    for (auto _ : state)
    {
        const Clock::time_point plainStart = Clock::now();
        for (int i = 0; i < kFramesPerRound; ++i)
            EmuRunFrameUnpaced();
        const double plain = SecondsSince(plainStart);
        const Clock::time_point rewindStart = Clock::now();
        for (int i = 0; i < kFramesPerRound; ++i)
        {
            EmuRunFrameUnpaced();
            rewind.Capture(EmuHost().GetFrameBuffer());
        }
        ratios.push_back(SecondsSince(rewindStart) / plain);
        plainSeconds += plain;
        plainFrames += kFramesPerRound;
    }
    if (plainSeconds > 0) state.counters["x_real_time"] = double(plainFrames) / plainSeconds / 60.0;
    state.counters["rewind_ratio"] = testsupport::MedianOf(ratios);
}
BENCHMARK_CAPTURE(BM_MovingCartridge, scroll, "scroll")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_MovingCartridge, operators, "operators")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_MovingCartridge, crowd, "crowd")->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
