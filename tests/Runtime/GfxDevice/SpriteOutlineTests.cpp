/*
 * Runs the sprite outline code on small masks and checks the outlines, their simplification and
 * the triangles made from them. Masks are written as text or built by Block, turned into RGBA
 * pixels by Mask and passed to GenerateOutlines, whose generator then feeds GetOutlinesBounds and
 * TriangulateOutlines. Signed area tells outer outlines from holes, and the summed triangle area
 * shows how much of the shape is covered. The simplification test fills outlines by hand instead,
 * and the last test feeds random masks and checks only general limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "Runtime/GfxDevice/SpriteOutline.h"

namespace
{
// A mask drawn bottom row last, as it reads: '#' opaque, '.' clear.
struct Mask
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    // Needs at least one row, and rows as long as the first, because the width is taken from that
    // one.
    explicit Mask(std::vector<std::string> rows)
    {
        height = int(rows.size());
        width = int(rows[0].size());
        rgba.assign(size_t(width) * size_t(height) * 4, 0);
        // Flips the rows, since pixel row 0 is the bottom one. In a mask 4 wide and 3 high,
        // rows[1][1] lands in pixel 1 * 4 + 1 = 5, whose alpha is byte 23. Colour bytes stay 0, so
        // alpha alone marks a pixel.
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x)
                rgba[(size_t(height - 1 - r) * size_t(width) + size_t(x)) * 4 + 3] = rows[size_t(r)][size_t(x)] == '#' ? 255 : 0;
    }
};

// Shoelace sum: positive for counter-clockwise points with y up, negative for clockwise ones. The
// square (0,0) (1,0) (1,1) (0,1) sums to 0 + 1 + 1 + 0 = 2, which halves to 1. No points give 0.
double Area(const std::vector<OutlinePoint>& pts)
{
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        const OutlinePoint& p = pts[i];
        // The remainder joins the last point to the first, so the outline need not repeat its
        // start.
        const OutlinePoint& q = pts[(i + 1) % pts.size()];
        a += double(p.x) * q.y - double(p.y) * q.x;
    }
    return a / 2;
}

// A square of opaque pixels with a clear margin on all sides and, if hole is above 0, a clear
// square in its middle. Block(12, 2, 6) is 16 wide, opaque from 2 to 13 and clear again from 5 to
// 10, which leaves a ring 3 pixels thick.
std::vector<std::string> Block(int size, int margin, int hole)
{
    const int n = size + 2 * margin;
    std::vector<std::string> rows(size_t(n), std::string(size_t(n), '.'));
    for (int y = margin; y < margin + size; ++y)
        for (int x = margin; x < margin + size; ++x)
        {
            const int h0 = margin + (size - hole) / 2;
            const bool inHole = hole > 0 && x >= h0 && x < h0 + hole && y >= h0 && y < h0 + hole;
            rows[size_t(y)][size_t(x)] = inHole ? '.' : '#';
        }
    return rows;
}
} // namespace

TEST(SpriteOutlines, SinglePixelIsDroppedTwoByTwoSurvives)
{
    struct Case
    {
        std::vector<std::string> rows;
        size_t outlines;
    } cases[] = {
        { { "....", ".#..", "...." }, 0 },
        { { "....", ".##.", ".##.", "...." }, 1 },
        { { "....", "....", "...." }, 0 },
    };
    for (const Case& c : cases)
    {
        Mask m(c.rows);
        OutlineGenerator g;
        GenerateOutlines(g, m.rgba.data(), m.width, m.height, 0, true, 0, 0, 0.0f, 1.0f);
        EXPECT_EQ(g.outlines.size(), c.outlines) << c.rows[1];
        float rect[4];
        // The return value tells whether there was any outline to bound, so the rectangle must not
        // be read after false.
        EXPECT_EQ(GetOutlinesBounds(g, rect), c.outlines > 0);
    }
}

TEST(SpriteOutlines, BlockOutlineCoversThePixels)
{
    Mask m(Block(4, 3, 0));
    OutlineGenerator g;
    GenerateOutlines(g, m.rgba.data(), m.width, m.height, 0, false, 0, 0, 0.0f, 1.0f);
    ASSERT_EQ(g.outlines.size(), 1u);
    const Outline& o = g.outlines[0];
    EXPECT_EQ(o.kind, kOutlineOuter);
    // The area is the 4 by 4 pixels of the block, not the 6 by 6 square that the rounded points
    // enclose.
    EXPECT_EQ(o.area, 16.0f);
    EXPECT_GT(Area(o.points), 0.0); // outer outlines run counter-clockwise
    float rect[4];
    ASSERT_TRUE(GetOutlinesBounds(g, rect));
    // The block spans 3..7; its corners move one unit out along the diagonal
    // (the bounds are taken before the points are rounded).
    const float out = 1.0f / std::sqrt(2.0f);
    // The rectangle is x, y, width, height. With out at about 0.707 it starts at 2.293 and is
    // 5.414 wide, so it ends at 7.707.
    EXPECT_NEAR(rect[0], 3.0f - out, 0.001f);
    EXPECT_NEAR(rect[1], 3.0f - out, 0.001f);
    EXPECT_NEAR(rect[2], 4.0f + 2 * out, 0.001f);
    EXPECT_NEAR(rect[3], 4.0f + 2 * out, 0.001f);
    // Rounding takes 2.293 to 2 and 7.707 to 8, so no other coordinate may appear.
    for (const OutlinePoint& p : o.points)
    {
        EXPECT_TRUE(p.x == 2.0f || p.x == 8.0f) << p.x;
        EXPECT_TRUE(p.y == 2.0f || p.y == 8.0f) << p.y;
    }

    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    TriangulateOutlines(g, vertices, indices, true);
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.size() % 3, 0u);
    // Vertices are x, y pairs, hence the step of 2. Each pair of vertices is compared once:
    // triangles that meet at a corner must share its index instead of repeating the position.
    for (size_t i = 0; i < vertices.size(); i += 2)
        for (size_t j = i + 2; j < vertices.size(); j += 2)
            EXPECT_FALSE(vertices[i] == vertices[j] && vertices[i + 1] == vertices[j + 1]);
    // The triangles have to add up to the square from 2 to 8, 6 * 6 = 36. Absolute values keep the
    // winding out of it; a gap alone would lower the sum and an overlap alone would raise it.
    double covered = 0;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const float* a = &vertices[indices[t] * 2u];
        const float* b = &vertices[indices[t + 1] * 2u];
        const float* c = &vertices[indices[t + 2] * 2u];
        covered += std::fabs(double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    EXPECT_NEAR(covered, 36.0, 0.01);
}

TEST(SpriteOutlines, RingHasAHoleRunningTheOtherWay)
{
    Mask m(Block(12, 2, 6));
    OutlineGenerator g;
    GenerateOutlines(g, m.rgba.data(), m.width, m.height, 0, true, 0, 0, 0.0f, 1.0f);
    ASSERT_EQ(g.outlines.size(), 2u);
    const Outline* outer = &g.outlines[0];
    const Outline* hole = &g.outlines[1];
    // The order of the two outlines is not part of what is tested, so they are sorted by kind
    // first.
    if (outer->kind != kOutlineOuter)
        std::swap(outer, hole);
    EXPECT_EQ(outer->kind, kOutlineOuter);
    EXPECT_EQ(hole->kind, kOutlineHole);
    EXPECT_GT(Area(outer->points), 0.0);
    EXPECT_LT(Area(hole->points), 0.0);

    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    TriangulateOutlines(g, vertices, indices, false);
    double covered = 0;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const float* a = &vertices[indices[t] * 2u];
        const float* b = &vertices[indices[t + 1] * 2u];
        const float* c = &vertices[indices[t + 2] * 2u];
        covered += std::fabs(double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    // The hole stays open: less than the outer outline's own area.
    EXPECT_LT(covered, std::fabs(Area(outer->points)) - 1.0);

    // Without hole detection, or with an automatic detail and a hole below a
    // quarter of the image, only the outer outline is kept.
    for (float detail : { 0.0f, -1.0f })
    {
        OutlineGenerator g2;
        // Detail 0 runs with hole detection off, detail -1 with it on. In the second case the hole
        // has 6 * 6 = 36 of 256 pixels, below the quarter of 64.
        GenerateOutlines(g2, m.rgba.data(), m.width, m.height, 0, detail < 0, 0, 0, detail, 1.0f);
        EXPECT_EQ(g2.outlines.size(), 1u) << detail;
    }
}

TEST(SpriteOutlines, SimplificationKeepsSmallOutlinesAndTheMinimum)
{
    Outline four;
    // Only kept is filled. The four points expected afterwards show that the result is written to
    // points from there, and that a square loses no corner even at detail 1.
    four.kept = { OutlinePointAt(0, 0), OutlinePointAt(4, 0), OutlinePointAt(4, 4), OutlinePointAt(0, 4) };
    SimplifyOutline(four, kOutlineEdgeCollapse, 1.0f);
    EXPECT_EQ(four.points.size(), 4u);

    Outline circle;
    circle.width = circle.height = 100;
    // Forty points 9 degrees apart. The last one is at 351 degrees, so the start is not repeated.
    for (int i = 0; i < 40; ++i)
    {
        const float a = float(i) * 6.2831853f / 40.0f;
        circle.kept.push_back(OutlinePointAt(50 + 30 * std::cos(a), 50 + 30 * std::sin(a)));
    }
    circle.points = circle.kept;
    circle.bounds = { 0, 0, 100, 100 };
    SimplifyOutline(circle, kOutlineEdgeCollapse, 1.0f);
    EXPECT_EQ(circle.points.size(), 5u);
    // The points were just cut to 5, yet 20 are expected, half of 40. Each call therefore has to
    // start again from kept and not from the previous result.
    SimplifyOutline(circle, kOutlineFarthestPoint, 0.5f);
    EXPECT_EQ(circle.points.size(), 20u);
    // A negative detail leaves all 40 points here.
    SimplifyOutline(circle, kOutlineFarthestPoint, -1.0f);
    EXPECT_EQ(circle.points.size(), 40u);

    OutlineGenerator g;
    Outline line;
    // The point (1, 0) lies on the straight edge from (0, 0) to (2, 0) and adds no shape, so four
    // corners remain.
    line.points = { OutlinePointAt(0, 0), OutlinePointAt(1, 0), OutlinePointAt(2, 0), OutlinePointAt(2, 2), OutlinePointAt(0, 2) };
    g.outlines.push_back(line);
    EXPECT_EQ(GetSimplifiedOutline(g, 0).points.size(), 4u);
}

// The generator has a fixed seed, so a failing round can be repeated with the same build. The
// environment variable changes the number of rounds, 200 without it.
TEST(SpriteOutlines, RandomMasksNeverBreakTheGenerator)
{
    const char* env = std::getenv("VR_OUTLINE_FUZZ_RUNS");
    const int rounds = env ? std::atoi(env) : 200;
    std::mt19937 rng(7);
    for (int r = 0; r < rounds; ++r)
    {
        const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 24);
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        const unsigned density = 1 + rng() % 4;
        // Density runs from 1 to 4 out of 5, so about 20 to 80 percent of the pixels get alpha
        // 200. The fifth argument of GenerateOutlines ranges over 0 to 255 and so falls on either
        // side of that alpha.
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i + 3] = (rng() % 5) < density ? 200 : 0;
        OutlineGenerator g;
        GenerateOutlines(g, rgba.data(), w, h, int(rng() % 256), rng() & 1, int(rng() % 3), int(rng() % 2),
            (rng() & 1) ? -1.0f : float(rng() % 100) / 100.0f, 1.0f);
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        TriangulateOutlines(g, vertices, indices, rng() & 1);
        ASSERT_EQ(indices.size() % 3, 0u);
        // Vertex i starts at float 2 * i, so the index is doubled before it is compared with the
        // number of floats.
        for (uint16_t i : indices)
            ASSERT_LT(size_t(i) * 2, vertices.size());
        // Opaque pixels can touch the image border here, unlike in the drawn masks, and the bounds
        // must still stay inside the image.
        for (const Outline& o : g.outlines)
        {
            ASSERT_GE(o.bounds.minX, 0.0f);
            ASSERT_LE(o.bounds.maxX, float(w));
            ASSERT_LE(o.bounds.maxY, float(h));
        }
    }
}
