/*
 * Times ReadProceduralCacheFile against a plain file read followed by an LZ4 decode of the same
 * bytes. Both benchmarks take their file from Folder, which writes it on the first call. The
 * reference parses the file by hand, so it must follow the 20-byte header that the cache writer
 * puts before the compressed data.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Runtime/Compression/Lz4Compression.h"
#include "Runtime/Shaders/Substance/ProceduralCache.h"

// A cache read against the floor of reading the same file and decompressing it.
namespace
{
const ProceduralOutputDescriptor kOutput { 1, 5, 4, 0 };

std::string Folder()
{
    // The lambda runs once and later calls return the same path. The process id in the name keeps
    // concurrent runs apart.
    static const std::string folder = [] {
        const std::string f = (std::filesystem::temp_directory_path() / ("procbench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(f);
        SubstanceOutputData d;
        d.width = d.height = 512;
        // 512 * 512 * 4 is 1,048,576; times 4/3 plus 64 gives 1,398,165 bytes.
        d.pixels.resize(512 * 512 * 4 * 4 / 3 + 64);
        // The low byte of i * 7 repeats every 256 bytes while i >> 9 changes the pattern every
        // 512, so the data compresses without being constant.
        for (size_t i = 0; i < d.pixels.size(); ++i)
            d.pixels[i] = uint8_t((i * 7) ^ (i >> 9));
        std::string path;
        WriteProceduralCacheFile(f, kOutput, d, path);
        return f;
    }();
    return folder;
}
} // namespace

static void BM_CacheRead(benchmark::State& state)
{
    const std::string folder = Folder();
    for (auto _ : state)
    {
        SubstanceOutputData out;
        std::string path;
        benchmark::DoNotOptimize(ReadProceduralCacheFile(folder, kOutput, out, path));
    }
}
BENCHMARK(BM_CacheRead);

static void BM_FileReadPlusLz4(benchmark::State& state)
{
    const std::string path = ProceduralCacheFilePath(Folder(), kOutput);
    for (auto _ : state)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        std::vector<uint8_t> bytes(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        // Little-endian output size: 1,398,165 (0x155595) is stored as 95 55 15 00. The top byte
        // is widened first because shifting an int of 128 or more by 24 would overflow.
        const uint32_t size = bytes[16] | bytes[17] << 8 | bytes[18] << 16 | uint32_t(bytes[19]) << 24;
        std::vector<uint8_t> pixels(size);
        size_t sourceLength = bytes.size() - 20, capacity = size;
        Lz4Decompressor().Decompress(bytes.data() + 20, &sourceLength, pixels.data(), &capacity);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_FileReadPlusLz4);
