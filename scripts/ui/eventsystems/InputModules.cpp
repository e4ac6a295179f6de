/*
 * Turns mouse, touch, axis and button input into UI events. An InputAdapter supplies the raw input
 * through virtual calls, so a script subclass can replace a reading. Tick records the mouse
 * position, and HandleFrame does the sending: PointerModule keeps one UiPointerEvent per source in
 * m_Pointers, gives it the current hit from the EventSystem, and runs press, hover and drag
 * handling on it. The standalone module adds keyboard navigation, and the touch module can let the
 * mouse play a finger. Event objects are reused between frames, so receivers should not rely on
 * their contents later.
 */
#include "scripts/ui/eventsystems/InputModules.h"

#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/eventsystems/EventSystem.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";

bool Approximately(float a, float b)
{
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}

// Tested by ReadMouse, UpdatePointerHover and UpdatePointerDrag, so that a locked cursor neither
// hovers nor drags.
bool CursorLocked() { return EngineCall::Cursor_get_lockState() == 1; }

ScriptRuntime::Class* Int32Class() { return ScriptRuntime::FindCorlibClass("System", "Int32"); }

// Slots come from HashedNextSlot, which starts from -1 and returns -1 at the end.
UiPointerEvent* SlotValue(ScriptRuntime::DictionaryObject* d, int32_t slot)
{
    return static_cast<UiPointerEvent*>(ScriptRuntime::ArrayGetRef(d->values, slot));
}

// The adapter's and the module's virtual operations.
UI::ScriptClassRef s_AdapterClass(UI::kUiAssembly, UI::kEventsNamespace, "InputAdapter");
UI::ScriptClassRef s_ModuleClass(UI::kUiAssembly, UI::kEventsNamespace, "InputModule");
UI::ScriptClassRef s_PointerModuleClass(UI::kUiAssembly, UI::kEventsNamespace, "PointerModule");
// These references are resolved by method name and argument count, so they must agree with the
// names registered in DefineInputModules.
UI::ScriptMethodRef a_MousePresent{s_AdapterClass, "get_mousePresent", 0};
UI::ScriptMethodRef a_MouseButtonDown{s_AdapterClass, "GetMouseButtonDown", 1};
UI::ScriptMethodRef a_MouseButtonUp{s_AdapterClass, "GetMouseButtonUp", 1};
UI::ScriptMethodRef a_MouseButton{s_AdapterClass, "GetMouseButton", 1};
UI::ScriptMethodRef a_MousePosition{s_AdapterClass, "get_mousePosition", 0};
UI::ScriptMethodRef a_ScrollDelta{s_AdapterClass, "get_mouseScrollDelta", 0};
UI::ScriptMethodRef a_TouchSupported{s_AdapterClass, "get_touchSupported", 0};
UI::ScriptMethodRef a_TouchCount{s_AdapterClass, "get_touchCount", 0};
UI::ScriptMethodRef a_GetTouch{s_AdapterClass, "GetTouch", 1};
UI::ScriptMethodRef a_AxisRaw{s_AdapterClass, "GetAxisRaw", 1};
UI::ScriptMethodRef a_ButtonDown{s_AdapterClass, "GetButtonDown", 1};
UI::ScriptMethodRef a_Composition{s_AdapterClass, "get_compositionString", 0};

UI::ScriptMethodRef m_HandleFrame{s_ModuleClass, "HandleFrame", 0};
UI::ScriptMethodRef m_MakeAxisEvent{s_ModuleClass, "MakeAxisEvent", 3};
UI::ScriptMethodRef m_MakeEvent{s_ModuleClass, "MakeEvent", 0};
UI::ScriptMethodRef m_IsPointerOver{s_ModuleClass, "IsPointerOverObject", 1};
UI::ScriptMethodRef m_WantsActivation{s_ModuleClass, "WantsActivation", 0};
UI::ScriptMethodRef m_Deactivate{s_ModuleClass, "Deactivate", 0};
UI::ScriptMethodRef m_Activate{s_ModuleClass, "Activate", 0};
UI::ScriptMethodRef m_Tick{s_ModuleClass, "Tick", 0};
UI::ScriptMethodRef m_IsSupported{s_ModuleClass, "IsSupported", 0};
UI::ScriptMethodRef m_UpdateHover{s_PointerModuleClass, "UpdatePointerHover", 1};
UI::ScriptMethodRef m_UpdateDrag{s_PointerModuleClass, "UpdatePointerDrag", 1};
} // namespace

// ---- adapter -----------------------------------------------------------------------------

ScriptRuntime::String* InputAdapter::get_compositionString() { return EngineCall::Input_get_compositionString(); }
int32_t InputAdapter::get_imeCompositionMode() { return EngineCall::Input_get_imeCompositionMode(); }
void InputAdapter::set_imeCompositionMode(int32_t value) { EngineCall::Input_set_imeCompositionMode(value); }
Vector2 InputAdapter::get_compositionCursorPos() { return Input::get_compositionCursorPos(); }
void InputAdapter::set_compositionCursorPos(Vector2 value) { Input::set_compositionCursorPos(value); }
bool InputAdapter::get_mousePresent() { return EngineCall::Input_get_mousePresent(); }
bool InputAdapter::GetMouseButtonDown(int32_t button) { return EngineCall::Input_GetMouseButtonDown(button); }
bool InputAdapter::GetMouseButtonUp(int32_t button) { return EngineCall::Input_GetMouseButtonUp(button); }
bool InputAdapter::GetMouseButton(int32_t button) { return EngineCall::Input_GetMouseButton(button); }
// The engine reports a 3D position; z is dropped because pointers work in screen x and y.
Vector2 InputAdapter::get_mousePosition()
{
    const Vector3 p = Input::get_mousePosition();
    return Vector2{p.x, p.y};
}
Vector2 InputAdapter::get_mouseScrollDelta() { return Input::get_mouseScrollDelta(); }
bool InputAdapter::get_touchSupported() { return EngineCall::Input_get_touchSupported(); }
int32_t InputAdapter::get_touchCount() { return EngineCall::Input_get_touchCount(); }
Touch InputAdapter::GetTouch(int32_t index) { return Input::GetTouch(index); }
float InputAdapter::GetAxisRaw(ScriptRuntime::String* axisName) { return EngineCall::Input_GetAxisRaw(axisName); }
bool InputAdapter::GetButtonDown(ScriptRuntime::String* buttonName) { return EngineCall::Input_GetButtonDown(buttonName); }

// Modules read input through these wrappers and not through the adapter's methods, because a
// direct call would run the built-in version and bypass a script override.
bool AdapterCalls::MousePresent(InputAdapter* a) { return ScriptRuntime::CallVirtual<bool>(a, a_MousePresent.Get()); }
bool AdapterCalls::MouseButtonDown(InputAdapter* a, int32_t b) { return ScriptRuntime::CallVirtual<bool>(a, a_MouseButtonDown.Get(), b); }
bool AdapterCalls::MouseButtonUp(InputAdapter* a, int32_t b) { return ScriptRuntime::CallVirtual<bool>(a, a_MouseButtonUp.Get(), b); }
bool AdapterCalls::MouseButton(InputAdapter* a, int32_t b) { return ScriptRuntime::CallVirtual<bool>(a, a_MouseButton.Get(), b); }
Vector2 AdapterCalls::MousePosition(InputAdapter* a) { return ScriptRuntime::CallVirtual<Vector2>(a, a_MousePosition.Get()); }
Vector2 AdapterCalls::MouseScrollDelta(InputAdapter* a) { return ScriptRuntime::CallVirtual<Vector2>(a, a_ScrollDelta.Get()); }
bool AdapterCalls::TouchSupported(InputAdapter* a) { return ScriptRuntime::CallVirtual<bool>(a, a_TouchSupported.Get()); }
int32_t AdapterCalls::TouchCount(InputAdapter* a) { return ScriptRuntime::CallVirtual<int32_t>(a, a_TouchCount.Get()); }
Touch AdapterCalls::GetTouch(InputAdapter* a, int32_t i) { return ScriptRuntime::CallVirtual<Touch>(a, a_GetTouch.Get(), i); }
float AdapterCalls::AxisRaw(InputAdapter* a, ScriptRuntime::String* n) { return ScriptRuntime::CallVirtual<float>(a, a_AxisRaw.Get(), n); }
bool AdapterCalls::ButtonDown(InputAdapter* a, ScriptRuntime::String* n) { return ScriptRuntime::CallVirtual<bool>(a, a_ButtonDown.Get(), n); }
ScriptRuntime::String* AdapterCalls::CompositionString(InputAdapter* a)
{
    return ScriptRuntime::CallVirtual<ScriptRuntime::String*>(a, a_Composition.Get());
}

// The same applies to modules: shared code such as ProcessTouches goes through these calls so that
// a script subclass can change a step like hover or drag.
void ModuleCalls::HandleFrame(InputModule* m) { ScriptRuntime::CallVirtual<void>(m, m_HandleFrame.Get()); }
UiEvent* ModuleCalls::MakeEvent(InputModule* m) { return ScriptRuntime::CallVirtual<UiEvent*>(m, m_MakeEvent.Get()); }
UiAxisEvent* ModuleCalls::MakeAxisEvent(InputModule* m, float x, float y, float dz)
{
    return ScriptRuntime::CallVirtual<UiAxisEvent*>(m, m_MakeAxisEvent.Get(), x, y, dz);
}
bool ModuleCalls::IsPointerOverObject(InputModule* m, int32_t id) { return ScriptRuntime::CallVirtual<bool>(m, m_IsPointerOver.Get(), id); }
bool ModuleCalls::WantsActivation(InputModule* m) { return ScriptRuntime::CallVirtual<bool>(m, m_WantsActivation.Get()); }
void ModuleCalls::Deactivate(InputModule* m) { ScriptRuntime::CallVirtual<void>(m, m_Deactivate.Get()); }
void ModuleCalls::Activate(InputModule* m) { ScriptRuntime::CallVirtual<void>(m, m_Activate.Get()); }
void ModuleCalls::Tick(InputModule* m) { ScriptRuntime::CallVirtual<void>(m, m_Tick.Get()); }
bool ModuleCalls::IsSupported(InputModule* m) { return ScriptRuntime::CallVirtual<bool>(m, m_IsSupported.Get()); }
void ModuleCalls::UpdatePointerHover(InputModule* m, UiPointerEvent* r) { ScriptRuntime::CallVirtual<void>(m, m_UpdateHover.Get(), r); }
void ModuleCalls::UpdatePointerDrag(InputModule* m, UiPointerEvent* r) { ScriptRuntime::CallVirtual<void>(m, m_UpdateDrag.Get(), r); }

// ---- module base ---------------------------------------------------------------------------

void InputModule::Constructor() { m_HitScratch = ScriptRuntime::NewList(EventSystemsClass("RaycastResult")); }

// A live override wins, then the cached default. Failing both, the game object is searched for an
// adapter, and as a last resort one is added to it, so the first call can change the object.
InputAdapter* InputModule::get_adapter()
{
    if (IsAlive(m_AdapterOverride))
        return m_AdapterOverride;
    if (!IsAlive(m_DefaultAdapter))
    {
        ScriptRuntime::Class* adapterClass = EventSystemsClass("InputAdapter");
        // A destroyed component need not compare equal to nullptr, and the plain null test after
        // the loop would then take it for a found adapter and add none.
        m_DefaultAdapter = nullptr;
        BorrowedList found(adapterClass);
        GameObject* go = GameObjectOf(this);
        EngineCall::GameObject_GetComponentsInternal(go, ScriptRuntime::SystemTypeFromClass(adapterClass), false, false, true, false, found.get());
        for (int32_t i = 0; i < found.Count(); ++i)
        {
            ScriptRuntime::Object* c = found.RefAt(i);
            // A derived adapter stands in only when a module asks for it.
            if (IsAlive(c) && ScriptRuntime::GetObjectClass(c) == adapterClass)
            {
                m_DefaultAdapter = static_cast<InputAdapter*>(c);
                break;
            }
        }
        if (m_DefaultAdapter == nullptr)
            m_DefaultAdapter = static_cast<InputAdapter*>(
                EngineCall::GameObject_Internal_AddComponentWithType(go, ScriptRuntime::SystemTypeFromClass(adapterClass)));
    }
    return m_DefaultAdapter;
}

// Requires an EventSystem on the same game object. RefreshModules comes last, once m_System is
// set, because the other methods here reach the system through it.
void InputModule::OnEnable()
{
    ScriptRuntime::Class* k = EventSystemsClass("EventSystem");
    m_System = static_cast<EventSystem*>(GameObjectOf(this)->GetComponent(ScriptRuntime::SystemTypeFromClass(k)));
    // A module without its system cannot work, so enabling fails at once with a null reference
    // error.
    if (!IsAlive(m_System))
        ScriptRuntime::ThrowNullReference();
    m_System->RefreshModules();
}

void InputModule::OnDisable()
{
    // The system may already have been destroyed, for example when the whole object goes away.
    if (IsAlive(m_System))
        m_System->RefreshModules();
}

// Returns the first entry whose object is still alive, so the list has to arrive best hit first.
// An empty list, or one with only dead objects, gives a zeroed result whose null m_GameObject
// means the pointer is over nothing.
RaycastResult InputModule::FirstValidHit(ScriptRuntime::ListObject* hits)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(hits); ++i)
    {
        const RaycastResult& r = *static_cast<RaycastResult*>(ScriptRuntime::ListElementAddress(hits, i));
        if (IsAlive(r.m_GameObject))
            return r;
    }
    return RaycastResult{};
}

// Lengths are compared squared. With a dead zone of 0.6, (0.3, 0.4) has 0.25 against 0.36 and
// gives NavNone, while (0.8, -0.5) has 0.89 and, x being larger, gives NavRight. A tie goes to the
// vertical axis: (1, 1) gives NavUp.
int32_t InputModule::DirectionOf(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return NavNone;
    if (std::fabs(x) > std::fabs(y))
        return x > 0 ? NavRight : NavLeft;
    return y > 0 ? NavUp : NavDown;
}

// Compares each ancestor of a, starting with a itself, with the whole chain of b, so the first
// match is the nearest shared object. If b is a child of a, the result is a. Dead arguments or
// separate hierarchies give null.
GameObject* InputModule::CommonAncestor(GameObject* a, GameObject* b)
{
    if (!IsAlive(a) || !IsAlive(b))
        return nullptr;
    for (Transform* ta = TransformOf(a); ta != nullptr; ta = ParentOf(ta))
        for (Transform* tb = TransformOf(b); tb != nullptr; tb = ParentOf(tb))
            if (ta == tb)
                return GameObjectOf(ta);
    return nullptr;
}

// Moves the hover from m_HoverTarget to newTarget and sends the exits and enters in between.
// m_HoverChain lists the objects that were entered and not yet left. Going from A/B/C to A/D, C
// and B get an exit and D an enter; the shared ancestor A gets neither.
void InputModule::UpdateHover(UiPointerEvent* record, GameObject* newTarget)
{
    // With no new target, everything entered has to be left. With a dead old target there is no
    // parent chain to climb, so the recorded chain is used instead.
    if (!IsAlive(newTarget) || !IsAlive(record->m_HoverTarget))
    {
        for (int32_t i = 0; i < ScriptRuntime::ListCount(record->m_HoverChain); ++i)
            EventDispatch::Send(*static_cast<GameObject**>(ScriptRuntime::ListElementAddress(record->m_HoverChain, i)), record, KindPointerExit);
        ScriptRuntime::ListClear(record->m_HoverChain);
        if (!IsAlive(newTarget))
        {
            record->m_HoverTarget = nullptr;
            return;
        }
    }
    // Repeated calls over the same object send nothing, which lets callers run this every frame.
    if (record->m_HoverTarget == newTarget && IsAlive(newTarget))
        return;
    GameObject* root = CommonAncestor(record->m_HoverTarget, newTarget);
    Transform* rootTransform = TransformOf(root);
    if (IsAlive(record->m_HoverTarget))
    {
        // Climbs from the innermost object, so children exit before their parents, and stops below
        // the common ancestor. A null ancestor lets it run to the top.
        for (Transform* t = TransformOf(record->m_HoverTarget); t != nullptr && t != rootTransform; t = ParentOf(t))
        {
            GameObject* go = GameObjectOf(t);
            EventDispatch::Send(go, record, KindPointerExit);
            // An object that got its exit must leave the chain, or a later exit of the whole chain
            // would reach it a second time.
            for (int32_t i = 0; i < ScriptRuntime::ListCount(record->m_HoverChain); ++i)
                if (*static_cast<GameObject**>(ScriptRuntime::ListElementAddress(record->m_HoverChain, i)) == go)
                {
                    ScriptRuntime::ListRemoveAt(record->m_HoverChain, i);
                    break;
                }
        }
    }
    // Set before the enters go out, so receivers already see the new target in the record.
    record->m_HoverTarget = newTarget;
    if (IsAlive(newTarget))
        for (Transform* t = TransformOf(newTarget); t != nullptr && GameObjectOf(t) != root; t = ParentOf(t))
        {
            GameObject* go = GameObjectOf(t);
            EventDispatch::Send(go, record, KindPointerEnter);
            // Recorded so that the object gets its exit even if the hover target dies first.
            ScriptRuntime::ListAdd(record->m_HoverChain, &go);
        }
}

// Returns one cached event that is cleared and refilled on each call, so an event from an earlier
// call changes with it.
UiAxisEvent* InputModule::MakeAxisEvent(float x, float y, float deadZone)
{
    if (m_AxisEventCache == nullptr)
        m_AxisEventCache = UiAxisEvent::New(m_System);
    m_AxisEventCache->Clear();
    m_AxisEventCache->m_Axis = Vector2{x, y};
    m_AxisEventCache->m_Direction = DirectionOf(x, y, deadZone);
    return m_AxisEventCache;
}

// One cached event, like MakeAxisEvent. A caller that needs m_Consumed must read it before the
// next call, as SendSelectionUpdate does.
UiEvent* InputModule::MakeEvent()
{
    if (m_EventCache == nullptr)
        m_EventCache = UiEvent::New(m_System);
    m_EventCache->Clear();
    return m_EventCache;
}

// The base condition, which the standalone and touch modules check before looking for input of
// their own.
bool InputModule::WantsActivation() { return get_enabled() && EngineCall::GameObject_get_activeInHierarchy(GameObjectOf(this)); }

// ---- mouse snapshot --------------------------------------------------------------------------

void MouseSnapshot::Constructor() { m_Entries = ScriptRuntime::NewList(EventSystemsClass("MouseButtonEntry")); }

bool MouseSnapshot::AnyPressed()
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Entries); ++i)
        if ((*static_cast<MouseButtonEntry**>(ScriptRuntime::ListElementAddress(m_Entries, i)))->m_FrameEvent->WasPressed())
            return true;
    return false;
}

bool MouseSnapshot::AnyReleased()
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Entries); ++i)
        if ((*static_cast<MouseButtonEntry**>(ScriptRuntime::ListElementAddress(m_Entries, i)))->m_FrameEvent->WasReleased())
            return true;
    return false;
}

// A button seen for the first time gets an entry, so the result is never null. Store must have
// filled the entry before its m_Record is used; ReadMouse does this for the left, right and middle
// buttons.
MouseButtonEntry* MouseSnapshot::EntryFor(int32_t button)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Entries); ++i)
    {
        auto* e = *static_cast<MouseButtonEntry**>(ScriptRuntime::ListElementAddress(m_Entries, i));
        if (e->m_ButtonKind == button)
            return e;
    }
    auto* e = static_cast<MouseButtonEntry*>(ScriptRuntime::NewObject(EventSystemsClass("MouseButtonEntry")));
    e->m_ButtonKind = button;
    e->m_FrameEvent = static_cast<ButtonFrameEvent*>(ScriptRuntime::NewObject(EventSystemsClass("ButtonFrameEvent")));
    ScriptRuntime::ListAdd(m_Entries, &e);
    return e;
}

void MouseSnapshot::Store(int32_t button, int32_t transition, UiPointerEvent* record)
{
    MouseButtonEntry* e = EntryFor(button);
    e->m_FrameEvent->m_ButtonTransition = transition;
    // The entry points at the very record held in m_Pointers, so what press and drag handling
    // writes is still there next frame.
    e->m_FrameEvent->m_Record = record;
}

// ---- pointer module --------------------------------------------------------------------------

void PointerModule::Constructor()
{
    // The base constructor makes m_HitScratch, which RaycastPointer needs.
    InputModule::Constructor();
    m_Pointers = ScriptRuntime::NewDictionary(Int32Class(), EventSystemsClass("UiPointerEvent"));
    m_Mouse = static_cast<MouseSnapshot*>(ScriptRuntime::NewObject(EventSystemsClass("MouseSnapshot")));
    m_Mouse->Constructor();
}

// Returns true only when a new record was made, not when one was found; callers use that to
// initialise it. If the id is unknown and create is false, *record is set to null.
bool PointerModule::FindPointer(int32_t id, UiPointerEvent** record, bool create)
{
    if (void* found = ScriptRuntime::DictionaryFind(m_Pointers, &id))
    {
        *record = *static_cast<UiPointerEvent**>(found);
        return false;
    }
    *record = nullptr;
    if (!create)
        return false;
    UiPointerEvent* made = UiPointerEvent::New(m_System);
    made->m_SourceId = id;
    ScriptRuntime::DictionaryAdd(m_Pointers, &id, &made);
    *record = made;
    return true;
}

// Removes by the id stored in the record, which is also its key, so m_SourceId must not change
// while the record is in the table.
void PointerModule::ForgetPointer(UiPointerEvent* record) { ScriptRuntime::HashedRemove(m_Pointers, &record->m_SourceId); }

void PointerModule::RaycastPointer(UiPointerEvent* record)
{
    m_System->CollectHits(record, m_HitScratch);
    record->pointerCurrentRaycast = FirstValidHit(m_HitScratch);
    // Emptied at once so that the scratch list does not hold on to the hit objects until the next
    // raycast.
    ScriptRuntime::ListClear(m_HitScratch);
}

// Brings the finger's record up to date and reports whether it went down or up. A finger without a
// record counts as pressed whatever its phase, so a touch whose start was missed still gets a
// press.
UiPointerEvent* PointerModule::TouchEventFor(Touch touch, bool* pressed, bool* released)
{
    UiPointerEvent* record = nullptr;
    const bool created = FindPointer(touch.m_FingerId, &record, true);
    record->Clear();
    *pressed = created || touch.m_Phase == 0;
    *released = touch.m_Phase == 4 || touch.m_Phase == 3;
    // A new record has no earlier position to compare with.
    if (created)
        record->m_ScreenPoint = touch.m_Position;
    // Must be worked out before m_ScreenPoint is overwritten, because that still holds the last
    // position: from (100, 50) to (110, 45) the motion is (10, -5).
    record->m_Motion = *pressed ? Vector2{0, 0} : touch.m_Position - record->m_ScreenPoint;
    record->m_ScreenPoint = touch.m_Position;
    record->m_MouseButton = ButtonLeft;
    RaycastPointer(record);
    return record;
}

// Copies where the pointer is and what it is over, but not press, click or drag state. That stays
// separate, so the right button can drag while the left one is up.
void PointerModule::CopyPointer(UiPointerEvent* from, UiPointerEvent* to)
{
    to->m_ScreenPoint = from->m_ScreenPoint;
    to->m_Motion = from->m_Motion;
    to->m_WheelDelta = from->m_WheelDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->m_HoverTarget = from->m_HoverTarget;
}

int32_t PointerModule::TransitionOf(int32_t button)
{
    InputAdapter* a = get_adapter();
    const bool down = AdapterCalls::MouseButtonDown(a, button);
    const bool up = AdapterCalls::MouseButtonUp(a, button);
    // A quick click can go down and up within one frame. Testing this first keeps the release from
    // being lost behind the press.
    if (down && up)
        return TransitionPressedAndReleased;
    if (down)
        return TransitionPressed;
    if (up)
        return TransitionReleased;
    return TransitionNotChanged;
}

// Refreshes the records of the left, right and middle buttons and returns the shared m_Mouse,
// whose contents change with the next call. The argument is not used.
MouseSnapshot* PointerModule::ReadMouse(int32_t)
{
    InputAdapter* a = get_adapter();
    UiPointerEvent* left = nullptr;
    const bool created = FindPointer(LeftMouseSource, &left, true);
    left->Clear();
    // Starting a new record at the present position makes its first motion zero and not a jump
    // from the corner.
    if (created)
        left->m_ScreenPoint = AdapterCalls::MousePosition(a);
    const Vector2 p = AdapterCalls::MousePosition(a);
    if (CursorLocked())
    {
        // A point outside the screen, with no motion, so that a locked cursor does not hit or drag
        // what lies beneath it.
        left->m_ScreenPoint = Vector2{-1, -1};
        left->m_Motion = Vector2{0, 0};
    }
    else
    {
        left->m_Motion = p - left->m_ScreenPoint;
        left->m_ScreenPoint = p;
    }
    left->m_WheelDelta = AdapterCalls::MouseScrollDelta(a);
    left->m_MouseButton = ButtonLeft;
    // One raycast serves the three buttons, so it has to come before the copies below.
    RaycastPointer(left);
    UiPointerEvent* right = nullptr;
    FindPointer(RightMouseSource, &right, true);
    CopyPointer(left, right);
    right->m_MouseButton = ButtonRight;
    UiPointerEvent* middle = nullptr;
    FindPointer(MiddleMouseSource, &middle, true);
    CopyPointer(left, middle);
    middle->m_MouseButton = ButtonMiddle;
    // Transitions are read per button, since the copied records say nothing about which button
    // changed.
    m_Mouse->Store(ButtonLeft, TransitionOf(0), left);
    m_Mouse->Store(ButtonRight, TransitionOf(1), right);
    m_Mouse->Store(ButtonMiddle, TransitionOf(2), middle);
    return m_Mouse;
}

// Looks a record up without creating one; an unknown id gives null, which IsPointerOverObject
// relies on.
UiPointerEvent* PointerModule::LastPointer(int32_t id)
{
    UiPointerEvent* record = nullptr;
    FindPointer(id, &record, false);
    return record;
}

// Squares are compared to avoid a square root. A press at (0, 0) and a pointer at (3, 4) give 25,
// which meets a threshold of 5. With apply false the answer is true at any distance.
bool PointerModule::PastDragThreshold(Vector2 pressPoint, Vector2 point, float threshold, bool apply)
{
    return !apply || (pressPoint - point).get_sqrMagnitude() >= threshold * threshold;
}

// Passing null for a locked cursor sends exits to the objects that were hovered.
void PointerModule::UpdatePointerHover(UiPointerEvent* record)
{
    UpdateHover(record, CursorLocked() ? nullptr : record->pointerCurrentRaycast.m_GameObject);
}

// Starts a drag once the pointer has moved far enough, then sends one drag event per call in which
// it moves. HandlePress chooses the drag target on the press and ends the drag on release.
void PointerModule::UpdatePointerDrag(UiPointerEvent* record)
{
    if (!record->IsMoving() || CursorLocked() || !IsAlive(record->m_DragTarget))
        return;
    // The flag makes KindBeginDrag go out once per drag. The code then falls through, so the first
    // frame sends both the begin and a drag event.
    if (!record->m_DragInProgress &&
        PastDragThreshold(record->m_PressPoint, record->m_ScreenPoint, float(m_System->m_DragThresholdPixels), record->m_ApplyDragThreshold))
    {
        EventDispatch::Send(record->m_DragTarget, record, KindBeginDrag);
        record->m_DragInProgress = true;
    }
    if (record->m_DragInProgress)
    {
        // The drag may belong to another object than the press, such as a scrolling parent of a
        // pressed button. The pressed object then gets its pointer-up now and loses the click, so
        // the later release does not trigger it.
        if (!SameObject(record->m_PressTarget, record->m_DragTarget))
        {
            EventDispatch::Send(record->m_PressTarget, record, KindPointerUp);
            record->m_ClickEligible = false;
            record->set_pressTarget(nullptr);
            record->m_PressedObject = nullptr;
        }
        EventDispatch::Send(record->m_DragTarget, record, KindDrag);
    }
}

// Answers from the hover state of the last update and casts no ray.
bool PointerModule::IsPointerOverObject(int32_t id)
{
    UiPointerEvent* record = LastPointer(id);
    return record != nullptr && IsAlive(record->m_HoverTarget);
}

// Ends the hover of the stored pointers and clears the selection; for when a module stops handling
// input.
void PointerModule::DropAllPointers()
{
    UiEvent* e = ModuleCalls::MakeEvent(this);
    for (int32_t slot = ScriptRuntime::HashedNextSlot(m_Pointers, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(m_Pointers, slot))
        if (UiPointerEvent* record = SlotValue(m_Pointers, slot))
            UpdateHover(record, nullptr);
    // Only after the loop, since the records hold the hover chains that the exits are sent to.
    ScriptRuntime::HashedClear(m_Pointers);
    if (IsAlive(m_System))
        m_System->SetSelection(nullptr, e);
}

// Keeps the selection when the press lands on the selected object or on a child that leads up to
// it, and clears it otherwise. It selects nothing new.
void PointerModule::DeselectOnNewPress(GameObject* pressedObject, UiPointerEvent* record)
{
    GameObject* selectable = EventDispatch::FindReceiver(pressedObject, KindSelect);
    if (!SameObject(selectable, m_System->m_Selection))
        m_System->SetSelection(nullptr, record);
}

ScriptRuntime::String* PointerModule::ToString()
{
    std::string text = "<b>Pointer Input Module of type: </b>" + ScriptRuntime::GetObjectClass(this)->name + "\n";
    for (int32_t slot = ScriptRuntime::HashedNextSlot(m_Pointers, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(m_Pointers, slot))
        if (UiPointerEvent* record = SlotValue(m_Pointers, slot))
            text += "<B>Pointer:</b> " + std::to_string(record->m_SourceId) + "\n" + ScriptRuntime::StringToUtf8(record->ToString()) + "\n";
    return ScriptRuntime::NewString(text.c_str());
}

// Returns whether there are touches at all, including those skipped below. StandaloneInputModule
// reads the mouse only when this is false.
bool PointerModule::ProcessTouches()
{
    InputAdapter* a = get_adapter();
    for (int32_t i = 0; i < AdapterCalls::TouchCount(a); ++i)
    {
        const Touch touch = AdapterCalls::GetTouch(a, i);
        if (touch.m_Type == 1)
            continue;
        bool pressed = false, released = false;
        UiPointerEvent* record = TouchEventFor(touch, &pressed, &released);
        // Comes before the drag update, because the press sets the drag target and press point
        // that the update reads.
        HandleTouchPress(record, pressed, released);
        // A finished touch is forgotten, so the next touch with the same finger id starts with a
        // new record and counts as pressed.
        if (!released)
        {
            ModuleCalls::UpdatePointerHover(this, record);
            ModuleCalls::UpdatePointerDrag(this, record);
        }
        else
            ForgetPointer(record);
    }
    return AdapterCalls::TouchCount(a) > 0;
}

// Runs the press and release steps for one pointer; mouse selects the hover rules. Both flags can
// be true in one call, and then the press part runs first and the release part completes the
// click.
void PointerModule::HandlePress(UiPointerEvent* record, bool pressed, bool released, bool mouse)
{
    GameObject* c = record->pointerCurrentRaycast.m_GameObject;
    if (pressed)
    {
        record->m_ClickEligible = true;
        record->m_Motion = Vector2{0, 0};
        record->m_DragInProgress = false;
        // Reset on each press, since a receiver of the coming events may switch it off for this
        // press only.
        record->m_ApplyDragThreshold = true;
        record->m_PressPoint = record->m_ScreenPoint;
        // Kept apart because pointerCurrentRaycast is overwritten whenever the pointer is read
        // again.
        record->pointerPressRaycast = record->pointerCurrentRaycast;
        // Must come before the pointer-down event, or it would undo a selection made by the
        // receiver of that event.
        DeselectOnNewPress(c, record);
        // A finger does not hover before it lands, so its enters are sent with the press. The
        // mouse gets them from UpdatePointerHover.
        if (!mouse && !SameObject(record->m_HoverTarget, c))
        {
            UpdateHover(record, c);
            record->m_HoverTarget = c;
        }
        // The event climbs from the hit object to a parent that takes it. If none does, the
        // nearest click receiver becomes the press target, so an object that only handles clicks
        // still gets one.
        GameObject* p = EventDispatch::SendUpHierarchy(c, record, KindPointerDown);
        if (p == nullptr)
            p = EventDispatch::FindReceiver(c, KindPointerClick);
        const float t = UnscaledTime();
        // Counts quick presses on the same target. Presses at 1.0, 1.2 and 1.6 seconds give 1, 2
        // and 1, because the last gap of 0.4 is not below 0.3. The time is compared before
        // m_LastClickTime is renewed further down.
        if (SameObject(p, record->m_PreviousPressTarget))
            record->m_ClickStreak = t - record->m_LastClickTime < 0.3f ? record->m_ClickStreak + 1 : 1;
        else
            record->m_ClickStreak = 1;
        record->set_pressTarget(p);
        record->m_PressedObject = c;
        record->m_LastClickTime = t;
        // The target learns that it may be dragged before any movement; KindBeginDrag follows only
        // past the threshold.
        record->m_DragTarget = EventDispatch::FindReceiver(c, KindDrag);
        if (IsAlive(record->m_DragTarget))
            EventDispatch::Send(record->m_DragTarget, record, KindDragCandidate);
    }
    if (released)
    {
        EventDispatch::Send(record->m_PressTarget, record, KindPointerUp);
        GameObject* k = EventDispatch::FindReceiver(c, KindPointerClick);
        // A click needs the click receiver under the pointer to be the object that was pressed,
        // and no drag to have cancelled the press. Failing that, the end of a running drag counts
        // as a drop on whatever lies under the pointer.
        if (SameObject(record->m_PressTarget, k) && record->m_ClickEligible)
            EventDispatch::Send(record->m_PressTarget, record, KindPointerClick);
        else if (IsAlive(record->m_DragTarget) && record->m_DragInProgress)
            EventDispatch::SendUpHierarchy(c, record, KindDrop);
        record->m_ClickEligible = false;
        record->set_pressTarget(nullptr);
        record->m_PressedObject = nullptr;
        // Follows the drop, so the drop receiver still finds the drag target in the record. Flag
        // and target are cleared only after the end event.
        if (IsAlive(record->m_DragTarget) && record->m_DragInProgress)
            EventDispatch::Send(record->m_DragTarget, record, KindEndDrag);
        record->m_DragInProgress = false;
        record->m_DragTarget = nullptr;
        if (mouse)
        {
            // Objects passed over while the button was held get their PointerEnter now.
            if (!SameObject(c, record->m_HoverTarget))
            {
                // Leaving everything first and then entering again means that parents shared by
                // both objects get an exit and a new enter as well.
                UpdateHover(record, nullptr);
                UpdateHover(record, c);
            }
        }
        else
        {
            // A lifted finger is over nothing, so its hover ends with the touch.
            EventDispatch::SendUpHierarchy(record->m_HoverTarget, record, KindPointerExit);
            record->m_HoverTarget = nullptr;
        }
    }
}

// ---- standalone module ---------------------------------------------------------------------

void StandaloneInputModule::Constructor()
{
    PointerModule::Constructor();
    m_HorizontalAxisName = ScriptRuntime::NewString("Horizontal");
    m_VerticalAxisName = ScriptRuntime::NewString("Vertical");
    m_SubmitButtonName = ScriptRuntime::NewString("Submit");
    m_CancelButtonName = ScriptRuntime::NewString("Cancel");
    // Ten repeats a second means 0.1 seconds between moves in SendMove, while the first repeat
    // waits for the delay set below.
    m_ActionsPerSecond = 10;
    m_RepeatDelaySeconds = 0.5f;
}

// Tick, Activate and HandleFrame return early while this is true. Only operating system families 1
// to 3 are held back; on others the module keeps working without focus.
bool StandaloneInputModule::FocusBlocked()
{
    if (!IsAlive(m_System) || !m_System->m_FocusLost)
        return false;
    const int32_t family = EngineCall::SystemInfo_get_operatingSystemFamily();
    return family >= 1 && family <= 3;
}

// Keeps the last two mouse positions, whose difference tells WantsActivation that the mouse moved.
void StandaloneInputModule::Tick()
{
    if (FocusBlocked())
        return;
    m_PreviousMouse = m_CurrentMouse;
    m_CurrentMouse = AdapterCalls::MousePosition(get_adapter());
}

bool StandaloneInputModule::IsSupported()
{
    InputAdapter* a = get_adapter();
    // The forced setting lets the module run even when neither a mouse nor touch is reported.
    return m_ForceModuleActive || AdapterCalls::MousePresent(a) || AdapterCalls::TouchSupported(a);
}

// One sign of input is enough: submit or cancel, an axis off centre, mouse movement, a left press
// or a touch. The forced setting counts too, but only if the component is enabled and its object
// active.
bool StandaloneInputModule::WantsActivation()
{
    if (!InputModule::WantsActivation())
        return false;
    InputAdapter* a = get_adapter();
    bool wants = m_ForceModuleActive;
    wants |= AdapterCalls::ButtonDown(a, m_SubmitButtonName);
    wants |= AdapterCalls::ButtonDown(a, m_CancelButtonName);
    wants |= !Approximately(AdapterCalls::AxisRaw(a, m_HorizontalAxisName), 0);
    wants |= !Approximately(AdapterCalls::AxisRaw(a, m_VerticalAxisName), 0);
    wants |= (m_CurrentMouse - m_PreviousMouse).get_sqrMagnitude() > 0;
    wants |= AdapterCalls::MouseButtonDown(a, 0);
    wants |= AdapterCalls::TouchCount(a) > 0;
    return wants;
}

void StandaloneInputModule::Activate()
{
    if (FocusBlocked())
        return;
    // Both positions are set alike, so the distance covered while the module was inactive does not
    // pass for movement.
    m_CurrentMouse = m_PreviousMouse = AdapterCalls::MousePosition(get_adapter());
    // A selection that is still alive survives the change of module; otherwise the system's
    // initial object is chosen.
    GameObject* toSelect = IsAlive(m_System->m_Selection) ? m_System->m_Selection : m_System->m_InitialSelection;
    m_System->SetSelection(toSelect, ModuleCalls::MakeEvent(this));
}

// The selected object is served first. If it consumes its update event, as a text field might, no
// navigation follows, and a consumed move in turn holds back submit and cancel. Pointer input is
// handled in either case.
void StandaloneInputModule::HandleFrame()
{
    if (FocusBlocked())
        return;
    bool used = SendSelectionUpdate();
    if (m_System->m_SendNavigation)
    {
        if (!used)
            used = SendMove();
        if (!used)
            SendSubmitAndCancel();
    }
    // Touches have to be processed first, because the mouse is read only when there are none. This
    // keeps a touch that is also reported as a mouse from being handled twice.
    if (!ProcessTouches() && AdapterCalls::MousePresent(get_adapter()))
        ProcessMouse(0);
}

// Returns whether the receiver consumed the event, which HandleFrame takes as a reason to skip
// navigation.
bool StandaloneInputModule::SendSelectionUpdate()
{
    if (!IsAlive(m_System->m_Selection))
        return false;
    UiEvent* e = ModuleCalls::MakeEvent(this);
    EventDispatch::Send(m_System->m_Selection, e, KindUpdateSelected);
    return e->m_Consumed;
}

// A button that went down this frame pushes its axis to full strength: a raw 0.2 becomes 1. This
// lets a short tap pass the 0.6 dead zone in SendMove, which the raw value would not yet reach. An
// axis at 0 stays at 0.
Vector2 StandaloneInputModule::ReadMoveAxes()
{
    InputAdapter* a = get_adapter();
    float x = AdapterCalls::AxisRaw(a, m_HorizontalAxisName);
    float y = AdapterCalls::AxisRaw(a, m_VerticalAxisName);
    if (AdapterCalls::ButtonDown(a, m_HorizontalAxisName))
        x = x < 0 ? -1.0f : (x > 0 ? 1.0f : x);
    if (AdapterCalls::ButtonDown(a, m_VerticalAxisName))
        y = y < 0 ? -1.0f : (y > 0 ? 1.0f : y);
    return Vector2{x, y};
}

// Sends moves at a limited rate while a direction is held. With the default settings, a held
// direction moves at once, again after 0.5 seconds, and then about every 0.1 seconds. Returns
// whether the move was consumed.
bool StandaloneInputModule::SendMove()
{
    const float t = UnscaledTime();
    const Vector2 m = ReadMoveAxes();
    // Letting go resets the count, so the next hold starts with the long delay again.
    if (Approximately(m.x, 0) && Approximately(m.y, 0))
    {
        m_RepeatCount = 0;
        return false;
    }
    InputAdapter* a = get_adapter();
    const bool pressed = AdapterCalls::ButtonDown(a, m_HorizontalAxisName) || AdapterCalls::ButtonDown(a, m_VerticalAxisName);
    // A positive dot product means less than 90 degrees from the last move. (1, 0) after (0.8,
    // 0.6) gives 0.8 and is similar; (0, 1) after (1, 0) gives 0 and is not.
    const bool similar = m.x * m_LastMoveAxis.x + m.y * m_LastMoveAxis.y > 0;
    // A fresh button press is let through without waiting, so quick tapping can outrun the repeat
    // rate.
    if (!pressed)
    {
        // A count of 1 means that one move was sent in this direction, so the next is the first
        // repeat and waits longer. A changed direction waits only for the normal interval.
        const bool allowed = similar && m_RepeatCount == 1 ? t > m_LastActionTime + m_RepeatDelaySeconds
                                                           : t > m_LastActionTime + 1.0f / m_ActionsPerSecond;
        if (!allowed)
            return false;
    }
    // The dead zone of 0.6 applies to the length of the whole vector, so a weak tilt gives NavNone
    // and sends nothing.
    UiAxisEvent* e = ModuleCalls::MakeAxisEvent(this, m.x, m.y, 0.6f);
    if (e->m_Direction == NavNone)
        m_RepeatCount = 0;
    else
    {
        EventDispatch::Send(m_System->m_Selection, e, KindMove);
        // Reset before the increment, so a new direction leaves the count at 1 and gets the long
        // first delay.
        if (!similar)
            m_RepeatCount = 0;
        ++m_RepeatCount;
        // Updated only after a move was sent; time spent inside the dead zone does not postpone
        // the next one.
        m_LastActionTime = t;
        m_LastMoveAxis = m;
    }
    return e->m_Consumed;
}

// Submit and cancel share one event, so the result is true if either receiver consumed it. If both
// buttons go down in one frame, both are sent, submit first.
bool StandaloneInputModule::SendSubmitAndCancel()
{
    if (!IsAlive(m_System->m_Selection))
        return false;
    UiEvent* e = ModuleCalls::MakeEvent(this);
    InputAdapter* a = get_adapter();
    if (AdapterCalls::ButtonDown(a, m_SubmitButtonName))
        EventDispatch::Send(m_System->m_Selection, e, KindSubmit);
    if (AdapterCalls::ButtonDown(a, m_CancelButtonName))
        EventDispatch::Send(m_System->m_Selection, e, KindCancel);
    return e->m_Consumed;
}

// Reads the mouse once and handles the buttons in turn, left first. Hover follows the left record
// alone; the right and middle buttons get press and drag handling only.
void StandaloneInputModule::ProcessMouse(int32_t id)
{
    MouseSnapshot* s = ReadMouse(id);
    ButtonFrameEvent* left = s->EntryFor(ButtonLeft)->m_FrameEvent;
    m_FocusedObject = left->m_Record->pointerCurrentRaycast.m_GameObject;
    // Has to run before the drag update, which needs the drag target and press point set here.
    HandleMousePress(left);
    ModuleCalls::UpdatePointerHover(this, left->m_Record);
    ModuleCalls::UpdatePointerDrag(this, left->m_Record);
    for (int32_t button : {int32_t(ButtonRight), int32_t(ButtonMiddle)})
    {
        ButtonFrameEvent* frame = s->EntryFor(button)->m_FrameEvent;
        HandleMousePress(frame);
        ModuleCalls::UpdatePointerDrag(this, frame->m_Record);
    }
    // Wheel movement, in either direction, goes to the nearest scroll receiver at or above the
    // object under the pointer.
    if (!Approximately(left->m_Record->m_WheelDelta.get_sqrMagnitude(), 0))
    {
        GameObject* r = EventDispatch::FindReceiver(left->m_Record->pointerCurrentRaycast.m_GameObject, KindScroll);
        EventDispatch::SendUpHierarchy(r, left->m_Record, KindScroll);
    }
}

void StandaloneInputModule::HandleMousePress(ButtonFrameEvent* frame)
{
    // The final true selects the mouse rules for hover in HandlePress.
    HandlePress(frame->m_Record, frame->WasPressed(), frame->WasReleased(), true);
}

// ---- touch module ------------------------------------------------------------------------------

void TouchInputModule::Tick()
{
    // Only needed while the mouse stands in for touch, when WantsActivation looks for movement
    // between the two positions.
    m_PreviousMouse = m_CurrentMouse;
    m_CurrentMouse = AdapterCalls::MousePosition(get_adapter());
}

bool TouchInputModule::IsSupported() { return m_ForceModuleActive || AdapterCalls::TouchSupported(get_adapter()); }

// The forced setting wins without looking at input. On a device with touch only touches count;
// elsewhere a left press or mouse movement does.
bool TouchInputModule::WantsActivation()
{
    if (!InputModule::WantsActivation())
        return false;
    if (m_ForceModuleActive)
        return true;
    InputAdapter* a = get_adapter();
    if (UsesMouseAsTouch())
        return AdapterCalls::MouseButtonDown(a, 0) || (m_CurrentMouse - m_PreviousMouse).get_sqrMagnitude() > 0;
    return AdapterCalls::TouchCount(a) > 0;
}

// Asked again at each use and not stored, so an adapter override set later is respected.
bool TouchInputModule::UsesMouseAsTouch() { return !AdapterCalls::TouchSupported(get_adapter()); }

// Handles pointers only; unlike the standalone module it sends no update, move, submit or cancel
// events.
void TouchInputModule::HandleFrame()
{
    if (UsesMouseAsTouch())
        EmulateTouchWithMouse();
    else
        ProcessTouches();
}

// The left mouse record plays the finger. It follows the touch rules, with enters sent on the
// press and the hover ended on release.
void TouchInputModule::EmulateTouchWithMouse()
{
    MouseSnapshot* s = ReadMouse(0);
    ButtonFrameEvent* left = s->EntryFor(ButtonLeft)->m_FrameEvent;
    // The mouse may have been moving when the button went down, but a touch starts at rest, as in
    // TouchEventFor.
    if (left->WasPressed())
        left->m_Record->m_Motion = Vector2{0, 0};
    HandleTouchPress(left->m_Record, left->WasPressed(), left->WasReleased());
    // A finger exists only while it touches, so hover and drag are updated only while the button
    // is held.
    if (AdapterCalls::MouseButton(get_adapter(), 0))
    {
        ModuleCalls::UpdatePointerHover(this, left->m_Record);
        ModuleCalls::UpdatePointerDrag(this, left->m_Record);
    }
}

// Describes the left mouse record while it stands in for touch, and otherwise the stored pointers,
// one after the other.
ScriptRuntime::String* TouchInputModule::ToString()
{
    std::string text = UsesMouseAsTouch() ? "Input: Mouse emulating touch" : "Input: Touch";
    text += "\n";
    if (UsesMouseAsTouch())
    {
        if (UiPointerEvent* left = LastPointer(LeftMouseSource))
            text += ScriptRuntime::StringToUtf8(left->ToString());
    }
    else
        for (int32_t slot = ScriptRuntime::HashedNextSlot(m_Pointers, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(m_Pointers, slot))
            if (UiPointerEvent* record = SlotValue(m_Pointers, slot))
                text += ScriptRuntime::StringToUtf8(record->ToString()) + "\n";
    return ScriptRuntime::NewString(text.c_str());
}

// ---- definitions --------------------------------------------------------------------------------

namespace
{
// Fixed answers behind two script members that are registered below as obsolete.
int32_t LegacyMode(StandaloneInputModule*) { return 0; }
bool ShouldAutoSelect(StandaloneInputModule*) { return false; }
} // namespace

// Describes the classes to the script runtime, base classes before the ones that derive from them.
// The method names given here are those that the references at the top look up.
void DefineInputModules(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    // Run-time state: private and left out of saved data, unlike the settings marked
    // SerializeField.
    constexpr uint32_t kState = kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    using A = InputAdapter;
    // The methods are registered as virtual so that AdapterCalls can reach an override in a script
    // subclass.
    m.DefineClass<A>(kNs, "InputAdapter")
        .Parent<UI::UiComponentBase>()
        .Method<&A::get_compositionString>("get_compositionString").Virtual()
        .Method<&A::get_imeCompositionMode>("get_imeCompositionMode").Virtual()
        .Method<&A::set_imeCompositionMode>("set_imeCompositionMode", {"value"}).Virtual()
        .Method<&A::get_compositionCursorPos>("get_compositionCursorPos").Virtual()
        .Method<&A::set_compositionCursorPos>("set_compositionCursorPos", {"value"}).Virtual()
        .Method<&A::get_mousePresent>("get_mousePresent").Virtual()
        .Method<&A::GetMouseButtonDown>("GetMouseButtonDown", {"button"}).Virtual()
        .Method<&A::GetMouseButtonUp>("GetMouseButtonUp", {"button"}).Virtual()
        .Method<&A::GetMouseButton>("GetMouseButton", {"button"}).Virtual()
        .Method<&A::get_mousePosition>("get_mousePosition").Virtual()
        .Method<&A::get_mouseScrollDelta>("get_mouseScrollDelta").Virtual()
        .Method<&A::get_touchSupported>("get_touchSupported").Virtual()
        .Method<&A::get_touchCount>("get_touchCount").Virtual()
        .Method<&A::GetTouch>("GetTouch", {"index"}).Virtual()
        .Method<&A::GetAxisRaw>("GetAxisRaw", {"axisName"}).Virtual()
        .Method<&A::GetButtonDown>("GetButtonDown", {"buttonName"}).Virtual();

    using I = InputModule;
    // HandleFrame is abstract here, so a concrete module has to supply it; the other virtual
    // methods have a default.
    m.DefineClass<I>(kNs, "InputModule")
        .Parent<UI::UiComponentBase>()
        .Abstract()
        .Field("m_HitScratch", &I::m_HitScratch, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]", kState)
        .Field("m_AxisEventCache", &I::m_AxisEventCache, kState)
        .Field("m_System", &I::m_System, kState)
        .Field("m_EventCache", &I::m_EventCache, kState)
        .Field("m_AdapterOverride", &I::m_AdapterOverride, kState)
        .Field("m_DefaultAdapter", &I::m_DefaultAdapter, kState)
        .AbstractMethod("HandleFrame", "System.Void")
        .Method<&I::MakeAxisEvent>("MakeAxisEvent", {"x", "y", "moveDeadZone"}).Virtual()
        .Method<&I::MakeEvent>("MakeEvent").Virtual()
        .Method<&I::IsPointerOverObject>("IsPointerOverObject", {"pointerId"}).Virtual()
        .Method<&I::WantsActivation>("WantsActivation").Virtual()
        .Method<&I::Deactivate>("Deactivate").Virtual()
        .Method<&I::Activate>("Activate").Virtual()
        .Method<&I::Tick>("Tick").Virtual()
        .Method<&I::IsSupported>("IsSupported").Virtual()
        .Method<&I::get_adapter>("get_adapter")
        .Method<&I::get_system>("get_system")
        .Method<&I::OnEnable>("OnEnable").Override()
        .Method<&I::OnDisable>("OnDisable").Override()
        .Method<&I::FirstValidHit>("FirstValidHit", {"candidates"})
        .ParamType(0, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]")
        .Method<static_cast<int32_t (*)(float, float)>(&I::DirectionOf)>("DirectionOf", {"x", "y"})
        .Method<static_cast<int32_t (*)(float, float, float)>(&I::DirectionOf)>("DirectionOf", {"x", "y", "deadZone"})
        .Method<&I::CommonAncestor>("CommonAncestor", {"g1", "g2"})
        .Method<&I::UpdateHover>("UpdateHover", {"currentPointerData", "newEnterTarget"});

    // These numbers repeat the PressTransition enum that TransitionOf returns and must change with
    // it.
    m.DefineEnum<PressTransition>(kNs, "PressTransition")
        .Value("Pressed", 0)
        .Value("Released", 1)
        .Value("PressedAndReleased", 2)
        .Value("NotChanged", 3);
    m.DefineClass<ButtonFrameEvent>(kNs, "ButtonFrameEvent")
        .Field("m_ButtonTransition", &ButtonFrameEvent::m_ButtonTransition, "VororEngine.EventSystems.PressTransition")
        .Field("m_Record", &ButtonFrameEvent::m_Record)
        .Method<&ButtonFrameEvent::WasPressed>("WasPressed")
        .Method<&ButtonFrameEvent::WasReleased>("WasReleased");
    m.DefineClass<MouseButtonEntry>(kNs, "MouseButtonEntry")
        .Field("m_ButtonKind", &MouseButtonEntry::m_ButtonKind, "VororEngine.EventSystems.PointerButton", kFieldPrivate)
        .Field("m_FrameEvent", &MouseButtonEntry::m_FrameEvent, kFieldPrivate)
        .Method<kGet<&MouseButtonEntry::m_ButtonKind>>("get_buttonKind")
        .Method<kSet<&MouseButtonEntry::m_ButtonKind>>("set_buttonKind", {"value"})
        .Method<kGet<&MouseButtonEntry::m_FrameEvent>>("get_frameEvent")
        .Method<kSet<&MouseButtonEntry::m_FrameEvent>>("set_frameEvent", {"value"});
    m.DefineClass<MouseSnapshot>(kNs, "MouseSnapshot")
        .Field("m_Entries", &MouseSnapshot::m_Entries, "System.Collections.Generic.List`1[VororEngine.EventSystems.MouseButtonEntry]", kFieldPrivate)
        .Method<&MouseSnapshot::Constructor>(".ctor")
        .Method<&MouseSnapshot::AnyPressed>("AnyPressed")
        .Method<&MouseSnapshot::AnyReleased>("AnyReleased")
        .Method<&MouseSnapshot::EntryFor>("EntryFor", {"button"})
        .Method<&MouseSnapshot::Store>("Store", {"button", "stateForMouseButton", "data"});

    using P = PointerModule;
    // ReadMouse has two overloads, so the casts are needed to pick the one that each entry
    // registers.
    m.DefineClass<P>(kNs, "PointerModule")
        .Parent<InputModule>()
        .Abstract()
        .Field("m_Pointers", &P::m_Pointers, "System.Collections.Generic.Dictionary`2[System.Int32,VororEngine.EventSystems.UiPointerEvent]", kState)
        .Field("m_Mouse", &P::m_Mouse, kState)
        .Method<static_cast<MouseSnapshot* (P::*)()>(&P::ReadMouse)>("ReadMouse").Virtual()
        .Method<static_cast<MouseSnapshot* (P::*)(int32_t)>(&P::ReadMouse)>("ReadMouse", {"id"}).Virtual()
        .Method<&P::UpdatePointerHover>("UpdatePointerHover", {"pointerEvent"}).Virtual()
        .Method<&P::UpdatePointerDrag>("UpdatePointerDrag", {"pointerEvent"}).Virtual()
        .Method<&P::IsPointerOverObject>("IsPointerOverObject", {"pointerId"}).Override()
        .Method<&P::FindPointer>("FindPointer", {"id", "data", "create"})
        .Method<&P::ForgetPointer>("ForgetPointer", {"data"})
        .Method<&P::TouchEventFor>("TouchEventFor", {"input", "pressed", "released"})
        .Method<&P::CopyPointer>("CopyPointer", {"from", "to"})
        .Method<&P::TransitionOf>("TransitionOf", {"buttonId"})
        .Method<&P::LastPointer>("LastPointer", {"id"})
        .Method<&P::PastDragThreshold>("PastDragThreshold", {"pressPos", "currentPos", "threshold", "useDragThreshold"})
        .Method<&P::DropAllPointers>("DropAllPointers")
        .Method<&P::DeselectOnNewPress>("DeselectOnNewPress", {"currentOverGo", "pointerEvent"})
        .Method<&P::HandleTouchPress>("HandleTouchPress", {"pointerEvent", "pressed", "released"})
        .Method<&P::ProcessTouches>("ProcessTouches")
        .Method<&P::ToString>("ToString");

    using S = StandaloneInputModule;
    // Settings carry SerializeField and timing state does not. FormerlySerializedAs keeps data
    // saved under the old name loading into m_ForceModuleActive, and two property names share that
    // one field.
    m.DefineClass<S>(kNs, "StandaloneInputModule")
        .Parent<PointerModule>()
        .Field("m_LastActionTime", &S::m_LastActionTime, kState)
        .Field("m_LastMoveAxis", &S::m_LastMoveAxis, kState)
        .Field("m_RepeatCount", &S::m_RepeatCount, kState)
        .Field("m_PreviousMouse", &S::m_PreviousMouse, kState)
        .Field("m_CurrentMouse", &S::m_CurrentMouse, kState)
        .Field("m_FocusedObject", &S::m_FocusedObject, kState)
        .Field("m_HorizontalAxisName", &S::m_HorizontalAxisName, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_VerticalAxisName", &S::m_VerticalAxisName, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_SubmitButtonName", &S::m_SubmitButtonName, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_CancelButtonName", &S::m_CancelButtonName, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_ActionsPerSecond", &S::m_ActionsPerSecond, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_RepeatDelaySeconds", &S::m_RepeatDelaySeconds, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Field("m_ForceModuleActive", &S::m_ForceModuleActive, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Attribute("VororEngine.Serialization.FormerlySerializedAs", {"m_AllowActivationOnMobileDevice"})
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Tick>("Tick").Override()
        .Method<&S::IsSupported>("IsSupported").Override()
        .Method<&S::WantsActivation>("WantsActivation").Override()
        .Method<&S::Activate>("Activate").Override()
        .Method<&S::Deactivate>("Deactivate").Override()
        .Method<&S::HandleFrame>("HandleFrame").Override()
        .Method<&S::SendSubmitAndCancel>("SendSubmitAndCancel")
        .Method<&S::ReadMoveAxes>("ReadMoveAxes")
        .Method<&S::SendMove>("SendMove")
        .Method<static_cast<void (S::*)()>(&S::ProcessMouse)>("ProcessMouse")
        .Method<static_cast<void (S::*)(int32_t)>(&S::ProcessMouse)>("ProcessMouse", {"id"})
        .Method<&S::SendSelectionUpdate>("SendSelectionUpdate")
        .Method<&S::HandleMousePress>("HandleMousePress", {"data"})
        .Method<&S::get_focusedObject>("get_focusedObject")
        .Method<&LegacyMode>("get_legacyMode")
        .Attribute("System.ObsoleteAttribute", {"Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously."})
        .Method<&ShouldAutoSelect>("ShouldAutoSelect")
        .Attribute("System.ObsoleteAttribute", {"This method is no longer checked, overriding it with return true does nothing!"})
#define VR_MODULE_PROPERTY(Field, Name) .Method<kGet<&S::Field>>("get_" Name).Method<kSet<&S::Field>>("set_" Name, {"value"})
        VR_MODULE_PROPERTY(m_HorizontalAxisName, "horizontalAxisName")
        VR_MODULE_PROPERTY(m_VerticalAxisName, "verticalAxisName")
        VR_MODULE_PROPERTY(m_SubmitButtonName, "submitButtonName")
        VR_MODULE_PROPERTY(m_CancelButtonName, "cancelButtonName")
        VR_MODULE_PROPERTY(m_ActionsPerSecond, "actionsPerSecond")
        VR_MODULE_PROPERTY(m_RepeatDelaySeconds, "repeatDelaySeconds")
        VR_MODULE_PROPERTY(m_ForceModuleActive, "forceModuleActive")
        VR_MODULE_PROPERTY(m_ForceModuleActive, "allowActivationOnMobileDevice")
        .Attribute("System.ObsoleteAttribute", {"allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (VororUpgradable) -> forceModuleActive"});
#undef VR_MODULE_PROPERTY

    using T = TouchInputModule;
    // The old and new property names again share m_ForceModuleActive, so setting either changes
    // the result of both.
    m.DefineClass<T>(kNs, "TouchInputModule")
        .Parent<PointerModule>()
        .Attribute("System.ObsoleteAttribute", {"TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."})
        .Field("m_PreviousMouse", &T::m_PreviousMouse, kState)
        .Field("m_CurrentMouse", &T::m_CurrentMouse, kState)
        .Field("m_ForceModuleActive", &T::m_ForceModuleActive, kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Attribute("VororEngine.Serialization.FormerlySerializedAs", {"m_AllowActivationOnStandalone"})
        .Method<&T::Constructor>(".ctor")
        .Method<&T::Tick>("Tick").Override()
        .Method<&T::IsSupported>("IsSupported").Override()
        .Method<&T::WantsActivation>("WantsActivation").Override()
        .Method<&T::Deactivate>("Deactivate").Override()
        .Method<&T::HandleFrame>("HandleFrame").Override()
        .Method<&T::UsesMouseAsTouch>("UsesMouseAsTouch")
        .Method<&T::EmulateTouchWithMouse>("EmulateTouchWithMouse")
        .Method<&T::ToString>("ToString")
        .Method<kGet<&T::m_ForceModuleActive>>("get_forceModuleActive")
        .Method<kSet<&T::m_ForceModuleActive>>("set_forceModuleActive", {"value"})
        .Method<kGet<&T::m_ForceModuleActive>>("get_allowActivationOnStandalone")
        .Attribute("System.ObsoleteAttribute", {"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (VororUpgradable) -> forceModuleActive"})
        .Method<kSet<&T::m_ForceModuleActive>>("set_allowActivationOnStandalone", {"value"});
}
} // namespace VororEngine::EventSystems
