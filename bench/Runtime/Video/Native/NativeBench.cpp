// Serving an 8 MiB resource window in 131,072-byte chunks through the loader
// (pooled buffers, one call before the tracks are known) against a plain
// pread loop over the same bytes, round by round; and the pool buffers a
// steady playback of a resource window makes once it runs (counted).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Video/Native/NativeMediaLoader.h"
#include "Runtime/Video/Native/NativeVideoPlayback.h"
#include "Runtime/Video/Native/ReadBufferPool.h"
#include "shims/MediaFramework/MediaFramework.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Eventually.h"

namespace
{
const uint64_t kWindow = 8u << 20;
const uint64_t kChunk = 131072;

struct Setup
{
    Setup()
    {
        Thread::SetCurrentThreadAsMainThread();
        GetMemoryManager().InitializeIfNeeded();
        CreateBackgroundJobQueue();
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
};

bool PumpUntil(const std::function<bool()>& done)
{
    return testsupport::Eventually(
        [&]
        {
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            return done();
        });
}

void BM_ServeWindowAgainstPread(benchmark::State& state)
{
    static Setup setup;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "native-bench-window.bin";
    {
        std::vector<char> bytes(kWindow + 4096);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 131 + 7);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // The keys never load, so every request may be served whole.
    media::KitHooks hooks;
    hooks.failKey = [](const std::string&, const std::string&) { return true; };
    media::SetKitHooks(hooks);
    NativeVideoPlayback playback(path.c_str(), 4096, kWindow, false, nullptr, nullptr, nullptr, nullptr,
                                 true);
    if (!PumpUntil([&] { return playback.GetStatus() == 2; }))
    {
        state.SkipWithError("the loader did not settle");
        return;
    }
    const std::string url = playback.GetLoader().GetAsset()->URL();
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> into(kChunk);
    // The served chunks stay apart until the framework lets them go: the same
    // reads into as much memory show what of the difference that is.
    std::vector<uint8_t> apart(kWindow, 1);
    std::vector<double> ratios, apartRatios;
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        const auto plainStart = std::chrono::steady_clock::now();
        for (uint64_t at = 0; at < kWindow; at += kChunk)
            checksum += uint64_t(pread(fd, into.data(), kChunk, off_t(4096 + at)));
        const double plain = testsupport::SecondsSince(plainStart);

        const auto apartStart = std::chrono::steady_clock::now();
        for (uint64_t at = 0; at < kWindow; at += kChunk)
            checksum += uint64_t(pread(fd, apart.data() + at, kChunk, off_t(4096 + at)));
        const double plainApart = testsupport::SecondsSince(apartStart);

        const auto servedStart = std::chrono::steady_clock::now();
        {
            media::LoadingRequest request(url, false, true, 0, int64_t(kWindow));
            playback.GetLoader().ShouldWaitForLoading(request);
            checksum += request.Responses().size();
        }
        const double served = testsupport::SecondsSince(servedStart);
        ratios.push_back(served / plain);
        apartRatios.push_back(served / plainApart);
    }
    benchmark::DoNotOptimize(checksum);
    close(fd);
    media::SetKitHooks(media::KitHooks());
    std::filesystem::remove(path);
    state.counters["ratio"] = testsupport::MedianOf(ratios);
    state.counters["ratio_to_reads_apart"] = testsupport::MedianOf(apartRatios);
}

void BM_SteadyPlaybackTakesNoNewPoolBuffers(benchmark::State& state)
{
    static Setup setup;
    const std::string path = VR_VIDEO_BENCH_FIXTURES "/long.webm";
    const uint64_t size = std::filesystem::file_size(path);
    NativeVideoPlayback playback(path.c_str(), 0, size, false, nullptr, nullptr, nullptr, nullptr, true);
    if (!PumpUntil([&] { return playback.IsReady() || playback.GetStatus() != 0; }) || !playback.IsReady())
    {
        state.SkipWithError("the fixture did not open");
        return;
    }
    // The first pass through the clip fills the pool; from then on the buffers come back.
    for (double t = 0.0; t < 14.0; t += 1.0 / 30.0)
        playback.UpdateTextureAtTime(nullptr, nullptr, t);
    playback.SeekToTime(0.0, nullptr, nullptr);
    playback.UpdateTextureAtTime(nullptr, nullptr, 0.0);
    const uint64_t before = ReadBufferPool::Get().GetAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state)
    {
        playback.SeekToTime(0.0, nullptr, nullptr);
        for (double t = 0.0; t < 14.0; t += 1.0 / 30.0, ++frames)
            playback.UpdateTextureAtTime(nullptr, nullptr, t);
    }
    state.counters["new_pool_buffers"] = double(ReadBufferPool::Get().GetAllocationCount() - before);
    state.counters["frames"] = double(frames);
}
} // namespace

BENCHMARK(BM_ServeWindowAgainstPread)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SteadyPlaybackTakesNoNewPoolBuffers)->Unit(benchmark::kMillisecond)->Iterations(3);
