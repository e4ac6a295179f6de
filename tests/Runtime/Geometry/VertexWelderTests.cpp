/*
 * Checks that welding merges vertices with equal positions, rewrites the index list to match and
 * fills a table from old to new vertex numbers. Each test builds a small mesh, welds it in place
 * and compares the three arrays. The result is true when something was merged; otherwise positions
 * and indices must be as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Geometry/VertexWelder.h"

namespace
{
struct Mesh
{
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
};

Mesh MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices)
{
    Mesh m;
    for (const Vector3f& p : positions)
        m.positions.push_back(p);
    for (uint16_t i : indices)
        m.indices.push_back(i);
    return m;
}

TEST(VertexWelder, CubeWithFourVerticesPerFaceWeldsToEight)
{
    // Six faces, each with its own four corners: 24 vertices, 36 indices.
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            const uint16_t base = uint16_t(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                float c[3];
                // The face lies at -1 or 1 on its own axis, and the corner's two low bits choose
                // the signs on the other two axes.
                c[axis] = side ? 1.f : -1.f;
                c[(axis + 1) % 3] = (corner & 1) ? 1.f : -1.f;
                c[(axis + 2) % 3] = (corner & 2) ? 1.f : -1.f;
                positions.push_back(Vector3f(c[0], c[1], c[2]));
            }
            for (uint16_t k : { 0, 1, 2, 2, 1, 3 })
                indices.push_back(uint16_t(base + k));
        }
    Mesh m = MakeMesh(positions, indices);
    // Each cube corner is shared by three faces, so 24 vertices become 24 / 3 = 8. The index count
    // stays at 36, since only the values are rewritten.
    ASSERT_TRUE(WeldVertices(m.positions, m.indices, m.remap));
    ASSERT_EQ(8u, m.positions.size());
    ASSERT_EQ(36u, m.indices.size());
    ASSERT_EQ(24u, m.remap.size());
    for (size_t k = 0; k < 36; ++k)
    {
        ASSERT_LT(m.indices[k], 8);
        // Every rewritten index still names the same corner.
        const Vector3f& a = m.positions[m.indices[k]];
        const Vector3f& b = positions[indices[k]];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z);
    }
    // Order of first appearance: the first face's corners keep their numbers.
    for (uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(i, m.remap[i]);
}

TEST(VertexWelder, CasesThatChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        size_t remapSize;
    } cases[] = {
        { "empty", {}, {}, 0 },
        { "unique", { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) }, { 0, 1, 2 }, 3 },
        { "NaN never matches", { Vector3f(nan, 0, 0), Vector3f(nan, 0, 0) }, { 0, 1 }, 2 },
        { "index out of range", { Vector3f(1, 1, 1), Vector3f(1, 1, 1) }, { 0, 2 }, 0 },
    };
    // Where nothing merges, the remap is still filled as an identity. An index of 2 with only two
    // vertices refuses the whole mesh: the remap stays empty and even the two equal positions are
    // not merged.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh m = MakeMesh(c.positions, c.indices);
        EXPECT_FALSE(WeldVertices(m.positions, m.indices, m.remap));
        EXPECT_EQ(c.positions.size(), m.positions.size());
        for (size_t k = 0; k < c.indices.size(); ++k)
            EXPECT_EQ(c.indices[k], m.indices[k]);
        ASSERT_EQ(c.remapSize, m.remap.size());
        for (size_t i = 0; i < c.remapSize; ++i)
            EXPECT_EQ(i, m.remap[i]);
    }
}

TEST(VertexWelder, SignedZerosMergeAndOrderFollowsFirstAppearance)
{
    // Vertices 0 and 3 are equal, and so are 1 and 2, as 0 and -0 compare equal. New numbers are
    // given in vertex order, not index order, so the remap is 0, 1, 1, 0, 2, and the indices 4, 3,
    // 2, 1, 0 become 2, 0, 1, 1, 0.
    Mesh m = MakeMesh({ Vector3f(5, 5, 5), Vector3f(0.f, -0.f, 0.f), Vector3f(-0.f, 0.f, -0.f), Vector3f(5, 5, 5), Vector3f(2, 2, 2) },
        { 4, 3, 2, 1, 0 });
    ASSERT_TRUE(WeldVertices(m.positions, m.indices, m.remap));
    ASSERT_EQ(3u, m.positions.size());
    EXPECT_EQ(5.f, m.positions[0].x);
    EXPECT_EQ(0.f, m.positions[1].y);
    EXPECT_EQ(2.f, m.positions[2].z);
    const uint16_t remap[] = { 0, 1, 1, 0, 2 };
    const uint16_t indices[] = { 2, 0, 1, 1, 0 };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(remap[i], m.remap[i]);
        EXPECT_EQ(indices[i], m.indices[i]);
    }
}
}
