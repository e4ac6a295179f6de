/*
 * Builds small object trees and checks what canvases, groups, renderers and pixel snapping make of
 * them. The usual path is a root object with a canvas, renderer objects hung below it, activation
 * of the root, and then Canvas::UpdateBatches or the manager's UpdateCanvases to regenerate the
 * canvas. Batch data is read only after WaitForBatches on the canvas it belongs to, while a
 * renderer's own instruction is found through the index in its main reference. Objects a test
 * produces directly go onto the fixture's assets list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/UIShaderProperties.h"
#include "tests/Runtime/UI/CanvasFixture.h"
#include "tests/support/DamagedBytes.h"

using namespace UI;

namespace
{
using CanvasTest = CanvasFixture;
} // namespace

// Follows one renderer below two groups and changes one factor at a time, so each expected value
// shows which groups were multiplied in. The first step is 0.5 on the panel times 0.5 on the
// image, which gives 0.25.
TEST_F(CanvasTest, GroupAlphasMultiplyUnlessAGroupIgnoresItsParents)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    GameObject& panel = MakeUIObject(&root.GetTransform());
    CanvasGroup& outer = *AddComponent<CanvasGroup>(panel);
    CanvasRenderer& image = AddRendererObject(panel.GetTransform(), Quad(0, 0, 10, 10), material);
    CanvasGroup& inner = *AddComponent<CanvasGroup>(image.GetGameObject());
    root.Activate();
    outer.SetAlpha(0.5f);
    inner.SetAlpha(0.5f);
    Canvas::UpdateBatches(canvas, false);
    // The reference's index means something only while the renderer is attached, so the test stops
    // here instead of looking up an instruction that is not there.
    ASSERT_TRUE(image.GetMainRef().IsAttached());
    EXPECT_FLOAT_EQ(canvas.InstructionAt(image.GetMainRef().index).groupAlpha, 0.25f);

    // Both groups hold 0.5, so leaving out the outer one moves the product from 0.25 to 0.5.
    inner.SetIgnoreParentGroups(true);
    Canvas::UpdateBatches(canvas, false);
    EXPECT_FLOAT_EQ(canvas.InstructionAt(image.GetMainRef().index).groupAlpha, 0.5f);

    // A disabled group contributes nothing; a group on the canvas's own object fades through the tint.
    inner.SetEnabled(false);
    CanvasGroup& onCanvas = *AddComponent<CanvasGroup>(root);
    onCanvas.SetAlpha(0.5f);
    Canvas::UpdateBatches(canvas, false);
    // The outer group's 0.5 is the only factor left on the instruction. Had the root's group been
    // multiplied in as well, this would read 0.25; its 0.5 appears in the canvas alpha instead.
    EXPECT_FLOAT_EQ(canvas.InstructionAt(image.GetMainRef().index).groupAlpha, 0.5f);
    EXPECT_FLOAT_EQ(canvas.GetCanvasAlpha(), 0.5f);

    // Out of range and unchanged values.
    outer.SetAlpha(1.5f);
    EXPECT_EQ(outer.GetAlpha(), 1.0f);
}

// Both quads share a material and differ only in their place and in the group on the second. One
// draw call with 4 vertices means the second quad left no geometry; if it were kept, there would
// be 8 vertices or a second call.
TEST_F(CanvasTest, AGroupOfAlphaZeroDropsItsRenderers)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    CanvasRenderer& shown = AddRendererObject(root.GetTransform(), Quad(0, 0, 10, 10), material);
    CanvasRenderer& hidden = AddRendererObject(root.GetTransform(), Quad(20, 0, 10, 10), material);
    AddComponent<CanvasGroup>(hidden.GetGameObject())->SetAlpha(0);
    root.Activate();
    Canvas::UpdateBatches(canvas, false);
    canvas.WaitForBatches();
    ASSERT_EQ(canvas.GetBatchData().drawCallCount, 1);
    EXPECT_EQ(canvas.GetBatchData().drawCalls[0].range.vertexCount, 4);
    (void)shown;
}

// Scale factor 2: 10.3 units from the rect's origin is 20.6 pixels and snaps to 21 (10.5 units).
TEST_F(CanvasTest, PixelPerfectCanvasesSnapPointsToWholePixels)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    canvas.SetPixelPerfect(true);
    GameObject& element = MakeUIObject(&root.GetTransform());
    root.Activate();
    canvas.SetScaleFactor(2);
    RectTransform& rect = static_cast<RectTransform&>(root.GetTransform());
    const RectTransform::Rect r = rect.GetRect();
    // The canvas sizes its own root rect from the scale factor: 160 units at 2 pixels per unit are
    // 320 pixels across.
    EXPECT_FLOAT_EQ(r.width, 160.0f);
    // The offsets cover rounding up, rounding down and a point outside the rect. 10.2 units are
    // 20.4 pixels, which go to 20 and back to 10.0 units; -3.3 units are -6.6 pixels, which go to
    // -7 and -3.5 units, where cutting off the fraction would give -3.0.
    const struct
    {
        float in, out;
    } cases[] = { { 10.3f, 10.5f }, { 10.2f, 10.0f }, { -3.3f, -3.5f } };
    for (const auto& c : cases)
    {
        // Snapping is measured from the rect's corner, so the corner is added to the offset here
        // and taken off again in the checks. The offsets in the table then hold wherever the rect
        // lies.
        const Vector2f p = RectTransformUtility::PixelAdjustPoint(Vector2f(r.x + c.in, r.y + c.in), &element.GetTransform(), &canvas);
        EXPECT_NEAR(p.x - r.x, c.out, 1e-4f) << c.in;
        EXPECT_NEAR(p.y - r.y, c.out, 1e-4f) << c.in;
    }
    // Nothing snaps in world space or on a nested canvas that turns pixel snapping off.
    GameObject& nestedObject = MakeUIObject(&root.GetTransform());
    Canvas& nested = AddCanvas(nestedObject, kRenderModeOverlay);
    nestedObject.Activate();
    ASSERT_EQ(nested.GetParentCanvas(), &canvas);
    // Pixel snapping was switched on for the outer canvas only. Once the nested one overrides that
    // setting, its own value counts and the outer one no longer reaches it.
    nested.SetOverridePixelPerfect(true);
    const Vector2f unchanged = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 10.3f), &element.GetTransform(), &nested);
    // The comparison is exact because an unsnapped point has to come back as it went in, not
    // merely close to it.
    EXPECT_EQ(unchanged.x, 10.3f);
    canvas.SetRenderMode(kRenderModeWorld);
    const Vector2f world = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 10.3f), &element.GetTransform(), &canvas);
    EXPECT_EQ(world.x, 10.3f);
}

TEST_F(CanvasTest, ScaleFactorRefusesNaNAndClampsSmallValues)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    root.Activate();
    // A value other than the one set next has to be in place first, so that a refused NaN shows up
    // as the old 2 being kept.
    canvas.SetScaleFactor(2);
    canvas.SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(canvas.GetScaleFactor(), 2.0f);
    RectTransform& rect = static_cast<RectTransform&>(root.GetTransform());
    // The root rect's size follows from the scale factor, so a NaN that got through would show
    // here too. The width has to stay at the 160 units that belong to factor 2.
    EXPECT_FALSE(std::isnan(rect.GetSizeDelta().x));
    EXPECT_EQ(rect.GetSizeDelta().x, 160.0f);
    canvas.SetScaleFactor(0);
    // Zero is raised to the smallest factor the setter takes, so the stored factor stays above
    // zero.
    EXPECT_EQ(canvas.GetScaleFactor(), 0.0001f);
}

// A submesh whose indices leave its vertex range, or with more vertices than a
// draw call addresses, is refused and draws nothing.
TEST_F(CanvasTest, ItemsThatNoDrawCallCanHoldAreRefused)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    Mesh& bad = Quad(0, 0, 10, 10);
    // Two submeshes: the second's indices point into the first one's vertices.
    const uint16_t first[3] = { 0, 1, 2 }, second[3] = { 0, 2, 3 };
    bad.SetSubMeshCount(2, false);
    bad.SetIndices(first, 3, 0, 0, Mesh::kIndices16Bit);
    bad.SetIndices(second, 3, 1, 0, Mesh::kIndices16Bit);
    // The ranges are overwritten by hand, after SetIndices and before the mesh is given to a
    // renderer. The second submesh now claims vertices 2 and 3 only, while its indices also name
    // vertex 0.
    SharedMeshData& data = bad.GetWritableSharedMeshData();
    data.m_SubMeshes[0].firstVertex = 0;
    data.m_SubMeshes[0].vertexCount = 3;
    data.m_SubMeshes[1].firstVertex = 2;
    data.m_SubMeshes[1].vertexCount = 2;
    CanvasRenderer& r = AddRendererObject(root.GetTransform(), bad, material);
    r.SetMaterialCount(2);
    r.SetMaterial(material, 1);
    ASSERT_EQ(r.GetSubMeshes().size(), 2u);
    EXPECT_EQ(r.GetSubMeshes()[0].vertexCount, 3u);
    // A refused submesh keeps its slot with zero counts, so the list still has two entries and the
    // submesh numbers stay in step with the mesh.
    EXPECT_EQ(r.GetSubMeshes()[1].vertexCount, 0u);
    EXPECT_EQ(r.GetSubMeshes()[1].indexCount, 0u);

    // More vertices than 16-bit indices reach from a draw call's base.
    Mesh& huge = *ProduceObject<Mesh>();
    assets.push_back(&huge);
    std::vector<Vector3f> points(40000, Vector3f(0, 0, 0));
    huge.SetVertices(points.data(), uint32_t(points.size()));
    // The indices are in order: 39999 is the last of the 40000 points and fits in 16 bits. What
    // gets this submesh refused is the vertex count of 70000 written below.
    const uint16_t tri[3] = { 0, 1, 39999 };
    huge.SetIndices(tri, 3, 0, 0, Mesh::kIndices16Bit);
    SharedMeshData& hugeData = huge.GetWritableSharedMeshData();
    hugeData.m_SubMeshes[0].firstVertex = 0;
    hugeData.m_SubMeshes[0].vertexCount = 70000;
    CanvasRenderer& h = AddRendererObject(root.GetTransform(), huge, material);
    EXPECT_EQ(h.GetSubMeshes()[0].vertexCount, 0u);

    root.Activate();
    Canvas::UpdateBatches(canvas, false);
    canvas.WaitForBatches();
    // Of the three submeshes on the two renderers only the first one of `bad` is left, with its 3
    // vertices.
    ASSERT_EQ(canvas.GetBatchData().drawCallCount, 1);
    EXPECT_EQ(canvas.GetBatchData().drawCalls[0].range.vertexCount, 3);
}

TEST_F(CanvasTest, AnUnchangedCanvasRegeneratesNothing)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    CanvasRenderer& a = AddRendererObject(root.GetTransform(), Quad(0, 0, 10, 10), material);
    AddRendererObject(root.GetTransform(), Quad(20, 0, 10, 10), material);
    root.Activate();
    GetCanvasManager().UpdateCanvases();
    // The count after the first update is the baseline. Only a lower bound is checked, because the
    // later checks need the difference and not the number of passes it took to get here.
    const uint32_t first = canvas.GetRegenerationCount();
    EXPECT_GE(first, 1u);
    for (int i = 0; i < 3; ++i)
        GetCanvasManager().UpdateCanvases();
    EXPECT_EQ(canvas.GetRegenerationCount(), first);
    // A colour, even the same one, regenerates once.
    a.SetColor(Vector4f(1, 1, 1, 1));
    GetCanvasManager().UpdateCanvases();
    EXPECT_EQ(canvas.GetRegenerationCount(), first + 1);
    // Depths follow hierarchy order from 0, and this renderer was added first.
    EXPECT_EQ(a.GetAbsoluteDepth(), 0);
}

// The test moves one canvas ahead with order -1 and then lets the other overtake it with -2.
TEST_F(CanvasTest, OverlayCanvasesSortByOrderThenInstanceID)
{
    GameObject& a = Root();
    GameObject& b = Root();
    Canvas& ca = AddCanvas(a, kRenderModeOverlay);
    Canvas& cb = AddCanvas(b, kRenderModeOverlay);
    cb.SetSortingOrder(-1);
    a.Activate();
    b.Activate();
    // This is a reference to the manager's own list, so the second comparison sees the new order.
    // No update runs in between, which means SetSortingOrder itself has to bring the list up to
    // date.
    const std::vector<Canvas*>& list = GetCanvasManager().GetCanvases();
    // A canvas that is not in the list gets the position one past the last entry.
    auto position = [&](Canvas* c) { return std::find(list.begin(), list.end(), c) - list.begin(); };
    EXPECT_LT(position(&cb), position(&ca));
    ca.SetSortingOrder(-2);
    EXPECT_LT(position(&ca), position(&cb));
}

namespace
{
// The object's own fields only: the owner links stay as they are.
void ReadStored(Object& into, const dynamic_array<uint8_t>& data)
{
    // The cache reads from `data` and the reader reads from the cache, so both have to stay alive
    // until Close. The reader is opened over exactly the stored bytes.
    MemoryCacheReader cache(data);
    // The bytes are written with this same flag. Both sides have to agree on it, since it decides
    // which fields the stream holds.
    BinaryStreamReader reader(kSkipOwnerLinks, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, data.size());
    into.TransferRead(reader);
    reader.GetCachedReader().Close();
}
} // namespace

// Values first go through a write and a read unchanged. After that, damaged copies of the same
// bytes are read, and each read is followed by CheckConsistency before any range is checked,
// because reading alone does not promise values in range.
TEST_F(CanvasTest, StoredFormsRoundTripAndDamageIsClampedAfterReading)
{
    Canvas& canvas = *ProduceObject<Canvas>();
    CanvasGroup& group = *ProduceObject<CanvasGroup>();
    assets.push_back(&canvas);
    assets.push_back(&group);
    canvas.SetPlaneDistance(42);
    canvas.SetAdditionalShaderChannels(9);
    group.SetAlpha(0.25f);
    group.SetIgnoreParentGroups(true);
    dynamic_array<uint8_t> canvasBytes, groupBytes;
    ASSERT_TRUE(WriteObjectToBytes(canvas, canvasBytes, kSkipOwnerLinks, nullptr));
    ASSERT_TRUE(WriteObjectToBytes(group, groupBytes, kSkipOwnerLinks, nullptr));
    Canvas& canvasCopy = *ProduceObject<Canvas>();
    CanvasGroup& groupCopy = *ProduceObject<CanvasGroup>();
    assets.push_back(&canvasCopy);
    assets.push_back(&groupCopy);
    ReadStored(canvasCopy, canvasBytes);
    ReadStored(groupCopy, groupBytes);
    EXPECT_EQ(canvasCopy.GetPlaneDistance(), 42.0f);
    EXPECT_EQ(canvasCopy.GetAdditionalShaderChannels(), 9);
    EXPECT_EQ(groupCopy.GetAlpha(), 0.25f);
    EXPECT_TRUE(groupCopy.GetIgnoreParentGroups());

    // Each damaged copy is read into the same canvas, so a read also starts from whatever the one
    // before it left behind.
    testsupport::ForEachDamagedCopy(canvasBytes, "VR_UI_FUZZ_RUNS", 300, 71u, [&](const dynamic_array<uint8_t>& damaged) {
        ReadStored(canvasCopy, damaged);
        canvasCopy.CheckConsistency();
        const float bucket = canvasCopy.GetSortingBucketNormalizedSize();
        // A NaN fails both comparisons, so this check catches it as well as values outside 0 to 1.
        EXPECT_TRUE(bucket >= 0 && bucket <= 1) << bucket;
        // The floor expected for stored data is 0.001, which is higher than the 0.0001 that
        // SetScaleFactor allows.
        EXPECT_GE(canvasCopy.GetScaleFactor(), 0.001f);
    });
    testsupport::ForEachDamagedCopy(groupBytes, "VR_UI_FUZZ_RUNS", 300, 73u, [&](const dynamic_array<uint8_t>& damaged) {
        ReadStored(groupCopy, damaged);
        groupCopy.CheckConsistency();
        EXPECT_TRUE(groupCopy.GetAlpha() >= 0 && groupCopy.GetAlpha() <= 1) << groupCopy.GetAlpha();
    });
}

TEST_F(CanvasTest, RendererCountsAndSubDrawsFollowMeshMaterialsPopAndCull)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    Mesh& three = Quad(0, 0, 10, 10);
    const uint16_t tri[3] = { 0, 1, 2 };
    three.SetSubMeshCount(3, false);
    for (uint32_t s = 0; s < 3; ++s)
        three.SetIndices(tri, 3, s, 0, Mesh::kIndices16Bit);
    CanvasRenderer& r = AddRendererObject(root.GetTransform(), three, material);
    // A renderer that no update has placed yet has depth -1.
    EXPECT_EQ(r.GetAbsoluteDepth(), -1);
    // The mesh has three submeshes of 3 indices over 3 vertices, so the full count is 9. Sub-draws
    // are the smaller of materials and submeshes: 8 materials give 3, and 2 give 2, while the
    // vertex count stays at 9. A pop instruction draws the geometry a second time, making 18.
    // Culling brings the counts to 0 but leaves the sub-draws and the attachment alone.
    const struct
    {
        int materials;
        bool pop, cull;
        int subDraws, vertices, indices;
    } cases[] = {
        { 8, false, false, 3, 9, 9 },
        { 2, false, false, 2, 9, 9 },
        { 2, true, false, 2, 18, 18 },
        { 2, true, true, 2, 0, 0 },
    };
    root.Activate();
    for (const auto& c : cases)
    {
        // The count has to be set before the materials, because SetMaterial ignores an index
        // outside the array.
        r.SetMaterialCount(c.materials);
        for (int i = 0; i < c.materials; ++i)
            r.SetMaterial(material, i);
        r.SetHasPopInstruction(c.pop);
        r.SetCull(c.cull);
        Canvas::UpdateBatches(canvas, false);
        canvas.WaitForBatches();
        ASSERT_TRUE(r.GetMainRef().IsAttached());
        EXPECT_EQ(canvas.InstructionAt(r.GetMainRef().index).subDrawCount, c.subDraws) << c.materials;
        EXPECT_EQ(r.GetVertexCount(), c.vertices) << c.pop << c.cull;
        EXPECT_EQ(r.GetIndexCount(), c.indices) << c.pop << c.cull;
        // The last row is culled and still expects its pop reference to be attached: culling
        // empties the geometry without taking the instructions away.
        EXPECT_EQ(r.GetPopRef().IsAttached(), c.pop);
        // This is the canvas's only renderer, so the canvas total has to equal the renderer's own
        // count.
        EXPECT_EQ(canvas.GetVertexTotal(), c.vertices);
    }
    // A material index outside the array changes nothing.
    r.SetMaterial(nullptr, 5);
    EXPECT_EQ(r.GetMaterialCount(), 2);
}

// A nested canvas draws at its place in the parent's hierarchy order and its
// renderers are numbered inside the parent's sorting tree.
TEST_F(CanvasTest, NestedCanvasesSplitTheParentsBatches)
{
    GameObject& root = Root();
    Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
    // The three quads share place and material, so nothing but the nested canvas between them
    // keeps the first and the last from sharing a batch.
    CanvasRenderer& before = AddRendererObject(root.GetTransform(), Quad(0, 0, 10, 10), material);
    GameObject& nestedObject = MakeUIObject(&root.GetTransform());
    Canvas& nested = AddCanvas(nestedObject, kRenderModeOverlay);
    CanvasRenderer& inside = AddRendererObject(nestedObject.GetTransform(), Quad(0, 0, 10, 10), material);
    CanvasRenderer& after = AddRendererObject(root.GetTransform(), Quad(0, 0, 10, 10), material);
    root.Activate();
    ASSERT_EQ(nested.GetParentCanvas(), &canvas);
    GetCanvasManager().UpdateCanvases();
    canvas.WaitForBatches();
    nested.WaitForBatches();
    const std::vector<Batch>& batches = canvas.GetBatchData().batches;
    // The parent holds its first quad, a marker where the nested canvas draws, and its last quad.
    // The nested quad's own draw call is in the nested canvas's batch data, which is why both
    // canvases are waited for above.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].nested, 0);
    EXPECT_EQ(batches[1].nested, 1);
    EXPECT_EQ(batches[2].nested, 0);
    EXPECT_EQ(nested.GetBatchData().drawCallCount, 1);
    EXPECT_EQ(before.GetAbsoluteDepth(), 0);
    // The numbering runs on through the nested canvas, so the quad after it gets depth 2 and not
    // 1.
    EXPECT_EQ(inside.GetAbsoluteDepth(), 1);
    EXPECT_EQ(after.GetAbsoluteDepth(), 2);
    EXPECT_EQ(inside.GetCanvas(), &nested);
    // Only the root canvas is listed; the nested one draws through it.
    const std::vector<Canvas*>& list = GetCanvasManager().GetCanvases();
    EXPECT_EQ(std::count(list.begin(), list.end(), &nested), 0);
    // Overriding sorting lists it on its own.
    nested.SetOverrideSorting(true);
    // The list is held by reference and no update runs before this check, so SetOverrideSorting
    // has to enter the canvas at once.
    EXPECT_EQ(std::count(list.begin(), list.end(), &nested), 1);
}

TEST_F(CanvasTest, DefaultUIMaterialsAreMadeOnceAndNamed)
{
    Material* a = GetDefaultCanvasMaterial();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetDefaultCanvasMaterial(), a);
    EXPECT_STREQ(a->GetName(), "Default UI Material");
    Material* etc = GetETC1SupportedCanvasMaterial();
    ASSERT_NE(etc, nullptr);
    EXPECT_NE(etc, a);
    EXPECT_STREQ(etc->GetName(), "ETC1 Supported UI Material");
    // These two materials are not on the assets list, so they are given back here, and neither
    // pointer is used afterwards.
    ReleaseDefaultCanvasMaterials();
}
