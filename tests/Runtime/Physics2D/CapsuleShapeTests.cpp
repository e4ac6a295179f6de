// The capsule and the rounded polygon on the library: point test, ray cast,
// bounds, mass, distance and contacts, against the stadium's exact geometry;
// end-on pairs, where the library's polygon routine is not exact, only for
// touching, separating and not tunnelling.
#include <gtest/gtest.h>

#include <cmath>

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include "Runtime/Physics2D/Box2D/CapsuleShape2D.h"
#include "Runtime/Physics2D/Physics2DTuning.h"

namespace
{
namespace capsule_tests
{
CapsuleShape2D Capsule(b2Vec2 c1, b2Vec2 c2, float radius)
{
    CapsuleShape2D shape;
    shape.Set(c1, c2, radius);
    return shape;
}

b2Transform Pose(float x, float y, float angle)
{
    return b2Transform(b2Vec2(x, y), b2Rot(angle));
}

// A maxFraction of 1 ends the ray at p2, so the fraction is the share of p1 to p2 at which the
// surface is met. Callers clear out first, so that a miss does not leave it undefined.
bool Cast(const b2Shape& shape, const b2Transform& pose, b2Vec2 p1, b2Vec2 p2, b2RayCastOutput& out)
{
    b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = 1.0f;
    return shape.RayCast(&out, input, pose, 0);
}

// The library's routine reads the vertices, normals and radius of the polygon base directly, so no
// override of the capsule takes part.
b2Manifold Collide(const b2PolygonShape& a, const b2Transform& xa, const b2PolygonShape& b, const b2Transform& xb)
{
    b2Manifold manifold;
    b2CollidePolygons(&manifold, &a, xa, &b, xb);
    return manifold;
}
} // namespace capsule_tests
} // namespace

using namespace capsule_tests;

TEST(CapsuleShape2D, MassFollowsTheStadiumFormulas)
{
    // The area is the 2 × 1 rectangle between the end centres plus one full circle of radius 0.5:
    // 2 + 0.7853982.
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    b2MassData mass;
    capsule.ComputeMass(&mass, 1.0f);
    EXPECT_FLOAT_EQ(mass.mass, 2.7853982f);
    EXPECT_FLOAT_EQ(mass.I, 1.5919063f);
    EXPECT_EQ(mass.center, b2Vec2(0, 0));
    EXPECT_FLOAT_EQ(capsule.ComputeArea(), 2.7853982f);

    // Off the origin the inertia moves by mass times distance squared.
    const CapsuleShape2D moved = Capsule(b2Vec2(0, 2), b2Vec2(2, 2), 0.5f);
    // The inertia is taken about the shape's origin. The centre (1, 2) lies at a squared distance
    // of 1 + 4 = 5 from it, and the density of 2 doubles both terms.
    moved.ComputeMass(&mass, 2.0f);
    EXPECT_FLOAT_EQ(mass.mass, 2 * 2.7853982f);
    EXPECT_FLOAT_EQ(mass.I, 2 * 1.5919063f + 2 * 2.7853982f * 5.0f);
    EXPECT_EQ(mass.center, b2Vec2(1, 2));
}

TEST(CapsuleShape2D, EqualCentresBehaveAsACircle)
{
    // With equal centres the axis has neither length nor direction, so no side normal can be
    // derived from it, yet the results must still match a circle's.
    const CapsuleShape2D capsule = Capsule(b2Vec2(1, 1), b2Vec2(1, 1), 0.5f);
    b2CircleShape circle;
    circle.m_p.Set(1, 1);
    circle.m_radius = 0.5f;
    b2MassData mass;
    capsule.ComputeMass(&mass, 3.0f);
    EXPECT_FLOAT_EQ(mass.mass, 3.0f * 3.1415927f * 0.25f);
    EXPECT_FLOAT_EQ(capsule.ComputeArea(), 3.1415927f * 0.25f) << "no rectangle area";
    const b2Transform pose = Pose(0.5f, -2, 0.7f);
    const b2Vec2 starts[] = { { 4, 4 }, { -3, 0 }, { 0.5f, 5 }, { 2, -5 } };
    for (const b2Vec2& start : starts)
    {
        b2RayCastOutput a{}, b{};
        // The ray goes through the centre and as far again beyond it, so the centre sits at
        // fraction 0.5 and the hit a little before. From (−3, 0) the centre is 3.67 away, which
        // gives (3.67 − 0.5) / 7.34 = 0.43.
        const b2Vec2 end = b2Mul(pose, b2Vec2(1, 1)) + (b2Mul(pose, b2Vec2(1, 1)) - start);
        ASSERT_EQ(Cast(capsule, pose, start, end, a), Cast(circle, pose, start, end, b));
        EXPECT_NEAR(a.fraction, b.fraction, 1e-6f);
        EXPECT_NEAR(a.normal.x, b.normal.x, 1e-5f);
        EXPECT_NEAR(a.normal.y, b.normal.y, 1e-5f);
        EXPECT_EQ(capsule.TestPoint(pose, start), circle.TestPoint(pose, start));
    }
}

TEST(CapsuleShape2D, PointTestCountsTheSurfaceAsInside)
{
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    const b2Transform identity = Pose(0, 0, 0);
    struct Case
    {
        b2Vec2 point;
        bool inside;
    };
    // The last two points tell a round end from a square one: (1.4, 0.4) is 0.566 from the end
    // centre (1, 0), and (1.3, 0.3) is 0.424 from it. Both lie within the capsule's bounding box.
    const Case cases[] = {
        { { 0, 0.5f }, true }, { { 1.5f, 0 }, true }, { { -1.5f, 0 }, true }, { { 0, -0.5f }, true },
        { { 0, 0.5001f }, false }, { { 1.5001f, 0 }, false }, { { 1.4f, 0.4f }, false }, { { 1.3f, 0.3f }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(capsule.TestPoint(identity, c.point), c.inside) << c.point.x << ", " << c.point.y;
    // In a turned and moved frame the point is taken into the shape's frame first.
    EXPECT_TRUE(capsule.TestPoint(Pose(2, 3, 1.5707964f), b2Vec2(2, 4.45f)));
    // Without the turn this would be the local point (1, 0), an end centre and so inside; with it
    // the point is 1 unit beside the upright axis.
    EXPECT_FALSE(capsule.TestPoint(Pose(2, 3, 1.5707964f), b2Vec2(3, 3)));
}

TEST(CapsuleShape2D, RaysFromInsideOnTheSurfaceOrOfZeroLengthMiss)
{
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    const b2Transform identity = Pose(0, 0, 0);
    struct Case
    {
        b2Vec2 p1, p2;
    };
    // The surface counts as inside, so a ray starting on it misses even where it then crosses the
    // whole capsule, as in the third case. A ray of zero length has no direction and must report a
    // miss rather than divide by its length.
    const Case cases[] = {
        { { 0, 0 }, { 0, 5 } },    // from inside, leaving
        { { 0, 0.5f }, { 0, 5 } }, // on the side
        { { 1.5f, 0 }, { -5, 0 } }, // on an end, crossing
        { { 0, 2 }, { 0, 2 } },    // zero length outside
        { { 3, 0 }, { 3, 0 } },    // zero length beside an end
    };
    for (const Case& c : cases)
    {
        b2RayCastOutput out{};
        EXPECT_FALSE(Cast(capsule, identity, c.p1, c.p2, out)) << c.p1.x << ", " << c.p1.y;
    }
}

TEST(CapsuleShape2D, RaysHitSidesAndEndsExactly)
{
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    struct Case
    {
        b2Transform pose;
        b2Vec2 p1, p2;
        float fraction;
        b2Vec2 normal;
    };
    const float d = 0.70710677f;
    // Fractions are the distance to the surface over the ray's length. From (0, 2) the side at y =
    // 0.5 is met after 1.5 of 2 units. The diagonal ray starts 2 units from the end centre (1, 0)
    // and also meets the round end after 1.5. The turned capsule has its side at x = 5.5, which is
    // 2.5 of 3 units from x = 8.
    const Case cases[] = {
        { Pose(0, 0, 0), { 0, 2 }, { 0, 0 }, 0.75f, { 0, 1 } },
        { Pose(0, 0, 0), { 0.5f, -3 }, { 0.5f, 1 }, 2.5f / 4, { 0, -1 } },
        { Pose(0, 0, 0), { 3, 0 }, { 0, 0 }, 0.5f, { 1, 0 } },
        { Pose(0, 0, 0), { -4, 0 }, { 0, 0 }, 2.5f / 4, { -1, 0 } },
        { Pose(0, 0, 0), { 1 + 2 * d, 2 * d }, { 1, 0 }, 0.75f, { d, d } },
        // A turned capsule: the side now faces +x.
        { Pose(5, 0, 1.5707964f), { 8, 0.25f }, { 5, 0.25f }, 2.5f / 3, { 1, 0 } },
    };
    for (const Case& c : cases)
    {
        b2RayCastOutput out{};
        ASSERT_TRUE(Cast(capsule, c.pose, c.p1, c.p2, out)) << c.p1.x << ", " << c.p1.y;
        EXPECT_NEAR(out.fraction, c.fraction, 2e-6f);
        EXPECT_NEAR(out.normal.x, c.normal.x, 2e-6f);
        EXPECT_NEAR(out.normal.y, c.normal.y, 2e-6f);
    }
    // A ray stopping short of the surface misses.
    b2RayCastOutput out{};
    EXPECT_FALSE(Cast(capsule, Pose(0, 0, 0), b2Vec2(0, 2), b2Vec2(0, 0.6f), out));
}

TEST(CapsuleShape2D, BoundsHoldBothEndsWithTheRadius)
{
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    b2AABB box;
    // The quarter turn puts the end centres at (2, 2) and (2, 4); the radius is then added on all
    // four sides.
    capsule.ComputeAABB(&box, Pose(2, 3, 1.5707964f), 0);
    EXPECT_NEAR(box.lowerBound.x, 1.5f, 1e-6f);
    EXPECT_NEAR(box.lowerBound.y, 1.5f, 1e-6f);
    EXPECT_NEAR(box.upperBound.x, 2.5f, 1e-6f);
    EXPECT_NEAR(box.upperBound.y, 4.5f, 1e-6f);
}

TEST(CapsuleShape2D, ClonesKeepTheCapsuleAndANewOneTakesTheSkinRadius)
{
    // A new shape reads the tuning when it is built. The tuning is global and outlives the test,
    // so it is set to 0.01 before more shapes are made.
    GetPhysics2DTuning().polygonRadius = 0.03f;
    EXPECT_FLOAT_EQ(CapsuleShape2D().m_radius, 0.03f);
    GetPhysics2DTuning().polygonRadius = 0.01f;
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    b2BlockAllocator allocator;
    b2Shape* clone = capsule.Clone(&allocator);
    ASSERT_NE(dynamic_cast<CapsuleShape2D*>(clone), nullptr);
    EXPECT_EQ(clone->GetType(), b2Shape::e_polygon);
    EXPECT_TRUE(clone->TestPoint(Pose(0, 0, 0), b2Vec2(1.5f, 0))) << "the capsule's point test, not the polygon's";
    clone->~b2Shape();
    // The allocator sorts blocks by size, so the size freed must be the size allocated. The
    // library frees polygon shapes with sizeof(b2PolygonShape), so CapsuleShape2D cannot hold more
    // data than its base.
    allocator.Free(clone, sizeof(b2PolygonShape));
}

TEST(CapsuleShape2D, DistanceToAnotherShapeIsExact)
{
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    struct Case
    {
        b2Vec2 at;
        float distance;
    };
    // The first distance is 3 − 0.5 − 0.25 = 2.25. The third circle sits 3 units from the end
    // centre along a 3-4-5 direction, so it gives the same.
    const Case cases[] = { { { 0, 3 }, 2.25f }, { { 4, 0 }, 2.25f }, { { 1 + 3 * 0.6f, 3 * 0.8f }, 2.25f }, { { -1.5f, -1.5f }, 1.3f } };
    for (const Case& c : cases)
    {
        b2DistanceInput input;
        input.proxyA.Set(&capsule, 0);
        input.proxyB.Set(&circle, 0);
        input.transformA = Pose(0, 0, 0);
        input.transformB = Pose(c.at.x, c.at.y, 0);
        input.useRadii = true;
        b2SimplexCache cache;
        // A count of 0 says there is no simplex from an earlier call; otherwise b2Distance would
        // start from an uninitialised cache.
        cache.count = 0;
        b2DistanceOutput output;
        b2Distance(&output, &cache, &input);
        // The last case, the one with x below −1, takes its expected value from this formula,
        // 1.5811 − 0.75 = 0.8311, and not from the table.
        const float expected = c.at.x < -1 ? std::sqrt(0.5f * 0.5f + 1.5f * 1.5f) - 0.75f : c.distance;
        EXPECT_NEAR(output.distance, expected, 1e-5f) << c.at.x << ", " << c.at.y;
    }
}

TEST(CapsuleShape2D, ContactWithACircleIsExactAtSidesAndEnds)
{
    const CapsuleShape2D capsule = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    const float d = 0.70710677f;
    struct Case
    {
        b2Vec2 at;
        b2Vec2 normal;
        float separation;
    };
    // The radii sum to 1, so the separation is the centre distance minus 1: 0.8 above the side
    // gives −0.2, and 0.6 from the end centre gives −0.4. The y of 0.001 keeps the second case off
    // the axis line, which behaves differently, and tilts the normal by 0.001 / 0.8.
    const Case cases[] = { { { 0.3f, 0.8f }, { 0, 1 }, -0.2f }, { { 1.8f, 0.001f }, { 1, 0.00125f }, -0.2f }, { { 1 + 0.6f * d, 0.6f * d }, { d, d }, -0.4f } };
    for (const Case& c : cases)
    {
        b2Manifold manifold;
        b2CollidePolygonAndCircle(&manifold, &capsule, Pose(0, 0, 0), &circle, Pose(c.at.x, c.at.y, 0));
        ASSERT_EQ(manifold.pointCount, 1);
        b2WorldManifold world;
        world.Initialize(&manifold, Pose(0, 0, 0), capsule.m_radius, Pose(c.at.x, c.at.y, 0), circle.m_radius);
        EXPECT_NEAR(world.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(world.normal.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(world.separations[0], c.separation, 1e-5f);
    }
    // A centre exactly on the axis line reads to the library as inside the
    // zero-area polygon: the contact comes along a side normal.
    b2Manifold onAxis;
    b2CollidePolygonAndCircle(&onAxis, &capsule, Pose(0, 0, 0), &circle, Pose(1.8f, 0, 0));
    ASSERT_EQ(onAxis.pointCount, 1);
    EXPECT_EQ(std::fabs(onAxis.localNormal.y), 1.0f);
    b2Manifold apart;
    b2CollidePolygonAndCircle(&apart, &capsule, Pose(0, 0, 0), &circle, Pose(1 + 1.01f * d, 1.01f * d, 0));
    EXPECT_EQ(apart.pointCount, 0);
}

TEST(CapsuleShape2D, FlatSidesMeetInATwoPointFaceManifold)
{
    const CapsuleShape2D a = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    // The axes are 0.9 apart and the radii sum to 1, hence −0.1 at both points. Shifted by 0.5,
    // the sides still face each other from x = −0.5 to 1.
    const b2Manifold m = Collide(a, Pose(0, 0, 0), a, Pose(0.5f, 0.9f, 0));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_NE(m.type, b2Manifold::e_circles);
    b2WorldManifold world;
    world.Initialize(&m, Pose(0, 0, 0), 0.5f, Pose(0.5f, 0.9f, 0), 0.5f);
    EXPECT_NEAR(std::fabs(world.normal.y), 1.0f, 1e-6f);
    EXPECT_NEAR(world.separations[0], -0.1f, 1e-5f);
    EXPECT_NEAR(world.separations[1], -0.1f, 1e-5f);
}

TEST(CapsuleShape2D, EndOnPairsTouchAndSeparate)
{
    const CapsuleShape2D a = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    EXPECT_GT(Collide(a, Pose(0, 0, 0), a, Pose(2.9f, 0, 0)).pointCount, 0) << "ends 0.9 apart overlap";
    EXPECT_EQ(Collide(a, Pose(0, 0, 0), a, Pose(3.2f, 0, 0)).pointCount, 0) << "ends 1.2 apart do not";
    // Against a box corner: a square corner at distance 1.2 from the end centre.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    // Takes the box's skin away, so that the capsule's radius alone decides the contact.
    box.m_radius = 0.0f;
    // The near face of the box is at x = 2.7, well past the capsule's tip at 1.5. In the next
    // check it is at 1.4 and overlaps by 0.1.
    EXPECT_EQ(Collide(box, Pose(3.2f, 0, 0), a, Pose(0, 0, 0)).pointCount, 0);
    EXPECT_GT(Collide(box, Pose(1.9f, 0, 0), a, Pose(0, 0, 0)).pointCount, 0);
}

// The library's polygon routine clips with a radius margin and tests face
// normals only: beside an end, a capsule pair whose true distance exceeds the
// summed radii still touches, as a face manifold where the exact routine
// would give no contact (or, touching, a one-point circles manifold).
TEST(CapsuleShape2D, EndToEndDiagonalTouchesEarlyAsAFaceManifold)
{
    const CapsuleShape2D a = Capsule(b2Vec2(-1, 0), b2Vec2(1, 0), 0.5f);
    const float offset = 0.8f; // end centres 0.8 * sqrt(2) = 1.13 apart, radii sum 1
    // The end centres differ by 0.8 along both axes, less than the summed radii, and a face normal
    // test sees no more than that. At 1.05 the offset itself exceeds 1 and the pair separates.
    const b2Manifold m = Collide(a, Pose(0, 0, 0), a, Pose(2 + offset, offset, 0));
    EXPECT_GT(m.pointCount, 0);
    EXPECT_NE(m.type, b2Manifold::e_circles);
    // Beyond (sqrt(2) - 1) r of the exact distance nothing is reported.
    EXPECT_EQ(Collide(a, Pose(0, 0, 0), a, Pose(2 + 1.05f, 1.05f, 0)).pointCount, 0);
}

TEST(CapsuleShape2D, AFastCapsuleDoesNotTunnelThroughAThinWall)
{
    b2World world(b2Vec2(0, 0));
    b2BodyDef wallDef;
    wallDef.position.Set(5, 0);
    b2Body* wall = world.CreateBody(&wallDef);
    b2PolygonShape thin;
    thin.SetAsBox(0.05f, 5);
    wall->CreateFixture(&thin, 0);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.bullet = true;
    // At this speed a step of 0.02 s would cover 8 units, against a wall 0.1 thick. Testing for
    // overlap at the ends of steps could miss it, so the contact has to be found along the path.
    def.linearVelocity.Set(400, 0);
    b2Body* body = world.CreateBody(&def);
    const CapsuleShape2D capsule = Capsule(b2Vec2(-0.5f, 0), b2Vec2(0.5f, 0), 0.25f);
    body->CreateFixture(&capsule, 1);
    for (int i = 0; i < 10; ++i)
        world.Step(1.0f / 50, 8, 3);
    EXPECT_LT(body->GetPosition().x, 5.0f);
    // The fixture's shape is the capsule's clone.
    EXPECT_NE(dynamic_cast<const CapsuleShape2D*>(body->GetFixtureList()->GetShape()), nullptr);
}

TEST(RoundedPolygonShape2D, RaysHitTheRoundedOutline)
{
    GetPhysics2DTuning().polygonRadius = 0.01f;
    RoundedPolygonShape2D box;
    box.SetAsBox(0.5f, 0.5f);
    // The outline grows by the radius beyond the skin, 0.21 − 0.01 = 0.2. The sides move out to
    // 0.7, and the corners lie √0.5 + 0.2 = 0.907 from the centre.
    box.m_radius = 0.21f;
    const float d = 0.70710677f;
    struct Case
    {
        b2Vec2 p1, p2;
        float distance; // from p1 to the hit
        b2Vec2 normal;
    };
    const Case cases[] = {
        { { 0, 3 }, { 0, 0 }, 3 - 0.7f, { 0, 1 } },
        { { -3, 0.2f }, { 0, 0.2f }, 3 - 0.7f, { -1, 0 } },
        { { 2, 2 }, { 0, 0 }, std::sqrt(8.0f) - (std::sqrt(0.5f) + 0.2f), { d, d } },
    };
    for (const Case& c : cases)
    {
        b2RayCastOutput out{};
        ASSERT_TRUE(Cast(box, Pose(0, 0, 0), c.p1, c.p2, out));
        EXPECT_NEAR(out.fraction * b2Distance(c.p1, c.p2), c.distance, 1e-5f);
        EXPECT_NEAR(out.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(out.normal.y, c.normal.y, 1e-5f);
    }
    // At the skin radius it is the library's polygon cast.
    box.m_radius = 0.01f;
    b2RayCastOutput out{};
    ASSERT_TRUE(Cast(box, Pose(0, 0, 0), b2Vec2(0, 3), b2Vec2(0, 0), out));
    // Nothing is added beyond the skin, so the side stays at 0.5 and is met after 2.5 of 3 units.
    EXPECT_NEAR(out.fraction, 2.5f / 3, 1e-6f);
}
