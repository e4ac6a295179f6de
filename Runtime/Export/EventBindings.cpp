// Bindings of the script Event: each script event owns one engine record,
// released by its finalizer (or, failing that, with the owner's collection).
#include "Runtime/Export/EventBindings.h"

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/IMGUI/GUIDispatcher.h"

namespace
{
// Calls find the engine record through the script object and read or change it in place. One
// file-wide pointer holds the current event for other engine code, and making an event current
// also hands it to the state of its display. Both places hold plain pointers, so a record clears
// them when it is destroyed.
typedef ScriptRuntime::Object ScriptObject;

InputEvent* g_CurrentEvent = nullptr;

// A script event's record; whenever it goes, no display state keeps it as its event.
struct ScriptEventRecord : InputEvent
{
    ~ScriptEventRecord()
    {
        // Another event may be current by now, so the pointer is cleared only if it is this
        // record.
        if (g_CurrentEvent == this)
            g_CurrentEvent = nullptr;
        // Every display is searched, not just the one in displayIndex, because scripts can change
        // that index after the event was handed to a display. Without a dispatcher there is no
        // state to clear.
        if (GUIDispatcher* dispatcher = GetGUIDispatcherPtr())
            for (int d = 0; d < kGUIDisplayCount; ++d)
                dispatcher->DisplayState(d).ForgetEvent(this);
    }
};

// Typed on the derived record, so that releasing one runs the destructor that clears the pointers
// to it.
Binding::OwnedRecords<ScriptEventRecord>& OwnedEvents()
{
    static Binding::OwnedRecords<ScriptEventRecord> events;
    return events;
}

InputEvent& EventOrRaise(const ScriptObject* self)
{
    Binding::RaiseIfNull(self);
    return Binding::RecordOrRaise<InputEvent>(self);
}
} // namespace

InputEvent* GetCurrentScriptEvent() { return g_CurrentEvent; }

namespace EngineBinding
{
void Event_Init(ScriptObject* self, int32_t displayIndex)
{
    Binding::RaiseIfNull(self);
    auto* record = new ScriptEventRecord();
    // The record is set up for its display before the script object can reach it.
    record->Init(displayIndex);
    OwnedEvents().Adopt(self, record);
}

void Event_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    OwnedEvents().Release(self);
}

// The type as the event's own display sees it (clip and enabled state, hot control).
int32_t Event_get_type(ScriptObject* self)
{
    const InputEvent& e = EventOrRaise(self);
    return GetEventType(GetGUIDisplayState(e.displayIndex), e);
}
// Writes the raw type. Reading the type back goes through the display's state, so it can differ
// from the value set here.
void Event_set_type(ScriptObject* self, int32_t type) { EventOrRaise(self).type = type; }
int32_t Event_get_rawType(ScriptObject* self) { return EventOrRaise(self).type; }
int32_t Event_GetTypeForControl(ScriptObject* self, int32_t controlID)
{
    const InputEvent& e = EventOrRaise(self);
    return GetEventTypeForControl(GetGUIDisplayState(e.displayIndex), e, controlID);
}

void Event_Internal_GetMousePosition(ScriptObject* self, Vector2f* out)
{
    const InputEvent& e = EventOrRaise(self);
    Binding::ArgumentOrRaise(out) = Vector2f(e.mousePosition[0], e.mousePosition[1]);
}

void Event_Internal_GetMouseDelta(ScriptObject* self, Vector2f* out)
{
    const InputEvent& e = EventOrRaise(self);
    Binding::ArgumentOrRaise(out) = Vector2f(e.delta[0], e.delta[1]);
}

int32_t Event_get_modifiers(ScriptObject* self) { return EventOrRaise(self).modifiers; }
void Event_set_modifiers(ScriptObject* self, int32_t modifiers) { EventOrRaise(self).modifiers = modifiers; }
int32_t Event_get_clickCount(ScriptObject* self) { return EventOrRaise(self).clickCount; }
uint16_t Event_get_character(ScriptObject* self) { return EventOrRaise(self).character; }
void Event_set_character(ScriptObject* self, uint16_t c) { EventOrRaise(self).character = c; }

ScriptRuntime::String* Event_get_commandName(ScriptObject* self)
{
    const InputEvent& e = EventOrRaise(self);
    // An event without a command name gives a null string, not an empty one.
    return e.commandName ? ScriptRuntime::NewString(e.commandName->c_str()) : nullptr;
}

int32_t Event_get_keyCode(ScriptObject* self) { return EventOrRaise(self).keyCode; }
void Event_set_keyCode(ScriptObject* self, int32_t key) { EventOrRaise(self).keyCode = uint16_t(key); }
void Event_Internal_SetNativeEvent(void* record)
{
    // The pointer must be to an InputEvent, as the cast cannot check it. Null clears the current
    // event but leaves the display states alone, since there is no record to name a display.
    g_CurrentEvent = static_cast<InputEvent*>(record);
    if (g_CurrentEvent != nullptr)
        GetGUIDisplayState(g_CurrentEvent->displayIndex).SetEvent(g_CurrentEvent);
}
// Later type queries use the new display's state; the event is not moved from one display state to
// another.
void Event_set_displayIndex(ScriptObject* self, int32_t displayIndex) { EventOrRaise(self).displayIndex = displayIndex; }
// Overwrites the stored type, so the former type can no longer be read from this record.
void Event_Internal_Use(ScriptObject* self) { EventOrRaise(self).type = kGUIUsed; }

bool Event_PopEvent(ScriptObject* into) { return GetGUIEventManager().Pop(EventOrRaise(into)); }
} // namespace EngineBinding
