/*
 * Forwards UI events to callbacks kept in a list of entries. DefineEventTrigger registers a
 * receiver method and an interface for each event kind; the receivers lead to Dispatch, which
 * walks the list and invokes the entries of the matching kind. The Constructor methods set up
 * entries and their callbacks, and get_triggers makes the list on first use.
 */
#include "scripts/ui/eventsystems/EventTrigger.h"

#include <string>
#include <utility>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";
// A new entry answers PointerClick.
constexpr int32_t kDefaultKind = KindPointerClick;
// Stops the build if the kinds are renumbered and a click is no longer 4.
static_assert(kDefaultKind == 4);

// Instantiates Receive for each number in the sequence, so the kind is fixed at compile time and
// the registered method takes only the event.
template <int... K> void RegisterReceivers(ScriptRuntime::ClassBuilder<EventTrigger>& t, std::integer_sequence<int, K...>)
{
    (t.Method<&EventTrigger::Receive<K>>(ReceiverOperationName(K)), ...);
}
} // namespace

TriggerCallback* TriggerCallback::New()
{
    auto* c = static_cast<TriggerCallback*>(ScriptRuntime::NewObject(EventSystemsClass("TriggerCallback")));
    c->Constructor();
    return c;
}

void TriggerCallback::Constructor()
{
    // One element, matching the single UiEvent argument of the event type.
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

void TriggerEntry::Constructor()
{
    m_EventKind = kDefaultKind;
    m_Callback = TriggerCallback::New();
}

ScriptRuntime::ListObject* EventTrigger::get_triggers()
{
    // A missing list is replaced by an empty one, so Dispatch can count it without a null test,
    // even after set_triggers was given null.
    if (m_TriggerEntries == nullptr)
        m_TriggerEntries = ScriptRuntime::NewList(EventSystemsClass("TriggerEntry"));
    return m_TriggerEntries;
}

void EventTrigger::Dispatch(int32_t kind, UiEvent* record)
{
    // The count is taken once, so entries that a callback appends wait for the next dispatch.
    const int32_t n = ScriptRuntime::ListCount(get_triggers());
    for (int32_t i = 0; i < n; ++i)
    {
        // Read again each time: a callback may change the list (a shortened
        // list ends the walk with the list's own out-of-range error).
        auto* entry = *static_cast<TriggerEntry**>(ScriptRuntime::ListElementAddress(get_triggers(), i));
        // Null entries and entries without a callback are passed over; several entries of one kind
        // run in list order.
        if (entry != nullptr && entry->m_EventKind == kind && entry->m_Callback != nullptr)
            entry->m_Callback->Invoke(record);
    }
}

void DefineEventTrigger(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<TriggerCallback>(kNs, "TriggerCallback")
        .Parent("VororEngine.Events.VororEvent`1[VororEngine.EventSystems.UiEvent]")
        .Attribute("System.SerializableAttribute")
        .Method<&TriggerCallback::Constructor>(".ctor");
    m.DefineClass<TriggerEntry>(kNs, "TriggerEntry")
        .Attribute("System.SerializableAttribute")
        .Field("m_EventKind", &TriggerEntry::m_EventKind, "VororEngine.EventSystems.EventKind")
        .Field("m_Callback", &TriggerEntry::m_Callback)
        .Method<&TriggerEntry::Constructor>(".ctor");
    using T = EventTrigger;
    auto t = m.DefineClass<T>(kNs, "EventTrigger");
    t.Parent<ScriptBehaviour>()
        .Field("m_TriggerEntries", &T::m_TriggerEntries, "System.Collections.Generic.List`1[VororEngine.EventSystems.TriggerEntry]",
               ScriptRuntime::kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Attribute("VororEngine.Serialization.FormerlySerializedAs", {"delegates"})
        .Field("delegates", &T::delegates, "System.Collections.Generic.List`1[VororEngine.EventSystems.TriggerEntry]", ScriptRuntime::kFieldNotSerialized)
        .Attribute("System.ObsoleteAttribute", {"Please use triggers instead (VororUpgradable) -> triggers"})
        .Method<&T::TriggersAsObject>("get_triggers")
        .Method<&T::set_triggers>("set_triggers", {"value"})
        .ParamType(0, "System.Collections.Generic.List`1[VororEngine.EventSystems.TriggerEntry]")
        .Method<&T::Dispatch>("Dispatch", {"id", "eventData"})
        .ParamType(0, "VororEngine.EventSystems.EventKind");
    // Relies on the kinds running from 0 to KindCount - 1 without gaps, since the interface and
    // the receiver below are both chosen by that number.
    for (int k = 0; k < KindCount; ++k)
        t.Implements((std::string("VororEngine.EventSystems.") + ReceiverInterfaceName(k)).c_str());
    RegisterReceivers(t, std::make_integer_sequence<int, KindCount>{});
}
} // namespace VororEngine::EventSystems
