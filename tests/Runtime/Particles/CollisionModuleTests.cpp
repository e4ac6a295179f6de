// Particle collision: the hit cache's cells, directions and growth; planes,
// the response (bounce, dampen, lifetime loss, kill speeds) and its events;
// the stored record; the world query's batches, budget window and qualities
// through a fake 3D query service.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/ParticleCollisionCache.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"
#include "tests/support/StoredForm.h"

namespace
{
// A cell is the position divided by the voxel size and rounded down, with y divided by four
// voxels: 3.9 gives 0 and 4.0 gives 1. Rounding down matters below zero, where -0.1 belongs to
// cell -1 and not to 0. NaN maps to cell 0 and huge values stop at the ends of int32_t, since
// converting them directly is undefined in C++.
TEST(ParticleCollisionCache, CellsAreFourVoxelsTall)
{
    struct Case
    {
        Vector3f position;
        int32_t cell[3];
    };
    const Case cases[] = {
        { Vector3f(0.5f, 3.9f, 0.5f), { 0, 0, 0 } },
        { Vector3f(0.9f, 0.1f, 0.2f), { 0, 0, 0 } },
        { Vector3f(0.5f, 4.0f, 0.5f), { 0, 1, 0 } },
        { Vector3f(-0.1f, 0.0f, 0.0f), { -1, 0, 0 } },
        { Vector3f(NAN, 1e30f, -1e30f), { 0, INT32_MAX, INT32_MIN } },
    };
    for (const Case& c : cases)
    {
        int32_t cell[3];
        ParticleCollisionCache::ComputeCell(c.position, 1.0f, cell);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(cell[a], c.cell[a]) << c.position.x << " " << c.position.y << " axis " << a;
    }
}

// The code is twice the axis number, plus one when the component is not positive. On a tie the
// earlier axis wins, so (1, 1, 0.5) gives 0 and (0.5, 1, 1) gives 2. The zero vector ties on x,
// which is not positive, and gives 1.
TEST(ParticleCollisionCache, DirectionCodesFollowTheDominantAxis)
{
    struct Case
    {
        Vector3f d;
        uint32_t code;
    };
    const Case cases[] = {
        { Vector3f(2, 1, 0), 0 }, { Vector3f(-2, 1, 0), 1 }, { Vector3f(0, 3, 1), 2 }, { Vector3f(0, -3, 1), 3 }, { Vector3f(0, 1, 2), 4 },
        { Vector3f(0, 1, -2), 5 }, { Vector3f(1, 1, 0.5f), 0 }, { Vector3f(0.5f, 1, 1), 2 }, { Vector3f(0, 0, 0), 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParticleCollisionCache::DirectionCode(c.d), c.code) << c.d.x << " " << c.d.y << " " << c.d.z;
}

TEST(ParticleCollisionCache, GrowsAtHalfLoadAndReplacesByKey)
{
    ParticleCollisionCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    const Vector3f right(1, 0, 0);
    // The identifier is the one thing that differs between hits, so it tells which entry a lookup
    // found.
    auto hitWith = [](int32_t id) { return ParticleCollisionCacheHit{ Vector3f(0, 1, 0), Vector3f(0, 0, 0), id, id }; };
    for (int i = 0; i < 33; ++i)
    {
        ASSERT_TRUE(cache.Store(Vector3f(float(i), 0, 0), right, hitWith(i), 1.0f));
        // A store that finds half the buckets in use doubles them first. 32 buckets take 16
        // entries and the 17th makes 64; those take 32, and the 33rd makes 128.
        const size_t expected = i < 16 ? 32u : 64u;
        if (i < 32)
        {
            EXPECT_EQ(cache.GetBucketCount(), expected) << "after entry " << i + 1;
        }
    }
    EXPECT_EQ(cache.GetBucketCount(), 128u) << "the 33rd";
    ParticleCollisionCacheHit found;
    for (int i = 0; i < 33; ++i)
    {
        // Asks with another point of the same cell and another direction whose main axis is still
        // +x, so both map to the stored key. It also shows that entries survive the growth.
        ASSERT_TRUE(cache.Lookup(Vector3f(float(i) + 0.5f, 0.2f, 0.9f), Vector3f(3, 1, 1), 1.0f, found)) << i;
        EXPECT_EQ(found.colliderInstanceID, i);
    }
    EXPECT_FALSE(cache.Lookup(Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 1.0f, found)) << "-x is another entry";
    // 0.7 lies in cell 0 like the first entry, so its hit is overwritten and the count stays.
    ASSERT_TRUE(cache.Store(Vector3f(0.7f, 0, 0), right, hitWith(99), 1.0f));
    EXPECT_EQ(cache.GetEntryCount(), 33u) << "the same key replaces";
    ASSERT_TRUE(cache.Lookup(Vector3f(0, 0, 0), right, 1.0f, found));
    EXPECT_EQ(found.colliderInstanceID, 99);

    cache.Clear();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    // Clearing also gives up the grown table and goes back to the starting size.
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_FALSE(cache.Lookup(Vector3f(5, 0, 0), right, 1.0f, found));
}

TEST(ParticleCollisionCache, StopsTakingNewCellsWhenFull)
{
    ParticleCollisionCache cache;
    const Vector3f up(0, 1, 0);
    const ParticleCollisionCacheHit hit{ Vector3f(0, 1, 0), Vector3f(0, 0, 0), 1, 1 };
    // With a voxel size of 1, each i gets a cell of its own: 1024 along x, then the next row in z.
    for (size_t i = 0; i < ParticleCollisionCache::kMaxEntries; ++i)
        ASSERT_TRUE(cache.Store(Vector3f(float(i % 1024), 0, float(i / 1024)), up, hit, 1.0f));
    // The negative cell is not among those filled, so it would need a new entry and is refused.
    EXPECT_FALSE(cache.Store(Vector3f(-5, 0, -5), up, hit, 1.0f));
    EXPECT_TRUE(cache.Store(Vector3f(3, 0, 0), up, hit, 1.0f)) << "known cells are still replaced";
    EXPECT_EQ(cache.GetEntryCount(), ParticleCollisionCache::kMaxEntries);
}

// Particles on plain storage, with the update data a system would give.
struct CollisionBench
{
    ParticleSystemMainSettings settings;
    ParticleSystemRunState state;
    ParticleStorage storage;
    ParticleSystemUpdateData data;
    CollisionModule module;

    // The update data points at this bench's own settings and state, so a bench has to stay where
    // it was made: a copy would still point into the first one. World simulation space lets most
    // tests do without an emitter matrix.
    CollisionBench()
    {
        settings.moveWithTransform = kSimulationSpaceWorld;
        data.settings = &settings;
        data.state = &state;
        module.enabled = true;
    }
    // Appends a particle at the old count, 10 percent into its life and with no animated velocity,
    // so its total velocity is exactly v.
    void Add(const Vector3f& p, const Vector3f& v, float size = 1.0f)
    {
        const size_t i = storage.GetParticleCount();
        ASSERT_TRUE(storage.Reserve(32));
        ASSERT_TRUE(storage.Resize(i + 1));
        for (int a = 0; a < 3; ++a)
        {
            storage.position[a][i] = (&p.x)[a];
            storage.velocity[a][i] = (&v.x)[a];
            storage.animatedVelocity[a][i] = 0.0f;
        }
        storage.size[0][i] = size;
        storage.agePercent[i] = 10.0f;
        storage.invStartLifetime[i] = 1.0f;
    }
    // Planes are tried in the order they are added here.
    void Plane(const Vector3f& normal, float distance, int32_t id = 7)
    {
        data.planes.push_back(CollisionPlane{ normal, distance, id });
    }
    Vector3f P(size_t i) const { return Vector3f(storage.position[0][i], storage.position[1][i], storage.position[2][i]); }
    Vector3f V(size_t i) const { return Vector3f(storage.velocity[0][i], storage.velocity[1][i], storage.velocity[2][i]); }
};

TEST(CollisionModule, PlanesHitWithinTheRadiusButNeverParallel)
{
    CollisionBench b;
    b.Plane(Vector3f(0, 1, 0), 0.0f);
    b.Add(Vector3f(0, 0.5f, 0), Vector3f(0, -1, 0)); // exactly at the radius
    b.Add(Vector3f(0, 0.2f, 0), Vector3f(1, 0, 0));  // parallel
    b.Add(Vector3f(0, 0.51f, 0), Vector3f(0, -1, 0));
    b.Add(Vector3f(0, 0.2f, 0), Vector3f(0, 1, 0)); // moving away still counts
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    // With a size of 1, the 0.5 gives a radius of 0.5. The particle at that distance is hit, the
    // one at 0.51 is not. A velocity along the plane is left out even at 0.2, since it has no part
    // along the normal.
    b.module.CollidePlanes(b.data, b.storage, 0, 0.5f, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].particleIndex, 0u);
    // The intersection is where the particle's centre meets the plane moved out by the radius, so
    // y is 0.5 and not 0.
    EXPECT_FLOAT_EQ(hits[0].intersection.y, 0.5f);
    EXPECT_EQ(hits[0].colliderInstanceID, 7);
    EXPECT_EQ(hits[1].particleIndex, 3u);
}

// A bounce and dampen pair with the velocity expected to come out of (2, -3, 0).
struct ResponseCase
{
    float bounce, dampen;
    Vector3f velocity;
};

TEST(CollisionModule, BounceMirrorsTheNormalSpeedAndDampenSlowsBoth)
{
    for (const ResponseCase& c : { ResponseCase{ 1, 0, Vector3f(2, 3, 0) }, ResponseCase{ 0, 0, Vector3f(2, 0, 0) },
             ResponseCase{ 1, 0.5f, Vector3f(1, 1.5f, 0) }, ResponseCase{ 0.5f, 0, Vector3f(2, 1.5f, 0) } })
    {
        CollisionBench b;
        // Bounce scales the reversed normal speed: 1 turns -3 into 3, 0.5 into 1.5 and 0 into 0,
        // while the speed along the plane stays 2. Dampen then takes its share of both, so 0.5
        // makes (2, 3) into (1, 1.5).
        b.module.m_Bounce.Reset(kMinMaxCurveScalar, c.bounce);
        b.module.m_Dampen.Reset(kMinMaxCurveScalar, c.dampen);
        b.Plane(Vector3f(0, 1, 0), 0.0f);
        b.Add(Vector3f(0, 0.4f, 0), Vector3f(2, -3, 0));
        b.module.Update(b.data, b.storage, 0, 0.01f);
        const Vector3f v = b.V(0);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-5f) << c.bounce << " " << c.dampen;
        EXPECT_NEAR(v.y, c.velocity.y, 1e-5f) << c.bounce << " " << c.dampen;
        EXPECT_FALSE(ParticleStorage::IsDead(b.storage.agePercent[0]));
    }
}

// The settings of one case and whether the particle, moving at speed 5, should be dead after its
// collision.
struct KillCase
{
    float energyLoss, minKill, maxKill;
    bool dead;
};

TEST(CollisionModule, LifetimeLossAndKillSpeedsEndParticles)
{
    // Speed 5.
    for (const KillCase& c : { KillCase{ 1, 0, 10000, true }, KillCase{ 0.5f, 0, 10000, false }, KillCase{ 0, 6, 10000, true },
             KillCase{ 0, 0, 4, true }, KillCase{ 0, -6, 10000, true }, KillCase{ 0, 4, 6, false } })
    {
        CollisionBench b;
        // A loss of 1 takes the whole lifetime, while 0.5 leaves a particle at 10 percent of its
        // age alive.
        b.module.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, c.energyLoss);
        // Speed 5 dies below a minimum of 6 or above a maximum of 4, and lives between 4 and 6. A
        // minimum of -6 acts like 6, so its sign does not matter.
        b.module.minKillSpeed = c.minKill;
        b.module.maxKillSpeed = c.maxKill;
        b.Plane(Vector3f(0, 1, 0), 0.0f);
        b.Add(Vector3f(0, 0.4f, 0), Vector3f(3, -4, 0));
        b.module.Update(b.data, b.storage, 0, 0.01f);
        EXPECT_EQ(ParticleStorage::IsDead(b.storage.agePercent[0]), c.dead) << c.energyLoss << " " << c.minKill << " " << c.maxKill;
    }
}

TEST(CollisionModule, EventsCarryTheWorldVelocityBeforeTheBounce)
{
    CollisionBench b;
    b.settings.moveWithTransform = kSimulationSpaceLocal;
    // The system turned a quarter around z and moved up by 10.
    Matrix3x3f turn;
    AxisAngleToMatrix3x3(turn, Vector3f(0, 0, 1), float(M_PI / 2));
    b.state.emitterMatrix = Matrix4x4f(turn);
    b.state.emitterMatrix.Get(1, 3) = 10.0f;
    // The run state keeps the matrix and its inverse side by side, so a changed matrix needs its
    // inverse computed again before the update.
    InvertMatrix4x4Affine(b.state.emitterMatrix, b.state.inverseEmitterMatrix);
    b.module.collisionMessages = true;
    // The identifiers go in as 5 and then 3, so slot order and identifier order would give
    // different answers.
    b.Plane(Vector3f(0, 1, 0), 0.0f, 5);
    b.Plane(Vector3f(0, 1, 0), 0.1f, 3);
    b.Add(Vector3f(0, 0.4f, 0), Vector3f(0, -2, 0));
    b.module.Update(b.data, b.storage, 0, 0.01f);
    ASSERT_EQ(b.storage.collisionEvents.size(), 1u) << "a particle collides with one plane a step";
    const CollisionEventRecord& e = b.storage.collisionEvents[0];
    EXPECT_NEAR(e.velocity.x, 2.0f, 1e-5f) << "local -y turned a quarter is world +x";
    EXPECT_NEAR(e.velocity.y, 0.0f, 1e-5f);
    // The quarter turn makes local x, which is 0 here, into world y; the 10 is the system's own
    // height.
    EXPECT_NEAR(e.point.y, 10.0f, 1e-4f);
    EXPECT_NEAR(e.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(e.instanceID, 5) << "planes are tried in slot order";

    b.module.collisionMessages = false;
    // Each update starts its events afresh, so the record of the step before must be gone too.
    b.module.Update(b.data, b.storage, 0, 0.01f);
    EXPECT_TRUE(b.storage.collisionEvents.empty()) << "messages off: no events, and the old ones are gone";
}

TEST(CollisionModule, ChecksClampTheStoredValues)
{
    CollisionModule m;
    // The minimum is held to the maximum after that has been corrected: -5 becomes 0, which then
    // pulls 3 down to 0.
    m.minKillSpeed = 3;
    m.maxKillSpeed = -5;
    m.radiusScale = 0;
    m.maxCollisionShapes = -2;
    // Bounce stops at 2, so values above a full mirror are allowed. Dampen stops at 0 from below,
    // and a NaN loss becomes 0.
    m.m_Bounce.scalar = 3;
    m.m_Dampen.scalar = -1;
    m.m_EnergyLossOnCollision.scalar = NAN;
    m.CheckConsistency();
    EXPECT_EQ(m.maxKillSpeed, 0.0f);
    EXPECT_EQ(m.minKillSpeed, 0.0f);
    EXPECT_FLOAT_EQ(m.radiusScale, 0.01f);
    EXPECT_EQ(m.maxCollisionShapes, 0);
    EXPECT_EQ(m.m_Bounce.scalar, 2.0f);
    EXPECT_EQ(m.m_Dampen.scalar, 0.0f);
    EXPECT_EQ(m.m_EnergyLossOnCollision.scalar, 0.0f);
}

// Version 2 stored world 3D collision with a radius scale of its own.
struct CollisionV2
{
    int32_t type, mode;
    float radiusScale = 0.7f;
    // Gives the same type name as the real module, so that the record is read as one of its older
    // versions.
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class T>
    void Transfer(T& t)
    {
        // The version is what lets the reader see that the record needs its radius scale
        // converted.
        t.SetVersion(2);
        bool enabled = true;
        t.Transfer(enabled, "enabled");
        // The flag takes one byte, and the padding puts the integer after it back on a four-byte
        // boundary.
        t.Align();
        t.Transfer(type, "type");
        t.Transfer(mode, "collisionMode");
        t.Transfer(radiusScale, "radiusScale");
    }
};

TEST(CollisionModule, OlderWorldRecordsGetTheSmallRadius)
{
    for (int32_t mode : { 0, 1 })
    {
        // Mode 0 is the 3D case, whose stored 0.7 is replaced by 0.01; mode 1 keeps the stored
        // value.
        CollisionV2 old{ kCollisionWorld, mode };
        CollisionModule read;
        testsupport::ReadThroughTypeTreeInPlace(read, old);
        EXPECT_FLOAT_EQ(read.radiusScale, mode == 0 ? 0.01f : 0.7f) << mode;
    }
    // The current version has to come back as written, so the fields checked are first set to
    // telling values.
    CollisionModule written, copy;
    written.type = kCollisionWorld;
    written.quality = 2;
    written.voxelSize = 2.0f;
    written.collidesWith.bits = 0x30;
    written.planes[3].instanceID = 0;
    testsupport::ReadThroughTypeTreeInPlace(copy, written);
    EXPECT_EQ(copy.quality, 2);
    EXPECT_EQ(copy.voxelSize, 2.0f);
    EXPECT_EQ(copy.collidesWith.bits, 0x30u);
}

// Records every query and answers each lane with a hit on the plane y = 0
// facing up, when asked to.
class FakeRaycast : public IRaycast
{
public:
    void CollideParticles(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, dynamic_array<CollisionHit>& hits,
        uint32_t, bool, int32_t maxShapes, int32_t, bool) override
    {
        // Counting and recording come before the early return, so a fake told not to answer still
        // shows what was asked.
        ++queries;
        lastCount = count;
        // Copies the batches so that a test can look at them after Update has returned.
        lastBatches.assign(batches, batches + batchCount);
        if (maxShapes <= 0 || !answer)
            return;
        for (size_t b = 0; b < batchCount; ++b)
            for (int l = 0; l < 4; ++l)
            {
                // Padding lanes carry an index equal to the count. A hit for one would name a
                // particle that does not exist.
                if (batches[b].index[l] >= count)
                    continue;
                ++lanes;
                CollisionHit hit;
                hit.particleIndex = batches[b].index[l];
                hit.origin = Vector3f(batches[b].startX[l], batches[b].startY[l], batches[b].startZ[l]);
                // The whole segment from start to end, not a unit vector.
                hit.direction = Vector3f(batches[b].endX[l], batches[b].endY[l], batches[b].endZ[l]) - hit.origin;
                hit.normal = Vector3f(0, 1, 0);
                // Straight above or below the start, which for a vertical segment is where it
                // crosses y = 0.
                hit.intersection = Vector3f(hit.origin.x, 0, hit.origin.z);
                hit.colliderInstanceID = hit.bodyInstanceID = 42;
                hits.push_back(hit);
            }
    }
    void CollideParticlesWithColliders(const ParticleRayBatch*, size_t, uint32_t, Collider* const*, size_t, dynamic_array<CollisionHit>&) override {}
    bool Raycast(const Ray3f&, float, int32_t, int32_t, RaycastHit&) override { return false; }
    bool RaycastTest(const Ray3f&, float, int32_t, int32_t) override { return false; }
    void RaycastAll(const Ray3f&, float, int32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    int queries = 0;
    size_t lanes = 0;
    uint32_t lastCount = 0;
    bool answer = true;
    std::vector<ParticleRayBatch> lastBatches;
};

// Installs the fake for one scope. The destructor's body runs before the member is destroyed, so
// the global interface is reset while the fake still exists.
struct ScopedRaycast
{
    FakeRaycast fake;
    ScopedRaycast() { SetRaycastInterface(&fake); }
    ~ScopedRaycast() { SetRaycastInterface(nullptr); }
};

TEST(CollisionModule, WorldBatchesPadTheirLastLanesWithLaneZero)
{
    ScopedRaycast raycast;
    raycast.fake.answer = false;
    CollisionBench b;
    b.module.type = kCollisionWorld;
    for (int i = 0; i < 6; ++i)
        b.Add(Vector3f(float(i), 5, 0), Vector3f(0, -1, 0));
    // Two batches of four lanes, enough for all six particles in one update.
    b.state.raycastBudget = 8;
    b.module.Update(b.data, b.storage, 0, 0.5f);
    ASSERT_EQ(raycast.fake.queries, 1);
    ASSERT_EQ(raycast.fake.lastBatches.size(), 2u);
    EXPECT_EQ(raycast.fake.lastCount, 6u);
    const ParticleRayBatch& last = raycast.fake.lastBatches[1];
    EXPECT_EQ(last.index[0], 4u);
    EXPECT_EQ(last.index[1], 5u);
    for (int l : { 2, 3 })
    {
        // Lanes 2 and 3 have no particle. Their index equals the count, and their geometry repeats
        // lane 0, so a query over all four lanes works on ordinary numbers.
        EXPECT_EQ(last.index[l], 6u);
        EXPECT_EQ(last.startX[l], last.startX[0]);
        EXPECT_EQ(last.endY[l], last.endY[0]);
        EXPECT_EQ(last.radius[l], last.radius[0]);
    }
    // Particles have already moved when the module runs, so the start is found by going back: 5 -
    // (-1 * 0.5) = 5.5.
    EXPECT_FLOAT_EQ(last.startY[0], 5.5f) << "the segment starts where the step began";
    EXPECT_FLOAT_EQ(last.endY[0], 5.0f);
}

TEST(CollisionModule, ALocalSystemQueriesInWorldSpaceAndGetsLocalHits)
{
    ScopedRaycast raycast;
    CollisionBench b;
    b.settings.moveWithTransform = kSimulationSpaceLocal;
    b.state.emitterMatrix.SetIdentity();
    b.state.emitterMatrix.Get(1, 3) = 3.0f;
    InvertMatrix4x4Affine(b.state.emitterMatrix, b.state.inverseEmitterMatrix);
    b.module.type = kCollisionWorld;
    b.module.collisionMessages = true;
    // Local -2.9 is world 0.1 with the system 3 up. Going back 0.2 s at speed 1 puts the start of
    // the segment at world 0.3.
    b.Add(Vector3f(0, -2.9f, 0), Vector3f(0, -1, 0));
    b.state.raycastBudget = 4;
    b.module.Update(b.data, b.storage, 0, 0.2f);
    ASSERT_EQ(raycast.fake.lastBatches.size(), 1u);
    EXPECT_NEAR(raycast.fake.lastBatches[0].startY[0], 0.3f, 1e-5f) << "queried in world space";
    // The world hit at y = 0 is local y = −3: the particle, 0.1 above it, is mirrored about it.
    EXPECT_NEAR(b.P(0).y, -3.1f, 1e-4f);
    EXPECT_NEAR(b.V(0).y, 1.0f, 1e-5f);
    ASSERT_EQ(b.storage.collisionEvents.size(), 1u);
    // The hit is turned into local space for the response and back into world space for the event.
    EXPECT_NEAR(b.storage.collisionEvents[0].point.y, 0.0f, 1e-4f) << "events are in world space";
}

// A system whose particles fly along +z from the origin and collide with the world.
ParticleSystem& WorldCollidingSystem(ParticleSystem& system, int32_t quality)
{
    // 500 a second gives about ten new particles in each frame of 0.02 s, so there is something to
    // query.
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 500.0f);
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.quality = quality;
    // Played once the module is set up, so that the first frame already collides.
    system.Play();
    return system;
}

TEST_F(ParticleSystemTest, QualityTwoQueriesOnOneFrameInFive)
{
    ScopedRaycast raycast;
    raycast.fake.answer = false;
    WorldCollidingSystem(NewSystem(), 2);
    std::vector<int> queries;
    for (int f = 0; f < 10; ++f)
    {
        Frame(0.02f);
        // The count runs on from frame to frame, so equal neighbours mean a frame without a query.
        queries.push_back(raycast.fake.queries);
    }
    EXPECT_EQ(queries[3], 0) << "nothing before the fifth frame";
    // Index 4 is the fifth frame and index 9 the tenth, the two on which quality 2 may query.
    EXPECT_GT(queries[4], 0);
    EXPECT_EQ(queries[8], queries[4]) << "the cache alone in between";
    EXPECT_GT(queries[9], queries[8]);
}

TEST_F(ParticleSystemTest, ABudgetOfZeroCollidesFromTheCacheOnly)
{
    ScopedRaycast raycast;
    m_Time.particleRaycastBudget = 0;
    ParticleSystem& system = WorldCollidingSystem(NewSystem(), 1);
    // One frame has to run before the cache can be filled, because the module makes it in its
    // first update.
    Frame(0.02f);
    // The wall below is stored with a voxel size of 0.5, and a lookup finds it only with that same
    // size. Its cell then spans 0 to 0.5 in x and z and 0 to 2 in y, where particles from the
    // origin moving along +z start.
    ParticleCollisionCache* cache = system.GetModules().collision.GetCache();
    ASSERT_NE(cache, nullptr) << "made at the first update";
    // A wall at z = 0.15 for everything that starts in the first cell moving +z.
    ASSERT_TRUE(cache->Store(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, 0, 1),
        ParticleCollisionCacheHit{ Vector3f(0, 0, -1), Vector3f(0, 0, 0.15f), 42, 42 }, 0.5f));
    for (int f = 0; f < 5; ++f)
        Frame(0.02f);
    EXPECT_EQ(raycast.fake.queries, 0);
    const ParticleStorage& p = system.GetParticles();
    size_t back = 0;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        EXPECT_LE(p.position[2][i], 0.15f + 1e-4f) << "nothing passes the cached wall";
        // Adds one for each particle that now moves along -z, having been turned round by the
        // wall.
        back += p.velocity[2][i] < 0.0f;
    }
    // Without this the test would also pass if no particle had reached the wall.
    EXPECT_GT(back, 0u);
}
}
