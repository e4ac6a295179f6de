// Decoding and uploading a 320 x 240 picture against decoding it alone, round
// by round in one run: each round reads the movie's first 60 pictures through
// the asset reader twice, once alone and once turning each into the plug-in's
// texture (VideoSampling, the media framework's texture cache) on a device
// that copies every upload into storage of its own, as a driver's upload
// must. The target is a ratio of at most 1.3.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Threads/Thread.h"
#include "shims/MediaFramework/MediaFramework.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/BenchmarkRounds.h"
#include "tests/support/Eventually.h"

namespace
{
const int kPictures = 60;

class CopyingDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(uint32_t, int, const uint8_t* data, size_t size, int, int, int, int, uint32_t, int) override
    {
        storage.resize(size);
        std::memcpy(storage.data(), data, size);
    }
    std::vector<uint8_t> storage;
};

struct Setup
{
    Setup()
    {
        Thread::SetCurrentThreadAsMainThread();
        GetMemoryManager().InitializeIfNeeded();
        setenv("ALSOFT_DRIVERS", "null", 0);
        SetGfxDevice(&device);
        asset = media::Asset::Create(std::string("file://") + VR_VIDEO_BENCH_FIXTURE, false);
        bool loaded = false;
        asset->LoadValuesAsync({"tracks"}, [&] { loaded = true; });
        testsupport::Eventually([&] { return loaded; });
    }
    CopyingDevice device;
    std::shared_ptr<media::Asset> asset;
};

// Seconds to read the pictures, handing each to `each`.
template <class Each> double ReadPictures(Setup& setup, Each each)
{
    std::unique_ptr<media::AssetReader> reader = media::AssetReader::Create(setup.asset);
    reader->StartReading();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i)
    {
        media::Time t;
        media::PixelBufferRef picture = reader->CopyNextSampleBuffer(&t);
        if (!picture) break;
        each(picture);
    }
    return testsupport::SecondsSince(start);
}

void BM_DecodeAndUploadAgainstDecode(benchmark::State& state)
{
    static Setup setup;
    VideoSampling sampling;
    sampling.Init();
    std::vector<double> ratios;
    for (auto _ : state)
    {
        const double alone = ReadPictures(setup, [](const media::PixelBufferRef& p) { benchmark::DoNotOptimize(p.get()); });
        const double uploaded = ReadPictures(setup,
                                             [&](const media::PixelBufferRef& p)
                                             {
                                                 uint32_t w = 0, h = 0;
                                                 benchmark::DoNotOptimize(sampling.Sample(p, &w, &h));
                                             });
        ratios.push_back(uploaded / alone);
    }
    sampling.Release();
    state.counters["ratio"] = testsupport::MedianOf(ratios);
}
} // namespace

BENCHMARK(BM_DecodeAndUploadAgainstDecode)->Unit(benchmark::kMillisecond)->Iterations(10);
