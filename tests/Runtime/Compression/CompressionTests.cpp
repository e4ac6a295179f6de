/*
 * Tests the compressor factory and the LZ4 and LZMA coders behind it. The factory test checks
 * which formats give a coder for each direction; the others take coders from it and run sample
 * data through them. LZ4 is packed and unpacked by the engine's own pair, while LZMA has only a
 * decoder here, so liblzma makes its input. The sizes passed by pointer go in as limits and come
 * back as the amounts used, so they are set again before a buffer is reused.
 */
#include <gtest/gtest.h>

#include <lzma.h>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"

namespace
{
// Out of every 64 bytes, 48 come from a 19-character text and 16 are noise. The text index runs on
// across blocks, so byte 64 continues at character 7. The data is the same on every run.
std::vector<unsigned char> SampleData(size_t size)
{
    // Repetitive with some noise, so both coders have something to find.
    std::vector<unsigned char> data(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after a short
        // period.
        data[i] = (i % 64 < 48) ? static_cast<unsigned char>("Voror engine block "[i % 19]) : static_cast<unsigned char>(x >> 24);
    }
    return data;
}

TEST(CompressorFactory, FormatsAndRefusals)
{
    struct Case { int format; bool compressor; bool decompressor; CompressionType type; };
    const Case cases[] = {
        {kCompressionNone, false, false, kCompressionNone},
        {kCompressionLzma, false, true, kCompressionLzma},
        {kCompressionLz4, true, true, kCompressionLz4},
        {kCompressionLz4HC, false, true, kCompressionLz4},
        {9, false, false, kCompressionNone},
    };
    for (const Case& c : cases)
    {
        // A refused format gives null instead of a coder. LZ4HC can only be unpacked, and its
        // decompressor reports plain LZ4 as its type.
        Compressor* compressor = CreateCompressor(c.format, kMemFile);
        Decompressor* decompressor = CreateDecompressor(c.format, kMemFile);
        EXPECT_EQ(c.compressor, compressor != nullptr) << c.format;
        EXPECT_EQ(c.decompressor, decompressor != nullptr) << c.format;
        if (compressor)
        {
            EXPECT_EQ(c.type, compressor->GetCompressionType());
        }
        if (decompressor)
        {
            EXPECT_EQ(c.type, decompressor->GetCompressionType());
        }
        // Refused formats reach these calls as null.
        DestroyCompressor(compressor, kMemFile);
        DestroyDecompressor(decompressor, kMemFile);
    }
}

TEST(Lz4, BoundFollowsBlockFormula)
{
    Compressor* lz4 = CreateCompressor(kCompressionLz4, kMemFile);
    struct Case { size_t length, bound; };
    // The bound is n + n / 255 + 16 in whole numbers: 1000 + 3 + 16 = 1019. 0x7E000000 is the
    // longest input LZ4 takes; one byte more gives 0, meaning it cannot be packed.
    const Case cases[] = {{0, 16}, {255, 272}, {1000, 1019}, {0x7E000000, 0x7E000000 + 0x7E000000 / 255 + 16}, {0x7E000001, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bound, lz4->GetMaxCompressedSize(c.length)) << c.length;
    DestroyCompressor(lz4, kMemFile);
}

TEST(Lz4, RoundTripAndBadInput)
{
    std::vector<unsigned char> data = SampleData(100000);
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemFile);
    // Made for LZ4HC on purpose: both variants write the same block format, so this decoder must
    // read the plain LZ4 stream.
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemFile);

    std::vector<unsigned char> packed(compressor->GetMaxCompressedSize(data.size()));
    // Passed in as the room available and returned as the bytes written, which is why the later
    // steps use it and not packed.size().
    size_t packedSize = packed.size();
    ASSERT_TRUE(compressor->Compress(data.data(), data.size(), packed.data(), &packedSize));
    EXPECT_LT(packedSize, data.size());

    std::vector<unsigned char> unpacked(data.size());
    size_t sourceLength = packedSize;
    size_t unpackedSize = unpacked.size();
    ASSERT_TRUE(decompressor->Decompress(packed.data(), &sourceLength, unpacked.data(), &unpackedSize));
    // The decoder reports how much input it used; a whole stream has to be used up completely.
    EXPECT_EQ(packedSize, sourceLength);
    EXPECT_EQ(data.size(), unpackedSize);
    EXPECT_EQ(data, unpacked);

    // Too small a destination, a cut stream and an oversized length are refused.
    size_t tiny = 10;
    EXPECT_FALSE(compressor->Compress(data.data(), data.size(), packed.data(), &tiny));
    size_t cut = packedSize / 2;
    unpackedSize = unpacked.size();
    EXPECT_FALSE(decompressor->Decompress(packed.data(), &cut, unpacked.data(), &unpackedSize));
    // Above the LZ4 limit of 0x7E000000 and far beyond what the buffer holds, so the length has to
    // be refused before the data is read to that point.
    size_t huge = 0x7FFFFFFF;
    unpackedSize = unpacked.size();
    EXPECT_FALSE(decompressor->Decompress(packed.data(), &huge, unpacked.data(), &unpackedSize));

    DestroyCompressor(compressor, kMemFile);
    DestroyDecompressor(decompressor, kMemFile);
}

// A stream as the decoder takes it: liblzma's legacy (.lzma) encoding with
// its 8-byte length field removed after the 5 property bytes.
std::vector<unsigned char> EncodeLzma(const std::vector<unsigned char>& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(LZMA_OK, lzma_alone_encoder(&stream, &options));
    // Half as much again plus 1024 bytes leaves room for data that hardly shrinks, so that one
    // lzma_code call can finish the stream.
    std::vector<unsigned char> out(data.size() + data.size() / 2 + 1024);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(LZMA_STREAM_END, lzma_code(&stream, LZMA_FINISH));
    // What is left of the output room gives the size written: total minus avail_out.
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    // Removes bytes 5 to 12 of the 13-byte header; the compressed data then follows directly after
    // the properties.
    out.erase(out.begin() + 5, out.begin() + 13);
    return out;
}

TEST(Lzma, DecodesEncoderOutputAndRefusesCutStreams)
{
    std::vector<unsigned char> data = SampleData(200000);
    std::vector<unsigned char> packed = EncodeLzma(data);
    Decompressor* decompressor = CreateDecompressor(kCompressionLzma, kMemFile);

    // With the length field gone, the size of this buffer is what tells the decoder how much to
    // produce.
    std::vector<unsigned char> unpacked(data.size());
    size_t sourceLength = packed.size();
    size_t unpackedSize = unpacked.size();
    ASSERT_TRUE(decompressor->Decompress(packed.data(), &sourceLength, unpacked.data(), &unpackedSize));
    EXPECT_EQ(data.size(), unpackedSize);
    EXPECT_EQ(data, unpacked);

    size_t cut = packed.size() / 3;
    unpackedSize = unpacked.size();
    EXPECT_FALSE(decompressor->Decompress(packed.data(), &cut, unpacked.data(), &unpackedSize));
    // Fewer than the 5 property bytes, so decoding cannot even begin.
    size_t headerOnly = 3;
    EXPECT_FALSE(decompressor->Decompress(packed.data(), &headerOnly, unpacked.data(), &unpackedSize));
    DestroyDecompressor(decompressor, kMemFile);
}
}
