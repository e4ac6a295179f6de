/*
 * Works out rectangle geometry from a RectTransform's anchors, pivot, size delta and anchored
 * position, and carries points between the screen and a rectangle's plane. The offset, inset and
 * size setters solve for the stored values that give the wanted edge or size and write them back
 * through the property setters, so their reads and writes must keep their order. The point
 * conversions build on each other: screen point to ray, ray to world point on the plane, world
 * point to local point. The flips change one rectangle after its children. One static delegate
 * holds the reapplyDrivenProperties subscribers, and DefineRectTransformUtility registers the
 * utility methods for scripts.
 */
#include "scripts/engine/EngineRectTransforms.h"

#include <string_view>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
Vector2 Times(Vector2 a, Vector2 b) { return Vector2{ a.x * b.x, a.y * b.y }; }
Vector2 OneMinus(Vector2 v) { return Vector2{ 1.0f - v.x, 1.0f - v.y }; }

// True only for a live object whose class is exactly RectTransform: the class pointers are
// compared, so a derived class would not match. Null and destroyed objects give false, which lets
// callers pass a parent or child unchecked and cast it afterwards.
bool IsRectTransform(ScriptRuntime::Object* o)
{
    // Found again in every new domain: a restarted script runtime has new classes.
    static ScriptRuntime::Class* s_Rect = nullptr;
    static const ScriptRuntime::ClassReference kRect[] = { { "VororEngine.dll", "VororEngine", "RectTransform", &s_Rect } };
    static ScriptRuntime::MethodMetadata s_Metadata{ kRect, 1, nullptr, 0, 0 };
    // Fills s_Rect through the address stored in kRect, so it has to run before the comparison
    // below.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    return o != nullptr && ScriptRuntime::GetObjectClass(o) == s_Rect && ObjectIsAlive(o);
}

// Four corners to write, else the error and nothing.
Vector3* CornersOrLog(ScriptRuntime::Array* corners, const char* error)
{
    // Longer arrays are accepted; the callers write the first four elements and leave the rest as
    // they were.
    if (corners == nullptr || ScriptRuntime::GetArrayLength(corners) < 4)
    {
        DebugApi::LogError(ScriptRuntime::NewString(error));
        return nullptr;
    }
    return static_cast<Vector3*>(ScriptRuntime::ArrayData(corners));
}

// Goes round the rectangle from the minimum corner: (min x, min y), (min x, max y), (max x, max
// y), (max x, min y), all at z 0. A rect at (-50, -25) sized 100 by 50 gives (-50, -25), (-50,
// 25), (50, 25), (50, -25). Callers may rely on this order.
void WriteLocalCorners(RectTransform* rt, Vector3* c)
{
    const Rect r = rt->get_rect();
    c[0] = Vector3{ r.x, r.y, 0 };
    c[1] = Vector3{ r.x, r.y + r.height, 0 };
    c[2] = Vector3{ r.x + r.width, r.y + r.height, 0 };
    c[3] = Vector3{ r.x + r.width, r.y, 0 };
}

// Calls flip on the direct children that are live RectTransforms and skips other transforms; going
// deeper is up to flip, which calls the flipping method again for the child.
template <class Flip> void FlipChildren(RectTransform* rt, Flip flip)
{
    // The count is read again after every child: a handler of the rect's
    // changes may add or remove children.
    for (int32_t i = 0; i < rt->get_childCount(); ++i)
        if (Transform* child = rt->GetChild(i); IsRectTransform(child))
            flip(static_cast<RectTransform*>(child));
}
} // namespace

void RectTransform::GetLocalCorners(ScriptRuntime::Array* corners)
{
    if (Vector3* c = CornersOrLog(corners, "Calling GetLocalCorners with an array that is null or has less than 4 elements."))
        WriteLocalCorners(this, c);
}

void RectTransform::GetWorldCorners(ScriptRuntime::Array* corners)
{
    Vector3* c = CornersOrLog(corners, "Calling GetWorldCorners with an array that is null or has less than 4 elements.");
    if (c == nullptr)
        return;
    FillWorldCorners(c);
}

// Takes a bare buffer that must have room for four corners; GetWorldCorners checks its array
// before calling. The local corners are written first and then replaced one by one by their world
// positions, so no second buffer is needed.
void RectTransform::FillWorldCorners(Vector3* four)
{
    WriteLocalCorners(this, four);
    for (int i = 0; i < 4; ++i)
        four[i] = TransformPoint(four[i]);
}

// Moves the minimum corner to value and keeps the maximum corner where it is. On one axis with
// position 10, size 100 and pivot 0.5 the corner is at -40; a value of -20 gives offset 20, size
// 80 and position 20, so the rectangle now runs from -20 to 60, and 60 was its far end before.
void RectTransform::set_offsetMin(Vector2 value)
{
    const Vector2 position = get_anchoredPosition(), size = get_sizeDelta(), pivot = get_pivot();
    const Vector2 corner{ position.x - size.x * pivot.x, position.y - size.y * pivot.y };
    const Vector2 offset{ value.x - corner.x, value.y - corner.y };
    const Vector2 newSize = get_sizeDelta();
    set_sizeDelta(Vector2{ newSize.x - offset.x, newSize.y - offset.y });
    // The size shrank by offset around the pivot, so the position moves by the share of offset
    // that lies beyond the pivot, 1 - pivot. It is read after the size was set, so the shift is
    // added to the current position.
    const Vector2 at = get_anchoredPosition(), shift = Times(offset, OneMinus(get_pivot()));
    set_anchoredPosition(Vector2{ at.x + shift.x, at.y + shift.y });
}

// The counterpart of set_offsetMin: moves the maximum corner and keeps the minimum one. With
// position 10, size 100 and pivot 0.5 the corner is at 60; a value of 80 gives offset 20, size 120
// and position 20, and the minimum corner stays at -40. Here the size grows by offset and the
// position shifts by offset times the pivot.
void RectTransform::set_offsetMax(Vector2 value)
{
    const Vector2 position = get_anchoredPosition(), size = get_sizeDelta(), pivot = get_pivot();
    const Vector2 corner{ position.x + size.x * (1.0f - pivot.x), position.y + size.y * (1.0f - pivot.y) };
    const Vector2 offset{ value.x - corner.x, value.y - corner.y };
    const Vector2 newSize = get_sizeDelta();
    set_sizeDelta(Vector2{ newSize.x + offset.x, newSize.y + offset.y });
    const Vector2 at = get_anchoredPosition(), shift = Times(offset, get_pivot());
    set_anchoredPosition(Vector2{ at.x + shift.x, at.y + shift.y });
}

// Edges 0 and 1 are the near and far edge of the x axis, 3 and 2 those of the y axis; any other
// number is treated like edge 0. Both anchors are put on the chosen edge, so the anchors span
// nothing on that axis and the size delta is the size itself. The other axis is left alone.
void RectTransform::SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size)
{
    const int32_t axis = (edge == 2 || edge == 3) ? 1 : 0;
    const bool far = edge == 1 || edge == 2;
    const float anchor = far ? 1.0f : 0.0f;
    Vector2 v = get_anchorMin();
    v.set_Item(axis, anchor);
    set_anchorMin(v);
    v = get_anchorMax();
    v.set_Item(axis, anchor);
    set_anchorMax(v);
    v = get_sizeDelta();
    v.set_Item(axis, size);
    set_sizeDelta(v);
    v = get_anchoredPosition();
    const float pivot = get_pivot().get_Item(axis);
    // The anchored position places the pivot, so the part of the size between edge and pivot is
    // added to the inset. With inset 10, size 100 and pivot 0.25 a near edge gives 10 + 25 = 35,
    // and a far edge gives -10 - 75 = -85, which puts the rectangle's far side at -10.
    v.set_Item(axis, far ? -inset - (1.0f - pivot) * size : inset + size * pivot);
    set_anchoredPosition(v);
}

// The size delta is what the size adds to the stretch between the anchors. With a parent 400 wide,
// anchors at 0.25 and 0.75 and a wanted size of 300, the anchors already give 200 and the delta
// becomes 100. The anchors themselves do not change.
void RectTransform::SetSizeWithCurrentAnchors(int32_t axis, float size)
{
    Vector2 sizeDelta = get_sizeDelta();
    const Vector2 parent = GetParentSize();
    const float spread = get_anchorMax().get_Item(axis) - get_anchorMin().get_Item(axis);
    sizeDelta.set_Item(axis, size - parent.get_Item(axis) * spread);
    set_sizeDelta(sizeDelta);
}

// Zero when the parent is missing, destroyed or no RectTransform; SetSizeWithCurrentAnchors then
// stores the wanted size as the delta, whatever the anchors are.
Vector2 RectTransform::GetParentSize()
{
    Transform* parent = get_parent();
    if (!IsRectTransform(parent))
        return Vector2{ 0, 0 };
    const Rect r = static_cast<RectTransform*>(parent)->get_rect();
    return Vector2{ r.width, r.height };
}

Vector3 RectTransform::get_anchoredPosition3D()
{
    const Vector2 p = get_anchoredPosition();
    return Vector3{ p.x, p.y, get_localPosition().z };
}

void RectTransform::set_anchoredPosition3D(Vector3 value)
{
    set_anchoredPosition(Vector2{ value.x, value.y });
    // Read after the anchored position was set, so that the x and y written back with the new z
    // are the current ones and do not undo it.
    const Vector3 local = get_localPosition();
    set_localPosition(Vector3{ local.x, local.y, value.z });
}
Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    if (ObjectIsAlive(cam))
        return cam->ScreenPointToRay(Vector3{ screenPos.x, screenPos.y, 0 });
    // The direction has length 1, so a plane facing the ray at z 0 is hit at distance 100, with x
    // and y equal to the screen point.
    return Ray{ Vector3{ screenPos.x, screenPos.y, -100.0f }, Vector3{ 0, 0, 1 } };
}

// Tests the rectangle's endless plane and not its borders, so a point outside the rectangle still
// succeeds. On failure worldPoint stays zero.
bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3* worldPoint)
{
    *worldPoint = Vector3{ 0, 0, 0 };
    const Ray ray = ScreenPointToRay(cam, screenPoint);
    // The plane passes through the rectangle's position, and its normal is the rectangle's own -z
    // axis turned into world space.
    const Plane plane = Plane::Make(rect->get_rotation() * Vector3{ 0, 0, -1 }, rect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, &enter))
        return false;
    *worldPoint = ray.origin + ray.direction * enter;
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2* localPoint)
{
    *localPoint = Vector2{ 0, 0 };
    Vector3 world{};
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, &world))
        return false;
    // The point lies on the rectangle's plane, so its local z carries nothing and is dropped.
    const Vector3 local = rect->InverseTransformPoint(world);
    *localPoint = Vector2{ local.x, local.y };
    return true;
}

// Without a live camera world x and y are taken as screen coordinates, which matches the straight
// ray ScreenPointToRay makes in that case.
Vector2 RectTransformUtility::WorldToScreenPoint(Camera* cam, Vector3 worldPoint)
{
    if (!ObjectIsAlive(cam))
        return Vector2{ worldPoint.x, worldPoint.y };
    const Vector3 p = cam->WorldToScreenPoint(worldPoint);
    return Vector2{ p.x, p.y };
}

// Mirrors pivot, position and anchors on one axis (0 for x, 1 for y). With keepPositioning only
// the pivot of this rectangle is mirrored, but children reached by recursive are flipped in full,
// as they are called with keepPositioning false.
void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (!ObjectIsAlive(rect))
        return;
    if (recursive)
        FlipChildren(rect, [axis](RectTransform* c) { FlipLayoutOnAxis(c, axis, false, true); });
    Vector2 pivot = rect->get_pivot();
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 position = rect->get_anchoredPosition();
    position.set_Item(axis, -position.get_Item(axis));
    rect->set_anchoredPosition(position);
    Vector2 lo = rect->get_anchorMin(), hi = rect->get_anchorMax();
    // Keeps the old minimum, since lo is overwritten before hi is worked out. The two swap roles
    // so that the minimum stays the smaller: anchors 0.1 and 0.4 become 0.6 and 0.9.
    const float m = lo.get_Item(axis);
    lo.set_Item(axis, 1.0f - hi.get_Item(axis));
    hi.set_Item(axis, 1.0f - m);
    rect->set_anchorMin(lo);
    rect->set_anchorMax(hi);
}

// Swaps x and y of each layout value, so a 200 by 50 rectangle becomes 50 by 200. Unlike
// FlipLayoutOnAxis it changes the size too, and does so even with keepPositioning.
void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (!ObjectIsAlive(rect))
        return;
    if (recursive)
        FlipChildren(rect, [](RectTransform* c) { FlipLayoutAxes(c, false, true); });
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    return EngineCall::RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(rect, &screenPoint, cam);
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    Vector2 result{};
    EngineCall::RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(&point, elementTransform, canvas, &result);
    return result;
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    Rect result{};
    EngineCall::RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(rectTransform, canvas, &result);
    return result;
}

// One handler list for all rectangles, null while nobody is subscribed.
ScriptRuntime::DelegateObject* RectTransform::reapplyDrivenProperties = nullptr;

namespace
{
ScriptRuntime::Class* ReapplyDrivenPropertiesClass()
{
    ScriptRuntime::Class* rect = EngineApiClass("VororEngine", "RectTransform");
    // GetNestedClass gives null past the last nested class, which ends the loop; a class without
    // this nested type yields null.
    for (size_t i = 0; ScriptRuntime::Class* nested = ScriptRuntime::GetNestedClass(rect, i); ++i)
        if (std::string_view(ScriptRuntime::GetClassName(nested)) == "ReapplyDrivenProperties")
            return nested;
    return nullptr;
}

// The out parameters as the script side declares them (by reference).
bool WorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint)
{
    return RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, &worldPoint);
}
bool LocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, &localPoint);
}
} // namespace

void RectTransform::add_reapplyDrivenProperties(ScriptRuntime::DelegateObject* handler)
{
    // The new list is built from the delegate handed in as seen, not from the field, so that
    // ChangeTypedEvent decides which state the change starts from.
    ChangeTypedEvent(reapplyDrivenProperties, ReapplyDrivenPropertiesClass(),
        [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::CombineDelegates(seen, handler); });
}

void RectTransform::remove_reapplyDrivenProperties(ScriptRuntime::DelegateObject* handler)
{
    ChangeTypedEvent(reapplyDrivenProperties, ReapplyDrivenPropertiesClass(),
        [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::RemoveDelegate(seen, handler); });
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // The list is read once into a local, so the delegate tested for null is the one called, even
    // if a handler subscribes or unsubscribes meanwhile.
    if (ScriptRuntime::DelegateObject* handlers = reapplyDrivenProperties)
        ScriptRuntime::CallDelegate<void>(handlers, driven);
}

void DefineRectTransformUtility(ScriptRuntime::ModuleBuilder& m)
{
    typedef RectTransformUtility U;
    // Scripts find the methods by these names. The two point conversions are registered through
    // the wrappers above, which take the result by reference instead of by pointer.
    m.DefineClass<U>("VororEngine", "RectTransformUtility")
        .Method<&WorldPointInRectangle>("ScreenPointToWorldPointInRectangle", {"rect", "screenPoint", "cam", "worldPoint"})
        .Method<&LocalPointInRectangle>("ScreenPointToLocalPointInRectangle", {"rect", "screenPoint", "cam", "localPoint"})
        .Method<&U::ScreenPointToRay>("ScreenPointToRay", {"cam", "screenPos"})
        .Method<&U::WorldToScreenPoint>("WorldToScreenPoint", {"cam", "worldPoint"})
        .Method<&U::FlipLayoutOnAxis>("FlipLayoutOnAxis", {"rect", "axis", "keepPositioning", "recursive"})
        .Method<&U::FlipLayoutAxes>("FlipLayoutAxes", {"rect", "keepPositioning", "recursive"})
        .Method<&U::GetTransposed>("GetTransposed", {"input"})
        .Method<&U::RectangleContainsScreenPoint>("RectangleContainsScreenPoint", {"rect", "screenPoint", "cam"})
        .Method<&U::PixelAdjustPoint>("PixelAdjustPoint", {"point", "elementTransform", "canvas"})
        .Method<&U::PixelAdjustRect>("PixelAdjustRect", {"rectTransform", "canvas"});
}
} // namespace VororEngine
