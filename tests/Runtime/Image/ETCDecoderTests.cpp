/*
 * Decodes hand-made ETC2 blocks and compares pixels with values worked out from the format's
 * rules. The first two tests go through single 4 x 4 blocks in the RGB, punch-through alpha and
 * RGBA8 forms, and the last decodes a whole image whose size is no multiple of four. Buffers are
 * filled with marker values beforehand, so a pixel the decoder misses keeps its marker and fails
 * the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ETCDecoder.h"

namespace
{
struct Rgba
{
    uint8_t r, g, b, a;
};

// Decodes one block into 4 x 4 pixels with 16 bytes per row. The alpha of 4 set beforehand is a
// value none of the tests expects.
std::vector<Rgba> DecodeRGB(const uint8_t block[8], void (*decode)(const uint8_t*, uint8_t*, int, int, int))
{
    std::vector<Rgba> pixels(16, Rgba{ 1, 2, 3, 4 });
    decode(block, reinterpret_cast<uint8_t*>(pixels.data()), 16, 4, 4);
    return pixels;
}
} // namespace

TEST(ETCDecoder, IndividualAndDifferentialBlocks)
{
    // Individual: bases (8,4,2) and (1,1,1), tables 0 and 7, left half index 0, right half index 3.
    const uint8_t individual[8] = { 0x81, 0x41, 0x21, 0x1C, 0xFF, 0x00, 0xFF, 0x00 };
    std::vector<Rgba> p = DecodeRGB(individual, DecodeETC2RGBBlock);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const Rgba& c = p[y * 4 + x];
            // Four-bit bases widen by repeating: 8 becomes 136, and index 0 of table 0 adds 2,
            // giving 138. On the right, base 17 minus 183 is clamped to 0.
            if (x < 2)
                EXPECT_TRUE(c.r == 138 && c.g == 70 && c.b == 36 && c.a == 255) << x << "," << y;
            else
                EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 255) << x << "," << y;
        }
    // Differential with flip: bases (31,0,16) and (30,3,16), tables 1 and 2, every index 1 (+large).
    const uint8_t differential[8] = { 0xFF, 0x03, 0x80, 0x2B, 0x00, 0x00, 0xFF, 0xFF };
    p = DecodeRGB(differential, DecodeETC2RGBBlock);
    // Five-bit 16 widens to 132, and table 1 adds 17 to make 149. Red is already 255 and stays
    // there.
    EXPECT_TRUE(p[0].r == 255 && p[0].g == 17 && p[0].b == 149);
    // The lower half uses the second base: 3 widens to 24, and 24 + 29 = 53.
    EXPECT_TRUE(p[15].r == 255 && p[15].g == 53 && p[15].b == 161);
}

TEST(ETCDecoder, PunchThroughIndexTwoIsTransparentAndEACMultiplierZeroKeepsTheBase)
{
    const uint8_t punch[8] = { 0x50, 0x50, 0x50, 0x00, 0xFF, 0xFF, 0x00, 0x00 };
    for (const Rgba& c : DecodeRGB(punch, DecodeETC2RGBA1Block))
        EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0);
    // With the opaque flag set the same indices are ordinary (-small) colours.
    const uint8_t opaque[8] = { 0x50, 0x50, 0x50, 0x02, 0xFF, 0xFF, 0x00, 0x00 };
    for (const Rgba& c : DecodeRGB(opaque, DecodeETC2RGBA1Block))
        EXPECT_TRUE(c.r == 82 - 2 && c.a == 255);

    // The alpha half of the block comes first. Its base is 0x80 and its multiplier 0, so the index
    // bytes after it have no effect and alpha is 0x80 throughout.
    uint8_t rgba8[16] = { 0x80, 0x05, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC };
    std::memcpy(rgba8 + 8, opaque, 8);
    std::vector<uint8_t> out(16 * 4);
    DecodeETC2RGBA8Image(out.data(), rgba8, 4, 4, 4, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i * 4 + 3], 0x80);
    EXPECT_EQ(out[0], 80);
}

TEST(ETCDecoder, EdgeBlocksWriteOnlyInsideTheOutput)
{
    // A 5x5 image is 2x2 blocks; the second block column and row each write one pixel line.
    std::vector<uint8_t> blocks(4 * 8);
    for (int b = 0; b < 4; ++b)
    {
        // Only the left half's red base differs: block b gives (b + 1) * 17 + 2, so 19, 36, 53 and
        // 70 tell the blocks apart.
        const uint8_t block[8] = { uint8_t(0x10 * (b + 1)), 0, 0, 0, 0, 0, 0, 0 };
        std::memcpy(blocks.data() + b * 8, block, 8);
    }
    std::vector<uint8_t> out(5 * 5 * 4, 0xEE);
    DecodeETC2RGBImage(out.data(), blocks.data(), 5, 5, 5, 5);
    auto red = [&](int x, int y) { return out[(y * 5 + x) * 4]; };
    EXPECT_EQ(red(0, 0), 0x11 * 1 + 2);
    EXPECT_EQ(red(4, 0), 0x11 * 2 + 2);
    EXPECT_EQ(red(0, 4), 0x11 * 3 + 2);
    EXPECT_EQ(red(4, 4), 0x11 * 4 + 2);
    // The decoded bytes are small sums or 255, never 0xEE, so finding 0xEE means a byte was not
    // written.
    for (uint8_t byte : out)
        EXPECT_NE(byte, 0xEE);
}
