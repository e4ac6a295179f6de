/*
 * Grab passes, image effects and off-screen cameras run here on a GLES device, and the results are
 * checked by reading pixels back and by counting copies and pooled textures. The grab tests share
 * one path: a camera is made current, the halves of the target are cleared to two colours, a pass
 * is applied, and the copy is looked up by name among the global shader values. The effect tests
 * register a callback that runs inside RenderCamerasForDisplay and reports through static
 * variables. Device, current camera, active target and temp buffer pool are global state, so the
 * order of set-up and release matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

// Nothing reads this pointer. The attribute makes the compiler emit it all the same, so the object
// file refers to gRenderTargetClasses and the linker has to bring in its definition.
[[gnu::used]] static ModuleClassRegistrar* const kGrabRenderTargets = &gRenderTargetClasses;

namespace
{
class GrabPassGLESTest : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because the device installed two steps further down has to
        // exist by then.
        GLESDeviceTest::SetUp();
        StartObjectModel();
        SetGfxDevice(device.get());
        SetCameraScreenSize(kSize, kSize);
        CreateTempBufferPool();
    }
    void TearDown() override
    {
        // Grab textures go back to the pool, so they are released while it still exists; the pool
        // is then emptied before it is destroyed. The global device pointer is cleared last, ahead
        // of the base class's own TearDown.
        ReleaseGrabPassTextures();
        // The camera belonged to a local of the test body and is gone by now, so the registry must
        // not go on pointing at it.
        GetCameraRegistry().SetCurrentCamera(nullptr, nullptr);
        GetTempBufferPool()->ReleaseAll();
        DestroyTempBufferPool();
        for (ShaderFX::Pass* p : passes)
            ShaderFX::Pass::Release(p);
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }

    // Left half red, right half blue on the current target.
    void ClearHalves(int width, int height)
    {
        const float red[4] = { 1, 0, 0, 1 }, blue[4] = { 0, 0, 1, 1 };
        device->SetViewport({ 0, 0, width, height });
        // The scissor rectangle limits a clear, so two clears paint the two halves without any
        // geometry.
        device->SetScissorRect({ 0, 0, width / 2, height });
        device->Clear(1, red, 1, 0);
        // Taking the rest of the width, not another half, covers odd sizes too: a width of 5 gives
        // 2 red columns and 3 blue ones.
        device->SetScissorRect({ width / 2, 0, width - width / 2, height });
        device->Clear(1, blue, 1, 0);
        // Left on, the scissor would confine later clears to the right half.
        device->DisableScissor();
    }
    ShaderFX::Pass* GrabPass(const char* name = nullptr)
    {
        ShaderFX::Pass* pass = ShaderFX::NewPass();
        pass->kind = ShaderFX::Pass::kGrab;
        // A pass without a name carries -1, and its copy is then found under
        // GetDefaultGrabTextureName().
        pass->grabTextureID = name ? FastPropertyName::IdOfName(name) : -1;
        passes.push_back(pass);
        return pass;
    }
    // With null records the pass decides by itself whether to copy; with a map it goes by what
    // PrepareGrabPass entered there beforehand. Either way the result lands in the global values
    // that GlobalTexture searches.
    int Apply(ShaderFX::Pass& pass, GrabPassRecordMap* records = nullptr)
    {
        return pass.Apply(0, nullptr, ShaderFX::GetShaderPassState(), 0, nullptr, records);
    }
    // Keeps the read framebuffer the device believes bound.
    static std::vector<uint8_t> Read(const RenderTexture& texture)
    {
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        // The native pointer is the GL texture name widened to pointer size, not an address, so it
        // is narrowed back before use.
        const GLuint name = GLuint(uintptr_t(GetGfxDevice()->GetNativeTexturePointer(texture.GetTextureID())));
        std::vector<uint8_t> pixels = ReadTexture(name, texture.GetDataWidth(), texture.GetDataHeight());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
        return pixels;
    }
    // The texture the global values hold under a name.
    RenderTexture* GlobalTexture(int32_t name)
    {
        const ShaderPropertySheet& globals = *ShaderFX::GetShaderPassState().globals;
        const int offset = globals.FindPropertyOffset(name, kSheetTexture);
        if (offset < 0)
            return nullptr;
        const int32_t textureID = globals.TextureEntryAt(offset)->textureID;
        // The sheet holds an ID, not a pointer. An unknown ID or a texture of another type gives
        // null, just as a missing name does, so callers assert on the result before reading it.
        return dynamic_cast<RenderTexture*>(FindTextureByID(uint32_t(textureID)));
    }
    // Expects four bytes a pixel in rows without padding, so width must be that of the texture
    // read. For width 16 the pixel 15,7 starts at byte (7 * 16 + 15) * 4 = 508, the last of a 16
    // by 8 picture. Green and alpha are not checked.
    static void ExpectColor(const std::vector<uint8_t>& pixels, int width, int x, int y, int r, int b)
    {
        const uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 4];
        EXPECT_EQ(p[0], r) << x << "," << y;
        EXPECT_EQ(p[2], b) << x << "," << y;
    }

    std::vector<ShaderFX::Pass*> passes;
};
} // namespace

TEST_F(GrabPassGLESTest, AGrabPassCopiesTheCameraRectangleIntoTheGrabTexture)
{
    struct Case
    {
        const char* what;
        Rectf viewport;
        // firstRed is the red expected in pixel 0,0 of the copy, and its blue is 255 - firstRed.
        // The right-half viewport starts at screen column 32, already in the blue half, so its
        // first pixel has red 0 and blue 255.
        int width, firstRed;
    };
    const Case cases[] = {
        { "whole screen", Rectf(0, 0, 1, 1), 64, 255 },
        { "right half", Rectf(0.5f, 0, 0.5f, 1), 32, 0 },
    };
    for (const Case& c : cases)
    {
        ComponentOnObject<Camera> o;
        o.component->SetNormalizedViewportRect(c.viewport);
        GetCameraRegistry().SetCurrentCamera(o.component);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        ClearHalves(kSize, kSize);
        // Just the difference is compared, so copies counted earlier do not matter.
        const int before = GetGrabCopyCount();
        EXPECT_EQ(Apply(*GrabPass()), -1) << "a grab pass draws nothing";
        EXPECT_EQ(GetGrabCopyCount(), before + 1);
        RenderTexture* grab = GlobalTexture(GetDefaultGrabTextureName());
        ASSERT_NE(grab, nullptr) << c.what;
        EXPECT_STREQ(grab->GetName(), "GrabPass Temp");
        EXPECT_EQ(grab->GetDataWidth(), c.width) << c.what;
        EXPECT_EQ(grab->GetDataHeight(), kSize) << c.what;
        const std::vector<uint8_t> pixels = Read(*grab);
        ExpectColor(pixels, c.width, 0, 0, c.firstRed, 255 - c.firstRed);
        // The last pixel lies in the blue half of the screen for both viewports.
        ExpectColor(pixels, c.width, c.width - 1, kSize - 1, 0, 255);
        ReleaseGrabPassTextures();
    }
}

TEST_F(GrabPassGLESTest, WhileARenderTextureIsActiveTheWholeTextureIsGrabbed)
{
    ComponentOnObject<Camera> o;
    // This viewport covers the upper right quarter, which is all blue. A copy of 16 by 8 with red
    // at 0,0 can therefore come only from ignoring the viewport.
    o.component->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    GetCameraRegistry().SetCurrentCamera(o.component);
    RenderTexture* target = MakeObject<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(8);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ClearHalves(16, 8);
    Apply(*GrabPass());
    RenderTexture* grab = GlobalTexture(GetDefaultGrabTextureName());
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->GetDataWidth(), 16);
    EXPECT_EQ(grab->GetDataHeight(), 8);
    const std::vector<uint8_t> pixels = Read(*grab);
    ExpectColor(pixels, 16, 0, 0, 255, 0);
    ExpectColor(pixels, 16, 15, 7, 0, 255);
    // The screen becomes active again before the texture is destroyed, so the active target never
    // refers to a dead object.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    ReleaseGrabPassTextures();
    Object::DestroySingle(target);
}

TEST_F(GrabPassGLESTest, TheDefaultNameIsCopiedAtEveryUseANamedOneOncePerCamera)
{
    ComponentOnObject<Camera> o;
    GetCameraRegistry().SetCurrentCamera(o.component);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    ClearHalves(kSize, kSize);
    ShaderFX::Pass& unnamed = *GrabPass();
    ShaderFX::Pass& named = *GrabPass("_Behind");
    struct Case
    {
        const char* what;
        bool withRecords;
    };
    for (const Case c : { Case{ "immediate", false }, Case{ "through the loop's records", true } })
    {
        GrabPassRecordMap records(kMemTempAlloc);
        if (c.withRecords)
        {
            EXPECT_TRUE(PrepareGrabPass(records, unnamed, *o.component));
            EXPECT_TRUE(PrepareGrabPass(records, unnamed, *o.component));
            EXPECT_TRUE(PrepareGrabPass(records, named, *o.component));
            // Three prepared passes leave two records, because both calls for the unnamed pass
            // share one.
            EXPECT_EQ(records.GetCount(), 2u);
        }
        GrabPassRecordMap* map = c.withRecords ? &records : nullptr;
        int before = GetGrabCopyCount();
        Apply(unnamed, map);
        Apply(unnamed, map);
        EXPECT_EQ(GetGrabCopyCount(), before + 2) << c.what;
        // The count is taken afresh so that the named pass is judged alone: two uses of the
        // unnamed pass add 2, two uses of the named one add 1.
        before = GetGrabCopyCount();
        Apply(named, map);
        Apply(named, map);
        EXPECT_EQ(GetGrabCopyCount(), before + 1) << c.what;
        RenderTexture* behind = GlobalTexture(FastPropertyName::IdOfName("_Behind"));
        ASSERT_NE(behind, nullptr) << c.what;
        ExpectColor(Read(*behind), kSize, 0, 0, 255, 0);
        ExpectColor(Read(*behind), kSize, kSize - 1, 0, 0, 255);
        // Releasing must also end the memory that this camera has copied _Behind: both cases use
        // the same camera, and the second again expects one new copy.
        ReleaseGrabPassTextures();
        EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0) << c.what << ": every grab texture back in the pool";
    }
}

TEST_F(GrabPassGLESTest, ANameGrabbedEarlierInTheCameraIsRecordedAsCopied)
{
    ComponentOnObject<Camera> o;
    GetCameraRegistry().SetCurrentCamera(o.component);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    ClearHalves(kSize, kSize);
    ShaderFX::Pass& named = *GrabPass("_Behind");
    Apply(named);
    // Read after the first copy was made. PrepareGrabPass finds that copy and marks the record as
    // done, so applying the pass through the records must add nothing.
    const int before = GetGrabCopyCount();
    GrabPassRecordMap records(kMemTempAlloc);
    EXPECT_TRUE(PrepareGrabPass(records, named, *o.component));
    Apply(named, &records);
    EXPECT_EQ(GetGrabCopyCount(), before);
}

TEST_F(GrabPassGLESTest, AFinalImageEffectReadsTheCamerasPictureAndWritesTheScreen)
{
    ComponentOnObject<Camera> o;
    o.component->SetClearFlags(kCameraClearSolidColor);
    o.component->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // The callback captures nothing and can report only through statics. These outlive the test
    // body, so they are reset before use.
    static std::vector<uint8_t> seen;
    static bool sourceWasTexture;
    seen.clear();
    sourceWasTexture = false;
    const ImageFilter filter{ o.component,
        [](Voror::Component&, RenderTexture* source, RenderTexture* destination) {
            // A null destination stands for the screen, which is where the last effect of a camera
            // writes.
            sourceWasTexture = source != nullptr && destination == nullptr;
            if (source)
                seen = Read(*source);
            // The effect selects its destination itself; the clear after it goes to whatever
            // target is active.
            RenderTexture::SetActive(destination, 0, -1, 0, 0);
            const float green[4] = { 0, 1, 0, 1 };
            GetGfxDevice()->Clear(1, green, 1, 0);
        },
        false, false };
    AddImageFilter(*o.component, filter);
    GetCameraRegistry().RenderCamerasForDisplay(0);
    // The filter points at the camera component, so it is taken out before that component goes out
    // of scope.
    RemoveImageFilter(*o.component, filter);
    EXPECT_TRUE(sourceWasTexture) << "the camera rendered into an intermediate texture";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], 255) << "the camera's clear colour reached the effect";
    const std::vector<uint8_t> pixels = ReadMain();
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[0], 0);
    // The intermediate texture the camera rendered into has to be back in the pool once the frame
    // is over.
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);
}

// An effect marked opaque runs inside the camera's loop, before the final
// one, from the camera's picture into a texture that goes back in its place
// (never the screen): the final effect then reads what the opaque one left.
TEST_F(GrabPassGLESTest, AnOpaqueImageEffectRunsInsideTheLoopBeforeTheFinalOne)
{
    // The chain copies its last texture back with the built-in copy shader.
    InitializeShaderData();
    Shader* copy = LoadPackedBuiltinShader(kBlitCopyLocalID);
    ASSERT_NE(copy, nullptr);
    ComponentOnObject<Camera> o;
    o.component->SetClearFlags(kCameraClearSolidColor);
    o.component->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    static std::string order;
    static std::vector<uint8_t> seen;
    static bool inPlace;
    order.clear();
    seen.clear();
    inPlace = false;
    // The last flag marks the effect as opaque. It turns the camera's red picture green, so a
    // final effect that still saw red would show that this result was lost.
    const ImageFilter opaque{ o.component,
        [](Voror::Component&, RenderTexture* source, RenderTexture* destination) {
            order += "opaque ";
            inPlace = source != nullptr && destination != nullptr;
            RenderTexture::SetActive(destination, 0, -1, 0, 0);
            const float green[4] = { 0, 1, 0, 1 };
            GetGfxDevice()->Clear(1, green, 1, 0);
        },
        false, true };
    // This effect writes nothing; the test looks only at the source it was given.
    const ImageFilter final{ o.component,
        [](Voror::Component&, RenderTexture* source, RenderTexture*) {
            order += "final ";
            if (source)
                seen = Read(*source);
        },
        false, false };
    AddImageFilter(*o.component, opaque);
    AddImageFilter(*o.component, final);
    GetCameraRegistry().RenderCamerasForDisplay(0);
    RemoveImageFilter(*o.component, opaque);
    RemoveImageFilter(*o.component, final);
    EXPECT_EQ(order, "opaque final ");
    EXPECT_TRUE(inPlace) << "the opaque effect works between textures";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 255) << "the final effect reads the opaque effect's picture";
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);
    // The copy material is cached, so this call returns the one the chain used. It goes before the
    // shader it was made from.
    Object::DestroySingle(ImageBlit::GetBlitCopyMaterial(false));
    Object::DestroySingle(copy);
}

TEST_F(GrabPassGLESTest, AStackThatDrawsOverTheScreenStartsFromACopyOfIt)
{
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    ClearHalves(kSize, kSize);
    ComponentOnObject<Camera> o;
    // The camera clears nothing and there is nothing for it to draw, so red and blue in the
    // effect's source can come only from what was on the screen before.
    o.component->SetClearFlags(kCameraClearNothing);
    o.component->SetForceIntoRT(true);
    static std::vector<uint8_t> seen;
    seen.clear();
    const ImageFilter filter{ o.component,
        [](Voror::Component&, RenderTexture* source, RenderTexture* destination) {
            if (source)
                seen = Read(*source);
            RenderTexture::SetActive(destination, 0, -1, 0, 0);
        },
        false, false };
    AddImageFilter(*o.component, filter);
    GetCameraRegistry().RenderCamerasForDisplay(0);
    RemoveImageFilter(*o.component, filter);
    // A full-size source is 64 * 64 * 4 = 16384 bytes; an empty vector would mean the effect got
    // no texture.
    ASSERT_EQ(seen.size(), size_t(kSize) * kSize * 4) << "the camera rendered into an intermediate texture";
    ExpectColor(seen, kSize, 0, 0, 255, 0);
    ExpectColor(seen, kSize, kSize - 1, kSize - 1, 0, 255);
}

TEST_F(GrabPassGLESTest, CamerasOfOneTargetRenderIntoItInDepthOrder)
{
    RenderTexture* target = MakeObject<RenderTexture>();
    target->SetWidth(16);
    target->SetHeight(16);
    ComponentOnObject<Camera> first, second;
    // Both cameras clear the whole target, so the colour left is that of the one rendered last:
    // blue, from the camera with the greater depth.
    second.component->SetDepth(1);
    for (Camera* c : { first.component, second.component })
    {
        c->SetTargetTexture(target);
        c->SetClearFlags(kCameraClearSolidColor);
        c->UpdateRegistration();
    }
    first.component->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    second.component->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    GetCameraRegistry().RenderOffscreenCameras();
    const std::vector<uint8_t> pixels = Read(*target);
    ExpectColor(pixels, 16, 0, 0, 0, 255);
    ExpectColor(pixels, 16, 15, 15, 0, 255);
    // SetUp made a new pool for this test, so zero means that no intermediate texture was created
    // at all.
    EXPECT_EQ(GetTempBufferPool()->GetCreatedCount(), 0) << "straight into the camera's own target";
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The cameras live until the end of the test, longer than the target, so they let go of it
    // before it is destroyed.
    for (Camera* c : { first.component, second.component })
        c->SetTargetTexture(nullptr);
    Object::DestroySingle(target);
}
