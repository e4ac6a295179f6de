/*
 * Checks the light component, the shared record behind it and the culling that turns the list of
 * lights into sorted active records. A light joins a global list while it is enabled; CullLights
 * reads that list, drops lights that cannot matter, and fills an ActiveLights whose entries hold
 * references to the records. A record that someone else holds is copied before the light changes
 * it, so earlier results keep their values. The list is shared between tests, so lights have to be
 * destroyed with the test that made them. One test compares the cull with a plain rule applied
 * light by light, both in one piece and split over jobs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Math/LightAttenuation.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"
#include "tests/support/DamagedBytes.h"

// Refers to gLightClasses so that the linker keeps the object file defining it; the attribute
// stops the compiler from dropping a pointer that nothing reads.
[[gnu::used]] static ModuleClassRegistrar* const kLightRegistrar = &gLightClasses;

namespace
{
    using LightObject = ComponentOnObject<Light>;

    // The light is in the global list as long as the returned object lives, so tests keep the
    // pointer even where they never use it again.
    std::unique_ptr<LightObject> MakeLight(int type, const Vector3f& position, float range = 10.0f)
    {
        auto o = std::make_unique<LightObject>();
        Light& l = *o->component;
        // Comes before the setters, whose values it would otherwise replace with the defaults.
        l.Reset();
        l.SetType(type);
        l.SetRange(range);
        o->transform->SetLocalPosition(position);
        // The record keeps its own copy of the position, so moving the transform alone would leave
        // the cull working with the old place.
        l.OnTransformChanged();
        return o;
    }

    // A camera at the origin looking along +z, 90° field of view, near 0.3, far 100.
    struct TestFrustum
    {
        LightCullingInput input;
        Plane planes[6];
        TestFrustum()
        {
            Matrix4x4f projection, view;
            projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
            // Flips z, because the projection looks along -z while this camera looks along +z.
            view.SetScale(Vector3f(1, 1, -1));
            Matrix4x4f vp = projection;
            vp *= view;
            ExtractFrustumPlanes(vp, planes);
            // Points into this same object, so a TestFrustum must not be copied or moved after
            // construction.
            input.planes = planes;
            input.planeCount = 6;
            input.viewProjection = vp;
            input.position = Vector3f(0, 0, 0);
            input.forward = Vector3f(0, 0, 1);
            input.nearClip = 0.3f;
            input.farClip = 100.0f;
        }
    };
}

TEST(Light, ResetValuesAndDerivedTerms)
{
    LightObject o;
    const SharedLightData& d = o.component->GetLightData();
    EXPECT_EQ(d.m_Type, kLightPoint);
    EXPECT_EQ(d.m_Range, 10.0f);
    EXPECT_EQ(d.m_SpotAngle, 30.0f);
    EXPECT_EQ(d.m_Lightmapping, 4);
    EXPECT_EQ(d.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(d.m_Shadows.m_NearPlane, 0.2f);
    // The spot angle of 30 gives a half angle of 15 degrees: cotangent 3.732 and inverse cosine
    // 1.035. Both are computed although the default type is a point light.
    EXPECT_NEAR(d.m_CotanHalfSpotAngle, 3.7320508f, 1e-5f);
    EXPECT_NEAR(d.m_InvCosHalfSpotAngle, 1.0352762f, 1e-6f);
    EXPECT_EQ(d.m_OwnerInstanceID, o.component->GetInstanceID());
    EXPECT_TRUE(o.component->IsInList());
}

TEST(Light, WritesCopyARecordThatOthersHold)
{
    LightObject o;
    Light& l = *o.component;
    l.SetColor(ColorRGBAf(1, 0, 0, 1));
    // A second holder of the record: the next SetColor must write to a new one, or the red seen
    // through held would turn green.
    SharedLightDataRef held(l.GetSharedLightData());
    l.SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_NE(held.Get(), l.GetSharedLightData());
    EXPECT_EQ(held->m_Color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(l.GetLightData().m_Color, ColorRGBAf(0, 1, 0, 1));
    // The light has let go of the old record and is the only holder of the new one.
    EXPECT_EQ(l.GetSharedLightData()->RefCount(), 1);
}

// A render holding the record keeps the buffers it started with; a copy of the
// record copies its buffers; events outside the six are refused.
TEST(Light, CommandBuffersFollowTheRecordsCopies)
{
    LightObject o;
    Light& l = *o.component;
    RenderingCommandBuffer buffer("probe");
    l.AddCommandBuffer(0, buffer);
    l.AddCommandBuffer(5, buffer, 64);
    // Valid events run from 0 to 5, so this call and the next add nothing and the count stays 2.
    l.AddCommandBuffer(6, buffer);
    l.AddCommandBuffer(-1, buffer);
    EXPECT_EQ(l.GetCommandBufferCount(), 2);
    SharedLightDataRef held(l.GetSharedLightData());
    // Runs while held shares the record, so the buffers are removed from a fresh copy: the light
    // reports 0 and held still reports 2.
    l.RemoveAllCommandBuffers();
    EXPECT_EQ(l.GetCommandBufferCount(), 0);
    ASSERT_NE(held->m_CommandBuffers.Find(), nullptr);
    EXPECT_EQ(held->m_CommandBuffers.Find()->GetTotalCount(), 2);
    EXPECT_EQ(held->m_CommandBuffers.Find()->GetBuffers(5)[0]->GetName(), "probe");
    // Copies the record directly. The buffer sets must be two objects, or a change to one record
    // would show in the other.
    SharedLightData copy(*held.Get(), kMemBaseObject);
    ASSERT_NE(copy.m_CommandBuffers.Find(), held->m_CommandBuffers.Find());
    EXPECT_EQ(copy.m_CommandBuffers.Find()->GetTotalCount(), 2);
}

TEST(Light, NegativeIntensityAndRangeStoreZero)
{
    LightObject o;
    o.component->SetIntensity(-3.0f);
    o.component->SetRange(-1.0f);
    EXPECT_EQ(o.component->GetLightData().m_Intensity, 0.0f);
    EXPECT_EQ(o.component->GetLightData().m_Range, 0.0f);
}

TEST(Light, DisabledLightLeavesTheList)
{
    LightObject o;
    ASSERT_TRUE(o.component->IsInList());
    o.component->SetEnabled(false);
    EXPECT_FALSE(o.component->IsInList());
    o.component->SetEnabled(true);
    EXPECT_TRUE(o.component->IsInList());
}

TEST(Light, BakeTypeFromTheLightmappingMask)
{
    struct Case
    {
        int type, mask, bake;
    };
    // The area light counts as baked whatever its mask, here 1. The value 0x20002 has a high bit
    // set besides the 2 and still reads as baked, so the mask has to be tested by bits and not
    // compared as a whole.
    const Case cases[] = {
        { kLightArea, 1, kLightBakeBaked }, { kLightPoint, 0, kLightBakeRealtime }, { kLightPoint, 2, kLightBakeBaked },
        { kLightPoint, 4, kLightBakeMixed }, { kLightPoint, 8, kLightBakeRealtime }, { kLightPoint, 0x20002, kLightBakeBaked },
    };
    for (const Case& c : cases)
    {
        SharedLightData d(kMemBaseObject);
        d.m_Type = c.type;
        d.m_BakingOutput.lightmappingMask = c.mask;
        EXPECT_EQ(GetLightBakeType(d), c.bake) << c.type << " " << c.mask;
    }
}

TEST(LightData, ConsistencyClamps)
{
    struct Case
    {
        int type, lightmapping;
        float range, nearPlane, spotAngle;
        int typeOut, lightmappingOut;
        float nearOut, spotOut;
    };
    // Type 7 is clamped to 3, which also turns lightmapping 4 into 2, and type -2 becomes 0. The
    // near plane is at least a hundredth of the range but that limit stops at 0.1: range 5 gives
    // 0.05, and range 50 gives 0.1 and not 0.5. Its upper limit is 10, so 12 becomes 10. Spot
    // angles stay within 1 to 179.
    const Case cases[] = {
        { 7, 4, 10, 0.2f, 30, 3, 2, 0.2f, 30 },
        { 2, 3, 10, 0.2f, 30, 2, 4, 0.2f, 30 },
        { 2, 4, 5, 0.01f, 0, 2, 4, 0.05f, 1 },
        { 2, 4, 50, 0.01f, 180, 2, 4, 0.1f, 179 },
        { -2, 4, 50, 12, 30, 0, 4, 10, 30 },
    };
    for (const Case& c : cases)
    {
        SharedLightData d(kMemBaseObject);
        d.m_Type = c.type;
        d.m_Lightmapping = c.lightmapping;
        d.m_Range = c.range;
        d.m_Shadows.m_NearPlane = c.nearPlane;
        d.m_SpotAngle = c.spotAngle;
        // The type must be settled before lightmapping, since the first case gets its 2 only after
        // 7 has become 3.
        d.CheckConsistency();
        EXPECT_EQ(d.m_Type, c.typeOut);
        EXPECT_EQ(d.m_Lightmapping, c.lightmappingOut);
        EXPECT_FLOAT_EQ(d.m_Shadows.m_NearPlane, c.nearOut);
        EXPECT_EQ(d.m_SpotAngle, c.spotOut);
    }
}

TEST(LightData, AreaRangeIsNeverNaN)
{
    EXPECT_EQ(ComputeAreaLightRange(0.005f, Vector2f(1, 1)), 0.0f);
    // Weak lights must give exactly 0, where the square root of a negative number would give NaN.
    // At intensity 1 and size 2 by 1 the range is the root of 199, about 14.1.
    EXPECT_EQ(ComputeAreaLightRange(0.001f, Vector2f(1, 1)), 0.0f);
    EXPECT_EQ(ComputeAreaLightRange(0.0f, Vector2f(1, 1)), 0.0f);
    EXPECT_NEAR(ComputeAreaLightRange(1.0f, Vector2f(2, 1)), std::sqrt(199.0f), 1e-4f);
}

TEST(LightAttenuation, CurvePoints)
{
    // The unfaded curve is 1 / (1 + 25x), so 0.5 gives 1 / 13.5. The fade brings it down to
    // exactly 0 at 1; with its middle at 0.82 it begins at 0.64, and 0.5 is not touched by it.
    EXPECT_FLOAT_EQ(LightAttenuation(0.5f), 1.0f / 13.5f);
    EXPECT_EQ(LightAttenuation(1.0f), 0.0f);
    EXPECT_EQ(LightAttenuation(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(LightAttenuation(0.0f), 1.0f);
    // Halfway through the fade: the unfaded value halved.
    EXPECT_NEAR(LightAttenuation(0.82f), 0.5f / (1.0f + 25.0f * 0.82f), 1e-6f);
}

TEST(LightCulling, NoLightsGiveNoRecords)
{
    TestFrustum f;
    ActiveLights out;
    CullLights(f.input, out);
    // Holds only if no earlier test left a light in the global list.
    EXPECT_EQ(out.Count(), 0);
    EXPECT_FALSE(out.hasMainLight);
}

TEST(LightCulling, BakedDimAndMaskedLightsAreDropped)
{
    TestFrustum f;
    f.input.cullingMask = 1;
    // The four lights to be dropped stand exactly where the kept one is accepted, so each can fail
    // only by its own difference: baked output, intensity 0.0005, mask 2 against the camera's 1,
    // and a range of 1e-9.
    auto baked = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    baked->component->SetBakingOutput(LightBakingOutput{ -1, -1, 2 });
    auto dim = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    dim->component->SetIntensity(0.0005f);
    auto masked = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    masked->component->SetCullingMask(2);
    auto tiny = MakeLight(kLightPoint, Vector3f(0, 0, 10), 1e-9f);
    auto kept = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    ActiveLights out;
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out.lights[0].lightData, kept->component->GetSharedLightData());
    EXPECT_EQ(out.GroupCount(kActiveOnScreenPoint), 1);
    EXPECT_TRUE(out.lights[0].onScreen);
    EXPECT_GT(out.lights[0].screenRects[0].width, 0.0f);
}

TEST(LightCulling, LightsJustOutsideFadeAndFarOnesAreDropped)
{
    TestFrustum f;
    // Behind the camera: the near plane sits at z = 0.3 facing +z.
    auto fading = MakeLight(kLightPoint, Vector3f(0, 0, 0.3f - 15.0f), 10.0f); // 15 outside, radius 10
    // It lies 25 outside with radius 10, more than twice the radius, where the fade has already
    // reached 0.
    auto dropped = MakeLight(kLightPoint, Vector3f(0, 0, 0.3f - 25.0f), 10.0f);
    ActiveLights out;
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 1);
    const ActiveLight& a = out.lights[0];
    EXPECT_EQ(a.lightData, fading->component->GetSharedLightData());
    EXPECT_TRUE(a.offScreen);
    EXPECT_FALSE(a.onScreen);
    // The fade falls from 1 when the sphere just touches the plane to 0 one radius further out: 1
    // - (15 - 10) / 10 = 0.5.
    EXPECT_NEAR(a.fade, 1.0f - (15.0f - 10.0f) / 10.0f, 1e-4f);
    EXPECT_EQ(out.GroupCount(kActiveOffScreenPoint), 1);
}

TEST(LightCulling, MainLightIsTheBrightestDirectional)
{
    TestFrustum f;
    auto first = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    auto equal = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    auto brightUnimportant = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    // Five times brighter than the others but marked as not important, so it must not become the
    // main light; it still counts in the directional group.
    brightUnimportant->component->SetIntensity(5.0f);
    brightUnimportant->component->SetRenderMode(kLightRenderModeNotImportant);
    ActiveLights out;
    CullLights(f.input, out);
    ASSERT_EQ(out.GroupCount(kActiveDirectional), 3);
    EXPECT_TRUE(out.hasMainLight);
    // Lights of equal brightness keep the list order, so the first one wins.
    EXPECT_EQ(out.lights[0].lightData, first->component->GetSharedLightData());

    // A shadowed light beats one up to 16 times brighter.
    auto shadowed = MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    shadowed->component->SetShadowType(kLightShadowsHard);
    // 15 stays below the factor of 16, so the shadowed light has to win although this one is now
    // the brightest.
    first->component->SetIntensity(15.0f);
    CullLights(f.input, out);
    EXPECT_EQ(out.lights[0].lightData, shadowed->component->GetSharedLightData());
    EXPECT_EQ(out.lights[0].shadowIndex, 0);
    EXPECT_TRUE(out.hasDirectionalShadows);
}

TEST(LightCulling, CulledRecordsKeepTheirValuesWhenTheLightChanges)
{
    TestFrustum f;
    auto light = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    light->component->SetColor(ColorRGBAf(1, 0, 0, 1));
    ActiveLights out;
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 1);
    // The cull result holds the record, so the light moves on to a copy; a render that uses the
    // result keeps seeing red.
    light->component->SetColor(ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(out.lights[0].lightData->m_Color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(light->component->GetLightData().m_Color, ColorRGBAf(0, 0, 1, 1));
}

TEST(LightCulling, SpotBehindTheFarPlaneIsNotOnScreen)
{
    TestFrustum f;
    // The planes were built for a far distance of 100 and are not rebuilt, so they still accept a
    // light at z = 25. The cull must compare with farClip itself: the light stays in the result,
    // but off screen and with an empty rectangle.
    f.input.farClip = 20.0f;
    auto spot = MakeLight(kLightSpot, Vector3f(0, 0, 25), 10.0f);
    ActiveLights out;
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_FALSE(out.lights[0].onScreen);
    EXPECT_EQ(out.lights[0].screenRects[0].width, 0.0f);
}

TEST(Light, StoredFormRoundTripsAndDamageReadsWithoutHarm)
{
    LightObject a;
    // The type, angle and mask differ from the values a new light starts with, so a read that did
    // nothing could not pass.
    a.component->SetType(kLightSpot);
    a.component->SetSpotAngle(40);
    a.component->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    a.component->SetShadowType(kLightShadowsSoft);
    a.component->SetCullingMask(0x55u);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*a.component, bytes, kSkipOwnerLinks, nullptr));
    LightObject b;
    ReadStoredObject(*b.component, bytes);
    const SharedLightData& d = b.component->GetLightData();
    EXPECT_EQ(d.m_Type, kLightSpot);
    EXPECT_EQ(d.m_SpotAngle, 40.0f);
    EXPECT_EQ(d.m_Color.g, 0.5f);
    EXPECT_EQ(d.m_Shadows.m_Type, kLightShadowsSoft);
    EXPECT_EQ(d.m_CullingMask, 0x55u);
    testsupport::ForEachDamagedCopy(bytes, "VR_LIGHT_FUZZ_RUNS", 300, 53u, [&](const dynamic_array<uint8_t>& damaged) {
        ReadStoredObject(*b.component, damaged);
        // Brings damaged values back into range before the derived terms are computed from them;
        // in the other order the area range could come from values that are later replaced.
        b.component->CheckConsistency();
        b.component->RefreshDerivedData();
        const SharedLightData& l = b.component->GetLightData();
        EXPECT_GE(l.m_Type, 0);
        EXPECT_LE(l.m_Type, 3);
        EXPECT_GE(l.m_SpotAngle, 1.0f);
        EXPECT_LE(l.m_SpotAngle, 179.0f);
        EXPECT_FALSE(std::isnan(l.m_AreaRange));
    });
}

TEST(LightCulling, ScreenRectanglesOfPointLightsInFrontAndAcrossTheNearPlane)
{
    TestFrustum f;
    // With a 90° view x/z and y/z are the clip coordinates: the cube x 1..3,
    // y -1..1, z 9..11 spans x 1/11..3/9 and y -1/9..1/9.
    auto front = MakeLight(kLightPoint, Vector3f(2, 0, 10), 1.0f);
    Rectf rect;
    ASSERT_TRUE(CalculateLightScreenRect(front->component->GetLightData(), f.input.viewProjection, f.input.position, f.input.forward,
        f.input.nearClip, rect));
    // Clip coordinates from -1 to 1 map to 0 to 1 by (v + 1) / 2. The left edge comes from the far
    // face, 1/11 to 0.545, and the right edge from the near face, 3/9 to 0.667, which leaves a
    // width of 0.121.
    EXPECT_NEAR(rect.x, (1.0f / 11 + 1) * 0.5f, 1e-5f);
    EXPECT_NEAR(rect.width, (3.0f / 9 - 1.0f / 11) * 0.5f, 1e-5f);
    EXPECT_NEAR(rect.y, (1 - 1.0f / 9) * 0.5f, 1e-5f);
    EXPECT_NEAR(rect.height, 1.0f / 9, 1e-5f);
    // Around the camera: the part in front of the near plane covers the whole view.
    auto around = MakeLight(kLightPoint, Vector3f(0, 0, 0.5f), 1.0f);
    ASSERT_TRUE(CalculateLightScreenRect(around->component->GetLightData(), f.input.viewProjection, f.input.position, f.input.forward,
        f.input.nearClip, rect));
    EXPECT_FLOAT_EQ(rect.width, 1.0f);
    EXPECT_FLOAT_EQ(rect.height, 1.0f);
    // Wholly behind the camera: nothing on screen.
    auto behind = MakeLight(kLightPoint, Vector3f(0, 0, -5), 1.0f);
    EXPECT_FALSE(CalculateLightScreenRect(behind->component->GetLightData(), f.input.viewProjection, f.input.position, f.input.forward,
        f.input.nearClip, rect));
}

// Lights of every kind scattered in, across and out of view (short of the
// far plane), the list's length not a multiple of four: each lands where the
// light-by-light rule puts it, with that rule's fade and rectangle.
TEST(LightCulling, ScatteredLightsSortByTheLightByLightRule)
{
    TestFrustum f;
    f.input.cullingMask = 1;
    std::vector<std::unique_ptr<LightObject>> lights;
    uint32_t seed = 7;
    // A small generator with a fixed seed, so a failure can be repeated. It takes the upper bits
    // because the low bits of such a generator repeat after a few steps; the unsigned arithmetic
    // wraps by definition.
    auto next = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 16) % uint32_t(n));
    };
    const int kinds[] = { kLightPoint, kLightPoint, kLightPoint, kLightSpot, kLightDirectional };
    for (int i = 0; i < 403; ++i)
    {
        const int type = kinds[next(5)];
        // The centre reaches z = 84 at most and the range 12, so even the wider sphere of a spot,
        // 12 * 1.035, ends before the far plane at 100. The plain rule below can therefore ignore
        // farClip.
        auto light = MakeLight(type, Vector3f(float(next(90) - 45), float(next(30) - 15), float(next(110) - 25)), 1.0f + float(next(12)));
        if (next(10) == 0)
            light->component->SetCullingMask(2);
        if (next(12) == 0)
            light->component->SetIntensity(0.0f);
        if (next(4) == 0)
            light->component->SetShadowType(kLightShadowsHard);
        lights.push_back(std::move(light));
    }
    struct Expected
    {
        // Points at the light's current record. It stays valid because no light is changed between
        // filling the groups and comparing them.
        const SharedLightData* data;
        float fade;
        Rectf rect;
    };
    std::vector<Expected> groups[kActiveLightGroupCount];
    std::vector<uint8_t> shadows[2];
    // Walks the list in its own order, since the groups are compared entry by entry and the cull
    // must keep that order.
    for (Light& light : GetLightList())
    {
        const SharedLightData& d = light.GetLightData();
        if (!IsLightCullable(d, f.input.cullingMask) || (d.m_Type != kLightSpot && d.m_Type != kLightPoint))
            continue;
        const int k = d.m_Type == kLightSpot ? 0 : 1;
        // Recorded before the frustum is tested, so localHasShadows also covers lights that are
        // dropped afterwards for being too far out.
        shadows[k].push_back(d.m_Shadows.m_Type != kLightShadowsNone);
        const Vector3f c = d.GetWorldPosition();
        // The rim of a spot's base lies further from its tip than the range: the distance is range
        // / cos(half angle), 10.35 for range 10 and a 30 degree cone.
        const float r = k == 0 ? d.m_Range * d.m_InvCosHalfSpotAngle : d.m_Range;
        // Becomes the greatest distance by which the centre lies outside a plane, and is negative
        // when it is inside all six. Fades and rectangles are compared exactly further down, so
        // reordering these sums could change a last bit and fail the test.
        float outside = -std::numeric_limits<float>::infinity();
        for (const Plane& p : f.planes)
            outside = std::max(outside, -(p.normal.x * c.x + p.normal.y * c.y + p.normal.z * c.z + p.distance));
        Rectf rect;
        // Touching the frustum is not enough for the on-screen group: a light whose rectangle
        // comes out empty goes to the off-screen group with full fade. One that does not touch
        // fades out until its centre is twice the radius away, and beyond that it is in no group.
        if (r > outside && CalculateLightScreenRect(d, f.input.viewProjection, f.input.position, f.input.forward, f.input.nearClip, rect))
            groups[k == 0 ? kActiveOnScreenSpot : kActiveOnScreenPoint].push_back({ &d, 1.0f, rect });
        else if (r > outside)
            groups[k == 0 ? kActiveOffScreenSpot : kActiveOffScreenPoint].push_back({ &d, 1.0f, Rectf() });
        else if (outside < 2.0f * r)
            groups[k == 0 ? kActiveOffScreenSpot : kActiveOffScreenPoint].push_back({ &d, 1.0f - (outside - r) / r, Rectf() });
    }
    // Spots come first and points after them, whatever their order in the list.
    std::vector<uint8_t> allShadows = shadows[0];
    allShadows.insert(allShadows.end(), shadows[1].begin(), shadows[1].end());
    // In one piece, and split over job ranges whose lengths are not multiples of four.
    for (int processors : { 0, 4 })
    {
        SCOPED_TRACE(processors);
        // Ends the job system at the close of each round; with 0 it is never started and the cull
        // runs in one piece.
        std::optional<ScopedJobSystem> jobs;
        if (processors != 0)
            jobs.emplace(processors);
        ActiveLights out;
        CullLights(f.input, out);
        EXPECT_EQ(out.localHasShadows, allShadows);
        // Starts after the directional group, for which no expectations are collected; those
        // lights are in the scene so that the cull has to sort them out.
        for (int g = kActiveOnScreenSpot; g < kActiveLightGroupCount; ++g)
        {
            SCOPED_TRACE(g);
            ASSERT_EQ(out.GroupCount(ActiveLightGroup(g)), int(groups[g].size()));
            for (size_t n = 0; n < groups[g].size(); ++n)
            {
                const ActiveLight& a = out.lights[size_t(out.GroupBegin(ActiveLightGroup(g))) + n];
                const Expected& e = groups[g][n];
                EXPECT_EQ(a.lightData, e.data) << n;
                if (g == kActiveOnScreenSpot || g == kActiveOnScreenPoint)
                {
                    EXPECT_TRUE(a.screenRects[0].x == e.rect.x && a.screenRects[0].y == e.rect.y &&
                        a.screenRects[0].width == e.rect.width && a.screenRects[0].height == e.rect.height)
                        << n;
                }
                else
                    EXPECT_EQ(a.fade, e.fade) << n;
            }
        }
    }
    // Enough of each kind that every path is taken.
    EXPECT_GT(groups[kActiveOnScreenPoint].size(), 20u);
    EXPECT_GT(groups[kActiveOffScreenPoint].size(), 5u);
    EXPECT_GT(groups[kActiveOnScreenSpot].size(), 5u);
}

// A cull keeps the references of lights that stay from the previous cull;
// whatever the order of joining and leaving, each record holds exactly one.
TEST(LightCulling, EachRecordHoldsOneReferenceAcrossCulls)
{
    TestFrustum f;
    std::unique_ptr<ComponentOnObject<Light>> lights[3];
    int baseline[3];
    for (int i = 0; i < 3; ++i)
    {
        lights[i] = MakeLight(kLightPoint, Vector3f(float(i), 0, 10));
        // Measured and not assumed, because the light itself already holds a reference before any
        // cull.
        baseline[i] = lights[i]->component->GetSharedLightData()->RefCount();
    }
    auto place = [&](int i, float z) {
        // At z = -50 a light with range 10 is more than 20 outside the near plane, so it is
        // dropped and not just faded.
        lights[i]->transform->SetLocalPosition(Vector3f(float(i), 0, z));
        lights[i]->component->OnTransformChanged();
    };
    ActiveLights first, second;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int inFirst[3];
    };
    const Step steps[] = {
        { "all in view", [] {}, { 1, 1, 1 } },
        { "the middle one leaves: the last moves up", [&] { place(1, -50); }, { 1, 0, 1 } },
        { "it comes back", [&] { place(1, 10); }, { 1, 1, 1 } },
        { "the first leaves", [&] { place(0, -50); }, { 0, 1, 1 } },
        { "all leave", [&] { place(1, -50), place(2, -50); }, { 0, 0, 0 } },
        { "two come back", [&] { place(0, 10), place(2, 10); }, { 1, 0, 1 } },
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        CullLights(f.input, first);
        // The second result gives each visible light one more holder, so a visible light stands at
        // its baseline plus 2. Changing a light while results hold its record gives it a new one,
        // so the count is read from the current record after both culls.
        CullLights(f.input, second);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lights[i]->component->GetSharedLightData()->RefCount(), baseline[i] + 2 * step.inFirst[i]) << i;
    }
    // Clearing must give back the last references, so the counts return to their starting values
    // while the lights still exist.
    first.Clear();
    second.Clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lights[i]->component->GetSharedLightData()->RefCount(), baseline[i]);
}

// The cull reads the list's own copy of each light's culling values: every
// change after a light joined must reach it, and leaving keeps the others' order.
TEST(LightCulling, ChangesAfterJoiningReachTheCullAndLeavingKeepsTheOrder)
{
    TestFrustum f;
    auto a = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    auto b = MakeLight(kLightPoint, Vector3f(1, 0, 10));
    auto c = MakeLight(kLightPoint, Vector3f(-1, 0, 10));
    ActiveLights out;
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 3);

    b->transform->SetLocalPosition(Vector3f(0, 0, -50)); // out of reach behind the camera
    b->component->OnTransformChanged();
    // Changes the intensity without moving the light, so this value has to reach the list's copy
    // by itself.
    c->component->SetIntensity(0.0f);
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out.lights[0].lightData, a->component->GetSharedLightData());

    // The light is about 50 behind the near plane, so a range of 100 reaches into view.
    b->component->SetRange(100.0f); // reaches the view again from behind
    c->component->SetIntensity(1.0f);
    // The intensity is back to normal, but a mask of 0 shares no bit with a camera, so the light
    // stays out and the count is 2, for the other two.
    c->component->SetCullingMask(0);
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 2);

    c->component->SetCullingMask(0xFFFFFFFFu);
    // Destroys the first light in the list. The other two must close up in their old order, not
    // have the last one moved into the gap.
    a.reset();
    CullLights(f.input, out);
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out.lights[0].lightData, b->component->GetSharedLightData());
    EXPECT_EQ(out.lights[1].lightData, c->component->GetSharedLightData());

    // The list keeps each light's record to copy: every change reaches it,
    // a record held by an earlier cull included (the light copies its data).
    const std::function<void()> changes[] = {
        [&] { b->component->SetColor(ColorRGBAf(1, 0, 0, 1)); },
        [&] { b->component->SetIntensity(3.0f); },
        [&] { b->component->SetRenderMode(kLightRenderModeImportant); },
        [&] {
            b->transform->SetLocalPosition(Vector3f(2, 1, 20));
            b->component->OnTransformChanged();
        },
    };
    for (const auto& change : changes)
    {
        change();
        // A new result for each change, while out still holds the records of the cull before; the
        // light must therefore copy its record, and the list has to follow to the new one.
        ActiveLights later;
        CullLights(f.input, later);
        ASSERT_EQ(later.Count(), 2);
        const SharedLightData& d = b->component->GetLightData();
        const ActiveLight& r = later.lights[0];
        EXPECT_EQ(r.lightData, b->component->GetSharedLightData());
        EXPECT_FLOAT_EQ(r.luminance, d.GetLuminance());
        EXPECT_EQ(r.renderMode, d.m_RenderMode);
        // These terms are stored in the entry itself, so they are compared with the record to show
        // that none was left over from before the change.
        EXPECT_FLOAT_EQ(r.positionRange.x, d.GetWorldPosition().x);
        EXPECT_FLOAT_EQ(r.positionRange.w, d.GetEffectiveRange());
    }
}
