#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
namespace
{
float& Axis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
Vector2 Swapped(Vector2 v) { return {v.y, v.x}; }

template <class Flip> void FlipChildren(RectTransform* rt, Flip flip)
{
    // The count is read again after every child: a handler of the rect's
    // changes may add or remove children.
    for (int32_t i = 0; i < rt->get_childCount(); ++i)
        if (RectTransform* child = AsRect(rt->GetChild(i)); child && ObjectIsAlive(child))
            flip(child);
}
} // namespace

void FlipLayoutOnAxis(RectTransform* rt, int32_t axis, bool keepPositioning, bool recursive)
{
    if (!ObjectIsAlive(rt) || (axis != 0 && axis != 1))
        return;
    if (recursive)
        FlipChildren(rt, [axis](RectTransform* c) { FlipLayoutOnAxis(c, axis, false, true); });
    Vector2 pivot = rt->get_pivot();
    Axis(pivot, axis) = 1.0f - Axis(pivot, axis);
    rt->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 position = rt->get_anchoredPosition();
    Axis(position, axis) = -Axis(position, axis);
    rt->set_anchoredPosition(position);
    Vector2 lo = rt->get_anchorMin(), hi = rt->get_anchorMax();
    const float m = Axis(lo, axis);
    Axis(lo, axis) = 1.0f - Axis(hi, axis);
    Axis(hi, axis) = 1.0f - m;
    rt->set_anchorMin(lo);
    rt->set_anchorMax(hi);
}

void FlipLayoutAxes(RectTransform* rt, bool keepPositioning, bool recursive)
{
    if (!ObjectIsAlive(rt))
        return;
    if (recursive)
        FlipChildren(rt, [](RectTransform* c) { FlipLayoutAxes(c, false, true); });
    rt->set_pivot(Swapped(rt->get_pivot()));
    rt->set_sizeDelta(Swapped(rt->get_sizeDelta()));
    if (keepPositioning)
        return;
    rt->set_anchoredPosition(Swapped(rt->get_anchoredPosition()));
    rt->set_anchorMin(Swapped(rt->get_anchorMin()));
    rt->set_anchorMax(Swapped(rt->get_anchorMax()));
}

void SetOffsetMin(RectTransform* rt, Vector2 value)
{
    const Vector2 size = rt->get_sizeDelta(), pivot = rt->get_pivot();
    Vector2 position = rt->get_anchoredPosition();
    const Vector2 offset{value.x - (position.x - size.x * pivot.x), value.y - (position.y - size.y * pivot.y)};
    rt->set_sizeDelta({size.x - offset.x, size.y - offset.y});
    position.x += offset.x * (1.0f - pivot.x);
    position.y += offset.y * (1.0f - pivot.y);
    rt->set_anchoredPosition(position);
}

void SetOffsetMax(RectTransform* rt, Vector2 value)
{
    const Vector2 size = rt->get_sizeDelta(), pivot = rt->get_pivot();
    Vector2 position = rt->get_anchoredPosition();
    const Vector2 offset{value.x - (position.x + size.x * (1.0f - pivot.x)), value.y - (position.y + size.y * (1.0f - pivot.y))};
    rt->set_sizeDelta({size.x + offset.x, size.y + offset.y});
    position.x += offset.x * pivot.x;
    position.y += offset.y * pivot.y;
    rt->set_anchoredPosition(position);
}

void WorldCorners(RectTransform* rt, Vector3 corners[4])
{
    const Rect r = rt->get_rect();
    const float x0 = r.get_xMin(), y0 = r.get_yMin(), x1 = r.get_xMax(), y1 = r.get_yMax();
    const Vector3 local[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    for (int i = 0; i < 4; ++i)
        corners[i] = rt->TransformPoint(local[i]);
}
} // namespace VororEngine::UI
