// Sliders and scrollbars: selectables that show a value along one axis by
// setting child anchors, and change it by dragging, clicking the track or
// stepping with move events.
#pragma once

#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/eventsystems/ScreenGeometry.h"
#include "scripts/ui/widgets/Selectable.h"

namespace VororEngine::UI
{
// Shared by both widgets and named for the side toward which the value grows.
enum FillDirection : int32_t
{
    TowardRight = 0,
    TowardLeft = 1,
    TowardTop = 2,
    TowardBottom = 3
};

// Values other than the two horizontal ones count as vertical, including numbers outside the enum.
inline int32_t AxisOf(int32_t direction) { return direction == TowardRight || direction == TowardLeft ? 0 : 1; }
inline bool IsReversed(int32_t direction) { return direction == TowardLeft || direction == TowardBottom; }

float RoundHalfEven(float v);

// VororEvent<float>.
struct FloatValueEvent : VororEventTyped
{
    void Constructor();
};
struct SliderValueEvent : FloatValueEvent
{
};
struct ScrollbarValueEvent : FloatValueEvent
{
};

// A value between m_Minimum and m_Maximum, shown by an optional fill and an optional handle.
// Change m_Current through SetCurrent, since a direct write skips the limits, the layout and the
// event.
struct Slider : Selectable
{
    RectTransform* m_FillPart;
    RectTransform* m_HandlePart;
    int32_t m_FillDirection;
    float m_Minimum;
    float m_Maximum;
    bool m_IntegersOnly;
    float m_Current;
    SliderValueEvent* onValueChanged;
    Behaviour* m_FillImageCache; // an Image
    Transform* m_FillTransformCache;
    // Parent of the fill, within which its anchors are measured; null switches the fill's layout
    // off.
    RectTransform* m_FillParentRect;
    Transform* m_HandleTransformCache;
    RectTransform* m_HandleParentRect;
    // Where the handle was grabbed, in the handle's own space; zero when the press was elsewhere.
    Vector2 m_GrabOffset;

    void Constructor();
    float get_current();
    void set_current(float v) { SetCurrent(v, true); }
    void SetCurrent(float v, bool notify);
    float get_normalizedCurrent();
    void set_normalizedCurrent(float t);
    // One unit for whole numbers, because a tenth of a small range would round back to the same
    // value: in 0 to 3, a step of 0.3 from 1 returns to 1.
    float get_keyStep() { return m_IntegersOnly ? 1.0f : (m_Maximum - m_Minimum) * 0.1f; }
    float ClampToRange(float v);
    void set_minimum(float v);
    void set_maximum(float v);
    void set_integersOnly(bool v);
    void set_fillDirection(int32_t v);
    void ChangeDirection(int32_t direction, bool flipLayout);
    void set_fillPart(RectTransform* v);
    void set_handlePart(RectTransform* v);
    void RefreshCachedParts();
    void RefreshControlledRects();
    bool CanDrag(UiPointerEvent* e);
    void DragTo(UiPointerEvent* e, Camera* camera);

    void OnEnable();
    void OnRectTransformDimensionsChange();
    void OnDidApplyAnimationProperties();
    // Switches the drag threshold off for this event, so small pointer movements count too.
    void ReceiveDragCandidate(UiPointerEvent* e) { e->m_ApplyDragThreshold = false; }
    void ReceivePointerDown(UiPointerEvent* e);
    void ReceiveDrag(UiPointerEvent* e);
    void ReceiveMove(UiAxisEvent* e);
    Selectable* FindTargetLeft();
    Selectable* FindTargetRight();
    Selectable* FindTargetUp();
    Selectable* FindTargetDown();
};

// A position from 0 to 1 along a track, with a handle whose length is a fraction of that track. No
// fill is involved.
struct Scrollbar : Selectable
{
    RectTransform* m_HandlePart;
    int32_t m_ScrollDirection;
    // Kept raw; get_position applies the snapping.
    float m_Position;
    float m_HandleSize;
    // Number of stops including both ends; 0 or 1 means smooth.
    int32_t m_StepCount;
    ScrollbarValueEvent* onValueChanged;
    // The handle's parent, refreshed whenever the handle is replaced or the widget is enabled.
    RectTransform* m_TrackRect;
    // Grab point relative to the handle's centre, unlike the slider's offset.
    Vector2 m_DragOffset;
    Coroutine* m_RepeatRoutine;
    // True from an accepted press until release or the start of a drag, wherever on the widget the
    // press landed.
    bool m_PressedOutsideDrag;

    void Constructor();
    float get_position();
    void set_position(float v) { SetPosition(v, true); }
    void SetPosition(float v, bool notify);
    void set_handleSize(float v);
    void set_stepCount(int32_t n);
    void set_scrollDirection(int32_t v);
    void ChangeDirection(int32_t direction, bool flipLayout);
    void set_handlePart(RectTransform* v);
    // The gap between neighbouring stops, so one step lands on the next: 5 stops give 0.25.
    float get_pageStep() { return m_StepCount > 1 ? 1.0f / float(m_StepCount - 1) : 0.1f; }
    void RefreshTrackRect();
    void RefreshHandleAnchors();
    bool CanDrag(UiPointerEvent* e);
    void DragHandleTo(UiPointerEvent* e);
    // One paging step toward the pointer; false once the press has ended.
    bool PageTowardPointer(UiPointerEvent* e);

    void OnEnable();
    void OnRectTransformDimensionsChange();
    void ReceiveDragCandidate(UiPointerEvent* e) { e->m_ApplyDragThreshold = false; }
    void ReceiveBeginDrag(UiPointerEvent* e);
    void ReceiveDrag(UiPointerEvent* e);
    void ReceivePointerDown(UiPointerEvent* e);
    void ReceivePointerUp(UiPointerEvent* e);
    void ReceiveMove(UiAxisEvent* e);
    Selectable* FindTargetLeft();
    Selectable* FindTargetRight();
    Selectable* FindTargetUp();
    Selectable* FindTargetDown();
};

// Pages a scrollbar toward the pointer once a frame while the press lasts.
struct RepeatWhileHeldRoutine : ScriptRuntime::IteratorObject
{
    Scrollbar* m_Scrollbar;
    UiPointerEvent* m_Event;

    // Pages once per call and returns false when the press is over.
    bool MoveNext();
};

void DefineSliders(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
