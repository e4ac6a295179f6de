/*
 * Checks the format tables, the size rounding and the upload step that turn a texture's settings
 * into what the device receives. The plain tests call free functions directly, while the fixture
 * tests read the recording device's uploads and params. Caps, anisotropy limits and the filtering
 * mode are global state, so the tests set them before the call under test and clear the recorded
 * lists just before it.
 */
#include <gtest/gtest.h>

#include "Runtime/Textures/Texture.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

TEST(TextureFormat, BytesPerPixelAndValidityTable)
{
    struct Case
    {
        int format, bytes;
        bool valid, compressed;
    } const cases[] = {
        { 0, 0, false, false }, { 1, 1, true, false }, { 3, 3, true, false }, { 4, 4, true, false }, { 5, 4, true, false },
        { 6, 16, true, false }, { 17, 8, true, false }, { 20, 16, true, false }, { 23, 12, true, false }, { 27, 0, true, true },
        { 28, 0, false, true }, { 29, 0, false, true }, { 30, 0, true, true }, { 36, 0, true, true }, { 37, 0, false, false },
        { 40, 0, false, false }, { 41, 0, true, true }, { 47, 0, true, true }, { 59, 0, true, true }, { 60, 0, true, false },
        { 62, 2, true, false }, { 63, 1, true, false }, { 64, 0, false, false }, { -1, 0, false, false },
    };
    // Validity and compression are separate answers: 28 is compressed yet invalid, and 60 is valid
    // and uncompressed with 0 bytes per pixel. The tail is one pixel for uncompressed formats and
    // nothing for compressed ones.
    for (const Case& c : cases)
    {
        EXPECT_EQ(TextureFormatBytesPerPixel(c.format), c.bytes) << c.format;
        EXPECT_EQ(IsValidTextureFormat(c.format), c.valid) << c.format;
        EXPECT_EQ(IsCompressedTextureFormat(c.format), c.compressed) << c.format;
        EXPECT_EQ(TextureFormatTailBytes(c.format), c.compressed ? 0 : c.bytes) << c.format;
    }
    EXPECT_EQ(GetTextureFormatBlockSize(10), 4);
    EXPECT_EQ(GetTextureFormatBlockSize(30), 1);
    EXPECT_EQ(GetTextureFormatBlockSize(48), 1);
    EXPECT_EQ(EffectiveTextureFormat(kNoTextureFormat), 5);
}

TEST(TextureFormat, AllowedSizesUnderEachNonPowerOfTwoLevel)
{
    struct Case
    {
        int npot;
        bool compressedNeedsPOT;
        uint32_t size;
        bool mips;
        int format;
        uint32_t allowed;
    } const cases[] = {
        { 1, false, 300, false, 3, 300 }, { 0, false, 300, false, 3, 512 }, { 1, false, 300, true, 3, 512 },
        { 2, false, 300, true, 3, 300 }, { 2, false, 30, false, 10, 32 }, { 0, false, 30, false, 10, 32 },
        { 1, true, 36, false, 10, 64 }, { 1, false, 36, false, 10, 36 }, { 2, true, 36, false, 10, 36 },
        { 2, false, 30, false, 30, 30 }, { 0, false, 0, false, 3, 0 }, { 2, false, 7, false, 48, 7 },
    };
    // Level 0 rounds up to a power of two, 300 to 512. Level 1 does so only with mips, or for
    // compressed formats when the flag is set, as 36 to 64. Level 2 keeps the size apart from
    // block alignment: 30 becomes 32 in format 10, whose blocks are 4 wide, and stays 30 in format
    // 30, whose block size is 1. Zero stays zero.
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npot = c.npot;
        caps.npotCompressedNeedsPowerOfTwo = c.compressedNeedsPOT;
        EXPECT_EQ(GetAllowedTextureSize(c.size, c.mips, c.format), c.allowed)
            << "npot " << c.npot << " size " << c.size << " format " << c.format;
    }
    // No fixture restores the caps for this plain test, so it puts the defaults back itself.
    GetGraphicsCaps() = GraphicsCaps();
}

class TextureUploadTest : public TextureTest
{
};

TEST_F(TextureUploadTest, MasterLimitSkipsTopLevelsButKeepsEightPixels)
{
    struct Case
    {
        int size, mips, limit, maxSize;
        int width, mipCount, format;
    } const cases[] = {
        { 256, 9, 2, 16384, 64, 7, 4 },
        { 16, 5, 2, 16384, 8, 4, 4 },
        { 256, 9, 0, 16384, 256, 9, 4 },
        { 256, 9, 20, 16384, 8, 4, 4 },
        { 512, 1, 0, 256, 1, 1, 5 }, // too large with no level to skip: the placeholder
        { 512, 10, 0, 256, 256, 9, 4 },
    };
    // A limit of 2 takes 256 down to 64, leaving 7 of 9 levels. For 16 it would give 4, so
    // skipping stops at 8 after one level, and a limit of 20 also ends at 8. A device maximum of
    // 256 forces one level off the 512 chain even with a limit of 0.
    for (const Case& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        std::vector<uint8_t> pixels(size_t(CalculateMipChainSize(c.size, c.size, 4, c.mips)), 7);
        device.uploads.clear();
        UploadTexture2DData({ 5, pixels.data(), pixels.size(), c.size, c.size, c.mips, 4, 1, 0, 0, c.limit, &device });
        ASSERT_EQ(device.uploads.size(), 1u);
        const TextureRecordingDevice::Upload& u = device.uploads[0];
        EXPECT_EQ(u.width, c.width) << c.size << " limit " << c.limit;
        EXPECT_EQ(u.mipCount, c.mipCount) << c.size << " limit " << c.limit;
        EXPECT_EQ(u.format, c.format);
        // Otherwise the device gets a pointer into the caller's own pixels, just past the skipped
        // levels: 256 * 256 * 4 + 128 * 128 * 4 = 327680 bytes in for the first case.
        if (c.format == 5)
            EXPECT_EQ(u.bytes, (std::vector<uint8_t>{ 255, 128, 128, 255 }));
        else
            EXPECT_EQ(u.address, pixels.data() + CalculateMipChainSize(c.size, c.size, 4, c.mips - c.mipCount));
    }
}

TEST_F(TextureUploadTest, AnisotropyAndWrapReachingTheDevice)
{
    Texture2D* texture = Make(300, 200, 4);
    ASSERT_NE(texture, nullptr);
    struct Case
    {
        int filter, level, minimum, maximum, expected;
    } const cases[] = {
        { 0, 9, 1, 16, 1 }, { 1, 9, 1, 16, 9 }, { 1, 2, 9, 16, 9 }, { 1, 0, 1, 16, 1 }, { 2, 20, 1, 16, 16 },
    };
    // Filter mode 0 forces 1 whatever the level. Otherwise the level is clamped to the limits: 2
    // rises to a minimum of 9, and 20 falls to 16.
    for (const Case& c : cases)
    {
        SetAnisoLimits(c.minimum, c.maximum);
        texture->GetSettingsForWriting().m_FilterMode = c.filter;
        texture->GetSettingsForWriting().m_Aniso = c.level;
        device.params.clear();
        texture->ApplySettings();
        ASSERT_FALSE(device.params.empty());
        EXPECT_EQ(device.params[0].aniso, c.expected) << c.filter << " " << c.level;
    }
    SetAnisoLimits(1, 16);
    // 300 x 200 is not a power of two, so at level 1 wrap mode 0 is replaced by 1 on its way to
    // the device, while level 2 passes it through.
    for (int npot : { 1, 2 })
    {
        GetGraphicsCaps().npot = npot;
        texture->GetSettingsForWriting().m_WrapMode = 0;
        device.params.clear();
        texture->ApplySettings();
        EXPECT_EQ(device.params[0].wrap, npot == 1 ? 1 : 0);
    }
    ConsoleCapture capture;
    // Out-of-range limits are reported but still stored, which is why valid ones are set again at
    // the end.
    SetAnisoLimits(0, 17);
    EXPECT_EQ(capture.Count("gUserMinAniso < 1"), 1u);
    EXPECT_EQ(capture.Count("gUserMaxAniso > 16"), 1u);
    int minimum, maximum;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
    SetAnisoLimits(1, 16);
}

TEST_F(TextureUploadTest, ForcedAnisotropicModeReappliesOnlyWhenChangedOrForced)
{
    // A live texture is needed, since reapplying is noticed only through the parameters it sends
    // to the device.
    ASSERT_NE(Make(8, 8, 4), nullptr);
    SetAnisotropicFiltering(2);
    device.params.clear();
    SetAnisotropicFiltering(2);
    EXPECT_TRUE(device.params.empty());
    SetAnisotropicFilteringForced(2, true);
    EXPECT_FALSE(device.params.empty());
    int minimum, maximum;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
}
