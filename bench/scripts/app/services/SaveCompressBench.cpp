// A 140,620-byte state compressed to its gzip copy and inflated back, file to
// file as the cloud sync does it, against zlib's compress2 and uncompress on
// the same bytes in memory. Target: within 1.5x each. The in-memory gzip
// pair is measured too, to tell the codec from the files' own cost.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/menus/SaveFileCompressor.h"

namespace
{
// Bytes that compress like a state: runs of zeros, tables, some noise.
std::string StateBytes()
{
    std::string bytes(size_t(Kavrim::kConsoleStateBytes), '\0');
    // The seed is fixed, so every benchmark here gets identical bytes and the ratios compare the
    // same work.
    uint32_t x = 12345;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The generator steps for every byte, used or not, and its unsigned arithmetic wraps by
        // definition. The top byte is taken below because the low bits of such a generator repeat
        // after short periods.
        x = x * 1103515245u + 12345u;
        // Each 4,096-byte block is a quarter noise, a quarter runs of 64 equal bytes (16 to 31 in
        // the first block) and half zeros left from the fill. Over 140,620 bytes that is 35,840 of
        // noise, 35,148 of runs and 69,632 zeros.
        if (i % 4096 < 1024) bytes[i] = char(x >> 24);
        else if (i % 4096 < 2048) bytes[i] = char(i / 64);
    }
    return bytes;
}

// Owns a scratch directory for one benchmark and deletes it on leaving. The process id in the name
// keeps two runs at the same time apart.
struct Folder
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("save-compress-bench-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder()
    {
        // The error_code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void BM_CompressStateFile(benchmark::State& state)
{
    Folder folder;
    const std::string path = (folder.path / "0.sav").string();
    const std::string bytes = StateBytes();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is compressed.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    for (auto _ : state)
        if (!Kavrim::SaveFileCompressor::CompressPath(path, error)) state.SkipWithError(error.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CompressStateFile);

void BM_GzipState(benchmark::State& state)
{
    const std::string bytes = StateBytes();
    std::string out, error;
    for (auto _ : state)
        if (!Kavrim::GzipBytes(bytes.data(), bytes.size(), out, error)) state.SkipWithError(error.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_GzipState);

void BM_GunzipState(benchmark::State& state)
{
    const std::string bytes = StateBytes();
    std::string packed, out, error;
    // Packed once, outside the loop, so only the inflate is timed.
    Kavrim::GzipBytes(bytes.data(), bytes.size(), packed, error);
    for (auto _ : state)
        if (!Kavrim::GunzipBytes(packed.data(), packed.size(), bytes.size(), out, error)) state.SkipWithError(error.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_GunzipState);

void BM_Compress2Baseline(benchmark::State& state)
{
    const std::string bytes = StateBytes();
    // compressBound gives the worst-case packed size, so compress2 cannot run out of room here.
    std::string out(compressBound(uLong(bytes.size())), '\0');
    for (auto _ : state)
    {
        // An in-out value: capacity going in, packed length coming out. Without the reset the
        // second round would offer only the first round's length.
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Compress2Baseline);

void BM_InflateStateFile(benchmark::State& state)
{
    Folder folder;
    const std::string path = (folder.path / "0.sav").string();
    const std::string bytes = StateBytes();
    std::ofstream(path, std::ios::binary) << bytes;
    std::string error;
    // Makes the compressed file that every timed round then reads.
    Kavrim::SaveFileCompressor::CompressPath(path, error);
    for (auto _ : state)
        if (!Kavrim::SaveFileCompressor::DecompressPath(path + Kavrim::kCompressedSuffix, bytes.size(), error)) state.SkipWithError(error.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_InflateStateFile);

void BM_UncompressBaseline(benchmark::State& state)
{
    const std::string bytes = StateBytes();
    std::string packed(compressBound(uLong(bytes.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    // packedSize drops from the bound to the real length. The loop passes it instead of
    // packed.size(), which still counts the unused tail.
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), Z_DEFAULT_COMPRESSION);
    std::string out(bytes.size(), '\0');
    for (auto _ : state)
    {
        uLongf size = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()), packedSize);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_UncompressBaseline);
} // namespace
