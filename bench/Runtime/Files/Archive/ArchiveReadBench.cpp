// Reading whole archives through the reader against the coders' own decoders
// on the same blocks: LZ4 should keep at least 70% of liblz4's throughput,
// LZMA within 1.3x of liblzma's time.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <lzma.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"

using namespace archivetest;

namespace
{
// 16 MiB, or 16,777,216 bytes, which is 128 blocks at the 131072-byte block size the LZ4
// benchmarks pass.
const size_t kDataSize = 16 << 20;

// Writes one archive, reads its block table, and keeps two views of the same data: a closed reader
// for ReadThrough, and copies of the stored blocks for the coders' own decoders. All of this
// happens in the constructor, outside the timed loops.
struct Fixture
{
    // In memory: the archive's bytes copied into the memory file system, so
    // that only the reader's own work is measured, not the kernel's copies.
    Fixture(const Layout& layout, bool inMemory = false) : folder("archive-bench"), data(SampleData(kDataSize, 21))
    {
        path = folder.path("bench.voror3d");
        WriteArchive(path, data, {{"CAB-bench", 0, static_cast<int64_t>(data.size()), 4}}, layout);
        // The whole file is read back even when the disk copy is benchmarked, because the stored
        // blocks are cut out of these bytes below.
        std::vector<uint8_t> file = testsupport::readFile(path);
        if (inMemory)
        {
            GetFileSystem().AcquireMemoryFileSystem();
            // From here on the path names the memory copy, so the reader opens that one instead of
            // the file on disk.
            path = "mem:/bench.voror3d";
            File out;
            out.Open(core::string(path.c_str()), kFileWrite);
            out.Write(file.data(), file.size());
            out.Close();
        }
        reader = VR_NEW(ArchiveStorageReader, kMemFile)();
        // Has to come before the loop below, which uses the block table, the compressed offsets
        // and the data offset of the opened archive.
        reader->Initialize(path.c_str(), 0);
        // The stored blocks, for the coders' own runs.
        const dynamic_array<StorageBlock>& blocks = reader->GetBlocks();
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Compressed offsets count from the start of the block data, not of the file. With
            // data starting at byte 200 and a block at compressed offset 90000, the copy begins at
            // file byte 90200.
            const uint8_t* at = file.data() + reader->GetDataOffset() + reader->GetCompressedBlockOffsets()[i];
            stored.emplace_back(at, at + blocks[i].compressedSize);
            // Kept in step with stored: sizes[i] is the decoded size of stored[i].
            sizes.push_back(blocks[i].uncompressedSize);
        }
        // ReadThrough opens the reader itself, so the constructor leaves it closed.
        reader->Close();
    }
    // The reader is a raw pointer owned here. The destructor body runs before the members are
    // destroyed, so the reader is released before the temporary folder goes.
    ~Fixture() { reader->Release(); }

    // One pass with a cold cache: every block decoded again.
    bool ReadThrough(std::vector<uint8_t>& out)
    {
        if (!reader->Open())
            return false;
        bool ok = true;
        // Reads in 1 MiB steps, 16 for the full data, and stops at the first failure. The minimum
        // shortens the last step when the size isn't a multiple of 1 MiB. The caller's buffer must
        // already hold data.size() bytes, since it isn't resized here.
        for (uint64_t at = 0; ok && at < data.size(); at += 1 << 20)
        {
            uint64_t read = 0;
            ok = reader->Read(at, std::min<uint64_t>(1 << 20, data.size() - at), out.data() + at, &read);
        }
        // Closing after each pass makes the next one start from Open again, which is what keeps
        // the cache cold.
        reader->Close();
        return ok;
    }

    testsupport::TempFolder folder;
    std::vector<uint8_t> data;
    std::string path;
    ArchiveStorageReader* reader;
    std::vector<std::vector<uint8_t>> stored;
    std::vector<uint32_t> sizes;
};

void ArchiveLz4Read(benchmark::State& state)
{
    Fixture fixture({2, false, false, 131072});
    std::vector<uint8_t> out(kDataSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.ReadThrough(out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}

void ArchiveLz4ReadFromMemory(benchmark::State& state)
{
    // The same layout as ArchiveLz4Read, so the gap between the two results is the cost of
    // reaching the bytes through the disk file system.
    Fixture fixture({2, false, false, 131072}, true);
    std::vector<uint8_t> out(kDataSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.ReadThrough(out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}

void Lz4RawDecode(benchmark::State& state)
{
    Fixture fixture({2, false, false, 131072});
    std::vector<uint8_t> out(kDataSize);
    for (auto _ : state)
    {
        size_t at = 0;
        for (size_t i = 0; i < fixture.stored.size(); ++i)
        {
            const std::vector<uint8_t>& block = fixture.stored[i];
            // A block whose stored size equals its decoded size was kept uncompressed, so it is
            // copied; the LZ4 decoder would take its raw bytes for tokens.
            if (block.size() == fixture.sizes[i])
                std::memcpy(out.data() + at, block.data(), block.size());
            else
                LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data() + at), int(block.size()),
                    int(fixture.sizes[i]));
            // Blocks decode back to back. With full blocks of 131072 bytes, the third one starts
            // at 262144.
            at += fixture.sizes[i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}

void ArchiveLzmaStreamRead(benchmark::State& state)
{
    Fixture fixture({1, true, false, 0});
    std::vector<uint8_t> out(kDataSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.ReadThrough(out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}

void LzmaLibraryDecode(benchmark::State& state)
{
    Fixture fixture({1, true, false, 0});
    // The same stream in the legacy layout liblzma reads: an unknown size field
    // after the properties.
    std::vector<uint8_t> legacy = fixture.stored[0];
    // The legacy header is 13 bytes: 5 of properties, then 8 of decoded size. Inserting at index 5
    // moves the compressed data to byte 13, and eight 0xFF bytes mean the size is unknown, so the
    // decoder finishes at the stream's end marker.
    legacy.insert(legacy.begin() + 5, 8, 0xFF);
    std::vector<uint8_t> out(kDataSize);
    for (auto _ : state)
    {
        lzma_stream stream = LZMA_STREAM_INIT;
        // A decoder handles one stream, so each round sets up its own. UINT64_MAX lifts the memory
        // limit.
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        {
            state.SkipWithError("decoder");
            break;
        }
        stream.next_in = legacy.data();
        stream.avail_in = legacy.size();
        stream.next_out = out.data();
        stream.avail_out = out.size();
        // All the input and the full output space are supplied at once, so a single call has to
        // reach the end of the stream.
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
            state.SkipWithError("stream");
        // Frees the decoder's memory. The next round starts from a blank stream struct, so without
        // this each round would leak it.
        lzma_end(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}
}

BENCHMARK(ArchiveLz4Read)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveLz4ReadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(Lz4RawDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveLzmaStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LzmaLibraryDecode)->Unit(benchmark::kMillisecond);
