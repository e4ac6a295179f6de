// 2D particle collision: particle circles swept against the colliders near
// them (the smallest radius, overlapping starts pushed out, still particles,
// the layer mask, the shape limit, padding and NaN lanes) through the 2D
// physics interface.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include "Runtime/Physics2D/ParticleIntersectQuery2D.h"

using namespace physics2dtest;

namespace
{
namespace particle2d_tests
{
// One particle's move: its previous position, its new position and its radius.
struct Segment
{
    Vector2f from, to;
    float radius;
};

// One block from up to four segments; the rest repeat the last with the limit as index.
ParticleRayBatch Block(std::initializer_list<Segment> segments)
{
    // Needs one to four segments: n - 1 would wrap around on an empty list, and segments after the
    // fourth are not copied.
    ParticleRayBatch b{};
    const Segment* s = segments.begin();
    const uint32_t n = uint32_t(segments.size());
    for (uint32_t l = 0; l < 4; ++l)
    {
        const Segment& seg = s[std::min(l, n - 1)];
        // With two segments the indices are 0, 1, 2, 2. The tests pass the segment count as the
        // limit, so the repeated lanes are at the limit and get skipped.
        b.index[l] = l < n ? l : n;
        // The depth is the same 2 in each lane. The 2D sweep does not use it, but a hit has to
        // hand it back.
        b.startX[l] = seg.from.x, b.startY[l] = seg.from.y, b.startZ[l] = 2.0f;
        b.endX[l] = seg.to.x, b.endY[l] = seg.to.y, b.endZ[l] = 2.0f;
        b.radius[l] = seg.radius;
    }
    return b;
}
} // namespace particle2d_tests
} // namespace

using namespace particle2d_tests;

class ParticleQuery2DTest : public Physics2DTest
{
protected:
    BoxCollider2D& Box(Vector3f position) { return AddBox(position); }
    // Sends a single block through the manager's interface, by default with every layer and up to
    // 16 shapes. Lanes whose index is not below the limit are ignored.
    dynamic_array<CollisionHit> Collide(const ParticleRayBatch& block, uint32_t limit, uint32_t mask = ~0u, int32_t shapes = 16)
    {
        dynamic_array<CollisionHit> hits;
        manager->CollideParticles(&block, 1, limit, hits, mask, shapes);
        return hits;
    }
};

TEST_F(ParticleQuery2DTest, AFallingParticleStopsOnTheBoxTop)
{
    BoxCollider2D& box = Box(Vector3f(0, 0, 0));
    const dynamic_array<CollisionHit> hits = Collide(Block({ { { 0.2f, 3 }, { 0.2f, -1 }, 0.1f } }), 1);
    ASSERT_EQ(hits.size(), 1u);
    const CollisionHit& hit = hits[0];
    EXPECT_EQ(hit.particleIndex, 0u);
    EXPECT_EQ(hit.origin, Vector3f(0.2f, 3, 2));
    // The direction is the move made unit length: (0, -4) becomes (0, -1).
    EXPECT_EQ(hit.direction, Vector3f(0, -1, 0));
    EXPECT_NEAR(hit.normal.x, 0, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-5f);
    EXPECT_EQ(hit.normal.z, 0);
    // The top at 0.5, its skin and the particle's radius, less the library's touching tolerance.
    EXPECT_NEAR(hit.intersection.y, 0.5f + 0.01f + 0.1f, 0.02f);
    EXPECT_NEAR(hit.intersection.x, 0.2f, 1e-4f);
    EXPECT_EQ(hit.intersection.z, 2) << "the previous z";
    EXPECT_EQ(hit.colliderInstanceID, box.GetInstanceID());
    EXPECT_EQ(hit.bodyInstanceID, box.GetInstanceID()) << "no rigid body: the collider's own ID";
}

TEST_F(ParticleQuery2DTest, OnlyParticlesAboveTheSmallestRadiusCollide)
{
    struct Case
    {
        float radius;
        // The limit is exclusive: 0.0001 itself does not collide and 0.0002 does. The path runs
        // straight through the box in each case, so only the radius decides.
        size_t hits;
    } const cases[] = { { 0.0001f, 0 }, { 0.00005f, 0 }, { 0, 0 }, { -1, 0 }, { 0.0002f, 1 } };
    Box(Vector3f(0, 0, 0));
    for (const Case& c : cases)
        EXPECT_EQ(Collide(Block({ { { 0, 3 }, { 0, -3 }, c.radius } }), 1).size(), c.hits) << "radius " << c.radius;
}

TEST_F(ParticleQuery2DTest, AnOverlappingStartIsPushedOutAtTimeZero)
{
    Box(Vector3f(0, 0, 0));
    // The centre starts at 0.45, already below the box top at 0.5, and moves further in. Contact
    // lies near 0.5 + 0.01 + 0.1 = 0.61, a push of about 0.16, which is within the largest
    // correction of 0.2.
    const dynamic_array<CollisionHit> hits = Collide(Block({ { { 0, 0.45f }, { 0, 0.3f }, 0.1f } }), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].normal.y, 1, 1e-5f);
    EXPECT_EQ(hits[0].intersection.x, 0.0f);
    EXPECT_GT(hits[0].intersection.y, 0.45f) << "moved out of the box from the previous position";
    EXPECT_LE(hits[0].intersection.y, 0.45f + 0.2f + 1e-5f) << "by at most the largest correction";
}

TEST_F(ParticleQuery2DTest, AStillParticleTouchingReportsNoDirection)
{
    Box(Vector3f(0, 0, 0));
    // The circle reaches down to 0.45 and so overlaps the top at 0.5. A move of length zero can't
    // be made unit length, so the direction has to come back as zero and not as NaN.
    const dynamic_array<CollisionHit> hits = Collide(Block({ { { 0, 0.55f }, { 0, 0.55f }, 0.1f } }), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].direction, Vector3f(0, 0, 0));
}

TEST_F(ParticleQuery2DTest, TheLayerMaskChoosesColliders)
{
    BoxCollider2D& box = Box(Vector3f(0, 0, 0));
    box.GetGameObject().SetLayer(6);
    const ParticleRayBatch block = Block({ { { 0, 3 }, { 0, -3 }, 0.1f } });
    EXPECT_TRUE(Collide(block, 1, 0).empty());
    // Every layer but the box's own is allowed, so the same path that hits below finds nothing.
    EXPECT_TRUE(Collide(block, 1, ~(1u << 6)).empty());
    EXPECT_EQ(Collide(block, 1, 1u << 6).size(), 1u);
}

TEST_F(ParticleQuery2DTest, TheEarliestColliderWinsAndEachParticleGivesOneRecord)
{
    BoxCollider2D& upper = Box(Vector3f(0, 2, 0));
    Box(Vector3f(0, -2, 0));
    GameObject& moving = Make("body", nullptr, Vector3f(5, 0, 0));
    Rigidbody2DMotionState& body = AddBody(moving);
    BoxCollider2D* onBody = AddComponent<BoxCollider2D>(moving);
    // The first particle crosses both boxes and must report the upper, which it meets first. The
    // second runs into the box on the body, and the third flies through empty space and leaves no
    // record.
    const dynamic_array<CollisionHit> hits =
        Collide(Block({ { { 0, 5 }, { 0, -5 }, 0.1f }, { { 3, 0 }, { 7, 0 }, 0.1f }, { { 10, 10 }, { 11, 10 }, 0.1f } }), 3);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].particleIndex, 0u);
    EXPECT_EQ(hits[0].colliderInstanceID, upper.GetInstanceID());
    EXPECT_EQ(hits[1].particleIndex, 1u);
    EXPECT_EQ(hits[1].colliderInstanceID, onBody->GetInstanceID());
    // With a rigid body the hit names the body's component, where a collider without one gives its
    // own ID.
    EXPECT_EQ(hits[1].bodyInstanceID, body.owner->GetInstanceID());
}

TEST_F(ParticleQuery2DTest, PaddingAndNaNLanesAreSkipped)
{
    Box(Vector3f(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lane 0 is good, lane 1 has a NaN start and lane 2 a NaN radius. Lane 3 is good too until its
    // index is replaced, so the index alone has to rule it out.
    ParticleRayBatch block = Block({ { { 0, 3 }, { 0, -3 }, 0.1f }, { { nan, 3 }, { 0, -3 }, 0.1f }, { { 0, 3 }, { 0, -3 }, nan },
        { { 0, 3 }, { 0, -3 }, 0.1f } });
    block.index[3] = 0xFFFFFFFFu; // a negative index never passes the limit
    const dynamic_array<CollisionHit> hits = Collide(block, 4);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].particleIndex, 0u);
    // A block of NaN lanes alone does not reach the world at all.
    const ParticleRayBatch allNaN = Block({ { { nan, nan }, { nan, nan }, nan } });
    EXPECT_TRUE(Collide(allNaN, 1).empty());
}

TEST_F(ParticleQuery2DTest, TheShapeLimitCapsTheCandidates)
{
    Box(Vector3f(0, 0, 0));
    Box(Vector3f(0, -3, 0));
    const ParticleRayBatch block = Block({ { { 0, 3 }, { 0, -5 }, 0.1f } });
    ParticleIntersectQuery2D query;
    dynamic_array<CollisionHit> hits;
    // The query is run directly here because the candidate list can't be seen through the manager.
    query.Run(&block, 1, 1, ~0u, 1, hits);
    EXPECT_EQ(query.GetCandidates().size(), 1u);
    EXPECT_LE(hits.size(), 1u);
    ParticleIntersectQuery2D all;
    all.Run(&block, 1, 1, ~0u, 8, hits);
    // Both boxes lie on the path from y 3 to -5, so a limit of 8 gathers the two of them, where a
    // limit of 1 stopped at one.
    EXPECT_EQ(all.GetCandidates().size(), 2u);
    EXPECT_TRUE(Collide(block, 1, ~0u, 0).empty()) << "no shapes allowed: nothing";
}

TEST_F(ParticleQuery2DTest, AColliderWithinTheRadiusBeyondTheParticlesIsACandidate)
{
    struct Case
    {
        Vector3f position;
    } const cases[] = { { { 1.4f, 0, 0 } }, { { -1.4f, 0, 0 } }, { { 0, 1.4f, 0 } }, { { 0, -1.4f, 0 } } };
    // The particle stands still at the origin with radius 1, and each box's near side is 1.4 - 0.5
    // = 0.9 away. A search area made from the positions alone would miss it, so the area must grow
    // by the radius on all four sides.
    for (const Case& c : cases)
    {
        BoxCollider2D& box = Box(c.position);
        const dynamic_array<CollisionHit> hits = Collide(Block({ { { 0, 0 }, { 0, 0 }, 1.0f } }), 1);
        EXPECT_EQ(hits.size(), 1u) << c.position.x << "," << c.position.y;
        // Each case must see only its own box. The box was the last object made, so removing the
        // last entry keeps the list in step.
        DestroyObjectChecked(&box.GetGameObject());
        made.pop_back();
    }
}
