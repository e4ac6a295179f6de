/*
 * Checks the decisions deferred shading takes before it draws: which stencil bits stand for light
 * layers, how a light is drawn, and in what order lights and reflection probes come. The stencil
 * tests follow one path, from the lights' culling masks through a table of layers to the masks and
 * reference of a light pass. The other tests fill lights, probes or scene nodes by hand and
 * compare the resulting list with a fixed order. Only the motion vector test builds a scene, and
 * it stops at the gathered items without drawing them.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

using looptest::Scene;

TEST(DeferredStencil, ExcludedLayersTakeStencilBitsThreeDownToZero)
{
    struct Case
    {
        uint32_t mask;
        int32_t bits[32]; // by layer; unlisted layers -1
        int32_t count;
    };
    // Every layer has to start at -1, since 0 is a real bit number: layer 20 gets it below.
    auto none = [] {
        Case c{};
        for (int32_t& b : c.bits)
            b = -1;
        return c;
    };
    Case empty = none();
    Case five = none();
    // Five excluded layers compete for four bits. Going up the layers, 2, 5, 9 and 20 take bits 3,
    // 2, 1 and 0, and layer 31 finds none left and stays at -1. The count is still 5, so it counts
    // excluded layers and not assigned bits.
    five.mask = (1u << 2) | (1u << 5) | (1u << 9) | (1u << 20) | (1u << 31);
    five.bits[2] = 3;
    five.bits[5] = 2;
    five.bits[9] = 1;
    five.bits[20] = 0;
    five.count = 5;
    Case one = none();
    one.mask = 1u << 7;
    one.bits[7] = 3;
    one.count = 1;
    for (const Case& c : { empty, five, one })
    {
        LightLayerStencilTable table;
        BuildLightLayerStencilTable(table, c.mask);
        // Layer 31 sets the top bit, so the expected mask is cast to the signed type and compares
        // as a negative number.
        EXPECT_EQ(table.Mask(), int32_t(c.mask));
        EXPECT_EQ(table.Count(), c.count);
        for (uint32_t layer = 0; layer < 32; ++layer)
            EXPECT_EQ(table.BitOfLayer(layer), c.bits[layer]) << "mask " << c.mask << " layer " << layer;
    }
}

TEST(DeferredStencil, ALightTestsTheBitsOfTheLayersItExcludes)
{
    SharedLightData data(kMemBaseObject); // outlives the list's references
    ActiveLights lights;
    ActiveLight a, b;
    // Each light leaves out a single layer, so the excluded layers of the whole list are 5 and 8.
    // The lower one takes bit 3 and the next one bit 2.
    a.cullingMask = ~(1u << 5);
    b.cullingMask = ~(1u << 8);
    a.lightData = b.lightData = &data;
    lights.Add(a, kActiveDirectional);
    lights.Add(b, kActiveOnScreenPoint);
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(table, ExcludedLightLayers(lights));
    EXPECT_EQ(LayerStencilBit(table, 5), 1u << 3);
    EXPECT_EQ(LayerStencilBit(table, 8), 1u << 2);
    EXPECT_EQ(LayerStencilBit(table, 0), 0u);
    // The light that excludes layer 5 reads bit 3: layer-5 pixels hold it and fail the equal test.
    const uint32_t excluded = ExcludedLayerStencilBits(table, a.cullingMask);
    // Bit 2 must be absent here: layer 8 is excluded by the other light only, and this light still
    // has to reach its pixels.
    EXPECT_EQ(excluded, 1u << 3);
    EXPECT_EQ(ExcludedLayerStencilBits(table, 0xFFFFFFFFu), 0u);

    // The read mask is the reference plus the excluded layer's bit 0x08. In the first case a pixel
    // holding 0x80 gives 0x80 & 0x88 = 128 and matches, while one holding 0x88 keeps the extra bit
    // and fails. A mixed light adds 0x40 to both sides (0xC8 and 192), and a marked one adds 0x10
    // (0x98 and 144) and may write that bit alone.
    struct Case
    {
        int bakeType;
        bool marked;
        uint8_t read, write;
        int reference, op;
    } const cases[] = {
        { kLightBakeRealtime, false, 0x88, 0xFF, 128, 0 },
        { kLightBakeMixed, false, 0xC8, 0xFF, 192, 0 },
        { kLightBakeRealtime, true, 0x98, 0x10, 144, 1 },
    };
    for (const Case& c : cases)
    {
        const DeferredLightStencil s = DeferredLightPassStencil(c.bakeType, excluded, c.marked);
        EXPECT_EQ(s.readMask, c.read);
        EXPECT_EQ(s.writeMask, c.write);
        EXPECT_EQ(s.reference, c.reference);
        EXPECT_EQ(s.passOp, c.op);
        EXPECT_EQ(s.depthFailOp, c.op);
        EXPECT_EQ(s.compare, 3);
    }
}

TEST(DeferredLights, QuadsAndMarkedVolumes)
{
    // A directional light is a quad whatever the planes say, while a point light becomes one only
    // when it crosses both the near and the far plane. No case is both a quad and marked.
    struct Case
    {
        int type, bakeType;
        bool nearPlane, farPlane;
        bool quad, marked;
    } const cases[] = {
        { kLightDirectional, kLightBakeRealtime, false, false, true, false },
        { kLightPoint, kLightBakeRealtime, false, false, false, true },
        { kLightPoint, kLightBakeRealtime, true, false, false, false }, // the camera is inside: back faces, no marking
        { kLightPoint, kLightBakeRealtime, true, true, true, false },
        { kLightSpot, kLightBakeMixed, false, false, false, false },
        { kLightArea, kLightBakeRealtime, false, false, false, false },
    };
    for (const Case& c : cases)
    {
        ActiveLight a;
        a.type = c.type;
        a.bakeType = c.bakeType;
        a.intersectsNear = c.nearPlane;
        a.intersectsFar = c.farPlane;
        EXPECT_EQ(DeferredLightAsQuad(a), c.quad) << c.type;
        EXPECT_EQ(DeferredLightNeedsMarking(a), c.marked) << c.type;
    }
}

TEST(DeferredLights, TheMainLightComesLastAndOffScreenLightsStayOut)
{
    SharedLightData data(kMemBaseObject);
    CullingResults results;
    ActiveLight sun, lamp, hidden;
    sun.lightData = lamp.lightData = hidden.lightData = &data;
    sun.onScreen = lamp.onScreen = true;
    sun.type = kLightDirectional;
    results.activeLights.Add(sun, kActiveDirectional);
    results.activeLights.Add(lamp, kActiveOnScreenPoint);
    results.activeLights.Add(hidden, kActiveOffScreenPoint);
    // With this flag set, the light at index 0 goes to the list's separate main slot and must not
    // appear among the entries as well.
    results.activeLights.hasMainLight = true;
    DeferredLightList list;
    CollectDeferredLights(list, results);
    ASSERT_EQ(list.entries.size(), 1u);
    // The list points into the results' own light array, so the results have to outlive it and
    // must not grow after the lights are collected.
    EXPECT_EQ(list.entries[0].light, &results.activeLights.lights[1]);
    EXPECT_EQ(list.main.light, &results.activeLights.lights[0]);
}

TEST(DeferredReflectionsOrder, LowImportanceAndLargeBoxesFirst)
{
    ReflectionProbe small, large, important;
    // The two boxes of default importance are told apart by size alone. Multiplied with its sign,
    // the large one would give -512 and rank below the small one's 8.
    small.boxSize = Vector3f(2, 2, 2);
    large.boxSize = Vector3f(-8, 8, 8); // sizes count by magnitude
    important.importance = 5;
    // This is the largest box of the three and still sorts last, which shows that importance
    // outranks size.
    important.boxSize = Vector3f(20, 20, 20);
    std::vector<const ReflectionProbe*> probes = { &important, &small, &large };
    SortProbesForDeferredReflections(probes);
    EXPECT_EQ(probes[0], &large);
    EXPECT_EQ(probes[1], &small);
    EXPECT_EQ(probes[2], &important);
}

namespace
{
// Adds nothing to its base and only gives the suite a name of its own.
class MotionVectorGatherTest : public looptest::RecordingTest
{
};
} // namespace

// Mode 0 draws nothing of its own; a still object is skipped in mode 1 and
// forced to "no motion" in mode 2; an own motion-vector pass always draws.
TEST_F(MotionVectorGatherTest, StillObjectsSkipOrForceNoMotion)
{
    Shader* plain = looptest::MakeShader("Test/Plain", nullptr, { { "ForwardBase" } });
    Shader* own = looptest::MakeShader("Test/OwnMotion", nullptr, { { "ForwardBase" }, { "MotionVectors" } });
    Shader* fallbackShader = looptest::MakeShader("Test/Motion", nullptr, { { "MotionVectors" }, { nullptr }, { nullptr } });
    ASSERT_EQ(FindMotionVectorPass(*own), 1);
    ASSERT_EQ(FindMotionVectorPass(*plain), -1);
    struct Case
    {
        Shader* shader;
        int mode;
        bool moved;
        bool drawn;
        bool ownPass;
    } const cases[] = {
        { plain, kMotionVectorsCamera, true, false, false },
        { plain, kMotionVectorsObject, false, false, false },
        { plain, kMotionVectorsObject, true, true, false },
        { plain, kMotionVectorsForceNoMotion, false, true, false },
        { own, kMotionVectorsObject, false, true, true },
    };
    Scene s;
    std::vector<RenderQueueEntry> objects;
    for (const Case& c : cases)
    {
        const uint32_t index = s.AddNode({ s.MakeMaterial(c.shader) }, Vector3f(0, 0, 5));
        RenderNode& node = s.scene->queue.GetNode(index);
        node.previousWorldMatrix = node.worldMatrix;
        // The two shifts lie on either side of the tolerance: 0.01 counts as movement and 0.000005
        // does not. The second is deliberately not zero, so an exact comparison of the matrices
        // would fail the test.
        if (c.moved)
            node.previousWorldMatrix.Get(0, 3) += 0.01f;
        else
            node.previousWorldMatrix.Get(0, 3) += 5e-6f; // within the tolerance: still
        // The mode is a bit field inside the renderer flags and has to be shifted into place. This
        // assignment clears the other flags.
        node.rendererFlags = uint32_t(c.mode) << kMotionVectorsShift;
        RenderQueueEntry e{};
        e.shader = c.shader;
        e.nodeIndex = index;
        e.subShader = -1;
        objects.push_back(e);
    }
    s.Finish();
    MotionVectorFallback fallback;
    fallback.shader = fallbackShader;
    // The pass pointer and the index set below must name the same pass of the fallback shader.
    fallback.pass = fallbackShader->GetRuntimeShader()->subShaders[0]->passes[0];
    fallback.passIndex = 0;
    std::vector<MotionVectorDrawItem> items;
    GatherMotionVectorItems(s.scene->queue, objects, fallback, Matrix4x4f::identity, Matrix4x4f::identity, items);
    // Walks the items in step with the cases that draw. Cases 0 and 1 are passed over, so the
    // first item must carry object index 2. The comparison after the loop catches surplus items.
    size_t next = 0;
    for (uint32_t i = 0; i < std::size(cases); ++i)
    {
        if (!cases[i].drawn)
            continue;
        ASSERT_LT(next, items.size());
        EXPECT_EQ(items[next].objectIndex, i);
        EXPECT_EQ(items[next].shader, cases[i].ownPass ? cases[i].shader : fallbackShader) << i;
        ++next;
    }
    EXPECT_EQ(next, items.size());
    for (Shader* shader : { plain, own, fallbackShader })
        Object::DestroySingle(shader);
}
