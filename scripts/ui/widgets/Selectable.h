// The base of every interactive widget: one visual state from pointer and
// selection events, shown by a colour fade, a sprite override or an animator
// trigger; the registry of enabled selectables and navigation between them.
#pragma once

#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/core/UICore.h"
#include "scripts/ui/eventsystems/EventData.h"

namespace VororEngine::UI
{
using EventSystems::UiAxisEvent;
using EventSystems::UiEvent;
using EventSystems::UiPointerEvent;

// Ordinary events lead to the first three; disabled is chosen when the state is shown.
// DefineSelectable repeats these numbers.
enum SelectionState : int32_t
{
    StateNormal = 0,
    StateHighlighted = 1,
    StatePressed = 2,
    StateDisabled = 3
};

enum TransitionKind : int32_t
{
    TransitionOff = 0,
    TransitionTint = 1,
    TransitionSpriteChange = 2,
    TransitionAnimatorTrigger = 3
};

// LeftRight and UpDown are bits and Auto is both, 1 | 2 = 3. Fixed is 4, outside those bits, so it
// is tested by equality before the mask.
enum NavigationMode : int32_t
{
    NavigationOff = 0,
    NavigationLeftRight = 1,
    NavigationUpDown = 2,
    NavigationAuto = 3,
    NavigationFixed = 4
};

struct Selectable;

struct Navigation
{
    int32_t m_Mode;
    // The four targets are followed only in fixed mode; null means no move that way.
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;

    static Navigation get_defaultNavigation() { return {NavigationAuto, nullptr, nullptr, nullptr, nullptr}; }
    bool Equals(const Navigation& other) const;
};

struct TransitionColors
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    // Applied when a state is shown, so the stored colours stay unscaled.
    float m_TintMultiplier;
    // Ignored by instant changes.
    float m_FadeDuration;

    static TransitionColors get_defaultColors();
    bool Equals(const TransitionColors& other) const;
};

// A null sprite means that the state shows no override.
struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;

    bool Equals(const SpriteState& other) const;
};

// Constructor has to run after allocation, or the default names are not set.
struct AnimationTriggerNames : ScriptRuntime::Object
{
    ScriptRuntime::String* m_NormalTrigger;
    ScriptRuntime::String* m_HighlightedTrigger;
    ScriptRuntime::String* m_PressedTrigger;
    ScriptRuntime::String* m_DisabledTrigger;

    void Constructor();
};

// Holds the settings, changed through setters that refresh the look, and the run-time flags,
// written by the receivers and cleared by the reset.
struct Selectable : UI::UiComponentBase
{
    Navigation m_Navigation;
    int32_t m_Transition;
    TransitionColors m_Colors;
    SpriteState m_SpriteState;
    AnimationTriggerNames* m_AnimationTriggers;
    bool m_Interactable;
    // Receives the tint and, if it is an Image, the sprite override.
    Behaviour* m_HighlightGraphic; // a Graphic
    bool m_CanvasGroupsAllow;
    // A SelectionState, set by OnEnable and then by events.
    int32_t m_VisualState;
    bool m_PointerInside;
    // Follows the left button and stays true while the pointer is dragged off.
    bool m_PointerDown;
    bool m_HasSelection;
    ScriptRuntime::ListObject* m_CanvasGroupScratch; // List<CanvasGroup>

    static ScriptRuntime::ListObject* s_Registry; // List<Selectable>, in enabling order
    static ScriptRuntime::ListObject* get_registry();
    // The same list under the plain object type, for registration with the script runtime.
    static ScriptRuntime::Object* RegistryAsObject() { return get_registry(); }

    void Constructor();

    // Properties.
    void set_navigation(Navigation value);
    void set_transition(int32_t value);
    void set_colors(TransitionColors value);
    void set_spriteState(SpriteState value);
    void set_animationTriggers(AnimationTriggerNames* value);
    void set_highlightGraphic(Behaviour* value);
    // The widget's own switch; CanInteract takes the canvas groups into account as well.
    bool get_interactable() { return m_Interactable; }
    void set_interactable(bool value);
    Behaviour* get_stateImage();
    Animator* get_stateAnimator();

    // Virtual operations: default bodies.
    bool CanInteract() { return m_CanvasGroupsAllow && m_Interactable; }
    void ResetVisualState();
    // The state is passed in because it can differ from m_VisualState while the widget is
    // disabled.
    void ApplyVisualState(int32_t state, bool instant);
    Selectable* FindTargetLeft();
    Selectable* FindTargetRight();
    Selectable* FindTargetUp();
    Selectable* FindTargetDown();

    // Receivers (overridable).
    void ReceiveMove(UiAxisEvent* e);
    void ReceivePointerDown(UiPointerEvent* e);
    void ReceivePointerUp(UiPointerEvent* e);
    void ReceivePointerEnter(UiPointerEvent* e);
    void ReceivePointerExit(UiPointerEvent* e);
    void ReceiveSelect(UiEvent* e);
    void ReceiveDeselect(UiEvent* e);

    void SelectThis();
    Selectable* FindNavigationTarget(Vector3 direction) { return FindNavigationTargetWithin(direction, nullptr); }
    // The same search among the selectables below `scope` only (all when null).
    Selectable* FindNavigationTargetWithin(Vector3 direction, Transform* scope);
    static void MoveSelectionTo(UiAxisEvent* e, Selectable* target);
    // Both flags are needed: once dragged off, a press is no longer held, though the button is
    // still down.
    bool IsHeldDown() { return Live() && m_PointerInside && m_PointerDown; }
    bool ShouldHighlight(UiEvent* e);
    void RecomputeVisualState(UiEvent* e);
    void RefreshVisuals(bool instant);
    void RefreshFromEvent(UiEvent* e);
    // Shows the stored state again without recomputing it, as a changed setting does not alter the
    // flags.
    void OnPropertyChanged() { RefreshVisuals(false); }
    void TweenTint(Color color, bool instant);
    void ShowStateSprite(Sprite* sprite);
    void FireStateTrigger(ScriptRuntime::String* name);

    void Awake();
    void OnEnable();
    void OnDisable();
    void OnCanvasGroupChanged();
    // Animation writes fields without going through the setters, so the refresh they would have
    // made happens here.
    void OnDidApplyAnimationProperties() { OnPropertyChanged(); }
};

// Calls through the most derived class's operations.
struct SelectableCalls
{
    static bool CanInteract(Selectable* s);
    static void ApplyVisualState(Selectable* s, int32_t state, bool instant);
    static void ResetVisualState(Selectable* s);
    // The direction must be one of the four Nav directions, as it indexes a table of four.
    static Selectable* FindTarget(Selectable* s, int32_t direction);
};

// The result is in the rect's local space. Only the ratio of the components and their signs
// matter, so (2, 0) and (1, 0) give the same point.
Vector2 RectEdgePoint(RectTransform* rect, Vector2 direction);
ScriptRuntime::Class* UiClass(const char* name);

void DefineSelectable(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
