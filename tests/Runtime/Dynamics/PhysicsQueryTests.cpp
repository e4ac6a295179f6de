// The 3D queries on Bullet through IRaycast: distances of finite and infinite
// rays, rays starting inside, trigger modes, layer masks, bodies that detect
// no collisions, the hit's game object; particle segments gathered and swept,
// and particles inside given colliders for the trigger test.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Dynamics/PhysicsQueries.h"
#include "tests/Runtime/Dynamics/PhysicsTestSupport.h"

using namespace physicstest;

namespace
{
namespace query_tests
{
// Builds small scenes of boxes in the Bullet world and asks the interface from GetRaycastInterface
// what a ray or a particle segment meets. The tests run no simulation step, so colliders, layers
// and body flags must be visible to queries as soon as they are set. Most rays come from Down at y
// = 10 onto a box whose top is at y = 0.5, which fixes the expected distance at 9.5.
class QueryTest : public PhysicsTest
{
protected:
    // SetUp reads this before a test makes its objects: true passes null to SetKit, and a world
    // made by the fake kit is cleaned up and made anew.
    bool UseBulletKit() const override { return true; }
    IRaycast& Queries() { return *GetRaycastInterface(); }
    // A unit box centred at `position`.
    BoxCollider* Box(const char* name, Vector3f position, bool trigger = false, uint32_t layer = 0)
    {
        // The layer is set before the collider is added, so the tests do not rest on a later layer
        // change reaching an existing shape.
        GameObject& go = Make(name, nullptr, position);
        go.SetLayer(layer);
        return AddBox(go, trigger);
    }
    // The direction has unit length, so a hit's distance is the start's y less the y of the
    // surface.
    static Ray3f Down(float x, float y, float z) { return Ray3f{ Vector3f(x, y, z), Vector3f(0, -1, 0) }; }
};
} // namespace query_tests
} // namespace

using namespace query_tests;

TEST_F(QueryTest, RaysHitAtTheColliderDistanceFiniteOrNot)
{
    BoxCollider* box = Box("box", Vector3f(0, 0, 0));
    // For an infinite length, start plus direction times length gives 0 * infinity = NaN on the x
    // axis, and squaring the largest float overflows; both must still give the result of the
    // 20-unit ray.
    const float lengths[] = { 20.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };
    for (float length : lengths)
    {
        RaycastHit hit{};
        ASSERT_TRUE(Queries().Raycast(Down(0.1f, 10, 0.2f), length, -1, 0, hit)) << length;
        EXPECT_NEAR(hit.distance, 9.5f, 1e-3f) << length;
        EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        EXPECT_EQ(hit.faceIndex, -1);
        EXPECT_EQ(hit.collider, box);
        EXPECT_TRUE(Queries().RaycastTest(Down(0.1f, 10, 0.2f), length, -1, 0));
    }
    RaycastHit hit{};
    // Nine units down from y = 10 end at y = 1, half a unit short of the box's top.
    EXPECT_FALSE(Queries().Raycast(Down(0, 10, 0), 9.0f, -1, 0, hit));
}

TEST_F(QueryTest, DegenerateRaysAndRaysFromInsideFindNothing)
{
    Box("box", Vector3f(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In turn: no direction, a NaN in the direction, a NaN in the origin, and a start at the box's
    // centre. The box is there so that an empty result means a refusal and not an empty world.
    const Ray3f rays[] = { { Vector3f(0, 10, 0), Vector3f(0, 0, 0) }, { Vector3f(0, 10, 0), Vector3f(nan, -1, 0) },
        { Vector3f(nan, 10, 0), Vector3f(0, -1, 0) }, { Vector3f(0, 0, 0), Vector3f(0, -1, 0) } };
    for (const Ray3f& ray : rays)
    {
        RaycastHit hit{};
        EXPECT_FALSE(Queries().Raycast(ray, 100, -1, 0, hit));
        dynamic_array<RaycastHit> all(kMemTempAlloc);
        Queries().RaycastAll(ray, 100, -1, 0, all);
        EXPECT_TRUE(all.empty());
    }
    RaycastHit hit{};
    // The ray itself is good and would hit at 9.5; the NaN length alone must make it fail.
    EXPECT_FALSE(Queries().Raycast(Down(0, 10, 0), std::numeric_limits<float>::quiet_NaN(), -1, 0, hit));
}

TEST_F(QueryTest, TriggerModesAndLayerMasks)
{
    // The trigger lies above the solid box, with tops at y = 5.5 and 0.5, so the nearest hit tells
    // whether triggers were seen.
    Box("trigger", Vector3f(0, 5, 0), true, 3);
    Box("solid", Vector3f(0, 0, 0), false, 4);
    struct Case
    {
        bool settingHitsTriggers;
        // 0 follows the manager's setting, 1 passes through triggers and 2 hits them whatever the
        // setting says.
        int32_t mode;
        int32_t mask;
        const char* first; // nearest hit's game object, or null
    };
    const Case cases[] = {
        { true, 0, -1, "trigger" },
        { false, 0, -1, "solid" },
        { true, 1, -1, "solid" },
        { false, 2, -1, "trigger" },
        { true, 2, ~(1 << 3), "solid" },
        { true, 2, 1 << 3, "trigger" },
        { true, 1, ~(1 << 4), nullptr },
        // Only bit (layer & 31) counts.
        { true, 1, 1 << 4, "solid" },
    };
    for (const Case& c : cases)
    {
        manager->m_QueriesHitTriggers = c.settingHitsTriggers;
        RaycastHit hit{};
        const bool found = Queries().Raycast(Down(0, 10, 0), 100, c.mask, c.mode, hit);
        ASSERT_EQ(found, c.first != nullptr) << c.mode << " " << c.mask;
        if (found)
        {
            EXPECT_STREQ(Queries().GetHitGameObject(hit)->GetName(), c.first) << c.mode << " " << c.mask;
        }
        dynamic_array<RaycastHit> all(kMemTempAlloc);
        Queries().RaycastAll(Down(0, 10, 0), 100, c.mask, c.mode, all);
        // Two hits come only when triggers count and the mask takes both layers; a mask for layer
        // 3 alone finds the trigger but gives one. The null test comes first because a std::string
        // must not be built from null.
        EXPECT_EQ(all.size(), size_t(c.first == nullptr ? 0 : std::string(c.first) == "trigger" && c.mask == -1 ? 2 : 1)) << c.mode;
    }
}

TEST_F(QueryTest, BodiesDetectingNoCollisionsAreInvisible)
{
    GameObject& go = Make("body", nullptr, Vector3f(0, 0, 0));
    Rigidbody* body = AddBody(go);
    body->SetIsKinematic(true);
    AddBox(go);
    RaycastHit hit{};
    // This hit proves the body can be found, so the misses below are due to the detection flag
    // alone.
    ASSERT_TRUE(Queries().Raycast(Down(0, 10, 0), 100, -1, 0, hit));
    EXPECT_EQ(Queries().GetHitGameObject(hit), &go);
    body->SetDetectCollisions(false);
    EXPECT_FALSE(Queries().Raycast(Down(0, 10, 0), 100, -1, 0, hit));
    EXPECT_FALSE(Queries().RaycastTest(Down(0, 10, 0), 100, -1, 0));
}

TEST_F(QueryTest, HitGameObjectIsTheBodysThenTheCollidersThenNone)
{
    GameObject& parent = Make("parent");
    Rigidbody* body = AddBody(parent);
    body->SetIsKinematic(true);
    GameObject& child = Make("child", &parent.GetTransform());
    BoxCollider* box = AddBox(child);
    // No query is run: the record is zeroed and given a collider by hand, which is all that
    // finding the game object needs here.
    RaycastHit hit{};
    hit.collider = box;
    EXPECT_EQ(Queries().GetHitGameObject(hit), &parent);
    BoxCollider* alone = Box("alone", Vector3f(5, 0, 0));
    hit.collider = alone;
    EXPECT_EQ(Queries().GetHitGameObject(hit), &alone->GetGameObject());
    hit.collider = nullptr;
    EXPECT_EQ(Queries().GetHitGameObject(hit), nullptr);
}

TEST_F(QueryTest, ParticleSegmentsHitTheNearestColliderOnce)
{
    // Tops lie at y = 0.5 and -2.5, and the segments run from y = 2 to -5 through both boxes, so a
    // second hit per particle would show up in the count.
    BoxCollider* near = Box("near", Vector3f(0, 0, 0));
    Box("far", Vector3f(0, -3, 0));
    ParticleRayBatch batch{};
    for (int lane = 0; lane < 4; ++lane)
    {
        batch.index[lane] = uint32_t(lane);
        // The lanes stand at x = -0.3, -0.1, 0.1 and 0.3, all above the box, which reaches from
        // -0.5 to 0.5.
        batch.startX[lane] = batch.endX[lane] = float(lane) * 0.2f - 0.3f;
        batch.startY[lane] = 2;
        batch.endY[lane] = -5;
        batch.radius[lane] = 0.1f;
    }
    // Lane 3 lies past the count and is empty; a lane missing everything adds nothing.
    batch.startX[2] = batch.endX[2] = 10;
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    // One batch with a count of 3 leaves lanes 0 and 1 to hit.
    Queries().CollideParticles(&batch, 1, 3, hits, 0xFFFFFFFF, false, 16, 0, false);
    ASSERT_EQ(hits.size(), 2u);
    for (const CollisionHit& h : hits)
    {
        EXPECT_LT(h.particleIndex, 2u);
        // The point lies on the box's surface, not at y = 0.6, where the centre of a particle of
        // radius 0.1 is when it touches.
        EXPECT_NEAR(h.intersection.y, 0.5f, 2e-3f);
        EXPECT_NEAR(h.normal.y, 1.0f, 1e-3f);
        EXPECT_EQ(h.colliderInstanceID, near->GetInstanceID());
        // The box has no rigid body, so the collider's own id stands in the body's place.
        EXPECT_EQ(h.bodyInstanceID, near->GetInstanceID());
        EXPECT_EQ(h.origin.y, 2.0f);
        // The direction is the whole segment, not a unit vector: -5 - 2 = -7.
        EXPECT_EQ(h.direction.y, -7.0f);
    }
    // No shapes allowed, or a mask without the layer: nothing.
    hits.clear();
    Queries().CollideParticles(&batch, 1, 3, hits, 0xFFFFFFFF, false, 0, 0, false);
    // 0xFFFFFFFE lacks bit 0, the layer Box gives when none is named.
    Queries().CollideParticles(&batch, 1, 3, hits, 0xFFFFFFFE, false, 16, 0, false);
    EXPECT_TRUE(hits.empty());
}

TEST_F(QueryTest, ParticlesInsideGivenCollidersAreHitsForTheTriggerTest)
{
    BoxCollider* zone = Box("zone", Vector3f(0, 0, 0), true);
    Box("elsewhere", Vector3f(5, 0, 0));
    ParticleRayBatch batch{};
    // Lane 0 rests in the zone, lane 1 in the box that is not given, and lane 2 at x = 3 in
    // neither.
    const float x[4] = { 0.1f, 5.0f, 3.0f, 0.1f };
    for (int lane = 0; lane < 4; ++lane)
    {
        batch.index[lane] = uint32_t(lane);
        batch.startX[lane] = batch.endX[lane] = x[lane];
        batch.radius[lane] = 0.05f;
    }
    // Lane 3 moves from outside into the zone; the others stand still.
    batch.startY[3] = 3;
    Collider* colliders[] = { zone };
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    Queries().CollideParticlesWithColliders(&batch, 1, 4, colliders, 1, hits);
    std::vector<uint32_t> inside;
    for (const CollisionHit& h : hits)
    {
        inside.push_back(h.particleIndex);
        EXPECT_EQ(h.colliderInstanceID, zone->GetInstanceID());
    }
    // Sorted because the order of the hits is not part of what is checked.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<uint32_t>{ 0, 3 })) << "a particle resting inside counts; one in a collider not given does not";
}
