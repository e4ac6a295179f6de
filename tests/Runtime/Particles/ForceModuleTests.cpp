// The force module: acceleration into the stored velocity, the space turn,
// lifelong and per-step draws, the closed form for particles born with an
// age, the displacement bounds and the reset that keeps it switched on.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

namespace
{
// Checks how the force module turns its x, y and z curves into changes of velocity. Update adds
// acceleration times step length to the stored velocity, while UpdateProcedural works out velocity
// and position at once from a particle's age and lifetime. ForceStorage lays out particles at rest
// at the origin, all with the same lifetime and age, so whatever a test reads afterwards was added
// by the module. The other tests cover the displacement box, the reset of the whole module set and
// access to the fields by index.
void ForceStorage(ParticleStorage& s, size_t n, float lifetime, float age)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        // Each particle gets its own seed, as the lifelong draws depend on it.
        s.randomSeed[i] = uint32_t(i * 0x9E3779B9u + 11u);
        s.invStartLifetime[i] = 1.0f / lifetime;
        // Ages run from 0 to 100, not to 1: age 0.5 in a life of 2 is stored as 25.
        s.agePercent[i] = age / lifetime * 100.0f;
        for (int a = 0; a < 3; ++a)
            s.position[a][i] = s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
    }
}

TEST(ForceModule, ConstantAccelerationOverOneStep)
{
    ForceModule module;
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    ParticleStorage s;
    // Seven particles make one whole group of four and a rest of three, so the rest is checked as
    // well.
    ForceStorage(s, 7, 2.0f, 0.5f);
    module.Update(s, 0, 7, 0.5f, nullptr);
    for (size_t i = 0; i < 7; ++i)
    {
        // 2 × 0.5 s is exactly 1 in floating point, so the comparison can be exact.
        EXPECT_EQ(s.velocity[0][i], 1.0f) << i;
        EXPECT_EQ(s.velocity[1][i], 0.0f);
        EXPECT_EQ(s.velocity[2][i], 0.0f);
        EXPECT_EQ(s.animatedVelocity[0][i], 0.0f) << "only the stored velocity changes";
    }
}

TEST(ForceModule, WorldForceInALocalSystemTurnsIntoItsAxes)
{
    // The system turned +90° about y: local z points along world x.
    Matrix4x4f toWorld, toLocal;
    toWorld.SetIdentity();
    toWorld.Get(0, 0) = 0.0f, toWorld.Get(2, 0) = -1.0f;
    // The third column is where local z goes, (1, 0, 0), and the first sends local x to world −z.
    toWorld.Get(0, 2) = 1.0f, toWorld.Get(2, 2) = 0.0f;
    ASSERT_TRUE(InvertMatrix4x4Affine(toWorld, toLocal));
    ForceModule module;
    module.inWorldSpace = true;
    module.x.Reset(kMinMaxCurveScalar, 3.0f);
    Matrix3x3f turn;
    // The system simulates in local space while the force is given in world space, so a turn is
    // needed and the call returns true.
    ASSERT_TRUE(GetModuleSpaceMatrix(false, true, toWorld, toLocal, turn));
    ParticleStorage s;
    ForceStorage(s, 4, 1.0f, 0.0f);
    module.Update(s, 0, 4, 1.0f, &turn);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(s.velocity[0][i], 0.0f, 1e-6f);
        EXPECT_NEAR(s.velocity[2][i], 3.0f, 1e-6f) << "world x is local z";
    }
}

TEST(ForceModule, DrawsLastALifeUnlessRandomizedPerStep)
{
    for (bool perStep : { false, true })
    {
        ForceModule module;
        module.randomizePerFrame = perStep;
        for (MinMaxCurve* c : { &module.x, &module.y, &module.z })
        {
            c->Reset(kMinMaxCurveRandomBetweenScalars, 10.0f);
            // Together with the 10 above this makes the range 0 to 10 that the draws are checked
            // against.
            c->minScalar = 0.0f;
        }
        ParticleStorage s;
        ForceStorage(s, 5, 1.0f, 0.0f);
        module.Update(s, 0, 5, 1.0f, nullptr);
        float first[5];
        for (size_t i = 0; i < 5; ++i)
        {
            first[i] = s.velocity[0][i];
            EXPECT_NE(s.velocity[0][i], s.velocity[1][i]) << "each axis draws its own value";
            EXPECT_GE(first[i], 0.0f);
            EXPECT_LE(first[i], 10.0f);
            // Cleared so that the second Update leaves its own draw alone; otherwise a repeated
            // draw would read as twice the first and never compare equal.
            s.velocity[0][i] = 0.0f;
        }
        module.Update(s, 0, 5, 1.0f, nullptr);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(s.velocity[0][i] == first[i], !perStep) << perStep << " " << i;
    }
}

TEST(ForceModule, PerStepGeneratorAdvancesThreeTimesPerGroupInEveryMode)
{
    ForceModule module;
    module.randomizePerFrame = true;
    // A constant needs no random number, yet the generator has to move on as if it did. This way
    // the sequence does not depend on which modes the curves have.
    module.x.Reset(kMinMaxCurveScalar, 1.0f);
    ParticleSystemMainSettings settings;
    settings.randomSeed = 1234;
    module.ResetSeed(settings);
    ParticleStorage s;
    ForceStorage(s, 9, 1.0f, 0.0f); // three groups, the last of one particle
    module.Update(s, 0, 9, 0.1f, nullptr);
    Rand4 expected(1234u);
    uint32_t out[4];
    // Three groups times three axes make nine steps of the generator, each giving four values, one
    // for each particle of a group.
    for (int i = 0; i < 9; ++i)
        expected.Next(out);
    // A copy, so that drawing from it leaves the module's generator where it is. Equal next values
    // stand for equal states, with no need to look inside.
    Rand4 actual = module.random;
    uint32_t a[4], e[4];
    actual.Next(a);
    expected.Next(e);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(a[l], e[l]) << l;
}

TEST(ForceModule, AxesOfDifferentModesEachKeepTheirOwn)
{
    // x random between 0 and 10 selects random evaluation; y stays a plain
    // constant although its min scalar differs.
    ForceModule module;
    module.x.Reset(kMinMaxCurveRandomBetweenScalars, 10.0f);
    module.x.minScalar = 0.0f;
    module.y.Reset(kMinMaxCurveScalar, 4.0f);
    // If y were drawn at random along with x, it would land somewhere between −50 and 4 instead of
    // on 4.
    module.y.minScalar = -50.0f;
    module.z.Reset(kMinMaxCurveCurve, 2.0f); // the 0→1 ramp times 2
    ParticleStorage s;
    ForceStorage(s, 4, 1.0f, 0.5f);
    module.Update(s, 0, 4, 1.0f, nullptr);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.velocity[1][i], 4.0f);
        // Age 0.5 in a life of 1 is the middle of the ramp: 0.5 × 2 × 1 s = 1.
        EXPECT_NEAR(s.velocity[2][i], 1.0f, 1e-5f);
    }
}

TEST(ForceModule, ClosedFormSinceBirth)
{
    ForceModule module;
    module.x.Reset(kMinMaxCurveScalar, 3.0f);
    // L is the lifetime, 2 below, and t the age as a fraction of it. Integrating over seconds
    // instead of over t is what brings in L once for the velocity and twice for the position.
    module.z.Reset(kMinMaxCurveCurve, 2.0f); // a(t) = 2t: v = L·t², p = L²·t³/3
    struct Case
    {
        float age;
        // Expected changes of velocity and position on x and z. At age 1, t is 0.5: x gains 3 × 1
        // = 3 in velocity and 3 × 1² / 2 = 1.5 in position, z gains 2 × 0.25 = 0.5 and 4 × 0.125 /
        // 3 ≈ 0.167.
        float dvx, dpx, dvz, dpz;
    } cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 2.0f, 2.0f * 3.0f, 4.0f * 3.0f / 2.0f, 2.0f, 4.0f / 3.0f },
        { 1.0f, 0.5f * 2.0f * 3.0f, 4.0f * 3.0f * 0.125f, 2.0f * 0.25f, 4.0f * 0.125f / 3.0f },
    };
    for (const Case& c : cases)
    {
        ParticleStorage s;
        ForceStorage(s, 3, 2.0f, c.age);
        // Takes no step length: the time since birth comes from the stored age and lifetime, so a
        // particle of age 0 is left unchanged.
        module.UpdateProcedural(s, 0, 3, nullptr);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(s.velocity[0][i], c.dvx, 1e-4f) << c.age;
            EXPECT_NEAR(s.position[0][i], c.dpx, 1e-4f) << c.age;
            EXPECT_NEAR(s.velocity[2][i], c.dvz, 1e-4f) << c.age;
            EXPECT_NEAR(s.position[2][i], c.dpz, 1e-4f) << c.age;
            EXPECT_EQ(s.velocity[1][i], 0.0f);
        }
    }
}

TEST(ForceModule, BoundsOfTheDisplacement)
{
    ForceModule module;
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The farthest displacement is ½ × 2 × 3² = 9. The box also holds the start point, so its
    // minimum on x is 0, and it stays flat on the axes without force.
    MinMaxAABB box = module.CalculateProceduralBounds(identity, 3.0f);
    EXPECT_EQ(box.m_Min.x, 0.0f);
    EXPECT_EQ(box.m_Max.x, 9.0f);
    EXPECT_EQ(box.m_Min.y, 0.0f);
    EXPECT_EQ(box.m_Max.z, 0.0f);
    // In world space the box turns (translation dropped): world x to local -z.
    module.inWorldSpace = true;
    Matrix4x4f turn;
    turn.SetIdentity();
    turn.Get(0, 0) = 0.0f, turn.Get(2, 0) = -1.0f, turn.Get(0, 2) = 1.0f, turn.Get(2, 2) = 0.0f;
    // A displacement is a difference of positions, so this must not move the box; if it did, the
    // maximum on x would be 100 instead of 0.
    turn.Get(0, 3) = 100.0f;
    box = module.CalculateProceduralBounds(turn, 3.0f);
    // The span 0 to 9 on world x becomes −9 to 0 on z, with minimum and maximum swapped by the
    // sign.
    EXPECT_NEAR(box.m_Min.z, -9.0f, 1e-5f);
    EXPECT_NEAR(box.m_Max.z, 0.0f, 1e-5f);
    EXPECT_NEAR(box.m_Max.x, 0.0f, 1e-5f);
}

TEST(ForceModule, ResetKeepsItEnabledWithZeroCurves)
{
    ParticleSystemModuleSet set;
    set.force.enabled = true;
    set.force.x.Reset(kMinMaxCurveRandomBetweenScalars, 5.0f);
    set.force.randomizePerFrame = set.force.inWorldSpace = true;
    // Switched on as well, to show that the reset does turn off another module and leaves only its
    // curves and flags out of the comparison with force.
    set.velocity.enabled = true;
    set.ResetToDefaults();
    EXPECT_TRUE(set.force.enabled);
    EXPECT_FALSE(set.velocity.enabled);
    EXPECT_EQ(set.force.x.minMaxState, kMinMaxCurveScalar);
    EXPECT_EQ(set.force.x.scalar, 0.0f);
    EXPECT_FALSE(set.force.randomizePerFrame || set.force.inWorldSpace);
}

TEST(ForceModule, BindingsByIndex)
{
    ForceModule module;
    // A switch set through a float treats values close to zero as off, so 0.0005 does not turn the
    // module on.
    ForceModulePropertyBindings::SetFloatValue(nullptr, module, 0, 0.0005f);
    EXPECT_FALSE(module.enabled);
    // The size of the value decides and not its sign: −1 turns it on.
    ForceModulePropertyBindings::SetFloatValue(nullptr, module, 0, -1.0f);
    EXPECT_TRUE(module.enabled);
    ForceModulePropertyBindings::SetFloatValue(nullptr, module, 2, -7.5f);
    EXPECT_EQ(module.y.scalar, -7.5f) << "not clamped";
    ForceModulePropertyBindings::SetFloatValue(nullptr, module, 4, 1.0f);
    EXPECT_TRUE(module.randomizePerFrame);
    // No field answers to index 5: the write leaves rows 2 and 4 as they were, and reading it back
    // gives 0.
    ForceModulePropertyBindings::SetFloatValue(nullptr, module, 5, 1.0f);
    EXPECT_EQ(ForceModulePropertyBindings::GetFloatValue(module, 2), -7.5f);
    EXPECT_EQ(ForceModulePropertyBindings::GetFloatValue(module, 4), 1.0f);
    EXPECT_EQ(ForceModulePropertyBindings::GetFloatValue(module, 5), 0.0f);
    // Indices are positions in this table, so changing the order of the rows would redirect each
    // number used above.
    EXPECT_STREQ(ForceModulePropertyBindings::kRows[4].name, "ForceModule.randomizePerFrame");
}
}
