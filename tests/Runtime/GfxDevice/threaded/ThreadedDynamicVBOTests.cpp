/*
 * Sends small chunks of geometry through the client's dynamic vertex buffer and compares them with
 * what the device's RecordingDynamicVBO holds afterwards. SendAndDraw makes one chunk and two
 * draws, so the n-th geometry sent, counting from 0, is expected at chunk n and at draws 2n and 2n
 * + 1. FinishCommands has to come between sending and Expect. Besides the plain path, the tests
 * cover empty chunks, a lost device and replay from a display list.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "tests/Runtime/GfxDevice/threaded/ThreadedTestDevice.h"

namespace
{
const uint32_t kStride = 12;

// One chunk of four vertices and six indices whose bytes tell it apart.
struct Geometry
{
    // Seed 1 gives vertex bytes 1 to 48 and indices 100 to 105; seed 50 gives 50 to 97 and 5000 to
    // 5005. Even seed 255 keeps the indices within 16 bits, at 25505 at most.
    explicit Geometry(uint8_t seed)
    {
        for (size_t i = 0; i < sizeof(vertices); ++i)
            vertices[i] = uint8_t(seed + i);
        for (uint16_t i = 0; i < 6; ++i)
            indices[i] = uint16_t(seed * 100 + i);
        range.vertexCount = 4;
        range.indexCount = 6;
        range.firstVertex = seed;
    }
    uint8_t vertices[4 * kStride];
    uint16_t indices[6];
    DrawBuffersRange range{};

    // Maps, fills and closes a chunk, then draws it with and without ranges.
    void SendAndDraw(GfxDevice& client, VertexDeclaration* declaration) const
    {
        DynamicVBO& vbo = client.GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        // Asks for 8 vertices although only 4 are written, so the used count given to UnmapChunk
        // has to travel separately from the mapped one. A failed ASSERT leaves only this helper;
        // the calling test runs on.
        ASSERT_TRUE(vbo.MapChunk(kStride, 8, 6, 3, chunk));
        ASSERT_NE(chunk.vertexPtr, nullptr);
        ASSERT_NE(chunk.indexPtr, nullptr);
        std::memcpy(chunk.vertexPtr, vertices, sizeof(vertices));
        std::memcpy(chunk.indexPtr, indices, sizeof(indices));
        vbo.UnmapChunk(chunk, 4, 6);
        vbo.DrawChunk(chunk, 3, 5, declaration, &range, 1);
        vbo.DrawChunk(chunk, 1, 2, nullptr, nullptr, 0);
    }

    // Chunk `c` of the device holds this geometry and draws `d`, `d + 1` drew it.
    void Expect(RecordingDynamicVBO& real, size_t c, size_t d) const
    {
        ASSERT_GT(real.chunks.size(), c);
        const auto& chunk = real.chunks[c];
        EXPECT_EQ(chunk.stride, kStride);
        EXPECT_EQ(chunk.topology, 3);
        EXPECT_EQ(chunk.usedVertices, 4u);
        EXPECT_EQ(chunk.usedIndices, 6u);
        // At least, not exactly, this many bytes: the recorded chunk may keep the mapped size of 8
        // vertices, and only the used part is compared.
        ASSERT_GE(chunk.vertices.size(), sizeof(vertices));
        EXPECT_EQ(std::memcmp(chunk.vertices.data(), vertices, sizeof(vertices)), 0);
        ASSERT_GE(chunk.indices.size(), 6u);
        EXPECT_EQ(std::memcmp(chunk.indices.data(), indices, sizeof(indices)), 0);
        ASSERT_GT(real.draws.size(), d + 1);
        EXPECT_EQ(real.draws[d].chunk, int(c));
        EXPECT_EQ(real.draws[d].channelsA, 3u);
        EXPECT_EQ(real.draws[d].channelsB, 5u);
        ASSERT_EQ(real.draws[d].ranges.size(), 1u);
        EXPECT_EQ(std::memcmp(&real.draws[d].ranges[0], &range, sizeof(range)), 0);
        EXPECT_EQ(real.draws[d + 1].chunk, int(c));
        EXPECT_EQ(real.draws[d + 1].channelsA, 1u);
        EXPECT_TRUE(real.draws[d + 1].ranges.empty());
    }
};
} // namespace

// The parameter chooses the client: true puts a worker behind it, false calls the device directly.
class ThreadedDynamicVBOTest : public testing::TestWithParam<bool>
{
};

TEST_P(ThreadedDynamicVBOTest, ChunksAndTheirDrawsReachTheRealBuffer)
{
    ClientWithDevice cd(GetParam());
    GfxDeviceClient& client = *cd.client;
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
    VertexDeclaration* declaration = client.GetVertexDeclaration(layout);
    const Geometry a(1), b(50);
    a.SendAndDraw(client, declaration);
    b.SendAndDraw(client, nullptr);
    client.AdvanceDynamicVBOFrame(7);
    client.FinishCommands();
    RecordingDynamicVBO& real = cd.device->Dynamic();
    ASSERT_EQ(real.chunks.size(), 2u);
    ASSERT_EQ(real.draws.size(), 4u);
    // The first geometry owns chunk 0 with draws 0 and 1, the second chunk 1 with draws 2 and 3.
    a.Expect(real, 0, 0);
    b.Expect(real, 1, 2);
    EXPECT_NE(real.draws[0].declaration, nullptr);
    ASSERT_EQ(real.frames.size(), 1u);
    EXPECT_EQ(real.frames[0], 7u);
}

TEST_P(ThreadedDynamicVBOTest, EmptyChunksSendNothing)
{
    ClientWithDevice cd(GetParam());
    DynamicVBO& vbo = cd.client->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // No vertices; indices asked for but none written.
    ASSERT_TRUE(vbo.MapChunk(kStride, 4, 0, 3, chunk));
    vbo.UnmapChunk(chunk, 0, 0);
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    // An indexed chunk with vertices but no indices has nothing to draw either, so it counts as
    // empty.
    ASSERT_TRUE(vbo.MapChunk(kStride, 4, 6, 3, chunk));
    vbo.UnmapChunk(chunk, 4, 0);
    cd.client->FinishCommands();
    // Only the threaded client is held to sending nothing; no claim is made about what the direct
    // one passes on.
    if (GetParam())
    {
        EXPECT_TRUE(cd.device->Dynamic().chunks.empty());
        EXPECT_TRUE(cd.device->Dynamic().draws.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(GfxDeviceClient, ThreadedDynamicVBOTest, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Direct"; });

TEST(ThreadedDynamicVBO, GeometryForALostDeviceIsReadAndDropped)
{
    ClientWithDevice cd(true);
    // The client still maps and accepts geometry while the device is lost. The worker has to read
    // past the dropped bytes, or it would take the middle of a chunk for its next command.
    cd.device->lost = true;
    const Geometry a(3);
    a.SendAndDraw(*cd.client, nullptr);
    cd.client->FinishCommands();
    // Switched back only after FinishCommands, so the first chunk is handled wholly as lost and
    // the second wholly as not.
    cd.device->lost = false;
    const Geometry b(9);
    b.SendAndDraw(*cd.client, nullptr);
    cd.client->FinishCommands();
    // Only the second chunk arrived, and the stream stayed in step.
    ASSERT_EQ(cd.device->Dynamic().chunks.size(), 1u);
    b.Expect(cd.device->Dynamic(), 0, 0);
}

// Recorded geometry is part of the list: each play maps, fills and draws it again.
TEST(ThreadedDynamicVBO, RecordedGeometryPlaysWithItsList)
{
    for (bool threaded : { false, true })
    {
        ClientWithDevice cd(threaded);
        const Geometry a(20);
        ASSERT_TRUE(cd.client->BeginDisplayListRecording());
        a.SendAndDraw(*cd.client, nullptr);
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(cd.client->EndDisplayListRecording(list));
        list->Call(*cd.client);
        cd.client->FinishCommands();
        RecordingDynamicVBO& real = cd.device->Dynamic();
        // One Call yet two chunks: the geometry reaches the device once for the recording and once
        // more for the replay.
        ASSERT_EQ(real.chunks.size(), 2u) << threaded;
        a.Expect(real, 0, 0);
        a.Expect(real, 1, 2);
        // EndDisplayListRecording leaves the caller holding a reference, which is given back here
        // after the playback has finished.
        list->Release();
    }
}
