#pragma once

// The particle system's scalar parameter: a constant, a keyframed curve, two
// constants or two curves, evaluated at a normalised time t and a per-particle
// random value r. Simple curves (at most three keys spanning 0 to 1) also keep
// a two-segment cubic already multiplied by the scalar, so that per-particle
// loops never search keys; curves of up to eight segments also have an
// integrable form for the procedural mode and the bounds.

#include <cstdint>
#include <emmintrin.h>
#include "Runtime/Math/AnimationCurve.h"

enum MinMaxCurveMode : uint16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveRandomBetweenCurves = 2,
    kMinMaxCurveRandomBetweenScalars = 3,
};

// A generator output as a value in [0, 1]: 0x34000001 as a float, slightly
// above 2^-23, so that the largest draw is exactly 1.
inline float ParticleUnitFloat(uint32_t draw)
{
    return float(draw & 0x7FFFFFu) * 1.1920930e-7f;
}

// The per-particle random value in [0, 1] (both ends included) for a particle
// seed and a stream constant fixed per module parameter: the first output of
// a xorshift128 seeded with seed + stream.
inline float ParticleRandom(uint32_t seed, uint32_t stream)
{
    const uint32_t a = seed + stream;
    const uint32_t h = a * 0x6AB51B9Du + 0x714ACB3Fu;
    const uint32_t u = a ^ (a << 11);
    const uint32_t v = h ^ (h >> 19) ^ u ^ (u >> 8);
    return ParticleUnitFloat(v);
}

// ParticleRandom of four seeds at once, bit for bit the same values.
inline void ParticleRandom4(const uint32_t seeds[4], uint32_t stream, float out[4])
{
    const __m128i a = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(stream)));
    // The low halves of four 32-bit products (SSE2 multiplies two lanes at a time).
    const __m128i k = _mm_set1_epi32(0x6AB51B9D);
    const __m128i even = _mm_mul_epu32(a, k);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    const __m128i h = _mm_add_epi32(product, _mm_set1_epi32(0x714ACB3F));
    const __m128i u = _mm_xor_si128(a, _mm_slli_epi32(a, 11));
    const __m128i v = _mm_xor_si128(_mm_xor_si128(h, _mm_srli_epi32(h, 19)), _mm_xor_si128(u, _mm_srli_epi32(u, 8)));
    const __m128i bits = _mm_and_si128(v, _mm_set1_epi32(0x7FFFFF));
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_set1_ps(1.1920930e-7f)));
}

// (min, max) of a value or an integral over [0, 1].
struct MinMaxRange
{
    float min, max;
    void Widen(float v)
    {
        if (v < min)
            min = v;
        if (v > max)
            max = v;
    }
};

// Real roots of a·x³ + b·x² + c·x + d = 0 into roots; returns their count.
int SolveCubic(float a, float b, float c, float d, float roots[3]);
// Widens range by the extrema and segment ends of every key segment.
void CalculateCurveValueRange(MinMaxRange& range, const AnimationCurve& curve);

// Two cubics (c0 t³ + c1 t² + c2 t + c3) meeting at split; the second is
// evaluated at t − split.
struct CurvePolynomial
{
    float segment0[4];
    float segment1[4];
    float split;
    float integralAtSplit;

    // False (and nothing changed) for a curve of more than three keys or one
    // whose keys do not start at 0 and end at 1.
    bool Build(const AnimationCurve& curve, float scale);
    float Evaluate(float t) const;
    // After CurvePolynomialPair::Integrate / DoubleIntegrate.
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
};

// A curve with its fast path; allocated under Particles on first use.
struct CurveSlot
{
    AnimationCurve curve;
    CurvePolynomial polynomial;
};

class MinMaxCurve;

struct CurvePolynomialPair
{
    CurvePolynomial max, min;

    void Build(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

// Up to eight cubics, each evaluated at the time since its start, with the
// first and second integrals up to each start.
struct SegmentedPolynomial
{
    enum { kMaxSegments = 8 };
    float coefficients[kMaxSegments][4];
    float integrationConstant[kMaxSegments];
    float doubleIntegrationConstant[kMaxSegments];
    float endTime[kMaxSegments];
    int32_t segmentCount;

    static bool IsRepresentable(const AnimationCurve& curve);
    // False (the record left as the constant scale) for a curve that needs
    // more segments than the record holds.
    bool Build(const AnimationCurve& curve, float scale);
    void ComputeIntegrationConstants();
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    // Four lanes; 1.0 in every lane when every time lies past the last segment.
    void EvaluateIntegral(const float t[4], float out[4]) const;
    void EvaluateDoubleIntegral(const float t[4], float out[4]) const;
    MinMaxRange IntegralRange() const;
    MinMaxRange DoubleIntegralRange() const;

private:
    int SegmentAt(float t) const;
    float Start(int i) const { return i == 0 ? 0.0f : endTime[i - 1]; }
};

struct SegmentedPolynomialPair
{
    SegmentedPolynomial max, min;

    bool Build(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

class MinMaxCurve
{
public:
    enum { kOptimizedFlag = 1 };

    MinMaxCurve() = default;
    ~MinMaxCurve() { ReleaseCurves(); }
    MinMaxCurve(const MinMaxCurve&) = delete;
    MinMaxCurve& operator=(const MinMaxCurve&) = delete;

    // Mode and both scalars; existing curves are flattened and the curve modes
    // get the ramp from 0 at 0 to 1 at 1. Returns whether the fast path is built.
    bool Reset(uint16_t mode, float value);
    bool BuildOptimizedCurves();
    CurveSlot& GetOrCreateMaxCurve();
    CurveSlot& GetOrCreateMinCurve();
    void ReleaseCurves();

    bool IsOptimized() const { return (flags & kOptimizedFlag) != 0; }
    // The mode that evaluation and storage act on: a stored value outside the
    // four modes counts as a scalar.
    uint16_t GetMode() const { return minMaxState <= kMinMaxCurveRandomBetweenScalars ? minMaxState : uint16_t(kMinMaxCurveScalar); }
    bool UsesMaxCurve() const { return GetMode() == kMinMaxCurveCurve || GetMode() == kMinMaxCurveRandomBetweenCurves; }
    bool UsesMinCurve() const { return GetMode() == kMinMaxCurveRandomBetweenCurves; }
    // Whether evaluation reads the per-particle random value.
    bool UsesRandomValue() const { return GetMode() == kMinMaxCurveRandomBetweenCurves || GetMode() == kMinMaxCurveRandomBetweenScalars; }

    // Four lanes in SSE2; EvaluateReference is the scalar form it must match.
    void Evaluate(const float t[4], const float r[4], float out[4]) const;
    void EvaluateReference(const float t[4], const float r[4], float out[4]) const;
    // One lane, for values drawn once per step.
    float Evaluate(float t, float r) const
    {
        const float ts[4] = { t, t, t, t }, rs[4] = { r, r, r, r };
        float out[4];
        Evaluate(ts, rs, out);
        return out[0];
    }

    MinMaxRange GetValueRange() const;
    MinMaxRange GetIntegralRange() const;
    MinMaxRange GetDoubleIntegralRange() const;
    bool FitsSegmentedPolynomial() const;

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint16_t minMaxState = kMinMaxCurveScalar;
    uint8_t flags = 0;
    float minScalar = 1.0f;
    float scalar = 1.0f;
    CurveSlot* minCurve = nullptr;
    CurveSlot* maxCurve = nullptr;

private:
    float EvaluateKeys(float t, float r) const;
    static void Flatten(CurveSlot& slot, float value);
};

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(minScalar, "minScalar");
    // Curves the mode does not use go through this stand-in: written empty,
    // read and discarded.
    AnimationCurve unused(kMemTempAlloc);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionAtMost(1) && GetMode() == kMinMaxCurveRandomBetweenScalars)
        {
            // The first form kept the two constants as the curves' first keys.
            transfer.Transfer(unused, "minCurve");
            minScalar = unused.GetKeyCount() != 0 ? unused.GetKey(0).value * scalar : 0.0f;
            transfer.Transfer(unused, "maxCurve");
            scalar = unused.GetKeyCount() != 0 ? unused.GetKey(0).value * scalar : 0.0f;
        }
        AnimationCurve& maxTarget = UsesMaxCurve() ? GetOrCreateMaxCurve().curve : unused;
        transfer.Transfer(maxTarget, "maxCurve");
        maxTarget.StripInvalidKeys();
        AnimationCurve& minTarget = UsesMinCurve() ? GetOrCreateMinCurve().curve : unused;
        transfer.Transfer(minTarget, "minCurve");
        minTarget.StripInvalidKeys();
        BuildOptimizedCurves();
    }
    else
    {
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
        {
            if (UsesMaxCurve())
                GetOrCreateMaxCurve();
            if (UsesMinCurve())
                GetOrCreateMinCurve();
        }
        transfer.Transfer(UsesMaxCurve() && maxCurve ? maxCurve->curve : unused, "maxCurve");
        transfer.Transfer(UsesMinCurve() && minCurve ? minCurve->curve : unused, "minCurve");
    }
}
