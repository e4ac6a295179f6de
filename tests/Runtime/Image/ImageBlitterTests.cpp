/*
 * Runs the image blitter on tiny images whose result can be worked out by hand: scaling by point
 * and bilinear sampling, conversion between pixel formats, clearing, placed copies and flipping.
 * Images are built from width, height and a format number, filled through their raw bytes, and
 * compared byte by byte or as 16-bit words. Unsupported float operations are checked by the
 * message they log. The last test covers whole-byte formats in bulk against an expectation
 * computed from the format descriptions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Image/PixelFormatDesc.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Reads one 16-bit pixel. The memcpy avoids a read through a misaligned or wrongly typed pointer.
uint16_t Word(const ImageView& image, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, image.GetRow(y) + 2 * x, 2);
    return v;
}
} // namespace

TEST(ImageBlitter, PointScalingTakesCentredColumns)
{
    ImageBuffer source(4, 1, 1), target(2, 1, 1);
    const uint8_t px[4] = { 10, 20, 30, 40 };
    std::memcpy(source.GetData(), px, 4);
    BlitImage(source, target, kImageBlitPoint);
    // Each target pixel covers two source columns and sampling starts at 1.0, so columns 1 and 3
    // are taken.
    EXPECT_EQ(target.GetData()[0], 20);
    EXPECT_EQ(target.GetData()[1], 40);
}

TEST(ImageBlitter, BilinearGrowingIsCornerAligned)
{
    ImageBuffer source(2, 1, 1), target(4, 1, 1);
    source.GetData()[0] = 0;
    source.GetData()[1] = 200;
    BlitImage(source, target, kImageBlitBilinear);
    // Positions 0, 21845, 43690 and 65535: 8-bit weights 0, 85, 170 and 255 towards pixel 1.
    EXPECT_EQ(target.GetData()[0], 0);
    // The weights are divided by 256, so the results are 66, 132 and 199. The last pixel falls one
    // short of the source's 200.
    EXPECT_EQ(target.GetData()[1], 85 * 200 / 256);
    EXPECT_EQ(target.GetData()[2], 170 * 200 / 256);
    EXPECT_EQ(target.GetData()[3], 255 * 200 / 256);
}

TEST(ImageBlitter, ConversionWidensByReplicationAndNarrowsByTruncation)
{
    ImageBuffer rgb565(1, 1, 7), argb(1, 1, 5);
    const uint16_t white = 0xFFFF;
    std::memcpy(rgb565.GetData(), &white, 2);
    BlitImage(rgb565, argb, kImageBlitCopy);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(argb.GetData()[i], 255);

    const uint8_t a128[4] = { 128, 128, 128, 255 }; // A, R, G, B
    std::memcpy(argb.GetData(), a128, 4);
    BlitImage(argb, rgb565, kImageBlitCopy);
    // Narrowing drops low bits without rounding: 128 >> 3 = 16, 128 >> 2 = 32 and 255 >> 3 = 31.
    // Alpha has no place in 565 and is lost.
    EXPECT_EQ(Word(rgb565, 0, 0), (16 << 11) | (32 << 5) | 31);

    // Through the hub: 4444 (format 2) to 565 widens 4 to 5 and 6 bits by replication.
    ImageBuffer a4444(1, 1, 2);
    const uint16_t v = 0x0F81; // A 0, R 15, G 8, B 1
    std::memcpy(a4444.GetData(), &v, 2);
    BlitImage(a4444, rgb565, kImageBlitCopy);
    // That is 31, 34 and 2 for red, green and blue.
    EXPECT_EQ(Word(rgb565, 0, 0), (31 << 11) | (((8 << 2) | (8 >> 2)) << 5) | ((1 << 1) | (1 >> 3)));

    // Alpha8 to ARGB32: black with the alpha; ARGB32 to Alpha8 keeps alpha only.
    ImageBuffer alpha(1, 1, 1);
    alpha.GetData()[0] = 77;
    BlitImage(alpha, argb, kImageBlitCopy);
    EXPECT_EQ(argb.GetData()[0], 77);
    EXPECT_EQ(argb.GetData()[1] | argb.GetData()[2] | argb.GetData()[3], 0);
    // RGB24 to RGBA32 adds an opaque alpha.
    ImageBuffer rgb(1, 1, 3), rgba(1, 1, 4);
    const uint8_t c[3] = { 1, 2, 3 };
    std::memcpy(rgb.GetData(), c, 3);
    BlitImage(rgb, rgba, kImageBlitCopy);
    const uint8_t expected[4] = { 1, 2, 3, 255 };
    EXPECT_EQ(std::memcmp(rgba.GetData(), expected, 4), 0);
}

TEST(ImageBlitter, FloatConversions)
{
    struct Case
    {
        float r;
        // Bytes in A, R, G, B order. 0.5 * 255 = 127.5 rounds up to 128, values outside 0 to 1 are
        // clamped, and the channels the source lacks become 255.
        uint8_t argb[4];
    } const cases[] = { { 0.5f, { 255, 128, 255, 255 } }, { -3.f, { 255, 0, 255, 255 } }, { 7.f, { 255, 255, 255, 255 } } };
    for (const Case& c : cases)
    {
        ImageBuffer r32(1, 1, 18), argb(1, 1, 5);
        std::memcpy(r32.GetData(), &c.r, 4);
        BlitImage(r32, argb, kImageBlitCopy);
        EXPECT_EQ(std::memcmp(argb.GetData(), c.argb, 4), 0) << c.r;
    }
    // Float to float fills missing channels with 1 and matches channels by name.
    ImageBuffer rg(1, 1, 19), argbFloat(1, 1, 6);
    const float values[2] = { 0.25f, 0.75f };
    std::memcpy(rg.GetData(), values, 8);
    BlitImage(rg, argbFloat, kImageBlitCopy);
    float out[4];
    std::memcpy(out, argbFloat.GetData(), 16);
    // Alpha and blue are missing in the source and read as 1. Integer formats differ here: they
    // fill a missing colour channel with 0.
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[2], 0.75f);
    EXPECT_EQ(out[3], 1.f);

    ConsoleCapture console;
    ImageBuffer big(4, 4, 20);
    // Sizes and formats both differ, a combination bilinear float scaling refuses with one
    // message.
    BlitImage(argbFloat, big, kImageBlitBilinear);
    EXPECT_EQ(console.Count("Bilinear floating-point blitter is not supported for different pixel formats"), 1u);
}

TEST(ImageBlitter, ClearHonoursTheChannelMask)
{
    ImageBuffer image(3, 2, 7);
    // 3 x 2 pixels of two bytes make 12, so this covers the whole image.
    std::memset(image.GetData(), 0x55, 12);
    const uint8_t red[4] = { 255, 0, 0, 255 };
    // Mask bit 1 selects the colour channels and bit 2 the alpha.
    ClearImage(image, red, 2); // no alpha in 565: nothing changes
    EXPECT_EQ(Word(image, 2, 1), 0x5555);
    ClearImage(image, red, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Word(image, x, y), 0xF800);

    ImageBuffer rgba(1, 1, 4);
    const uint8_t before[4] = { 1, 2, 3, 4 };
    std::memcpy(rgba.GetData(), before, 4);
    const uint8_t colour[4] = { 9, 9, 9, 200 };
    // The colour bytes of 9 must not arrive; only the alpha of 200 does.
    ClearImage(rgba, colour, 2);
    const uint8_t after[4] = { 1, 2, 3, 200 };
    EXPECT_EQ(std::memcmp(rgba.GetData(), after, 4), 0);

    ConsoleCapture console;
    ImageBuffer floats(1, 1, 20);
    ClearImage(floats, colour, 3);
    EXPECT_EQ(console.Count("Clearing float images not supported in player"), 1u);
}

TEST(ImageBlitter, CopyWithoutScalingTouchesOnlyTheOverlap)
{
    ImageBuffer source(2, 2, 1), target(3, 3, 1);
    std::memset(source.GetData(), 7, 4);
    std::memset(target.GetData(), 1, 9);
    BlitImage(source, target, kImageBlitCopy);
    // Without scaling, the 2 x 2 source covers the upper-left corner and the remaining ones of the
    // target stay.
    const uint8_t expected[9] = { 7, 7, 1, 7, 7, 1, 1, 1, 1 };
    EXPECT_EQ(std::memcmp(target.GetData(), expected, 9), 0);

    // Placed at (2, -1): one source column, the source's second row, lands at (2, 0).
    std::memset(target.GetData(), 1, 9);
    // Byte 2 is the first pixel of the source's second row, the only one that lands inside the
    // target in the next call.
    source.GetData()[2] = 9;
    BlitImageAt(source, target, 2, -1);
    const uint8_t placed[9] = { 1, 1, 9, 1, 1, 1, 1, 1, 1 };
    EXPECT_EQ(std::memcmp(target.GetData(), placed, 9), 0);
    BlitImageAt(source, target, 5, 5); // outside: nothing
    EXPECT_EQ(std::memcmp(target.GetData(), placed, 9), 0);
}

TEST(ImageBlitter, FlipSwapsRows)
{
    ImageBuffer image(1, 3, 3);
    for (int i = 0; i < 9; ++i)
        image.GetData()[i] = uint8_t(i);
    FlipImageVertically(image);
    // With three rows the middle one stays in place, and the bytes within each row keep their
    // order.
    const uint8_t expected[9] = { 6, 7, 8, 3, 4, 5, 0, 1, 2 };
    EXPECT_EQ(std::memcmp(image.GetData(), expected, 9), 0);
}

TEST(ImageBlitter, ScalingConvertsThroughTheWorkingFormat)
{
    // 565 shrunk into RGBA32 by point sampling: the source format is the working one.
    ImageBuffer source(4, 2, 7), target(2, 1, 4);
    for (int i = 0; i < 8; ++i)
    {
        // Pixel 5 is row 1, column 1, the first one sampled. It alone is red, so taking a
        // neighbour would give blue.
        const uint16_t v = uint16_t(i == 5 ? 0xF800 : 0x001F);
        std::memcpy(source.GetData() + 2 * i, &v, 2);
    }
    BlitImage(source, target, kImageBlitPoint);
    // Row 1 (start 1.0), columns 1 and 3.
    const uint8_t expected[8] = { 255, 0, 0, 255, 0, 0, 255, 255 };
    EXPECT_EQ(std::memcmp(target.GetData(), expected, 8), 0);
}

// Formats of whole-byte channels convert by byte shuffles, several pixels at a
// time: every pair and every row length around the block size gives each
// pixel's channels moved, a missing alpha opaque and other missing channels 0.
TEST(ImageBlitter, WholeByteFormatsConvertEveryPixelOfEveryRowLength)
{
    const int formats[] = { 1, 3, 4, 5, 8, 14, 62, 63 };
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int from : formats)
        for (int to : formats)
            for (int width = 1; width <= 23; ++width)
            {
                // Two rows, so an error in the step from one row to the next shows as well. With 8
                // x 8 format pairs and 23 widths this makes 1472 conversions.
                ImageBuffer source(width, 2, from), target(width, 2, to);
                const PixelFormatDesc in = DescribePixelFormat(from), out = DescribePixelFormat(to);
                // Unsigned arithmetic wraps by definition, so the generator may overflow freely.
                // Bits 16 to 23 supply each byte.
                for (int y = 0; y < 2; ++y)
                    for (int b = 0; b < width * in.bytes; ++b)
                        source.GetRow(y)[b] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
                BlitImage(source, target, kImageBlitCopy);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < width; ++x)
                        for (int ch = 0; ch < 4; ++ch)
                        {
                            // A channel the target does not store has no byte to compare.
                            if (!out.bits[ch])
                                continue;
                            // Channels are whole bytes here, so the bit shift divided by 8 is the
                            // byte's place in the pixel: a shift of 16 means byte 2.
                            const uint8_t want = in.bits[ch] ? source.GetRow(y)[x * in.bytes + in.shift[ch] / 8]
                                                             : uint8_t(ch == kPixelChannelA ? 255 : 0);
                            // ASSERT stops at the first wrong byte, which keeps one broken
                            // conversion from reporting thousands of lines.
                            ASSERT_EQ(target.GetRow(y)[x * out.bytes + out.shift[ch] / 8], want)
                                << from << " to " << to << ", width " << width << ", pixel " << x << ", channel " << ch;
                        }
            }
}
