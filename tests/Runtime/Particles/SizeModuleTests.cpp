// Size over life and by speed: the default ramps, both factors together, the
// floor at 0, one draw for all axes, the single-particle form and the range check.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
// Checks the two modules that multiply particle sizes, one by age and one by speed. SizeStorage
// gives all particles the same age, speed and stored size of 1, and the test passes its own float
// arrays, which Update scales in place. The flag beside the three pointers says whether they are
// separate axes; when it is false, all three name the same array. Several tests run
// ApplyToParticle on a single record as well.
void SizeStorage(ParticleStorage& s, size_t n, float age, float speed)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        s.agePercent[i] = age;
        // The product wraps to 32 bits and, the factor being odd, gives each index a different
        // seed that is the same on every run.
        s.randomSeed[i] = uint32_t(i * 2654435761u);
        for (int a = 0; a < 3; ++a)
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
        // Follows the loop that clears the velocity; with y alone set, the vector's length is the
        // speed.
        s.velocity[1][i] = speed;
        s.size[0][i] = 1.0f;
    }
}

TEST(SizeBySpeedModule, DefaultRampOverTheSpeedRange)
{
    // The default ramp runs from 0 to 1 over speeds 0 to 1: 0.5 gives 0.5, and 3 is held at the
    // end value 1.
    const struct
    {
        float speed, size;
    } cases[] = { { 0.5f, 0.5f }, { 3.0f, 1.0f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SizeBySpeedModule module;
        ParticleStorage s;
        SizeStorage(s, 5, 10.0f, c.speed);
        std::vector<float> x(5, 1.0f);
        module.Update(s, { { x.data(), x.data(), x.data() }, false });
        for (float v : x)
            EXPECT_NEAR(v, c.size, 1e-5f) << "speed " << c.speed;
        ParticleRecord record{};
        record.velocity = Vector3f(0, c.speed, 0);
        float one = 1.0f;
        module.ApplyToParticle(record, false, &one);
        EXPECT_NEAR(one, c.size, 1e-6f);
    }
}

TEST(SizeBySpeedModule, RangesWrittenThroughTheBindingsAreUnchecked)
{
    // A reversed range runs the ramp backwards: over 2 to 1, speed 1 gives (1 − 2) / (1 − 2) = 1
    // and speed 2 gives 0. An empty range acts as a step, 0 at 2.9 and 1 at 3.1, without dividing
    // by its zero width.
    const struct
    {
        Vector2f range;
        float speed, size;
    } cases[] = { { { 2, 1 }, 1.0f, 1.0f }, { { 2, 1 }, 2.0f, 0.0f }, { { 3, 3 }, 3.1f, 1.0f }, { { 3, 3 }, 2.9f, 0.0f } };
    for (const auto& c : cases)
    {
        SizeBySpeedModule module;
        // Indices 4 and 5 are the start and end of the range. CheckConsistency is not called
        // afterwards, so the values reach Update as written.
        SizeBySpeedModulePropertyBindings::SetFloatValue(nullptr, module, 4, c.range.x);
        SizeBySpeedModulePropertyBindings::SetFloatValue(nullptr, module, 5, c.range.y);
        ParticleStorage s;
        SizeStorage(s, 5, 10.0f, c.speed);
        std::vector<float> x(5, 1.0f);
        module.Update(s, { { x.data(), x.data(), x.data() }, false });
        for (float v : x)
            EXPECT_NEAR(v, c.size, 1e-5f) << c.range.x << ".." << c.range.y << " at " << c.speed;
        ParticleRecord record{};
        record.velocity = Vector3f(0, c.speed, 0);
        float one = 1.0f;
        module.ApplyToParticle(record, false, &one);
        EXPECT_NEAR(one, c.size, 1e-6f) << "one particle";
    }
}

TEST(SizeModule, BothFactorsScaleTheCopiesOnly)
{
    SizeModule life;
    life.curve.Reset(kMinMaxCurveScalar, 2.0f);
    SizeBySpeedModule speed;
    speed.curve.Reset(kMinMaxCurveScalar, 3.0f);
    ParticleStorage s;
    SizeStorage(s, 6, 40.0f, 1.0f);
    std::vector<float> x(s.size[0].begin(), s.size[0].end());
    const ParticleSizeArrays sizes{ { x.data(), x.data(), x.data() }, false };
    life.Update(s, sizes);
    // Works on what the first module left: 1 × 2 × 3 = 6, while the storage keeps its 1.
    speed.Update(s, sizes);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(x[i], 6.0f);
        EXPECT_EQ(s.size[0][i], 1.0f) << "the stored size stays";
    }
}

TEST(SizeModule, NegativeFactorsGiveZeroAndOneDrawServesEveryAxis)
{
    SizeModule module;
    module.curve.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
    module.curve.minScalar = -1.0f;
    ParticleStorage s;
    const size_t n = 64;
    SizeStorage(s, n, 50.0f, 0.0f);
    std::vector<float> x(n, 2.0f), y(n, 4.0f), z(n, 8.0f);
    module.Update(s, { { x.data(), y.data(), z.data() }, true });
    for (size_t i = 0; i < n; ++i)
    {
        // Repeats the module's own draw from the particle's seed; the constant has to match the
        // module's, or every expected factor is wrong. A draw of 0.25 gives −0.5, which is floored
        // to 0, and 0.75 gives 0.5, so the sizes 2, 4, 8 become 1, 2, 4.
        const float draw = ParticleRandom(s.randomSeed[i], 0x8D2C8431u);
        const float factor = -1.0f + draw * 2.0f;
        EXPECT_GE(x[i], 0.0f);
        if (draw < 0.5f)
            EXPECT_EQ(x[i], 0.0f) << i;
        else
            EXPECT_NEAR(x[i], 2.0f * factor, 1e-5f) << i;
        EXPECT_EQ(y[i], 2.0f * x[i]) << "all axes by the same draw";
        EXPECT_EQ(z[i], 4.0f * x[i]);
    }
}

TEST(SizeModule, SeparateAxesNeedThreeSizes)
{
    SizeModule module;
    module.separateAxes = true;
    module.curve.Reset(kMinMaxCurveScalar, 2.0f);
    module.y.Reset(kMinMaxCurveScalar, 3.0f);
    module.z.Reset(kMinMaxCurveScalar, 5.0f);
    ParticleStorage s;
    SizeStorage(s, 1, 0.0f, 0.0f);
    float x = 1.0f, y = 1.0f, z = 1.0f;
    module.Update(s, { { &x, &y, &z }, true });
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 3.0f);
    EXPECT_EQ(z, 5.0f);
    float only = 1.0f;
    // All three pointers name one float, so applying every axis would give 2 × 3 × 5 = 30.
    module.Update(s, { { &only, &only, &only }, false });
    EXPECT_EQ(only, 2.0f) << "one size: y and z are ignored";
}

TEST(SizeModule, SingleParticleWithoutLifetimeUsesTimeZero)
{
    SizeModule module; // the ramp: 0 at birth
    ParticleRecord record{};
    // The age is a share of the start lifetime, so 0 here would mean 0 / 0; it has to count as
    // birth.
    record.startLifetime = 0.0f;
    record.remainingLifetime = 0.0f;
    float size = 3.0f;
    module.ApplyToParticle(record, false, &size);
    EXPECT_EQ(size, 0.0f);
    record.startLifetime = 4.0f;
    record.remainingLifetime = 1.0f;
    // The earlier result was 0 and sizes are multiplied, so it must be reset. The age is then (4 −
    // 1) / 4 = 0.75.
    size = 1.0f;
    module.ApplyToParticle(record, false, &size);
    EXPECT_NEAR(size, 0.75f, 1e-5f);
}

TEST(SizeBySpeedModule, LoadedRangesLowerTheStart)
{
    const struct
    {
        // A start at or above the end moves to 0.001 below it, even into negative speeds, while
        // the end never changes: 3 to 2 becomes 1.999 to 2. A range in order stays as it is.
        Vector2f in, out;
    } cases[] = { { { 2, 2 }, { 1.999f, 2 } }, { { 0, 0 }, { -0.001f, 0 } }, { { 3, 2 }, { 1.999f, 2 } }, { { 0, 1 }, { 0, 1 } } };
    for (const auto& c : cases)
    {
        SizeBySpeedModule module;
        module.range = c.in;
        module.CheckConsistency();
        EXPECT_FLOAT_EQ(module.range.x, c.out.x);
        EXPECT_EQ(module.range.y, c.out.y);
    }
}
}
