/*
 * The store holds the list of profiles and the current name, and GetCurrent leads through Select
 * and Find to a profile, which CreateProfile makes when the name is new. CreateProfile takes the
 * codes from the defaults table, read on demand from a file or a resource, or else from one of two
 * built-in arrays. Filling a profile also writes to the key table's shared names, so creating or
 * loading profiles has an effect outside the store. ToJson and FromJson turn the whole state into
 * dictionaries and back; reading or writing the store's file is left to the caller.
 */
#include "scripts/app/input/ControllerProfileStore.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/platform/AppFileLimits.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
// The defaults entry last used by CreateProfile; it stays unchanged when a profile is made from
// the built-in codes.
ScriptRuntime::DictionaryObject* ControllerProfileStore::lastDefaults = nullptr;
ControllerProfileStore* ControllerProfileStore::s_Instance = nullptr;

namespace
{
using ScriptRuntime::DictionaryObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// Both class pointers start null and are filled through s_Metadata, so InitializeMethodMetadata
// has to run before a profile, the profile list or the store is created.
ScriptRuntime::Class* s_Profile = nullptr;
ScriptRuntime::Class* s_Store = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "ControllerProfile", &s_Profile},
    {kAppAssembly, kAppNamespace, "ControllerProfileStore", &s_Store},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

// Both arrays follow the order of kProfileBindingKeys. Positions 2 and 5 have no key there and
// hold 0; the last four codes are the same in both arrays, so the arcade stick differs only at
// positions 0, 1, 3 and 4.
const int32_t kBuiltIn[kProfileBindings] = {19, 20, 0, 21, 22, 0, 17, 15, 18, 16};
const int32_t kArcade[kProfileBindings] = {500, 501, 0, 513, 502, 0, 17, 15, 18, 16};

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// The dictionary takes the address of the key and returns the address of the value's slot. Null
// comes back both for a missing key and for a stored null, which is why the readers ask Has first
// where the difference counts.
Object* Get(DictionaryObject* d, const char* key)
{
    String* k = Text(key);
    auto* at = static_cast<Object**>(ScriptRuntime::DictionaryFind(d, &k));
    return at ? *at : nullptr;
}
bool Has(DictionaryObject* d, const char* key)
{
    String* k = Text(key);
    return ScriptRuntime::DictionaryFind(d, &k) != nullptr;
}
void Put(DictionaryObject* d, const char* key, Object* value)
{
    String* k = Text(key);
    ScriptRuntime::DictionarySet(d, &k, &value);
}
Object* Boxed(int32_t v)
{
    // The box is a System.Int64 and is filled from the address given, so the code needs a 64-bit
    // local; the address of the 32-bit parameter would be read past its end.
    const int64_t wide = v;
    return ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int64"), &wide);
}
bool IsDictionary(Object* o) { return o && ScriptRuntime::GetObjectClass(o) == ObjectDictionaryClass(); }

// The key table's names: code text -> function name.
DictionaryObject* KeyMap()
{
    // The names belong to KeyTable's static state, so its class constructor is run first when they
    // are still null.
    if (!KeyTable::names) ScriptRuntime::RunClassConstructor(AppClassNamed("KeyTable"));
    return KeyTable::names;
}
void KeyMapSet(const std::string& key, const std::string& value)
{
    String* k = Text(key);
    String* v = Text(value);
    ScriptRuntime::DictionarySet(KeyMap(), &k, &v);
}
// Drops the previous profile's codes and puts the profile name under kProfileNameKey, so this one
// entry sits among the code entries in the same dictionary.
void KeyMapRestart(String* name)
{
    ScriptRuntime::HashedClear(KeyMap());
    KeyMapSet(kProfileNameKey, Utf8(name));
}

// The profiles are a few lines each; anything else in their place reads as none.
std::string ReadWholeFile(const std::string& path)
{
    // The reason for a refusal is dropped; the caller sees an empty string for a refused file and
    // for an empty one alike.
    std::string text, refused;
    return ReadRegularFile(path, kMaxProfileFileBytes, "1 MiB", text, refused) ? text : std::string();
}
} // namespace

int32_t& ControllerProfile::Binding(int32_t index)
{
    // The table of addresses lets the ten separate fields be used by index. The index is not
    // checked here, so callers stay within 0 to 9, as GetBinding and SetBinding do by testing the
    // number first.
    int32_t* fields[kProfileBindings] = {&binding1, &binding2, &binding3, &binding4, &binding5, &binding6, &binding7, &binding8, &binding9, &binding10};
    return *fields[index];
}

void ControllerProfile::ConstructNamed(String* profileName) { name = profileName; }

void ControllerProfile::ConstructFrom(DictionaryObject* values) { FromJson(values); }

DictionaryObject* ControllerProfile::ToJson()
{
    DictionaryObject* d = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"), ScriptRuntime::FindCorlibClass("System", "Object"));
    // A null name is stored as an empty string, so the name key is present in every profile
    // written.
    Put(d, kProfileNameKey, name && ScriptRuntime::GetStringLength(name) > 0 ? name : Text(""));
    for (int32_t i = 0; i < kProfileBindings; ++i)
        if (kProfileBindingKeys[i]) Put(d, kProfileBindingKeys[i], Boxed(Binding(i)));
    Put(d, kProfileOptionKey, ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Boolean"), &option));
    return d;
}

// Only keys that are present change the profile; fields without one keep their values. Each
// binding read is also entered in the key table's names, and a code that occurs twice there ends
// with the later function.
void ControllerProfile::FromJson(DictionaryObject* values)
{
    if (!values) return;
    if (Has(values, kProfileNameKey)) name = Text(TextFormOf(Get(values, kProfileNameKey)));
    for (int32_t i = 0; i < kProfileBindings; ++i)
    {
        if (!kProfileBindingKeys[i] || !Has(values, kProfileBindingKeys[i])) continue;
        // "code,function" from the defaults table; a stored store writes the plain code.
        const std::string text = TextFormOf(Get(values, kProfileBindingKeys[i]));
        // "19,ButtonA" splits at position 2 into code 19 and function ButtonA. A plain "19" has no
        // comma, so substr(0, npos) takes it whole and the function is the binding's own key. The
        // npos test is needed because npos + 1 wraps to 0 and would give the code as the function
        // name.
        const size_t comma = text.find(',');
        const std::string code = text.substr(0, comma);
        Binding(i) = ParseInt32OrRaise(code);
        KeyMapSet(code, comma == std::string::npos ? kProfileBindingKeys[i] : text.substr(comma + 1));
    }
    if (Has(values, kProfileOptionKey))
    {
        std::string text = TextFormOf(Get(values, kProfileOptionKey));
        // Lowercasing lets "True" pass as well as "true". The cast to unsigned char is needed
        // because tolower is undefined for negative char values.
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (text != "true" && text != "false") ScriptRuntime::ThrowSystemException("FormatException", "String was not recognized as a valid Boolean.");
        option = text == "true";
    }
}

void ControllerProfileStore::Constructor()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    // The name is set while the list is still empty; the default profile itself is made by the
    // first GetCurrent, through Select.
    currentName = Text(kDefaultProfileName);
    profiles = ScriptRuntime::NewList(s_Profile);
}

ControllerProfileStore* ControllerProfileStore::get_Instance()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (s_Instance) return s_Instance;
    // The app manager owns the store when it offers one; otherwise it is made here.
    if (ScriptRuntime::Class* manager = AppClassNamed("AppManager"))
        if (const ScriptRuntime::Method* get = ScriptRuntime::FindMethod(manager, "GetProfileStore", 0))
            s_Instance = static_cast<ControllerProfileStore*>(ScriptRuntime::CallDirect<Object*>(get, nullptr));
    // Reached when there is no manager class, no such method, or the method returned null.
    // NewObject is followed by an explicit Constructor call, which sets the name and the list that
    // the other methods rely on.
    if (!s_Instance)
    {
        s_Instance = static_cast<ControllerProfileStore*>(ScriptRuntime::NewObject(s_Store));
        s_Instance->Constructor();
    }
    return s_Instance;
}

String* ControllerProfileStore::GetFilePath()
{
    // kProfileFileName begins with its own slash, so plain joining gives a full path.
    return Text(Utf8(EngineCall::Application_get_persistentDataPath()) + kProfileFileName);
}

ControllerProfile* ControllerProfileStore::GetCurrent()
{
    // Names are compared as text, so another string object with the same content still hits the
    // kept profile. After Select or set_Name changes the name, the comparison fails and the
    // profile is looked up afresh.
    if (current && Utf8(current->name) == Utf8(currentName)) return current;
    Select(currentName);
    current = Find(currentName);
    return current;
}

// A known name is only made current, with its stored codes untouched; a new one is created and
// added first, because CreateProfile does not add to the list itself. The field current is left
// alone, and GetCurrent notices the change by name.
void ControllerProfileStore::Select(String* name)
{
    Log("select controller profile " + Utf8(name));
    if (!Find(name))
    {
        ControllerProfile* made = CreateProfile(name);
        ScriptRuntime::ListAdd(profiles, &made);
    }
    currentName = name;
}

// Returns the first match in list order; profiles without a name are passed over, and the
// comparison is exact, including case.
ControllerProfile* ControllerProfileStore::Find(String* name)
{
    const std::string wanted = Utf8(name);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(profiles); ++i)
        if (ControllerProfile* p = At(i); p && p->name && Utf8(p->name) == wanted) return p;
    return nullptr;
}

int32_t ControllerProfileStore::Count() { return ScriptRuntime::ListCount(profiles); }

// The list hands out the address of the slot, hence the extra dereference. The index must lie
// between 0 and Count() - 1.
ControllerProfile* ControllerProfileStore::At(int32_t index)
{
    return *static_cast<ControllerProfile**>(ScriptRuntime::ListElementAddress(profiles, index));
}

// Reads the table once: after a success defaultsTable is set and later calls return at once, while
// after any failure it stays null and the next call tries again.
void ControllerProfileStore::LoadDefaultsTable()
{
    if (defaultsTable) return;
    const std::string file = Utf8(EngineCall::Application_get_persistentDataPath()) + kProfileDefaultsFile;
    std::string text;
    std::error_code ec;
    // A file in the data folder takes precedence over the resource. The error_code form does not
    // throw, so a path that cannot be examined falls through to the resource, but a file that
    // exists and reads as empty does not.
    if (std::filesystem::is_regular_file(file, ec))
        text = ReadWholeFile(file);
    else if (auto* asset = static_cast<VororEngine::Object*>(VororEngine::Resources::Load(Text(kProfileDefaultsResource))); Alive(asset))
        text = Utf8(EngineCall::TextAsset_get_text(asset));
    if (text.empty()) return;
    JsonKit::Value parsed;
    // The kind is tested as well as the syntax, since a valid array or number would not fit the
    // dictionary cast below.
    if (!JsonKit::Parse(text, parsed) || parsed.kind != JsonKit::Kind::Object)
    {
        // A damaged table is told once; new profiles then get the built-in codes.
        VelmoraDebug::Error(Text("controller defaults: not a JSON object"));
        return;
    }
    auto* root = static_cast<DictionaryObject*>(ScriptValueOf(parsed));
    Object* table = Get(root, kProfileDefaultsRoot);
    if (!IsDictionary(table))
    {
        VelmoraDebug::Error(Text("controller defaults: no table of controllers"));
        return;
    }
    // Only the inner table is kept, keyed by controller name, so CreateProfile can look a name up
    // in it directly.
    defaultsTable = static_cast<DictionaryObject*>(table);
}

ControllerProfile* ControllerProfileStore::CreateProfile(String* name)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* profile = static_cast<ControllerProfile*>(ScriptRuntime::NewObject(s_Profile));
    profile->ConstructNamed(name);
    LoadDefaultsTable();
    // An entry counts only when it is a dictionary; a name that is missing from the table, or has
    // another kind of value, goes on to the built-in codes.
    if (Object* entry = defaultsTable && name ? Get(defaultsTable, Utf8(name).c_str()) : nullptr; IsDictionary(entry))
    {
        Log("controller defaults for " + Utf8(name));
        lastDefaults = static_cast<DictionaryObject*>(entry);
        // Must come before FromJson, which adds the new code names to the key table; clearing
        // afterwards would lose them.
        KeyMapRestart(name);
        profile->FromJson(lastDefaults);
        KeyTable::Describe();
        return profile;
    }
    // Without a name there are no codes to choose, and the key table keeps its earlier names.
    if (!name) return profile;
    const int32_t* codes = Utf8(name) == kArcadeControllerName ? kArcade : kBuiltIn;
    KeyMapRestart(name);
    for (int32_t i = 0; i < kProfileBindings; ++i)
    {
        profile->Binding(i) = codes[i];
        // Position 0 of the built-in codes enters "19" as ButtonA, and for the arcade stick "500"
        // as ButtonA. Positions 2 and 5 have a null key, which must be skipped because a
        // std::string cannot be made from null.
        if (kProfileBindingKeys[i]) KeyMapSet(std::to_string(codes[i]), kProfileBindingKeys[i]);
    }
    return profile;
}

// The same dictionary is cleared and refilled on each call, so a result kept from an earlier call
// changes with the next one. The list of profiles inside it is new each time.
DictionaryObject* ControllerProfileStore::ToJson()
{
    if (!jsonCache)
        jsonCache = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"), ScriptRuntime::FindCorlibClass("System", "Object"));
    ScriptRuntime::HashedClear(jsonCache);
    Put(jsonCache, kProfileStoreNameKey, currentName);
    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Object"));
    for (int32_t i = 0; i < Count(); ++i)
    {
        Object* d = At(i)->ToJson();
        ScriptRuntime::ListAdd(list, &d);
    }
    Put(jsonCache, kProfileListKey, list);
    return jsonCache;
}

// A null argument changes nothing, and without a profile list only the current name is taken over.
// Otherwise the stored list replaces the profiles held so far.
void ControllerProfileStore::FromJson(DictionaryObject* values)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!values) return;
    if (Has(values, kProfileStoreNameKey)) currentName = Text(TextFormOf(Get(values, kProfileStoreNameKey)));
    if (!Has(values, kProfileListKey)) return;
    // An empty list of objects is made just to obtain the class to cast to. The cast stands before
    // ListClear, so the old profiles are still there if it raises.
    auto* list = static_cast<ScriptRuntime::ListObject*>(
        ScriptRuntime::CastClass(Get(values, kProfileListKey), ScriptRuntime::GetObjectClass(ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Object")))));
    ScriptRuntime::ListClear(profiles);
    int32_t defaultAt = -1;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
    {
        Object* element = *static_cast<Object**>(ScriptRuntime::ListElementAddress(list, i));
        if (!IsDictionary(element)) ScriptRuntime::ThrowSystemException("InvalidCastException", "A stored controller profile is not an object.");
        auto* profile = static_cast<ControllerProfile*>(ScriptRuntime::NewObject(s_Profile));
        profile->FromJson(static_cast<DictionaryObject*>(element));
        ScriptRuntime::ListAdd(profiles, &profile);
        // The profile has just been added, so its index is Count() - 1. With Default and one other
        // stored in that order, defaultAt is 0 and Count() is 2, so Default is removed below; a
        // lone Default stays.
        if (Utf8(profile->name) == kDefaultProfileName) defaultAt = Count() - 1;
    }
    // The default profile is rebuilt from the defaults when selected again;
    // the user's own profiles always stay.
    if (Count() >= 2 && defaultAt >= 0) ScriptRuntime::ListRemoveAt(profiles, defaultAt);
    // The kept pointer belongs to the old list; left in place, it would still satisfy GetCurrent's
    // name test and hide the profile just loaded.
    current = nullptr;
}

void DefineControllerProfileStore(ScriptRuntime::ModuleBuilder& m)
{
    using P = ControllerProfile;
    // ConstructNamed is registered as the constructor; ConstructFrom and the indexed Binding are
    // not registered, so script code reaches the codes by field or through GetBinding and
    // SetBinding, which count from 1.
    m.DefineClass<P>(kAppNamespace, "ControllerProfile")
        .Field("name", &P::name)
        .Field("binding1", &P::binding1)
        .Field("binding2", &P::binding2)
        .Field("binding3", &P::binding3)
        .Field("binding4", &P::binding4)
        .Field("binding5", &P::binding5)
        .Field("binding6", &P::binding6)
        .Field("binding7", &P::binding7)
        .Field("binding8", &P::binding8)
        .Field("binding9", &P::binding9)
        .Field("binding10", &P::binding10)
        .Field("option", &P::option)
        .Method<&P::ConstructNamed>(".ctor", {"name"})
        .Method<&P::ToJson>("ToJson")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&P::FromJson>("FromJson", {"values"})
        .ParamType(0, "System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&P::GetBinding>("GetBinding", {"number"})
        .Method<&P::SetBinding>("SetBinding", {"number", "code"})
        .Method<&P::get_Name>("get_Name")
        .Method<&P::set_Name>("set_Name", {"value"})
        .Method<&P::get_Option>("get_Option")
        .Method<&P::set_Option>("set_Option", {"value"});
    using S = ControllerProfileStore;
    // The C++ types of lists and dictionaries do not show their element types, so these are given
    // as text and must be kept in step with what the methods store. Count, At and
    // LoadDefaultsTable are not registered.
    m.DefineClass<S>(kAppNamespace, "ControllerProfileStore")
        .Field("currentName", &S::currentName)
        .Field("profiles", &S::profiles, "System.Collections.Generic.List`1[ControllerProfile]")
        .Field("jsonCache", &S::jsonCache, "System.Collections.Generic.Dictionary`2[System.String,System.Object]", ScriptRuntime::kFieldPrivate)
        .Field("defaultsTable", &S::defaultsTable, "System.Collections.Generic.Dictionary`2[System.String,System.Object]", ScriptRuntime::kFieldPrivate)
        .Field("current", &S::current, ScriptRuntime::kFieldPrivate)
        .StaticField("lastDefaults", &S::lastDefaults, "System.Collections.Generic.Dictionary`2[System.String,System.Object]", ScriptRuntime::kFieldPrivate)
        .StaticField("s_Instance", &S::s_Instance, ScriptRuntime::kFieldPrivate)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::get_Instance>("get_Instance")
        .Method<&S::GetFilePath>("GetFilePath")
        .Method<&S::GetCurrent>("GetCurrent")
        .Method<&S::Select>("Select", {"name"})
        .Method<&S::Find>("Find", {"name"})
        .Method<&S::CreateProfile>("CreateProfile", {"name"})
        .Method<&S::ToJson>("ToJson")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&S::FromJson>("FromJson", {"values"})
        .ParamType(0, "System.Collections.Generic.Dictionary`2[System.String,System.Object]");
}
} // namespace Kavrim
