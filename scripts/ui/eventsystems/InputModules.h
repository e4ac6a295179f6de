// Input modules: the adapter every module reads input through, the module
// base the event system runs, the pointer module with one reused record per
// pointer, and the standalone and touch modules.
#pragma once

#include "scripts/engine/EngineInput.h"
#include "scripts/ui/core/UICore.h"
#include "scripts/ui/eventsystems/EventData.h"

namespace VororEngine::EventSystems
{
// Reads the engine's input; a derived adapter may stand in for it (tests, replays).
struct InputAdapter : UI::UiComponentBase
{
    ScriptRuntime::String* get_compositionString();
    int32_t get_imeCompositionMode();
    void set_imeCompositionMode(int32_t value);
    Vector2 get_compositionCursorPos();
    void set_compositionCursorPos(Vector2 value);
    bool get_mousePresent();
    bool GetMouseButtonDown(int32_t button);
    bool GetMouseButtonUp(int32_t button);
    bool GetMouseButton(int32_t button);
    Vector2 get_mousePosition();
    Vector2 get_mouseScrollDelta();
    bool get_touchSupported();
    int32_t get_touchCount();
    Touch GetTouch(int32_t index);
    float GetAxisRaw(ScriptRuntime::String* axisName);
    bool GetButtonDown(ScriptRuntime::String* buttonName);
};

// Calls of an adapter's operations through its class's overrides.
struct AdapterCalls
{
    // InputAdapter's operations are plain C++ members, so calling one directly on a derived
    // adapter runs the base body. These static forms take the adapter as the first argument and
    // reach its own class instead. The composition mode and cursor position accessors have no
    // counterpart here.
    static bool MousePresent(InputAdapter* a);
    static bool MouseButtonDown(InputAdapter* a, int32_t button);
    static bool MouseButtonUp(InputAdapter* a, int32_t button);
    static bool MouseButton(InputAdapter* a, int32_t button);
    static Vector2 MousePosition(InputAdapter* a);
    static Vector2 MouseScrollDelta(InputAdapter* a);
    static bool TouchSupported(InputAdapter* a);
    static int32_t TouchCount(InputAdapter* a);
    static Touch GetTouch(InputAdapter* a, int32_t index);
    static float AxisRaw(InputAdapter* a, ScriptRuntime::String* name);
    static bool ButtonDown(InputAdapter* a, ScriptRuntime::String* name);
    static ScriptRuntime::String* CompositionString(InputAdapter* a);
};

// The operations below are not C++ virtuals. A derived struct that declares the same name, as
// PointerModule does with IsPointerOverObject, hides the base body, and a call through an
// InputModule pointer still runs the one here. Code that holds a module by its base type has to go
// through ModuleCalls.
struct InputModule : UI::UiComponentBase
{
    ScriptRuntime::ListObject* m_HitScratch; // List<RaycastResult>
    UiAxisEvent* m_AxisEventCache;
    EventSystem* m_System;
    UiEvent* m_EventCache;
    InputAdapter* m_AdapterOverride;
    InputAdapter* m_DefaultAdapter;

    void Constructor();
    InputAdapter* get_adapter();
    EventSystem* get_system() { return m_System; }
    void OnEnable();
    void OnDisable();
    static RaycastResult FirstValidHit(ScriptRuntime::ListObject* hits);
    // The short form fixes the dead zone at 0.6; MakeAxisEvent takes its dead zone from the caller
    // instead.
    static int32_t DirectionOf(float x, float y) { return DirectionOf(x, y, 0.6f); }
    static int32_t DirectionOf(float x, float y, float deadZone);
    static GameObject* CommonAncestor(GameObject* a, GameObject* b);
    void UpdateHover(UiPointerEvent* record, GameObject* newTarget);

    // Virtual operations: default bodies.
    UiAxisEvent* MakeAxisEvent(float x, float y, float deadZone);
    UiEvent* MakeEvent();
    // The default answers false for any id, because this base holds no pointer records.
    // PointerModule, which has them, declares its own.
    bool IsPointerOverObject(int32_t) { return false; }
    bool WantsActivation();
    void Deactivate() {}
    void Activate() {}
    void Tick() {}
    // A module counts as supported unless its class says otherwise; both concrete modules below
    // declare their own test.
    bool IsSupported() { return true; }
};

// Calls of a module's virtual operations through its class's overrides.
struct ModuleCalls
{
    // HandleFrame has no default body in InputModule or PointerModule, so the class of the module
    // passed here has to supply one, as StandaloneInputModule and TouchInputModule do.
    static void HandleFrame(InputModule* m);
    static UiEvent* MakeEvent(InputModule* m);
    static UiAxisEvent* MakeAxisEvent(InputModule* m, float x, float y, float deadZone);
    static bool IsPointerOverObject(InputModule* m, int32_t id);
    static bool WantsActivation(InputModule* m);
    static void Deactivate(InputModule* m);
    static void Activate(InputModule* m);
    static void Tick(InputModule* m);
    static bool IsSupported(InputModule* m);
    // The hover and drag updates are declared in PointerModule, not in InputModule, although the
    // parameter has the base type. Pass a module whose class defines them.
    static void UpdatePointerHover(InputModule* m, UiPointerEvent* record);
    static void UpdatePointerDrag(InputModule* m, UiPointerEvent* record);
};

// What one button did within a single frame. A press and release that both fall into the same
// frame have a value of their own, so a quick click is not lost. The values are not bit flags: 2
// is not the union of 0 and 1, so compare them or ask ButtonFrameEvent.
enum PressTransition : int32_t
{
    TransitionPressed = 0,
    TransitionReleased = 1,
    TransitionPressedAndReleased = 2,
    TransitionNotChanged = 3
};

// Ties a button's transition to the pointer record it belongs to. TransitionPressed is 0, so a
// zero-filled event reads as pressed; the transition has to be stored before the event is asked.
struct ButtonFrameEvent : ScriptRuntime::Object
{
    int32_t m_ButtonTransition;
    UiPointerEvent* m_Record;

    // PressedAndReleased satisfies both questions: a transition of 2 gives true here and in
    // WasReleased, while 3 gives false in both. Handle the two as separate tests, not as if and
    // else.
    bool WasPressed() { return m_ButtonTransition == TransitionPressed || m_ButtonTransition == TransitionPressedAndReleased; }
    bool WasReleased() { return m_ButtonTransition == TransitionReleased || m_ButtonTransition == TransitionPressedAndReleased; }
};

struct MouseButtonEntry : ScriptRuntime::Object
{
    int32_t m_ButtonKind;
    ButtonFrameEvent* m_FrameEvent;
};

struct MouseSnapshot : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* m_Entries; // List<MouseButtonEntry>

    void Constructor();
    bool AnyPressed();
    bool AnyReleased();
    MouseButtonEntry* EntryFor(int32_t button);
    void Store(int32_t button, int32_t transition, UiPointerEvent* record);
};

struct PointerModule : InputModule
{
    ScriptRuntime::DictionaryObject* m_Pointers; // Dictionary<int, UiPointerEvent>
    MouseSnapshot* m_Mouse;

    // The mouse sources are negative, which keeps them apart from zero and positive ids in the
    // same int range.
    static constexpr int32_t LeftMouseSource = -1;
    static constexpr int32_t RightMouseSource = -2;
    static constexpr int32_t MiddleMouseSource = -3;

    void Constructor();
    bool FindPointer(int32_t id, UiPointerEvent** record, bool create);
    void ForgetPointer(UiPointerEvent* record);
    UiPointerEvent* TouchEventFor(Touch touch, bool* pressed, bool* released);
    static void CopyPointer(UiPointerEvent* from, UiPointerEvent* to);
    int32_t TransitionOf(int32_t button);
    // Without an id the mouse is read as id 0, the same default that
    // StandaloneInputModule::ProcessMouse uses.
    MouseSnapshot* ReadMouse() { return ReadMouse(0); }
    MouseSnapshot* ReadMouse(int32_t id);
    UiPointerEvent* LastPointer(int32_t id);
    static bool PastDragThreshold(Vector2 pressPoint, Vector2 point, float threshold, bool apply);
    void UpdatePointerHover(UiPointerEvent* record);
    void UpdatePointerDrag(UiPointerEvent* record);
    bool IsPointerOverObject(int32_t id);
    void DropAllPointers();
    void DeselectOnNewPress(GameObject* pressedObject, UiPointerEvent* record);
    ScriptRuntime::String* ToString();
    // The raycast of one pointer into its current hit.
    void RaycastPointer(UiPointerEvent* record);
    // Touches and mouse buttons share these (the touch module's are the standalone module's).
    bool ProcessTouches();
    // Touch takes the common press path with the mouse flag off, so a change to HandlePress
    // affects touch and mouse callers alike.
    void HandleTouchPress(UiPointerEvent* record, bool pressed, bool released) { HandlePress(record, pressed, released, false); }
    void HandlePress(UiPointerEvent* record, bool pressed, bool released, bool mouse);
};

struct StandaloneInputModule : PointerModule
{
    float m_LastActionTime;
    Vector2 m_LastMoveAxis;
    int32_t m_RepeatCount;
    Vector2 m_PreviousMouse;
    Vector2 m_CurrentMouse;
    // Handed out by get_focusedObject without a liveness test, so callers have to check it
    // themselves.
    GameObject* m_FocusedObject;
    ScriptRuntime::String* m_HorizontalAxisName;
    ScriptRuntime::String* m_VerticalAxisName;
    ScriptRuntime::String* m_SubmitButtonName;
    ScriptRuntime::String* m_CancelButtonName;
    float m_ActionsPerSecond;
    float m_RepeatDelaySeconds;
    bool m_ForceModuleActive;

    void Constructor();
    bool FocusBlocked();
    void Tick();
    bool IsSupported();
    bool WantsActivation();
    void Activate();
    // Deactivation does nothing beyond dropping the pointers. The move axis, repeat count and
    // focused object keep their values until other code changes them.
    void Deactivate() { DropAllPointers(); }
    void HandleFrame();
    bool SendSubmitAndCancel();
    Vector2 ReadMoveAxes();
    bool SendMove();
    void ProcessMouse() { ProcessMouse(0); }
    void ProcessMouse(int32_t id);
    bool SendSelectionUpdate();
    void HandleMousePress(ButtonFrameEvent* frame);
    GameObject* get_focusedObject() { return m_FocusedObject; }
};

// Derives from PointerModule and not from StandaloneInputModule, so it has mouse positions and a
// force flag of its own. The touch handling it shares with the standalone module comes from the
// common base.
struct TouchInputModule : PointerModule
{
    Vector2 m_PreviousMouse;
    Vector2 m_CurrentMouse;
    bool m_ForceModuleActive;

    // Runs the base constructor and sets none of this struct's own fields, which keep the values
    // they had on allocation.
    void Constructor() { PointerModule::Constructor(); }
    void Tick();
    bool IsSupported();
    bool WantsActivation();
    bool UsesMouseAsTouch();
    void HandleFrame();
    void EmulateTouchWithMouse();
    void Deactivate() { DropAllPointers(); }
    ScriptRuntime::String* ToString();
};

void DefineInputModules(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::EventSystems
