/*
 * Packs made-up images into cartridge blobs, loads them through CLoader and checks the buffer and
 * the values the loader keeps. makeRom, pack and load form the path most tests share: an image
 * from a seed, a blob from the image, then a load into a buffer filled beforehand with 0xCC. Raw
 * images take loadRawGame instead and are compared with the packed route. Refusals are checked by
 * a result of 0, a reason in GetLastError, region 3 and a zeroed buffer. Seeded random blobs and
 * the packer's own refusals complete the checks.
 */
#include "utils/CLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "utils/CartridgeBlob.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace
{

// Size in bytes (65536) of the destination buffer in most tests; images and declared lengths just
// past it serve as the refused cases.
constexpr uint32_t kCapacity = 64 * 1024;

// Blocks of 512 bytes alternate: bytes 0 to 511 repeat the text, 512 to 1023 are noise, and so on.
// An image of up to 512 bytes is therefore all text, whatever the seed. The same size and seed
// give the same image again.
std::vector<uint8_t> makeRom(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> rom(n);
    // Half text-like, half noise: compresses, but not trivially.
    for (size_t i = 0; i < n; ++i)
        rom[i] = (i / 512) % 2 ? static_cast<uint8_t>(rng()) : "SARNIX"[i % 6];
    return rom;
}

// A failed pack is recorded without ending the test, so the caller still gets whatever the blob
// then holds.
std::vector<uint8_t> pack(const std::vector<uint8_t>& rom, CartridgePackOptions options = {})
{
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), options, blob, error)) << error;
    return blob;
}

uint32_t load(CLoader& loader, const std::vector<uint8_t>& blob, std::vector<uint8_t>& dst)
{
    // 0xCC is neither the zero of a cleared buffer nor a likely leftover, so a byte the loader
    // never touched shows up in the checks for zeros.
    dst.assign(kCapacity, 0xCC);
    return loadGame(&loader, blob.data(), static_cast<uint32_t>(blob.size()), dst.data(), kCapacity, 1, 1);
}

// A raw image loads as the blob packed from it with the default key: the same
// buffer, byte for byte, and the same values kept (state files of one load
// the other's game), without the compression.
TEST(CLoader, ARawImageLoadsAsTheBlobPackedFromIt)
{
    struct Case
    {
        const char* what;
        size_t size;
        int32_t region;
        const char* name; // null: the console header's
        // Written at 0x150 of the image; at most 48 bytes, so it ends by 0x180, where the blanked
        // names end.
        std::string header = "";
        // The name given to the packer when `name` is null: what the raw loader has to derive from
        // the header, with outer spaces dropped, inner runs reduced to one space and the length
        // cut to 47. An empty, non-null `name` is instead used as it stands.
        std::string packedName = "";
    };
    const Case cases[] = {
        {"even length", 8192, 0, "EVEN"},
        {"odd length: the last byte still lands in place", 10001, 2, "ODD"},
        {"the whole buffer", kCapacity, 1, ""},
        {"the header's name", 4096, 0, nullptr, "  HEADER   NAME ", "HEADER NAME"},
        {"the header's name, cut", 4096, 0, nullptr, std::string(48, 'H'), std::string(47, 'H')},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> rom = makeRom(c.size, uint32_t(c.size));
        // Blanks 0x120 to 0x17F, two names of 48 bytes. The header is written over the second one,
        // and without the blanks the image's filler text would run on after it as part of the
        // name.
        std::memset(rom.data() + 0x120, ' ', 96); // both names of the console's header
        std::memcpy(rom.data() + 0x150, c.header.data(), c.header.size());
        CartridgePackOptions options;
        options.region = c.region;
        options.gameName = c.name ? c.name : c.packedName;
        // New loaders for each case, so no region, key or name from an earlier case can make the
        // two agree.
        CLoader packedLoader, rawLoader;
        std::vector<uint8_t> packed, raw(kCapacity, 0xCC);
        ASSERT_EQ(load(packedLoader, pack(rom, options), packed), c.size) << c.what;
        ASSERT_EQ(loadRawGame(&rawLoader, rom.data(), uint32_t(rom.size()), raw.data(), kCapacity, c.region, c.name), c.size)
            << c.what << ": " << rawLoader.GetLastError();
        // Compares the full 64 KiB, so the bytes after the image must match as well as the image.
        EXPECT_EQ(raw, packed) << c.what;
        EXPECT_EQ(rawLoader.GetRegion(), packedLoader.GetRegion()) << c.what;
        EXPECT_EQ(rawLoader.GetKeyWord(), packedLoader.GetKeyWord()) << c.what;
        EXPECT_EQ(rawLoader.GetGameIdentity(), packedLoader.GetGameIdentity()) << c.what;
        EXPECT_EQ(rawLoader.GetRomLength(), packedLoader.GetRomLength()) << c.what;
        EXPECT_EQ(rawLoader.GetGameName(), packedLoader.GetGameName()) << c.what;
        EXPECT_TRUE(rawLoader.GetLastError().empty()) << c.what;
    }
}

TEST(CLoader, ARawImageThatCannotLoadIsRefusedWithItsReason)
{
    // One byte more than the buffer holds, so the oversized case still points at memory that
    // exists.
    const std::vector<uint8_t> rom = makeRom(kCapacity + 1, 3);
    // Must outlive the table, which keeps only its c_str() pointer. 48 characters is one more than
    // the longest name accepted.
    const std::string longName(48, 'N');
    struct Case
    {
        uint32_t size;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {0, "", "empty"},
        {kCapacity + 1, "", "larger than the cartridge buffer"},
        {1024, longName.c_str(), "longer than 47 bytes"},
    };
    for (const Case& c : cases)
    {
        CLoader loader;
        loader.SetQuiet(true);
        std::vector<uint8_t> dst(kCapacity, 0xCC);
        EXPECT_EQ(loadRawGame(&loader, rom.data(), c.size, dst.data(), kCapacity, 0, c.name), 0u) << c.reason;
        EXPECT_NE(loader.GetLastError().find(c.reason), std::string::npos) << loader.GetLastError();
        // The call passed region 0, so 3 shows that a refused load does not keep the region it was
        // given.
        EXPECT_EQ(loader.GetRegion(), 3) << c.reason;
        EXPECT_EQ(dst, std::vector<uint8_t>(kCapacity, 0)) << "the buffer is cleared: " << c.reason;
    }
}

TEST(CLoader, PackThenLoadGivesTheImageInHostWordOrder)
{
    const auto rom = makeRom(10001, 1); // odd length: the last byte still lands in place
    CartridgePackOptions options;
    options.gameName = "ROUND TRIP";
    options.region = 2;
    options.keyWord = 0xDEADBEEF;
    options.extra = 5;
    CLoader loader;
    std::vector<uint8_t> dst;
    ASSERT_EQ(load(loader, pack(rom, options), dst), rom.size());
    // The bytes of each 16-bit word are swapped: rom[0] lands in dst[1] and rom[1] in dst[0]. The
    // last byte, rom[10000], lands in dst[10001], one past the image's own length.
    for (size_t i = 0; i < rom.size(); ++i)
        ASSERT_EQ(dst[i ^ 1], rom[i]) << "byte " << i;
    // dst[10002], the first byte after the word that holds the last image byte.
    EXPECT_EQ(dst[rom.size() + 1], 0); // the rest of the buffer is cleared
    EXPECT_EQ(loader.GetRegion(), 2);
    EXPECT_EQ(loader.GetKeyWord(), 0xDEADBEEFu);
    EXPECT_EQ(loader.GetGameName(), "ROUND TRIP");
    EXPECT_TRUE(loader.GetLastError().empty());
}

TEST(CLoader, HostOrderMarkSkipsTheSwap)
{
    // 256 bytes are all text, beginning "SARNIX". Neighbouring letters differ, so a swap would
    // give "ASNRXI" and fail the comparison.
    const auto rom = makeRom(256, 2);
    auto blob = pack(rom);
    blob[blob::kByteOrderOffset] = 1;
    blob::writeLe32(blob.data() + blob::kImageCrcOffset, 0); // not recorded
    CLoader loader;
    std::vector<uint8_t> dst;
    ASSERT_EQ(load(loader, blob, dst), 256u);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), dst.begin()));
}

TEST(CLoader, RegionIsThreeUntilAGameLoads)
{
    CLoader loader;
    EXPECT_EQ(loader.GetRegion(), 3);
}

// One way to damage a good blob. The name becomes part of the test's name, so it must be unique
// and hold only letters and digits. `spoil` is a plain function pointer, which only a lambda
// without captures converts to.
struct BadBlob
{
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
};

class CLoaderRefuses : public testing::TestWithParam<BadBlob>
{
};

// Each parameter damages its own newly packed blob of a 4000-byte image. The blob's region is 0,
// so reading 3 afterwards means that nothing of the refused game was kept.
TEST_P(CLoaderRefuses, WithAReasonAndAClearedBuffer)
{
    auto blob = pack(makeRom(4000, 3), {"GAME", 0, 0x12345678, 0});
    GetParam().spoil(blob);
    CLoader loader;
    std::vector<uint8_t> dst;
    EXPECT_EQ(load(loader, blob, dst), 0u);
    EXPECT_FALSE(loader.GetLastError().empty());
    EXPECT_EQ(loader.GetRegion(), 3);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0; }));
}

// Lengths are chosen to reach different checks: kCapacity + 2 is one word more than the buffer
// holds, while 3999 fits the buffer and disagrees only with the 4000 bytes packed.
INSTANTIATE_TEST_SUITE_P(
    Blobs, CLoaderRefuses,
    testing::Values(BadBlob{"HeaderOnly", [](auto& b) { b.resize(blob::kHeaderSize); }},
                    BadBlob{"ShorterThanHeader", [](auto& b) { b.resize(50); }},
                    BadBlob{"TruncatedBody", [](auto& b) { b.erase(b.end() - 7, b.end()); }},
                    BadBlob{"TrailingGarbage", [](auto& b) { b.insert(b.end(), 40, 0x5A); }},
                    BadBlob{"WrongKey", [](auto& b) { b[blob::kKeyWordOffset] ^= 0x01; }},
                    BadBlob{"ExpandedLengthTooBig", [](auto& b)
                            { blob::writeLe32(b.data() + blob::kExpandedLengthOffset, kCapacity + 2); }},
                    BadBlob{"ExpandedLengthWrong",
                            [](auto& b) { blob::writeLe32(b.data() + blob::kExpandedLengthOffset, 3999); }},
                    BadBlob{"GapPastTheEnd",
                            [](auto& b) { blob::writeLe32(b.data() + blob::kExtraOffset, 0xFFFFFFF0u); }},
                    BadBlob{"CorruptBody", [](auto& b) { b[b.size() / 2] ^= 0xFF; }},
                    BadBlob{"WrongChecksum", [](auto& b) { b[blob::kImageCrcOffset] ^= 0x10; }},
                    BadBlob{"UnterminatedName",
                            [](auto& b)
                            {
                                // Encipher 48 non-zero bytes in place of the name.
                                CartridgePackOptions o;
                                // The longest name the packer takes: 47 characters and a
                                // terminator fill the 48-byte field.
                                o.gameName = std::string(47, 'N');
                                // Must be the key of the blob being spoiled, or the copied name
                                // would decipher to something else.
                                o.keyWord = 0x12345678;
                                std::vector<uint8_t> other;
                                std::string e;
                                // The one-byte image is only there because the packer refuses an
                                // empty one; nothing but the name field is copied from this blob.
                                const uint8_t one = 1;
                                PackCartridge(&one, 1, o, other, e);
                                std::copy_n(other.begin() + blob::kNameOffset, blob::kNameSize,
                                            b.begin() + blob::kNameOffset);
                                b[blob::kNameOffset + 47] ^= 0x20; // the terminator becomes a space
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CLoader, OversizedBlobIsRefused)
{
    std::vector<uint8_t> big(blob::kMaxBlobLength + 1, 0);
    // 8 MiB, far more than kCapacity. The blob is all zeros and could be refused on other grounds,
    // so the test also looks for "longer" in the reason.
    std::vector<uint8_t> dst(8 * 1024 * 1024);
    CLoader loader;
    EXPECT_EQ(loadGame(&loader, big.data(), static_cast<uint32_t>(big.size()), dst.data(),
                       static_cast<uint32_t>(dst.size()), 1, 1),
              0u);
    EXPECT_NE(loader.GetLastError().find("longer"), std::string::npos);
}

// EXPECT_DEATH runs the call in a child process and matches its error output, which must name both
// the function and the source file.
TEST(CLoaderDeathTest, NullPointersAreProgrammingErrors)
{
    uint8_t dst[16];
    CLoader loader;
    EXPECT_DEATH(loadGame(&loader, nullptr, 10, dst, 16, 1, 1), "loadGame.*utils/CLoader");
}

// Randomised blobs: spoiled copies of good blobs and plain noise must never
// crash or read out of bounds (run this under the sanitizers too); a blob the
// loader accepts must expand to exactly its declared length.
TEST(CLoaderFuzz, RandomBlobsFailCleanly)
{
    // A fixed seed, so a failing blob comes back when the same build runs again.
    std::mt19937 rng(20261216);
    const auto good = pack(makeRom(3000, 9), {"FUZZ", 1, 0xCAFEF00D, 3});
    // One loader takes all 1500 blobs, so a refusal right after an accepted blob must still set a
    // reason.
    CLoader loader;
    std::vector<uint8_t> dst;
    int accepted = 0;
    for (int i = 0; i < 1500; ++i)
    {
        std::vector<uint8_t> blob;
        switch (rng() % 4)
        {
        case 0: // noise of any length
            blob.resize(rng() % 400 + 1);
            for (auto& b : blob)
                b = static_cast<uint8_t>(rng());
            break;
        case 1: // a good blob with a few bytes changed
            blob = good;
            // One to six writes. They may hit the same byte or write the value already there, so
            // the blob can stay unchanged and load.
            for (int k = rng() % 6 + 1; k > 0; --k)
                blob[rng() % blob.size()] = static_cast<uint8_t>(rng());
            break;
        case 2: // truncated or extended at a random point
            blob = good;
            // From 1 byte up to 64 more than the good blob; any bytes added all have one random
            // value.
            blob.resize(rng() % (good.size() + 64) + 1, static_cast<uint8_t>(rng()));
            break;
        default: // a good header over a random body
            // The 3 bytes after the header match the extra of 3 that the good blob was packed
            // with, so the random bytes start where its body did.
            blob.assign(good.begin(), good.begin() + blob::kHeaderSize + 3);
            blob.resize(blob.size() + rng() % 3000 + 1);
            for (size_t k = blob::kHeaderSize + 3; k < blob.size(); ++k)
                blob[k] = static_cast<uint8_t>(rng());
            break;
        }
        const uint32_t n = load(loader, blob, dst);
        if (n != 0)
        {
            ++accepted;
            // Reading the header here relies on the loader refusing blobs shorter than it, since
            // the noise case can make a blob of a single byte.
            EXPECT_EQ(n, blob::readLe32(blob.data() + blob::kExpandedLengthOffset));
        }
        else
        {
            EXPECT_FALSE(loader.GetLastError().empty());
        }
    }
    // Changes to unused header bytes are harmless; most spoiled blobs are not.
    EXPECT_LT(accepted, 200);
}

TEST(CartridgeFile, ABlobIsToldApartFromARawImage)
{
    auto rom = makeRom(600, 4);
    // Entries are 4 bytes, high byte first, so vector 2 sits at offset 8 and 00 00 03 32 reads as
    // 0x332.
    rom[8] = 0x00; // a vector table: vector 2 = 0x00000332
    rom[9] = 0x00;
    rom[10] = 0x03;
    rom[11] = 0x32;
    EXPECT_FALSE(LooksLikeCartridgeBlob(rom));
    EXPECT_TRUE(LooksLikeCartridgeBlob(pack(rom)));
}

TEST(CartridgePacker, RefusesWhatCannotLoad)
{
    std::vector<uint8_t> blob;
    std::string error;
    const uint8_t byte = 0;
    // The pointer is valid and only the length is 0, so the refusal is about the empty image.
    EXPECT_FALSE(PackCartridge(&byte, 0, {}, blob, error));
    EXPECT_FALSE(error.empty());
    std::vector<uint8_t> big(kCartridgeCapacity + 2);
    EXPECT_FALSE(PackCartridge(big.data(), static_cast<uint32_t>(big.size()), {}, blob, error));
    CartridgePackOptions longName;
    longName.gameName = std::string(48, 'L');
    EXPECT_FALSE(PackCartridge(&byte, 1, longName, blob, error));
}

} // namespace
