// Wind on particles: the snapshot of the scene's wind sources with their
// pulse, directional and spherical sources, the bounds test, the space turn
// and the multiplier.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Shaders/TreeWind.h"

namespace
{
// Checks how wind sources change the stored velocity of particles: strength times multiplier times
// step length, along the source's direction or towards a sphere's centre. The tests that run
// Update fill a WindSnapshot, either through GatherWindZones from joined sources or with records
// pushed by hand, and read the velocities back. WindStorage puts the particles at the given
// positions at rest, so a velocity read after one Update is that step's push alone. The list of
// joined sources is shared by the whole process, so a test has to take its source out again before
// it expects an empty snapshot.
void WindStorage(ParticleStorage& s, std::initializer_list<Vector3f> positions)
{
    ASSERT_TRUE(s.Resize(positions.size()));
    size_t i = 0;
    for (const Vector3f& p : positions)
    {
        // Reads x, y and z as three floats in a row, which relies on Vector3f holding them in that
        // order without gaps.
        for (int a = 0; a < 3; ++a)
            s.position[a][i] = (&p.x)[a], s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        ++i;
    }
}

Vector3f Velocity(const ParticleStorage& s, size_t i)
{
    return Vector3f(s.velocity[0][i], s.velocity[1][i], s.velocity[2][i]);
}

// Joins the process-wide list for the test's length.
struct ScopedWindSource
{
    WindSource source;
    ScopedWindSource() { source.Join(); }
    // Runs on an early return out of a failed ASSERT as well, so the source does not stay joined
    // for later tests.
    ~ScopedWindSource() { source.Leave(); }
};

// Contains all positions the tests use, so that no source is turned away by the bounds test.
MinMaxAABB Everywhere()
{
    return MinMaxAABB(Vector3f(-1000, -1000, -1000), Vector3f(1000, 1000, 1000));
}

TEST(ExternalForcesModule, DirectionalSourceThroughTheSnapshot)
{
    WindSnapshot snapshot;
    ExternalForcesModule::GatherWindZones(snapshot, 3.0f);
    EXPECT_TRUE(snapshot.zones.empty());
    ExternalForcesModule module;
    module.multiplier = 1.5f;
    ParticleStorage s;
    WindStorage(s, { Vector3f(0, 0, 0), Vector3f(50, 1, 2), Vector3f(-3, 0, 9) });
    module.Update(s, 0, 3, 0.1f, snapshot, nullptr, Everywhere());
    EXPECT_EQ(Velocity(s, 1), Vector3f(0, 0, 0)) << "no sources, no change";

    struct Case
    {
        // The push is not normalised by the length of the forward vector: 2 (strength) × 1.5
        // (multiplier) × 0.1 s gives 0.3 for length 1 and 0.6 for length 2.
        float zScale;
        float z;
    } cases[] = { { 1.0f, 0.3f }, { 2.0f, 0.6f } };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so the second pass again finds exactly one joined
        // source.
        ScopedWindSource wind;
        wind.source.mode = 0;
        wind.source.strength = 2.0f;
        wind.source.forward = Vector3f(0, 0, c.zScale);
        // The snapshot still holds the record of the pass before; a size of 1 afterwards shows
        // that gathering replaces the old records and does not append.
        ExternalForcesModule::GatherWindZones(snapshot, 3.0f);
        ASSERT_EQ(snapshot.zones.size(), 1u);
        // Sets the velocities back to zero; without it the second case would read 0.3 + 0.6.
        WindStorage(s, { Vector3f(0, 0, 0), Vector3f(50, 1, 2), Vector3f(-3, 0, 9) });
        module.Update(s, 0, 3, 0.1f, snapshot, nullptr, Everywhere());
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(s.velocity[2][i], c.z, 1e-6f) << c.zScale;
            EXPECT_EQ(s.velocity[0][i], 0.0f);
            EXPECT_EQ(s.animatedVelocity[2][i], 0.0f);
        }
    }
    ExternalForcesModule::GatherWindZones(snapshot, 3.0f);
    EXPECT_TRUE(snapshot.zones.empty()) << "a source that left is not taken";
}

TEST(ExternalForcesModule, Pulse)
{
    // At frequency 0 the three cosines are all 1, and 3 × 0.333 gives the 0.999. The result is 2 ×
    // 1.4995 = 2.999, just short of the full 3.
    EXPECT_FLOAT_EQ(ExternalForcesModule::PulsedStrength(2.0f, 0.5f, 0.0f, 7.0f), 2.0f * (1.0f + 0.999f * 0.5f));
    EXPECT_FLOAT_EQ(ExternalForcesModule::PulsedStrength(2.0f, 0.0f, 3.0f, 7.0f), 2.0f);
    // Half a period of the first cosine: cos π + cos 0.375π + cos 0.05π.
    const float expected = 1.0f + (std::cos(3.1415927f) + std::cos(0.375f * 3.1415927f) + std::cos(0.05f * 3.1415927f)) * 0.333f;
    // In numbers: −1 + 0.3827 + 0.9877 = 0.3704, times 0.333, so the strength comes to about
    // 1.123.
    EXPECT_FLOAT_EQ(ExternalForcesModule::PulsedStrength(1.0f, 1.0f, 0.5f, 2.0f), expected);
}

TEST(ExternalForcesModule, SphereFadesTowardsItsRadius)
{
    WindSnapshot snapshot;
    // Mode 1 is the sphere, here at the origin with radius 10 and strength 4.
    snapshot.zones.push_back(WindRecord{ Vector3f(0, 0, 0), Vector3f(0, 0, 1), 1, 10.0f, 4.0f });
    ExternalForcesModule module;
    ParticleStorage s;
    WindStorage(s, { Vector3f(5, 0, 0), Vector3f(0, -10, 0), Vector3f(0, 0, 12), Vector3f(0.002f, 0, 0), Vector3f(0, 3, 4) });
    module.Update(s, 0, 5, 0.5f, snapshot, nullptr, Everywhere());
    const float k = 0.5f * 4.0f;
    // The fade goes by the squared distance: 5 of 10 leaves 1 − 25/100 = 0.75, so the velocity is
    // −1.5. A linear fade would leave 0.5 and give −1.
    EXPECT_NEAR(s.velocity[0][0], -0.75f * k, 1e-5f) << "towards the centre";
    EXPECT_EQ(Velocity(s, 1), Vector3f(0, 0, 0)) << "at the radius";
    EXPECT_EQ(Velocity(s, 2), Vector3f(0, 0, 0)) << "beyond it";
    // At a distance of 0.002 the offset is too short to give a direction, so the particle gets
    // nothing, although the fade there is almost 1.
    EXPECT_EQ(Velocity(s, 3), Vector3f(0, 0, 0)) << "no direction at the centre";
    // (0, 3, 4) is also 5 away, so it has the same fade; the push splits into 0.6 and 0.8 of 1.5,
    // that is −0.9 and −1.2.
    EXPECT_NEAR(s.velocity[1][4], -0.6f * 0.75f * k, 1e-5f);
    EXPECT_NEAR(s.velocity[2][4], -0.8f * 0.75f * k, 1e-5f);

    // A sphere that misses the bounds acts on nobody, also on particles that left them.
    WindStorage(s, { Vector3f(5, 0, 0) });
    // The corner nearest to the origin is (20, 20, 20), well outside radius 10. The particle at
    // distance 5 would get −1.5 if the sphere were not skipped as a whole.
    module.Update(s, 0, 1, 0.5f, snapshot, nullptr, MinMaxAABB(Vector3f(20, 20, 20), Vector3f(30, 30, 30)));
    EXPECT_EQ(Velocity(s, 0), Vector3f(0, 0, 0));
}

TEST(ExternalForcesModule, LocalSystemsSeeTheWindTurned)
{
    // World to local: a turn of 90° about y (world x becomes local -z) and a shift.
    Matrix4x4f toLocal;
    toLocal.SetIdentity();
    toLocal.Get(0, 0) = 0.0f, toLocal.Get(2, 0) = -1.0f, toLocal.Get(0, 2) = 1.0f, toLocal.Get(2, 2) = 0.0f;
    // The shift may only reach positions; a direction that picked it up would show as a push along
    // y.
    toLocal.Get(1, 3) = 5.0f;
    WindSnapshot snapshot;
    snapshot.zones.push_back(WindRecord{ Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0, 0.0f, 1.0f });
    // The shift brings this centre to the local origin, right onto the particle, where it has no
    // direction to push. Left in world space it would be 5 away and add −0.75 along y.
    snapshot.zones.push_back(WindRecord{ Vector3f(0, -5, 0), Vector3f(0, 0, 1), 1, 10.0f, 1.0f });
    // A mode that is neither 0 nor 1 adds nothing.
    snapshot.zones.push_back(WindRecord{ Vector3f(0, 0, 0), Vector3f(0, 0, 1), 7, 10.0f, 1.0f });
    ExternalForcesModule module;
    ParticleStorage s;
    WindStorage(s, { Vector3f(0, 0, 0) });
    module.Update(s, 0, 1, 1.0f, snapshot, &toLocal, Everywhere());
    // The directional push along local -z; the sphere's centre is at the particle.
    EXPECT_NEAR(s.velocity[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(s.velocity[2][0], -1.0f, 1e-6f);
    EXPECT_NEAR(s.velocity[1][0], 0.0f, 1e-6f);
}

TEST(ExternalForcesModule, MultiplierScalesAndReverses)
{
    WindSnapshot snapshot;
    snapshot.zones.push_back(WindRecord{ Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0, 0.0f, 2.0f });
    for (float multiplier : { 0.0f, -1.0f })
    {
        ExternalForcesModule module;
        module.multiplier = multiplier;
        ParticleStorage s;
        WindStorage(s, { Vector3f(1, 2, 3) });
        module.Update(s, 0, 1, 0.25f, snapshot, nullptr, Everywhere());
        // 2 × 0.25 s is 0.5, so the multipliers give 0 and −0.5: a negative one pulls against the
        // wind.
        EXPECT_FLOAT_EQ(s.velocity[1][0], 0.5f * multiplier);
    }
    ExternalForcesModule module;
    // Index 1 is the multiplier and takes a negative value as it is, without a clamp.
    ExternalForcesModulePropertyBindings::SetFloatValue(nullptr, module, 1, -4.0f);
    EXPECT_EQ(module.multiplier, -4.0f);
    EXPECT_EQ(ExternalForcesModulePropertyBindings::GetFloatValue(module, 1), -4.0f);
    ExternalForcesModulePropertyBindings::SetFloatValue(nullptr, module, 0, 1.0f);
    EXPECT_EQ(ExternalForcesModulePropertyBindings::GetFloatValue(module, 0), 1.0f);
}
}
