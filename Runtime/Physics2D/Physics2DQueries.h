#pragma once

// Questions asked of the 2D world: ray casts through a contact filter, a 3D
// ray's meetings with the 2D colliders ordered along z, point overlaps (which
// also give the hits of rays that start inside colliders), and the world's
// contact filter deciding which fixture pairs may touch. Every query is a
// short-lived library callback built on the stack; the result arrays belong
// to the caller.

#include <cstdint>

#include <box2d/b2_collision.h>
#include <box2d/b2_world_callbacks.h>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"

class b2Body;
class b2Fixture;
class Collider2D;

// Shared with the script struct of the same name: six flags, the layer mask,
// the depth range (the collider transform's world z) and the normal-angle
// range in degrees.
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = -1;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    // Non-finite bounds to the float range (depth) or the full circle
    // (angles); each range ordered.
    void Normalize();
    // The layer and depth rules (not the trigger or angle ones).
    bool PassesLayerAndDepth(const Collider2D& collider) const;
    bool PassesNormalAngle(const Vector2f& normal) const;
};
static_assert(sizeof(ContactFilter2D) == 28, "the script struct's layout");

// Laid out as the script struct; `collider` is its m_Collider.
struct RaycastHit2D
{
    Vector2f centroid{ 0, 0 };
    Vector2f point{ 0, 0 };
    Vector2f normal{ 0, 0 };
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};
static_assert(sizeof(RaycastHit2D) == 24 + 8 + sizeof(void*), "the script struct's layout");

class Raycast2DQuery final : public b2RayCastCallback
{
public:
    Raycast2DQuery(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
        dynamic_array<RaycastHit2D>& hits);
    // Appends the hits, at most one per collider, sorted by fraction; returns their count.
    size_t Run(bool startInColliders);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

private:
    ContactFilter2D m_Filter;
    const Collider2D* m_IgnoredCollider;
    Vector2f m_Start;
    Vector2f m_End;
    dynamic_array<RaycastHit2D>& m_Hits;
    size_t m_First;
};

class Overlap2DQueryBase : public b2QueryCallback
{
public:
    Overlap2DQueryBase(const ContactFilter2D& filter, const Collider2D* ignoredCollider, const b2Body* ignoredBody,
        dynamic_array<Collider2D*>& results);
    // Appends the colliders found, sorted by world z; returns their count.
    size_t Run();
    bool ReportFixture(b2Fixture* fixture) override;

protected:
    virtual b2AABB GetQueryAABB() const = 0;
    virtual bool TestFixture(const b2Fixture& fixture) const = 0;

private:
    ContactFilter2D m_Filter;
    const Collider2D* m_IgnoredCollider;
    const b2Body* m_IgnoredBody;
    dynamic_array<Collider2D*>& m_Results;
    size_t m_First;
};

class OverlapPointQuery2D final : public Overlap2DQueryBase
{
public:
    OverlapPointQuery2D(const Vector2f& point, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
        dynamic_array<Collider2D*>& results)
        : Overlap2DQueryBase(filter, ignoredCollider, nullptr, results), m_Point(point)
    {
    }

protected:
    b2AABB GetQueryAABB() const override;
    bool TestFixture(const b2Fixture& fixture) const override;

private:
    Vector2f m_Point;
};

// The world's contact filter: disabled colliders, the pairs of bodies none of
// which is dynamic, the layer matrix and the ignored collider pairs.
class WorldContactFilter2D final : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

namespace Physics2DQuery
{
// Up to `capacity` hits along `direction` from `origin`, nearest first. An
// infinite distance casts 100,000 units and measures fractions in units along
// the ray. A non-finite origin or direction, or a distance that is not
// positive, gives no hits.
size_t Raycast(const Vector2f& origin, const Vector2f& direction, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
    bool startInColliders, RaycastHit2D* hits, size_t capacity, float distance);
size_t RaycastAll(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
    bool startInColliders, dynamic_array<RaycastHit2D>& hits);
// A 3D ray against the 2D colliders on `layerMask` whose depth it passes:
// each hit where the ray crosses its collider's plane inside the collider,
// ordered along the ray's z travel. `hits` is cleared first.
size_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignoredCollider,
    dynamic_array<RaycastHit2D>& hits, float distance);
size_t OverlapPoint(const Vector2f& point, const ContactFilter2D& filter, const Collider2D* ignoredCollider, dynamic_array<Collider2D*>& colliders);
} // namespace Physics2DQuery
