// PlayerProfile: the player's profile record, a text and a list of items
// (each a text-keyed dictionary), kept as one JSON file under the persistent
// data path and mirrored on the app's web service. Its dictionary form holds
// the text under "text" and the items under "items".
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct PlayerProfile : ScriptRuntime::Object
{
    ScriptRuntime::String* text;
    ScriptRuntime::ListObject* items; // List<object>, each a Dictionary<string, object>

    void Constructor();
    static ScriptRuntime::String* GetFilePath();
    ScriptRuntime::DictionaryObject* ToDictionary();
    // Replaces the content; a member of another kind leaves that part empty.
    void LoadFromDictionary(ScriptRuntime::DictionaryObject* dictionary);
};

void DefinePlayerProfile(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
