// The Trigger module inside the particle system's step: its colliders are
// resolved before the update through the 2D physics interface (not at all
// while every action is ignore), and what its tests mark is killed in the
// same frame.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/Transform.h"

#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"

namespace
{
namespace trigger_system_tests
{
// Every ID names the same stand-in collider, which contains every particle.
class InsideEverything2D final : public IPhysics2D
{
public:
    void FixedUpdate() override {}
    void InterpolateRigidbodies() override {}
    size_t GetCollidersByInstanceID(const int32_t* ids, size_t count, Collider2D** out) override
    {
        ++lookups;
        size_t n = 0;
        for (size_t i = 0; i < count; ++i)
            if (ids[i] != 0)
                out[n++] = reinterpret_cast<Collider2D*>(this);
        return n;
    }
    void FindParticlesInColliders(ParticleTriggerGroup* groups, size_t groupCount, Collider2D* const*, size_t) override
    {
        for (size_t g = 0; g < groupCount; ++g)
            for (int l = 0; l < 4; ++l)
                groups[g].result[l] = 1;
        tested += groupCount;
    }
    int lookups = 0;
    size_t tested = 0;
};

struct ScopedPhysics2D
{
    InsideEverything2D fake;
    ScopedPhysics2D() { SetPhysics2DInterface(&fake); }
    ~ScopedPhysics2D() { SetPhysics2DInterface(nullptr); }
};
} // namespace trigger_system_tests
} // namespace

using namespace trigger_system_tests;

TEST_F(ParticleSystemTest, TriggerInsideKillsParticlesInTheFrameTheyOverlap)
{
    ScopedPhysics2D physics;
    ParticleSystem& system = NewSystem();
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 500.0f);
    TriggerModule& trigger = system.GetModules().trigger;
    trigger.enabled = true;
    trigger.collisionShapes[0].instanceID = system.GetGameObject().GetTransform().GetInstanceID();
    system.Play();
    Frame(0.02f);
    // The particles born in a frame are first tested in the next one.
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    Frame(0.02f);
    const ParticleStorage& p = system.GetParticles();
    ASSERT_GT(p.GetParticleCount(), 0u);
    EXPECT_GT(physics.fake.tested, 0u);
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
        EXPECT_TRUE(ParticleStorage::IsDead(p.agePercent[i])) << i;
}

TEST_F(ParticleSystemTest, TriggerIgnoringEverythingLooksUpNoCollider)
{
    ScopedPhysics2D physics;
    ParticleSystem& system = NewSystem();
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 500.0f);
    TriggerModule& trigger = system.GetModules().trigger;
    trigger.enabled = true;
    trigger.inside = TriggerModule::kIgnore;
    trigger.collisionShapes[0].instanceID = system.GetGameObject().GetTransform().GetInstanceID();
    system.Play();
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(physics.fake.lookups, 0);
    EXPECT_EQ(physics.fake.tested, 0u);
    const ParticleStorage& p = system.GetParticles();
    ASSERT_GT(p.GetParticleCount(), 0u);
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
        EXPECT_FALSE(ParticleStorage::IsDead(p.agePercent[i])) << i;
}
