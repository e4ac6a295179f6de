/*
 * Checks GUI texture drawing on two levels. Edge rounding and the registry of pending elements are
 * tested as plain calls, while whole draws go to the recording device and are read back as
 * vertices and indices. The fixture creates textures and materials and puts them in `made`, which
 * the base class empties by destroying each object at teardown. A draw test calls DrawGUITexture
 * first and LastVertices after it, because the latter looks at the newest recorded draw.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/Overlays/GUILayer.h"
#include "Runtime/Camera/Overlays/GUITexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/Overlays/OverlayTestSupport.h"

[[gnu::used]] static ModuleClassRegistrar* const kGUITextureRegistrar = &gTextureClasses;

namespace
{
class GUITextureTest : public overlaytest::OverlayTest
{
protected:
    Texture2D* MakeTexture(int size)
    {
        Texture2D* t = Texture2D::CreateFromScript(size, size, 4, false, true, nullptr);
        made.push_back(t);
        return t;
    }
    Material* MakeMaterial(int passes)
    {
        std::vector<looptest::PassSpec> specs(size_t(passes), looptest::PassSpec{ nullptr });
        Shader* s = looptest::MakeShader("Test/GUI", nullptr, specs);
        made.push_back(s);
        Material* m = Material::CreateMaterial(s, 0);
        m->SetName("GUI Test");
        made.push_back(m);
        return m;
    }
    // Needs at least one recorded draw, since back() on an empty list is undefined. The result
    // points into the recording's own storage, so fetch it again after each draw.
    const GUITextureVertex* LastVertices() const
    {
        const RecordingDynamicVBO& vbo = device->Vbo();
        return reinterpret_cast<const GUITextureVertex*>(vbo.chunks[size_t(vbo.draws.back().chunk)].vertices.data());
    }
};
} // namespace

TEST(GUITextureEdges, RoundToTheNearestPixelWithHalvesUp)
{
    const GUITextureEdges e = GetGUITextureEdges(Rectf(10.4f, 20.5f, 100, 50));
    // The far edges are rounded from the sums: 10.4 + 100 = 110.4 gives 110, and 20.5 + 50 = 70.5
    // gives 71.
    EXPECT_EQ(e.left, 10.0f);
    EXPECT_EQ(e.right, 110.0f);
    EXPECT_EQ(e.top, 21.0f);
    EXPECT_EQ(e.bottom, 71.0f);
    const GUITextureEdges n = GetGUITextureEdges(Rectf(-0.5f, -1.6f, 1, 1));
    // Halves go up below zero too: -0.5 becomes 0, not -1, while -1.6 becomes -2.
    EXPECT_EQ(n.left, 0.0f);
    EXPECT_EQ(n.top, -2.0f);
}

TEST_F(GUITextureTest, PlainQuadCoversTheRoundedRect)
{
    Material* m = MakeMaterial(1);
    EXPECT_EQ(DrawGUITexture(Rectf(10.4f, 20.5f, 100, 50), MakeTexture(64), 0xFF00FF00u, m, -1), 1);
    const RecordingDynamicVBO& vbo = device->Vbo();
    ASSERT_EQ(vbo.draws.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = vbo.chunks[size_t(vbo.draws[0].chunk)];
    EXPECT_EQ(chunk.usedVertices, 4u);
    EXPECT_EQ(chunk.usedIndices, 6u);
    const GUITextureVertex* v = LastVertices();
    // Vertex 0 is the bottom left corner and vertex 3 the top right. Screen y grows downwards but
    // v grows upwards, so the top edge at 21 has v = 1.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].y, 71.0f);
    EXPECT_EQ(v[3].x, 110.0f);
    EXPECT_EQ(v[3].y, 21.0f);
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    EXPECT_EQ(v[1].color, 0xFF00FF00u);
    const std::vector<uint16_t> expected = { 0, 2, 1, 1, 2, 3 };
    EXPECT_EQ(std::vector<uint16_t>(chunk.indices.begin(), chunk.indices.begin() + 6), expected);
}

TEST_F(GUITextureTest, NineSliceCornersKeepTheirTexels)
{
    Material* m = MakeMaterial(1);
    // One width is below the texture's 64 texels and one far above it; the 4 pixel borders must
    // come out the same in both.
    for (float width : { 40.0f, 300.0f })
    {
        ASSERT_EQ(DrawGUITexture(Rectf(0, 0, width, 50), MakeTexture(64), 4, 4, 4, 4, 0xFFFFFFFFu, m, -1), 1);
        const GUITextureVertex* v = LastVertices();
        // The 16 vertices form a 4 by 4 grid stored row by row, so v[1] and v[2] are the inner
        // columns and v[4] and v[8] begin the inner rows. The far border begins at texel 64 - 4 =
        // 60.
        EXPECT_FLOAT_EQ(v[1].u, 4.0f / 64);
        EXPECT_FLOAT_EQ(v[2].u, 60.0f / 64);
        EXPECT_FLOAT_EQ(v[4].v, 4.0f / 64);
        EXPECT_FLOAT_EQ(v[8].v, 60.0f / 64);
        EXPECT_EQ(v[1].x - v[0].x, 4.0f) << width;
        EXPECT_EQ(v[3].x - v[2].x, 4.0f) << width;
        EXPECT_EQ(v[0].y - v[4].y, 4.0f) << "rows go up from the bottom edge";
    }
    const RecordingDynamicVBO::Chunk& chunk = device->Vbo().chunks.back();
    EXPECT_EQ(chunk.usedVertices, 16u);
    // Nine cells of two triangles each: 9 * 6 = 54.
    EXPECT_EQ(chunk.usedIndices, 54u);
    // Cell 4, counted from 0, is the centre of the 3 by 3 cells. Its first corner is row 1, column
    // 1, so 1 * 4 + 1 = 5, and the next index is one row further, 5 + 4 = 9.
    EXPECT_EQ(chunk.indices[6 * 4 + 0], 5) << "the middle cell starts at vertex 5";
    EXPECT_EQ(chunk.indices[6 * 4 + 1], 9);
}

TEST_F(GUITextureTest, PassesAreCheckedAndEveryPassDrawsForMinusOne)
{
    Material* m = MakeMaterial(2);
    Texture2D* t = MakeTexture(8);
    PrintedText printed;
    // Two passes allow the numbers 0 and 1, so 3 is refused before anything reaches the device.
    EXPECT_EQ(DrawGUITexture(Rectf(0, 0, 8, 8), t, 0u, m, 3), 0);
    EXPECT_EQ(printed.Count("Invalid pass number (3) for Graphics.DrawTexture. Material=GUI Test, npasses=2"), 1u);
    EXPECT_TRUE(device->Vbo().draws.empty());
    // The return value counts the passes drawn: both for -1, a single one for an explicit number.
    EXPECT_EQ(DrawGUITexture(Rectf(0, 0, 8, 8), t, 0u, m, -1), 2);
    EXPECT_EQ(DrawGUITexture(Rectf(0, 0, 8, 8), t, 0u, m, 1), 1);
    EXPECT_EQ(DrawGUITexture(Rectf(0, 0, 8, 8), nullptr, 0u, m, -1), 0);
    EXPECT_EQ(printed.Count("DrawGUITexture: texture is null"), 1u);
}

TEST(GUIElementRegistry, PendingChangesApplyInArrivalOrder)
{
    GUIElementRegistry r;
    r.QueueAdd(5);
    r.QueueAdd(3);
    // The removal meets the 5 queued before it, so only 3 and 9 are left. Applying removals ahead
    // of additions would keep the 5.
    r.QueueRemove(5);
    r.QueueAdd(9);
    EXPECT_TRUE(r.Elements().empty());
    r.ApplyPendingChanges();
    EXPECT_EQ(std::vector<int32_t>(r.Elements().begin(), r.Elements().end()), (std::vector<int32_t>{ 3, 9 }));
}
