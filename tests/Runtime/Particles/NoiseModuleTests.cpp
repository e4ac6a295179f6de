// The noise module and its field: defaults and the check of stored values,
// damping, the bindings, the octave sum, the curl of the 1D field, batches
// on the job system, ranges, scrolling, seeds and an unknown quality.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/ParticleNoise.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

namespace
{
// Fills n particles with fixed, repeatable data. Both velocities start at 0, so whatever
// animatedVelocity holds after an Update is the noise alone. The storage is an out parameter
// because ASSERT_TRUE needs a function that returns void.
void NoiseStorage(ParticleStorage& s, size_t n)
{
    ASSERT_TRUE(s.Resize(n));
    for (size_t i = 0; i < n; ++i)
    {
        // The product is cut to 32 bits, and the odd factor keeps the seeds distinct: 0,
        // 2654435761, 1013904226 and so on.
        s.randomSeed[i] = uint32_t(i * 2654435761u);
        s.agePercent[i] = float(i % 100);
        s.invStartLifetime[i] = 1.0f;
        s.position[0][i] = 0.37f * float(i);
        s.position[1][i] = 1.3f - 0.11f * float(i);
        s.position[2][i] = 0.05f * float(i % 17);
        for (int a = 0; a < 3; ++a)
            s.velocity[a][i] = s.animatedVelocity[a][i] = 0.0f;
    }
}

// Flattens the velocities so that axis a of particle i stands at 3 * i + a, which lets whole runs
// be compared with one ==.
std::vector<float> Animated(const ParticleStorage& s)
{
    std::vector<float> out;
    for (size_t i = 0; i < s.GetParticleCount(); ++i)
        for (int a = 0; a < 3; ++a)
            out.push_back(s.animatedVelocity[a][i]);
    return out;
}

struct NoiseSettings : ParticleSystemMainSettings
{
    explicit NoiseSettings(int32_t seed)
    {
        randomSeed = seed;
        lengthInSec = 5.0f;
    }
};

TEST(NoiseModule, DefaultsAndStoredValues)
{
    NoiseModule module;
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(module.strength.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(module.strength.scalar, 1.0f);
    EXPECT_EQ(module.frequency, 0.5f);
    EXPECT_TRUE(module.damping);
    EXPECT_EQ(module.octaves, 1);
    EXPECT_EQ(module.quality, 2);
    EXPECT_EQ(module.scrollSpeed.scalar, 0.0f);
    EXPECT_FALSE(module.remapEnabled);
    // The default remap is the line from −1 to 1.
    EXPECT_NEAR(module.remap.Evaluate(0.25f, 1.0f), -0.5f, 1e-5f);

    // Octaves 7 and 0 come back as 4 and 1, quality 9 and -1 as 2 and 0, frequency 0 and 1e9 as
    // 0.0001 and 100000. Values inside the range, such as a frequency of 3, must be left alone.
    struct Case
    {
        float frequency;
        int32_t octaves, quality;
        float checkedFrequency;
        int32_t checkedOctaves, checkedQuality;
    } cases[] = { { 0.0f, 7, 9, 0.0001f, 4, 2 }, { 3.0f, 0, -1, 3.0f, 1, 0 }, { 1e9f, 2, 1, 100000.0f, 2, 1 } };
    for (const Case& c : cases)
    {
        module.frequency = c.frequency;
        module.octaves = c.octaves;
        module.quality = c.quality;
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteValueToBytes(module, bytes, 0));
        NoiseModule loaded;
        ASSERT_TRUE(ReadValueFromBytes(loaded, bytes, 0));
        loaded.CheckConsistency();
        EXPECT_EQ(loaded.frequency, c.checkedFrequency);
        EXPECT_EQ(loaded.octaves, c.checkedOctaves);
        EXPECT_EQ(loaded.quality, c.checkedQuality);
    }
}

TEST(NoiseModule, DampingDividesByTheFrequency)
{
    const NoiseSettings settings(3);
    std::vector<float> results[2];
    // The flag doubles as the index into results: 0 undamped, 1 damped. Module and storage are
    // made afresh in each pass so that nothing carries over.
    for (bool damping : { false, true })
    {
        NoiseModule module;
        module.damping = damping;
        ParticleStorage s;
        NoiseStorage(s, 12);
        module.Update(settings, s, 0, 12, 0.1f, true, 0.0f, 0);
        results[damping] = Animated(s);
    }
    bool moved = false;
    for (size_t i = 0; i < results[0].size(); ++i)
    {
        // The default frequency is 0.5, and dividing by it doubles the velocity.
        EXPECT_NEAR(results[1][i], 2.0f * results[0][i], 1e-5f) << i;
        // Two runs of zeros would also pass the comparison above, so at least one velocity has to
        // differ from 0.
        moved |= results[0][i] != 0.0f;
    }
    EXPECT_TRUE(moved);
}

TEST(NoiseModule, Bindings)
{
    NoiseModule module;
    module.damping = false;
    // The same small value, 0.0005, turns damping on but enabled off, since the two rows test
    // against zero differently. Each flag is first set to the opposite, so the write must show.
    NoiseModulePropertyBindings::SetFloatValue(nullptr, module, 5, 0.0005f);
    EXPECT_TRUE(module.damping) << "damping: any value but 0";
    module.enabled = true;
    NoiseModulePropertyBindings::SetFloatValue(nullptr, module, 0, 0.0005f);
    EXPECT_FALSE(module.enabled) << "enabled: clearly off zero";
    NoiseModulePropertyBindings::SetFloatValue(nullptr, module, 4, 0.0f);
    // The binding writes the 0 straight through, where CheckConsistency would raise it to 0.0001.
    // Update therefore has to cope with such values by itself, which the next test covers.
    EXPECT_EQ(module.frequency, 0.0f) << "not clamped";
    NoiseModulePropertyBindings::SetFloatValue(nullptr, module, 10, 3.0f);
    EXPECT_EQ(module.remapY.scalar, 3.0f);
    EXPECT_EQ(NoiseModulePropertyBindings::GetFloatValue(module, 5), 1.0f);
    EXPECT_EQ(NoiseModulePropertyBindings::GetFloatValue(module, 10), 3.0f);
    EXPECT_EQ(NoiseModulePropertyBindings::GetFloatValue(module, 12), 0.0f);
    EXPECT_STREQ(NoiseModulePropertyBindings::kRows[8].name, "NoiseModule.scrollSpeed.scalar");
}

TEST(NoiseModule, UnsoundValuesFromBindingsStaySound)
{
    // A frequency of 0 acts as 0.00001; octaves outside 1–4 are taken as
    // their nearest end; far particles wrap onto the lattice.
    NoiseModule module;
    module.frequency = 0.0f;
    module.octaves = 1000;
    ParticleStorage s;
    NoiseStorage(s, 4);
    // Both far coordinates lie beyond the 32-bit integer range, where a plain conversion from
    // float to int is undefined in C++.
    s.position[0][1] = 3e9f;
    s.position[1][2] = -4e12f;
    module.Update(NoiseSettings(1), s, 0, 4, 0.1f, true, 0.0f, 0);
    for (float v : Animated(s))
        EXPECT_TRUE(std::isfinite(v));
    const float p[3][4] = { { 1.5f, 2.5f, 3.5f, 4.5f }, { 0.2f, 0.4f, 0.6f, 0.8f }, { 9, 8, 7, 6 } };
    float a1[4], a2[4], b1[4], b2[4];
    // Points are passed by axis and then by lane, four at a time. 99 octaves are cut to 4, so both
    // calls do the same arithmetic and the results can be compared exactly.
    FractalNoiseDerivatives(GradientNoiseDerivatives3D, p, 0.7f, 4, 2.0f, 0.5f, a1, a2);
    FractalNoiseDerivatives(GradientNoiseDerivatives3D, p, 0.7f, 99, 2.0f, 0.5f, b1, b2);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(a1[l], b1[l]);
}

TEST(NoiseField, OctavesAreAWeightedMean)
{
    const float p[3][4] = { { 0.3f, -7.1f, 12.9f, 100.2f }, { 1.1f, 0.5f, -3.3f, 8.8f }, { 2.2f, 4.4f, -0.1f, 0.9f } };
    for (NoiseCore core : { GradientNoiseDerivatives1D, GradientNoiseDerivatives2D, GradientNoiseDerivatives3D })
    {
        float one1[4], one2[4], f1[4], f2[4], g1[4], g2[4], sum1[4], sum2[4];
        FractalNoiseDerivatives(core, p, 0.8f, 1, 2.0f, 0.5f, one1, one2);
        core(p, 0.8f, f1, f2);
        // The second octave runs at 0.8 × 2 = 1.6 with weight 0.5. The sum is divided by the total
        // weight 1 + 0.5 = 1.5, so more octaves add detail without scaling the field up; a single
        // octave divides by 1 and matches the core exactly.
        core(p, 1.6f, g1, g2);
        FractalNoiseDerivatives(core, p, 0.8f, 2, 2.0f, 0.5f, sum1, sum2);
        for (int l = 0; l < 4; ++l)
        {
            EXPECT_EQ(one1[l], f1[l]);
            EXPECT_NEAR(sum1[l], (f1[l] + 0.5f * g1[l]) / 1.5f, 1e-5f);
            EXPECT_NEAR(sum2[l], (f2[l] + 0.5f * g2[l]) / 1.5f, 1e-5f);
        }
    }
}

// Derivative lane `lane` of a core at one point (frequency 1).
float CoreSlope(NoiseCore core, float x, float y, float z, int lane)
{
    const float p[3][4] = { { x, x, x, x }, { y, y, y, y }, { z, z, z, z } };
    float d1[4], d2[4];
    core(p, 1.0f, d1, d2);
    return lane == 0 ? d1[0] : d2[0];
}

TEST(NoiseField, SlopesIntegrateToZeroBetweenLatticePoints)
{
    // Gradient noise is 0 at every lattice point, so each analytic slope
    // integrates to 0 from one lattice point to the next (fade and its
    // derivative both take part); and, being slopes of one field, the 2D and
    // 3D lanes have equal cross derivatives.
    const NoiseCore cores[3] = { GradientNoiseDerivatives1D, GradientNoiseDerivatives2D, GradientNoiseDerivatives3D };
    for (int d = 0; d < 3; ++d)
        for (int lane = 0; lane < (d == 0 ? 1 : 2); ++lane)
        {
            // A lattice line may be flat where its corner gradients are
            // across it; not all of them.
            double largest = 0.0;
            for (const float start : { 3.0f, -17.0f, 250.0f, 41.0f })
            {
                const int n = 400;
                // Trapezoid rule over 400 steps, in which the two end samples count half.
                double integral = 0.0;
                for (int k = 0; k <= n; ++k)
                {
                    const float u = start + float(k) / float(n);
                    // The lane under test moves along its own axis while the other coordinates
                    // rest on whole numbers, so the path runs along a lattice line and both its
                    // ends are lattice points.
                    const float x = lane == 0 ? u : 5.0f, y = lane == 1 ? u : -2.0f;
                    const double v = CoreSlope(cores[d], x, y, 7.0f, lane);
                    integral += (k == 0 || k == n ? 0.5 : 1.0) * v / n;
                    largest = std::max(largest, std::fabs(v));
                }
                EXPECT_NEAR(integral, 0.0, 1e-3) << d + 1 << "D lane " << lane << " from " << start;
            }
            EXPECT_GT(largest, 0.1) << d + 1 << "D lane " << lane;
        }
    const float h = 1e-2f;
    for (int d = 1; d < 3; ++d)
        for (const Vector3f& q : { Vector3f(0.3f, 0.6f, 0.2f), Vector3f(12.7f, -3.4f, 5.5f), Vector3f(-80.1f, 9.9f, 1.25f) })
        {
            // Central differences: the x slope is varied along y and the y slope along x. The
            // tolerance of 0.02 leaves room for the error of a step of 0.01 and for float
            // rounding, which the division by 2h enlarges.
            const float dxdy = (CoreSlope(cores[d], q.x, q.y + h, q.z, 0) - CoreSlope(cores[d], q.x, q.y - h, q.z, 0)) / (2 * h);
            const float dydx = (CoreSlope(cores[d], q.x + h, q.y, q.z, 1) - CoreSlope(cores[d], q.x - h, q.y, q.z, 1)) / (2 * h);
            EXPECT_NEAR(dxdy, dydx, 2e-2f) << d + 1 << "D at " << q.x;
        }
}

TEST(NoiseField, OneDimensionalCurlLanes)
{
    // In 1D the second derivative lane is 0: Vx = s3.d1, Vy = s1.d1, Vz = s2.d1.
    NoiseModule module;
    // Quality 0 picks the 1D core. With damping off and the default strength of 1 the velocities
    // are the bare slopes, so they can be compared with the core directly.
    module.quality = 0;
    module.damping = false;
    module.frequency = 1.3f;
    module.scrollOffset = 0.25f;
    ParticleStorage s;
    NoiseStorage(s, 5);
    module.Update(NoiseSettings(77), s, 0, 5, 0.1f, false, 0.0f, 0);
    float o[3];
    // Takes the same seed as the settings above; each offset is scaled by 100 before it shifts a
    // position.
    NoiseFieldOffsets(77u, o);
    for (size_t i = 0; i < 5; ++i)
    {
        const float X = s.position[0][i] + 100.0f * o[0], Y = s.position[1][i] + 100.0f * o[1], Z = s.position[2][i] + 100.0f * o[2];
        const float S = module.scrollOffset;
        auto d1 = [](float x) {
            const float p[3][4] = { { x, x, x, x }, {}, {} };
            float a[4], b[4];
            GradientNoiseDerivatives1D(p, 1.3f, a, b);
            EXPECT_EQ(b[0], 0.0f);
            return a[0];
        };
        EXPECT_NEAR(s.animatedVelocity[0][i], d1(Y + S), 1e-5f) << i;
        EXPECT_NEAR(s.animatedVelocity[1][i], d1(Z + S), 1e-5f) << i;
        // Vz is sampled along X with a further shift of 100, which the other two lanes do not
        // have.
        EXPECT_NEAR(s.animatedVelocity[2][i], d1(X + 100.0f + S), 1e-5f) << i;
    }
}

TEST(NoiseField, BatchesOfAboutFiveHundred)
{
    struct Case
    {
        size_t count, batches, size;
    } cases[] = { { 1000, 2, 500 }, { 1001, 3, 336 }, { 499, 1, 500 }, { 4, 1, 4 }, { 0, 0, 0 } };
    // The expected figures are the count divided by 500, rounded up, and a batch size rounded up
    // to a multiple of 4, the number of lanes: 1001 gives 3 batches, and 1001 / 3 is just under
    // 334, so 336. A size may exceed the count, as 500 does for 499.
    for (const Case& c : cases)
    {
        const NoiseBatchSplit split = SplitNoiseBatches(c.count);
        EXPECT_EQ(split.count, c.batches) << c.count;
        EXPECT_EQ(split.size, c.size) << c.count;
    }
    // 1001: the last batch holds what is left.
    EXPECT_EQ(1001 - 2 * SplitNoiseBatches(1001).size, 329u);

    // The jobs give what one batch on the calling thread gives.
    NoiseModule module;
    module.separateAxes = true;
    module.octaves = 3;
    module.strengthY.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    module.strengthY.minScalar = -1.0f;
    for (int quality : { 0, 1, 2 })
    {
        module.quality = quality;
        ParticleStorage inline_, jobs;
        NoiseStorage(inline_, 1001);
        NoiseStorage(jobs, 1001);
        // Pieces of at most 400 stay within one batch, and each starts at a multiple of 4, so
        // particles share their group of four lanes with the same neighbours as in the full run.
        // The comparison below is exact, without a tolerance.
        for (size_t first = 0; first < 1001; first += 400)
            module.Update(NoiseSettings(5), inline_, first, std::min<size_t>(first + 400, 1001), 0.1f, false, 0.0f, 0);
        {
            ScopedJobSystem jobSystem(3);
            module.Update(NoiseSettings(5), jobs, 0, 1001, 0.1f, false, 0.0f, 0);
        }
        EXPECT_EQ(Animated(inline_), Animated(jobs)) << quality;
    }
}

TEST(NoiseField, RangeScrollAndSeeds)
{
    NoiseModule module;
    module.scrollSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    ParticleStorage s;
    NoiseStorage(s, 130);
    // The false after the time step marks a partial step. The same call with true moves the scroll
    // offset by speed times time, 2 × 0.5 = 1.
    module.Update(NoiseSettings(9), s, 100, 130, 0.5f, false, 0.0f, 0);
    EXPECT_EQ(module.scrollOffset, 0.0f) << "the partial step does not scroll";
    for (size_t i = 0; i < 130; ++i)
        EXPECT_EQ(s.animatedVelocity[0][i] != 0.0f, i >= 100) << i;
    module.Update(NoiseSettings(9), s, 100, 130, 0.5f, true, 0.0f, 0);
    EXPECT_EQ(module.scrollOffset, 1.0f);
    module.ResetScrollOffset();
    EXPECT_EQ(module.scrollOffset, 0.0f);

    std::vector<float> bySeed[3];
    // The third seed repeats the first: different seeds must give different fields, and the same
    // seed the same one.
    const int32_t seeds[3] = { 11, 12, 11 };
    for (int k = 0; k < 3; ++k)
    {
        ParticleStorage p;
        NoiseStorage(p, 8);
        module.Update(NoiseSettings(seeds[k]), p, 0, 8, 0.1f, false, 0.0f, 0);
        bySeed[k] = Animated(p);
    }
    EXPECT_NE(bySeed[0], bySeed[1]);
    EXPECT_EQ(bySeed[0], bySeed[2]);
}

TEST(NoiseModule, UnknownQualityLogsAndAddsNothing)
{
    NoiseModule module;
    module.quality = 3;
    ParticleStorage s;
    NoiseStorage(s, 8);
    ConsoleCapture console;
    module.Update(NoiseSettings(1), s, 0, 8, 0.1f, true, 0.0f, 42);
    // Logged once for the whole call, not once for each of the 8 particles.
    EXPECT_EQ(console.Count("Unexpected number of dimensions passed to particle noise"), 1u);
    for (float v : Animated(s))
        EXPECT_EQ(v, 0.0f);
}

TEST(NoiseModule, DamagedRecordsAreCheckedIntoRange)
{
    // Whatever a damaged record holds, the check brings the counts and the
    // frequency into range and a step over it runs.
    NoiseModule module;
    module.separateAxes = module.remapEnabled = true;
    module.octaves = 3;
    module.strengthY.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(module, bytes, 0));
    TypeTree tree;
    GenerateTypeTreeOf(module, tree, 0);
    testsupport::ForEachDamagedCopy(bytes, "VR_PARTICLE_PARAMS_FUZZ_RUNS", 200, 29u, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind = 0; kind < 3; ++kind)
        {
            NoiseModule read;
            testsupport::ReadStoredBytes(read, damaged, kind, tree);
            // Has to come before the Update below. The outcome of the read is not tested, so the
            // check must hold for whatever any of the three readers left in the module.
            read.CheckConsistency();
            EXPECT_TRUE(read.octaves >= 1 && read.octaves <= 4);
            EXPECT_TRUE(read.quality >= 0 && read.quality <= 2);
            // A NaN fails both comparisons, so this also demands that the check replaces one.
            EXPECT_TRUE(read.frequency >= 0.0001f && read.frequency <= 100000.0f);
            ParticleStorage s;
            NoiseStorage(s, 5);
            read.Update(NoiseSettings(2), s, 0, 5, 0.1f, true, 0.0f, 0);
        }
    });
}
}
