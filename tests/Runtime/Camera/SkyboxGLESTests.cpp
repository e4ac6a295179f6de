// The sky drawn on the software rasteriser with the built-in six-sided sky shader.

#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/PackedBuiltinShader.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"

namespace
{
constexpr int64_t kSixSidedSkyLocalID = 20101;

// Naming the registrars is the whole effect: the references make the linker keep the units that
// define them, and the casts to void silence unused-value warnings.
void RegisterSkyClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gShaderObjectClasses;
}

// Gives each face of the sky one plain colour of its own, so a single centre pixel tells which
// face the camera looks at.
class SkyboxGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        if (!StartEngine(&RegisterSkyClasses))
            return;
        SetCameraScreenSize(kSize, kSize);
        Shader* shader = KeepBuiltinShader(kSixSidedSkyLocalID);
        ASSERT_NE(shader, nullptr);
        material = Keep(Material::CreateMaterial(shader, 0));
        // The order must match kFaceColors, since one index picks both: index 2 is the left face
        // and blue.
        const char* faces[6] = { "_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex" };
        for (int f = 0; f < 6; ++f)
        {
            Texture2D* t = Keep(Texture2D::CreateFromScript(2, 2, 4, false, true, nullptr));
            ASSERT_NE(t, nullptr);
            // All four texels are equal, so texture filtering inside a face cannot change its
            // colour.
            const ColorRGBAf texels[4] = { kFaceColors[f], kFaceColors[f], kFaceColors[f], kFaceColors[f] };
            t->SetPixels(0, 0, 2, 2, 4, texels, 0, 0);
            t->Apply(false, false);
            material->SetTexture(FastPropertyName::IdOfName(faces[f]), t);
        }
    }
    // The centre pixel after drawing the sky for a camera at the origin turned by `yawDegrees`.
    const uint8_t* SkyAt(float yawDegrees)
    {
        ComponentOnObject<Camera> camera;
        // A quaternion takes half the angle, in radians: degrees * pi / 360. For 90 degrees this
        // is about 0.785, giving (0, 0.707, 0, 0.707), a quarter turn about the y axis.
        const float half = yawDegrees * 3.14159265f / 360.0f;
        camera.transform->SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
        camera.component->SetClearFlags(kCameraClearSolidColor);
        // Black is no face's colour, so a sky that was not drawn cannot pass for a face.
        camera.component->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // The targets are set up first, then cleared, and the sky is drawn last; a clear after it
        // would wipe it out.
        camera.component->SetupRender(kRenderFlagSetupTargets);
        camera.component->Clear();
        RenderSkybox(*material, *camera.component);
        pixels = ReadMain();
        // Row times width plus column, at four bytes a pixel. The pointer leads into the member
        // vector and holds only until the next call refills it.
        return &pixels[(size_t(kSize / 2) * kSize + size_t(kSize / 2)) * 4];
    }

    static inline const ColorRGBAf kFaceColors[6] = { ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
        ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1), ColorRGBAf(1, 0, 1, 1) };
    Material* material = nullptr;
    std::vector<uint8_t> pixels;
};
} // namespace

TEST_F(SkyboxGLESTest, SixSidedSkyShowsTheFaceAlongTheView)
{
    struct Case
    {
        float yaw;
        // Index into kFaceColors.
        int face;
    };
    // Looking along +z shows the front face, along +x the left one, along -z the back one.
    for (const Case& c : { Case{ 0, 0 }, Case{ 90, 2 }, Case{ 180, 1 }, Case{ -90, 3 } })
    {
        SCOPED_TRACE(c.yaw);
        const uint8_t* p = SkyAt(c.yaw);
        const ColorRGBAf& want = kFaceColors[c.face];
        // The tolerance of 2 out of 255 leaves room for rounding on the way to eight bits.
        EXPECT_NEAR(p[0], want.r * 255, 2);
        EXPECT_NEAR(p[1], want.g * 255, 2);
        EXPECT_NEAR(p[2], want.b * 255, 2);
    }
}

TEST_F(SkyboxGLESTest, SphereHasTheRefinedTriangleCount)
{
    const std::vector<Vector3f>& tris = GetSkyboxSphereTriangles();
    // The list is flat, with three vertices to a triangle, so its size has to divide by three.
    ASSERT_EQ(tris.size() % 3, 0u);
    EXPECT_GT(tris.size() / 3, 512u);
    // Every vertex has to lie on the unit sphere, including those that refinement adds.
    for (const Vector3f& v : tris)
        EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
}
