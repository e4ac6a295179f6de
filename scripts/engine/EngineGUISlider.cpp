// The immediate-mode slider: one control for one GUI event. The thumb is
// grabbed and dragged, a press in the trough pages toward the pointer and
// repeats while it is held (first after 250 ms, then every 30 ms of repaints).
#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGUIInternal.h"

namespace VororEngine
{
namespace
{
// Turns one GUI event into a new slider value: Handle picks the method for the event type, and the
// caller must keep the returned value and pass it in next time. The geometry methods convert
// between values and pixels using the position, the padding and the thumb size. What must outlast
// one event lives elsewhere: the drag start in the SliderState found by id, the pressed trough
// side and the repeat time in GUI, and the pressed control in GUIUtility. A press sets these,
// drags and repaints read them, and the release clears the hot control.
constexpr int64_t kFirstPageDelay = 250 * ScriptRuntime::kTicksPerMillisecond;
constexpr int64_t kPageRepeat = 30 * ScriptRuntime::kTicksPerMillisecond;
constexpr float kMinHitExtent = 12.0f;
} // namespace

ScriptRuntime::DateTime SystemClock::get_now() { return ScriptRuntime::DateTime::get_Now(); }

int64_t SystemClock::MonotonicTicks()
{
    // Whole milliseconds: the engine hands the time over as a float, finer steps are noise.
    return std::llround(double(EngineCall::Time_get_realtimeSinceStartup()) * 1000.0) * ScriptRuntime::kTicksPerMillisecond;
}

void SliderHandler::Constructor(Rect position_, float currentValue_, float size_, float start_, float end_, GUIStyle* slider_, GUIStyle* thumb_,
    bool horizontal_, int32_t id_)
{
    position = position_;
    currentValue = currentValue_;
    size = size_;
    start = start_;
    end = end_;
    slider = slider_;
    thumb = thumb_;
    horizontal = horizontal_;
    id = id_;
}

// A fixed size of 0 means none is set, and the thumb's padding along the slider's axis then gives
// its length.
float SliderHandler::ThumbSize() const
{
    RectOffset* padding = thumb->get_padding();
    if (horizontal)
        return thumb->get_fixedWidth() != 0 ? thumb->get_fixedWidth() : float(padding->get_horizontal());
    return thumb->get_fixedHeight() != 0 ? thumb->get_fixedHeight() : float(padding->get_vertical());
}

// The thumb's own length is not available for travel. A width of 220 with 20 of padding, a thumb
// of 20 and a range from 0 to 90 give 180 / 90 = 2 pixels per value. The result is negative when
// start is greater than end, and the callers count on that sign.
float SliderHandler::RawPixelsPerValue() const
{
    RectOffset* padding = slider->get_padding();
    const float length = horizontal ? position.width - float(padding->get_horizontal()) : position.height - float(padding->get_vertical());
    return (length - ThumbSize()) / (end - start);
}

// A trough without length or an empty range would give NaN values and a lost thumb.
float SliderHandler::PixelsPerValue() const
{
    const float k = RawPixelsPerValue();
    // Zero tells the pointer handlers that there is no usable scale. They return before dividing
    // by it.
    return std::isfinite(k) ? k : 0.0f;
}

float SliderHandler::MinValue() const { return Mathf::Min(start, end); }
// The value marks the beginning of the shown part, so its size is taken off the end: a range from
// 0 to 100 with size 20 stops at 80.
float SliderHandler::MaxValue() const { return Mathf::Max(start, end) - size; }

float SliderHandler::Clamp(float value) const
{
    if (value < MinValue())
        return MinValue();
    return Mathf::Min(value, MaxValue());
}

Rect SliderHandler::ThumbRect() const
{
    const float k = PixelsPerValue();
    RectOffset* padding = slider->get_padding();
    const float thumbSize = ThumbSize();
    Rect r{};
    if (horizontal)
    {
        // With k = 2, start 0, value 30, size 10, left padding 10 and a thumb of 20, the thumb
        // begins at 30 * 2 + 10 = 70 and is 40 long. For a range from 90 down to 0, k is -2: it
        // begins at (30 + 10 - 90) * -2 + 10 = 110, and subtracting size * k again gives 40.
        if (start < end)
            r = Rect{ position.x + (ClampedValue() - start) * k + float(padding->get_left()), position.y + float(padding->get_top()),
                size * k + thumbSize, position.height - float(padding->get_vertical()) };
        else
            r = Rect{ position.x + (ClampedValue() + size - start) * k + float(padding->get_left()), position.y, thumbSize - size * k,
                position.height };
    }
    else
    {
        const float x = position.x + float(padding->get_left()), width = position.width - float(padding->get_horizontal());
        if (start < end)
            r = Rect{ x, position.y + (ClampedValue() - start) * k + float(padding->get_top()), width, size * k + thumbSize };
        else
            r = Rect{ x, position.y + (ClampedValue() + size - start) * k + float(padding->get_top()), width, thumbSize - size * k };
    }
    return r;
}

// Widens the area that can be grabbed, evenly on both sides; drawing keeps the true size. A thumb
// 4 wide at x 100 is grabbed from 96 to 108.
Rect SliderHandler::ThumbHitRect() const
{
    Rect r = ThumbRect();
    if (r.width < kMinHitExtent)
    {
        r.x -= (kMinHitExtent - r.width) / 2;
        r.width = kMinHitExtent;
    }
    if (r.height < kMinHitExtent)
    {
        r.y -= (kMinHitExtent - r.height) / 2;
        r.height = kMinHitExtent;
    }
    return r;
}

float SliderHandler::MousePosition() const
{
    const Vector2 mouse = CurrentGUIEvent()->get_mousePosition();
    return horizontal ? mouse.x - position.x : mouse.y - position.y;
}

// Divides by the scale, so the caller must first rule out a scale of 0, as OnPointerDown does.
// With start 0, k = 2, size 10 and a thumb 40 long, a pointer at 110 gives 90 / 2 - 5 = 40.
float SliderHandler::ValueAtMouse() const
{
    const Rect thumbRect = ThumbRect();
    const float extent = horizontal ? thumbRect.width : thumbRect.height;
    return start + (MousePosition() - extent * 0.5f) / PixelsPerValue() - size * 0.5f;
}

// Compares with the thumb's near edge, so a pointer over the thumb counts as side 1. Once paging
// has carried that edge past the pointer, the side flips and OnRepaint stops repeating.
int32_t SliderHandler::CurrentTroughSide() const
{
    const Vector2 mouse = CurrentGUIEvent()->get_mousePosition();
    const Rect thumbRect = ThumbRect();
    return (horizontal ? mouse.x > thumbRect.x : mouse.y > thumbRect.y) ? 1 : -1;
}

float SliderHandler::PageMovementValue() const
{
    const Rect thumbRect = ThumbRect();
    const float bound = horizontal ? thumbRect.x + thumbRect.width - position.x : thumbRect.y + thumbRect.height - position.y;
    const float sign = start > end ? -1.0f : 1.0f;
    // A page is nine tenths of the size, so a tenth of the old view stays visible. With size 10
    // and value 30, a press beyond the thumb gives 39, or 21 when start is greater than end.
    const float step = size * sign * 0.9f;
    return Clamp(MousePosition() > bound ? currentValue + step : currentValue - step);
}

// Without a size there is no page to move by; a press in the trough then jumps to the pointer and
// starts a drag.
bool SliderHandler::SupportsPaging() const { return size != 0 && GUI::get_usePageScrollbars(); }

SliderState* SliderHandler::State() const
{
    return static_cast<SliderState*>(ScriptRuntime::CastClass(GUIControlStates::GetControlState(GUIClass(kGUIClassSliderState), id),
        GUIClass(kGUIClassSliderState)));
}

void SliderHandler::StartDrag(float value) const
{
    SliderState* state = State();
    state->dragStartPos = MousePosition();
    state->dragStartValue = value;
    state->isDragging = true;
}

float SliderHandler::Handle()
{
    if (slider == nullptr || thumb == nullptr)
        return currentValue;
    switch (CurrentGUIEvent()->GetTypeForControl(id))
    {
        case EventType_ButtonPressed: return OnPointerDown();
        case EventType_ButtonReleased: return OnPointerUp();
        case EventType_PointerDragged: return OnPointerDrag();
        case EventType_Redraw: return OnRepaint();
        default: return currentValue;
    }
}

float SliderHandler::OnPointerDown()
{
    Event* e = CurrentGUIEvent();
    // Without a usable scale every value would be NaN: the slider keeps its value.
    if (!position.Contains(e->get_mousePosition()) || IsEmptySlider() || PixelsPerValue() == 0)
        return currentValue;
    GUI::set_scrollTrackSide(0);
    GUIUtility::set_hotControl(id);
    e->Use();
    if (ThumbHitRect().Contains(e->get_mousePosition()))
    {
        // The value does not change on a grab, so the changed flag is left alone here.
        StartDrag(ClampedValue());
        return currentValue;
    }
    GUI::set_changed(true);
    if (SupportsPaging())
    {
        // Clears a flag left from an earlier drag, so that moving the pointer while paging does
        // not drag the thumb.
        State()->isDragging = false;
        GUI::set_nextRepeatTime(SystemClock::MonotonicTicks() + kFirstPageDelay);
        GUI::set_scrollTrackSide(CurrentTroughSide());
        return PageMovementValue();
    }
    const float value = ValueAtMouse();
    // The drag starts from the unclamped value, while the caller gets the clamped one.
    StartDrag(value);
    return Clamp(value);
}

float SliderHandler::OnPointerDrag()
{
    if (GUIUtility::get_hotControl() != id || PixelsPerValue() == 0)
        return currentValue;
    SliderState* state = State();
    if (!state->isDragging)
        return currentValue;
    GUI::set_changed(true);
    CurrentGUIEvent()->Use();
    // Computed from the start of the drag and not from the last value, so rounding does not add
    // up. Grabbed at 100 with value 30 and k = 2, a pointer at 120 gives 40. After overshooting an
    // end, the pointer must come back to that end before the value moves.
    return Clamp(state->dragStartValue + (MousePosition() - state->dragStartPos) / PixelsPerValue());
}

float SliderHandler::OnPointerUp()
{
    // A release that belongs to another control is neither consumed nor allowed to clear that
    // control's hold.
    if (GUIUtility::get_hotControl() == id)
    {
        CurrentGUIEvent()->Use();
        GUIUtility::set_hotControl(0);
    }
    return currentValue;
}

float SliderHandler::OnRepaint()
{
    slider->DrawForControl(position, GUIContent::none(), id);
    if (!IsEmptySlider())
        thumb->DrawForControl(ThumbRect(), GUIContent::none(), id);
    const Vector2 mouse = CurrentGUIEvent()->get_mousePosition();
    if (GUIUtility::get_hotControl() != id || !position.Contains(mouse) || IsEmptySlider())
        return currentValue;
    if (ThumbRect().Contains(mouse))
    {
        // A side other than 0 means the press began in the trough: the thumb has reached the
        // pointer, so the control lets go and paging ends. Side 0 is a thumb drag, which must keep
        // its hold.
        if (GUI::get_scrollTrackSide() != 0)
            GUIUtility::set_hotControl(0);
        return currentValue;
    }
    // Repeats happen only inside repaint events, so another repaint is requested while the press
    // is held, even if this one is too early to page.
    EngineCall::GUI_InternalRepaintEditorWindow();
    const int64_t now = SystemClock::MonotonicTicks();
    if (now < GUI::get_nextRepeatTime() || CurrentTroughSide() != GUI::get_scrollTrackSide())
        return currentValue;
    // Counted from now and not from the missed deadline, so a late repaint moves one page instead
    // of catching up on several.
    GUI::set_nextRepeatTime(now + kPageRepeat);
    if (SupportsPaging())
    {
        State()->isDragging = false;
        GUI::set_changed(true);
        return PageMovementValue();
    }
    return ClampedValue();
}
} // namespace VororEngine
