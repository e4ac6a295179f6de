/*
 * Implements the quaternion product, conjugate, dot product and normalisation as plain arithmetic
 * on the four lanes, with no shared state.
 */
#include "Runtime/Animation/Data/MathElements.h"

#include <cmath>

namespace animation
{
float4 QuatMul(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float4 QuatConjugate(const float4& q) { return {-q.x, -q.y, -q.z, q.w}; }

float Dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float4 QuatNormalize(const float4& q)
{
    const float l = std::sqrt(Dot4(q, q));
    // The negated test also catches a NaN length, which a plain comparison with zero would let
    // through to the division.
    if (!(l > 0))
        return float4{0, 0, 0, 1};
    const float k = 1.0f / l;
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}
} // namespace animation
