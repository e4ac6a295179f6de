/*
 * Makes the shapes of the box, circle and capsule colliders and keeps their sizes within usable
 * limits. The setters limit the new value and call Recreate, which comes back to the class's
 * CreateShapes with the matrix into the body's frame; there the local outline is placed, checked
 * and appended as temporary shapes, which the base class frees. The box also stores the sprite
 * renderer's tiling property, delivered by message, and can build several polygons from it.
 * ResetWithScripts fits a collider to its renderer by writing the fields alone, without a rebuild.
 * The Transfer methods store the fields after those of the base class.
 */
#include "Runtime/Physics2D/Colliders2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_circle_shape.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Physics2D/Box2D/CapsuleShape2D.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "Runtime/Sprites/SpriteTiling.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
const float kFloatEpsilon = 1.1920929e-7f;
const float kWeldTolerance = 6.25e-6f; // 0.0025 squared

bool FiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The matrix is stored by columns: entries 0 and 1 are the x axis, 4 and 5 the y axis, 12 and 13
// the translation. The point's z counts as 0 and the resulting z is dropped, so a collider tilted
// out of the plane is flattened onto it.
Vector2f Place(const Matrix4x4f& m, float x, float y)
{
    return Vector2f(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
}

// Positive when b lies counterclockwise of a: (1, 0) and (0, 1) give 1.
float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}
float LengthSquared(const Vector2f& v)
{
    return v.x * v.x + v.y * v.y;
}

// Whether the points make a convex polygon the library accepts: welded points
// dropped, a hull of 3 to 8 points without vanishing edges, a real area.
bool IsValidPolygon2D(const Vector2f* points, int count)
{
    if (count < 3 || count > 8)
        return false;
    Vector2f kept[8];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        // A point is kept when it is at least 0.0025 away from the points kept so far, so of two
        // welded points the earlier one stays.
        for (int j = 0; j < n && unique; ++j)
            unique = LengthSquared(points[i] - kept[j]) >= kWeldTolerance;
        if (unique)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;
    // The rightmost point, the lower one on a tie, is certain to be a corner of the hull, so the
    // walk can start and end there.
    int first = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].x > kept[first].x || (kept[i].x == kept[first].x && kept[i].y < kept[first].y))
            first = i;
    int hull[8];
    int m = 0;
    int current = first;
    for (;;)
    {
        // Stops the walk before it writes past the array, should it not come back to the first
        // point within eight steps.
        if (m == 8)
            return false;
        hull[m++] = current;
        int next = 0;
        for (int j = 1; j < n; ++j)
        {
            // The candidate must not be the current point itself, as an edge of no length has no
            // direction to compare.
            if (next == current)
            {
                next = j;
                continue;
            }
            const Vector2f r = kept[next] - kept[hull[m - 1]];
            const Vector2f v = kept[j] - kept[hull[m - 1]];
            const float c = Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate edge, so j takes
            // over and the hull comes out counterclockwise. Of points in line the farthest wins,
            // which drops those in the middle of an edge.
            if (c < 0.0f || (c == 0.0f && LengthSquared(v) > LengthSquared(r)))
                next = j;
        }
        current = next;
        if (next == first)
            break;
    }
    if (m < 3)
        return false;
    // The area is summed as triangles around the mean, which keeps the products small for a shape
    // far from the origin. A unit square gives four triangles of 0.25, in all 1.
    Vector2f mean(0, 0);
    for (int i = 0; i < m; ++i)
        mean = mean + kept[hull[i]];
    mean = mean * (1.0f / float(m));
    float area = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const Vector2f a = kept[hull[i]];
        const Vector2f b = kept[hull[(i + 1) % m]];
        if (LengthSquared(b - a) <= kFloatEpsilon * kFloatEpsilon)
            return false;
        area += 0.5f * Cross(a - mean, b - mean);
    }
    return std::isfinite(area) && area > kFloatEpsilon;
}

// Holds a reference, so reading through this wrapper writes straight into the collider's tiling
// property. The stored names differ from the members in places: spriteSize is kept as "oldSize".
struct TilingRecord
{
    SpriteTilingProperty& p;
    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(p.border, "border", 0x200000);
        transfer.Transfer(p.pivot, "pivot", 0x200000);
        transfer.Transfer(p.spriteSize, "oldSize", 0x200000);
        transfer.Transfer(p.newSize, "newSize", 0x200000);
        transfer.Transfer(p.adaptiveModeThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(p.drawMode, "drawMode");
        transfer.Transfer(p.adaptive, "adaptiveTiling");
        transfer.Align();
    }
};

// Data stored before the offset's rename keeps it as "m_Center".
template<class TransferFunction>
void TransferOldCenter(TransferFunction& transfer, Vector2f& offset)
{
    // Acts for the type tree reader alone, where fields are looked up by name; for the other
    // transfers it does nothing, so "m_Center" is never written.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (!transfer.IsVersionAtMost(1))
            return;
        Vector2f centre(0, 0);
        transfer.Transfer(centre, "m_Center");
        // The offset read before stays unless the old field was really present. A centre that is
        // not finite becomes (0, 0).
        if (transfer.DidReadLastField())
            offset = FiniteVector(centre) ? centre : Vector2f(0, 0);
    }
    else
    {
        (void)transfer;
        (void)offset;
    }
}

// The bounds of the renderer on the game object in its local space; false
// without a renderer or when they are empty.
bool RendererBounds(const Collider2D& collider, AABB& bounds)
{
    GameObject* go = collider.GetGameObjectPtr();
    Renderer* renderer = go ? go->QueryComponent<Renderer>() : nullptr;
    if (renderer == nullptr)
        return false;
    renderer->GetLocalAABB(bounds);
    // One extent is enough: a renderer that is flat along a single axis still counts as having
    // bounds.
    return bounds.m_Extent.x != 0.0f || bounds.m_Extent.y != 0.0f;
}

// One bad component replaces both: (NaN, 3) becomes (1, 1), while (0, 3) becomes (0.0001, 3).
void CheckSize(Vector2f& size)
{
    if (!FiniteVector(size))
    {
        size = Vector2f(1, 1);
        return;
    }
    size.x = std::max(size.x, 0.0001f);
    size.y = std::max(size.y, 0.0001f);
}
} // namespace

bool ColliderTilingExtension::SameTiling(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    return a.border == b.border && a.pivot == b.pivot && a.spriteSize == b.spriteSize && a.newSize == b.newSize &&
        a.drawMode == b.drawMode && a.adaptive == b.adaptive && std::fabs(a.adaptiveModeThreshold - b.adaptiveModeThreshold) <= 1e-6f;
}

bool ColliderTilingExtension::OnSpriteTilingPropertyChange(const SpriteTilingProperty& property)
{
    if (SameTiling(property, m_SpriteTilingProperty))
        return false;
    // Stored before the call, because the rebuild it sets off reads the property in CreateShapes.
    m_SpriteTilingProperty = property;
    OnTilingChanged();
    return true;
}

void BoxCollider2D::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<BoxCollider2D>(), kOnSpriteTilingPropertyChange,
        [](Object* receiver, int, MessageData* data) {
            // A message without a property is ignored. The cast goes to BoxCollider2D first, since
            // the handler sits in its second base class and the pointer has to be adjusted for it.
            if (data->value.pointer)
                static_cast<BoxCollider2D*>(receiver)->OnSpriteTilingPropertyChange(*static_cast<SpriteTilingProperty*>(data->value.pointer));
        },
        TypeOf<SpriteTilingProperty>());
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    CheckSize(m_Size);
    // NaN, infinite and negative radii become 0, and larger ones stop at 1000000.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) && m_EdgeRadius >= 0.0f ? std::min(m_EdgeRadius, 1000000.0f) : 0.0f;
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_AutoTiling = false;
    m_Size = Vector2f(1, 1);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::ResetWithScripts()
{
    Super::ResetWithScripts();
    AABB bounds;
    SpriteRenderer* sprite = GetGameObjectPtr() ? GetGameObject().QueryComponent<SpriteRenderer>() : nullptr;
    if (sprite)
    {
        const SpriteTilingProperty tiling = sprite->GetTilingProperty();
        if (!SameTiling(tiling, m_SpriteTilingProperty))
            m_SpriteTilingProperty = tiling;
        // The sprite's own bounds: a tiled outline places the box from there.
        bounds = sprite->GetLocalBounds(kSpriteDrawModeSimple);
        if (bounds.m_Extent.x == 0.0f && bounds.m_Extent.y == 0.0f)
            return;
    }
    else if (!RendererBounds(*this, bounds))
        return;
    // Extents are half sizes: (0.5, 1) gives a box of 1 by 2.
    m_Size = Vector2f(bounds.m_Extent.x * 2, bounds.m_Extent.y * 2);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const Vector2f d = size - m_Size;
    if (LengthSquared(d) <= 1e-5f * 1e-5f)
        return;
    m_Size = Vector2f(std::max(size.x, 1e-4f), std::max(size.y, 1e-4f));
    Recreate(nullptr);
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    // There is no test for an unchanged value here, so each call rebuilds the fixtures.
    m_EdgeRadius = std::isfinite(radius) && radius >= 0.0f ? std::min(radius, 1000000.0f) : 0.0f;
    Recreate(nullptr);
}

// Each path is read as four points and becomes a polygon of its own. A piece that collapses under
// the matrix is left out while the others are still made; the result is false only when no piece
// is left.
bool BoxCollider2D::CreateShapes(ShapeList& shapes, const Matrix4x4f& m)
{
    const float hx = m_Size.x * 0.5f, hy = m_Size.y * 0.5f;
    const Vector2f low(m_Offset.x - hx, m_Offset.y - hy), high(m_Offset.x + hx, m_Offset.y + hy);
    std::vector<TiledColliderPath> paths;
    // Over a sliced or tiled sprite the box follows what is drawn.
    if (m_AutoTiling && m_SpriteTilingProperty.drawMode != kSpriteDrawModeSimple)
    {
        const SpriteTilingProperty& p = m_SpriteTilingProperty;
        SlicedMeshInput tiling;
        tiling.border = p.border;
        tiling.pivot = p.pivot;
        tiling.spriteSize = p.spriteSize;
        tiling.newSize = p.newSize;
        tiling.drawMode = p.drawMode;
        tiling.adaptive = p.adaptive;
        tiling.adaptiveModeThreshold = p.adaptiveModeThreshold;
        paths = GenerateTiledColliderShape(tiling, low, high, 0.0025f);
    }
    else
        paths.push_back(TiledColliderPath{ { low, Vector2f(low.x, high.y), high, Vector2f(high.x, low.y) } });
    bool made = false;
    for (const TiledColliderPath& path : paths)
    {
        Vector2f corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = Place(m, path.points[i].x, path.points[i].y);
        // Tested before Set, because the library asserts on points that do not form a polygon.
        if (!IsValidPolygon2D(corners, 4))
            continue;
        b2Vec2 points[4];
        for (int i = 0; i < 4; ++i)
            points[i].Set(corners[i].x, corners[i].y);
        b2PolygonShape* shape = m_EdgeRadius > 0.0f ? new RoundedPolygonShape2D() : new b2PolygonShape();
        shape->Set(points, 4);
        // The edge radius is added in the body's frame as it is, without the collider's scale.
        shape->m_radius = m_EdgeRadius + GetPhysics2DTuning().polygonRadius;
        shapes.push_back(shape);
        // Two triangles from the first corner. For a box of 2 by 1 the cross products are -2 and
        // -2, the corners running clockwise, and half their sum without its sign is 2. The edge
        // radius is not counted.
        AddShapeArea(std::fabs(0.5f * (Cross(corners[1] - corners[0], corners[2] - corners[0]) + Cross(corners[2] - corners[0], corners[3] - corners[0]))));
        made = true;
    }
    return made;
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    // Version 2 marks data with the renamed offset, which is what TransferOldCenter tests for.
    // That call must follow the base class's Transfer, or the offset read there would replace the
    // old centre.
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    TilingRecord tiling{ m_SpriteTilingProperty };
    transfer.Transfer(tiling, "m_SpriteTilingProperty", 0x800011);
    transfer.Transfer(m_AutoTiling, "m_AutoTiling", 0x800000);
    transfer.Align();
    transfer.Transfer(m_Size, "m_Size", 0x200000);
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
    TransferOldCenter(transfer, m_Offset);
}

VR_DEFINE_OBJECT_TRANSFERS(BoxCollider2D)

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN is caught before the clamp, which would let it through.
    m_Radius = std::isnan(m_Radius) ? 0.0001f : std::clamp(m_Radius, 0.0001f, 1000000.0f);
}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::ResetWithScripts()
{
    Super::ResetWithScripts();
    AABB bounds;
    if (!RendererBounds(*this, bounds))
        return;
    // The larger extent is taken, so bounds with extents (1, 0.25) give a radius of 1 that covers
    // the longer side.
    m_Radius = std::clamp(std::max(bounds.m_Extent.x, bounds.m_Extent.y), 1e-4f, 1000000.0f);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void CircleCollider2D::SetRadius(float radius)
{
    m_Radius = std::isnan(radius) ? 0.0001f : std::clamp(radius, 0.0001f, 1000000.0f);
    Recreate(nullptr);
}

bool CircleCollider2D::CreateShapes(ShapeList& shapes, const Matrix4x4f& m)
{
    const Vector2f centre = Place(m, m_Offset.x, m_Offset.y);
    // The matrix places just the centre. A library circle cannot become an ellipse, so the radius
    // grows by the larger of the two world scales, whatever its sign: 0.5 under (2, -3) becomes
    // 1.5.
    const Vector3f scale = GetGameObject().GetTransform().GetWorldScaleLossy();
    b2CircleShape* shape = new b2CircleShape();
    shape->m_p.Set(centre.x, centre.y);
    shape->m_radius = std::clamp(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)), 1e-4f, 1000000.0f);
    shapes.push_back(shape);
    AddShapeArea(3.1415927f * shape->m_radius * shape->m_radius);
    return true;
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    TransferOldCenter(transfer, m_Offset);
}

VR_DEFINE_OBJECT_TRANSFERS(CircleCollider2D)

void CapsuleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    CheckSize(m_Size);
    // A stored direction other than the two known values falls back to vertical, as it does in
    // SetDirection.
    if (m_Direction != kVertical && m_Direction != kHorizontal)
        m_Direction = kVertical;
}

void CapsuleCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(0.5f, 1);
    m_Direction = kVertical;
}

void CapsuleCollider2D::ResetWithScripts()
{
    Super::ResetWithScripts();
    AABB bounds;
    if (!RendererBounds(*this, bounds))
        return;
    m_Size = Vector2f(bounds.m_Extent.x * 2, bounds.m_Extent.y * 2);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    m_Size = size;
    CheckSize(m_Size);
    Recreate(nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    m_Direction = direction == kHorizontal ? kHorizontal : kVertical;
    Recreate(nullptr);
}

bool CapsuleCollider2D::CreateShapes(ShapeList& shapes, const Matrix4x4f& m)
{
    // The ends of both middle lines are placed first, a to b across and c to d upwards, so that q
    // and v are the width and height after scale and rotation.
    const float hx = m_Size.x * 0.5f, hy = m_Size.y * 0.5f;
    const Vector2f a = Place(m, m_Offset.x - hx, m_Offset.y), b = Place(m, m_Offset.x + hx, m_Offset.y);
    const Vector2f c = Place(m, m_Offset.x, m_Offset.y - hy), d = Place(m, m_Offset.x, m_Offset.y + hy);
    auto unit = [](const Vector2f& from, const Vector2f& to, float& length) {
        const Vector2f e = to - from;
        length = std::sqrt(LengthSquared(e));
        // Dividing by a length near zero would blow the direction up, so the tiny difference
        // itself is returned with a length of 0.
        if (length < kFloatEpsilon)
        {
            length = 0.0f;
            return e;
        }
        return e * (1.0f / length);
    };
    float q = 0.0f, v = 0.0f;
    const Vector2f u = unit(a, b, q);
    const Vector2f w = unit(c, d, v);
    float radius;
    Vector2f centre1, centre2;
    // The centres sit one radius inside the ends; a capsule no longer than it
    // is wide keeps them 0.0001 apart.
    if (m_Direction == kVertical)
    {
        radius = q * 0.5f;
        // A vertical capsule of 0.5 by 1 has q 0.5 and v 1, so the radius and k are both 0.25 and
        // the centres lie at -0.25 and 0.25. At 1 by 1, k is 0.49995 and the centres nearly meet.
        // If it is wider than tall, the radius still follows the width, so the shape comes out
        // taller than its size says.
        const float k = (v > q ? q : v - 0.0001f) * 0.5f;
        centre1 = c + w * k;
        centre2 = d - w * k;
    }
    else
    {
        radius = v * 0.5f;
        const float k = (q > v ? v : q - 0.0001f) * 0.5f;
        centre1 = a + u * k;
        centre2 = b - u * k;
    }
    // Both sides are squares: a radius below 0.0025 makes no shape, and Create then adds no
    // fixture.
    if (radius * radius < kWeldTolerance)
        return false;
    CapsuleShape2D* shape = new CapsuleShape2D();
    shape->Set(b2Vec2(centre1.x, centre1.y), b2Vec2(centre2.x, centre2.y), radius);
    shapes.push_back(shape);
    AddShapeArea(shape->ComputeArea());
    return true;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    // Sets no version and reads no old centre, unlike the box and the circle; the offset comes
    // from the base class alone.
    Super::Transfer(transfer);
    transfer.Transfer(m_Size, "m_Size", 0x200000);
    transfer.Transfer(m_Direction, "m_Direction");
}

VR_DEFINE_OBJECT_TRANSFERS(CapsuleCollider2D)
