#include "Runtime/Particles/Modules/CurveIntegral.h"

MinMaxCurveIntegral::MinMaxCurveIntegral(const MinMaxCurve& curve, bool polynomial)
    : m_Mode(curve.GetMode()), m_Polynomial(polynomial), m_Min(curve.minScalar), m_Max(curve.scalar), m_Pair(), m_Segments()
{
    if (!curve.UsesMaxCurve())
        return;
    if (m_Polynomial)
    {
        m_Pair.Build(curve);
        m_Pair.Integrate();
    }
    else
    {
        // A curve of more segments than the record holds integrates as its scalar.
        m_Segments.Build(curve);
        m_Segments.Integrate();
    }
}

float MinMaxCurveIntegral::Evaluate(float t, float r) const
{
    switch (m_Mode)
    {
    case kMinMaxCurveScalar:
        return m_Max * t;
    case kMinMaxCurveRandomBetweenScalars:
        return (m_Min + r * (m_Max - m_Min)) * t;
    default:
        break;
    }
    const float b = m_Polynomial ? m_Pair.max.EvaluateIntegral(t) : m_Segments.max.EvaluateIntegral(t);
    const float a = m_Polynomial ? m_Pair.min.EvaluateIntegral(t) : m_Segments.min.EvaluateIntegral(t);
    return a + r * (b - a);
}
