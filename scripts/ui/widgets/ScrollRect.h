// A view that scrolls a content rect by dragging, the wheel or two
// scrollbars, keeping it inside the view by a movement rule, with momentum.
#pragma once

#include "scripts/ui/widgets/Sliders.h"

namespace VororEngine::UI
{
enum ContentMovement : int32_t
{
    MovementUnbounded = 0,
    MovementSpringback = 1,
    MovementBounded = 2
};

enum ScrollbarShowMode : int32_t
{
    ShowAlways = 0,
    ShowWhenNeeded = 1,
    ShowWhenNeededResizeView = 2
};

// The pure rules of the scroll rect, in view space.
struct ScrollMath
{
    // How far the content box, moved by delta, must move back to stay in the view.
    static Vector2 OverrunOffset(const Bounds& content, const Bounds& view, Vector2 delta, int32_t movement, bool scrollsX, bool scrollsY);
    // The rubber-band resistance of an overrun.
    static float SpringPull(float overrun, float viewSize);
    // Grows a content box smaller than the view to the view, away from the pivot.
    static void GrowToView(const Bounds& view, Vector2 pivot, Vector3& size, Vector3& centre);
    // Position of the view over the content on one axis, 0..1.
    static float NormalizedPosition(const Bounds& content, const Bounds& view, int32_t axis);
    // One frame of a glide: the speed decays and is dropped below 1 unit a second.
    static float Glide(float& speed, float keptPerSecond, float dt);
};

// VororEvent<Vector2>.
struct ScrollRectValueEvent : VororEventTyped
{
    void Constructor();
};

struct ScrollRect : UI::UiComponentBase
{
    RectTransform* m_ContentRect;
    bool m_ScrollsX;
    bool m_ScrollsY;
    int32_t m_Movement;
    float m_SpringTime;
    bool m_KeepsMomentum;
    float m_MomentumKeptPerSecond;
    float m_WheelFactor;
    RectTransform* m_ViewportRect;
    Scrollbar* m_ScrollbarX;
    Scrollbar* m_ScrollbarY;
    int32_t m_ScrollbarXMode;
    int32_t m_ScrollbarYMode;
    float m_ScrollbarXGap;
    float m_ScrollbarYGap;
    ScrollRectValueEvent* onValueChanged;
    Vector2 m_DragStartCursor;
    Vector2 m_DragStartContentPos;
    RectTransform* m_ViewRectCache;
    Bounds m_ContentBox;
    Bounds m_ViewBox;
    Vector2 m_Speed;
    bool m_IsDragging;
    Vector2 m_LastContentPos;
    Bounds m_LastContentBox;
    Bounds m_LastViewBox;
    bool m_LayoutDone;
    bool m_ExpandForX;
    bool m_ExpandForY;
    float m_ScrollbarXHeight;
    float m_ScrollbarYWidth;
    RectTransform* m_OwnRect;
    RectTransform* m_ScrollbarXRect;
    RectTransform* m_ScrollbarYRect;
    ScriptRuntime::DelegateObject* m_ListenerX;
    ScriptRuntime::DelegateObject* m_ListenerY;

    void Constructor();
    bool IsLive();
    RectTransform* get_viewArea();
    RectTransform* get_ownRect();
    Vector2 get_normalizedPosition() { return {get_horizontalNormalizedPosition(), get_verticalNormalizedPosition()}; }
    void set_normalizedPosition(Vector2 v)
    {
        ScrollToFraction(v.x, 0);
        ScrollToFraction(v.y, 1);
    }
    float get_horizontalNormalizedPosition();
    float get_verticalNormalizedPosition();
    void set_horizontalNormalizedPosition(float v) { ScrollToFraction(v, 0); }
    void set_verticalNormalizedPosition(float v) { ScrollToFraction(v, 1); }
    void OnScrollbarXChanged(float v) { ScrollToFraction(v, 0); }
    void OnScrollbarYChanged(float v) { ScrollToFraction(v, 1); }
    void HaltMotion() { m_Speed = Vector2{0, 0}; }
    bool get_needsScrollX();
    bool get_needsScrollY();
    void MoveContentTo(Vector2 position);
    void ScrollToFraction(float value, int32_t axis);
    void set_scrollbarX(Scrollbar* value);
    void set_scrollbarY(Scrollbar* value);
    void set_scrollbarXMode(int32_t v);
    void set_scrollbarYMode(int32_t v);
    void set_scrollbarXGap(float v);
    void set_scrollbarYGap(float v);

    Bounds ContentBoxInView();
    void RecomputeBoxes();
    Vector2 OverrunOffset(Vector2 delta);
    void SyncScrollbars(Vector2 offset);
    void RememberFrame();
    void ShowOrHideScrollbars();
    void RefreshLayoutCache();
    void EnsureLayoutDone();

    void MarkLayoutDirty();
    void MarkLayoutAndCacheDirty();
    void set_viewport(RectTransform* value);

    // Canvas rebuild steps and the layout system's size source and placer.
    void RebuildForPhase(int32_t phase);
    void OnLayoutPassDone() {}
    void OnGraphicPassDone() {}
    bool HasBeenDestroyed() { return IsGone(); }
    void ComputeSizes() {}
    float NoSize() { return -1; }
    int32_t NoPriority() { return -1; }
    void PlaceHorizontal();
    void PlaceVertical();
    void PlaceScrollbars();

    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange() { MarkLayoutDirty(); }
    void LateUpdate();
    void ReceiveDragCandidate(UiPointerEvent* e);
    void ReceiveBeginDrag(UiPointerEvent* e);
    void ReceiveDrag(UiPointerEvent* e);
    void ReceiveEndDrag(UiPointerEvent* e);
    void ReceiveScroll(UiPointerEvent* e);
};

void DefineScrollRect(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
