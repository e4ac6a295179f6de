/*
 * Pins down the small decisions a render loop makes around its draws: the list a node goes to, its
 * sort key, the sub-mesh and replacement lookups, pass filtering and chunking, and the built-in
 * values handed to the device. The tests run on the recording device that the base fixture
 * installs, so the checks read return values and stored parameters instead of pixels. A test that
 * fills the queue lists adds its nodes and calls Finish first, then lets MakeContext build the
 * context into a holder. The holder is released before the scene and the shaders go.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

using looptest::Scene;

class RenderLoopTest : public looptest::RecordingTest
{
protected:
    // A context over `scene` for a camera at the origin looking down +z.
    RenderLoopContext* MakeContext(Scene& s, Camera& camera, RenderLoopHolder& holder)
    {
        // The context has to exist before its sort parameters can be set. The returned pointer is
        // the one kept in the holder, so callers end it with ReleaseRenderLoopContext(holder) and
        // must not use it afterwards.
        CreateRenderLoopContext(camera, *s.scene, holder);
        SetupSortParameters(holder, false, false);
        return holder.context;
    }

};

TEST_F(RenderLoopTest, QueueTwoThousandFiveHundredIsOpaqueAndOneMoreIsTransparent)
{
    Shader* shader = looptest::MakeShader("Test/Queues", nullptr, { { "ForwardBase" } });
    Scene s;
    struct Case
    {
        // -1 stands for a material that sets no queue of its own, so the shader's queue decides.
        int32_t custom;
        bool opaque;
    } cases[] = { { 2500, true }, { 2501, false }, { -1, true }, { 3000, false }, { 1000, true } };
    // Nodes are added in table order to an empty scene, so a node's index equals its case's index;
    // the search below relies on that.
    for (const Case& c : cases)
        s.AddNode({ s.MakeMaterial(shader, c.custom) }, Vector3f(0, 0, 5));
    s.Finish();
    ComponentOnObject<Camera> camera;
    RenderLoopHolder holder;
    RenderLoopContext* context = MakeContext(s, *camera.component, holder);
    FillRenderQueueLists(*context);
    // Together with the search per case, this total shows that a node lands in one list and not in
    // both.
    ASSERT_EQ(context->opaque.size() + context->transparent.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::vector<RenderQueueEntry>& list = cases[i].opaque ? context->opaque : context->transparent;
        bool found = false;
        for (const RenderQueueEntry& e : list)
            found |= e.nodeIndex == i;
        EXPECT_TRUE(found) << "custom queue " << cases[i].custom;
    }
    // The list is still in fill order: node 1 (2501) went to the transparent list, so the second
    // opaque entry is node 2, the case with -1.
    EXPECT_EQ(context->opaque[1].renderQueue, kQueueGeometry); // the shader's queue when the slot sets none
    ReleaseRenderLoopContext(holder);
    Object::DestroySingle(shader);
}

// A slot beyond the node's sub-mesh range is clamped to the last one: with first 10 and count 2,
// slot 2 gives 10 + 1 = 11. A count of 0 means there is no range to clamp to, so slot 2 gives 10 +
// 2 = 12.
TEST_F(RenderLoopTest, SlotsOfAStaticBatchShareItsLastSubMesh)
{
    RenderNode node = RenderNode();
    node.firstSubMesh = 10;
    node.subMeshCount = 2;
    EXPECT_EQ(SubMeshOfSlot(node, 0), 10);
    EXPECT_EQ(SubMeshOfSlot(node, 1), 11);
    EXPECT_EQ(SubMeshOfSlot(node, 2), 11);
    node.subMeshCount = 0;
    EXPECT_EQ(SubMeshOfSlot(node, 2), 12);
}

TEST_F(RenderLoopTest, ShadowsOnlyNodesAndSortingGroups)
{
    Shader* shader = looptest::MakeShader("Test/Groups", nullptr, { { "ForwardBase" } });
    Scene s;
    Material* m = s.MakeMaterial(shader);
    const uint32_t hidden = s.AddNode({ m }, Vector3f(0, 0, 5));
    // Sets both bits of the two-bit shadow casting field at bit 6, the value 3. Such a node must
    // not reach the opaque list, which is why one entry is expected below although two nodes were
    // added.
    s.scene->queue.GetNode(hidden).rendererFlags = 0xC0u;
    const uint32_t grouped = s.AddNode({ m }, Vector3f(0, 0, 5));
    // The group's index sits from bit 12 up, so this node belongs to record 5, the last of the six
    // made below.
    s.scene->queue.GetNode(grouped).sortingGroup = 5u << 12;
    s.scene->queue.GetNode(grouped).sortingKey = 1;
    s.Finish();
    ComponentOnObject<Camera> camera;
    std::vector<SortingGroupRecord> groups(6, SortingGroupRecord{ AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), 99 });
    // The array holds six records in both rounds and only the count passed on changes. With 5,
    // index 5 is out of range and the node has to fall back to its own values; with 6 the record
    // is used.
    for (size_t count : { size_t(5), size_t(6) })
    {
        RenderLoopHolder holder;
        RenderLoopContext* context = MakeContext(s, *camera.component, holder);
        context->sortingGroups = groups.data();
        context->sortingGroupCount = count;
        FillRenderQueueLists(*context);
        ASSERT_EQ(context->opaque.size(), 1u);
        const RenderQueueEntry& e = context->opaque[0];
        EXPECT_EQ(e.nodeIndex, grouped);
        EXPECT_EQ(e.sortingKey, count == 6 ? 99u : 1u);
        // The key is the negated squared distance from the camera at the origin: the group's
        // centre at z = 20 gives -400, the node's own at z = 5 gives -25.
        EXPECT_FLOAT_EQ(e.distanceKey, count == 6 ? -400.0f : -25.0f);
        ReleaseRenderLoopContext(holder);
    }
    Object::DestroySingle(shader);
}

TEST_F(RenderLoopTest, SortDistancesByMode)
{
    ComponentOnObject<Camera> camera;
    Scene s;
    RenderLoopHolder holder;
    RenderLoopContext* c = MakeContext(s, *camera.component, holder);
    // The matrix and the position are overwritten, so the expected numbers don't depend on how the
    // camera component is set up.
    c->worldToCamera.SetIdentity();
    c->worldToCamera.Get(2, 2) = -1; // looking down +z: view depth is -z
    c->cameraPosition = Vector3f(0, 0, 0);
    c->sortAxis = Vector3f(0, 0, 1);
    struct Case
    {
        int mode;
        Vector3f centre;
        // In mode 1 the bias is added to the distance before squaring: (0, 3, 4) is 5 away, so
        // bias 1 gives -(5 + 1)² = -36. Mode 2 negates depth plus bias, -(4 + 1) = -5. In the last
        // case, 4 behind the camera, the key is the negated bias alone, -1, while the depth keeps
        // its sign. The bias doesn't enter the depth in the cases here.
        float bias, key, depth;
    } cases[] = {
        { 1, { 0, 3, 4 }, 0, -25, -4 },
        { 1, { 0, 3, 4 }, 1, -36, -4 },
        { 1, { 0, 0, 1 }, -3, 4, -1 }, // sqrt(1) - 3 = -2: the squared distance keeps the sign
        { 2, { 0, 0, 4 }, 1, -5, -4 },
        { 3, { 0, 0, 7 }, 0, -7, -7 },
        { 3, { 0, 0, -4 }, 1, -1, 4 },
    };
    for (const Case& k : cases)
    {
        c->sortMode = k.mode;
        float key = 0, depth = 0;
        CalculateSortDistances(*c, k.centre, k.bias, key, depth);
        EXPECT_FLOAT_EQ(key, k.key) << "mode " << k.mode << " bias " << k.bias;
        EXPECT_FLOAT_EQ(depth, k.depth);
    }
    ReleaseRenderLoopContext(holder);
}

TEST_F(RenderLoopTest, OrthographicCamerasSortByDepth)
{
    ComponentOnObject<Camera> camera;
    // Has to come before MakeContext, which settles the sort mode. Mode 2 is the one whose key is
    // taken from the view depth in the table above.
    camera.component->SetOrthographic(true);
    Scene s;
    RenderLoopHolder holder;
    EXPECT_EQ(MakeContext(s, *camera.component, holder)->sortMode, 2);
    ReleaseRenderLoopContext(holder);
}

TEST_F(RenderLoopTest, ReplacementSubShaderByTag)
{
    const ShaderTagID renderType = GetShaderTagID("RenderType");
    Shader* object = looptest::MakeShader("Test/Object", nullptr, { { "ForwardBase" } }, { { "RenderType", "Opaque" } });
    Shader* other = looptest::MakeShader("Test/Other", nullptr, { { "ForwardBase" } }, { { "RenderType", "Glass" } });
    Shader* replacement = looptest::MakeShader("Test/Replacement", nullptr, { { nullptr } }, { { "RenderType", "Opaque" } });
    Scene s;
    // Acquiring takes a reference that the test has to give back with Release before it ends.
    const SharedMaterialData& a = *s.MakeMaterial(object)->AcquireSharedMaterialData();
    const SharedMaterialData& b = *s.MakeMaterial(other)->AcquireSharedMaterialData();
    // The tag's value in the object's own shader is looked up among the replacement's sub-shaders:
    // Opaque matches sub-shader 0, Glass matches nothing and gives -1. Without a tag, or without a
    // replacement shader, nothing is compared and the answer is 0.
    EXPECT_EQ(FindReplacementSubShader(*object, replacement, renderType, a), 0);
    EXPECT_EQ(FindReplacementSubShader(*other, replacement, renderType, b), -1);
    EXPECT_EQ(FindReplacementSubShader(*other, replacement, 0, b), 0);
    EXPECT_EQ(FindReplacementSubShader(*other, nullptr, renderType, b), 0);
    const_cast<SharedMaterialData&>(a).Release();
    const_cast<SharedMaterialData&>(b).Release();
    for (Shader* sh : { object, other, replacement })
        Object::DestroySingle(sh);
}

// The chunk length is the quotient plus one, raised to 128 where it is smaller. 300 passes in 4
// would be 76 each, so they become 128, 128 and a rest of 44; 1000 in 2 become 501 and 499. Only
// the last chunk may fall below the minimum, and zero passes still give one empty chunk.
TEST_F(RenderLoopTest, PassChunksKeepAtLeastTheMinimum)
{
    struct Case
    {
        uint32_t passes;
        int planned;
        std::vector<uint32_t> sizes;
    } cases[] = { { 300, 4, { 128, 128, 44 } }, { 0, 4, { 0 } }, { 100, 1, { 100 } }, { 1000, 2, { 501, 499 } } };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> sizes;
        for (const PassChunk& k : SplitPassChunks(c.passes, c.planned))
            sizes.push_back(k.end - k.first);
        EXPECT_EQ(sizes, c.sizes) << c.passes;
    }
}

TEST_F(RenderLoopTest, DrawStateComparisonReasons)
{
    // These addresses point at nothing; they serve as distinct values to compare and must not be
    // dereferenced.
    ShaderFX::Pass* p1 = reinterpret_cast<ShaderFX::Pass*>(uintptr_t(16));
    ShaderFX::Pass* p2 = reinterpret_cast<ShaderFX::Pass*>(uintptr_t(32));
    const SharedMaterialData* m1 = reinterpret_cast<const SharedMaterialData*>(uintptr_t(64));
    DrawState base;
    base.material = m1;
    base.pass = p1;
    base.stateWord = 3;
    struct Case
    {
        // Each case alters one field of the base state, so the reason can be tied to that field.
        // Bits 15 and 18 of the state word have reasons of their own, 5 and 6, while another
        // change to the word (3 to 4) gives 1. A different shader alone gives 0: it doesn't break
        // a batch here.
        void (*change)(DrawState&);
        int reason;
    } cases[] = {
        { [](DrawState&) {}, 0 },
        { [](DrawState& d) { d.material = nullptr; }, 3 },
        { [](DrawState& d) { d.pass = nullptr; }, 4 },
        { [](DrawState& d) { d.a = 4; }, 15 },
        { [](DrawState& d) { d.stateWord |= 1u << 15; }, 5 },
        { [](DrawState& d) { d.stateWord |= 1u << 18; }, 6 },
        { [](DrawState& d) { d.stateWord = 4; }, 1 },
        { [](DrawState& d) { d.shader = reinterpret_cast<const Shader*>(uintptr_t(8)); }, 0 },
    };
    (void)p2;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // A fresh copy per case keeps the changes from adding up.
        DrawState next = base;
        cases[i].change(next);
        EXPECT_EQ(CompareDrawState(next, base), cases[i].reason) << i;
    }
}

TEST_F(RenderLoopTest, HarmonicsGoToTheDeviceAndTheSheet)
{
    // Only the first coefficient is non-zero. It has to arrive in the w of the red vector, with
    // the green one left at 0.
    SphericalHarmonicsL2 sh{};
    sh.sh[0] = 1;
    DynamicPropertySheet sheet;
    SetSHBuiltins(*device, sheet, sh);
    const BuiltinShaderParamValues& b = device->GetBuiltinParamValues();
    const BuiltinVector4& shar = b.vectors[BuiltinVectorSlot("voror_SHAr")];
    EXPECT_EQ(shar.w, 1);
    EXPECT_EQ(shar.x, 0);
    EXPECT_EQ(b.vectors[BuiltinVectorSlot("voror_SHAg")].w, 0);
    EXPECT_EQ(b.vectors[BuiltinVectorSlot("voror_SHC")].w, 1);
    // Appended without lookups: seven pending vectors until the sheet is merged.
    EXPECT_TRUE(sheet.HasPendingEntries());
    // The ranges count merged entries, so the merge has to come before the difference of the two
    // range starts can give the number of vectors.
    sheet.MergePendingEntries();
    EXPECT_EQ(sheet.GetRange(kSheetVector + 1) - sheet.GetRange(kSheetVector), 7);
}

TEST_F(RenderLoopTest, ForwardPassFilter)
{
    ShaderFX::Pass* pass = ShaderFX::NewPass();
    struct Case
    {
        // Without the vertex path, the always and base passes run, and the additive pass only when
        // there are pixel lights. On the vertex path one of three modes fits: plain vertex without
        // lightmaps, then VertexLM or VertexLMRGBM depending on the lightmaps' encoding.
        bool vertexPath, lightmapped, rgbm, pixelLights;
        int mode;
        bool accepted;
    } cases[] = {
        { false, false, false, false, kPassAlways, true },
        { false, false, false, false, kPassForwardBase, true },
        { false, false, false, false, kPassForwardAdd, false },
        { false, false, false, true, kPassForwardAdd, true },
        { false, false, false, false, kPassVertex, false },
        { true, false, false, false, kPassVertex, true },
        { true, true, false, false, kPassVertex, false },
        { true, true, false, false, kPassVertexLM, true },
        { true, true, true, false, kPassVertexLM, false },
        { true, true, true, false, kPassVertexLMRGBM, true },
        { true, false, false, false, kPassForwardBase, false },
    };
    for (const Case& c : cases)
    {
        ForwardPassFilter f;
        f.vertexPath = c.vertexPath;
        f.lightmapped = c.lightmapped;
        f.rgbmLightmaps = c.rgbm;
        f.hasPixelLights = c.pixelLights;
        EXPECT_EQ(ForwardPassAccepted(f, *pass, c.mode, {}), c.accepted) << c.mode << " vertex " << c.vertexPath;
    }
    pass->tags[kTagLightMode] = GetPassTypeTag(kPassForwardBase);
    // The last argument lists light mode tags to leave out: the base mode, accepted in the table
    // with an empty list, is refused once its tag is listed.
    EXPECT_FALSE(ForwardPassAccepted(ForwardPassFilter(), *pass, kPassForwardBase, { GetPassTypeTag(kPassForwardBase) }));
    pass->passFlags = 1; // needs soft vegetation
    // The list is empty again, so the refusal here comes from the pass flag and not from the tag.
    EXPECT_FALSE(ForwardPassAccepted(ForwardPassFilter(), *pass, kPassForwardBase, {}));
    ShaderFX::Pass::Release(pass);
}

TEST_F(RenderLoopTest, ReflectionProbeVectors)
{
    ReflectionProbeNodeData r;
    r.blend = 0.25f;
    r.probes[0].centre = Vector3f(1, 2, 3);
    r.probes[0].halfSize = Vector3f(INFINITY, INFINITY, INFINITY);
    r.probes[0].boxProjection = 1;
    r.probes[1].halfSize = Vector3f(1, 1, 1);
    // Four vectors per probe, the first probe in 0 to 3 and the second in 4 to 7. Within a probe,
    // index 1 is the box minimum, 2 the maximum, and the w of index 3 carries the box projection
    // flag.
    float v[8][4];
    ComputeReflectionProbeVectors(r, v);
    EXPECT_EQ(v[1][3], 0.25f); // BoxMin of the first probe carries the blend weight
    EXPECT_EQ(v[5][3], 1.0f);
    // Centre minus and plus an infinite half size must stay infinite with the right sign, 1 - ∞
    // and 3 + ∞, and not turn into NaN.
    EXPECT_TRUE(std::isinf(v[1][0]) && v[1][0] < 0);
    EXPECT_TRUE(std::isinf(v[2][2]) && v[2][2] > 0);
    EXPECT_EQ(v[3][3], 1.0f);
    EXPECT_EQ(v[6][0], 1.0f);
    WriteReflectionProbeBuiltins(*device, r);
    EXPECT_EQ(device->GetBuiltinParamValues().vectors[BuiltinVectorSlot("voror_SpecCube0_BoxMin")].w, 0.25f);
}

// Command buffers name the textures of the innermost render loop by type; a
// loop nested inside another (a camera rendered from a script) hands the
// outer one's table back when it ends.
TEST_F(RenderLoopTest, BuiltinTexturesFollowTheInnermostLoop)
{
    Scene s;
    s.Finish();
    ComponentOnObject<Camera> camera;
    // With no loop running there is no table, and the lookup gives null.
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(5), nullptr);
    RenderLoopHolder outer, inner;
    RenderLoopContext* a = MakeContext(s, *camera.component, outer);
    // Made-up addresses: the table only stores them and the test compares them.
    RenderTexture* const first = reinterpret_cast<RenderTexture*>(uintptr_t(0x1000));
    RenderTexture* const second = reinterpret_cast<RenderTexture*>(uintptr_t(0x2000));
    a->builtinTextures[5] = first;
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(5), first);
    RenderLoopContext* b = MakeContext(s, *camera.component, inner);
    b->builtinTextures[5] = second;
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(5), second);
    // Neither index was given a texture, and -1 can't be a table position, so the lookup has to
    // check its argument before reading.
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(20), nullptr);
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(-1), nullptr);
    // The inner loop is released first. Releasing in the reverse order of creation is what lets
    // the outer table become current again.
    ReleaseRenderLoopContext(inner);
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(5), first);
    ReleaseRenderLoopContext(outer);
    EXPECT_EQ(GetCurrentRenderLoopBuiltinTexture(5), nullptr);
}
