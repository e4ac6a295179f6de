// Blits drawn on the software rasteriser with the built-in copy shader.

#include <gtest/gtest.h>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"

namespace
{
// Makes no call: it only takes the address of each registrar, so that this program refers to the
// objects that register the classes the blits need.
void RegisterBlitClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

// Starts the engine with those classes and the copy shader for each test, and builds the small
// source and target that the tests blit between.
class BlitGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        if (!StartEngine(&RegisterBlitClasses))
            return;
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_NE(KeepBuiltinShader(kBlitCopyLocalID), nullptr);
    }
    void TearDown() override
    {
        // Comes before the base teardown so that ImageBlit drops its cached materials first; the
        // tests also pass the copy material to Keep.
        ImageBlit::ForgetCachedMaterials();
        EngineGLESTest::TearDown();
    }
    // A point-filtered 2x2 source, one colour per texel (kTexels, bottom row first).
    Texture2D* MakeQuadrantSource()
    {
        // Yields null when the texture cannot be made, which callers assert on before blitting.
        Texture2D* source = Keep(Texture2D::CreateFromScript(2, 2, 4, false, true, nullptr));
        if (source == nullptr)
            return nullptr;
        source->SetPixels(0, 0, 2, 2, 4, kTexels, 0, 0);
        source->Apply(false, false);
        source->SetFilterMode(0);
        return source;
    }
    // Has the same size as the source, so each target pixel matches one texel. The caller still
    // has to call Create().
    RenderTexture* MakeTarget()
    {
        RenderTexture* target = Keep(MakeObject<RenderTexture>());
        target->SetWidth(2);
        target->SetHeight(2);
        return target;
    }
    // Indexed as y * 2 + x: red, green, then blue, white above them. Channels are only 0 or 1, so
    // scaling by 255 gives exactly 0 or 255 and the tests can compare without a tolerance.
    static inline const ColorRGBAf kTexels[4] = { ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1) };
};
} // namespace

TEST_F(BlitGLESTest, PointFilteredCopyKeepsEveryQuadrant)
{
    Texture2D* source = MakeQuadrantSource();
    ASSERT_NE(source, nullptr);

    RenderTexture* target = MakeTarget();
    ASSERT_TRUE(target->Create());

    Material* copy = ImageBlit::GetBlitCopyMaterial(false);
    ASSERT_NE(copy, nullptr);
    Keep(copy);
    ImageBlit::BlitCopy(source, target);

    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
    ASSERT_NE(name, 0u);
    const std::vector<uint8_t> pixels = ReadTexture(name, 2, 2);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // Four bytes per pixel: i = 2 reads bytes 8 to 10 and expects 0, 0, 255, the blue texel.
        // Alpha is not compared.
        EXPECT_EQ(pixels[size_t(i) * 4 + 0], uint8_t(kTexels[i].r * 255));
        EXPECT_EQ(pixels[size_t(i) * 4 + 1], uint8_t(kTexels[i].g * 255));
        EXPECT_EQ(pixels[size_t(i) * 4 + 2], uint8_t(kTexels[i].b * 255));
    }
}

// One tap moved by a whole texel: each destination pixel shows its neighbour, on the axis of the offset; the
// material's main texture is given back afterwards.
TEST_F(BlitGLESTest, MultiTapOffsetsMoveTheSampleByTexels)
{
    Texture2D* source = MakeQuadrantSource();
    ASSERT_NE(source, nullptr);
    RenderTexture* target = MakeTarget();
    ASSERT_TRUE(target->Create());
    Material* material = ImageBlit::GetBlitCopyMaterial(false);
    ASSERT_NE(material, nullptr);
    Keep(material);

    struct Case
    {
        Vector2f offset;
        int destination[2], source[2]; // pixel indices (y * 2 + x) along the moved axis
    };
    // With offset (1, 0), pixel 0 must show texel 1 (green) and pixel 2 texel 3 (white). Pixels 1
    // and 3 are left out because their sample would fall outside the source.
    const Case cases[] = {
        { Vector2f(1, 0), { 0, 2 }, { 1, 3 } }, // left column shows the right one
        { Vector2f(0, 1), { 0, 1 }, { 2, 3 } }, // bottom row shows the top one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y);
        // One tap, so the address of a single offset serves as the whole array. Both cases draw
        // into the same target: pixel 0 must go from green to blue.
        ImageBlit::BlitMultiTap(source, target, 0, *material, 1, &c.offset);
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
        ASSERT_NE(name, 0u);
        const std::vector<uint8_t> pixels = ReadTexture(name, 2, 2);
        for (int i = 0; i < 2; ++i)
        {
            const ColorRGBAf& expected = kTexels[c.source[i]];
            const size_t at = size_t(c.destination[i]) * 4;
            EXPECT_EQ(pixels[at + 0], uint8_t(expected.r * 255)) << i;
            EXPECT_EQ(pixels[at + 1], uint8_t(expected.g * 255)) << i;
            EXPECT_EQ(pixels[at + 2], uint8_t(expected.b * 255)) << i;
        }
    }
    EXPECT_EQ(material->GetTextureInstanceID(FastPropertyName::IdOfName("_MainTex")), 0);
}
