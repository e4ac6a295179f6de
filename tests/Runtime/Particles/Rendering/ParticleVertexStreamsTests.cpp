// The vertex layout of a stream list (stride, channels, texture-coordinate
// packing, hash), its repairs of damaged lists, when it is rebuilt, and the
// per-particle stream block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/Rendering/ParticleVertexStreams.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace stream_tests
{
    // Settings with custom streams switched on and the given kinds at the head of the list. The
    // list has to be shorter than vertexStreams, so that at least one end marker is left behind
    // it.
    ParticleRendererSettings Custom(std::initializer_list<int> kinds)
    {
        ParticleRendererSettings s;
        s.useCustomVertexStreams = true;
        s.lastCustomFlag = false;
        // Filling every slot with the end marker first means the loop below needs no terminator of
        // its own. memset can do it because each entry is a single byte.
        std::memset(s.vertexStreams, kParticleStreamEnd, sizeof(s.vertexStreams));
        int n = 0;
        for (int k : kinds)
            s.vertexStreams[n++] = uint8_t(k);
        return s;
    }

    // Reads the list the build wrote, not the one the settings asked for, which is how the tests
    // see repairs. The index is checked before the slot is read, so a list without a marker stops
    // at the array's end.
    std::vector<int> Active(const ParticleRendererSettings& s)
    {
        std::vector<int> out;
        for (int i = 0; i < kParticleStreamMaxEntries && s.activeStreams[i] != kParticleStreamEnd; ++i)
            out.push_back(s.activeStreams[i]);
        return out;
    }

    // Texture-coordinate channel k's float count (0 when absent).
    int TexCoordFloats(const ChannelInfo* c, int k) { return c[kChannelTexCoord0 + k].dimension; }
}
}

using namespace stream_tests;

TEST(ParticleVertexLayout, DefaultsArePositionNormalColorAndOneTexCoord)
{
    ParticleRendererSettings s;
    s.lastCustomFlag = true; // as a new renderer: forces the first build
    ASSERT_TRUE(ParticleVertexLayoutIsStale(s, nullptr));
    ChannelInfo c[kVertexChannelCount];
    BuildParticleVertexLayout(s, nullptr, c);
    EXPECT_EQ(Active(s), (std::vector<int>{ kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUVSet0 }));
    // 12 bytes of position, 12 of normal, 4 of colour and 2 × 4 of texture coordinate make 36,
    // which also puts the colour at 24 and the texture coordinate at 28.
    EXPECT_EQ(s.vertexStride, 36);
    EXPECT_EQ(s.uvStreamCount, 1);
    // The hash stays 0 while custom streams are off. The custom lists further down must give
    // something else.
    EXPECT_EQ(s.streamHash, 0u);
    EXPECT_EQ(TexCoordFloats(c, 0), 2);
    EXPECT_EQ(TexCoordFloats(c, 1), 0);
    EXPECT_EQ(c[kChannelColor].offset, 24);
    EXPECT_EQ(c[kChannelTexCoord0].offset, 28);
    // The build records in the settings what it was made from, so the same question asked again
    // now says no.
    EXPECT_FALSE(ParticleVertexLayoutIsStale(s, nullptr));
}

TEST(ParticleVertexLayout, MeshModeTakesTheMeshChannels)
{
    VertexData mesh;
    // The mesh has a tangent and two texture coordinates but no colour. The layout must still
    // contain a colour, since that comes from the particle.
    const uint32_t channels = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelTangent) | (1u << kChannelTexCoord0)
        | (1u << kChannelTexCoord1);
    ASSERT_TRUE(mesh.Resize(3, channels, 0, kSingleStreamArrangement, kDefaultChannelFormats));
    ParticleRendererSettings s;
    s.renderMode = kParticleRenderMeshInstance;
    ChannelInfo c[kVertexChannelCount];
    BuildParticleVertexLayout(s, &mesh, c);
    EXPECT_EQ(Active(s), (std::vector<int>{ kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamTangent }));
    // Position 12, normal 12, colour 4 and tangent 16 make 44. The texture coordinates add 2 and 4
    // floats, 24 bytes, for 68. They are counted in uvStreamCount and do not appear in the active
    // list.
    EXPECT_EQ(s.vertexStride, 68);
    EXPECT_EQ(s.uvStreamCount, 2);
    EXPECT_EQ(s.customBlockSize, 0);
    EXPECT_EQ(TexCoordFloats(c, 0), 2);
    EXPECT_EQ(TexCoordFloats(c, 1), 4);
    // Mesh mode without custom streams follows the mesh every frame.
    EXPECT_TRUE(ParticleVertexLayoutIsStale(s, &mesh));
}

TEST(ParticleVertexLayout, StreamsPackIntoTexCoordChannels)
{
    struct Case
    {
        std::initializer_list<int> list;
        int stride;
        int floats[4];
    };
    // The stride is the position and colour bytes plus four per packed float. In the second case 2
    // + 3 + 1 + 1 = 7 floats give 12 + 4 + 28 = 44, and the centre has two floats in channel 0 and
    // its third in channel 1.
    const Case cases[] = {
        // A four-float stream closes a channel and leaves the open count as it was.
        { { kParticleStreamPosition, kParticleStreamUVSet0, kParticleStreamFixedRandom4 }, 12 + 24, { 4, 2, 0, 0 } },
        // A stream may straddle two channels.
        { { kParticleStreamPosition, kParticleStreamColor, kParticleStreamUVSet0, kParticleStreamCenter, kParticleStreamSize1,
              kParticleStreamFrameBlend },
            44, { 4, 3, 0, 0 } },
        // Past sixteen floats a stream is dropped whole.
        { { kParticleStreamPosition, kParticleStreamFixedRandom4, kParticleStreamFixedRandom4, kParticleStreamFixedRandom4,
              kParticleStreamFixedRandom4, kParticleStreamSize1 },
            12 + 64, { 4, 4, 4, 4 } },
    };
    for (const Case& k : cases)
    {
        ParticleRendererSettings s = Custom(k.list);
        ChannelInfo c[kVertexChannelCount];
        BuildParticleVertexLayout(s, nullptr, c);
        EXPECT_EQ(s.vertexStride, k.stride);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(TexCoordFloats(c, t), k.floats[t]) << k.stride << " channel " << t;
        EXPECT_NE(s.streamHash, 0u);
    }
}

TEST(ParticleVertexLayout, DamagedListsAreRepaired)
{
    {
        // An unknown kind is reported and takes no bytes.
        ConsoleCapture capture;
        ParticleRendererSettings s = Custom({ kParticleStreamPosition, 40, kParticleStreamColor });
        ChannelInfo c[kVertexChannelCount];
        BuildParticleVertexLayout(s, nullptr, c);
        EXPECT_EQ(capture.Count("Unexpected Particle System vertex stream (40)"), 1u);
        // Position and colour only, 12 + 4. The colour after the unknown kind is still read, so a
        // bad entry does not end the list.
        EXPECT_EQ(s.vertexStride, 16);
    }
    {
        // Without a position the list gets one, first.
        ParticleRendererSettings s = Custom({ kParticleStreamColor, kParticleStreamUVSet0 });
        ChannelInfo c[kVertexChannelCount];
        BuildParticleVertexLayout(s, nullptr, c);
        EXPECT_EQ(Active(s), (std::vector<int>{ kParticleStreamPosition, kParticleStreamColor, kParticleStreamUVSet0 }));
        EXPECT_EQ(s.vertexStride, 24);
    }
    {
        // A list with no end marker keeps 39 entries.
        ParticleRendererSettings s = Custom({});
        // Overwrites every end marker that Custom put in, then makes the first entry a position so
        // that the repair for a missing one does not join in.
        std::memset(s.vertexStreams, kParticleStreamColor, sizeof(s.vertexStreams));
        s.vertexStreams[0] = kParticleStreamPosition;
        ChannelInfo c[kVertexChannelCount];
        BuildParticleVertexLayout(s, nullptr, c);
        EXPECT_EQ(Active(s).size(), 39u);
        EXPECT_EQ(s.activeStreams[39], kParticleStreamEnd);
        // Repeated kinds are not merged: one position and 38 colours each take their own bytes,
        // 164 in all.
        EXPECT_EQ(s.vertexStride, 12 + 38 * 4);
    }
}

TEST(ParticleVertexLayout, SwitchingCustomStreamsOnRebuildsOnce)
{
    ParticleRendererSettings s;
    ChannelInfo c[kVertexChannelCount];
    BuildParticleVertexLayout(s, nullptr, c);
    ASSERT_FALSE(ParticleVertexLayoutIsStale(s, nullptr));
    // The default list equals the active one: only the flag differs.
    s.useCustomVertexStreams = true;
    EXPECT_TRUE(ParticleVertexLayoutIsStale(s, nullptr));
    // Building stores the new flag, so the switch costs one rebuild and not one per query.
    BuildParticleVertexLayout(s, nullptr, c);
    EXPECT_FALSE(ParticleVertexLayoutIsStale(s, nullptr));
    // With custom streams on, an edit to a single entry is enough to ask for a new layout.
    s.vertexStreams[3] = kParticleStreamUVSet1;
    EXPECT_TRUE(ParticleVertexLayoutIsStale(s, nullptr));
}

TEST(ParticleStreamBlock, ValuesOfTheParticle)
{
    ParticleStorage storage;
    ASSERT_TRUE(storage.Resize(1));
    // Speed is taken from both velocities together, so all six components are cleared before one
    // of each is set: (3, 0, 0) + (0, 4, 0) has length 5.
    for (int k = 0; k < 3; ++k)
        storage.position[k][0] = storage.velocity[k][0] = storage.animatedVelocity[k][0] = 0.0f;
    storage.rotation[2][0] = 0.0f;
    storage.velocity[0][0] = 3.0f;
    storage.animatedVelocity[1][0] = 4.0f;
    storage.size[0][0] = 2.0f;
    storage.agePercent[0] = 25.0f;
    storage.invStartLifetime[0] = 0.5f;
    storage.randomSeed[0] = 7;
    storage.color[0] = ColorRGBA32(1, 2, 3, 4);

    ParticleRenderValues values;
    ASSERT_TRUE(values.Allocate(1, true, false, false));
    values.sizeX[0] = 2.0f;
    values.frames[0] = 0.3f;
    // The position takes no room in the block. In floats, the blend is at 0, the index at 1,
    // angular velocity at 2 to 4, the custom pair at 5 and 6, speed at 7, age at 8, the texture
    // coordinate at 9 and 10, and size at 11: twelve floats, the stride passed below.
    const uint8_t list[] = { kParticleStreamPosition, kParticleStreamFrameBlend, kParticleStreamFrameIndex, kParticleStreamAngularVelocity3,
        uint8_t(kParticleStreamCustom2x1 + 1), kParticleStreamSpeed, kParticleStreamNormalizedAge, kParticleStreamUVSet0, kParticleStreamSize1, kParticleStreamEnd };
    float block[16];
    // All bits set is a NaN, which fails every comparison below, so a float the fill leaves out
    // cannot pass as 0.
    std::memset(block, 0xFF, sizeof(block));
    ParticleStreamContext context;
    context.frameCount = 16.0f;
    ParticleStreamSlots slots;
    FillParticleStreamBlock(list, reinterpret_cast<uint8_t*>(block), 4 * 12, context, storage, values, slots);
    // Frame 0.3 of 16 is 4.8. The index stream keeps the fraction, and the blend stream is that
    // fraction alone.
    EXPECT_NEAR(block[0], 0.8f, 1e-5f); // 4.8 − 4
    EXPECT_NEAR(block[1], 4.8f, 1e-5f);
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(block[i], 0.0f) << i; // no angular velocity, no custom data
    EXPECT_FLOAT_EQ(block[7], 5.0f);
    EXPECT_FLOAT_EQ(block[8], 0.25f);
    // Offsets are in bytes, so float 9 is 36. A kind that is not in the list reads -1, which keeps
    // it apart from a real offset of 0.
    EXPECT_EQ(slots.offset[kParticleStreamUVSet0], 36);
    EXPECT_EQ(slots.offset[kParticleStreamPosition], 0);
    EXPECT_EQ(slots.offset[kParticleStreamColor], -1);
    EXPECT_FLOAT_EQ(block[11], 2.0f); // past the texture-coordinate slot
    values.Free();
}
