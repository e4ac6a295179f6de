// Quads and mesh instances written into plain buffers: corner placement,
// rotation, world scale, size limits, texture sheets, and the mesh writer's
// colours, sheet frames and pivot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleVertexGenerators.h"

namespace
{
namespace generator_tests
{
    struct QuadVertex
    {
        Vector3f position;
        Vector3f normal;
        uint8_t color[4];
        float uv[2];
    };
    // Generate hands the generator raw bytes and reads them back as this struct, so its size has
    // to equal the vertexStride set in OneQuad: 12 + 12 + 4 + 8 = 36. With any other size, every
    // vertex after the first would be read from the wrong place.
    static_assert(sizeof(QuadVertex) == 36, "fixed particle vertex");

    // One particle at the origin, square of `size`, seen by a camera with no size limit.
    struct OneQuad
    {
        explicit OneQuad(float size = 2.0f)
        {
            EXPECT_TRUE(storage.Resize(1));
            // The zero velocities matter to StretchedWithoutVelocityIsAPoint, which sets none of
            // its own and relies on these.
            for (int k = 0; k < 3; ++k)
                storage.position[k][0] = storage.velocity[k][0] = storage.animatedVelocity[k][0] = 0.0f;
            storage.rotation[2][0] = 0.0f;
            storage.size[0][0] = size;
            // Halfway through its life. At 100 the quad shrinks to a point, as SizeLimits shows,
            // and the corner checks would fail.
            storage.agePercent[0] = 50.0f;
            storage.randomSeed[0] = 1;
            storage.color[0] = ColorRGBA32(255, 255, 255, 255);
            record.viewMatrix = record.inverseViewMatrix = record.particleToWorld = record.particleToCamera = record.systemRotation = Matrix4x4f::identity;
            record.cameraVelocity = Vector3f(0, 0, 0);
            // A sheet of one tile by one, in step with frameCount and the inverse tile sizes
            // below; a test that changes one has to change them all, as TextureSheetFrame does.
            record.flags = 1u | (1u << 12);
            for (float& d : record.depthRow)
                d = 0.0f;
            // With the perspective factors at zero, the orthographic limits decide the size. The
            // maximum of 1000 lies far above the largest size used here, 10, so nothing is cut
            // until a test lowers it.
            record.perspectiveMinFactor = record.perspectiveMaxFactor = 0.0f;
            record.orthographicMin = 0.0f;
            record.orthographicMax = 1000.0f;
            record.frameCount = 1.0f;
            record.invTilesX = record.invTilesY = 1.0f;
            record.axisA = Vector3f(-1, 0, 0);
            record.axisB = Vector3f(0, 0, 1);
            record.normalRadialFactor = 0.0f;
            record.normalOffset = Vector3f(0, 0, 1);
            record.worldScale = Vector3f(1, 1, 1);
            record.settings.renderAlignment = kParticleAlignToWorld;
            record.settings.vertexStride = 36;
            // The record points into this same object, so a OneQuad has to stay where it was built
            // for as long as the record is used.
            record.storage = &storage;
            record.flipU = record.flipV = 0.0f;
            EXPECT_TRUE(values.Allocate(1, true, false, false));
            values.colors[0] = 0xFFFFFFFFu;
            // The size is held both here and in the storage. Passing it to the constructor keeps
            // the two equal; a test that sets only one would leave them at odds.
            values.sizeX[0] = size;
            values.frames[0] = 0.0f;
        }
        ~OneQuad() { values.Free(); }

        std::vector<QuadVertex> Generate()
        {
            // Room for four quads of four corners, though there is one particle: output comes in
            // groups of four particles, and a buffer of 4 vertices would be overrun.
            std::vector<QuadVertex> v(16);
            GenerateParticleQuads(reinterpret_cast<uint8_t*>(v.data()), record, storage, values);
            return v;
        }

        ParticleStorage storage;
        ParticleGeometryJobRecord record{};
        ParticleRenderValues values;
    };

    // Checks the first quad only. Unrotated, the corners run top left, top right, bottom right,
    // bottom left.
    void ExpectCorners(const std::vector<QuadVertex>& v, const Vector3f (&expected)[4])
    {
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(v[size_t(k)].position.x, expected[k].x, 1e-5f) << "corner " << k;
            EXPECT_NEAR(v[size_t(k)].position.y, expected[k].y, 1e-5f) << "corner " << k;
            EXPECT_NEAR(v[size_t(k)].position.z, expected[k].z, 1e-5f) << "corner " << k;
        }
    }
}
}

using namespace generator_tests;

TEST(ParticleQuads, WorldAlignedSquareAroundItsPosition)
{
    OneQuad q;
    const std::vector<QuadVertex> v = q.Generate();
    ExpectCorners(v, { Vector3f(-1, 1, 0), Vector3f(1, 1, 0), Vector3f(1, -1, 0), Vector3f(-1, -1, 0) });
    // Texture v grows upwards with y: the top left corner has (0, 1) and the bottom right one (1,
    // 0).
    EXPECT_EQ(v[0].uv[0], 0.0f);
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_EQ(v[2].uv[0], 1.0f);
    EXPECT_EQ(v[2].uv[1], 0.0f);
    // The padding of the group of four repeats the particle.
    EXPECT_EQ(v[12].position.x, v[0].position.x);
}

TEST(ParticleQuads, RotationTurnsClockwiseSeenAlongMinusZ)
{
    OneQuad q;
    // A quarter turn in radians. Each corner takes the place of the next one: corner 0 goes from
    // (-1, 1) to (1, 1), corner 1 from (1, 1) to (1, -1).
    q.storage.rotation[2][0] = 1.5707964f;
    ExpectCorners(q.Generate(), { Vector3f(1, 1, 0), Vector3f(1, -1, 0), Vector3f(-1, -1, 0), Vector3f(-1, 1, 0) });
}

TEST(ParticleQuads, WorldScaleStretchesTheQuad)
{
    OneQuad q;
    // Three different scales show which one each side takes: the half extent of 1 becomes 2 along
    // x from the x scale, and 3 along y from the z scale, while the y scale of 1 leaves no trace.
    q.record.worldScale = Vector3f(2, 1, 3);
    ExpectCorners(q.Generate(), { Vector3f(-2, 3, 0), Vector3f(2, 3, 0), Vector3f(2, -3, 0), Vector3f(-2, -3, 0) });
}

TEST(ParticleQuads, SizeLimits)
{
    struct Case
    {
        float size, orthographicMax;
        float age;
        float halfExtent;
    };
    const Case cases[] = {
        { 2.0f, 0.0f, 50.0f, 0.0f },    // a maximum of 0 makes a point
        { 10.0f, 5.0f, 50.0f, 2.5f },   // max 0.5 of a viewport 10 wide: half extent 2.5
        { 2.0f, 1000.0f, 100.0f, 0.0f }, // at the end of its life the quad has no size
        { 2.0f, 1000.0f, 99.0f, 1.0f },
    };
    for (const Case& c : cases)
    {
        OneQuad q(c.size);
        q.record.orthographicMax = c.orthographicMax;
        q.storage.agePercent[0] = c.age;
        const std::vector<QuadVertex> v = q.Generate();
        // Corner 1 is the one with both coordinates positive, so its x and y are the half extents
        // themselves.
        EXPECT_NEAR(v[1].position.x, c.halfExtent, 1e-5f) << c.size << " " << c.orthographicMax;
        EXPECT_NEAR(v[1].position.y, c.halfExtent, 1e-5f) << c.size << " " << c.orthographicMax;
    }
}

TEST(ParticleQuads, TextureSheetFrame)
{
    OneQuad q;
    q.record.flags = 4u | (4u << 12) | (1u << kParticleJobUVChannelShift) | kParticleJobHasFrames;
    q.record.frameCount = 16.0f;
    q.record.invTilesX = q.record.invTilesY = 0.25f;
    // Half of 16 frames is frame 8, which is column 0 of row 2 in a sheet of 4 by 4. Rows count
    // from the top, so u runs from 0 to 0.25 and v from 1 - 2 × 0.25 = 0.5 down to 0.25.
    q.values.frames[0] = 0.5f;
    const std::vector<QuadVertex> v = q.Generate();
    EXPECT_FLOAT_EQ(v[0].uv[0], 0.0f);
    EXPECT_FLOAT_EQ(v[0].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(v[2].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(v[2].uv[1], 0.25f);
}

TEST(ParticleQuads, FlatQuadCornersOnTheDiagonals)
{
    OneQuad q;
    // For a size of 2 the corners lie 1 from the centre, where the world-aligned square has them
    // at √2. The check covers the distance only, not the direction of each corner.
    q.record.settings.renderMode = kParticleRenderFlatQuad;
    const std::vector<QuadVertex> v = q.Generate();
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(Magnitude(v[size_t(k)].position), 1.0f, 1e-5f) << k;
}

TEST(ParticleQuads, StretchedWithoutVelocityIsAPoint)
{
    OneQuad q;
    q.record.settings.renderMode = kParticleRenderStretchedQuad;
    // The loop takes in all 16 vertices, so the padding quads have to collapse as well.
    for (const QuadVertex& v : q.Generate())
        EXPECT_NEAR(Magnitude(v.position), 0.0f, 1e-5f);
}

namespace
{
namespace generator_tests
{
    // A quad mesh of four vertices with colours and two texture-coordinate sets.
    struct QuadMesh
    {
        QuadMesh()
        {
            // Only texture set 0 is stored, although the writer is later asked for two.
            const uint32_t channels = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
            EXPECT_TRUE(data.m_VertexData.Resize(4, channels, 0, kSingleStreamArrangement, kDefaultChannelFormats));
            const float positions[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
            const float uvs[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
            for (uint32_t j = 0; j < 4; ++j)
            {
                const StrideIterator p = data.m_VertexData.MakeStrideIterator(kChannelVertex, j);
                std::memcpy(p.pointer, positions[j], 12);
                const StrideIterator c = data.m_VertexData.MakeStrideIterator(kChannelColor, j);
                std::memset(c.pointer, 127, 4);
                const StrideIterator t = data.m_VertexData.MakeStrideIterator(kChannelTexCoord0, j);
                std::memcpy(t.pointer, uvs[j], 8);
            }
        }
        SharedMeshData data{ kMemTempAlloc };
    };

    // Position, colour, set 0 (2 floats), set 1 (4 floats): 40 bytes.
    struct MeshVertex
    {
        Vector3f position;
        uint8_t color[4];
        float uv0[2];
        // The next frame's coordinates, then the blend between the two frames, then the frame
        // position before rounding down.
        float uv1[4];
    };
}
}

TEST(MeshParticleWriter, ColoursSheetFramesAndPivot)
{
    QuadMesh mesh;
    ParticleRendererSettings settings;
    MeshParticleWriterContext cx;
    cx.settings = &settings;
    cx.hasColor = true;
    cx.uvSets = 2;
    cx.tilesX = 4;
    cx.tilesY = 2;
    cx.withFrames = true;
    cx.sheetSets = 3;
    MeshParticleInstance in;
    in.instance = Matrix4x4f::identity;
    in.instance.Get(1, 1) = 2.0f; // the second column is (0, 2, 0)
    in.normal = Matrix4x4f::identity;
    in.pivotOffset = Vector3f(0, 0.5f, 0);
    // Red sits in the lowest byte and alpha in the highest, so 200 comes out as color[0].
    in.color = 200u | (100u << 8) | (50u << 16) | (255u << 24);
    in.frame = 0.7f;
    in.particle = 0;
    std::vector<MeshVertex> out(4);
    uint8_t* end = MeshParticleWriter::WriteInstance(reinterpret_cast<uint8_t*>(out.data()), mesh.data, in, cx);
    // The returned pointer lies just past the last vertex, which confirms that four vertices of 40
    // bytes were written and that MeshVertex matches the layout.
    EXPECT_EQ(end, reinterpret_cast<uint8_t*>(out.data() + 4));

    // (200, 100, 50, 255) on (127, 127, 127, 127).
    EXPECT_EQ(out[0].color[0], 100);
    // 100 × 127 / 255 is 49.8, so 50 is the nearest value; a division that cuts off the fraction
    // would give 49.
    EXPECT_EQ(out[0].color[1], 50);
    EXPECT_EQ(out[0].color[2], 25);
    EXPECT_EQ(out[0].color[3], 127);
    // The pivot moves every vertex by half the second column: (0, 0.5 × 2, 0).
    EXPECT_FLOAT_EQ(out[0].position.y, 1.0f);
    // This vertex starts at y = 1: the matrix doubles it to 2 and the pivot adds 1.
    EXPECT_FLOAT_EQ(out[2].position.y, 3.0f);
    // f = 8 × 0.7 = 5.6: set 0 shows frame 5 (column 1, row 1), set 1 frame 6 (column 2), blend 0.6.
    EXPECT_FLOAT_EQ(out[0].uv0[0], 0.25f);
    // Row 1 of 2 is the lower half, v from 0 to 0.5, and column 1 of 4 spans u from 0.25 to 0.5.
    // The mesh corner (0, 0) lands on (0.25, 0) and the corner (1, 1) on (0.5, 0.5).
    EXPECT_FLOAT_EQ(out[0].uv0[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2].uv0[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2].uv0[1], 0.5f);
    EXPECT_FLOAT_EQ(out[0].uv1[0], 0.5f); // set 1 read from set 0, which the mesh lacks
    EXPECT_FLOAT_EQ(out[0].uv1[1], 0.0f);
    EXPECT_NEAR(out[0].uv1[2], 0.6f, 1e-5f);
    EXPECT_NEAR(out[0].uv1[3], 5.6f, 1e-5f);

    // A white mesh leaves the particle colour as it was.
    for (uint32_t j = 0; j < 4; ++j)
        std::memset(mesh.data.m_VertexData.MakeStrideIterator(kChannelColor, j).pointer, 255, 4);
    // The same buffer is written again. Vertex 1 held the darkened colour from the first call, so
    // the checks below cannot pass on old contents.
    MeshParticleWriter::WriteInstance(reinterpret_cast<uint8_t*>(out.data()), mesh.data, in, cx);
    EXPECT_EQ(out[1].color[0], 200);
    EXPECT_EQ(out[1].color[1], 100);
    EXPECT_EQ(out[1].color[2], 50);
    EXPECT_EQ(out[1].color[3], 255);
}
