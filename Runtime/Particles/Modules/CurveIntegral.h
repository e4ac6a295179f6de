#pragma once

// The integral over normalised time from 0 to t of a MinMaxCurve, blended by
// a per-particle draw: what a value gathers over an age a particle is born
// with; or the integral of that integral (the distance an acceleration carries
// a particle). Prepared once per batch of particles.

#include "Runtime/Particles/MinMaxCurve.h"

class MinMaxCurveIntegral
{
public:
    // `polynomial`: the curve modes take the two-segment fast path (callers
    // with several curves pass whether all of them have it).
    MinMaxCurveIntegral(const MinMaxCurve& curve, bool polynomial, bool twice = false);
    float Evaluate(float t, float r) const;

private:
    uint16_t m_Mode;
    bool m_Polynomial;
    bool m_Twice;
    float m_Min, m_Max;
    CurvePolynomialPair m_Pair;
    SegmentedPolynomialPair m_Segments;
};
