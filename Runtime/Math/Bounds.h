#pragma once

#include "Runtime/Math/Vector.h"

struct Matrix4x4f;

// Centre and half sizes (extents expected non-negative).
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    static const AABB zero;
};

// Empty when min is +infinity and max −infinity on every axis.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB();
    MinMaxAABB(const Vector3f& mn, const Vector3f& mx) : m_Min(mn), m_Max(mx) {}
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
};

// Signed distance a·x + b·y + c·z + d, positive inside.
struct Plane
{
    Vector3f normal;
    float distance;

    Plane() : distance(0) {}
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

struct Sphere
{
    Vector3f center;
    float radius;
};

// Planes k…k+3 regrouped: four a, four b, four c, four d.
struct PlanesSoA
{
    float a[4], b[4], c[4], d[4];
};

static_assert(sizeof(PlanesSoA) == 64, "one group of four planes");

struct Ray
{
    Vector3f origin;
    Vector3f direction;
};

float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
// Corners with x varying fastest, then y, then z.
void GetAABBCorners(const AABB& box, Vector3f out[8]);
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);

bool AABBContainsAABB(const MinMaxAABB& inner, const MinMaxAABB& outer);
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
inline bool IntersectAABBFrustum(const AABB& box, const Plane* planes) { return IntersectAABBPlanes(box, planes, 6); }
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, unsigned mask);
// Returns the padded count (a multiple of four); the last plane fills a group.
int TransposePlanesToSoA(const Plane* planes, int count, PlanesSoA* out);
bool IntersectAABBPlanesSoA(const AABB& box, const PlanesSoA* planes, int paddedCount);
bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlanesSoA* planes, int paddedCount);

// scaleKind as from ClassifyMatrixScale.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, int scaleKind, const Sphere& sphere);
float PointDistanceBehindPlanes(const Vector3f& p, const Plane* planes, int count);

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
bool IntersectSegmentPlane(const Vector3f& p1, const Vector3f& p2, const Plane& plane, Vector3f& out);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
