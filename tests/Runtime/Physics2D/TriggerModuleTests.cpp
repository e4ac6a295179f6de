// The particle Trigger module against real 2D colliders and a recording 3D
// query service: what resolves, inside kills in the first overlapping step,
// enter and exit reported once per crossing, colliders that vanish, the
// radius, local-space systems and the lists emptied every step.
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <vector>

#include "Runtime/Dynamics/RaycastInterface.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/ParticleStorage.h"

using namespace physics2dtest;

namespace
{
namespace trigger_tests
{
// Particles at rest unless given a velocity; the step is 0.1 s.
void AddTriggerParticle(ParticleStorage& storage, Vector3f position, Vector3f velocity = Vector3f(0, 0, 0), float size = 0.2f)
{
    // The old count is the index of the new particle, so it has to be read before the resize.
    const size_t i = storage.GetParticleCount();
    ASSERT_TRUE(storage.Reserve(i + 1));
    ASSERT_TRUE(storage.Resize(i + 1));
    // The storage keeps one array per axis; indexing from the address of x walks over x, y and z
    // of the vector.
    for (int a = 0; a < 3; ++a)
    {
        storage.position[a][i] = (&position.x)[a];
        storage.velocity[a][i] = (&velocity.x)[a];
        // Zeroed so that the position one step back follows from the plain velocity alone.
        storage.animatedVelocity[a][i] = 0.0f;
    }
    storage.size[0][i] = size;
    storage.rotation[2][i] = 0.0f;
    storage.color[i] = ColorRGBA32(255, 255, 255, 255);
    storage.randomSeed[i] = 1;
    // Well short of death; the tests learn of a kill from this value through IsDead.
    storage.agePercent[i] = 10.0f;
    storage.invStartLifetime[i] = 1.0f;
}

// Changes the position and not the velocity. A particle at rest therefore jumps: its path for the
// next step is a point at the new place, not a line from the old one.
void MoveTriggerParticle(ParticleStorage& storage, size_t i, Vector3f position)
{
    for (int a = 0; a < 3; ++a)
        storage.position[a][i] = (&position.x)[a];
}

// Marks the lanes it is told to and keeps what it was given.
class RecordingRaycast final : public IRaycast
{
public:
    void CollideParticles(const ParticleRayBatch*, size_t, uint32_t, dynamic_array<CollisionHit>&, uint32_t, bool, int32_t, int32_t, bool) override {}
    void CollideParticlesWithColliders(const ParticleRayBatch* batches, size_t batchCount, uint32_t count, Collider* const* colliders,
        size_t colliderCount, dynamic_array<CollisionHit>& hits) override
    {
        // The arrays belong to the caller, so they are copied here for the test to look at after
        // Update has returned.
        given.assign(batches, batches + batchCount);
        givenCount = count;
        givenColliders.assign(colliders, colliders + colliderCount);
        // Reports a hit for each listed particle without looking at any geometry; the other fields
        // of the hit stay zero.
        for (uint32_t i : touching)
        {
            CollisionHit hit{};
            hit.particleIndex = i;
            hits.push_back(hit);
        }
    }
    bool Raycast(const Ray3f&, float, int32_t, int32_t, RaycastHit&) override { return false; }
    bool RaycastTest(const Ray3f&, float, int32_t, int32_t) override { return false; }
    void RaycastAll(const Ray3f&, float, int32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    std::vector<uint32_t> touching;
    std::vector<ParticleRayBatch> given;
    uint32_t givenCount = 0;
    std::vector<Collider*> givenColliders;
};
} // namespace trigger_tests
} // namespace

using namespace trigger_tests;

class TriggerModuleTest : public Physics2DTest
{
protected:
    // Two units wide, so it covers one unit to each side of its centre.
    BoxCollider2D& Box(Vector3f position) { return AddBox(position, Vector2f(2, 2)); }
    // One step: colliders resolved as the system does before its job, then the update.
    void Step(const Matrix4x4f* localToWorld = nullptr)
    {
        // Has to run before Update, which reads the colliders found here. No 3D service is passed,
        // so these steps test the 2D side.
        module.ResolveColliders(colliders, nullptr, manager);
        // Without a matrix the particle positions are taken as world positions.
        module.Update(storage, 0, 0.1f, colliders, localToWorld);
    }
    bool Dead(size_t i) const { return ParticleStorage::IsDead(storage.agePercent[i]); }

    TriggerModule module;
    // Kept from step to step, so ResolveColliders has to set the counts anew each time, also when
    // a collider has gone.
    ParticleTriggerColliders colliders;
    ParticleStorage storage;
};

TEST_F(TriggerModuleTest, AllIgnoreResolvesNothingAndTouchesNoParticle)
{
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    module.enabled = true;
    // With inside ignored no condition asks for an overlap test, so even a valid collider
    // reference is not looked up.
    module.inside = TriggerModule::kIgnore;
    module.collisionShapes[0].instanceID = zone.GetInstanceID();
    AddTriggerParticle(storage, Vector3f(0, 0, 0));
    // A leftover record from an earlier step: Update has to empty the lists even when it has
    // nothing to test.
    storage.triggerLists[TriggerModule::kEnterList].push_back(ParticleRecord{});
    Step();
    EXPECT_EQ(colliders.count2D, 0u);
    EXPECT_FALSE(Dead(0));
    for (const auto& list : storage.triggerLists)
        EXPECT_TRUE(list.empty()) << "every list is emptied each step";
    module.inside = TriggerModule::kKill;
    // The same collider and particle now give a kill, which shows that the first step was idle
    // because of the condition and not because of the reference.
    Step();
    EXPECT_EQ(colliders.count2D, 1u);
    EXPECT_TRUE(Dead(0));
}

TEST_F(TriggerModuleTest, InsideKillsInTheFirstStepThatOverlaps)
{
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    // The third slot, with the two before it unset: an empty slot must not end the search. The
    // inside condition is not set either, so the kill below is the module's default.
    module.collisionShapes[2].instanceID = zone.GetInstanceID();
    AddTriggerParticle(storage, Vector3f(5, 0, 0));
    // At -50 for 0.1 s the particle covers 5 units. Both ends lie outside the box, which reaches
    // from -1 to 1, so a test of the end position alone would miss it.
    AddTriggerParticle(storage, Vector3f(-3, 0, 0), Vector3f(-50, 0, 0)); // from x 2 to -3: across the box within the step
    AddTriggerParticle(storage, Vector3f(0.5f, 0, 0));
    Step();
    EXPECT_FALSE(Dead(0));
    EXPECT_TRUE(Dead(1)) << "the segment from the previous position crossed the box";
    EXPECT_TRUE(Dead(2));
}

TEST_F(TriggerModuleTest, EnterIsReportedOncePerEntryAndExitOnLeaving)
{
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    module.collisionShapes[0].instanceID = zone.GetInstanceID();
    module.inside = TriggerModule::kIgnore;
    module.enter = TriggerModule::kReport;
    module.exit = TriggerModule::kReport;
    // Stays outside throughout, so any report beyond the expected ones would raise the counts.
    AddTriggerParticle(storage, Vector3f(5, 0, 0));
    // Starts inside and has no earlier state, so its first step counts as an entry.
    AddTriggerParticle(storage, Vector3f(0, 0, 0));
    int enters = 0, exits = 0;
    // The lists hold the reports of the latest step alone, so the totals have to be added up after
    // each one.
    const auto count = [&] {
        enters += int(storage.triggerLists[TriggerModule::kEnterList].size());
        exits += int(storage.triggerLists[TriggerModule::kExitList].size());
    };
    for (int s = 0; s < 10; ++s)
    {
        Step();
        count();
    }
    EXPECT_EQ(enters, 1) << "ten steps inside, one report";
    EXPECT_EQ(storage.triggerLists[TriggerModule::kEnterList].size(), 0u);
    MoveTriggerParticle(storage, 1, Vector3f(5, 5, 0));
    Step();
    count();
    EXPECT_EQ(exits, 1);
    ASSERT_EQ(storage.triggerLists[TriggerModule::kExitList].size(), 1u);
    // The record holds the position where the particle was found outside, not its last one within
    // the box.
    EXPECT_EQ(storage.triggerLists[TriggerModule::kExitList][0].position, Vector3f(5, 5, 0));
    MoveTriggerParticle(storage, 1, Vector3f(0, 0, 0));
    Step();
    count();
    EXPECT_EQ(enters, 2) << "back in: reported again";
    EXPECT_FALSE(Dead(0) || Dead(1));
}

TEST_F(TriggerModuleTest, ReportsAndKillsFollowTheirConditions)
{
    // The first particle is inside and the second outside, so each row gives the list sizes and
    // deaths for both. In the last row the inner one dies while the outer one is reported.
    struct Case
    {
        int32_t inside, outside;
        size_t insideList, outsideList;
        bool deadIn, deadOut;
    } const cases[] = {
        { TriggerModule::kReport, TriggerModule::kIgnore, 1, 0, false, false },
        { TriggerModule::kIgnore, TriggerModule::kReport, 0, 1, false, false },
        { TriggerModule::kIgnore, TriggerModule::kKill, 0, 0, false, true },
        { TriggerModule::kKill, TriggerModule::kReport, 0, 1, true, false },
    };
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    module.collisionShapes[0].instanceID = zone.GetInstanceID();
    for (const Case& c : cases)
    {
        // New storage for each case, so that no death or remembered overlap of the row before can
        // affect this one.
        ParticleStorage fresh;
        AddTriggerParticle(fresh, Vector3f(0, 0, 0));
        AddTriggerParticle(fresh, Vector3f(5, 0, 0));
        module.inside = c.inside;
        module.outside = c.outside;
        // Which conditions are set decides whether colliders are looked up at all, so this is
        // repeated after they change.
        module.ResolveColliders(colliders, nullptr, manager);
        module.Update(fresh, 0, 0.1f, colliders, nullptr);
        EXPECT_EQ(fresh.triggerLists[TriggerModule::kInsideList].size(), c.insideList) << c.inside << "/" << c.outside;
        EXPECT_EQ(fresh.triggerLists[TriggerModule::kOutsideList].size(), c.outsideList) << c.inside << "/" << c.outside;
        EXPECT_EQ(ParticleStorage::IsDead(fresh.agePercent[0]), c.deadIn) << c.inside << "/" << c.outside;
        EXPECT_EQ(ParticleStorage::IsDead(fresh.agePercent[1]), c.deadOut) << c.inside << "/" << c.outside;
    }
}

TEST_F(TriggerModuleTest, WhenTheColliderGoesEveryParticleInsideHasLeft)
{
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    module.collisionShapes[0].instanceID = zone.GetInstanceID();
    module.inside = TriggerModule::kIgnore;
    module.exit = TriggerModule::kKill;
    AddTriggerParticle(storage, Vector3f(0, 0, 0));
    AddTriggerParticle(storage, Vector3f(5, 0, 0));
    // This step records that the first particle is inside; without it there would be nothing to
    // leave.
    Step();
    ASSERT_FALSE(Dead(0));
    DestroyObjectChecked(&zone.GetGameObject());
    // The box's object was the sole entry, and TearDown would otherwise destroy it a second time.
    made.clear();
    Step();
    EXPECT_EQ(colliders.count2D, 0u);
    // With no collider left nothing overlaps, yet Update still has to compare with the step before
    // to find the exit.
    EXPECT_TRUE(Dead(0));
    EXPECT_FALSE(Dead(1)) << "it was never inside";
}

TEST_F(TriggerModuleTest, AReferenceFindsTheColliderOfItsGameObject)
{
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    GameObject& bare = Make("no collider");
    // The ID is that of a Transform, so the lookup has to go through its game object, which here
    // has no collider.
    module.collisionShapes[0].instanceID = bare.GetTransform().GetInstanceID();
    module.collisionShapes[1].instanceID = 424242; // nothing by that ID
    AddTriggerParticle(storage, Vector3f(0, 0, 0));
    Step();
    EXPECT_EQ(colliders.count2D, 0u);
    EXPECT_FALSE(Dead(0));
    // Again a Transform's ID, but this object does have a collider, so the reference resolves to
    // it.
    module.collisionShapes[3].instanceID = zone.GetGameObject().GetTransform().GetInstanceID();
    Step();
    ASSERT_EQ(colliders.count2D, 1u);
    // Found through slot 3 but stored at index 0: resolved colliders are packed, without gaps for
    // references that led nowhere.
    EXPECT_EQ(colliders.colliders2D[0], &zone);
    EXPECT_TRUE(Dead(0));
}

TEST_F(TriggerModuleTest, ALocalSystemIsTestedWhereItIsDrawn)
{
    // The box covers x from 9 to 11, away from the particle's stored position at 0.
    BoxCollider2D& zone = Box(Vector3f(10, 0, 0));
    module.collisionShapes[0].instanceID = zone.GetInstanceID();
    AddTriggerParticle(storage, Vector3f(0, 0, 0));
    Step();
    ASSERT_FALSE(Dead(0));
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10, 0, 0));
    // The matrix shifts the particle by 10 for the test, into the middle of the box, while its
    // stored position stays local.
    Step(&moved);
    EXPECT_TRUE(Dead(0));
}

TEST_F(TriggerModuleTest, TheRadiusScaleIsAtLeastAHundredthAndScalesTheSize)
{
    module.radiusScale = 0;
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.radiusScale, 0.01f);
    module.radiusScale = 1;
    module.CheckConsistency();
    EXPECT_EQ(module.radiusScale, 1.0f);

    // The 3D side: the lanes handed to the query service.
    RecordingRaycast raycast;
    // The second particle is the one the service will report as touching.
    raycast.touching = { 1 };
    AddTriggerParticle(storage, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2.0f);
    AddTriggerParticle(storage, Vector3f(1, 2, 3), Vector3f(10, 0, 0), 0.5f);
    ParticleTriggerColliders given;
    // Filled in by hand in place of ResolveColliders, so the module calls the recording service
    // directly.
    given.count3D = 1;
    given.colliders3D[0] = reinterpret_cast<Collider*>(&raycast); // only passed through
    given.raycast = &raycast;
    module.Update(storage, 0, 0.1f, given, nullptr);
    ASSERT_EQ(raycast.given.size(), 1u);
    const ParticleRayBatch& b = raycast.given[0];
    // The radius is half the size times the scale, so the second particle with size 0.5 gets 0.25.
    EXPECT_EQ(b.radius[0], 1.0f) << "size 2, scale 1";
    EXPECT_EQ(b.radius[1], 0.25f);
    // At velocity 10 the particle moved 1 unit in 0.1 s, so the path to x 1 starts at 0.
    EXPECT_EQ(b.startX[1], 0.0f) << "the previous position, one step back";
    EXPECT_EQ(b.endX[1], 1.0f);
    // With two particles, index 2 belongs to none, so an unused lane can be told from a real one.
    EXPECT_EQ(b.index[2], 2u) << "padding lanes carry the count";
    EXPECT_EQ(raycast.givenCount, 2u);
    EXPECT_EQ(raycast.givenColliders.size(), 1u);
    EXPECT_FALSE(Dead(0));
    EXPECT_TRUE(Dead(1)) << "marked by the 3D service";
}

TEST_F(TriggerModuleTest, APreviousInsideBitTravelsWithItsParticle)
{
    BoxCollider2D& zone = Box(Vector3f(0, 0, 0));
    module.collisionShapes[0].instanceID = zone.GetInstanceID();
    module.inside = TriggerModule::kIgnore;
    module.enter = TriggerModule::kReport;
    AddTriggerParticle(storage, Vector3f(5, 0, 0));
    AddTriggerParticle(storage, Vector3f(0, 0, 0));
    // The second particle is reported as entering, and its overlap is remembered for the next
    // step.
    Step();
    ASSERT_EQ(storage.triggerLists[TriggerModule::kEnterList].size(), 1u);
    // The outside particle dies; the inside one takes its slot and is still known to be inside.
    storage.KillParticle(0);
    Step();
    // If the memory stayed with the slot instead of moving along, the particle now in slot 0 would
    // take over the dead one's outside state and be reported as entering again.
    EXPECT_TRUE(storage.triggerLists[TriggerModule::kEnterList].empty());
}
