/*
 * Checks the on-disk cache of computed substance outputs, from a single compressed file up to a
 * whole record's folder. The fixture points the caching library at a temporary folder and supplies
 * a record together with output pixels whose keys match it. The file tests write, inspect the
 * bytes, damage them and read back. The record tests go through SaveToCache and LoadFromCache,
 * then look at which files were read, kept or deleted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "Runtime/Shaders/Substance/ProceduralCache.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"

namespace
{
namespace fs = std::filesystem;

// The library folder is set through a free function, so the setting would outlive the fixture; the
// destructor therefore replaces it before the next test. The temporary folder is a member, so it
// exists before the constructor body uses it and is still there while the destructor body runs.
class ProceduralCache : public ::testing::Test
{
protected:
    ProceduralCache() : root("substance") { SetCachingLibraryFolder(core::string(root.root().string().c_str())); }
    ~ProceduralCache() override { SetCachingLibraryFolder(core::string()); }

    // A 64 x 64 RGBA32 output with its full mip chain.
    static SubstanceOutputData Output(uint8_t seed)
    {
        SubstanceOutputData d;
        d.width = d.height = 64;
        d.kitFormat = 7;
        d.spare = 0xA5;
        // Seven mip levels at 4 bytes a pixel: 4 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1) = 21844.
        // The reader compares against this total, so the size must change along with the
        // dimensions.
        d.pixels.resize(21844);
        // Runs of 64 equal bytes compress well, and the seed makes outputs differ: byte 128 is 2
        // with seed 1 and 6 with seed 3. Larger products wrap at 256.
        for (size_t i = 0; i < d.pixels.size(); ++i)
            d.pixels[i] = uint8_t((i / 64) * seed);
        return d;
    }
    ProceduralCacheRecord Record() const
    {
        ProceduralCacheRecord r;
        for (int i = 0; i < 16; ++i)
            r.hash[i] = uint8_t(i + 1);
        r.loadingBehavior = 4;
        // The first number is the key into the output map, so 11 and 12 must match Computed(). The
        // second is the package identifier that names the file, here 100.cache and 200.cache. The
        // last is the upload state.
        r.outputs = { { 11, 100, 4, 0 }, { 12, 200, 4, 0 } };
        return r;
    }
    SubstanceOutputMap Computed() const { return { { 11, Output(1) }, { 12, Output(3) } }; }
    testsupport::TempFolder root;
};

TEST_F(ProceduralCache, FolderNamesAreTheHashBytesInDecimal)
{
    uint8_t hash[16];
    for (int i = 0; i < 16; ++i)
        hash[i] = uint8_t(i);
    // Bytes are joined without separators or leading zeros: ten one-digit values and six two-digit
    // ones give 10 + 12 = 22 characters.
    EXPECT_EQ(ProceduralCacheFolderName(hash), "0123456789101112131415");
    EXPECT_EQ(ProceduralCacheFolderName(hash).size(), 22u);
    const uint8_t high[16] = { 255, 0, 7 };
    // 255, 0 and 7 give "255", "0" and "7". The other thirteen bytes are zero, so just the start
    // is compared.
    EXPECT_EQ(ProceduralCacheFolderName(high).substr(0, 5), "25507");
}

TEST_F(ProceduralCache, AFileRoundTripsWithItsHeader)
{
    const std::string folder = root.path("f");
    fs::create_directories(folder);
    const ProceduralOutputDescriptor output { 1, 42, 4, 0 };
    const SubstanceOutputData data = Output(5);
    std::string path;
    ASSERT_TRUE(WriteProceduralCacheFile(folder, output, data, path));
    EXPECT_EQ(path, folder + "/42.cache");
    const std::vector<uint8_t> bytes = testsupport::readFile(path);
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t> { 0x01, 0x0D, 0x00, 0xF0 }));
    // Sizes are stored little-endian at offsets 12 and 16 of a 20-byte header. The top byte is
    // widened to uint32_t first, because a value of 128 or more shifted by 24 would not fit a
    // signed int.
    const uint32_t compressed = bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t(bytes[15]) << 24;
    const uint32_t uncompressed = bytes[16] | bytes[17] << 8 | bytes[18] << 16 | uint32_t(bytes[19]) << 24;
    EXPECT_EQ(uncompressed, 21844u);
    EXPECT_EQ(bytes.size(), compressed + 20u);
    SubstanceOutputData back;
    ASSERT_TRUE(ReadProceduralCacheFile(folder, output, back, path));
    EXPECT_EQ(back.pixels, data.pixels);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.kitFormat, 7);
    EXPECT_EQ(back.spare, 0xA5);
    EXPECT_EQ(back.mipCount, 0);
}

// Takes one valid file and shows that the reader refuses it after each listed change, then feeds
// it generated damage. The uncompressed size 21844 is 0x5554, so lowering byte 16 by 4 claims
// 21840 and raising byte 17 by 1 claims 22100, with no borrow or carry into other bytes.
TEST_F(ProceduralCache, DamagedFilesAreRefused)
{
    const std::string folder = root.path("d");
    fs::create_directories(folder);
    const ProceduralOutputDescriptor output { 1, 7, 4, 0 };
    std::string path;
    ASSERT_TRUE(WriteProceduralCacheFile(folder, output, Output(2), path));
    const std::vector<uint8_t> good = testsupport::readFile(path);
    struct Case
    {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        { "one byte too long", [](std::vector<uint8_t>& b) { b.push_back(0); } },
        { "one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); } },
        { "foreign magic", [](std::vector<uint8_t>& b) { b[3] = 0; } },
        { "pixels fewer than the mip chain", [](std::vector<uint8_t>& b) { b[16] -= 4; } },
        { "pixels more than the mip chain", [](std::vector<uint8_t>& b) { b[17] += 1; } },
        { "a huge claim", [](std::vector<uint8_t>& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; } },
        { "header only", [](std::vector<uint8_t>& b) { b.resize(20); } },
    };
    for (const Case& c : cases)
    {
        // Starting from the good bytes keeps one case's damage out of the next, so a refusal
        // belongs to the named change alone.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        testsupport::writeFile(path, bytes);
        SubstanceOutputData out;
        EXPECT_FALSE(ReadProceduralCacheFile(folder, output, out, path)) << c.what;
    }
    dynamic_array<uint8_t> original;
    original.assign(good.data(), good.data() + good.size());
    int accepted = 0;
    testsupport::ForEachDamagedCopy(original, "VR_PROCEDURAL_CACHE_FUZZ_RUNS", 300, 36, [&](const dynamic_array<uint8_t>& damaged) {
        testsupport::writeFile(path, std::vector<uint8_t>(damaged.begin(), damaged.end()));
        SubstanceOutputData out;
        if (ReadProceduralCacheFile(folder, output, out, path))
        {
            // Generated damage may still leave a readable file. What must hold then is that the
            // pixels have the full mip chain's size, since users of the output index by its
            // dimensions.
            ++accepted;
            EXPECT_EQ(out.pixels.size(), 21844u);
        }
    });
    EXPECT_LT(accepted, 300);
}

TEST_F(ProceduralCache, SavedOutputsAreLoadedInsteadOfComputed)
{
    ProceduralCacheRecord record = Record();
    SaveToCache(record, Computed(), {});
    EXPECT_TRUE(record.flags & kProceduralCachedFlag);
    SubstanceOutputMap loaded;
    std::set<uint32_t> read;
    ASSERT_TRUE(LoadFromCache(record, loaded, read));
    // Files read are reported by package identifier, while the loaded map is keyed by the outputs'
    // own numbers.
    EXPECT_EQ(read, (std::set<uint32_t> { 100, 200 }));
    EXPECT_EQ(loaded.at(12).pixels, Output(3).pixels);

    record.flags |= kProceduralInputsChangedFlag;
    // Emptied first, so that finding it empty afterwards shows that the refused load read no file.
    read.clear();
    EXPECT_FALSE(LoadFromCache(record, loaded, read)) << "changed inputs: the cache is stale";
    EXPECT_TRUE(read.empty());
    ProceduralCacheRecord other = Record();
    other.loadingBehavior = 1;
    EXPECT_FALSE(LoadFromCache(other, loaded, read));
}

TEST_F(ProceduralCache, AFileOneByteTooLongIsDeletedAndRegenerated)
{
    ProceduralCacheRecord record = Record();
    SaveToCache(record, Computed(), {});
    const std::string folder = GetProceduralCacheFolder(record);
    const std::string bad = folder + "/200.cache";
    std::vector<uint8_t> bytes = testsupport::readFile(bad);
    bytes.push_back(0);
    testsupport::writeFile(bad, bytes);
    SubstanceOutputMap loaded;
    std::set<uint32_t> read;
    // One bad file fails the load as a whole, yet the good one is still read and reported. The bad
    // file is deleted and also leaves the entry's info, whose names are full paths.
    EXPECT_FALSE(LoadFromCache(record, loaded, read));
    EXPECT_EQ(read, (std::set<uint32_t> { 100 }));
    EXPECT_FALSE(fs::exists(bad));
    std::vector<core::string> names;
    ASSERT_TRUE(Cache::ReadEntryInfo(core::string(folder.c_str()), nullptr, &names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0].c_str()), folder + "/100.cache");

    // Both bad: the folder goes.
    testsupport::writeFile(folder + "/100.cache", std::vector<uint8_t>(3, 1));
    // 200.cache is already gone and 100.cache is now three bytes of junk, so no usable output
    // remains.
    EXPECT_FALSE(LoadFromCache(record, loaded, read));
    EXPECT_FALSE(fs::exists(folder));
}

// Guards deletion during a failed load. The outside file sits in the library folder but not in the
// record's own folder, and the info file names it, so a clean-up that trusted the listed names
// would remove it.
TEST_F(ProceduralCache, OnlyFilesInsideTheFolderAreDeleted)
{
    ProceduralCacheRecord record = Record();
    record.outputs.resize(1);
    const std::string folder = GetProceduralCacheFolder(record);
    const std::string outside = root.path("precious.cache");
    testsupport::writeFile(outside, std::vector<uint8_t>(4, 9));
    // An info file naming a path outside; the output's own file is missing.
    Cache::WriteEntryInfo(core::string(folder.c_str()), { core::string(outside.c_str()) }, CacheTimeNow());
    record.outputs[0].packageIdentifier = 0; // would be "0.cache"
    SubstanceOutputMap loaded;
    std::set<uint32_t> read;
    EXPECT_FALSE(LoadFromCache(record, loaded, read));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(ProceduralCache, ABakedOutputsFileIsLeftUntouched)
{
    const std::string folder = root.path("b");
    fs::create_directories(folder);
    // Upload state 3 makes the write succeed without touching the file. Both calls return true, so
    // the size tells them apart: 5 bytes of junk survive the first, and more than the 20-byte
    // header is there after state 0.
    ProceduralOutputDescriptor output { 1, 9, 4, 3 };
    testsupport::writeFile(folder + "/9.cache", std::vector<uint8_t>(5, 1));
    std::string path;
    EXPECT_TRUE(WriteProceduralCacheFile(folder, output, Output(1), path));
    EXPECT_EQ(testsupport::readFile(path).size(), 5u);
    output.uploadState = 0;
    EXPECT_TRUE(WriteProceduralCacheFile(folder, output, Output(1), path));
    EXPECT_GT(testsupport::readFile(path).size(), 20u);

    ConsoleCapture console;
    SubstanceOutputData tooShort = Output(1);
    // 100 bytes cannot hold a 64 x 64 mip chain, so the write fails and logs the error once.
    tooShort.pixels.resize(100);
    EXPECT_FALSE(WriteProceduralCacheFile(folder, output, tooShort, path));
    EXPECT_EQ(console.Count("Error while writing compressed cache data"), 1u);
}
} // namespace
