// The module interface: absent physics skipped by its callers, collider shape
// descriptions, the box check's trigger rule, colliders of a hierarchy, body
// states; and the controller callbacks (hit recorder, controller filter).
#include <cmath>

#include "Runtime/Dynamics/ControllerCallbacks.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

using namespace physicstest;

// Nothing refers to this array, so the attribute keeps the compiler from dropping it. Naming
// gMeshClass brings in the Mesh class, which the first test creates by type.
[[gnu::used]] static ModuleClassRegistrar* const kModuleTestRegistrars[] = { &gMeshClass };

namespace
{
namespace module_tests
{
// Runs on the Bullet kit, as these tests need real shapes and overlap queries.
class ModuleTest : public PhysicsTest
{
protected:
    bool UseBulletKit() const override { return true; }
    // Dereferences the interface unchecked, so it can't be used while a test has set the interface
    // to null.
    IPhysics& Physics() { return *GetPhysicsInterface(); }
};

// Rotates v by computing q * v * conjugate(q). The conjugate equals the inverse only for a
// quaternion of length 1, so q must be normalized. A quarter turn about Y takes (1, 0, 0) to (0,
// 0, -1).
Vector3f Turn(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0) * Quaternionf(-q.x, -q.y, -q.z, q.w);
    return Vector3f(r.x, r.y, r.z);
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace module_tests
} // namespace

using namespace module_tests;

TEST_F(ModuleTest, WithoutPhysicsMeshesMakeNoCollisionMeshes)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> p;
    // The three low bits of i choose x, y and z, so corner 5 is (1, 0, 1). The indices cover just
    // the faces at z = 0 and z = 1, but the eight points still span a volume for the convex mesh.
    for (int i = 0; i < 8; ++i)
        p.push_back(Vector3f(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f));
    const uint32_t t[] = { 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7 };
    mesh->SetVertices(p.data(), 8);
    mesh->SetIndices(t, 12, 0, kPrimitiveTriangles, 0);
    IPhysics* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    // The interface is global. It is saved above and has to be put back before the fixture or
    // another test needs it.
    SetPhysicsInterface(nullptr);
    // The request is made while physics is absent and stays with the mesh, so the second
    // CreateRequestedMeshes can still fulfil it.
    mesh->SetMeshUsageFlags(6);
    CollisionMeshData data;
    data.CreateRequestedMeshes(*mesh);
    EXPECT_EQ(data.triangleMesh, nullptr);
    EXPECT_EQ(data.convexMesh, nullptr);
    SetPhysicsInterface(physics);
    data.CreateRequestedMeshes(*mesh);
    EXPECT_NE(data.triangleMesh, nullptr);
    EXPECT_NE(data.convexMesh, nullptr);
    data.Cleanup();
    Object::DestroySingle(mesh);
}

TEST_F(ModuleTest, ShapeDescriptionsFollowTheLossyScale)
{
    GameObject& go = Make("ball", nullptr, Vector3f(1, 2, 3));
    // A sphere can't be stretched, so the largest absolute scale counts: 3 out of (1, 3, -2). With
    // a radius of 0.5 that gives a diameter of 3 on each axis.
    go.GetTransform().SetLocalScale(Vector3f(1, 3, -2));
    SphereCollider* sphere = AddComponent<SphereCollider>(go);
    ColliderShapeDescription d;
    ASSERT_TRUE(Physics().GetColliderShape(sphere, d));
    EXPECT_EQ(d.shapeType, ColliderShapeDescription::kSphere);
    ExpectNear(d.size, Vector3f(3, 3, 3));
    ExpectNear(d.center, Vector3f(1, 2, 3));
    EXPECT_EQ(d.collider, sphere);
    EXPECT_EQ(d.mesh, nullptr);

    GameObject& crate = Make("crate");
    crate.GetTransform().SetLocalScale(Vector3f(2, -1, 0));
    ASSERT_TRUE(Physics().GetColliderShape(AddBox(crate), d));
    EXPECT_EQ(d.shapeType, ColliderShapeDescription::kBox);
    // Negative scale loses its sign, and a zero extent comes back as twice the float epsilon
    // instead of 0. The tolerance is tightened to 1e-9 because the default of 1e-4 would let a
    // plain 0 pass.
    ExpectNear(d.size, Vector3f(2, 1, 2 * 1.1920929e-7f), 1e-9f);

    EXPECT_FALSE(Physics().GetColliderShape(nullptr, d));
}

TEST_F(ModuleTest, CapsulesAlongXOrZAreTurnedFromY)
{
    GameObject& go = Make("pill");
    const Quaternionf quarterTurnAboutY(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    go.GetTransform().SetRotation(quarterTurnAboutY);
    go.GetTransform().SetLocalScale(Vector3f(2, 1, 1));
    CapsuleCollider* capsule = AddComponent<CapsuleCollider>(go);
    struct Case
    {
        int32_t direction;
        Vector3f localAxis;
        Vector3f size; // radius 0.5, height 2, scale (2, 1, 1)
    };
    // The scale along the capsule's axis stretches the height, and the larger of the other two
    // widens the radius. Along X that is height 2 * 2 = 4 and diameter 1 * 1 = 1. Along Y or Z the
    // height stays 2 while the X scale doubles the diameter to 2. The size is given in the
    // description's own frame, with the height in y.
    const Case cases[] = {
        { 0, Vector3f(1, 0, 0), Vector3f(1, 4, 1) },
        { 1, Vector3f(0, 1, 0), Vector3f(2, 2, 2) },
        { 2, Vector3f(0, 0, 1), Vector3f(2, 2, 2) },
    };
    for (const Case& c : cases)
    {
        // The same collider is changed in place, so each description has to follow the current
        // direction.
        capsule->SetDirection(c.direction);
        ColliderShapeDescription d;
        ASSERT_TRUE(Physics().GetColliderShape(capsule, d));
        EXPECT_EQ(d.shapeType, ColliderShapeDescription::kCapsule);
        // The description's Y axis is the capsule's axis in the world.
        ExpectNear(Turn(d.rotation, Vector3f(0, 1, 0)), Turn(quarterTurnAboutY, c.localAxis));
        ExpectNear(d.size, c.size);
    }
}

TEST_F(ModuleTest, CheckBoxFollowsTheTriggerRuleAndMask)
{
    GameObject& zone = Make("zone", nullptr, Vector3f(0, 0, 0));
    zone.SetLayer(5);
    AddBox(zone, true);
    struct Case
    {
        bool setting;
        int32_t mode;
        int32_t mask;
        bool found;
    };
    // Mode 0 follows the manager's setting, 1 leaves triggers out even with the setting on, and 2
    // finds them even with it off. The last case would find the zone but for the mask, which lacks
    // its layer 5.
    const Case cases[] = { { true, 0, -1, true }, { false, 0, -1, false }, { true, 1, -1, false }, { false, 2, -1, true },
        { true, 2, ~(1 << 5), false } };
    for (const Case& c : cases)
    {
        manager->m_QueriesHitTriggers = c.setting;
        // The zone reaches to x = 0.5 and the query, with 0.2 as half extents, covers 0.4 to 0.8,
        // so they overlap by 0.1.
        EXPECT_EQ(Physics().CheckBox(Vector3f(0.6f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), Quaternionf(0, 0, 0, 1), c.mask, c.mode), c.found)
            << c.setting << " " << c.mode;
    }
    // Nothing there.
    EXPECT_FALSE(Physics().CheckBox(Vector3f(3, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), Quaternionf(0, 0, 0, 1), -1, 2));
}

TEST_F(ModuleTest, CollidersInChildrenLeaveDisabledOnesOutUnlessAsked)
{
    GameObject& root = Make("root");
    BoxCollider* a = AddBox(root);
    GameObject& child = Make("child", &root.GetTransform());
    BoxCollider* b = AddBox(child);
    SphereCollider* c = AddComponent<SphereCollider>(child);
    b->SetEnabled(false);
    dynamic_array<Collider*> out(kMemTempAlloc);
    Physics().GetCollidersInChildren(root, false, true, out);
    EXPECT_EQ(out.size(), 3u);
    // The array still holds three entries from the call before. Getting two means the call
    // replaces the contents instead of appending.
    Physics().GetCollidersInChildren(root, false, false, out);
    ASSERT_EQ(out.size(), 2u);
    // The order of the result is not fixed, so both are accepted.
    EXPECT_TRUE((out[0] == a && out[1] == c) || (out[0] == c && out[1] == a));
}

TEST_F(ModuleTest, BodyStateRoundTrips)
{
    GameObject& go = Make("body");
    Rigidbody* body = AddBody(go);
    RigidbodyState state;
    state.position = Vector3f(1, 2, 3);
    state.rotation = Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    state.velocity = Vector3f(4, 0, 0);
    state.angularVelocity = Vector3f(0, 1, 0);
    Physics().SetRigidbodyState(*body, state);
    RigidbodyState back;
    Physics().GetRigidbodyState(*body, back);
    ExpectNear(back.position, state.position);
    ExpectNear(back.velocity, state.velocity);
    ExpectNear(back.angularVelocity, state.angularVelocity);
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 instead of the components.
    EXPECT_NEAR(std::fabs(Dot(back.rotation, state.rotation)), 1.0f, 1e-5f);
    ExpectNear(Physics().GetRigidbodyVelocity(*body), state.velocity);
    EXPECT_FALSE(Physics().IsRigidbodyKinematic(*body));
    body->SetIsKinematic(true);
    EXPECT_TRUE(Physics().IsRigidbodyKinematic(*body));
}

TEST_F(ModuleTest, ControllerHitsAreRecordedOnlyForReceivers)
{
    GameObject& mover = Make("mover");
    CapsuleCollider* controller = AddComponent<CapsuleCollider>(mover);
    BoxCollider* wall = AddBox(Make("wall", nullptr, Vector3f(3, 0, 0)));
    ControllerHitReport& report = GetControllerHitReport();
    report.Clear();
    // These coordinates are exact in binary, so they survive the conversion to float and can be
    // compared with EXPECT_EQ.
    const ControllerContact contact{ controller, wall, { 2.5, 0.25, 0.125 }, Vector3f(-1, 0, 0), Vector3f(1, 0, 0), 0.5f };
    report.OnShapeHit(contact);
    // The mover has no component that receives controller hits yet, so nothing is recorded.
    EXPECT_TRUE(report.GetHits().empty());
    AddProbe(mover);
    report.OnShapeHit(contact);
    report.OnControllerHit(contact);
    report.OnObstacleHit(contact);
    // Three callbacks leave two records, as not every kind of hit is kept.
    ASSERT_EQ(report.GetHits().size(), 2u);
    const ControllerHitRecord& hit = report.GetHits()[0];
    EXPECT_EQ(hit.collider, wall);
    EXPECT_EQ(hit.point, Vector3f(2.5f, 0.25f, 0.125f));
    EXPECT_EQ(hit.normal, Vector3f(-1, 0, 0));
    EXPECT_EQ(hit.direction, Vector3f(1, 0, 0));
    EXPECT_EQ(hit.length, 0.5f);
    // The recorder is shared and its records hold collider pointers, so it is emptied before the
    // scene goes away.
    report.Clear();
}

TEST_F(ModuleTest, ControllersMeetByTheLayerMatrixAndIgnoreLists)
{
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    // Layers are set before the colliders are added, so the shape filters read below already carry
    // 8 and 9.
    a.SetLayer(8);
    b.SetLayer(9);
    CapsuleCollider* ca = AddComponent<CapsuleCollider>(a);
    CapsuleCollider* cb = AddComponent<CapsuleCollider>(b);
    const ControllerInfo ia{ ca, PhysicsKit::GetKit().GetShapeFilter(ca->GetShape()) };
    const ControllerInfo ib{ cb, PhysicsKit::GetKit().GetShapeFilter(cb->GetShape()) };
    EXPECT_TRUE(ControllerFilter(ia, ib));
    // Only the first controller's word is changed; bit 8 of word 9 stays set. The same
    // ControllerInfo values give another answer now, so the matrix is looked up at each call.
    manager->m_LayerCollisionMatrix[8] &= ~(1u << 9);
    EXPECT_FALSE(ControllerFilter(ia, ib));
    // Restored, so that the next refusal can only come from the ignore list.
    manager->m_LayerCollisionMatrix[8] |= 1u << 9;
    ca->GetIgnoreList().push_back(cb->GetIdentity());
    EXPECT_FALSE(ControllerFilter(ia, ib));
    ca->GetIgnoreList().clear();
    EXPECT_TRUE(ControllerFilter(ia, ib));
}
