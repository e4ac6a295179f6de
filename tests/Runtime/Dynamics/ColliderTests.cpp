// The sphere, capsule and mesh colliders on Bullet: a capsule rolling down a
// slope, mesh colliders (triangles and convex) stopping a falling sphere, with
// the collision records their messages carry; a layer change reaching a
// shape's filter at once; colliders' materials combining on contact; a
// capsule resized in place; their stored forms read back and damaged.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Math/VectorTransfer.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"
#include "tests/support/DamagedBytes.h"

using namespace physicstest;

// Nothing reads this array. Naming gMeshClass ties the mesh class's registration into the test
// program, and the attribute keeps the unused static from being dropped. MakeAsset<Mesh>() depends
// on the class being registered.
[[gnu::used]] static ModuleClassRegistrar* const kColliderTestRegistrars[] = { &gMeshClass };

namespace
{
namespace collider_tests
{
class ColliderTest : public PhysicsTest
{
protected:
    bool UseBulletKit() const override { return true; }
    void TearDown() override
    {
        // The base teardown comes first, while the meshes and materials still exist, so whatever
        // it takes down can still refer to them. The assets are destroyed after that.
        PhysicsTest::TearDown();
        for (Object* o : assets)
            Object::DestroySingle(o);
        assets.clear();
    }
    // Creates an object that belongs to the fixture: it is entered in `assets` and destroyed in
    // TearDown, so a test must not destroy it itself. The cast holds because the object is
    // produced from T's own type record.
    template<class T>
    T* MakeAsset()
    {
        T* asset = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        assets.push_back(asset);
        return asset;
    }
    // A mesh of the given corners and triangles.
    Mesh* MakeMesh(const std::vector<Vector3f>& corners, const std::vector<uint32_t>& triangles)
    {
        Mesh* mesh = MakeAsset<Mesh>();
        mesh->SetVertices(corners.data(), uint32_t(corners.size()));
        // The indices are read in threes as triangles, and each number is a position in `corners`,
        // so it must be below the number of corners.
        mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, 0);
        return mesh;
    }
    // A unit cube around the origin.
    Mesh* MakeCube()
    {
        std::vector<Vector3f> corners;
        // The three low bits of i choose the sides of x, y and z. Corner 5 is binary 101, which
        // gives (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        // Two triangles for each face. For a triangle a, b, c the product (b - a) x (c - a) points
        // out of the cube, and a changed index should keep that: the enclosed volume takes its
        // sign from the winding. Corners 0, 2, 1 give (0, 0, -1) on the z = -0.5 face.
        return MakeMesh(corners, { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 });
    }
    SphereCollider* AddSphere(GameObject& go, float radius = 0.5f)
    {
        SphereCollider* sphere = AddComponent<SphereCollider>(go);
        sphere->SetRadius(radius);
        return sphere;
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate();
    }
    static float Height(GameObject& go) { return go.GetTransform().GetPosition().y; }
    // The first collision record that reached `receiver`'s game object, as
    // that side sees it: the other collider and the normal towards `receiver`.
    static const Collision* FirstRecordFor(Collider& receiver)
    {
        // When a record is flipped, the receiver's side is collider1, otherwise collider0. The
        // pointer returned leads into the probe's own list, so it must not be used after that list
        // is cleared.
        for (const Collision& c : PhysicsProbe::Collisions())
            if ((c.flipped ? c.collider1 : c.collider0) == &receiver)
                return &c;
        return nullptr;
    }

    // Objects owned by the fixture, apart from the game objects that the tests make through
    // Make().
    std::vector<Object*> assets;
};

// The collision messages' bits (numbered when the object model starts).
uint32_t CollisionBits()
{
    // Asks for entering and leaving alone, so the log can be counted by touches and not by steps
    // spent in contact.
    return PhysicsProbe::Bit(kOnCollisionEnter) | PhysicsProbe::Bit(kOnCollisionExit);
}

// Turns v by q as q * v * conjugate(q). The conjugate is the inverse only for a quaternion of
// length one, so q must be normalized. With the slope's turn of 20 degrees, (0, 1, 0) becomes
// about (0.342, 0.940, 0).
Vector3f Rotated(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0) * Quaternionf(-q.x, -q.y, -q.z, q.w);
    return Vector3f(r.x, r.y, r.z);
}

// The colliders as they are stored, their numbers free to be anything.
struct StoredBase
{
    bool enabled = true;
    bool trigger = false;
    // The derived structs call this before transferring their own fields, because the shared ones
    // come first in the stored order. Align then moves past the two bools to where the numbers
    // begin.
    template<class TransferFunction>
    void TransferBase(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Align();
    }
};
struct StoredSphere : StoredBase
{
    static const char* GetTypeString() { return "SphereCollider"; }
    float radius = 0.5f;
    Vector3f center{ 0, 0, 0 };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(center, "m_Center");
    }
};
struct StoredCapsule : StoredBase
{
    static const char* GetTypeString() { return "CapsuleCollider"; }
    float radius = 0.5f;
    float height = 2;
    // The axis as a number: 0 is x, 1 is y and 2 is z.
    int32_t direction = 1;
    Vector3f center{ 0, 0, 0 };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(direction, "m_Direction");
        transfer.Transfer(center, "m_Center");
    }
};

// A material that bounces fully, by the maximum of the two.
struct StoredBouncy
{
    // Just the two fields that matter for the bounce are given. Their stored names have no "m_" in
    // front, unlike those of the colliders.
    static const char* GetTypeString() { return "PhysicMaterial"; }
    float bounciness = 1;
    int32_t bounceCombine = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

void ExpectClose(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace collider_tests
} // namespace

using namespace collider_tests;

TEST_F(ColliderTest, ALayerChangeReachesTheShapesFilterAtOnce)
{
    // Layers 0 and 9 never meet.
    manager->m_LayerCollisionMatrix[0] &= ~(1u << 9);
    // The matrix has a row for each layer, and the pair is cleared in both: bit 9 in row 0 and bit
    // 0 in row 9. With one of them left set, the two rows would disagree about the pair.
    manager->m_LayerCollisionMatrix[9] &= ~1u;
    struct Case
    {
        const char* name;
        // The height of the ball's centre. With a radius of 0.5 and the ground's top at y 0, a
        // start of 0.5 already touches and 2.0 is in the air.
        float start;
        uint32_t from, to;
        bool rests;
    };
    const Case cases[] = {
        { "resting, then ignored", 0.5f, 0, 9, false },
        { "falling, then met", 2.0f, 9, 0, true },
    };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        x += 50;
        GameObject& ground = Make("ground", nullptr, Vector3f(x, -0.5f, 0));
        AddBox(ground)->SetSize(Vector3f(4, 1, 4));
        GameObject& ball = Make("ball", nullptr, Vector3f(x, c.start, 0));
        ball.SetLayer(c.from);
        AddBody(ball);
        SphereCollider* sphere = AddSphere(ball);
        // Steps on the old layer first, so that the change has to undo what the engine has already
        // worked out for the resting ball.
        Steps(5);
        ball.SetLayer(c.to);
        // Read straight after SetLayer with no step between, so the filter must be updated by the
        // call itself. The low byte of word0 holds the layer.
        EXPECT_EQ(PhysicsKit::GetKit().GetShapeFilter(sphere->GetShape()).word0 & 0xFF, c.to);
        // Queries see the new layer.
        RaycastHit hit{};
        // Runs along z at the height of the ball's centre, above the ground's top at y 0. That
        // matters because the masks below include layer 0 in both cases, and the ground must not
        // answer for the ball.
        const Ray3f ray{ ball.GetTransform().GetPosition() + Vector3f(0, 0, -5), Vector3f(0, 0, 1) };
        EXPECT_TRUE(GetRaycastInterface()->Raycast(ray, 10.0f, int32_t(1u << c.to), 2, hit));
        EXPECT_FALSE(GetRaycastInterface()->RaycastTest(ray, 10.0f, int32_t(1u << c.from), 2));
        // And so do the pairs, those made before the change too.
        Steps(50);
        // A ball that is stopped has its centre one radius above the ground. One that is let
        // through must have fallen below the ground box, whose underside is at y -1.
        if (c.rests)
            EXPECT_NEAR(Height(ball), 0.5f, 0.05f);
        else
            EXPECT_LT(Height(ball), -1.0f);
    }
}

TEST_F(ColliderTest, ACapsuleRollsDownASlopeAndItsRecordsShowTheSlope)
{
    // A slope falling towards +x at 20 degrees; its normal leans the same way.
    const float tilt = 20.0f * 3.14159265f / 180.0f;
    // A quaternion holds half the angle, so 20 degrees become the sine and cosine of 10. The minus
    // sign turns about -z, which lowers the +x end.
    const Quaternionf turn(0, 0, -std::sin(tilt / 2), std::cos(tilt / 2));
    const Vector3f normal = Rotated(turn, Vector3f(0, 1, 0));
    GameObject& slope = Make("slope");
    slope.GetTransform().SetRotation(turn);
    BoxCollider* ramp = AddBox(slope);
    ramp->SetSize(Vector3f(20, 1, 4));
    // A capsule lying across the slope (along z), just above its top face.
    const Vector3f onTop = Rotated(turn, Vector3f(-5, 0.5f, 0)) + normal * 0.52f;
    // The start is 5 up the slope on the top face, then 0.52 along the normal. The capsule's
    // radius is 0.5, so a gap of 0.02 remains and the first touch comes from falling.
    GameObject& pill = Make("pill", nullptr, onTop);
    Rigidbody* body = AddBody(pill);
    CapsuleCollider* capsule = AddComponent<CapsuleCollider>(pill);
    // Lays the capsule along z, across the slope, so that it can roll. Lying along x it would
    // point downhill.
    capsule->SetDirection(2);
    AddProbe(pill, CollisionBits());
    Steps(60);
    const Vector3f moved = pill.GetTransform().GetPosition() - onTop;
    // Down the slope, along it, and turning about -z as it rolls.
    EXPECT_GT(moved.x, 0.8f);
    EXPECT_LT(moved.y, -0.25f);
    // The movement has almost no part along the normal: the capsule neither sank into the slope
    // nor left it. The starting gap of 0.02 fits within the tolerance.
    EXPECT_NEAR(Dot(moved, normal), 0.0f, 0.05f);
    EXPECT_LT(body->GetAngularVelocity().z, -1.0f);
    // It has touched the slope once: the record names the slope and holds
    // points on the slope's top face, the normal towards the capsule.
    EXPECT_EQ(std::count(PhysicsProbe::Log().begin(), PhysicsProbe::Log().end(), "pill OnCollisionEnter flipped=0") +
            std::count(PhysicsProbe::Log().begin(), PhysicsProbe::Log().end(), "pill OnCollisionEnter flipped=1"),
        1);
    const Collision* record = FirstRecordFor(*capsule);
    ASSERT_NE(record, nullptr);
    // This picks the side opposite the capsule, while the next line picks the capsule's own side,
    // hence the reversed choice between 0 and 1.
    EXPECT_EQ(record->flipped ? record->collider0 : record->collider1, ramp);
    EXPECT_EQ(record->flipped ? record->body1 : record->body0, body);
    ASSERT_FALSE(record->contacts.empty());
    for (const ContactNode& n : record->contacts)
    {
        ExpectClose(record->flipped ? -n.normal : n.normal, normal, 0.05f);
        // The slope's object is at the origin and the box is 1 thick, so a point on its top face
        // has a distance of 0.5 along the normal, wherever it lies on the face.
        EXPECT_NEAR(Dot(n.point, normal), 0.5f, 0.05f) << "on the top face";
    }
}

// A body's automatic centre of mass and inertia come from its mesh
// collider's cooked solid (mass 1), convex or not, under the object's scale.
TEST_F(ColliderTest, ABodysMassComesFromItsMeshCollidersSolid)
{
    struct Case
    {
        const char* name;
        bool convex, tetrahedron;
        // For mass 1, the corner tetrahedron has its centre at a quarter of each edge and equal
        // diagonal moments of 0.075 with 0.0125 beside them. Its principal moments are therefore
        // 0.075 - 0.0125 = 0.0625 twice and 0.075 + 0.025 = 0.1. A 2 x 1 x 1 box has (1 + 1) / 12
        // about x and (4 + 1) / 12 about y and z.
        Vector3f scale, centre, moments; // moments ascending
    };
    const Case cases[] = {
        { "the corner tetrahedron, convex", true, true, Vector3f(1, 1, 1), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(0.0625f, 0.0625f, 0.1f) },
        { "the corner tetrahedron, triangles", false, true, Vector3f(1, 1, 1), Vector3f(0.25f, 0.25f, 0.25f),
            Vector3f(0.0625f, 0.0625f, 0.1f) },
        { "a unit cube stretched to 2 x 1 x 1", false, false, Vector3f(2, 1, 1), Vector3f(0, 0, 0), Vector3f(2.0f / 12, 5.0f / 12, 5.0f / 12) },
        { "the stretched cube, convex", true, false, Vector3f(2, 1, 1), Vector3f(0, 0, 0), Vector3f(2.0f / 12, 5.0f / 12, 5.0f / 12) },
    };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        x += 50;
        Mesh* mesh = c.tetrahedron
                         ? MakeMesh({ Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) }, { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 })
                         : MakeCube();
        GameObject& body = Make("body", nullptr, Vector3f(x, 10, 0));
        body.GetTransform().SetLocalScale(c.scale);
        Rigidbody* rigidbody = AddBody(body);
        MeshCollider* collider = AddComponent<MeshCollider>(body);
        collider->SetConvex(c.convex);
        collider->SetSharedMesh(mesh);
        ASSERT_NE(collider->GetShape(), nullptr);
        PhysicsKit::Kit& kit = PhysicsKit::GetKit();
        // The centre is given in the body's own space: the body stands at (x, 10, 0), yet the
        // expected values lie near zero. No step has run, so the mass must be ready as soon as the
        // mesh is set.
        const PhysicsKit::Vec3 centre = kit.GetCenterOfMass(rigidbody->GetKitBody()).position;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-4f);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-4f);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-4f);
        const PhysicsKit::Vec3 inertia = kit.GetInertia(rigidbody->GetKitBody());
        float moments[3] = { inertia.x, inertia.y, inertia.z };
        // The engine may list the principal axes in an order of its own, so the moments are sorted
        // before they are compared with the ascending table.
        std::sort(moments, moments + 3);
        EXPECT_NEAR(moments[0], c.moments.x, 1e-4f);
        EXPECT_NEAR(moments[1], c.moments.y, 1e-4f);
        EXPECT_NEAR(moments[2], c.moments.z, 1e-4f);
    }
}

// A collider riding a body takes its object's new scale: the shape is made
// again at the new size and place, and the body's mass follows, whether the
// scale came before the collider or after it, on the collider's own object or
// on the body's object above it.
TEST_F(ColliderTest, AScaleChangeRemakesAShapeOnABodyAndTheBodysMass)
{
    enum Kind
    {
        kBox,
        kSphere,
        kCapsule,
        kTriangles,
        kConvex
    };
    struct KindCase
    {
        const char* name;
        Kind kind;
        // The box, sphere and capsule are centred at 0.5 on each axis, so doubling x gives (1,
        // 0.5, 0.5). The tetrahedron's centre of mass is at 0.25 on each axis, which gives (0.5,
        // 0.25, 0.25).
        Vector3f centre; // of mass, under a scale of (2, 1, 1)
    };
    // Each spans 0..1 along x unscaled, so 0..2 when stretched.
    const KindCase kinds[] = {
        { "box", kBox, Vector3f(1, 0.5f, 0.5f) },
        { "sphere", kSphere, Vector3f(1, 0.5f, 0.5f) },
        { "capsule", kCapsule, Vector3f(1, 0.5f, 0.5f) },
        { "triangle mesh", kTriangles, Vector3f(0.5f, 0.25f, 0.25f) },
        { "convex mesh", kConvex, Vector3f(0.5f, 0.25f, 0.25f) },
    };
    const Vector3f stretch(2, 1, 1);
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    float x = 680;
    for (const KindCase& k : kinds)
    {
        PhysicsKit::Bounds reference{};
        PhysicsKit::Vec3 referenceInertia{};
        // The order of these loops matters. Their first pass, on the body's own object and scaled
        // before, fills the reference that the other three passes are compared with, so false must
        // stay first in both.
        for (bool onChild : { false, true })
            for (bool scaledAfter : { false, true })
            {
                SCOPED_TRACE(std::string(k.name) + (onChild ? " on a child" : " on the body's object") +
                             (scaledAfter ? ", scaled after" : ", scaled before"));
                // Apart, so that no two cases touch.
                x += 20;
                GameObject& top = Make("body", nullptr, Vector3f(x, 10, 0));
                // The child is made at the body's own position, so the collider occupies the same
                // place whichever object holds it, and one set of expected numbers serves both.
                GameObject& holder = onChild ? Make("part", &top.GetTransform(), Vector3f(x, 10, 0)) : top;
                if (!scaledAfter)
                    top.GetTransform().SetLocalScale(stretch);
                Rigidbody* body = AddBody(top);
                // The passes run one or two steps. Gravity would leave the bodies at different
                // heights, and the y bounds could no longer be compared.
                body->SetUseGravity(false);
                Collider* collider = nullptr;
                switch (k.kind)
                {
                    case kBox:
                    {
                        BoxCollider* box = AddBox(holder);
                        box->SetCenter(Vector3f(0.5f, 0.5f, 0.5f));
                        collider = box;
                        break;
                    }
                    case kSphere:
                    {
                        // The radius is 0.5. A sphere cannot be stretched along a single axis, so
                        // to span 0..2 in x it must grow to a radius of 1 around a centre at 1.
                        SphereCollider* sphere = AddSphere(holder);
                        sphere->SetCenter(Vector3f(0.5f, 0.5f, 0.5f));
                        collider = sphere;
                        break;
                    }
                    case kCapsule:
                    {
                        CapsuleCollider* capsule = AddComponent<CapsuleCollider>(holder);
                        capsule->SetCenter(Vector3f(0.5f, 0.5f, 0.5f));
                        collider = capsule;
                        break;
                    }
                    case kTriangles:
                    case kConvex:
                    {
                        MeshCollider* mesh = AddComponent<MeshCollider>(holder);
                        mesh->SetConvex(k.kind == kConvex);
                        mesh->SetSharedMesh(MakeMesh(
                            { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) }, { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 }));
                        collider = mesh;
                        break;
                    }
                }
                ASSERT_NE(collider->GetShape(), nullptr);
                ASSERT_EQ(collider->GetAttachedRigidbody(), body);
                if (scaledAfter)
                {
                    // A step at the old scale puts the unscaled shape and its mass to use first,
                    // so that the scale set next has something to replace.
                    Steps(1);
                    top.GetTransform().SetLocalScale(stretch);
                }
                Steps(1);
                // The shape is fetched from the collider again, because the scale change may have
                // replaced it. A pointer kept from before the step must not be used here.
                ASSERT_NE(collider->GetShape(), nullptr);
                EXPECT_EQ(collider->GetAttachedRigidbody(), body);
                const PhysicsKit::Bounds bounds = kit.GetShapeBounds(collider->GetShape());
                // The wide tolerance leaves room for a margin around the bounds. The closer check,
                // to 1e-4, is the one against the reference below.
                EXPECT_NEAR(bounds.min.x, x, 0.1f);
                EXPECT_NEAR(bounds.max.x, x + 2, 0.1f);
                const PhysicsKit::Vec3 centre = kit.GetCenterOfMass(body->GetKitBody()).position;
                EXPECT_NEAR(centre.x, k.centre.x, 1e-3f);
                EXPECT_NEAR(centre.y, k.centre.y, 1e-3f);
                EXPECT_NEAR(centre.z, k.centre.z, 1e-3f);
                const PhysicsKit::Vec3 inertia = kit.GetInertia(body->GetKitBody());
                if (!scaledAfter && !onChild)
                {
                    reference = bounds;
                    // The passes stand at different x, so the reference is kept relative to the
                    // body. y and z need no such shift, as the bodies share them.
                    reference.min.x -= x;
                    reference.max.x -= x;
                    referenceInertia = inertia;
                    continue;
                }
                // Every case ends as the first one, the scale set before anything was made.
                EXPECT_NEAR(bounds.min.x - x, reference.min.x, 1e-4f);
                EXPECT_NEAR(bounds.max.x - x, reference.max.x, 1e-4f);
                EXPECT_NEAR(bounds.min.y, reference.min.y, 1e-4f);
                EXPECT_NEAR(bounds.max.y, reference.max.y, 1e-4f);
                EXPECT_NEAR(bounds.min.z, reference.min.z, 1e-4f);
                EXPECT_NEAR(bounds.max.z, reference.max.z, 1e-4f);
                EXPECT_NEAR(inertia.x, referenceInertia.x, 1e-4f);
                EXPECT_NEAR(inertia.y, referenceInertia.y, 1e-4f);
                EXPECT_NEAR(inertia.z, referenceInertia.z, 1e-4f);
            }
    }
}

TEST_F(ColliderTest, AMeshColliderStopsAFallingSphere)
{
    // A square of 10 by 10 at y 0. The indices 0, 2, 1 and 1, 2, 3 used below wind both triangles
    // so that their normals point up, towards the falling sphere.
    const std::vector<Vector3f> plane = { Vector3f(-5, 0, -5), Vector3f(5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5) };
    struct Case
    {
        const char* name;
        bool convex;
        float top; // of the ground mesh
    };
    // The convex ground is the unit cube under a y scale of 2, so its top is at 0.5 * 2 = 1.
    const Case cases[] = { { "triangles", false, 0.0f }, { "convex", true, 1.0f } };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        x += 50;
        Mesh* mesh = c.convex ? MakeCube() : MakeMesh(plane, { 0, 2, 1, 1, 2, 3 });
        GameObject& ground = Make("ground", nullptr, Vector3f(x, 0, 0));
        if (c.convex)
            ground.GetTransform().SetLocalScale(Vector3f(4, 2, 4));
        MeshCollider* collider = AddComponent<MeshCollider>(ground);
        collider->SetConvex(c.convex);
        collider->SetSharedMesh(mesh);
        ASSERT_NE(collider->GetShape(), nullptr);
        EXPECT_EQ(GetPhysicsInterface()->GetMeshColliderMesh(*collider), mesh->GetInstanceID());
        ColliderShapeDescription d;
        ASSERT_TRUE(GetPhysicsInterface()->GetColliderShape(collider, d));
        EXPECT_EQ(d.shapeType, ColliderShapeDescription::kMesh);
        EXPECT_EQ(d.mesh, mesh);

        GameObject& ball = Make("ball", nullptr, Vector3f(x, c.top + 2, 0));
        AddBody(ball);
        SphereCollider* sphere = AddSphere(ball);
        AddProbe(ball, CollisionBits());
        Steps(100);
        // At rest the centre is one radius, 0.5, above the top: 0.5 on the triangles and 1.5 on
        // the cube.
        EXPECT_NEAR(Height(ball), c.top + 0.5f, 0.05f);
        const Collision* record = FirstRecordFor(*sphere);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flipped ? record->collider0 : record->collider1, collider);
        ASSERT_FALSE(record->contacts.empty());
        ExpectClose(record->flipped ? -record->contacts[0].normal : record->contacts[0].normal, Vector3f(0, 1, 0), 0.05f);
        // The first touch is found up to a step's fall into the ground.
        EXPECT_NEAR(record->contacts[0].point.y, c.top, 0.15f);
        // Empties the list before the next case so that its search meets its own records alone.
        // `record` points into this list and must not be used after this line.
        PhysicsProbe::Collisions().clear();
    }
    // Without a mesh there is no shape and no description.
    MeshCollider* empty = AddComponent<MeshCollider>(Make("nothing"));
    EXPECT_EQ(empty->GetShape(), nullptr);
    ColliderShapeDescription d;
    EXPECT_FALSE(GetPhysicsInterface()->GetColliderShape(empty, d));
    // 0 is the instance ID that stands for no mesh.
    EXPECT_EQ(GetPhysicsInterface()->GetMeshColliderMesh(*empty), 0);
}

TEST_F(ColliderTest, ACollidersMaterialCombinesWithWhatItTouches)
{
    PhysicMaterial* bouncy = MakeAsset<PhysicMaterial>();
    StoredBouncy stored;
    // Loads the bounce settings into the material as if they had been stored. The sphere is given
    // this material in the second case only.
    testsupport::ReadObjectThroughTypeTree(*bouncy, stored);
    struct Case
    {
        const char* name;
        bool ownMaterial;
        // The bounds are for the ball's centre, which is at 0.5 when it rests. "default" must
        // therefore stay within 0.1 of the ground, while "bouncy" must return to at least 2 of the
        // 3 it fell from.
        float least, most; // the highest point after the first bounce
    };
    // Dropped from 3: without a bounce it stays low; a full bounce by the
    // maximum of the two brings it back near the start.
    const Case cases[] = { { "default", false, -1.0f, 0.6f }, { "bouncy", true, 2.0f, 3.2f } };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        x += 50;
        AddBox(Make("ground", nullptr, Vector3f(x, -0.5f, 0)))->SetSize(Vector3f(4, 1, 4));
        GameObject& ball = Make("ball", nullptr, Vector3f(x, 3, 0));
        AddBody(ball);
        SphereCollider* sphere = AddSphere(ball);
        if (c.ownMaterial)
            sphere->SetMaterial(bouncy);
        EXPECT_EQ(sphere->GetMaterial(), c.ownMaterial ? bouncy : nullptr);
        // Both start outside the heights that can occur, so the first height measured replaces
        // them.
        float lowest = 10, highestAfter = -10;
        for (int i = 0; i < 100; ++i)
        {
            manager->FixedUpdate();
            const float y = Height(ball);
            lowest = std::min(lowest, y);
            // Heights count only once the ball has been below 0.6, which means it has reached the
            // ground. Without this condition the start at 3 would pass for a bounce.
            if (lowest < 0.6f)
                highestAfter = std::max(highestAfter, y);
        }
        EXPECT_LT(lowest, 0.6f);
        EXPECT_GT(highestAfter, c.least);
        EXPECT_LT(highestAfter, c.most);
    }
}

TEST_F(ColliderTest, SetCapsuleHeightResizesTheShapeInPlace)
{
    GameObject& post = Make("post", nullptr, Vector3f(0, 0, 0));
    post.GetTransform().SetLocalScale(Vector3f(1, 2, 1));
    CapsuleCollider* capsule = AddComponent<CapsuleCollider>(post);
    // Kept so that the same pointer can be expected after the resize: the height must change on
    // the existing shape and not by making a new one.
    PhysicsKit::Shape* shape = capsule->GetShape();
    // Gives the height of the capsule's top as 20 minus the distance travelled, or -1 when the ray
    // meets nothing.
    auto topFromAbove = [] {
        RaycastHit hit{};
        return GetRaycastInterface()->Raycast(Ray3f{ Vector3f(0, 20, 0), Vector3f(0, -1, 0) }, 40.0f, -1, 2, hit) ? 20 - hit.distance : -1.0f;
    };
    // The height is 2 before scaling, so half of it under a y scale of 2 puts the top at 2. With a
    // height of 3 it is 3 * 2 / 2 = 3.
    EXPECT_NEAR(topFromAbove(), 2.0f, 1e-3f);
    GetPhysicsInterface()->SetCapsuleHeight(*capsule, 3.0f);
    EXPECT_EQ(capsule->GetHeight(), 3.0f);
    EXPECT_EQ(capsule->GetShape(), shape) << "the same shape, resized";
    EXPECT_NEAR(topFromAbove(), 3.0f, 1e-3f);
    ColliderShapeDescription d;
    ASSERT_TRUE(GetPhysicsInterface()->GetColliderShape(capsule, d));
    // The description gives the full scaled size: twice the radius of 0.5 across, and 3 * 2 = 6
    // along y.
    ExpectClose(d.size, Vector3f(1, 6, 1), 1e-4f);
    // On a body the mass follows the new size.
    GameObject& rod = Make("rod", nullptr, Vector3f(10, 0, 0));
    AddBody(rod)->SetUseGravity(false);
    CapsuleCollider* onBody = AddComponent<CapsuleCollider>(rod);
    GetPhysicsInterface()->SetCapsuleHeight(*onBody, 6.0f);
    RaycastHit hit{};
    ASSERT_TRUE(GetRaycastInterface()->Raycast(Ray3f{ Vector3f(10, 20, 0), Vector3f(0, -1, 0) }, 40.0f, -1, 2, hit));
    // The rod is not scaled, so a height of 6 puts its top at 3, and the ray from 20 travels 17.
    EXPECT_NEAR(hit.distance, 17.0f, 1e-3f);
}

TEST_F(ColliderTest, StoredCollidersReadBackAndDamagedOnesStayUsable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mesh* cube = MakeCube();
    GameObject& go = Make("shapes");
    SphereCollider* sphere = AddSphere(go, 2);
    sphere->SetCenter(Vector3f(0, 1, 0));
    CapsuleCollider* capsule = AddComponent<CapsuleCollider>(go);
    capsule->SetRadius(0.25f);
    capsule->SetCapsuleHeight(3);
    capsule->SetDirection(0);
    capsule->SetIsTrigger(true);
    MeshCollider* mesh = AddComponent<MeshCollider>(go);
    mesh->SetSharedMesh(cube);
    mesh->SetConvex(true);
    mesh->SetInflateMesh(true);
    mesh->SetSkinWidth(0.05f);
    PhysicMaterial* material = MakeAsset<PhysicMaterial>();
    mesh->SetMaterial(material);
    // The list's type is written out because the three pointers have different types, from which a
    // plain braced list could not find a common one.
    for (Collider* source : std::initializer_list<Collider*>{ sphere, capsule, mesh })
    {
        SCOPED_TRACE(source->GetTypeRecord()->className);
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        testsupport::WriteObjectBytes(*source, tree, bytes, kSkipOwnerLinks);
        GameObject& other = Make("copy");
        // The component is made from the source's own type record, so the copy has the same class
        // and the bytes fit it. The cast holds because the three sources are all colliders.
        Collider* copy = static_cast<Collider*>(AddComponent(other, source->GetTypeRecord()));
        ASSERT_NE(copy, nullptr);
        for (int kind : { 0, 2 })
        {
            ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*copy, bytes, kind, tree, kSkipOwnerLinks));
            // Makes the shape again from the fields just read, before the copy's description is
            // compared with the source's.
            copy->Recreate();
            ColliderShapeDescription a, b;
            ASSERT_TRUE(GetPhysicsInterface()->GetColliderShape(source, a));
            ASSERT_TRUE(GetPhysicsInterface()->GetColliderShape(copy, b));
            EXPECT_EQ(a.shapeType, b.shapeType);
            ExpectClose(a.size, b.size, 1e-5f);
            ExpectClose(a.center, b.center, 1e-5f);
            EXPECT_EQ(copy->IsTrigger(), source->IsTrigger());
            EXPECT_EQ(copy->GetMaterial(), source->GetMaterial());
        }
        {
            // Holds back what the damaged reads log. The braces end the capture with the loop, so
            // later messages are not swallowed.
            ConsoleCapture quiet;
            testsupport::ForEachDamagedCopy(bytes, "VR_PHYSICS_FUZZ_RUNS", 100, 3066, [&](const dynamic_array<uint8_t>& damaged) {
                for (int kind : { 0, 1, 2 })
                    testsupport::ReadObjectStoredBytes(*copy, damaged, kind, tree, kSkipOwnerLinks);
            });
        }
        // Whatever was read, the collider describes and makes a finite shape.
        copy->Recreate();
        ColliderShapeDescription d;
        // A missing description is accepted here: a mesh collider without a mesh has none, and
        // damage can reach the stored mesh reference. When there is a description, its size must
        // be finite.
        if (GetPhysicsInterface()->GetColliderShape(copy, d))
        {
            EXPECT_TRUE(KitConversions::IsFinite(d.size));
        }
    }
    EXPECT_TRUE(mesh->GetConvex() && mesh->GetInflateMesh());
    EXPECT_FLOAT_EQ(mesh->GetSkinWidth(), 0.05f);

    // Numbers that are not finite keep what there was; an axis out of range is Y.
    StoredSphere oddSphere;
    // The bad radius leaves the 2 set above. For the centre only x is bad, yet the whole vector is
    // kept: y stays 1 and does not become the stored 0.
    oddSphere.radius = nan;
    oddSphere.center = Vector3f(nan, 0, 0);
    testsupport::ReadObjectThroughTypeTree(*sphere, oddSphere);
    EXPECT_EQ(sphere->GetRadius(), 2.0f);
    EXPECT_EQ(sphere->GetCenter(), Vector3f(0, 1, 0));
    StoredCapsule oddCapsule;
    oddCapsule.height = std::numeric_limits<float>::infinity();
    // An axis out of range is handled differently from a number that is not finite: the capsule
    // had direction 0, and after the read it has 1, so the old value is not kept.
    oddCapsule.direction = 7;
    testsupport::ReadObjectThroughTypeTree(*capsule, oddCapsule);
    EXPECT_EQ(capsule->GetHeight(), 3.0f);
    EXPECT_EQ(capsule->GetDirection(), 1);
}
