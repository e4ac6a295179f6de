// Mixing cost of the sound kit: 32 voices resampled (44.1 kHz sounds on a
// 48 kHz mix) into one block, against a plain loop adding 32 float buffers of
// that block's length (stereo, as the mix). Blocks are mixed 16 at a time on
// the manual output, and the time is the CPU time of every thread of the
// process (the mixer thread does the work), so that waiting for a busy machine
// to run the mixer thread does not count.
#include "tests/support/SoundKitTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
constexpr int kVoices = 32;

// On a shared machine the least of several repetitions is the steadiest figure.
double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
constexpr uint32_t kBlocksPerCall = 16;

void PlainSum(benchmark::State& state)
{
    const size_t samples = size_t(soundkittest::kBlock) * 2;
    std::vector<std::vector<float>> buffers(kVoices, std::vector<float>(samples));
    for (int v = 0; v < kVoices; ++v)
        for (size_t i = 0; i < samples; ++i)
            buffers[size_t(v)][i] = float((i * 7 + size_t(v)) % 13) * 0.01f;
    std::vector<float> out(samples);
    for (auto _ : state)
    {
        for (uint32_t block = 0; block < kBlocksPerCall; ++block)
        {
            std::fill(out.begin(), out.end(), 0.0f);
            for (const std::vector<float>& buffer : buffers)
                for (size_t i = 0; i < samples; ++i)
                    out[i] += buffer[i];
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocksPerCall);
}
BENCHMARK(PlainSum)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->ComputeStatistics("min", Least);

void MixVoices(benchmark::State& state, int channels)
{
    soundkittest::ManualKit kit(kVoices, 64);
    std::vector<float> tone = soundkittest::Sine(440.0f, 44100, size_t(44100) * size_t(channels), 0.05f);
    SoundKit::Sound* sound = kit.SoundFromMemory(soundkittest::MakeWav(tone, channels, 44100, true),
        SoundKit::kModeLoopNormal);
    for (int v = 0; v < kVoices; ++v)
    {
        SoundKit::Channel* channel = nullptr;
        kit.system->playSound(SoundKit::kChannelFree, sound, false, &channel);
        channel->setPosition(uint32_t(v * 997), SoundKit::kTimeUnitPCM);
        channel->setPan(float(v % 5) * 0.2f - 0.4f);
    }
    std::vector<float> out(size_t(kBlocksPerCall) * soundkittest::kBlock * 2);
    for (auto _ : state)
    {
        kit.system->mixBlocks(kBlocksPerCall, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlocksPerCall);
}
BENCHMARK_CAPTURE(MixVoices, Mono, 1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->ComputeStatistics("min", Least);
BENCHMARK_CAPTURE(MixVoices, Stereo, 2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->ComputeStatistics("min", Least);
} // namespace
