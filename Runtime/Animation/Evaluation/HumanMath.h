#pragma once

// Four-lane arithmetic shared by the human evaluation sources.

#include <cmath>

#include "Runtime/Animation/SkeletonPose.h"

namespace animation
{
namespace hmath
{
inline float4 Add(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 Sub(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline float4 Mul(const float4& a, const float4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline float4 Scale(const float4& a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
inline float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length3(const float4& a) { return std::sqrt(Dot3(a, a)); }
inline float4 Cross3(const float4& a, const float4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }
inline float4 Normalize3(const float4& a)
{
    const float l = Length3(a);
    return l > 0 ? float4{a.x / l, a.y / l, a.z / l, 0} : float4{0, 0, 0, 0};
}
inline float4 Lerp(const float4& a, const float4& b, float t) { return Add(a, Scale(Sub(b, a), t)); }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float4 ToFloat4(const float3& v) { return {v.x, v.y, v.z, v.w}; }
inline float3 ToFloat3(const float4& v) { return {v.x, v.y, v.z, v.w}; }
// Rotation of a rotation vector (axis times angle).
inline float4 QuatFromRotationVector(const float4& v)
{
    const float angle = Length3(v);
    if (!(angle > 1e-12f))
        return {0, 0, 0, 1};
    const float s = std::sin(angle * 0.5f) / angle;
    return {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
}
// The half-tangent angles of a rotation: 2 atan of each vector lane over w.
inline float4 QuatToHalfTanAngles(const float4& q)
{
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return {2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0};
}
inline float4 ShortestArc(const float4& a, const float4& b)
{
    const float4 c = Cross3(a, b);
    return QuatNormalize({c.x, c.y, c.z, Dot3(a, b) + Length3(a) * Length3(b)});
}
// A node's axes record, null when it has none.
inline const SkeletonAxes* NodeAxes(const Skeleton& skeleton, int32_t node)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t a = skeleton.m_Node[size_t(node)].axesIndex;
    return a >= 0 && uint32_t(a) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[size_t(a)] : nullptr;
}
// The rotations along the chain from `top` down to `node`, relative to top's
// parent (whose rotation becomes the identity); returns node's.
inline float4 ChainRotationBelowParent(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t top)
{
    const int32_t parent = skeleton.m_Node[size_t(top)].parentIndex;
    if (parent >= 0)
        global.m_X[size_t(parent)].q = {0, 0, 0, 1};
    SkeletonPose::ComputeGlobalRotationChain(&skeleton, &local, &global, node, top);
    return global.m_X[size_t(node)].q;
}
} // namespace hmath
} // namespace animation
