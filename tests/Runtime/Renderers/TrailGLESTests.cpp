// A moving object's trail drawn by a camera on the software rasteriser.

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"

namespace
{
void RegisterTrailClasses()
{
    (void)&gCameraClasses;
    (void)&gRendererClasses;
    (void)&gShaderObjectClasses;
}

class TrailGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        material = StartRendererScene(&RegisterTrailClasses);
        ASSERT_NE(material, nullptr);
    }
    const uint8_t* Pixel(const std::vector<uint8_t>& pixels, float x, float y)
    {
        return &pixels[(size_t(ToPixel(y)) * kSize + size_t(ToPixel(x))) * 4];
    }
    // World units to pixels of the orthographic camera below: 10 units across.
    static int ToPixel(float v) { return int((v + 5.0f) * kSize / 10.0f); }

    Material* material = nullptr;
};
} // namespace

TEST_F(TrailGLESTest, AMovingObjectLeavesARibbonFromHeadToTail)
{
    ComponentOnObject<Camera> camera;
    MakeOrthographicView(camera, 5, ColorRGBAf(0, 1, 0, 1));

    RendererOnObject<TrailRenderer> o;
    TrailRenderer& trail = *o.renderer;
    trail.SetMaterialCount(1);
    trail.SetSharedMaterial(material->GetInstanceID(), 0);
    const GradientColorKey colors[2] = { { ColorRGBAf(1, 0, 0, 1), 0.0f }, { ColorRGBAf(0, 0, 1, 1), 1.0f } };
    trail.GetParametersForWrite().colorGradient.SetColorKeys(colors, 2);
    trail.RefreshSceneState();
    ASSERT_TRUE(trail.IsInScene());

    // The object moves from x = -3 to x = 3, one scene update a step, as frames would.
    for (int step = 0; step <= 12; ++step)
    {
        o.transform->SetLocalPosition(Vector3f(-3.0f + 0.5f * float(step), 0, 0));
        GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
    }
    ASSERT_EQ(trail.GetPointCount(), 13u);
    GetCameraRegistry().RenderCamerasForDisplay(0);
    const std::vector<uint8_t> pixels = ReadMain();

    struct Probe
    {
        float x, y;
        int r, g, b, tolerance;
    };
    const Probe probes[] = {
        { 2.75f, 0, 244, 0, 11, 12 },  // the head is red
        { 0, 0, 128, 0, 128, 12 },     // halfway the gradient's middle
        { -2.75f, 0, 11, 0, 244, 12 }, // the tail is blue
        { 0, 0.25f, 128, 0, 128, 12 }, // one unit wide
        { 0, 0.75f, 0, 255, 0, 0 },    // nothing above or below it
        { 0, -0.75f, 0, 255, 0, 0 },
        { -3.75f, 0, 0, 255, 0, 0 }, // nothing past either end
        { 3.75f, 0, 0, 255, 0, 0 },
    };
    for (const Probe& p : probes)
    {
        const uint8_t* q = Pixel(pixels, p.x, p.y);
        EXPECT_NEAR(q[0], p.r, p.tolerance) << p.x << "," << p.y;
        EXPECT_NEAR(q[1], p.g, p.tolerance) << p.x << "," << p.y;
        EXPECT_NEAR(q[2], p.b, p.tolerance) << p.x << "," << p.y;
    }
}
