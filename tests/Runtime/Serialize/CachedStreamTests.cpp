/*
 * Checks the block-wise readers and writers against known byte patterns in memory or in temporary
 * files. A CachedReader is opened on a cache backing with a start and a length, and its positions,
 * including the one Close returns, count from the start of the backing. Passing the end of that
 * range gives zeros or a null pointer, sets a flag and logs an error. Several tests also check how
 * many blocks were locked or which bytes were read around them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>
#include "Runtime/Files/File.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
const char* const kCorrupted = "is corrupted! Remove it and launch voror again!\n[Position out of bounds!]";

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on. The sequence repeats after 256 bytes, so
// 256-byte blocks hold equal bytes at equal offsets; use other data where blocks must differ, as
// the nested-reader test does.
dynamic_array<uint8_t> Counting(size_t n)
{
    dynamic_array<uint8_t> data;
    for (size_t i = 0; i < n; ++i)
        data.push_back(static_cast<uint8_t>(i * 7 + 1));
    return data;
}

// Records which blocks a reader locks and which bytes it reads uncached. It
// lends blocks only (never its data in one piece), so block traffic shows.
class RecordingCache : public MemoryCacheReader
{
public:
    explicit RecordingCache(const dynamic_array<uint8_t>& data, bool onePiece = false) : MemoryCacheReader(data), m_OnePiece(onePiece) {}
    // A null result makes the reader lock blocks; with onePiece set the real address is handed out
    // and no lock is needed.
    const uint8_t* GetDataInOnePiece() override { return m_OnePiece ? MemoryCacheReader::GetDataInOnePiece() : nullptr; }
    // Counts locks, not distinct blocks: taking the same block twice adds two.
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        ++acquired;
        MemoryCacheReader::AcquireBlock(block, start, end);
    }
    void ReadUncached(void* destination, size_t position, size_t size) override
    {
        uncached.push_back(std::make_pair(position, size));
        MemoryCacheReader::ReadUncached(destination, position, size);
    }
    int acquired = 0;
    std::vector<std::pair<size_t, size_t>> uncached;

private:
    bool m_OnePiece;
};

TEST(CachedReader, ReadingPastTheRangeFillsZerosSetsTheFlagAndReportsOnce)
{
    dynamic_array<uint8_t> data = Counting(10);
    MemoryCacheReader cache(data);
    ConsoleCapture console;
    CachedReader reader;
    // The range runs from 8 to 12 but the data ends at 10. Bytes 8 and 9 exist and are 57 and 64,
    // yet the whole value must be zero: a read that doesn't fit delivers nothing in part.
    reader.Open(&cache, 8, 4);
    uint32_t value = 0xFFFFFFFF;
    reader.Read(&value, 4);
    EXPECT_EQ(0u, value);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_NE(std::string::npos, console.Get().find(std::string("The file 'MemoryStream' ") + kCorrupted));
    // The first read may log the error more than once, so the count is kept and the second read
    // must leave it unchanged.
    size_t reports = console.Count(kCorrupted);
    EXPECT_GE(reports, 1u);
    uint8_t more[3] = {1, 2, 3};
    reader.Read(more, 3);
    EXPECT_EQ(0, more[0] | more[1] | more[2]);
    EXPECT_EQ(reports, console.Count(kCorrupted));
}

TEST(CachedReader, SmallValuesUseTheBlockAndCrossItsEnd)
{
    dynamic_array<uint8_t> data = Counting(600);
    struct Case
    {
        size_t position;
        int blocksLocked; // by the open and the read
    };
    // A value ending exactly at the block end stays in the block; one that
    // starts two bytes before it takes the next block too.
    const Case cases[] = {{252, 1}, {254, 2}, {0, 1}, {510, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        RecordingCache cache(data);
        CachedReader reader;
        // Open locks the block of the start position. For 510 that is block 1, and the value runs
        // on to byte 513 in block 2, which makes two locks.
        reader.Open(&cache, c.position, data.size() - c.position);
        uint32_t value;
        reader.ReadValue(&value, 4);
        uint32_t expected;
        std::memcpy(&expected, data.data() + c.position, 4);
        EXPECT_EQ(expected, value);
        EXPECT_EQ(c.blocksLocked, cache.acquired);
        EXPECT_EQ(c.position + 4, reader.Close());
        EXPECT_FALSE(reader.IsOutOfBounds());
    }
}

// Data held in one piece is read straight from it: values and bulk reads
// across what would be block ends, seeks back and forth, and the range
// still guarded at both ends.
TEST(CachedReader, DataInOnePieceIsReadWithoutBlocks)
{
    dynamic_array<uint8_t> data = Counting(1000);
    RecordingCache cache(data, true);
    ConsoleCapture console;
    CachedReader reader;
    reader.Open(&cache, 100, 800);
    // 254 and 510 straddle 256 and 512; 100 and 896 are the first and last places where four bytes
    // fit into the range 100 to 900. Returning to 100 after 510 tests a backward seek.
    for (size_t position : {254u, 510u, 100u, 896u})
    {
        SCOPED_TRACE(position);
        reader.Seek(position);
        uint32_t value;
        reader.ReadValue(&value, 4);
        uint32_t expected;
        std::memcpy(&expected, data.data() + position, 4);
        EXPECT_EQ(expected, value);
        EXPECT_EQ(position + 4, reader.GetPosition());
    }
    reader.Seek(200);
    std::vector<uint8_t> part(600);
    reader.ReadBulk(part.data(), part.size());
    EXPECT_EQ(0, std::memcmp(part.data(), data.data() + 200, part.size()));
    const uint8_t* inPlace = reader.ReadInPlace(50);
    EXPECT_EQ(data.data() + 800, inPlace);
    EXPECT_EQ(0, cache.acquired);
    EXPECT_TRUE(cache.uncached.empty());
    EXPECT_FALSE(reader.IsOutOfBounds());

    uint8_t past[100];
    reader.ReadBulk(past, sizeof(past)); // 850..950 passes the range's end at 900
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(1u, console.Count(kCorrupted));
}

TEST(CachedReader, BulkReadsTakeWholeBlocksUncached)
{
    // 20000 bytes from position 100 with 7168-byte blocks: 7068 through the
    // cache, 7168 directly, the remaining 5764 through the cache.
    testsupport::TempFile file("bulk.bin");
    dynamic_array<uint8_t> data = Counting(30000);
    ASSERT_TRUE(WriteBytesToFile(data.data(), data.size(), core::string(file.path().c_str())));
    FileCacherRead cache(core::string(file.path().c_str()), 7168);
    CachedReader reader;
    reader.Open(&cache, 100, 20000);
    std::vector<uint8_t> out(20000);
    reader.ReadBulk(out.data(), out.size());
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 100, out.size()));
    EXPECT_EQ(20100u, reader.Close());
    EXPECT_FALSE(reader.IsOutOfBounds());

    dynamic_array<uint8_t> memory = Counting(2000);
    RecordingCache recording(memory);
    CachedReader second;
    second.Open(&recording, 100, 1900);
    std::vector<uint8_t> part(1000);
    // From 100, 156 bytes finish block 0, blocks 1 to 3 come in one uncached read of 768 bytes,
    // and the last 76 bytes come from block 4: 156 + 768 + 76 = 1000.
    second.ReadBulk(part.data(), part.size());
    ASSERT_EQ(1u, recording.uncached.size());
    EXPECT_EQ(256u, recording.uncached[0].first);
    EXPECT_EQ(768u, recording.uncached[0].second);
    EXPECT_EQ(0, std::memcmp(part.data(), memory.data() + 100, part.size()));
}

// Readers nested over one file, as when an object's reference is read at once
// inside the read of another: each reader's held block keeps its bytes while
// the inner ones lock and release theirs, whatever blocks they share.
TEST(CachedReader, NestedReadersOfOneFileKeepTheirBlocks)
{
    constexpr size_t kBlock = 7168;
    testsupport::TempFile file("nested.bin");
    // Bytes that differ from block to block at the same offset.
    dynamic_array<uint8_t> data;
    // 7168 is 28 * 256, so i alone would repeat from block to block. The extra step every 251
    // bytes shifts the pattern by 28 or 29 per block, and bytes from a wrong block fail the
    // comparison.
    for (size_t i = 0; i < 6 * kBlock; ++i)
        data.push_back(static_cast<uint8_t>(i + i / 251));
    ASSERT_TRUE(WriteBytesToFile(data.data(), data.size(), core::string(file.path().c_str())));
    FileCacherRead cache(core::string(file.path().c_str()), kBlock);
    // Start positions of the readers, outermost first, and how far each one
    // reads before the next opens (its held block then stays locked).
    const struct
    {
        const char* what;
        std::vector<size_t> starts;
    } cases[] = {
        {"inner readers in later blocks", {100, kBlock + 50, 2 * kBlock + 50, 4 * kBlock + 50}},
        {"an inner reader sharing the outer's block, then moving on", {100, 300, 3 * kBlock - 20}},
        {"inner readers crossing into the outer's next block", {kBlock - 40, 2 * kBlock - 40, kBlock + 200}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t count = c.starts.size();
        std::vector<std::unique_ptr<CachedReader>> readers;
        std::vector<size_t> at(c.starts.begin(), c.starts.end());
        // Reads in steps of 8 bytes, so n must be a multiple of 8 or the last step would write
        // past got. at[r] tracks the absolute position, which lets a reader resume later and still
        // be checked against the right bytes.
        auto readAndCheck = [&](size_t r, size_t n) {
            std::vector<uint8_t> got(n);
            for (size_t i = 0; i < n; i += 8)
                readers[r]->ReadValue(got.data() + i, 8);
            EXPECT_EQ(0, std::memcmp(got.data(), data.data() + at[r], n)) << "reader " << r << " at " << at[r];
            at[r] += n;
        };
        // Each reader opens while the outer ones still hold their blocks. In the third case reader
        // 0 starts 40 bytes before block 1 and reads 64, so it ends up holding block 1, where
        // readers 1 and 2 then start.
        for (size_t r = 0; r < count; ++r)
        {
            readers.push_back(std::make_unique<CachedReader>());
            readers[r]->Open(&cache, at[r], data.size() - at[r]);
            readAndCheck(r, 64);
        }
        // The inner ones read on across their blocks and close, innermost first.
        for (size_t r = count; r-- > 1;)
        {
            // 7680 bytes are more than a block, so the reader must move to another block whatever
            // its offset was.
            readAndCheck(r, kBlock + 512);
            readers[r]->Close();
            // The next outer reader continues right after the inner one closed; if its block had
            // been given up too early, wrong bytes would show here.
            readAndCheck(r - 1, 64);
        }
        // The loop stops at reader 1, so reader 0 is still open. It reads two more blocks before
        // clear() destroys the readers, ahead of the next case on the same cache.
        readAndCheck(0, 2 * kBlock);
        EXPECT_FALSE(readers[0]->IsOutOfBounds());
        readers.clear();
    }
}

TEST(CachedReader, FileBlocksAtTheEndAreEmptyAndReadingThemReports)
{
    testsupport::TempFile file("end.bin");
    dynamic_array<uint8_t> data = Counting(7168);
    ASSERT_TRUE(WriteBytesToFile(data.data(), data.size(), core::string(file.path().c_str())));
    FileCacherRead cache(core::string(file.path().c_str()), 7168);
    uint8_t* start;
    uint8_t* end;
    // The file fills block 0 exactly, so block 1 begins at its end. Locking it gives an empty
    // stretch, and the lock is still paired with a release.
    cache.AcquireBlock(1, &start, &end);
    EXPECT_EQ(start, end);
    cache.ReleaseBlock(1);

    ConsoleCapture console;
    CachedReader reader;
    reader.Open(&cache, 7160, 8);
    uint64_t last;
    reader.Read(&last, 8);
    EXPECT_EQ(0, std::memcmp(&last, data.data() + 7160, 8));
    uint8_t beyond = 0xAA;
    reader.Read(&beyond, 1);
    EXPECT_EQ(0, beyond);
    EXPECT_NE(std::string::npos, console.Get().find(kCorrupted));
}

TEST(CachedWriter, MemoryWriterKeepsExactlyWhatWasWritten)
{
    // Sizes around the 256-byte block: none, part of one, exactly one, one byte over, and several.
    // After Finish the output has the written length, without the unused rest of a block.
    for (size_t n : {size_t(0), size_t(3), size_t(256), size_t(257), size_t(1000)})
    {
        SCOPED_TRACE(n);
        dynamic_array<uint8_t> out;
        MemoryCacheWriter cache(out);
        CachedWriter writer;
        writer.Open(&cache);
        dynamic_array<uint8_t> data = Counting(n);
        for (size_t i = 0; i < n; ++i)
            writer.WriteValue(&data[i], 1);
        ASSERT_TRUE(writer.Finish());
        ASSERT_EQ(n, out.size());
        EXPECT_TRUE(n == 0 || std::memcmp(out.data(), data.data(), n) == 0);
    }
}

TEST(CachedWriter, BlockWriterReadsBackThroughItsBlocks)
{
    struct Case
    {
        size_t size;
        size_t blocksKept;
    };
    // An empty stream still keeps one block, and 256 bytes keep a second although they fill the
    // first exactly. 1000 bytes take four, the last holding 232.
    const Case cases[] = {{0, 1}, {256, 2}, {1000, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        BlockMemoryCacheWriter cache(kMemTempAlloc);
        CachedWriter writer;
        writer.Open(&cache);
        dynamic_array<uint8_t> data = Counting(c.size);
        writer.WriteLarge(data.data(), data.size());
        writer.Align4();
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(c.blocksKept, cache.GetBlockCount());
        // Rounds up to a multiple of 4 to match Align4; 0, 256 and 1000 are multiples already, so
        // no padding is added.
        EXPECT_EQ((c.size + 3) & ~size_t(3), cache.GetDataSize());

        MemoryCacherReadBlocks blocks(cache.GetBlocks(), cache.GetDataSize(), 256);
        CachedReader reader;
        reader.Open(&blocks, 0, cache.GetDataSize());
        std::vector<uint8_t> back(c.size);
        reader.ReadBulk(back.data(), back.size());
        EXPECT_TRUE(c.size == 0 || std::memcmp(back.data(), data.data(), c.size) == 0);
        EXPECT_FALSE(reader.IsOutOfBounds());
    }
}

TEST(CachedWriter, AlignPadsWithZerosFromTheStart)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter cache(out);
    CachedWriter writer;
    writer.Open(&cache);
    uint8_t one = 0xEE;
    // 255 bytes are one short of a multiple of 4, so the pad is a single byte, the last of the
    // first block.
    for (int i = 0; i < 255; ++i)
        writer.WriteValue(&one, 1);
    writer.Align4();
    EXPECT_EQ(256u, writer.GetPosition());
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(0, out[255]);
}

TEST(CacheBackings, OnlyWholeMemoryBackingsGiveTheirAddress)
{
    dynamic_array<uint8_t> data = Counting(10);
    MemoryCacheReader memory(data);
    EXPECT_EQ(data.data(), memory.GetAddressOfMemory());
    dynamic_array<uint8_t> out;
    MemoryCacheWriter writer(out);
    ConsoleCapture console;
    // The call returns null and logs an error that names CacheWriterBase, not the class of the
    // object it was made on.
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_NE(std::string::npos, console.Get().find("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}
// Reading in place hands out the stored bytes themselves: inside the locked
// block for any backing, across blocks only where the data is in one piece,
// and never past the range.
TEST(CachedReader, InPlaceReadsPointAtTheStoredBytesOnlyWhereTheyAreWhole)
{
    dynamic_array<uint8_t> data = Counting(1000);
    MemoryCacheReader memory(data);
    CachedReader reader;
    reader.Open(&memory, 0, 900);
    reader.Skip(10);
    EXPECT_EQ(data.data() + 10, reader.ReadInPlace(8));
    // 18 + 600 = 618 passes the block ends at 256 and 512, which works because this backing has
    // its data in one piece.
    EXPECT_EQ(data.data() + 18, reader.ReadInPlace(600)); // crosses blocks
    EXPECT_EQ(618u, reader.GetPosition());
    uint8_t next = 0;
    reader.Read(&next, 1);
    EXPECT_EQ(data[618], next);
    {
        ConsoleCapture console;
        // 618 + 300 = 918 lies within the 1000 bytes of data but past the range's end at 900: the
        // range decides.
        EXPECT_EQ(nullptr, reader.ReadInPlace(300));
        EXPECT_TRUE(reader.IsOutOfBounds());
        EXPECT_EQ(1u, console.Count(kCorrupted));
    }
    reader.Close();

    // The blocks are adjacent in memory, but the backing still treats them as separate. The last
    // one holds 232 bytes.
    uint8_t* blockPointers[4] = { data.data(), data.data() + 256, data.data() + 512, data.data() + 768 };
    MemoryCacherReadBlocks blocks(blockPointers, 1000, 256);
    EXPECT_EQ(nullptr, blocks.GetDataInOnePiece());
    CachedReader blockReader;
    blockReader.Open(&blocks, 0, 1000);
    blockReader.Skip(4);
    EXPECT_EQ(data.data() + 4, blockReader.ReadInPlace(16));
    // 20 + 300 = 320 passes the block end at 256. Null here means only that the bytes aren't in
    // one piece: the position stays at 20 and the flag stays clear, unlike for a read past the
    // range.
    EXPECT_EQ(nullptr, blockReader.ReadInPlace(300));
    EXPECT_EQ(20u, blockReader.GetPosition());
    EXPECT_FALSE(blockReader.IsOutOfBounds());
    blockReader.Close();
}
}
