/*
 * Answers containment, distance and overlap questions about boxes, spheres, planes, rays and
 * triangles, and refits boxes under a matrix. The plane tests share one convention: signed
 * distance is positive inside, so a volume is rejected when its most inward point is still behind
 * some plane. Single planes go through BoxBehindPlane; the grouped tests need TransposePlanesToSoA
 * first and take the padded count it returns. No state is kept between calls.
 */
#include "Runtime/Math/Bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Math/Matrix.h"

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();

    // Distance of the box's farthest corner along the normal: the box is
    // rejected when even that corner is behind.
    bool BoxBehindPlane(const AABB& box, const Vector3f& n, float d)
    {
        // With normal (0.6, 0.8, 0) and extent (1, 2, 3), r is 0.6 + 1.6 = 2.2: a centre at
        // distance −2 is kept, one at −3 is rejected.
        float r = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        return d + Dot(n, box.m_Center) + r < 0.0f;
    }

    template<class Lane>
    bool AllGroupsPass(const PlanesSoA* planes, int paddedCount, Lane lane)
    {
        // The division drops a remainder: a count of 6 would test only four planes, hence the
        // padded count.
        for (int g = 0; g < paddedCount / 4; ++g)
        {
            float least = kInfinity;
            for (int k = 0; k < 4; ++k)
                least = std::min(least, lane(planes[g], k));
            // Exactly zero passes, so a volume touching a plane from behind is kept.
            if (least < 0.0f)
                return false;
        }
        return true;
    }
}

const AABB AABB::zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

// With the limits inverted, the first Encapsulate sets both corners to its point.
MinMaxAABB::MinMaxAABB() : m_Min(kInfinity, kInfinity, kInfinity), m_Max(-kInfinity, -kInfinity, -kInfinity) {}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float d = p[i] - box.m_Center[i];
        float excess = 0.0f;
        // Inside the slab excess stays 0. For centre 0 and extent 1, a coordinate of 3 adds 2
        // squared, 4.
        if (d < -box.m_Extent[i])
            excess = d + box.m_Extent[i];
        else if (d > box.m_Extent[i])
            excess = d - box.m_Extent[i];
        sum += excess * excess;
    }
    return sum;
}

void GetAABBCorners(const AABB& box, Vector3f out[8])
{
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose the x, y and z signs: i = 5 gives (+, −, +).
        Vector3f s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        out[i] = box.m_Center + Scale(s, box.m_Extent);
    }
}

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    // Absolute terms add up the worst case per world axis without visiting corners: a square of
    // half size 1 turned by 45° gets 0.707 + 0.707 = 1.414.
    for (int i = 0; i < 3; ++i)
        extent[i] = std::fabs(m.Get(i, 0) * box.m_Extent.x) + std::fabs(m.Get(i, 1) * box.m_Extent.y) + std::fabs(m.Get(i, 2) * box.m_Extent.z);
    // Assigned last, so out may be the same object as box.
    out = AABB(center, extent);
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB mm;
    for (const Vector3f& c : corners)
        mm.Encapsulate(m.MultiplyPoint3(c));
    out = AABB((mm.m_Min + mm.m_Max) * 0.5f, (mm.m_Max - mm.m_Min) * 0.5f);
}

void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    const Vector3f& a = box.m_Min;
    const Vector3f& b = box.m_Max;
    const Vector3f corners[8] = {
        Vector3f(a.x, a.y, a.z), Vector3f(b.x, a.y, a.z), Vector3f(b.x, b.y, a.z), Vector3f(a.x, b.y, a.z),
        Vector3f(a.x, a.y, b.z), Vector3f(b.x, a.y, b.z), Vector3f(b.x, b.y, b.z), Vector3f(a.x, b.y, b.z),
    };
    MinMaxAABB r;
    for (const Vector3f& c : corners)
        r.Encapsulate(m.MultiplyPoint3(c));
    out = r;
}

bool AABBContainsAABB(const MinMaxAABB& inner, const MinMaxAABB& outer)
{
    // Shared faces count as contained; the negated test makes a NaN fail.
    for (int i = 0; i < 3; ++i)
        if (!(inner.m_Min[i] >= outer.m_Min[i] && inner.m_Max[i] <= outer.m_Max[i]))
            return false;
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // Strict, so touching boxes do not overlap: extents 1 and 1 with centres 2 apart give false
    // here and true in the inclusive variant.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Touching counts. An empty box fails against a finite one, because its +infinity minimum
    // exceeds the other's maximum.
    for (int i = 0; i < 3; ++i)
        if (!(a.m_Min[i] <= b.m_Max[i] && a.m_Max[i] >= b.m_Min[i]))
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    // On a miss out keeps its old value; boxes that only touch give one of zero thickness.
    if (!IntersectMinMaxAABB(a, b))
        return false;
    out = MinMaxAABB(Max(a.m_Min, b.m_Min), Min(a.m_Max, b.m_Max));
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Strict: a sphere just touching the box misses, and so does one of radius 0 even inside it.
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    // True means only that no single plane has the whole box behind it, so a box beyond an edge
    // where two planes meet can pass.
    for (int i = 0; i < count; ++i)
        if (BoxBehindPlane(box, planes[i].normal, planes[i].distance))
            return false;
    return true;
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, unsigned mask)
{
    int i = 0;
    // The bit != 0 check ends the loop once the top bit is shifted out. i also advances over clear
    // bits, so mask 5 tests planes 0 and 2.
    for (unsigned bit = 1; bit != 0 && bit <= mask; bit <<= 1, ++i)
        if ((mask & bit) && BoxBehindPlane(box, planes[i].normal, planes[i].distance))
            return false;
    return true;
}

int TransposePlanesToSoA(const Plane* planes, int count, PlanesSoA* out)
{
    int groups = 0;
    for (int k = 0; k < count; k += 4, ++groups)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            // k is a multiple of four, so k | lane equals k + lane. Six planes fill the second
            // group with 4, 5, 5, 5 and return 8; repeating a plane cannot change the result. out
            // needs room for the rounded-up number of groups.
            const Plane& p = planes[std::min(k | lane, count - 1)];
            out[groups].a[lane] = p.normal.x;
            out[groups].b[lane] = p.normal.y;
            out[groups].c[lane] = p.normal.z;
            out[groups].d[lane] = p.distance;
        }
    }
    return groups * 4;
}

bool IntersectAABBPlanesSoA(const AABB& box, const PlanesSoA* planes, int paddedCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return AllGroupsPass(planes, paddedCount, [&](const PlanesSoA& g, int k) {
        float r = std::fabs(g.a[k]) * e.x + std::fabs(g.b[k]) * e.y + std::fabs(g.c[k]) * e.z;
        return g.d[k] + (g.a[k] * c.x + g.b[k] * c.y + g.c[k] * c.z) + r;
    });
}

bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlanesSoA* planes, int paddedCount)
{
    const Vector3f& c = sphere.center;
    return AllGroupsPass(planes, paddedCount, [&](const PlanesSoA& g, int k) {
        // The radius is added unscaled, so the normals must have unit length; in the box test r
        // scales with the normal.
        return (g.a[k] * c.x + g.b[k] * c.y + g.c[k] * c.z) + g.d[k] + sphere.radius;
    });
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, int scaleKind, const Sphere& sphere)
{
    if ((scaleKind & kNonUniformScaleTransform) == 0)
    {
        // The inverse scale carries the sphere into box space. At scale 2, an offset of 4 along an
        // axis has dot product 8, times s2 = 0.25 gives 2 local units, and a radius of 3 becomes
        // 1.5.
        float s = scaleKind == kNoScaleTransform ? 1.0f : 1.0f / Magnitude(m.GetAxis(0));
        Vector3f d = sphere.center - m.GetPosition();
        float s2 = s * s;
        Vector3f local(s2 * Dot(d, m.GetAxis(0)), s2 * Dot(d, m.GetAxis(1)), s2 * Dot(d, m.GetAxis(2)));
        float r = s * sphere.radius;
        return SqrDistancePointAABB(local, box) < r * r;
    }

    Vector3f v = sphere.center - m.MultiplyPoint3(box.m_Center);
    const float r2 = sphere.radius * sphere.radius;
    if (SqrMagnitude(v) < r2)
        return true;
    Vector3f axis[3];
    float length[3];
    for (int j = 0; j < 3; ++j)
    {
        length[j] = Magnitude(m.GetAxis(j));
        // A collapsed axis becomes zero instead of NaN and so adds no distance below.
        axis[j] = length[j] > 0.0f ? m.GetAxis(j) / length[j] : Vector3f(0, 0, 0);
    }
    // Largest cosine between two axes; near zero the box is still rectangular and per-axis
    // distances may be summed as squares.
    float worst = std::max(std::fabs(Dot(axis[0], axis[1])), std::max(std::fabs(Dot(axis[0], axis[2])), std::fabs(Dot(axis[1], axis[2]))));
    if (worst <= 1e-4f)
    {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            float dj = std::max(std::fabs(Dot(v, axis[j])) - box.m_Extent[j] * length[j], 0.0f);
            sum += dj * dj;
        }
        return sum < r2;
    }
    // Skewed axes: separate along the face normals, a conservative test.
    Matrix4x4f basis, inverse;
    basis.SetBasis(axis[0], axis[1], axis[2]);
    InvertMatrix4x4Affine(basis, inverse);
    // Each column of the inverse transpose is perpendicular to the other two axes, which makes it
    // a face normal.
    inverse.Transpose();
    float largest = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        Vector3f n = inverse.GetAxis(j);
        float len = Magnitude(n);
        n = len < 1e-5f ? Vector3f(0, 0, 0) : n / len;
        // Only edge j has a component along its own face normal, so it alone gives the half width.
        float dj = std::max(std::fabs(Dot(v, n)) - std::fabs(Dot(m.GetAxis(j) * box.m_Extent[j], n)), 0.0f);
        largest = std::max(largest, dj);
    }
    // A gap along one normal never exceeds the true distance, so a sphere near a corner may be
    // accepted without touching.
    return largest < sphere.radius;
}

float PointDistanceBehindPlanes(const Vector3f& p, const Plane* planes, int count)
{
    float closest = -kInfinity;
    for (int i = 0; i < count; ++i)
    {
        float d = planes[i].GetDistanceToPoint(p);
        // Keeps the negative distance nearest zero: −5, −2 and 3 return 2, and with no plane
        // behind the result is 0.
        if (d < 0.0f && d > closest)
            closest = d;
    }
    return closest == -kInfinity ? 0.0f : -closest;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    float denom = Dot(ray.direction, plane.normal);
    // A ray nearly parallel to the plane is refused before the division, leaving t unwritten.
    if (std::fabs(denom) <= 1e-6f)
        return false;
    t = (-Dot(plane.normal, ray.origin) - plane.distance) / denom;
    // t is in multiples of the direction's length and is written even when the hit lies behind the
    // origin.
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p1, const Vector3f& p2, const Plane& plane, Vector3f& out)
{
    Vector3f d = p2 - p1;
    float denom = Dot(d, plane.normal);
    if (std::fabs(denom) <= 1e-6f)
        return false;
    float t = (-Dot(p1, plane.normal) - plane.distance) / denom;
    // Both end points count. Signed distances −1 and 3 give t = 1/4.
    if (t < 0.0f || t > 1.0f)
        return false;
    out = p1 + d * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    Vector3f e1 = b - a, e2 = c - a;
    Vector3f pv = Cross(ray.direction, e2);
    float det = Dot(e1, pv);
    // The absolute value accepts hits from either side; a tiny determinant means a parallel ray or
    // a degenerate triangle.
    if (std::fabs(det) < 1e-6f)
        return false;
    Vector3f tv = ray.origin - a;
    float u = Dot(tv, pv) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f qv = Cross(tv, e1);
    float v = Dot(ray.direction, qv) / det;
    // u and v weigh the edges to b and c; hits on the border count.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float hit = Dot(e2, qv) / det;
    if (hit < 0.0f)
        return false;
    // Stored only on a hit, so the caller's t survives a miss.
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}
