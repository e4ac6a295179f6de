// The records that travel with UI events, the seventeen event kinds with one
// receiver interface each, and the dispatcher that finds and calls receivers
// on a game object or up its parent chain.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/core/UICore.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine::EventSystems
{
struct EventSystem;
struct InputModule;
struct Raycaster;

enum NavDirection : int32_t
{
    NavLeft = 0,
    NavUp = 1,
    NavRight = 2,
    NavDown = 3,
    NavNone = 4
};

enum PointerButton : int32_t
{
    ButtonLeft = 0,
    ButtonRight = 1,
    ButtonMiddle = 2
};

// The event kinds, numbered as the event trigger stores them.
enum EventKind : int32_t
{
    KindPointerEnter = 0,
    KindPointerExit = 1,
    KindPointerDown = 2,
    KindPointerUp = 3,
    KindPointerClick = 4,
    KindDragCandidate = 5,
    KindBeginDrag = 6,
    KindDrag = 7,
    KindEndDrag = 8,
    KindDrop = 9,
    KindScroll = 10,
    KindUpdateSelected = 11,
    KindSelect = 12,
    KindDeselect = 13,
    KindMove = 14,
    KindSubmit = 15,
    KindCancel = 16,
    KindCount = 17
};

struct UiEventBase : ScriptRuntime::Object
{
    bool m_Consumed;

    void Clear() { m_Consumed = false; }
    void Consume() { m_Consumed = true; }
    bool get_consumed() { return m_Consumed; }
};

struct UiEvent : UiEventBase
{
    EventSystem* m_System;

    static UiEvent* New(EventSystem* system);
    void Constructor(EventSystem* system) { m_System = system; }
    InputModule* get_activeModule();
    GameObject* get_selection();
    void set_selection(GameObject* value);
};

struct UiAxisEvent : UiEvent
{
    Vector2 m_Axis;
    int32_t m_Direction;

    static UiAxisEvent* New(EventSystem* system);
    void Constructor(EventSystem* system);
    Vector2 get_axis() { return m_Axis; }
    void set_axis(Vector2 v) { m_Axis = v; }
    int32_t get_direction() { return m_Direction; }
    void set_direction(int32_t v) { m_Direction = v; }
};

// One hit of a raycaster, copied by value.
struct RaycastResult
{
    GameObject* m_GameObject;
    Raycaster* m_Raycaster;
    float m_Distance;
    float m_AppendIndex;
    int32_t m_Depth;
    int32_t m_SortingLayer;
    int32_t m_SortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 m_ScreenPoint;

    GameObject* get_gameObject() { return m_GameObject; }
    void set_gameObject(GameObject* value) { m_GameObject = value; }
    bool IsUsable();
    void MakeEmpty();
    ScriptRuntime::String* ToString();
};

struct UiPointerEvent : UiEvent
{
    GameObject* m_HoverTarget;
    GameObject* m_PressTarget;
    GameObject* m_PreviousPressTarget;
    GameObject* m_PressedObject;
    GameObject* m_DragTarget;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    ScriptRuntime::ListObject* m_HoverChain; // List<GameObject>
    bool m_ClickEligible;
    int32_t m_SourceId;
    Vector2 m_ScreenPoint;
    Vector2 m_Motion;
    Vector2 m_PressPoint;
    Vector3 worldPosition;
    Vector3 worldNormal;
    float m_LastClickTime;
    int32_t m_ClickStreak;
    Vector2 m_WheelDelta;
    bool m_ApplyDragThreshold;
    bool m_DragInProgress;
    int32_t m_MouseButton;

    static UiPointerEvent* New(EventSystem* system);
    void Constructor(EventSystem* system);
    void set_pressTarget(GameObject* value);
    bool IsMoving() { return m_Motion.get_sqrMagnitude() > 0; }
    bool IsWheelScrolling() { return m_WheelDelta.get_sqrMagnitude() > 0; }
    Camera* get_hoverCamera();
    Camera* get_pressCamera();
    ScriptRuntime::String* ToString();
};

// Class-wide dispatch of one event kind to the enabled receivers of a game object.
struct EventDispatch
{
    // Calls every receiver of the kind on the target; true when there was one.
    static bool Send(GameObject* target, UiEvent* record, int32_t kind);
    // The first object from the root up its parents on which Send found a
    // receiver; one started from a receiver of another is refused with an error.
    static GameObject* SendUpHierarchy(GameObject* root, UiEvent* record, int32_t kind);
    static bool HasReceiver(GameObject* target, int32_t kind);
    static GameObject* FindReceiver(GameObject* root, int32_t kind);
    static bool AcceptsComponent(Component* component, int32_t kind);
    // Appends the object's receivers of the kind (a List<IEventReceiver>).
    static void CollectReceivers(GameObject* target, int32_t kind, ScriptRuntime::ListObject* results);
    // Fills the list (List<Transform>) with the root's transform and each parent.
    static void CollectAncestors(GameObject* root, ScriptRuntime::ListObject* results);
};

// Engine helpers shared by the event system's classes.
bool IsAlive(const ScriptRuntime::Object* o);
bool SameObject(const ScriptRuntime::Object* a, const ScriptRuntime::Object* b);
using UI::BorrowedList;
using UI::IsActiveAndEnabled;
Transform* TransformOf(GameObject* go);
Transform* ParentOf(Transform* t); // null for null
GameObject* GameObjectOf(Component* c);
float UnscaledTime();
ScriptRuntime::Class* EventSystemsClass(const char* name);
// The interface class of an event kind, and its one operation.
ScriptRuntime::Class* ReceiverInterface(int32_t kind);
const char* ReceiverInterfaceName(int32_t kind); // "IPointerEnterReceiver", ...
const char* ReceiverOperationName(int32_t kind); // "ReceivePointerEnter", ...
void LogException(ScriptRuntime::ExceptionObject* e, ScriptRuntime::Object* context);
uint32_t DomainGeneration();

void LogError(const char* text, ScriptRuntime::Object* context);

void DefineEventData(ScriptRuntime::ModuleBuilder& m);

// Plain getter and setter of a field, for registration as script methods.
template <auto Member> struct FieldAccess;
template <class T, class V, V T::*Member> struct FieldAccess<Member>
{
    static V Get(T* self) { return self->*Member; }
    static void Set(T* self, V value) { self->*Member = value; }
};
template <auto Member> constexpr auto kGet = &FieldAccess<Member>::Get;
template <auto Member> constexpr auto kSet = &FieldAccess<Member>::Set;

} // namespace VororEngine::EventSystems
