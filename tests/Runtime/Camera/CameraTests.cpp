/*
 * Checks a camera's defaults, the repair of bad settings, its projection and culling matrices,
 * viewport mapping, velocity and stored form, and then the graphics settings. Most tests build a
 * fresh camera through ComponentOnObject, change it with setters and compare what the getters
 * derive. The screen size is shared by all cameras, so a test that changes it sets 640 by 480
 * again at its end. The storage tests write an object to bytes, read them back, and then read
 * damaged copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/Objects/ShaderVariantCollection.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/support/DamagedBytes.h"

TEST(Camera, DefaultsOfANewCamera)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    EXPECT_EQ(c.GetClearFlags(), kCameraClearSkybox);
    const ColorRGBAf& bg = c.GetBackgroundColor();
    // Fractions such as 49/255 have no exact float form, so the channels are scaled back to bytes
    // and rounded before they are compared.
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
    // A perspective near of 0.001 is raised to 0.01, while an orthographic camera keeps its near
    // of -5. A far of 0.2 in front of a near of 0.3 moves to 0.31, which is near plus 0.01. The
    // rendering path is clamped to -1 through 3, so 7 becomes 3 and -4 becomes -1.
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
    // With a 60 degree field of view, near 0.3 and far 1000, the vertical scale is 1 / tan(30
    // degrees) = 1.7320508. The depth row holds -(1000.3 / 999.7) = -1.0006002 and -(2 * 1000 *
    // 0.3 / 999.7) = -0.6001801.
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 2), -1.0006002f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 3), -0.6001801f, 1e-6f);
    // The last row copies minus the view-space z into w, which is what makes the projection a
    // perspective one.
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    // An explicit matrix is returned as set, and near and far come from it.
    Matrix4x4f explicitM;
    // Near 2 and far 50 differ from the camera's own 0.3 and 1000, so the two checks can only pass
    // if the distances are worked out from the matrix.
    explicitM.SetOrtho(-1, 1, -1, 1, 2, 50);
    c.SetProjectionMatrix(explicitM);
    EXPECT_NEAR(c.GetProjectionNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(c.GetProjectionFar(), 50.0f, 1e-3f);
}

// Culling takes a hand-set projection, except one whose near plane is
// oblique: that one would cut away objects the camera still shows.
TEST(Camera, CullingIgnoresAnObliqueNearPlane)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    c.SetAspect(1.0f);
    // Held by value, so it still has the matrix built from the settings after the projection has
    // been replaced.
    const Matrix4x4f settings = c.GetCullingMatrix();
    auto sameAs = [&](const Matrix4x4f& expected) {
        const Matrix4x4f& got = c.GetCullingMatrix();
        for (int i = 0; i < 16; ++i)
            if (std::fabs(got.m_Data[i] - expected.m_Data[i]) > 1e-6f)
                return false;
        return true;
    };
    Matrix4x4f oblique = c.GetProjectionMatrix();
    // An x term in the depth row tilts the near plane; the other elements stay as the settings
    // made them.
    oblique.Get(2, 0) = 0.5f;
    c.SetProjectionMatrix(oblique);
    EXPECT_TRUE(sameAs(settings));

    // Starts from the oblique matrix just set, so the tilt has to be cleared. Doubling the x scale
    // from 1.732 to 3.464 then halves the width of the view, which tells this matrix apart from
    // the one made from the settings.
    Matrix4x4f narrow = c.GetProjectionMatrix();
    narrow.Get(2, 0) = 0.0f;
    narrow.Get(0, 0) *= 2.0f;
    c.SetProjectionMatrix(narrow);
    // The camera sits at the origin: its view only flips z.
    Matrix4x4f narrowView = narrow;
    // Multiplying a projection by a view that only flips z negates its third column and leaves the
    // other three alone.
    for (int row = 0; row < 4; ++row)
        narrowView.Get(row, 2) = -narrow.Get(row, 2);
    EXPECT_TRUE(sameAs(narrowView));
    EXPECT_FALSE(sameAs(settings));

    c.ResetProjectionMatrix();
    EXPECT_TRUE(sameAs(settings));
}

TEST(Camera, ViewportRectanglesAndAspect)
{
    SetCameraScreenSize(1024, 768);
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    // The right half of a 1024 by 768 screen starts at 0.5 * 1024 = 512 and is 512 wide and 768
    // high. No aspect was set by hand, so the camera is expected to take it from this rectangle.
    c.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    const Rectf r = c.GetCameraRect();
    EXPECT_EQ(r.x, 512.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, 512.0f);
    EXPECT_EQ(r.height, 768.0f);
    EXPECT_FLOAT_EQ(c.GetAspect(), 512.0f / 768.0f);

    // The results agree with rounding the edges and not the sizes. In y the edges 1.5 and 5.0
    // become 2 and 5, a height of 3, where rounding the height of 3.5 by itself would give 4. In x
    // the edges -0.4 and 9.8 become 0 and 10.
    const RectInt i = RectfToRectInt(Rectf(-0.4f, 1.5f, 10.2f, 3.5f));
    EXPECT_EQ(i.x, 0);
    EXPECT_EQ(i.y, 2);
    EXPECT_EQ(i.width, 10);
    EXPECT_EQ(i.height, 3);
    SetCameraScreenSize(640, 480);
}

TEST(Camera, ValidityToRender)
{
    // Every ordered comparison with NaN is false, so a test such as "width <= 0" does not catch
    // it. The NaN and infinity rows cover that separately from the plain range checks.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Rectf viewport;
        float nearClip, farClip, fov;
        bool valid;
    };
    // The second viewport spans -1 to 0 and so misses the screen, while the third keeps a strip
    // 0.0001 of the screen wide and still counts as valid. Near equal to far leaves no depth
    // range, and a perspective camera cannot have its near plane at 0.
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
        // CheckConsistency is not called first, so the repairs it makes play no part in the
        // answer.
        EXPECT_EQ(c.IsValidToRender(), k.valid) << k.viewport.x << " " << k.viewport.width << " " << k.nearClip << " " << k.farClip << " " << k.fov;
    }
}

TEST(Camera, VelocityAndRenderCallbacks)
{
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    // The argument is a rate, one over the time step. The first update has no earlier position to
    // compare with and gives 0; a move of 1 unit at a rate of 30 then gives a speed of 30.
    c.UpdateVelocity(30.0f);
    EXPECT_EQ(Magnitude(c.GetVelocity()), 0.0f);
    o.transform->SetPosition(o.transform->GetPosition() + Vector3f(1, 0, 0));
    c.UpdateVelocity(30.0f);
    EXPECT_FLOAT_EQ(Magnitude(c.GetVelocity()), 30.0f);

    auto callback = [](Camera&, void*) {};
    c.AddRenderCallback(callback, nullptr, 1);
    // The same callback, pointer and number are added a second time. The pair is held once, so a
    // single removal is enough to empty the list.
    c.AddRenderCallback(callback, nullptr, 1);
    EXPECT_EQ(c.GetRenderCallbackCount(), 1u);
    c.RemoveRenderCallback(callback, nullptr, 1);
    EXPECT_EQ(c.GetRenderCallbackCount(), 0u);
}

TEST(Camera, MotionVectorsNeedTheDepthTexture)
{
    ComponentOnObject<Camera> o;
    // Created after the camera, so that messages from building it are not in the text that is
    // searched.
    PrintedText printed;
    o.component->SetDepthTextureMode(kDepthTextureMotionVectors);
    // The value 5 has two bits set: the requested flag and the one that was added to it.
    EXPECT_EQ(o.component->GetDepthTextureMode(), 5u);
    EXPECT_EQ(printed.Count("Motion vectors require depth texture. Adding this flag to depthTexureMode"), 1u);
}

TEST(Camera, PointsProjectAndUnprojectThroughTheViewport)
{
    SetCameraScreenSize(200, 100);
    ComponentOnObject<Camera> o;
    Camera& c = *o.component;
    o.transform->SetPosition(Vector3f(1, 2, 3));
    // Seen from the camera at (1, 2, 3) this point is 10 units ahead and slightly off the axis.
    // The screen point carries that depth in z, and ScreenToWorldPoint needs it to find the way
    // back.
    const Vector3f world(1.5f, 2.25f, 13.0f);
    bool ok = false;
    const Vector3f screen = c.WorldToScreenPoint(world, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(screen.z, 10.0f, 1e-4f);
    const Vector3f back = c.ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
    // This point is straight ahead of the camera, 5 units away, so it lands in the middle of the
    // viewport.
    const Vector3f centre = c.WorldToViewportPoint(Vector3f(1, 2, 8));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // A point on the camera plane has no projection.
    EXPECT_EQ(Magnitude(c.WorldToScreenPoint(Vector3f(5, 2, 3), &ok)), 0.0f);
    // The point has the camera's own z of 3, so the perspective divide would be by zero. The flag
    // is what tells this zero vector from a real result.
    EXPECT_FALSE(ok);

    Vector3f corners[4];
    // The corners are relative to the camera: their z is the requested 10, though the camera
    // itself stands at z = 3. Corner 0 is at the lower left and corner 2 diagonally opposite.
    c.CalculateFrustumCorners(Rectf(0, 0, 1, 1), 10.0f, corners);
    for (const Vector3f& corner : corners)
        EXPECT_NEAR(corner.z, 10.0f, 1e-4f);
    EXPECT_LT(corners[0].x, 0.0f);
    EXPECT_LT(corners[0].y, 0.0f);
    EXPECT_GT(corners[2].x, 0.0f);
    EXPECT_GT(corners[2].y, 0.0f);

    // Orthographic rays are parallel to the view direction and start on the near plane.
    c.SetOrthographic(true);
    const Ray a = c.ScreenPointToRay(10, 10), b = c.ScreenPointToRay(150, 80);
    EXPECT_NEAR(Dot(a.direction, b.direction), 1.0f, 1e-5f);
    EXPECT_NEAR(a.direction.z, 1.0f, 1e-5f);
    // The camera is at z = 3 with a near distance of 0.3, so both rays belong at about 3.3.
    EXPECT_NEAR(a.origin.z, 3.0f + c.GetNear(), 1e-3f);
    SetCameraScreenSize(640, 480);
}


TEST(Camera, StoredFormRoundTripsAndDamageReadsWithoutHarm)
{
    ComponentOnObject<Camera> a;
    a.component->SetFov(45);
    a.component->SetDepth(3);
    // Quarters and halves are exact in binary, so the values read back can be compared without a
    // tolerance.
    a.component->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    dynamic_array<uint8_t> bytes;
    // ReadStoredObject reads with kSkipOwnerLinks, so the writer has to be given the same flag for
    // the two layouts to match.
    ASSERT_TRUE(WriteObjectToBytes(*a.component, bytes, kSkipOwnerLinks, nullptr));
    {
        ComponentOnObject<Camera> b;
        ReadStoredObject(*b.component, bytes);
        EXPECT_EQ(b.component->GetFov(), 45.0f);
        EXPECT_EQ(b.component->GetDepth(), 3.0f);
        EXPECT_EQ(b.component->GetBackgroundColor().g, 0.5f);
    }
    testsupport::ForEachDamagedCopy(bytes, "VR_CAMERA_FUZZ_RUNS", 300, 41u, [](const dynamic_array<uint8_t>& damaged) {
        // A new camera for each damaged copy keeps values read from one copy out of the next.
        ComponentOnObject<Camera> b;
        ReadStoredObject(*b.component, damaged);
        b.component->CheckConsistency();
        // Whatever was read, the camera either refuses to render or has usable values.
        if (b.component->IsValidToRender())
        {
            const Rectf r = b.component->GetCameraRect();
            EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height));
        }
        // The path range holds for invalid cameras too, because CheckConsistency has clamped
        // whatever number was read.
        EXPECT_GE(b.component->GetRenderingPathSetting(), -1);
        EXPECT_LE(b.component->GetRenderingPathSetting(), 3);
    });
}

TEST(GraphicsSettings, BuiltinRecordsResetAndLightFlags)
{
    StartObjectModel();
    GraphicsSettings* g = MakeObject<GraphicsSettings>();
    // Types outside the table share the deferred shading record. Addresses are compared, so an
    // equal copy would not pass.
    for (int type : { 8, 100, -1 })
        EXPECT_EQ(&g->GetBuiltinShaderSettings(type), &g->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading)) << type;
    EXPECT_NE(&g->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred), &g->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows));
    // Mode and shader are changed together to show that the reset treats them differently: the
    // mode returns to 1, but the shader ID of 1234 is kept.
    g->GetBuiltinShaderSettings(kBuiltinShaderLightHalo) = BuiltinShaderSettings{ 0, 1234 };
    g->GetTierSettings(1).renderingPath = 3;
    g->ResetWithScripts();
    EXPECT_EQ(g->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Mode, 1);
    EXPECT_EQ(g->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader, 1234);
    EXPECT_EQ(g->GetTierSettings(1).renderingPath, 0);
    EXPECT_EQ(g->GetDefaultSpriteMaterial(true), 0);

    // Stored data that changes both light flags refreshes the lights twice; equal data not at all.
    GraphicsSettings* source = MakeObject<GraphicsSettings>();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*source, bytes, kSkipOwnerLinks, nullptr));
    auto read = [&](const dynamic_array<uint8_t>& data) { ReadStoredObject(*g, data); };
    read(bytes);
    EXPECT_EQ(g->GetLightRefreshCount(), 0);
    // These offsets count from the end, so a field stored after the light flags would shift them
    // and this test would change the wrong bytes.
    bytes[bytes.size() - 1] = 1; // the two light flags end the stored form
    bytes[bytes.size() - 2] = 1;
    read(bytes);
    EXPECT_EQ(g->GetLightRefreshCount(), 2);
    EXPECT_TRUE(g->GetLightsUseLinearIntensity());
    read(bytes);
    // The counter is a running total: it stays at 2 because the third read brings the values that
    // are already set.
    EXPECT_EQ(g->GetLightRefreshCount(), 2);
    // All damaged copies go into the same object, and nothing is compared afterwards; the reads
    // only have to finish.
    testsupport::ForEachDamagedCopy(bytes, "VR_CAMERA_FUZZ_RUNS", 300, 43u, [&](const dynamic_array<uint8_t>& damaged) { ReadStoredObject(*g, damaged); });
    Object::DestroySingle(source);
    Object::DestroySingle(g);
}

// At start each preloaded entry that names a collection is warmed up, in
// list order; an entry of another class or a missing object is passed over,
// and a collection the list does not name stays cold.
TEST(GraphicsSettings, StartUpWarmsUpThePreloadedCollections)
{
    StartObjectModel();
    GraphicsSettings* g = MakeObject<GraphicsSettings>();
    ShaderVariantCollection* first = MakeObject<ShaderVariantCollection>();
    ShaderVariantCollection* second = MakeObject<ShaderVariantCollection>();
    ShaderVariantCollection* unlisted = MakeObject<ShaderVariantCollection>();
    GraphicsSettings* other = MakeObject<GraphicsSettings>();
    // The second collection stands behind both unusable entries, so it is warmed up only if the
    // loop carries on past them.
    g->GetPreloadedShaders() = { first->GetInstanceID(), other->GetInstanceID(), 987654, second->GetInstanceID() };
    g->WarmUpPreloadedShaders();
    EXPECT_TRUE(first->IsWarmedUp());
    EXPECT_TRUE(second->IsWarmedUp());
    EXPECT_FALSE(unlisted->IsWarmedUp());
    for (Object* o : std::initializer_list<Object*>{ first, second, unlisted, other, g })
        Object::DestroySingle(o);
}
