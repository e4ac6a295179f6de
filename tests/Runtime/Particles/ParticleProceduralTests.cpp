// The analytic (procedural) evaluation: a simulation that restarts a system
// whose motion has a closed form records its emission in batches and makes
// the particles at the end, each moved to its age in closed form. Its
// particles are those a twin simulated step by step holds (the twin is kept
// off the procedural path by a clamp that never bites), and every one lies
// inside the system's analytic bounds, which are also what an unseen
// system's renderer keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Particles/ParticleSystemFixture.h"

namespace
{
namespace particle_procedural
{
struct Case
{
    const char* what;
    void (*setUp)(ParticleSystem&);
    // Simulated from a restart; 0 for a looping system's prewarm.
    float seconds;
    // How far a stepped particle may stand from its closed-form twin (gravity's steps).
    float positionTolerance;
};

float AgeInSeconds(const ParticleStorage& p, size_t i)
{
    return p.agePercent[i] * 0.01f / p.invStartLifetime[i];
}

// Each particle's age, and each axis's positions, sorted.
struct Summary
{
    std::vector<float> ages;
    std::vector<float> axes[3];
};

Summary Summarise(ParticleSystem& s)
{
    const ParticleStorage& p = s.GetParticles();
    Summary out;
    for (size_t i = 0; i < s.GetParticleCount(); ++i)
    {
        out.ages.push_back(AgeInSeconds(p, i));
        for (int a = 0; a < 3; ++a)
            out.axes[a].push_back(p.position[a][i]);
    }
    std::sort(out.ages.begin(), out.ages.end());
    for (auto& axis : out.axes)
        std::sort(axis.begin(), axis.end());
    return out;
}

void KeepOffTheProceduralPath(ParticleSystem& s)
{
    ClampVelocityModule& clamp = s.GetModules().clampVelocity;
    clamp.enabled = true;
    clamp.magnitude.Reset(kMinMaxCurveScalar, 1e9f);
}

void Restart(ParticleSystem& s, const Case& c)
{
    if (c.seconds > 0.0f)
    {
        s.GetMainSettings().looping = false;
        s.Simulate(ParticleSystem::kSimulateFixedSteps | ParticleSystem::kSimulateRestart, c.seconds);
    }
    else
    {
        s.GetMainSettings().looping = true;
        s.GetMainSettings().prewarm = true;
        s.Play();
    }
}
// A start speed of 4 along z, drawn stretched by half the velocity and twice the size.
void MoveStretched(ParticleSystem& s, ParticleRendererSettings& r)
{
    s.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 4.0f);
    r.renderMode = kParticleRenderStretchedQuad;
    r.velocityScale = 0.5f;
    r.lengthScale = 2.0f;
}
} // namespace particle_procedural
} // namespace

using namespace particle_procedural;

TEST_F(ParticleSystemTest, AProceduralSimulationMakesTheParticlesOfAStepByStepOne)
{
    const Case cases[] = {
        { "plain, part of a cycle", [](ParticleSystem&) {}, 1.5f, 1e-3f },
        { "plain, past a lifetime", [](ParticleSystem&) {}, 3.3f, 1e-3f },
        { "a looping system's prewarm", [](ParticleSystem&) {}, 0.0f, 1e-3f },
        { "constant gravity", [](ParticleSystem& s) { s.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f); }, 1.5f, 0.08f },
        { "a random start speed",
            [](ParticleSystem& s) {
                s.GetModules().initial.startSpeed.Reset(kMinMaxCurveRandomBetweenScalars, 4.0f);
                s.GetModules().initial.startSpeed.minScalar = 1.0f;
            },
            1.5f, 1e-3f },
        { "a cone", [](ParticleSystem& s) { s.GetModules().shape.enabled = true; }, 1.5f, 1e-3f },
        { "a constant velocity",
            [](ParticleSystem& s) {
                s.GetModules().velocity.enabled = true;
                s.GetModules().velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
            },
            1.5f, 1e-3f },
        { "a constant force",
            [](ParticleSystem& s) {
                s.GetModules().force.enabled = true;
                s.GetModules().force.y.Reset(kMinMaxCurveScalar, 3.0f);
            },
            1.5f, 0.08f },
        { "a burst and a slow rate",
            [](ParticleSystem& s) {
                EmissionModule& e = s.GetModules().emission;
                e.rateOverTime.Reset(kMinMaxCurveScalar, 4.0f);
                e.SetBurstCount(1);
                e.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.5f, 12, 12, 1, 0.01f };
            },
            1.5f, 1e-3f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto make = [&](bool stepped) -> ParticleSystem& {
            ParticleSystem& s = NewSystem(99);
            s.GetMainSettings().lengthInSec = 2.0f;
            s.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
            s.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
            c.setUp(s);
            if (stepped)
                KeepOffTheProceduralPath(s);
            Restart(s, c);
            return s;
        };
        ParticleSystem& analytic = make(false);
        ParticleSystem& stepped = make(true);
        ASSERT_TRUE(analytic.GetRunState().proceduralPossible);
        ASSERT_FALSE(stepped.GetRunState().proceduralPossible);
        EXPECT_FALSE(analytic.GetRunState().proceduralRecords.empty()) << "emission kept in batches";
        EXPECT_TRUE(stepped.GetRunState().proceduralRecords.empty());
        const Summary a = Summarise(analytic), b = Summarise(stepped);
        ASSERT_GT(a.ages.size(), 10u);
        ASSERT_EQ(a.ages.size(), b.ages.size());
        for (size_t i = 0; i < a.ages.size(); ++i)
        {
            EXPECT_NEAR(a.ages[i], b.ages[i], 1e-3f) << "age " << i;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(a.axes[axis][i], b.axes[axis][i], c.positionTolerance) << "axis " << axis << " particle " << i;
        }
        // Every particle inside the analytic bounds (the simulation space is the system's own).
        const MinMaxAABB& box = analytic.GetRunState().bounds;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(a.axes[axis].front(), (&box.m_Min.x)[axis]) << "axis " << axis;
            EXPECT_LE(a.axes[axis].back(), (&box.m_Max.x)[axis]) << "axis " << axis;
        }
        // Played on after the simulation, step by step, it stays the twin of the stepped one.
        analytic.Play();
        stepped.Play();
        for (int i = 0; i < 10; ++i)
            Frame(0.02f);
        EXPECT_EQ(analytic.GetParticleCount(), stepped.GetParticleCount());
    }
}

// An unseen system's renderer holds the box of everywhere its particles can
// go, not where they were when it was last seen: a twin that was seen all
// along has every particle inside it, however far they went since.
TEST_F(ParticleSystemTest, AnUnseenSystemsBoundsHoldWhereItsParticlesCanGo)
{
    auto make = [this]() -> ParticleSystem& {
        ParticleSystem& s = NewSystem(5);
        s.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 4.0f);
        s.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.2f);
        s.GetModules().shape.enabled = true;
        s.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 30.0f);
        s.Play();
        return s;
    };
    ParticleSystem& unseen = make();
    ParticleSystem& seen = make();
    for (int i = 0; i < 5; ++i)
        Frame(0.02f);
    ParticleSystemRenderer& renderer = *unseen.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    renderer.RendererBecameVisible();
    renderer.RendererBecameInvisible();
    ASSERT_TRUE(unseen.GetRunState().lazy);
    for (int i = 0; i < 150; ++i)
        Frame(0.02f);
    const AABB& bounds = renderer.GetParticleWorldBounds();
    const ParticleStorage& p = seen.GetParticles();
    ASSERT_GT(seen.GetParticleCount(), 50u);
    for (size_t i = 0; i < seen.GetParticleCount(); ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            const float v = p.position[axis][i];
            ASSERT_GE(v, bounds.m_Center[axis] - bounds.m_Extent[axis]) << "particle " << i << " axis " << axis;
            ASSERT_LE(v, bounds.m_Center[axis] + bounds.m_Extent[axis]) << "particle " << i << " axis " << axis;
        }
}

// The bounds' margin is the particles' largest half size, as the size
// modules grow it, plus the renderer's pivot; a stretched particle reaches
// back along its velocity. One particle at the origin, stepped (world space)
// and in closed form (local space).
TEST_F(ParticleSystemTest, BoundsHoldTheParticlesWholeExtent)
{
    struct Case
    {
        const char* what;
        void (*setUp)(ParticleSystem&, ParticleRendererSettings&);
        bool world;
        Vector3f min, max;
    };
    constexpr float h = 0.71f; // half the diagonal of a particle of size 1
    const Case cases[] = {
        { "plain, stepped", [](ParticleSystem&, ParticleRendererSettings&) {}, true, Vector3f(-h, -h, -h), Vector3f(h, h, h) },
        { "the size module doubles it",
            [](ParticleSystem& s, ParticleRendererSettings&) {
                s.GetModules().size.enabled = true;
                s.GetModules().size.curve.Reset(kMinMaxCurveScalar, 2.0f);
            },
            true, Vector3f(-2 * h, -2 * h, -2 * h), Vector3f(2 * h, 2 * h, 2 * h) },
        { "size by speed triples it",
            [](ParticleSystem& s, ParticleRendererSettings&) {
                s.GetModules().sizeBySpeed.enabled = true;
                s.GetModules().sizeBySpeed.curve.Reset(kMinMaxCurveScalar, 3.0f);
            },
            true, Vector3f(-3 * h, -3 * h, -3 * h), Vector3f(3 * h, 3 * h, 3 * h) },
        { "a pivot", [](ParticleSystem&, ParticleRendererSettings& r) { r.pivot = Vector3f(0, -2, 0.5f); }, true,
            Vector3f(-h - 2, -h - 2, -h - 2), Vector3f(h + 2, h + 2, h + 2) },
        { "stretched along its velocity",
            &MoveStretched,
            // Born in this step, the particle is still at the origin; its tail a second of its speed behind.
            true, Vector3f(-h, -h, -4 - h), Vector3f(h, h, h) },
        { "in closed form: the travel of a life", [](ParticleSystem& s, ParticleRendererSettings&) {
             s.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 4.0f); },
            false, Vector3f(-h, -h, -h), Vector3f(h, h, 8 + h) },
        { "in closed form, stretched",
            &MoveStretched,
            // Each side grows by speed × velocity scale + length scale × size.
            false, Vector3f(-h - 4, -h - 4, -h - 4), Vector3f(h + 4, h + 4, 8 + h + 4) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& s = NewSystem();
        s.GetMainSettings().moveWithTransform = c.world ? kSimulationSpaceWorld : kSimulationSpaceLocal;
        InitialModule& initial = s.GetModules().initial;
        initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        EmissionModule& e = s.GetModules().emission;
        e.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        e.SetBurstCount(1);
        e.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, 1, 1, 1, 0.01f };
        c.setUp(s, s.GetGameObject().QueryComponent<ParticleSystemRenderer>()->GetSettingsForWrite());
        s.Play();
        Frame(0.02f);
        ASSERT_EQ(s.GetParticleCount(), 1u);
        const MinMaxAABB& b = s.GetRunState().bounds;
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR((&b.m_Min.x)[a], (&c.min.x)[a], 0.02f) << "axis " << a;
            EXPECT_NEAR((&b.m_Max.x)[a], (&c.max.x)[a], 0.02f) << "axis " << a;
        }
    }
}
