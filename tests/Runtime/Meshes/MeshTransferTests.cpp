/*
 * Writes meshes to byte arrays, reads them back through the plain, byte-swapped and type-tree
 * readers, and checks either that the geometry survived or that damage was caught. Write and Read
 * carry a mesh through a memory cache, and MakeRichQuad supplies a source with skin, bind poses
 * and a blend shape. ExpectSameGeometry judges intact round trips, while ExpectUsable judges
 * meshes read from damaged bytes. Tests that expect a refusal create a ConsoleCapture before the
 * read and count the errors it caught.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTransferTraits.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The flags go straight to the writer, so a caller picks the byte order with kSwapEndianess and
// asks for unpacked geometry with kSerializeRawMesh, whatever compression level the mesh has.
dynamic_array<uint8_t> Write(Mesh& mesh, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer;
    writer.Init(flags).Open(&cache);
    mesh.TransferWrite(writer);
    // Finish has to come before the return: the array is complete only once the cached writer is
    // done with it.
    writer.GetCachedWriter().Finish();
    return bytes;
}

// Reads with the reader of the byte order `flags` names; false when the bytes ran out.
bool Read(Mesh& mesh, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader cache(bytes);
    // The swapped reader is a type of its own with its own mesh entry point, so the two byte
    // orders cannot share one reader variable.
    if (flags & kSwapEndianess)
    {
        SwappedBinaryStreamReader reader(flags, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        mesh.TransferReadSwapped(reader);
        // The result is taken while the reader is still open, before Close ends its use of the
        // cache.
        bool ok = !reader.GetCachedReader().IsOutOfBounds();
        reader.GetCachedReader().Close();
        return ok;
    }
    BinaryStreamReader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    mesh.TransferRead(reader);
    bool ok = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().Close();
    return ok;
}

// What every mesh satisfies after a read, however damaged its bytes were.
void ExpectUsable(Mesh& m)
{
    uint32_t vertexCount = m.GetVertexCount();
    const VertexData& v = m.GetVertexData();
    // A refused mesh is empty and may have no channels at all, in which case there is no layout to
    // check.
    if (v.GetChannelMask() != 0)
    {
        // A failed ASSERT leaves only this helper, not the calling test. A caller that must stop
        // on failure has to ask HasFatalFailure.
        ASSERT_TRUE(v.IsLayoutConsistent());
    }
    const SharedMeshData& d = m.GetSharedMeshData();
    // With a vertex count of 0 no index can pass, so an emptied mesh must have lost its indices
    // too.
    for (uint32_t i = 0; i < d.GetIndexCount(); ++i)
        ASSERT_LT(d.GetIndices()[i], vertexCount);
    // Indices take 2 bytes each. The sum is done in 64 bits so that it cannot wrap: firstByte
    // 0xFFFFFFFE with 2 indices gives 4294967298 and fails, where 32 bits would give 2 and pass.
    for (uint32_t s = 0; s < m.GetSubMeshCount(); ++s)
        ASSERT_LE(uint64_t(m.GetSubMesh(s).firstByte) + 2 * uint64_t(m.GetSubMesh(s).indexCount), d.m_IndexBuffer.size());
    // The copied values are not examined. These calls walk the vertex data with destinations of
    // exactly the needed size, so a bad stride or offset shows up as a bad memory access.
    std::vector<Vector3f> positions(vertexCount);
    std::vector<uint8_t> colors(size_t(vertexCount) * 4);
    m.GetVertices(positions.data());
    m.GetColors32(colors.data());
    m.RecalculateBounds();
}

// Owns the meshes given to Keep. TearDown also runs after an ASSERT has ended a test early, so
// those meshes are destroyed on failure as well.
class MeshTransferTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartMeshTests(); }
    void TearDown() override
    {
        for (Object* o : m_Made)
            Object::DestroySingle(o);
    }
    // Returns its argument so that it can wrap the creating call. A mesh kept here must not be
    // destroyed by the test too, or TearDown would destroy it a second time.
    Mesh* Keep(Mesh* m)
    {
        m_Made.push_back(m);
        return m;
    }
    // A quad with every kind of stored data.
    Mesh* MakeRichQuad()
    {
        Mesh* m = Keep(MakeQuad());
        m->SetName("rich");
        // One influence for each of the quad's 4 vertices, split evenly between bones 0 and 1,
        // which is why two bind poses follow.
        m->GetSkinForWriting().assign(4, BoneInfluence{ { 0.5f, 0.5f, 0, 0 }, { 0, 1, 0, 0 } });
        Matrix4x4f bind = Matrix4x4f::identity;
        // A single value off the diagonal exposes a transposed matrix: it would come back at (2,
        // 1) and leave 0 here.
        bind.Get(1, 2) = 5;
        m->GetBindPoseForWriting().assign(2, bind);
        BlendShapeData& shapes = m->GetBlendShapes();
        // The last value is the mesh vertex that the delta belongs to; with 4 vertices, 0 to 3 are
        // valid.
        shapes.vertices.push_back(BlendShapeVertex{ Vector3f(0, 0, 1), Vector3f(), Vector3f(), 2 });
        shapes.shapes.push_back(MeshBlendShape{ 0, 1, true, false });
        MeshBlendShapeChannel channel;
        channel.name = "smile";
        // The frame count has to agree with the single shape added above. A count of 2 would reach
        // past it, which a damage case below uses.
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100);
        m->RecalculateBounds();
        return m;
    }
    std::vector<Object*> m_Made;
};

// Takes the source first and the copy second. Several checks name MakeRichQuad's own values, such
// as weight 0.5 in skin entry 3 and 5 in bind pose 1, so both meshes must come from that quad.
void ExpectSameGeometry(const Mesh& a, const Mesh& b)
{
    const SharedMeshData& x = a.GetSharedMeshData();
    const SharedMeshData& y = b.GetSharedMeshData();
    // Sizes are asserted before each memcmp because the comparison uses the source's length and
    // would run past a shorter copy.
    ASSERT_EQ(x.m_VertexData.GetDataSize(), y.m_VertexData.GetDataSize());
    EXPECT_EQ(0, std::memcmp(x.m_VertexData.GetData(), y.m_VertexData.GetData(), size_t(x.m_VertexData.GetDataSize())));
    // 32 bytes cover the eight channel records of 4 bytes each: stream, offset, format and
    // component count.
    EXPECT_EQ(0, std::memcmp(x.m_VertexData.GetChannels(), y.m_VertexData.GetChannels(), 32));
    ASSERT_EQ(x.m_IndexBuffer.size(), y.m_IndexBuffer.size());
    EXPECT_EQ(0, std::memcmp(x.m_IndexBuffer.data(), y.m_IndexBuffer.data(), x.m_IndexBuffer.size()));
    ASSERT_EQ(x.m_SubMeshes.size(), y.m_SubMeshes.size());
    EXPECT_EQ(x.m_SubMeshes[0].indexCount, y.m_SubMeshes[0].indexCount);
    EXPECT_EQ(x.m_SubMeshes[0].localAABB.m_Extent.x, y.m_SubMeshes[0].localAABB.m_Extent.x);
    ASSERT_EQ(x.m_Skin.size(), y.m_Skin.size());
    EXPECT_EQ(y.m_Skin[3].weight[1], 0.5f);
    ASSERT_EQ(x.m_BindPose.size(), y.m_BindPose.size());
    EXPECT_EQ(y.m_BindPose[1].Get(1, 2), 5.0f);
    EXPECT_EQ(b.GetBlendShapes().channels.at(0).name, core::string("smile"));
    EXPECT_EQ(b.GetBlendShapes().shapes.at(0).hasNormals, true);
    EXPECT_EQ(a.GetLocalAABB().m_Center.y, b.GetLocalAABB().m_Center.y);
    EXPECT_STREQ(b.GetName(), a.GetName());
}
} // namespace

TEST_F(MeshTransferTest, RawMeshesRoundTripInBothByteOrders)
{
    Mesh* m = MakeRichQuad();
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        dynamic_array<uint8_t> bytes = Write(*m, flags);
        Mesh* back = Keep(MakeObject<Mesh>());
        // The bytes are read with the flags they were written with. ExpectSameGeometry compares
        // memory, so the swapped run passes only if multi-byte values were swapped back.
        ASSERT_TRUE(Read(*back, bytes, flags));
        ExpectSameGeometry(*m, *back);
    }
    // The two byte orders really differ.
    EXPECT_NE(Write(*m, 0).size(), 0u);
    // The comparison covers plain.size() bytes of both arrays, which relies on the byte order
    // leaving the stored length unchanged.
    dynamic_array<uint8_t> plain = Write(*m, 0), swapped = Write(*m, kSwapEndianess);
    EXPECT_NE(0, std::memcmp(plain.data(), swapped.data(), plain.size()));
}

TEST_F(MeshTransferTest, StoredMatricesAreRowByRow)
{
    Mesh* m = MakeRichQuad();
    Matrix4x4f counting;
    // Numbers the elements in memory order. Row 0 occupies memory positions 0, 4, 8 and 12, so
    // storing by rows starts with 0, 4, 8, while a plain memory copy would start with 0, 1, 2.
    for (int i = 0; i < 16; ++i)
        counting[i] = float(i);
    m->GetBindPoseForWriting().assign(1, counting);
    dynamic_array<uint8_t> bytes = Write(*m, 0);
    // The first stored float of the matrix is memory position 0, the second memory position 4.
    const float expected[3] = { 0, 4, 8 };
    bool found = false;
    // The search moves in steps of 4, so it relies on the stored floats lying at multiples of 4.
    // The bound at + 12 keeps the three compared floats inside the array.
    for (size_t at = 0; at + 12 <= bytes.size() && !found; at += 4)
        found = std::memcmp(bytes.data() + at, expected, 12) == 0;
    EXPECT_TRUE(found);
}

TEST_F(MeshTransferTest, CompressedMeshesStoreOnlyThePackedGeometry)
{
    Mesh* m = MakeRichQuad();
    m->SetMeshCompression(2);
    dynamic_array<uint8_t> compressed = Write(*m, 0);
    // The raw flag overrides level 2 at write time. Only sizes are compared with the level 0
    // bytes, since the stored compression level itself still differs.
    dynamic_array<uint8_t> raw = Write(*m, kSerializeRawMesh);
    m->SetMeshCompression(0);
    dynamic_array<uint8_t> level0 = Write(*m, 0);
    EXPECT_EQ(raw.size(), level0.size());
    EXPECT_NE(compressed.size(), raw.size());

    Mesh* back = Keep(MakeObject<Mesh>());
    ASSERT_TRUE(Read(*back, compressed, 0));
    EXPECT_EQ(back->GetMeshCompression(), 2);
    // Counts and the channel mask are compared instead of vertex values, as packed geometry is not
    // expected to return bit for bit.
    EXPECT_EQ(back->GetVertexCount(), 4u);
    EXPECT_EQ(back->GetChannelMask(), m->GetChannelMask());
    EXPECT_EQ(back->GetSharedMeshData().GetIndexCount(), 6u);
    EXPECT_EQ(back->GetSharedMeshData().m_Skin.size(), 4u);
    ExpectUsable(*back);
}

TEST_F(MeshTransferTest, DamagedGeometryIsRefusedWithOneErrorAndAnEmptyMesh)
{
    // Each case breaks one rule of a quad with 4 vertices and 6 indices (12 bytes). Index 9 has no
    // vertex, 100 indices would need 200 bytes, byte 1 splits a 16-bit index, 7 influences do not
    // match 4 vertices, delta index 4 is one past the last vertex, and 2 frames exceed the one
    // shape.
    struct Case
    {
        const char* what;
        void (*damage)(Mesh&);
    } cases[] = {
        { "index past the vertices", [](Mesh& m) { m.GetWritableSharedMeshData().GetIndices()[4] = 9; } },
        { "submesh past the index buffer", [](Mesh& m) { m.GetWritableSharedMeshData().m_SubMeshes[0].indexCount = 100; } },
        { "odd submesh start", [](Mesh& m) { m.GetWritableSharedMeshData().m_SubMeshes[0].firstByte = 1; } },
        { "skin of another length", [](Mesh& m) { m.GetWritableSharedMeshData().m_Skin.resize(7); } },
        { "blend shape past the vertices", [](Mesh& m) { m.GetBlendShapes().vertices[0].index = 4; } },
        { "blend channel past its frames", [](Mesh& m) { m.GetBlendShapes().channels[0].frameCount = 2; } },
    };
    for (const Case& c : cases)
    {
        // A fresh quad for each case keeps damage from adding up, so the single error belongs to
        // the rule under test.
        Mesh* m = MakeRichQuad();
        c.damage(*m);
        dynamic_array<uint8_t> bytes = Write(*m, 0);
        ConsoleCapture capture;
        Mesh* back = Keep(MakeObject<Mesh>());
        // The result is ignored because the bytes are complete and do not run out. The refusal
        // shows in the console and in the emptied mesh.
        Read(*back, bytes, 0);
        EXPECT_EQ(capture.Count("does not fit its layout"), 1u) << c.what;
        EXPECT_EQ(back->GetVertexCount(), 0u) << c.what;
        EXPECT_EQ(back->GetSharedMeshData().GetIndexCount(), 0u) << c.what;
        // A refused mesh is left with one submesh instead of none.
        EXPECT_EQ(back->GetSubMeshCount(), 1u) << c.what;
    }
}

TEST_F(MeshTransferTest, DamagedVertexLayoutsAreRefused)
{
    Mesh* m = MakeRichQuad();
    dynamic_array<uint8_t> bytes = Write(*m, 0);
    // The stored channel table: a count of 8, then position at stream 0, offset 0, float, 3.
    const uint8_t table[8] = { 8, 0, 0, 0, 0, 0, 0, 3 };
    size_t at = 0;
    // Moves byte by byte, so no alignment of the table is assumed. If the table is absent, the
    // loop ends with at + 8 beyond the size and the assertion below stops the test before a wrong
    // byte is damaged.
    while (at + 8 <= bytes.size() && std::memcmp(bytes.data() + at, table, 8) != 0)
        ++at;
    ASSERT_LT(at + 8, bytes.size());
    // The first record follows the 4-byte count: stream at +4, offset at +5, format at +6 and
    // component count at +7. Streams count from 0, so the value 4 names a fifth one.
    struct Case
    {
        const char* what;
        size_t byte;
        uint8_t value;
    } cases[] = { { "fifth stream", at + 4, 4 }, { "two hundred components", at + 7, 200 }, { "unknown format", at + 6, 7 } };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> damaged(bytes);
        damaged[c.byte] = c.value;
        ConsoleCapture capture;
        Mesh* back = Keep(MakeObject<Mesh>());
        Read(*back, damaged, 0);
        EXPECT_EQ(capture.Count("does not fit its layout"), 1u) << c.what;
        EXPECT_EQ(back->GetVertexCount(), 0u) << c.what;
    }
}

TEST_F(MeshTransferTest, CorruptPackedGeometryIsRefusedWithOneError)
{
    Mesh* m = MakeRichQuad();
    m->SetMeshCompression(3);
    dynamic_array<uint8_t> bytes = Write(*m, 0);
    // The triangles' packed bytes end with their bit size; widths past 32 are refused.
    Mesh* reference = Keep(MakeObject<Mesh>());
    // Shows that the undamaged bytes are accepted, so a refusal in the loop comes from the one
    // changed byte.
    ASSERT_TRUE(Read(*reference, bytes, 0));
    // Every byte that holds a small bit size (the last field of each packed vector) set to 33.
    int refused = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        // Keeps aligned words whose value is 1 to 24. For example 10, 0, 0, 0 becomes 33, 0, 0, 0.
        // Counts and other small fields pass this filter too, so not each change hits a bit size.
        if (bytes[at] == 0 || bytes[at] > 24 || bytes[at + 1] || bytes[at + 2] || bytes[at + 3])
            continue;
        dynamic_array<uint8_t> damaged(bytes);
        damaged[at] = 33;
        ConsoleCapture capture;
        Mesh* back = Keep(MakeObject<Mesh>());
        Read(*back, damaged, 0);
        // Changes that hit some other field may be accepted or fail differently, so emptiness is
        // demanded only after this error. ExpectUsable has to hold either way.
        if (capture.Count("Corrupt compressed mesh") == 1)
        {
            ++refused;
            EXPECT_EQ(back->GetVertexCount(), 0u);
            // Refusing the packed data must not lead to a second error from the layout check.
            EXPECT_EQ(capture.Count("does not fit its layout"), 0u);
        }
        ExpectUsable(*back);
    }
    // Without a minimum the test would also pass if the scan never met a real bit size.
    EXPECT_GE(refused, 3);
}

TEST_F(MeshTransferTest, DamagedStoredMeshesAreReadWithoutHarm)
{
    int runs = 300;
    // Text that is not a number makes atoi return 0, which is raised to one run.
    if (const char* env = std::getenv("VR_MESH_FUZZ_RUNS"))
        runs = std::max(1, std::atoi(env));
    // Four seeds, raw and packed in both byte orders. Each is paired with its flags so that the
    // damaged copy is read in the order it was written in.
    std::vector<std::pair<dynamic_array<uint8_t>, uint32_t>> seeds;
    Mesh* m = MakeRichQuad();
    seeds.emplace_back(Write(*m, 0), 0u);
    seeds.emplace_back(Write(*m, kSwapEndianess), uint32_t(kSwapEndianess));
    m->SetMeshCompression(2);
    seeds.emplace_back(Write(*m, 0), 0u);
    seeds.emplace_back(Write(*m, kSwapEndianess), uint32_t(kSwapEndianess));

    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    m->TransferTypeTree(generator);
    // The fixed seed makes the sequence repeatable. The generator's state carries over from run to
    // run, so repeating run 57 means going through runs 0 to 56 first.
    std::mt19937 random(0x6d657368);
    ConsoleCapture quiet;
    for (int run = 0; run < runs; ++run)
    {
        const auto& seed = seeds[size_t(run) % seeds.size()];
        dynamic_array<uint8_t> bytes(seed.first);
        int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2: bytes[at] = 0xFF; break;
            // Cuts the array after the chosen byte. At least one byte remains, which the next edit
            // needs because it takes a remainder by the size. Since at is below the size, this
            // only shrinks and exposes no uninitialized bytes.
            default: bytes.resize_uninitialized(at + 1); break;
            }
        }
        // Not given to Keep, because it is destroyed within the same run instead of piling up
        // until TearDown.
        Mesh* back = MakeObject<Mesh>();
        // One run in three uses the checked reader. With four seeds, twelve runs in a row bring
        // each seed to both kinds of reader.
        if (run % 3 == 2)
        {
            // The checked reader over the same damaged bytes.
            MemoryCacheReader cache(bytes);
            TypeTreeReader reader(TypeTreeIterator(&tree, 0), &cache, 0, bytes.size(), seed.second, kMemTempAlloc);
            back->TransferCheckedRead(reader);
        }
        else
            Read(*back, bytes, seed.second);
        ExpectUsable(*back);
        Object::DestroySingle(back);
        // Stops at the first bad run and names it. The mesh is already destroyed by then, so
        // returning leaks nothing.
        if (HasFatalFailure())
        {
            ADD_FAILURE() << "run " << run;
            return;
        }
    }
}

TEST_F(MeshTransferTest, TypeTreeDescribesTheStoredFormAndReadsItBack)
{
    Mesh* m = MakeRichQuad();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    m->TransferTypeTree(generator);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "Mesh");
    EXPECT_EQ(root.GetNode().version, 8);
    std::vector<std::string> names;
    for (TypeTreeIterator c = root.FirstChild(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name());
    // The order counts as well as the names: adding, renaming or moving a stored member of the
    // mesh fails here.
    EXPECT_EQ(names, (std::vector<std::string>{ "m_Name", "m_SubMeshes", "m_Shapes", "m_BindPose", "m_BoneNameHashes", "m_RootBoneNameHash",
                         "m_MeshCompression", "m_IsReadable", "m_KeepVertices", "m_KeepIndices", "m_IndexBuffer", "m_Skin", "m_VertexData",
                         "m_CompressedMesh", "m_LocalAABB", "m_MeshUsageFlags", "m_BakedConvexCollisionMesh", "m_BakedTriangleCollisionMesh" }));

    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        dynamic_array<uint8_t> bytes = Write(*m, flags);
        MemoryCacheReader cache(bytes);
        Mesh* back = Keep(MakeObject<Mesh>());
        // One tree serves both byte orders, since it describes members and not their bytes. The
        // flags tell the reader whether to swap.
        TypeTreeReader reader(root, &cache, 0, bytes.size(), flags, kMemTempAlloc);
        back->TransferCheckedRead(reader);
        ExpectSameGeometry(*m, *back);
    }
}

namespace
{
// The stored form of an older mesh: version 5 with one array per channel and
// version 1 submeshes that say whether they are strips.
struct OlderSubMesh
{
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB = AABB(Vector3f(), Vector3f());
    // Carries the current type's name, so the generated tree differs from today's in version and
    // members but not in type.
    static const char* GetTypeString() { return "SubMesh"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(firstByte, "firstByte");
        t.Transfer(indexCount, "indexCount");
        t.Transfer(isTriStrip, "isTriStrip");
        t.Transfer(firstVertex, "firstVertex");
        t.Transfer(vertexCount, "vertexCount");
        t.Transfer(localAABB, "localAABB");
    }
};

struct OlderMesh
{
    core::string name;
    std::vector<OlderSubMesh> subMeshes;
    dynamic_array<uint8_t> indexBuffer{ kMemTempAlloc };
    std::vector<Vector3f> vertices, normals;
    static const char* GetTypeString() { return "Mesh"; }
    // The same member list drives GenerateTypeTreeOf and WriteValueToBytes, so the tree describes
    // exactly the bytes that are written. Changing the order here changes both.
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(5);
        t.Transfer(name, "m_Name");
        t.Transfer(subMeshes, "m_SubMeshes");
        t.Transfer(indexBuffer, "m_IndexBuffer");
        // The index bytes may end at an uneven position, as the 6 bytes of three indices do, so
        // padding comes before the vertex array.
        t.Align();
        t.Transfer(vertices, "m_Vertices");
        t.Transfer(normals, "m_Normals");
    }
};
} // namespace

TEST_F(MeshTransferTest, OlderMeshesAreReadFromTheirChannelArrays)
{
    for (uint32_t isTriStrip : { 0u, 1u })
    {
        OlderMesh older;
        older.name = "old";
        for (int i = 0; i < 10; ++i)
            older.vertices.push_back(Vector3f(float(i), 0, 0));
        // Four normals fewer than there are vertices. The mesh must still get a normal for all 10,
        // with zeros from vertex 6 on.
        for (int i = 0; i < 6; ++i)
            older.normals.push_back(Vector3f(0, 1, 0));
        // Index 9 is the last of the 10 vertices, so the mesh is accepted only if the whole
        // position array arrived.
        const uint16_t indices[3] = { 0, 1, 9 };
        older.indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 6);
        OlderSubMesh sm;
        sm.indexCount = 3;
        sm.isTriStrip = isTriStrip;
        sm.vertexCount = 10;
        older.subMeshes.push_back(sm);

        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeOf(older, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
        MemoryCacheReader cache(bytes);
        Mesh* back = Keep(MakeObject<Mesh>());
        TypeTreeReader reader(TypeTreeIterator(&tree, 0), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        back->TransferCheckedRead(reader);

        EXPECT_STREQ(back->GetName(), "old");
        EXPECT_EQ(back->GetVertexCount(), 10u);
        EXPECT_EQ(back->GetChannelMask(), (1u << kChannelVertex) | (1u << kChannelNormal));
        std::vector<Vector3f> p(10), n(10);
        back->GetVertices(p.data());
        // Writes 3 floats per vertex from n[0].x onwards, which relies on Vector3f being three
        // floats without padding.
        back->GetChannelAsFloats(kChannelNormal, 3, &n[0].x);
        EXPECT_EQ(p[9].x, 9.0f);
        EXPECT_EQ(n[5].y, 1.0f);
        EXPECT_EQ(n[6].y, 0.0f);
        // The old strip flag becomes the topology number directly: 0 stays 0 and 1 stays 1.
        EXPECT_EQ(back->GetSubMesh(0).topology, int32_t(isTriStrip));
        EXPECT_EQ(back->GetSharedMeshData().GetIndexCount(), 3u);
    }
}

TEST_F(MeshTransferTest, MeshReferencesInMemoryStreamsHoldTheInstanceID)
{
    Mesh* m = Keep(MakeObject<Mesh>());
    PPtr<Mesh> reference(m->GetInstanceID());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(reference, bytes, 0));
    // A 4-byte instance ID followed by 8 bytes of path, which stay zero in a memory stream.
    ASSERT_EQ(bytes.size(), 12u);
    int32_t stored;
    std::memcpy(&stored, bytes.data(), 4);
    EXPECT_EQ(stored, m->GetInstanceID());
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0);
    bytes[7] = 0x55; // the path is ignored
    PPtr<Mesh> back;
    ASSERT_TRUE(ReadValueFromBytes(back, bytes, 0));
    EXPECT_EQ(back.GetInstanceID(), m->GetInstanceID());
    EXPECT_STREQ(PPtr<Mesh>::GetTypeString(), "PPtr<Mesh>");
}
