// The velocity clamp: the share of the excess removed per step, magnitude and
// per-axis limits on the total velocity, the space turn, the stored record's
// field order and the check of stored values.
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/ParticleModuleHelpers.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// Fills one particle per velocity, all with the same animated part. It returns void because the
// gtest ASSERT macros need that.
void ClampStorage(ParticleStorage& s, std::initializer_list<Vector3f> velocities, const Vector3f& animated = Vector3f(0, 0, 0))
{
    ASSERT_TRUE(s.Resize(velocities.size()));
    size_t i = 0;
    for (const Vector3f& v : velocities)
    {
        s.randomSeed[i] = uint32_t(i + 1);
        s.agePercent[i] = 30.0f;
        // Indexing from x reads the vector as three floats in a row, to match the storage's one
        // array per axis.
        for (int a = 0; a < 3; ++a)
            s.velocity[a][i] = (&v.x)[a], s.animatedVelocity[a][i] = (&animated.x)[a];
        ++i;
    }
}

// Includes the animated part, because the limit applies to the total velocity.
float Speed(const ParticleStorage& s, size_t i)
{
    const float x = s.velocity[0][i] + s.animatedVelocity[0][i], y = s.velocity[1][i] + s.animatedVelocity[1][i],
                z = s.velocity[2][i] + s.animatedVelocity[2][i];
    return std::sqrt(x * x + y * y + z * z);
}

TEST(ClampVelocityModule, ShareOfTheExcessRemoved)
{
    // Speed 5 against a limit of 1: the excess is 4.
    struct Case
    {
        // The dampen value is the share removed in 1/30 s. At 0.5 such a step takes 2 of the
        // excess 4 and leaves speed 3. A step of 1/60 s removes 1 - sqrt(0.5), about 0.293, so two
        // of them leave 0.707 * 0.707 = 0.5 of the excess, the same as one long step. A step of no
        // time removes nothing, even at dampen 1.
        float dampen, dt;
        float speed;
    } cases[] = {
        { 0.0f, 1.0f / 30.0f, 5.0f },
        { 1.0f, 1.0f / 30.0f, 1.0f },
        { 1.0f, 0.0f, 5.0f },
        { 0.5f, 1.0f / 30.0f, 5.0f - 0.5f * 4.0f },
        { 0.5f, 1.0f / 60.0f, 5.0f - (1.0f - std::sqrt(0.5f)) * 4.0f },
    };
    // Both modes start from a total speed of 5 against 1, so they share the expected speeds. In
    // axis mode y alone is over its limit.
    for (bool separate : { false, true })
        for (const Case& c : cases)
        {
            ClampVelocityModule module;
            module.separateAxis = separate;
            module.dampen = c.dampen;
            ParticleStorage s;
            // Totals (0, -5, 0) or (3, 0, 4), and (0.6, 0, 0) within every
            // limit; a whole group of four and a partial one.
            const Vector3f over = separate ? Vector3f(0, -4.0f, 0) : Vector3f(3, 1, 4), under(0.6f, 1.0f, 0);
            ClampStorage(s, { over, under, over, under, over, under }, Vector3f(0, -1.0f, 0));
            module.Update(s, 0, 6, c.dt, nullptr, nullptr);
            // Even indices hold the particles over the limit, odd ones those under it.
            for (size_t i = 0; i < 6; i += 2)
            {
                EXPECT_NEAR(Speed(s, i), c.speed, 2e-5f) << separate << " " << c.dampen << " " << c.dt << " " << i;
                EXPECT_EQ(s.velocity[0][i + 1], 0.6f) << "below the limit: unchanged exactly";
                EXPECT_EQ(s.velocity[1][i + 1], 1.0f);
                EXPECT_EQ(s.animatedVelocity[1][i], -1.0f) << "the animated part stays";
            }
        }
    // 1 - 0.5^(30 * dt), here 1 - 0.5^0.5.
    EXPECT_NEAR(ClampVelocityModule::StepDamping(0.5f, 1.0f / 60.0f), 0.2928932f, 1e-6f);
}

TEST(ClampVelocityModule, NoDirectionMeansNoTotalVelocity)
{
    ClampVelocityModule module;
    // The y parts cancel, which leaves a total of (0.001, 0, 0.002). That is far below the limit
    // of 10, yet so short that it is treated as having no direction and set to zero. The stored
    // velocity is the total less the animated part, which gives y = 1 and z = -0.002.
    module.magnitude.Reset(kMinMaxCurveScalar, 10.0f);
    ParticleStorage s;
    // One particle alone (the per-lane form) and a whole group.
    const Vector3f v(0.001f, 1.0f, 0), animated(0, -1.0f, 0.002f);
    // The storage holds four particles both times; the end index decides how many are updated.
    for (size_t n : { 1, 4 })
    {
        ClampStorage(s, { v, v, v, v }, animated);
        module.Update(s, 0, n, 0.1f, nullptr, nullptr);
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(s.velocity[0][i], 0.0f) << n;
            EXPECT_EQ(s.velocity[1][i], 1.0f);
            EXPECT_EQ(s.velocity[2][i], -0.002f);
        }
    }
}

TEST(ClampVelocityModule, AxesKeepTheirSignAndTurnIntoTheModuleSpace)
{
    ClampVelocityModule module;
    module.separateAxis = true;
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    module.z.Reset(kMinMaxCurveScalar, 0.5f);
    ParticleStorage s;
    ClampStorage(s, { Vector3f(-7, 0.5f, 3) });
    // A limit caps the size and keeps the sign: -7 against 2 becomes -2, and 3 against 0.5 becomes
    // 0.5. The y speed of 0.5 is within its limit.
    module.Update(s, 0, 1, 1.0f, nullptr, nullptr);
    EXPECT_EQ(s.velocity[0][0], -2.0f);
    EXPECT_EQ(s.velocity[1][0], 0.5f);
    EXPECT_EQ(s.velocity[2][0], 0.5f);

    // World-space limits in a local system turned 90° about z: local x is world y.
    Matrix4x4f toWorld, toLocal;
    toWorld.SetIdentity();
    // The first column sends local x to world +y, the second sends local y to world -x.
    toWorld.Get(0, 0) = 0.0f, toWorld.Get(1, 0) = 1.0f, toWorld.Get(0, 1) = -1.0f, toWorld.Get(1, 1) = 0.0f;
    ASSERT_TRUE(InvertMatrix4x4Affine(toWorld, toLocal));
    module.inWorldSpace = true;
    module.x.Reset(kMinMaxCurveScalar, 100.0f);
    module.y.Reset(kMinMaxCurveScalar, 1.0f);
    module.z.Reset(kMinMaxCurveScalar, 100.0f);
    Matrix3x3f toSimulation, toModule;
    // This call returns the matrix to simulation space first, while Update below takes the one to
    // module space first.
    ASSERT_TRUE(GetModuleSpaceMatrices(false, true, toWorld, toLocal, toSimulation, toModule));
    // Local (5, 5, 0) is world (-5, 5, 0). The y limit makes it (-5, 1, 0), which turned back is
    // local (1, 5, 0).
    ClampStorage(s, { Vector3f(5, 5, 0) });
    module.Update(s, 0, 1, 1.0f, &toModule, &toSimulation);
    EXPECT_NEAR(s.velocity[0][0], 1.0f, 1e-5f) << "world y limits local x";
    EXPECT_NEAR(s.velocity[1][0], 5.0f, 1e-5f);
}

TEST(ClampVelocityModule, CheckAndRecordOrder)
{
    struct Case
    {
        // Dampen is brought into the range 0 to 1.
        float stored, checked;
    } dampens[] = { { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 0.25f, 0.25f } };
    for (const Case& c : dampens)
    {
        ClampVelocityModule module;
        module.dampen = c.stored;
        module.magnitude.scalar = -3.0f;
        // NaN compares false with everything, so a plain test for values below zero would let it
        // through.
        module.y.scalar = std::nanf("");
        module.CheckConsistency();
        EXPECT_EQ(module.dampen, c.checked);
        EXPECT_EQ(module.magnitude.scalar, 0.0f);
        EXPECT_EQ(module.y.scalar, 0.0f);
    }
    ClampVelocityModule module;
    // The two flags get different values so that swapping them in the record would show.
    module.separateAxis = true;
    module.inWorldSpace = false;
    module.dampen = 0.75f;
    // Covers both byte orders; the reader must be given the same flags as the writer.
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteValueToBytes(module, bytes, flags));
        ClampVelocityModule loaded;
        ASSERT_TRUE(ReadValueFromBytes(loaded, bytes, flags));
        EXPECT_TRUE(loaded.separateAxis);
        EXPECT_FALSE(loaded.inWorldSpace);
        EXPECT_EQ(loaded.dampen, 0.75f);
    }
    TypeTree tree;
    GenerateTypeTreeOf(module, tree, 0);
    EXPECT_FALSE(tree.Root().FindByPath("separateAxis").IsNull());
    // Bindings address fields by number: 5 is dampen and 4 the magnitude. The 3 stays although
    // CheckConsistency would reduce it to 1.
    ClampVelocityModulePropertyBindings::SetFloatValue(nullptr, module, 5, 3.0f);
    EXPECT_EQ(module.dampen, 3.0f) << "bindings do not clamp";
    ClampVelocityModulePropertyBindings::SetFloatValue(nullptr, module, 4, 2.5f);
    EXPECT_EQ(module.magnitude.scalar, 2.5f);
}
}
