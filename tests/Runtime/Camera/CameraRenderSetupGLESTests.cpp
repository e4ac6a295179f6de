// Camera render set-up on the software rasteriser: built-in camera values,
// clears, saved device state, depth textures and cube-map renders.

#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

namespace
{
void RegisterSetupClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

// Gives each test a software GLES device, a square screen of kSize pixels and a pool of temporary
// render textures. Objects put in made are destroyed by TearDown, so a test must not destroy them
// itself.
class CameraSetupGLESTest : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the lines below would go on with a device that was not set up.
        if (HasFatalFailure())
            return;
        StartObjectModel(nullptr, &RegisterSetupClasses);
        SetGfxDevice(device.get());
        SetCameraScreenSize(kSize, kSize);
        CreateTempBufferPool();
    }
    // The order matters. Cached materials are forgotten and the screen made the active target
    // before the objects behind them are destroyed. Objects go in reverse order of making, so a
    // material goes before the shader it uses. The device stays current until the pool and the
    // shader pass state have been released.
    void TearDown() override
    {
        ImageBlit::ForgetCachedMaterials();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Object::DestroySingle(*it);
        GetTempBufferPool()->ReleaseAll();
        DestroyTempBufferPool();
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }
    // Looks the slot up by name and returns a copy of its current value. An unknown name is
    // recorded as a failure, but the call still returns a vector, because ASSERT cannot be used in
    // a function that returns a value.
    BuiltinVector4 Vector(const char* name)
    {
        int slot = 0;
        EXPECT_TRUE(FindBuiltinVector(name, slot)) << name;
        return device->GetBuiltinParamValues().vectors[slot];
    }
    // Four bytes per pixel, rows of kSize pixels: with kSize 64, pixel (10, 10) starts at byte (10
    // * 64 + 10) * 4 = 2600. The pointer is valid only while the vector lives.
    const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) { return &pixels[(size_t(y) * kSize + size_t(x)) * 4]; }
    // The screen filled green, then the camera's clear.
    std::vector<uint8_t> ClearOverGreen(Camera& camera)
    {
        // Green against the red background used by the tests: the first two channels of a pixel
        // then tell whether the camera's clear reached it.
        const float green[4] = { 0, 1, 0, 1 };
        device->Clear(7, green, 1.0f, 0);
        camera.SetupRender(kRenderFlagSetupTargets);
        camera.Clear();
        return ReadMain();
    }
    // The tests pass dimension 2 for a flat texture and 4 for a cube map. The texture is not
    // created on the device here.
    RenderTexture* MakeTarget(int size, int dimension)
    {
        RenderTexture* t = MakeObject<RenderTexture>();
        t->SetWidth(size);
        t->SetHeight(size);
        t->SetDimension(dimension);
        made.push_back(t);
        return t;
    }
    std::vector<Object*> made;
};

void ExpectVector(const BuiltinVector4& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
    EXPECT_NEAR(v.w, w, 1e-6f);
}
} // namespace

TEST_F(CameraSetupGLESTest, BuiltinCameraValuesFollowTheCamera)
{
    ComponentOnObject<Camera> o;
    o.transform->SetPosition(Vector3f(1, 2, 3));
    Camera& camera = *o.component;
    // Half of the 64 pixel screen, so that width and height differ and swapped or full-screen
    // values would show.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    camera.SetupRender(kRenderFlagSetupTargets);

    ExpectVector(Vector("_WorldSpaceCameraPos"), 1, 2, 3, 0);
    const BuiltinVector4 projection = Vector("_ProjectionParams");
    // Only the size is checked, as the sign may be either way. The other three are the near plane,
    // the far plane and 1 / far = 0.001.
    EXPECT_FLOAT_EQ(std::fabs(projection.x), 1.0f);
    EXPECT_NEAR(projection.y, 0.3f, 1e-4f);
    EXPECT_NEAR(projection.z, 1000.0f, 0.05f);
    EXPECT_NEAR(projection.w, 0.001f, 1e-6f);
    // Width and height of the viewport in pixels, then 1 + 1 / width = 1.03125 and 1 + 1 / height
    // = 1.015625.
    ExpectVector(Vector("_ScreenParams"), 32, 64, 1 + 1.0f / 32, 1 + 1.0f / 64);
    // far / near is about 3333.3. The values are divided by what is expected, which makes the
    // tolerance relative: 1e-3 allows an error of about 3.3 in z.y. z.w should be r / far, which
    // is 1 / near, or about 3.33.
    const float r = 1000.0f / 0.3f;
    const BuiltinVector4 z = Vector("_ZBufferParams");
    EXPECT_NEAR(z.x / (1 - r), 1.0f, 1e-3f);
    EXPECT_NEAR(z.y / r, 1.0f, 1e-3f);
    EXPECT_NEAR(z.w / (r / 1000.0f), 1.0f, 1e-3f);
    EXPECT_EQ(Vector("voror_OrthoParams").w, 0.0f);
    // The left half of the screen.
    const RectInt viewport = device->GetViewport();
    EXPECT_EQ(viewport.width, 32);
    EXPECT_EQ(viewport.height, 64);

    camera.SetOrthographic(true);
    // Without the target flag the built-in values must still be refreshed. The x value is the
    // orthographic size 5 times the viewport's aspect 32 / 64, so 2.5.
    camera.SetupRender(0);
    EXPECT_EQ(Vector("voror_OrthoParams").w, 1.0f);
    EXPECT_NEAR(Vector("voror_OrthoParams").x, 5.0f * 0.5f, 1e-5f);
}

TEST_F(CameraSetupGLESTest, ClearFlagsChooseWhatIsCleared)
{
    struct Case
    {
        int flags;
        bool skybox, colorOnly;
        uint32_t bits;
    };
    // With a skybox to draw, the colour need not be cleared, which gives 6. A device that prefers
    // full clears gets 7 all the same.
    const bool full = GetGraphicsCaps().prefersFullClear;
    // Bit 1 is the colour, and 6 leaves the colour alone. The skybox flag without a skybox falls
    // back to a full clear. For a colour-only target just bit 1 can remain, so 7 becomes 1 and 6
    // becomes 0.
    const Case cases[] = {
        { kCameraClearSkybox, false, false, 7 },
        { kCameraClearSkybox, true, false, full ? 7u : 6u },
        { kCameraClearSolidColor, false, false, 7 },
        { kCameraClearSolidColor, false, true, 1 },
        { kCameraClearDepth, false, false, 6 },
        { kCameraClearDepth, false, true, 0 },
        { kCameraClearNothing, false, false, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraClearBits(c.flags, c.skybox, c.colorOnly), c.bits) << c.flags << " " << c.skybox << " " << c.colorOnly;

    // On the device: depth-only and nothing keep the colour already there.
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    for (int flags : { kCameraClearDepth, kCameraClearNothing, kCameraClearSolidColor })
    {
        camera.SetClearFlags(flags);
        // The screen is filled green again for each flag, so a result cannot come from the pass
        // before.
        const std::vector<uint8_t> pixels = ClearOverGreen(camera);
        const uint8_t* p = Pixel(pixels, 10, 10);
        EXPECT_EQ(p[0], flags == kCameraClearSolidColor ? 255 : 0) << flags;
        EXPECT_EQ(p[1], flags == kCameraClearSolidColor ? 0 : 255) << flags;
    }
}

TEST_F(CameraSetupGLESTest, ClearLeavesTheUnclearedRectAsDrawn)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    camera.SetClearFlags(kCameraClearSolidColor);
    // Off the middle, so that each band differs; over the screen's edges; all of it; none (dropped).
    const RectInt cases[] = { { 5, 9, 20, 13 }, { -4, 30, 14, kSize }, { 0, 0, kSize, kSize }, { 0, 0, 0, 0 } };
    for (const RectInt& r : cases)
    {
        camera.SetUnclearedRect(r);
        const std::vector<uint8_t> pixels = ClearOverGreen(camera);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // The plain definition of the kept area, with the right and upper edges excluded.
                // For { -4, 30, 14, 64 } it keeps columns 0 to 9 and rows 30 to 63, since the
                // loops visit on-screen pixels only.
                const bool kept = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                const uint8_t* p = Pixel(pixels, x, y);
                // Adds at most 1 per pixel. Counting gives one failure message per rectangle where
                // a check per pixel could give 4096.
                wrong += p[0] != (kept ? 0 : 255) || p[1] != (kept ? 255 : 0);
            }
        EXPECT_EQ(wrong, 0) << r.x << " " << r.y << " " << r.width << " " << r.height;
        // A scissor left on would cut off later drawing, including the green fill of the next
        // case.
        EXPECT_FALSE(device->IsScissorEnabled());
    }
}

TEST_F(CameraSetupGLESTest, SavedDeviceStateComesBack)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    // Viewport, scissor and view matrix get values unlike those set after the save, so a part that
    // is not restored fails its own check. Setting the scissor rectangle also switches the scissor
    // on.
    device->SetViewport({ 3, 4, 20, 30 });
    device->SetScissorRect({ 1, 2, 5, 6 });
    Matrix4x4f view;
    view.SetTranslate(Vector3f(7, 8, 9));
    device->SetViewMatrix(view);
    DeviceStateRecord saved;
    SaveDeviceState(saved, state);

    RenderTexture* other = MakeTarget(8, 2);
    RenderTexture::SetActive(other, 0, -1, 0, 0);
    device->SetViewport({ 0, 0, 8, 8 });
    device->DisableScissor();
    device->SetViewMatrix(Matrix4x4f::identity);
    // Must bring back the target as well: none was active at the save, so the active one has to be
    // null again and not the 8 pixel texture.
    RestoreDeviceState(saved, state);

    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    const RectInt viewport = device->GetViewport();
    EXPECT_EQ(viewport.x, 3);
    EXPECT_EQ(viewport.width, 20);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(device->GetScissorRect().width, 5);
    EXPECT_FLOAT_EQ(device->GetViewMatrix().Get(0, 3), 7.0f);
}

TEST_F(CameraSetupGLESTest, DepthTextureIsMadeForTheRenderAndReleasedAfter)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetDepthTextureMode(kDepthTextureDepth);
    CullingResults results;
    // Culling comes first because the depth pass takes its results.
    camera.Cull(results);
    camera.SetupDepthTextures(results, nullptr);
    RenderTexture* depth = camera.GetDepthTexture();
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->GetName(), "Camera DepthTexture");
    EXPECT_EQ(depth->GetDataWidth(), kSize);
    EXPECT_EQ(depth->GetColorFormat(), 1);
    ShaderPropertySheet* globals = ShaderFX::GetShaderPassState().globals;
    ASSERT_NE(globals, nullptr);
    for (const char* name : { "_CameraDepthTexture", "_LastCameraDepthTexture" })
    {
        const int offset = globals->FindPropertyOffset(FastPropertyName::IdOfName(name), kSheetTexture);
        // A negative offset means the property is missing, and the entry must not be read then.
        // Both names have to point at the same texture.
        ASSERT_GE(offset, 0) << name;
        EXPECT_EQ(globals->TextureEntryAt(offset)->textureID, int32_t(depth->GetTextureID())) << name;
    }
    EXPECT_EQ(camera.GetDepthNormalsTexture(), nullptr);
    camera.ReleaseDepthTextures();
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
    // The released texture goes back to the pool's free list instead of being destroyed. Exactly
    // one is there, as no depth-normals texture was made.
    EXPECT_EQ(GetTempBufferPool()->GetFreeCount(), 1);
    EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), 0);

    // A camera that asks for nothing gets nothing.
    camera.SetDepthTextureMode(0);
    camera.SetupDepthTextures(results, nullptr);
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
}

TEST_F(CameraSetupGLESTest, CubemapRendersRefuseBadTargets)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    Cubemap* unreadable = MakeObject<Cubemap>();
    made.push_back(unreadable);
    // A cube map of the right kind that is refused only because it is not readable.
    unreadable->SetIsReadable(false);
    Texture2D* plain = Texture2D::CreateFromScript(4, 4, 4, false, true, nullptr);
    made.push_back(plain);
    RenderTexture* flat = MakeTarget(4, 2);
    struct Case
    {
        Texture* target;
        const char* text;
    };
    const Case cases[] = {
        { unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'" },
        { plain, "A valid Cubemap texture or render texture must be provided" },
        { nullptr, "A valid Cubemap texture or render texture must be provided" },
        { flat, "Render texture must be a cubemap" },
    };
    for (const Case& c : cases)
    {
        PrintedText printed;
        // The mask 63 has all six face bits set, so the refusal must come from the target and not
        // from an empty mask.
        EXPECT_FALSE(camera.RenderToCubemap(c.target, 63));
        EXPECT_EQ(printed.Count(c.text), 1u) << c.text;
    }
}

TEST_F(CameraSetupGLESTest, CubemapRenderDrawsOnlyTheMaskedFaces)
{
    InitializeShaderData();
    // Drawing to the cube map needs the copy shader. It joins made before the material that uses
    // it, so TearDown destroys it after that material.
    Shader* copy = LoadPackedBuiltinShader(kBlitCopyLocalID);
    ASSERT_NE(copy, nullptr);
    made.push_back(copy);
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    RenderTexture* cube = MakeTarget(8, 4);
    ASSERT_TRUE(cube->Create());
    const float green[4] = { 0, 1, 0, 1 };
    for (int face = 0; face < 6; ++face)
    {
        // Every face starts green, so a face the render leaves out can be told from one it clears
        // to red.
        RenderTexture::SetActive(cube, 0, face, 0, 0);
        device->Clear(1, green, 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    const float fovBefore = camera.GetFov();

    // 9 is 1 + 8, the bits of faces 0 and 3.
    ASSERT_TRUE(camera.RenderToCubemap(cube, 9));
    made.push_back(ImageBlit::GetBlitCopyMaterial(false));

    // Rendering the faces must leave no trace on the camera: its own field of view, an implicit
    // view matrix and no target texture.
    EXPECT_EQ(camera.GetFov(), fovBefore);
    EXPECT_TRUE(camera.IsWorldToCameraImplicit());
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(cube, 0, face, 0, 0);
        uint8_t pixel[4] = {};
        // Reads one pixel in the middle of the 8 by 8 face.
        ASSERT_TRUE(device->ReadbackImage(4, 4, 1, 1, 4, pixel));
        const bool drawn = face == 0 || face == 3;
        EXPECT_EQ(pixel[0], drawn ? 255 : 0) << face;
        EXPECT_EQ(pixel[1], drawn ? 0 : 255) << face;
    }
}

TEST_F(CameraSetupGLESTest, ManualRenderDrawsADisabledCameraAndRestoresTheDevice)
{
    ComponentOnObject<Camera> o;
    Camera& camera = *o.component;
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    camera.SetEnabled(false);
    // Neither rectangle contains pixel (40, 40): the viewport ends at column 30 and the scissor at
    // column 7. Red there shows that the camera drew with its own area, and the checks after it
    // that both rectangles came back.
    device->SetViewport({ 1, 2, 30, 40 });
    device->SetScissorRect({ 3, 4, 5, 6 });

    camera.RenderManual(0);

    const std::vector<uint8_t> pixels = ReadMain();
    EXPECT_EQ(Pixel(pixels, 40, 40)[0], 255);
    EXPECT_EQ(Pixel(pixels, 40, 40)[2], 0);
    const RectInt viewport = device->GetViewport();
    EXPECT_EQ(viewport.x, 1);
    EXPECT_EQ(viewport.width, 30);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(device->GetScissorRect().width, 5);
    EXPECT_FALSE(camera.IsRendering());
}
