// Inherited emitter velocity: world space only, the initial mode at birth or
// through the kept birth velocity, the current mode every step, and the clamp
// of stored multipliers.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// Checks which velocity particles take over from a moving emitter and where it is stored. With a
// constant multiplier the initial mode adds it once to the stored velocity at birth; with a curve
// it keeps the birth velocity in the storage, and each Update scales it by age into the animated
// velocity. The current mode ignores birth and uses the emitter velocity handed to each Update.
// InheritStorage starts both velocities at zero, and the animated one has to be cleared between
// updates, as ClearAnimated does.
void InheritStorage(ParticleStorage& s, size_t n, float agePercent)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        s.randomSeed[i] = uint32_t(i * 7919u + 5u);
        s.agePercent[i] = agePercent;
        for (int a = 0; a < 3; ++a)
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
    }
}

void ClearAnimated(ParticleStorage& s)
{
    for (auto& axis : s.animatedVelocity)
        for (float& v : axis)
            v = 0.0f;
}

TEST(InheritVelocityModule, LocalSpaceChangesNothing)
{
    // With multiplier 1 the emitter's x of 4 would show up in one of the two velocities if either
    // mode acted in local space.
    for (int32_t mode : { kInheritVelocityInitial, kInheritVelocityCurrent })
    {
        InheritVelocityModule module;
        module.enabled = true;
        module.m_Mode = mode;
        module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
        ParticleStorage s;
        InheritStorage(s, 3, 10.0f);
        module.InitializeParticles(s, 0, 3, Vector3f(4, 5, 6), 0.0f, false);
        module.Update(s, 0, 3, Vector3f(4, 5, 6), false);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(s.velocity[0][i] + s.animatedVelocity[0][i], 0.0f) << mode;
    }
}

TEST(InheritVelocityModule, InitialModeKeepsTheBirthVelocity)
{
    InheritVelocityModule module;
    module.enabled = true;
    module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    ParticleStorage s;
    InheritStorage(s, 2, 0.0f);
    module.InitializeParticles(s, 0, 2, Vector3f(1, 2, 3), 0.0f, true);
    // The emitter velocity differs from the one at birth on purpose: if Update used it, −9 would
    // appear.
    module.Update(s, 0, 2, Vector3f(-9, -9, -9), true);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(s.velocity[0][i], 1.0f);
        EXPECT_EQ(s.velocity[2][i], 3.0f);
        EXPECT_EQ(s.animatedVelocity[0][i], 0.0f) << "later emitter motion does not reach it";
    }

    // A curve falling from 1 to 0: the kept birth velocity fades with age.
    module.m_Curve.Reset(kMinMaxCurveCurve, 1.0f);
    Keyframe keys[2] = { Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f) };
    keys[0].outSlope = keys[1].inSlope = -1.0f;
    module.m_Curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
    // Has to follow the change of keys, since the form used for evaluation is built from them.
    module.m_Curve.BuildOptimizedCurves();
    ASSERT_TRUE(module.NeedsEmitterVelocity());
    ParticleStorage c;
    InheritStorage(c, 5, 0.0f);
    // The storage must have room for the birth velocity before the particles are initialized, or
    // there would be nothing for later updates to scale.
    ASSERT_TRUE(c.EnableEmitterVelocity());
    module.InitializeParticles(c, 0, 5, Vector3f(2, 0, 0), 0.0f, true);
    EXPECT_EQ(c.velocity[0][0], 0.0f) << "applied by the step, not at birth";
    for (float age : { 0.0f, 25.0f, 100.0f })
    {
        ClearAnimated(c);
        for (float& a : c.agePercent)
            a = age;
        module.Update(c, 0, 5, Vector3f(-9, 0, 0), true);
        // For the birth velocity 2 this gives 2 at age 0, 1.5 at 25 percent and 0 at the end of
        // life; the −9 passed to Update plays no part.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(c.animatedVelocity[0][i], 2.0f * (1.0f - age / 100.0f), 1e-5f) << age;
    }
}

TEST(InheritVelocityModule, CurrentModeFollowsTheEmitterNow)
{
    InheritVelocityModule module;
    module.enabled = true;
    module.m_Mode = kInheritVelocityCurrent;
    module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    ParticleStorage s;
    InheritStorage(s, 6, 40.0f);
    module.InitializeParticles(s, 0, 6, Vector3f(3, 0, 0), 0.0f, true);
    // In this mode birth adds nothing, otherwise the first step would count the emitter's motion
    // twice.
    EXPECT_EQ(s.velocity[0][0], 0.0f);
    module.Update(s, 0, 6, Vector3f(3, 0, 0), true);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.animatedVelocity[0][i], 3.0f);
    // The next frame starts from a cleared animated velocity; the emitter stopped.
    ClearAnimated(s);
    module.Update(s, 0, 6, Vector3f(0, 0, 0), true);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.animatedVelocity[0][i], 0.0f);
}

TEST(InheritVelocityModule, StoredMultiplierIsClamped)
{
    InheritVelocityModule module;
    module.m_Mode = kInheritVelocityCurrent;
    // Ten times the limit. It is written as it stands, so the record carries a value out of range.
    module.m_Curve.Reset(kMinMaxCurveScalar, 1e6f);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(module, bytes, 0));
    InheritVelocityModule loaded;
    ASSERT_TRUE(ReadValueFromBytes(loaded, bytes, 0));
    EXPECT_EQ(loaded.m_Mode, kInheritVelocityCurrent);
    // The clamp belongs to this check and works on both sides, at 100000 and −100000.
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.m_Curve.scalar, 100000.0f);
    loaded.m_Curve.scalar = -1e9f;
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.m_Curve.scalar, -100000.0f);
    InheritVelocityModulePropertyBindings::SetFloatValue(nullptr, loaded, 1, 1e6f);
    EXPECT_EQ(InheritVelocityModulePropertyBindings::GetFloatValue(loaded, 1), 1e6f) << "bindings do not clamp";
}
}
