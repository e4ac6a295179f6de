// Bindings of the script Event: each script event owns one engine record,
// released by its finalizer (or, failing that, with the owner's collection).
#include "Runtime/Export/EventBindings.h"

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/IMGUI/GUIEventManager.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

InputEvent* g_CurrentEvent = nullptr;

Binding::OwnedRecords<InputEvent>& OwnedEvents()
{
    static Binding::OwnedRecords<InputEvent> events;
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
    auto* record = new InputEvent();
    record->Init(displayIndex);
    OwnedEvents().Adopt(self, record);
}

void Event_Cleanup(ScriptObject* self)
{
    if (self == nullptr)
        return;
    if (g_CurrentEvent == Binding::CachedPtr(self))
        g_CurrentEvent = nullptr;
    OwnedEvents().Release(self);
}

// No GUI layer marks events ignored yet, so every control sees the stored type.
int32_t Event_get_type(ScriptObject* self) { return EventOrRaise(self).type; }
void Event_set_type(ScriptObject* self, int32_t type) { EventOrRaise(self).type = type; }
int32_t Event_get_rawType(ScriptObject* self) { return EventOrRaise(self).type; }
int32_t Event_GetTypeForControl(ScriptObject* self, int32_t) { return EventOrRaise(self).type; }

void Event_Internal_GetMousePosition(ScriptObject* self, Vector2f* out)
{
    const InputEvent& e = EventOrRaise(self);
    Binding::RaiseIfNull(out);
    *out = Vector2f(e.mousePosition[0], e.mousePosition[1]);
}

void Event_Internal_GetMouseDelta(ScriptObject* self, Vector2f* out)
{
    const InputEvent& e = EventOrRaise(self);
    Binding::RaiseIfNull(out);
    *out = Vector2f(e.delta[0], e.delta[1]);
}

int32_t Event_get_modifiers(ScriptObject* self) { return EventOrRaise(self).modifiers; }
void Event_set_modifiers(ScriptObject* self, int32_t modifiers) { EventOrRaise(self).modifiers = modifiers; }
int32_t Event_get_clickCount(ScriptObject* self) { return EventOrRaise(self).clickCount; }
uint16_t Event_get_character(ScriptObject* self) { return EventOrRaise(self).character; }
void Event_set_character(ScriptObject* self, uint16_t c) { EventOrRaise(self).character = c; }

ScriptRuntime::String* Event_get_commandName(ScriptObject* self)
{
    const InputEvent& e = EventOrRaise(self);
    return e.commandName ? ScriptRuntime::NewString(e.commandName->c_str()) : nullptr;
}

int32_t Event_get_keyCode(ScriptObject* self) { return EventOrRaise(self).keyCode; }
void Event_set_keyCode(ScriptObject* self, int32_t key) { EventOrRaise(self).keyCode = uint16_t(key); }
void Event_Internal_SetNativeEvent(void* record) { g_CurrentEvent = static_cast<InputEvent*>(record); }
void Event_set_displayIndex(ScriptObject* self, int32_t displayIndex) { EventOrRaise(self).displayIndex = displayIndex; }
void Event_Internal_Use(ScriptObject* self) { EventOrRaise(self).type = InputEvent::kUsed; }

bool Event_PopEvent(ScriptObject* into) { return GetGUIEventManager().Pop(EventOrRaise(into)); }
} // namespace EngineBinding
