/*
 * Encodes small pictures to PNG and JPEG, loads the bytes into textures and compares size, format,
 * mips and stored bytes with what went in. Where a load has to change the target, the target
 * starts with another size or format, so leftover state cannot pass for a result. Bytes that are
 * no picture must still end in a successful load, with the placeholder as content.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageDecoder.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

class ImageLoadingTest : public TextureTest
{
};

TEST_F(ImageLoadingTest, UndecodableBytesGiveThePlaceholderAndSucceed)
{
    // sizeof(gif) counts the closing zero byte, so 7 bytes are passed. The JPEG case starts with
    // 0xFF but lacks the 0xD8 that must follow it.
    const uint8_t gif[] = "GIF89a";
    const uint8_t badJpeg[] = { 0xFF, 0x00, 0x12 };
    struct Case
    {
        const uint8_t* bytes;
        size_t count;
    } const cases[] = { { nullptr, 0 }, { gif, 0 }, { gif, sizeof(gif) }, { badJpeg, sizeof(badJpeg) } };
    ConsoleCapture quiet;
    for (const Case& c : cases)
    {
        // Starts as 16x16 with mips in format 4, so the 8x8 size, format 3 and single level
        // checked below can come only from the load.
        Texture2D* t = Make(16, 16, 4, true);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(LoadMemoryImageIntoTexture(*t, c.bytes, c.count, 0, false));
        EXPECT_EQ(t->GetDataWidth(), 8);
        EXPECT_EQ(t->GetDataHeight(), 8);
        EXPECT_EQ(t->GetTextureFormat(), 3);
        EXPECT_EQ(t->GetMipmapCount(), 1); // the placeholder has no mips
        EXPECT_EQ(std::memcmp(t->GetImageData()->GetData(), kPlaceholderImagePixels, 192), 0);
    }
    // Bottom stored row: the question mark's dot.
    const uint8_t dot[6] = { 255, 0, 0, 255, 0, 0 };
    // Offset 9 is pixel 3 of stored row 0 (3 * 3 bytes), so the dot covers pixels 3 and 4 of the
    // bottom row.
    EXPECT_EQ(std::memcmp(kPlaceholderImagePixels + 9, dot, 6), 0);
}

TEST_F(ImageLoadingTest, PngLoadsTopRowLastAndKeepsMatchingStorage)
{
    ImageBuffer picture(5, 3, 4);
    for (int i = 0; i < 60; ++i)
        picture.GetData()[i] = uint8_t(i * 4);
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(ConvertImageToPNG(picture, png));

    Texture2D* t = Make(5, 3, 5, false);
    ASSERT_NE(t, nullptr);
    // Taken before the load, because matching size and format must reuse this buffer.
    const uint8_t* storage = t->GetImageData()->GetData();
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*t, png.data(), png.size(), 0, false));
    EXPECT_EQ(t->GetImageData()->GetData(), storage); // same size and format: kept
    EXPECT_EQ(t->GetTextureFormat(), 5);
    // RGBA (r, g, b, a) became ARGB in the same stored row.
    const uint8_t* p = t->GetImageData()->GetData();
    for (int i = 0; i < 15; ++i)
    {
        const uint8_t* s = picture.GetData() + 4 * i;
        // Pixel 1 holds 16, 20, 24, 28 in the picture and must be stored as 28, 16, 20, 24.
        const uint8_t expected[4] = { s[3], s[0], s[1], s[2] };
        ASSERT_EQ(std::memcmp(p + 4 * i, expected, 4), 0) << i;
    }

    // A different size re-initialises, keeping the mip setting; unreadable when asked.
    Texture2D* mipped = Make(32, 32, 5, true);
    ASSERT_TRUE(LoadImageIntoTextureAndApply(*mipped, png.data(), png.size(), 0, true));
    EXPECT_EQ(mipped->GetDataWidth(), 5);
    EXPECT_GT(mipped->GetMipmapCount(), 1);
    EXPECT_FALSE(mipped->IsReadable());
}

TEST_F(ImageLoadingTest, JpegLoadsAsRGB)
{
    ImageBuffer picture(16, 8, 3);
    // One flat value keeps the JPEG loss small, so a tolerance of 2 is enough at quality 95.
    std::memset(picture.GetData(), 200, 16 * 8 * 3);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertImageToJPG(picture, jpeg, 95));
    Texture2D* t = Make(4, 4, 4);
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*t, jpeg.data(), jpeg.size(), 0, false));
    EXPECT_EQ(t->GetTextureFormat(), 3);
    EXPECT_EQ(t->GetDataWidth(), 16);
    EXPECT_NEAR(t->GetImageData()->GetData()[0], 200, 2);
}

// A picture with alpha goes out as RGBA and comes back the same; formats
// without a per-pixel form and textures without pixels are refused.
TEST_F(ImageLoadingTest, EncodedTextureComesBackThroughTheLoader)
{
    Texture2D* source = Make(6, 4, 5, false);
    ASSERT_NE(source, nullptr);
    uint8_t* pixels = source->GetImageData()->GetData();
    // These are 96 bytes and 11 is odd, so the wrapped values all differ: byte 24 gets 264 - 256 =
    // 8. A swapped channel or row shows up in the comparison.
    for (int i = 0; i < 6 * 4 * 4; ++i)
        pixels[i] = uint8_t(i * 11);
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(source->EncodeToPNG(png));

    Texture2D* back = Make(2, 2, 3, false);
    bool decoded = false;
    ASSERT_TRUE(LoadImageIntoTextureAndApply(*back, png.data(), png.size(), 0, false, &decoded));
    EXPECT_TRUE(decoded);
    ASSERT_EQ(back->GetTextureFormat(), 5);
    EXPECT_EQ(std::memcmp(back->GetImageData()->GetData(), pixels, 6 * 4 * 4), 0);

    ConsoleCapture capture;
    Texture2D* empty = NewTexture2D();
    made.push_back(empty);
    dynamic_array<uint8_t> none;
    EXPECT_FALSE(empty->EncodeToPNG(none));
    EXPECT_EQ(capture.Count("Unable to retrieve image reference"), 1u);
    Texture2D* block = Make(8, 8, 12, false);
    EXPECT_FALSE(block->EncodeToPNG(none));
    EXPECT_EQ(capture.Count("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."), 1u);
    EXPECT_TRUE(none.empty());

    // Bytes that are no picture: the placeholder, reported as not decoded.
    const uint8_t gif[] = "GIF89a";
    // decoded is still true from the load above, so false here shows that the call wrote it. The
    // return value stays true because the placeholder was loaded.
    EXPECT_TRUE(LoadImageIntoTextureAndApply(*back, gif, sizeof(gif), 0, false, &decoded));
    EXPECT_FALSE(decoded);
    EXPECT_EQ(back->GetDataWidth(), 8);
}
