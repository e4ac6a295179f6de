/*
 * Drives a 2D texture through its script and engine calls and checks what reaches a recording
 * device. The usual path is to create a texture, load bytes into its CPU copy, call Apply and then
 * inspect device.uploads, while refusals are checked through return values and captured console
 * text. Creation already uploads once, so a test that counts later uploads clears the list first.
 * Textures made without the fixture's helpers are pushed onto its made list by hand, because that
 * list is what gets destroyed after each test.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Byte i is i * 7 + seed modulo 256, so two pictures whose seeds differ by one differ in every
// byte, and a whole-buffer comparison notices any byte left over from the other frame.
std::vector<uint8_t> Picture(size_t bytes, int seed)
{
    std::vector<uint8_t> p(bytes);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(i * 7 + size_t(seed));
    return p;
}
} // namespace

class Texture2DTest : public TextureTest
{
};

TEST_F(Texture2DTest, FrontEndPictureTextureIsCreatedToTheByte)
{
    Texture2D* t = Make(320, 240, 3);
    ASSERT_NE(t, nullptr);
    SharedTextureData* data = t->GetImageData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(t->GetGPUWidth(), 320);
    EXPECT_EQ(t->GetGPUHeight(), 240);
    // 320 * 240 * 3 gives 230400 bytes of pixels; the buffer carries 3 more, one pixel's worth,
    // which the image size leaves out.
    EXPECT_EQ(data->GetImageSize(), 230400);
    EXPECT_EQ(data->GetBufferSize(), 230403u);
    EXPECT_EQ(t->GetMipmapCount(), 1);
    float tx, ty;
    t->GetTexelSize(tx, ty);
    EXPECT_FLOAT_EQ(tx, 1.0f / 320);
    EXPECT_FLOAT_EQ(ty, 1.0f / 240);
    EXPECT_FALSE(t->IsPowerOfTwoTexture());
    EXPECT_EQ(t->GetStoredColorSpace(), 1);
    // New pixels are filled with 0xCD. The next test relies on that value to show that a refused
    // load wrote nothing.
    EXPECT_EQ(data->GetData()[0], 0xCD);
    EXPECT_EQ(data->GetData()[230399], 0xCD);
    // The creation's awake uploaded the new pixels, by address and readable.
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].address, data->GetData());
    EXPECT_EQ(device.uploads[0].flags, 3u);
    EXPECT_EQ(FindTextureByID(t->GetTextureID()), t);
}

TEST_F(Texture2DTest, LoadRawTextureDataNeedsOneWholeImage)
{
    Texture2D* t = Make(320, 240, 3);
    ASSERT_NE(t, nullptr);
    // One byte longer than the image, so one buffer serves the short, exact and overlong loads.
    // Its last byte is 3, because 230400 * 7 is a multiple of 256, and so cannot be mistaken for
    // the 0xCD expected in the tail.
    const std::vector<uint8_t> picture = Picture(230401, 3);
    EXPECT_EQ(t->ScriptLoadRawTextureData(picture.data(), 230399), "LoadRawTextureData: not enough data provided (will result in overread).");
    EXPECT_EQ(t->GetImageData()->GetData()[0], 0xCD);
    for (size_t length : { size_t(230400), size_t(230401) })
    {
        EXPECT_EQ(t->ScriptLoadRawTextureData(picture.data(), length), "");
        EXPECT_EQ(std::memcmp(t->GetImageData()->GetData(), picture.data(), 230400), 0);
        EXPECT_EQ(t->GetImageData()->GetData()[230400], 0xCD); // the tail bytes are not pixels
    }
    ConsoleCapture capture;
    // Null data is reported on the console only: the returned error string stays empty, unlike for
    // a short buffer.
    EXPECT_EQ(t->ScriptLoadRawTextureData(nullptr, 0), "");
    EXPECT_EQ(capture.Count("No texture data provided to LoadRawTextureData"), 1u);
}

TEST_F(Texture2DTest, LoadingWhileAnUploadIsQueuedWritesAPrivateCopy)
{
    Texture2D* t = Make(320, 240, 3);
    ASSERT_NE(t, nullptr);
    // Leaves no queued reference behind, so the count of 2 below is the texture's own reference
    // plus the one handed over by the next Apply.
    device.Flush();
    device.holdReleases = true;
    const std::vector<uint8_t> first = Picture(230400, 1), second = Picture(230400, 2);
    ASSERT_TRUE(t->LoadRawTextureData(first.data(), first.size()));
    SharedTextureData* before = t->GetImageData();
    t->Apply(false, false);
    ASSERT_EQ(before->RefCount(), 2); // the queued upload holds one
    // The record is shared with the queue, so at a count above one the load must switch the
    // texture to a new record instead of overwriting bytes the device has yet to read.
    ASSERT_TRUE(t->LoadRawTextureData(second.data(), second.size()));
    EXPECT_NE(t->GetImageData(), before);
    EXPECT_EQ(std::memcmp(before->GetData(), first.data(), first.size()), 0); // the queued upload still reads frame one
    // The held reference is now the last one. The bytes are therefore compared before the flush,
    // after which this pointer must not be used.
    EXPECT_EQ(before->RefCount(), 1);
    device.Flush(); // the device consumed frame one: the old record goes
    // With the device caught up the next frame is written in place.
    device.holdReleases = false;
    SharedTextureData* current = t->GetImageData();
    // Releases are no longer held, so Apply's reference is given back at once, the count falls to
    // one and the same record can be reused.
    t->Apply(false, false);
    ASSERT_TRUE(t->LoadRawTextureData(first.data(), first.size()));
    EXPECT_EQ(t->GetImageData(), current);
}

TEST_F(Texture2DTest, CreationRefusals)
{
    struct Case
    {
        int width, height, format;
        const char* message;
    } const cases[] = {
        { 16385, 4, 4, "Texture has out of range width / height" },
        { 4, -1, 4, "Texture has out of range width / height" },
        { 4, 4, 28, "TextureFormat is invalid!" },
        { 4, 4, 0, "TextureFormat is invalid!" },
        { 4, 4, 38, "TextureFormat is invalid!" },
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps one refusal's message out of the next one's count.
        ConsoleCapture capture;
        EXPECT_EQ(Make(c.width, c.height, c.format), nullptr);
        EXPECT_EQ(capture.Count(c.message), 1u) << c.width << " " << c.format;
    }
    // The caps are global, but the fixture resets them before each test, so this change does not
    // leak into others.
    GetGraphicsCaps().supportsTextureFormat[17] = false;
    ConsoleCapture capture;
    EXPECT_EQ(Make(4, 4, 17), nullptr);
    EXPECT_EQ(capture.Count("TextureFormat 17 is not supported on this platform"), 1u);
    // 16384 wide fits; the byte size overflowing 32 bits is refused without a message.
    Texture2D* wide = MakeEmpty();
    EXPECT_TRUE(wide->InitTexture(16384, 2, 4, 0, 1, -1, nullptr));
    EXPECT_EQ(wide->GetImageData()->GetImageSize(), 16384 * 2 * 4);
    ConsoleCapture quiet;
    // Format 20 takes 16 bytes per pixel, so 16384 * 16384 * 16 is exactly 2^32 and no longer fits
    // 32 bits, although each side alone is in range.
    EXPECT_FALSE(wide->InitTexture(16384, 16384, 20, 0, 1, -1, nullptr));
    EXPECT_EQ(quiet.Get(), "");
}

TEST_F(Texture2DTest, ApplyMakingUnreadableDropsTheCopyAndRefusesScripts)
{
    Texture2D* t = Make(64, 64, 4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ScriptApply(false, true), "");
    EXPECT_EQ(t->GetImageData(), nullptr);
    EXPECT_FALSE(t->IsReadable());
    EXPECT_FALSE(t->CanReload());
    // Full size on purpose, so the refusal can only come from the texture being unreadable and not
    // from a short buffer.
    const std::vector<uint8_t> bytes(64 * 64 * 4);
    EXPECT_EQ(t->ScriptLoadRawTextureData(bytes.data(), bytes.size()), t->NotReadableMessage());
    EXPECT_NE(t->NotReadableMessage().find("is not readable, the texture memory can not be accessed from scripts."), std::string::npos);
    // A new master limit leaves it on the device.
    device.uploads.clear();
    device.deleted.clear();
    SetMasterTextureLimit(1, true);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_TRUE(device.deleted.empty());
}

TEST_F(Texture2DTest, WithoutNonPowerOfTwoSupportAScaledAndAnUnscaledCopyAreUploaded)
{
    // Set before creation, which picks the device size: 320 goes up to 512 and 240 to 256, the
    // next powers of two.
    GetGraphicsCaps().npot = 0;
    Texture2D* t = Make(320, 240, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetGPUWidth(), 512);
    EXPECT_EQ(t->GetGPUHeight(), 256);
    // The device normally keeps 64 bytes of each upload; the pixel checks below need the whole 512
    // x 256 image.
    device.keepBytes = 512 * 256 * 3;
    std::vector<uint8_t> picture(230400);
    // The first channel holds the column modulo 256, so one byte tells which source column a
    // device pixel came from.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            picture[(y * 320 + x) * 3] = uint8_t(x);
    device.uploads.clear();
    ASSERT_TRUE(t->LoadRawTextureData(picture.data(), picture.size()));
    t->Apply(false, false);
    ASSERT_EQ(device.uploads.size(), 2u);
    // These references point into the uploads vector and hold only while nothing more is uploaded.
    // In the scaled copy, column 256 of 512 comes from source column 256 * 320 / 512 = 160, with a
    // margin of 2 for filtering.
    const TextureRecordingDevice::Upload& scaled = device.uploads[0];
    const TextureRecordingDevice::Upload& unscaled = device.uploads[1];
    EXPECT_EQ(scaled.width, 512);
    EXPECT_EQ(scaled.height, 256);
    EXPECT_EQ(unscaled.id, t->GetUnscaledTextureID());
    EXPECT_NE(unscaled.id, t->GetTextureID());
    EXPECT_EQ(unscaled.width, 512);
    // The unscaled copy holds the picture top-left with its edges repeated.
    EXPECT_EQ(unscaled.bytes[(10 * 512 + 100) * 3], 100);
    EXPECT_EQ(unscaled.bytes[(10 * 512 + 400) * 3], 63); // 319 & 0xFF repeated to the right
    EXPECT_EQ(unscaled.bytes[(250 * 512 + 5) * 3], 5);   // the last row repeated downwards
    // The scaled copy stretches the picture over the whole texture.
    EXPECT_NEAR(scaled.bytes[(10 * 512 + 256) * 3], 160, 2);
    float tx, ty;
    t->GetTexelSize(tx, ty);
    // Texel size follows the picture's 320 columns, not the 512 of the device texture.
    EXPECT_FLOAT_EQ(tx, 1.0f / 320);
}

TEST_F(Texture2DTest, BlockFormatsOfUnalignedSizeAreConvertedAtUpload)
{
    Texture2D* t = Make(6, 6, 34);
    ASSERT_NE(t, nullptr);
    // The main image decoded to RGBA at its own size, the unscaled copy padded to whole blocks.
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[0].format, 4);
    EXPECT_EQ(device.uploads[0].width, 6);
    EXPECT_EQ(device.uploads[1].format, 34);
    EXPECT_EQ(device.uploads[1].width, 8);
    EXPECT_EQ(device.uploads[1].id, t->GetUnscaledTextureID());
    // Rebuilding mips of a compressed texture is refused; Apply still uploads.
    ConsoleCapture capture;
    // 8 x 8 needs no padding, so the Apply below makes one upload where the 6 x 6 texture made
    // two.
    Texture2D* mipped = Make(8, 8, 34, true);
    ASSERT_NE(mipped, nullptr);
    device.uploads.clear();
    mipped->RebuildMipMap();
    EXPECT_EQ(capture.Count("Rebuilding mipmaps of compressed textures is not supported"), 1u);
    mipped->Apply(true, false);
    EXPECT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(capture.Count("Rebuilding mipmaps of compressed textures is not supported"), 1u);
}

TEST_F(Texture2DTest, PixelAccessChecksAndWrapModes)
{
    Texture2D* empty = MakeEmpty();
    ConsoleCapture capture;
    // Reading without data gives white each time but logs only once for the three reads.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(empty->GetPixel(0, 0, 0), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(capture.Count("has no data"), 1u);

    Texture2D* t = Make(320, 240, 4);
    ASSERT_NE(t, nullptr);
    t->SetPixel(0, 319, 0, ColorRGBAf(1, 0, 0, 1));
    t->SetPixel(0, 0, 0, ColorRGBAf(0, 1, 0, 1));
    // Column -1 tells the modes apart: mode 0 wraps to column 319, which is red, and mode 1 clamps
    // to column 0, which is green.
    t->GetSettingsForWriting().m_WrapMode = 0;
    EXPECT_EQ(t->GetPixel(0, -1, 0).r, 1.0f);
    t->GetSettingsForWriting().m_WrapMode = 1;
    EXPECT_EQ(t->GetPixel(0, -1, 0).g, 1.0f);
    EXPECT_TRUE(t->GetPixels(0, 0, 0, 5, 0, nullptr, 0));
    t->SetPixels(0, 0, 1, 1, 1, nullptr, 1, 0);
    EXPECT_EQ(capture.Count("Invalid mip level"), 1u);
    t->SetPixel(3, 0, 0, ColorRGBAf());
    EXPECT_EQ(capture.Count("SetPixel called on an undefined image (valid values are 0 - 0"), 1u);
    // One pixel short of 320 * 240 = 76800, to pin the size check at its edge.
    std::vector<ColorRGBA32> buffer(76799);
    EXPECT_FALSE(t->GetPixels32(0, buffer.data(), buffer.size()));
    EXPECT_EQ(capture.Count("GetPixels32 failed: insufficent pixel buffer size (76799), must be at least 320 x 240"), 1u);
    buffer.resize(76800);
    EXPECT_TRUE(t->GetPixels32(0, buffer.data(), buffer.size()));
    // Row 0 comes first in the buffer, so index 319 is the red pixel set at (319, 0).
    EXPECT_EQ(buffer[319].r, 255);
}

TEST_F(Texture2DTest, ReadPixelsRefusesOutOfBoundsDestinations)
{
    Texture2D* t = Make(320, 8, 4);
    ASSERT_NE(t, nullptr);
    ConsoleCapture capture;
    // Destination column 320 is one past the last column, 319, so even the first pixel would land
    // outside.
    t->ReadPixels(0, 0, 0, 10, 1, 320, 0, false, false);
    EXPECT_EQ(capture.Count("Trying to read pixels out of bounds"), 1u);
    t->ReadPixels(0, 0, 0, -1, 1, 0, 0, false, false);
    EXPECT_EQ(capture.Count("Negative read pixels rectangle width|height"), 1u);
    Texture2D* packed = Make(8, 8, 7);
    packed->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_EQ(capture.Count("Unsupported texture format for ReadPixels"), 1u);
}

// After the device headers: the device still carries its own stand-in sheet of the same name.
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Textures/TextureSheet.h"

TEST_F(Texture2DTest, SheetTakesATextureWithItsTexelSizeAndScale)
{
    Texture2D* t = Make(320, 240, 3);
    ASSERT_NE(t, nullptr);
    ShaderPropertySheet sheet;
    const float scale[2] = { 2, 3 }, offset[2] = { 0.5f, 0.25f };
    SetSheetTextureFromTexture(sheet, 77, t, scale, offset);
    const int at = sheet.GetOrAddTextureOffset(77);
    ASSERT_GE(at, 0);
    EXPECT_EQ(sheet.TextureEntryAt(at)->textureID, int32_t(t->GetTextureID()));
    EXPECT_EQ(sheet.TextureEntryAt(at)->dimension, 2);
    // Setting null on the same name keeps the entry but clears its texture id to 0.
    SetSheetTextureFromTexture(sheet, 77, nullptr, scale, offset);
    EXPECT_EQ(sheet.TextureEntryAt(sheet.GetOrAddTextureOffset(77))->textureID, 0);
}

// The shared maker: registered with a run-time id, reset and awoken, empty
// until initialised, under the label asked for.
TEST_F(Texture2DTest, NewTexture2DIsRegisteredAndEmpty)
{
    Texture2D* t = NewTexture2D();
    ASSERT_NE(t, nullptr);
    made.push_back(t);
    // Ids made at run time are negative, and the lookup by id must lead back to the same object.
    EXPECT_LT(t->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(t->GetInstanceID()), t);
    EXPECT_EQ(t->GetMemoryLabel(), MemLabel(kMemTexture));
    EXPECT_EQ(t->GetDataWidth(), 0);
    EXPECT_EQ(t->GetTextureFormat(), kNoTextureFormat);
    // An empty texture counts as readable even though it has no image data yet; InitTexture
    // supplies the data.
    EXPECT_TRUE(t->IsReadable());
    EXPECT_EQ(t->GetImageData(), nullptr);
    ASSERT_TRUE(t->InitTexture(8, 4, kTexFormatARGB32, 0, 1, -1, nullptr));
    EXPECT_EQ(t->GetDataWidth(), 8);

    Texture2D* labelled = NewTexture2D(kAwakeCreated, kMemBaseObject);
    ASSERT_NE(labelled, nullptr);
    made.push_back(labelled);
    EXPECT_EQ(labelled->GetMemoryLabel(), MemLabel(kMemBaseObject));
}
