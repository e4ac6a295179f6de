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
    const uint8_t* storage = t->GetImageData()->GetData();
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*t, png.data(), png.size(), 0, false));
    EXPECT_EQ(t->GetImageData()->GetData(), storage); // same size and format: kept
    EXPECT_EQ(t->GetTextureFormat(), 5);
    // RGBA (r, g, b, a) became ARGB in the same stored row.
    const uint8_t* p = t->GetImageData()->GetData();
    for (int i = 0; i < 15; ++i)
    {
        const uint8_t* s = picture.GetData() + 4 * i;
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
    std::memset(picture.GetData(), 200, 16 * 8 * 3);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertImageToJPG(picture, jpeg, 95));
    Texture2D* t = Make(4, 4, 4);
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*t, jpeg.data(), jpeg.size(), 0, false));
    EXPECT_EQ(t->GetTextureFormat(), 3);
    EXPECT_EQ(t->GetDataWidth(), 16);
    EXPECT_NEAR(t->GetImageData()->GetData()[0], 200, 2);
}
