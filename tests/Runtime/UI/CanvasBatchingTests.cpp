#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasBatching.h"
#include "tests/support/CountingNew.h"

using namespace UI;

namespace
{
// A flat item covering [x0, x1] × [y0, y1] of the canvas plane.
DrawItem Quad(float x0, float y0, float x1, float y1, int32_t material, int32_t texture, uint32_t vertices = 4)
{
    DrawItem item;
    item.material = material;
    item.texture = texture;
    item.canvasBounds = MinMaxAABB(Vector3f(x0, y0, 0), Vector3f(x1, y1, 0));
    ComputeOverlapVectors(item.canvasBounds, item.overlapMin, item.overlapMax);
    item.flat = IsFlat(item.canvasBounds);
    item.subMesh = SubMeshRange{ 0, 6, 0, vertices };
    item.matrix.SetIdentity();
    return item;
}

struct Batched
{
    std::vector<DrawItem> sorted;
    std::vector<int32_t> depths;
    CanvasBatchData data;
    std::vector<GeometryItem> geometry;

    explicit Batched(std::vector<DrawItem> items, int cell = 120)
    {
        for (size_t i = 0; i < items.size(); ++i)
            items[i].ordinal = int32_t(i);
        sorted.resize(items.size());
        ComputeDepthsAndSort(items.data(), int(items.size()), cell, sorted.data(), &depths);
        geometry.resize(items.size());
        BuildBatches(data, sorted.data(), int(sorted.size()), CanvasTint(1), false, geometry.data());
    }
    ~Batched() { ReleaseDrawCalls(data); }
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> o;
        for (const DrawItem& i : sorted)
            o.push_back(i.ordinal);
        return o;
    }
};
} // namespace

// A (texture 1), B (texture 2) over A, C (texture 1) over A only: A and C share
// a depth and a draw call; when C also covers B it needs a depth of its own.
TEST(CanvasBatching, OverlapDecidesDepthsAndDrawCalls)
{
    const struct
    {
        const char* name;
        float cx1, cy1;
        std::vector<int32_t> depths;
        int drawCalls;
        std::vector<int32_t> order;
    } cases[] = {
        { "C over A only", 15, 8, { 0, 1, 0 }, 2, { 0, 2, 1 } },
        { "C over A and B", 35, 15, { 0, 1, 2 }, 3, { 0, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Batched b({ Quad(0, 0, 20, 20, 1, 1), Quad(10, 10, 40, 40, 1, 2), Quad(5, 0, c.cx1, c.cy1, 1, 1) }, 10);
        EXPECT_EQ(b.depths, c.depths);
        EXPECT_EQ(b.data.drawCallCount, c.drawCalls);
        ASSERT_EQ(b.data.batches.size(), 1u);
        EXPECT_EQ(b.data.batches[0].drawCallCount, c.drawCalls);
        EXPECT_EQ(b.Order(), c.order);
    }
}

TEST(CanvasBatching, TouchingEdgesDoNotOverlap)
{
    Batched b({ Quad(0, 0, 10, 10, 1, 1), Quad(10, 0, 20, 10, 1, 2), Quad(20, 0, 30, 10, 1, 1) }, 5);
    EXPECT_EQ(b.depths, (std::vector<int32_t>{ 0, 0, 0 }));
    // Equal depth and material: the smaller texture first, hierarchy order within.
    EXPECT_EQ(b.Order(), (std::vector<int32_t>{ 0, 2, 1 }));
    EXPECT_EQ(b.data.drawCallCount, 2);
}

// 70,000 vertices of one material and texture: the split falls between items.
TEST(CanvasBatching, DrawCallsStayWithinSixteenBitIndices)
{
    std::vector<DrawItem> items;
    for (int i = 0; i < 7; ++i)
        items.push_back(Quad(float(i) * 10, 0, float(i) * 10 + 10, 10, 1, 1, 10000));
    Batched b(items);
    ASSERT_EQ(b.data.drawCallCount, 2);
    EXPECT_EQ(b.data.drawCalls[0].range.vertexCount, 60000);
    EXPECT_EQ(b.data.drawCalls[1].range.vertexCount, 10000);
    EXPECT_EQ(b.data.drawCalls[1].range.baseVertex, 60000);
    EXPECT_EQ(b.data.drawCalls[1].range.firstIndexByte, 2 * 6 * 6);
    EXPECT_EQ(b.geometry[6].baseVertex, 60000u);
    EXPECT_EQ(b.geometry[5].baseVertex, 0u);
}

// An item out of the plane is a barrier: what comes before is drawn before it
// even when it could batch with what comes after.
TEST(CanvasBatching, ItemsOutOfThePlaneAreBarriers)
{
    DrawItem tilted = Quad(100, 100, 110, 110, 1, 2);
    tilted.canvasBounds.m_Max.z = 0.5f;
    tilted.flat = IsFlat(tilted.canvasBounds);
    ASSERT_FALSE(tilted.flat);
    Batched b({ Quad(0, 0, 10, 10, 1, 1), tilted, Quad(200, 200, 210, 210, 1, 1) });
    EXPECT_EQ(b.Order(), (std::vector<int32_t>{ 0, 1, 2 }));
    EXPECT_EQ(b.depths, (std::vector<int32_t>{ 0, 1, 2 }));
    EXPECT_EQ(b.data.drawCallCount, 3);
}

TEST(CanvasBatching, NestedPlaceholdersSplitBatches)
{
    DrawItem nested = Quad(50, 50, 60, 60, 0, 0);
    nested.nested = true;
    Batched b({ Quad(0, 0, 10, 10, 1, 1), nested, Quad(20, 20, 30, 30, 1, 1) });
    ASSERT_EQ(b.data.batches.size(), 3u);
    EXPECT_EQ(b.data.batches[1].nested, 1);
    EXPECT_FALSE(b.geometry[1].drawn);
    EXPECT_EQ(b.data.drawCallCount, 2);
}

TEST(CanvasBatching, DrawCallsCarryTheUIShaderProperties)
{
    DrawItem text = Quad(0, 0, 10, 10, 1, 7);
    text.alpha8 = true;
    DrawItem clipped = Quad(20, 0, 30, 10, 1, 8);
    clipped.rectClipping = true;
    clipped.clipRect = Vector4f(1, 2, 3, 4);
    Batched b({ text, clipped });
    ASSERT_EQ(b.data.drawCallCount, 2);
    const ShaderPropertySheet& s0 = *b.data.drawCalls[0].properties;
    const ShaderPropertySheet& s1 = *b.data.drawCalls[1].properties;
    float v[4];
    const int add = s0.FindPropertyIndex(FastPropertyName::IdOfName("_TextureSampleAdd"), kSheetVector);
    ASSERT_GE(add, 0);
    s0.GetVector(add, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    const int clip = s1.FindPropertyIndex(FastPropertyName::IdOfName("_ClipRect"), kSheetVector);
    ASSERT_GE(clip, 0);
    s1.GetVector(clip, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 4.0f);
    EXPECT_EQ(v[3], 6.0f);
}

TEST(CanvasBatching, ColoursCombineTintItemAndGroupAlpha)
{
    DrawItem item = Quad(0, 0, 10, 10, 1, 1);
    item.color = Vector4f(0.5f, 1, 1, 0.5f);
    item.groupAlpha = 0.25f;
    CanvasBatchData data;
    GeometryItem g;
    const Vector4f tint = CanvasTint(0.5f);
    EXPECT_FLOAT_EQ(tint.w, 128.0f / 255.0f);
    BuildBatches(data, &item, 1, tint, false, &g);
    EXPECT_FLOAT_EQ(g.color.x, 0.5f);
    EXPECT_FLOAT_EQ(g.color.w, 128.0f / 255.0f * 0.5f * 0.25f);
    BuildBatches(data, &item, 1, tint, true, &g);
    EXPECT_NEAR(g.color.x, 0.214f, 0.001f);
    ReleaseDrawCalls(data);
}

// An item scaled far past the screen (a scale of 1e20 in the data) costs
// what one the size of the view costs, and still lies below the items drawn
// over it: the grid's cells cover what the screen can show, not the item.
TEST(CanvasBatching, AnItemFarLargerThanTheScreenCostsWhatOneAsLargeAsTheViewDoes)
{
    const Vector4f view(-960, -720, 960, 720);
    auto place = [&](float half) {
        std::vector<DrawItem> items{ Quad(-half, -half, half, half, 1, 1) };
        for (int i = 0; i < 40; ++i)
            items.push_back(Quad(float(i * 10), 0, float(i * 10 + 8), 8, 1, 2));
        for (size_t i = 0; i < items.size(); ++i)
            items[i].ordinal = int32_t(i);
        std::vector<DrawItem> sorted(items.size());
        std::vector<int32_t> depths;
        const size_t before = gAllocations.load();
        ComputeDepthsAndSort(items.data(), int(items.size()), 48, sorted.data(), &depths, &view);
        const size_t allocations = gAllocations.load() - before;
        EXPECT_EQ(depths[0], 0) << half;
        for (size_t i = 1; i < depths.size(); ++i)
            EXPECT_EQ(depths[i], 1) << half << ": item " << i << " is drawn over the large one";
        return allocations;
    };
    const size_t asLargeAsTheView = place(960);
    EXPECT_EQ(place(1e20f), asLargeAsTheView);
    EXPECT_EQ(place(3.4e38f), asLargeAsTheView);
}
