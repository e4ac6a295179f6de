// Sub-emitters: the grouped list a system's update sees, older records with
// two emitters per kind, spawn requests and their catch-up, deaths, births
// that wait for the sub-system's start delay, and systems that feed themselves.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"
#include "tests/support/StoredForm.h"

namespace
{
struct SubEmitterCase
{
    std::vector<std::pair<int, int32_t>> list; // system (0..2, 3 missing, 4 inactive) and kind
    std::vector<int> expected;
    int32_t births, collisions, deaths;
};

TEST_F(ParticleSystemTest, SubEmittersComeOutGroupedOnceAndUsable)
{
    ParticleSystem* systems[5] = { &NewSystem(), &NewSystem(), &NewSystem(), nullptr, &NewSystem() };
    systems[4]->GetGameObjectPtr()->SetActive(false);
    const SubEmitterCase cases[] = {
        { { { 0, kSubEmitterDeath }, { 1, kSubEmitterBirth }, { 2, kSubEmitterCollision } }, { 1, 2, 0 }, 1, 1, 1 },
        { { { 0, kSubEmitterBirth }, { 0, kSubEmitterBirth }, { 1, kSubEmitterDeath } }, { 0, 1 }, 1, 0, 1 },
        { { { 3, kSubEmitterBirth }, { 4, kSubEmitterBirth }, { 2, kSubEmitterBirth } }, { 2 }, 1, 0, 0 },
    };
    for (const SubEmitterCase& c : cases)
    {
        SubModule sub;
        sub.enabled = true;
        for (const auto& [index, kind] : c.list)
        {
            SubEmitterData data;
            data.emitter.instanceID = index == 3 ? 0x7FFFFFF0 : systems[index]->GetInstanceID();
            data.type = kind;
            sub.subEmitters.push_back(data);
        }
        ParticleSystem* out[3] = {};
        int32_t births = -1, collisions = -1, deaths = -1;
        ASSERT_LE(sub.GetSubEmitterCapacity(), 3u);
        const size_t n = sub.GetSubEmitters(out, nullptr, births, collisions, deaths);
        ASSERT_EQ(n, c.expected.size());
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i], systems[c.expected[i]]) << i;
        EXPECT_EQ(births, c.births);
        EXPECT_EQ(collisions, c.collisions);
        EXPECT_EQ(deaths, c.deaths);
        sub.enabled = false;
        EXPECT_EQ(sub.GetSubEmitters(out, nullptr, births, collisions, deaths), 0u);
    }
}

// Version 1 kept two emitters per kind in fields of their own.
struct SubModuleV1
{
    ModuleReference<ParticleSystemReferenceTag> birth, death1;
    static const char* GetTypeString() { return "SubModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        bool enabled = true;
        t.Transfer(enabled, "enabled");
        t.Align();
        t.Transfer(birth, "subEmitterBirth");
        t.Transfer(death1, "subEmitterDeath1");
    }
};

TEST_F(ParticleSystemTest, OlderSubModuleRecordsConvert)
{
    SubModuleV1 old;
    old.birth.instanceID = 11;
    old.death1.instanceID = 22;
    SubModule read;
    testsupport::ReadThroughTypeTreeInPlace(read, old);
    ASSERT_EQ(read.subEmitters.size(), 2u);
    EXPECT_EQ(read.subEmitters[0].emitter.instanceID, 11);
    EXPECT_EQ(read.subEmitters[0].type, kSubEmitterBirth);
    EXPECT_EQ(read.subEmitters[1].emitter.instanceID, 22);
    EXPECT_EQ(read.subEmitters[1].type, kSubEmitterDeath);

    SubModuleV1 empty;
    testsupport::ReadThroughTypeTreeInPlace(read, empty);
    ASSERT_EQ(read.subEmitters.size(), 1u) << "no emitter at all still leaves one entry";
    EXPECT_EQ(read.subEmitters[0].emitter.instanceID, 0);
    EXPECT_EQ(read.GetSubEmitterCapacity(), 0u) << "a lone entry that names nothing counts as none";
}

struct SpawnCase
{
    float lifetime, duration;
    size_t count;
    float agePercent;
};

// A request older than the sub-system's particles is dropped; a long one is
// caught up in steps of at most a second (or the sub-system's duration).
TEST_F(ParticleSystemTest, SpawnRequestsCatchUpInLongSteps)
{
    for (const SpawnCase& c : { SpawnCase{ 20.0f, 5.0f, 1, 60.0f }, SpawnCase{ 20.0f, 0.5f, 1, 62.5f }, SpawnCase{ 5.0f, 5.0f, 0, 0.0f } })
    {
        ParticleSystem& child = NewSystem();
        child.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, c.lifetime);
        child.GetMainSettings().lengthInSec = c.duration;
        SubEmitterSpawnRequest q;
        q.totalCount = 1;
        q.pendingTime = 12.5f;
        q.dt = 0.0001f;
        child.SpawnFromRequest(q);
        ASSERT_EQ(child.GetParticleCount(), c.count) << c.lifetime;
        if (c.count > 0)
        {
            EXPECT_NEAR(child.GetParticles().agePercent[0], c.agePercent, 1e-3f) << c.duration;
        }
    }
}

// Particles that die in the step they are born in still start their death
// sub-emitter, which makes its first burst's count (3 of 3 to 2).
TEST_F(ParticleSystemTest, DeathsInTheBirthStepSpawnTheBurstCount)
{
    ParticleSystem& parent = NewSystem();
    ParticleSystem& child = NewSystem();
    parent.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.0001f);
    parent.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    EmissionModule& burst = child.GetModules().emission;
    burst.SetBurstCount(1);
    burst.m_Bursts[0].minCount = 3;
    burst.m_Bursts[0].maxCount = 2;
    AddSubEmitter(parent, child, kSubEmitterDeath);
    parent.Play();
    // One step, simulated before the emission: every death so far was in the birth step.
    Frame(0.02f);
    EXPECT_LE(parent.GetParticleCount(), 1u) << "only a particle born at the step's end lives";
    const size_t n = child.GetParticleCount();
    EXPECT_GT(n, 0u);
    EXPECT_EQ(n % 3, 0u) << n;
}

// A birth sub-emitter waits for its start delay in the parent particle's age.
TEST_F(ParticleSystemTest, BirthSubEmittersWaitForTheirStartDelay)
{
    ParticleSystem& parent = NewSystem();
    ParticleSystem& child = NewSystem();
    EmissionModule& emission = parent.GetModules().emission;
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    emission.SetBurstCount(1);
    emission.m_Bursts[0].minCount = emission.m_Bursts[0].maxCount = 1;
    child.GetMainSettings().startDelay.Reset(kMinMaxCurveScalar, 0.5f);
    child.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    AddSubEmitter(parent, child, kSubEmitterBirth);
    parent.Play();
    for (int f = 0; f < 4; ++f)
        Frame(0.1f);
    ASSERT_EQ(parent.GetParticleCount(), 1u);
    EXPECT_EQ(child.GetParticleCount(), 0u) << "the parent particle is 0.4 s old";
    for (int f = 0; f < 3; ++f)
        Frame(0.1f);
    EXPECT_GT(child.GetParticleCount(), 0u) << "the parent particle is 0.7 s old";
    EXPECT_EQ(parent.GetParticles().GetEmitAccumulatorCount(), 1);
}

// A system naming itself is left out of its own sub-emitters: it runs as its twin does.
TEST_F(ParticleSystemTest, ASystemThatFeedsItselfIsLeftOut)
{
    ParticleSystem& self = NewSystem(77);
    ParticleSystem& twin = NewSystem(77);
    AddSubEmitter(self, self, kSubEmitterBirth);
    AddSubEmitter(self, self, kSubEmitterDeath);
    self.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f);
    twin.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f);
    self.Play();
    twin.Play();
    for (int f = 0; f < 10; ++f)
        Frame(0.1f);
    EXPECT_GT(twin.GetParticleCount(), 0u);
    EXPECT_EQ(self.GetParticleCount(), twin.GetParticleCount());
}

// The prewarm follows the longest chain of start lifetimes and ends on loops.
TEST_F(ParticleSystemTest, SubEmitterLifetimeFollowsChainsAndEndsOnLoops)
{
    ParticleSystem& a = NewSystem();
    ParticleSystem& b = NewSystem();
    ParticleSystem& c = NewSystem();
    b.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 3.0f);
    c.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 4.0f);
    AddSubEmitter(a, a);
    AddSubEmitter(a, b);
    AddSubEmitter(b, c, kSubEmitterDeath);
    AddSubEmitter(b, a);
    AddSubEmitter(c, b);
    EXPECT_FLOAT_EQ(a.SubEmitterLifetime(1.0f), 8.0f);
    EXPECT_FLOAT_EQ(c.SubEmitterLifetime(0.0f), 8.0f) << "c, b (3), a (5): a's own entry and b again are not followed";
}
}
