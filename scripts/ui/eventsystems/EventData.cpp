/*
 * Carries UI events from native code and scripts to the components that receive them. A kind
 * number indexes one table that gives the receiver interface, its operation and the record type;
 * Classes() resolves these once per domain. Send collects the active receivers on one object and
 * calls each through its interface, while SendUpHierarchy repeats this from an object towards the
 * root until one has a receiver. The records passed along hold the event's state and reach the
 * selection and active module through their event system. DefineEventData registers records,
 * kinds, interfaces and dispatch functions with the script runtime, using the same table.
 */
#include "scripts/ui/eventsystems/EventData.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "scripts/ui/eventsystems/Raycasters.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";

// What dispatch and registration need to know about one event kind; the strings are script-side
// names.
struct KindInfo
{
    const char* interfaceName;
    const char* operation;
    const char* recordType;
};

// Indexed by kind, so the rows must keep the order of the kind constants and of the names array in
// DefineEventData. For example, row 10 is the scroll receiver, and scripts see "Scroll" published
// as 10. A row out of place would send a kind to another kind's interface.
const KindInfo kKinds[KindCount] = {
    {"IPointerEnterReceiver", "ReceivePointerEnter", "VororEngine.EventSystems.UiPointerEvent"},
    {"IPointerExitReceiver", "ReceivePointerExit", "VororEngine.EventSystems.UiPointerEvent"},
    {"IPointerDownReceiver", "ReceivePointerDown", "VororEngine.EventSystems.UiPointerEvent"},
    {"IPointerUpReceiver", "ReceivePointerUp", "VororEngine.EventSystems.UiPointerEvent"},
    {"IPointerClickReceiver", "ReceivePointerClick", "VororEngine.EventSystems.UiPointerEvent"},
    {"IDragCandidateReceiver", "ReceiveDragCandidate", "VororEngine.EventSystems.UiPointerEvent"},
    {"IBeginDragReceiver", "ReceiveBeginDrag", "VororEngine.EventSystems.UiPointerEvent"},
    {"IDragReceiver", "ReceiveDrag", "VororEngine.EventSystems.UiPointerEvent"},
    {"IEndDragReceiver", "ReceiveEndDrag", "VororEngine.EventSystems.UiPointerEvent"},
    {"IDropReceiver", "ReceiveDrop", "VororEngine.EventSystems.UiPointerEvent"},
    {"IScrollReceiver", "ReceiveScroll", "VororEngine.EventSystems.UiPointerEvent"},
    {"IUpdateSelectedReceiver", "ReceiveUpdateSelected", "VororEngine.EventSystems.UiEvent"},
    {"ISelectReceiver", "ReceiveSelect", "VororEngine.EventSystems.UiEvent"},
    {"IDeselectReceiver", "ReceiveDeselect", "VororEngine.EventSystems.UiEvent"},
    {"IMoveReceiver", "ReceiveMove", "VororEngine.EventSystems.UiAxisEvent"},
    {"ISubmitReceiver", "ReceiveSubmit", "VororEngine.EventSystems.UiEvent"},
    {"ICancelReceiver", "ReceiveCancel", "VororEngine.EventSystems.UiEvent"},
};

// Classes and interface operations resolved once per domain.
struct Resolved
{
    // The domain generation for which the other fields were looked up. When it differs from the
    // current one, Classes() discards them all.
    uint32_t generation = 0;
    ScriptRuntime::Class* interfaces[KindCount] = {};
    // Null where the interface wasn't found. AcceptsComponent rejects components for such a kind,
    // so Send never reaches the null operation.
    const ScriptRuntime::Method* operations[KindCount] = {};
    ScriptRuntime::Class* pointerEvent = nullptr;
    ScriptRuntime::Class* axisEvent = nullptr;
    ScriptRuntime::Class* component = nullptr;
    ScriptRuntime::Class* behaviour = nullptr;
    ScriptRuntime::Class* transform = nullptr;
    ScriptRuntime::Object* componentType = nullptr;
};

// Class and method pointers belong to one script domain, so they are looked up again when the
// generation changes. The reference returned is to one static object: don't copy its pointers into
// storage that outlives the domain.
Resolved& Classes()
{
    static Resolved r;
    const uint32_t g = DomainGeneration();
    if (r.generation != g)
    {
        // Clears everything first, so that no pointer from the previous domain remains if a lookup
        // below finds nothing.
        r = Resolved{};
        for (int k = 0; k < KindCount; ++k)
        {
            r.interfaces[k] = EventSystemsClass(kKinds[k].interfaceName);
            // The 1 is the parameter count: each operation takes just the event record, as the
            // interfaces in DefineEventData declare it.
            r.operations[k] = r.interfaces[k] ? ScriptRuntime::FindMethod(r.interfaces[k], kKinds[k].operation, 1) : nullptr;
        }
        r.pointerEvent = EventSystemsClass("UiPointerEvent");
        r.axisEvent = EventSystemsClass("UiAxisEvent");
        ScriptRuntime::Image* engine = ScriptRuntime::FindLoadedImage("VororEngine.dll");
        r.component = ScriptRuntime::FindClass(engine, "VororEngine", "Component");
        r.behaviour = ScriptRuntime::FindClass(engine, "VororEngine", "Behaviour");
        r.transform = ScriptRuntime::FindClass(engine, "VororEngine", "Transform");
        r.componentType = ScriptRuntime::SystemTypeFromClass(r.component);
        // Written last, so a lookup that throws leaves the generation at 0 and the next call
        // resolves again.
        r.generation = g;
    }
    return r;
}

// The ancestor walks in progress: each nested walk takes its own list, so a
// receiver that sends up another hierarchy leaves the outer walk intact.

// Checks the record's type for the kind's operation (a pointer or axis record where one is due).
void RequireEventType(UiEvent* record, int32_t kind)
{
    // Kinds that are neither move nor pointer kinds, such as select or submit, leave the wanted
    // class null and accept any UiEvent record.
    Resolved& r = Classes();
    ScriptRuntime::Class* want = nullptr;
    // Move comes after scroll in the kind order, so it is tested by itself. The range test below
    // depends on the pointer kinds staying together at the start; a pointer kind added after
    // scroll would go unchecked.
    if (kind == KindMove)
        want = r.axisEvent;
    else if (kind <= KindScroll)
        want = r.pointerEvent;
    if (want != nullptr)
        ValidateEventData(record, want);
}
} // namespace

// ---- engine helpers ------------------------------------------------------------

uint32_t DomainGeneration()
{
    // Kept only for its generation field: initializing it on each call brings that number up to
    // date, and Classes() compares it with the one it stored.
    static ScriptRuntime::MethodMetadata md{nullptr, 0, nullptr, 0, 0};
    ScriptRuntime::InitializeMethodMetadata(md);
    return md.generation;
}


bool IsAlive(const ScriptRuntime::Object* o) { return ObjectIsAlive(o); }
// Uses the engine's own comparison instead of comparing pointers; set_pressTarget relies on it to
// tell whether the target changes.
bool SameObject(const ScriptRuntime::Object* a, const ScriptRuntime::Object* b) { return CompareBaseObjects(a, b); }

// This and the two helpers below turn a dead object into null, which lets the ancestor loops run
// until null without testing each step.
Transform* TransformOf(GameObject* go) { return IsAlive(go) ? static_cast<Transform*>(EngineCall::GameObject_get_transform(go)) : nullptr; }
Transform* ParentOf(Transform* t) { return IsAlive(t) ? UI::ParentOf(t) : nullptr; }
GameObject* GameObjectOf(Component* c) { return IsAlive(c) ? static_cast<GameObject*>(EngineCall::Component_get_gameObject(c)) : nullptr; }
float UnscaledTime() { return EngineCall::Time_get_unscaledTime(); }


// Returns null while the UI assembly isn't loaded. Names are looked up in the EventSystems
// namespace alone.
ScriptRuntime::Class* EventSystemsClass(const char* name)
{
    ScriptRuntime::Image* image = ScriptRuntime::FindLoadedImage("VororEngine.UI.dll");
    return image ? ScriptRuntime::FindClass(image, kNs, name) : nullptr;
}

// A kind out of range gives an empty string instead of reading beyond the table; ReceiverInterface
// gives null in the same case.
const char* ReceiverInterfaceName(int32_t kind) { return kind >= 0 && kind < KindCount ? kKinds[kind].interfaceName : ""; }
const char* ReceiverOperationName(int32_t kind) { return kind >= 0 && kind < KindCount ? kKinds[kind].operation : ""; }

ScriptRuntime::Class* ReceiverInterface(int32_t kind) { return kind >= 0 && kind < KindCount ? Classes().interfaces[kind] : nullptr; }

void LogException(ScriptRuntime::ExceptionObject* e, ScriptRuntime::Object* context) { DebugApi::LogException(e, context); }
void LogError(const char* text, ScriptRuntime::Object* context) { DebugApi::LogError(ScriptRuntime::NewString(text), context); }

// ---- records ---------------------------------------------------------------------

UiEvent* UiEvent::New(EventSystem* system)
{
    auto* e = static_cast<UiEvent*>(ScriptRuntime::NewObject(EventSystemsClass("UiEvent")));
    // Runs the same Constructor that scripts reach as .ctor, so records made natively and by
    // scripts start in the same state.
    e->Constructor(system);
    return e;
}

// A record without an event system reads as having no module and no selection, whereas
// set_selection throws a null reference, because it has nowhere to store the value.
InputModule* UiEvent::get_activeModule() { return m_System ? m_System->m_ActiveModule : nullptr; }
GameObject* UiEvent::get_selection() { return m_System ? m_System->m_Selection : nullptr; }
void UiEvent::set_selection(GameObject* value)
{
    if (!m_System)
        ScriptRuntime::ThrowNullReference();
    // The selection belongs to the event system, not to the record, so the change is seen through
    // every record of that system. This record goes along as the event for the change.
    m_System->SetSelection(value, this);
}

UiAxisEvent* UiAxisEvent::New(EventSystem* system)
{
    auto* e = static_cast<UiAxisEvent*>(ScriptRuntime::NewObject(EventSystemsClass("UiAxisEvent")));
    e->Constructor(system);
    return e;
}

// Begins with no movement: a zero axis and NavNone. NavNone must be set explicitly, since scripts
// see 0 as Left and 4 as None.
void UiAxisEvent::Constructor(EventSystem* system)
{
    UiEvent::Constructor(system);
    m_Axis = Vector2{0, 0};
    m_Direction = NavNone;
}

// Both objects must still be alive. A result kept across frames can lose either one, so ask again
// before using the pointers.
bool RaycastResult::IsUsable() { return IsAlive(m_Raycaster) && IsAlive(m_GameObject); }

// An emptied result has its normal pointing up, (0, 1, 0), and therefore isn't equal field by
// field to a value-initialized RaycastResult.
void RaycastResult::MakeEmpty()
{
    *this = RaycastResult{};
    worldNormal = Vector3{0, 1, 0};
}

ScriptRuntime::String* RaycastResult::ToString()
{
    // Must come first: the formatting below reads through both the game object and the raycaster.
    if (!IsUsable())
        return ScriptRuntime::NewString("");
    // snprintf cuts longer text to 511 characters and a terminator, so a long class name shortens
    // the end of the description.
    char text[512];
    std::snprintf(text, sizeof text,
                  "Name: %s\neventCamera: %s\nsortOrderPriority: %d\nrenderOrderPriority: %d\ndistance: %g\nindex: %g\ndepth: %d\n"
                  "worldNormal: (%g, %g, %g)\nworldPosition: (%g, %g, %g)\nscreenPosition: (%g, %g)\nsortingLayer: %d\nsortingOrder: %d",
                  ScriptRuntime::GetObjectClass(m_GameObject)->name.c_str(), m_Raycaster->get_pointerCamera() ? "set" : "none",
                  m_Raycaster->get_sortOrderPriority(), m_Raycaster->get_renderOrderPriority(), double(m_Distance), double(m_AppendIndex), m_Depth,
                  double(worldNormal.x), double(worldNormal.y), double(worldNormal.z), double(worldPosition.x), double(worldPosition.y),
                  double(worldPosition.z), double(m_ScreenPoint.x), double(m_ScreenPoint.y), m_SortingLayer, m_SortingOrder);
    return ScriptRuntime::NewString(text);
}

UiPointerEvent* UiPointerEvent::New(EventSystem* system)
{
    auto* e = static_cast<UiPointerEvent*>(ScriptRuntime::NewObject(EventSystemsClass("UiPointerEvent")));
    e->Constructor(system);
    return e;
}

void UiPointerEvent::Constructor(EventSystem* system)
{
    UiEvent::Constructor(system);
    // Each record gets its own hover list, typed as a list of game objects to match the field's
    // registration.
    m_HoverChain = ScriptRuntime::NewList(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "GameObject"));
    // These defaults differ from what zeroed memory would give for the source id and the threshold
    // flag, so a record must go through this constructor before use.
    m_SourceId = -1;
    m_ApplyDragThreshold = true;
    m_MouseButton = ButtonLeft;
}

// Remembers the target being replaced. Setting A, then B, leaves A as the previous one, and
// setting B again changes nothing. A null counts as a change: going from A to null and back to A
// leaves the previous target null.
void UiPointerEvent::set_pressTarget(GameObject* value)
{
    if (SameObject(value, m_PressTarget))
        return;
    // Must run before the next assignment, or the old target would be lost.
    m_PreviousPressTarget = m_PressTarget;
    m_PressTarget = value;
}

// The camera of whatever is under the pointer now, whereas get_pressCamera uses the raycast stored
// for the press. During a drag across canvases the two can differ. Both ask the raycaster on each
// call and give null when it is no longer alive.
Camera* UiPointerEvent::get_hoverCamera()
{
    return IsAlive(pointerCurrentRaycast.m_Raycaster) ? pointerCurrentRaycast.m_Raycaster->get_pointerCamera() : nullptr;
}

Camera* UiPointerEvent::get_pressCamera()
{
    return IsAlive(pointerPressRaycast.m_Raycaster) ? pointerPressRaycast.m_Raycaster->get_pointerCamera() : nullptr;
}

ScriptRuntime::String* UiPointerEvent::ToString()
{
    // Targets are shown only as present or absent, so the text can't tell two objects apart. An
    // unusable raycast adds an empty section.
    auto name = [](GameObject* go) { return IsAlive(go) ? std::string("object") : std::string("none"); };
    std::string text = "<b>Position</b>: (" + std::to_string(m_ScreenPoint.x) + ", " + std::to_string(m_ScreenPoint.y) + ")\n<b>delta</b>: (" +
                       std::to_string(m_Motion.x) + ", " + std::to_string(m_Motion.y) + ")\n<b>eligibleForClick</b>: " +
                       (m_ClickEligible ? "True" : "False") + "\n<b>pointerEnter</b>: " + name(m_HoverTarget) + "\n<b>pointerPress</b>: " +
                       name(m_PressTarget) + "\n<b>lastPointerPress</b>: " + name(m_PreviousPressTarget) + "\n<b>pointerDrag</b>: " +
                       name(m_DragTarget) + "\n<b>Use Drag Threshold</b>: " + (m_ApplyDragThreshold ? "True" : "False") + "\n<b>Current Rayast:</b>\n" +
                       ScriptRuntime::StringToUtf8(pointerCurrentRaycast.ToString()) + "\n<b>Press Rayast:</b>\n" +
                       ScriptRuntime::StringToUtf8(pointerPressRaycast.ToString());
    return ScriptRuntime::NewString(text.c_str());
}

// ---- dispatch ------------------------------------------------------------------------

bool EventDispatch::AcceptsComponent(Component* component, int32_t kind)
{
    Resolved& r = Classes();
    // Null for an unknown kind or an unresolved interface; either way the component is refused.
    ScriptRuntime::Class* want = ReceiverInterface(kind);
    if (want == nullptr || !ScriptRuntime::IsInstance(component, want))
        return false;
    // Only behaviours can be switched off, so the activity test applies to them alone; another
    // component that implements the interface is accepted as it is.
    if (ScriptRuntime::IsInstance(component, r.behaviour))
        return IsActiveAndEnabled(static_cast<Behaviour*>(component));
    return true;
}

// Appends the receivers of one object to results and doesn't clear what is already there. A null
// list throws, while a dead or inactive target adds nothing. Send and HasReceiver both go through
// here, so they agree on what counts as a receiver.
void EventDispatch::CollectReceivers(GameObject* target, int32_t kind, ScriptRuntime::ListObject* results)
{
    if (results == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("results"));
    if (!IsAlive(target) || !EngineCall::GameObject_get_activeInHierarchy(target))
        return;
    Resolved& r = Classes();
    // A pooled list for every component of the object, returned when the scope ends even if a call
    // throws.
    BorrowedList components(r.component);
    EngineCall::GameObject_GetComponentsInternal(target, r.componentType, false, false, true, false, components.get());
    for (int32_t i = 0; i < components.Count(); ++i)
    {
        auto* c = static_cast<Component*>(components.RefAt(i));
        // The component query knows nothing of kinds; the interface and enabled tests happen here.
        if (AcceptsComponent(c, kind))
            ScriptRuntime::ListAdd(results, &c);
    }
}

// Delivers the record to the receivers of one object and returns whether there were any, not
// whether they succeeded: if the only receiver throws, the result is still true. A dead or
// inactive target gives false.
bool EventDispatch::Send(GameObject* target, UiEvent* record, int32_t kind)
{
    // Needed before the operations array is indexed. Unlike HasReceiver, which answers false for
    // an unknown kind, Send throws.
    if (kind < 0 || kind >= KindCount)
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "kind");
    Resolved& r = Classes();
    BorrowedList receivers(r.component);
    // The receivers are collected before the first call, so one that a previous receiver disables
    // during this send still gets the event.
    CollectReceivers(target, kind, receivers.get());
    const int32_t n = receivers.Count();
    for (int32_t i = 0; i < n; ++i)
    {
        ScriptRuntime::Object* receiver = receivers.RefAt(i);
        try
        {
            // Inside the try on purpose of order: a script exception from the type check is logged
            // with the receiver as context, as one from the receiver itself would be, and the loop
            // goes on.
            RequireEventType(record, kind);
            // Called through the interface's method, so that the receiver's own implementation
            // runs.
            ScriptRuntime::CallVirtual<void>(receiver, r.operations[kind], static_cast<ScriptRuntime::Object*>(record));
        }
        catch (const ScriptRuntime::ScriptThrow& thrown)
        {
            // One failing receiver must not keep the others from their event.
            LogException(thrown.exception, receiver);
        }
    }
    return n > 0;
}

// Offers the event to root, then to its parents, and stops at the first object that has a
// receiver, which it returns. For an icon inside a button inside a panel, a click on the icon goes
// to the button if the icon has no receiver, and the panel is not asked.
GameObject* EventDispatch::SendUpHierarchy(GameObject* root, UiEvent* record, int32_t kind)
{
    // A receiver that starts another walk up while one runs would have its
    // event delivered in the middle of the outer one: refused.
    static bool s_Walking = false;
    // Only another walk is refused; a receiver may still call Send on a given object. The refused
    // call returns null, the same answer as when no receiver exists, so the log is what tells them
    // apart.
    if (s_Walking)
    {
        LogError("An event cannot be sent up the hierarchy from a receiver of another such send; it was refused.", root);
        return nullptr;
    }
    // Resets the flag on each way out, including an exception. Otherwise one failed walk would
    // make all later ones be refused.
    struct Walk
    {
        Walk() { s_Walking = true; }
        ~Walk() { s_Walking = false; }
    } walk;
    BorrowedList ancestors(Classes().transform);
    CollectAncestors(root, ancestors.get());
    for (int32_t i = 0; i < ancestors.Count(); ++i)
    {
        GameObject* go = GameObjectOf(static_cast<Component*>(ancestors.RefAt(i)));
        // A receiver that throws still ends the walk, since Send reports that it was there; the
        // event doesn't move on to the parent.
        if (Send(go, record, kind))
            return go;
    }
    return nullptr;
}

// Applies the same filter as Send without calling anything, so a disabled receiver or an inactive
// object counts as having none.
bool EventDispatch::HasReceiver(GameObject* target, int32_t kind)
{
    BorrowedList receivers(Classes().component);
    CollectReceivers(target, kind, receivers.get());
    return receivers.Count() != 0;
}

// Finds the object SendUpHierarchy would deliver to, but sends nothing and isn't limited by the
// walking flag, so receivers may use it during a walk.
GameObject* EventDispatch::FindReceiver(GameObject* root, int32_t kind)
{
    if (!IsAlive(root))
        return nullptr;
    for (Transform* t = TransformOf(root); t != nullptr; t = ParentOf(t))
    {
        // An object without a usable receiver, for instance one whose receiver is disabled, is
        // passed over and the search goes on with its parent.
        GameObject* go = GameObjectOf(t);
        if (HasReceiver(go, kind))
            return go;
    }
    return nullptr;
}

// Fills results with the transform of root first and the topmost ancestor last. It replaces the
// old contents, unlike CollectReceivers, and leaves the list empty when root is dead.
void EventDispatch::CollectAncestors(GameObject* root, ScriptRuntime::ListObject* results)
{
    ScriptRuntime::ListClear(results);
    for (Transform* t = TransformOf(root); t != nullptr; t = ParentOf(t))
        ScriptRuntime::ListAdd(results, &t);
}

// ---- definitions ----------------------------------------------------------------------

namespace
{
// Free functions that forward to EventDispatch, registered below as the methods of the script
// class.
bool ScriptSend(GameObject* target, UiEvent* record, int32_t kind) { return EventDispatch::Send(target, record, kind); }
GameObject* ScriptSendUp(GameObject* root, UiEvent* record, int32_t kind) { return EventDispatch::SendUpHierarchy(root, record, kind); }
bool ScriptHas(GameObject* target, int32_t kind) { return EventDispatch::HasReceiver(target, kind); }
GameObject* ScriptFind(GameObject* root, int32_t kind) { return EventDispatch::FindReceiver(root, kind); }
void ScriptCollectAncestors(GameObject* root, ScriptRuntime::ListObject* results) { EventDispatch::CollectAncestors(root, results); }
// Has no state; it supplies the native type DefineClass needs for the script class named
// EventDispatch.
struct DispatchHolder : ScriptRuntime::Object
{
};
} // namespace

// Publishes the names that Classes(), EventSystemsClass and the New functions look up, so renaming
// a type here means changing those strings too.
void DefineEventData(ScriptRuntime::ModuleBuilder& m)
{
    // The numbers are written out by hand and must match the native enum, because fields and
    // parameters pass them as plain integers.
    m.DefineEnum<NavDirection>(kNs, "NavDirection").Value("Left", 0).Value("Up", 1).Value("Right", 2).Value("Down", 3).Value("None", 4);
    m.DefineEnum<PointerButton>(kNs, "PointerButton").Value("Left", 0).Value("Right", 1).Value("Middle", 2);
    {
        auto e = m.DefineEnum<EventKind>(kNs, "EventKind");
        // Same order as kKinds. The array's size is fixed by KindCount, so a kind added without a
        // name here would leave a null entry.
        const char* names[KindCount] = {"PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick", "DragCandidate",
                                        "BeginDrag", "Drag", "EndDrag", "Drop", "Scroll", "UpdateSelected", "Select", "Deselect",
                                        "Move", "Submit", "Cancel"};
        for (int k = 0; k < KindCount; ++k)
            e.Value(names[k], k);
    }
    // The members are virtual, so script subclasses can override them.
    m.DefineClass<UiEventBase>(kNs, "UiEventBase")
        .Abstract()
        .Field("m_Consumed", &UiEventBase::m_Consumed, ScriptRuntime::kFieldPrivate)
        .Method<&UiEventBase::Clear>("Clear").Virtual()
        .Method<&UiEventBase::Consume>("Consume").Virtual()
        .Method<&UiEventBase::get_consumed>("get_consumed").Virtual();
    m.DefineClass<UiEvent>(kNs, "UiEvent")
        .Parent<UiEventBase>()
        .Field("m_System", &UiEvent::m_System, ScriptRuntime::kFieldPrivate)
        .Method<&UiEvent::Constructor>(".ctor", {"eventSystem"})
        .Method<&UiEvent::get_activeModule>("get_activeModule")
        .Method<&UiEvent::get_selection>("get_selection")
        .Method<&UiEvent::set_selection>("set_selection", {"value"});
    m.DefineClass<UiAxisEvent>(kNs, "UiAxisEvent")
        .Parent<UiEvent>()
        .Field("m_Axis", &UiAxisEvent::m_Axis, ScriptRuntime::kFieldPrivate)
        .Field("m_Direction", &UiAxisEvent::m_Direction, "VororEngine.EventSystems.NavDirection", ScriptRuntime::kFieldPrivate)
        .Method<&UiAxisEvent::Constructor>(".ctor", {"eventSystem"})
        .Method<&UiAxisEvent::get_axis>("get_axis")
        .Method<&UiAxisEvent::set_axis>("set_axis", {"value"})
        .Method<&UiAxisEvent::get_direction>("get_direction")
        .Method<&UiAxisEvent::set_direction>("set_direction", {"value"});
    // Registered as a value type, so scripts work on copies: changing a raycast read from a
    // pointer event has no effect until it is set back.
    m.DefineValueType<RaycastResult>(kNs, "RaycastResult")
        .Field("m_GameObject", &RaycastResult::m_GameObject, ScriptRuntime::kFieldPrivate)
        .Field("m_Raycaster", &RaycastResult::m_Raycaster, "VororEngine.EventSystems.Raycaster")
        .Field("m_Distance", &RaycastResult::m_Distance)
        .Field("m_AppendIndex", &RaycastResult::m_AppendIndex)
        .Field("m_Depth", &RaycastResult::m_Depth)
        .Field("m_SortingLayer", &RaycastResult::m_SortingLayer)
        .Field("m_SortingOrder", &RaycastResult::m_SortingOrder)
        .Field("worldPosition", &RaycastResult::worldPosition)
        .Field("worldNormal", &RaycastResult::worldNormal)
        .Field("m_ScreenPoint", &RaycastResult::m_ScreenPoint)
        .Method<&RaycastResult::get_gameObject>("get_gameObject")
        .Method<&RaycastResult::set_gameObject>("set_gameObject", {"value"})
        .Method<&RaycastResult::IsUsable>("IsUsable")
        .Method<&RaycastResult::MakeEmpty>("MakeEmpty")
        .Method<&RaycastResult::ToString>("ToString");

    using P = UiPointerEvent;
    // Kept in a variable because the accessors are added to the same builder by the macro calls
    // further down.
    auto p = m.DefineClass<P>(kNs, "UiPointerEvent");
    p.Parent<UiEvent>()
        .Field("m_HoverTarget", &P::m_HoverTarget, ScriptRuntime::kFieldPrivate)
        .Field("m_PressTarget", &P::m_PressTarget, ScriptRuntime::kFieldPrivate)
        .Field("m_PreviousPressTarget", &P::m_PreviousPressTarget, ScriptRuntime::kFieldPrivate)
        .Field("m_PressedObject", &P::m_PressedObject, ScriptRuntime::kFieldPrivate)
        .Field("m_DragTarget", &P::m_DragTarget, ScriptRuntime::kFieldPrivate)
        .Field("pointerCurrentRaycast", &P::pointerCurrentRaycast, ScriptRuntime::kFieldPrivate)
        .Field("pointerPressRaycast", &P::pointerPressRaycast, ScriptRuntime::kFieldPrivate)
        .Field("m_HoverChain", &P::m_HoverChain, "System.Collections.Generic.List`1[VororEngine.GameObject]")
        .Field("m_ClickEligible", &P::m_ClickEligible, ScriptRuntime::kFieldPrivate)
        .Field("m_SourceId", &P::m_SourceId, ScriptRuntime::kFieldPrivate)
        .Field("m_ScreenPoint", &P::m_ScreenPoint, ScriptRuntime::kFieldPrivate)
        .Field("m_Motion", &P::m_Motion, ScriptRuntime::kFieldPrivate)
        .Field("m_PressPoint", &P::m_PressPoint, ScriptRuntime::kFieldPrivate)
        .Field("worldPosition", &P::worldPosition)
        .Field("worldNormal", &P::worldNormal)
        .Field("m_LastClickTime", &P::m_LastClickTime, ScriptRuntime::kFieldPrivate)
        .Field("m_ClickStreak", &P::m_ClickStreak, ScriptRuntime::kFieldPrivate)
        .Field("m_WheelDelta", &P::m_WheelDelta, ScriptRuntime::kFieldPrivate)
        .Field("m_ApplyDragThreshold", &P::m_ApplyDragThreshold, ScriptRuntime::kFieldPrivate)
        .Field("m_DragInProgress", &P::m_DragInProgress, ScriptRuntime::kFieldPrivate)
        .Field("m_MouseButton", &P::m_MouseButton, "VororEngine.EventSystems.PointerButton", ScriptRuntime::kFieldPrivate)
        .Method<&P::Constructor>(".ctor", {"eventSystem"})
        .Method<&P::set_pressTarget>("set_pressTarget", {"value"})
        .Method<&P::IsMoving>("IsMoving")
        .Method<&P::IsWheelScrolling>("IsWheelScrolling")
        .Method<&P::get_hoverCamera>("get_hoverCamera")
        .Method<&P::get_pressCamera>("get_pressCamera")
        .Method<&P::ToString>("ToString");
    // Plain accessors: one getter and setter per field.
#define VR_POINTER_ACCESSORS(Field, Name) p.Method<kGet<&P::Field>>("get_" Name).Method<kSet<&P::Field>>("set_" Name, {"value"})
    VR_POINTER_ACCESSORS(m_HoverTarget, "hoverTarget");
    // Only the getter is generated. The setter is registered above as the native set_pressTarget,
    // since a plain field store would skip recording the previous target.
    p.Method<kGet<&P::m_PressTarget>>("get_pressTarget");
    VR_POINTER_ACCESSORS(m_PreviousPressTarget, "previousPressTarget");
    VR_POINTER_ACCESSORS(m_PressedObject, "pressedObject");
    VR_POINTER_ACCESSORS(m_DragTarget, "dragTarget");
    VR_POINTER_ACCESSORS(pointerCurrentRaycast, "pointerCurrentRaycast");
    VR_POINTER_ACCESSORS(pointerPressRaycast, "pointerPressRaycast");
    VR_POINTER_ACCESSORS(m_ClickEligible, "clickEligible");
    VR_POINTER_ACCESSORS(m_SourceId, "sourceId");
    VR_POINTER_ACCESSORS(m_ScreenPoint, "screenPoint");
    VR_POINTER_ACCESSORS(m_Motion, "motion");
    VR_POINTER_ACCESSORS(m_PressPoint, "pressPoint");
    VR_POINTER_ACCESSORS(m_LastClickTime, "lastClickTime");
    VR_POINTER_ACCESSORS(m_ClickStreak, "clickStreak");
    VR_POINTER_ACCESSORS(m_WheelDelta, "wheelDelta");
    VR_POINTER_ACCESSORS(m_ApplyDragThreshold, "applyDragThreshold");
    VR_POINTER_ACCESSORS(m_DragInProgress, "dragInProgress");
    VR_POINTER_ACCESSORS(m_MouseButton, "mouseButton");
#undef VR_POINTER_ACCESSORS

    // Defined ahead of the receiver interfaces, each of which names it as a base.
    m.DefineInterface(kNs, "IEventReceiver");
    // Uses the table Classes() resolves from, so the declared operations and the ones looked up
    // agree in name and in their single parameter.
    for (const KindInfo& k : kKinds)
        m.DefineInterface(kNs, k.interfaceName).Implements("VororEngine.EventSystems.IEventReceiver").AbstractMethod(k.operation, "System.Void", {k.recordType});

    // ParamType counts parameters from 0 and applies to the method just before it: 2 is the kind
    // in Send and 1 the kind in HasReceiver. It makes scripts see EventKind where the native
    // functions take an int32_t.
    m.DefineClass<DispatchHolder>(kNs, "EventDispatch")
        .Method<&ScriptSend>("Send", {"target", "eventData", "kind"})
        .ParamType(2, "VororEngine.EventSystems.EventKind")
        .Method<&ScriptSendUp>("SendUpHierarchy", {"root", "eventData", "kind"})
        .ParamType(2, "VororEngine.EventSystems.EventKind")
        .Method<&ScriptHas>("HasReceiver", {"go", "kind"})
        .ParamType(1, "VororEngine.EventSystems.EventKind")
        .Method<&ScriptFind>("FindReceiver", {"root", "kind"})
        .ParamType(1, "VororEngine.EventSystems.EventKind")
        .Method<&ScriptCollectAncestors>("CollectAncestors", {"root", "results"})
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.Transform]");
}
} // namespace VororEngine::EventSystems
