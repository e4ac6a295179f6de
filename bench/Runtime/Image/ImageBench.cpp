#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/ImageOperations.h"

// The yardstick: a plain copy of a 1024 x 1024 four-byte image.
static void BM_Memcpy1024(benchmark::State& state)
{
    std::vector<uint8_t> a(1024 * 1024 * 4, 1), b(a.size());
    for (auto _ : state)
    {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_Memcpy1024);

// Conversions between 1024 x 1024 images; the target is 4x the copy above.
static void BM_Convert1024(benchmark::State& state)
{
    const int from = int(state.range(0)), to = int(state.range(1));
    ImageBuffer source(1024, 1024, from), target(1024, 1024, to);
    std::memset(source.GetData(), 0x5A, size_t(source.GetRowBytes()) * 1024);
    for (auto _ : state)
    {
        BlitImage(source, target, kImageBlitCopy);
        benchmark::DoNotOptimize(target.GetData());
    }
}
BENCHMARK(BM_Convert1024)->Args({ 5, 4 })->Args({ 3, 4 })->Args({ 4, 14 })->Args({ 5, 7 });
