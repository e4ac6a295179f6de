#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/Sprites/SpriteTiling.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    // A 4 x 4 sprite with 1-unit borders, pivot at the lower-left corner.
    SlicedMeshInput SlicedInput(Vector2f size, int drawMode, bool adaptive = false, Vector4f border = Vector4f(1, 1, 1, 1))
    {
        SlicedMeshInput in;
        in.border = border;
        in.pivot = Vector2f(0, 0);
        in.spriteSize = Vector2f(4, 4);
        in.newSize = size;
        in.drawMode = drawMode;
        in.adaptive = adaptive;
        in.uvRect = Vector4f(0, 0, 1, 1);
        return in;
    }
}

TEST(SpriteTiling, LayoutCells)
{
    // Without borders: one centre cell of the whole size.
    SlicedLayout plain = ComputeSlicedLayout(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(6, 5), Vector2f(4, 4));
    ASSERT_EQ(plain.count, 1);
    EXPECT_EQ(plain.cells[0].cellIndex, 4);
    EXPECT_EQ(plain.cells[0].dstSize.x, 6.0f);
    EXPECT_EQ(plain.cells[0].dstSize.y, 5.0f);

    // Wider than the borders: nine cells; narrower on x: the borders shrink and
    // the middle column goes.
    EXPECT_EQ(ComputeSlicedLayout(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(6, 6), Vector2f(4, 4)).count, 9);
    SlicedLayout narrow = ComputeSlicedLayout(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(1, 6), Vector2f(4, 4));
    ASSERT_EQ(narrow.count, 6);
    EXPECT_EQ(narrow.cells[0].dstSize.x, 0.5f);
    EXPECT_EQ(narrow.cells[1].cellIndex, 2);
    EXPECT_EQ(narrow.cells[1].dstPos.x, 0.5f);

    // A negative width mirrors the span about the pivot.
    SlicedLayout mirrored = ComputeSlicedLayout(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(-6, 5), Vector2f(4, 4));
    ASSERT_EQ(mirrored.count, 1);
    EXPECT_EQ(mirrored.cells[0].dstPos.x, -6.0f);
    EXPECT_EQ(mirrored.cells[0].dstSize.x, 6.0f);
}

TEST(SpriteTiling, TileCounts)
{
    struct Case
    {
        float ratio;
        bool adaptive;
        float threshold;
        uint64_t tiles;
    };
    const Case cases[] = {
        { 2.5f, false, 0.5f, 3 },
        { 3.0f, false, 0.5f, 3 },
        { 2.3f, true, 0.5f, 2 },  // 0.3 <= srcSize 1 x 0.5
        { 2.3f, true, 0.2f, 3 },  // 0.3 > 0.2
        { 0.4f, true, 0.5f, 1 },  // at least one tile
    };
    for (const Case& c : cases)
    {
        SlicedLayout layout;
        layout.count = 1;
        layout.cells[0] = SlicedCell{ 4, Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0), Vector2f(c.ratio, 1) };
        const SlicedCounts counts = CountSlicedVertices(c.threshold, kSpriteDrawModeTiled, c.adaptive, layout);
        EXPECT_EQ(counts.vertices, 4 * c.tiles) << c.ratio << " " << c.adaptive << " " << c.threshold;
        EXPECT_EQ(counts.indices, 6 * c.tiles);
    }
}

TEST(SpriteTiling, ContinuousTilingCutsTheLastTile)
{
    // No borders, a 2-wide sprite tiled 5 wide: 2.5 tiles.
    SlicedMeshInput in = SlicedInput(Vector2f(5, 2), kSpriteDrawModeTiled, false, Vector4f(0, 0, 0, 0));
    in.spriteSize = Vector2f(2, 2);
    SlicedMesh mesh;
    ASSERT_TRUE(GenerateSlicedMesh(in, mesh));
    ASSERT_EQ(mesh.positions.size(), 12u);
    ASSERT_EQ(mesh.indices.size(), 18u);
    // The third tile spans 4..5 and half the UV width.
    EXPECT_EQ(mesh.positions[8].x, 4.0f);
    EXPECT_EQ(mesh.positions[9].x, 5.0f);
    EXPECT_EQ(mesh.uvs[9].x, 0.5f);
    EXPECT_EQ(mesh.indices[12], 8);
    EXPECT_EQ(mesh.indices[13], 10);
}

TEST(SpriteTiling, AdaptiveTilesStretchToFill)
{
    SlicedMeshInput in = SlicedInput(Vector2f(4.6f, 2), kSpriteDrawModeTiled, true, Vector4f(0, 0, 0, 0));
    in.spriteSize = Vector2f(2, 2);
    in.adaptiveModeThreshold = 0.5f; // fraction 0.3 <= 2 x 0.5: two tiles
    SlicedMesh mesh;
    ASSERT_TRUE(GenerateSlicedMesh(in, mesh));
    ASSERT_EQ(mesh.positions.size(), 8u);
    EXPECT_FLOAT_EQ(mesh.positions[5].x, 4.6f);
    EXPECT_EQ(mesh.uvs[5].x, 1.0f);
}

TEST(SpriteTiling, FallsBackToOneQuad)
{
    struct Case
    {
        Vector2f size;
        bool message;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { Vector2f(4000, 4000), true },  // past 65,534 vertices
        { Vector2f(0, 0), false },       // no cells at all
        { Vector2f(inf, 3), true },
        { Vector2f(nan, 3), false },
        { Vector2f(1e30f, 1e30f), true },
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        SlicedMesh mesh;
        EXPECT_FALSE(GenerateSlicedMesh(SlicedInput(c.size, kSpriteDrawModeTiled), mesh)) << c.size.x;
        ASSERT_EQ(mesh.positions.size(), 4u);
        EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{ 0, 1, 3, 1, 2, 3 }));
        EXPECT_EQ(console.Get().find("Cannot generate 9 slice most likely because the size is too big.") != std::string::npos, c.message) << c.size.x;
    }
}

TEST(SpriteTiling, SlicedKeepsCornersAndStretchesTheRest)
{
    SlicedMesh mesh;
    ASSERT_TRUE(GenerateSlicedMesh(SlicedInput(Vector2f(10, 6), kSpriteDrawModeSliced), mesh));
    ASSERT_EQ(mesh.positions.size(), 36u);
    // The top-right corner cell keeps its 1-unit size and the sprite's corner UVs.
    EXPECT_EQ(mesh.positions[32].x, 9.0f);
    EXPECT_EQ(mesh.positions[34].x, 10.0f);
    EXPECT_EQ(mesh.positions[34].y, 6.0f);
    EXPECT_EQ(mesh.uvs[32].x, 0.75f);
    EXPECT_EQ(mesh.uvs[34].y, 1.0f);
}

// A 3 x 3 sprite with borders of 1 and its pivot at the lower-left corner:
// its middle column and row span 1 to 2. The box collider's outline is the
// box placed into the drawn layout: whole cells keep their place, the middle
// copy sits centred on each tile, and a box edge inside the middle column
// cuts every tile's copy there (gaps between the tiles).
TEST(SpriteTiling, ColliderOutlineFollowsTheDrawnLayout)
{
    struct Rect
    {
        float x0, y0, x1, y1;
    };
    struct Case
    {
        const char* what;
        int drawMode;
        bool adaptive;
        Vector2f size, boxMin, boxMax;
        std::vector<Rect> paths;
    };
    const Case cases[] = {
        { "sliced, the whole sprite", kSpriteDrawModeSliced, false, Vector2f(5, 3), Vector2f(0, 0), Vector2f(3, 3), { { 0, 0, 5, 3 } } },
        { "sliced, an edge in the middle stays beside the centred copy", kSpriteDrawModeSliced, false, Vector2f(5, 3), Vector2f(1.25f, 0),
            Vector2f(3, 3), { { 2.25f, 0, 5, 3 } } },
        { "tiled, the whole sprite", kSpriteDrawModeTiled, false, Vector2f(5, 3), Vector2f(0, 0), Vector2f(3, 3), { { 0, 0, 5, 3 } } },
        { "tiled, an edge in the middle cuts each tile", kSpriteDrawModeTiled, false, Vector2f(5, 3), Vector2f(1.25f, 0), Vector2f(3, 1),
            { { 1.25f, 0, 2, 1 }, { 2.25f, 0, 3, 1 }, { 3.25f, 0, 4, 1 }, { 4, 0, 5, 1 } } },
        { "tiled adaptive: tiles of 1.25 with the copy centred", kSpriteDrawModeTiled, true, Vector2f(4.5f, 3), Vector2f(1.5f, 0),
            Vector2f(3, 1), { { 1.625f, 0, 2.125f, 1 }, { 2.875f, 0, 3.375f, 1 }, { 3.5f, 0, 4.5f, 1 } } },
        { "sliced below the borders: the overhang shrinks with them", kSpriteDrawModeSliced, false, Vector2f(1, 3), Vector2f(-0.5f, 0),
            Vector2f(3, 3), { { -0.25f, 0, 1, 3 } } },
        { "an empty box", kSpriteDrawModeTiled, false, Vector2f(5, 3), Vector2f(1, 1), Vector2f(1, 2), {} },
    };
    for (const Case& c : cases)
    {
        SlicedMeshInput in;
        in.border = Vector4f(1, 1, 1, 1);
        in.pivot = Vector2f(0, 0);
        in.spriteSize = Vector2f(3, 3);
        in.newSize = c.size;
        in.drawMode = c.drawMode;
        in.adaptive = c.adaptive;
        in.adaptiveModeThreshold = 0.5f;
        const std::vector<TiledColliderPath> paths = GenerateTiledColliderShape(in, c.boxMin, c.boxMax, 0.0025f);
        ASSERT_EQ(paths.size(), c.paths.size()) << c.what;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const Vector2f* p = paths[i].points;
            const Rect& r = c.paths[i];
            EXPECT_NEAR(p[0].x, r.x0, 1e-5f) << c.what << " path " << i;
            EXPECT_NEAR(p[0].y, r.y0, 1e-5f) << c.what << " path " << i;
            EXPECT_NEAR(p[2].x, r.x1, 1e-5f) << c.what << " path " << i;
            EXPECT_NEAR(p[2].y, r.y1, 1e-5f) << c.what << " path " << i;
            EXPECT_EQ(p[1].x, p[0].x);
            EXPECT_EQ(p[1].y, p[2].y);
            EXPECT_EQ(p[3].x, p[2].x);
            EXPECT_EQ(p[3].y, p[0].y);
        }
    }
}
