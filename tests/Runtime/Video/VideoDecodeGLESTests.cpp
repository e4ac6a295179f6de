// The decode passes on the software rasteriser: the built-in shader's planar
// pass against the processor conversion, and how passes are found.
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace decode_gles_tests
{
constexpr int64_t kVideoDecodeLocalID = 20120;

// Taking the address of each object is a use of it, so its definition has to be linked into the
// test program. The function itself changes nothing; StartEngine receives it as a callback.
void RegisterDecodeClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

// Starts the engine for each test and drops the cached decode and blit materials after it, so that
// no test sees a pass table built by another. The test without a shader depends on this.
class VideoDecodeGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override { StartEngine(&RegisterDecodeClasses); }
    void TearDown() override
    {
        // The caches are emptied while the engine still runs; the base class shuts it down last.
        CleanupVideoDecodePasses();
        ImageBlit::ForgetCachedMaterials();
        EngineGLESTest::TearDown();
    }
    // A point-filtered single-channel texture holding `bytes`, bottom row first.
    Texture2D* Plane(int w, int h, const std::vector<uint8_t>& bytes)
    {
        // Null is passed on to the caller, which has to check it before using the plane.
        Texture2D* t = Keep(Texture2D::CreateFromScript(w, h, kTexFormatAlpha8, false, true, nullptr));
        if (t == nullptr)
            return nullptr;
        ImageView view;
        if (!t->ExtractImage(view, 0, 0))
            return nullptr;
        // The source rows are packed w bytes apart, while the view gives the address of each of
        // its own rows, so the copy goes row by row.
        for (int row = 0; row < h; ++row)
            std::memcpy(view.GetRow(row), bytes.data() + size_t(row) * w, size_t(w));
        t->Apply(false, false);
        // Without blending, one sample of a half-size chroma plane covers a 2x2 block of the
        // target. Mixing random neighbours would give other colours.
        t->SetFilterMode(0);
        return t;
    }
};
} // namespace decode_gles_tests
} // namespace

using namespace decode_gles_tests;

TEST_F(VideoDecodeGLESTest, PlanarPassMatchesTheProcessorConversion)
{
    ASSERT_FALSE(HasFatalFailure());
    // The shader has to be loaded before the first question about the decode material, because the
    // material is made from it.
    ASSERT_NE(KeepBuiltinShader(kVideoDecodeLocalID), nullptr);
    const int w = 16, h = 8;
    // The fixed seed gives the same bytes on every run. Each chroma plane is 8x4, or 32 bytes,
    // which is w * h / 4.
    std::mt19937 rng(7);
    std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
    for (auto* plane : { &y, &u, &v })
        for (uint8_t& b : *plane)
            b = uint8_t(rng());
    Texture2D* luma = Plane(w, h, y);
    Texture2D* cb = Plane(w / 2, h / 2, u);
    Texture2D* cr = Plane(w / 2, h / 2, v);
    ASSERT_TRUE(luma && cb && cr);
    RenderTexture* target = Keep(MakeObject<RenderTexture>());
    target->SetWidth(w);
    target->SetHeight(h);
    ASSERT_TRUE(target->Create());

    ASSERT_TRUE(HasVideoDecodeMaterial());
    ASSERT_TRUE(BlitVideoDecodePlanes(kVideoDecodeYCbCrToRGB1, luma, cb, cr, target));

    YUV420Planes planes;
    planes.y = y.data();
    planes.u = u.data();
    planes.v = v.data();
    planes.yStride = w;
    // Chroma rows are half as long as luma rows: 8 bytes against 16.
    planes.uStride = planes.vStride = w / 2;
    std::vector<uint8_t> expected(size_t(w) * h * 4);
    ConvertYUV420ToRGBA(planes, w, h, w * 4, expected.data());
    // On this device the native pointer carries the GL texture name as an integer, which the
    // read-back needs.
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
    ASSERT_NE(name, 0u);
    const std::vector<uint8_t> pixels = ReadTexture(name, w, h);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // Every fourth byte is alpha, such as byte 7 in pixel 1. Only the colour channels are
        // compared.
        if (i % 4 == 3)
            continue;
        // Two levels of 255 leave room for the different rounding of the shader and the processor
        // code.
        ASSERT_NEAR(int(pixels[i]), int(expected[i]), 2) << "pixel " << i / 4 << " channel " << i % 4;
    }
}

TEST_F(VideoDecodeGLESTest, PassesAreFoundInAnyLetterCaseAndAMissingOneIsNamed)
{
    ASSERT_FALSE(HasFatalFailure());
    Shader* shader = MakeObject<Shader>();
    ASSERT_TRUE(ReadPackedShader("video test shaders", 1, *shader));
    shader->Awake(0);
    Keep(shader);
    // The capture has to begin before the first pass lookup, since that lookup builds the table
    // and logs what is missing.
    ConsoleCapture capture;
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeYCbCrToRGB1).passIndex, 0);
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeYCbCrAToRGBAFull).passIndex, 1);
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeFlipRGBAToRGBA).passIndex, 3);
    // A missing pass has index -1 and a null material, so a caller can test either one.
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeFlipSemiPlanarAToRGBA).passIndex, -1);
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeFlipSemiPlanarAToRGBA).material, nullptr);
    EXPECT_EQ(GetVideoDecodePass(8).passIndex, -1);
    // The missing pass was asked for twice above but is logged once: the message comes from
    // building the table, not from each lookup. Entry 8, outside the table, adds no message.
    EXPECT_EQ(capture.Count("Could not find video decode shader pass"), 1u) << capture.Get();
    EXPECT_EQ(capture.Count("Could not find video decode shader pass Flip_SemiPlanarYCbCrA_To_RGBA in shader Hidden/VideoDecode"), 1u);
    EXPECT_TRUE(HasVideoDecodeMaterial());
    // This pointer belongs to the table that the cleanup below discards, so it must not be used
    // after that.
    Material* first = GetVideoDecodePass(0).material;
    ASSERT_NE(first, nullptr);

    // After the cleanup the next use builds the material and the table again.
    CleanupVideoDecodePasses();
    Material* again = GetVideoDecodePass(0).material;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetVideoDecodePass(kVideoDecodeYCbCrAToRGBAFull).passIndex, 1);
}

TEST_F(VideoDecodeGLESTest, WithoutTheShaderEveryEntryIsEmpty)
{
    ASSERT_FALSE(HasFatalFailure());
    ConsoleCapture capture;
    EXPECT_FALSE(HasVideoDecodeMaterial());
    EXPECT_EQ(capture.Count("Could not find material Hidden/VideoDecode"), 1u) << capture.Get();
    // One question about the material fills the whole table, and each of its seven entries reports
    // its own missing pass.
    EXPECT_EQ(capture.Count("in shader <not found>"), 7u);
    const float scale[2] = { 1, 1 }, offset[2] = { 0, 0 };
    // With no material there is nothing to draw with, and the blit answers false.
    EXPECT_FALSE(BlitVideoDecodePass(0, nullptr, nullptr, scale, offset));
}

TEST(VideoDecodePassChoice, TableOfLayoutsAlphaAndKinds)
{
    // The kind matters only together with alpha in these rows: planar pictures with kind 1 get
    // entry 2, while kinds 0 and 4 get entry 1. Kind 4 without planes gets entry 6, and kind 0
    // gets entry 1 in either layout.
    const struct
    {
        bool planar, alpha;
        int32_t kind, entry;
    } cases[] = { { true, false, 4, 0 }, { true, true, 0, 1 }, { true, true, 1, 2 }, { true, true, 4, 1 }, { false, false, 3, 5 },
        { false, true, 0, 1 }, { false, true, 4, 6 } };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseVideoDecodePassFor(c.planar, c.alpha, c.kind), c.entry) << c.planar << c.alpha << c.kind;
}
