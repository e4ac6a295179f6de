#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "tests/Runtime/Camera/CameraTestSupport.h"

TEST(Camera, DefaultsOfANewCamera)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    EXPECT_EQ(c.GetClearFlags(), kCameraClearSkybox);
    const ColorRGBAf& bg = c.GetBackgroundColor();
    EXPECT_EQ(std::lround(bg.r * 255), 49);
    EXPECT_EQ(std::lround(bg.g * 255), 77);
    EXPECT_EQ(std::lround(bg.b * 255), 121);
    EXPECT_EQ(bg.a, 0.0f);
    EXPECT_FLOAT_EQ(c.GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(c.GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(c.GetFov(), 60.0f);
    EXPECT_EQ(c.GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c.GetRenderingPathSetting(), -1);
}

TEST(Camera, ConsistencyRepairsPathNearAndFar)
{
    struct Case
    {
        bool ortho;
        float nearIn, farIn;
        int pathIn;
        float nearOut, farOut;
        int pathOut;
    };
    const Case cases[] = {
        { false, 0.001f, 1000.0f, 0, 0.01f, 1000.0f, 0 },
        { true, -5.0f, 10.0f, 1, -5.0f, 10.0f, 1 },
        { false, 0.3f, 0.2f, 7, 0.3f, 0.31f, 3 },
        { false, 0.3f, 100.0f, -4, 0.3f, 100.0f, -1 },
    };
    for (const Case& k : cases)
    {
        ComponentOnObject<Camera> o;
        Camera& c = *o.component;
        c.SetOrthographic(k.ortho);
        c.SetNear(k.nearIn);
        c.SetFar(k.farIn);
        c.SetRenderingPath(k.pathIn);
        c.CheckConsistency();
        EXPECT_FLOAT_EQ(c.GetNear(), k.nearOut);
        EXPECT_FLOAT_EQ(c.GetFar(), k.farOut);
        EXPECT_EQ(c.GetRenderingPathSetting(), k.pathOut);
    }
}

TEST(Camera, ProjectionOfTheDefaultPerspective)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    c.SetAspect(1.0f);
    const Matrix4x4f& m = c.GetProjectionMatrix();
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 2), -1.0006002f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 3), -0.6001801f, 1e-6f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    // An explicit matrix is returned as set, and near and far come from it.
    Matrix4x4f explicitM;
    explicitM.SetOrtho(-1, 1, -1, 1, 2, 50);
    c.SetProjectionMatrix(explicitM);
    EXPECT_NEAR(c.GetProjectionNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(c.GetProjectionFar(), 50.0f, 1e-3f);
}

TEST(Camera, ViewportRectanglesAndAspect)
{
    SetCameraScreenSize(1024, 768);
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    c.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    const Rectf r = c.GetCameraRect();
    EXPECT_EQ(r.x, 512.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, 512.0f);
    EXPECT_EQ(r.height, 768.0f);
    EXPECT_FLOAT_EQ(c.GetAspect(), 512.0f / 768.0f);

    const RectInt i = RectfToRectInt(Rectf(-0.4f, 1.5f, 10.2f, 3.5f));
    EXPECT_EQ(i.x, 0);
    EXPECT_EQ(i.y, 2);
    EXPECT_EQ(i.width, 10);
    EXPECT_EQ(i.height, 3);
    SetCameraScreenSize(640, 480);
}

TEST(Camera, ValidityToRender)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Rectf viewport;
        float nearClip, farClip, fov;
        bool valid;
    };
    const Case cases[] = {
        { Rectf(0, 0, 1, 1), 0.3f, 1000, 60, true },
        { Rectf(-1, 0, 1, 1), 0.3f, 1000, 60, false },
        { Rectf(0.9999f, 0, 0.5f, 1), 0.3f, 1000, 60, true },
        { Rectf(0, 0, 0, 1), 0.3f, 1000, 60, false },
        { Rectf(0, 0, 1, 1), 5, 5, 60, false },
        { Rectf(0, 0, 1, 1), 0, 10, 60, false },
        { Rectf(0, 0, 1, 1), 0.3f, 1000, 0, false },
        { Rectf(nan, 0, 1, 1), 0.3f, 1000, 60, false },
        { Rectf(0, 0, inf, 1), 0.3f, 1000, 60, false },
        { Rectf(0, 0, 1, 1), nan, 1000, 60, false },
        { Rectf(0, 0, 1, 1), 0.3f, inf, 60, false },
        { Rectf(0, 0, 1, 1), 0.3f, 1000, nan, false },
    };
    for (const Case& k : cases)
    {
        ComponentOnObject<Camera> o;
        Camera& c = *o.component;
        c.SetNormalizedViewportRect(k.viewport);
        c.SetNear(k.nearClip);
        c.SetFar(k.farClip);
        c.SetFov(k.fov);
        EXPECT_EQ(c.IsValidToRender(), k.valid) << k.viewport.x << " " << k.viewport.width << " " << k.nearClip << " " << k.farClip << " " << k.fov;
    }
}

TEST(Camera, VelocityAndRenderCallbacks)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    c.UpdateVelocity(30.0f);
    EXPECT_EQ(Magnitude(c.GetVelocity()), 0.0f);
    o.transform->SetPosition(o.transform->GetPosition() + Vector3f(1, 0, 0));
    c.UpdateVelocity(30.0f);
    EXPECT_FLOAT_EQ(Magnitude(c.GetVelocity()), 30.0f);

    auto callback = [](Camera&, void*) {};
    c.AddRenderCallback(callback, nullptr, 1);
    c.AddRenderCallback(callback, nullptr, 1);
    EXPECT_EQ(c.GetRenderCallbackCount(), 1u);
    c.RemoveRenderCallback(callback, nullptr, 1);
    EXPECT_EQ(c.GetRenderCallbackCount(), 0u);
}

TEST(Camera, MotionVectorsNeedTheDepthTexture)
{
    ComponentOnObject<Camera> o;
    PrintedText printed;
    o.component->SetDepthTextureMode(kDepthTextureMotionVectors);
    EXPECT_EQ(o.component->GetDepthTextureMode(), 5u);
    EXPECT_EQ(printed.Count("Motion vectors require depth texture. Adding this flag to depthTexureMode"), 1u);
}
