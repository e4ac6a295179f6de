// Small shared classes of the UI framework: the named-event hub (and the
// name the front end calls it by), the event system that remembers the
// current one, a keep-alive component, a cache of enumeration parses, the
// tap counter that switches log output and the push service's registration.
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

// Every multiple of this many taps switches log output on; any other tap
// switches it off.
inline constexpr int32_t kLogTapCount = 5;
inline constexpr const char* kLogOnText = "log output on";
inline constexpr const char* kLogOffText = "log output off";

struct LogTapToggle : VororEngine::ScriptBehaviour
{
    int32_t taps;

    void OnTap();
};

// The preference that keeps the push registration while pushes are off.
inline constexpr const char* kPushRegistrationKey = "PushRegistration";
// Both routines wait this long before their step, as the push manager's do.
inline constexpr float kPushRoutineDelaySeconds = 1.0f;

struct PushService : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* registration;

    void LoadRegistration();
    void StoreRegistration();
    ScriptRuntime::Object* Register();
    static ScriptRuntime::Object* Unregister();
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
