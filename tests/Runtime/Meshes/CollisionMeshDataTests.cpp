// A mesh's physics meshes over a physics module that records what it is
// asked: which kinds the usage flags make and in what order, what cooked
// data already supplied, the dirty mark, and one release per physics mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/support/PhysicsDouble.h"

namespace
{
// Handles are tokens: 1 for the first physics mesh made, 2 for the next.
class RecordingPhysics : public testsupport::PhysicsDouble
{
public:
    uint8_t* CookMesh(Mesh&, const MeshCookingOptions& options, size_t& byteCount) override
    {
        calls.push_back(options.convex ? "cook convex" : "cook triangle");
        if ((options.convex && failConvex) || (!options.convex && failTriangle))
        {
            byteCount = 0;
            return nullptr; // the module logs its own error
        }
        byteCount = 1;
        return new uint8_t[1]{0};
    }
    PhysicsKit::Mesh* CreateMeshFromCookedData(bool, const void*, size_t) override
    {
        return reinterpret_cast<PhysicsKit::Mesh*>(++made);
    }
    void FreeCookedData(uint8_t* bytes) override { delete[] bytes; }
    void ReleaseTriangleMesh(void* mesh) override { calls.push_back("release triangle " + std::to_string(reinterpret_cast<uintptr_t>(mesh))); }
    void ReleaseConvexMesh(void* mesh) override { calls.push_back("release convex " + std::to_string(reinterpret_cast<uintptr_t>(mesh))); }

    std::vector<std::string> calls;
    uintptr_t made = 0;
    bool failConvex = false, failTriangle = false;
};

class CollisionMeshDataTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartMeshTests(); }
    void SetUp() override
    {
        SetPhysicsInterface(&physics);
        mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        Object::DestroySingle(mesh);
        SetPhysicsInterface(nullptr);
    }
    RecordingPhysics physics;
    Mesh* mesh = nullptr;
};

TEST_F(CollisionMeshDataTest, UsageFlagsAskForTheTriangleMeshFirstThenTheConvexOne)
{
    const struct
    {
        uint32_t flags;
        std::vector<std::string> calls;
    } cases[] = {
        {6, {"cook triangle", "cook convex", "release triangle 1", "release convex 2"}},
        {4, {"cook triangle", "release triangle 1"}},
        {2, {"cook convex", "release convex 1"}},
        {1, {}},
        {0, {}},
        {~6u, {}},
    };
    for (const auto& c : cases)
    {
        physics.calls.clear();
        physics.made = 0;
        mesh->SetMeshUsageFlags(c.flags);
        {
            CollisionMeshData data;
            data.CreateRequestedMeshes(*mesh);
            data.CreateRequestedMeshes(*mesh); // made ones are not cooked again
            data.Cleanup();
        } // the destructor finds nothing left to release
        EXPECT_EQ(physics.calls, c.calls) << c.flags;
    }
}

TEST_F(CollisionMeshDataTest, CookedDataAndFailedCookingLeaveTheRest)
{
    mesh->SetMeshUsageFlags(6);
    {
        CollisionMeshData data;
        data.convexMesh = reinterpret_cast<void*>(uintptr_t(9)); // as the read of cooked data leaves it
        data.CreateRequestedMeshes(*mesh);
        EXPECT_EQ(physics.calls, (std::vector<std::string>{"cook triangle"}));
    } // released by the destructor, once each
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"cook triangle", "release triangle 1", "release convex 9"}));

    physics.calls.clear();
    physics.failTriangle = true;
    CollisionMeshData data;
    data.CreateRequestedMeshes(*mesh);
    EXPECT_EQ(data.triangleMesh, nullptr);
    data.Cleanup();
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"cook triangle", "cook convex", "release convex 2"}));
}

TEST_F(CollisionMeshDataTest, DirtyOnlyOnceAPhysicsMeshExistsAndItStaysSo)
{
    CollisionMeshData data;
    data.MarkDirty();
    EXPECT_EQ(data.dirty, 0);
    mesh->SetMeshUsageFlags(2);
    data.CreateRequestedMeshes(*mesh);
    EXPECT_EQ(data.dirty, 0); // making them marks nothing
    void* convex = data.convexMesh;
    data.MarkDirty();
    EXPECT_EQ(data.dirty, 1);
    EXPECT_EQ(data.convexMesh, convex); // not rebuilt
    data.Cleanup();
    EXPECT_EQ(data.dirty, 1);
}

TEST_F(CollisionMeshDataTest, AMeshMarksItsRecordWhenItsVerticesChange)
{
    std::vector<Vector3f> p = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(p.data(), 3);
    EXPECT_EQ(mesh->GetCollisionMeshData().dirty, 0);
    mesh->SetMeshUsageFlags(2);
    mesh->AwakeOnLoadingThread();
    ASSERT_NE(mesh->GetCollisionMeshData().convexMesh, nullptr);
    p[0] = Vector3f(0, 0, 1);
    mesh->SetVertices(p.data(), 3);
    EXPECT_EQ(mesh->GetCollisionMeshData().dirty, 1);
}
} // namespace
