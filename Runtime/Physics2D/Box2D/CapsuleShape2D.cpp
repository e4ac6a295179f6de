/*
 * Gives capsules and rounded boxes their own geometry on top of the library's polygon shape. The
 * shape methods bring their vertices or the query point into one space and pass them to the
 * Capsule2D functions, which know nothing of transforms. Capsule2D::RayCast first rules out a
 * start inside, then tries the facing straight side, then the end discs. The rounded polygon
 * reuses that cast for each edge and keeps the nearest hit.
 */
#include "Runtime/Physics2D/Box2D/CapsuleShape2D.h"

#include <new>

#include <box2d/b2_block_allocator.h>

#include "Runtime/Physics2D/Physics2DTuning.h"

namespace
{
const float kEpsilon = 1.1920929e-7f;
const float kPi = 3.1415927f;

// The library's routines read a capsule as a two-vertex polygon.
void SetSegment(b2PolygonShape& shape, const b2Vec2& p, const b2Vec2& q)
{
    shape.m_count = 2;
    shape.m_vertices[0] = p;
    shape.m_vertices[1] = q;
    shape.m_centroid = 0.5f * (p + q);
    b2Vec2 normal(q.y - p.y, -(q.x - p.x));
    const float length = normal.Length();
    if (length >= kEpsilon)
        normal *= 1.0f / length;
    shape.m_normals[0] = normal;
    shape.m_normals[1] = -normal;
}

// One-sided: the hit side is the one the right-hand normal of a->b faces.
bool RayCastSide(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 e = b - a;
    const b2Vec2 r = input.p2 - input.p1;
    // den is the ray's direction along the side's normal, so it must be negative for a ray coming
    // from the front. The negated test also rejects NaN.
    const float den = r.x * e.y - r.y * e.x;
    if (!(den < -1.1920929e-5f))
        return false;
    // num is the start's distance in front of the side, on the same scale as den. Comparing before
    // dividing settles the range: num = 6 and den = -8 give a fraction of 0.75.
    const float num = (input.p1.x - a.x) * e.y - (input.p1.y - a.y) * e.x;
    if (num < 0.0f || num > input.maxFraction * -den)
        return false;
    // u / -den is the position along a->b. The small tolerance at both ends keeps a ray through
    // the joint with an end disc from slipping past.
    const float u = r.y * (input.p1.x - a.x) - r.x * (input.p1.y - a.y);
    if (u < den * 1.1920929e-5f || u > -den * 1.0000119f)
        return false;
    b2Vec2 normal(e.y, -e.x);
    const float length = normal.Length();
    if (length >= kEpsilon)
        normal *= 1.0f / length;
    output->normal = normal;
    output->fraction = num / -den;
    return true;
}

// The ray must have a length, since rr is a divisor; Capsule2D::RayCast checks that first. The
// output is written only on a hit.
bool RayCastDisc(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& centre, float radius)
{
    const b2Vec2 r = input.p2 - input.p1;
    const float rr = b2Dot(r, r);
    const b2Vec2 m = input.p1 - centre;
    const float b = b2Dot(r, m);
    const float sigma = b * b - rr * (b2Dot(m, m) - radius * radius);
    if (sigma < 0.0f)
        return false;
    // The nearer root, still scaled by rr. For a unit disc at the origin and a ray from (-3, 0) to
    // (1, 0), b = -12 and sigma = 16 give h = 8, and 8 / 16 = 0.5 is the hit at (-1, 0).
    const float h = -(b + b2Sqrt(sigma));
    if (h < 0.0f || h > input.maxFraction * rr)
        return false;
    output->fraction = h / rr;
    b2Vec2 normal = m + output->fraction * r;
    const float length = normal.Length();
    if (length >= kEpsilon)
        normal *= 1.0f / length;
    output->normal = normal;
    return true;
}
} // namespace

bool Capsule2D::ContainsPoint(const b2Vec2& centre1, const b2Vec2& centre2, float radius, const b2Vec2& point)
{
    const b2Vec2 e = centre2 - centre1;
    const float ee = b2Dot(e, e);
    b2Vec2 q = centre1;
    // Coinciding centres leave q at centre1, so the capsule is tested as a disc and nothing is
    // divided by zero.
    if (ee >= kEpsilon * kEpsilon)
    {
        float t = b2Dot(point - centre1, e) / ee;
        t = t > 1.0f ? 1.0f : t;
        t = t < 0.0f ? 0.0f : t;
        q = centre1 + t * e;
    }
    return b2DistanceSquared(point, q) <= radius * radius;
}

bool Capsule2D::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a1, const b2Vec2& a2, float radius)
{
    // A ray from inside (or on the surface) has no entry point.
    if (ContainsPoint(a1, a2, radius, input.p1))
        return false;
    const b2Vec2 d = a2 - a1;
    const float dd = b2Dot(d, d);
    // The cross product of the axis and the offset to the start: its sign tells the side, and its
    // square is dd times the squared distance from the axis line. With coinciding centres both
    // sides of the test are 0, so the division by b2Sqrt(dd) is not reached.
    const float side = d.x * (a1.y - input.p1.y) - d.y * (a1.x - input.p1.x);
    if (side * side > dd * radius * radius)
    {
        // Outside the slab: the straight side facing the start comes first.
        const float k = radius / b2Sqrt(dd);
        const b2Vec2 o(k * d.y, -k * d.x);
        // The second side is passed in reverse order, because RayCastSide accepts hits only from
        // the right of a->b.
        if (side >= 0.0f ? RayCastSide(output, input, a1 + o, a2 + o) : RayCastSide(output, input, a2 - o, a1 - o))
            return true;
    }
    const b2Vec2 r = input.p2 - input.p1;
    if (b2Dot(r, r) < kEpsilon)
        return false;
    // The first disc hit is returned without comparing fractions, so the disc nearer the start
    // must be tried first.
    const bool secondNearer = b2DistanceSquared(a2, input.p1) < b2DistanceSquared(a1, input.p1);
    const b2Vec2& nearer = secondNearer ? a2 : a1;
    const b2Vec2& farther = secondNearer ? a1 : a2;
    return RayCastDisc(output, input, nearer, radius) || RayCastDisc(output, input, farther, radius);
}

CapsuleShape2D::CapsuleShape2D()
{
    SetSegment(*this, b2Vec2(0, 0), b2Vec2(0, 0));
    // The radius is read at construction; a later change of the tuning does not reach this shape.
    m_radius = GetPhysics2DTuning().polygonRadius;
}

void CapsuleShape2D::Set(const b2Vec2& centre1, const b2Vec2& centre2, float radius)
{
    SetSegment(*this, centre1, centre2);
    m_radius = radius;
}

float CapsuleShape2D::ComputeArea() const
{
    const float length = b2Distance(m_vertices[0], m_vertices[1]);
    return 2.0f * length * m_radius + kPi * m_radius * m_radius;
}

b2Shape* CapsuleShape2D::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(CapsuleShape2D));
    return new (memory) CapsuleShape2D(*this);
}

bool CapsuleShape2D::TestPoint(const b2Transform& transform, const b2Vec2& p) const
{
    // The point is moved into the shape's space, which needs one transform instead of two and
    // keeps distances unchanged.
    return Capsule2D::ContainsPoint(m_vertices[0], m_vertices[1], m_radius, b2MulT(transform, p));
}

bool CapsuleShape2D::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const
{
    (void)childIndex;
    // The centres go to world space instead, where the ray is, so the hit normal needs no rotation
    // back.
    return Capsule2D::RayCast(output, input, b2Mul(transform, m_vertices[0]), b2Mul(transform, m_vertices[1]), m_radius);
}

void CapsuleShape2D::ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32 childIndex) const
{
    (void)childIndex;
    const b2Vec2 a1 = b2Mul(transform, m_vertices[0]);
    const b2Vec2 a2 = b2Mul(transform, m_vertices[1]);
    const b2Vec2 r(m_radius, m_radius);
    // The box around both end discs also encloses the straight part. Centres (0, 0) and (2, 0)
    // with radius 0.5 give (-0.5, -0.5) to (2.5, 0.5).
    aabb->lowerBound = b2Min(a1, a2) - r;
    aabb->upperBound = b2Max(a1, a2) + r;
}

void CapsuleShape2D::ComputeMass(b2MassData* massData, float density) const
{
    const float length = b2Distance(m_vertices[0], m_vertices[1]);
    const float r = m_radius;
    const float rectangleMass = density * 2.0f * length * r;
    const float discMass = density * kPi * r * r;
    // Density times the area that ComputeArea returns: length 2, radius 0.5 and density 1 give 2 +
    // 0.785.
    massData->mass = rectangleMass + discMass;
    massData->center = 0.5f * (m_vertices[0] + m_vertices[1]);
    // The two half discs count as one whole disc at half the length.
    massData->I = rectangleMass * (length * length + r * r) / 12.0f + discMass * (length * length / 4.0f + r * r / 2.0f) +
        massData->mass * b2Dot(massData->center, massData->center);
}

b2Shape* RoundedPolygonShape2D::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(RoundedPolygonShape2D));
    return new (memory) RoundedPolygonShape2D(*this);
}

bool RoundedPolygonShape2D::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const
{
    const float skin = GetPhysics2DTuning().polygonRadius;
    // Without a radius above the skin there is no rounding to trace, so the library's own cast is
    // used.
    if (!(m_radius > skin))
        return b2PolygonShape::RayCast(output, input, transform, childIndex);
    const float radius = m_radius - skin;
    bool hit = false;
    for (int32 i = 0; i < m_count; ++i)
    {
        const b2Vec2 a = b2Mul(transform, m_vertices[i]);
        const b2Vec2 b = b2Mul(transform, m_vertices[i + 1 < m_count ? i + 1 : 0]);
        b2RayCastOutput edge;
        // The edges come in winding order, not by distance, so the smallest fraction has to be
        // kept. Testing hit first avoids reading output before it is written.
        if (Capsule2D::RayCast(&edge, input, a, b, radius) && (!hit || edge.fraction < output->fraction))
        {
            *output = edge;
            hit = true;
        }
    }
    return hit;
}
