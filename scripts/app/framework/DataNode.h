// DataNode: the app's keyed data object, a dictionary from text key to value
// read from JSON (nested objects as nodes, arrays as lists, whole numbers as
// 64-bit integers, other numbers as doubles), with readers that build the
// engine's value types from a node's entries and one that reads an entry as
// an array of a requested element type.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"

namespace Kavrim
{
struct DataNode : ScriptRuntime::Object
{
    ScriptRuntime::DictionaryObject* values; // Dictionary<string, object>

    void Constructor();
    // The node of a JSON object text; anything else raises InvalidCastException.
    static DataNode* FromJson(ScriptRuntime::String* text);

    static VororEngine::Vector2 ToVector2(DataNode* node);
    static VororEngine::Vector3 ToVector3(DataNode* node);
    static VororEngine::Quaternion ToQuaternion(DataNode* node);
    static VororEngine::Rect ToRect(DataNode* node);
    static VororEngine::Color ToColor(DataNode* node);
    static VororEngine::Color32 ToColor32(DataNode* node);

    // GetArray<T>: the entry as a new array of T (T's class last, as generic
    // members take it); an element type outside the readers' table gives an
    // empty array.
    ScriptRuntime::Array* GetArray(ScriptRuntime::String* key, ScriptRuntime::Class* elementClass);
};

void DefineDataNode(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
