// SoundManager::Update over many channels: its time grows with the channel
// count (10x the channels within 12x the time, a ratio of one run) and it
// allocates nothing per frame.
#include <benchmark/benchmark.h>

#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/CountingNew.h"

namespace
{
using namespace audiotest;

struct Playing
{
    explicit Playing(AudioWorld& world, int channels)
    {
        AudioClip* clip = world.MakeClip(world.WriteTone("bench.wav", 0.5f));
        for (int i = 0; i < channels; ++i)
            this->channels.push_back(clip->CreateChannel(true, 0));
    }
    ~Playing()
    {
        for (SoundChannel& channel : channels)
            if (channel.IsValid())
                channel->Stop();
    }
    std::vector<SoundChannel> channels;
};

double TimeUpdates(SoundManager& sounds, int updates)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < updates; ++i)
        sounds.Update();
    return testsupport::SecondsSince(start);
}

// Rounds of 20-channel and 200-channel updates; the counter "ratio" is the
// median of the per-round time ratios (target: at most 12), "allocations" what
// an update allocates.
void UpdateTenTimesTheChannels(benchmark::State& state)
{
    std::vector<double> ratios;
    size_t allocations = 0;
    for (auto _ : state)
    {
        double small = 0, large = 0;
        {
            AudioWorld world([](AudioManager& m) { m.m_VirtualVoiceCount = 512; });
            Playing playing(world, 20);
            small = TimeUpdates(world.Sounds(), 2000);
        }
        {
            AudioWorld world([](AudioManager& m) { m.m_VirtualVoiceCount = 512; });
            Playing playing(world, 200);
            world.Sounds().Update();
            const size_t before = gAllocations.load();
            large = TimeUpdates(world.Sounds(), 2000);
            allocations = (gAllocations.load() - before) / 2000;
        }
        ratios.push_back(large / small);
    }
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["allocations"] = double(allocations);
}
BENCHMARK(UpdateTenTimesTheChannels)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
