/*
 * Backs several script classes and ties their script names to these functions in
 * DefineFrameworkSupport. Named events live in a dictionary held by the EventHub: get_Instance
 * finds the hub and creates the dictionary, so StartListening and TriggerEvent go through it
 * before FindEvent looks a name up. Enumeration parsing keeps its results in a second dictionary,
 * built by a class constructor and keyed by type and text. The push routines are coroutine objects
 * that the engine steps through MoveNext. Class pointers are filled at run time, so methods that
 * read them call Enter first.
 */
#include "scripts/app/framework/FrameworkSupport.h"

#include <cctype>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/framework/LogFilter.h"
#include "scripts/app/framework/SmallUtilities.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptMetadata.h"

namespace Kavrim
{
EventHub* EventHub::s_Instance = nullptr;
VororEngine::EventSystems::EventSystem* AppEventSystem::s_Current = nullptr;
ScriptRuntime::DictionaryObject* EnumParseCache::s_Cache = nullptr;

namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::String;

// These four stay null until Enter has passed the table below to InitializeMethodMetadata. A new
// entry needs a pointer here, and the code that reads it must call Enter beforehand.
Class* s_EventHub = nullptr;
Class* s_VororEvent = nullptr;
Class* s_RegisterRoutine = nullptr;
Class* s_UnregisterRoutine = nullptr;
// A nested class is written as outer/inner. These names must match the ones given at registration,
// so renaming a routine means changing both places.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "EventHub", &s_EventHub},
    {"VororEngine.dll", "VororEngine.Events", "VororEvent", &s_VororEvent},
    {kAppAssembly, kAppNamespace, "PushService/RegisterRoutine", &s_RegisterRoutine},
    {kAppAssembly, kAppNamespace, "PushService/UnregisterRoutine", &s_UnregisterRoutine},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

void Enter()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
}

Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }

// Reads s_Instance directly and does not search the scene, so it relies on an earlier get_Instance
// call. A missing hub, a missing dictionary and an unknown name give null alike. The dictionary
// hands back the address of its slot, hence the extra dereference.
VororEngine::VororEvent* FindEvent(String* name)
{
    EventHub* hub = EventHub::s_Instance;
    if (!hub || !hub->events) return nullptr;
    auto** found = static_cast<VororEngine::VororEvent**>(ScriptRuntime::DictionaryFind(hub->events, &name));
    return found ? *found : nullptr;
}

void StaticConstructor()
{
    Enter();
    EnumParseCache::s_Cache = ScriptRuntime::NewDictionary(Corlib("String"), Corlib("Object"));
}

struct PersistentObject : VororEngine::ScriptBehaviour
{
    void Awake() { VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject()); }
};

// The app's event system: the engine's, remembering the last one enabled.
struct AppEventSystemComponent : VororEngine::EventSystems::EventSystem
{
    void Constructor() { EventSystem::Constructor(); }
    // The engine's own enabling runs first, then this object becomes the current one. If two event
    // systems are enabled in turn, get_Current returns the second.
    void OnEnable()
    {
        EventSystem::OnEnable();
        AppEventSystem::s_Current = this;
    }
    static VororEngine::EventSystems::EventSystem* get_Current() { return AppEventSystem::s_Current; }
};

// The push routines: the delay, then the platform's step, which belongs to
// the push manager and is not reached from here yet.
struct PushRoutine : ScriptRuntime::IteratorObject
{
    PushService* service; // null for the unregistration, which needs none

    // The first call, with state 0, hands the engine the wait and returns true. The next one sets
    // state to -1, clears current and returns false, which ends the coroutine. Register and
    // Unregister set no state, so this depends on a new object starting at 0.
    bool MoveNext()
    {
        if (state == 0)
        {
            current = VororEngine::NewWaitForSeconds(kPushRoutineDelaySeconds);
            state = 1;
            return true;
        }
        state = -1;
        current = nullptr;
        return false;
    }
};

// The front end's name for the hub's trigger.
struct AppEventHub : ScriptRuntime::Object
{
    static void Trigger(String* name) { EventHub::TriggerEvent(name); }
};
} // namespace

// Trims white space, then chooses by the first character: a digit or a sign means a number, and
// other text must equal the name of a literal field, case included. A number is returned without
// checking that a member has that value. Failures leave by an exception, which is why no return
// follows the last line.
int64_t ParseEnumValue(Class* enumClass, const std::string& raw)
{
    size_t b = 0, e = raw.size();
    while (b < e && std::isspace(static_cast<unsigned char>(raw[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(raw[e - 1]))) --e;
    const std::string text = raw.substr(b, e - b);
    if (text.empty()) ScriptRuntime::ThrowSystemException("ArgumentException", "Must specify valid information for parsing in the string.");
    if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+')
    {
        size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
        // A sign without digits is refused here, because the loop below would not run and the
        // result would be 0.
        if (i == text.size()) ScriptRuntime::ThrowSystemException("ArgumentException", ("Requested value '" + text + "' was not found.").c_str());
        int64_t v = 0;
        for (; i < text.size(); ++i)
        {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                ScriptRuntime::ThrowSystemException("ArgumentException", ("Requested value '" + text + "' was not found.").c_str());
            v = v * 10 + (text[i] - '0');
            // The bound is one above INT32_MAX so that -2147483648 gets through: its digits reach
            // 2147483648 before the sign is applied. Testing after each digit also keeps v far
            // from the int64_t limit, however long the text is.
            if (v > int64_t(INT32_MAX) + 1) ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small for an Int32.");
        }
        v = text[0] == '-' ? -v : v;
        // Catches the one value that passes the loop but does not fit without a minus, 2147483648.
        if (v > INT32_MAX) ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small for an Int32.");
        return v;
    }
    // An enumeration's members are its literal fields; the instance field that holds the value
    // lacks the flag and is passed over.
    for (const auto& field : enumClass->fields)
        if ((field->flags & ScriptRuntime::kFieldLiteral) && field->name == text) return field->constant;
    ScriptRuntime::ThrowSystemException("ArgumentException", ("Requested value '" + text + "' was not found.").c_str());
}

EventHub* EventHub::get_Instance()
{
    Enter();
    // A hub that is no longer alive is looked for again, so one from a newer scene can take its
    // place. If the search finds nothing, s_Instance becomes null and the next call searches once
    // more.
    if (!Alive(s_Instance))
    {
        s_Instance = static_cast<EventHub*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_EventHub));
        // Created just when missing, so a hub that already has listeners keeps them.
        if (s_Instance && !s_Instance->events) s_Instance->events = ScriptRuntime::NewDictionary(Corlib("String"), s_VororEvent);
    }
    return s_Instance;
}

// The hub that get_Instance returns is kept, and a hub on a different game object destroys its own
// object. The kept one survives scene loads, and its listeners with it.
void EventHub::Awake()
{
    EventHub* kept = get_Instance();
    if (kept && kept->get_gameObject() != get_gameObject())
    {
        EngineCall::Object_Destroy(get_gameObject(), 0.0f);
        return;
    }
    VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject());
}

// Raises a null reference when there is no hub, whereas StopListening and TriggerEvent return
// quietly. The first listener for a name creates the event, which is stored with that listener
// already added; later ones join the same event.
void EventHub::StartListening(String* name, ScriptRuntime::DelegateObject* action)
{
    EventHub* hub = get_Instance();
    if (!hub) ScriptRuntime::ThrowNullReference();
    if (VororEngine::VororEvent* e = FindEvent(name))
    {
        e->AddListener(action);
        return;
    }
    VororEngine::VororEvent* e = VororEngine::VororEvent::New();
    e->AddListener(action);
    ScriptRuntime::DictionarySet(hub->events, &name, &e);
}

void EventHub::StopListening(String* name, ScriptRuntime::DelegateObject* action)
{
    // Uses the pointer as it stands instead of get_Instance, so removing a listener does not start
    // a scene search. An event that loses its last listener stays in the dictionary.
    if (!s_Instance) return;
    if (VororEngine::VororEvent* e = FindEvent(name)) e->RemoveListener(action);
}

void EventHub::TriggerEvent(String* name)
{
    if (!get_Instance()) return;
    if (VororEngine::VororEvent* e = FindEvent(name)) e->Invoke();
}

void LogTapToggle::OnTap()
{
    ++taps;
    // With kLogTapCount at 5, taps 1 to 4 give off, tap 5 gives on and tap 6 gives off again. The
    // count is not reset, so the next on comes at tap 10.
    const bool on = taps % kLogTapCount == 0;
    VelmoraDebug::Log(ScriptRuntime::InternString(on ? kLogOnText : kLogOffText));
    LogFilter::SetEnabled(on);
}

void PushService::LoadRegistration() { registration = Prefs::GetScriptString(kPushRegistrationKey, ScriptRuntime::InternString("")); }

// Moves the value from the field to the preference. The write has to come first, as the reverse
// order would store the emptied field.
void PushService::StoreRegistration()
{
    VororEngine::PlayerPrefs::SetString(ScriptRuntime::InternString(kPushRegistrationKey), registration);
    registration = ScriptRuntime::InternString("");
}

ScriptRuntime::Object* PushService::Register()
{
    Enter();
    auto* routine = static_cast<PushRoutine*>(ScriptRuntime::NewObject(s_RegisterRoutine));
    routine->service = this;
    return routine;
}

ScriptRuntime::Object* PushService::Unregister()
{
    Enter();
    return ScriptRuntime::NewObject(s_UnregisterRoutine);
}

// Returns the cached box for a known key; otherwise it parses, boxes and stores, so callers with
// the same key share one object. A text that does not parse raises before the store, so failures
// are not cached.
ScriptRuntime::Object* EnumParseCache::Parse(ScriptRuntime::Object* enumType, String* text)
{
    Enter();
    Class* klass = ScriptRuntime::ClassFromSystemType(enumType);
    if (!klass || !text) ScriptRuntime::ThrowSystemException("ArgumentNullException", "Value cannot be null.");
    std::string lower = ScriptRuntime::StringToUtf8(text);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The type's full name keeps equal member names of different enumerations apart. For a type
    // Demo.Color and the text Red the key is Demo.Color:red.
    const std::string keyText = ScriptRuntime::GetClassFullName(klass) + kEnumKeySeparator + lower;
    String* key = ScriptRuntime::NewStringWithLength(keyText.data(), keyText.size());
    if (!s_Cache) ScriptRuntime::RunClassConstructor(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(kAppAssembly), kAppNamespace, "EnumParseCache"));
    if (auto** found = static_cast<ScriptRuntime::Object**>(ScriptRuntime::DictionaryFind(s_Cache, &key))) return *found;
    // Takes the text as given, not the lowered copy, because member names are compared with their
    // case.
    const int64_t value = ParseEnumValue(klass, ScriptRuntime::StringToUtf8(text));
    ScriptRuntime::Object* boxed = ScriptRuntime::Box(klass, &value);
    ScriptRuntime::DictionarySet(s_Cache, &key, &boxed);
    return boxed;
}

void DefineFrameworkSupport(ScriptRuntime::ModuleBuilder& m)
{
    using H = EventHub;
    m.DefineClass<H>(kAppNamespace, "EventHub")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("events", &H::events, "System.Collections.Generic.Dictionary`2[System.String,VororEngine.Events.VororEvent]")
        .StaticField("instance", &H::s_Instance, ScriptRuntime::kFieldPrivate)
        .Method<&H::get_Instance>("get_Instance")
        .Method<&H::Awake>("Awake")
        .Method<&H::StartListening>("StartListening", {"name", "action"})
        .ParamType(1, "VororEngine.Events.VororAction")
        .Method<&H::StopListening>("StopListening", {"name", "action"})
        .ParamType(1, "VororEngine.Events.VororAction")
        .Method<&H::TriggerEvent>("TriggerEvent", {"name"});
    m.DefineClass<AppEventHub>(kAppNamespace, "AppEventHub").Method<&AppEventHub::Trigger>("Trigger", {"eventName"});
    using E = AppEventSystemComponent;
    // Scripts see one class here, although its static field lives in the plain AppEventSystem
    // struct and its methods in AppEventSystemComponent.
    m.DefineClass<E>(kAppNamespace, "AppEventSystem")
        .Parent<VororEngine::EventSystems::EventSystem>()
        .StaticField("current", &AppEventSystem::s_Current, "VororEngine.EventSystems.EventSystem", ScriptRuntime::kFieldPrivate)
        .Method<&E::Constructor>(".ctor")
        .Method<&E::get_Current>("get_Current")
        .Method<&E::OnEnable>("OnEnable");
    m.DefineClass<PersistentObject>(kAppNamespace, "PersistentObject")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&PersistentObject::Awake>("Awake");
    DefineLogFilter(m);
    DefineSmallUtilities(m);
    m.DefineClass<LogTapToggle>(kAppNamespace, "LogTapToggle")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("taps", &LogTapToggle::taps, ScriptRuntime::kFieldPrivate)
        .Method<&LogTapToggle::OnTap>("OnTap");
    using S = PushService;
    Class* push = m.DefineClass<S>(kAppNamespace, "PushService")
                      .Parent<VororEngine::ScriptBehaviour>()
                      .Field("registration", &S::registration, ScriptRuntime::kFieldPrivate)
                      .Method<&S::LoadRegistration>("LoadRegistration")
                      .Method<&S::StoreRegistration>("StoreRegistration")
                      .Method<&S::Register>("Register")
                      .ReturnType("System.Collections.IEnumerator")
                      .Method<&S::Unregister>("Unregister")
                      .ReturnType("System.Collections.IEnumerator")
                      .Get();
    // Two script classes are defined from the one C++ type, both nested in PushService so that the
    // names in kClasses can be resolved.
    for (const char* name : {"RegisterRoutine", "UnregisterRoutine"})
        m.DefineClass<PushRoutine>("", name)
            .NestedIn(push)
            .Parent<ScriptRuntime::IteratorObject>()
            .Field("service", &PushRoutine::service, "PushService")
            .Method<&PushRoutine::MoveNext>("MoveNext")
            .Override();
    using C = EnumParseCache;
    Class* cache = m.DefineClass<C>(kAppNamespace, "EnumParseCache")
                       .ClassConstructor(&StaticConstructor)
                       .StaticField("cache", &C::s_Cache, "System.Collections.Generic.Dictionary`2[System.String,System.Object]",
                                    ScriptRuntime::kFieldPrivate)
                       .Method<&C::Parse>("Parse", {"enumType", "text"})
                       .ParamType(0, "System.Type")
                       .Get();
    // The callback type the class declares (an int and an object); nothing here invokes it.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "ValueCallback").NestedIn(cache).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
}
} // namespace Kavrim
