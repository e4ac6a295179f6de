/*
 * Answers ray and point questions against the 2D world and decides which fixture pairs may touch.
 * A cast or overlap builds a query object on the stack, the library calls its ReportFixture for
 * each candidate fixture, and the accepted colliders are appended to the caller's array and sorted
 * once the walk ends. Ray casts run a point overlap at their start first, and the 3D ray query
 * flattens its ray to XY, casts that, then checks each candidate at its own depth. Queries give
 * zero results while no world exists.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace
{
// The full-circle bound of every angle here, as a 32-bit float.
constexpr float kFullCircle = 359.9999f;
// Below this squared length a cast segment is a point.
constexpr float kDegenerateLengthSq = 1.4210855e-14f;
// What an infinite cast is cut to.
constexpr float kInfiniteCastLength = 100000.0f;

// Without a settings object triggers are hit, so a query still works before the settings are
// there.
bool QueryHitsTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->m_QueriesHitTriggers;
}

bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->m_QueriesStartInColliders;
}

// The library's user-data getters are not const.
Collider2D* FixtureCollider(const b2Fixture& fixture)
{
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture&>(fixture).GetUserData().pointer);
}

// Depth is the world z of the collider's transform; a collider with no game object counts as depth
// 0.
float ColliderDepth(const Collider2D& collider)
{
    return collider.GetGameObjectPtr() ? collider.GetGameObject().GetTransform().GetPosition().z : 0.0f;
}

// Triggers count only while both the filter and the settings let them.
bool SkipsTrigger(const b2Fixture& fixture, const ContactFilter2D& filter)
{
    return fixture.IsSensor() && !(filter.useTriggers && QueryHitsTriggers());
}

// Both bounds belong to the inside, so with 2 to 5 a value of 5 passes normally and fails when
// `outside` is set.
bool InRange(float v, float lo, float hi, bool outside)
{
    const bool inside = v >= lo && v <= hi;
    return outside ? !inside : inside;
}

// A zero vector stays (0, 0) instead of dividing by zero; Raycast relies on this to turn a cast
// without direction into a point query.
Vector2f Normalized2(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0, 0);
}

template<class T>
void SortByDepth(T* first, T* last, bool ascending, Collider2D* T::*member)
{
    // The comparison is strict, as std::sort demands; colliders of equal depth end up in no
    // particular order.
    std::sort(first, last, [&](const T& a, const T& b) {
        const float za = ColliderDepth(*(a.*member)), zb = ColliderDepth(*(b.*member));
        return ascending ? za < zb : za > zb;
    });
}
} // namespace

void ContactFilter2D::Normalize()
{
    if (std::isinf(minDepth))
        minDepth = -FLT_MAX;
    if (std::isinf(maxDepth))
        maxDepth = FLT_MAX;
    // Swapping comes after the infinities are replaced, so a range given as 5 to 2 ends as 2 to 5.
    if (minDepth > maxDepth)
        std::swap(minDepth, maxDepth);
    // The finite test comes first because NaN would slip through the comparisons: a NaN minimum
    // becomes 0 and a NaN maximum the full circle, which leaves the range open.
    minNormalAngle = !std::isfinite(minNormalAngle) || minNormalAngle < 0.0f ? 0.0f : std::min(minNormalAngle, kFullCircle);
    maxNormalAngle = !std::isfinite(maxNormalAngle) ? kFullCircle : maxNormalAngle < 0.0f ? 0.0f : std::min(maxNormalAngle, kFullCircle);
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

bool ContactFilter2D::PassesLayerAndDepth(const Collider2D& collider) const
{
    if (useLayerMask)
    {
        const uint32_t layer = collider.GetGameObjectPtr() ? collider.GetGameObject().GetLayer() : 0;
        // Layers above 31 are refused before the shift, which is undefined for a 32-bit value at
        // 32 or more. A mask of 5 (binary 101) lets layers 0 and 2 through.
        if (layer > 31 || ((uint32_t(layerMask) >> layer) & 1u) == 0)
            return false;
    }
    // The bounds are ordered again here since a caller may use a filter that was never normalized.
    if (useDepth)
        return InRange(ColliderDepth(collider), std::min(minDepth, maxDepth), std::max(minDepth, maxDepth), useOutsideDepth);
    return true;
}

bool ContactFilter2D::PassesNormalAngle(const Vector2f& normal) const
{
    if (!useNormalAngle)
        return true;
    float a = std::atan2(normal.y, normal.x) * 57.29578f;
    // Wraps atan2's -180 to 180 into the filter's range: a normal pointing straight down gives
    // -90, the floor is -1, and the angle becomes 269.9999.
    a -= kFullCircle * std::floor(a / kFullCircle);
    const float lo = std::clamp(minNormalAngle, 0.0f, kFullCircle), hi = std::clamp(maxNormalAngle, 0.0f, kFullCircle);
    return InRange(a, std::min(lo, hi), std::max(lo, hi), useOutsideNormalAngle);
}

// m_First remembers how many hits the caller already had, so sorting, counting and the search for
// duplicates leave those entries alone.
Raycast2DQuery::Raycast2DQuery(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
    dynamic_array<RaycastHit2D>& hits)
    : m_Filter(filter), m_IgnoredCollider(ignoredCollider), m_Start(start), m_End(end), m_Hits(hits), m_First(hits.size())
{
    m_Filter.Normalize();
}

size_t Raycast2DQuery::Run(bool startInColliders)
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    const Vector2f along = m_End - m_Start;
    const float lengthSq = along.x * along.x + along.y * along.y;
    const bool cast = lengthSq > kDegenerateLengthSq;
    // Colliders around the start point go in before the cast. Their fraction stays 0, so the sort
    // puts them first and ReportFixture, finding them already listed, cannot replace them with a
    // farther crossing. Their normal points back against the cast, or is zero when start and end
    // coincide.
    if (startInColliders || QueriesStartInColliders())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        Physics2DQuery::OverlapPoint(m_Start, m_Filter, m_IgnoredCollider, inside);
        const Vector2f back = cast ? Normalized2(m_Start - m_End) : Vector2f(0, 0);
        for (Collider2D* collider : inside)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = m_Start;
            hit.normal = back;
            hit.collider = collider;
            m_Hits.push_back(hit);
        }
    }
    // A point has no direction to cast along; its overlap hits all have fraction 0 and need no
    // sorting.
    if (cast)
    {
        world->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));
        std::sort(m_Hits.begin() + m_First, m_Hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return m_Hits.size() - m_First;
}

// Both return values let the walk go on: -1 passes over the fixture and 1 keeps the ray at full
// length. Returning `fraction` would clip the ray and lose colliders farther away, and 0 would
// stop it. The library reports fixtures in no set order, hence the sort in Run.
float Raycast2DQuery::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    if (SkipsTrigger(*fixture, m_Filter))
        return -1.0f;
    Collider2D* collider = FixtureCollider(*fixture);
    if (collider == nullptr)
        return -1.0f;
    if (collider == m_IgnoredCollider)
        return 1.0f;
    const Vector2f n(normal.x, normal.y);
    if (!m_Filter.PassesLayerAndDepth(*collider) || !m_Filter.PassesNormalAngle(n))
        return -1.0f;
    RaycastHit2D hit;
    hit.centroid = hit.point = Vector2f(point.x, point.y);
    hit.normal = n;
    hit.fraction = fraction;
    const Vector2f offset = hit.point - m_Start;
    hit.distance = fraction > 0.0f ? std::sqrt(offset.x * offset.x + offset.y * offset.y) : 0.0f;
    hit.collider = collider;
    // One hit per collider, the nearest: a collider of many fixtures is crossed many times.
    for (size_t i = m_First; i < m_Hits.size(); ++i)
        if (m_Hits[i].collider == collider)
        {
            if (m_Hits[i].fraction > fraction)
                m_Hits[i] = hit;
            return 1.0f;
        }
    m_Hits.push_back(hit);
    return 1.0f;
}

Overlap2DQueryBase::Overlap2DQueryBase(const ContactFilter2D& filter, const Collider2D* ignoredCollider, const b2Body* ignoredBody,
    dynamic_array<Collider2D*>& results)
    : m_Filter(filter), m_IgnoredCollider(ignoredCollider), m_IgnoredBody(ignoredBody), m_Results(results), m_First(results.size())
{
    m_Filter.Normalize();
}

size_t Overlap2DQueryBase::Run()
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    world->QueryAABB(this, GetQueryAABB());
    // Sorting waits until the walk is over and covers only the entries this query added.
    std::sort(m_Results.begin() + m_First, m_Results.end(), [](const Collider2D* a, const Collider2D* b) { return ColliderDepth(*a) < ColliderDepth(*b); });
    return m_Results.size() - m_First;
}

// Returns true on every path because false would end the library's walk early.
bool Overlap2DQueryBase::ReportFixture(b2Fixture* fixture)
{
    if (SkipsTrigger(*fixture, m_Filter))
        return true;
    Collider2D* collider = FixtureCollider(*fixture);
    if (collider == nullptr || collider == m_IgnoredCollider || fixture->GetBody() == m_IgnoredBody)
        return true;
    if (!m_Filter.PassesLayerAndDepth(*collider))
        return true;
    // A collider already found skips the shape test. One whose earlier fixture missed is not
    // listed yet, so its other fixtures still get their chance.
    if (std::find(m_Results.begin() + m_First, m_Results.end(), collider) != m_Results.end())
        return true;
    if (TestFixture(*fixture))
        m_Results.push_back(collider);
    return true;
}

// A box of zero size is enough: the library compares it with enlarged fixture boxes, and
// TestFixture then settles whether the shape really holds the point.
b2AABB OverlapPointQuery2D::GetQueryAABB() const
{
    b2AABB box;
    box.lowerBound.Set(m_Point.x, m_Point.y);
    box.upperBound = box.lowerBound;
    return box;
}

bool OverlapPointQuery2D::TestFixture(const b2Fixture& fixture) const
{
    return fixture.GetShape()->TestPoint(fixture.GetBody()->GetTransform(), b2Vec2(m_Point.x, m_Point.y));
}

// Runs through the rules in turn, and the first that objects forbids the contact. A pair no rule
// objects to may touch.
bool WorldContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const Collider2D* a = FixtureCollider(*fixtureA);
    const Collider2D* b = FixtureCollider(*fixtureB);
    // Fixtures made outside the colliders keep the library's own rule.
    if (a == nullptr || b == nullptr)
        return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    // The pairs the library never makes, asked by our own pass: two static
    // bodies never touch, not even through a trigger.
    if (bodyA->GetType() == b2_staticBody && bodyB->GetType() == b2_staticBody)
        return false;
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        const auto fullKinematic = [](const b2Body* body) {
            if (body->GetType() != b2_kinematicBody)
                return false;
            const Physics2DManager* manager = GetPhysics2DManager();
            const Rigidbody2DMotionState* state =
                manager ? manager->FindMotionState(reinterpret_cast<const Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer)) : nullptr;
            return state != nullptr && state->useFullKinematicContacts;
        };
        // Without a dynamic body, a pair needs a trigger or a kinematic body with full contacts. A
        // solid kinematic box against a solid static wall is refused unless the box's record sets
        // useFullKinematicContacts.
        if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }
    if (const Physics2DSettings* settings = GetPhysics2DSettings())
    {
        const int32_t layerA = a->GetGameObjectPtr() ? int32_t(a->GetGameObject().GetLayer()) : 0;
        const int32_t layerB = b->GetGameObjectPtr() ? int32_t(b->GetGameObject().GetLayer()) : 0;
        if (settings->GetIgnoreLayerCollision(layerA, layerB))
            return false;
    }
    const Physics2DManager* manager = GetPhysics2DManager();
    // With no manager there are no ignored pairs to ask about, so the pair may touch.
    return manager == nullptr || !manager->IsIgnoringCollision(a, b);
}

size_t Physics2DQuery::Raycast(const Vector2f& origin, const Vector2f& direction, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
    bool startInColliders, RaycastHit2D* hits, size_t capacity, float distance)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    // A NaN ray would reach the library's tree walk; a non-positive one has nothing to meet.
    if (!IsFinite(origin) || !IsFinite(direction) || !(distance > 0.0f))
        return 0;
    const Vector2f d = Normalized2(direction);
    const bool infinite = std::isinf(distance);
    const float length = infinite ? kInfiniteCastLength : distance;
    Vector2f end = origin + d * length;
    const Vector2f along = end - origin;
    // A finite distance can still be too large to square: 1e30 overflows a float, so the cast is
    // cut to the same length as an infinite one.
    if (!std::isfinite(along.x * along.x + along.y * along.y))
        end = origin + d * kInfiniteCastLength;
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    Raycast2DQuery(origin, end, filter, ignoredCollider, found).Run(startInColliders);
    // The hits are sorted already, so cutting to the capacity keeps the nearest.
    const size_t n = std::min(capacity, found.size());
    for (size_t i = 0; i < n; ++i)
    {
        hits[i] = found[i];
        // Turns the fraction of the cut cast into units: a hit 250 units away has fraction 0.0025
        // and is returned as 250.
        if (infinite)
            hits[i].fraction *= kInfiniteCastLength;
    }
    return n;
}

// Appends to `hits` and leaves what it holds in place, unlike GetRayIntersection, which clears its
// array.
size_t Physics2DQuery::RaycastAll(const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
    bool startInColliders, dynamic_array<RaycastHit2D>& hits)
{
    if (!IsFinite(start) || !IsFinite(end))
        return 0;
    return Raycast2DQuery(start, end, filter, ignoredCollider, hits).Run(startInColliders);
}

size_t Physics2DQuery::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignoredCollider,
    dynamic_array<RaycastHit2D>& hits, float distance)
{
    hits.clear();
    const Vector3f& o = origin;
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z) || !std::isfinite(direction.x) || !std::isfinite(direction.y) ||
        !std::isfinite(direction.z) || !(distance > 0.0f))
        return 0;
    const float dl = Magnitude(direction);
    if (!(dl > 0.0f))
        return 0;
    const Vector3f d = direction / dl;
    const bool infinite = std::isinf(distance);
    const float length = infinite ? kInfiniteCastLength : distance;
    // Hits at length 4 get fraction 0.4 for a distance of 10, but 4 for an infinite distance,
    // where the scale is 1.
    const float scale = infinite ? 1.0f : 1.0f / distance;
    const float endZ = o.z + d.z * length;
    // A ray that hardly moves in z crosses no collider's plane, and the division by its z travel
    // further down would be meaningless.
    if (std::fabs(o.z - endZ) <= 0.000001f)
        return 0;
    ContactFilter2D filter;
    filter.useTriggers = true;
    filter.useLayerMask = true;
    filter.layerMask = layerMask;
    filter.useDepth = true;
    filter.minDepth = o.z;
    filter.maxDepth = endZ;
    filter.Normalize();
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    const Vector2f start(o.x, o.y);
    // Starting inside colliders is forced on: a ray straight along z flattens to a single point,
    // and only the overlap at its start can find anything.
    if (RaycastAll(start, start + Vector2f(d.x, d.y) * length, filter, ignoredCollider, true, found) == 0)
        return 0;
    const bool forward = o.z < endZ;
    // The flat cast ordered its hits by distance in XY, so they are sorted again by depth,
    // descending when the ray travels towards lower z.
    SortByDepth(found.begin(), found.end(), forward, &RaycastHit2D::collider);
    const float t = forward ? 1.0f : -1.0f;
    for (RaycastHit2D& hit : found)
    {
        // The plane through the collider's depth, facing along the ray's z travel.
        const float z = ColliderDepth(*hit.collider);
        const float dn = d.z * t;
        if (std::fabs(dn) <= 0.000001f)
            continue;
        // Length along the ray to the collider's plane. From z 5 heading straight down to a
        // collider at z 2, t is -1 and dn is 1, giving (2 - 5) * -1 / 1 = 3. A collider at the
        // origin's own depth gives 0 and is dropped.
        const float u = (z - o.z) * t / dn;
        if (!(u > 0.0f))
            continue;
        const Vector2f p = start + Vector2f(d.x, d.y) * u;
        // The flat cast only shows that the collider lies somewhere under the ray. With direction
        // (0.6, 0, 0.8) from (0, 0, -8), the plane at z 0 is reached at (6, 0), so a collider
        // spanning x 1 to 3 is rejected here.
        if (!hit.collider->OverlapPoint(p))
            continue;
        hit.point = p;
        // The distance is the length along the ray; the fraction is of the asked distance.
        hit.distance = u;
        hit.fraction = u * scale;
        hits.push_back(hit);
    }
    return hits.size();
}

size_t Physics2DQuery::OverlapPoint(const Vector2f& point, const ContactFilter2D& filter, const Collider2D* ignoredCollider,
    dynamic_array<Collider2D*>& colliders)
{
    if (!IsFinite(point))
        return 0;
    // No body is excluded in a point overlap: OverlapPointQuery2D passes null as the ignored body,
    // which no fixture's body equals.
    return OverlapPointQuery2D(point, filter, ignoredCollider, colliders).Run();
}
