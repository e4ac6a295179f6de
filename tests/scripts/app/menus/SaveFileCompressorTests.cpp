// The save copies' gzip: a slot file and its copy round trip, a copy that
// inflates past the limit or is damaged leaves the slot file as it was, and
// a path without the suffix is no copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scripts/app/menus/SaveFileCompressor.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"

namespace
{
namespace save_compressor_tests
{
struct CopyBytes : std::string
{
    using std::string::string;
    CopyBytes(const std::string& s) : std::string(s) {}
    void resize_uninitialized(size_t n) { resize(n); }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

std::string Sample(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char((i % 512 < 100) ? (i * 31) & 255 : 0);
    return s;
}

TEST(SaveFileCompressor, ASlotFileAndItsCopyRoundTripUpToTheLimit)
{
    testsupport::TempFolder folder("save-compressor");
    const std::string slot = folder.path("0.sav");
    for (size_t size : {size_t(0), size_t(1), size_t(140620)})
    {
        const std::string bytes = Sample(size);
        WriteAll(slot, bytes);
        std::string error;
        ASSERT_TRUE(Kavrim::SaveFileCompressor::CompressPath(slot, error)) << error;
        WriteAll(slot, "something else");
        ASSERT_TRUE(Kavrim::SaveFileCompressor::DecompressPath(slot + ".gz", 140620, error)) << error;
        EXPECT_EQ(ReadAll(slot), bytes) << size;
    }
}

TEST(SaveFileCompressor, ACopyPastTheLimitOrWithoutTheSuffixLeavesTheSlot)
{
    testsupport::TempFolder folder("save-compressor");
    const std::string slot = folder.path("1.sav");
    WriteAll(slot, Sample(140621));
    std::string error;
    ASSERT_TRUE(Kavrim::SaveFileCompressor::CompressPath(slot, error)) << error;
    WriteAll(slot, "kept");
    EXPECT_FALSE(Kavrim::SaveFileCompressor::DecompressPath(slot + ".gz", 140620, error));
    EXPECT_NE(error.find("140620"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(slot), "kept");
    EXPECT_FALSE(Kavrim::SaveFileCompressor::DecompressPath(slot, 140620, error)) << "no suffix";
    EXPECT_FALSE(Kavrim::SaveFileCompressor::DecompressPath(folder.path("missing.sav.gz"), 140620, error));
    EXPECT_EQ(ReadAll(slot), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder.path("missing.sav")));
}

TEST(SaveFileCompressor, DamagedCopiesGiveOneErrorAndNeverAPartialSlot)
{
    std::string packed, error;
    const std::string bytes = Sample(20000);
    ASSERT_TRUE(Kavrim::GzipBytes(bytes.data(), bytes.size(), packed, error));
    int accepted = 0;
    testsupport::ForEachDamagedCopy(CopyBytes(packed), "VR_SAVE_FUZZ_RUNS", 300, 41u, [&](const CopyBytes& damaged) {
        std::string out, why;
        // A damaged copy may still be whole (a change in the name field); then it must be the whole file.
        if (Kavrim::GunzipBytes(damaged.data(), damaged.size(), 140620, out, why))
        {
            ++accepted;
            EXPECT_EQ(out.size(), bytes.size());
        }
        else
            EXPECT_FALSE(why.empty());
    });
    std::string out;
    EXPECT_FALSE(Kavrim::GunzipBytes(packed.data(), packed.size() - 1, 140620, out, error)) << "cut by one byte";
    EXPECT_FALSE(Kavrim::GunzipBytes((packed + "x").data(), packed.size() + 1, 140620, out, error)) << "bytes after the end";
    EXPECT_LT(accepted, 300);
}
// A slot file or a copy in the hostile table is compressed or inflated, or
// refused with the reason; none is waited on or read past 1 MiB, and a
// refused copy leaves the slot file as it was.
TEST(SaveFileCompressor, HostileSlotFilesAndCopiesAreRefusedWithTheReason)
{
    testsupport::TempFolder folder("save-compressor-hostile");
    const std::string good = Sample(140620);
    std::string packed;
    std::string error;
    ASSERT_TRUE(Kavrim::GzipBytes(good.data(), good.size(), packed, error)) << error;
    for (const bool copies : {false, true})
        for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, copies ? packed : good, (1 << 20) + 1))
        {
            const std::string slot = folder.path("2.sav");
            std::filesystem::remove(slot);
            WriteAll(slot, "the slot as it was");
            const std::string target = copies ? slot + ".gz" : slot;
            testsupport::PlaceAt(target, file);
            error.clear();
            const bool done = copies ? Kavrim::SaveFileCompressor::DecompressPath(target, 140620, error)
                                     : Kavrim::SaveFileCompressor::CompressPath(target, error);
            if (!file.reason.empty())
            {
                EXPECT_FALSE(done) << file.what;
                EXPECT_NE(error.find(file.reason), std::string::npos) << file.what << ": " << error;
            }
            if (copies && !done) { EXPECT_EQ(ReadAll(slot), "the slot as it was") << file.what; }
            std::filesystem::remove(slot + ".gz");
        }
}
} // namespace save_compressor_tests
} // namespace
