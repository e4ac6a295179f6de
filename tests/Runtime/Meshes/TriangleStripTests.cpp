/*
 * Turns strips into triangle lists and checks the count, the winding and that nothing is written
 * past the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/TriangleStrips.h"

TEST(TriangleStripTest, StripsBecomeListsWithTheirWinding)
{
    // Dropped triangles still count for the winding: in 0 1 2 2 3 4 the last triangle is the
    // fourth, so it becomes 3 2 4.
    struct Case
    {
        std::vector<uint16_t> strip, list;
    } cases[] = {
        { { 0, 1, 2, 3, 4 }, { 0, 1, 2, 2, 1, 3, 2, 3, 4 } },
        { { 0, 1, 1, 2, 3 }, { 1, 2, 3 } },
        { { 0, 1, 2, 2, 3, 4 }, { 0, 1, 2, 3, 2, 4 } },
        { { 0, 1 }, {} },
        { {}, {} },
    };
    for (const Case& c : cases)
    {
        uint32_t n = uint32_t(c.strip.size());
        uint32_t triangles = CountTrianglesInStrip(c.strip.data(), n);
        EXPECT_EQ(triangles * 3, c.list.size());
        // The extra element is a guard that must keep its value. It also keeps the array non-empty
        // when there are no triangles.
        std::vector<uint16_t> out(triangles * 3 + 1, 0xBEEF);
        EXPECT_EQ(DestripifyIndices(c.strip.data(), n, out.data()), triangles * 3);
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + triangles * 3), c.list);
        EXPECT_EQ(out.back(), 0xBEEF);
    }
}
