/*
 * Checks the shadow code from its plain arithmetic up to the drawn map: fade values, map sizes,
 * cascade splits, light matrices, culling, keywords, sort keys and the command buffers run on the
 * way. The fixture reduces a camera to the cull data that SetupShadowMapMatrices and the range
 * checks work from. A ShadowMapSetup, made by Directional or filled by hand, goes through that
 * function first and then into RenderShadowMap, whose draws are counted in Scene::Calls().
 * Keywords, device capabilities, the quality manager and the temporary buffer pool are global, so
 * a test that changes capabilities or creates the pool undoes that at its end.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Renderers/BillboardParameters.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

// Holds a camera and the shadow cull data taken from it, with a shadow distance of 50 and no
// spherical fade. Light types are plain numbers throughout: 0 is a spot light, 1 directional and 2
// a point light.
class ShadowTest : public looptest::RecordingTest
{
protected:
    void SetUp() override
    {
        // The base goes first, so that the recording device is current by the time the camera is
        // created.
        RecordingTest::SetUp();
        camera = std::make_unique<ComponentOnObject<Camera>>();
        SetupShadowCullData(*camera->component, false, 50, cull);
    }
    void TearDown() override
    {
        // The camera goes while the device is still set; the base's TearDown takes the device
        // away.
        camera.reset();
        RecordingTest::TearDown();
    }
    // Builds the setup of a light shining straight down. The setup is returned even when the
    // matrices could not be made, so a caller that depends on them passes `ok` and checks it.
    // Projection mode 1 is the stable fit and 0 the close fit; the default receivers are a flat
    // box reaching 40 ahead of the camera.
    ShadowMapSetup Directional(int cascades, bool* ok = nullptr, int projectionMode = 1,
        const MinMaxAABB& receivers = MinMaxAABB(Vector3f(-5, -1, 0), Vector3f(5, 1, 40)))
    {
        ShadowMapSetup setup;
        setup.light.type = 1;
        Matrix4x4f down;
        // The light looks along its z axis, which is turned to -y here. Its x axis stays the
        // world's x, so a world offset in x moves a point across the map in x, which later tests
        // use.
        down.SetPositionAndBasis(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
        setup.light.localToWorld = down;
        ShadowSetupSettings settings;
        settings.cascadeCount = cascades;
        settings.projectionMode = projectionMode;
        const bool done = SetupShadowMapMatrices(cull, settings, receivers, setup);
        if (ok != nullptr)
            *ok = done;
        return setup;
    }

    // Held by pointer so that its lifetime can lie inside the device's: made after the base's
    // SetUp and gone before its TearDown.
    std::unique_ptr<ComponentOnObject<Camera>> camera;
    // A snapshot: after a change to the camera, SetupShadowCullData has to run again before the
    // change counts.
    ShadowCullData cull;
};

// x is 1 minus the strength. z and w form a ramp z × d + w over the distance d: with a fade
// distance of 50, 0.1 × 40 - 4 = 0 and 0.1 × 50 - 4 = 1, so it rises over the last 10 units.
TEST_F(ShadowTest, LightShadowDataFadesOverTheLastFifthOfTheDistance)
{
    const Vector4f v = CalculateLightShadowData(1000, 0.75f, 50, 50);
    EXPECT_FLOAT_EQ(v.x, 0.25f);
    EXPECT_FLOAT_EQ(v.y, 20);
    EXPECT_FLOAT_EQ(v.z, 0.1f);
    EXPECT_FLOAT_EQ(v.w, -4);
    // Nothing to fade over: the fade is off, never a division by zero.
    for (float fade : { 0.0f, -1.0f, NAN })
    {
        // NaN belongs in the list because a check written as fade <= 0 is false for it and would
        // let it through.
        const Vector4f off = CalculateLightShadowData(1000, 1, 50, fade);
        EXPECT_TRUE(std::isinf(off.y));
        EXPECT_EQ(off.z, 0);
        EXPECT_EQ(off.w, 1);
    }
    Vector4f centre;
    float distance = 0, fade = 0;
    // Without spherical fade the centre's w is 0, and the fade distance is the 50 given in SetUp.
    GetShadowFade(cull, centre, distance, fade);
    EXPECT_EQ(centre.w, 0);
    EXPECT_EQ(fade, 50);
}

TEST_F(ShadowTest, ShadowMapSizes)
{
    struct Case
    {
        // A custom resolution of -1 leaves the size to the screen. A given one is rounded up to a
        // power of two and then halved per step of the shift: 3000 becomes 4096, and with a shift
        // of 1 it becomes 2048.
        int type, shift, custom;
        bool bigMemory;
        float width, extent;
        int size;
    } cases[] = {
        { 1, 0, 3000, true, 640, 1, 4096 },
        { 1, 1, 3000, true, 640, 1, 2048 },
        { 1, 0, -1, false, 640, 1, 2048 },  // 3.8 × 640 = 2432 → 4096, limited by small memory
        { 1, 2, -1, false, 64, 1, 64 },     // 243 → 256 >> 2
        { 0, 0, -1, true, 640, 0.001f, 16 }, // never below 16
        { 2, 0, -1, false, 4000, 1, 512 },  // small memory: 512 per face
        { 3, 0, -1, true, 640, 1, 128 },
    };
    for (const Case& c : cases)
    {
        ShadowMapSizeInput in;
        in.lightType = c.type;
        in.resolutionShift = c.shift;
        in.customResolution = c.custom;
        in.bigMemory = c.bigMemory;
        in.cameraPixelWidth = c.width;
        // Half the width, so the table can tell the two sides apart: worked from the height, the
        // fourth case would be 3.8 × 32 = 121, rounded to 128 and shifted to 32 instead of 64.
        in.cameraPixelHeight = c.width / 2;
        in.extentX = in.extentY = c.extent;
        EXPECT_EQ(CalculateShadowMapSize(in), c.size) << "type " << c.type << " width " << c.width;
    }
    EXPECT_EQ(NextPowerOfTwo(1), 1);
    EXPECT_EQ(NextPowerOfTwo(5), 8);
    // A power of two stays as it is; it isn't raised to the next one.
    EXPECT_EQ(NextPowerOfTwo(8), 8);
}

TEST_F(ShadowTest, CascadeSplits)
{
    // Five entries, since four cascades have five boundaries, from the near plane to the far end.
    float d[5], f[5];
    ComputeCascadeSplits(4, 0.3f, 100.3f, 0.25f, Vector3f(0.1f, 0.2f, 0.5f), d, f);
    // The fractions apply to the range between near and far, then near is added: 0.3 + 0.1 × 100 =
    // 10.3 and 0.3 + 0.5 × 100 = 50.3.
    EXPECT_FLOAT_EQ(d[1], 10.3f);
    EXPECT_FLOAT_EQ(d[3], 50.3f);
    EXPECT_FLOAT_EQ(d[4], 100.3f);
    // Three cascades take no fractions from the settings: inner splits stay at the near plane.
    ComputeCascadeSplits(3, 0.3f, 100, 0.25f, Vector3f(0.1f, 0.2f, 0.5f), d, f);
    EXPECT_FLOAT_EQ(d[1], 0.3f);
    EXPECT_FLOAT_EQ(d[3], 100);
    // Boundaries after the last cascade lie past the far end, 101 for a far of 100, and the second
    // array holds the same as a fraction, 1.01. The arrays are reused from the call before, so
    // this also shows that the unused entries are rewritten.
    EXPECT_FLOAT_EQ(d[4], 101);
    EXPECT_FLOAT_EQ(f[4], 1.01f);
    ComputeCascadeSplits(1, 0.3f, 100, 0.25f, Vector3f(), d, f);
    // With one cascade the entries past the end start at index 2.
    EXPECT_FLOAT_EQ(d[2], 101);
}

TEST_F(ShadowTest, DegenerateInputGiveNoShadowMap)
{
    const MinMaxAABB box(Vector3f(-1, -1, 1), Vector3f(1, 1, 3));
    ShadowSetupSettings settings;
    struct Case
    {
        const char* what;
        // Each change spoils one input and leaves the others usable. The range cases set the light
        // type too, because the range matters to spot and point lights.
        void (*change)(ShadowCullData&, ShadowMapSetup&, MinMaxAABB&);
    } cases[] = {
        { "far at near", [](ShadowCullData& c, ShadowMapSetup&, MinMaxAABB&) { c.farClip = c.nearClip; } },
        { "NaN bounds", [](ShadowCullData&, ShadowMapSetup&, MinMaxAABB& b) { b.m_Max.y = NAN; } },
        { "empty bounds", [](ShadowCullData&, ShadowMapSetup&, MinMaxAABB& b) { b = MinMaxAABB(); } },
        { "zero range", [](ShadowCullData&, ShadowMapSetup& s, MinMaxAABB&) { s.light.type = 2, s.light.range = 0; } },
        { "NaN range", [](ShadowCullData&, ShadowMapSetup& s, MinMaxAABB&) { s.light.type = 0, s.light.range = NAN; } },
        { "shadow distance below near", [](ShadowCullData& c, ShadowMapSetup&, MinMaxAABB&) { c.shadowDistance = 0.1f; } },
    };
    for (const Case& c : cases)
    {
        // Copies are spoiled, never the fixture's own cull data, so a case can't affect the next.
        ShadowCullData data = cull;
        ShadowMapSetup setup;
        MinMaxAABB bounds = box;
        c.change(data, setup, bounds);
        // Bad input has to be reported by the return value; otherwise NaN or infinite matrices
        // would go on to the drawing code.
        EXPECT_FALSE(SetupShadowMapMatrices(data, settings, bounds, setup)) << c.what;
    }
}

TEST_F(ShadowTest, DirectionalCascadesCoverTheirSpheres)
{
    bool ok = false;
    const ShadowMapSetup one = Directional(1, &ok);
    ASSERT_TRUE(ok);
    const ShadowCascade& c = one.cascades[0];
    ASSERT_TRUE(c.valid);
    // The sphere's centre lands at the middle of the map; its edge within it.
    Vector3f p;
    // The matrix leads to texture coordinates, 0 to 1 across the whole map, so the centre of a
    // single cascade is 0.5.
    one.worldToShadow[0].PerspectiveMultiplyPoint3(c.sphereCentre, p);
    EXPECT_NEAR(p.x, 0.5f, 1e-3f);
    EXPECT_NEAR(p.y, 0.5f, 1e-3f);
    EXPECT_GT(p.z, 0);
    EXPECT_LT(p.z, 1);
    // At 0.99 of the radius the point should land near 0.5 + 0.5 × 0.99 = 0.995. The lower bound
    // shows that the map isn't wasted on a wide margin, the upper one that the sphere isn't cut
    // off.
    one.worldToShadow[0].PerspectiveMultiplyPoint3(c.sphereCentre + Vector3f(c.sphereRadius * 0.99f, 0, 0), p);
    EXPECT_GT(p.x, 0.99f);
    EXPECT_LE(p.x, 1.0f);
    EXPECT_EQ(one.height, one.width);

    const ShadowMapSetup two = Directional(2);
    // Two tiles side by side make the map twice as wide as high, which keeps each tile square.
    EXPECT_EQ(two.height, two.width / 2);
    EXPECT_EQ(two.atlasColumns, 2);
    // The second cascade's tile is the right half of the map.
    two.worldToShadow[1].PerspectiveMultiplyPoint3(two.cascades[1].sphereCentre, p);
    // The right tile runs from 0.5 to 1, so its centre is 0.75.
    EXPECT_NEAR(p.x, 0.75f, 1e-3f);
    EXPECT_LT(two.cascades[0].sphereRadius, two.cascades[1].sphereRadius);

    camera->component->SetOrthographic(true);
    // The cull data still describes the perspective camera until it is rebuilt. With an
    // orthographic one, the four cascades asked for are reduced to one.
    SetupShadowCullData(*camera->component, false, 50, cull);
    EXPECT_EQ(Directional(4).cascadeCount, 1);
}

// The close fit maps only the part of the view that holds receivers: a small
// receiver box fills the map, and receivers outside the view give no map.
TEST_F(ShadowTest, CloseFitCoversTheReceiversInView)
{
    const MinMaxAABB small(Vector3f(-1, -0.1f, 9), Vector3f(1, 0.1f, 11));
    bool ok = false;
    const ShadowMapSetup close = Directional(1, &ok, 0, small);
    ASSERT_TRUE(ok);
    // The same receivers under the stable fit, as the yardstick for the texel size below.
    const ShadowMapSetup stable = Directional(1, nullptr, 1, small);
    const ShadowCascade& c = close.cascades[0];
    ASSERT_TRUE(c.valid);
    EXPECT_LT(c.texelSize[0], stable.cascades[0].texelSize[0] / 10);
    // Looking down, the box's x and z span the map: its corners land on the edges.
    float lo[2] = { 1, 1 }, hi[2] = { 0, 0 };
    for (int i = 0; i < 8; ++i)
    {
        // The three bits of i choose the side in x, y and z, so the eight rounds visit all corners
        // of the box.
        const Vector3f corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 0.1f : -0.1f, (i & 4) ? 11.0f : 9.0f);
        Vector3f p;
        close.worldToShadow[0].PerspectiveMultiplyPoint3(corner, p);
        EXPECT_GT(p.z, 0);
        EXPECT_LT(p.z, 1);
        for (int k = 0; k < 2; ++k)
        {
            lo[k] = std::min(lo[k], k == 0 ? p.x : p.y);
            hi[k] = std::max(hi[k], k == 0 ? p.x : p.y);
        }
    }
    for (int k = 0; k < 2; ++k)
    {
        // Checking the extremes over all corners proves both directions at once: no corner falls
        // outside the map, and no more than a hundredth of it is left empty at an edge.
        EXPECT_NEAR(lo[k], 0, 0.01f);
        EXPECT_NEAR(hi[k], 1, 0.01f);
    }
    EXPECT_EQ(close.cullingSpheres[0].w, 1e18f);
    // Receivers wholly behind the camera meet no slice of the view.
    Directional(2, &ok, 0, MinMaxAABB(Vector3f(-1, -1, -20), Vector3f(1, 1, -10)));
    // An empty overlap between receivers and view is an ordinary result, reported as false like
    // the degenerate inputs above.
    EXPECT_FALSE(ok);
}

TEST_F(ShadowTest, PointAndSpotFrusta)
{
    ShadowMapSetup point;
    point.light.type = 2;
    point.light.range = 5;
    point.light.shadowNearPlane = 0.01f;
    point.light.localToWorld.SetTranslate(Vector3f(1, 2, 3));
    ASSERT_TRUE(SetupShadowMapMatrices(cull, ShadowSetupSettings(), MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), point));
    EXPECT_TRUE(point.isCube);
    // The near plane of 0.01 asked for is too close for this light and is raised to 0.05; the far
    // plane lies the same 0.05 beyond the range of 5.
    EXPECT_FLOAT_EQ(point.cascades[0].lightNear, 0.05f);
    EXPECT_FLOAT_EQ(point.cascades[0].lightFar, 5.05f);
    // Face 0 looks along +x: a point one unit beyond the light on x is in front of it.
    const Vector3f ahead = point.cascades[0].lightView.MultiplyPoint3(Vector3f(2, 2, 3));
    // The view looks down its negative z axis, so a point one unit in front has z = -1.
    EXPECT_NEAR(ahead.z, -1, 1e-5f);
    EXPECT_NEAR(ahead.x, 0, 1e-5f);

    ShadowMapSetup spot;
    spot.light.type = 0;
    spot.light.range = 10;
    spot.light.spotAngle = 90;
    ASSERT_TRUE(SetupShadowMapMatrices(cull, ShadowSetupSettings(), MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), spot));
    Vector3f p;
    // The light's matrix is left at its default, and a point 5 along +z lies on the cone's axis,
    // hence the middle of the map.
    spot.worldToShadow[0].PerspectiveMultiplyPoint3(Vector3f(0, 0, 5), p);
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);
}

TEST_F(ShadowTest, CasterVolumeReachesTowardTheLight)
{
    // All false: no side of the view is left out.
    const bool skip[6] = {};
    Plane planes[10];
    const Vector3f down(0, -1, 0);
    const int n = CalculateShadowCasterCullPlanes(false, cull.shadowPlanes, cull.clipToWorld, cull.cameraPosition, true, down, planes, skip,
        1, cull.shadowDistanceFraction);
    ASSERT_GT(n, 0);
    // The array above has room for ten planes, so a larger count would mean a write past its end.
    ASSERT_LE(n, 10);
    // The planes face inward: a point is in the volume when it isn't behind any of them.
    auto inside = [&](const Vector3f& p) {
        for (int i = 0; i < n; ++i)
            if (planes[i].GetDistanceToPoint(p) < 0)
                return false;
        return true;
    };
    // The points are placed along the view direction from the cull data, so the test holds
    // whichever way the camera faces.
    const Vector3f forward = cull.viewDirection;
    EXPECT_TRUE(inside(forward * 10));
    EXPECT_TRUE(inside(forward * 10 + Vector3f(0, 100, 0))); // above the view: its shadow falls into it
    // Light travels down, so something far below the view throws its shadow further away from it
    // and needs no drawing.
    EXPECT_FALSE(inside(forward * 10 - Vector3f(0, 100, 0)));
    EXPECT_FALSE(inside(forward * 80)); // beyond the shadow distance
}

TEST_F(ShadowTest, ReceiversBeyondTheShadowDistanceAreOutOfRange)
{
    const Vector3f forward = cull.viewDirection;
    EXPECT_TRUE(IsShadowReceiverInRange(cull, AABB(forward * 10, Vector3f(1, 1, 1))));
    // The box reaches one unit back from its centre, to 59, which is still beyond the distance of
    // 50.
    EXPECT_FALSE(IsShadowReceiverInRange(cull, AABB(forward * 60, Vector3f(1, 1, 1))));
    // Same camera and distance, now with spherical fade, so the range check runs in its other
    // mode.
    SetupShadowCullData(*camera->component, true, 50, cull);
    EXPECT_TRUE(cull.sphereFade);
    EXPECT_TRUE(IsShadowReceiverInRange(cull, AABB(forward * 10, Vector3f(1, 1, 1))));
}

TEST_F(ShadowTest, ShadowKeywords)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    struct Case
    {
        // Soft needs both a soft light (shadow type 2) and the `soft` argument. Split spheres go
        // with a directional light that casts shadows under projection 1. A light without shadows
        // (type 0) still switches the depth keyword on, but neither of these two.
        int type, shadowType, projection;
        bool screen, soft;
        int on; // the one of depth, screen, cube
        bool softOn, spheres;
    } cases[] = {
        { 1, 2, 1, true, true, kKeywordShadowsScreen, true, true },
        { 1, 2, 1, false, false, kKeywordShadowsDepth, false, true },
        { 2, 1, 1, false, true, kKeywordShadowsCube, false, false },
        { 0, 1, 0, false, true, kKeywordShadowsDepth, false, false },
        { 1, 0, 1, false, true, kKeywordShadowsDepth, false, false },
    };
    for (const Case& c : cases)
    {
        // The state isn't cleared between cases, so the call also has to switch off what the case
        // before left on: the second case must turn the screen keyword off again.
        SetShadowKeywords(state, c.type, c.shadowType, c.projection, c.screen, c.soft);
        for (int k : { kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube })
            EXPECT_EQ(state.keywords.IsEnabled(k), k == c.on) << c.type;
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordShadowsSoft), c.softOn);
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordShadowsSplitSpheres), c.spheres);
    }
    ClearShadowKeywords(state);
    // Relies on the shadow keywords having consecutive indices from the first to the last named
    // here.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        EXPECT_FALSE(state.keywords.IsEnabled(k));
}

// The collector's pass: the soft one ("PCF_5x5") for a soft light when the
// quality level and the device allow it, the inverse-projection ones for a
// custom projection that is not affine, pass 0 otherwise or when missing.
TEST_F(ShadowTest, CollectorPassFollowsShadowTypeQualityAndProjection)
{
    // The collector's passes are found by the value of their tag: index 1 is the soft pass and 2
    // the inverse-projection one, while the untagged pass 0 is the fallback.
    Shader* collector = looptest::MakeShader("Collector", nullptr,
        { { nullptr }, { nullptr, { "ShadowmapFilter", "PCF_5x5" } }, { nullptr, { "ShadowmapFilter", "HardShadow_FORCE_INV_PROJECTION_IN_PS" } } });
    Shader* hardOnly = looptest::MakeShader("Hard collector", nullptr, { { nullptr } });
    QualitySettings* quality = MakeObject<QualitySettings>();
    quality->Reset();
    SetManagerInTable(kQualitySettingsIndex, quality);
    QualitySetting& level = quality->m_QualitySettings[size_t(quality->m_CurrentQuality)];
    level.shadowDistance = 20;
    // The capabilities are shared by the whole process, so the old level is kept here and put back
    // after the cases.
    const int shaderLevel = GetGraphicsCaps().shaderLevel;
    Matrix4x4f perspective, orthographic;
    perspective.SetPerspective(60, 1, 0.3f, 100);
    orthographic.SetOrtho(-1, 1, -1, 1, 0.3f, 100);
    const struct
    {
        const char* name;
        const Shader* shader;
        // Quality 2 allows soft shadows and 1 only hard ones. The shader level is the device's
        // side of the same choice: 30 is enough for the soft pass, 20 is not.
        int shadowType, qualityShadows, shaderLevel;
        bool custom;
        const Matrix4x4f* projection;
        int pass;
    } cases[] = {
        { "hard", collector, kLightShadowsHard, 2, 30, false, &perspective, 0 },
        { "soft", collector, kLightShadowsSoft, 2, 30, false, &perspective, 1 },
        { "soft, hard-only quality", collector, kLightShadowsSoft, 1, 30, false, &perspective, 0 },
        { "soft, low shader level", collector, kLightShadowsSoft, 2, 20, false, &perspective, 0 },
        { "hard, custom perspective", collector, kLightShadowsHard, 2, 30, true, &perspective, 2 },
        { "hard, custom orthographic", collector, kLightShadowsHard, 2, 30, true, &orthographic, 0 },
        { "soft, custom perspective: no inverse soft pass", collector, kLightShadowsSoft, 2, 30, true, &perspective, 1 },
        { "soft, no soft pass", hardOnly, kLightShadowsSoft, 2, 30, false, &perspective, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        level.shadows = c.qualityShadows;
        GetGraphicsCaps().shaderLevel = c.shaderLevel;
        EXPECT_EQ(ScreenSpaceShadowsPass(*c.shader, c.custom, *c.projection, c.shadowType), c.pass);
    }
    GetGraphicsCaps().shaderLevel = shaderLevel;
    // The manager table is emptied before the object goes, so it never holds a dangling pointer.
    SetManagerInTable(kQualitySettingsIndex, nullptr);
    for (Object* o : { static_cast<Object*>(quality), static_cast<Object*>(collector), static_cast<Object*>(hardOnly) })
        Object::DestroySingle(o);
}

TEST_F(ShadowTest, CascadeParameters)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    Matrix4x4f m[4];
    // All four matrices are the same, so a cascade's scale relative to the first is 0.5 / 0.5 = 1.
    for (Matrix4x4f& x : m)
        x.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    // One boundary more than there are cascades. The far value of the last cascade is therefore
    // splits[4], the 40 read below.
    const float splits[5] = { 0.3f, 5, 10, 20, 40 };
    // The w is the squared radius, 2² to 5²; it is passed on unchanged, so the third cascade reads
    // 16.
    const Vector4f spheres[4] = { { 0, 0, 1, 4 }, { 0, 0, 2, 9 }, { 0, 0, 3, 16 }, { 0, 0, 4, 25 } };
    // Ends with 4, because the values read after the loop are those of the last call.
    for (int count : { 1, 2, 4 })
    {
        SetCascadeShaderParams(*device, state, m, count, splits, spheres);
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordShadowsSingleCascade), count < 2);
    }
    const BuiltinVector4& scales = device->GetBuiltinParamValues().vectors[BuiltinVectorSlot("voror_ShadowCascadeScales")];
    EXPECT_FLOAT_EQ(scales.y, 1);
    EXPECT_FLOAT_EQ(scales.w, 1);
    const BuiltinVector4& radii = device->GetBuiltinParamValues().vectors[BuiltinVectorSlot("voror_ShadowSplitSqRadii")];
    EXPECT_EQ(radii.z, 16);
    const BuiltinVector4& far = device->GetBuiltinParamValues().vectors[BuiltinVectorSlot("_LightSplitsFar")];
    EXPECT_EQ(far.w, 40);
}

TEST_F(ShadowTest, TheCacheKeepsTheFirstEntryOfALight)
{
    CameraShadowCache cache;
    cache.Clear();
    CameraShadowCache::Entry a, b;
    a.b = 1;
    b.b = 2;
    cache.Insert(a, 7);
    // A second insert under the same key is ignored and doesn't replace the first, so the lookup
    // below must still see a.
    cache.Insert(b, 7);
    cache.Insert(b, 8);
    ASSERT_NE(cache.Find(7), nullptr);
    EXPECT_EQ(cache.Find(7)->b, 1);
    EXPECT_EQ(cache.Find(9), nullptr);
    cache.Clear(); // entries without a map are skipped
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST_F(ShadowTest, CasterSortKeyBits)
{
    RenderNode node = RenderNode();
    node.meshID = 0xABCDE;
    node.rendererFlags = 2u << 6; // two-sided
    // From the top: the two-sided bit at 63, 23 bits of the second argument, the low 16 bits of
    // the mesh ID, 8 bits of the third argument, and the depth in the lowest 14. Values too wide
    // for their field are cut: 0xABCDE leaves 0xBCDE and 0xFFFFFFFF leaves 0x7FFFFF, without
    // spilling into the field above.
    const uint64_t key = ShadowCasterSortKey(node, 0xFFFFFFFFu, 3, 0.5f);
    EXPECT_EQ(key >> 63, 1u);
    EXPECT_EQ((key >> 40) & 0x7FFFFF, 0x7FFFFFu);
    EXPECT_EQ((key >> 24) & 0xFFFF, 0xBCDEu);
    EXPECT_EQ((key >> 16) & 0xFF, 3u);
    // The depth is scaled to 14 bits and truncated: 0.5 × 16383 = 8191.5 gives 8191.
    EXPECT_EQ(key & 0x3FFF, uint64_t(0.5f * 16383.0f));
    EXPECT_EQ(ShadowCasterSortKey(node, 0, 3, -2.0f) & 0x3FFF, 0u); // behind the light: depth 0
    node.subMeshCount = 2;
    node.firstSubMesh = 9;
    // For a node in a static batch, the first sub-mesh takes the whole low 24 bits. The 3 and the
    // depth, which fill them otherwise, no longer appear.
    EXPECT_EQ(ShadowCasterSortKey(node, 0, 3, 0.5f) & 0xFFFFFF, 9u);
}

TEST_F(ShadowTest, CastersAreDrawnIntoTheCascadesTheyTouch)
{
    // The map is taken from this pool, so the pool has to exist before the drawing and outlast the
    // release of the map.
    CreateTempBufferPool();
    Shader* caster = looptest::MakeShader("Test/ShadowCaster", nullptr, { { "ForwardBase" }, { "ShadowCaster" } });
    {
        looptest::Scene s;
        Material* m = s.MakeMaterial(caster);
        for (int i = 0; i < 3; ++i)
            s.AddNode({ m }, Vector3f(float(i), 0, 10));
        s.Finish();
        ShadowMapSetup setup = Directional(2);
        ASSERT_TRUE(setup.cascades[0].valid && setup.cascades[1].valid);
        // Each pair is a node index and a mask of cascades: 3 is both, 2 only the second. That
        // gives two casters in the first cascade and three in the second.
        const ShadowCaster casters[3] = { { 0, 3 }, { 1, 3 }, { 2, 2 } };
        RenderTexture* map = RenderShadowMap(setup, s.scene->queue, casters, 3, ShaderFX::GetShaderPassState());
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->GetName(), "Shadowmap");
        ASSERT_EQ(looptest::Scene::Calls().size(), 2u);
        EXPECT_EQ(looptest::Scene::Calls()[0].size(), 2u); // the first cascade: the two casters that touch it
        EXPECT_EQ(looptest::Scene::Calls()[1].size(), 3u);
        // The forced culling and the depth bias are device state that would carry over into the
        // next draws, so both have to be back at their neutral values.
        EXPECT_EQ(device->GetForcedCullMode(), -1);
        float bias = 0, slope = 0;
        device->GetGlobalDepthBias(bias, slope);
        EXPECT_EQ(bias, 0);
        GetTempBufferPool()->ReleaseTempBuffer(map);
    }
    Object::DestroySingle(caster);
    DestroyTempBufferPool();
}

namespace
{
// The billboard normal and face-camera keyword each caster draw saw.
struct BillboardSeen
{
    Vector4f normal;
    bool faceCameraPosition;
};
// Lives as long as the program, so a test has to empty it before it draws.
std::vector<BillboardSeen> s_BillboardsSeen;

// Reads the values at the moment of the draw. After the map is done they have been put back, so a
// check made then couldn't see what the caster was drawn with.
void RecordBillboard()
{
    int slot = -1;
    FindBuiltinVector("voror_BillboardNormal", slot);
    const BuiltinVector4& v = GetGfxDevice()->GetBuiltinParamValues().vectors[slot];
    s_BillboardsSeen.push_back({ Vector4f(v.x, v.y, v.z, v.w),
        ShaderFX::GetShaderPassState().keywords.IsEnabled(ShaderKeywordRegistry::GetIndex("BILLBOARD_FACE_CAMERA_POS")) });
}
// The single and the batched callback record alike, so the test doesn't depend on which path the
// caster takes.
void DrawRecordingBillboard(const RenderNodeQueue&, uint32_t, const void*, int) { RecordBillboard(); }
void BatchRecordingBillboard(const RenderNodeQueue&, const RenderNodeSubMeshPair*, size_t, const void*, uint32_t) { RecordBillboard(); }
} // namespace

// Billboards cast facing each cascade's view, without the face-camera
// keyword; the camera's values come back after the map.
TEST_F(ShadowTest, CastersDrawTheirBillboardsFacingTheCascadeAndTheCamerasComeBack)
{
    // The names have to be registered before GetIndex can find the billboard keyword.
    ShaderKeywordRegistry::Initialize();
    CreateTempBufferPool();
    Shader* caster = looptest::MakeShader("Test/ShadowCaster", nullptr, { { "ForwardBase" }, { "ShadowCaster" } });
    {
        looptest::Scene s;
        s.AddNode({ s.MakeMaterial(caster) }, Vector3f(0, 0, 10));
        s.scene->queue.GetNode(0).drawCallback = &DrawRecordingBillboard;
        s.scene->queue.GetNode(0).batchDrawCallback = &BatchRecordingBillboard;
        s.Finish();
        ShadowMapSetup setup = Directional(2);
        ASSERT_TRUE(setup.cascades[0].valid && setup.cascades[1].valid);
        ShaderKeywordSet& keywords = ShaderFX::GetShaderPassState().keywords;
        BuiltinShaderParamValues& params = GetGfxDevice()->GetBuiltinParamValues();
        // The camera's: looking along +z, facing the camera's position.
        SetBillboardParameters(keywords, params, true, Matrix4x4f::identity, Vector3f(1, 2, 3));
        // A copy by value: `params` refers to the device's live values, which the map's drawing
        // changes.
        const BuiltinShaderParamValues before = params;
        s_BillboardsSeen.clear();
        const ShadowCaster casters[1] = { { 0, 3 } };
        RenderTexture* map = RenderShadowMap(setup, s.scene->queue, casters, 1, ShaderFX::GetShaderPassState());
        ASSERT_NE(map, nullptr);
        // One caster in two cascades, drawn once in each.
        ASSERT_EQ(s_BillboardsSeen.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            Vector3f normal, tangent;
            // The expected normal is worked out from the cascade's own light view, so it differs
            // from the camera's values set above.
            CalculateBillboardProperties(setup.cascades[i].lightView, normal, tangent);
            EXPECT_EQ(s_BillboardsSeen[size_t(i)].normal, Vector4f(normal.x, normal.y, normal.z, 0)) << i;
            EXPECT_FALSE(s_BillboardsSeen[size_t(i)].faceCameraPosition) << i;
        }
        EXPECT_TRUE(keywords.IsEnabled(ShaderKeywordRegistry::GetIndex("BILLBOARD_FACE_CAMERA_POS")));
        for (const char* name : { "voror_BillboardNormal", "voror_BillboardTangent", "voror_BillboardCameraParams" })
        {
            int slot = -1;
            ASSERT_TRUE(FindBuiltinVector(name, slot));
            // Compared byte for byte: the camera's values have to return exactly, not
            // approximately.
            EXPECT_EQ(std::memcmp(&params.vectors[slot], &before.vectors[slot], sizeof(BuiltinVector4)), 0) << name;
        }
        // The keyword state is global; left on, it would reach the tests that follow.
        keywords.Disable(ShaderKeywordRegistry::GetIndex("BILLBOARD_FACE_CAMERA_POS"));
        GetTempBufferPool()->ReleaseTempBuffer(map);
    }
    Object::DestroySingle(caster);
    DestroyTempBufferPool();
}

namespace
{
// A light's command buffer that notes its id and how many caster draws were made by then.
std::vector<std::pair<int, size_t>> s_Events;
void NoteEvent(int id)
{
    // The number of draws so far serves as the clock: it shows whether an event came before or
    // after a pass.
    s_Events.push_back({ id, looptest::Scene::Calls().size() });
}
void AttachNote(SharedLightData& light, int event, int id, uint32_t mask)
{
#pragma pack(push, 1)
    // Packed so that the record is the pointer directly followed by the id, 12 bytes with 64-bit
    // pointers. Normal alignment would pad it to 16, and sizeof gives the length of the record
    // appended below.
    struct PluginArgs
    {
        void (*callback)(int);
        int32_t event;
    };
#pragma pack(pop)
    RenderingCommandBuffer buffer;
    const PluginArgs plugin{ &NoteEvent, id };
    buffer.AppendRecord(kCommandIssuePluginEvent, &plugin, sizeof(plugin));
    // The light receives a copy, so the local buffer may end with this function.
    light.m_CommandBuffers.Get().AddCopy(event, buffer, mask);
}
} // namespace

// Events 0 and 1 enclose the whole map, 4 and 5 each cascade, face or spot
// pass, and a buffer's mask picks the passes it runs for.
TEST_F(ShadowTest, LightCommandBuffersRunAtTheShadowEvents)
{
    CreateTempBufferPool();
    // A point light's distances go into a float cube map.
    bool& floatTargets = GetGraphicsCaps().supportsRenderTextureFormat[14];
    // Kept for the end of the test, since the flag belongs to the process-wide capabilities.
    const bool hadFloatTargets = floatTargets;
    floatTargets = true;
    Shader* caster = looptest::MakeShader("Test/ShadowCaster", nullptr, { { "ForwardBase" }, { "ShadowCaster" } });
    {
        looptest::Scene s;
        Material* m = s.MakeMaterial(caster);
        s.AddNode({ m }, Vector3f(0, 0, 10));
        s.Finish();
        const ShadowCaster casters[1] = { { 0, 3 } };
        struct Case
        {
            const char* name;
            int type;
            uint32_t onlyMask; // the mask of a buffer (id 9) that runs for one pass only
            // Pairs of an event id and the draws made by then. For two cascades: 0 opens the map,
            // 4 and 5 enclose the first draw, then 4 and the masked 9 come before the second, 5
            // follows it at two draws, and 1 closes the map.
            std::vector<std::pair<int, size_t>> expected;
        };
        const Case cases[] = {
            { "directional, two cascades", 1, ShadowPassCascade(1), { { 0, 0 }, { 4, 0 }, { 5, 1 }, { 4, 1 }, { 9, 1 }, { 5, 2 }, { 1, 2 } } },
            { "spot", 0, kShadowPassSpot, { { 0, 0 }, { 4, 0 }, { 9, 0 }, { 5, 1 }, { 1, 1 } } },
            { "point", 2, 1u << 2,
                { { 0, 0 }, { 4, 0 }, { 5, 1 }, { 4, 1 }, { 5, 2 }, { 4, 2 }, { 9, 2 }, { 5, 3 }, { 4, 3 }, { 5, 4 }, { 4, 4 }, { 5, 5 },
                    { 4, 5 }, { 5, 6 }, { 1, 6 } } },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A new light per case, so buffers attached for one don't run in the next.
            SharedLightData light(kMemBaseObject);
            AttachNote(light, kLightEventBeforeShadowMap, 0, 0xFFFFFFFFu);
            AttachNote(light, kLightEventAfterShadowMap, 1, 0xFFFFFFFFu);
            AttachNote(light, kLightEventBeforeShadowMapPass, 4, 0xFFFFFFFFu);
            // Shares its event with the buffer of id 4 and is added after it; the expected lists
            // have 9 directly behind 4, so the order of adding counts.
            AttachNote(light, kLightEventBeforeShadowMapPass, 9, c.onlyMask);
            AttachNote(light, kLightEventAfterShadowMapPass, 5, 0xFFFFFFFFu);
            ShadowMapSetup setup;
            if (c.type == 1)
                setup = Directional(2);
            else
            {
                setup.light.type = c.type;
                setup.light.range = 20;
                setup.light.spotAngle = 90;
                ASSERT_TRUE(SetupShadowMapMatrices(cull, ShadowSetupSettings(), MinMaxAABB(Vector3f(-1, -1, 9), Vector3f(1, 1, 11)), setup));
                setup.width = setup.height = 64;
            }
            // Set after either branch, because the directional one replaces the whole setup. The
            // light is only borrowed and has to outlive the drawing.
            setup.light.data = &light;
            // Every pass draws the caster: the point light's faces all see it from inside its box.
            looptest::Scene::Calls().clear();
            // Emptied along with the calls, so the draw counts start at zero in each case.
            s_Events.clear();
            // The wider box stays on the node for the rest of the test, which is harmless while
            // the point light is the last case.
            if (c.type == 2)
                s.scene->queue.GetNode(0).worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(100, 100, 100));
            RenderTexture* map = RenderShadowMap(setup, s.scene->queue, casters, 1, ShaderFX::GetShaderPassState());
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(s_Events, c.expected);
            // The counter of running command buffers has to be balanced once the map is done.
            EXPECT_EQ(ShaderFX::GetShaderPassState().commandBufferRunning, 0);
            GetTempBufferPool()->ReleaseTempBuffer(map);
        }
    }
    Object::DestroySingle(caster);
    DestroyTempBufferPool();
    floatTargets = hadFloatTargets;
}

TEST_F(ShadowTest, WithoutTheCollectorShaderScreenSpaceShadowsWarnOnceAndGiveTheMapBack)
{
    CreateTempBufferPool();
    PrintedText printed;
    // The message is logged once per process, so an earlier test that caused it would otherwise
    // silence it here.
    ClearLogMessageOnceSet();
    // Two rounds separate the two promises: the warning comes once in total, while the map is
    // given back both times.
    for (int i = 0; i < 2; ++i)
    {
        RenderTexture* map = GetTempBufferPool()->GetTempBuffer(64, 64, 1, 0);
        ASSERT_NE(map, nullptr);
        // Counted with the map already taken. One less after the call means that the function
        // released it, so the test must not release it again.
        const int taken = GetTempBufferPool()->GetTakenCount();
        EXPECT_EQ(CollectScreenSpaceShadows(*camera->component, map, 1, 1, ShaderFX::GetShaderPassState()), nullptr);
        EXPECT_EQ(GetTempBufferPool()->GetTakenCount(), taken - 1);
    }
    EXPECT_EQ(printed.Count("Screenspace cascaded shadow map support is disabled in graphics settings"), 1u);
    DestroyTempBufferPool();
}
