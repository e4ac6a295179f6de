/*
 * Checks curve evaluation inside and outside the key range, the caller-supplied cache, and the
 * editing of keys. A lookup finds a segment, stores it in the cache with the time range it covers,
 * and later calls within that range skip the lookup. Several tests change keys behind the cache or
 * feed it a stale index to fix what callers may rely on. Wrapped times are checked on a straight
 * line, where the value equals the folded time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
    const float kInf = std::numeric_limits<float>::infinity();

    // Keys (0, 0) and (1, 1) with slopes 1: the straight line v = t.
    AnimationCurve Line()
    {
        AnimationCurve c;
        Keyframe a(0, 0), b(1, 1);
        // With both slopes equal to the rise over a unit width, the cubic collapses to a straight
        // line.
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = 1.0f;
        c.AddKey(a);
        c.AddKey(b);
        return c;
    }
}

TEST(AnimationCurve, EmptyAndSingleKeyCurves)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamp(3.0f), 0.0f);
    float first, last;
    empty.GetRange(first, last);
    // The range is inverted, first above last, so an empty curve can't be mistaken for one that
    // covers some time.
    EXPECT_EQ(first, kInf);
    EXPECT_EQ(last, -kInf);
    AnimationCurve one;
    one.AddKey(Keyframe(2, 7));
    // A single key has a range of zero length, which can't be used for wrapping, so each mode must
    // simply return the key's value.
    for (int pre : { 0, 1, 2 })
    {
        one.SetPreInfinity(pre);
        one.SetPostInfinity(pre);
        for (float t : { -100.0f, 2.0f, 5.0f })
            EXPECT_EQ(one.Evaluate(t), 7.0f);
    }
}

TEST(AnimationCurve, ClampBeforeFirstKeyCachesAThousandBack)
{
    AnimationCurve c = Line();
    AnimationCurve::Cache cache;
    EXPECT_EQ(c.Evaluate(-5.0f, &cache), 0.0f);
    // The cached range runs from 1000 before the requested time up to the first key: -5 - 1000 =
    // -1005.
    EXPECT_EQ(cache.time, -1005.0f);
    EXPECT_EQ(cache.timeEnd, 0.0f);
    // Any time in the cached range returns the first value without a lookup,
    // even after the keys change underneath.
    c.GetKey(0).value = 9.0f;
    // Still 0 and not 9: editing through GetKey does not reach a cache the caller owns, so the
    // caller has to reset it.
    EXPECT_EQ(c.Evaluate(-1000.0f, &cache), 0.0f);
    EXPECT_EQ(c.Evaluate(-0.001f, &cache), 0.0f);
}

TEST(AnimationCurve, RepeatAfterEndUsesOffsetCache)
{
    AnimationCurve c = Line();
    c.SetPostInfinity(kWrapRepeat);
    AnimationCurve::Cache cache;
    // 2.25 folds to 0.25, but the cache keeps the unfolded range 2 to 3. That lets 2.3 be answered
    // from the same entry without folding again.
    EXPECT_FLOAT_EQ(c.Evaluate(2.25f, &cache), 0.25f);
    EXPECT_EQ(cache.time, 2.0f);
    EXPECT_EQ(cache.timeEnd, 3.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(2.3f, &cache), 0.3f);
    EXPECT_EQ(cache.time, 2.0f);
}

struct WrapCase
{
    // Applied to both ends of the curve, so the sign of t decides which end is tested.
    int mode;
    float t;
    float expected;
};

class CurveWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(CurveWrap, PreAndPost)
{
    AnimationCurve c = Line();
    c.SetPreInfinity(GetParam().mode);
    c.SetPostInfinity(GetParam().mode);
    EXPECT_NEAR(c.Evaluate(GetParam().t), GetParam().expected, 1e-5f);
}

// Repeat takes -0.25 to 0.75. Ping-pong runs backwards on odd passes, so 1.25 gives 2 - 1.25 =
// 0.75, and 2.25 runs forwards again to 0.25. The unknown mode 7 behaves like repeat.
INSTANTIATE_TEST_SUITE_P(AnimationCurve, CurveWrap,
    testing::Values(WrapCase{ kWrapClamp, 3.5f, 1.0f }, WrapCase{ kWrapClamp, -3.5f, 0.0f }, WrapCase{ kWrapRepeat, -0.25f, 0.75f },
        WrapCase{ kWrapRepeat, 3.5f, 0.5f }, WrapCase{ kWrapPingPong, 1.25f, 0.75f }, WrapCase{ kWrapPingPong, 2.25f, 0.25f },
        WrapCase{ kWrapPingPong, -0.25f, 0.25f }, WrapCase{ 7, 1.25f, 0.25f }));

TEST(AnimationCurve, HermiteSegmentMatchesUncachedForm)
{
    AnimationCurve c;
    Keyframe a(0, 1), b(2, 3);
    a.outSlope = -1.0f;
    b.inSlope = 4.0f;
    c.AddKey(a);
    c.AddKey(b);
    for (float t : { 0.0f, 0.5f, 1.3f, 1.99f })
    {
        // The cubic works on time scaled to 0 to 1, so slopes are multiplied by the width of 2: 4
        // becomes 8 and -1 becomes -2.
        float s = t / 2.0f;
        float expected = 3 * (3 * s * s - 2 * s * s * s) + 8 * (s * s * s - s * s) + (-2) * (s + s * s * s - 2 * s * s) + 1 * (2 * s * s * s - 3 * s * s + 1);
        EXPECT_NEAR(c.Evaluate(t), expected, 1e-5f) << t;
    }
}

TEST(AnimationCurve, CloseKeysUseMinimumWidthOnlyWhenCached)
{
    AnimationCurve c;
    Keyframe a(0, 0), b(0.00001f, 1);
    c.AddKey(a);
    c.AddKey(b);
    AnimationCurve::Cache cache;
    // Cached: the cubic spans 0.0001, so at 0.000005 it is far from the midpoint value.
    float cached = c.Evaluate(0.000005f, &cache);
    // With the minimum width the position is 0.000005 / 0.0001 = 0.05, where the true width would
    // give 0.5.
    EXPECT_LT(cached, 0.1f);
    // Uncached (ping-pong past the end folds back to the same time): true width.
    c.SetPostInfinity(kWrapPingPong);
    float folded = c.Evaluate(0.000015f);
    // 0.000015 folds back to 0.000005, halfway through the true width.
    EXPECT_NEAR(folded, 0.5f, 0.01f);
}

TEST(AnimationCurve, PlusInfinitySlopeSteps)
{
    AnimationCurve c;
    Keyframe a(0, 1), b(1, 5);
    a.outSlope = kInf;
    c.AddKey(a);
    c.AddKey(b);
    // An infinite slope holds the left key's value until the next key. The ping-pong call repeats
    // this on the uncached path, where 1.5 folds to 0.5.
    EXPECT_EQ(c.Evaluate(0.5f), 1.0f);
    c.SetPostInfinity(kWrapPingPong);
    EXPECT_EQ(c.Evaluate(1.5f), 1.0f);
    AnimationCurve d;
    a.outSlope = -kInf;
    d.AddKey(a);
    d.AddKey(b);
    // Only plus infinity marks a step; minus infinity goes into the arithmetic, so the result is
    // not the held value.
    EXPECT_TRUE(std::isnan(d.Evaluate(0.5f)) || d.Evaluate(0.5f) != 1.0f);
}

TEST(AnimationCurve, AddKeyKeepsOrderAndRefusesDuplicates)
{
    AnimationCurve c;
    // AddKey returns the index where the key landed, or -1 if that time is taken. The refused key
    // (2, 9) leaves the existing value of 2 in place.
    EXPECT_EQ(c.AddKey(Keyframe(1, 1)), 0);
    EXPECT_EQ(c.AddKey(Keyframe(3, 3)), 1);
    EXPECT_EQ(c.AddKey(Keyframe(2, 2)), 1);
    EXPECT_EQ(c.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(c.AddKey(Keyframe(2, 9)), -1);
    ASSERT_EQ(c.GetKeyCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.GetKey(i).value, float(i));
    // The end index is exclusive: keys 1 and 2 go, key 3 stays and moves down to index 1.
    c.RemoveKeys(1, 3);
    ASSERT_EQ(c.GetKeyCount(), 2u);
    EXPECT_EQ(c.GetKey(1).time, 3.0f);
}

TEST(AnimationCurve, StripScaleAndLinearTangents)
{
    AnimationCurve c;
    c.AddKey(Keyframe(0, 0));
    c.AddKey(Keyframe(1, NAN));
    c.AddKey(Keyframe(2, 4));
    c.AddKey(Keyframe(3, kInf));
    // Drops the keys with NaN and infinite values, which leaves (0, 0) and (2, 4) with a slope of
    // 4 / 2 = 2.
    c.StripInvalidKeys();
    ASSERT_EQ(c.GetKeyCount(), 2u);
    c.SetLinearTangents();
    EXPECT_EQ(c.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(c.GetKey(1).inSlope, 2.0f);
    // Stretching time by 2 must halve the slopes, or the shape of the curve would change.
    c.ScaleTime(2.0f);
    EXPECT_EQ(c.GetKey(1).time, 4.0f);
    EXPECT_EQ(c.GetKey(1).inSlope, 1.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(2.0f), 2.0f);
}

TEST(AnimationCurve, StaleCacheIndexAfterRemovingKeysIsSafe)
{
    AnimationCurve c;
    for (int i = 0; i < 8; ++i)
        c.AddKey(Keyframe(float(i), float(i)));
    c.SetLinearTangents();
    AnimationCurve::Cache cache;
    EXPECT_FLOAT_EQ(c.Evaluate(6.5f, &cache), 6.5f);
    EXPECT_EQ(cache.index, 6);
    c.RemoveKeys(2, 8);
    // The external cache still points at key 6 and at the old range.
    cache.time = kInf;
    // The infinite start time rules out a cache hit, so the search begins from index 6 although
    // only two keys remain. It must not read there.
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f, &cache), 0.5f);
}

TEST(AnimationCurve, QuaternionStepsAsWholeVectorPerComponent)
{
    QuaternionCurve q;
    QuaternionCurve::Keyframe qa(0, Quaternionf(0, 0, 0, 0)), qb(1, Quaternionf(1, 1, 1, 1));
    // One infinite component holds the whole quaternion, since mixing stepped and blended
    // components would give a meaningless rotation. The vector curve below steps only z, and x
    // still blends to 0.5.
    qb.inSlope.w = kInf;
    q.AddKey(qa);
    q.AddKey(qb);
    Quaternionf r = q.EvaluateClamp(0.5f);
    EXPECT_EQ(r, Quaternionf(0, 0, 0, 0));

    Vector3Curve v;
    Vector3Curve::Keyframe va(0, Vector3f(0, 0, 0)), vb(1, Vector3f(1, 1, 1));
    vb.inSlope.z = kInf;
    v.AddKey(va);
    v.AddKey(vb);
    Vector3f w = v.EvaluateClamp(0.5f);
    EXPECT_EQ(w.z, 0.0f);
    EXPECT_FLOAT_EQ(w.x, 0.5f);
    EXPECT_EQ(v.EvaluateClamp(5.0f), Vector3f(1, 1, 1));
    EXPECT_EQ(v.EvaluateClamp(-5.0f), Vector3f(0, 0, 0));
}
