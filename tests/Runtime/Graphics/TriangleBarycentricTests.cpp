/*
 * Checks the barycentric weights of a point against a triangle in space. One coordinate axis is
 * dropped and the weights are found in the remaining plane, so the distance along that axis has no
 * effect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/TriangleBarycentric.h"

namespace
{
struct BarycentricCase
{
    const char* name;
    Vector3f v0, v1, v2, p, weights;
};

// In the tilted case the point equals the triangle's normal (1, -4, 1). A projection along the
// normal would land on v0, while dropping y leaves x = 1 and z = 1, half of v1 and half of v2.
const BarycentricCase kCases[] = {
    {"at v0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}},
    {"centroid", {0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {1, 1, 0}, {1.f / 3, 1.f / 3, 1.f / 3}},
    {"off the plane along z", {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 5}, {0.5f, 0.5f, 0}},
    {"x dropped", {0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {9, 0, 1}, {0.5f, 0, 0.5f}},
    {"y dropped, tilted", {0, 0, 0}, {2, 0.5f, 0}, {0, 0.5f, 2}, {1, -4, 1}, {0, 0.5f, 0.5f}},
    {"outside the edge", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {-1, 2, 0}},
};

TEST(TriangleBarycentric, WeightsOfTheProjectedPoint)
{
    for (const BarycentricCase& c : kCases)
    {
        const Vector3f w = ComputeTriangleBarycentric(c.v0, c.v1, c.v2, c.p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.weights[i], w[i], 1e-5f) << c.name << " weight " << i;
        EXPECT_NEAR(1.f, w.x + w.y + w.z, 1e-5f) << c.name;
    }
}

// The three corners lie on one line, so the area is zero and a division by it would give NaN;
// equal weights are expected instead.
TEST(TriangleBarycentric, DegenerateTriangleGivesThirds)
{
    const Vector3f w = ComputeTriangleBarycentric({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 0, 0});
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(std::isnan(w[i]));
        EXPECT_NEAR(1.f / 3, w[i], 1e-6f);
    }
}
} // namespace
