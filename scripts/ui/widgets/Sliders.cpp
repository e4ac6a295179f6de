/*
 * Implements a slider and a scrollbar on top of Selectable, then registers both with the script
 * runtime. Input from pointer, drag or move events ends in SetCurrent or SetPosition, which limits
 * the value, lays out the child rects again and raises onValueChanged when asked to. The value is
 * shown purely through anchors, or a fill amount, relative to the parent of the fill or handle, so
 * those parent rects must be cached before a layout pass has any effect. OnEnable therefore
 * refreshes the caches first. Direction is a plain integer that AxisOf and IsReversed split into
 * an axis and a sign.
 */
#include "scripts/ui/widgets/Sliders.h"

#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;
using EventSystems::SameObject;

namespace
{
constexpr const char* kNs = "VororEngine.UI";
// The liveness test comes first because the cast and the draw mode read need a live object.
// FillAmountOf and SetFillAmount make no such test, so call them only after this returns true.
bool IsFilledImage(Behaviour* image) { return IsAlive(image) && static_cast<Image*>(image)->get_drawMode() == kPartialFill; }
float FillAmountOf(Behaviour* image) { return static_cast<Image*>(image)->get_fillFraction(); }
void SetFillAmount(Behaviour* image, float amount) { static_cast<Image*>(image)->set_fillFraction(amount); }

// Checked downcast: a transform that is not a RectTransform gives null, and the layout code then
// skips that part.
RectTransform* SliderRectOf(Transform* t)
{
    ScriptRuntime::Class* rect = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectTransform");
    return ScriptRuntime::IsInstance(t, rect) ? static_cast<RectTransform*>(t) : nullptr;
}

// Returns a reference, so callers can both read and assign the component along the widget's axis.
float& SliderAlong(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

// Move events along the widget's axis step its value when nothing is there
// to navigate to; across the axis (or with a neighbour) they navigate.
template <class W, class Set> void StepOrNavigate(W* w, UiAxisEvent* e, int32_t direction, float value, float step, Set set)
{
    // A widget that cannot be changed still passes the move to Selectable, so focus can leave it.
    if (!w->Live() || !SelectableCalls::CanInteract(w))
    {
        w->Selectable::ReceiveMove(e);
        return;
    }
    const int32_t axis = AxisOf(direction);
    const bool reversed = IsReversed(direction);
    const int32_t nav = e->m_Direction;
    if (nav == EventSystems::NavNone)
        return;
    const bool along = (nav == EventSystems::NavLeft || nav == EventSystems::NavRight) ? axis == 0 : axis == 1;
    // A neighbour along the axis wins over stepping, so the value changes only when FindTarget has
    // nothing to offer.
    if (along && SelectableCalls::FindTarget(w, nav) == nullptr)
    {
        // Right and up raise the value unless the direction is reversed. With TowardLeft, a right
        // move at 0.5 and a step of 0.1 sets 0.4, which still moves the handle to the right on
        // screen.
        const bool up = nav == EventSystems::NavRight || nav == EventSystems::NavUp;
        set(value + (up != reversed ? step : -step));
        return;
    }
    w->Selectable::ReceiveMove(e);
}

// In automatic navigation a widget's own axis belongs to its value.
template <class W> Selectable* TargetUnlessOwnAxis(W* w, int32_t direction, bool horizontalArrow, Selectable* (Selectable::*base)())
{
    // For TowardTop the axis is 1, so the up and down finders (horizontalArrow false) return null,
    // while left and right still look for a neighbour.
    if (w->m_Navigation.m_Mode == NavigationAuto && (AxisOf(direction) == 0) == horizontalArrow)
        return nullptr;
    // Relies on Selectable's finders not being C++ virtual: a call through a pointer to a virtual
    // member would dispatch back to the widget's own finder and recurse.
    return (w->*base)();
}

void SetAnchors(RectTransform* rect, Vector2 min, Vector2 max)
{
    rect->set_anchorMin(min);
    rect->set_anchorMax(max);
}
} // namespace

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float RoundHalfEven(float v) { return std::nearbyint(v); }

// Registered as the .ctor of both event classes, which add nothing of their own. The array has one
// slot because the event carries a single float.
void FloatValueEvent::Constructor()
{
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

namespace
{
// Allocates the event and then constructs it explicitly. The name has the form Outer/Nested and
// must match the nesting set up in DefineSliders.
template <class E> E* NewFloatEvent(const char* className)
{
    auto* e = static_cast<E*>(ScriptRuntime::NewObject(UiClass(className)));
    e->Constructor();
    return e;
}

// The axis the slider's fill runs along (0 across, 1 up and down) and whether it runs backwards on it.
int32_t SliderAxisIndex(ScriptRuntime::Object* self) { return AxisOf(static_cast<Slider*>(self)->m_FillDirection); }
bool SliderIsReversed(ScriptRuntime::Object* self) { return IsReversed(static_cast<Slider*>(self)->m_FillDirection); }

// Gives the repeat routine a fresh object to yield, so that it resumes at the end of the frame.
ScriptRuntime::Object* EndOfFrame()
{
    return ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "WaitForEndOfFrame"));
}
} // namespace

// ---- slider ---------------------------------------------------------------------------

void Slider::Constructor()
{
    Selectable::Constructor();
    m_Maximum = 1;
    onValueChanged = NewFloatEvent<SliderValueEvent>("Slider/SliderValueEvent");
}

// Rounds on reading as well, since m_Current can be written without passing through SetCurrent, as
// animation does.
float Slider::get_current() { return m_IntegersOnly ? RoundHalfEven(m_Current) : m_Current; }

float Slider::ClampToRange(float v)
{
    // The upper limit is applied last, so m_Maximum wins if the two limits are crossed. A NaN
    // input becomes m_Minimum, because fmax returns its other argument.
    v = std::fmin(std::fmax(v, m_Minimum), m_Maximum);
    return m_IntegersOnly ? RoundHalfEven(v) : v;
}

void Slider::SetCurrent(float v, bool notify)
{
    v = ClampToRange(v);
    // Compares after limiting, so pushing past an end is silent: at 1 in a 0 to 1 range, a request
    // for 1.5 becomes 1 and returns here without an event.
    if (m_Current == v)
        return;
    m_Current = v;
    // Layout is updated before the event goes out, so listeners see the rects already at the new
    // value.
    RefreshControlledRects();
    if (notify)
        onValueChanged->Invoke(v);
}

float Slider::get_normalizedCurrent()
{
    // An empty range has no meaningful fraction, so it reads as 0 and the division by its width is
    // avoided.
    if (Mathf::Approximately(m_Minimum, m_Maximum))
        return 0;
    return Mathf::InverseLerp(m_Minimum, m_Maximum, get_current());
}

void Slider::set_normalizedCurrent(float t)
{
    // Limits the fraction and maps it onto the range: 0.25 in a range of 10 to 30 gives 15. It
    // goes through set_current, so whole-number rounding and the event apply.
    t = Mathf::Clamp01(t);
    set_current(m_Minimum + (m_Maximum - m_Minimum) * t);
}

void Slider::set_minimum(float v)
{
    if (m_Minimum == v)
        return;
    m_Minimum = v;
    // Brings the value inside the new range and notifies if that changes it.
    SetCurrent(m_Current, true);
    // Needed even when the value stays put, because its fraction moves: 5 in 0 to 10 sits at 0.5,
    // but at about 0.17 once the minimum is 4. SetCurrent returns early in that case.
    RefreshControlledRects();
}

void Slider::set_maximum(float v)
{
    if (m_Maximum == v)
        return;
    m_Maximum = v;
    // Lowering the maximum below the value pulls the value down and raises the event. The refresh
    // that follows covers the case where the value still fits.
    SetCurrent(m_Current, true);
    RefreshControlledRects();
}

void Slider::set_integersOnly(bool v)
{
    if (m_IntegersOnly == v)
        return;
    m_IntegersOnly = v;
    // Turning whole numbers on rounds the stored value, for example 2.5 to 2, and notifies.
    // Turning them off does not bring the lost fraction back.
    SetCurrent(m_Current, true);
    RefreshControlledRects();
}

void Slider::set_fillDirection(int32_t v)
{
    if (m_FillDirection == v)
        return;
    m_FillDirection = v;
    RefreshControlledRects();
}

namespace
{
// A new direction with the widget's layout turned to match: the axes swapped
// when the axis changed, then mirrored along the new axis when the reversal did.
template <class W, class Set> void TurnToDirection(W* w, int32_t oldDirection, int32_t direction, bool flipLayout, Set set)
{
    const int32_t oldAxis = AxisOf(oldDirection);
    const bool oldReversed = IsReversed(oldDirection);
    set(direction);
    if (!flipLayout)
        return;
    RectTransform* rect = SliderRectOf(w->get_transform());
    // The swap has to precede the mirroring, which works along the new axis.
    if (AxisOf(direction) != oldAxis)
        FlipLayoutAxes(rect, true, true);
    if (IsReversed(direction) != oldReversed)
        FlipLayoutOnAxis(rect, AxisOf(direction), true, true);
}
} // namespace

void Slider::ChangeDirection(int32_t direction, bool flipLayout)
{
    TurnToDirection(this, m_FillDirection, direction, flipLayout, [this](int32_t d) { set_fillDirection(d); });
}

void Scrollbar::ChangeDirection(int32_t direction, bool flipLayout)
{
    TurnToDirection(this, m_ScrollDirection, direction, flipLayout, [this](int32_t d) { set_scrollDirection(d); });
}

void Slider::set_fillPart(RectTransform* v)
{
    if (SameObject(m_FillPart, v))
        return;
    m_FillPart = v;
    // The caches must follow the new part before the layout pass, which reads the parent rect and
    // the image from them.
    RefreshCachedParts();
    RefreshControlledRects();
}

void Slider::set_handlePart(RectTransform* v)
{
    if (SameObject(m_HandlePart, v))
        return;
    m_HandlePart = v;
    RefreshCachedParts();
    RefreshControlledRects();
}

// Looks up what the layout and drag code need from the two parts: their parent rects and the
// fill's Image, if it has one. A dead or unset part clears its parent rect, which makes
// RefreshControlledRects leave it alone.
void Slider::RefreshCachedParts()
{
    if (IsAlive(m_FillPart))
    {
        m_FillTransformCache = m_FillPart;
        ScriptRuntime::Class* image = UiClass("Image");
        // The fill need not carry an Image. Without one, IsFilledImage is false and the fill is
        // shown by its anchors.
        m_FillImageCache = image ? static_cast<Behaviour*>(EventSystems::GameObjectOf(m_FillPart)->GetComponent(ScriptRuntime::SystemTypeFromClass(image)))
                                 : nullptr;
        if (Transform* parent = EventSystems::ParentOf(m_FillPart))
            m_FillParentRect = SliderRectOf(parent);
    }
    else
    {
        m_FillParentRect = nullptr;
        m_FillImageCache = nullptr;
    }
    if (IsAlive(m_HandlePart))
    {
        m_HandleTransformCache = m_HandlePart;
        if (Transform* parent = EventSystems::ParentOf(m_HandlePart))
            m_HandleParentRect = SliderRectOf(parent);
    }
    else
        m_HandleParentRect = nullptr;
}

// Places the fill and the handle from the current fraction and raises no event. With a value of
// 2.5 in 0 to 10, the fraction is 0.25: a TowardRight fill spans 0 to 0.25 across its parent, and
// a TowardLeft fill spans 0.75 to 1.
void Slider::RefreshControlledRects()
{
    const int32_t axis = AxisOf(m_FillDirection);
    const bool reversed = IsReversed(m_FillDirection);
    const float t = get_normalizedCurrent();
    if (IsAlive(m_FillParentRect) && IsAlive(m_FillPart))
    {
        Vector2 min{0, 0}, max{1, 1};
        // A partially filled image keeps anchors covering the whole parent and shows the value
        // through its fill amount. Shrinking the anchors too would apply the value twice.
        if (IsFilledImage(m_FillImageCache))
            SetFillAmount(m_FillImageCache, t);
        else if (reversed)
            SliderAlong(min, axis) = 1 - t;
        else
            SliderAlong(max, axis) = t;
        SetAnchors(m_FillPart, min, max);
    }
    if (IsAlive(m_HandleParentRect) && IsAlive(m_HandlePart))
    {
        Vector2 min{0, 0}, max{1, 1};
        // Both anchors meet at one point along the axis, so the handle's length there does not
        // depend on the value. Across the axis it stretches over the parent.
        SliderAlong(min, axis) = SliderAlong(max, axis) = reversed ? 1 - t : t;
        SetAnchors(m_HandlePart, min, max);
    }
}

bool Slider::CanDrag(UiPointerEvent* e) { return Live() && SelectableCalls::CanInteract(this) && e->m_MouseButton == EventSystems::ButtonLeft; }

void Slider::DragTo(UiPointerEvent* e, Camera* camera)
{
    // The handle's parent is preferred as the drag area; a slider without a handle uses the fill's
    // parent.
    RectTransform* area = IsAlive(m_HandleParentRect) ? m_HandleParentRect : m_FillParentRect;
    if (!IsAlive(area))
        return;
    const int32_t axis = AxisOf(m_FillDirection);
    const Rect r = area->get_rect();
    Vector2 size = r.get_size();
    // A collapsed area would make the division below meaningless, so the value is left as it is.
    if (SliderAlong(size, axis) <= 0)
        return;
    Vector2 local;
    if (!ScreenToRectLocal(area, e->m_ScreenPoint, camera, &local))
        return;
    // Measures from the area's corner and takes off the grab point. In an area 200 wide starting
    // at -100, a local x of 50 gives 150 and a fraction of 0.75, which becomes 0.25 for
    // TowardLeft.
    Vector2 p = local - r.get_position() - m_GrabOffset;
    const float t = Mathf::Clamp01(SliderAlong(p, axis) / SliderAlong(size, axis));
    set_normalizedCurrent(IsReversed(m_FillDirection) ? 1 - t : t);
}

// The caches come first because both layout passes read them. The value is limited without an
// event, and the last refresh is needed because SetCurrent returns early when the value was
// already in range.
void Slider::OnEnable()
{
    Selectable::OnEnable();
    RefreshCachedParts();
    SetCurrent(m_Current, false);
    RefreshControlledRects();
}

void Slider::OnRectTransformDimensionsChange()
{
    if (Live())
        RefreshControlledRects();
}

// Animation writes the fields directly, so no setter has run and the previous value is gone. It is
// recovered from the anchors or fill amount, which still show the last layout.
void Slider::OnDidApplyAnimationProperties()
{
    m_Current = ClampToRange(m_Current);
    const int32_t axis = AxisOf(m_FillDirection);
    const bool reversed = IsReversed(m_FillDirection);
    // Without a usable fill or handle this remains the comparison value. It equals the new
    // fraction, so no event is raised.
    float old = get_normalizedCurrent();
    if (IsAlive(m_FillParentRect) && IsAlive(m_FillPart))
    {
        Vector2 min = m_FillPart->get_anchorMin(), max = m_FillPart->get_anchorMax();
        // Reads back what RefreshControlledRects wrote: with a TowardRight fill ending at 0.3 and
        // an animated value of 0.5 in 0 to 1, 0.3 differs from 0.5 and the event is sent.
        old = IsFilledImage(m_FillImageCache) ? FillAmountOf(m_FillImageCache) : (reversed ? 1 - SliderAlong(min, axis) : SliderAlong(max, axis));
    }
    else if (IsAlive(m_HandleParentRect) && IsAlive(m_HandlePart))
    {
        Vector2 min = m_HandlePart->get_anchorMin();
        old = reversed ? 1 - SliderAlong(min, axis) : SliderAlong(min, axis);
    }
    // Must come after the anchors have been read, since it overwrites them.
    RefreshControlledRects();
    if (old != get_normalizedCurrent())
        onValueChanged->Invoke(m_Current);
}

// A press on the handle records where it was grabbed and leaves the value alone. A press elsewhere
// moves the value to the pointer at once.
void Slider::ReceivePointerDown(UiPointerEvent* e)
{
    if (!CanDrag(e))
        return;
    Selectable::ReceivePointerDown(e);
    // Reset on each accepted press, so an offset from an earlier grab cannot shift this one.
    m_GrabOffset = Vector2{0, 0};
    Vector2 local;
    if (IsAlive(m_HandleParentRect) && RectContainsScreenPoint(m_HandlePart, e->m_ScreenPoint, e->get_hoverCamera()))
    {
        // The offset is the pointer's position in the handle's own space. DragTo subtracts it, so
        // the handle does not jump when the drag begins.
        if (ScreenToRectLocal(m_HandlePart, e->m_ScreenPoint, e->get_pressCamera(), &local))
            m_GrabOffset = local;
    }
    else
        DragTo(e, e->get_pressCamera());
}

void Slider::ReceiveDrag(UiPointerEvent* e)
{
    if (CanDrag(e))
        DragTo(e, e->get_pressCamera());
}

void Slider::ReceiveMove(UiAxisEvent* e)
{
    // SetCurrent limits the result, so a step at either end changes nothing and sends no event.
    StepOrNavigate(this, e, m_FillDirection, get_current(), get_keyStep(), [this](float v) { SetCurrent(v, true); });
}

// In automatic navigation a horizontal slider reports no neighbour to the left or right, and a
// vertical one none above or below. Other navigation modes use Selectable's search.
Selectable* Slider::FindTargetLeft() { return TargetUnlessOwnAxis(this, m_FillDirection, true, &Selectable::FindTargetLeft); }
Selectable* Slider::FindTargetRight() { return TargetUnlessOwnAxis(this, m_FillDirection, true, &Selectable::FindTargetRight); }
Selectable* Slider::FindTargetUp() { return TargetUnlessOwnAxis(this, m_FillDirection, false, &Selectable::FindTargetUp); }
Selectable* Slider::FindTargetDown() { return TargetUnlessOwnAxis(this, m_FillDirection, false, &Selectable::FindTargetDown); }

// ---- scrollbar -------------------------------------------------------------------------

void Scrollbar::Constructor()
{
    Selectable::Constructor();
    // The handle covers a fifth of the track by default.
    m_HandleSize = 0.2f;
    onValueChanged = NewFloatEvent<ScrollbarValueEvent>("Scrollbar/ScrollbarValueEvent");
}

float Scrollbar::get_position()
{
    // Snaps to the nearest step on reading and leaves m_Position raw. With 5 steps, 0.3 becomes
    // 1.2, rounds to 1 and reads as 0.25. Counts of 0 and 1 mean smooth movement, which also
    // avoids dividing by zero.
    if (m_StepCount > 1)
        return RoundHalfEven(m_Position * float(m_StepCount - 1)) / float(m_StepCount - 1);
    return m_Position;
}

void Scrollbar::SetPosition(float v, bool notify)
{
    const float old = m_Position;
    m_Position = Mathf::Clamp01(v);
    // Compares the raw position from before with the snapped position after. From 0.25 with 5
    // steps, a request for 0.3 still reads 0.25, so neither layout nor event follows, though 0.3
    // is stored.
    if (old == get_position())
        return;
    RefreshHandleAnchors();
    if (notify)
        onValueChanged->Invoke(get_position());
}

void Scrollbar::set_handleSize(float v)
{
    // The size is a fraction of the track. Changing it moves the anchors but not the position, so
    // no event is raised.
    v = Mathf::Clamp01(v);
    if (m_HandleSize == v)
        return;
    m_HandleSize = v;
    RefreshHandleAnchors();
}

void Scrollbar::set_stepCount(int32_t n)
{
    if (m_StepCount == n)
        return;
    m_StepCount = n;
    // Passes the raw position through again so that a changed snap is reported: 0.3 under 5 new
    // steps reads 0.25 and notifies.
    SetPosition(m_Position, true);
    // Covers the early return in SetPosition. Going from 5 steps to 0 with a raw 0.3, the reading
    // equals the stored value, yet the handle must move from 0.25 to 0.3.
    RefreshHandleAnchors();
}

void Scrollbar::set_scrollDirection(int32_t v)
{
    if (m_ScrollDirection == v)
        return;
    m_ScrollDirection = v;
    RefreshHandleAnchors();
}

void Scrollbar::set_handlePart(RectTransform* v)
{
    if (SameObject(m_HandlePart, v))
        return;
    m_HandlePart = v;
    // The track is the new handle's parent, so it has to be found before the anchors are set.
    RefreshTrackRect();
    RefreshHandleAnchors();
}

// Recomputes the track from scratch, giving null when the handle is gone, has no parent, or sits
// under a plain Transform. Layout and dragging then do nothing.
void Scrollbar::RefreshTrackRect()
{
    Transform* parent = IsAlive(m_HandlePart) ? EventSystems::ParentOf(m_HandlePart) : nullptr;
    m_TrackRect = parent ? SliderRectOf(parent) : nullptr;
}

void Scrollbar::RefreshHandleAnchors()
{
    if (!IsAlive(m_TrackRect) || !IsAlive(m_HandlePart))
        return;
    const int32_t axis = AxisOf(m_ScrollDirection);
    Vector2 min{0, 0}, max{1, 1};
    // The handle can only travel over the part of the track it does not cover. At position 0.5 and
    // size 0.2 the movement is 0.4 and the anchors are 0.4 and 0.6; at position 1 they are 0.8 and
    // 1.
    const float movement = get_position() * (1 - m_HandleSize);
    if (IsReversed(m_ScrollDirection))
    {
        SliderAlong(min, axis) = 1 - movement - m_HandleSize;
        SliderAlong(max, axis) = 1 - movement;
    }
    else
    {
        SliderAlong(min, axis) = movement;
        SliderAlong(max, axis) = movement + m_HandleSize;
    }
    SetAnchors(m_HandlePart, min, max);
}

bool Scrollbar::CanDrag(UiPointerEvent* e) { return Live() && SelectableCalls::CanInteract(this) && e->m_MouseButton == EventSystems::ButtonLeft; }

void Scrollbar::ReceiveBeginDrag(UiPointerEvent* e)
{
    // Cleared before the checks, so paging stops as soon as a drag begins, even one that is then
    // refused.
    m_PressedOutsideDrag = false;
    if (!CanDrag(e) || !IsAlive(m_TrackRect))
        return;
    // Stays zero when the drag starts off the handle, which makes the handle centre itself on the
    // pointer.
    m_DragOffset = Vector2{0, 0};
    Vector2 local;
    if (RectContainsScreenPoint(m_HandlePart, e->m_ScreenPoint, e->get_hoverCamera()) &&
        ScreenToRectLocal(m_HandlePart, e->m_ScreenPoint, e->get_pressCamera(), &local))
        m_DragOffset = local - m_HandlePart->get_rect().get_center();
}

void Scrollbar::DragHandleTo(UiPointerEvent* e)
{
    if (e->m_MouseButton != EventSystems::ButtonLeft || !IsAlive(m_TrackRect))
        return;
    Vector2 local;
    if (!ScreenToRectLocal(m_TrackRect, e->m_ScreenPoint, e->get_pressCamera(), &local))
        return;
    // Turns the pointer into a position by finding where the handle's low corner would land. On a
    // track 200 wide with size 0.2 and no size delta, the handle is 40 wide; a pointer 110 from
    // the track's corner puts the handle's corner at 90, and 90 over a room of 160 gives 0.5625.
    const Rect track = m_TrackRect->get_rect();
    const Vector2 c = local - m_DragOffset - track.get_position();
    // The size delta is taken off so that only the anchored part of the handle counts, matching
    // the anchors set by RefreshHandleAnchors.
    const Vector2 corner = c - (m_HandlePart->get_rect().get_size() - m_HandlePart->get_sizeDelta()) * 0.5f;
    const float room = (AxisOf(m_ScrollDirection) == 0 ? track.width : track.height) * (1 - m_HandleSize);
    // A handle that fills the track has nowhere to go, and the division below needs a positive
    // room.
    if (room <= 0)
        return;
    // The reversed directions measure from the far end. SetPosition limits the result, so dragging
    // past the track is harmless.
    switch (m_ScrollDirection)
    {
    case TowardRight: SetPosition(corner.x / room, true); break;
    case TowardLeft: SetPosition(1 - corner.x / room, true); break;
    case TowardTop: SetPosition(corner.y / room, true); break;
    case TowardBottom: SetPosition(1 - corner.y / room, true); break;
    default: break;
    }
}

bool Scrollbar::PageTowardPointer(UiPointerEvent* e)
{
    // ReceivePointerUp and ReceiveBeginDrag clear the flag, and this is how the repeat routine
    // learns that it should end.
    if (!m_PressedOutsideDrag)
        return false;
    Vector2 local;
    if (!RectContainsScreenPoint(m_HandlePart, e->m_ScreenPoint, e->get_hoverCamera()) &&
        ScreenToRectLocal(m_HandlePart, e->m_ScreenPoint, e->get_pressCamera(), &local))
    {
        // The sign is taken in the handle's own space, so it tells on which side of the handle's
        // origin the pointer lies.
        const bool below = (AxisOf(m_ScrollDirection) == 0 ? local.x : local.y) < 0;
        // Reversal flips the sense. At position 0.5 and size 0.2, a pointer to the left gives 0.3
        // for TowardRight and 0.7 for TowardLeft.
        const bool lower = below != IsReversed(m_ScrollDirection);
        SetPosition(get_position() + (lower ? -m_HandleSize : m_HandleSize), true);
    }
    // True even when the pointer is over the handle and nothing moved, so the routine keeps
    // waiting while the press lasts.
    return true;
}

bool RepeatWhileHeldRoutine::MoveNext()
{
    // A negative state marks a finished routine, so further calls do nothing.
    if (state < 0)
        return false;
    state = 1;
    // The first page happens before any wait. Once the press has ended, the scrollbar's reference
    // is dropped and the routine finishes.
    if (!m_Scrollbar->PageTowardPointer(m_Event))
    {
        m_Scrollbar->m_RepeatRoutine = nullptr;
        state = -1;
        return false;
    }
    current = EndOfFrame();
    return true;
}

void Scrollbar::ReceiveDrag(UiPointerEvent* e)
{
    if (CanDrag(e) && IsAlive(m_TrackRect))
        DragHandleTo(e);
}

void Scrollbar::ReceivePointerDown(UiPointerEvent* e)
{
    if (!CanDrag(e))
        return;
    Selectable::ReceivePointerDown(e);
    // Must be set before the routine starts, because its first step ends the routine if the flag
    // is false.
    m_PressedOutsideDrag = true;
    auto* routine = static_cast<RepeatWhileHeldRoutine*>(ScriptRuntime::NewObject(UiClass("Scrollbar/RepeatWhileHeldRoutine")));
    routine->m_Scrollbar = this;
    // The routine keeps the event object itself and reads the screen point from it on each step.
    routine->m_Event = e;
    m_RepeatRoutine = StartCoroutine(routine);
}

void Scrollbar::ReceivePointerUp(UiPointerEvent* e)
{
    Selectable::ReceivePointerUp(e);
    // The routine is not stopped here; it sees the cleared flag on its next step and ends itself.
    m_PressedOutsideDrag = false;
}

// Finds the track before laying out the handle, and limits the stored position without an event.
// The final refresh runs even if SetPosition returned early.
void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    RefreshTrackRect();
    SetPosition(m_Position, false);
    RefreshHandleAnchors();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    if (Live())
        RefreshHandleAnchors();
}

void Scrollbar::ReceiveMove(UiAxisEvent* e)
{
    // One move is one step when snapping: 5 steps give 0.25. Otherwise it is a tenth of the track.
    StepOrNavigate(this, e, m_ScrollDirection, get_position(), get_pageStep(), [this](float v) { SetPosition(v, true); });
}

Selectable* Scrollbar::FindTargetLeft() { return TargetUnlessOwnAxis(this, m_ScrollDirection, true, &Selectable::FindTargetLeft); }
Selectable* Scrollbar::FindTargetRight() { return TargetUnlessOwnAxis(this, m_ScrollDirection, true, &Selectable::FindTargetRight); }
Selectable* Scrollbar::FindTargetUp() { return TargetUnlessOwnAxis(this, m_ScrollDirection, false, &Selectable::FindTargetUp); }
Selectable* Scrollbar::FindTargetDown() { return TargetUnlessOwnAxis(this, m_ScrollDirection, false, &Selectable::FindTargetDown); }

// ---- definitions ---------------------------------------------------------------------------

namespace
{
// Registers the methods both widgets have in common. The two drag methods lack Override because
// they serve the interfaces added in DefineSliders.
template <class W> void DefineSharedOverrides(ScriptRuntime::ClassBuilder<W>& c)
{
    c.template Method<&W::ReceiveMove>("ReceiveMove", {"eventData"}).Override()
        .template Method<&W::FindTargetLeft>("FindTargetLeft").Override()
        .template Method<&W::FindTargetRight>("FindTargetRight").Override()
        .template Method<&W::FindTargetUp>("FindTargetUp").Override()
        .template Method<&W::FindTargetDown>("FindTargetDown").Override()
        .template Method<&W::ReceiveDragCandidate>("ReceiveDragCandidate", {"eventData"})
        .template Method<&W::ReceivePointerDown>("ReceivePointerDown", {"eventData"}).Override()
        .template Method<&W::ReceiveDrag>("ReceiveDrag", {"eventData"})
        .template Method<&W::OnEnable>("OnEnable").Override()
        .template Method<&W::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Override();
}
} // namespace

void DefineSliders(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    // For runtime state that is kept out of serialization. The caches among these fields are
    // rebuilt in OnEnable.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    constexpr const char* kSerialize = "VororEngine.SerializeField";
    // The values must equal those of the C++ enum, since the widgets store and compare the
    // direction as a plain integer.
    m.DefineEnum<FillDirection>(kNs, "FillDirection").Value("TowardRight", 0).Value("TowardLeft", 1).Value("TowardTop", 2).Value("TowardBottom", 3);

    using S = Slider;
    auto slider = m.DefineClass<S>(kNs, "Slider");
    // The direction is an int32_t in C++, so its enum type is named explicitly. Field names are
    // given as strings and need to stay in step with the members.
    slider.Parent<Selectable>()
        .Field("m_FillPart", &S::m_FillPart, kFieldPrivate).Attribute(kSerialize)
        .Field("m_HandlePart", &S::m_HandlePart, kFieldPrivate).Attribute(kSerialize)
        .Field("m_FillDirection", &S::m_FillDirection, "VororEngine.UI.FillDirection", kFieldPrivate).Attribute(kSerialize)
        .Field("m_Minimum", &S::m_Minimum, kFieldPrivate).Attribute(kSerialize)
        .Field("m_Maximum", &S::m_Maximum, kFieldPrivate).Attribute(kSerialize)
        .Field("m_IntegersOnly", &S::m_IntegersOnly, kFieldPrivate).Attribute(kSerialize)
        .Field("m_Current", &S::m_Current, kFieldPrivate).Attribute(kSerialize)
        .Field("onValueChanged", &S::onValueChanged, kFieldPrivate).Attribute(kSerialize)
        .Field("m_FillImageCache", &S::m_FillImageCache, "VororEngine.Behaviour", kState)
        .Field("m_FillTransformCache", &S::m_FillTransformCache, kState)
        .Field("m_FillParentRect", &S::m_FillParentRect, kState)
        .Field("m_HandleTransformCache", &S::m_HandleTransformCache, kState)
        .Field("m_HandleParentRect", &S::m_HandleParentRect, kState)
        .Field("m_GrabOffset", &S::m_GrabOffset, kState)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::get_current>("get_current").Virtual()
        .Method<&S::set_current>("set_current", {"value"}).Virtual()
        .Method<&S::SetCurrent>("SetCurrent", {"input", "sendCallback"}).Virtual()
        .Method<&S::get_normalizedCurrent>("get_normalizedCurrent")
        .Method<&S::set_normalizedCurrent>("set_normalizedCurrent", {"value"})
        .Method<&S::get_keyStep>("get_keyStep")
        .Method<kGet<&S::m_Minimum>>("get_minimum").Method<&S::set_minimum>("set_minimum", {"value"})
        .Method<kGet<&S::m_Maximum>>("get_maximum").Method<&S::set_maximum>("set_maximum", {"value"})
        .Method<kGet<&S::m_IntegersOnly>>("get_integersOnly").Method<&S::set_integersOnly>("set_integersOnly", {"value"})
        .Method<kGet<&S::m_FillDirection>>("get_fillDirection").Method<&S::set_fillDirection>("set_fillDirection", {"value"})
        .ReceiverMethod<&SliderAxisIndex>("get_axisIndex")
        .ReceiverMethod<&SliderIsReversed>("get_isReversed")
        .Method<&S::ChangeDirection>("ChangeDirection", {"direction", "flipLayout"})
        .Method<kGet<&S::m_FillPart>>("get_fillPart").Method<&S::set_fillPart>("set_fillPart", {"value"})
        .Method<kGet<&S::m_HandlePart>>("get_handlePart").Method<&S::set_handlePart>("set_handlePart", {"value"})
        .Method<kGet<&S::onValueChanged>>("get_onValueChanged").Method<kSet<&S::onValueChanged>>("set_onValueChanged", {"value"})
        .Method<&S::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override();
    DefineSharedOverrides(slider);
    for (int32_t k : {EventSystems::KindDragCandidate, EventSystems::KindDrag})
        slider.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    // Nested in the slider, which yields the Slider/SliderValueEvent name that the constructor
    // looks up.
    m.DefineClass<SliderValueEvent>("", "SliderValueEvent")
        .NestedIn(slider.Get())
        .Parent("VororEngine.Events.VororEvent`1[System.Single]")
        .Attribute("System.SerializableAttribute")
        .Method<&FloatValueEvent::Constructor>(".ctor");

    using B = Scrollbar;
    auto bar = m.DefineClass<B>(kNs, "Scrollbar");
    bar.Parent<Selectable>()
        .Field("m_HandlePart", &B::m_HandlePart, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollDirection", &B::m_ScrollDirection, "VororEngine.UI.FillDirection", kFieldPrivate).Attribute(kSerialize)
        .Field("m_Position", &B::m_Position, kFieldPrivate).Attribute(kSerialize)
        .Field("m_HandleSize", &B::m_HandleSize, kFieldPrivate).Attribute(kSerialize)
        .Field("m_StepCount", &B::m_StepCount, kFieldPrivate).Attribute(kSerialize)
        .Field("onValueChanged", &B::onValueChanged, kFieldPrivate).Attribute(kSerialize)
        .Field("m_TrackRect", &B::m_TrackRect, kState)
        .Field("m_DragOffset", &B::m_DragOffset, kState)
        .Field("m_RepeatRoutine", &B::m_RepeatRoutine, kState)
        .Field("m_PressedOutsideDrag", &B::m_PressedOutsideDrag, kState)
        .Method<&B::Constructor>(".ctor")
        .Method<&B::get_position>("get_position")
        .Method<&B::set_position>("set_position", {"value"})
        .Method<&B::SetPosition>("SetPosition", {"input", "sendCallback"})
        .Method<kGet<&B::m_HandleSize>>("get_handleSize").Method<&B::set_handleSize>("set_handleSize", {"value"})
        .Method<kGet<&B::m_StepCount>>("get_stepCount").Method<&B::set_stepCount>("set_stepCount", {"value"})
        .Method<kGet<&B::m_ScrollDirection>>("get_scrollDirection").Method<&B::set_scrollDirection>("set_scrollDirection", {"value"})
        .Method<&B::ChangeDirection>("ChangeDirection", {"direction", "flipLayout"})
        .Method<kGet<&B::m_HandlePart>>("get_handlePart").Method<&B::set_handlePart>("set_handlePart", {"value"})
        .Method<&B::get_pageStep>("get_pageStep")
        .Method<kGet<&B::onValueChanged>>("get_onValueChanged").Method<kSet<&B::onValueChanged>>("set_onValueChanged", {"value"})
        .Method<&B::ReceiveBeginDrag>("ReceiveBeginDrag", {"eventData"})
        .Method<&B::ReceivePointerUp>("ReceivePointerUp", {"eventData"}).Override();
    DefineSharedOverrides(bar);
    // The scrollbar also takes the begin-drag event, where it measures its grab offset; the slider
    // does that on the press.
    for (int32_t k : {EventSystems::KindDragCandidate, EventSystems::KindDrag, EventSystems::KindBeginDrag})
        bar.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    m.DefineClass<ScrollbarValueEvent>("", "ScrollbarValueEvent")
        .NestedIn(bar.Get())
        .Parent("VororEngine.Events.VororEvent`1[System.Single]")
        .Attribute("System.SerializableAttribute")
        .Method<&FloatValueEvent::Constructor>(".ctor");
    // The nested name must match the one ReceivePointerDown uses to create the routine.
    m.DefineClass<RepeatWhileHeldRoutine>("", "RepeatWhileHeldRoutine")
        .NestedIn(bar.Get())
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("m_Scrollbar", &RepeatWhileHeldRoutine::m_Scrollbar)
        .Field("m_Event", &RepeatWhileHeldRoutine::m_Event)
        .Method<&RepeatWhileHeldRoutine::MoveNext>("MoveNext").Override();
}
} // namespace VororEngine::UI
