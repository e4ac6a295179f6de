/*
 * Checks the built-in textures' texels, their binding to the device's built-in shader parameters,
 * and the fallbacks on devices with fewer capabilities. The textures live in static state behind
 * BuiltinTextures, so each test creates them itself and the fixture forgets them afterwards.
 * Texels are read from the textures' CPU image data, bindings from the device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Graphics/BuiltinTextures.h"
#include "tests/Runtime/Graphics/MadeBuiltinTextures.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
    class BuiltinTexturesTest : public TextureTest
    {
    protected:
        // Called by the tests and not from SetUp, so that a test can change the graphics
        // capabilities first.
        void Create()
        {
            MakeBuiltinTextures(made);
        }
        void TearDown() override
        {
            // Must come before the base teardown, or the static lookup would carry this test's
            // textures into the next one.
            BuiltinTextures::Forget();
            TextureTest::TearDown();
        }
        const uint8_t* Pixels(const char* name)
        {
            // Gives null both for an unknown name and for a texture that is not 2D.
            Texture2D* t = dynamic_object_cast<Texture2D>(BuiltinTextures::Find(name));
            return t != nullptr ? t->GetImageData()->GetData() : nullptr;
        }
        uint16_t Word(const uint8_t* p, size_t index)
        {
            uint16_t v;
            std::memcpy(&v, p + index * 2, 2);
            return v;
        }
    };
}

TEST_F(BuiltinTexturesTest, TexelsAreTheOnesGiven)
{
    Create();
    const uint8_t* halo = Pixels("VororHalo");
    ASSERT_NE(halo, nullptr);
    // The centre of a 64 by 64 image lies between texels 31 and 32, so four texels share the peak.
    for (int y : { 31, 32 })
        for (int x : { 31, 32 })
            EXPECT_EQ(halo[y * 64 + x], 255) << x << "," << y;
    EXPECT_EQ(halo[0], 0);
    EXPECT_EQ(halo[63 * 64 + 63], 0);
    EXPECT_EQ(halo[0 * 64 + 32], 8);
    EXPECT_EQ(halo[32 * 64 + 0], 8);

    const uint8_t* attenuation = Pixels("VororAttenuation");
    EXPECT_EQ(Word(attenuation, 0), 65535);
    // The curve alone would still give about 65535 / 26, or 2520, at the far end; the last entry
    // has to be exactly zero.
    EXPECT_EQ(Word(attenuation, 1023), 0);
    // Halfway along, 65535 / 13.5 is 4854.4, which rounds to 4854.
    EXPECT_EQ(Word(attenuation, 512), uint16_t(std::floor(0.0 + 65535.0f * (1.0f / (25.0f * 0.5f + 1.0f)) + 0.5f)));

    const uint8_t* dither = Pixels("VororDitherMask2D");
    auto setPixels = [&](int layer) {
        int n = 0;
        for (int j = 0; j < 16; ++j)
            n += dither[layer * 16 + j] == 255;
        return n;
    };
    EXPECT_EQ(setPixels(0), 0);
    EXPECT_EQ(setPixels(7), 7);
    // The count skips 8, which lets sixteen layers run from no texels set to all 16.
    EXPECT_EQ(setPixels(8), 9);
    EXPECT_EQ(setPixels(15), 16);
    Texture3D* dither3D = dynamic_object_cast<Texture3D>(BuiltinTextures::Find("VororDitherMask3D"));
    ASSERT_NE(dither3D, nullptr);
    EXPECT_EQ(std::memcmp(dither3D->GetPixelData(), dither, 256), 0);

    const uint8_t* ramp = Pixels("VororGrayscaleRamp");
    // Row 1, column 200, third byte: the value follows the column and not the row.
    EXPECT_EQ(ramp[(256 + 200) * 4 + 2], 200);
    EXPECT_EQ(Pixels("VororDefault2D")[7], 128);
    const uint8_t* normal = Pixels("VororNormalMap");
    EXPECT_EQ(normal[2], 255);
    EXPECT_EQ(normal[3], 127);

    // The rotation pattern holds (c, -s, s, c) mapped to 0..255: the same on every run.
    const uint8_t* rotation = Pixels("VororRandomRotation");
    std::vector<uint8_t> first(rotation, rotation + 16 * 16 * 4);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(first[size_t(i) * 4], first[size_t(i) * 4 + 3]) << i;
        // Sine and its negative map to mirrored values around 127.5; when both round up, as 128
        // and 128 for zero, the sum is 256.
        const int sum = first[size_t(i) * 4 + 1] + first[size_t(i) * 4 + 2];
        EXPECT_TRUE(sum == 255 || sum == 256) << i;
    }
    BuiltinTextures::Forget();
    Create();
    EXPECT_EQ(std::memcmp(Pixels("VororRandomRotation"), first.data(), first.size()), 0);
}

TEST_F(BuiltinTexturesTest, CreatedOnceAndBoundToTheBuiltinProperties)
{
    Create();
    const size_t uploads = device.uploads.size();
    BuiltinTextures::Create();
    // A second Create() must find the textures there and upload nothing.
    EXPECT_EQ(device.uploads.size(), uploads);

    const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
    EXPECT_EQ(v.textures[0].words[0], BuiltinTextures::GetWhiteTexture()->GetTextureID());
    EXPECT_EQ(v.textures[1].words[0], BuiltinTextures::GetBlackTextureID());
    EXPECT_EQ(v.textures[8].words[0], BuiltinTextures::GetBlackCubeTextureID());
    EXPECT_EQ(v.textures[8].words[1], int32_t(kTexDimCube));
    EXPECT_EQ(v.textures[16].words[1], int32_t(kTexDim3D));
    EXPECT_EQ(BuiltinTextures::GetDefaultTextureID(kTexDimAny), BuiltinTextures::GetDefaultTextureID(kTexDim2D));
    EXPECT_NE(BuiltinTextures::GetDefaultTextureID(kTexDimCube), 0);
    EXPECT_EQ(BuiltinTextures::GetDefaultTexEnv(kTexDimCube).textureID, BuiltinTextures::GetDefaultTextureID(kTexDimCube));
    EXPECT_EQ(BuiltinTextures::GetDefaultTexEnv(kTexDimCube).dimension, int32_t(kTexDimCube));
}

TEST_F(BuiltinTexturesTest, NarrowDevicesGetOneByteLookupsAndNoVolumeDither)
{
    // Capabilities have to change before Create(), which picks formats by them. Entry 1023 is then
    // a byte offset and no longer a 16-bit index.
    GetGraphicsCaps().supportsTextureFormat[9] = false;
    GetGraphicsCaps().has3DTexture = false;
    Create();
    const uint8_t* attenuation = Pixels("VororAttenuation");
    EXPECT_EQ(attenuation[0], 255);
    EXPECT_EQ(attenuation[1023], 0);
    EXPECT_EQ(BuiltinTextures::Find("VororDitherMask3D"), nullptr);
    // With no volume texture, both the id and the dimension of this binding stay zero.
    EXPECT_EQ(device.GetBuiltinParamValues().textures[16].words[0], 0);
    EXPECT_EQ(device.GetBuiltinParamValues().textures[16].words[1], 0);
    EXPECT_EQ(BuiltinTextures::GetDefaultTextureID(kTexDim3D), 0);
    EXPECT_NE(Pixels("VororNHxRoughness"), nullptr);
}
