/*
 * Answers hit tests on rect transforms and rounds points and rects to the pixel grid of a canvas.
 * The hit test takes the four transformed corners and either casts a camera ray at them or
 * compares them with the point in the plane. Both adjust functions first look for a canvas to snap
 * to, then let a Snapper carry points into that canvas's space, round them there and carry them
 * back. When no snapping applies, they return their input geometry unchanged.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/UI/Canvas.h"

namespace UI
{
namespace
{
    float Length(const Vector2f& v)
    {
        return std::sqrt(v.x * v.x + v.y * v.y);
    }

    // A projective point: divided by w, or 0 when w is about 0.
    Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
    {
        Vector3f out;
        return m.PerspectiveMultiplyPoint3(p, out) ? out : Vector3f(0, 0, 0);
    }

    // The canvas whose rect the snapping is measured in, or null when nothing snaps.
    Canvas* SnappingCanvas(Canvas* canvas)
    {
        // The zero test on the scale factor also matters for the arithmetic, since Snap divides by
        // a scale factor.
        if (canvas == nullptr || canvas->GetRenderMode() == kRenderModeWorld || canvas->GetScaleFactor() == 0 || !canvas->IsPixelPerfect())
            return nullptr;
        Canvas* s = canvas;
        // Climbs only through an unbroken run of pixel-perfect parents. If the parent is pixel
        // perfect but the grandparent is not, the parent is returned, even when a canvas further
        // up is pixel perfect again.
        for (Canvas* c = canvas->GetParentCanvas(); c != nullptr && c->IsPixelPerfect(); c = c->GetParentCanvas())
            s = c;
        return s;
    }

    // Snap is valid only after Init has returned true; on false the matrices, origin and scale are
    // left unset.
    struct Snapper
    {
        Matrix4x4f m, inverse;
        Vector2f origin;
        float scale;

        bool Init(Canvas& snapping, Transform& element)
        {
            RectTransform* r = dynamic_object_cast<RectTransform>(snapping.GetGameObject().GetTransformPtr());
            if (r == nullptr)
                return false;
            const Matrix4x4f toR = r->GetWorldToLocalMatrix();
            const Matrix4x4f fromElement = element.GetLocalToWorldMatrix();
            // The right-hand matrix applies first: element space to world, then world to the
            // canvas's local space.
            m = MultiplyMatrices(toR, fromElement);
            InvertMatrix4x4Full(m, inverse);
            const RectTransform::Rect rect = r->GetRect();
            origin = Vector2f(rect.x, rect.y);
            scale = snapping.GetScaleFactor();
            return true;
        }

        // Rounds in steps of 1 / scale, counted from the canvas rect's corner, not from zero. With
        // origin.x = -50, scale = 2 and q.x = 10.3, 2 * 60.3 + 0.5 = 121.1 floors to 121, and -50
        // + 121 / 2 gives 10.5. The z of q is kept, because the inverse needs it to lead back to
        // the element's point.
        Vector2f Snap(const Vector2f& p) const
        {
            Vector3f q = ProjectPoint(m, Vector3f(p.x, p.y, 0));
            q.x = origin.x + std::floor(scale * (q.x - origin.x) + 0.5f) / scale;
            q.y = origin.y + std::floor(scale * (q.y - origin.y) + 0.5f) / scale;
            const Vector3f back = ProjectPoint(inverse, q);
            return Vector2f(back.x, back.y);
        }
    };
}

float PointSegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab(b.x - a.x, b.y - a.y), ap(p.x - a.x, p.y - a.y);
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // Both ends coincide, so the distance to that one point is the answer; going on would divide
    // by zero.
    if (len2 == 0)
        return Length(ap);
    // The position of p's projection along the segment, 0 at a and 1 at b. For a = (0, 0), b =
    // (10, 0) and p = (13, 4), t is 1.3, so the nearest point is b and the distance is 5.
    const float t = (ap.x * ab.x + ap.y * ab.y) / len2;
    if (t < 0)
        return Length(ap);
    if (t > 1)
        return Length(Vector2f(p.x - b.x, p.y - b.y));
    return Length(Vector2f(p.x - (a.x + t * ab.x), p.y - (a.y + t * ab.y)));
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& point, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const RectTransform::Rect r = rect->GetRect();
    // The corners run around the perimeter. Both the edge loops and the split into two triangles
    // along the diagonal from corner 0 to corner 2 rely on this order.
    const Vector3f local[4] = { { r.x, r.y, 0 }, { r.x, r.y + r.height, 0 }, { r.x + r.width, r.y + r.height, 0 }, { r.x + r.width, r.y, 0 } };
    Vector3f c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = rect->TransformPoint(local[i]);
    if (camera)
    {
        const Ray ray = camera->ScreenPointToRay(point.x, point.y);
        return IntersectRayTriangle(ray, c[0], c[1], c[2]) || IntersectRayTriangle(ray, c[0], c[2], c[3]);
    }
    bool inside = false;
    // Even-odd test: each edge crossed to the right of the point flips the result. An edge counts
    // only if its ends lie on different sides of point.y, so a horizontal edge never reaches the
    // division by its height.
    for (int i = 0, j = 3; i < 4; j = i++)
        if ((point.y < c[i].y) != (point.y < c[j].y) && point.x < c[i].x + (point.y - c[i].y) * (c[j].x - c[i].x) / (c[j].y - c[i].y))
            inside = !inside;
    if (inside)
        return true;
    // The crossing test can go either way for a point on the outline, so a point at distance
    // exactly 0 from an edge is accepted here.
    float d = INFINITY;
    for (int i = 0, j = 3; i < 4; j = i++)
        d = std::min(d, PointSegmentDistance(point, Vector2f(c[j].x, c[j].y), Vector2f(c[i].x, c[i].y)));
    return d == 0;
}

Vector2f RectTransformUtility::PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    // A null element skips the canvas search, which keeps the dereference in the Init call below
    // from being reached.
    Canvas* snapping = element ? SnappingCanvas(canvas) : nullptr;
    Snapper snapper;
    if (snapping == nullptr || !snapper.Init(*snapping, *element))
        return point;
    return snapper.Snap(point);
}

Vector4f RectTransformUtility::PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Vector4f(0, 0, 0, 0);
    const RectTransform::Rect r = rect->GetRect();
    Canvas* snapping = SnappingCanvas(canvas);
    Snapper snapper;
    if (snapping == nullptr || !snapper.Init(*snapping, *rect))
        return Vector4f(r.x, r.y, r.width, r.height);
    // Snaps the midpoints of the four edges and takes one coordinate from each. The size is the
    // gap between snapped edges, not a rounded size: on an aligned grid with step 1 and origin 0,
    // x = 0.4 and width = 10.3 put the edges at 0 and 11, so the width becomes 11.
    const Vector2f left = snapper.Snap(Vector2f(r.x, r.y + r.height / 2)), bottom = snapper.Snap(Vector2f(r.x + r.width / 2, r.y)),
                   right = snapper.Snap(Vector2f(r.x + r.width, r.y + r.height / 2)), top = snapper.Snap(Vector2f(r.x + r.width / 2, r.y + r.height));
    return Vector4f(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace UI
