/*
 * Feeds archives piece by piece into a converter, as a download would, and reads the result back
 * to compare it with the original data. A listener receives the converter's callbacks: once the
 * tables are read it sets up the output or refuses, and later it is told that the directory is
 * ready. Finish has to come after the last Feed, because the final bytes are only processed there.
 * The cases cover plain copying, recompression with and without threads, a refusal, and input that
 * is no archive.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"

using namespace archivetest;

namespace
{
// Stands in for the owner of a conversion. It counts the callbacks, and the test sets the path,
// type and verdict before feeding, since the converter asks for them as soon as the tables can be
// read.
struct Listener : IArchiveStorageConverterListener
{
    std::string output;
    int type = 2;
    bool accept = true;
    int tablesCalls = 0;
    int directoryCalls = 0;
    bool OnTablesRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        ++tablesCalls;
        // With accept off, the short circuit skips SetupOutput, so no output is prepared and the
        // false result stops the conversion. The call was counted before that.
        return accept && converter.SetupOutput(output.c_str(), type, 32768);
    }
    bool OnDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override
    {
        ++directoryCalls;
        return true;
    }
};

// Reads a whole archive through a fresh reader and appends the flags of each block. Any failure
// gives an empty vector, which cannot equal the test's data. Initialize reports success as 0; the
// reader is closed only after that, but released in either case.
std::vector<uint8_t> ReadArchive(const std::string& path, std::vector<uint16_t>* flags)
{
    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    std::vector<uint8_t> out;
    if (reader->Initialize(path.c_str(), 0) == 0)
    {
        out.resize(reader->GetTotalUncompressedSize());
        uint64_t read = 0;
        if (!reader->Read(0, out.size(), out.data(), &read) || read != out.size())
            out.clear();
        for (const StorageBlock& block : reader->GetBlocks())
            flags->push_back(block.flags);
        reader->Close();
    }
    reader->Release();
    return out;
}
}

TEST(ArchiveStorageConverter, CopiesOrRecompressesAStream)
{
    struct Case
    {
        const char* name;
        Layout source;
        int requested;
        bool threaded;
        size_t piece;
        bool recompressed;
        uint16_t outputFlags;
    };
    // The piece sizes are deliberately uneven, such as 777 or 1000, so headers and blocks get
    // split across calls. When the source already has the requested type, the converter copies and
    // does not recompress.
    const Case cases[] = {
        {"lz4 into lz4 is a copy", {2, false, false, 16384}, 2, false, 1000, false, 2},
        {"lzma stream into plain", {1, true, false, 0}, 0, false, 4096, true, 0x40},
        {"lzma stream into lz4, threaded", {1, true, false, 0}, 2, true, 777, true, 2},
        {"plain chunks into lz4, threaded", {0, false, true, 32768}, 2, true, 65536, true, 2},
    };
    testsupport::TempFolder folder("converter");
    std::vector<uint8_t> data = SampleData(200000, 11);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string source = folder.path("source");
        ASSERT_TRUE(WriteArchive(source, data, {{"CAB-c", 0, 200000, 4}}, c.source));
        std::vector<uint8_t> bytes = testsupport::readFile(source);
        Listener listener;
        listener.output = folder.path("out");
        listener.type = c.requested;
        ArchiveStorageConverter converter(&listener, c.threaded);
        // The last piece is shortened to what is left: 2500 bytes in pieces of 1000 go in as 1000,
        // 1000 and 500. A negative result means failure.
        for (size_t at = 0; at < bytes.size(); at += c.piece)
            ASSERT_GE(converter.Feed(bytes.data() + at, std::min(c.piece, bytes.size() - at)), 0);
        uint32_t crc = 0;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_EQ(c.recompressed, converter.IsRecompressing());
        EXPECT_EQ(1, listener.tablesCalls);
        EXPECT_EQ(1, listener.directoryCalls);
        EXPECT_FLOAT_EQ(1.0f, converter.GetProgress());
        std::vector<uint16_t> flags;
        EXPECT_TRUE(ReadArchive(listener.output, &flags) == data);
        // Guards the access to flags[0], as the list stays empty when the output cannot be opened.
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(c.outputFlags, flags[0]);
        if (!c.recompressed)
        {
            // A copy has to match the source file byte for byte, not just unpack to the same data.
            EXPECT_TRUE(testsupport::readFile(listener.output) == bytes);
        }
    }
}

TEST(ArchiveStorageConverter, WaitsForTheHeaderAndStopsWhenRefused)
{
    testsupport::TempFolder folder("converter-refusal");
    std::string source = folder.path("source");
    ASSERT_TRUE(WriteArchive(source, SampleData(40000), {{"a", 0, 40000, 0}}, {2, false, true, 16384}));
    std::vector<uint8_t> bytes = testsupport::readFile(source);
    Listener listener;
    listener.output = folder.path("out");
    listener.accept = false;
    ArchiveStorageConverter converter(&listener, false);
    // Twelve bytes are too few for the header. That is no error: Feed answers 1, the listener is
    // not called and the source size stays 0 until the header is known.
    EXPECT_EQ(1, converter.Feed(bytes.data(), 12));
    EXPECT_EQ(0, listener.tablesCalls);
    EXPECT_EQ(0, converter.GetSourceSize());
    // The received bytes become readable a ring block at a time, the rest
    // when the download ends.
    EXPECT_EQ(1, converter.Feed(bytes.data() + 12, bytes.size() - 12));
    // The refusal surfaces here as a failed Finish, although Feed accepted the bytes. Null is
    // allowed when the checksum is not wanted.
    EXPECT_FALSE(converter.Finish(nullptr));
    EXPECT_EQ(1, listener.tablesCalls);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), converter.GetSourceSize());

    ArchiveStorageConverter garbage(&listener, false);
    std::vector<uint8_t> noise = NoiseData(40000);
    // Bytes that do not form a header are rejected at once with -1, without waiting for Finish.
    EXPECT_EQ(-1, garbage.Feed(noise.data(), noise.size()));
}
