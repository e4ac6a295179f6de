#pragma once
// Archives made for tests: sample data, an LZMA coder over liblzma (the engine
// only decodes LZMA), and a one-call archive writer.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Compression/Compression.h"

namespace archivetest
{

// Repetitive text with some noise: compresses, but not to nothing.
std::vector<uint8_t> SampleData(size_t size, uint32_t seed = 1);
// Bytes that no coder can shrink.
std::vector<uint8_t> NoiseData(size_t size, uint32_t seed = 7);

// Gives liblzma's LZMA coder for type 1 and the engine's factory otherwise.
Compressor* TestCompressorFactory(int type, MemLabel label);

struct Node
{
    std::string path;
    int64_t offset;
    int64_t size;
    uint32_t flags;
};

struct Layout
{
    int type = 0;          // compression type of the blocks
    bool streamed = false; // one streamed block instead of chunks
    bool temporary = false;
    uint32_t chunkSize = 32768;
};

// Writes `data` as one archive with the given nodes; false on any failure.
bool WriteArchive(const std::string& path, const std::vector<uint8_t>& data, const std::vector<Node>& nodes, const Layout& layout,
    uint32_t* crc = nullptr);

// Opens and reads mutated copies of the seeds (written to `path`): a fixed
// seed, VR_ARCHIVE_FUZZ_RUNS runs (300 by default). Returns how many opened.
int FuzzArchives(const std::vector<std::vector<uint8_t>>& seeds, const std::string& path);

} // namespace archivetest
