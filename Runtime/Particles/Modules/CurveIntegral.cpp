/*
 * Prepares a MinMaxCurve once so that Evaluate can return its integral from 0 to t by arithmetic
 * alone. The constructor fills one of two segment records and integrates it in place; the scalar
 * modes need neither. Evaluate has to read the record the constructor filled, which is why both
 * flags are kept.
 */
#include "Runtime/Particles/Modules/CurveIntegral.h"

MinMaxCurveIntegral::MinMaxCurveIntegral(const MinMaxCurve& curve, bool polynomial, bool twice)
    : m_Mode(curve.GetMode()), m_Polynomial(polynomial), m_Twice(twice), m_Min(curve.minScalar), m_Max(curve.scalar), m_Pair(), m_Segments()
{
    if (!curve.UsesMaxCurve())
        return;
    if (m_Polynomial)
    {
        m_Pair.Build(curve);
        if (m_Twice)
            m_Pair.DoubleIntegrate();
        else
            m_Pair.Integrate();
    }
    else
    {
        // A curve of more segments than the record holds integrates as its scalar.
        m_Segments.Build(curve);
        if (m_Twice)
            m_Segments.DoubleIntegrate();
        else
            m_Segments.Integrate();
    }
}

float MinMaxCurveIntegral::Evaluate(float t, float r) const
{
    // A constant c integrates to c·t, and twice to c·t²/2: a scalar of 3 at t = 0.5 gives 1.5, or
    // 0.375.
    const float span = m_Twice ? t * t * 0.5f : t;
    switch (m_Mode)
    {
    case kMinMaxCurveScalar:
        return m_Max * span;
    case kMinMaxCurveRandomBetweenScalars:
        return (m_Min + r * (m_Max - m_Min)) * span;
    default:
        break;
    }
    float a, b;
    if (m_Twice)
    {
        b = m_Polynomial ? m_Pair.max.EvaluateDoubleIntegral(t) : m_Segments.max.EvaluateDoubleIntegral(t);
        a = m_Polynomial ? m_Pair.min.EvaluateDoubleIntegral(t) : m_Segments.min.EvaluateDoubleIntegral(t);
    }
    else
    {
        b = m_Polynomial ? m_Pair.max.EvaluateIntegral(t) : m_Segments.max.EvaluateIntegral(t);
        a = m_Polynomial ? m_Pair.min.EvaluateIntegral(t) : m_Segments.min.EvaluateIntegral(t);
    }
    // Integration is linear, so blending the two integrals equals integrating the blended curve.
    return a + r * (b - a);
}
