// Velocity over life: the space turn, the animated velocity only, three
// draws per particle, the catch-up of particles born with an age, and the
// displacement bounds.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
void MovingStorage(ParticleStorage& s, size_t n, float lifetime, float age)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        s.randomSeed[i] = uint32_t(i * 0x85EBCA6Bu + 3u);
        s.invStartLifetime[i] = 1.0f / lifetime;
        // The age comes in seconds and is stored in percent: 0.25 s of 2 s is 12.5.
        s.agePercent[i] = age / lifetime * 100.0f;
        for (int a = 0; a < 3; ++a)
            s.position[a][i] = s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        // A marker in the stored velocity: the module has to leave it alone and write to
        // animatedVelocity.
        s.velocity[2][i] = 7.0f;
    }
}

TEST(VelocityModule, WorldVelocityInALocalSystemIsTurned)
{
    // The system turned +90° about z: local x points along world y.
    Matrix4x4f toWorld, toLocal;
    toWorld.SetIdentity();
    toWorld.Get(0, 0) = 0.0f, toWorld.Get(1, 0) = 1.0f;
    toWorld.Get(0, 1) = -1.0f, toWorld.Get(1, 1) = 0.0f;
    ASSERT_TRUE(InvertMatrix4x4Affine(toWorld, toLocal));
    // The module asks for +y. Taken as a world direction it is turned back by 90° and becomes
    // local +x; taken as a local one it passes unchanged.
    struct Case
    {
        bool inWorldSpace;
        Vector3f added;
    } cases[] = { { true, Vector3f(1, 0, 0) }, { false, Vector3f(0, 1, 0) } };
    for (const Case& c : cases)
    {
        VelocityModule module;
        module.inWorldSpace = c.inWorldSpace;
        module.y.Reset(kMinMaxCurveScalar, 1.0f);
        Matrix3x3f turn;
        const bool turned = GetModuleSpaceMatrix(false, module.inWorldSpace, toWorld, toLocal, turn);
        ParticleStorage s;
        MovingStorage(s, 5, 1.0f, 0.0f);
        module.Update(s, 0, 5, turned ? &turn : nullptr);
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(s.animatedVelocity[0][i], c.added.x, 1e-6f) << c.inWorldSpace;
            EXPECT_NEAR(s.animatedVelocity[1][i], c.added.y, 1e-6f);
            EXPECT_EQ(s.velocity[2][i], 7.0f) << "the stored velocity stays";
            EXPECT_EQ(s.velocity[0][i], 0.0f);
        }
    }
}

TEST(VelocityModule, TwoConstantsDrawPerAxisTheSameEveryStep)
{
    VelocityModule module;
    for (MinMaxCurve* c : { &module.x, &module.y, &module.z })
    {
        c->Reset(kMinMaxCurveRandomBetweenScalars, 10.0f);
        c->minScalar = 0.0f;
    }
    ParticleStorage s;
    MovingStorage(s, 6, 1.0f, 0.0f);
    module.Update(s, 0, 6, nullptr);
    float first[3][6];
    // Saves the first result and zeroes the velocity, so that the second Update starts from the
    // same state and the two can be compared exactly.
    for (int a = 0; a < 3; ++a)
        for (size_t i = 0; i < 6; ++i)
            first[a][i] = s.animatedVelocity[a][i], s.animatedVelocity[a][i] = 0.0f;
    for (size_t i = 0; i < 6; ++i)
    {
        // The three curves share one range, so a single draw used for all axes would give equal
        // values here.
        EXPECT_NE(first[0][i], first[1][i]) << i;
        EXPECT_NE(first[1][i], first[2][i]) << i;
        EXPECT_GE(first[0][i], 0.0f);
        EXPECT_LE(first[0][i], 10.0f);
    }
    // The age goes from 0 to 60 percent while the seed stays, so equal results show that the draw
    // hangs on the seed and not on the age.
    for (size_t i = 0; i < 6; ++i)
        s.agePercent[i] = 60.0f; // a later step
    module.Update(s, 0, 6, nullptr);
    for (int a = 0; a < 3; ++a)
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(s.animatedVelocity[a][i], first[a][i]);
}

TEST(VelocityModule, ParticlesBornWithAnAgeCatchUp)
{
    VelocityModule module;
    module.x.Reset(kMinMaxCurveScalar, 4.0f);
    ParticleStorage s;
    MovingStorage(s, 3, 2.0f, 0.25f);
    // The range runs from 1 up to but not including 3. A constant speed of 4 over the 0.25 s
    // already lived moves x by 1.
    module.CatchUpNewParticles(s, 1, 3, nullptr);
    EXPECT_EQ(s.position[0][0], 0.0f) << "outside the range";
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(s.position[0][i], 1.0f);
        EXPECT_EQ(s.animatedVelocity[0][i], 4.0f);
    }
    // A ramp 0 → 4 over a life of 2 s, caught up at half of it: ∫₀^½ 4t dt · 2 = 1.
    module.x.Reset(kMinMaxCurveCurve, 4.0f);
    MovingStorage(s, 1, 2.0f, 1.0f);
    module.CatchUpNewParticles(s, 0, 1, nullptr);
    // The speed at the present age times that age would give 2 × 1 s = 2; the expected 1 is the
    // area under the ramp.
    EXPECT_NEAR(s.position[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(s.animatedVelocity[0][0], 2.0f, 1e-5f);
}

TEST(VelocityModule, DisplacementBounds)
{
    VelocityModule module;
    module.x.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    module.x.minScalar = -1.0f;
    Matrix4x4f turn;
    turn.SetIdentity();
    // Speeds from −1 to 2 over 3 s reach from −3 to 6.
    MinMaxAABB box = module.GetDisplacementBounds(3.0f, turn);
    EXPECT_FLOAT_EQ(box.m_Min.x, -3.0f);
    EXPECT_FLOAT_EQ(box.m_Max.x, 6.0f);
    // In world space, turned +90° about z: x's span lands on y.
    module.inWorldSpace = true;
    // The unequal ends also show the direction of the turn: −90° would give y from −6 to 3.
    turn.Get(0, 0) = 0.0f, turn.Get(1, 0) = 1.0f, turn.Get(0, 1) = -1.0f, turn.Get(1, 1) = 0.0f;
    box = module.GetDisplacementBounds(3.0f, turn);
    EXPECT_FLOAT_EQ(box.m_Min.y, -3.0f);
    EXPECT_FLOAT_EQ(box.m_Max.y, 6.0f);
    EXPECT_NEAR(box.m_Max.x, 0.0f, 1e-6f);
}
}
