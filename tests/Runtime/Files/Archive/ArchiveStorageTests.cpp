/*
 * Checks that what ArchiveStorageWriter produces comes back unchanged through
 * ArchiveStorageReader, and that damaged files are refused. WriteArchive turns data, nodes and a
 * Layout into a file; OpenArchive opens it, keeps the result of Initialize for the test to check
 * before it reads, and gives the reader up at the end of its scope. Further tests drive the
 * writer's node rules directly, patch header bytes at known offsets, or hand mutated files to
 * FuzzArchives. The files live in a temporary folder that each test makes for itself.
 */
#include <gtest/gtest.h>

#include <thread>
#include <zlib.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

using namespace archivetest;

namespace
{
// A reader that is released however the test ends.
struct OpenArchive
{
    explicit OpenArchive(const std::string& path) : reader(VR_NEW(ArchiveStorageReader, kMemFile)())
    {
        result = reader->Initialize(path.c_str(), 0);
    }
    ~OpenArchive()
    {
        // Close is meant for a reader whose Initialize returned 0, while Release is due either
        // way.
        if (result == 0)
            reader->Close();
        reader->Release();
    }
    // Reads front to back in steps of piece, which must be above zero or the loop would not
    // advance. A failed or short read returns an empty vector, so comparing it with non-empty data
    // fails.
    std::vector<uint8_t> ReadAll(size_t piece)
    {
        std::vector<uint8_t> out(reader->GetTotalUncompressedSize());
        for (size_t at = 0; at < out.size();)
        {
            uint64_t read = 0;
            size_t wanted = std::min(piece, out.size() - at);
            if (!reader->Read(at, wanted, out.data() + at, &read) || read != wanted)
                return {};
            at += wanted;
        }
        return out;
    }
    ArchiveStorageReader* reader;
    int result;
};

uint32_t Crc(const std::vector<uint8_t>& data)
{
    return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}
}

TEST(ArchiveStorage, WriterReaderRoundTrips)
{
    struct Case
    {
        const char* name;
        Layout layout;
        // The low bits repeat the layout's type and 0x40 marks a streamed block, so a streamed
        // type 1 gives 0x41.
        uint16_t firstBlockFlags;
    };
    const Case cases[] = {
        {"plain chunks", {0, false, false, 32768}, 0x00},
        {"plain stream", {0, true, false, 0}, 0x40},
        {"lz4 chunks", {2, false, false, 32768}, 0x02},
        {"lz4 chunks through a temporary file", {2, false, true, 65536}, 0x02},
        {"lzma chunks", {1, false, false, 65536}, 0x01},
        {"lzma stream", {1, true, false, 0}, 0x41},
        {"lzma stream through a temporary file", {1, true, true, 0}, 0x41},
    };
    testsupport::TempFolder folder("archive-roundtrip");
    std::vector<uint8_t> data = SampleData(300000);
    std::vector<Node> nodes = {{"CAB-first", 0, 1000, 4}, {"CAB-first.resS", 1000, 299000, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = folder.path("a.voror3d");
        // Starts at 1 so that a value left unwritten shows up: Finish must store 0 without a
        // temporary file, and with one the checksum of the uncompressed data.
        uint32_t crc = 1;
        ASSERT_TRUE(WriteArchive(path, data, nodes, c.layout, &crc));
        EXPECT_EQ(c.layout.temporary ? Crc(data) : 0u, crc);

        OpenArchive archive(path);
        ASSERT_EQ(0, archive.result);
        const ArchiveStorageReader& reader = *archive.reader;
        // Bit 0x80 says that the tables stand at the end of the file. It is clear when a temporary
        // file was used, as the tables then come before the data.
        EXPECT_EQ(c.layout.temporary ? 0x40u : 0xC0u, reader.GetHeader().flags);
        EXPECT_EQ(reader.GetHeader().compressedBlocksInfoSize, reader.GetHeader().uncompressedBlocksInfoSize);
        EXPECT_EQ(static_cast<int64_t>(testsupport::readFile(path).size()), reader.GetHeader().size);
        ASSERT_FALSE(reader.GetBlocks().empty());
        EXPECT_EQ(c.firstBlockFlags, reader.GetBlocks()[0].flags);
        // Rounds up: 300000 bytes make 10 blocks of 32768 or 5 of 65536. Streamed layouts have a
        // chunk size of 0, so they must be picked out before the division.
        EXPECT_EQ(c.layout.streamed ? 1u : (data.size() + c.layout.chunkSize - 1) / c.layout.chunkSize, reader.GetBlocks().size());
        ASSERT_EQ(2u, reader.GetNodes().size());
        EXPECT_STREQ("CAB-first.resS", reader.GetNodes()[1].path.c_str());
        EXPECT_EQ(1000, reader.GetNodes()[1].offset);
        EXPECT_TRUE(reader.IsDirectoryReady());
        // Odd piece sizes cross block and window edges everywhere.
        EXPECT_TRUE(archive.ReadAll(7919) == data);
        // The same reader goes back to offset 0 here and serves everything in one read.
        EXPECT_TRUE(archive.ReadAll(data.size()) == data);
    }
}

TEST(ArchiveStorage, ChunksAndIncompressibleData)
{
    testsupport::TempFolder folder("archive-chunks");
    std::string path = folder.path("a");
    std::vector<uint8_t> data = SampleData(100000);
    std::vector<uint8_t> noise = NoiseData(40000);
    // The noise starts at 100000, inside the fourth chunk. The fifth chunk starts at 4 * 32768 =
    // 131072 and so holds noise alone.
    data.insert(data.end(), noise.begin(), noise.end());
    ASSERT_TRUE(WriteArchive(path, data, {}, {2, false, false, 32768}));
    OpenArchive archive(path);
    ASSERT_EQ(0, archive.result);
    const dynamic_array<StorageBlock>& blocks = archive.reader->GetBlocks();
    ASSERT_EQ(5u, blocks.size());
    // Four full chunks and the rest; the noise chunk is kept as it is.
    const uint32_t sizes[] = {32768, 32768, 32768, 32768, 8928};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(sizes[i], blocks[i].uncompressedSize) << i;
    // Compression is recorded per block: in one archive of type 2 the first block is LZ4 and the
    // last is stored plain, with equal sizes.
    EXPECT_EQ(2, blocks[0].flags);
    EXPECT_EQ(0, blocks[4].flags);
    EXPECT_EQ(blocks[4].compressedSize, blocks[4].uncompressedSize);
    EXPECT_TRUE(archive.ReadAll(5000) == data);
}

TEST(ArchiveStorage, ReadsAcrossBlocksAndAtTheEnd)
{
    testsupport::TempFolder folder("archive-reads");
    std::string path = folder.path("a");
    std::vector<uint8_t> data = SampleData(100000);
    // The blocks start at 0, 32768, 65536 and 98304, so the first read below, bytes 30000 to
    // 99999, touches all four.
    ASSERT_TRUE(WriteArchive(path, data, {}, {2, false, false, 32768}));
    OpenArchive archive(path);
    ASSERT_EQ(0, archive.result);
    ArchiveStorageReader& reader = *archive.reader;
    std::vector<uint8_t> out(100000);
    uint64_t read = 0;
    // From the first block into the fourth.
    ASSERT_TRUE(reader.Read(30000, 70000, out.data(), &read));
    EXPECT_EQ(70000u, read);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 70000, data.begin() + 30000));
    // Past the end: only what is there.
    ASSERT_TRUE(reader.Read(99990, 100, out.data(), &read));
    EXPECT_EQ(10u, read);
    // A read that starts at the end fails, while one that starts before it and runs over succeeds
    // with fewer bytes. Asking for zero bytes succeeds too.
    EXPECT_FALSE(reader.Read(100000, 1, out.data(), &read));
    EXPECT_EQ(0u, read);
    ASSERT_TRUE(reader.Read(5, 0, out.data(), &read));
    EXPECT_EQ(0u, read);
}

TEST(ArchiveStorage, StreamedBlockReadBackwardsRestarts)
{
    testsupport::TempFolder folder("archive-stream");
    std::string path = folder.path("a");
    std::vector<uint8_t> data = SampleData(400000, 3);
    ASSERT_TRUE(WriteArchive(path, data, {}, {1, true, false, 0}));
    OpenArchive archive(path);
    ASSERT_EQ(0, archive.result);
    ArchiveStorageReader& reader = *archive.reader;
    std::vector<uint8_t> out(1000);
    // 1000 and the final 0 lie behind the read before them, so decoding must start over. 2000
    // carries on exactly where the previous read ended, 200000 skips ahead, and 399000 takes the
    // last 1000 bytes.
    const uint64_t offsets[] = {300000, 1000, 1000 + 1000, 200000, 399000, 0};
    for (uint64_t offset : offsets)
    {
        uint64_t read = 0;
        ASSERT_TRUE(reader.Read(offset, out.size(), out.data(), &read)) << offset;
        ASSERT_EQ(out.size(), read);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + offset)) << offset;
    }
    // A streamed block needs one window, never the whole block.
    EXPECT_LE(reader.CachedBlockCount(), 2u);
}

TEST(ArchiveStorage, ThreadsShareOneDecodedBlockAndTheCacheIsBounded)
{
    testsupport::TempFolder folder("archive-threads");
    std::string path = folder.path("a");
    // Makes 64 blocks of 8192 bytes, so a read of 3000 bytes crosses one block edge at most.
    std::vector<uint8_t> data = SampleData(64 * 8192, 5);
    ASSERT_TRUE(WriteArchive(path, data, {}, {2, false, false, 8192}));
    OpenArchive archive(path);
    ASSERT_EQ(0, archive.result);
    ArchiveStorageReader& reader = *archive.reader;
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so the vector needs no lock, and the counts are read
    // after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> out(3000);
            for (int i = 0; i < 200; ++i)
            {
                // The modulus keeps a whole read inside the data. The factors let threads meet on
                // the same offset: thread 0 at i = 13 and thread 7 at i = 0 both get 91 * 4099 =
                // 373009, in block 45.
                uint64_t offset = (uint64_t(i * 7 + t * 13) * 4099) % (data.size() - out.size());
                uint64_t read = 0;
                if (!reader.Read(offset, out.size(), out.data(), &read) || read != out.size() ||
                    !std::equal(out.begin(), out.end(), data.begin() + offset))
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(0, failures[t]) << t;
    EXPECT_LE(reader.CachedBlockCount(), static_cast<size_t>(ArchiveStorageReader::kMaxCachedBlocks));
}

TEST(ArchiveStorage, NodeRules)
{
    testsupport::TempFolder folder("archive-nodes");
    ConsoleCapture console;
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(folder.path("a").c_str(), false));
    ASSERT_TRUE(writer.BeginBlock(false, 0, 1, 1024));
    ASSERT_TRUE(writer.AddData(SampleData(100).data(), 100));
    EXPECT_TRUE(writer.AddNode("a", 0, 0, 50));
    // Refused for the name alone, as bytes 50 to 59 are still free.
    EXPECT_FALSE(writer.AddNode("a", 0, 50, 10));
    EXPECT_NE(std::string::npos, console.Get().find("Node 'a' already exists in the archive"));
    // Bytes 40 to 49 already belong to the first node.
    EXPECT_FALSE(writer.AddNode("b", 0, 40, 20));
    EXPECT_NE(std::string::npos, console.Get().find("Node 'b' overlaps with existing node 'a' in the archive"));
    // The range is free and holds data, but it would leave bytes 50 to 59 without a node. The node
    // at 50 below is accepted, as it starts right where the first one ends.
    EXPECT_FALSE(writer.AddNode("b", 0, 60, 10));
    // An empty node covers no bytes, so it may lie inside another node's range.
    EXPECT_TRUE(writer.AddNode("empty", 0, 10, 0));
    EXPECT_TRUE(writer.AddNode("c/d", 0, 50, 50));
    // Empty nodes are allowed, so it is the names that get these refused: climbing, absolute, or
    // with an empty or dot part.
    for (const char* bad : {"../x", "/abs", "x//y", "", "x/./y", "x/.."})
        EXPECT_FALSE(writer.AddNode(bad, 0, 0, 0)) << bad;
    // The refused nodes have not spoiled the archive, and the checksum pointer may be null.
    EXPECT_TRUE(writer.Finish(nullptr));
    ArchiveStorageWriter idle;
    EXPECT_FALSE(idle.AddData("x", 1));
    EXPECT_NE(std::string::npos, console.Get().find("BeginBlock must be called before adding any data to the archive"));
}

namespace
{
// A valid archive's bytes with one change, written back to disk.
std::vector<uint8_t> PlainArchive(const testsupport::TempFolder& folder, const std::vector<Node>& nodes)
{
    std::string path = folder.path("plain");
    // The temporary file puts the tables in front of the data, so the hash follows the header's
    // flags and the 1000 data bytes end the file. The mutations in HeaderRefusals count on both,
    // and on the data fitting one block of 4096.
    EXPECT_TRUE(WriteArchive(path, SampleData(1000), nodes, {0, false, true, 4096}));
    return testsupport::readFile(path);
}

// Writes big-endian, as the header stores its numbers: 7 becomes 00 00 00 07.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
}

TEST(ArchiveStorage, HeaderRefusals)
{
    testsupport::TempFolder folder("archive-refusals");
    // The field offsets that follow hold for exactly these version strings: version at 8, size at
    // 26, the two table sizes at 34 and 38, flags at 42. The tables' 16-byte hash is at 46 and the
    // block count at 62.
    std::vector<uint8_t> good = PlainArchive(folder, {{"CAB-x", 0, 1000, 4}});
    // "VororFS\0", version, "5.x.x\0", "5.6.3p4\0", size, two sizes, flags.
    const size_t versionAt = 8, sizeAt = 8 + 4 + 6 + 8, compressedAt = sizeAt + 8, uncompressedAt = compressedAt + 4, flagsAt = uncompressedAt + 4;
    struct Case
    {
        const char* name;
        // The offsets come in the order version, compressed size, uncompressed size, flags.
        void (*mutate)(std::vector<uint8_t>&, size_t, size_t, size_t, size_t);
        // A result of -1 comes with a logged message, while 1 and 0 log none. 1 is expected for a
        // file cut short and for a size of zero with the tables at the end.
        int result;
        bool logged;
    };
    const Case cases[] = {
        {"newer version", [](std::vector<uint8_t>& b, size_t v, size_t, size_t, size_t) { PutU32(b, v, 7); }, -1, true},
        {"blocks info smaller than stored", [](std::vector<uint8_t>& b, size_t, size_t, size_t u, size_t) { PutU32(b, u, 1); }, -1, true},
        {"unknown signature", [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t) { b[0] = 'X'; }, -1, true},
        {"blocks info at the end without a size",
            [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t f) {
                // Sets the bit for tables at the end, then clears the eight bytes of the file
                // size, which start 16 before the flags: 42 - 16 = 26.
                PutU32(b, f, 0xC0);
                for (int i = 0; i < 8; ++i)
                    b[f - 16 + i] = 0;
            },
            1, false},
        {"node name climbing out, without a hash", [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t f) {
             // The node's name and its terminating zero are the last 6 bytes of the tables, right
             // before the data. The name CAB-x turns into ../-x.
             size_t at = b.size() - 1000 - 6;
             b[at] = '.';
             b[at + 1] = '.';
             b[at + 2] = '/';
             // A hash of zeros is not checked. With the old hash left in place, the refusal could
             // come from the mismatch and would prove nothing about the name.
             std::fill(b.begin() + f + 4, b.begin() + f + 4 + 16, 0);
         }, -1, true},
        {"tables changed under their hash", [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t f) { b[f + 4 + 16 + 4 + 3] ^= 1; }, -1, true},
        {"no hash stored", [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t f) { std::fill(b.begin() + f + 4, b.begin() + f + 4 + 16, 0); },
            0, false},
        {"block count beyond the table", [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t f) { PutU32(b, f + 4 + 16, 0x10000000); }, -1, true},
        {"truncated data", [](std::vector<uint8_t>& b, size_t, size_t, size_t, size_t) { b.erase(b.end() - 10, b.end()); }, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.mutate(bytes, versionAt, compressedAt, uncompressedAt, flagsAt);
        std::string path = folder.path("bad");
        testsupport::writeFile(path, bytes);
        // Must exist before the archive is opened, because Initialize logs from inside the
        // constructor of OpenArchive.
        ConsoleCapture console;
        OpenArchive archive(path);
        EXPECT_EQ(c.result, archive.result);
        EXPECT_EQ(c.logged, console.Get().find("Unable to read header from archive file: " + path) != std::string::npos) << console.Get();
    }
    ConsoleCapture console;
    OpenArchive missing(folder.path("missing"));
    EXPECT_EQ(-1, missing.result);
    EXPECT_NE(std::string::npos, console.Get().find("Unable to open archive file: " + folder.path("missing")));
}

TEST(ArchiveStorage, MutatedArchivesNeverFault)
{
    testsupport::TempFolder folder("archive-fuzz");
    std::vector<uint8_t> data = SampleData(70000, 9);
    std::vector<Node> nodes = {{"CAB-a", 0, 5000, 4}, {"CAB-a.resS", 5000, 65000, 0}};
    std::vector<std::vector<uint8_t>> seeds;
    const Layout layouts[] = {{2, false, false, 16384}, {1, true, false, 0}, {1, false, true, 32768}, {0, false, false, 30000}};
    for (const Layout& layout : layouts)
    {
        std::string path = folder.path("seed");
        ASSERT_TRUE(WriteArchive(path, data, nodes, layout));
        seeds.push_back(testsupport::readFile(path));
        // The same without the tables' hash, so that changes reach the table parser.
        std::vector<uint8_t> unhashed = seeds.back();
        ArchiveStorageHeader header;
        ASSERT_EQ(0, ParseArchiveHeader(unhashed.data(), unhashed.size(), header));
        // The hash is the first 16 bytes of the tables, and the parsed header tells where they
        // are, since these layouts put them at either end of the file.
        std::fill_n(unhashed.begin() + header.GetBlocksInfoOffset(), 16, 0);
        seeds.push_back(unhashed);
    }
    EXPECT_GT(FuzzArchives(seeds, folder.path("mutated")), 0);
}

TEST(ArchiveStorage, SignaturesOfArchiveFiles)
{
    testsupport::TempFolder folder("archive-signatures");
    struct Case
    {
        std::string bytes;
        bool archive;
    };
    // The lengths are given because the strings contain zeros, where a plain C string would stop.
    const Case cases[] = {
        {std::string("VororFS\0\0\0\0\6", 12), true}, {std::string("VororWeb\0\0\0\3", 12), true}, {std::string("VororRaw\0", 9), true},
        // At most twelve characters are read: a longer name reads as its first twelve.
        {std::string("VororArchive\0", 13), true}, {std::string("VororArchiveX", 13), true}, {std::string("VororF", 6), false},
        {std::string("", 0), false},
    };
    for (const Case& c : cases)
    {
        testsupport::writeFile(folder.path("f"), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(FileSystemEntry(folder.path("f").c_str()), kFileRead, 0));
        EXPECT_EQ(c.archive, IsArchiveFile(accessor)) << c.bytes;
    }
}
