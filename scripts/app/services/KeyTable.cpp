/*
 * Keeps two script-visible static stores: the key table, which maps entry names to lists of key
 * names and key codes to display names, and a general dictionary saved as JSON in the preferences.
 * Loading the key table parses a JSON object from the user's file or the built-in resource and
 * splits its values into arrays; saving joins them again and replaces the file. The methods that
 * use a dictionary create it on first use, so no setup call has to come first. Loading clears what
 * is in memory, so unsaved changes are lost.
 */
#include "scripts/app/services/KeyTable.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "EngineCallWrappers.h"
#include "scripts/app/platform/AppFileLimits.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "utils/RegularFile.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }

// Puts the value in place of the first {0} only; a format without one comes back unchanged. With a
// format of "<{0}>" and the value 7, the placeholder is at 1, the tail resumes at 1 + 3 = 4, and
// the result is "<7>".
std::string FormatName(std::string_view value)
{
    const std::string_view format = kKeyNameFormat;
    const size_t at = format.find("{0}");
    if (at == std::string_view::npos) return std::string(format);
    std::string text(format.substr(0, at));
    text += value;
    text += format.substr(at + 3);
    return text;
}

// A JSON object text as Dictionary<string, object>; null for anything else.
ScriptRuntime::DictionaryObject* ObjectOf(const std::string& text)
{
    JsonKit::Value parsed;
    // The kind check is what makes the cast below valid: an array or a bare number parses too, but
    // is not a dictionary.
    if (!JsonKit::Parse(text, parsed) || parsed.kind != JsonKit::Kind::Object) return nullptr;
    return static_cast<ScriptRuntime::DictionaryObject*>(ScriptValueOf(parsed));
}

// The cast is unchecked, so use it only on a side that holds strings, with a slot obtained from
// HashedNextSlot. Load reads its values directly because those are declared as plain objects.
String* DictText(ScriptRuntime::DictionaryObject* d, int32_t slot, bool values)
{
    return static_cast<String*>(ScriptRuntime::ArrayGetRef(values ? d->values : d->keys, slot));
}
} // namespace

ScriptRuntime::DictionaryObject* KeyTable::names = nullptr;
// Entry name to an array of key names, unlike the table above, which maps a code's decimal text to
// one name.
ScriptRuntime::DictionaryObject* KeyTable::bindings = nullptr;
String* KeyTable::filePath = nullptr;
bool KeyTable::setUp = false;

// Resets all four statics together, so running it again drops names and bindings alike.
void KeyTable::ClassConstructor()
{
    names = ScriptRuntime::NewDictionary(Corlib("String"), Corlib("String"));
    bindings = ScriptRuntime::NewDictionary(Corlib("String"), ScriptRuntime::GetArrayClass(Corlib("String"), 1));
    // A plain C++ read of dataPath does not run the script class's constructor, so it is run here
    // before the path is built from it.
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    filePath = Text(Utf8(AppConfig::dataPath) + kKeyTableFileName);
    setUp = false;
}

void KeyTable::Load(bool useDefaults)
{
    if (!bindings) ClassConstructor();
    ScriptRuntime::HashedClear(bindings);
    std::error_code ec;
    const bool present = std::filesystem::exists(Utf8(filePath), ec);
    // The defaults serve when they are asked for, when the file is absent, and when the existence
    // check itself fails, since the error code overload returns false then instead of throwing.
    ScriptRuntime::DictionaryObject* map = (!present || useDefaults) ? ReadDefault() : ReadFile();
    // The bindings were cleared above, so a null map leaves them empty rather than as they were.
    if (!map) return;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(map, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(map, slot))
    {
        String* key = DictText(map, slot, false);
        ScriptRuntime::Object* value = ScriptRuntime::ArrayGetRef(map->values, slot);
        // A JSON null as a value raises here, with the entries before it already stored.
        if (!value) ScriptRuntime::ThrowNullReference();
        // A value of "A,B" becomes the two-element array {"A", "B"}.
        ScriptRuntime::Array* parts = SplitToArray(TextFormOf(value), ',');
        ScriptRuntime::DictionarySet(bindings, &key, &parts);
    }
}

ScriptRuntime::DictionaryObject* KeyTable::ReadFile()
{
    if (!filePath) ClassConstructor();
    VelmoraDebug::Log(filePath);
    // A person's key table is a few lines; anything else in its place reads as no table: the defaults.
    std::string text, refused;
    if (!ReadRegularFile(Utf8(filePath), kMaxKeyTableBytes, "1 MiB", text, refused)) return ReadDefault();
    return ObjectOf(text);
}

ScriptRuntime::DictionaryObject* KeyTable::ReadDefault()
{
    VelmoraDebug::Log(ScriptRuntime::NewString("key table defaults"));
    ScriptRuntime::Object* asset = VororEngine::Resources::Load(ScriptRuntime::NewString(kKeyTableResource));
    if (!Alive(asset)) return nullptr;
    ScriptRuntime::Class* textAsset = AppClassNamed("VororEngine.TextAsset");
    // The text is fetched by method name, so the type is confirmed first; another kind of asset
    // counts as no defaults.
    if (!textAsset || !ScriptRuntime::IsInstance(asset, textAsset)) return nullptr;
    return ObjectOf(Utf8(CallNamed<String*>(asset, "get_text")));
}

void KeyTable::Save()
{
    if (!bindings) ClassConstructor();
    JsonKit::Value out = JsonKit::Value::Dictionary();
    for (int32_t slot = ScriptRuntime::HashedNextSlot(bindings, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(bindings, slot))
    {
        auto* parts = static_cast<ScriptRuntime::Array*>(ScriptRuntime::ArrayGetRef(bindings->values, slot));
        // A null array counts as zero names, which keeps the element reads below within bounds.
        const intptr_t count = parts ? ScriptRuntime::GetArrayLength(parts) : 0;
        // An entry without names is written empty; names from the third on are not kept.
        std::string value;
        if (count > 0) value = Utf8(ScriptRuntime::ArrayAt<String*>(parts, 0));
        if (count > 1)
        {
            value += kKeySeparator;
            value += Utf8(ScriptRuntime::ArrayAt<String*>(parts, 1));
        }
        out.Set(Utf8(DictText(bindings, slot, false)), JsonKit::Value::Text(value));
    }
    std::error_code ec;
    // The folder may not exist before the first save. An error here is not examined, because the
    // write that follows then fails and logs its reason.
    std::filesystem::create_directories(Utf8(AppConfig::dataPath), ec);
    // Whole or not at all: a kill or a full disk mid-write keeps the earlier bindings.
    const std::string text = JsonKit::Write(out);
    if (std::string why; !ReplaceRegularFile(Utf8(filePath), text.data(), text.size(), why))
        VelmoraDebug::Log(Text("cannot write " + Utf8(filePath) + ": " + why));
    VelmoraDebug::Log(filePath);
}

// The code is stored as decimal text, so 65 goes under "65"; GetName must build its key the same
// way to find it.
void KeyTable::SetName(int32_t code, String* name)
{
    if (!names) ClassConstructor();
    String* key = Text(std::to_string(code));
    ScriptRuntime::DictionarySet(names, &key, &name);
}

// A code with no stored name yields the formatted code, so callers cannot tell a miss by testing
// for null.
String* KeyTable::GetName(int32_t code)
{
    if (!names) ClassConstructor();
    String* found = Text(FormatName(std::to_string(code)));
    const std::string key = std::to_string(code);
    for (int32_t slot = ScriptRuntime::HashedNextSlot(names, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(names, slot))
        if (Utf8(DictText(names, slot, false)) == key) found = DictText(names, slot, true);
    return found;
}

// The reverse of GetName, comparing display names by their text. The scan does not stop at a
// match, so when "65" and then "97" both hold "A", the later slot wins and the result is "97". An
// unknown name comes back formatted.
String* KeyTable::FindKey(ScriptRuntime::Object* name)
{
    if (!names) ClassConstructor();
    const std::string wanted = TextFormOf(name);
    String* found = Text(FormatName(wanted));
    for (int32_t slot = ScriptRuntime::HashedNextSlot(names, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(names, slot))
        if (Utf8(DictText(names, slot, true)) == wanted) found = DictText(names, slot, false);
    return found;
}

void KeyTable::Describe()
{
    if (!names) ClassConstructor();
    std::string line;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(names, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(names, slot))
    {
        line += Utf8(DictText(names, slot, false));
        line += ':';
        line += Utf8(DictText(names, slot, true));
        line += ';';
    }
    VelmoraDebug::Log(Text(line));
}

// ---- the local data store -----------------------------------------------------------------------

ScriptRuntime::DictionaryObject* LocalDataStore::map = nullptr;

void LocalDataStore::ClassConstructor() { map = ScriptRuntime::NewDictionary(Corlib("String"), Corlib("Object")); }

// Ends with an empty map when nothing is stored or the stored text is not a JSON object.
void LocalDataStore::Load()
{
    if (!map) ClassConstructor();
    ScriptRuntime::HashedClear(map);
    if (!Prefs::Has(kLocalDataKey)) return;
    if (ScriptRuntime::DictionaryObject* read = ObjectOf(Prefs::GetString(kLocalDataKey, "")))
    {
        // The dictionary itself is replaced, not refilled: a reference taken before Load still
        // points at the old, cleared one, so fetch the map again afterwards.
        map = read;
        return;
    }
    // The store goes on with its empty map, which every caller expects.
    VelmoraDebug::Warn(ScriptRuntime::NewString("local data is not an object"));
}

void LocalDataStore::Save()
{
    if (!map) ClassConstructor();
    Prefs::SetString(kLocalDataKey, JsonKit::Write(JsonValueOf(map)));
}

// Removes only the stored copy. The map in memory stays, and a later Save writes it back.
void LocalDataStore::Delete()
{
    if (Prefs::Has(kLocalDataKey)) Prefs::Delete(kLocalDataKey);
}

// Clears every preference of the app, not just this store's entry.
void LocalDataStore::DeleteAllPreferences() { EngineCall::PlayerPrefs_DeleteAll(); }

// Tries numbers 0, 1 and 2. Missing files are skipped, and a failed removal goes unreported while
// the loop carries on.
void LocalDataStore::DeleteNumberedFiles()
{
    const std::string folder = Utf8(EngineCall::Application_get_persistentDataPath());
    for (int n = 0; n < 3; ++n)
    {
        // No separator is added between folder and prefix, so the prefix has to supply it.
        const std::string path = folder + kNumberedFilePrefix + std::to_string(n) + kNumberedFileSuffix;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) std::filesystem::remove(path, ec);
    }
}

// The strings are the names scripts look members up by, so renaming a C++ member must leave them
// alone. ReturnType belongs to the method just before it and spells out the type arguments that a
// bare DictionaryObject pointer does not carry.
void DefineKeyTable(ScriptRuntime::ModuleBuilder& m)
{
    using K = KeyTable;
    m.DefineClass<K>(kAppNamespace, "KeyTable")
        .Parent<VororEngine::ScriptBehaviour>()
        .ClassConstructor(&K::ClassConstructor)
        .StaticField("names", &K::names, "System.Collections.Generic.Dictionary`2[System.String,System.String]")
        .StaticField("bindings", &K::bindings, "System.Collections.Generic.Dictionary`2[System.String,System.String[]]")
        .StaticField("filePath", &K::filePath)
        .StaticField("setUp", &K::setUp)
        .Method<&K::Load>("Load", {"useDefaults"})
        .Method<&K::ReadFile>("ReadFile")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&K::ReadDefault>("ReadDefault")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&K::Save>("Save")
        .Method<&K::SetName>("SetName", {"code", "name"})
        .Method<&K::GetName>("GetName", {"code"})
        .Method<&K::FindKey>("FindKey", {"name"})
        .Method<&K::Describe>("Describe")
        .Method<&K::get_SetUp>("get_SetUp")
        .Method<&K::set_SetUp>("set_SetUp", {"value"});
    using L = LocalDataStore;
    m.DefineClass<L>(kAppNamespace, "LocalDataStore")
        .ClassConstructor(&L::ClassConstructor)
        .StaticField("map", &L::map, "System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&L::Load>("Load")
        .Method<&L::Save>("Save")
        .Method<&L::Delete>("Delete")
        .Method<&L::DeleteAllPreferences>("DeleteAllPreferences")
        .Method<&L::DeleteNumberedFiles>("DeleteNumberedFiles")
        .Method<&L::get_Map>("get_Map")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.Object]");
}
} // namespace Kavrim
