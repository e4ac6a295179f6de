/*
 * Checks the size and format limits, mip layout, stored form and upload of 3D textures, 2D array
 * textures, cube maps and cube map arrays. Where a limit depends on the graphics caps, a test sets
 * the shared caps first, because InitTexture measures the request against them. Refusals are
 * checked by the false result together with the logged text, which a ConsoleCapture made before
 * the call counts. Round trips write an object to a byte array, then read it into a fresh object
 * through a cache reader.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

class VolumeTextureTest : public TextureTest
{
protected:
    // Produces an object of the engine type T with the flags the tests share, and appends it to
    // the fixture's `made` list, so the list knows about every object created this way.
    template<class T>
    T* MakeOf()
    {
        T* t = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(t);
        return t;
    }
};

// Each row gives one request and the message it must log. The size rows sit on both sides of a
// limit: 2048 passes and 2049 fails. The last row keeps every side within 2048, yet its 2^33
// pixels exceed the 2GB total, so the sides and the product are separate checks.
TEST_F(VolumeTextureTest, VolumeSizeLimitsAndRefusals)
{
    struct Case
    {
        // `npot` is copied into the caps before the row runs. The 3x4x4 rows show its effect: 0
        // refuses the size outright, while 1 accepts it without mipmaps and refuses it with them.
        int width, height, depth, format, npot;
        bool mipmaps;
        const char* message; // null: accepted
    } const cases[] = {
        { 2048, 2048, 1, 5, 2, false, nullptr },
        { 2049, 4, 4, 5, 2, false, "Texture3D has out of range width / height / depth (2049x4x4, max allowed 2048)" },
        { 4, -4, 4, 5, 2, false, "Texture3D has out of range width / height / depth (4x-4x4, max allowed 2048)" },
        { 3, 4, 4, 5, 1, false, nullptr },
        { 3, 4, 4, 5, 0, false, "NPOT Texture3D is not supported (3x4x4)" },
        { 3, 4, 4, 5, 1, true, "NPOT Texture3D is not supported (3x4x4)" },
        { 4, 4, 4, 12, 2, false, "Texture3D does not support compressed formats (format 12)" },
        { 4, 4, 4, 38, 2, false, "Invalid texture format (38) for Texture3D" },
        { 2048, 2048, 2048, 5, 2, false, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed" },
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npot = c.npot;
        // A new texture for each row, so the zero data size checked after a refusal cannot be left
        // over from an earlier row.
        Texture3D* t = MakeOf<Texture3D>();
        ConsoleCapture capture;
        EXPECT_EQ(t->InitTexture(c.width, c.height, c.depth, c.format, c.mipmaps), c.message == nullptr) << c.width;
        if (c.message)
        {
            EXPECT_EQ(capture.Count(c.message), 1u) << c.message;
            EXPECT_EQ(t->GetDataSize(), 0u);
        }
    }
    // 0 x 0 x 0 counts one pixel, and the buffer has one spare pixel.
    Texture3D* zero = MakeOf<Texture3D>();
    EXPECT_TRUE(zero->InitTexture(0, 0, 0, 5, false));
    EXPECT_EQ(zero->GetDataSize(), 4u);
}

// An 8x4x2 volume halves each side down to 1, giving 8x4x2, 4x2x1, 2x1x1 and 1x1x1. At 4 bytes a
// pixel that is 256 + 32 + 8 + 4 = 300 bytes in 4 levels.
TEST_F(VolumeTextureTest, VolumeMipsAndSetPixelsOfALevel)
{
    Texture3D* t = MakeOf<Texture3D>();
    ASSERT_TRUE(t->InitTexture(8, 4, 2, 5, true));
    EXPECT_EQ(t->GetMipmapCount(), 4);
    EXPECT_EQ(t->GetDataSize(), 300u);
    // A fresh buffer is filled with 0xCD. The checks below rely on this to tell bytes that
    // SetPixels wrote from bytes it left alone.
    EXPECT_EQ(t->GetPixelData()[0], 0xCD);
    std::vector<ColorRGBAf> colors(8, ColorRGBAf(1, 0, 0, 1));
    ConsoleCapture capture;
    // Level 1 is 4x2x1 and so needs 8 colors; 7 is one too few. The count must include depth,
    // although the message speaks only of width and height.
    EXPECT_FALSE(t->SetPixels(7, colors.data(), 1));
    EXPECT_EQ(capture.Count("Array size must be at least width*height"), 1u);
    EXPECT_TRUE(t->SetPixels(8, colors.data(), 1));
    // ARGB32: alpha, red, green, blue bytes; level 1 starts at 256.
    EXPECT_EQ(t->GetPixelData()[256], 255);
    EXPECT_EQ(t->GetPixelData()[257], 255);
    // The bytes on either side of level 1 must keep the fill: 255 is the last byte of level 0, and
    // 256 + 32 = 288 is the first byte of level 2.
    EXPECT_EQ(t->GetPixelData()[255], 0xCD);
    EXPECT_EQ(t->GetPixelData()[256 + 32], 0xCD);
    // Levels run from 0 to 3, so 4 is the first index past the end.
    EXPECT_FALSE(t->SetPixels(8, colors.data(), 4));
    EXPECT_EQ(capture.Count("Invalid mip level"), 1u);
}

// One capture covers the whole test. Each expected message has its own text or numbers, so a count
// of 1 still ties it to a single call.
TEST_F(VolumeTextureTest, ArrayAndCubeRefusals)
{
    GetGraphicsCaps().maxTextureArraySlices = 16;
    Texture2DArray* array = MakeOf<Texture2DArray>();
    ConsoleCapture capture;
    EXPECT_FALSE(array->InitTexture(4, 4, 0, 4, false));
    EXPECT_FALSE(array->InitTexture(4, 4, 17, 4, false));
    EXPECT_EQ(capture.Count("Texture2DArray has out of range depth (got 0 max supported 16)"), 1u);
    EXPECT_EQ(capture.Count("Texture2DArray has out of range depth (got 17 max supported 16)"), 1u);
    ASSERT_TRUE(array->InitTexture(4, 4, 3, 12, true));
    // The levels are 4x4, 2x2 and 1x1. In this compressed format each takes 16 bytes, even those
    // smaller than 4x4, which makes 48 bytes a slice.
    EXPECT_EQ(array->GetDataSizePerSlice(), 16u * 3);
    // Array textures start out filled with 0xFF, unlike the 0xCD of a 3D texture.
    EXPECT_EQ(array->GetPixelData()[0], 0xFF);
    array->RebuildMipMap();
    EXPECT_EQ(capture.Count("Rebuilding mipmaps of compressed 2DArray textures is not supported"), 1u);

    Cubemap* cube = MakeOf<Cubemap>();
    EXPECT_FALSE(cube->InitTexture(64, 32, 4, 0, 6, -1, nullptr));
    EXPECT_EQ(capture.Count("Cubemap faces must be square"), 1u);
    GetGraphicsCaps().npot = 1;
    // With `npot` at 1, a 48x48 cube map is refused only when it asks for mipmaps. The same object
    // then accepts the size without the flag, so a refusal does not spoil it for later use.
    EXPECT_FALSE(cube->InitTexture(48, 48, 4, Texture2D::kMipMapFlag, 6, 6, nullptr));
    EXPECT_EQ(capture.Count("NPOT Cubemaps are not supported"), 1u);
    EXPECT_TRUE(cube->InitTexture(48, 48, 4, 0, 6, -1, nullptr));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetImageData()->GetPixelBytes(), 6 * 48 * 48 * 4);
}

// The first half reads intact bytes back and compares every pixel byte. The second half alters one
// stored field and expects the read to log an error and leave no pixels or width behind.
TEST_F(VolumeTextureTest, StoredFormsRoundTripAndRefuseDamage)
{
    Texture3D* volume = MakeOf<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, 4, true));
    std::vector<ColorRGBAf> colors(32, ColorRGBAf(0, 1, 0, 1));
    // Level 0 holds 4 x 4 x 2 = 32 pixels, exactly the number of colors given. Known pixels make
    // the later byte comparison meaningful.
    ASSERT_TRUE(volume->SetPixels(32, colors.data(), 0));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*volume, bytes, 0, nullptr));
    Texture3D* copy = MakeOf<Texture3D>();
    {
        MemoryCacheReader cache(bytes);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        copy->TransferRead(reader);
        reader.GetCachedReader().Close();
    }
    ASSERT_EQ(copy->GetDataSize(), volume->GetDataSize());
    EXPECT_EQ(std::memcmp(copy->GetPixelData(), volume->GetPixelData(), size_t(volume->GetDataSize())), 0);
    EXPECT_EQ(copy->GetMipmapCount(), 3);

    // A stored data size that disagrees with the sizes leaves the copy empty.
    const int32_t wrong = 99;
    // Offset 24 is where the stored data size lies in this form. A field added before it, or a
    // change in its width, moves the target and this offset must follow. The real size is 128 + 16
    // + 4 = 148 bytes, so 99 cannot match.
    std::memcpy(bytes.data() + 4 + 20, &wrong, 4);
    Texture3D* damaged = MakeOf<Texture3D>();
    ConsoleCapture capture;
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    damaged->TransferRead(reader);
    reader.GetCachedReader().Close();
    EXPECT_EQ(capture.Count("has damaged stored data"), 1u);
    EXPECT_EQ(damaged->GetPixelData(), nullptr);
    EXPECT_EQ(damaged->GetDataWidth(), 0);
}

TEST_F(VolumeTextureTest, CubemapArraySizesRefusalsAndUpload)
{
    // The cap counts faces, not cube maps: 24 slices / 6 faces allow 4 cube maps, so 5 is the
    // first count refused.
    GetGraphicsCaps().maxTextureArraySlices = 24;
    CubemapArray* cubes = MakeOf<CubemapArray>();
    ConsoleCapture capture;
    EXPECT_FALSE(cubes->InitTexture(16, 16, 0, 5, true));
    EXPECT_FALSE(cubes->InitTexture(16, 16, 5, 5, true));
    EXPECT_EQ(capture.Count("TextureCubeArray has out of range cubemap count (got 0 max supported 4)"), 1u);
    EXPECT_EQ(capture.Count("TextureCubeArray has out of range cubemap count (got 5 max supported 4)"), 1u);
    EXPECT_FALSE(cubes->InitTexture(16, 16, 1, 28, true));
    EXPECT_EQ(capture.Count("Invalid texture format (28) for TextureCubeArray"), 1u);
    GetGraphicsCaps().hasCubeArrayTexture = false;
    EXPECT_FALSE(cubes->InitTexture(16, 16, 1, 5, true));
    EXPECT_EQ(capture.Count("TextureCubeArray is not supported on this platform/GPU"), 1u);
    EXPECT_EQ(cubes->GetPixelData(), nullptr); // refusals leave it as it was
    // The caps are shared, so the support flag must be set again before the InitTexture below can
    // succeed.
    GetGraphicsCaps().hasCubeArrayTexture = true;

    ASSERT_TRUE(cubes->InitTexture(16, 16, 2, 5, true));
    EXPECT_EQ(cubes->GetMipmapCount(), 5);
    // The levels 16, 8, 4, 2 and 1 hold 256 + 64 + 16 + 4 + 1 = 341 pixels, or 1364 bytes a face.
    // Two cube maps have 12 faces, so the total is 16368 and the last byte is at 16367.
    EXPECT_EQ(cubes->GetDataSizePerFace(), 1364u);
    EXPECT_EQ(cubes->GetDataSize(), 16368u);
    EXPECT_EQ(cubes->GetImageCount(), 12);
    EXPECT_EQ(cubes->GetCubemapCount(), 2);
    EXPECT_EQ(cubes->GetDimension(), 5 + 1);
    EXPECT_EQ(cubes->GetPixelData()[16367], 0xFF);

    // Must come before the upload, since the upload is what drops the CPU copy of a texture that
    // is not readable.
    cubes->SetIsReadable(false);
    cubes->UploadTexture();
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].size, 16368u);
    EXPECT_EQ(device.uploads[0].height, 2); // the cube map count
    EXPECT_EQ(device.cubeArrayFaceSizes[0], 1364);
    EXPECT_EQ(cubes->GetPixelData(), nullptr); // not readable: the CPU copy went

    // The stored form keeps the count and per-face size.
    CubemapArray* source = MakeOf<CubemapArray>();
    ASSERT_TRUE(source->InitTexture(8, 8, 3, 4, false));
    // One marked byte, different from its neighbours' fill, shows that the pixels travel with the
    // sizes.
    source->GetPixelDataForWriting()[5] = 42;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*source, bytes, 0, nullptr));
    CubemapArray* copy = MakeOf<CubemapArray>();
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    copy->TransferRead(reader);
    reader.GetCachedReader().Close();
    EXPECT_EQ(copy->GetCubemapCount(), 3);
    EXPECT_EQ(copy->GetDataWidth(), 8);
    EXPECT_EQ(copy->GetDataSizePerFace(), 256u);
    ASSERT_NE(copy->GetPixelData(), nullptr);
    EXPECT_EQ(copy->GetPixelData()[5], 42);
}
