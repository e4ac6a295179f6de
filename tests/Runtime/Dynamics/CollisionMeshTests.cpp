// Collision meshes: extraction with its error texts, the stream's growth and
// reads, cooking into our bytes and back (triangles kept, convex hulls
// bounded), damaged cooked bytes refused, and kit meshes queried on Bullet.
#include <cmath>
#include <limits>

#include "Runtime/Dynamics/CollisionMeshes.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/support/DamagedBytes.h"

using namespace physicstest;

// Nothing in the tests reads this array. The attribute keeps it from being dropped, so its
// reference to gMeshClass survives to the link.
[[gnu::used]] static ModuleClassRegistrar* const kCollisionMeshRegistrars[] = { &gMeshClass };

namespace
{
namespace mesh_tests
{
// Fixture that owns each mesh its tests build: MakeMesh records them and TearDown destroys them,
// so a test that stops at a failed ASSERT still frees its meshes.
class MeshTest : public PhysicsTest
{
protected:
    // The tests below cast rays against cooked meshes and build hulls, which needs a working kit.
    bool UseBulletKit() const override { return true; }
    void TearDown() override
    {
        // Meshes go before the base fixture is torn down.
        for (Mesh* m : meshes)
            Object::DestroySingle(m);
        meshes.clear();
        PhysicsTest::TearDown();
    }
    // Builds a mesh with one index list for submesh 0. A failed SetIndices is reported by EXPECT,
    // which does not return, so the mesh still reaches the list and is freed.
    Mesh* MakeMesh(const char* name, const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices, int topology = kPrimitiveTriangles)
    {
        Mesh* m = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m->SetName(name);
        m->SetVertices(positions.data(), uint32_t(positions.size()));
        // With an empty list SetIndices is not called at all; the silent-failure case for an empty
        // mesh is built this way.
        if (!indices.empty())
        {
            EXPECT_TRUE(m->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, 0));
        }
        meshes.push_back(m);
        return m;
    }
    // A unit cube's corners and its twelve triangles.
    Mesh* Cube(const char* name = "cube")
    {
        std::vector<Vector3f> p;
        // The bits of i pick the signs of x, y and z: i = 5 is binary 101 and gives (0.5, -0.5,
        // 0.5).
        for (int i = 0; i < 8; ++i)
            p.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        // Each triangle is wound so that its right-hand normal points out of the cube. For 0, 2, 1
        // on the face z = -0.5, the edges (0, 1, 0) and (1, 0, 0) cross to (0, 0, -1). Keep this
        // when editing the list.
        const std::vector<uint32_t> t = { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
        return MakeMesh(name, p, t);
    }
    // Hands back only the bytes, so a caller learns of a failed cook by checking that they are not
    // empty or that they read back.
    static dynamic_array<uint8_t> Cook(Mesh& mesh, bool convex)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        CookMeshToBytes(mesh, convex, false, false, bytes);
        return bytes;
    }
    std::vector<Mesh*> meshes;
};
} // namespace mesh_tests
} // namespace

using namespace mesh_tests;

TEST_F(MeshTest, NonFiniteVertexIsNamedWithItsComponents)
{
    std::vector<Vector3f> p(9, Vector3f(1, 2, 3));
    // Vertex 7 is not used by the triangle 0, 1, 2, so the check has to cover all vertices and not
    // just the indexed ones. The other eight are equal, so the index in the message must be the
    // source index, counted before any welding.
    p[7] = Vector3f(1.5f, std::numeric_limits<float>::quiet_NaN(), -2);
    Mesh* m = MakeMesh("broken", p, { 0, 1, 2 });
    ConsoleCapture console;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    EXPECT_FALSE(ExtractCollisionMeshData(*m, positions, indices));
    EXPECT_EQ(console.Count("Failed extracting collision mesh because vertex at index 7 contains a non-finite value (1.500000, nan, -2.000000). "
                            "Mesh asset path \"\" Mesh name \"broken\""),
        1u)
        << console.Get();
}

TEST_F(MeshTest, TopologiesOtherThanTrianglesAndStripsAreRefused)
{
    const std::vector<Vector3f> p = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
    struct Case
    {
        int topology;
        const char* text;
    };
    // The same four indices form one quad or two lines. Only the quad text carries the extra hint
    // about "Keep Quads".
    const Case cases[] = {
        { kPrimitiveQuads, "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either \"Triangles\" or "
                           "\"TriangleStrip\". Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings. Mesh asset path \"\" "
                           "Mesh name \"shape\"" },
        { kPrimitiveLines, "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either \"Triangles\" or "
                           "\"TriangleStrip\". Mesh asset path \"\" Mesh name \"shape\"" },
    };
    for (const Case& c : cases)
    {
        Mesh* m = MakeMesh("shape", p, { 0, 1, 2, 3 }, c.topology);
        // A new capture for each case, because both meshes are named "shape" and each text is
        // expected exactly once.
        ConsoleCapture console;
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        EXPECT_FALSE(ExtractCollisionMeshData(*m, positions, indices));
        EXPECT_EQ(console.Count(c.text), 1u) << console.Get();
    }
}

TEST_F(MeshTest, StripsBecomeListsAndEqualPositionsAreWelded)
{
    // The last two entries are the same point, and the strip uses only the first of them. Five
    // source vertices therefore have to come out as four positions.
    const std::vector<Vector3f> p = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 1, 0 } };
    Mesh* strip = MakeMesh("strip", p, { 0, 1, 2, 3 }, kPrimitiveTriangleStrip);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    ASSERT_TRUE(ExtractCollisionMeshData(*strip, positions, indices));
    // A strip of four indices holds 4 - 2 = 2 triangles, so six list indices. Read straight off,
    // the second would be 1, 2, 3, which faces the other way; swapping its first two gives 2, 1,
    // 3.
    ASSERT_EQ(indices.size(), 6u);
    // The second triangle's winding is restored.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{ 0, 1, 2, 2, 1, 3 }));
    EXPECT_EQ(positions.size(), 4u);

    Mesh* empty = MakeMesh("empty", {}, {});
    ConsoleCapture console;
    EXPECT_FALSE(ExtractCollisionMeshData(*empty, positions, indices));
    // An empty mesh fails without a word. This has to be checked before the hidden mesh below logs
    // into the same capture.
    EXPECT_EQ(console.Get(), "");
    Mesh* hidden = Cube("hidden");
    // The cube's geometry is good, so the refusal can come only from this flag.
    hidden->SetIsReadable(false);
    EXPECT_FALSE(ExtractCollisionMeshData(*hidden, positions, indices));
    EXPECT_EQ(console.Count("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Mesh asset path \"\" "
                            "Mesh name \"hidden\""),
        1u);
}

TEST_F(MeshTest, DescriptionNamesTheOwnersHierarchyPath)
{
    GameObject& parent = Make("level");
    GameObject& child = Make("rock", &parent.GetTransform());
    Mesh* m = Cube("boulder");
    // The owner adds the hierarchy path to the description. The meshes in the tests above have no
    // owner set, and their texts start at the asset path.
    m->SetOwnerInstanceID(child.GetInstanceID());
    EXPECT_EQ(std::string(DescribeMeshForLog(*m).c_str()), "Scene hierarchy path \"level/rock\", Mesh asset path \"\" Mesh name \"boulder\"");
}

TEST(MemoryStream, GrowsByAPageOrTwiceTheWriteAndReadsOnlyWhatWasWritten)
{
    uint8_t data[5000] = {};
    MemoryStream stream(nullptr, 0, kMemPhysics);
    EXPECT_EQ(stream.write(data, 10), 10u);
    // The first write needs 10 bytes but gets a whole page, as twice the write would be only 20.
    EXPECT_EQ(stream.GetBufferSize(), 4096u);
    EXPECT_EQ(stream.write(data, 5000), 5000u);
    // The second write needs 5,010 bytes, more than the 4,096 at hand. The buffer grows by twice
    // the write: 4,096 + 2 * 5,000 = 14,096.
    EXPECT_EQ(stream.GetBufferSize(), 14096u);
    uint8_t out[20000];
    // Reading starts at the first byte although the writes have moved on, and stops at 10 + 5,000
    // bytes, short of both the buffer's size and the 20,000 asked for.
    EXPECT_EQ(stream.read(out, sizeof(out)), 5010u);
    EXPECT_EQ(stream.read(out, 1), 0u);

    uint8_t fixed[16] = { 1, 2, 3 };
    MemoryStream reader(fixed, sizeof(fixed), kMemPhysics);
    // The stream wraps a caller's buffer, so it must be told how much of it is content; the read
    // below then ends at 3 bytes, not 16.
    reader.SetWrittenLength(3);
    EXPECT_EQ(reader.read(out, 16), 3u);
    EXPECT_EQ(out[2], 3);
    // Growth past 4 GiB fails instead of wrapping.
    MemoryStream big(nullptr, 16, kMemPhysics);
    // The data array holds just 5,000 bytes, so the refusal must come before any copying. The
    // buffer keeps its old size afterwards.
    EXPECT_EQ(big.write(data, UINT32_MAX - 8), 0u);
    EXPECT_EQ(big.GetBufferSize(), 16u);
}

TEST_F(MeshTest, CookedTrianglesSurviveTheRoundTrip)
{
    Mesh* cube = Cube();
    const dynamic_array<uint8_t> bytes = Cook(*cube, false);
    ASSERT_FALSE(bytes.empty());
    CookedMesh cooked;
    ASSERT_TRUE(ReadCookedMesh(bytes.data(), bytes.size(), false, cooked));
    ASSERT_EQ(cooked.indices.size(), 36u);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    ASSERT_TRUE(ExtractCollisionMeshData(*cube, positions, indices));
    // Corners are compared through both index lists, so cooking may renumber the vertices, but the
    // order of triangles and of their corners must stay.
    for (size_t i = 0; i < 36; ++i)
        EXPECT_EQ(cooked.positions[cooked.indices[i]], positions[indices[i]]) << i;
    // Bytes of the other kind are not taken.
    EXPECT_FALSE(ReadCookedMesh(bytes.data(), bytes.size(), true, cooked));

    // The mesh made from them is hit where the cube is.
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    PhysicsKit::Mesh* kitMesh = GetPhysicsInterface()->CreateMeshFromCookedData(false, bytes.data(), bytes.size());
    ASSERT_NE(kitMesh, nullptr);
    // The scale of 2 makes the unit cube span -1 to 1, so its top lies at y = 1.
    PhysicsKit::Shape* shape = kit.CreateMeshShape(World(), kitMesh, PhysicsKit::Vec3{ 2, 2, 2 }, nullptr);
    kit.AttachShape(shape, nullptr, PhysicsKit::Pose{ { 0, 0, 0 }, { 0, 0, 0, 1 } });
    // OnHit overwrites without comparing, so the last hit reported is the one kept. The starting
    // values -1 and -2 fail both checks below if nothing is hit.
    struct Nearest : PhysicsKit::QueryVisitor
    {
        float distance = -1;
        int32_t face = -2;
        bool Accept(PhysicsKit::Shape*) override { return true; }
        float OnHit(const PhysicsKit::RayHit& hit) override
        {
            distance = hit.distance;
            face = hit.faceIndex;
            return hit.distance;
        }
    } nearest;
    // From y = 5 down to the top at y = 1 the distance is 4. The top's two triangles share the
    // edge x + z = 0, and at (0.1, 0.2) the ray lands clear of it, inside one triangle.
    kit.Raycast(World(), PhysicsKit::Vec3{ 0.1f, 5, 0.2f }, PhysicsKit::Vec3{ 0, -1, 0 }, 100, false, nearest);
    EXPECT_NEAR(nearest.distance, 4.0f, 1e-4f);
    EXPECT_GE(nearest.face, 0);
    // The shape was made from the mesh, so it goes first and the mesh is released after it.
    kit.DestroyShape(shape);
    GetPhysicsInterface()->ReleaseTriangleMesh(kitMesh);
}

TEST_F(MeshTest, ConvexHullsAreBoundedAndFlatSourcesFail)
{
    // 2,000 points on a sphere: the hull keeps at most 256 of them.
    std::vector<Vector3f> p;
    for (int i = 0; i < 2000; ++i)
    {
        // The half step keeps z off the poles: it runs from 0.9995 at i = 0 to -0.9995 at i =
        // 1999, so r stays above zero. With r * r = 1 - z * z each point lies on the unit sphere.
        const float z = 1 - 2 * (i + 0.5f) / 2000, r = std::sqrt(1 - z * z), a = 2.39996323f * float(i);
        p.push_back(Vector3f(r * std::cos(a), r * std::sin(a), z));
    }
    // The one triangle names three points only, yet the hull must keep at least 64, so hull
    // cooking has to use the unindexed vertices too.
    Mesh* ball = MakeMesh("ball", p, { 0, 1, 2 });
    const dynamic_array<uint8_t> bytes = Cook(*ball, true);
    CookedMesh cooked;
    ASSERT_TRUE(ReadCookedMesh(bytes.data(), bytes.size(), true, cooked));
    EXPECT_LE(cooked.positions.size(), 256u);
    EXPECT_GE(cooked.positions.size(), 64u);
    void* hull = GetPhysicsInterface()->CreateMeshFromBakedData(IPhysics::kConvexMesh, bytes.data(), bytes.size());
    ASSERT_NE(hull, nullptr);
    GetPhysicsInterface()->ReleaseConvexMesh(hull);

    // All four corners have y = 0, so the sheet encloses no volume and no hull can be built from
    // it.
    Mesh* flat = MakeMesh("sheet", { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } }, { 0, 1, 2, 0, 2, 3 });
    ConsoleCapture console;
    EXPECT_EQ(GetPhysicsInterface()->CreateMeshFromMesh(*flat, IPhysics::kConvexMesh, 0, Matrix4x4f::identity), nullptr);
    EXPECT_EQ(console.Count("Failed to create Convex Mesh from source mesh \"sheet\". Source mesh is likely have too many smooth surface regions. "
                            "Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin "
                            "Width sufficiently for this mesh."),
        1u);
    // The same sheet makes a triangle mesh.
    void* sheet = GetPhysicsInterface()->CreateMeshFromMesh(*flat, IPhysics::kTriangleMesh, 0, Matrix4x4f::identity);
    EXPECT_NE(sheet, nullptr);
    GetPhysicsInterface()->ReleaseTriangleMesh(sheet);
}

TEST_F(MeshTest, DamagedCookedBytesGiveNoMesh)
{
    IPhysics& physics = *GetPhysicsInterface();
    for (bool convex : { false, true })
    {
        const dynamic_array<uint8_t> bytes = Cook(*Cube(), convex);
        ASSERT_FALSE(bytes.empty());
        size_t made = 0;
        // A damaged copy may still give a mesh; that is no failure, but the mesh has to be
        // released. The test asks only that fewer than 300 copies do so and that none crashes the
        // reader.
        testsupport::ForEachDamagedCopy(bytes, "VR_COOKED_MESH_FUZZ_RUNS", 300, convex ? 11u : 12u, [&](const dynamic_array<uint8_t>& damaged) {
            if (PhysicsKit::Mesh* m = physics.CreateMeshFromCookedData(convex, damaged.data(), damaged.size()))
            {
                ++made;
                physics.ReleaseTriangleMesh(m);
            }
        });
        // No bytes at all, or a count without bytes: nothing is read.
        EXPECT_EQ(physics.CreateMeshFromCookedData(convex, nullptr, bytes.size()), nullptr);
        EXPECT_EQ(physics.CreateMeshFromCookedData(convex, bytes.data(), 0), nullptr);
        EXPECT_LT(made, 300u);
    }
}
