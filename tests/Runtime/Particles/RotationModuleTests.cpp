// Rotation over life and by speed: the angular velocity a step adds, the
// turning direction, the axes used, the catch-up of particles born with an
// age, and the range check.
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// Makes n particles that share lifetime, age and speed and differ only in their seed. It returns
// void because ASSERT_TRUE needs that, and a failed assertion leaves only this helper, not the
// calling test.
void RotatingStorage(ParticleStorage& s, size_t n, bool threeD, float lifetime, float age, float speed)
{
    if (threeD)
    {
        ASSERT_TRUE(s.Enable3DRotation());
    }
    // The optional columns are enabled before the resize and get their values in the loop after
    // it.
    ASSERT_TRUE(s.EnableAngularVelocity());
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        // An odd multiplier keeps the 32-bit seeds distinct for different i, so choices made from
        // the seed vary across particles.
        s.randomSeed[i] = uint32_t(i * 0x9E3779B9u + 17u);
        s.invStartLifetime[i] = 1.0f / lifetime;
        // Age is stored as a percentage of the lifetime: 0.5 s of 5 s is 10.
        s.agePercent[i] = age / lifetime * 100.0f;
        for (int a = 0; a < 3; ++a)
        {
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
            // The x and y rotation columns are written only when 3D rotation was enabled above. A
            // flat storage uses z alone.
            if (threeD || a == 2)
                s.angularVelocity[a][i] = s.rotation[a][i] = 0.0f;
        }
        // Speed lies along x alone, so the length of the velocity is exactly this value.
        s.velocity[0][i] = speed;
    }
}

TEST(RotationModule, ConstantAngularVelocityAndItsCatchUp)
{
    RotationModule module;
    ParticleStorage s;
    RotatingStorage(s, 7, false, 5.0f, 0.5f, 0.0f);
    module.Update(s, 0, 7, 0.0f);
    // Update sets only the angular velocity. The catch-up turns the age into rotation, 0.7853982
    // per second × 0.5 s = 0.3926991.
    module.CatchUpNewParticles(s, 0, 7, 0.0f);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(s.angularVelocity[2][i], 0.7853982f) << i;
        EXPECT_FLOAT_EQ(s.rotation[2][i], 0.3926991f) << "half a second gathered at birth";
    }
}

TEST(RotationModule, DirectionThreshold)
{
    struct Case
    {
        float threshold;
        // Bounds on how many of the 200 particles turn the negative way. At 0.5 about 100 are
        // expected, and a margin of 30 is some four standard deviations.
        int negativeMin, negativeMax;
    } cases[] = { { 1.0f, 200, 200 }, { 0.0f, 0, 0 }, { 0.5f, 70, 130 } };
    for (const Case& c : cases)
    {
        RotationModule module;
        ParticleStorage s;
        RotatingStorage(s, 200, false, 1.0f, 0.0f, 0.0f);
        module.Update(s, 0, 200, c.threshold);
        int negative = 0;
        for (size_t i = 0; i < 200; ++i)
            negative += s.angularVelocity[2][i] < 0.0f;
        EXPECT_GE(negative, c.negativeMin) << c.threshold;
        EXPECT_LE(negative, c.negativeMax) << c.threshold;
    }
}

TEST(RotationModule, AxesFollowSeparateAxes)
{
    for (bool separate : { false, true })
    {
        RotationModule module;
        module.separateAxes = separate;
        module.x.Reset(kMinMaxCurveScalar, 1.0f);
        module.y.Reset(kMinMaxCurveScalar, 2.0f);
        ParticleStorage s;
        RotatingStorage(s, 3, true, 1.0f, 0.0f, 0.0f);
        // The range is half open: particles 1 and 2 are updated and 0 keeps its zero.
        module.Update(s, 1, 3, 0.0f);
        EXPECT_EQ(s.angularVelocity[0][2], separate ? 1.0f : 0.0f);
        EXPECT_EQ(s.angularVelocity[1][2], separate ? 2.0f : 0.0f);
        // The z axis follows the main curve with either setting. Only x and y depend on
        // separateAxes.
        EXPECT_EQ(s.angularVelocity[2][2], 0.7853982f);
        EXPECT_EQ(s.angularVelocity[2][0], 0.0f) << "outside the range";
    }
}

TEST(RotationModule, CatchUpOfACurveIntegratesIt)
{
    // The ramp 0 → 2 over the life: over half the life of 4 s it gathers ∫₀^½ 2t dt · 4 = 1.
    RotationModule module;
    module.curve.Reset(kMinMaxCurveCurve, 2.0f);
    ParticleStorage s;
    RotatingStorage(s, 2, false, 4.0f, 2.0f, 0.0f);
    module.CatchUpNewParticles(s, 0, 2, 0.0f);
    EXPECT_NEAR(s.rotation[2][0], 1.0f, 1e-5f);
}

TEST(RotationBySpeedModule, SpeedPicksTheCurveTime)
{
    // The curve time is (speed − start) / (end − start), held to 0..1: speed 3 in 2..4 gives 0.5.
    // The inverted range 2..1 uses the same formula, so speed 1 gives (1 − 2) / (1 − 2) = 1. With
    // equal ends it becomes a step at that speed.
    struct Case
    {
        Vector2f range;
        float speed, expected;
    } cases[] = {
        { { 0, 10 }, 5.0f, 0.5f }, { { 2, 4 }, 3.0f, 0.5f }, { { 0, 1 }, 5.0f, 1.0f }, { { 0, 1 }, 0.0f, 0.0f },
        // Ranges only the bindings can write: inverted, and with equal ends.
        { { 2, 1 }, 1.0f, 1.0f }, { { 2, 1 }, 2.0f, 0.0f }, { { 3, 3 }, 3.1f, 1.0f }, { { 3, 3 }, 2.9f, 0.0f },
    };
    for (const Case& c : cases)
    {
        RotationBySpeedModule module;
        module.curve.Reset(kMinMaxCurveCurve, 1.0f); // the ramp
        // Index 4 is the start of the range and 5 its end. The values are stored as given, without
        // the raise that CheckConsistency does, so the inverted cases reach Update unchanged.
        RotationBySpeedModulePropertyBindings::SetFloatValue(nullptr, module, 4, c.range.x);
        RotationBySpeedModulePropertyBindings::SetFloatValue(nullptr, module, 5, c.range.y);
        ParticleStorage s;
        // Age is 0 for all of them, so a curve read by age instead of speed would give 0 in every
        // case.
        RotatingStorage(s, 5, false, 1.0f, 0.0f, c.speed);
        module.Update(s, 0, 5, 0.0f);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(s.angularVelocity[2][i], c.expected, 1e-5f) << c.range.x << ".." << c.range.y << " at " << c.speed;
    }
}

TEST(RotationBySpeedModule, LoadedRangesRaiseTheEnd)
{
    const struct
    {
        // An end at or below the start becomes the start plus 0.001, so 3..2 loads as 3..3.001.
        // The start is never moved.
        Vector2f in, out;
    } cases[] = { { { 3, 2 }, { 3, 3.001f } }, { { 1, 1 }, { 1, 1.001f } }, { { 0, 1 }, { 0, 1 } } };
    for (const auto& c : cases)
    {
        RotationBySpeedModule module;
        module.range = c.in;
        module.CheckConsistency();
        EXPECT_EQ(module.range.x, c.out.x);
        EXPECT_FLOAT_EQ(module.range.y, c.out.y);
    }
}
}
