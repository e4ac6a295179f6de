// The scalar parameter: both evaluation paths, the fast-path conditions, the
// value and integral ranges, the per-particle random value and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

namespace
{
// Evaluation takes four particles at once. The same time in each lane lets a test look at lane 0
// alone.
const float kSame[4] = {0.25f, 0.25f, 0.25f, 0.25f};
const float kNoRandom[4] = {0, 0, 0, 0};

// Wraps the four-lane call for a single value. The random number r matters only in modes that
// choose between two bounds.
float At(const MinMaxCurve& c, float t, float r = 0.0f)
{
    const float times[4] = {t, t, t, t}, randoms[4] = {r, r, r, r};
    float out[4];
    c.Evaluate(times, randoms, out);
    return out[0];
}

// Replaces the max curve's keys and then rebuilds the fast form, which would otherwise still
// describe the old keys. A test that wants the keyframe path clears flags after this call, not
// before.
void SetKeys(MinMaxCurve& c, std::initializer_list<Keyframe> keys)
{
    c.GetOrCreateMaxCurve().curve.SetKeys(keys.begin(), keys.size());
    c.BuildOptimizedCurves();
}

TEST(MinMaxCurve, RampIsTheSameOnBothPaths)
{
    MinMaxCurve c;
    ASSERT_TRUE(c.Reset(kMinMaxCurveCurve, 1.0f));
    float fast[4];
    c.Evaluate(kSame, kNoRandom, fast);
    EXPECT_NEAR(fast[0], 0.25f, 1e-6f);
    c.flags = 0; // the keyframe path
    float keys[4];
    c.Evaluate(kSame, kNoRandom, keys);
    EXPECT_NEAR(keys[0], 0.25f, 1e-6f);

    // Reset to a scalar flattens the slots; the curve mode brings the ramp back.
    c.Reset(kMinMaxCurveScalar, 3.0f);
    EXPECT_EQ(c.maxCurve->curve.GetKeyCount(), 2u);
    EXPECT_EQ(c.maxCurve->curve.GetKey(1).value, 1.0f);
    c.Reset(kMinMaxCurveCurve, 2.0f);
    // The ramp gives 0.5, times the scalar 2 is 1. A slot left flat at 1 would give 2.
    EXPECT_NEAR(At(c, 0.5f), 1.0f, 1e-6f);
}

TEST(MinMaxCurve, FastPathOnlyForShortCurvesSpanningZeroToOne)
{
    struct Case
    {
        std::vector<Keyframe> keys;
        bool fast;
    };
    // In turn: four keys make three segments, too many for the fast form; a first key at 0.001
    // starts too late; a last key at 0.99995 is close enough to 1; a single key, wherever it sits,
    // and no key at all are constants.
    const Case cases[] = {
        {{Keyframe(0, 0), Keyframe(0.3f, 1), Keyframe(0.6f, 2), Keyframe(1, 3)}, false},
        {{Keyframe(0.001f, 0), Keyframe(0.5f, 1), Keyframe(1, 0)}, false},
        {{Keyframe(0, 0), Keyframe(0.5f, 1), Keyframe(0.99995f, 0)}, true},
        {{Keyframe(0.4f, 5)}, true},
        {{}, true},
    };
    for (const Case& k : cases)
    {
        MinMaxCurve c;
        c.Reset(kMinMaxCurveCurve, 2.0f);
        c.GetOrCreateMaxCurve().curve.SetKeys(k.keys.data(), k.keys.size());
        // The result and the mark read by IsOptimized must agree, or a refused curve could be
        // evaluated with coefficients built from earlier keys.
        EXPECT_EQ(c.BuildOptimizedCurves(), k.fast) << k.keys.size();
        EXPECT_EQ(c.IsOptimized(), k.fast);
    }
}

TEST(MinMaxCurve, SseMatchesTheScalarReference)
{
    // A fixed seed repeats the same numbers on each run, so a failure can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Modes 0 to 3 are the four real ones; 4 lies just past them and must take the scalar route in
    // both forms.
    for (uint16_t mode = 0; mode < 5; ++mode)
        for (bool fast : {true, false})
        {
            MinMaxCurve c;
            c.Reset(mode, 1.5f);
            // Bounds of opposite sign make the random mode cross zero.
            c.minScalar = -0.5f;
            // Only modes with a max curve have two paths. For the others both rounds of the fast
            // loop run the same code.
            if (c.UsesMaxCurve())
            {
                SetKeys(c, {Keyframe(0, 1), Keyframe(0.4f, -2), Keyframe(1, 0.5f)});
                if (!fast)
                    c.flags = 0;
            }
            for (int i = 0; i < 200; ++i)
            {
                const float t[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
                const float r[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
                float a[4], b[4];
                c.Evaluate(t, r, a);
                c.EvaluateReference(t, r, b);
                // The lanes are compared for exact equality, so the SIMD form must round as the
                // reference does. Reordering a product or a sum in one of them can fail here by a
                // single rounding step.
                for (int l = 0; l < 4; ++l)
                    ASSERT_EQ(a[l], b[l]) << "mode " << mode << " fast " << fast;
            }
        }
}

TEST(MinMaxCurve, KeylessCurveIsZeroFastAndTheScalarSegmented)
{
    MinMaxCurve c;
    // The scalar of 4 tells the two forms apart: Evaluate treats a curve without keys as 0, while
    // the segmented form treats it as a constant 1 times the scalar.
    c.Reset(kMinMaxCurveCurve, 4.0f);
    c.GetOrCreateMaxCurve().curve.SetKeys(nullptr, 0);
    ASSERT_TRUE(c.BuildOptimizedCurves());
    EXPECT_EQ(At(c, 0.5f), 0.0f);
    SegmentedPolynomialPair pair;
    ASSERT_TRUE(pair.Build(c));
    EXPECT_EQ(pair.max.segmentCount, 1);
    // Index 3 is the constant term of the cubic.
    EXPECT_EQ(pair.max.coefficients[0][3], 4.0f);
}

TEST(MinMaxCurve, StoredModeOutsideTheFourIsAScalar)
{
    MinMaxCurve c;
    c.Reset(kMinMaxCurveScalar, 7.0f);
    // Writing the field directly skips Reset, much as a stored value would. No curve slot exists
    // here, so code that took 9 for a curve mode would meet a null pointer.
    c.minMaxState = 9;
    EXPECT_EQ(At(c, 0.5f, 0.5f), 7.0f);
    EXPECT_EQ(c.maxCurve, nullptr);
    EXPECT_EQ(c.GetValueRange().max, 7.0f);
}

TEST(MinMaxCurve, ValueAndIntegralRanges)
{
    // The integrals run from time 0 to 1. A constant c gives c for the first and c / 2 for the
    // second, so 4 gives 4 and 2.
    struct Case
    {
        uint16_t mode;
        float minScalar, scalar;
        MinMaxRange value, integral, doubleIntegral;
    };
    // A lone scalar's range is widened to include 0, giving {-2, 0} for -2. Two scalars are only
    // sorted, so 3 and 1 give {1, 3}. The ramp's value range is scaled end by end and not sorted:
    // a scalar of -1 gives {0, -1}, so min can exceed max there, while the integral ranges come
    // out in order.
    const Case cases[] = {
        {kMinMaxCurveScalar, -2, -2, {-2, 0}, {-2, 0}, {-1, 0}},
        {kMinMaxCurveScalar, 4, 4, {0, 4}, {0, 4}, {0, 2}},
        {kMinMaxCurveRandomBetweenScalars, 3, 1, {1, 3}, {1, 3}, {0.5f, 1.5f}},
        // The ramp: ∫t = 1/2, ∬t = 1/6; a negative scalar keeps the order.
        {kMinMaxCurveCurve, -1, -1, {0, -1}, {-0.5f, 0}, {-1.0f / 6.0f, 0}},
        {kMinMaxCurveCurve, 2, 2, {0, 2}, {0, 1}, {0, 1.0f / 3.0f}},
    };
    for (const Case& k : cases)
    {
        MinMaxCurve c;
        c.Reset(k.mode, k.scalar);
        // Reset takes one number only, so the lower bound is set after it.
        c.minScalar = k.minScalar;
        const MinMaxRange v = c.GetValueRange(), i = c.GetIntegralRange(), d = c.GetDoubleIntegralRange();
        EXPECT_NEAR(v.min, k.value.min, 1e-5f) << k.mode << " " << k.scalar;
        EXPECT_NEAR(v.max, k.value.max, 1e-5f) << k.mode << " " << k.scalar;
        EXPECT_NEAR(i.min, k.integral.min, 1e-4f) << k.mode << " " << k.scalar;
        EXPECT_NEAR(i.max, k.integral.max, 1e-4f) << k.mode << " " << k.scalar;
        EXPECT_NEAR(d.min, k.doubleIntegral.min, 1e-4f) << k.mode << " " << k.scalar;
        EXPECT_NEAR(d.max, k.doubleIntegral.max, 1e-4f) << k.mode << " " << k.scalar;
    }
}

TEST(MinMaxCurve, IntegralRangeFindsTheInnerExtremum)
{
    // 1 − 2t crosses zero at 0.5: ∫ peaks at 0.25 there and is 0 at 1; the
    // segmented form follows its last segment on to 1.01, where ∫ = −0.0101.
    for (bool fast : {true, false})
    {
        MinMaxCurve c;
        c.Reset(kMinMaxCurveCurve, 1.0f);
        Keyframe a(0, 1), b(1, -1);
        // Both slopes equal the drop between the keys, which makes the cubic a straight line.
        a.outSlope = b.inSlope = -2.0f;
        SetKeys(c, {a, b});
        if (!fast)
            c.flags = 0;
        // The integral is t - t²: 0.25 at 0.5, 0 at 1 and 1.01 - 1.0201 = -0.0101 at 1.01. Looking
        // at the end points alone would miss the peak.
        const MinMaxRange i = c.GetIntegralRange();
        EXPECT_NEAR(i.max, 0.25f, 1e-4f) << fast;
        EXPECT_NEAR(i.min, fast ? 0.0f : -0.0101f, 1e-4f) << fast;
    }
}

TEST(SegmentedPolynomial, IntegratesAcrossSegmentsAndRefusesNine)
{
    AnimationCurve curve;
    const Keyframe keys[] = {Keyframe(0.5f, 2)};
    curve.SetKeys(keys, 1);
    SegmentedPolynomial p;
    // A single key is a constant, here 2 × 3 = 6, and its integral up to 0.5 is 3.
    ASSERT_TRUE(p.Build(curve, 3.0f));
    // Has to run after Build and before the integral is evaluated.
    p.Integrate();
    EXPECT_NEAR(p.EvaluateIntegral(0.5f), 3.0f, 1e-5f);
    // Carried on to time 2 the integral would be 12. The four-lane call returns 1 instead once all
    // its lanes lie beyond the last segment.
    const float past[4] = {2, 2, 2, 2};
    float out[4];
    p.EvaluateIntegral(past, out);
    EXPECT_EQ(out[0], 1.0f) << "every lane past the end";

    // A step at 0.25 then constant: two constant segments and the trailing one.
    const Keyframe two[] = {Keyframe(0.25f, 1), Keyframe(0.75f, 1)};
    curve.SetKeys(two, 2);
    ASSERT_TRUE(p.Build(curve, 1.0f));
    EXPECT_EQ(p.segmentCount, 3);
    p.DoubleIntegrate();
    // The constant 1 integrates twice to t² / 2, which is 0.5 at 1. That only comes out if both
    // the first and the second integral are carried across the joints at 0.25 and 0.75.
    EXPECT_NEAR(p.EvaluateDoubleIntegral(1.0f), 0.5f, 1e-5f);

    std::vector<Keyframe> many;
    // Nine keys from 0.05 to 0.85 have eight spans between them. The constant stretches before the
    // first and after the last key, as in the two-key case above, take the count over eight.
    for (int i = 0; i < 9; ++i)
        many.push_back(Keyframe(0.05f + 0.1f * float(i), float(i)));
    curve.SetKeys(many.data(), many.size());
    EXPECT_FALSE(SegmentedPolynomial::IsRepresentable(curve));
    EXPECT_FALSE(p.Build(curve, 1.0f)) << "more than eight segments stay on the keyframe path";
    // A refused build leaves one segment, not the three of the previous curve, so stale segments
    // are not evaluated.
    EXPECT_EQ(p.segmentCount, 1);
}

TEST(SolveCubic, TripleRootAndThreeRoots)
{
    // The array needs room for three roots; the return value tells how many entries are filled.
    float roots[3];
    // (x − 1)³: g = q = 0.
    ASSERT_GE(SolveCubic(1, -3, 3, -1, roots), 1);
    // Rounding may report the triple root more than once, so the count is only bounded from below.
    // With g and q both zero a quotient of the two would be 0 / 0, hence the NaN check.
    EXPECT_NEAR(roots[0], 1.0f, 1e-4f);
    EXPECT_FALSE(std::isnan(roots[0]));
    // (x − 1)(x − 2)(x − 3): the largest first.
    ASSERT_EQ(SolveCubic(1, -6, 11, -6, roots), 3);
    EXPECT_NEAR(roots[0], 3.0f, 1e-4f);
    // Only the largest root has a fixed place. The other two may come in either order.
    EXPECT_NEAR(std::min(roots[1], roots[2]), 1.0f, 1e-3f);
    // Degenerate: a quadratic, then a line.
    ASSERT_EQ(SolveCubic(0, 1, 0, -4, roots), 2);
    // x² = 4 has the roots 2 and -2, again in no promised order.
    EXPECT_NEAR(std::max(roots[0], roots[1]), 2.0f, 1e-5f);
    ASSERT_EQ(SolveCubic(0, 0, 2, -1, roots), 1);
    EXPECT_EQ(roots[0], 0.5f);
}

TEST(ParticleRandom, KnownValueAndTheTopDrawIsOne)
{
    // A pinned number catches a change made to the scalar and four-lane forms alike, which
    // comparing them with each other would miss.
    EXPECT_NEAR(ParticleRandom(0, 0), 0.5841396f, 1e-7f);
    // 0x7FFFFF is the largest draw the 23-bit mask leaves. The factor is close to 1 / 8388607, so
    // the product rounds to 1 and the range includes both ends.
    EXPECT_EQ(float(0x7FFFFF) * 1.1920930e-7f, 1.0f);
    // The first output of the generator the seed recurrence builds.
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    {
        uint32_t x = seed, y = 1812433253u * x + 1, z = 1812433253u * y + 1, w = 1812433253u * z + 1;
        const uint32_t t = x ^ (x << 11);
        const uint32_t v = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The two arguments are added with 32-bit wrap: seed 0 passes 0xFFFFFFF9, and adding 7
        // brings it back to 0.
        EXPECT_EQ(ParticleRandom(seed - 7u, 7u), float(v & 0x7FFFFF) * 1.1920930e-7f) << seed;
    }
}

TEST(ParticleRandom, FourLanesMatchOneByOne)
{
    // Seeds whose sums with the stream wrap and whose products carry into the high half.
    const uint32_t seeds[][4] = { { 0u, 1u, 0xFFFFFFFFu, 0x80000000u }, { 0x7FFFFFFFu, 12345u, 0x6AB51B9Du, 0xDEADBEEFu } };
    // Seed 0xFFFFFFFF with stream 0x6AED452E must wrap to 0x6AED452D in its own lane, without
    // carrying into the next.
    for (uint32_t stream : { 0u, 0xFF2BB1A4u, 0x6AED452Eu })
        for (const auto& four : seeds)
        {
            float out[4];
            ParticleRandom4(four, stream, out);
            for (int l = 0; l < 4; ++l)
                EXPECT_EQ(out[l], ParticleRandom(four[l], stream)) << four[l] << " + " << stream;
        }
}

// The first stored form: the two constants lived in the curves' first keys.
struct MinMaxCurveV1
{
    uint16_t minMaxState = kMinMaxCurveRandomBetweenScalars;
    float scalar = 3.0f, minScalar = 0.0f;
    AnimationCurve maxCurve, minCurve;
    // The old form uses the current type's name, so the reader takes its tree for an earlier
    // version of the same type.
    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version number goes with the stored layout and is what lets the reader choose the
        // conversion.
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        // The state is two bytes wide; the padding puts the floats after it on a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(minScalar, "minScalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
    }
};

TEST(MinMaxCurveStoredForm, VersionOneConstantsComeFromTheCurves)
{
    MinMaxCurveV1 old;
    old.minCurve.AddKey(Keyframe(0, 0.5f));
    old.maxCurve.AddKey(Keyframe(0, 2.0f));
    MinMaxCurve c;
    c.Reset(kMinMaxCurveScalar, 1.0f);
    testsupport::ReadThroughTypeTree(c, old);
    EXPECT_EQ(c.minMaxState, kMinMaxCurveRandomBetweenScalars);
    // The stored scalar of 3 scales each curve's first key: 0.5 × 3 = 1.5 and 2 × 3 = 6. The
    // stored minScalar of 0 plays no part, and neither result can be left over from the Reset to
    // 1.
    EXPECT_FLOAT_EQ(c.minScalar, 1.5f);
    EXPECT_FLOAT_EQ(c.scalar, 6.0f);
}

TEST(MinMaxCurveStoredForm, UnusedCurvesAreWrittenEmptyAndRoundTrip)
{
    MinMaxCurve c;
    c.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    SetKeys(c, {Keyframe(0, 1), Keyframe(1, 3)});
    // Changing the mode without a Reset keeps the min slot and its two keys although the new mode
    // does not use them. The fast form is rebuilt for the new mode.
    c.minMaxState = kMinMaxCurveCurve;
    c.BuildOptimizedCurves();
    ASSERT_EQ(c.minCurve->curve.GetKeyCount(), 2u);
    TypeTree tree;
    GenerateTypeTreeOf(c, tree, 0);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(c, bytes, 0));
    // The same flags go to writer and reader, so each byte order is tested against itself.
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        dynamic_array<uint8_t> b;
        ASSERT_TRUE(WriteValueToBytes(c, b, flags));
        MinMaxCurve read;
        read.Reset(kMinMaxCurveScalar, 0.0f);
        ASSERT_TRUE(ReadValueFromBytes(read, b, flags));
        EXPECT_EQ(read.minMaxState, kMinMaxCurveCurve);
        // The curve is ready for the fast path straight after reading, with no build call from the
        // caller.
        EXPECT_TRUE(read.IsOptimized());
        EXPECT_EQ(read.minCurve, nullptr) << "a curve the mode does not use makes no slot";
        EXPECT_NEAR(At(read, 0.5f), At(c, 0.5f), 1e-6f);
    }
    // The stored "minCurve" has no keys: read as RandomBetweenCurves it stays empty.
    bytes[0] = kMinMaxCurveRandomBetweenCurves;
    // The mode is the first stored field, so on a little-endian host changing byte 0 changes the
    // mode and leaves the rest of the record alone.
    MinMaxCurve two;
    ASSERT_TRUE(ReadValueFromBytes(two, bytes, 0));
    ASSERT_NE(two.minCurve, nullptr);
    EXPECT_EQ(two.minCurve->curve.GetKeyCount(), 0u);
}

TEST(MinMaxCurveStoredForm, TruncatedRecordIsOneErrorAndDamageIsHarmless)
{
    MinMaxCurve c;
    c.Reset(kMinMaxCurveRandomBetweenCurves, 2.0f);
    SetKeys(c, {Keyframe(0, 1), Keyframe(0.3f, -1), Keyframe(1, 3)});
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(c, bytes, 0));
    dynamic_array<uint8_t> cut(bytes);
    // Three bytes less leave the last value incomplete, which the read must report.
    cut.resize_uninitialized(bytes.size() - 3);
    MinMaxCurve read;
    EXPECT_FALSE(ReadValueFromBytes(read, cut, 0));
    TypeTree tree;
    GenerateTypeTreeOf(c, tree, 0);
    // A damaged record may be accepted or refused. Either way the object must stay usable, so no
    // result is compared and the calls below only have to finish.
    testsupport::ForEachDamagedCopy(bytes, "VR_PARTICLE_PARAMS_FUZZ_RUNS", 300, 91u, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind = 0; kind < 3; ++kind)
        {
            MinMaxCurve r;
            r.Reset(kMinMaxCurveScalar, 1.0f);
            testsupport::ReadStoredBytes(r, damaged, kind, tree);
            // Times and random values include both 0 and 1, where a search for a segment is most
            // likely to step outside its table.
            const float t[4] = {0, 0.3f, 0.7f, 1}, rr[4] = {0, 0.5f, 1, 0.25f};
            float out[4];
            r.Evaluate(t, rr, out);
            r.GetValueRange();
            // The integral ranges work on segments, so they are asked for only when the curve fits
            // that form.
            if (r.FitsSegmentedPolynomial())
            {
                r.GetIntegralRange();
                r.GetDoubleIntegralRange();
            }
        }
    });
}
}
