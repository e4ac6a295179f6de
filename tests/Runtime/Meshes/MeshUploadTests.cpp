/*
 * Uploads meshes and dynamic vertex chunks to a RecordingGfxDevice and checks the buffers, calls
 * and draw ranges it recorded. The mesh tests share a fixture that installs this device through
 * the device factory, while the GenericDynamicVBO tests build their own and pass it in. A mesh is
 * changed first and then uploaded by CreateMesh, GetMeshBuffers, UploadMeshData or Awake. A chunk
 * needs NewFrame, MapChunk, UnmapChunk and DrawChunk, in that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
// The cast holds only for buffers made by a RecordingGfxDevice, and a null buffer is not accepted.
// Indices are taken as 16-bit, so a 12-byte buffer gives 6.
std::vector<uint16_t> BufferIndices(const GfxBuffer* b)
{
    const RecordingBuffer* r = static_cast<const RecordingBuffer*>(b);
    std::vector<uint16_t> out(r->data.size() / 2);
    std::memcpy(out.data(), r->data.data(), out.size() * 2);
    return out;
}

// Counts over the device's whole life, so callers note the number before an action and compare it
// afterwards.
size_t CountCalls(const RecordingGfxDevice& d, const char* name) { return size_t(std::count(d.calls.begin(), d.calls.end(), name)); }

class MeshUploadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartMeshTests(); }
    void SetUp() override
    {
        // The API choice and the factory have to be in place before InitializeGfxDevice. The cast
        // below relies on the device having come from this factory.
        SetHostRenderingAPIForTests(3);
        SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, [](int) -> GfxDevice* { return new RecordingGfxDevice(); });
        m_Device = static_cast<RecordingGfxDevice*>(InitializeGfxDevice(0));
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        // Meshes go before the device because they hold buffers that it created. The factory is
        // cleared last so that later tests do not get a recording device.
        for (Object* o : m_Made)
            Object::DestroySingle(o);
        DestroyGfxDevice();
        DestroyRealGfxDevice();
        SetRealGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    }
    Mesh* Keep(Mesh* m)
    {
        m_Made.push_back(m);
        return m;
    }
    RecordingGfxDevice* m_Device = nullptr;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(MeshUploadTest, StripsAndQuadsGetTriangleListsAfterTheIndices)
{
    // In the strip 0 1 2 3 4 the second triangle is turned to 2 1 3 to keep the winding. In 0 1 1
    // 2 both triangles repeat an index, so none remain. The quad is split along its 0-2 diagonal.
    struct Case
    {
        int topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> triangles;
    } cases[] = {
        { kPrimitiveTriangleStrip, { 0, 1, 2, 3, 4 }, { 0, 1, 2, 2, 1, 3, 2, 3, 4 } },
        { kPrimitiveTriangleStrip, { 0, 1, 1, 2 }, {} },
        { kPrimitiveQuads, { 0, 1, 2, 3 }, { 0, 1, 2, 0, 2, 3 } },
    };
    for (const Case& c : cases)
    {
        Mesh* m = Keep(MakeObject<Mesh>());
        // Five vertices make index 4 valid; their positions do not matter here.
        std::vector<Vector3f> p(5, Vector3f(1, 2, 3));
        m->SetVertices(p.data(), 5);
        ASSERT_TRUE(m->SetIndices(c.indices.data(), uint32_t(c.indices.size()), 0, c.topology, Mesh::kIndices16Bit));
        m->CreateMesh();
        EXPECT_EQ(m->GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty), 0);
        std::vector<uint16_t> uploaded = BufferIndices(m->GetRenderingData()->m_IndexBuffer);
        std::vector<uint16_t> expected = c.indices;
        expected.insert(expected.end(), c.triangles.begin(), c.triangles.end());
        EXPECT_EQ(uploaded, expected);
        const SubMesh& sm = m->GetSubMesh(0);
        if (!c.triangles.empty())
        {
            // The triangles start right behind the source indices: after 5 strip indices that is
            // byte 10, followed by 9 triangle indices.
            EXPECT_EQ(sm.triangleFirstByte, 2 * c.indices.size());
            EXPECT_EQ(sm.triangleIndexCount, c.triangles.size());
        }
        // The second argument is true for strips and false for quads. Both come back as a triangle
        // range, so quads need no request.
        SubMeshDrawRange asDrawn = m->GetSubMeshDrawRange(0, c.topology == kPrimitiveTriangleStrip);
        if (!c.triangles.empty())
        {
            EXPECT_EQ(asDrawn.topology, kPrimitiveTriangles);
            EXPECT_EQ(asDrawn.firstIndexByte, int32_t(sm.triangleFirstByte));
            EXPECT_EQ(asDrawn.indexCount, int32_t(c.triangles.size()));
        }
    }
}

TEST_F(MeshUploadTest, BuffersFollowTheGeometry)
{
    Mesh* m = Keep(MakeQuad());
    MeshBuffers buffers;
    ASSERT_TRUE(m->GetMeshBuffers(buffers, (1u << kChannelVertex) | (1u << kChannelTexCoord0), nullptr));
    EXPECT_EQ(buffers.streamCount, 1);
    EXPECT_EQ(buffers.streams[0].stride, 36u);
    // Six 16-bit indices.
    EXPECT_EQ(buffers.indexBuffer->desc.size, 12u);
    EXPECT_NE(buffers.declaration, nullptr);
    // Static buffers are made anew on every upload.
    size_t created = CountCalls(*m_Device, "CreateBuffer");
    std::vector<Vector3f> p(4);
    m->SetVertices(p.data(), 4);
    ASSERT_TRUE(m->GetMeshBuffers(buffers, 1u, nullptr));
    // Only the vertices changed, so just the vertex buffer is remade and the index buffer is kept.
    EXPECT_EQ(CountCalls(*m_Device, "CreateBuffer"), created + 1);
    // Dynamic ones of the same size are rewritten in place.
    m->SetDirtyFlags(m->GetDirtyFlags() | kMeshDynamicBuffers);
    m->SetVertices(p.data(), 4);
    m->CreateMesh();
    // Counted after one upload with the dynamic flag set, since that one may still have to replace
    // the static buffer. The next upload has to reuse what it finds.
    created = CountCalls(*m_Device, "CreateBuffer");
    m->SetVertices(p.data(), 4);
    m->CreateMesh();
    EXPECT_EQ(CountCalls(*m_Device, "CreateBuffer"), created);

    m->Clear(false);
    m->CreateMesh();
    EXPECT_EQ(m->GetRenderingData()->m_IndexBuffer, nullptr);
    EXPECT_EQ(m->GetRenderingData()->m_Streams[0].buffer, nullptr);
    // A mesh without geometry has nothing to draw, which is reported by the result and not by null
    // buffers alone.
    EXPECT_FALSE(m->GetMeshBuffers(buffers, 1u, nullptr));
}

TEST_F(MeshUploadTest, UnreadableMeshesDropTheirCopiesUnlessSkinned)
{
    for (bool skinned : { false, true })
    {
        Mesh* m = Keep(MakeQuad());
        if (skinned)
            m->GetSkinForWriting().assign(4, BoneInfluence{ { 1, 0, 0, 0 }, { 0, 0, 0, 0 } });
        m->SetIsReadable(false);
        // Awake uploads the quad and then drops the copies in main memory, unless skin data is
        // present.
        m->Awake(0);
        EXPECT_EQ(m->GetVertexData().GetData() != nullptr, skinned);
        EXPECT_EQ(m->GetSharedMeshData().GetIndexCount() != 0, skinned);
        // The vertex count outlives the dropped data, and the uploaded buffers can still be
        // fetched for drawing.
        EXPECT_EQ(m->GetVertexCount(), 4u);
        EXPECT_NE(m->GetMeshID(), 0u);
        MeshBuffers buffers;
        EXPECT_EQ(m->GetMeshBuffers(buffers, 1u, nullptr), true);
    }
}

TEST_F(MeshUploadTest, HalfChannelsBecomeFloatsOnDevicesWithoutThem)
{
    Mesh* m = Keep(MakeQuad());
    m->GetWritableSharedMeshData();
    m->AddChannelWithFormat(kChannelTexCoord1, kChannelFormatFloat16, 2);
    GetGraphicsCaps().has16BitFloatVertex = false;
    m->UploadMeshData(false);
    // The capabilities are global, so they are restored before the check and later tests see half
    // floats again.
    GetGraphicsCaps().has16BitFloatVertex = true;
    // The conversion changes the mesh's own vertex data, not just the uploaded copy.
    EXPECT_EQ(m->GetVertexData().GetChannel(kChannelTexCoord1).format, kChannelFormatFloat);
}

TEST_F(MeshUploadTest, RenderingDataIsCopiedBeforeBuffersChangeUnderAReader)
{
    Mesh* m = Keep(MakeQuad());
    m->CreateMesh();
    SharedMeshRenderingData* drawing = m->GetRenderingData();
    // Makes the test a second holder, like a draw still in progress. CreateMesh must then build
    // new rendering data instead of changing the data that this holder reads.
    drawing->AddRef();
    GfxBuffer* vb = drawing->m_Streams[0].buffer;
    std::vector<Vector3f> p(4);
    m->SetVertices(p.data(), 4);
    m->CreateMesh();
    EXPECT_NE(m->GetRenderingData(), drawing);
    EXPECT_EQ(drawing->m_Streams[0].buffer, vb);
    // Balances the AddRef above; drawing must not be used afterwards.
    drawing->Release();
}

TEST(SkinDataTest, RecordsHoldMatricesAndWeights)
{
    // The third argument asks for matrices and the second gives the number of weights. With counts
    // of 0 the matrices pointer is still set, while weights stays null.
    SkinData* a = AllocateSkinData(0, 0, true);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->matrices, nullptr);
    EXPECT_EQ(a->weights, nullptr);
    SkinData* b = AllocateSkinData(0, 5, false);
    EXPECT_EQ(b->matrices, nullptr);
    EXPECT_NE(b->weights, nullptr);
    b->weights[4] = 1;
    // A new record starts with one reference, so this makes two. The first release leaves 1 and
    // the second gives the record up; refCount may be read only in between.
    a->refCount.fetch_add(1);
    ReleaseSkinData(a);
    EXPECT_EQ(a->refCount.load(), 1);
    ReleaseSkinData(a);
    ReleaseSkinData(b);
    ReleaseSkinData(nullptr);
}

TEST(SharedGfxBufferTest, ANullBufferTouchesNoDevice)
{
    // Release drops the only reference. This test sets up no device, so a null buffer must not be
    // passed on to one.
    SharedGfxBuffer* holder = new SharedGfxBuffer(nullptr);
    holder->Release();
}

// ---------------------------------------------------------------- Dynamic buffers

TEST(GenericDynamicVBOTest, QuadsAreDrawnAsTriangles)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kBufferPerChunk, 0, 0);
    vbo.NewFrame(0);
    // Ten vertices hold two whole quads, giving 12 indices, and the last 2 vertices are ignored.
    // Three vertices hold no quad, so no draw call may be made at all.
    struct Case
    {
        uint32_t vertices;
        std::vector<uint16_t> drawn;
    } cases[] = { { 10, { 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 } }, { 3, {} } };
    for (const Case& c : cases)
    {
        DynamicVBOChunkHandle h;
        // The index count is 0 because the caller gives no indices for quads; the ones drawn are
        // supplied by the buffer object.
        ASSERT_TRUE(vbo.MapChunk(12, c.vertices, 0, kPrimitiveQuads, h));
        vbo.UnmapChunk(h, c.vertices, 0);
        size_t draws = device.drawCalls.size();
        vbo.DrawChunk(h, 1, 1, nullptr, nullptr, 0);
        if (c.drawn.empty())
        {
            EXPECT_EQ(device.drawCalls.size(), draws);
            continue;
        }
        ASSERT_EQ(device.drawCalls.size(), draws + 1);
        const auto& call = device.drawCalls.back();
        EXPECT_EQ(call.ranges[0].topology, kPrimitiveTriangles);
        EXPECT_EQ(call.ranges[0].indexCount, 12);
        std::vector<uint16_t> indices = BufferIndices(call.indexBuffer);
        EXPECT_EQ(indices, c.drawn);
    }
}

TEST(GenericDynamicVBOTest, SharedBuffersGrowAsNeeded)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kSharedBuffers, 0x100000, 0x10000);
    vbo.NewFrame(0);
    DynamicVBOChunkHandle big;
    // One byte more than the initial 0x100000, so the buffer has to grow, here to twice that size.
    ASSERT_TRUE(vbo.MapChunk(1, 0x100001, 0, kPrimitiveTriangles, big));
    vbo.UnmapChunk(big, 0x100001, 0);
    EXPECT_EQ(vbo.GetVertexBuffer(0)->desc.size, 0x200000u);

    // A new frame writes from the front again, so 0x1FFFF vertices of 16 bytes still fit into the
    // one grown buffer.
    vbo.NewFrame(1);
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(vbo.MapChunk(16, 0x1FFFF, 0, kPrimitiveTriangles, a)); // up to 0x1FFFF0
    vbo.UnmapChunk(a, 0x1FFFF, 0);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 1u);
    // The limit is strict: 0x1FFFF0 + 16 equals 0x200000, and a chunk that would touch the end
    // goes to a second buffer.
    ASSERT_TRUE(vbo.MapChunk(16, 1, 0, kPrimitiveTriangles, b)); // would end exactly at the size
    vbo.UnmapChunk(b, 1, 0);
    EXPECT_EQ(vbo.GetVertexBufferCount(), 2u);
    EXPECT_EQ(vbo.GetChunkRecord(b)->vertexBuffer, vbo.GetVertexBuffer(1));
}

TEST(GenericDynamicVBOTest, HandlesOfAnEarlierFrameGetANewChunk)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kBufferPerChunk, 0, 0);
    vbo.NewFrame(0);
    DynamicVBOChunkHandle h, other;
    // Takes id 0 first so that h gets id 1. When h later comes back with id 0, it is clearly a new
    // chunk and not its old one.
    ASSERT_TRUE(vbo.MapChunk(4, 3, 3, kPrimitiveTriangles, other));
    vbo.UnmapChunk(other, 3, 3);
    ASSERT_TRUE(vbo.MapChunk(4, 3, 3, kPrimitiveTriangles, h));
    vbo.UnmapChunk(h, 3, 3);
    EXPECT_EQ(h.id, 1);
    vbo.NewFrame(1);
    EXPECT_FALSE(vbo.IsHandleValid(h));
    EXPECT_EQ(vbo.GetChunkRecord(h), nullptr);
    // MapChunk accepts the outdated handle and overwrites it with one for the current frame.
    ASSERT_TRUE(vbo.MapChunk(4, 3, 3, kPrimitiveTriangles, h));
    EXPECT_EQ(h.id, 0);
    EXPECT_TRUE(vbo.IsHandleValid(h));
}

TEST(GenericDynamicVBOTest, RangesAreRebasedOntoTheChunk)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kSharedBuffers, 0x1000, 0x1000);
    vbo.NewFrame(0);
    DynamicVBOChunkHandle first, second;
    // Moves the second chunk off the start: 10 vertices of 8 bytes and 3 indices of 2 bytes come
    // before it.
    ASSERT_TRUE(vbo.MapChunk(8, 10, 3, kPrimitiveTriangles, first));
    vbo.UnmapChunk(first, 10, 3);
    ASSERT_TRUE(vbo.MapChunk(8, 6, 3, kPrimitiveTriangles, second));
    vbo.UnmapChunk(second, 6, 3);
    DrawBuffersRange range{};
    // Relative to the chunk. The second chunk starts at vertex 10, so the device sees 3 + 10 = 13.
    range.baseVertex = 3;
    range.indexCount = 3;
    range.vertexCount = 3;
    vbo.DrawChunk(second, 1, 1, nullptr, &range, 1);
    ASSERT_EQ(device.drawCalls.size(), 1u);
    EXPECT_EQ(device.drawCalls[0].ranges[0].baseVertex, 13);
    // The index write offset is rounded up to the vertex stride as well.
    EXPECT_EQ(device.drawCalls[0].ranges[0].firstIndexByte, 8);
}
