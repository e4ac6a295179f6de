/*
 * Checks the routines that transform sprite vertices by a matrix and write them out with optional
 * flips, normals, colour and extra words. One test gives random vertices, options and matrices to
 * both TransformSpriteVertices and TransformSpriteVerticesGeneral and wants the same bytes from
 * each. The other holds the general routine to values worked out by hand, so an error common to
 * both routines can show up too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Sprites/SpriteVertices.h"

namespace
{
    Matrix4x4f RandomMatrix(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> d(-3.0f, 3.0f);
        // Only rows 0 to 2 of each column are filled, so the bottom row stays 0, 0, 0, 1 as in the
        // identity and the matrix is affine.
        Matrix4x4f m = Matrix4x4f::identity;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                m.m_Data[c * 4 + r] = d(rng);
        return m;
    }

    std::vector<uint8_t> TransformVertices(bool fast, const Matrix4x4f& m, uint32_t count, const SpriteVertexSource& s, uint64_t flags)
    {
        // The 16 spare bytes keep their 0xAB unless a routine writes past its output, and they
        // take part in the comparison. The colour in the upper half of flags is cut off before the
        // size is asked for.
        std::vector<uint8_t> out(size_t(count) * SpriteVertexOutputSize(s, uint32_t(flags)) + 16, 0xAB);
        (fast ? TransformSpriteVertices : TransformSpriteVerticesGeneral)(out.data(), m, count, s, flags);
        return out;
    }
}

TEST(SpriteVertices, FastRoutinesEqualTheGeneralOne)
{
    std::mt19937 rng(144);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    const uint32_t optionSets[] = { 0x22, 0x23, 0x2B, 0x32, 0x33, 0x3B, 0x62, 0xA3, 0xEB, 0xFB };
    for (int run = 0; run < 200; ++run)
    {
        const uint32_t count = rng() % 40;
        // Five floats a vertex, 20 bytes: three of position, then two extra words from byte 12.
        // The spare five keep the vector from being empty when count is 0.
        std::vector<float> vertices(size_t(count) * 5 + 5);
        for (float& v : vertices)
            v = d(rng);
        SpriteVertexSource s;
        s.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
        s.stride = 20;
        if (rng() % 4 != 0)
        {
            s.extra = s.vertices + 12;
            s.extraWords = 2;
            s.extraStride = 20;
        }
        const uint64_t flags = optionSets[rng() % std::size(optionSets)] | (uint64_t(rng()) << 32);
        const Matrix4x4f m = RandomMatrix(rng);
        EXPECT_EQ(TransformVertices(true, m, count, s, flags), TransformVertices(false, m, count, s, flags)) << std::hex << flags;
    }
}

TEST(SpriteVertices, FlipsGeneratedNormalsAndExtraWords)
{
    const float vertex[6] = { 1, 2, 3, 7, 8, 9 };
    SpriteVertexSource s;
    s.vertices = reinterpret_cast<const uint8_t*>(vertex);
    s.stride = 24;
    s.extra = reinterpret_cast<const uint8_t*>(vertex + 3);
    s.extraWords = 3;
    s.extraStride = 24;

    // Flip X on the identity negates x only; the extra words come through.
    std::vector<uint8_t> out = TransformVertices(false, Matrix4x4f::identity, 1, s, kSpriteVertexFlipX);
    float f[6];
    std::memcpy(f, out.data(), sizeof(f));
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[1], 2.0f);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(f[3], 7.0f);
    EXPECT_EQ(f[5], 9.0f);

    // A generated normal along -z, then the colour.
    out = TransformVertices(false, Matrix4x4f::identity, 1, s, kSpriteVertexGenerateNormal | kSpriteVertexNegativeZ | kSpriteVertexColor | (uint64_t(0x11223344) << 32));
    float n[3];
    uint32_t color;
    std::memcpy(n, out.data() + 12, 12);
    // Position and normal take 12 bytes each, which puts the colour at byte 24.
    std::memcpy(&color, out.data() + 24, 4);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], -1.0f);
    EXPECT_EQ(color, 0x11223344u);

    // Zero vertices write nothing.
    std::vector<uint8_t> untouched(64, 0xAB);
    TransformSpriteVertices(untouched.data(), Matrix4x4f::identity, 0, s, 0x22);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xAB));
}
