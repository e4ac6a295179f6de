// A component that wires any event kind on its object to script callbacks
// configured in the scene, one entry per kind and callback list.
#pragma once

#include "scripts/engine/EngineEvents.h"
#include "scripts/ui/eventsystems/EventData.h"

namespace VororEngine::EventSystems
{
// VororEvent<UiEvent>; a trigger entry's callbacks.
struct TriggerCallback : VororEventTyped
{
    static TriggerCallback* New();
    void Constructor();
};

struct TriggerEntry : ScriptRuntime::Object
{
    int32_t m_EventKind;
    TriggerCallback* m_Callback;

    void Constructor();
};

struct EventTrigger : ScriptBehaviour
{
    ScriptRuntime::ListObject* m_TriggerEntries; // List<TriggerEntry>
    ScriptRuntime::ListObject* delegates;        // obsolete, never read

    ScriptRuntime::ListObject* get_triggers();
    ScriptRuntime::Object* TriggersAsObject() { return get_triggers(); }
    void set_triggers(ScriptRuntime::ListObject* value) { m_TriggerEntries = value; }
    void Dispatch(int32_t kind, UiEvent* record);
    template <int Kind> void Receive(UiEvent* record) { Dispatch(Kind, record); }
};

void DefineEventTrigger(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::EventSystems
