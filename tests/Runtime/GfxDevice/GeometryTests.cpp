/*
 * Checks how geometry gets from the caller into buffers and draws, using a device that records
 * chunks, draws and buffer writes instead of rendering. Immediate mode and dynamic batching fill
 * chunks of the device's dynamic vertex buffer, geometry jobs write into mapped ranges of ordinary
 * buffers, and batch rendering decides which mesh nodes are joined into one draw and which are
 * drawn singly. Tests whose work goes through jobs create the job system before the device, so it
 * is destroyed after it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Runs the job system for one test. The processor count is fixed before the system is created, so
// the test does not depend on the machine, and is released only after the system is gone.
struct JobSystemScope
{
    JobSystemScope()
    {
        SetProcessorCountOverride(3);
        CreateJobSystem();
    }
    ~JobSystemScope()
    {
        DestroyJobSystem();
        SetProcessorCountOverride(0);
    }
};

// Reads the float at the start of vertex v, so x must be the first value in the layout. The copy
// avoids reading a float through a byte pointer.
float VertexX(const RecordingDynamicVBO::Chunk& c, int v)
{
    float x;
    std::memcpy(&x, &c.vertices[size_t(v) * c.stride], 4);
    return x;
}
} // namespace

// ---- Immediate mode ----

TEST(ImmediateMode, StripsContinueAcrossChunksListsDoNot)
{
    // A chunk holds 768 vertices. The 1536-vertex strip fills the first with 0..767; the second
    // starts with 766 and 767 again and ends at 1533; the third holds 1532..1535, four vertices.
    // The triangle list needs no overlap, so its third chunk is opened but stays empty and gives
    // no draw. The line strip repeats 767 and adds 768..999, making 233.
    struct Case
    {
        int mode;
        int vertices;
        std::vector<uint32_t> chunkCounts;
        size_t draws;
        float secondStartsWith; // x of the first vertex of the second chunk
    } cases[] = {
        // A full chunk is submitted at once; the strip carries its last two
        // vertices into the next chunk, the line strip its last one.
        { kPrimitiveTriangleStrip, 1536, { 768, 768, 4 }, 3, 766.0f },
        { kPrimitiveTriangles, 1536, { 768, 768, 0 }, 2, 768.0f },
        { kPrimitiveLineStrip, 1000, { 768, 233 }, 2, 767.0f },
        { kPrimitiveLines, 800, { 768, 32 }, 2, 768.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        RecordingGfxDevice device;
        device.ImmediateBegin(c.mode, -1);
        for (int v = 0; v < c.vertices; ++v)
            device.ImmediateVertex(float(v), 0, 0);
        device.ImmediateEnd();
        RecordingDynamicVBO& vbo = device.Vbo();
        std::vector<uint32_t> counts;
        for (const auto& chunk : vbo.chunks)
            counts.push_back(chunk.usedVertices);
        EXPECT_EQ(counts, c.chunkCounts);
        EXPECT_EQ(vbo.draws.size(), c.draws);
        ASSERT_GE(vbo.chunks.size(), 2u);
        EXPECT_EQ(VertexX(vbo.chunks[1], 0), c.secondStartsWith);
        EXPECT_EQ(vbo.draws[0].channelsA, uint32_t(kImmediateAllChannels));
    }
}

TEST(ImmediateMode, IgnoredCallsAndTheShaderCheck)
{
    RecordingGfxDevice device;
    device.ImmediateVertex(1, 2, 3); // before begin: nothing
    device.ImmediateEnd();
    EXPECT_TRUE(device.Vbo().chunks.empty());

    device.ImmediateBegin(kPrimitiveTriangles, 3);
    device.ImmediateTexCoord(4, 9, 9, 9);
    device.ImmediateColor(0.5f, 0.25f, 1, 1);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateEnd();
    // A second end without a begin is ignored, so there is still one chunk below.
    device.ImmediateEnd();
    ASSERT_EQ(device.Vbo().chunks.size(), 1u);
    EXPECT_TRUE(device.Vbo().draws.empty()); // two vertices: no triangle
    EXPECT_FALSE(device.Vbo().chunks[0].open);
    ImmediateVertexData v;
    std::memcpy(&v, device.Vbo().chunks[0].vertices.data(), sizeof(v));
    EXPECT_EQ(v.color[1], 0.25f);
    EXPECT_EQ(v.texCoords[3][0], 0.0f);

    // Without an active shader the end logs its message and closes the chunk, but must not draw
    // the complete triangle.
    device.shaderActive = false;
    ConsoleCapture console;
    device.ImmediateBegin(kPrimitiveTriangles, -1);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(console.Count("GL.End requires material.SetPass before!"), 1u);
    EXPECT_TRUE(device.Vbo().draws.empty());
    EXPECT_FALSE(device.Vbo().chunks.back().open);
}

// ---- Dynamic batching ----

namespace
{
// A mesh of position-only vertices at x = 0, 1, 2, ...
BatchMesh MakeMesh(uint32_t vertices, std::vector<uint16_t> indices, int topology)
{
    BatchMesh m;
    m.layout.channels[0] = { 0, 0, kChannelFormatFloat, 3 };
    m.stride = 12;
    m.vertexCount = vertices;
    m.vertexData.resize(size_t(vertices) * 12);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const float p[3] = { float(v), 0, 0 };
        std::memcpy(&m.vertexData[v * 12], p, 12);
    }
    // One submesh covers the whole mesh. The index count is read here because the list is moved
    // away on the next line.
    m.subMeshes.push_back({ 0, int32_t(indices.size()), topology, 0, int32_t(vertices), 0, 0 });
    m.indices = std::move(indices);
    return m;
}
} // namespace

TEST(DynamicBatching, StripMeshesAreJoined)
{
    RecordingGfxDevice device;
    BatchMesh mesh = MakeMesh(3, { 0, 1, 2 }, kPrimitiveTriangleStrip);
    device.BeginDynamicBatching(1, 1, 12, nullptr, 100, 100, kPrimitiveTriangleStrip);
    Matrix4x4f m;
    m.SetTranslate(Vector3f(10, 0, 0));
    device.DynamicBatchMesh(m, mesh.Source(), 0, 3, mesh.indices.data(), 3, 0, 0);
    device.DynamicBatchMesh(m, mesh.Source(), 0, 3, mesh.indices.data(), 3, 0, 0);
    device.EndDynamicBatching(0);
    const RecordingDynamicVBO::Chunk& c = device.Vbo().chunks.at(0);
    std::vector<uint16_t> used(c.indices.begin(), c.indices.begin() + c.usedIndices);
    // The first strip is 0, 1, 2 with its last index repeated to make an even count. The join then
    // repeats 2 and the next strip's first index 3, so that strip starts at position 6 and keeps
    // its winding. It ends with a repeated 5. The ten indices count as 10 - 2 = 8 primitives, the
    // empty joining triangles included.
    EXPECT_EQ(used, (std::vector<uint16_t>{ 0, 1, 2, 2, 2, 3, 3, 4, 5, 5 }));
    EXPECT_EQ(VertexX(c, 4), 11.0f);
    const GfxDeviceStats::Counters& s = device.GetFrameStats().counters;
    EXPECT_EQ(s.dynamicBatches, 1);
    EXPECT_EQ(s.dynamicBatchedMeshes, 2);
    EXPECT_EQ(s.dynamicBatchedVertices, 6);
    EXPECT_EQ(s.dynamicBatchedPrimitives, 8);
}

TEST(DynamicBatching, QuadsBecomeTrianglesAndNothingPassesTheMappedLimits)
{
    RecordingGfxDevice device;
    BatchMesh quad = MakeMesh(4, { 0, 1, 2, 3 }, kPrimitiveQuads);
    // The limits are 8 vertices and 8 quad indices. Each quad's 4 indices become 6, so 12 are
    // mapped. Two quads fill the chunk, the second with its indices moved up by 4: 0, 1, 2, 0, 2,
    // 3 becomes 4, 5, 6, 4, 6, 7.
    device.BeginDynamicBatching(1, 1, 12, nullptr, 8, 8, kPrimitiveQuads);
    Matrix4x4f id;
    id.SetIdentity();
    ConsoleCapture console;
    for (int i = 0; i < 3; ++i) // room for two
        device.DynamicBatchMesh(id, quad.Source(), 0, 4, quad.indices.data(), 4, 0, 0);
    // A first vertex past the mesh's own vertices is refused as well.
    device.DynamicBatchMesh(id, quad.Source(), 2, 4, quad.indices.data(), 4, 0, 0);
    device.EndDynamicBatching(0);
    EXPECT_EQ(console.Count("Dynamic batching: mesh does not fit the batch"), 2u);
    const RecordingDynamicVBO::Chunk& c = device.Vbo().chunks.at(0);
    EXPECT_EQ(c.topology, kPrimitiveTriangles);
    EXPECT_EQ(c.maxIndices, 12u);
    EXPECT_EQ(c.usedVertices, 8u);
    std::vector<uint16_t> used(c.indices.begin(), c.indices.begin() + c.usedIndices);
    EXPECT_EQ(used, (std::vector<uint16_t>{ 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 }));
}

TEST(DynamicBatching, FailedMapLeavesBatchingInactive)
{
    RecordingGfxDevice device;
    device.Vbo().failMaps = true;
    BatchMesh mesh = MakeMesh(3, { 0, 1, 2 }, kPrimitiveTriangles);
    device.BeginDynamicBatching(1, 1, 12, nullptr, 100, 100, kPrimitiveTriangles);
    Matrix4x4f id;
    id.SetIdentity();
    // With no mapped chunk there is nowhere to write, so this call and the end must do nothing.
    device.DynamicBatchMesh(id, mesh.Source(), 0, 3, mesh.indices.data(), 3, 0, 0);
    device.EndDynamicBatching(0);
    EXPECT_TRUE(device.Vbo().draws.empty());
    EXPECT_EQ(device.GetFrameStats().counters.dynamicBatches, 0);
}

TEST(DefaultStreams, SizesRoundToPowersOfTwo)
{
    RecordingGfxDevice device;
    uint32_t stride;
    // Five vertices are rounded up to 8, and 8 x 28 bytes is 224. A request for 8 fits the same
    // buffer, while 9 needs 16 and replaces it; the old buffer is deleted then, so its pointer
    // must not be used any more.
    GfxBuffer* a = device.GetDefaultStreamBuffer(2, 5, stride);
    EXPECT_EQ(stride, 28u);
    EXPECT_EQ(a->desc.size, 224u);
    EXPECT_EQ(device.GetDefaultStreamBuffer(2, 8, stride), a);
    GfxBuffer* b = device.GetDefaultStreamBuffer(2, 9, stride);
    EXPECT_EQ(b->desc.size, 16u * 28u);
    EXPECT_EQ(device.CountCalls("DeleteBuffer"), 1u);
    const float* f = reinterpret_cast<const float*>(static_cast<RecordingBuffer*>(b)->data.data() + 28);
    EXPECT_EQ(f[2], -1.0f);
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(f[6], -1.0f);
    GfxBuffer* k0 = device.GetDefaultStreamBuffer(0, 0, stride);
    EXPECT_EQ(k0->desc.size, 8u);
    EXPECT_EQ(device.GetDefaultStreamBuffer(3, 1, stride), nullptr);
    EXPECT_EQ(device.GetLinkedBufferCount(), 2u);
}

TEST(GeometryJobs, MapsBuffersAndEndsByHandle)
{
    JobSystemScope jobs;
    RecordingGfxDevice device;
    GfxBuffer* vb = device.CreateBuffer({ 64, kGfxBufferVertex, kGfxBufferModeDynamic, 16 }, nullptr);
    GfxBuffer* ib = device.CreateBuffer({ 12, kGfxBufferIndex, kGfxBufferModeDynamic, 2 }, nullptr);
    GeometryJobOutput out{};
    // The vertex range, 32 bytes from offset 16, fits the 64-byte buffer and is mapped. 100 bytes
    // do not fit the 12-byte index buffer, so the job gets a null index pointer and must not write
    // there.
    GeometryJobDesc desc{ 5, &out, vb, 16, 32, ib, 0, 100 }; // the index range does not fit
    device.BeginGeometryJobs([](void* p) { std::memset(static_cast<GeometryJobOutput*>(p)->vertices, 0xAB, 32); }, &desc, 1);
    EXPECT_NE(out.vertices, nullptr);
    EXPECT_EQ(out.indices, nullptr);
    device.EndGeometryJob(0x7F000005); // not live: nothing
    EXPECT_EQ(static_cast<RecordingBuffer*>(vb)->writes, 0);
    device.EndAllGeometryJobs();
    EXPECT_EQ(static_cast<RecordingBuffer*>(vb)->writes, 1);
    EXPECT_EQ(static_cast<RecordingBuffer*>(ib)->writes, 0);
    EXPECT_EQ(static_cast<RecordingBuffer*>(vb)->data[16], 0xAB);
    device.DeleteBuffer(vb);
    device.DeleteBuffer(ib);
}

// ---- Vertex declarations ----

TEST(VertexDeclarations, OneDeclarationPerLayoutBytes)
{
    RecordingDeclarationCache cache;
    // Both layouts start zeroed, so channels that are not set have equal bytes. The lookup
    // compares all of them, which is why a difference in an unused channel gives a second
    // declaration.
    VertexChannelLayout a{}, b{};
    a.channels[0] = { 0, 0, 0, 3 };
    b = a;
    b.channels[5].offset = 4; // absent channel, different bytes
    VertexDeclaration* da = cache.GetVertexDeclaration(a);
    EXPECT_EQ(cache.GetVertexDeclaration(a), da);
    EXPECT_NE(cache.GetVertexDeclaration(b), da);
    EXPECT_EQ(cache.PendingCount(), 2u);
    cache.PublishPending();
    EXPECT_EQ(cache.ReadyCount(), 2u);
    EXPECT_EQ(cache.GetVertexDeclaration(a), da);
    EXPECT_EQ(cache.created, 2);

    // A failed creation is remembered too: the second request returns null without another
    // attempt, so the count goes from 2 to 3 and not to 4.
    cache.makeNull = true;
    VertexChannelLayout c = a;
    c.channels[1] = { 0, 12, 0, 3 };
    EXPECT_EQ(cache.GetVertexDeclaration(c), nullptr);
    EXPECT_EQ(cache.GetVertexDeclaration(c), nullptr);
    EXPECT_EQ(cache.created, 3);
    cache.DestroyAll(); // publishes the pending one first
    EXPECT_EQ(cache.destroyed, 3);
    EXPECT_EQ(cache.ReadyCount(), 0u);
}

// ---- Batch rendering of mesh nodes ----

namespace
{
int gSingleDraws = 0;
void CountSingleDraw(GfxDevice&, const BatchNode&, uint32_t, int) { ++gSingleDraws; }

struct NodeSet
{
    std::vector<BatchMesh> meshes;
    std::vector<BatchNode> nodes;
    std::vector<BatchPair> pairs;

    void Add(uint32_t vertices, int indexCount, int topology = kPrimitiveTriangles)
    {
        std::vector<uint16_t> idx(static_cast<size_t>(indexCount));
        // The indices wrap around at the vertex count and so stay in range: 300 indices over 100
        // vertices run 0..99 three times.
        for (int i = 0; i < indexCount; ++i)
            idx[size_t(i)] = uint16_t(i % vertices);
        meshes.push_back(MakeMesh(vertices, idx, topology));
    }
    // Call this once, after the last Add: the nodes point into the mesh vector, and adding another
    // mesh could move its elements.
    void Finish()
    {
        for (size_t i = 0; i < meshes.size(); ++i)
        {
            BatchNode n;
            n.worldMatrix.SetIdentity();
            n.mesh = &meshes[i];
            n.singleDraw = &CountSingleDraw;
            nodes.push_back(n);
            pairs.push_back({ uint32_t(i), 0 });
        }
    }
};
} // namespace

TEST(BatchRendering, SmallMeshesBecomeOneDrawUnlessBatchingIsOff)
{
    JobSystemScope jobs;
    NodeSet set;
    for (int i = 0; i < 10; ++i)
        set.Add(60, 60);
    set.Finish();
    RecordingGfxDevice device;
    gSingleDraws = 0;
    DrawMeshNodeBatch(device, set.nodes.data(), set.pairs.data(), 10, 1, true);
    EXPECT_EQ(gSingleDraws, 0);
    ASSERT_EQ(device.Vbo().draws.size(), 1u);
    EXPECT_EQ(device.Vbo().draws[0].ranges.at(0).vertexCount, 600);
    EXPECT_EQ(device.Vbo().draws[0].ranges.at(0).indexCount, 600);
    const RecordingDynamicVBO::Chunk& c = device.Vbo().chunks.at(0);
    // The tenth mesh starts at vertex 540, so its last index, 59, becomes 599. The matrices are
    // identity, so that vertex still has x = 59.
    EXPECT_EQ(c.indices[599], 599);
    EXPECT_EQ(VertexX(c, 599), 59.0f);
    EXPECT_EQ(device.renderMarkers, (std::vector<int>{ 2, 0 }));
    for (const BatchMesh& m : set.meshes)
        EXPECT_EQ(m.RefCount(), 1);

    RecordingGfxDevice off;
    DrawMeshNodeBatch(off, set.nodes.data(), set.pairs.data(), 10, 1, false);
    EXPECT_EQ(gSingleDraws, 10);
}

TEST(BatchRendering, LimitsAndFlagsBreakBatches)
{
    JobSystemScope jobs;
    // The vertex limit depends on the channels in use: 300 vertices pass with three channel bits,
    // 900 values in all, but not with four, which make 1200. 301 vertices fail even with one.
    EXPECT_FALSE(CanDynamicBatchMesh(MakeMesh(301, { 0, 1, 2 }, 0), 1, 301));
    EXPECT_FALSE(CanDynamicBatchMesh(MakeMesh(300, { 0, 1, 2 }, 0), 0x0F, 300));
    EXPECT_TRUE(CanDynamicBatchMesh(MakeMesh(300, { 0, 1, 2 }, 0), 0x07, 300));
    // 0x45 has bits 0, 2 and 6 set. The gap between bits 2 and 6 is filled, giving 0x7D, while bit
    // 1 stays clear.
    EXPECT_EQ(FillTexCoordChannelMask(0x44 | 1), 0x7Du);

    NodeSet set;
    for (int i = 0; i < 5; ++i)
        set.Add(30, 30);
    set.Finish();
    // The node in the middle splits the run: 0 and 1 make one batch, 2 is drawn alone, and 3 and 4
    // make another.
    set.nodes[2].flags = 4; // never batched
    RecordingGfxDevice device;
    gSingleDraws = 0;
    DrawMeshNodeBatch(device, set.nodes.data(), set.pairs.data(), 5, 1, true);
    EXPECT_EQ(gSingleDraws, 1);
    EXPECT_EQ(device.Vbo().draws.size(), 2u);
}

TEST(BatchRendering, NeverPastTheVertexLimit)
{
    JobSystemScope jobs;
    NodeSet set;
    // 400 x 300 is 120000 vertices, more than 16-bit indices can reach, while 400 x 60 is 24000
    // indices, under the index limit. So it is the vertex count that forces a second batch.
    for (int i = 0; i < 400; ++i)
        set.Add(300, 60);
    set.Finish();
    RecordingGfxDevice device;
    gSingleDraws = 0;
    DrawMeshNodeBatch(device, set.nodes.data(), set.pairs.data(), 400, 1, true);
    uint64_t total = 0;
    for (const auto& d : device.Vbo().draws)
    {
        EXPECT_LT(d.ranges.at(0).vertexCount, 65536);
        EXPECT_LE(d.ranges.at(0).indexCount, 32000);
        total += uint64_t(d.ranges.at(0).vertexCount);
    }
    EXPECT_EQ(total + uint64_t(gSingleDraws) * 300, 400u * 300u);
    EXPECT_GE(device.Vbo().draws.size(), 2u);
    // Every job wrote its own part: indices stay inside the chunk and each
    // mesh's vertices run 0..299.
    for (const RecordingDynamicVBO::Chunk& c : device.Vbo().chunks)
    {
        ASSERT_EQ(c.usedVertices % 300, 0u);
        for (uint32_t i = 0; i < c.usedIndices; ++i)
            ASSERT_LT(c.indices[i], c.usedVertices);
        // Steps of 299 sample a different place in mesh after mesh: vertices 0, 299, 598 and 897
        // must hold 0, 299, 298 and 297.
        for (uint32_t v = 0; v < c.usedVertices; v += 299)
            ASSERT_EQ(VertexX(c, int(v)), float(v % 300)) << v;
    }
}

TEST(BatchRendering, StaticBatchRangesMergeWhenContiguous)
{
    NodeSet set;
    set.Add(100, 300);
    set.Finish();
    BatchMesh& mesh = set.meshes[0];
    // The first two submeshes take indices 0..29 and 30..59 and merge into one range of 60 indices
    // and 20 vertices. The third starts at index 90, leaving a gap, so it gets its own range at
    // byte 90 x 2 = 180. Both ranges still go out in a single draw call.
    mesh.subMeshes = { { 0, 30, 0, 0, 10, 0, 0 }, { 30, 30, 0, 10, 10, 0, 0 }, { 90, 30, 0, 30, 10, 0, 0 } };
    std::vector<BatchNode> nodes(3, set.nodes[0]);
    for (BatchNode& n : nodes)
    {
        n.staticBatched = true;
        n.staticBatchIndex = 7;
    }
    const BatchPair pairs[] = { { 0, 0 }, { 1, 1 }, { 2, 2 } };
    RecordingGfxDevice device;
    DrawMeshNodeBatch(device, nodes.data(), pairs, 3, 1, true);
    ASSERT_EQ(device.drawCalls.size(), 1u);
    const auto& ranges = device.drawCalls[0].ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].indexCount, 60);
    EXPECT_EQ(ranges[0].vertexCount, 20);
    EXPECT_EQ(ranges[1].firstIndexByte, 180);
    EXPECT_EQ(device.renderMarkers, (std::vector<int>{ 1, 0 }));
}
