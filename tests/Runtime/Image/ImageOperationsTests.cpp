/*
 * Pins exact results for image sizes, views, blits, mip levels, pixel access and texture decode
 * values, using small buffers whose expected bytes can be worked out by hand. Formats are given as
 * plain numbers, and the layout behind each number decides the expected offsets and tolerances.
 * Refused calls are checked by their return value where there is one, and by the text caught in a
 * ConsoleCapture, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageOperations.h"
#include "tests/support/ConsoleCapture.h"

TEST(ImageSizes, ImageAndMipChainSizesByFormat)
{
    struct Case
    {
        int width, height, format;
        // Block formats round each side up to whole blocks: 7x7 in format 10 is 2x2 blocks of 8
        // bytes, 32 in all, and 1x1 still costs a full block. Format 30 needs 32 bytes even at
        // 1x1, but 64 at 16x16. Plain formats multiply out, 5 * 3 * 2 = 30 for format 21, and a
        // zero side gives 0.
        uint64_t bytes;
    } const cases[] = {
        { 1, 1, 10, 8 }, { 1, 1, 12, 16 }, { 1, 1, 30, 32 }, { 1, 1, 31, 32 }, { 1, 1, 32, 32 }, { 1, 1, 33, 32 },
        { 1, 1, 34, 8 }, { 1, 1, 48, 16 }, { 1, 1, 53, 16 }, { 1, 1, 47, 16 }, { 20, 20, 50, 256 }, { 16, 16, 30, 64 },
        { 320, 240, 3, 230400 }, { 5, 3, 21, 30 }, { 6, 6, 34, 32 }, { 6, 5, 47, 64 }, { 7, 7, 10, 32 }, { 0, 5, 4, 0 }, { 3, 3, 23, 108 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes) << c.width << "x" << c.height << " format " << c.format;

    // The largest of the three sides sets the count, halving with truncation until it reaches 1:
    // 5, 2, 1 is three levels, and a depth of 64 gives seven even though the other sides are 2.
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount3D(256, 2, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(5, 3, 1), 3);
    EXPECT_EQ(CalculateMipMapCount3D(2, 2, 64), 7);
    // 4x4 + 2x2 + 1x1 RGBA32.
    EXPECT_EQ(CalculateMipChainSize(4, 4, 4, 3), 84u);
    EXPECT_EQ(CalculateFullMipChainSize(4, 4, 4), 84u);
    EXPECT_EQ(CalculateMipChainSize(4, 4, 4, 0), 0u);
    EXPECT_EQ(CalculateMipLevelSize(256, 256, 4, 2), 64u * 64u * 4u);
}

TEST(ImageView, SubImageClipsToTheImage)
{
    std::vector<uint8_t> pixels(100 * 10 * 4);
    ImageView image(100, 10, 400, 4, pixels.data());
    // The start is moved to 0 first and the width is then limited to what remains, so the result
    // keeps all 10 columns instead of losing the 5 that lay outside.
    ImageView a = image.GetSubImage(-5, 0, 10, 4);
    EXPECT_EQ(a.GetData(), pixels.data());
    EXPECT_EQ(a.GetWidth(), 10);
    // Only 100 - 95 = 5 columns and 10 - 8 = 2 rows are left from this start.
    ImageView b = image.GetSubImage(95, 8, 10, 10);
    EXPECT_EQ(b.GetWidth(), 5);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.GetData(), pixels.data() + 95 * 4 + 8 * 400);
    // A start beyond the right edge gives an empty view.
    EXPECT_EQ(image.GetSubImage(200, 0, 5, 5).GetWidth(), 0);
    // Formats that cannot be addressed per pixel carry no data.
    EXPECT_EQ(ImageView(4, 4, 0, 10, pixels.data()).GetData(), nullptr);
}

TEST(ImageView, ConversionsRoundTripThroughEveryPerPixelFormat)
{
    const int formats[] = { 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 23, 62, 63 };
    ImageBuffer source(4, 2, 4);
    // Values run from 3 to 251 in steps of 8, so no byte wraps and neighbouring channels differ.
    for (int i = 0; i < 32; ++i)
        source.GetData()[i] = uint8_t(i * 8 + 3);
    for (int format : formats)
    {
        ImageBuffer middle(4, 2, format), back(4, 2, 4);
        middle.BlitFrom(source, kImageBlitCopy);
        back.BlitFrom(middle, kImageBlitCopy);
        // The narrowest channel decides the tolerance: 4 bits allow 256 >> 4 = 16, 5 bits allow 8,
        // and 8 bits must match exactly.
        const int bits = (format == 2 || format == 13) ? 4 : (format == 7 ? 5 : 8);
        const int tolerance = bits == 8 ? 0 : (256 >> bits);
        for (int i = 0; i < 32; ++i)
        {
            const int channel = i % 4;
            const bool hasChannel = (channel == 3) ? HasAlphaTextureFormat(format) || format == 6 : true;
            // Formats 15, 18 and 63 are converted but not compared; 16, 19 and 62 are compared in
            // their first two channels only.
            if (!hasChannel || format == 15 || format == 18 || format == 63 || ((format == 16 || format == 19 || format == 62) && channel >= 2))
                continue;
            EXPECT_NEAR(back.GetData()[i], source.GetData()[i], tolerance + (format == 15 || format == 16 || format == 17 ? 1 : 0))
                << "format " << format << " byte " << i;
        }
    }
}

TEST(ImageView, ScalingAndEdgeReplication)
{
    ImageBuffer source(2, 1, 4);
    const uint8_t px[8] = { 0, 0, 0, 255, 200, 100, 50, 255 };
    std::memcpy(source.GetData(), px, 8);
    ImageBuffer wide(4, 1, 4);
    // Doubling the width by point sampling repeats each source pixel, so pixel 1 (byte 4) is still
    // 0 and pixel 2 (byte 8) is already 200.
    wide.BlitFrom(source, kImageBlitPoint);
    EXPECT_EQ(wide.GetData()[4], 0);
    EXPECT_EQ(wide.GetData()[8], 200);
    // Blending puts pixel 1 between the two sources, so its red lies strictly between 0 and 200.
    wide.BlitFrom(source, kImageBlitBilinear);
    EXPECT_GT(wide.GetData()[4], 0);
    EXPECT_LT(wide.GetData()[4], 200);

    // Four RGB pixels make a 12-byte row, so rows start at bytes 0, 12 and 24. Only the 2x2 corner
    // counts as used; the rest must be filled from it.
    ImageBuffer padded(4, 3, 3);
    std::memset(padded.GetData(), 0, 36);
    padded.GetData()[0] = 10;
    padded.GetData()[3] = 20; // pixel (1, 0)
    padded.GetData()[12] = 30; // pixel (0, 1)
    PadImageByEdgeReplication(padded, 2, 2);
    EXPECT_EQ(padded.GetData()[6], 20);  // (2, 0) repeats (1, 0)
    EXPECT_EQ(padded.GetData()[9], 20);  // (3, 0)
    EXPECT_EQ(padded.GetData()[24], 30); // row 2 copies row 1
    EXPECT_EQ(padded.GetData()[33], 0);  // corner: last used pixel of row 1
}

TEST(ImageView, CreateMipMapBuildsEachLevel)
{
    // The levels lie one after another: 4x1 at byte 0, 2x1 at byte 16 and 1x1 at byte 24, with
    // four bytes per pixel.
    std::vector<uint8_t> pixels(4 * 4 + 2 * 4 + 4, 0);
    const uint8_t level0[16] = { 0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 255, 255, 255, 255 };
    std::memcpy(pixels.data(), level0, 16);
    CreateMipMap(pixels.data(), 4, 1, 1, 4);
    EXPECT_EQ(pixels[16], 50);  // average of the first two pixels
    EXPECT_EQ(pixels[20], 227); // of the last two, truncated by the bilinear blitter
    EXPECT_GT(pixels[24], 100);

    // A volume of depth 3 averages slices 0 and 1 into the next level's slice.
    std::vector<uint8_t> volume(1 * 1 * 3 + 1, 0);
    volume[0] = 10;
    volume[1] = 30;
    // A large value in the leftover slice exposes its use: averaging all three would give 96
    // instead of 20.
    volume[2] = 250;
    CreateMipMap(volume.data(), 1, 1, 3, 63);
    EXPECT_EQ(volume[3], 20);

    ConsoleCapture capture;
    CreateMipMap(pixels.data(), 0, 4, 1, 4);
    EXPECT_EQ(capture.Count("Invalid width (0) or height (4) used for creating mipmaps."), 1u);
}

TEST(ImagePixels, WrapModesAndRectangleChecks)
{
    ImageBuffer image(320, 2, 3);
    std::memset(image.GetData(), 0, 320 * 2 * 3);
    // Red of pixel (319, 0), the last in its row. Asking for x = -1 reaches it when repeating, but
    // lands on pixel 0 when clamping.
    image.GetData()[319 * 3] = 255;
    EXPECT_EQ(GetImagePixel(image, kImageWrapRepeat, -1, 0).r, 1.f);
    EXPECT_EQ(GetImagePixel(image, kImageWrapClamp, -1, 0).r, 0.f);
    // Texel (0, 0) at (0, 0), no half-texel offset: halfway to the next texel averages the two.
    image.GetData()[3] = 100;
    EXPECT_EQ(GetImagePixelBilinear(image, kImageWrapClamp, 0.f, 0.f).r, 0.f);
    // 0.5 / 320 is half a texel, so red is the mean of 0 and 100.
    EXPECT_NEAR(GetImagePixelBilinear(image, kImageWrapClamp, 0.5f / 320.f, 0.f).r, 50.f / 255.f, 1e-6f);
    image.GetData()[3] = 0;

    ConsoleCapture capture;
    std::vector<ColorRGBAf> colors(4);
    EXPECT_FALSE(GetImagePixels(image, 318, 0, 4, 1, colors.data()));
    EXPECT_EQ(capture.Count("Texture rectangle is out of bounds (318 + 4 > 320)"), 1u);
    EXPECT_FALSE(GetImagePixels(image, -1, 0, 1, 1, colors.data()));
    EXPECT_EQ(capture.Count("Texture rectangle is out of bounds (-1 < 0)"), 1u);
    // Every check runs and the last that applies is reported: y after x.
    EXPECT_FALSE(GetImagePixels(image, -2, -3, 1, 1, colors.data()));
    EXPECT_EQ(capture.Count("Texture rectangle is out of bounds (-3 < 0)"), 1u);
    EXPECT_EQ(capture.Count("Texture rectangle is out of bounds (-2 < 0)"), 0u);
    EXPECT_FALSE(SetImagePixels(image, 0, 0, 2, 2, 3, colors.data()));
    EXPECT_EQ(capture.Count("Array size must be at least width*height"), 1u);
    // There is no data behind this view, so the format has to be refused before a pixel is read.
    ImageView compressed(8, 8, 0, 34, nullptr);
    EXPECT_FALSE(GetImagePixels(compressed, 0, 0, 1, 1, colors.data()));
    EXPECT_EQ(capture.Count("Cannot access pixel data of compressed texture formats"), 1u);
    ImageView other(8, 8, 0, 9, image.GetData());
    EXPECT_FALSE(GetImagePixels(other, 0, 0, 1, 1, colors.data()));
    EXPECT_EQ(capture.Count("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"), 1u);

    const ColorRGBAf green[2] = { ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1) };
    // Two colours for a 2x1 rectangle is exactly the least the array size check accepts.
    EXPECT_TRUE(SetImagePixels(image, 10, 1, 2, 1, 2, green));
    EXPECT_TRUE(GetImagePixels(image, 10, 1, 2, 1, colors.data()));
    EXPECT_EQ(colors[1].g, 1.f);
}

TEST(ImageDecodeValues, ByUsageModeAndSampling)
{
    struct Case
    {
        int usage;
        bool srgb;
        // The true rows for usage 7 and 5 hold powers of 2.2: 2 to the 2.2 is 4.594794 and 5 to
        // the 2.2 is 34.493244. Usage 4 keeps its plain 2 although the flag is true.
        float x, y, z, w;
    } const cases[] = {
        { 0, false, 1, 1, 0, 0 }, { 1, false, 2, 1, 0, 0 }, { 7, true, 4.594794f, 1, 0, 0 }, { 2, false, 5, 1, 0, 1 },
        { 5, true, 34.493244f, 2.2f, 0, 1 }, { 4, true, 2, 1, -1, 0 }, { 9, true, 1, 1, 0, 0 },
    };
    for (const Case& c : cases)
    {
        float v[4];
        GetTextureDecodeValues(c.usage, c.srgb, v);
        EXPECT_FLOAT_EQ(v[0], c.x) << c.usage;
        EXPECT_FLOAT_EQ(v[1], c.y) << c.usage;
        EXPECT_FLOAT_EQ(v[2], c.z) << c.usage;
        EXPECT_FLOAT_EQ(v[3], c.w) << c.usage;
    }
}
