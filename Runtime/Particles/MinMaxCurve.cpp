/*
 * Turns keyframed curves into cubics, evaluates them, and finds the bounds of their values and of
 * their first and second integrals over time. BuildOptimizedCurves tries to fill each slot's
 * two-segment cubic, and its flag then decides whether evaluation reads those cubics or searches
 * the keys. The integral ranges work on local copies: a pair is built, integrated once in place,
 * and only then evaluated, because integration rescales the coefficients. Curves without the flag
 * go through the segmented form instead, which carries the integrals accumulated up to each
 * segment's start. Changing a curve, the scalar or the mode calls for another
 * BuildOptimizedCurves, since the stored cubics already contain the scalar.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();

    float Cubic(const float c[4], float x)
    {
        // Horner form with the highest power first, so c[3] is the value at x = 0.
        return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
    }

    // The cubic of the key segment i → i + 1, meant for the time since key i.
    void SegmentCubic(const AnimationCurve& curve, int i, float out[4])
    {
        AnimationCurve::Cache cache;
        // The coefficients count time from key i, so callers subtract that key's time before
        // evaluating.
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        std::memcpy(out, cache.coeff, sizeof(cache.coeff));
    }

    void SetConstant(float out[4], float value)
    {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = value;
    }

    // Integration multiplies each coefficient by its own factor and leaves the gained power of t
    // out; the evaluators multiply by t, or by t squared, afterwards.
    void Scale(float c[4], float s0, float s1, float s2, float s3)
    {
        c[0] *= s0;
        c[1] *= s1;
        c[2] *= s2;
        c[3] *= s3;
    }

    // Extrema of the integral of an integrated cubic over [start, end) and its value at end.
    template<class Integral>
    void WidenByIntegralExtrema(MinMaxRange& range, const float a[4], float start, float end, Integral integral)
    {
        float roots[3];
        // The factors 4, 3, 2 and 1 undo the scaling of Integrate and give back the curve itself.
        // Its zeros are the places where the integral can turn. Roots count from the segment
        // start, hence start + root in the test.
        const int n = SolveCubic(4.0f * a[0], 3.0f * a[1], 2.0f * a[2], a[3], roots);
        for (int k = 0; k < n; ++k)
            if (start <= start + roots[k] && start + roots[k] < end)
                range.Widen(integral(start + roots[k]));
        range.Widen(integral(end));
    }

    // Twenty samples 0.05 apart, the last at 1.
    template<class Integral>
    MinMaxRange SampledRange(Integral integral)
    {
        // Starting from 0 covers t = 0, where the integral is 0. The result is an approximation: a
        // peak between two samples shows only through its neighbours.
        MinMaxRange range = {0.0f, 0.0f};
        for (int step = 0; step < 5; ++step)
            for (int lane = 0; lane < 4; ++lane)
                range.Widen(integral(0.05f + 0.2f * float(step) + 0.05f * float(lane)));
        return range;
    }

    // A particle's curve is a blend of the min and max curves with r in [0, 1], and integrating
    // keeps that blend. A range holding both curves' integrals therefore holds the blends too.
    MinMaxRange Merge(MinMaxRange a, MinMaxRange b)
    {
        return {std::min(a.min, b.min), std::max(a.max, b.max)};
    }
}

// Roots come back unsorted and may repeat; entries beyond the returned count are not written.
// Nearly zero leading coefficients drop the equation to a quadratic or a line, so that nothing is
// divided by them.
int SolveCubic(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(a) < double(1e-4f))
    {
        if (std::fabs(b) < 1e-5f)
        {
            if (std::fabs(c) > 1e-5f)
            {
                roots[0] = -d / c;
                return 1;
            }
            // Only a constant is left: it has no root, or is zero everywhere, and both report
            // none.
            return 0;
        }
        // The discriminant; at exactly 0 the same root is returned twice.
        const float e = c * c - 4.0f * b * d;
        if (e < 0.0f)
            return 0;
        const float s = std::sqrt(e);
        roots[0] = (-c + s) / (2.0f * b);
        roots[1] = (-c - s) / (2.0f * b);
        return 2;
    }
    const double k3 = 0.3333333333333333;
    const double ba = double(b) / a, ca = double(c) / a, da = double(d) / a;
    // With x = y - f the equation loses its square term and becomes y³ + 3g·y + 2q = 0. The sign
    // of D then tells one real root (positive) from three (negative). Doubles limit the
    // cancellation in these differences.
    const double f = ba * k3;
    const double g = ca * k3 - f * f;
    const double h = g * g * g;
    const double q = da * 0.5 + f * f * f - ca * f * 0.5;
    const double D = h + q * q;
    double x;
    if (D > 0.0)
    {
        const double s = std::sqrt(D) - q;
        // pow of a negative base with a fractional exponent is NaN, so the cube root is taken of
        // the magnitude and the sign put back.
        const double l = std::copysign(std::pow(std::fabs(s), k3), s);
        x = l - f - g / l;
    }
    else if (h == 0.0)
    {
        // g = q = 0: a triple root, where the trigonometric form divides 0 by 0.
        x = -f;
    }
    else
    {
        // Rounding can push the quotient just past 1 in magnitude, where acos would give NaN.
        const double phi = std::acos(std::clamp(-q / std::sqrt(-h), -1.0, 1.0));
        const double m = std::pow(std::sqrt(-h), k3);
        // m is the square root of -g, so k is twice that. For x³ - x = 0, g = -1/3, k is about
        // 1.155 and phi is pi/2, which makes x0 = 1.155 · cos(pi/6) = 1.
        const double k = m - g / m;
        const double x0 = k * std::cos(phi * k3) - f;
        const double x1 = k * std::cos((phi + 6.2831854820251465) * k3) - f;
        const double x2 = k * std::cos((phi + 12.566370964050293) * k3) - f;
        // The largest of the three is kept; the other two come from the division below.
        x = std::max(x0, std::max(x1, x2));
    }
    const float xf = float(x);
    roots[0] = xf;
    // Dividing the cubic by (x - xf) leaves a·x² + p·x + r. For x³ - x with xf = 1 that is x² + x,
    // whose roots are 0 and -1.
    const float p = xf * a + b;
    const float r = xf * b + c + xf * xf * a;
    const float e = p * p - 4.0f * a * r;
    if (e < 0.0f)
        return 1;
    const float s = std::sqrt(e);
    roots[1] = (-p + s) / (2.0f * a);
    roots[2] = (-p - s) / (2.0f * a);
    return 3;
}

// Only widens, so one range can collect several curves; a curve without keys leaves it as it was.
// Inside a segment the extrema lie where the derivative 3·c0·t² + 2·c1·t + c2 is zero.
void CalculateCurveValueRange(MinMaxRange& range, const AnimationCurve& curve)
{
    const int n = int(curve.GetKeyCount());
    if (n == 0)
        return;
    range.Widen(curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        float c[4];
        SegmentCubic(curve, i, c);
        const float t0 = curve.GetKey(i).time, t1 = curve.GetKey(i + 1).time;
        float roots[2];
        int count = 0;
        const float a = 3.0f * c[0], b = 2.0f * c[1];
        // A nearly zero square term would blow up the quadratic formula, so the derivative is
        // solved as a line, or skipped when it is constant.
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
                roots[count++] = -c[2] / b;
        }
        else
        {
            const float D = b * b - 4.0f * a * c[2];
            if (D >= 0.0f)
            {
                roots[count++] = (-b + std::sqrt(D)) / (2.0f * a);
                roots[count++] = (-b - std::sqrt(D)) / (2.0f * a);
            }
        }
        for (int k = 0; k < count; ++k)
            if (roots[k] >= 0.0f && t0 + roots[k] < t1)
                range.Widen(Cubic(c, roots[k]));
        // The segment's end is taken from the cubic, not from the next key's stored value.
        range.Widen(Cubic(c, t1 - t0));
    }
}

bool CurvePolynomial::Build(const AnimationCurve& curve, float scale)
{
    const size_t n = curve.GetKeyCount();
    // Both refusals come before the first write, so a failed build keeps the old coefficients. A
    // single key is accepted at any time, because it is constant everywhere.
    if (n > 3)
        return false;
    if (n >= 2 && (std::fabs(curve.GetKey(0).time) > 1e-4f || std::fabs(curve.GetKey(n - 1).time - 1.0f) > 1e-4f))
        return false;
    std::memset(segment0, 0, sizeof(segment0));
    std::memset(segment1, 0, sizeof(segment1));
    // With fewer than three keys the split stays at 1, so times up to 1 are answered by segment0
    // alone.
    split = 1.0f;
    if (n == 0)
        return true;
    if (n == 1)
    {
        segment0[3] = segment1[3] = curve.GetKey(0).value * scale;
        return true;
    }
    SegmentCubic(curve, 0, segment0);
    if (n == 3)
    {
        SegmentCubic(curve, 1, segment1);
        split = curve.GetKey(1).time;
    }
    else
        std::memcpy(segment1, segment0, sizeof(segment1));
    // The scalar is folded in here, so evaluation must not multiply by it again.
    for (int k = 0; k < 4; ++k)
    {
        segment0[k] *= scale;
        segment1[k] *= scale;
    }
    return true;
}

float CurvePolynomial::Evaluate(float t) const
{
    // The split itself belongs to segment0. With split 0.5, t = 0.75 evaluates segment1 at 0.25.
    return t > split ? Cubic(segment1, t - split) : Cubic(segment0, t);
}

float CurvePolynomial::EvaluateIntegral(float t) const
{
    // u is the part of t before the split and F the part after it. Up to the split F is 0 and the
    // second term vanishes, which saves a branch.
    const float u = std::min(t, split), F = std::max(t - split, 0.0f);
    return u * Cubic(segment0, u) + F * Cubic(segment1, F);
}

float CurvePolynomial::EvaluateDoubleIntegral(float t) const
{
    const float u = std::min(t, split), F = std::max(t - split, 0.0f);
    // Past the split the first integral already holds integralAtSplit, which adds that constant
    // times F to the second integral.
    return u * u * Cubic(segment0, u) + integralAtSplit * F + F * F * Cubic(segment1, F);
}

void CurvePolynomialPair::Build(const MinMaxCurve& curve)
{
    // Copies the cubics with the scalar already in them. Without a min curve both halves are
    // equal, so callers can treat every curve mode alike.
    max = curve.maxCurve ? curve.maxCurve->polynomial : CurvePolynomial{};
    min = curve.UsesMinCurve() && curve.minCurve ? curve.minCurve->polynomial : max;
}

// Turns c0·t³ + c1·t² + c2·t + c3 into its integral divided by t. It works in place, so a second
// call would scale again, and EvaluateIntegral is meaningful only after it.
void CurvePolynomialPair::Integrate()
{
    for (CurvePolynomial* p : {&max, &min})
    {
        Scale(p->segment0, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
        Scale(p->segment1, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
    }
}

void CurvePolynomialPair::DoubleIntegrate()
{
    for (CurvePolynomial* p : {&max, &min})
    {
        const float* c = p->segment0;
        const float s = p->split;
        // Must be computed before the scaling below, as it needs the plain coefficients. A
        // constant 2 with split 0.5 gives 0.5 · 2 = 1.
        p->integralAtSplit = s * (c[3] + s * (c[2] / 2.0f + s * (c[1] / 3.0f + s * c[0] / 4.0f)));
        Scale(p->segment0, 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
        Scale(p->segment1, 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    }
}

bool SegmentedPolynomial::IsRepresentable(const AnimationCurve& curve)
{
    const size_t n = curve.GetKeyCount();
    if (n == 0)
        return true;
    // A first key after 0 or a last key before 1 needs one more segment to hold its value. Seven
    // keys from 0.1 to 0.9 take 6 + 1 + 1 = 8 and still fit. The comparison is exact, unlike the
    // tolerance in CurvePolynomial::Build.
    const size_t segments = (n - 1) + (curve.GetKey(0).time != 0.0f) + (curve.GetKey(n - 1).time != 1.0f);
    return segments <= kMaxSegments;
}

bool SegmentedPolynomial::Build(const AnimationCurve& curve, float scale)
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    segmentCount = 1;
    endTime[0] = 1.01f;
    const int n = int(curve.GetKeyCount());
    if (n == 0 || !IsRepresentable(curve))
    {
        // An empty curve counts as the constant 1 times the scale and succeeds; one with too many
        // segments gets the same constant but returns false.
        coefficients[0][3] = scale;
        return n == 0;
    }
    if (n == 1)
    {
        coefficients[0][3] = curve.GetKey(0).value * scale;
        return true;
    }
    int s = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        // The value is stored unscaled, since the loop at the end scales all segments together.
        SetConstant(coefficients[s], curve.GetKey(0).value);
        endTime[s++] = curve.GetKey(0).time;
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        SegmentCubic(curve, i, coefficients[s]);
        endTime[s++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
    {
        SetConstant(coefficients[s], curve.GetKey(n - 1).value);
        ++s;
    }
    segmentCount = s;
    // The last segment ends a little past 1, so a time that rounds to just above 1 still falls
    // inside it.
    endTime[s - 1] = 1.01f;
    for (int i = 0; i < s; ++i)
        for (int k = 0; k < 4; ++k)
            coefficients[i][k] *= scale;
    return true;
}

// Sums the area of the segments before each start. It reads unscaled coefficients, so both
// integrations call it before Scale.
void SegmentedPolynomial::ComputeIntegrationConstants()
{
    integrationConstant[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float* c = coefficients[i];
        const float L = endTime[i] - Start(i);
        integrationConstant[i + 1] = integrationConstant[i] + L * (c[3] + L * (c[2] / 2.0f + L * (c[1] / 3.0f + L * c[0] / 4.0f)));
    }
}

void SegmentedPolynomial::Integrate()
{
    ComputeIntegrationConstants();
    for (int i = 0; i < segmentCount; ++i)
        Scale(coefficients[i], 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void SegmentedPolynomial::DoubleIntegrate()
{
    ComputeIntegrationConstants();
    for (int i = 0; i < segmentCount; ++i)
        Scale(coefficients[i], 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    doubleIntegrationConstant[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float L = std::max(endTime[i] - Start(i), 0.0f);
        // Runs after Scale, so the cubic times L² is this segment's own second integral. For a
        // constant 2 ending at 0.5 the scaled c3 is 1, and the next constant is 0 + 0 + 0.25 · 1 =
        // 0.25.
        doubleIntegrationConstant[i + 1] = doubleIntegrationConstant[i] + integrationConstant[i] * L + L * L * Cubic(coefficients[i], L);
    }
}

int SegmentedPolynomial::SegmentAt(float t) const
{
    // A time exactly on a boundary takes the earlier segment; one past the last end falls back to
    // the last segment.
    for (int i = 0; i < segmentCount; ++i)
        if (endTime[i] >= t)
            return i;
    return segmentCount - 1;
}

float SegmentedPolynomial::EvaluateIntegral(float t) const
{
    const int i = SegmentAt(t);
    const float x = t - Start(i);
    return integrationConstant[i] + x * Cubic(coefficients[i], x);
}

float SegmentedPolynomial::EvaluateDoubleIntegral(float t) const
{
    const int i = SegmentAt(t);
    const float x = t - Start(i);
    // The first integral reached at the segment's start goes on adding x times its value, besides
    // the segment's own part.
    return doubleIntegrationConstant[i] + x * integrationConstant[i] + x * x * Cubic(coefficients[i], x);
}

namespace
{
    bool AllPast(const float t[4], float end)
    {
        return t[0] > end && t[1] > end && t[2] > end && t[3] > end;
    }
}

void SegmentedPolynomial::EvaluateIntegral(const float t[4], float out[4]) const
{
    // The four lanes are decided together: if even one time is within the last end, all lanes are
    // evaluated, late ones by the last segment.
    const bool past = AllPast(t, endTime[segmentCount - 1]);
    for (int l = 0; l < 4; ++l)
        out[l] = past ? 1.0f : EvaluateIntegral(t[l]);
}

void SegmentedPolynomial::EvaluateDoubleIntegral(const float t[4], float out[4]) const
{
    const bool past = AllPast(t, endTime[segmentCount - 1]);
    for (int l = 0; l < 4; ++l)
        out[l] = past ? 1.0f : EvaluateDoubleIntegral(t[l]);
}

MinMaxRange SegmentedPolynomial::IntegralRange() const
{
    MinMaxRange range = {0.0f, 0.0f};
    // The last segment is followed to its end at 1.01, so a constant 2 gives an upper bound of
    // about 2.02.
    for (int i = 0; i < segmentCount; ++i)
        WidenByIntegralExtrema(range, coefficients[i], Start(i), endTime[i], [&](float t) { return EvaluateIntegral(t); });
    return range;
}

MinMaxRange SegmentedPolynomial::DoubleIntegralRange() const
{
    return SampledRange([&](float t) { return EvaluateDoubleIntegral(t); });
}

bool SegmentedPolynomialPair::Build(const MinMaxCurve& curve)
{
    // Stands in for a missing curve, which therefore acts as the constant 1 times the scalar.
    static const AnimationCurve kEmpty(kMemDynamicArray);
    bool ok = max.Build(curve.maxCurve ? curve.maxCurve->curve : kEmpty, curve.scalar);
    // The min build is the left operand of &&, so it runs even when the max curve did not fit and
    // both records are filled.
    if (curve.UsesMinCurve())
        ok = min.Build(curve.minCurve ? curve.minCurve->curve : kEmpty, curve.scalar) && ok;
    else
        min = max;
    return ok;
}

void SegmentedPolynomialPair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void SegmentedPolynomialPair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

void MinMaxCurve::Flatten(CurveSlot& slot, float value)
{
    // The curve stores only 1 or 0, because evaluation multiplies by scalar: 5 and -5 both give a
    // line at 1. Keys at 0 and 1 keep the shape within CurvePolynomial.
    const float v = std::fabs(value) > 1e-6f ? 1.0f : 0.0f;
    const Keyframe keys[2] = {Keyframe(0.0f, v), Keyframe(1.0f, v)};
    slot.curve.SetKeys(keys, 2);
}

CurveSlot& MinMaxCurve::GetOrCreateMaxCurve()
{
    // A new slot gets flat keys but no cubic; BuildOptimizedCurves fills that in. The slot belongs
    // to this object until ReleaseCurves.
    if (maxCurve == nullptr)
    {
        maxCurve = VR_NEW(CurveSlot, kMemParticles)();
        Flatten(*maxCurve, scalar);
    }
    return *maxCurve;
}

CurveSlot& MinMaxCurve::GetOrCreateMinCurve()
{
    if (minCurve == nullptr)
    {
        minCurve = VR_NEW(CurveSlot, kMemParticles)();
        Flatten(*minCurve, minScalar);
    }
    return *minCurve;
}

void MinMaxCurve::ReleaseCurves()
{
    DeleteWithLabel(minCurve, kMemParticles);
    // Cleared so that a later release, such as the destructor's, does not delete the slot again,
    // and GetOrCreateMinCurve makes a new one.
    minCurve = nullptr;
    DeleteWithLabel(maxCurve, kMemParticles);
    maxCurve = nullptr;
}

bool MinMaxCurve::Reset(uint16_t mode, float value)
{
    minMaxState = mode;
    // The old cubics no longer match the new mode and scalars, so the flag goes first.
    flags &= uint8_t(~kOptimizedFlag);
    minScalar = scalar = value;
    if (minCurve)
        Flatten(*minCurve, minScalar);
    if (maxCurve)
        Flatten(*maxCurve, scalar);
    if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveRandomBetweenCurves)
    {
        // The slopes of 1 on the inner sides make the ramp a straight line.
        Keyframe ramp[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        ramp[0].outSlope = 1.0f;
        ramp[1].inSlope = 1.0f;
        GetOrCreateMaxCurve().curve.SetKeys(ramp, 2);
        if (mode == kMinMaxCurveRandomBetweenCurves)
            GetOrCreateMinCurve().curve.SetKeys(ramp, 2);
    }
    // Comes last, as it reads the mode, scalar and keys set above. Scalar modes return false here.
    return BuildOptimizedCurves();
}

bool MinMaxCurve::BuildOptimizedCurves()
{
    bool ok = false;
    if (UsesMaxCurve())
    {
        CurveSlot& max = GetOrCreateMaxCurve();
        ok = max.polynomial.Build(max.curve, scalar);
        if (UsesMinCurve())
        {
            CurveSlot& min = GetOrCreateMinCurve();
            // Both curves must fit. If the max curve has three keys but the min curve four, the
            // flag stays off and both are evaluated from their keys.
            ok = ok && min.polynomial.Build(min.curve, scalar);
        }
    }
    // A set flag promises that the slots used by the mode exist; the evaluators then read them
    // without a null check.
    flags = uint8_t((flags & ~kOptimizedFlag) | (ok ? kOptimizedFlag : 0));
    return ok;
}

// The path for curves without a fitting cubic. The keys are unscaled, so the scalar is applied
// here, and a missing curve counts as 0. With vmin 2, vmax 6 and r 0.25 the result is 3.
float MinMaxCurve::EvaluateKeys(float t, float r) const
{
    const float vmax = maxCurve ? maxCurve->curve.Evaluate(t) * scalar : 0.0f;
    if (!UsesMinCurve())
        return vmax;
    const float vmin = minCurve ? minCurve->curve.Evaluate(t) * scalar : 0.0f;
    return vmin + r * (vmax - vmin);
}

void MinMaxCurve::EvaluateReference(const float t[4], const float r[4], float out[4]) const
{
    // Keep the branches and the order of arithmetic in step with Evaluate, or the two forms drift
    // apart in rounding.
    const uint16_t mode = GetMode();
    for (int l = 0; l < 4; ++l)
    {
        if (mode == kMinMaxCurveRandomBetweenScalars)
            out[l] = minScalar + r[l] * (scalar - minScalar);
        else if (mode == kMinMaxCurveScalar)
            out[l] = scalar;
        else if (IsOptimized())
        {
            const float vmax = maxCurve->polynomial.Evaluate(t[l]);
            if (mode == kMinMaxCurveCurve)
                out[l] = vmax;
            else
            {
                const float vmin = minCurve->polynomial.Evaluate(t[l]);
                out[l] = vmin + r[l] * (vmax - vmin);
            }
        }
        else
            out[l] = EvaluateKeys(t[l], r[l]);
    }
}

namespace
{
    // Both segments in every lane, then a select by t > split: no branch per lane.
    __m128 EvaluatePolynomial4(const CurvePolynomial& p, __m128 t)
    {
        const __m128 split = _mm_set1_ps(p.split);
        const __m128 x1 = _mm_sub_ps(t, split);
        __m128 v0 = _mm_set1_ps(p.segment0[0]);
        __m128 v1 = _mm_set1_ps(p.segment1[0]);
        for (int k = 1; k < 4; ++k)
        {
            v0 = _mm_add_ps(_mm_mul_ps(v0, t), _mm_set1_ps(p.segment0[k]));
            v1 = _mm_add_ps(_mm_mul_ps(v1, x1), _mm_set1_ps(p.segment1[k]));
        }
        // Strictly greater, as in CurvePolynomial::Evaluate, so t equal to split takes segment0 in
        // both forms. The mask is all ones or all zeros per lane.
        const __m128 second = _mm_cmpgt_ps(t, split);
        return _mm_or_ps(_mm_and_ps(second, v1), _mm_andnot_ps(second, v0));
    }

    __m128 Lerp4(__m128 a, __m128 b, __m128 r)
    {
        return _mm_add_ps(a, _mm_mul_ps(r, _mm_sub_ps(b, a)));
    }
}

// Loads and stores are unaligned, so the arrays need no special alignment. All three must still
// hold four floats, even when the mode ignores t or r.
void MinMaxCurve::Evaluate(const float t[4], const float r[4], float out[4]) const
{
    const uint16_t mode = GetMode();
    if (mode == kMinMaxCurveRandomBetweenScalars)
        _mm_storeu_ps(out, Lerp4(_mm_set1_ps(minScalar), _mm_set1_ps(scalar), _mm_loadu_ps(r)));
    else if (mode == kMinMaxCurveScalar)
        _mm_storeu_ps(out, _mm_set1_ps(scalar));
    else if (IsOptimized())
    {
        const __m128 tt = _mm_loadu_ps(t);
        const __m128 vmax = EvaluatePolynomial4(maxCurve->polynomial, tt);
        if (mode == kMinMaxCurveCurve)
            _mm_storeu_ps(out, vmax);
        else
            _mm_storeu_ps(out, Lerp4(EvaluatePolynomial4(minCurve->polynomial, tt), vmax, _mm_loadu_ps(r)));
    }
    else
    {
        for (int l = 0; l < 4; ++l)
            out[l] = EvaluateKeys(t[l], r[l]);
    }
}

MinMaxRange MinMaxCurve::GetValueRange() const
{
    const uint16_t mode = GetMode();
    // A constant's range also takes in 0: 3 gives 0 to 3, and -3 gives -3 to 0.
    if (mode == kMinMaxCurveScalar)
        return {std::min(0.0f, scalar), std::max(0.0f, scalar)};
    if (mode == kMinMaxCurveRandomBetweenScalars)
        return {std::min(minScalar, scalar), std::max(minScalar, scalar)};
    // The inverted start lets the first Widen set both ends. Starting at 0 would pull 0 into the
    // range of a curve lying between 2 and 3.
    MinMaxRange range = {kInfinity, -kInfinity};
    if (maxCurve)
        CalculateCurveValueRange(range, maxCurve->curve);
    if (UsesMinCurve() && minCurve)
        CalculateCurveValueRange(range, minCurve->curve);
    // Not reordered: a negative scalar gives min > max, which callers expect.
    return {range.min * scalar, range.max * scalar};
}

MinMaxRange MinMaxCurve::GetIntegralRange() const
{
    const uint16_t mode = GetMode();
    // The integral of a constant runs in a straight line from 0 to the scalar at t = 1.
    if (mode == kMinMaxCurveScalar)
        return scalar > 0.0f ? MinMaxRange{0.0f, scalar} : MinMaxRange{scalar, 0.0f};
    if (mode == kMinMaxCurveRandomBetweenScalars)
        return {std::min(minScalar, scalar), std::max(minScalar, scalar)};
    if (IsOptimized())
    {
        CurvePolynomialPair pair;
        pair.Build(*this);
        pair.Integrate();
        MinMaxRange halves[2];
        const CurvePolynomial* polys[2] = {&pair.max, &pair.min};
        for (int h = 0; h < 2; ++h)
        {
            const CurvePolynomial& p = *polys[h];
            // Both integrals start at 0, so 0 is always part of the range. When split is 1 the
            // second call accepts no root and only adds the value at 1 again.
            halves[h] = {0.0f, 0.0f};
            auto integral = [&](float t) { return p.EvaluateIntegral(t); };
            WidenByIntegralExtrema(halves[h], p.segment0, 0.0f, p.split, integral);
            WidenByIntegralExtrema(halves[h], p.segment1, p.split, 1.0f, integral);
        }
        return Merge(halves[0], halves[1]);
    }
    SegmentedPolynomialPair pair;
    pair.Build(*this);
    pair.Integrate();
    return Merge(pair.max.IntegralRange(), pair.min.IntegralRange());
}

MinMaxRange MinMaxCurve::GetDoubleIntegralRange() const
{
    const uint16_t mode = GetMode();
    // The second integral of a constant s is s·t²/2, so a scalar of 4 reaches 2 at t = 1.
    if (mode == kMinMaxCurveScalar)
        return scalar > 0.0f ? MinMaxRange{0.0f, scalar / 2.0f} : MinMaxRange{scalar / 2.0f, 0.0f};
    if (mode == kMinMaxCurveRandomBetweenScalars)
        return {std::min(minScalar, scalar) / 2.0f, std::max(minScalar, scalar) / 2.0f};
    if (IsOptimized())
    {
        CurvePolynomialPair pair;
        pair.Build(*this);
        // Must precede the sampling, as it also sets integralAtSplit, which Build leaves alone.
        pair.DoubleIntegrate();
        return Merge(SampledRange([&](float t) { return pair.max.EvaluateDoubleIntegral(t); }),
            SampledRange([&](float t) { return pair.min.EvaluateDoubleIntegral(t); }));
    }
    SegmentedPolynomialPair pair;
    pair.Build(*this);
    pair.DoubleIntegrate();
    return Merge(pair.max.DoubleIntegralRange(), pair.min.DoubleIntegralRange());
}

bool MinMaxCurve::FitsSegmentedPolynomial() const
{
    // Scalar modes need no segments. A missing curve also counts as fitting, since
    // SegmentedPolynomialPair::Build puts an empty one in its place.
    if (!UsesMaxCurve())
        return true;
    if (maxCurve && !SegmentedPolynomial::IsRepresentable(maxCurve->curve))
        return false;
    return !UsesMinCurve() || !minCurve || SegmentedPolynomial::IsRepresentable(minCurve->curve);
}
