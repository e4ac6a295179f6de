/*
 * Follows GI data from its hash-based file name through opening and streaming to the parsed block.
 * The tests write small files to temporary folders or feed bytes from memory, then compare the
 * results, the stream's state and the printed messages. Much of the input is short, oversized or
 * damaged on purpose, because sizes stored in a file must be checked against the bytes that are
 * there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/GI/GIFiles.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"

namespace
{
// Only the low byte of the first word varies. On a little-endian machine that is the hash's first
// byte in memory, the one that names the folder.
Hash128 HashWithFirstByte(uint8_t first)
{
    Hash128 h;
    h.u64[0] = 0x0123456789abcd00ull | first;
    h.u64[1] = 0xfedcba9876543210ull;
    return h;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // GI file names carry a subfolder such as "3f", and an output stream does not create folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes are on file before a
    // test reads them back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Packs the values in the machine's byte order, four bytes each: { 2, 1, 7, 9 } becomes 16 bytes,
// two sizes and two texels.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}
} // namespace

TEST(GIFileNames, FolderFromTheFirstByteThenTheWholeHash)
{
    const Hash128 h = HashWithFirstByte(0x3F);
    const core::string name = MakeGIFileName(h, "ecm");
    EXPECT_STREQ(name.c_str(), (std::string("3f/") + Hash128ToString(h).c_str() + ".ecm").c_str());
    EXPECT_EQ(std::string(Hash128ToString(h).c_str()).size(), 32u);
    EXPECT_STREQ(GIFileExtension(kGIFileRadSystemCore).c_str(), "rsc.neo");
    EXPECT_STREQ(GIFileExtension(kGIFileProbePositions).c_str(), "pos");
}

TEST(GIFileNames, SolverNames)
{
    const struct
    {
        // Both -1 and 5 give "neo", while indices outside the named ones, such as -7 and 6, give
        // "nil".
        int index;
        const char* name;
    } cases[] = { { -1, "neo" }, { 0, "ref" }, { 1, "sse" }, { 2, "nil" }, { 3, "nil" }, { 4, "nil" }, { 5, "neo" }, { 6, "nil" },
        { -7, "nil" } };
    for (const auto& c : cases)
        EXPECT_STREQ(GISolverName(c.index), c.name) << c.index;
    EXPECT_STREQ(GISolverExtension("rpc", 3).c_str(), "rpc.nil");
    EXPECT_STREQ(GIBlockSolverName(nullptr), "ref");
    const uint16_t sse = 1;
    EXPECT_STREQ(GIBlockSolverName(&sse), "sse");
}

TEST(GIFileNames, FoldersThatClimbOutAreRefused)
{
    // The refusal goes by whole path components, with either kind of slash. Names that merely
    // contain dots, such as "..b" and "...", stay acceptable.
    for (const char* folder : { "../GI", "Scenes/../../etc", "a/..", "..", "a\\..\\b" })
        EXPECT_FALSE(IsAcceptableGIFolder(folder)) << folder;
    for (const char* folder : { "Scenes/GI/Main", "archive:/CAB-1/x", "a/..b/c", "...", "" })
        EXPECT_TRUE(IsAcceptableGIFolder(folder)) << folder;
    testsupport::TempFolder temp("gi-climb");
    PrintedText printed;
    File file;
    // False as the last argument asks for the message, which names the file without its folder;
    // true keeps a failure quiet.
    EXPECT_FALSE(OpenGIFile(file, temp.path("a/..").c_str(), "3f/x.ecm", false));
    EXPECT_EQ(printed.Count("Failed opening GI file: '3f/x.ecm'."), 1u);
    EXPECT_FALSE(OpenGIFile(file, temp.path("a").c_str(), "../x.ecm", true));
}

TEST(GIFileNames, ArchiveFoldersFallBackToTheLightmapsFolder)
{
    PrintedText printed;
    File file;
    EXPECT_FALSE(OpenGIFile(file, "archive:/CAB-123/GI", "3f/missing.ecm", false));
    // One failed call prints one message, however many places were tried.
    EXPECT_EQ(printed.Count("Failed opening GI file: '3f/missing.ecm'."), 1u);
    EXPECT_FALSE(OpenGIFile(file, "archive:/CAB-123/GI", "3f/missing.ecm", true));
    EXPECT_EQ(printed.Count("Failed opening GI file"), 1u) << "quiet";
}

TEST(GIFiles, TexelMapsReadWithTheirSizesChecked)
{
    testsupport::TempFolder temp("gi-ecm");
    const Hash128 h = HashWithFirstByte(0x3F);
    const std::string path = temp.path(MakeGIFileName(h, "ecm").c_str());
    // Two rows need care. The sizes -2 and -3 multiply to 6 and six values follow, so a check of
    // the product alone would accept them. 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32
    // bits and would pass as an empty map.
    const struct
    {
        std::vector<uint8_t> bytes;
        bool ok;
        int32_t width, height;
    } cases[] = {
        { Ints({ 2, 1, 7, 9 }), true, 2, 1 },
        { Ints({ 0, 5 }), true, 0, 5 },           // zero size: no values
        { Ints({ 2, 2, 7, 9, 1 }), false, 0, 0 }, // short data
        { Ints({ -2, -3, 1, 2, 3, 4, 5, 6 }), false, 0, 0 },
        { Ints({ 0x10000, 0x10000 }), false, 0, 0 }, // more than the file holds
        { Ints({ 3 }), false, 0, 0 },                // no height
    };
    for (const auto& c : cases)
    {
        WriteFile(path, c.bytes);
        GIImageBlock block;
        PrintedText printed;
        EXPECT_EQ(ReadGITexelMap(block, temp.root().string().c_str(), h, false), c.ok) << c.bytes.size();
        EXPECT_EQ(block.width, c.width);
        EXPECT_EQ(block.height, c.height);
        EXPECT_EQ(printed.Count("Failed reading from: '3f/"), c.ok ? 0u : 1u);
        if (c.ok && c.width * c.height > 0)
        {
            // Asserted, not expected, because the next line reads through the pointer.
            ASSERT_NE(block.data, nullptr);
            EXPECT_EQ(block.data[1], 9u);
        }
        else
            EXPECT_EQ(block.data, nullptr);
    }
}

TEST(GIFiles, ReadsAcrossABlockBoundaryGoToTheFile)
{
    testsupport::TempFolder temp("gi-window");
    std::vector<uint8_t> bytes(9000);
    // Neighbouring bytes differ under this pattern, so a read from a slightly wrong offset shows
    // in the values.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    WriteFile(temp.path("f"), bytes);
    File file;
    ASSERT_TRUE(file.Open(temp.path("f").c_str(), kFileRead));
    GIFileStream s(file);
    uint8_t buffer[64];
    ASSERT_EQ(s.Read(buffer, 1, 10), 10u);
    ASSERT_EQ(s.Read(buffer, 4, 4), 4u);
    EXPECT_EQ(s.DirectReads(), 0);
    // The second read starts where the first ended, at offset 10.
    EXPECT_EQ(buffer[0], uint8_t(10 * 7));
    // Twelve bytes from 4090 end at 4101, on both sides of the 4096 boundary.
    s.SetPosition(4090);
    ASSERT_EQ(s.Read(buffer, 1, 12), 12u);
    EXPECT_EQ(s.DirectReads(), 1) << "crosses 4096";
    EXPECT_EQ(buffer[11], uint8_t(4101 * 7));
    ASSERT_EQ(s.Read(buffer, 1, 8), 8u);
    EXPECT_EQ(s.DirectReads(), 1) << "back inside one block";
    // Ten bytes remain of the sixteen asked for, which makes two whole elements. The failed read
    // leaves the position at 8990.
    s.SetPosition(8990);
    EXPECT_EQ(s.Read(buffer, 4, 4), 2u) << "short at the end: the whole elements read";
    EXPECT_FALSE(s.IsOk());
    EXPECT_EQ(s.GetPosition(), 8990u);
}

TEST(GIFiles, DamagedBlocksNeverReadPastTheirData)
{
    dynamic_array<uint8_t> good;
    const std::vector<uint8_t> ints = Ints({ 3, 2, 1, 2, 3, 4, 5, 6 });
    good.assign(ints.data(), ints.data() + ints.size());
    const std::vector<uint8_t> pos = Ints({ 2, 1, 2, 3, 4, 5, 6, 7, 8 });
    dynamic_array<uint8_t> goodPositions;
    goodPositions.assign(pos.data(), pos.data() + pos.size());
    testsupport::ForEachDamagedCopy(good, "VR_GI_FUZZ_RUNS", 300, 39, [](const dynamic_array<uint8_t>& bytes) {
        gitest::MemoryStream s(bytes.data(), bytes.size());
        GIImageBlock block;
        if (block.Read(s))
        {
            // Some damaged copies still parse, and then the claimed size must fit the input: the
            // intact block has 3 × 2 × 4 + 8 = 32 bytes. The 64-bit product keeps large damaged
            // sizes from wrapping into a pass.
            EXPECT_LE(uint64_t(block.width) * uint64_t(block.height) * 4 + 8, bytes.size());
        }
    });
    testsupport::ForEachDamagedCopy(goodPositions, "VR_GI_FUZZ_RUNS", 300, 40, [](const dynamic_array<uint8_t>& bytes) {
        gitest::MemoryStream s(bytes.data(), bytes.size());
        ProbeSetPositions p;
        if (p.Read(s))
        {
            // One count word precedes the values here, hence 4 where the image block has 8.
            EXPECT_LE(p.values.size() * 4 + 4, bytes.size());
        }
    });
}
