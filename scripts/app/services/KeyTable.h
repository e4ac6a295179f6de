// KeyTable: the controller key configuration. Bindings (entry key -> the
// control names of that entry) come from a JSON file in the app's data
// folder or, without one or when asked, from a JSON text resource; names
// label numbered controls. LocalDataStore: a small map of named values kept
// as one JSON text in the player preferences.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kKeyTableFileName = "/keys.json";
inline constexpr const char* kKeyTableResource = "DefaultKeys";
inline constexpr const char* kKeyNameFormat = "Key {0}";
inline constexpr const char* kKeySeparator = ",";
inline constexpr const char* kLocalDataKey = "LocalData";
inline constexpr const char* kNumberedFilePrefix = "/slot";
inline constexpr const char* kNumberedFileSuffix = ".dat";

struct KeyTable : VororEngine::ScriptBehaviour
{
    static ScriptRuntime::DictionaryObject* names;    // Dictionary<string, string>
    static ScriptRuntime::DictionaryObject* bindings; // Dictionary<string, string[]>
    static ScriptRuntime::String* filePath;
    static bool setUp;

    static void ClassConstructor();
    static void Load(bool useDefaults);
    static ScriptRuntime::DictionaryObject* ReadFile();
    static ScriptRuntime::DictionaryObject* ReadDefault();
    static void Save();
    static void SetName(int32_t code, ScriptRuntime::String* name);
    static ScriptRuntime::String* GetName(int32_t code);
    static ScriptRuntime::String* FindKey(ScriptRuntime::Object* name);
    static void Describe();
    static bool get_SetUp() { return setUp; }
    static void set_SetUp(bool value) { setUp = value; }
};

struct LocalDataStore : ScriptRuntime::Object
{
    static ScriptRuntime::DictionaryObject* map; // Dictionary<string, object>

    static void ClassConstructor();
    // A stored text that is not an object keeps an empty map, with a warning.
    static void Load();
    static void Save();
    static void Delete();
    static void DeleteAllPreferences();
    static void DeleteNumberedFiles();
    static ScriptRuntime::DictionaryObject* get_Map() { return map; }
};

void DefineKeyTable(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
