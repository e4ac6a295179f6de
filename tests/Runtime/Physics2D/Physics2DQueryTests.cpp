// The 2D queries: ray casts through the contact filter (capacity, infinite
// rays, rays starting inside, triggers, depth and normal angle, refused
// rays), the 3D-ray intersection ordered along z, point overlaps, and the
// world's contact filter on body types, triggers, layers and ignored pairs.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/Physics2D/Physics2DQueries.h"

using namespace physics2dtest;

namespace
{
namespace query2d_tests
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Casts along +x with no ignored collider, so expected values can be read off the x axis: a unit
// box centred on x 3 has its near face at 2.5.
size_t CastRight(const Vector2f& origin, float distance, RaycastHit2D* hits, size_t capacity, const ContactFilter2D& filter = {},
    bool startInColliders = false)
{
    return Physics2DQuery::Raycast(origin, Vector2f(1, 0), filter, nullptr, startInColliders, hits, capacity, distance);
}
} // namespace query2d_tests
} // namespace

using namespace query2d_tests;

class Physics2DQueryTest : public Physics2DTest
{
protected:
    BoxCollider2D& Box(Vector3f position, Vector2f size = Vector2f(1, 1), bool trigger = false)
    {
        BoxCollider2D& box = AddBox(position, size);
        if (trigger)
            SetTrigger(box);
        return box;
    }
    // Turns an existing collider into a trigger without going through a setter.
    static void SetTrigger(Collider2D& collider)
    {
        // Naming the member through a derived struct passes the protected access check, and the
        // member pointer then works on any Collider2D. No Access object is ever made.
        struct Access : Collider2D
        {
            static void Set(Collider2D& c) { c.*(&Access::m_IsTrigger) = true; }
        };
        Access::Set(collider);
        // The flag was written straight into the field, so the fixtures built before it must be
        // made again to carry it.
        collider.Recreate();
    }
};

TEST_F(Physics2DQueryTest, NoCapacityGivesNoHitsAndWritesNothing)
{
    Box(Vector3f(3, 0, 0));
    RaycastHit2D hit;
    // A marker value: with a capacity of 0 the pointer is valid but must not be written through,
    // so the 7 has to survive.
    hit.fraction = 7;
    EXPECT_EQ(CastRight(Vector2f(0, 0), 10, &hit, 0), 0u);
    EXPECT_EQ(hit.fraction, 7);
}

TEST_F(Physics2DQueryTest, AnInfiniteRayMeasuresItsFractionAlongTheRay)
{
    // Half the box's width is 0.5, so its near face is at 13 - 0.5 = 12.5.
    BoxCollider2D& box = Box(Vector3f(13, 0, 0));
    RaycastHit2D hit;
    ASSERT_EQ(CastRight(Vector2f(0, 0), kInf, &hit, 1), 1u);
    EXPECT_EQ(hit.collider, &box);
    // An infinite length has no fraction, so the field holds the distance itself. The finite ray
    // below gives 12.5 / 25 = 0.5 for the same face.
    EXPECT_NEAR(hit.fraction, 12.5f, 1e-3f);
    EXPECT_NEAR(hit.distance, 12.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, 12.5f, 1e-4f);
    EXPECT_EQ(hit.normal, Vector2f(-1, 0));
    ASSERT_EQ(CastRight(Vector2f(0, 0), 25, &hit, 1), 1u);
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f) << "a finite ray's fraction is of its length";
}

TEST_F(Physics2DQueryTest, HitsComeNearestFirstUpToTheCapacity)
{
    // The far box is made first, so hits returned in order of creation would fail the checks.
    BoxCollider2D& far = Box(Vector3f(8, 0, 0));
    BoxCollider2D& near = Box(Vector3f(3, 0, 0));
    RaycastHit2D hits[3];
    ASSERT_EQ(CastRight(Vector2f(0, 0), 20, hits, 3), 2u);
    EXPECT_EQ(hits[0].collider, &near);
    EXPECT_EQ(hits[1].collider, &far);
    // With room for one hit the nearest must be kept, not the first one found.
    ASSERT_EQ(CastRight(Vector2f(0, 0), 20, hits, 1), 1u);
    EXPECT_EQ(hits[0].collider, &near);
}

TEST_F(Physics2DQueryTest, ARayStartingInsideIsReportedOnlyWhenAsked)
{
    struct Case
    {
        bool flag, setting;
        // Either the call's flag or the setting is enough; the start is passed over when both are
        // off.
        size_t hits;
    } const cases[] = { { true, false, 1 }, { false, true, 1 }, { false, false, 0 } };
    // The box reaches from -1 to 1 on both axes, so the ray starts at its centre.
    BoxCollider2D& box = Box(Vector3f(0, 0, 0), Vector2f(2, 2));
    for (const Case& c : cases)
    {
        settings->m_QueriesStartInColliders = c.setting;
        RaycastHit2D hit;
        ASSERT_EQ(CastRight(Vector2f(0, 0), 5, &hit, 1, {}, c.flag), c.hits) << c.flag << c.setting;
        if (c.hits == 0)
            continue;
        EXPECT_EQ(hit.collider, &box);
        // No face is crossed on the way in, so the hit is placed at the origin of the ray with
        // nothing travelled, and the normal is the reversed direction instead of a face's.
        EXPECT_EQ(hit.fraction, 0.0f);
        EXPECT_EQ(hit.distance, 0.0f);
        EXPECT_EQ(hit.point, Vector2f(0, 0));
        EXPECT_EQ(hit.normal, Vector2f(-1, 0)) << "back along the ray";
    }
}

TEST_F(Physics2DQueryTest, TriggersNeedBothTheFilterAndTheSetting)
{
    struct Case
    {
        bool filter, setting;
        // The filter can narrow the setting but not override it: a filter that asks for triggers
        // still gets none when the setting is off.
        size_t hits;
    } const cases[] = { { true, true, 1 }, { true, false, 0 }, { false, true, 0 } };
    Box(Vector3f(3, 0, 0), Vector2f(1, 1), true);
    for (const Case& c : cases)
    {
        settings->m_QueriesHitTriggers = c.setting;
        ContactFilter2D filter;
        filter.useTriggers = c.filter;
        RaycastHit2D hit;
        EXPECT_EQ(CastRight(Vector2f(0, 0), 10, &hit, 1, filter), c.hits) << c.filter << c.setting;
        // The list is new for each case because OverlapPoint appends to what it is given.
        dynamic_array<Collider2D*> found;
        EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(3, 0), filter, nullptr, found), c.hits) << c.filter << c.setting;
    }
}

TEST_F(Physics2DQueryTest, DepthAndLayerRulesChooseColliders)
{
    struct Case
    {
        float z;
        bool outside;
        // The range is 0 to 10 and useOutsideDepth turns the choice round: z 5 is refused and z 11
        // accepted. The last row puts a box exactly on the upper bound, which counts as inside.
        bool hit;
    } const cases[] = { { 5, true, false }, { 11, true, true }, { 5, false, true }, { 11, false, false }, { 10, false, true } };
    for (const Case& c : cases)
    {
        BoxCollider2D& box = Box(Vector3f(3, 0, c.z));
        ContactFilter2D filter;
        filter.useDepth = true;
        filter.useOutsideDepth = c.outside;
        filter.minDepth = 0;
        filter.maxDepth = 10;
        RaycastHit2D hit;
        EXPECT_EQ(CastRight(Vector2f(0, 0), 10, &hit, 1, filter), c.hit ? 1u : 0u) << "z " << c.z << " outside " << c.outside;
        // The box must go before the next case, or that case could hit it instead of its own. It
        // was the last object made, so popping the last entry keeps a dead pointer out of the
        // list.
        DestroyObjectChecked(&box.GetGameObject());
        made.pop_back();
    }
    BoxCollider2D& box = Box(Vector3f(3, 0, 0));
    box.GetGameObject().SetLayer(4);
    ContactFilter2D filter;
    filter.useLayerMask = true;
    // The mask has a bit for each layer accepted. All bits but 4 refuse the box on layer 4, and
    // bit 4 alone accepts it.
    filter.layerMask = ~(1 << 4);
    RaycastHit2D hit;
    EXPECT_EQ(CastRight(Vector2f(0, 0), 10, &hit, 1, filter), 0u);
    filter.layerMask = 1 << 4;
    EXPECT_EQ(CastRight(Vector2f(0, 0), 10, &hit, 1, filter), 1u);
}

TEST_F(Physics2DQueryTest, FilterBoundsAreNormalised)
{
    struct Case
    {
        float minDepth, maxDepth, minAngle, maxAngle;
        // Reversed bounds come back in order, so 350 and 10 become 10 and 350. Infinite depths
        // become the largest finite floats. Angles are held to 0 to 359.9999, NaN opening the
        // range on its side: a NaN minimum gives 0 and a NaN maximum 359.9999.
        float wantMinDepth, wantMaxDepth, wantMinAngle, wantMaxAngle;
    } const cases[] = {
        { 0, 10, 350, 10, 0, 10, 10, 350 },
        { kInf, -kInf, -5, kInf, -3.4028235e38f, 3.4028235e38f, 0, 359.9999f },
        { 4, 2, kNaN, kNaN, 2, 4, 0, 359.9999f },
        { -kInf, kInf, 400, -1, -3.4028235e38f, 3.4028235e38f, 0, 359.9999f },
    };
    for (const Case& c : cases)
    {
        ContactFilter2D f;
        f.minDepth = c.minDepth, f.maxDepth = c.maxDepth, f.minNormalAngle = c.minAngle, f.maxNormalAngle = c.maxAngle;
        // The pair 400 and -1 needs both rules: clamped it is 359.9999 and 0, and in order it is 0
        // and 359.9999.
        f.Normalize();
        EXPECT_EQ(f.minDepth, c.wantMinDepth);
        EXPECT_EQ(f.maxDepth, c.wantMaxDepth);
        EXPECT_EQ(f.minNormalAngle, c.wantMinAngle);
        EXPECT_EQ(f.maxNormalAngle, c.wantMaxAngle);
    }
}

TEST_F(Physics2DQueryTest, NormalAnglesChooseHits)
{
    // The ray meets the box's left face: a normal of 180 degrees.
    struct Case
    {
        float lo, hi;
        // 180 lies within 170 to 190 and not within 0 to 90, and each range is tried both ways, so
        // the outside flag must reverse both answers.
        bool outside, hit;
    } const cases[] = { { 170, 190, false, true }, { 170, 190, true, false }, { 0, 90, false, false }, { 0, 90, true, true } };
    Box(Vector3f(3, 0, 0));
    for (const Case& c : cases)
    {
        ContactFilter2D filter;
        filter.useNormalAngle = true;
        filter.useOutsideNormalAngle = c.outside;
        filter.minNormalAngle = c.lo, filter.maxNormalAngle = c.hi;
        RaycastHit2D hit;
        EXPECT_EQ(CastRight(Vector2f(0, 0), 10, &hit, 1, filter), c.hit ? 1u : 0u) << c.lo << "-" << c.hi << " outside " << c.outside;
    }
}

TEST_F(Physics2DQueryTest, NonFiniteOrEmptyRaysGiveNoHits)
{
    struct Case
    {
        Vector2f origin, direction;
        // The first three rows have a bad origin or direction with a good length, the last three a
        // good ray whose length is zero, negative or not a number.
        float distance;
    } const cases[] = {
        { { kNaN, 0 }, { 1, 0 }, 10 },
        { { 0, 0 }, { kNaN, 0 }, 10 },
        { { 0, kInf }, { 1, 0 }, 10 },
        { { 0, 0 }, { 1, 0 }, 0 },
        { { 0, 0 }, { 1, 0 }, -3 },
        { { 0, 0 }, { 1, 0 }, kNaN },
    };
    Box(Vector3f(3, 0, 0));
    for (const Case& c : cases)
    {
        RaycastHit2D hit;
        // Hits at the start are asked for here, so a ray that covers no distance cannot get an
        // answer that way either.
        EXPECT_EQ(Physics2DQuery::Raycast(c.origin, c.direction, {}, nullptr, true, &hit, 1, c.distance), 0u)
            << c.origin.x << "," << c.origin.y << " dir " << c.direction.x << " distance " << c.distance;
        dynamic_array<RaycastHit2D> hits;
        // The same values go through the 3D query, started at z -5 and heading towards +z so that
        // the ray is not refused merely for lying along the plane.
        EXPECT_EQ(Physics2DQuery::GetRayIntersection(Vector3f(c.origin.x, c.origin.y, -5), Vector3f(c.direction.x, c.direction.y, 1), -1,
                      nullptr, hits, c.distance),
            0u);
    }
}

TEST_F(Physics2DQueryTest, TheIgnoredColliderIsPassedOver)
{
    BoxCollider2D& near = Box(Vector3f(3, 0, 0));
    BoxCollider2D& far = Box(Vector3f(6, 0, 0));
    RaycastHit2D hit;
    // There is room for a single hit, so the ignored box must not use it up: the answer is the box
    // behind it.
    ASSERT_EQ(Physics2DQuery::Raycast(Vector2f(0, 0), Vector2f(1, 0), {}, &near, false, &hit, 1, 10), 1u);
    EXPECT_EQ(hit.collider, &far);
}

TEST_F(Physics2DQueryTest, ARayAcrossThePlaneMeetsCollidersInZOrder)
{
    // The back box is made first, so the order of the hits has to come from z.
    BoxCollider2D& back = Box(Vector3f(0, 0, 5), Vector2f(2, 2));
    BoxCollider2D& front = Box(Vector3f(0, 0, 0), Vector2f(2, 2));
    Box(Vector3f(0, 0, 50), Vector2f(2, 2)); // beyond the ray's depth
    dynamic_array<RaycastHit2D> hits;
    // From z -10 a length of 20 reaches z 10. The planes at 0 and 5 are met after 10 and 15, the
    // first at a fraction of 10 / 20 = 0.5.
    ASSERT_EQ(Physics2DQuery::GetRayIntersection(Vector3f(0, 0, -10), Vector3f(0, 0, 1), -1, nullptr, hits, 20), 2u);
    EXPECT_EQ(hits[0].collider, &front);
    EXPECT_EQ(hits[1].collider, &back);
    EXPECT_NEAR(hits[0].distance, 10, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-5f);
    // Coming down from z 10 the planes at 5 and 0 are met after 5 and 10, and the box at z 50 lies
    // behind the start. The ray is infinite, so the fraction is the distance, 5.
    ASSERT_EQ(Physics2DQuery::GetRayIntersection(Vector3f(0, 0, 10), Vector3f(0, 0, -1), -1, nullptr, hits, kInf), 2u);
    EXPECT_EQ(hits[0].collider, &back) << "coming from +z the far side is met first";
    EXPECT_NEAR(hits[0].fraction, 5, 1e-4f);
}

TEST_F(Physics2DQueryTest, ASlantedRayCountsWhereItCrossesTheColliderPlane)
{
    // Crossing z 0 at x 5: inside a box there, outside one at the origin.
    BoxCollider2D& there = Box(Vector3f(5, 0, 0));
    dynamic_array<RaycastHit2D> hits;
    // This direction is not of unit length. From z -5 it takes 5 of these steps to reach z 0, but
    // each is sqrt(2) long, so the distance is 7.071 and the fraction of 100 is 0.0707; without
    // normalising, the distance would come out as 5.
    const Vector3f direction(1, 0, 1);
    ASSERT_EQ(Physics2DQuery::GetRayIntersection(Vector3f(0, 0, -5), direction, -1, nullptr, hits, 100), 1u);
    EXPECT_EQ(hits[0].collider, &there);
    EXPECT_NEAR(hits[0].point.x, 5, 1e-4f);
    EXPECT_NEAR(hits[0].distance, 5 * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(hits[0].fraction, 5 * std::sqrt(2.0f) / 100, 1e-5f);
    there.GetGameObject().GetTransform().SetPosition(Vector3f(0, 0, 0));
    // Rebuilds the fixture at the new place. The box now covers x from -0.5 to 0.5 and the ray
    // still crosses its plane at x 5, so it misses.
    there.Recreate();
    EXPECT_EQ(Physics2DQuery::GetRayIntersection(Vector3f(0, 0, -5), direction, -1, nullptr, hits, 100), 0u);
}

TEST_F(Physics2DQueryTest, ARayAlongThePlaneMeetsNothing)
{
    // The box lies right on the ray's path, and a 2D cast would hit it; with no movement in z the
    // ray never passes from one side of the box's plane to the other.
    Box(Vector3f(3, 0, 0));
    dynamic_array<RaycastHit2D> hits;
    // A stale entry shows that the list is emptied even when the ray itself is refused.
    hits.push_back(RaycastHit2D());
    EXPECT_EQ(Physics2DQuery::GetRayIntersection(Vector3f(0, 0, 0), Vector3f(1, 0, 0), -1, nullptr, hits, 10), 0u);
    EXPECT_TRUE(hits.empty()) << "the output is cleared first";
}

TEST_F(Physics2DQueryTest, PointOverlapsComeInDepthOrder)
{
    // The deeper box is made first, so the ascending z order cannot be the order of creation.
    BoxCollider2D& deep = Box(Vector3f(0, 0, 3));
    BoxCollider2D& shallow = Box(Vector3f(0, 0, -2));
    Box(Vector3f(5, 0, 0));
    dynamic_array<Collider2D*> found;
    ASSERT_EQ(Physics2DQuery::OverlapPoint(Vector2f(0.2f, 0.2f), {}, nullptr, found), 2u);
    EXPECT_EQ(found[0], &shallow);
    EXPECT_EQ(found[1], &deep);
    // The return value counts what this call added, not the size of the list: 1 is returned while
    // the list grows to three. GetRayIntersection differs, since it clears its list first.
    EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(0.2f, 0.2f), {}, &shallow, found), 1u) << "appended after the first two";
    EXPECT_EQ(found[2], &deep);
}

TEST_F(Physics2DQueryTest, TheWorldFilterPairsBodiesByTypeTriggerLayerAndIgnoredPair)
{
    struct Case
    {
        const char* name;
        int32_t typeA, typeB;
        bool trigger, fullKinematic;
        // A trigger or the full kinematic flag lets a kinematic body meet a static one, but two
        // statics stay apart even with a trigger. Two kinematics need the flag on just one of
        // them.
        bool collide;
    } const cases[] = {
        { "two statics", Rigidbody2DMotionState::kStatic, Rigidbody2DMotionState::kStatic, false, false, false },
        { "two statics, a trigger", Rigidbody2DMotionState::kStatic, Rigidbody2DMotionState::kStatic, true, false, false },
        { "kinematic and static", Rigidbody2DMotionState::kKinematic, Rigidbody2DMotionState::kStatic, false, false, false },
        { "kinematic and static, a trigger", Rigidbody2DMotionState::kKinematic, Rigidbody2DMotionState::kStatic, true, false, true },
        { "full kinematic and static", Rigidbody2DMotionState::kKinematic, Rigidbody2DMotionState::kStatic, false, true, true },
        { "two kinematics", Rigidbody2DMotionState::kKinematic, Rigidbody2DMotionState::kKinematic, false, false, false },
        { "full kinematic and kinematic", Rigidbody2DMotionState::kKinematic, Rigidbody2DMotionState::kKinematic, false, true, true },
        { "dynamic and static", Rigidbody2DMotionState::kDynamic, Rigidbody2DMotionState::kStatic, false, false, true },
    };
    WorldContactFilter2D filter;
    for (const Case& c : cases)
    {
        GameObject& a = Make("a");
        GameObject& b = Make("b");
        // The bodies are added before the boxes so that the boxes' fixtures are made on them; the
        // assertion below checks this, since a fixture on another body would test the wrong types.
        Rigidbody2DMotionState& bodyA = AddBody(a, c.typeA);
        // Body A alone gets the flag, so asking in both orders shows that it counts from either
        // side.
        bodyA.useFullKinematicContacts = c.fullKinematic;
        AddBody(b, c.typeB);
        BoxCollider2D* boxA = AddComponent<BoxCollider2D>(a);
        BoxCollider2D* boxB = AddComponent<BoxCollider2D>(b);
        if (c.trigger)
            SetTrigger(*boxB);
        ASSERT_EQ(boxA->GetFixture(0)->GetBody(), bodyA.body) << c.name;
        // The filter is called directly on the two fixtures and the world is not stepped, so
        // objects left over from earlier cases play no part.
        EXPECT_EQ(filter.ShouldCollide(boxA->GetFixture(0), boxB->GetFixture(0)), c.collide) << c.name;
        EXPECT_EQ(filter.ShouldCollide(boxB->GetFixture(0), boxA->GetFixture(0)), c.collide) << c.name << ", either order";
    }
}

TEST_F(Physics2DQueryTest, TheWorldFilterRefusesDisabledIgnoredAndMaskedPairs)
{
    GameObject& a = Make("a");
    AddBody(a);
    BoxCollider2D* boxA = AddComponent<BoxCollider2D>(a);
    BoxCollider2D& boxB = Box(Vector3f(0, 0, 0));
    WorldContactFilter2D filter;
    // The pair must be allowed to begin with, or the refusals that follow would prove nothing.
    ASSERT_TRUE(filter.ShouldCollide(boxA->GetFixture(0), boxB.GetFixture(0)));
    manager->IgnoreCollision(boxA, &boxB, true);
    EXPECT_FALSE(filter.ShouldCollide(boxA->GetFixture(0), boxB.GetFixture(0)));
    // Lifted again so that the next refusal can only come from the layers.
    manager->IgnoreCollision(boxA, &boxB, false);
    a.SetLayer(3);
    boxB.GetGameObject().SetLayer(5);
    settings->m_LayerCollisionMatrix.resize_initialized(32, ~0u);
    // Both words are cleared, because a lookup reads just one of them and which one depends on the
    // order of the two fixtures.
    settings->m_LayerCollisionMatrix[3] &= ~(1u << 5);
    settings->m_LayerCollisionMatrix[5] &= ~(1u << 3);
    EXPECT_FALSE(filter.ShouldCollide(boxA->GetFixture(0), boxB.GetFixture(0)));
    settings->m_LayerCollisionMatrix[3] = settings->m_LayerCollisionMatrix[5] = ~0u;
    // With the layers restored the pair is allowed again, which leaves the enabled flag as the one
    // cause of the last refusal.
    ASSERT_TRUE(filter.ShouldCollide(boxA->GetFixture(0), boxB.GetFixture(0)));
    // A disabled collider keeps no fixtures; one whose flag goes off before they go is refused too.
    boxB.Behaviour::SetEnabled(false);
    EXPECT_FALSE(filter.ShouldCollide(boxA->GetFixture(0), boxB.GetFixture(0)));
}

TEST_F(Physics2DQueryTest, TheWorldsFilterIsInstalled)
{
    // Overlapping boxes on a dynamic body and the ground make no contact once ignored.
    GameObject& a = Make("a");
    AddBody(a);
    BoxCollider2D* boxA = AddComponent<BoxCollider2D>(a);
    BoxCollider2D& boxB = Box(Vector3f(0, 0, 0));
    manager->IgnoreCollision(boxA, &boxB, true);
    // Box2D asks the filter when it pairs fixtures up, so a step is needed before the contact
    // count says anything.
    World().Step(0.02f, 8, 3);
    EXPECT_EQ(World().GetContactCount(), 0);
    manager->IgnoreCollision(boxA, &boxB, false);
    // Box2D does not ask again about a pair it has refused until its broad phase reports the pair
    // anew. Making the fixture again forces that; lifting the ignore alone need not bring a
    // contact.
    boxA->Recreate();
    World().Step(0.02f, 8, 3);
    EXPECT_EQ(World().GetContactCount(), 1);
}

TEST_F(Physics2DQueryTest, TheManagerAnswersA3DRayWithItsNearestHitAndItsGameObject)
{
    GameObject& moving = Make("body", nullptr, Vector3f(0, 0, 4));
    AddBody(moving);
    BoxCollider2D* onBody = AddComponent<BoxCollider2D>(moving);
    BoxCollider2D& ground = Box(Vector3f(0, 0, 8));
    RaycastHit2D hit;
    // The planes at z 4 and 8 are met after 14 and 18, so the box on the body is the nearest.
    ASSERT_TRUE(manager->RaycastSingle(Vector3f(0, 0, -10), Vector3f(0, 0, 1), -1, hit, kInf));
    EXPECT_EQ(hit.collider, onBody);
    // This hit's collider belongs to a rigid body, so the body's object is the answer.
    EXPECT_EQ(manager->GetHitGameObject(hit), &moving);
    RaycastHit2D hits[3];
    // There is room for three hits, but the return value counts the two that were found.
    ASSERT_EQ(manager->RaycastToArray(Vector3f(0, 0, -10), Vector3f(0, 0, 1), -1, hits, 3, kInf), 2u);
    EXPECT_EQ(hits[1].collider, &ground);
    EXPECT_EQ(manager->GetHitGameObject(hits[1]), &ground.GetGameObject()) << "no rigid body: the collider's own";
    // A default hit names no collider and gives null, so a caller can pass on the hit of a ray
    // that missed.
    EXPECT_EQ(manager->GetHitGameObject(RaycastHit2D()), nullptr);
    EXPECT_FALSE(manager->RaycastSingle(Vector3f(0, 0, -10), Vector3f(1, 0, 0), -1, hit, kInf)) << "along the plane";
}
