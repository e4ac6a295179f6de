/*
 * Tests light halos from the list that stores them to the draw that shows them. The list and the
 * vertex builder are checked on their own with local data, while the fixture tests use the shared
 * list, which lights fill and DrawHalos reads. That list outlives a single test, so the fixture
 * clears it at both ends. Lights scale their halo by the strength in the render settings, which
 * the fixture therefore places in the manager table before a light is made.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Overlays/Halos.h"
#include "Runtime/Camera/RenderSettings.h"
#include "tests/Runtime/Camera/Overlays/OverlayTestSupport.h"

[[gnu::used]] static ModuleClassRegistrar* const kLightRegistrar = &gLightClasses;

namespace
{
// Builds an entry in view space, where negative z is in front of the camera; handle and layer mask
// keep their defaults.
HaloEntry HaloAt(float z, float size, ColorRGBA32 color = ColorRGBA32(200, 100, 50, 255))
{
    HaloEntry e;
    e.viewPosition = Vector3f(1, 2, z);
    e.size = size;
    e.color = color;
    return e;
}

class HaloTest : public overlaytest::OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        GetHaloList().Clear();
        render = MakeObject<RenderSettings>();
        SetManagerInTable(kRenderSettingsIndex, render);
    }
    // The settings leave the manager table before they are destroyed, so the table never holds a
    // pointer to a dead object. The base teardown comes last because it takes down what these
    // steps still use.
    void TearDown() override
    {
        GetHaloList().Clear();
        SetManagerInTable(kRenderSettingsIndex, nullptr);
        Object::DestroySingle(render);
        OverlayTest::TearDown();
    }
    RenderSettings* render = nullptr;
};
} // namespace

TEST(HaloList, HandlesFollowTheLastEntryAndRemovalKeepsOrder)
{
    HaloList list;
    EXPECT_EQ(list.Add(), 1);
    EXPECT_EQ(list.Add(), 2);
    EXPECT_EQ(list.Add(), 3);
    // A new handle is the last entry's handle plus one. With 3 removed the last is 2, so the next
    // Add gives 3 again; a holder of the old 3 would now reach the new entry.
    list.Remove(3);
    EXPECT_EQ(list.Add(), 3) << "the removed last handle comes back";
    // Removing the first entry moves the others down in order, which keeps the handles ascending
    // and the last one the highest.
    list.Remove(1);
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].handle, 2);
    EXPECT_EQ(list.Entries()[1].handle, 3);
    list.Update(99, Vector3f(1, 1, 1), ColorRGBA32(1, 2, 3, 4), 8, 5);
    EXPECT_EQ(list.Entries()[0].size, 1.0f) << "an unknown handle changes nothing";
    list.Update(3, Vector3f(1, 1, 1), ColorRGBA32(1, 2, 3, 4), 8, 5);
    EXPECT_EQ(list.Find(3)->size, 5.0f);
    EXPECT_EQ(list.Find(3)->layerMask, 8u);
    EXPECT_EQ(list.Find(2)->color, ColorRGBA32(0, 0, 0, 255)) << "a new entry starts opaque black";
}

TEST(HaloGeometry, StripLayoutAndTextureCoordinates)
{
    HaloVertex v[kHaloVertexCount];
    BuildHaloVertices(HaloAt(-10, 2), false, Vector3f(), false, v);
    // The centre of the halo is pulled towards the camera by about a third of its size: -10 +
    // 0.666 = -9.334. The rim stays at -10.
    const Vector3f centre(1, 2, -10 + 2 * 0.333f);
    // The strip returns to the centre again and again between rim points; these indices are some
    // of those visits.
    for (int i : { 0, 1, 3, 5, 19, 20 })
    {
        EXPECT_FLOAT_EQ(v[i].position.z, centre.z) << i;
        EXPECT_EQ(v[i].u, 0.5f);
    }
    // R0 = (x - a, y), R1 = (x - a, y - a), R4 = (x + a, y), R8 = R0.
    EXPECT_EQ(v[2].position.x, -1.0f);
    // With the centre at (1, 2) and a = 2, R0 is (-1, 2), R1 has y = 0 and R4 has x = 3. They sit
    // at v[2], v[4] and v[10], and v[18] is R0 again, which closes the ring.
    EXPECT_EQ(v[2].position.y, 2.0f);
    EXPECT_EQ(v[4].position.y, 0.0f);
    EXPECT_EQ(v[10].position.x, 3.0f);
    EXPECT_EQ(v[18].position.x, v[2].position.x);
    EXPECT_EQ(v[2].position.z, -10.0f);
    EXPECT_EQ(v[4].u, 0.0f);
    EXPECT_EQ(v[4].v, 0.0f);
    EXPECT_EQ(v[12].u, 1.0f);
    EXPECT_EQ(v[12].v, 1.0f);
    EXPECT_EQ(v[0].color, ColorRGBA32(200, 100, 50, 255)) << "two sizes or more in front: unchanged";
}

TEST(HaloGeometry, FadesLinearlyToBlackAtOneSize)
{
    // The size is 2, so the factor is depth / 2 - 1, held at 1 from depth 4 on. Depth 3 gives 0.5
    // and turns 200 into 100; depth 2 gives 0.
    const struct
    {
        float z;
        uint8_t red;
    } cases[] = { { -4.0f, 200 }, { -3.0f, 100 }, { -2.0f, 0 } };
    for (const auto& c : cases)
    {
        HaloVertex v[kHaloVertexCount];
        BuildHaloVertices(HaloAt(c.z, 2, ColorRGBA32(200, 200, 200, 255)), false, Vector3f(), false, v);
        // One step of tolerance leaves room for the rounding to a byte.
        EXPECT_NEAR(v[0].color.r, c.red, 1) << c.z;
    }
}

TEST_F(HaloTest, LightsKeepTheirEntryWhileTheyDrawAHalo)
{
    render->m_HaloStrength = 0.5f;
    ComponentOnObject<Light> light;
    light.component->Reset();
    light.component->SetRange(4);
    light.component->SetDrawHalo(true);
    const int32_t handle = light.component->GetHaloHandle();
    ASSERT_NE(handle, 0);
    const HaloEntry* e = GetHaloList().Find(handle);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->size, 2.0f) << "strength × range";
    EXPECT_EQ(e->layerMask, 1u);
    const uint8_t expected = NormalizedToByte(LinearToGammaSpace(0.5f));
    EXPECT_EQ(e->color.r, expected) << "white scaled by the strength in gamma form";

    light.component->SetEnabled(false);
    // 0 means that the light has no entry; handles from the list start at 1.
    EXPECT_EQ(light.component->GetHaloHandle(), 0);
    EXPECT_TRUE(GetHaloList().IsEmpty());
    light.component->SetEnabled(true);
    EXPECT_NE(light.component->GetHaloHandle(), 0) << "a new entry when enabled again";
    light.component->SetDrawHalo(false);
    EXPECT_TRUE(GetHaloList().IsEmpty());

    render->m_HaloStrength = 0;
    light.component->SetDrawHalo(true);
    // The entry must be looked up again, because the earlier pointer led to an entry that has been
    // removed since.
    e = GetHaloList().Find(light.component->GetHaloHandle());
    ASSERT_NE(e, nullptr) << "strength 0 keeps the entry";
    EXPECT_EQ(e->size, 0.0f);
    EXPECT_EQ(e->color, ColorRGBA32(0, 0, 0, 0));
}

TEST_F(HaloTest, VisibleHalosGoOutInOneStripDraw)
{
    UseBuiltinShader(kBuiltinShaderLightHalo, 1);
    ComponentOnObject<Camera> camera;
    // Clears bit 5 alone, so the halo with layer mask 1 << 5 is culled and those with mask 1 pass.
    camera.component->SetCullingMask(~(1u << 5));
    HaloList& list = GetHaloList();
    const struct
    {
        Vector3f position;
        float size;
        uint32_t layer;
    } halos[] = {
        { Vector3f(0, 0, -5), 1, 1 },    // drawn
        { Vector3f(0, 0, -0.5f), 1, 1 }, // less than its size in front
        { Vector3f(0, 0, 3), 1, 1 },     // behind
        { Vector3f(0, 0, -5), 1, 1u << 5 }, // culled layer
        { Vector3f(1, 0, -8), 2, 1 },    // drawn
    };
    for (const auto& h : halos)
        list.Update(list.Add(), h.position, ColorRGBA32(255, 255, 255, 255), h.layer, h.size);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, 0));
    // Makes this matrix differ from the identity passed to DrawHalos; otherwise a draw that failed
    // to restore it would go unnoticed.
    view.m_Data[0] = 2; // kept by the draw
    device->SetViewMatrix(view);
    ASSERT_TRUE(DrawHalos(*camera.component, Matrix4x4f::identity, false));
    RecordingDynamicVBO& vbo = device->Vbo();
    ASSERT_EQ(vbo.draws.size(), 1u);
    ASSERT_EQ(vbo.draws[0].ranges.size(), 1u);
    // Two of the five halos survive, and both lie in one range, so the strip runs on from one to
    // the next.
    EXPECT_EQ(vbo.draws[0].ranges[0].vertexCount, 2 * kHaloVertexCount);
    EXPECT_EQ(vbo.draws[0].ranges[0].topology, kPrimitiveTriangleStrip);
    const RecordingDynamicVBO::Chunk& chunk = vbo.chunks[size_t(vbo.draws[0].chunk)];
    const HaloVertex* v = reinterpret_cast<const HaloVertex*>(chunk.vertices.data());
    EXPECT_FLOAT_EQ(v[kHaloVertexCount].position.z, -8 + 2 * 0.333f) << "the second drawn halo follows the first";
    EXPECT_EQ(device->GetViewMatrix().m_Data[0], 2.0f) << "the view matrix comes back";

    EXPECT_FALSE(DrawHalos(*camera.component, Matrix4x4f::identity, true)) << "a replacement render draws no halos";
}
