#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// A PVRTC level whose every block is the same: modulation word, then colour word.
std::vector<uint8_t> UniformPVRTC(int width, int height, int format, uint32_t modulation, uint32_t colour)
{
    std::vector<uint8_t> blocks(size_t(CalculateImageSize(width, height, format)));
    for (size_t at = 0; at < blocks.size(); at += 8)
    {
        std::memcpy(&blocks[at], &modulation, 4);
        std::memcpy(&blocks[at + 4], &colour, 4);
    }
    return blocks;
}

// Colour A opaque red (bit 15, red 31), colour B opaque blue (bit 31, blue 31).
constexpr uint32_t kRedBlue = 0x8000u | (31u << 10) | 0x80000000u | (31u << 16);
} // namespace

TEST(PVRTCDecoder, ModulationWeightsAndPunchThrough)
{
    struct Case
    {
        uint32_t modulation, colour;
        uint8_t r, b, a;
    } const cases[] = {
        { 0x00000000u, kRedBlue, 255, 0, 255 },          // value 0: colour A
        { 0xFFFFFFFFu, kRedBlue, 0, 255, 255 },          // value 3: colour B
        { 0x55555555u, kRedBlue, 159, 95, 255 },         // value 1: weight 3
        { 0xAAAAAAAAu, kRedBlue | 1u, 127, 127, 0 },     // mode flag, value 2: half way and transparent
        { 0x55555555u, kRedBlue | 1u, 127, 127, 255 },   // mode flag, value 1: half way, opaque
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> blocks = UniformPVRTC(8, 8, 33, c.modulation, c.colour);
        std::vector<uint8_t> out(8 * 8 * 4, 0xEE);
        ASSERT_TRUE(DecompressImage(33, 8, 8, blocks.data(), blocks.size(), 8, 8, out.data()));
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_EQ(out[i * 4 + 0], c.r) << std::hex << c.modulation << " pixel " << std::dec << i;
            EXPECT_EQ(out[i * 4 + 2], c.b) << std::hex << c.modulation;
            EXPECT_EQ(out[i * 4 + 3], c.a) << std::hex << c.modulation;
        }
    }
}

TEST(PVRTCDecoder, ColourWidening)
{
    // Translucent B (bit 31 clear) blue 8 widens to 17 (5 bits) and reads 136 at weight 8;
    // opaque A blue 8 (bits 1-4) widens the same way.
    const uint32_t colour = (8u << 16) | (7u << 28) | 0x8000u | (8u << 1);
    const std::vector<uint8_t> blocks = UniformPVRTC(8, 8, 33, 0xFFFFFFFFu, colour);
    std::vector<uint8_t> out(8 * 8 * 4);
    ASSERT_TRUE(DecompressImage(33, 8, 8, blocks.data(), blocks.size(), 8, 8, out.data()));
    EXPECT_EQ(out[2], 17 * 8 + ((17 * 8) >> 5));
    EXPECT_EQ(out[3], 14 * 16 + 14);
    const std::vector<uint8_t> a = UniformPVRTC(8, 8, 33, 0, colour);
    ASSERT_TRUE(DecompressImage(33, 8, 8, a.data(), a.size(), 8, 8, out.data()));
    EXPECT_EQ(out[2], 17 * 8 + ((17 * 8) >> 5));
}

TEST(PVRTCDecoder, TwoBitLevelsUseTwoByFourBlocks)
{
    // 16x16 at 2 bits per pixel: 2 block columns, 4 block rows, 64 bytes.
    const std::vector<uint8_t> blocks = UniformPVRTC(16, 16, 31, 0, kRedBlue);
    ASSERT_EQ(blocks.size(), 64u);
    std::vector<uint8_t> out(16 * 16 * 4, 0xEE);
    ASSERT_TRUE(DecompressImage(31, 16, 16, blocks.data(), blocks.size(), 16, 16, out.data()));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i * 4], 255);
    // Interpolating 2-bit blocks (mode flag) decode without leaving the level either.
    const std::vector<uint8_t> interpolating = UniformPVRTC(16, 16, 31, 0x00100001u, kRedBlue | 1u);
    ASSERT_TRUE(DecompressImage(31, 16, 16, interpolating.data(), interpolating.size(), 16, 16, out.data()));
    EXPECT_FALSE(DecompressImage(31, 12, 16, interpolating.data(), interpolating.size(), 12, 16, out.data())); // not a power of two
}

TEST(ASTCDecoder, VoidExtentBlocksFillTheLevel)
{
    // A 20x20 level of 6x6 blocks is 4 x 4 blocks; each a constant colour.
    const uint8_t block[16] = { 0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF };
    std::vector<uint8_t> blocks(16 * 16);
    for (int i = 0; i < 16; ++i)
        std::memcpy(&blocks[size_t(i) * 16], block, 16);
    ASSERT_EQ(CalculateImageSize(20, 20, 50), blocks.size());
    std::vector<uint8_t> out(24 * 20 * 4, 0xEE);
    ASSERT_TRUE(DecompressImage(50, 20, 20, blocks.data(), blocks.size(), 24, 20, out.data()));
    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 20; ++x)
        {
            const uint8_t* p = &out[(size_t(y) * 24 + x) * 4];
            ASSERT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 128 && p[3] == 255) << x << "," << y;
        }
        EXPECT_EQ(out[(size_t(y) * 24 + 20) * 4], 0xEE); // the destination's extra columns stay untouched
    }
    // Too few source bytes: refused.
    EXPECT_FALSE(DecompressImage(50, 20, 20, blocks.data(), blocks.size() - 1, 20, 20, out.data()));
}

TEST(Decompression, FormatsWithoutADecoderAreRefusedAndTouchNothing)
{
    std::vector<uint8_t> source(256, 0x11), out(64, 0xEE);
    for (int format : { 10, 12, 24, 26, 28, 29, 35, 36, 41, 44, 60, 61, 4 })
    {
        EXPECT_FALSE(CanDecompressTextureFormat(format)) << format;
        EXPECT_FALSE(DecompressImage(format, 4, 4, source.data(), source.size(), 4, 4, out.data())) << format;
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xEE);
    }
    ConsoleCapture capture;
    PrintDecompressionWarning(29);
    PrintDecompressionWarning(45);
    PrintDecompressionWarning(60);
    EXPECT_EQ(capture.Count("WARNING: Crunch texture format is not supported, decompressing texture\n"), 1u);
    EXPECT_EQ(capture.Count("WARNING: ETC2 texture format is not supported, decompressing texture\n"), 1u);
    EXPECT_EQ(capture.Count("WARNING: Compressed texture format (60) is not supported, decompressing texture\n"), 1u);
}
