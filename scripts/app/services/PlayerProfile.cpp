/*
 * Converts a player profile between its object form and a text-keyed dictionary, and builds the
 * path of the profile's file. ToDictionary and LoadFromDictionary are counterparts that share the
 * two key constants, so a changed key must suit both directions. Loading tolerates absent or
 * mistyped members, and leaves the object with a non-null text and a fresh list, as the
 * constructor does.
 */
#include "scripts/app/services/PlayerProfile.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
constexpr const char* kProfileFileName = "/profile.json";
constexpr const char* kTextKey = "text";
constexpr const char* kItemsKey = "items";

ScriptRuntime::Class* ObjectClass() { return ScriptRuntime::FindCorlibClass("System", "Object"); }
// DictionaryFind takes the key's address and gives the address of the value, or null when the key
// is absent. A missing key and a stored null therefore both come back as null.
ScriptRuntime::Object* Member(ScriptRuntime::DictionaryObject* dictionary, const char* key)
{
    ScriptRuntime::String* name = ScriptRuntime::NewString(key);
    auto* found = static_cast<ScriptRuntime::Object**>(ScriptRuntime::DictionaryFind(dictionary, &name));
    return found ? *found : nullptr;
}
} // namespace

void PlayerProfile::Constructor()
{
    text = ScriptRuntime::NewString("");
    items = ScriptRuntime::NewList(ObjectClass());
}

ScriptRuntime::String* PlayerProfile::GetFilePath() { return Text(Utf8(EngineCall::Application_get_persistentDataPath()) + kProfileFileName); }

ScriptRuntime::DictionaryObject* PlayerProfile::ToDictionary()
{
    ScriptRuntime::DictionaryObject* out = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"), ObjectClass());
    ScriptRuntime::String* textKey = ScriptRuntime::NewString(kTextKey);
    ScriptRuntime::String* itemsKey = ScriptRuntime::NewString(kItemsKey);
    // A null text goes out as an empty one, while the items list goes out by reference: later
    // changes to it show in the dictionary too.
    ScriptRuntime::Object* textValue = text ? text : ScriptRuntime::NewString("");
    ScriptRuntime::Object* itemsValue = items;
    ScriptRuntime::DictionarySet(out, &textKey, &textValue);
    ScriptRuntime::DictionarySet(out, &itemsKey, &itemsValue);
    return out;
}

void PlayerProfile::LoadFromDictionary(ScriptRuntime::DictionaryObject* dictionary)
{
    if (!dictionary) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::Object* textValue = Member(dictionary, kTextKey);
    ScriptRuntime::Object* itemsValue = Member(dictionary, kItemsKey);
    const bool isText = textValue && ScriptRuntime::GetObjectClass(textValue) == ScriptRuntime::FindCorlibClass("System", "String");
    // The list is recognised by its generic class name, whatever its element type, whereas the
    // text needs an exact class match.
    const bool isList = itemsValue && std::string(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(itemsValue))).rfind("List`1", 0) == 0;
    text = isText ? static_cast<ScriptRuntime::String*>(textValue) : ScriptRuntime::NewString("");
    // A new list rather than a cleared one: a dictionary made by ToDictionary holds this object's
    // own list, and clearing that would lose the items before they are copied.
    items = ScriptRuntime::NewList(ObjectClass());
    if (!isList) return;
    auto* list = static_cast<ScriptRuntime::ListObject*>(itemsValue);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
    {
        ScriptRuntime::Object* item = *static_cast<ScriptRuntime::Object**>(ScriptRuntime::ListElementAddress(list, i));
        // Only the reference is copied, so the items themselves are shared with the source
        // dictionary.
        ScriptRuntime::ListAdd(items, &item);
    }
}

void DefinePlayerProfile(ScriptRuntime::ModuleBuilder& m)
{
    using P = PlayerProfile;
    m.DefineClass<P>(kAppNamespace, "PlayerProfile")
        .Field("text", &P::text)
        .Field("items", &P::items, "System.Collections.Generic.List`1[System.Object]")
        .Method<&P::Constructor>(".ctor")
        .Method<&P::GetFilePath>("GetFilePath")
        .Method<&P::ToDictionary>("ToDictionary")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&P::LoadFromDictionary>("LoadFromDictionary", {"dictionary"})
        .ParamType(0, "System.Collections.Generic.Dictionary`2[System.String,System.Object]");
}
} // namespace Kavrim
