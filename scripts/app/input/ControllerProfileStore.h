// Controller profiles: a named record of the input kit's control codes, one
// per pad function, for each hardware controller seen. The store keeps them
// and the current one's name, makes a profile from the defaults table (or
// the built-in codes) the first time a controller name is selected, refills
// the key table's names while it does, and converts to and from the
// dictionary tree the JSON writer and reader use.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kDefaultProfileName = "Default";
inline constexpr const char* kArcadeControllerName = "Arcade Stick";
inline constexpr const char* kProfileFileName = "/controllers.json";
inline constexpr const char* kProfileDefaultsFile = "/controller_defaults.json";
inline constexpr const char* kProfileDefaultsResource = "ControllerDefaults";
inline constexpr const char* kProfileDefaultsRoot = "controllers";
inline constexpr const char* kProfileStoreNameKey = "current";
inline constexpr const char* kProfileListKey = "profiles";
inline constexpr const char* kProfileNameKey = "name";
inline constexpr const char* kProfileOptionKey = "option";
inline constexpr int32_t kProfileBindings = 10;
// The binding keys, which are also the function names of the key table; the
// bindings 3 and 6 have none and are never stored.
inline constexpr const char* kProfileBindingKeys[kProfileBindings] = {
    "ButtonA", "ButtonB", nullptr, "ButtonC", "Start", nullptr, "ButtonX", "ButtonY", "ButtonZ", "Menu"};

struct ControllerProfile : ScriptRuntime::Object
{
    ScriptRuntime::String* name;
    int32_t binding1, binding2, binding3, binding4, binding5, binding6, binding7, binding8, binding9, binding10;
    bool option;

    int32_t& Binding(int32_t index); // 0..9

    void ConstructNamed(ScriptRuntime::String* profileName);
    void ConstructFrom(ScriptRuntime::DictionaryObject* values);
    ScriptRuntime::DictionaryObject* ToJson();
    void FromJson(ScriptRuntime::DictionaryObject* values);
    int32_t GetBinding(int32_t number) { return number >= 1 && number <= kProfileBindings ? Binding(number - 1) : 0; }
    void SetBinding(int32_t number, int32_t code)
    {
        if (number >= 1 && number <= kProfileBindings) Binding(number - 1) = code;
    }
    ScriptRuntime::String* get_Name() { return name; }
    void set_Name(ScriptRuntime::String* v) { name = v; }
    bool get_Option() { return option; }
    void set_Option(bool v) { option = v; }
};

struct ControllerProfileStore : ScriptRuntime::Object
{
    ScriptRuntime::String* currentName;
    ScriptRuntime::ListObject* profiles;          // List<ControllerProfile>
    ScriptRuntime::DictionaryObject* jsonCache;   // Dictionary<string, object>
    ScriptRuntime::DictionaryObject* defaultsTable;
    ControllerProfile* current;

    static ScriptRuntime::DictionaryObject* lastDefaults;
    static ControllerProfileStore* s_Instance;

    void Constructor();
    static ControllerProfileStore* get_Instance();
    static ScriptRuntime::String* GetFilePath();
    ControllerProfile* GetCurrent();
    void Select(ScriptRuntime::String* name);
    ControllerProfile* Find(ScriptRuntime::String* name);
    ControllerProfile* CreateProfile(ScriptRuntime::String* name);
    ScriptRuntime::DictionaryObject* ToJson();
    void FromJson(ScriptRuntime::DictionaryObject* values);
    int32_t Count();
    ControllerProfile* At(int32_t index);

private:
    void LoadDefaultsTable();
};

void DefineControllerProfileStore(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
