/*
 * Makes sample data and archive files for the archive tests, and damages files to try the reader.
 * WriteArchive takes ArchiveStorageWriter through Open, BeginBlock, AddData, AddNode and Finish in
 * that order. The writer gets its compressors from TestCompressorFactory, which supplies
 * LzmaTestCompressor for LZMA and leaves other types to CreateCompressor. FuzzArchives mutates
 * finished files and runs each through a new ArchiveStorageReader. Data and mutations come from
 * seeded generators, so the same arguments give the same bytes.
 */
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <lzma.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace archivetest
{
namespace
{
// liblzma's legacy encoder writes an 8-byte size after the 5 property bytes;
// archive blocks carry the properties directly followed by the stream.
const size_t kPropsSize = 5;
const size_t kSizeFieldSize = 8;

lzma_ret StartEncoder(lzma_stream* stream)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    return lzma_alone_encoder(stream, &options);
}

struct StreamState
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // Counts the dropped size bytes as well, and lives across calls because the size field can be
    // split between two pieces.
    uint64_t emitted = 0; // bytes of the legacy layout seen so far
};

class LzmaTestCompressor : public Compressor
{
public:
    CompressionType GetCompressionType() const override { return kCompressionLzma; }
    size_t GetMaxCompressedSize(size_t length) const override { return length + length / 2 + 1024; }

    // On entry capacity is the room at destination, on success the bytes written. A failure leaves
    // both untouched, since the work is done in a buffer of its own.
    bool Compress(const void* source, size_t length, void* destination, size_t* capacity) override
    {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (StartEncoder(&stream) != LZMA_OK)
            return false;
        // The buffer also has to hold the 8 size bytes that are cut out afterwards.
        std::vector<uint8_t> out(GetMaxCompressedSize(length) + kSizeFieldSize);
        stream.next_in = static_cast<const uint8_t*>(source);
        stream.avail_in = length;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        size_t produced = out.size() - stream.avail_out;
        // Comes before the checks so that the encoder's memory is freed on failure too.
        lzma_end(&stream);
        if (result != LZMA_STREAM_END || produced < kPropsSize + kSizeFieldSize)
            return false;
        // Removes bytes 5 to 12, which joins the properties directly to the stream.
        out.erase(out.begin() + kPropsSize, out.begin() + kPropsSize + kSizeFieldSize);
        produced -= kSizeFieldSize;
        if (produced > *capacity)
            return false;
        std::memcpy(destination, out.data(), produced);
        *capacity = produced;
        return true;
    }

    bool CreateStreamContext(void** context, int) override
    {
        // The caller's pointer must be null or come from an earlier call; an earlier state is
        // emptied and used again. It is stored even when the encoder fails to start, so the caller
        // can still release it.
        StreamState* state = static_cast<StreamState*>(*context);
        if (state)
            lzma_end(&state->stream);
        else
            state = new StreamState;
        state->stream = LZMA_STREAM_INIT;
        state->emitted = 0;
        *context = state;
        return StartEncoder(&state->stream) == LZMA_OK;
    }

    void ReleaseStreamContext(void* context) override
    {
        StreamState* state = static_cast<StreamState*>(context);
        lzma_end(&state->stream);
        delete state;
    }

    // On entry consumed and produced give the bytes offered and the room, on return the bytes
    // taken and written. Input may be taken in part, and source may be null when there is only
    // output to fetch.
    bool CompressStream(void* context, const void* source, size_t* consumed, void* destination, size_t* produced, bool finish) override
    {
        StreamState* state = static_cast<StreamState*>(context);
        std::vector<uint8_t> out(*produced);
        state->stream.next_in = static_cast<const uint8_t*>(source);
        state->stream.avail_in = source ? *consumed : 0;
        state->stream.next_out = out.data();
        state->stream.avail_out = out.size();
        // Noted before lzma_code runs, which counts avail_in down as it takes input.
        size_t offered = state->stream.avail_in;
        lzma_ret result = lzma_code(&state->stream, finish ? LZMA_FINISH : LZMA_RUN);
        if (result != LZMA_OK && result != LZMA_STREAM_END)
            return false;
        size_t made = out.size() - state->stream.avail_out;
        // Drop the size field wherever it falls in this piece.
        size_t kept = 0;
        uint8_t* to = static_cast<uint8_t*>(destination);
        // If the first piece has 10 bytes, 0 to 4 are kept and 5 to 9 dropped; the next piece then
        // loses its first 3. At most as many bytes are kept as were made, so destination is not
        // overrun.
        for (size_t i = 0; i < made; ++i, ++state->emitted)
            if (state->emitted < kPropsSize || state->emitted >= kPropsSize + kSizeFieldSize)
                to[kept++] = out[i];
        *consumed = offered - state->stream.avail_in;
        *produced = kept;
        return true;
    }
};
}

std::vector<uint8_t> SampleData(size_t size, uint32_t seed)
{
    std::vector<uint8_t> data(size);
    uint32_t x = seed;
    static const char kText[] = "archive block of the player data, ";
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        // 52 of every 64 bytes are repeating text, which compresses well, and 12 come from the
        // generator. The first 52 bytes are therefore the same for every seed.
        data[i] = (i % 64 < 52) ? static_cast<uint8_t>(kText[i % (sizeof(kText) - 1)]) : static_cast<uint8_t>(x >> 24);
    }
    return data;
}

// The seed must not be zero, because shifts and exclusive ors would then give nothing but zeros.
std::vector<uint8_t> NoiseData(size_t size, uint32_t seed)
{
    std::vector<uint8_t> data(size);
    uint64_t x = seed;
    for (size_t i = 0; i < size; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data[i] = static_cast<uint8_t>(x >> 11);
    }
    return data;
}

Compressor* TestCompressorFactory(int type, MemLabel label)
{
    if (type == kCompressionLzma)
        return VR_NEW(LzmaTestCompressor, label)();
    return CreateCompressor(type, label);
}

bool WriteArchive(const std::string& path, const std::vector<uint8_t>& data, const std::vector<Node>& nodes, const Layout& layout, uint32_t* crc)
{
    ArchiveStorageWriter writer(&TestCompressorFactory);
    if (!writer.Open(path.c_str(), layout.temporary))
        return false;
    // A streamed layout ignores chunkSize and passes the largest 32-bit value as the limit, which
    // keeps the data in one block.
    if (!writer.BeginBlock(layout.streamed, layout.type, 1, layout.streamed ? 0xFFFFFFFFu : layout.chunkSize))
        return false;
    // Several pieces, so chunks and streams are fed across calls.
    for (size_t at = 0; at < data.size();)
    {
        // With chunks of 32768 the first edge falls inside the fourth piece, which covers 30021 to
        // 40027.
        size_t piece = std::min<size_t>(data.size() - at, 10007);
        if (!writer.AddData(data.data() + at, piece))
            return false;
        at += piece;
    }
    for (const Node& node : nodes)
        if (!writer.AddNode(node.path.c_str(), node.flags, node.offset, node.size))
            return false;
    return writer.Finish(crc);
}

// Returns how many mutated files still opened. There must be at least one seed, and no seed may be
// empty, as both sizes are used as divisors.
int FuzzArchives(const std::vector<std::vector<uint8_t>>& seeds, const std::string& path)
{
    const char* env = std::getenv("VR_ARCHIVE_FUZZ_RUNS");
    // Text that is not a number counts as 0 runs, which makes the result 0.
    int runs = env ? std::atoi(env) : 300;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::vector<uint8_t> out(20000);
    int opened = 0;
    for (int run = 0; run < runs; ++run)
    {
        std::vector<uint8_t> bytes = seeds[run % seeds.size()];
        int edits = 1 + static_cast<int>(next() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // One number decides the whole edit: bit 0 picks the end of the file, the bits from 8
            // up the position, and bits 4 to 7 whether the byte becomes 0xFF or has one bit
            // flipped.
            uint64_t r = next();
            // Mostly the tables at either end, where sizes and counts live.
            size_t at = (r & 1) ? (r >> 8) % std::min<size_t>(bytes.size(), 160) : bytes.size() - 1 - (r >> 8) % std::min<size_t>(bytes.size(), 200);
            if ((r >> 4) % 4 == 0)
                bytes[at] = 0xFF;
            else
                bytes[at] ^= static_cast<uint8_t>(1u << ((r >> 5) % 8));
        }
        // About one file in sixteen is also cut at a random length, possibly down to nothing.
        if (next() % 16 == 0)
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(next() % bytes.size()), bytes.end());
        testsupport::writeFile(path, bytes);
        ConsoleCapture quiet;
        ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
        if (reader->Initialize(path.c_str(), 0) == 0)
        {
            ++opened;
            uint64_t total = reader->GetTotalUncompressedSize();
            // A damaged size can claim a huge total, so reading stops after 23 steps at most.
            // Steps of 9000 with reads of 20000 overlap, so each read starts behind the end of the
            // one before.
            for (uint64_t at = 0; at < total && at < 200000; at += 9000)
            {
                uint64_t read = 0;
                // The result is ignored because damaged data may fail to read; what counts is that
                // no more bytes are reported than were asked for.
                reader->Read(at, out.size(), out.data(), &read);
                if (read > out.size())
                    std::abort();
            }
            reader->Close();
        }
        reader->Release();
    }
    return opened;
}

} // namespace archivetest
