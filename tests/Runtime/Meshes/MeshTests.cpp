/*
 * Drives a Mesh through its setters and checks the geometry, bounds, dirty flags, console messages
 * and shared data that result. Most tests start from the shared quad and hand their objects to the
 * fixture, which destroys them after each test. Refused edits are checked twice, by the message
 * and by the old state still being there. Where geometry is shared, a test holds a reference of
 * its own and must release it. The last test works on blend shape data alone, without a mesh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The message handler's tables live for the whole program; they are given
// back once every test has run.
class MessageHandlerRelease : public ::testing::Environment
{
public:
    void TearDown() override { GetMessageHandler().Cleanup(); }
};
// The variable exists only so that the call runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it, so it must not be deleted
// here.
[[maybe_unused]] ::testing::Environment* const kMessageHandlerRelease = ::testing::AddGlobalTestEnvironment(new MessageHandlerRelease);

class MeshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartMeshTests(); }
    void TearDown() override
    {
        for (Object* o : m_Made)
            Object::DestroySingle(o);
    }
    // A template, so that meshes and probes keep their own type on return. An object may be kept
    // only once, and not at all if the test destroys it, because TearDown destroys each entry.
    template<class T>
    T* Keep(T* o)
    {
        m_Made.push_back(o);
        return o;
    }
    std::vector<Object*> m_Made;
};

// x equals the vertex number, so the largest x of n positions is n - 1, which the bounds checks
// rely on.
std::vector<Vector3f> Positions(uint32_t n)
{
    std::vector<Vector3f> p(n);
    for (uint32_t i = 0; i < n; ++i)
        p[i] = Vector3f(float(i), float(i % 7), -float(i % 3));
    return p;
}
} // namespace

TEST_F(MeshTest, NewMeshHasOneEmptySubmeshAndIsReadable)
{
    Mesh* m = Keep(MakeObject<Mesh>());
    EXPECT_EQ(m->GetSubMeshCount(), 1u);
    EXPECT_EQ(m->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(m->GetVertexCount(), 0u);
    EXPECT_TRUE(m->IsReadable());
    EXPECT_EQ(m->GetDirtyFlags(), kMeshVerticesDirty | kMeshIndicesDirty);
    EXPECT_STREQ(m->GetTypeRecord()->className, "Mesh");
    EXPECT_EQ(m->GetTypeRecord()->classID, 43);
}

TEST_F(MeshTest, VertexCountLimit)
{
    ConsoleCapture capture;
    Mesh* m = Keep(MakeObject<Mesh>());
    std::vector<Vector3f> p = Positions(65536);
    // 65535 vertices are still accepted, whatever number the message gives. One more is refused
    // and the mesh keeps what it had.
    m->SetVertices(p.data(), 65535);
    EXPECT_EQ(m->GetVertexCount(), 65535u);
    EXPECT_EQ(capture.Count("too large"), 0u);
    m->SetVertices(p.data(), 65536);
    EXPECT_EQ(capture.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1u);
    EXPECT_EQ(m->GetVertexCount(), 65535u);
}

TEST_F(MeshTest, ShrinkingBelowAnUsedIndexIsRefused)
{
    ConsoleCapture capture;
    Mesh* m = Keep(MakeQuad());
    std::vector<Vector3f> p = Positions(8);
    // The quad's second triangle uses vertex 3, so cutting down to three vertices would leave that
    // index pointing at nothing.
    m->SetVertices(p.data(), 3);
    EXPECT_EQ(capture.Count("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."), 1u);
    EXPECT_EQ(m->GetVertexCount(), 4u);
    // Growing keeps the other channels, new vertices get their defaults.
    m->SetVertices(p.data(), 8);
    EXPECT_EQ(m->GetVertexCount(), 8u);
    std::vector<uint8_t> colors(32);
    m->GetColors32(colors.data());
    // Byte 4 is the red of vertex 1, kept from the quad. Byte 28 is the red of vertex 7, which is
    // new and gets the default of 0xFF.
    EXPECT_EQ(colors[4], 0);
    EXPECT_EQ(colors[28], 0xFF);
    EXPECT_EQ(m->GetLocalAABB().GetMax().x, 7.0f);
}

TEST_F(MeshTest, SameCountKeepsBoundsAndChangedCountRecomputesThem)
{
    Mesh* m = Keep(MakeObject<Mesh>());
    std::vector<Vector3f> p = Positions(4);
    m->SetVertices(p.data(), 4);
    AABB before = m->GetLocalAABB();
    for (Vector3f& v : p)
        v = v * 10.0f;
    // An equal count leaves the bounds alone even though the positions grew tenfold, so a caller
    // who moves vertices has to recalculate them. Three vertices change the count, and the new
    // maximum is 2 * 10 = 20. With no indices set, the shrinking is allowed.
    m->SetVertices(p.data(), 4);
    EXPECT_EQ(m->GetLocalAABB().m_Extent.x, before.m_Extent.x);
    m->SetVertices(p.data(), 3);
    EXPECT_EQ(m->GetLocalAABB().GetMax().x, 20.0f);
}

TEST_F(MeshTest, IndexChecks)
{
    ConsoleCapture capture;
    Mesh* m = Keep(MakeQuad());
    const uint32_t seven[7] = { 0, 1, 2, 0, 2, 3, 1 };
    EXPECT_FALSE(m->SetIndices(seven, 7, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(capture.Count("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."), 1u);
    // The same seven indices pass as a strip, which needs no multiple of 3.
    EXPECT_TRUE(m->SetIndices(seven, 7, 0, kPrimitiveTriangleStrip, 0));
    const uint32_t outside[3] = { 0, 1, 4 };
    EXPECT_FALSE(m->SetIndices(outside, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(capture.Count("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"), 1u);
    EXPECT_FALSE(m->SetIndices(outside, 3, 5, kPrimitiveTriangles, 0));
    EXPECT_EQ(capture.Count("Failed setting triangles. Submesh index is out of bounds."), 1u);
    EXPECT_FALSE(m->SetIndices(nullptr, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(capture.Count("failed setting triangles. triangles is NULL"), 1u);
    // The strip set above is still there after the three refusals that followed it.
    EXPECT_EQ(m->GetSubMesh(0).indexCount, 7u);
}

TEST_F(MeshTest, ReplacingIndicesMovesLaterSubmeshes)
{
    Mesh* m = Keep(MakeQuad());
    m->SetSubMeshCount(2, false);
    const uint16_t six[6] = { 0, 1, 2, 0, 2, 3 }, three[3] = { 3, 2, 1 };
    ASSERT_TRUE(m->SetIndices(six, 6, 1, kPrimitiveTriangles, Mesh::kIndices16Bit));
    // Six 16-bit indices in submesh 0 take 12 bytes. Replacing them with three leaves 6, so
    // submesh 1 has to move down with its contents intact, as the read below confirms.
    EXPECT_EQ(m->GetSubMesh(1).firstByte, 12u);
    ASSERT_TRUE(m->SetIndices(three, 3, 0, kPrimitiveTriangles, Mesh::kIndices16Bit));
    EXPECT_EQ(m->GetSubMesh(1).firstByte, 6u);
    std::vector<int32_t> indices;
    m->GetIndices(1, indices);
    EXPECT_EQ(indices, (std::vector<int32_t>{ 0, 1, 2, 0, 2, 3 }));
    m->GetIndices(0, indices);
    EXPECT_EQ(indices, (std::vector<int32_t>{ 3, 2, 1 }));
    // The vertex range comes from the indices: 3, 2, 1 has a lowest of 1 and spans 3 - 1 + 1 = 3
    // vertices.
    EXPECT_EQ(m->GetSubMesh(0).firstVertex, 1u);
    EXPECT_EQ(m->GetSubMesh(0).vertexCount, 3u);
    // A count of zero is allowed here, but Clear goes back to one empty submesh.
    m->SetSubMeshCount(0, false);
    EXPECT_EQ(m->GetSubMeshCount(), 0u);
    m->Clear(false);
    EXPECT_EQ(m->GetSubMeshCount(), 1u);
}

TEST_F(MeshTest, ClearOfASharedMeshKeepsTheOtherOwnersGeometry)
{
    Mesh* m = Keep(MakeQuad());
    // The extra reference makes the data shared, so Clear has to give the mesh new data instead of
    // emptying what the other owner reads. The reference is given back at the end of the test.
    SharedMeshData* other = m->AcquireSharedMeshData();
    m->Clear(false);
    EXPECT_EQ(other->m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(other->GetIndexCount(), 6u);
    EXPECT_NE(&m->GetSharedMeshData(), other);
    EXPECT_EQ(m->GetVertexCount(), 0u);
    EXPECT_EQ(m->GetChannelMask(), 0u);
    EXPECT_EQ(m->GetSubMeshCount(), 1u);
    EXPECT_EQ(m->GetSubMesh(0).indexCount, 0u);
    other->Release();
}

TEST_F(MeshTest, ClearKeepingTheLayoutKeepsChannels)
{
    Mesh* m = Keep(MakeQuad());
    uint32_t channels = m->GetChannelMask();
    m->Clear(true);
    EXPECT_EQ(m->GetChannelMask(), channels);
    EXPECT_EQ(m->GetVertexCount(), 0u);
}

TEST_F(MeshTest, EditingAnUnsharedMeshWritesInPlace)
{
    Mesh* m = Keep(MakeQuad());
    const SharedMeshData* before = &m->GetSharedMeshData();
    std::vector<Vector3f> p = Positions(4);
    m->SetVertices(p.data(), 4);
    const uint32_t triangles[3] = { 0, 1, 2 };
    m->SetIndices(triangles, 3, 0, kPrimitiveTriangles, 0);
    EXPECT_EQ(&m->GetSharedMeshData(), before);
    // With a reader holding the data, the first write copies it once.
    SharedMeshData* reader = m->AcquireSharedMeshData();
    m->SetVertices(p.data(), 4);
    EXPECT_NE(&m->GetSharedMeshData(), reader);
    const SharedMeshData* copy = &m->GetSharedMeshData();
    // The copy made by the write before belongs to the mesh alone, so this write goes in place.
    m->SetVertices(p.data(), 4);
    EXPECT_EQ(&m->GetSharedMeshData(), copy);
    reader->Release();
}

TEST_F(MeshTest, ChannelSetters)
{
    ConsoleCapture capture;
    Mesh* m = Keep(MakeQuad());
    m->SetDirtyFlags(0);
    // A null array with a count of 0 removes the channel, and that counts as a vertex change.
    m->SetNormals(nullptr, 0);
    EXPECT_FALSE(m->HasChannel(kChannelNormal));
    EXPECT_TRUE(m->GetDirtyFlags() & kMeshVerticesDirty);

    m->SetDirtyFlags(0);
    const float uv5[20] = {};
    // Five values per vertex and a uv set numbered 4 are both ignored silently: no dirty flag, no
    // message.
    m->SetUVs(0, uv5, 5, 4);
    m->SetUVs(4, uv5, 2, 4);
    EXPECT_EQ(m->GetDirtyFlags(), 0);
    EXPECT_EQ(capture.Get(), "");

    const Vector3f normals[3] = {};
    m->SetNormals(normals, 3);
    EXPECT_EQ(capture.Count("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."), 1u);

    const float colors[16] = { 1, 0.5f, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0.2f, 0.4f, 0.6f, 0.8f };
    m->SetColors(colors, 4);
    EXPECT_EQ(m->GetVertexData().GetChannel(kChannelColor).format, kChannelFormatFloat);
    std::vector<uint8_t> bytes(16);
    m->GetColors32(bytes.data());
    // Colours set as floats stay floats and are converted only on reading: 0.5 * 255 = 127.5 gives
    // 128. Read as floats they come back exactly.
    EXPECT_EQ(bytes[1], 128);
    std::vector<float> back(16);
    m->GetColorsFloat(back.data());
    EXPECT_EQ(back[13], 0.4f);

    const float uv3[12] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    m->SetUVs(2, uv3, 3, 4);
    std::vector<float> uvs(16);
    // Asking for four values from a channel of three fills the missing one with 0.
    m->GetChannelAsFloats(kChannelTexCoord2, 4, uvs.data());
    EXPECT_EQ(std::vector<float>(uvs.begin(), uvs.begin() + 4), (std::vector<float>{ 1, 2, 3, 0 }));
}

TEST_F(MeshTest, UsersHearChangesAndTheDeletion)
{
    // This mesh is not kept, because the test destroys it to hear the deletion message.
    Mesh* m = MakeQuad();
    MeshProbe* probe = Keep(MakeObject<MeshProbe>());
    probe->node.object = probe;
    m->AddObjectUser(probe->node);
    std::vector<Vector3f> p = Positions(5);
    // Going from 4 to 5 vertices also recomputes the bounds, hence a second message after the
    // first.
    m->SetVertices(p.data(), 5);
    EXPECT_EQ(probe->received, (std::vector<std::string>{ "OnDidModifyMesh", "OnDidModifyMeshBounds" }));
    probe->received.clear();
    Object::DestroySingle(m);
    EXPECT_EQ(probe->received, (std::vector<std::string>{ "OnDidModifyMeshDelete" }));
    // The dying mesh unlinks its users, so the probe can be destroyed later without touching it.
    EXPECT_FALSE(probe->node.IsLinked());
}

TEST_F(MeshTest, SkinnedMeshesGrowWithZeroInfluencesInSplitStreams)
{
    Mesh* m = Keep(MakeQuad());
    m->GetSkinForWriting().assign(4, BoneInfluence{ { 1, 0, 0, 0 }, { 2, 0, 0, 0 } });
    StreamArrangement layout = m->GetStreamsLayout();
    // 0x83 holds channels 0, 1 and 7, and 0x7C holds 2 to 6, so the two streams share no channel.
    EXPECT_EQ(layout.mask[0], 0x83u);
    EXPECT_EQ(layout.mask[1], 0x7Cu);
    std::vector<Vector3f> p = Positions(6);
    // The skin must grow with the vertices to keep one influence each. Entries 0 to 3 stay, and 4
    // and 5 start with zero weights and bone 0.
    m->SetVertices(p.data(), 6);
    const std::vector<BoneInfluence>& skin = m->GetSharedMeshData().m_Skin;
    ASSERT_EQ(skin.size(), 6u);
    EXPECT_EQ(skin[3].boneIndex[0], 2);
    EXPECT_EQ(skin[5].weight[0], 0.0f);
    EXPECT_EQ(skin[5].boneIndex[0], 0);
}

TEST_F(MeshTest, BoundsOfAnEmptyMeshAreZero)
{
    Mesh* m = Keep(MakeObject<Mesh>());
    // No vertices means no minimum or maximum to take, so the bounds have to fall back to zero.
    m->RecalculateBounds();
    EXPECT_EQ(m->GetLocalAABB().m_Center.x, 0.0f);
    EXPECT_EQ(m->GetLocalAABB().m_Extent.y, 0.0f);
}

TEST_F(MeshTest, CopyTransformedScalesPositionsAndKeepsNormalsUnit)
{
    Mesh* source = Keep(MakeQuad());
    Mesh* copy = Keep(MakeObject<Mesh>());
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.Get(0, 0) = scale.Get(1, 1) = scale.Get(2, 2) = 2;
    copy->CopyTransformed(*source, scale);
    std::vector<Vector3f> p(4), n(4);
    copy->GetVertices(p.data());
    copy->GetChannelAsFloats(kChannelNormal, 3, &n[0].x);
    EXPECT_EQ(p[2].x, 2.0f);
    EXPECT_EQ(p[2].y, 2.0f);
    // The matrix doubles lengths, so a normal that was merely multiplied would have length 2.
    EXPECT_FLOAT_EQ(Magnitude(n[1]), 1.0f);
    EXPECT_EQ(copy->GetSharedMeshData().GetIndexCount(), 6u);
}

TEST_F(MeshTest, ChannelIterators)
{
    Mesh* m = Keep(MakeQuad());
    StrideIterator colors = m->GetChannelIterator(kChannelColor, kChannelFormatColor, 4);
    EXPECT_NE(colors.pointer, nullptr);
    // The quad's uvs have two values, so asking for three finds no match and gives a null pointer
    // with stride 0. A caller has to test the pointer before reading.
    StrideIterator uv3 = m->GetChannelIterator(kChannelTexCoord0, kChannelFormatFloat, 3);
    EXPECT_EQ(uv3.pointer, nullptr);
    EXPECT_EQ(uv3.stride, 0u);
    m->SetColors32(nullptr, 0);
    EXPECT_EQ(m->GetChannelIterator(kChannelColor, kChannelFormatColor, 4).pointer, nullptr);
    // For a missing channel the vertex data's own iterator has stride 1, unlike the 0 that the
    // mesh gives on a mismatch.
    EXPECT_EQ(m->GetVertexData().MakeStrideIterator(kChannelColor).stride, 1u);
}

TEST_F(MeshTest, InstantiatedMeshesAreCopiesOwnedByTheirComponent)
{
    Mesh* shared = Keep(MakeQuad());
    shared->SetName("crate");
    MeshProbe* owner = Keep(MakeObject<MeshProbe>());
    Mesh* instance = Keep(Mesh::GetInstantiatedMesh(shared, *owner));
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "crate Instance");
    EXPECT_EQ(instance->GetVertexCount(), 4u);
    EXPECT_EQ(instance->GetSharedMeshData().GetIndexCount(), 6u);
    // The owner's own instance is returned as it is, so it is not kept a second time. Another
    // owner gets a new copy, even of an instance.
    EXPECT_EQ(Mesh::GetInstantiatedMesh(instance, *owner), instance);
    MeshProbe* second = Keep(MakeObject<MeshProbe>());
    Mesh* other = Keep(Mesh::GetInstantiatedMesh(instance, *second));
    EXPECT_NE(other, instance);
}

TEST(BlendShapeTest, FramesBetweenTwoFullWeightsShareTheWeight)
{
    BlendShapeData d;
    d.vertices = { BlendShapeVertex{ Vector3f(2, 0, 0), Vector3f(), Vector3f(), 1 }, BlendShapeVertex{ Vector3f(0, 4, 0), Vector3f(), Vector3f(), 1 } };
    d.shapes = { MeshBlendShape{ 0, 1, false, false }, MeshBlendShape{ 1, 1, false, false } };
    MeshBlendShapeChannel c;
    c.frameIndex = 0;
    c.frameCount = 2;
    d.channels = { c };
    // At 75 the weight lies halfway from 50 to 100, so each frame counts half: x = 2 * 0.5 and y =
    // 4 * 0.5. At 25 the first frame fades in alone with 25 / 50. At 150 the last frame stays at
    // its full value and is not exaggerated.
    d.fullWeights = { 50, 100 };
    struct Case
    {
        float weight, x, y;
    } cases[] = { { 75, 1, 2 }, { 25, 1, 0 }, { 150, 0, 4 }, { 0, 0, 0 } };
    for (const Case& k : cases)
    {
        // The arrays run by component first, then by vertex: positions[0][1] is x of vertex 1, the
        // only vertex the shapes move.
        float positions[3][4] = {}, normals[3][4] = {};
        const uint32_t indices[4] = { 0, 1, 2, 3 };
        BlendShapeApplyState state{ &k.weight, 1, true };
        d.ApplyToFourVertices(state, indices, positions, normals);
        EXPECT_FLOAT_EQ(positions[0][1], k.x) << k.weight;
        EXPECT_FLOAT_EQ(positions[1][1], k.y) << k.weight;
        EXPECT_EQ(positions[0][0], 0.0f);
    }
}
