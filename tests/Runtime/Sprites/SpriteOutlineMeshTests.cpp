#include <gtest/gtest.h>

#include <limits>
#include <vector>
#include "Runtime/Sprites/SpriteOutlineMesh.h"

namespace
{
    // A width × height RGBA texture whose pixels inside the box are opaque.
    std::vector<uint8_t> MaskPixels(int width, int height, int x0, int y0, int x1, int y1)
    {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = 255;
        return rgba;
    }
}

TEST(SpriteCreate, Refusals)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        SpriteRect rect;
        float ppu;
        const char* refusal;
    };
    const Case cases[] = {
        { { 0, 0, 64, 64 }, 100, "" },
        { { 0, 0, 65, 64 }, 100, "Could not create sprite (0.000000, 0.000000, 65.000000, 64.000000) from a 64x64 texture." },
        { { -1, 0, 8, 8 }, 100, "Could not create sprite (-1.000000, 0.000000, 8.000000, 8.000000) from a 64x64 texture." },
        { { 0, 0, -8, 8 }, 100, "Could not create sprite (0.000000, 0.000000, -8.000000, 8.000000) from a 64x64 texture." },
        { { nan, 0, 8, 8 }, 100, "Could not create sprite (nan, 0.000000, 8.000000, 8.000000) from a 64x64 texture." },
        { { 0, 0, inf, 8 }, 100, "Could not create sprite (0.000000, 0.000000, inf, 8.000000) from a 64x64 texture." },
        { { 0, 0, 8, 8 }, 0, "PixelToUnits must be set to a positive non-zero value." },
        { { 0, 0, 8, 8 }, -3, "PixelToUnits must be set to a positive non-zero value." },
        { { 0, 0, 8, 8 }, nan, "PixelToUnits must be set to a positive non-zero value." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpriteCreateRefusal(c.rect, 64, 64, c.ppu), c.refusal);
}

TEST(SpriteOutlineMesh, PixelBoundsOfTheRectangle)
{
    const SpritePixelBounds inside = GetSpritePixelBounds(64, 32, { 1.5f, 2.0f, 10.2f, 30.5f });
    EXPECT_FALSE(inside.outside);
    EXPECT_EQ(inside.x0, 1);
    EXPECT_EQ(inside.x1, 12);
    EXPECT_EQ(inside.y1, 32); // 33 is let through and cut to the height
    EXPECT_TRUE(GetSpritePixelBounds(64, 32, { -1, 0, 4, 4 }).outside);
    EXPECT_TRUE(GetSpritePixelBounds(64, 32, { 0, 0, 70, 4 }).outside);
    EXPECT_TRUE(GetSpritePixelBounds(64, 32, { std::numeric_limits<float>::quiet_NaN(), 0, 4, 4 }).outside);
    EXPECT_TRUE(GetSpritePixelBounds(64, 32, { 0, 0, 1e30f, 4 }).outside);
}

TEST(SpriteOutlineMesh, TightMeshFollowsTheOpaqueShape)
{
    // An opaque 32 x 32 square in the middle of a 64 x 64 texture: a handful of
    // vertices around the square (one pixel of extrusion), not the whole rectangle.
    const std::vector<uint8_t> square = MaskPixels(64, 64, 16, 16, 48, 48);
    SpriteOutlineMeshData mesh;
    ASSERT_TRUE(GenerateSpriteOutlineMesh(square.data(), 64, 64, { 0, 0, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, mesh));
    EXPECT_GE(mesh.positions.size(), 4u);
    EXPECT_LE(mesh.positions.size(), 8u);
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    EXPECT_EQ(mesh.indices.size(), 3 * (mesh.positions.size() - 2)); // a convex fan's triangle count
    for (const Vector3f& p : mesh.positions)
    {
        EXPECT_GE(std::fabs(p.x), 0.15f);
        EXPECT_LE(std::fabs(p.x), 0.18f);
        EXPECT_LE(std::fabs(p.y), 0.18f);
    }
    EXPECT_GE(mesh.bounds[2], 32.0f);

    // Fully transparent pixels give no mesh; the output stays as it was.
    const std::vector<uint8_t> empty = MaskPixels(64, 64, 0, 0, 0, 0);
    SpriteOutlineMeshData untouched;
    untouched.indices = { 7 };
    EXPECT_FALSE(GenerateSpriteOutlineMesh(empty.data(), 64, 64, { 0, 0, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, untouched));
    EXPECT_EQ(untouched.indices, std::vector<uint16_t>{ 7 });
    // A rectangle outside the texture makes nothing.
    EXPECT_FALSE(GenerateSpriteOutlineMesh(square.data(), 64, 64, { 10, 10, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, untouched));
}

// Outlines a caller gives are the shape (no pixel is read); an empty list
// receives the traced outlines, which give the same mesh when handed back.
TEST(SpriteOutlineMesh, GivenOutlinesAreTheShapeAndTracedOnesComeBack)
{
    SpriteOutlinePaths square = { { Vector2f(-16, -16), Vector2f(16, -16), Vector2f(16, 16), Vector2f(-16, 16) } };
    SpriteOutlineMeshData mesh;
    ASSERT_TRUE(GenerateSpriteOutlineMesh(nullptr, 64, 64, { 0, 0, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, mesh, &square));
    EXPECT_EQ(4u, mesh.positions.size());
    EXPECT_EQ(6u, mesh.indices.size());
    for (const Vector3f& p : mesh.positions)
    {
        EXPECT_FLOAT_EQ(0.16f, std::fabs(p.x));
        EXPECT_FLOAT_EQ(0.16f, std::fabs(p.y));
    }
    EXPECT_EQ((std::vector<float>{ 16, 16, 32, 32 }), std::vector<float>(mesh.bounds, mesh.bounds + 4));
    // Without pixels and without outlines nothing is made.
    SpriteOutlinePaths none;
    EXPECT_FALSE(GenerateSpriteOutlineMesh(nullptr, 64, 64, { 0, 0, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, mesh, &none));

    const std::vector<uint8_t> pixels = MaskPixels(64, 64, 16, 16, 48, 48);
    SpriteOutlinePaths traced;
    SpriteOutlineMeshData fromPixels, fromTraced;
    ASSERT_TRUE(GenerateSpriteOutlineMesh(pixels.data(), 64, 64, { 0, 0, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, fromPixels, &traced));
    ASSERT_EQ(1u, traced.size());
    ASSERT_TRUE(GenerateSpriteOutlineMesh(nullptr, 64, 64, { 0, 0, 64, 64 }, Vector2f(0, 0), 0, false, 100, -1, fromTraced, &traced));
    EXPECT_EQ(fromPixels.indices, fromTraced.indices);
    ASSERT_EQ(fromPixels.positions.size(), fromTraced.positions.size());
    for (size_t i = 0; i < fromPixels.positions.size(); ++i)
    {
        EXPECT_FLOAT_EQ(fromPixels.positions[i].x, fromTraced.positions[i].x);
        EXPECT_FLOAT_EQ(fromPixels.positions[i].y, fromTraced.positions[i].y);
    }
}
