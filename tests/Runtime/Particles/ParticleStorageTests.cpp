// Particle storage: exported records with and without the optional arrays,
// enabling arrays on live particles, kill by swap, capacity kept across
// resizes, failed growth, trail rings and the shared count.
#include <gtest/gtest.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"

// Growth the system heap cannot meet must come back as null under the
// sanitizers too, so that the full-storage path can be tested.
extern "C" const char* __asan_default_options()
{
    // The 2^50-element resize in the capacity test depends on this option: by default
    // AddressSanitizer ends the process on a request that large instead of returning null.
    return "allocator_may_return_null=1";
}

namespace
{
// Each value encodes its particle, so a moved or exported one can be recognised: position[2][3] is
// 32 and randomSeed[3] is 21. Only rotation[2] and size[0] are written, since the other axes
// belong to optional arrays. A failed assertion in here leaves Fill but not the calling test.
void Fill(ParticleStorage& s, size_t n)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            s.position[k][i] = float(i * 10 + k);
            s.velocity[k][i] = s.animatedVelocity[k][i] = 0.0f;
        }
        s.rotation[2][i] = float(i);
        s.size[0][i] = float(i) + 0.5f;
        s.color[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
        s.randomSeed[i] = uint32_t(i * 7);
        s.agePercent[i] = 50.0f;
        s.invStartLifetime[i] = 0.5f;
    }
}

TEST(ParticleStorage, BareExportHasDefaultAxisAndUniformSize)
{
    ParticleStorage s;
    Fill(s, 3);
    ParticleRecord r[2];
    // Two records starting at particle 1, so r[1] is particle 2: seed 2 * 7 = 14 and size 2.5 on
    // each axis. The inverse lifetime 0.5 gives a start lifetime of 2, and an age of 50 percent
    // leaves 1 of it.
    s.CopyToParticleRecords(r, 2, 1);
    EXPECT_EQ(r[0].axisOfRotation.y, 1.0f);
    EXPECT_EQ(r[0].axisOfRotation.x, 0.0f);
    EXPECT_EQ(r[0].angularVelocity.z, 0.0f);
    EXPECT_EQ(r[1].size.y, 2.5f);
    EXPECT_EQ(r[1].size.z, 2.5f);
    EXPECT_EQ(r[1].rotation.z, 2.0f);
    EXPECT_EQ(r[1].randomSeed, 14u);
    EXPECT_FLOAT_EQ(r[0].startLifetime, 2.0f);
    EXPECT_FLOAT_EQ(r[0].remainingLifetime, 1.0f);
    EXPECT_EQ(r[0].emitAccumulator[1], 0.0f);
}

TEST(ParticleStorage, EnablingArraysOnLiveParticles)
{
    ParticleStorage s;
    Fill(s, 4);
    // The particles exist before the arrays do, so each call must also fill in entries for them:
    // the other size axes copy size[0], the rotation axis points along y, and the rest start at
    // zero.
    ASSERT_TRUE(s.Enable3DSize());
    ASSERT_TRUE(s.Enable3DRotation());
    ASSERT_TRUE(s.EnableAngularVelocity());
    ASSERT_TRUE(s.EnableAxisOfRotation());
    ASSERT_TRUE(s.SetEmitAccumulatorCount(2));
    ASSERT_TRUE(s.EnableCustomData(ParticleStorage::kCustomData2));
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.size[1][i], s.size[0][i]);
        EXPECT_EQ(s.size[2][i], s.size[0][i]);
        EXPECT_EQ(s.rotation[0][i], 0.0f);
        EXPECT_EQ(s.angularVelocity[0][i], 0.0f);
        EXPECT_EQ(s.axisOfRotation[1][i], 1.0f);
        EXPECT_EQ(s.customData[1][3][i], 0.0f);
    }
    ASSERT_TRUE(s.Resize(8));
    EXPECT_EQ(s.customData[1][0][7], 0.0f) << "new custom data is zero";
    EXPECT_EQ(s.angularVelocity[1].size(), 8u);
    s.Drop3DRotation();
    EXPECT_FALSE(s.Has3DRotation());
    EXPECT_EQ(s.rotation[0].size(), 8u) << "the arrays stay";
}

TEST(ParticleStorage, KillSwapsTheLastParticleIn)
{
    ParticleStorage s;
    Fill(s, 4);
    ASSERT_TRUE(s.EnableLightFlags());
    s.lightFlags[0] = 0x8u; // particle 3
    // Particle 3 takes slot 1 and brings all its values: seed 3 * 7 = 21, z position 3 * 10 + 2 =
    // 32, and its light bit goes from 0x8 to 0x2.
    s.KillParticle(1);
    EXPECT_EQ(s.GetParticleCount(), 3u);
    EXPECT_EQ(s.randomSeed[1], 21u);
    EXPECT_EQ(s.position[2][1], 32.0f);
    EXPECT_EQ(s.lightFlags[0] & 0x2u, 0x2u) << "the light bit moves too";
    s.KillParticle(2); // the last one onto itself
    EXPECT_EQ(s.GetParticleCount(), 2u);
    EXPECT_EQ(s.randomSeed[1], 21u);
    EXPECT_EQ(s.randomSeed[0], 0u);
}

TEST(ParticleStorage, ResizeKeepsCapacityAndGrowthFailureCountsAsFull)
{
    ParticleStorage s;
    ASSERT_TRUE(s.Reserve(64));
    ASSERT_TRUE(s.EnableEmitterVelocity());
    Fill(s, 40);
    // Neither the address nor the byte total may change below, because 64 particles fit the
    // reserved capacity and shrinking to zero gives nothing back.
    const float* before = s.position[0].data();
    const size_t bytes = GetMemoryManager().GetAllocator(kMemDynamicArray)->GetAllocatedMemorySize();
    ASSERT_TRUE(s.Resize(0));
    ASSERT_TRUE(s.Resize(64));
    EXPECT_EQ(s.position[0].data(), before);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDynamicArray)->GetAllocatedMemorySize(), bytes) << "nothing allocated";
    EXPECT_EQ(s.GetCapacity(), 64u);

    // As a byte count this request wraps around size_t, while 2^50 elements can be expressed but
    // not allocated. Both must fail before the count or any array changes.
    EXPECT_FALSE(s.Reserve(~size_t(0) / 2)) << "an overflowing size";
    EXPECT_FALSE(s.Resize(size_t(1) << 50)) << "memory that cannot be had";
    EXPECT_EQ(s.GetParticleCount(), 64u);
    EXPECT_EQ(s.emitterVelocity[2].size(), 64u);
}

TEST(ParticleStorage, AgeAtOneHundredIsAlive)
{
    EXPECT_FALSE(ParticleStorage::IsDead(100.0f));
    // This literal rounds to the next float above 100, so the limit has no tolerance.
    EXPECT_TRUE(ParticleStorage::IsDead(100.00001f));
}

TEST(ParticleStorage, TrailRingsKeepTheNewestPointsInOrder)
{
    ParticleStorage s;
    Fill(s, 2);
    ASSERT_TRUE(s.EnableTrailHistory());
    ParticleTrailHistory& h = s.trailHistory;
    ASSERT_EQ(h.entriesPerParticle, 4u);
    // The head is the slot of the newest point. An empty ring starts at the last slot, 3, so that
    // the first point lands in slot 0.
    EXPECT_EQ(h.head[1], 3u);
    EXPECT_EQ(h.count[1], 0u);
    // Particle 1 has written six points: the ring holds 2, 3, 4, 5 with 5 at slot 1.
    for (uint32_t k = 0; k < 4; ++k)
        h.points[4 + k] = Vector4f(float(k == 0 ? 4 : k == 1 ? 5 : k), 0, 0, 0);
    h.head[1] = 1;
    h.count[1] = 4;
    // Widening the rings moves particle 1 from points[4] to points[6] and unrolls it, oldest
    // first: 2, 3, 4, 5 in slots 0 to 3, hence head 3. A plain slot-by-slot copy would leave 4, 5,
    // 2, 3.
    ASSERT_TRUE(h.Resize(s.GetCapacity(), 6));
    EXPECT_EQ(h.count[1], 4u);
    EXPECT_EQ(h.head[1], 3u);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(h.points[6 + k].x, float(k + 2)) << k;
    ASSERT_TRUE(h.Resize(s.GetCapacity(), 4));
    ASSERT_TRUE(s.Resize(3));
    EXPECT_EQ(h.count[2], 0u);
    EXPECT_EQ(h.head[2], 3u);
    s.KillParticle(0);
    EXPECT_EQ(h.count[0], 0u) << "the last slot (empty) moved over the first";
}

TEST(ParticleStorage, LastReleaseFreesStorageAndModules)
{
    ParticleStorage* s = VR_NEW(ParticleStorage, kMemParticles)();
    ParticleSystemModuleSet* m = VR_NEW(ParticleSystemModuleSet, kMemParticles)();
    // The storage's count covers the module set as well. It goes from 1 to 2 here, so the first
    // release leaves both objects alive and the second frees them.
    s->AddReference(); // a render job
    EXPECT_FALSE(ReleaseParticleData(s, m)) << "the system lets go first";
    EXPECT_EQ(s->GetReferenceCount(), 1);
    EXPECT_TRUE(ReleaseParticleData(s, m)) << "the job frees both";
}
}
