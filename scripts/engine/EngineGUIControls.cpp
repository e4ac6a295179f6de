// The immediate-mode controls with explicit rectangles: the current skin,
// labels, boxes, push and held buttons, value sliders and scrollbars with
// repeating end buttons, groups and scroll areas (clipped through the engine's
// clip stack), modal windows and the window callback the engine runs.

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineObjects.h"

namespace VororEngine
{
namespace
{
// Turns a control kind's name into an integer hint with the FNV-1a scheme: xor in a byte, then
// multiply. The arithmetic is unsigned, so overflow wraps in a defined way.
constexpr int32_t HintOf(const char* text)
{
    uint32_t h = 2166136261u;
    // The cast to uint8_t keeps bytes above 127 from being sign-extended where char is signed, so
    // the hash is the same on all platforms.
    for (; *text; ++text)
        h = (h ^ uint8_t(*text)) * 16777619u;
    // Clearing the top bit keeps the hint between 0 and 0x7fffffff, so the conversion to a signed
    // integer never gives a negative number.
    return int32_t(h & 0x7fffffff);
}


// The scrollbars find their thumb and end buttons by their own style's name plus these.
const char kThumbSuffix[] = "thumb";
const char kLeftButtonSuffix[] = "leftbutton";
const char kRightButtonSuffix[] = "rightbutton";
const char kUpButtonSuffix[] = "upbutton";
const char kDownButtonSuffix[] = "downbutton";

// Builds the related style's name from the bar's own: a style named "bar" leads to "barthumb" or
// "barleftbutton". Renaming a scrollbar style therefore means renaming its thumb and button styles
// as well. The lookup is repeated on each call.
GUIStyle* SiblingStyle(GUISkin* skin, GUIStyle* style, const char* suffix)
{
    const std::string name = ScriptRuntime::StringToUtf8(style->get_name()) + suffix;
    return skin->StyleByName(ScriptRuntime::NewString(name.c_str()));
}

bool MouseIn(Rect r) { return r.Contains(CurrentGUIEvent()->get_mousePosition()); }

// The result lies between lo and hi as long as lo is not above hi. A NaN fails both comparisons
// and comes back unchanged.
float ClampValue(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

// The amount, in units of the scrolled value, that one firing of an end button adds or takes away.
float GUI::s_ScrollStep = 10;
// The id of the scrollbar whose end button is being held, or 0 when none is. ScrollStepButton sets
// it and ScrollBar clears it once the release is consumed.
int32_t GUI::s_RepeatingScrollID = 0;
int32_t GUI::s_TouchTextFieldID = -1;
int32_t GUI::s_BoxHint = HintOf("GUI.Box");
int32_t GUI::s_HeldButtonHint = HintOf("GUI.HeldButton");
// Shared by ValueSlider, ScrollBar and SkipScrollbarIDs, which have to ask for ids with the same
// hint.
int32_t GUI::s_SliderHint = HintOf("GUI.Slider");
int32_t GUI::s_GroupHint = HintOf("GUI.Group");
int32_t GUI::s_ScrollAreaHint = HintOf("GUI.ScrollArea");
int32_t GUI::s_ScrollTrackSide = 0;
// The earliest monotonic tick at which the held end button may fire again. One value serves all
// scrollbars because only one button can be held at a time.
int64_t GUI::s_NextRepeatTime = 0;
// Null until ApplySkin has run, so code that reads it directly has to test it.
GUISkin* GUI::s_ActiveSkin = nullptr;
// The scroll areas now open, innermost on top. It is created on first use; OpenScrollArea pushes
// and CloseScrollArea pops.
ObjectStack* GUI::s_ScrollAreaStates = nullptr;

GUISkin* GUI::get_activeSkin()
{
    GUIUtility::RequireGUIPass();
    return s_ActiveSkin;
}

void GUI::set_activeSkin(GUISkin* skin)
{
    GUIUtility::RequireGUIPass();
    ApplySkin(skin);
}

// A null or destroyed skin is replaced by the default one. The default can be null as well; then
// the active skin becomes null and nothing is activated.
void GUI::ApplySkin(GUISkin* skin)
{
    // A plain null test would not do: the managed object can outlive the engine object behind it.
    if (!ObjectIsAlive(skin))
        skin = GUIUtility::GetDefaultSkin();
    s_ActiveSkin = skin;
    if (skin != nullptr)
        skin->Activate();
}

void GUI::set_changed(bool value) { EngineCall::GUI_set_changed(value); }
void GUI::set_enabled(bool value) { EngineCall::GUI_set_enabled(value); }
bool GUI::get_usePageScrollbars() { return EngineCall::GUI_get_usePageScrollbars(); }

void GUI::DrawLabelText(Rect position, ScriptRuntime::String* text, GUIStyle* style) { DrawLabel(position, GUIContent::TempCaption(text), style); }

// The native pointer is read from the style, so a null style is reported by argument name first.
// No event test is made here; the call goes to the engine on every event.
void GUI::DrawLabel(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    if (style == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("style"));
    EngineCall::GUI_INTERNAL_CALL_DoLabel(&position, content, style->m_NativePtr);
}

void GUI::DrawBox(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    // The id is taken on every event, though only the redraw uses it. Taking it only when drawing
    // would give the controls after the box different ids from one event to the next.
    const int32_t id = GUIUtility::GetControlIDHinted(s_BoxHint, FocusType_NoKeyInput);
    if (CurrentGUIEventType() == EventType_Redraw)
        style->DrawForControl(position, content, id);
}

// Reads the skin field directly, so the GUI-pass check is made only later, inside PushButton.
bool GUI::PushButtonDefault(Rect position, GUIContent* content)
{
    if (s_ActiveSkin == nullptr)
        ScriptRuntime::ThrowNullReference();
    return PushButton(position, content, s_ActiveSkin->get_buttonStyle());
}

bool GUI::PushButtonText(Rect position, ScriptRuntime::String* text, GUIStyle* style)
{
    return PushButton(position, GUIContent::TempCaption(text), style);
}

bool GUI::PushButton(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    if (style == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("style"));
    return EngineCall::GUI_INTERNAL_CALL_DoButton(&position, content, style->m_NativePtr);
}

// Returns true on each redraw while the button is held with the mouse over it, and once more when
// it is released there. The press itself returns false. A caller that wants a steady rate has to
// limit it, as ScrollStepButton does.
bool GUI::HeldButton(Rect position, GUIContent* content, GUIStyle* style, int32_t focus)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlIDWithHint(s_HeldButtonHint, focus, position);
    Event* e = CurrentGUIEvent();
    switch (e->GetTypeForControl(id))
    {
        case EventType_ButtonPressed:
            if (MouseIn(position))
            {
                // Becoming the hot control ties the mouse to this button, so the release is
                // recognised by id even after the pointer has moved off.
                GUIUtility::set_hotControl(id);
                e->Use();
            }
            return false;
        case EventType_ButtonReleased:
            // A release belongs to the control that took the press; a button merely lying under
            // the pointer ignores it.
            if (GUIUtility::get_hotControl() != id)
                return false;
            // Hot control is given up even when the pointer has left the button, in which case the
            // release is consumed but the result is false.
            GUIUtility::set_hotControl(0);
            e->Use();
            return MouseIn(position);
        case EventType_Redraw:
            style->DrawForControl(position, content, id);
            return GUIUtility::get_hotControl() == id && MouseIn(position);
        default: return false;
    }
}

// The size of 0 makes this a plain slider whose thumb spans no part of the range, and the id of 0
// has ValueSlider take one itself.
float GUI::HorizontalValueSlider(Rect position, float value, float left, float right, GUIStyle* slider, GUIStyle* thumb)
{
    return ValueSlider(position, value, 0, left, right, slider, thumb, true, 0);
}

// An id of 0 means that none has been taken yet. ScrollBar passes its own, so the track does not
// use up a second id.
float GUI::ValueSlider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal,
    int32_t id)
{
    GUIUtility::RequireGUIPass();
    if (id == 0)
        id = GUIUtility::GetControlIDWithHint(s_SliderHint, FocusType_NoKeyInput, position);
    // The handler lives for this call only and is set up by the explicit Constructor call; Handle
    // then returns the new value.
    SliderHandler handler{};
    handler.Constructor(position, value, size, start, end, slider, thumb, horizontal, id);
    return handler.Handle();
}

float GUI::HorizontalScroller(Rect position, float value, float size, float left, float right, GUIStyle* style)
{
    GUISkin* skin = get_activeSkin();
    return ScrollBar(position, value, size, left, right, style, SiblingStyle(skin, style, kThumbSuffix),
        SiblingStyle(skin, style, kLeftButtonSuffix), SiblingStyle(skin, style, kRightButtonSuffix), true);
}

float GUI::VerticalScroller(Rect position, float value, float size, float top, float bottom, GUIStyle* style)
{
    GUISkin* skin = get_activeSkin();
    return ScrollBar(position, value, size, top, bottom, style, SiblingStyle(skin, style, kThumbSuffix),
        SiblingStyle(skin, style, kUpButtonSuffix), SiblingStyle(skin, style, kDownButtonSuffix), false);
}

// Splits the rectangle into first button, track and second button. For a horizontal bar 200 wide
// at x 0 with buttons 15 wide, the first covers 0 to 15, the track 15 to 185 and the second 185 to
// 200. The track is handled first, and the buttons then step the value it returned.
float GUI::ScrollBar(Rect position, float value, float size, float left, float right, GUIStyle* track, GUIStyle* thumb, GUIStyle* first,
    GUIStyle* second, bool horizontal)
{
    GUIUtility::RequireGUIPass();
    // Identifies the whole bar: the track and the repeat timing of both end buttons use it. With
    // the two button ids this makes three ids per bar, the sequence that SkipScrollbarIDs
    // reproduces.
    const int32_t id = GUIUtility::GetControlIDWithHint(s_SliderHint, FocusType_NoKeyInput, position);
    Rect trackRect, firstRect, secondRect;
    if (horizontal)
    {
        const float a = first->get_fixedWidth(), b = second->get_fixedWidth();
        trackRect = {position.x + a, position.y, position.width - a - b, position.height};
        firstRect = {position.x, position.y, a, position.height};
        secondRect = {position.get_xMax() - b, position.y, b, position.height};
    }
    else
    {
        const float a = first->get_fixedHeight(), b = second->get_fixedHeight();
        trackRect = {position.x, position.y + a, position.width, position.height - a - b};
        firstRect = {position.x, position.y, position.width, a};
        secondRect = {position.x, position.get_yMax() - b, position.width, b};
    }
    value = ValueSlider(trackRect, value, size, left, right, track, thumb, horizontal, id);
    // Recorded before the buttons run, because a button that handles the release consumes the
    // event and its type changes.
    const bool released = CurrentGUIEventType() == EventType_ButtonReleased;
    // Lets the range run either way. With left 100 and right 0 the direction is -1, so the first
    // button adds 10 and the value still moves towards left.
    const float direction = left < right ? 1.f : -1.f;
    if (ScrollStepButton(id, firstRect, first))
        value -= s_ScrollStep * direction;
    if (ScrollStepButton(id, secondRect, second))
        value += s_ScrollStep * direction;
    // A release that has turned into a consumed event was taken by one of the end buttons, so the
    // repeat is over and the next press counts as a first one.
    if (released && CurrentGUIEventType() == EventType_Consumed)
        s_RepeatingScrollID = 0;
    // The value is the start of the visible span, so its maximum lies one span short of the end.
    // For 0 to 500 with size 100, a step from 395 gives 405 and is cut to 400.
    return ClampValue(value, Mathf::Min(left, right), Mathf::Max(left, right) - size);
}

// Turns the steady true of HeldButton into a timed repeat: the first firing is immediate, the
// second comes after at least 250 ms, and later ones at least 30 ms apart.
bool GUI::ScrollStepButton(int32_t scrollbarID, Rect position, GUIStyle* style)
{
    if (!HeldButton(position, GUIContent::none(), style, FocusType_NoKeyInput))
        return false;
    // Has to be worked out before the next line stores the id, or no firing would ever count as
    // the first.
    const bool first = s_RepeatingScrollID != scrollbarID;
    s_RepeatingScrollID = scrollbarID;
    bool result;
    const int64_t now = SystemClock::MonotonicTicks();
    if (first)
    {
        s_NextRepeatTime = now + 250 * ScriptRuntime::kTicksPerMillisecond;
        result = true;
    }
    else if (now >= s_NextRepeatTime)
    {
        // The next time is counted from now and not from the time that was due, so a late redraw
        // leads to one step and not to a burst of them.
        s_NextRepeatTime = now + 30 * ScriptRuntime::kTicksPerMillisecond;
        result = true;
    }
    else
    {
        result = false;
    }
    // HeldButton reports a held button only on redraw, and a mouse at rest brings no events.
    // Without asking for another redraw here the repeat would stall.
    if (CurrentGUIEventType() == EventType_Redraw)
        EngineCall::GUI_InternalRepaintEditorWindow();
    return result;
}

// Draws the optional background and then pushes a clip for the contents. The clip is pushed on
// every event, so each call needs its CloseGroup.
void GUI::OpenGroup(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlIDHinted(s_GroupHint, FocusType_NoKeyInput);
    // With both at none() the group is only a clip: it draws nothing and does not mark the mouse
    // as used. The id above is taken in either case.
    if (content != GUIContent::none() || style != GUIStyle::none())
    {
        if (CurrentGUIEventType() == EventType_Redraw)
            style->DrawForControl(position, content, id);
        else if (MouseIn(position))
            GUIUtility::set_mouseUsed(true);
    }
    GUIClip::PushClip(position, Vector2{0, 0}, Vector2{0, 0}, false);
}

// Pops the topmost clip without checking who pushed it, so everything opened inside the group has
// to be closed first.
void GUI::CloseGroup()
{
    GUIUtility::RequireGUIPass();
    GUIClip::Internal_Pop();
}

namespace
{
// The ids a scrollbar takes in the events in which it is not shown.
void SkipScrollbarIDs()
{
    // One slider id and two held-button ids, in the order ScrollBar takes them. If ScrollBar comes
    // to take more or fewer ids, this has to change with it, or the controls after a scroll area
    // get different ids from event to event.
    GUIUtility::GetControlIDHinted(GUI::s_SliderHint, FocusType_NoKeyInput);
    GUIUtility::GetControlIDHinted(GUI::s_HeldButtonHint, FocusType_NoKeyInput);
    GUIUtility::GetControlIDHinted(GUI::s_HeldButtonHint, FocusType_NoKeyInput);
}
} // namespace

// Decides which bars are needed, runs them, then clips and shifts the contents. The returned
// position includes any bar movement, and the caller must pass it back in next time. Each call
// needs a matching CloseScrollArea.
Vector2 GUI::OpenScrollArea(Rect position, Vector2 scroll, Rect view, bool alwaysH, bool alwaysV, GUIStyle* hStyle, GUIStyle* vStyle,
    GUIStyle* background)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlIDHinted(s_ScrollAreaHint, FocusType_NoKeyInput);
    auto* state = static_cast<ScrollAreaState*>(GUIControlStates::GetControlState(GUIClass(kGUIClassScrollAreaState), id));
    // CloseScrollArea returns nothing, so a wheel movement waits in the state until the next
    // opening. It then replaces the caller's position once.
    if (state->m_ApplyPosition)
    {
        scroll = state->m_ScrollPosition;
        state->m_ApplyPosition = false;
    }
    state->m_Position = position;
    state->m_ScrollPosition = scroll;
    state->m_ViewRect = view;
    // Starts as the full window and shrinks below by the room each visible bar takes.
    state->m_VisibleRect = Rect{view.x, view.y, position.width, position.height};
    if (s_ScrollAreaStates == nullptr)
        s_ScrollAreaStates = ObjectStack::New();
    s_ScrollAreaStates->Push(state);
    Rect clip = position;
    GUIStyle* none = GUIStyle::none();
    const EventType type = CurrentGUIEventType();
    // Sizes are not settled during measuring, so no bar is shown, but the ids of both bars are
    // still taken to keep later ids the same in the other events. A consumed event takes neither
    // branch and only gets the clip below.
    if (type == EventType_Measure)
    {
        SkipScrollbarIDs();
        SkipScrollbarIDs();
    }
    else if (type != EventType_Consumed)
    {
        bool showH = alwaysH || view.width > clip.width;
        // Takes the bar's thickness and its top margin off the visible height. It is a lambda
        // because the need for this bar can appear at two points.
        auto shrinkForHorizontalBar = [&] {
            clip.height -= hStyle->get_fixedHeight() + float(hStyle->get_margin()->get_top());
            state->m_VisibleRect.height = clip.height;
        };
        if (showH)
            shrinkForHorizontalBar();
        // Tested after the horizontal bar has taken its height, since that loss alone can make the
        // contents too tall.
        const bool showV = alwaysV || view.height > clip.height;
        if (showV)
        {
            clip.width -= vStyle->get_fixedWidth() + float(vStyle->get_margin()->get_left());
            state->m_VisibleRect.width = clip.width;
            // The vertical bar can in turn make the contents too wide. In a 100 by 100 window with
            // contents 95 by 150 and bars 15 thick, no horizontal bar is needed at first; the
            // vertical one leaves a width of 85, which is less than 95, so both are shown.
            if (!showH && view.width > clip.width)
            {
                shrinkForHorizontalBar();
                showH = true;
            }
        }
        // Painted over the whole window, bars included, and before them so that they appear on
        // top.
        if (type == EventType_Redraw && background != none)
            background->Draw(position, MouseIn(position), false, showH && showV, false);
        if (showH && hStyle != none)
        {
            // The span is capped at the contents' width so that it never exceeds the range.
            // Contents 400 wide in a clip of 100 scroll from 0 to 300; contents 50 wide with a
            // forced bar give a span of 50 and stay at 0.
            scroll.x = HorizontalScroller(Rect{position.x, position.get_yMax() - hStyle->get_fixedHeight(), clip.width, hStyle->get_fixedHeight()},
                scroll.x, Mathf::Min(clip.width, view.width), 0, view.width, hStyle);
        }
        else
        {
            SkipScrollbarIDs();
            // With a real style, a missing bar means that the contents fit, so the position
            // returns to 0. With none() the bar is merely hidden, and the position is kept and
            // limited to the range.
            scroll.x = hStyle != none ? 0 : ClampValue(scroll.x, 0, Mathf::Max(view.width - position.width, 0.f));
        }
        if (showV && vStyle != none)
        {
            scroll.y = VerticalScroller(Rect{clip.get_xMax() + float(vStyle->get_margin()->get_left()), clip.y, vStyle->get_fixedWidth(), clip.height},
                scroll.y, Mathf::Min(clip.height, view.height), 0, view.height, vStyle);
        }
        else
        {
            SkipScrollbarIDs();
            // The same rule as for the horizontal position: zero when the contents fit, kept and
            // limited when the bar is hidden by none().
            scroll.y = vStyle != none ? 0 : ClampValue(scroll.y, 0, Mathf::Max(view.height - position.height, 0.f));
        }
    }
    // Scrolling forward moves the contents back, hence the minus signs. The shift is rounded to
    // whole units, so a scroll of 30.4 in a view starting at 0 shifts by -30, while the returned
    // position keeps its fraction.
    GUIClip::PushClip(clip, Vector2{RoundHalfEven(-scroll.x - view.x), RoundHalfEven(-scroll.y - view.y)}, Vector2{0, 0}, false);
    return scroll;
}

// Closes the innermost scroll area and, if asked to, lets the wheel scroll it.
void GUI::CloseScrollArea(bool handleWheel)
{
    GUIUtility::RequireGUIPass();
    if (s_ScrollAreaStates == nullptr)
        s_ScrollAreaStates = ObjectStack::New();
    auto* state = static_cast<ScrollAreaState*>(s_ScrollAreaStates->Peek());
    // Popped before the mouse is tested: m_Position was given in the coordinates outside this
    // clip.
    GUIClip::Internal_Pop();
    s_ScrollAreaStates->Pop();
    Event* e = CurrentGUIEvent();
    if (!handleWheel || e->get_type() != EventType_WheelScrolled || !state->m_Position.Contains(e->get_mousePosition()))
        return;
    const Vector2 delta = e->get_mouseDelta();
    // One unit of wheel movement scrolls by 20, so a delta of 3 moves the position by 60 before
    // the limits apply.
    state->m_ScrollPosition.x = ClampValue(state->m_ScrollPosition.x + delta.x * 20, 0, state->m_ViewRect.width - state->m_VisibleRect.width);
    state->m_ScrollPosition.y = ClampValue(state->m_ScrollPosition.y + delta.y * 20, 0, state->m_ViewRect.height - state->m_VisibleRect.height);
    state->m_ApplyPosition = true;
    // An enclosing scroll area closes later and then no longer sees a wheel event, so only the
    // innermost one under the mouse scrolls.
    e->Use();
}

Rect GUI::ShowModalWindow(int32_t id, Rect clientRect, ScriptRuntime::DelegateObject* function, ScriptRuntime::String* caption,
    GUIStyle* style)
{
    GUIUtility::RequireGUIPass();
    return RunModalWindow(id, clientRect, function, GUIContent::TempCaption(caption), style, get_activeSkin());
}

// The engine writes the window's rectangle through the last argument. It is zeroed beforehand, so
// it holds zeros if nothing is written.
Rect GUI::RunModalWindow(int32_t id, Rect clientRect, ScriptRuntime::DelegateObject* function, GUIContent* content, GUIStyle* style,
    GUISkin* skin)
{
    Rect result{};
    EngineCall::GUI_INTERNAL_CALL_Internal_DoModalWindow(id, GUIUtility::s_PassOwnerID, &clientRect, function, content, style, skin, &result);
    return result;
}

// Runs one window's contents for the current event, with the window's own layout store and skin,
// and puts the previous skin back afterwards. The unnamed third argument is ignored.
void GUI::CallWindowDelegate(ScriptRuntime::DelegateObject* function, int32_t windowID, int32_t, GUISkin* skin, int32_t forceSize,
    float width, float height, GUIStyle* style)
{
    // Comes first, because the layout calls that follow work on the store selected here.
    GUILayoutUtility::SelectStore(windowID, true);
    GUISkin* saved = get_activeSkin();
    if (CurrentGUIEventType() == EventType_Measure)
    {
        ScriptRuntime::Array* constraints = nullptr;
        // A forced size pins width and height with exact constraints; otherwise the constraints
        // stay null and width and height are not used.
        if (forceSize != 0)
        {
            constraints = ScriptRuntime::NewArray(GUIClass(kGUIClassConstraint), 2);
            ScriptRuntime::ArraySetRef(constraints, 0, GUIAutoLayout::FixWidth(width));
            ScriptRuntime::ArraySetRef(constraints, 1, GUIAutoLayout::FixHeight(height));
        }
        GUILayoutUtility::BeginWindowPass(windowID, style, constraints);
    }
    else
    {
        // Only the measure event sets up style and constraints; the other events reuse what was
        // laid out then.
        GUILayoutUtility::BeginWindowPass(windowID, GUIStyle::none(), nullptr);
    }
    set_activeSkin(skin);
    if (function == nullptr)
        ScriptRuntime::ThrowNullReference();
    ScriptRuntime::CallDelegate<void>(function, windowID);
    // The layout can be worked out only once the window function has reserved all its rectangles.
    // The events after the measure read the result.
    if (CurrentGUIEventType() == EventType_Measure)
        GUILayoutUtility::ComputeLayout();
    // Goes through ApplySkin, so a saved skin that was destroyed while the window ran is replaced
    // by the default.
    set_activeSkin(saved);
}

// ---- GUIClip and GUILayer -------------------------------------------------------

void GUIClip::PushClip(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset);
}

void GUIClip::PopClip() { Internal_Pop(); }

// The engine takes the rectangle and offsets by reference; the addresses are those of this call's
// own copies, so the caller's values cannot change.
void GUIClip::Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    EngineCall::GUIClip_INTERNAL_CALL_Internal_Push(&screenRect, &scrollOffset, &renderOffset, resetOffset);
}

void GUIClip::Internal_Pop() { EngineCall::GUIClip_Internal_Pop(); }

ScriptRuntime::Object* GUILayer::HitTest(Vector3 screenPosition) { return EngineCall::GUILayer_INTERNAL_CALL_HitTest(this, &screenPosition); }
} // namespace VororEngine
