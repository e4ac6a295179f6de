#include "Runtime/Graphics/TriangleBarycentric.h"

#include <cmath>

namespace
{
    // Signed doubled area of a triangle in the plane of coordinates (u, v).
    float Area2(float au, float av, float bu, float bv, float cu, float cv)
    {
        return (bu - au) * (cv - av) - (cu - au) * (bv - av);
    }
}

Vector3f ComputeTriangleBarycentric(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& p)
{
    const Vector3f n = Cross(v1 - v0, v2 - v0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two kept coordinates of a point, in the order (y, z), (x, z) or (x, y).
    int u, v;
    if (ax >= ay && ax >= az)
        u = 1, v = 2;
    else if (ay >= az)
        u = 0, v = 2;
    else
        u = 0, v = 1;
    auto U = [u](const Vector3f& q) { return q[u]; };
    auto V = [v](const Vector3f& q) { return q[v]; };
    const float whole = Area2(U(v0), V(v0), U(v1), V(v1), U(v2), V(v2));
    if (whole == 0.0f || !std::isfinite(whole))
        return Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    const float w0 = Area2(U(p), V(p), U(v1), V(v1), U(v2), V(v2)) / whole;
    const float w1 = Area2(U(p), V(p), U(v2), V(v2), U(v0), V(v0)) / whole;
    return Vector3f(w0, w1, 1.0f - w0 - w1);
}
