// Trails: points recorded and expired per step, the ring's growth and its
// cap, the share of particles with trails, the vertex count, and the ribbon
// the trail job writes from them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/Rendering/LineBuilder.h"
#include "Runtime/Particles/Rendering/ParticleTrailGeometry.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"
#include "tests/support/StoredForm.h"

namespace
{
// n particles at the origin, alive, with a 10 s life and seeds 0, 1, 2, …
void MakeTrailParticles(ParticleStorage& s, size_t n)
{
    // A failed assertion here returns from this helper but not from the calling test, which goes
    // on with the storage as it stands. The ratio test asks for 200 particles, so Resize must also
    // succeed beyond the 32 reserved.
    ASSERT_TRUE(s.Reserve(32));
    ASSERT_TRUE(s.Resize(n));
    ASSERT_TRUE(s.EnableTrailHistory());
    for (size_t i = 0; i < n; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            s.position[a][i] = 0.0f;
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        }
        s.size[0][i] = 1.0f;
        s.color[i] = ColorRGBA32(255, 255, 255, 255);
        s.randomSeed[i] = uint32_t(i * 7919);
        // Ten percent of the 10 s that the inverse lifetime 0.1 stands for: the particles are 1 s
        // old, far from dying.
        s.agePercent[i] = 10.0f;
        s.invStartLifetime[i] = 0.1f;
    }
}

void MoveAll(ParticleStorage& s, float dx)
{
    for (size_t i = 0; i < s.GetParticleCount(); ++i)
        s.position[0][i] += dx;
}

TEST(TrailModule, ChecksClampTheStoredValues)
{
    TrailModule t;
    t.ratio = 1.5f;
    t.lifetime.scalar = -2.0f;
    t.minVertexDistance = -1.0f;
    // NaN compares false with every number, so a bare "below zero" test would let it through; the
    // check has to turn it into 0.
    t.widthOverTrail.scalar = NAN;
    t.CheckConsistency();
    EXPECT_EQ(t.ratio, 1.0f);
    EXPECT_EQ(t.lifetime.scalar, 0.0f);
    EXPECT_EQ(t.minVertexDistance, 0.0f);
    EXPECT_EQ(t.widthOverTrail.scalar, 0.0f);
}

TEST(TrailModule, PointsFollowMovementAndExpire)
{
    ParticleStorage s;
    MakeTrailParticles(s, 1);
    TrailModule t;
    t.enabled = true;
    t.minVertexDistance = 0.5f;
    t.lifetime.Reset(kMinMaxCurveScalar, 0.1f); // 1 s of a 10 s life
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 1u);
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 1u) << "standing still records nothing";
    MoveAll(s, 0.4f);
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 1u) << "not far enough yet";
    // 0.4 and 0.2 are both under the minimum of 0.5, but together they put the particle 0.6 from
    // its last recorded point. The distance counts from that point, not from the previous step.
    MoveAll(s, 0.2f);
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 2u);
    for (int k = 0; k < 6; ++k)
        t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 2u) << "the first point is 0.9 s old";
    // 0.9 s plus 0.15 s is clearly past the limit, where a step of 0.1 would land on 1 s itself
    // and leave the result to rounding. The second point is 0.75 s old and stays.
    t.Update(s, 0, 0.15f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 1u) << "and now over a second";
    s.agePercent[0] = 100.5f;
    // A move of 5 would earn a live particle a second point. The point still held is 0.85 s old
    // after this step, so no expiry hides a new one.
    MoveAll(s, 5.0f);
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[0], 1u) << "a dead particle records nothing";
}

TEST(TrailModule, RingsDoubleInOrderUpToTheirCap)
{
    ParticleStorage s;
    MakeTrailParticles(s, 2);
    TrailModule t;
    t.enabled = true;
    t.minVertexDistance = 0.0f;
    // Points may live for the whole 10 s. The 3000 later steps of 1 ms add 3 s, so points leave
    // the ring through its cap, not through age.
    t.lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    const uint32_t first = s.trailHistory.entriesPerParticle;
    // Runs first + 1 steps, one more than the ring holds, so the last one forces the growth. The
    // move comes before the update, hence the recorded x values start at 1.
    for (uint32_t k = 0; k <= first; ++k)
    {
        MoveAll(s, 1.0f);
        t.Update(s, 0, 0.001f, nullptr);
    }
    ASSERT_EQ(s.trailHistory.entriesPerParticle, first * 2);
    const ParticleTrailHistory& h = s.trailHistory;
    // Particle 1 is read because its block begins at entriesPerParticle: doubling that shifts the
    // block, so its points must have been carried along. Inside the block, start is the oldest
    // entry and the index wraps.
    for (uint32_t k = 0; k < h.count[1]; ++k)
        EXPECT_EQ(h.points[h.entriesPerParticle + (h.start[1] + k) % h.entriesPerParticle].x, float(k + 1)) << "oldest first, for every particle";
    for (uint32_t k = 0; k < 3000; ++k)
    {
        MoveAll(s, 1.0f);
        t.Update(s, 0, 0.001f, nullptr);
    }
    EXPECT_EQ(h.entriesPerParticle, TrailModule::kMaxPointsPerParticle);
    EXPECT_EQ(h.count[0], TrailModule::kMaxPointsPerParticle);
    EXPECT_EQ(h.points[h.head[0]].x, s.position[0][0]) << "the newest point is kept, the oldest dropped";
}

TEST(TrailModule, ARatioPicksTheSameParticlesEveryStep)
{
    ParticleStorage s;
    MakeTrailParticles(s, 200);
    TrailModule t;
    t.enabled = true;
    t.ratio = 0.5f;
    t.minVertexDistance = 0.0f;
    std::vector<bool> first;
    for (int step = 0; step < 5; ++step)
    {
        MoveAll(s, 1.0f);
        t.Update(s, 0, 0.01f, nullptr);
        std::vector<bool> has;
        // True for a particle that got a point in every step so far. One picked in some steps but
        // not in others would fall behind step + 1 and break the match with the first step.
        for (size_t i = 0; i < 200; ++i)
            has.push_back(s.trailHistory.count[i] == uint32_t(step + 1));
        if (step == 0)
            first = has;
        EXPECT_EQ(has, first) << step;
    }
    const size_t picked = size_t(std::count(first.begin(), first.end(), true));
    // About 100 of 200 are expected with a standard deviation near 7, so the bounds lie some four
    // deviations out.
    EXPECT_GT(picked, 70u);
    EXPECT_LT(picked, 130u);
}

// A stored trail module whose world space differs from the current one.
struct TrailSpaceRecord
{
    bool worldSpace;
    static const char* GetTypeString() { return "TrailModule"; }
    template<class T>
    void Transfer(T& t)
    {
        // Written as true, so that reading the record leaves the module enabled.
        bool enabled = true;
        t.Transfer(enabled, "enabled");
        t.Align();
        t.Transfer(worldSpace, "worldSpace");
    }
};

TEST(TrailModule, AChangeOfWorldSpaceClearsTheTrails)
{
    ParticleStorage s;
    MakeTrailParticles(s, 3);
    TrailModule t;
    t.enabled = true;
    t.Update(s, 0, 0.1f, nullptr);
    ASSERT_EQ(s.trailHistory.count[2], 1u);
    TrailSpaceRecord same{ false };
    testsupport::ReadThroughTypeTreeInPlace(t, same);
    MoveAll(s, 1.0f);
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[2], 2u) << "the same space keeps them";
    TrailSpaceRecord other{ true };
    testsupport::ReadThroughTypeTreeInPlace(t, other);
    MoveAll(s, 1.0f);
    // Without the clearing the count would be 3: two kept points and the new one. Positions
    // recorded in one space would mean other places in the other.
    t.Update(s, 0, 0.1f, nullptr);
    EXPECT_EQ(s.trailHistory.count[2], 1u) << "cleared, then this step's point";
}

TEST(TrailModule, TheVertexCountIsTwoPerPointPlusFour)
{
    ParticleStorage s;
    MakeTrailParticles(s, 3);
    TrailModule t;
    t.enabled = true;
    t.minVertexDistance = 0.0f;
    // Particles 0, 1, 2 with 0, 1 and 3 points.
    for (int step = 0; step < 3; ++step)
    {
        MoveAll(s, 1.0f);
        // The second argument is the first particle to update: step 0 covers particles 1 and 2,
        // the later steps particle 2 alone.
        t.Update(s, step == 0 ? 1 : 2, 0.01f, nullptr);
    }
    ASSERT_EQ(s.trailHistory.count[0], 0u);
    ASSERT_EQ(s.trailHistory.count[1], 1u);
    ASSERT_EQ(s.trailHistory.count[2], 3u);
    t.CountVertices(s);
    // 0 + (2 × 1 + 4) + (2 × 3 + 4) = 16: a particle without points adds nothing, not even the
    // four.
    EXPECT_EQ(t.vertexEstimate, 16u);
}

// A camera looking down −z from the origin: camera space is world space.
struct TrailJob
{
    ParticleStorage storage;
    ParticleSystemModuleSet modules;
    ParticleTrailJobRecord record;
    std::vector<LineBuilderVertex> out;

    // The update comes before the move, so the newest point lies one unit behind the particle. The
    // ribbon has a row of two vertices for each point and one for the particle itself, and one
    // vertex is doubled at both ends: 2 × (points + 1) + 2, the same as 2 × points + 4.
    explicit TrailJob(uint32_t points)
    {
        record.pointToCamera.SetIdentity();
        record.inverseView.SetIdentity();
        record.localToWorld.SetIdentity();
        MakeTrailParticles(storage, 1);
        modules.trail.enabled = true;
        modules.trail.minVertexDistance = 0.0f;
        for (uint32_t k = 0; k < points; ++k)
        {
            modules.trail.Update(storage, 0, 0.01f, nullptr);
            MoveAll(storage, 1.0f);
        }
    }
    void Write()
    {
        const uint64_t n = CountParticleTrailVertices(storage);
        // The two extra vertices carry u = −1, which the ribbon does not use, so a write past the
        // reserve shows.
        out.assign(size_t(n) + 2, LineBuilderVertex{ Vector3f(-7, -7, -7), ColorRGBA32(1, 2, 3, 4), -1.0f, -1.0f });
        WriteParticleTrailVertices(out.data(), uint32_t(n), storage, modules, record);
    }
};

TEST(ParticleTrailGeometry, OnePointMakesAStripOfSix)
{
    TrailJob job(1);
    job.Write();
    ASSERT_EQ(job.out.size(), 6u + 2);
    EXPECT_EQ(job.out[6].u, -1.0f) << "nothing past the reserve";
    EXPECT_EQ(job.out[0].position.x, job.out[1].position.x) << "the doubled first vertex";
    EXPECT_EQ(job.out[4].position.y, job.out[5].position.y) << "the doubled last vertex";
    // The head at x = 1, the point at x = 0; width 1 across y.
    EXPECT_FLOAT_EQ(job.out[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(job.out[0].position.y - job.out[2].position.y), 1.0f);
    EXPECT_FLOAT_EQ(job.out[4].position.x, 0.0f);
}

TEST(ParticleTrailGeometry, TextureModeTwoSpacesUByPointIndex)
{
    TrailJob job(4);
    job.modules.trail.textureMode = 2;
    job.Write();
    ASSERT_EQ(job.out.size(), 12u + 2) << "2 × 4 + 4";
    // Four points and the particle itself make five rows, so u rises by 1/4 per row, from 0 at the
    // particle to 1 at the oldest point.
    const float expected[5] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    // Vertices per point: 3, then 2 each, then 3.
    const size_t firstOfPoint[5] = { 0, 3, 5, 7, 9 };
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(job.out[firstOfPoint[k]].u, expected[k]) << k;
    EXPECT_FLOAT_EQ(job.out[11].u, 1.0f);
}

TEST(ParticleTrailGeometry, WorldScaleWidensAndShrunkTrailsFillTheReserve)
{
    float width[2];
    for (int i = 0; i < 2; ++i)
    {
        TrailJob job(2);
        job.record.worldScale = i == 0 ? Vector3f(1, 1, 1) : Vector3f(2, 2, 2);
        job.Write();
        width[i] = std::fabs(job.out[0].position.y - job.out[2].position.y);
    }
    EXPECT_FLOAT_EQ(width[1], 2.0f * width[0]);

    TrailJob job(3);
    const uint64_t reserved = CountParticleTrailVertices(job.storage);
    // Three points reserved ten vertices, but one point makes a strip of six. Slots 6 to 9 have to
    // repeat vertex 5, which gives triangles without area instead of stray ones; slot 10 is the
    // guard.
    job.storage.trailHistory.count[0] = 1; // points expired after the count
    std::vector<LineBuilderVertex> out(size_t(reserved) + 1, LineBuilderVertex{ Vector3f(-7, -7, -7), ColorRGBA32(), -1.0f, -1.0f });
    WriteParticleTrailVertices(out.data(), uint32_t(reserved), job.storage, job.modules, job.record);
    EXPECT_EQ(out[size_t(reserved) - 1].position.x, out[5].position.x) << "the rest repeats the last vertex";
    EXPECT_EQ(out[size_t(reserved)].u, -1.0f);
}

// Trails that do not die with their particles keep the dead particles, stopped,
// until the last trail point has expired.
TEST_F(ParticleSystemTest, TrailsThatOutliveTheirParticlesKeepThemStill)
{
    ParticleSystem& system = NewSystem();
    ParticleSystemModuleSet& m = system.GetModules();
    m.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f);
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    m.emission.SetBurstCount(1);
    // Equal limits make the burst exactly three, and with the rate at 0 nothing else is born, so
    // the counts below are exact.
    m.emission.m_Bursts[0].minCount = m.emission.m_Bursts[0].maxCount = 3;
    m.trail.enabled = true;
    m.trail.dieWithParticles = false;
    m.trail.minVertexDistance = 0.0f;
    system.Play();
    for (int f = 0; f < 8; ++f)
        Frame(0.03f);
    const ParticleStorage& p = system.GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 3u) << "0.24 s: dead, but their trails still have points";
    EXPECT_TRUE(ParticleStorage::IsDead(p.agePercent[0]));
    EXPECT_EQ(p.velocity[2][0], 0.0f) << "stopped where they died";
    for (int f = 0; f < 10; ++f)
        Frame(0.03f);
    EXPECT_EQ(system.GetParticleCount(), 0u) << "gone once the last point expired";
}
}
