// Small shared classes of the UI framework: the named-event hub (and the
// name the front end calls it by), the event system that remembers the
// current one, a keep-alive component and a cache of enumeration parses.
#pragma once

#include <string>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::EventSystems { struct EventSystem; }

namespace Kavrim
{
inline constexpr const char* kEnumKeySeparator = ":";

struct EventHub : VororEngine::ScriptBehaviour
{
    ScriptRuntime::DictionaryObject* events; // Dictionary<string, VororEvent>

    static EventHub* s_Instance;
    static EventHub* get_Instance();
    void Awake();
    static void StartListening(ScriptRuntime::String* name, ScriptRuntime::DelegateObject* action);
    static void StopListening(ScriptRuntime::String* name, ScriptRuntime::DelegateObject* action);
    static void TriggerEvent(ScriptRuntime::String* name);
};

struct AppEventSystem
{
    static VororEngine::EventSystems::EventSystem* s_Current;
};

struct EnumParseCache : ScriptRuntime::Object
{
    static ScriptRuntime::DictionaryObject* s_Cache; // Dictionary<string, object>
    // The boxed member of the enumeration (a System.Type) the text names.
    static ScriptRuntime::Object* Parse(ScriptRuntime::Object* enumType, ScriptRuntime::String* text);
};

// The class library's enumeration parse: a member's name (exact) or a number
// written in decimal; anything else raises ArgumentException.
int64_t ParseEnumValue(ScriptRuntime::Class* enumClass, const std::string& text);

void DefineFrameworkSupport(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
