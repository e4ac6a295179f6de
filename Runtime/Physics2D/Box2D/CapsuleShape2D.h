#pragma once

// Our additions to the 2D physics library, made without changing it: the
// capsule (a stadium: a segment swept by a radius) and the rounded polygon of a
// box with an edge radius. Both are polygons to the library, so its contact,
// distance and time-of-impact code handles them as the radius-skinned polygons
// they are; the overrides give the shape queries, bounds and mass their exact
// forms. Only the 2D physics module's sources include this header.

#include <box2d/b2_polygon_shape.h>

class CapsuleShape2D : public b2PolygonShape
{
public:
    // Centres at the origin, radius the current skin radius.
    CapsuleShape2D();

    // The two centres and the radius; no validation.
    void Set(const b2Vec2& centre1, const b2Vec2& centre2, float radius);
    const b2Vec2& GetCentre1() const { return m_vertices[0]; }
    const b2Vec2& GetCentre2() const { return m_vertices[1]; }
    // The library's mass data has no area: the collider keeps it from here.
    float ComputeArea() const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    bool TestPoint(const b2Transform& transform, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32 childIndex) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
};

// A polygon whose radius exceeds the skin radius (a box with an edge radius):
// its ray cast runs through one capsule per edge, of the radius above the skin.
class RoundedPolygonShape2D : public b2PolygonShape
{
public:
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
};

// The library frees a polygon's memory by the polygon's size.
static_assert(sizeof(CapsuleShape2D) == sizeof(b2PolygonShape));
static_assert(sizeof(RoundedPolygonShape2D) == sizeof(b2PolygonShape));

// Capsule queries on world centres, shared by both shapes.
namespace Capsule2D
{
bool ContainsPoint(const b2Vec2& centre1, const b2Vec2& centre2, float radius, const b2Vec2& point);
bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& centre1, const b2Vec2& centre2, float radius);
} // namespace Capsule2D
