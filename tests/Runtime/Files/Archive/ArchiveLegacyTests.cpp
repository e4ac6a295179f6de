/*
 * Builds web, raw and old-table archives byte by byte and checks that ArchiveStorageReader gives
 * their contents back. LegacyStream lays out a directory and the contents of kFiles,
 * LegacyStreamArchive puts a header with the sizes in front, and LzmaLegacyLayout compresses the
 * stream for the web kind. The tests write the result to a temporary folder and open it through
 * Initialize. The stream builder and ExpectFiles both walk kFiles, so its order is also the
 * expected order of the nodes.
 */
#include <gtest/gtest.h>

#include <lzma.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"

using namespace archivetest;

namespace
{
struct LegacyFile
{
    const char* path;
    std::vector<uint8_t> bytes;
};

// ExpectFiles keeps an array of flags parallel to this list, so change both together. No
// extension, .assets and .sharedAssets expect 4, while .resS and the upper-case .ASSETS expect 0:
// case counts in the extension.
const std::vector<LegacyFile> kFiles = {
    {"CAB-old", SampleData(300, 2)}, {"level.assets", SampleData(200, 3)}, {"shared.sharedAssets", SampleData(100, 4)},
    {"tex.resS", SampleData(150, 5)}, {"upper.ASSETS", SampleData(50, 6)}};

// The uncompressed stream of a web or raw archive: its directory, then the files.
std::vector<uint8_t> LegacyStream()
{
    // File offsets count from the start of the stream, so the directory's size is needed before
    // its first entry is written. It is 4 bytes for the count, then per file the name, a
    // terminating zero and two 32-bit words: 4 + 16 + 21 + 28 + 17 + 21 = 107.
    size_t directorySize = 4;
    for (const LegacyFile& f : kFiles)
        directorySize += std::strlen(f.path) + 1 + 8;
    dynamic_array<uint8_t> out;
    AppendArchiveU32(out, static_cast<uint32_t>(kFiles.size()));
    // The files follow the directory without gaps, at 107, 407, 607, 707 and 857, and the stream
    // ends at 907.
    uint32_t offset = static_cast<uint32_t>(directorySize);
    for (const LegacyFile& f : kFiles)
    {
        AppendArchiveString(out, f.path);
        AppendArchiveU32(out, offset);
        AppendArchiveU32(out, static_cast<uint32_t>(f.bytes.size()));
        offset += static_cast<uint32_t>(f.bytes.size());
    }
    std::vector<uint8_t> stream(out.begin(), out.end());
    for (const LegacyFile& f : kFiles)
        stream.insert(stream.end(), f.bytes.begin(), f.bytes.end());
    return stream;
}

// A web or raw archive of format 3 around stored bytes of the stream.
std::vector<uint8_t> LegacyStreamArchive(const char* signature, const std::vector<uint8_t>& stored, uint32_t uncompressedSize)
{
    dynamic_array<uint8_t> head;
    AppendArchiveString(head, signature);
    AppendArchiveU32(head, 3);
    AppendArchiveString(head, "5.x.x");
    AppendArchiveString(head, "5.6.3p4");
    // The 32 stands for the eight 32-bit words appended below, so adding or removing one changes
    // it. With an eight-letter signature the header is 9 + 4 + 6 + 8 + 32 = 59 bytes long, and the
    // stored bytes start there.
    uint32_t headerSize = static_cast<uint32_t>(head.size() + 32);
    AppendArchiveU32(head, 0);
    AppendArchiveU32(head, headerSize);
    AppendArchiveU32(head, 1);
    AppendArchiveU32(head, 1);
    AppendArchiveU32(head, static_cast<uint32_t>(stored.size()));
    AppendArchiveU32(head, uncompressedSize);
    AppendArchiveU32(head, headerSize + static_cast<uint32_t>(stored.size()));
    AppendArchiveU32(head, 0);
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

// Keeps the encoder's layout whole, with the 8-byte size after the 5 property bytes, because web
// archives are read in that form.
std::vector<uint8_t> LzmaLegacyLayout(const std::vector<uint8_t>& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(LZMA_OK, lzma_alone_encoder(&stream, &options));
    // The stream has to finish in a single lzma_code call, so there is room even for data that
    // does not shrink; avail_out then tells how much to cut off.
    std::vector<uint8_t> out(data.size() * 2 + 1024);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    EXPECT_EQ(LZMA_STREAM_END, lzma_code(&stream, LZMA_FINISH));
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

void ExpectFiles(ArchiveStorageReader& reader)
{
    // A failed ASSERT leaves just this helper, so the calling test still goes on to Close and
    // Release.
    ASSERT_TRUE(reader.IsDirectoryReady());
    ASSERT_EQ(kFiles.size(), reader.GetNodes().size());
    const uint32_t flags[] = {4, 4, 4, 0, 0};
    for (size_t i = 0; i < kFiles.size(); ++i)
    {
        const ArchiveNode& node = reader.GetNodes()[i];
        EXPECT_STREQ(kFiles[i].path, node.path.c_str());
        EXPECT_EQ(flags[i], node.flags) << node.path.c_str();
        std::vector<uint8_t> out(node.size);
        uint64_t read = 0;
        ASSERT_TRUE(reader.Read(node.offset, out.size(), out.data(), &read));
        EXPECT_TRUE(out == kFiles[i].bytes) << node.path.c_str();
    }
}
}

TEST(ArchiveLegacy, RawStreamHasItsDirectoryAtOnce)
{
    testsupport::TempFolder folder("legacy-raw");
    std::vector<uint8_t> stream = LegacyStream();
    testsupport::writeFile(folder.path("raw"), LegacyStreamArchive("VororRaw", stream, static_cast<uint32_t>(stream.size())));
    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize(folder.path("raw").c_str(), 0));
    // The stream is stored plain, and ExpectFiles wants the directory ready although nothing has
    // been read yet.
    EXPECT_EQ(0x40, reader->GetBlocks()[0].flags);
    ExpectFiles(*reader);
    reader->Close();
    reader->Release();
}

TEST(ArchiveLegacy, WebStreamFindsItsDirectoryWhileReading)
{
    testsupport::TempFolder folder("legacy-web");
    std::vector<uint8_t> stream = LegacyStream();
    testsupport::writeFile(folder.path("web"), LegacyStreamArchive("VororWeb", LzmaLegacyLayout(stream), static_cast<uint32_t>(stream.size())));
    // The directory ends at byte 107: one read of 907 bytes covers it, while reads of 7 bytes need
    // sixteen. Each pass takes a new reader, since the directory has to be missing at its start.
    for (size_t firstRead : {stream.size(), size_t(7)})
    {
        ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(0, reader->Initialize(folder.path("web").c_str(), 0));
        EXPECT_EQ(0x41, reader->GetBlocks()[0].flags);
        EXPECT_FALSE(reader->IsDirectoryReady());
        // One read over the whole directory, or consecutive small ones.
        std::vector<uint8_t> out(stream.size());
        for (uint64_t at = 0; at < stream.size() && !reader->IsDirectoryReady(); at += firstRead)
        {
            uint64_t read = 0;
            ASSERT_TRUE(reader->Read(at, std::min<uint64_t>(firstRead, stream.size() - at), out.data() + at, &read));
        }
        ExpectFiles(*reader);
        reader->Close();
        reader->Release();
    }
}

TEST(ArchiveLegacy, OldArchiveTables)
{
    testsupport::TempFolder folder("legacy-archive");
    std::vector<uint8_t> data = SampleData(5000, 8);
    dynamic_array<uint8_t> file;
    AppendArchiveString(file, "VororArchive");
    // The tables' position and the data's start are known only after later parts are laid out.
    // Zeros hold their places until the two loops below write them in big-endian order, here as 21
    // and 214.
    size_t positionAt = file.size();
    AppendArchiveI64(file, 0);
    int64_t tables = static_cast<int64_t>(file.size());
    AppendArchiveU32(file, 5);
    AppendArchiveString(file, "5.x.x");
    AppendArchiveString(file, "5.6.3p4");
    for (int i = 0; i < 24; ++i)
        file.push_back(0);
    // Counted from the start of the tables, with 4 added to step over this word itself: 63 - 21 +
    // 4 = 46.
    uint32_t directoryOffset = static_cast<uint32_t>(file.size() - tables + 4);
    AppendArchiveU32(file, directoryOffset);
    size_t dataStartAt = file.size();
    AppendArchiveU32(file, 0);
    AppendArchiveU32(file, 2);
    AppendArchiveI64(file, 0);
    AppendArchiveI64(file, 3000);
    AppendArchiveU32(file, 4);
    AppendArchiveString(file, "CAB-arch");
    AppendArchiveI64(file, 3000);
    AppendArchiveI64(file, 2000);
    AppendArchiveU32(file, 0);
    AppendArchiveString(file, "CAB-arch.resS");
    // Two blocks take three boundaries, and both lists below repeat them. The node edge at 3000
    // falls inside the second block, so nodes and blocks need not line up.
    AppendArchiveU32(file, 2);
    for (int64_t boundary : {0, 2500, 5000})
        AppendArchiveI64(file, boundary);
    for (int64_t boundary : {0, 2500, 5000})
    {
        AppendArchiveI64(file, boundary);
        AppendArchiveU32(file, 0);
        AppendArchiveU32(file, 0);
    }
    uint32_t dataStart = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 8; ++i)
        file[positionAt + i] = static_cast<uint8_t>(uint64_t(tables) >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        file[dataStartAt + i] = static_cast<uint8_t>(dataStart >> (24 - 8 * i));
    std::vector<uint8_t> bytes(file.begin(), file.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    testsupport::writeFile(folder.path("old"), bytes);

    ArchiveStorageReader* reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize(folder.path("old").c_str(), 0));
    ASSERT_EQ(2u, reader->GetBlocks().size());
    ASSERT_EQ(2u, reader->GetNodes().size());
    EXPECT_STREQ("CAB-arch.resS", reader->GetNodes()[1].path.c_str());
    std::vector<uint8_t> out(5000);
    uint64_t read = 0;
    ASSERT_TRUE(reader->Read(0, out.size(), out.data(), &read));
    EXPECT_TRUE(out == data);
    reader->Close();
    reader->Release();

    // Another version at the tables is refused.
    bytes[tables + 3] = 4;
    // Byte tables + 3 is the low byte of the big-endian version word, so 5 has become 4.
    testsupport::writeFile(folder.path("old"), bytes);
    reader = VR_NEW(ArchiveStorageReader, kMemFile)();
    EXPECT_EQ(-1, reader->Initialize(folder.path("old").c_str(), 0));
    reader->Release();
}

TEST(ArchiveLegacy, MutatedLegacyArchivesNeverFault)
{
    testsupport::TempFolder folder("legacy-fuzz");
    std::vector<uint8_t> stream = LegacyStream();
    std::vector<std::vector<uint8_t>> seeds = {LegacyStreamArchive("VororRaw", stream, static_cast<uint32_t>(stream.size())),
        LegacyStreamArchive("VororWeb", LzmaLegacyLayout(stream), static_cast<uint32_t>(stream.size()))};
    // A count above zero shows that some damaged files still opened, so reading was tried on them
    // and not just refusal.
    EXPECT_GT(FuzzArchives(seeds, folder.path("mutated")), 0);
}
