/*
 * Moves a content rect within a view area by drag, wheel, scrollbar or script, and lets it glide
 * or spring back once released. Measurements are taken in the view's local space as two boxes,
 * m_ViewBox and m_ContentBox, which the ScrollMath rules take as input and which must be refreshed
 * after a move. LateUpdate applies the speed, compares the result with the last remembered frame
 * and, on a difference, updates the scrollbars and raises onValueChanged. The layout pass makes
 * room for the bars around the view, and DefineScrollRect registers the class with the script
 * runtime.
 */
#include "scripts/ui/widgets/ScrollRect.h"

#include <cfloat>
#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/ui/layout/UILayout.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;
using EventSystems::SameObject;

namespace
{
constexpr const char* kNs = "VororEngine.UI";

// Returns a reference so that callers can write one axis in place; 0 means x and any other number
// means y.
float& Along(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float Along(Vector3 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
Vector2 Flat(Vector3 v) { return {v.x, v.y}; }
bool IsZero(Vector2 v) { return v.x == 0 && v.y == 0; }

RectTransform* RectOf(Transform* t)
{
    ScriptRuntime::Class* rect = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectTransform");
    // The class is checked before the cast, so a plain Transform gives null instead of a wrongly
    // typed pointer.
    return ScriptRuntime::IsInstance(t, rect) ? static_cast<RectTransform*>(t) : nullptr;
}

Bounds BoxOfRect(Rect r) { return Bounds::Make(Vector3{r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0}, Vector3{r.width, r.height, 0}); }

// The comparison is exact, so even a tiny change of a box counts as movement in LateUpdate.
bool SameBox(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }

ScriptRuntime::DelegateObject* ScrollbarListener(ScrollRect* self, const char* method)
{
    ScriptRuntime::Class* single = ScriptRuntime::FindCorlibClass("System", "Single");
    // The method is looked up by name on the object's script class, so the names passed in must
    // match those DefineScrollRect registers.
    return ScriptRuntime::NewDelegate(ActionClass(&single, 1), self, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(self), method, 1));
}
} // namespace

// ---- rules --------------------------------------------------------------------------------

Vector2 ScrollMath::OverrunOffset(const Bounds& content, const Bounds& view, Vector2 delta, int32_t movement, bool scrollsX, bool scrollsY)
{
    Vector2 offset{0, 0};
    if (movement == MovementUnbounded)
        return offset;
    // The delta is a move not made yet, so a caller can ask how far a planned position would
    // overrun before going there.
    const Vector2 min = Flat(content.get_min()) + delta;
    const Vector2 max = Flat(content.get_max()) + delta;
    const Vector3 vmin = view.get_min(), vmax = view.get_max();
    if (scrollsX)
    {
        // The result is the correction that brings the edge back. With a view of 0..100 and
        // content of 0..300, a delta of 20 leaves a gap on the left and gives -20, while a delta
        // of -250 puts the right edge at 50 and gives +50.
        if (min.x > vmin.x)
            offset.x = vmin.x - min.x;
        else if (max.x < vmax.x)
            offset.x = vmax.x - max.x;
    }
    if (scrollsY)
    {
        // The top edge is tested first here, as the left edge is on x, so content smaller than the
        // view is lined up with the top left.
        if (max.y < vmax.y)
            offset.y = vmax.y - max.y;
        else if (min.y > vmin.y)
            offset.y = vmin.y - min.y;
    }
    return offset;
}

float ScrollMath::SpringPull(float overrun, float viewSize)
{
    if (viewSize == 0)
        return 0; // no view: nothing to resist against
    // The result keeps the sign of the overrun and nears the view size without reaching it. In a
    // view of 100, an overrun of 100 gives about 35.5 and one of 200 about 52.4, so each further
    // step of the drag moves the content less.
    return (1 - 1 / (std::fabs(overrun) * 0.55f / viewSize + 1)) * viewSize * (overrun < 0 ? -1.0f : 1.0f);
}

void ScrollMath::GrowToView(const Bounds& view, Vector2 pivot, Vector3& size, Vector3& centre)
{
    const Vector3 excess = view.get_size() - size;
    if (excess.x > 0)
    {
        // The centre shifts so that the pivot's place in the box stays put. For content 60 high in
        // a view of 100 with pivot y = 1, the excess is 40, the centre drops by 20 and the top
        // edge stays where it was.
        centre.x -= excess.x * (pivot.x - 0.5f);
        size.x = view.get_size().x;
    }
    if (excess.y > 0)
    {
        centre.y -= excess.y * (pivot.y - 0.5f);
        size.y = view.get_size().y;
    }
}

float ScrollMath::NormalizedPosition(const Bounds& content, const Bounds& view, int32_t axis)
{
    const float contentSize = Along(content.get_size(), axis), viewSize = Along(view.get_size(), axis);
    const float viewMin = Along(view.get_min(), axis), contentMin = Along(content.get_min(), axis);
    // Content no larger than the view has no range to divide by, so the answer is just one end or
    // the other.
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    // With content 300 long starting at -50 and a view of 0..100, this is 50 / 200 = 0.25.
    return (viewMin - contentMin) / (contentSize - viewSize);
}

float ScrollMath::Glide(float& speed, float keptPerSecond, float dt)
{
    // The power makes the decay of the speed independent of the frame rate: two half steps slow it
    // as much as one whole step. With 0.135 kept per second, a speed of 1000 falls to about 367
    // after half a second.
    speed *= std::pow(keptPerSecond, dt);
    // A decay alone would never reach zero, so speeds below one unit per second are cut off and
    // the glide ends.
    if (std::fabs(speed) < 1)
        speed = 0;
    return speed * dt;
}

void ScrollRectValueEvent::Constructor()
{
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

// ---- scroll rect ---------------------------------------------------------------------------

void ScrollRect::Constructor()
{
    m_ScrollsX = m_ScrollsY = true;
    m_Movement = MovementSpringback;
    m_SpringTime = 0.1f;
    m_KeepsMomentum = true;
    m_MomentumKeptPerSecond = 0.135f;
    m_WheelFactor = 1;
    // LateUpdate raises this event directly, so it has to exist from construction on.
    onValueChanged = static_cast<ScrollRectValueEvent*>(ScriptRuntime::NewObject(UiClass("ScrollRect/ScrollRectValueEvent")));
    onValueChanged->Constructor();
}

// A missing or destroyed content rect makes the component count as not live, even when the base
// class says it is.
bool ScrollRect::IsLive() { return UI::UiComponentBase::IsLive() && IsAlive(m_ContentRect); }

RectTransform* ScrollRect::get_ownRect()
{
    if (!IsAlive(m_OwnRect))
        m_OwnRect = RectOf(get_transform());
    return m_OwnRect;
}

RectTransform* ScrollRect::get_viewArea()
{
    // Without a live viewport the component's own rect serves as the view. The choice is kept
    // until the cached object is gone or set_viewport clears it.
    if (!IsAlive(m_ViewRectCache))
        m_ViewRectCache = IsAlive(m_ViewportRect) ? m_ViewportRect : get_ownRect();
    return m_ViewRectCache;
}

bool ScrollRect::get_needsScrollX()
{
    // Outside play mode the axis always counts as overflowing. In play mode the 0.01 of slack
    // absorbs rounding, so content 100.005 wide in a view of 100 needs no scrolling.
    return !EngineCall::Application_get_isPlaying() || m_ContentBox.get_size().x > m_ViewBox.get_size().x + 0.01f;
}

bool ScrollRect::get_needsScrollY()
{
    return !EngineCall::Application_get_isPlaying() || m_ContentBox.get_size().y > m_ViewBox.get_size().y + 0.01f;
}

Bounds ScrollRect::ContentBoxInView()
{
    if (!IsAlive(m_ContentRect))
        return Bounds{};
    RectTransform* view = get_viewArea();
    const Rect r = m_ContentRect->get_rect();
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    Vector3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vector2& c : corners)
    {
        // Each corner goes through world space into the view's local space, so content that is
        // scaled or rotated against the view still gets the box that encloses it.
        const Vector3 p = view->InverseTransformPoint(m_ContentRect->TransformPoint(Vector3{c.x, c.y, 0}));
        min = Vector3::Min(min, p);
        max = Vector3::Max(max, p);
    }
    Bounds b{};
    b.SetMinMax(min, max);
    return b;
}

void ScrollRect::RecomputeBoxes()
{
    m_ViewBox = BoxOfRect(get_viewArea()->get_rect());
    m_ContentBox = ContentBoxInView();
    if (!IsAlive(m_ContentRect))
        return;
    Vector3 size = m_ContentBox.get_size(), centre = m_ContentBox.center;
    // Only the box grows; the content rect itself is not resized. Content smaller than the view
    // therefore counts as exactly filling it, and its pivot decides where it comes to rest.
    ScrollMath::GrowToView(m_ViewBox, m_ContentRect->get_pivot(), size, centre);
    m_ContentBox = Bounds::Make(centre, size);
}

Vector2 ScrollRect::OverrunOffset(Vector2 delta)
{
    return ScrollMath::OverrunOffset(m_ContentBox, m_ViewBox, delta, m_Movement, m_ScrollsX, m_ScrollsY);
}

void ScrollRect::MoveContentTo(Vector2 position)
{
    // The content is used without a test here, so callers must make sure that it is alive.
    const Vector2 current = m_ContentRect->get_anchoredPosition();
    // An axis that may not scroll keeps its current coordinate, whatever position was asked for.
    if (!m_ScrollsX)
        position.x = current.x;
    if (!m_ScrollsY)
        position.y = current.y;
    if (position != current)
    {
        m_ContentRect->set_anchoredPosition(position);
        // The boxes describe the place before the move, so they are measured again at once for the
        // next overrun test.
        RecomputeBoxes();
    }
}

float ScrollRect::get_horizontalNormalizedPosition()
{
    // The content may have moved since the last measurement, so the boxes are refreshed before the
    // fraction is read.
    RecomputeBoxes();
    return ScrollMath::NormalizedPosition(m_ContentBox, m_ViewBox, 0);
}

float ScrollRect::get_verticalNormalizedPosition()
{
    RecomputeBoxes();
    return ScrollMath::NormalizedPosition(m_ContentBox, m_ViewBox, 1);
}

void ScrollRect::ScrollToFraction(float value, int32_t axis)
{
    if (!IsAlive(m_ContentRect))
        return;
    // The fraction is worth nothing before the sizes are final, so a pending layout is run first.
    EnsureLayoutDone();
    RecomputeBoxes();
    const float hidden = Along(m_ContentBox.get_size(), axis) - Along(m_ViewBox.get_size(), axis);
    // The inverse of NormalizedPosition. With a view of 0..100 and content 300 long, a value of
    // 0.25 wants the content's minimum at -50 and a value of 1 wants it at -200.
    const float wantedMin = Along(m_ViewBox.get_min(), axis) - value * hidden;
    Vector3 local = m_ContentRect->get_localPosition();
    const float current = axis == 0 ? local.x : local.y;
    const float next = current + wantedMin - Along(m_ContentBox.get_min(), axis);
    if (std::fabs(current - next) > 0.01f)
    {
        (axis == 0 ? local.x : local.y) = next;
        m_ContentRect->set_localPosition(local);
        // The speed on this axis is dropped, or a glide still running would carry the content away
        // from the requested place.
        Along(m_Speed, axis) = 0;
        RecomputeBoxes();
    }
}

void ScrollRect::set_scrollbarX(Scrollbar* value)
{
    // The old bar is unhooked before the new one is hooked up. OnEnable passes the current bar
    // back in, and this order keeps it from being listened to twice.
    if (IsAlive(m_ScrollbarX) && m_ListenerX)
        m_ScrollbarX->onValueChanged->RemoveListener(m_ListenerX);
    m_ScrollbarX = value;
    if (IsAlive(value))
    {
        // The delegate is made once and kept, so that the same object that was added can be
        // removed later.
        if (!m_ListenerX)
            m_ListenerX = ScrollbarListener(this, "OnScrollbarXChanged");
        value->onValueChanged->AddListener(m_ListenerX);
    }
    MarkLayoutAndCacheDirty();
}

void ScrollRect::set_scrollbarY(Scrollbar* value)
{
    // The same order as for the horizontal bar, with a delegate of its own for the vertical
    // handler.
    if (IsAlive(m_ScrollbarY) && m_ListenerY)
        m_ScrollbarY->onValueChanged->RemoveListener(m_ListenerY);
    m_ScrollbarY = value;
    if (IsAlive(value))
    {
        if (!m_ListenerY)
            m_ListenerY = ScrollbarListener(this, "OnScrollbarYChanged");
        value->onValueChanged->AddListener(m_ListenerY);
    }
    MarkLayoutAndCacheDirty();
}

void ScrollRect::SyncScrollbars(Vector2 offset)
{
    Scrollbar* bars[2] = {m_ScrollbarX, m_ScrollbarY};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        Scrollbar* bar = bars[axis];
        if (!IsAlive(bar))
            continue;
        const float contentSize = Along(m_ContentBox.get_size(), axis);
        // The handle shows the visible share of the content and shrinks on an overrun. A view of
        // 100 over content of 400 gives 0.25, and with an overrun of 20 it gives 80 / 400 = 0.2.
        // Content without a size gives a full handle.
        bar->set_handleSize(contentSize > 0
                                ? Mathf::Clamp01((Along(m_ViewBox.get_size(), axis) - std::fabs(Along(offset, axis))) / contentSize)
                                : 1.0f);
        bar->SetPosition(axis == 0 ? get_horizontalNormalizedPosition() : get_verticalNormalizedPosition(), true);
    }
}

void ScrollRect::RememberFrame()
{
    // This is the baseline for LateUpdate, both for noticing a change and for measuring the speed
    // of a drag.
    m_LastContentPos = IsAlive(m_ContentRect) ? m_ContentRect->get_anchoredPosition() : Vector2{0, 0};
    m_LastViewBox = m_ViewBox;
    m_LastContentBox = m_ContentBox;
}

void ScrollRect::ShowOrHideScrollbars()
{
    struct Side
    {
        Scrollbar* bar;
        int32_t mode;
        bool enabled;
        bool needed;
    };
    const Side sides[2] = {{m_ScrollbarY, m_ScrollbarYMode, m_ScrollsY, get_needsScrollY()}, {m_ScrollbarX, m_ScrollbarXMode, m_ScrollsX, get_needsScrollX()}};
    for (const Side& s : sides)
    {
        if (!IsAlive(s.bar))
            continue;
        // In the always mode the bar follows whether its axis may scroll at all; in the other
        // modes it follows whether the content overflows the view.
        const bool wanted = s.mode == ShowAlways ? s.enabled : s.needed;
        GameObject* go = EventSystems::GameObjectOf(s.bar);
        if (EngineCall::GameObject_get_activeSelf(go) != wanted)
            EngineCall::GameObject_SetActive(go, wanted);
    }
}

void ScrollRect::RefreshLayoutCache()
{
    m_ScrollbarXRect = IsAlive(m_ScrollbarX) ? RectOf(m_ScrollbarX->get_transform()) : nullptr;
    m_ScrollbarYRect = IsAlive(m_ScrollbarY) ? RectOf(m_ScrollbarY->get_transform()) : nullptr;
    Transform* self = get_transform();
    // The view is resized only when it and the bars present are direct children of this object.
    // Without a viewport the view is this object's own rect, which is not its own child, so both
    // expand flags stay off.
    const bool allChildren = EventSystems::ParentOf(get_viewArea()) == self &&
                             (m_ScrollbarXRect == nullptr || EventSystems::ParentOf(m_ScrollbarXRect) == self) &&
                             (m_ScrollbarYRect == nullptr || EventSystems::ParentOf(m_ScrollbarYRect) == self);
    m_ExpandForX = allChildren && m_ScrollbarXRect != nullptr && m_ScrollbarXMode == ShowWhenNeededResizeView;
    m_ExpandForY = allChildren && m_ScrollbarYRect != nullptr && m_ScrollbarYMode == ShowWhenNeededResizeView;
    // Taken before layout and kept, since PlaceHorizontal and PlaceScrollbars both use these sizes
    // to leave room for the bars.
    m_ScrollbarXHeight = m_ScrollbarXRect ? m_ScrollbarXRect->get_rect().height : 0;
    m_ScrollbarYWidth = m_ScrollbarYRect ? m_ScrollbarYRect->get_rect().width : 0;
}

void ScrollRect::EnsureLayoutDone()
{
    // A forced update is skipped while the queue is already running layout, as it would start a
    // layout inside a layout.
    if (!m_LayoutDone && !CanvasRebuildQueue::IsRunningLayout())
        Canvas::ForceUpdateCanvases();
}

void ScrollRect::MarkLayoutDirty()
{
    if (Live())
        LayoutRebuildJob::MarkForRebuild(get_ownRect());
}

void ScrollRect::MarkLayoutAndCacheDirty()
{
    if (!Live())
        return;
    // Queuing this component brings it a RebuildForPhase, which reads the bars and their modes
    // again. MarkLayoutDirty leaves this out, because the gaps it serves are not part of that
    // cache.
    CanvasRebuildQueue::QueueLayoutRebuild(this);
    LayoutRebuildJob::MarkForRebuild(get_ownRect());
}

void ScrollRect::set_viewport(RectTransform* value)
{
    m_ViewportRect = value;
    // Without this the old viewport would stay the view area for as long as it lives.
    m_ViewRectCache = nullptr;
    MarkLayoutAndCacheDirty();
}

void ScrollRect::set_scrollbarXMode(int32_t v)
{
    m_ScrollbarXMode = v;
    MarkLayoutAndCacheDirty();
}

void ScrollRect::set_scrollbarYMode(int32_t v)
{
    m_ScrollbarYMode = v;
    MarkLayoutAndCacheDirty();
}

void ScrollRect::set_scrollbarXGap(float v)
{
    m_ScrollbarXGap = v;
    MarkLayoutDirty();
}

void ScrollRect::set_scrollbarYGap(float v)
{
    m_ScrollbarYGap = v;
    MarkLayoutDirty();
}

void ScrollRect::RebuildForPhase(int32_t phase)
{
    // The placing methods rely on the expand flags and bar sizes, so these are read before layout,
    // while the boxes can only be measured after it.
    if (phase == kBeforeLayout)
        RefreshLayoutCache();
    else if (phase == kAfterLayout)
    {
        RecomputeBoxes();
        SyncScrollbars(Vector2{0, 0});
        // Remembering the new state here keeps LateUpdate from reporting the layout's own changes
        // as scrolling.
        RememberFrame();
        m_LayoutDone = true;
    }
}

namespace
{
// The view rect fills its parent, and the content and boxes follow.
void FillParent(ScrollRect* s)
{
    RectTransform* view = s->get_viewArea();
    // With the anchors at the parent's corners, sizeDelta is the difference from the parent's
    // size: zero fills it, and a negative value leaves room for a bar.
    view->set_anchorMin(Vector2{0, 0});
    view->set_anchorMax(Vector2{1, 1});
    view->set_sizeDelta(Vector2{0, 0});
    view->set_anchoredPosition(Vector2{0, 0});
}

void RefreshBoxesFromRects(ScrollRect* s)
{
    // Unlike RecomputeBoxes, this does not grow the content box to the view, so the overflow tests
    // during placing see the content's real size.
    s->m_ViewBox = BoxOfRect(s->get_viewArea()->get_rect());
    s->m_ContentBox = s->ContentBoxInView();
}
} // namespace

void ScrollRect::PlaceHorizontal()
{
    if (!m_ExpandForX && !m_ExpandForY)
        return;
    RectTransform* view = get_viewArea();
    // Each pass starts from the full view, so room taken for a bar earlier is given back when the
    // bar is no longer needed.
    FillParent(this);
    LayoutRebuildJob::RebuildNow(m_ContentRect);
    RefreshBoxesFromRects(this);
    // The vertical bar is settled first. It narrows the view, which can change the content's
    // layout, so the content is rebuilt and measured again before the horizontal test.
    if (m_ExpandForY && get_needsScrollY())
    {
        view->set_sizeDelta(Vector2{-(m_ScrollbarYWidth + m_ScrollbarYGap), view->get_sizeDelta().y});
        LayoutRebuildJob::RebuildNow(m_ContentRect);
        RefreshBoxesFromRects(this);
    }
    // This can bring the vertical bar in after all: in a view 100 high, a bar of 20 leaves 80, and
    // content 90 high that fitted before now overflows. The last test below covers that case; a
    // width delta of 0 shows that no room has been taken for the vertical bar yet.
    if (m_ExpandForX && get_needsScrollX())
    {
        view->set_sizeDelta(Vector2{view->get_sizeDelta().x, -(m_ScrollbarXHeight + m_ScrollbarXGap)});
        RefreshBoxesFromRects(this);
    }
    // The horizontal bar appeared and only now does the vertical one pass.
    if (m_ExpandForY && get_needsScrollY() && view->get_sizeDelta().x == 0 && view->get_sizeDelta().y < 0)
        view->set_sizeDelta(Vector2{-(m_ScrollbarYWidth + m_ScrollbarYGap), view->get_sizeDelta().y});
}

void ScrollRect::PlaceVertical()
{
    // The bars are placed by the boxes as last measured, and only afterwards are the boxes read
    // again from the rects.
    PlaceScrollbars();
    RefreshBoxesFromRects(this);
}

void ScrollRect::PlaceScrollbars()
{
    // The flag for the vertical bar governs the horizontal bar's width, because the horizontal bar
    // has to stop short of the corner when the vertical one is showing.
    if (m_ExpandForY && IsAlive(m_ScrollbarXRect))
    {
        m_ScrollbarXRect->set_anchorMin(Vector2{0, m_ScrollbarXRect->get_anchorMin().y});
        m_ScrollbarXRect->set_anchorMax(Vector2{1, m_ScrollbarXRect->get_anchorMax().y});
        m_ScrollbarXRect->set_anchoredPosition(Vector2{0, m_ScrollbarXRect->get_anchoredPosition().y});
        // With a vertical bar 20 wide and a gap of -3, the horizontal bar becomes 17 shorter than
        // its parent; with no vertical bar needed it takes the full width.
        const float x = get_needsScrollY() ? -(m_ScrollbarYWidth + m_ScrollbarYGap) : 0;
        m_ScrollbarXRect->set_sizeDelta(Vector2{x, m_ScrollbarXRect->get_sizeDelta().y});
    }
    // The same with the axes swapped: the vertical bar gives up the horizontal bar's height.
    if (m_ExpandForX && IsAlive(m_ScrollbarYRect))
    {
        m_ScrollbarYRect->set_anchorMin(Vector2{m_ScrollbarYRect->get_anchorMin().x, 0});
        m_ScrollbarYRect->set_anchorMax(Vector2{m_ScrollbarYRect->get_anchorMax().x, 1});
        m_ScrollbarYRect->set_anchoredPosition(Vector2{m_ScrollbarYRect->get_anchoredPosition().x, 0});
        const float y = get_needsScrollX() ? -(m_ScrollbarXHeight + m_ScrollbarXGap) : 0;
        m_ScrollbarYRect->set_sizeDelta(Vector2{m_ScrollbarYRect->get_sizeDelta().x, y});
    }
}

void ScrollRect::OnEnable()
{
    // Assigning the bars to themselves puts back the listeners that OnDisable removed.
    set_scrollbarX(m_ScrollbarX);
    set_scrollbarY(m_ScrollbarY);
    CanvasRebuildQueue::QueueLayoutRebuild(this);
}

void ScrollRect::OnDisable()
{
    CanvasRebuildQueue::UnqueueRebuild(this);
    if (IsAlive(m_ScrollbarX) && m_ListenerX)
        m_ScrollbarX->onValueChanged->RemoveListener(m_ListenerX);
    if (IsAlive(m_ScrollbarY) && m_ListenerY)
        m_ScrollbarY->onValueChanged->RemoveListener(m_ListenerY);
    // The layout may change while the component is off, so the next use has to bring it up to date
    // before measuring.
    m_LayoutDone = false;
    m_Speed = Vector2{0, 0};
    // Called directly because MarkLayoutDirty does nothing for a component that is not live.
    LayoutRebuildJob::MarkForRebuild(get_ownRect());
}

void ScrollRect::LateUpdate()
{
    if (!IsAlive(m_ContentRect))
        return;
    // Unscaled time keeps the glide and the spring running while the game's time scale is zero.
    const float dt = EngineCall::Time_get_unscaledDeltaTime();
    EnsureLayoutDone();
    // Switching bars on or off goes by the boxes of the previous measurement; the fresh ones
    // follow on the next line.
    ShowOrHideScrollbars();
    RecomputeBoxes();
    const Vector2 offset = OverrunOffset(Vector2{0, 0});
    // During a drag the pointer alone decides the position, so neither spring nor glide may act.
    if (!m_IsDragging && (!IsZero(offset) || !IsZero(m_Speed)))
    {
        Vector2 position = m_ContentRect->get_anchoredPosition();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float& speed = Along(m_Speed, axis);
            float& coordinate = Along(position, axis);
            // Each axis picks its own motion: an overrun springs back, otherwise the speed glides
            // out, and without momentum it stops at once. One axis can spring while the other
            // still glides.
            if (m_Movement == MovementSpringback && (axis == 0 ? offset.x : offset.y) != 0)
            {
                const float target = coordinate + (axis == 0 ? offset.x : offset.y);
                // SmoothDamp also updates the speed it is given, so the spring takes over the
                // speed of a glide that ran past the edge and carries it from frame to frame.
                coordinate = Mathf::SmoothDamp(coordinate, target, speed, m_SpringTime, INFINITY, dt);
                if (std::fabs(speed) < 1)
                    speed = 0;
            }
            else if (m_KeepsMomentum)
                coordinate += ScrollMath::Glide(speed, m_MomentumKeptPerSecond, dt);
            else
                speed = 0;
        }
        if (!IsZero(m_Speed))
        {
            // In the bounded mode a glide that would run past an edge is put back exactly on it
            // before the content moves.
            if (m_Movement == MovementBounded)
                position = position + OverrunOffset(position - m_ContentRect->get_anchoredPosition());
            MoveContentTo(position);
        }
    }
    if (m_IsDragging && m_KeepsMomentum && dt > 0)
    {
        // Must run before RememberFrame below, which overwrites the position this is measured
        // against. The test for dt > 0 above guards the division.
        const Vector2 measured = (m_ContentRect->get_anchoredPosition() - m_LastContentPos) * (1 / dt);
        // The speed follows the drag smoothly. At dt = 0.02 the weight is 0.2, so 10 units in one
        // frame, or 500 per second, lift a speed of 0 to 100. Holding still lets it fade before
        // the release.
        m_Speed = Vector2::Lerp(m_Speed, measured, dt * 10);
    }
    if (!SameBox(m_ViewBox, m_LastViewBox) || !SameBox(m_ContentBox, m_LastContentBox) || m_ContentRect->get_anchoredPosition() != m_LastContentPos)
    {
        // This passes the overrun measured at the start of the update, before any spring or glide
        // step, and the handle shrinks by that amount.
        SyncScrollbars(offset);
        onValueChanged->Invoke(get_normalizedPosition());
        RememberFrame();
    }
}

// ---- receivers -------------------------------------------------------------------------------

void ScrollRect::ReceiveDragCandidate(UiPointerEvent* e)
{
    // The press itself stops a running glide, even if it never turns into a drag.
    if (e->m_MouseButton == EventSystems::ButtonLeft)
        m_Speed = Vector2{0, 0};
}

void ScrollRect::ReceiveBeginDrag(UiPointerEvent* e)
{
    if (e->m_MouseButton != EventSystems::ButtonLeft || !Live())
        return;
    RecomputeBoxes();
    m_DragStartCursor = Vector2{0, 0};
    ScreenToRectLocal(get_viewArea(), e->m_ScreenPoint, e->get_pressCamera(), &m_DragStartCursor);
    // The drag is worked out from these two starting points and not from step to step, so small
    // errors do not add up and the content stays under the pointer.
    m_DragStartContentPos = m_ContentRect->get_anchoredPosition();
    m_IsDragging = true;
}

void ScrollRect::ReceiveDrag(UiPointerEvent* e)
{
    if (e->m_MouseButton != EventSystems::ButtonLeft || !Live())
        return;
    Vector2 local;
    // A pointer that cannot be mapped onto the view's plane leaves the content where it is for
    // this event.
    if (!ScreenToRectLocal(get_viewArea(), e->m_ScreenPoint, e->get_pressCamera(), &local))
        return;
    RecomputeBoxes();
    Vector2 position = m_DragStartContentPos + (local - m_DragStartCursor);
    // The boxes belong to the content's present position, so the rule is given the distance from
    // there and not from the start of the drag.
    const Vector2 offset = OverrunOffset(position - m_ContentRect->get_anchoredPosition());
    position = position + offset;
    if (m_Movement == MovementSpringback)
    {
        // The offset has already put the content on the edge, and this lets it out again by a
        // damped share. Pulled 100 too far in a view of 100, the offset is -100, the pull about
        // -35.5, and the content ends about 35.5 past the edge.
        if (offset.x != 0)
            position.x -= ScrollMath::SpringPull(offset.x, m_ViewBox.get_size().x);
        if (offset.y != 0)
            position.y -= ScrollMath::SpringPull(offset.y, m_ViewBox.get_size().y);
    }
    MoveContentTo(position);
}

void ScrollRect::ReceiveEndDrag(UiPointerEvent* e)
{
    if (e->m_MouseButton == EventSystems::ButtonLeft)
        m_IsDragging = false;
}

void ScrollRect::ReceiveScroll(UiPointerEvent* e)
{
    if (!Live())
        return;
    EnsureLayoutDone();
    RecomputeBoxes();
    // The wheel's y counts the other way from the content's anchored position, so its sign is
    // turned.
    Vector2 d{e->m_WheelDelta.x, -e->m_WheelDelta.y};
    if (m_ScrollsY && !m_ScrollsX)
    {
        // With a single scrolling axis the stronger wheel direction drives it: a d of (3, 1) in a
        // vertical-only rect becomes (0, 3).
        if (std::fabs(d.x) > std::fabs(d.y))
            d.y = d.x;
        d.x = 0;
    }
    if (m_ScrollsX && !m_ScrollsY)
    {
        if (std::fabs(d.y) > std::fabs(d.x))
            d.x = d.y;
        d.y = 0;
    }
    Vector2 position = m_ContentRect->get_anchoredPosition() + d * m_WheelFactor;
    // Only the bounded mode corrects the step here. In the springback mode the wheel may overrun,
    // and LateUpdate brings the content back.
    if (m_Movement == MovementBounded)
        position = position + OverrunOffset(position - m_ContentRect->get_anchoredPosition());
    MoveContentTo(position);
    RecomputeBoxes();
}

// ---- definitions ------------------------------------------------------------------------------

void DefineScrollRect(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    // Fields with these flags are working state and are not saved, unlike the settings that carry
    // the serialize attribute.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    constexpr const char* kSerialize = "VororEngine.SerializeField";
    // The fields below name these enums by their full names in strings, so a rename has to be made
    // in both places.
    m.DefineEnum<ContentMovement>(kNs, "ContentMovement").Value("Unbounded", 0).Value("Springback", 1).Value("Bounded", 2);
    m.DefineEnum<ScrollbarShowMode>(kNs, "ScrollbarShowMode").Value("Always", 0).Value("WhenNeeded", 1).Value("WhenNeededResizeView", 2);
    using R = ScrollRect;
    auto r = m.DefineClass<R>(kNs, "ScrollRect");
    // The strings are the names scripts see, and they often differ from the native ones.
    // OnScrollbarXChanged and OnScrollbarYChanged are also looked up by name when the listeners
    // are made, so they must stay registered with one parameter.
    r.Parent<UI::UiComponentBase>()
        .Field("m_ContentRect", &R::m_ContentRect, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollsX", &R::m_ScrollsX, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollsY", &R::m_ScrollsY, kFieldPrivate).Attribute(kSerialize)
        .Field("m_Movement", &R::m_Movement, "VororEngine.UI.ContentMovement", kFieldPrivate).Attribute(kSerialize)
        .Field("m_SpringTime", &R::m_SpringTime, kFieldPrivate).Attribute(kSerialize)
        .Field("m_KeepsMomentum", &R::m_KeepsMomentum, kFieldPrivate).Attribute(kSerialize)
        .Field("m_MomentumKeptPerSecond", &R::m_MomentumKeptPerSecond, kFieldPrivate).Attribute(kSerialize)
        .Field("m_WheelFactor", &R::m_WheelFactor, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ViewportRect", &R::m_ViewportRect, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollbarX", &R::m_ScrollbarX, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollbarY", &R::m_ScrollbarY, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollbarXMode", &R::m_ScrollbarXMode, "VororEngine.UI.ScrollbarShowMode", kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollbarYMode", &R::m_ScrollbarYMode, "VororEngine.UI.ScrollbarShowMode", kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollbarXGap", &R::m_ScrollbarXGap, kFieldPrivate).Attribute(kSerialize)
        .Field("m_ScrollbarYGap", &R::m_ScrollbarYGap, kFieldPrivate).Attribute(kSerialize)
        .Field("onValueChanged", &R::onValueChanged, kFieldPrivate).Attribute(kSerialize)
        .Field("m_DragStartCursor", &R::m_DragStartCursor, kState)
        .Field("m_DragStartContentPos", &R::m_DragStartContentPos, kState)
        .Field("m_ViewRectCache", &R::m_ViewRectCache, kState)
        .Field("m_ContentBox", &R::m_ContentBox, kState)
        .Field("m_ViewBox", &R::m_ViewBox, kState)
        .Field("m_Speed", &R::m_Speed, kState)
        .Field("m_IsDragging", &R::m_IsDragging, kState)
        .Field("m_LastContentPos", &R::m_LastContentPos, kState)
        .Field("m_LastContentBox", &R::m_LastContentBox, kState)
        .Field("m_LastViewBox", &R::m_LastViewBox, kState)
        .Field("m_LayoutDone", &R::m_LayoutDone, kState)
        .Field("m_ExpandForX", &R::m_ExpandForX, kState)
        .Field("m_ExpandForY", &R::m_ExpandForY, kState)
        .Field("m_ScrollbarXHeight", &R::m_ScrollbarXHeight, kState)
        .Field("m_ScrollbarYWidth", &R::m_ScrollbarYWidth, kState)
        .Field("m_OwnRect", &R::m_OwnRect, kState)
        .Field("m_ScrollbarXRect", &R::m_ScrollbarXRect, kState)
        .Field("m_ScrollbarYRect", &R::m_ScrollbarYRect, kState)
        .Field("m_ListenerX", &R::m_ListenerX, "System.Delegate", kState)
        .Field("m_ListenerY", &R::m_ListenerY, "System.Delegate", kState)
        .Method<&R::Constructor>(".ctor")
        .Method<&R::get_needsScrollX>("get_needsScrollX")
        .Method<&R::get_needsScrollY>("get_needsScrollY")
        .Method<kGet<&R::m_ContentRect>>("get_content").Method<kSet<&R::m_ContentRect>>("set_content", {"value"})
        .Method<kGet<&R::m_ScrollsX>>("get_horizontal").Method<kSet<&R::m_ScrollsX>>("set_horizontal", {"value"})
        .Method<kGet<&R::m_ScrollsY>>("get_vertical").Method<kSet<&R::m_ScrollsY>>("set_vertical", {"value"})
        .Method<kGet<&R::m_Movement>>("get_movementType").Method<kSet<&R::m_Movement>>("set_movementType", {"value"})
        .Method<kGet<&R::m_SpringTime>>("get_elasticity").Method<kSet<&R::m_SpringTime>>("set_elasticity", {"value"})
        .Method<kGet<&R::m_KeepsMomentum>>("get_inertia").Method<kSet<&R::m_KeepsMomentum>>("set_inertia", {"value"})
        .Method<kGet<&R::m_MomentumKeptPerSecond>>("get_decelerationRate").Method<kSet<&R::m_MomentumKeptPerSecond>>("set_decelerationRate", {"value"})
        .Method<kGet<&R::m_WheelFactor>>("get_scrollSensitivity").Method<kSet<&R::m_WheelFactor>>("set_scrollSensitivity", {"value"})
        .Method<kGet<&R::m_ViewportRect>>("get_viewport").Method<&R::set_viewport>("set_viewport", {"value"})
        .Method<kGet<&R::m_ScrollbarXMode>>("get_horizontalScrollbarVisibility").Method<&R::set_scrollbarXMode>("set_horizontalScrollbarVisibility", {"value"})
        .Method<kGet<&R::m_ScrollbarYMode>>("get_verticalScrollbarVisibility").Method<&R::set_scrollbarYMode>("set_verticalScrollbarVisibility", {"value"})
        .Method<kGet<&R::m_ScrollbarXGap>>("get_horizontalScrollbarSpacing").Method<&R::set_scrollbarXGap>("set_horizontalScrollbarSpacing", {"value"})
        .Method<kGet<&R::m_ScrollbarYGap>>("get_verticalScrollbarSpacing").Method<&R::set_scrollbarYGap>("set_verticalScrollbarSpacing", {"value"})
        .Method<&R::RebuildForPhase>("RebuildForPhase", {"executing"}).ParamType(0, "VororEngine.UI.RebuildPhase")
        .Method<&R::OnLayoutPassDone>("OnLayoutPassDone")
        .Method<&R::OnGraphicPassDone>("OnGraphicPassDone")
        .Method<&R::HasBeenDestroyed>("HasBeenDestroyed")
        .Method<&R::ComputeSizes>("ComputeHorizontalSizes")
        .Method<&R::ComputeSizes>("ComputeVerticalSizes")
        .Method<&R::NoSize>("get_minimumWidth").Method<&R::NoSize>("get_desiredWidth").Method<&R::NoSize>("get_growWidth")
        .Method<&R::NoSize>("get_minimumHeight").Method<&R::NoSize>("get_desiredHeight").Method<&R::NoSize>("get_growHeight")
        .Method<&R::NoPriority>("get_sizePriority")
        .Method<&R::PlaceHorizontal>("PlaceHorizontal")
        .Method<&R::PlaceVertical>("PlaceVertical")
        .Method<&R::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Override()
        .Method<kGet<&R::m_ScrollbarX>>("get_horizontalScrollbar").Method<&R::set_scrollbarX>("set_horizontalScrollbar", {"value"})
        .Method<kGet<&R::m_ScrollbarY>>("get_verticalScrollbar").Method<&R::set_scrollbarY>("set_verticalScrollbar", {"value"})
        .Method<kGet<&R::onValueChanged>>("get_onValueChanged").Method<kSet<&R::onValueChanged>>("set_onValueChanged", {"value"})
        .Method<kGet<&R::m_Speed>>("get_velocity").Method<kSet<&R::m_Speed>>("set_velocity", {"value"})
        .Method<&R::get_viewArea>("get_viewArea")
        .Method<&R::get_normalizedPosition>("get_normalizedPosition").Method<&R::set_normalizedPosition>("set_normalizedPosition", {"value"})
        .Method<&R::get_horizontalNormalizedPosition>("get_horizontalNormalizedPosition")
        .Method<&R::set_horizontalNormalizedPosition>("set_horizontalNormalizedPosition", {"value"})
        .Method<&R::get_verticalNormalizedPosition>("get_verticalNormalizedPosition")
        .Method<&R::set_verticalNormalizedPosition>("set_verticalNormalizedPosition", {"value"})
        .Method<&R::OnScrollbarXChanged>("OnScrollbarXChanged", {"value"})
        .Method<&R::OnScrollbarYChanged>("OnScrollbarYChanged", {"value"})
        .Method<&R::HaltMotion>("HaltMotion")
        .Method<&R::MoveContentTo>("MoveContentTo", {"position"}).Virtual()
        .Method<&R::ScrollToFraction>("ScrollToFraction", {"value", "axis"}).Virtual()
        .Method<&R::IsLive>("IsLive").Override()
        .Method<&R::OnEnable>("OnEnable").Override()
        .Method<&R::OnDisable>("OnDisable").Override()
        .Method<&R::LateUpdate>("LateUpdate")
        .Method<&R::ReceiveDragCandidate>("ReceiveDragCandidate", {"eventData"})
        .Method<&R::ReceiveBeginDrag>("ReceiveBeginDrag", {"eventData"})
        .Method<&R::ReceiveDrag>("ReceiveDrag", {"eventData"})
        .Method<&R::ReceiveEndDrag>("ReceiveEndDrag", {"eventData"})
        .Method<&R::ReceiveScroll>("ReceiveScroll", {"data"});
    // One receiver interface is declared for each pointer event kind handled above; a Receive
    // method for a further kind needs its kind added here too.
    for (int32_t k : {EventSystems::KindDragCandidate, EventSystems::KindBeginDrag, EventSystems::KindDrag, EventSystems::KindEndDrag,
                      EventSystems::KindScroll})
        r.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(k)).c_str());
    r.Implements("VororEngine.UI.ICanvasRebuildable").Implements("VororEngine.UI.ILayoutSizeSource").Implements("VororEngine.UI.ILayoutChildPlacer");
    // Nested in the class just defined, which is why the constructor looks it up as
    // ScrollRect/ScrollRectValueEvent.
    m.DefineClass<ScrollRectValueEvent>("", "ScrollRectValueEvent")
        .NestedIn(r.Get())
        .Parent("VororEngine.Events.VororEvent`1[VororEngine.Vector2]")
        .Attribute("System.SerializableAttribute")
        .Method<&ScrollRectValueEvent::Constructor>(".ctor");
}
} // namespace VororEngine::UI
