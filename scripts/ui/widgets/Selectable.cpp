/*
 * Turns pointer, selection and move events into one visual state per widget and shows it through
 * the chosen transition. The pointer and selection receivers set or clear a flag, RefreshFromEvent
 * recomputes the stored state from the flags, and RefreshVisuals hands that state, or the disabled
 * one, to ApplyVisualState. Flags therefore have to be written before a refresh. Enabled widgets
 * sit in one shared registry, filled by OnEnable and emptied by OnDisable, which the directional
 * search scans for navigation targets. Overridable operations go through SelectableCalls, which
 * finds them by the names DefineSelectable registers, so the two must agree.
 */
#include "scripts/ui/widgets/Selectable.h"

#include <cmath>
#include <limits>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;
using EventSystems::SameObject;

namespace
{
constexpr const char* kNs = "VororEngine.UI";

// Handles for the virtual calls, found by method name and parameter count. A renamed method or
// changed parameter list in DefineSelectable needs the same change here: ApplyVisualState takes
// state and instant, hence the 2.
UI::ScriptClassRef s_Class(UI::kUiAssembly, UI::kUiNamespace, "Selectable");
UI::ScriptMethodRef s_CanInteract{s_Class, "CanInteract", 0};
UI::ScriptMethodRef s_Apply{s_Class, "ApplyVisualState", 2};
UI::ScriptMethodRef s_Reset{s_Class, "ResetVisualState", 0};
// Indexed directly by a move direction, so the order left, up, right, down has to match the Nav
// constants from NavLeft to NavDown. Swapping two entries would send a move to the wrong
// neighbour.
UI::ScriptMethodRef s_Targets[4] = {{s_Class, "FindTargetLeft", 0},
                                          {s_Class, "FindTargetUp", 0},
                                          {s_Class, "FindTargetRight", 0},
                                          {s_Class, "FindTargetDown", 0}};

// The list hands out the address of its element slot, hence the cast to a pointer to a pointer and
// the dereference. The index is not checked here; callers keep it below ListCount.
Selectable* RegistryAt(int32_t i) { return *static_cast<Selectable**>(ScriptRuntime::ListElementAddress(Selectable::get_registry(), i)); }

Color ColorOf(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color32{r, g, b, a}.ToColor(); }

// A method of the object's class by name and parameter count, or null.
const ScriptRuntime::Method* MethodOf(ScriptRuntime::Object* o, const char* name, int params)
{
    // A null object gives null instead of a class lookup. The search starts from the object's own
    // class, not from the type the caller holds it as.
    return o ? ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(o), name, params) : nullptr;
}
} // namespace

// Gives null while the UI image is not loaded, which get_stateImage and Awake test for before they
// use the class. The result is not cached here.
ScriptRuntime::Class* UiClass(const char* name)
{
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.UI.dll");
    return image ? ScriptRuntime::FindClass(image, kNs, name) : nullptr;
}

// ---- value types -----------------------------------------------------------------------

bool Navigation::Equals(const Navigation& o) const
{
    // References are compared with SameObject, not as raw pointers. All five fields count even
    // when the mode ignores the targets: changing m_SelectOnUp in automatic mode still makes the
    // values unequal.
    return m_Mode == o.m_Mode && SameObject(m_SelectOnUp, o.m_SelectOnUp) && SameObject(m_SelectOnDown, o.m_SelectOnDown) &&
           SameObject(m_SelectOnLeft, o.m_SelectOnLeft) && SameObject(m_SelectOnRight, o.m_SelectOnRight);
}

TransitionColors TransitionColors::get_defaultColors()
{
    // In field order: normal, highlighted, pressed, disabled, multiplier, fade duration. Disabled
    // uses the same grey as pressed, 200, and differs only by its alpha of 128. A multiplier of 1
    // leaves the colours as given.
    return {ColorOf(255, 255, 255, 255), ColorOf(245, 245, 245, 255), ColorOf(200, 200, 200, 255), ColorOf(200, 200, 200, 128), 1.0f, 0.1f};
}

bool TransitionColors::Equals(const TransitionColors& o) const
{
    // The multiplier and the duration are compared exactly, so a duration of 0.1 against 0.1001
    // counts as a change and makes set_colors refresh.
    return m_NormalColor == o.m_NormalColor && m_HighlightedColor == o.m_HighlightedColor && m_PressedColor == o.m_PressedColor &&
           m_DisabledColor == o.m_DisabledColor && m_TintMultiplier == o.m_TintMultiplier && m_FadeDuration == o.m_FadeDuration;
}

bool SpriteState::Equals(const SpriteState& o) const
{
    return SameObject(m_HighlightedSprite, o.m_HighlightedSprite) && SameObject(m_PressedSprite, o.m_PressedSprite) &&
           SameObject(m_DisabledSprite, o.m_DisabledSprite);
}

void AnimationTriggerNames::Constructor()
{
    // These names go to the animator unchanged, so a controller that relies on the defaults needs
    // triggers spelled exactly this way.
    m_NormalTrigger = ScriptRuntime::NewString("Normal");
    m_HighlightedTrigger = ScriptRuntime::NewString("Highlighted");
    m_PressedTrigger = ScriptRuntime::NewString("Pressed");
    m_DisabledTrigger = ScriptRuntime::NewString("Disabled");
}

// ---- selectable ----------------------------------------------------------------------------

ScriptRuntime::ListObject* Selectable::s_Registry = nullptr;

ScriptRuntime::ListObject* Selectable::get_registry()
{
    // Created on first use, as the element class has to be looked up at run time. Later calls
    // return the same list, which keeps registering, removing and searching on one set of widgets.
    if (s_Registry == nullptr)
        s_Registry = ScriptRuntime::NewList(UiClass("Selectable"));
    return s_Registry;
}

void Selectable::Constructor()
{
    m_Navigation = Navigation::get_defaultNavigation();
    m_Transition = TransitionTint;
    m_Colors = TransitionColors::get_defaultColors();
    // Script objects are made in two steps, NewObject and then Constructor, so the trigger names
    // exist only after the second call.
    m_AnimationTriggers = static_cast<AnimationTriggerNames*>(ScriptRuntime::NewObject(UiClass("AnimationTriggerNames")));
    m_AnimationTriggers->Constructor();
    m_Interactable = true;
    // Starts as allowed, so until OnCanvasGroupChanged finds a blocking group, CanInteract depends
    // on m_Interactable alone.
    m_CanvasGroupsAllow = true;
    // Kept by the widget and refilled on each walk up the parents, which spares a new list per
    // walk.
    m_CanvasGroupScratch = ScriptRuntime::NewList(EngineClass("CanvasGroup").Get());
}

void Selectable::set_navigation(Navigation value)
{
    // Assigning an equal value returns early, so no refresh runs and no transition is started
    // again. The setters up to set_highlightGraphic follow the same pattern and differ only in how
    // they compare.
    if (m_Navigation.Equals(value))
        return;
    m_Navigation = value;
    OnPropertyChanged();
}

void Selectable::set_transition(int32_t value)
{
    if (m_Transition == value)
        return;
    m_Transition = value;
    OnPropertyChanged();
}

void Selectable::set_colors(TransitionColors value)
{
    if (m_Colors.Equals(value))
        return;
    m_Colors = value;
    OnPropertyChanged();
}

void Selectable::set_spriteState(SpriteState value)
{
    if (m_SpriteState.Equals(value))
        return;
    m_SpriteState = value;
    OnPropertyChanged();
}

void Selectable::set_animationTriggers(AnimationTriggerNames* value)
{
    // Compared as a pointer: another object with the same four names still counts as a change.
    // Editing names inside the current object does not pass through here and causes no refresh.
    if (m_AnimationTriggers == value)
        return;
    m_AnimationTriggers = value;
    OnPropertyChanged();
}

void Selectable::set_highlightGraphic(Behaviour* value)
{
    if (SameObject(m_HighlightGraphic, value))
        return;
    m_HighlightGraphic = value;
    OnPropertyChanged();
}

void Selectable::set_interactable(bool value)
{
    if (m_Interactable == value)
        return;
    // Stored before the selection is cleared, so a deselect event handled during that call already
    // finds the widget not interactable, and RefreshFromEvent leaves the visuals to the last line.
    m_Interactable = value;
    EventSystems::EventSystem* system = EventSystems::EventSystem::s_Primary;
    // Turning off needs no new m_VisualState, because RefreshVisuals substitutes the disabled
    // state. Turning on recomputes it, as events that arrived meanwhile changed the flags but not
    // the state. With no event to go by, m_PointerInside is enough for a highlight.
    if (!value)
    {
        // The selection is given up only when this widget holds it; a selection elsewhere is left
        // alone.
        if (IsAlive(system) && SameObject(system->m_Selection, EventSystems::GameObjectOf(this)))
            system->SetSelection(nullptr);
    }
    else
        RecomputeVisualState(nullptr);
    RefreshVisuals(false);
}

Behaviour* Selectable::get_stateImage()
{
    // A sprite change needs an Image. A highlight graphic of another class gives null, and
    // ShowStateSprite then does nothing.
    ScriptRuntime::Class* image = UiClass("Image");
    return image != nullptr && ScriptRuntime::IsInstance(m_HighlightGraphic, image) ? m_HighlightGraphic : nullptr;
}

Animator* Selectable::get_stateAnimator()
{
    // Fetched from the widget's own GameObject on each call, so an animator added or removed later
    // is noticed.
    return static_cast<Animator*>(EventSystems::GameObjectOf(this)->GetComponent(ScriptRuntime::SystemTypeFromClass(EngineClass("Animator").Get())));
}

bool Selectable::ShouldHighlight(UiEvent* e)
{
    // Pressed outranks highlighted, so a held widget answers no here. Past this line
    // m_PointerInside and m_PointerDown are not both true, which the cases below build on.
    if (!Live() || IsHeldDown())
        return false;
    // Being selected is enough for a highlight, wherever the pointer is.
    bool highlight = m_HasSelection;
    ScriptRuntime::Class* pointerClass = EventSystems::EventSystemsClass("UiPointerEvent");
    // Only a pointer event carries a press target; with any other event, or none, hovering
    // decides.
    if (e != nullptr && ScriptRuntime::IsInstance(e, pointerClass))
    {
        auto* p = static_cast<UiPointerEvent*>(e);
        GameObject* self = EventSystems::GameObjectOf(this);
        const bool pressedHere = SameObject(p->m_PressTarget, self);
        // Three cases highlight: pressed here and dragged off with the button still down; button
        // up and pointer inside while the event still names this object as press target; and plain
        // hovering with no live press target. A press that began on another widget and is dragged
        // over this one has inside true and down false but a foreign target, so it matches none.
        highlight |= (m_PointerDown && !m_PointerInside && pressedHere) || (!m_PointerDown && m_PointerInside && pressedHere) ||
                     (!m_PointerDown && m_PointerInside && !IsAlive(p->m_PressTarget));
    }
    else
        highlight |= m_PointerInside;
    return highlight;
}

void Selectable::RecomputeVisualState(UiEvent* e)
{
    // Does not yield the disabled state; RefreshVisuals lays that over the stored value. Pointer
    // inside with the button down gives pressed, dragging off gives highlighted if the press began
    // here, and releasing outside gives normal unless the widget is selected.
    m_VisualState = IsHeldDown() ? StatePressed : (ShouldHighlight(e) ? StateHighlighted : StateNormal);
}

void Selectable::RefreshVisuals(bool instant)
{
    // A local copy, so the disabled look does not overwrite m_VisualState. When the widget can be
    // used again, the state underneath is still there to show.
    int32_t state = m_VisualState;
    // Live comes first, so the virtual CanInteract is not called on a widget that is not live; its
    // stored state is passed on as it is.
    if (Live() && !SelectableCalls::CanInteract(this))
        state = StateDisabled;
    SelectableCalls::ApplyVisualState(this, state, instant);
}

void Selectable::RefreshFromEvent(UiEvent* e)
{
    // On a widget that cannot interact, events change only the flags. The stored state and the
    // look stay put, so hovering over a disabled button does not light it up.
    if (!Live() || !SelectableCalls::CanInteract(this))
        return;
    RecomputeVisualState(e);
    RefreshVisuals(false);
}

void Selectable::ApplyVisualState(int32_t state, bool instant)
{
    Color color{0, 0, 0, 1};
    // The normal state sets no sprite and relies on this null to take an earlier override away.
    Sprite* sprite = nullptr;
    ScriptRuntime::String* trigger = ScriptRuntime::NewString("");
    switch (state)
    {
    // m_AnimationTriggers is read for each of the four states, whatever the transition, so it must
    // not be null even on a widget that only tints.
    case StateNormal: color = m_Colors.m_NormalColor, trigger = m_AnimationTriggers->m_NormalTrigger; break;
    case StateHighlighted:
        color = m_Colors.m_HighlightedColor, sprite = m_SpriteState.m_HighlightedSprite, trigger = m_AnimationTriggers->m_HighlightedTrigger;
        break;
    case StatePressed: color = m_Colors.m_PressedColor, sprite = m_SpriteState.m_PressedSprite, trigger = m_AnimationTriggers->m_PressedTrigger; break;
    case StateDisabled: color = m_Colors.m_DisabledColor, sprite = m_SpriteState.m_DisabledSprite, trigger = m_AnimationTriggers->m_DisabledTrigger; break;
    default: break;
    }
    // Nothing is shown on an object that is inactive in the hierarchy, and the change is not
    // queued; OnEnable applies a state once the widget is enabled again.
    if (!EngineCall::GameObject_get_activeInHierarchy(EventSystems::GameObjectOf(this)))
        return;
    switch (m_Transition)
    {
    // The multiplier is applied here and not in TweenTint, so ResetVisualState can ask for plain
    // white without it. With a multiplier of 2, a red of 0.4 is passed on as 0.8.
    case TransitionTint: TweenTint(color * m_Colors.m_TintMultiplier, instant); break;
    case TransitionSpriteChange: ShowStateSprite(sprite); break;
    case TransitionAnimatorTrigger: FireStateTrigger(trigger); break;
    default: break;
    }
}

// The graphic is held as a plain Behaviour, so its fade is found by name. A graphic that is not
// alive, or has no FadeTint with four parameters, is left as it is. An instant change is the same
// call with a duration of 0.
void Selectable::TweenTint(Color color, bool instant)
{
    if (!IsAlive(m_HighlightGraphic))
        return;
    // The graphic's fade: colour, duration, ignore the time scale, include alpha.
    if (const ScriptRuntime::Method* fade = MethodOf(m_HighlightGraphic, "FadeTint", 4))
        ScriptRuntime::CallDirect<void>(fade, m_HighlightGraphic, color, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
}

void Selectable::ShowStateSprite(Sprite* sprite)
{
    // Null is passed through too, since the normal state and the reset use it to remove the
    // override.
    if (Behaviour* image = get_stateImage())
        static_cast<Image*>(image)->set_spriteOverride(sprite);
}

void Selectable::FireStateTrigger(ScriptRuntime::String* name)
{
    // Both callers have chosen by transition already; the test makes the method do nothing if it
    // is called for a widget that tints or swaps sprites.
    if (m_Transition != TransitionAnimatorTrigger)
        return;
    Animator* animator = get_stateAnimator();
    // IsAlive has to come first, as the tests after it use the animator. A zero-length name also
    // ends here, before the pending triggers are reset.
    if (!IsAlive(animator) || !EventSystems::IsActiveAndEnabled(animator) || !animator->get_hasBoundPlayables() ||
        ScriptRuntime::GetStringLength(name) == 0)
        return;
    // A trigger stays set until an animator transition consumes it. Without clearing all four, a
    // quick run of highlighted, pressed and normal could leave old triggers waiting and play them
    // later.
    animator->ResetTrigger(m_AnimationTriggers->m_NormalTrigger);
    animator->ResetTrigger(m_AnimationTriggers->m_PressedTrigger);
    animator->ResetTrigger(m_AnimationTriggers->m_HighlightedTrigger);
    animator->ResetTrigger(m_AnimationTriggers->m_DisabledTrigger);
    animator->SetTrigger(name);
}

void Selectable::ResetVisualState()
{
    // Hover, press and selection are forgotten, so a widget disabled under the pointer does not
    // come back highlighted. m_VisualState is not touched; OnEnable sets it anew.
    m_PointerInside = m_PointerDown = m_HasSelection = false;
    switch (m_Transition)
    {
    // White is the neutral tint, and the instant flag removes the state's colour without a fade.
    case TransitionTint: TweenTint(Color::get_white(), true); break;
    case TransitionSpriteChange: ShowStateSprite(nullptr); break;
    case TransitionAnimatorTrigger: FireStateTrigger(m_AnimationTriggers->m_NormalTrigger); break;
    default: break;
    }
}

// ---- navigation ---------------------------------------------------------------------------

Vector2 RectEdgePoint(RectTransform* rect, Vector2 direction)
{
    // Without a rect the edge shrinks to the local origin, so the search starts from the
    // transform's own position.
    if (rect == nullptr)
        return Vector2{0, 0};
    // Dividing by the larger component stretches the direction until it meets a square instead of
    // a circle: (0.6, 0.8) becomes (0.75, 1). A zero direction skips the division by zero and ends
    // at the centre.
    if (direction.x != 0 || direction.y != 0)
        direction = direction * (1.0f / std::fmax(std::fabs(direction.x), std::fabs(direction.y)));
    const Rect r = rect->get_rect();
    const Vector2 c = r.get_center();
    // Half the size times the scaled direction, counted from the centre. For a 100 by 40 rect
    // centred on 0, (0.75, 1) gives (37.5, 20), a point on the top edge.
    return Vector2{c.x + r.width * direction.x * 0.5f, c.y + r.height * direction.y * 0.5f};
}

namespace
{
// A plain Transform gives null instead of a wrong cast, so selectables without a RectTransform can
// still take part in the search.
RectTransform* AsRect(Transform* t, ScriptRuntime::Class* rectClass)
{
    return ScriptRuntime::IsInstance(t, rectClass) ? static_cast<RectTransform*>(t) : nullptr;
}
} // namespace

// Takes a world-space direction and scores each candidate's centre as seen from the point where
// that direction leaves this widget's rect. Returns null when no usable candidate lies ahead.
Selectable* Selectable::FindNavigationTargetWithin(Vector3 direction, Transform* scope)
{
    const Vector3 d = direction.get_normalized();
    Transform* t = get_transform();
    // A rect is described in local axes, so the world direction is turned back by the widget's
    // rotation before the edge point is sought. TransformPoint then brings that point back to
    // world space.
    const Vector3 local = Quaternion::Inverse(t->get_rotation()) * d;
    ScriptRuntime::Class* rectClass = EngineClass("RectTransform").Get();
    const Vector2 edge = RectEdgePoint(AsRect(t, rectClass), Vector2{local.x, local.y});
    const Vector3 origin = t->TransformPoint(Vector3{edge.x, edge.y, 0});
    Selectable* best = nullptr;
    float bestScore = -std::numeric_limits<float>::infinity();
    // The count is read again on each pass: CanInteract may run overriding code, and an index
    // tested just before use stays in range even if the list has shrunk.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(get_registry()); ++i)
    {
        Selectable* s = RegistryAt(i);
        // Navigation set to off excludes a widget as a target too, not only as a starting point.
        if (s == this || s->m_Navigation.m_Mode == NavigationOff || !IsAlive(s) || !SelectableCalls::CanInteract(s))
            continue;
        Transform* st = s->get_transform();
        if (scope && !st->IsChildOf(scope))
            continue;
        RectTransform* sr = AsRect(st, rectClass);
        // Without a rect, the candidate's own position stands in for its centre.
        const Vector2 c2 = sr ? sr->get_rect().get_center() : Vector2{0, 0};
        const Vector3 centre = st->TransformPoint(Vector3{c2.x, c2.y, 0});
        const Vector3 v = centre - origin;
        const float dot = d.x * v.x + d.y * v.y + d.z * v.z;
        // Drops what lies behind or exactly sideways. A centre that coincides with the origin has
        // a dot of 0 as well, so a zero v does not reach the division below.
        if (dot <= 0)
            continue;
        // This equals the cosine of the angle divided by the distance, so being near and being
        // well aligned both count. With d = (1, 0, 0), v = (2, 0, 0) scores 2 / 4 = 0.5, while (4,
        // 0, 0) scores 4 / 16 and (2, 2, 0) scores 2 / 8, both 0.25.
        const float score = dot / (v.x * v.x + v.y * v.y + v.z * v.z);
        // Strictly greater, so of two equal scores the earlier registry entry wins.
        if (score > bestScore)
        {
            best = s;
            bestScore = score;
        }
    }
    return best;
}

namespace
{
Selectable* FindTargetAlong(Selectable* self, Selectable* fixedTarget, int32_t bit, Vector3 axis)
{
    // Fixed mode returns the assigned target as it is, even null or one that cannot be used now;
    // MoveSelectionTo does the checking.
    if (self->m_Navigation.m_Mode == NavigationFixed)
        return fixedTarget;
    // Automatic mode holds both axis bits and passes for either axis. With LeftRight, a left move
    // gives 1 & 1 and searches, while an up move gives 1 & 2 = 0 and ends in null.
    if ((self->m_Navigation.m_Mode & bit) != 0)
        return self->FindNavigationTarget(self->get_transform()->get_rotation() * axis);
    return nullptr;
}
} // namespace

// The axes are the widget's own. FindTargetAlong turns them by its rotation, so on a widget turned
// by 90 degrees, left is not left on the screen.
Selectable* Selectable::FindTargetLeft() { return FindTargetAlong(this, m_Navigation.m_SelectOnLeft, NavigationLeftRight, Vector3{-1, 0, 0}); }
Selectable* Selectable::FindTargetRight() { return FindTargetAlong(this, m_Navigation.m_SelectOnRight, NavigationLeftRight, Vector3{1, 0, 0}); }
Selectable* Selectable::FindTargetUp() { return FindTargetAlong(this, m_Navigation.m_SelectOnUp, NavigationUpDown, Vector3{0, 1, 0}); }
Selectable* Selectable::FindTargetDown() { return FindTargetAlong(this, m_Navigation.m_SelectOnDown, NavigationUpDown, Vector3{0, -1, 0}); }

void Selectable::MoveSelectionTo(UiAxisEvent* e, Selectable* target)
{
    // With no usable target the event's selection is left as it is, so a move towards an empty
    // side changes nothing.
    if (IsAlive(target) && target->Live())
        e->set_selection(EventSystems::GameObjectOf(target));
}

void Selectable::SelectThis()
{
    EventSystems::EventSystem* system = EventSystems::EventSystem::s_Primary;
    // While the event system is in the middle of a selection change, a request made from a handler
    // is dropped instead of being nested in it.
    if (IsAlive(system) && !system->m_Selecting)
        system->SetSelection(EventSystems::GameObjectOf(this));
}

// ---- receivers ----------------------------------------------------------------------------

void Selectable::ReceiveMove(UiAxisEvent* e)
{
    // Other direction values would index outside s_Targets in FindTarget, so the range is tested
    // first.
    if (e->m_Direction >= EventSystems::NavLeft && e->m_Direction <= EventSystems::NavDown)
        MoveSelectionTo(e, SelectableCalls::FindTarget(this, e->m_Direction));
}

void Selectable::ReceivePointerDown(UiPointerEvent* e)
{
    if (e->m_MouseButton != EventSystems::ButtonLeft)
        return;
    EventSystems::EventSystem* system = EventSystems::EventSystem::s_Primary;
    // A press also selects, unless navigation is off or the widget cannot interact. This comes
    // before m_PointerDown is set, so a select event handled during the call sees the button still
    // up; the refresh below then settles on pressed if the pointer is inside.
    if (SelectableCalls::CanInteract(this) && m_Navigation.m_Mode != NavigationOff && IsAlive(system))
        system->SetSelection(EventSystems::GameObjectOf(this), e);
    // Recorded even when the widget cannot interact, just as ReceivePointerUp clears it in either
    // case.
    m_PointerDown = true;
    RefreshFromEvent(e);
}

void Selectable::ReceivePointerUp(UiPointerEvent* e)
{
    // The flag follows the left button alone, so releasing another button must not end the press.
    if (e->m_MouseButton != EventSystems::ButtonLeft)
        return;
    m_PointerDown = false;
    RefreshFromEvent(e);
}

void Selectable::ReceivePointerEnter(UiPointerEvent* e)
{
    // Set before the refresh, which derives the state from it. The event goes along for its press
    // target.
    m_PointerInside = true;
    RefreshFromEvent(e);
}

void Selectable::ReceivePointerExit(UiPointerEvent* e)
{
    // m_PointerDown is left alone, so with the button held the widget returns to pressed when the
    // pointer comes back.
    m_PointerInside = false;
    RefreshFromEvent(e);
}

void Selectable::ReceiveSelect(UiEvent* e)
{
    // This keeps the widget highlighted after the pointer has left.
    m_HasSelection = true;
    RefreshFromEvent(e);
}

void Selectable::ReceiveDeselect(UiEvent* e)
{
    // The highlight goes only if nothing else asks for it; a pointer still hovering can keep it.
    m_HasSelection = false;
    RefreshFromEvent(e);
}

// ---- engine messages --------------------------------------------------------------------

void Selectable::Awake()
{
    // A graphic assigned beforehand is kept; only a missing one is looked for, on the same
    // GameObject. If none is found, tinting does nothing.
    if (IsAlive(m_HighlightGraphic))
        return;
    if (ScriptRuntime::Class* graphic = UiClass("Graphic"))
        m_HighlightGraphic = static_cast<Behaviour*>(EventSystems::GameObjectOf(this)->GetComponent(ScriptRuntime::SystemTypeFromClass(graphic)));
}

void Selectable::OnEnable()
{
    // ListAdd takes the address of the element, so the pointer needs a variable to live in.
    Selectable* self = this;
    ScriptRuntime::ListAdd(get_registry(), &self);
    // The pointer flags are not consulted, so a hover shows again only with a later refresh from
    // an event.
    m_VisualState = m_HasSelection ? StateHighlighted : StateNormal;
    // Instant, so the widget appears in its state instead of fading into it.
    RefreshVisuals(true);
}

void Selectable::OnDisable()
{
    ScriptRuntime::ListObject* registry = get_registry();
    // Stops at the first match, as removal shifts the later entries down. If the widget is not
    // listed, the registry stays as it is.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(registry); ++i)
        if (RegistryAt(i) == this)
        {
            ScriptRuntime::ListRemoveAt(registry, i);
            break;
        }
    // Called virtually, so a derived widget's own reset runs in place of the default one.
    SelectableCalls::ResetVisualState(this);
}

void Selectable::OnCanvasGroupChanged()
{
    bool allow = true;
    ScriptRuntime::Object* groupType = ScriptRuntime::SystemTypeFromClass(EngineClass("CanvasGroup").Get());
    // Starts at the widget itself, so a group on its own GameObject counts as well as those on its
    // parents.
    for (Transform* t = get_transform(); t != nullptr; t = EventSystems::ParentOf(t))
    {
        ScriptRuntime::ListClear(m_CanvasGroupScratch);
        EngineCall::GameObject_GetComponentsInternal(EventSystems::GameObjectOf(t), groupType, false, false, true, false, m_CanvasGroupScratch);
        bool stop = false;
        for (int32_t i = 0; i < ScriptRuntime::ListCount(m_CanvasGroupScratch); ++i)
        {
            auto* group = *static_cast<CanvasGroup**>(ScriptRuntime::ListElementAddress(m_CanvasGroupScratch, i));
            // One blocking group settles the answer, so the levels above need not be asked.
            if (!group->get_interactable())
            {
                allow = false;
                stop = true;
            }
            // Such a group cuts off what is above it: if it is interactable itself and a parent's
            // group blocks, the walk ends here with allow still true. Other groups on the same
            // object are still read, because stop is tested after the inner loop.
            if (group->get_ignoreParentGroups())
                stop = true;
        }
        if (stop)
            break;
    }
    // Emptied so that the widget does not hold on to groups between calls.
    ScriptRuntime::ListClear(m_CanvasGroupScratch);
    // Refreshes only when the answer has changed, so other group changes do not restart a
    // transition.
    if (allow != m_CanvasGroupsAllow)
    {
        m_CanvasGroupsAllow = allow;
        OnPropertyChanged();
    }
}

// ---- virtual calls -------------------------------------------------------------------------

bool SelectableCalls::CanInteract(Selectable* s) { return ScriptRuntime::CallVirtual<bool>(s, s_CanInteract.Get()); }
void SelectableCalls::ApplyVisualState(Selectable* s, int32_t state, bool instant) { ScriptRuntime::CallVirtual<void>(s, s_Apply.Get(), state, instant); }
void SelectableCalls::ResetVisualState(Selectable* s) { ScriptRuntime::CallVirtual<void>(s, s_Reset.Get()); }
Selectable* SelectableCalls::FindTarget(Selectable* s, int32_t direction)
{
    // The direction is used as an index without a check; ReceiveMove has tested its range.
    return ScriptRuntime::CallVirtual<Selectable*>(s, s_Targets[direction].Get());
}

// ---- definitions ------------------------------------------------------------------------------

void DefineSelectable(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using EventSystems::kGet;
    using EventSystems::kSet;
    // Gives a field's earlier serialized name, so data saved under that name still loads into the
    // present field. Dropping such an attribute would lose those values.
    constexpr const char* kFormer = "VororEngine.Serialization.FormerlySerializedAs";
    constexpr const char* kSerialized = "VororEngine.SerializeField";
    // Names and numbers are spelled out apart from the C++ enums, so a value added or renumbered
    // in the header has to be changed here too.
    m.DefineEnum<SelectionState>(kNs, "SelectionState").Value("Normal", 0).Value("Highlighted", 1).Value("Pressed", 2).Value("Disabled", 3);
    m.DefineEnum<TransitionKind>(kNs, "TransitionKind").Value("Off", 0).Value("Tint", 1).Value("SpriteChange", 2).Value("AnimatorTrigger", 3);
    m.DefineEnum<NavigationMode>(kNs, "NavigationMode").Value("Off", 0).Value("LeftRight", 1).Value("UpDown", 2).Value("Auto", 3).Value("Fixed", 4);
    using N = Navigation;
    // m_Mode is a plain int32_t in C++, so its script enum has to be given by name.
    m.DefineValueType<N>(kNs, "Navigation")
        .Attribute("System.SerializableAttribute")
        .Field("m_Mode", &N::m_Mode, "VororEngine.UI.NavigationMode", kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"mode"})
        .Field("m_SelectOnUp", &N::m_SelectOnUp, "VororEngine.UI.Selectable", kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"selectOnUp"})
        .Field("m_SelectOnDown", &N::m_SelectOnDown, "VororEngine.UI.Selectable", kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"selectOnDown"})
        .Field("m_SelectOnLeft", &N::m_SelectOnLeft, "VororEngine.UI.Selectable", kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"selectOnLeft"})
        .Field("m_SelectOnRight", &N::m_SelectOnRight, "VororEngine.UI.Selectable", kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"selectOnRight"})
        .Method<&N::get_defaultNavigation>("get_defaultNavigation")
        .Method<kGet<&N::m_Mode>>("get_mode").Method<kSet<&N::m_Mode>>("set_mode", {"value"})
        .Method<kGet<&N::m_SelectOnUp>>("get_selectOnUp").Method<kSet<&N::m_SelectOnUp>>("set_selectOnUp", {"value"})
        .Method<kGet<&N::m_SelectOnDown>>("get_selectOnDown").Method<kSet<&N::m_SelectOnDown>>("set_selectOnDown", {"value"})
        .Method<kGet<&N::m_SelectOnLeft>>("get_selectOnLeft").Method<kSet<&N::m_SelectOnLeft>>("set_selectOnLeft", {"value"})
        .Method<kGet<&N::m_SelectOnRight>>("get_selectOnRight").Method<kSet<&N::m_SelectOnRight>>("set_selectOnRight", {"value"});
    using C = TransitionColors;
    // The script accessors of m_TintMultiplier are called get_colorMultiplier and
    // set_colorMultiplier, so a search for the field's name does not find its script users.
    m.DefineValueType<C>(kNs, "TransitionColors")
        .Attribute("System.SerializableAttribute")
        .Field("m_NormalColor", &C::m_NormalColor, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"normalColor"})
        .Field("m_HighlightedColor", &C::m_HighlightedColor, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"highlightedColor"}).Attribute(kFormer, {"m_SelectedColor"})
        .Field("m_PressedColor", &C::m_PressedColor, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"pressedColor"})
        .Field("m_DisabledColor", &C::m_DisabledColor, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"disabledColor"})
        .Field("m_TintMultiplier", &C::m_TintMultiplier, kFieldPrivate).Attribute(kSerialized)
        .Field("m_FadeDuration", &C::m_FadeDuration, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"fadeDuration"})
        .Method<&C::get_defaultColors>("get_defaultColors")
        .Method<kGet<&C::m_NormalColor>>("get_normalColor").Method<kSet<&C::m_NormalColor>>("set_normalColor", {"value"})
        .Method<kGet<&C::m_HighlightedColor>>("get_highlightedColor").Method<kSet<&C::m_HighlightedColor>>("set_highlightedColor", {"value"})
        .Method<kGet<&C::m_PressedColor>>("get_pressedColor").Method<kSet<&C::m_PressedColor>>("set_pressedColor", {"value"})
        .Method<kGet<&C::m_DisabledColor>>("get_disabledColor").Method<kSet<&C::m_DisabledColor>>("set_disabledColor", {"value"})
        .Method<kGet<&C::m_TintMultiplier>>("get_colorMultiplier").Method<kSet<&C::m_TintMultiplier>>("set_colorMultiplier", {"value"})
        .Method<kGet<&C::m_FadeDuration>>("get_fadeDuration").Method<kSet<&C::m_FadeDuration>>("set_fadeDuration", {"value"});
    using SS = SpriteState;
    // These setters write the struct's field and nothing more. A widget takes notice when the
    // whole value goes through set_spriteState.
    m.DefineValueType<SS>(kNs, "SpriteState")
        .Attribute("System.SerializableAttribute")
        .Field("m_HighlightedSprite", &SS::m_HighlightedSprite, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"m_SelectedSprite"}).Attribute(kFormer, {"highlightedSprite"})
        .Field("m_PressedSprite", &SS::m_PressedSprite, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"pressedSprite"})
        .Field("m_DisabledSprite", &SS::m_DisabledSprite, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"disabledSprite"})
        .Method<kGet<&SS::m_HighlightedSprite>>("get_highlightedSprite").Method<kSet<&SS::m_HighlightedSprite>>("set_highlightedSprite", {"value"})
        .Method<kGet<&SS::m_PressedSprite>>("get_pressedSprite").Method<kSet<&SS::m_PressedSprite>>("set_pressedSprite", {"value"})
        .Method<kGet<&SS::m_DisabledSprite>>("get_disabledSprite").Method<kSet<&SS::m_DisabledSprite>>("set_disabledSprite", {"value"});
    using T = AnimationTriggerNames;
    // A class, unlike the three value types above, so several widgets can hold one instance. A
    // changed name then applies to each of them the next time a trigger is fired.
    m.DefineClass<T>(kNs, "AnimationTriggerNames")
        .Attribute("System.SerializableAttribute")
        .Field("m_NormalTrigger", &T::m_NormalTrigger, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"normalTrigger"})
        .Field("m_HighlightedTrigger", &T::m_HighlightedTrigger, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"highlightedTrigger"}).Attribute(kFormer, {"m_SelectedTrigger"})
        .Field("m_PressedTrigger", &T::m_PressedTrigger, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"pressedTrigger"})
        .Field("m_DisabledTrigger", &T::m_DisabledTrigger, kFieldPrivate).Attribute(kSerialized).Attribute(kFormer, {"disabledTrigger"})
        .Method<&T::Constructor>(".ctor")
        .Method<kGet<&T::m_NormalTrigger>>("get_normalTrigger").Method<kSet<&T::m_NormalTrigger>>("set_normalTrigger", {"value"})
        .Method<kGet<&T::m_HighlightedTrigger>>("get_highlightedTrigger").Method<kSet<&T::m_HighlightedTrigger>>("set_highlightedTrigger", {"value"})
        .Method<kGet<&T::m_PressedTrigger>>("get_pressedTrigger").Method<kSet<&T::m_PressedTrigger>>("set_pressedTrigger", {"value"})
        .Method<kGet<&T::m_DisabledTrigger>>("get_disabledTrigger").Method<kSet<&T::m_DisabledTrigger>>("set_disabledTrigger", {"value"});

    using S = Selectable;
    // Marks run-time state, such as the pointer and selection flags, which is worked out anew
    // instead of being saved with the widget.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    // The operations that SelectableCalls reaches have to stay registered as virtual, or a derived
    // class's version would not be called. Engine messages are marked as overrides because they
    // replace those of the parent.
    auto s = m.DefineClass<S>(kNs, "Selectable");
    s.Parent<UI::UiComponentBase>()
        .Field("m_Navigation", &S::m_Navigation, kFieldPrivate).Attribute("VororEngine.SerializeField").Attribute(kFormer, {"navigation"})
        .Field("m_Transition", &S::m_Transition, "VororEngine.UI.TransitionKind", kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Attribute(kFormer, {"transition"})
        .Field("m_Colors", &S::m_Colors, kFieldPrivate).Attribute("VororEngine.SerializeField").Attribute(kFormer, {"colors"})
        .Field("m_SpriteState", &S::m_SpriteState, kFieldPrivate).Attribute("VororEngine.SerializeField").Attribute(kFormer, {"spriteState"})
        .Field("m_AnimationTriggers", &S::m_AnimationTriggers, kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Attribute(kFormer, {"animationTriggers"})
        .Field("m_Interactable", &S::m_Interactable, kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Field("m_HighlightGraphic", &S::m_HighlightGraphic, "VororEngine.UI.Graphic", kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Attribute(kFormer, {"highlightGraphic"}).Attribute(kFormer, {"m_HighlightGraphic"})
        .Field("m_CanvasGroupsAllow", &S::m_CanvasGroupsAllow, kState)
        .Field("m_VisualState", &S::m_VisualState, "VororEngine.UI.SelectionState", kState)
        .Field("m_PointerInside", &S::m_PointerInside, kState)
        .Field("m_PointerDown", &S::m_PointerDown, kState)
        .Field("m_HasSelection", &S::m_HasSelection, kState)
        .Field("m_CanvasGroupScratch", &S::m_CanvasGroupScratch, "System.Collections.Generic.List`1[VororEngine.CanvasGroup]", kState)
        .StaticField("s_Registry", &S::s_Registry, "System.Collections.Generic.List`1[VororEngine.UI.Selectable]", kFieldPrivate)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::CanInteract>("CanInteract").Virtual()
        .Method<&S::ResetVisualState>("ResetVisualState").Virtual()
        .Method<&S::ApplyVisualState>("ApplyVisualState", {"state", "instant"}).Virtual()
        .Method<&S::FindTargetLeft>("FindTargetLeft").Virtual()
        .Method<&S::FindTargetRight>("FindTargetRight").Virtual()
        .Method<&S::FindTargetUp>("FindTargetUp").Virtual()
        .Method<&S::FindTargetDown>("FindTargetDown").Virtual()
        .Method<&S::ReceiveMove>("ReceiveMove", {"eventData"}).Virtual()
        .Method<&S::ReceivePointerDown>("ReceivePointerDown", {"eventData"}).Virtual()
        .Method<&S::ReceivePointerUp>("ReceivePointerUp", {"eventData"}).Virtual()
        .Method<&S::ReceivePointerEnter>("ReceivePointerEnter", {"eventData"}).Virtual()
        .Method<&S::ReceivePointerExit>("ReceivePointerExit", {"eventData"}).Virtual()
        .Method<&S::ReceiveSelect>("ReceiveSelect", {"eventData"}).Virtual()
        .Method<&S::ReceiveDeselect>("ReceiveDeselect", {"eventData"}).Virtual()
        .Method<&S::Awake>("Awake").Override()
        .Method<&S::OnEnable>("OnEnable").Override()
        .Method<&S::OnDisable>("OnDisable").Override()
        .Method<&S::OnCanvasGroupChanged>("OnCanvasGroupChanged").Override()
        .Method<&S::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override()
        .Method<&S::RegistryAsObject>("get_registry")
        .Method<kGet<&S::m_Navigation>>("get_navigation").Method<&S::set_navigation>("set_navigation", {"value"})
        .Method<kGet<&S::m_Transition>>("get_transition").Method<&S::set_transition>("set_transition", {"value"})
        .Method<kGet<&S::m_Colors>>("get_colors").Method<&S::set_colors>("set_colors", {"value"})
        .Method<kGet<&S::m_SpriteState>>("get_spriteState").Method<&S::set_spriteState>("set_spriteState", {"value"})
        .Method<kGet<&S::m_AnimationTriggers>>("get_animationTriggers").Method<&S::set_animationTriggers>("set_animationTriggers", {"value"})
        .Method<kGet<&S::m_HighlightGraphic>>("get_highlightGraphic").Method<&S::set_highlightGraphic>("set_highlightGraphic", {"value"})
        .Method<&S::get_interactable>("get_interactable").Method<&S::set_interactable>("set_interactable", {"value"})
        .Method<&S::get_stateImage>("get_stateImage").Method<kSet<&S::m_HighlightGraphic>>("set_stateImage", {"value"})
        .Method<&S::get_stateAnimator>("get_stateAnimator")
        .Method<kGet<&S::m_PointerInside>>("get_pointerInside").Method<kSet<&S::m_PointerInside>>("set_pointerInside", {"value"})
        .Method<kGet<&S::m_PointerDown>>("get_pointerDown").Method<kSet<&S::m_PointerDown>>("set_pointerDown", {"value"})
        .Method<kGet<&S::m_HasSelection>>("get_hasSelection").Method<kSet<&S::m_HasSelection>>("set_hasSelection", {"value"})
        .Method<kGet<&S::m_VisualState>>("get_visualState")
        .Method<&S::SelectThis>("SelectThis")
        .Method<&S::FindNavigationTarget>("FindNavigationTarget", {"dir"})
        .Method<&S::IsHeldDown>("IsHeldDown")
        .Method<&S::ShouldHighlight>("ShouldHighlight", {"input"})
        .Method<&S::RecomputeVisualState>("RecomputeVisualState", {"eventData"})
        .Method<&S::RefreshVisuals>("RefreshVisuals", {"instant"});
    // Each kind listed here needs its Receive method registered above. The temporary string lives
    // until the end of the statement, which keeps c_str valid during the call.
    for (int32_t kind : {EventSystems::KindMove, EventSystems::KindPointerDown, EventSystems::KindPointerUp, EventSystems::KindPointerEnter,
                         EventSystems::KindPointerExit, EventSystems::KindSelect, EventSystems::KindDeselect})
        s.Implements((std::string("VororEngine.EventSystems.") + EventSystems::ReceiverInterfaceName(kind)).c_str());
}
} // namespace VororEngine::UI
