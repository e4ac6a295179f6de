/*
 * Answers script searches for engine objects by type. Each binding picks a mode and hands over to
 * one shared search, which checks the script type, maps it to a native type, gathers the engine's
 * objects of that type and then drops those the mode excludes or whose script class does not
 * match. A separate helper applies the same class test to a single object and falls back to a game
 * object's components. Nothing is kept between calls.
 */
#include "Runtime/Export/ObjectQuery.h"

#include <string>

#include "EngineBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace Binding
{
namespace
{
void LogError(const std::string& message)
{
    DebugLogMessage(message.c_str(), 0, "", 0, kLogModeError);
}
} // namespace

// The tests run from the widest mode to the narrowest: each early return ends the rules for one
// mode, and those below apply only to the modes left. Moving a test across a return changes which
// searches it affects.
bool SkippedByFind(Object& o, FindObjectsMode mode)
{
    if (mode == kFindEverything)
        return false;
    if (o.GetHideFlags() & kDontSaveInEditor)
        return true;
    if (mode == kFindLoaded)
        return false;
    if (o.IsPersistent())
        return true;
    // A game object is judged by its own effective state; components are judged further down by
    // the game object they sit on.
    if (const GameObject* go = dynamic_object_cast<GameObject>(&o))
        return !go->IsActive();
    // A scriptable object is a behaviour without a game object, and lives on its own.
    if (const ScriptBehaviour* b = dynamic_object_cast<ScriptBehaviour>(&o); b != nullptr && b->GetScriptType() == kScriptTypeScriptableObject)
        return false;
    // A component without a game object is left out here, which is why scriptable objects have to
    // be settled before this test.
    if (const Voror::Component* c = dynamic_object_cast<Voror::Component>(&o))
        return c->GetGameObjectPtr() == nullptr || !c->GetGameObjectPtr()->IsActive();
    // What is left has no active state to test, so it is kept.
    return false;
}

ScriptRuntime::Array* FindAllObjectsOfType(ScriptRuntime::Object* type, FindObjectsMode mode)
{
    ScriptRuntime::Class* klass = type ? ScriptRuntime::ClassFromSystemType(type) : nullptr;
    if (klass == nullptr || ScriptRuntime::IsClassValueType(klass) || ScriptRuntime::IsClassInterface(klass))
    {
        LogError("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // The native type only narrows the engine's search. It can be broader than the script class,
    // so each candidate's script class is tested again below.
    const TypeRecord* native = Scripting::GetNativeTypeForScriptClass(klass);
    if (native == nullptr)
    {
        LogError("FindAllObjectsOfType: The type has to be derived from VororEngine.Object. Type is " + ScriptRuntime::GetClassFullName(klass) + ".");
        return nullptr;
    }
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(native, found);
    // Matches are gathered first because the script array needs its final length when it is
    // created.
    std::vector<ScriptRuntime::Object*> kept;
    for (Object* o : found)
    {
        // This comes before the script object is fetched, so that none is created for an object
        // the mode leaves out.
        if (SkippedByFind(*o, mode))
            continue;
        ScriptRuntime::Object* script = Scripting::GetOrCreateScriptObject(o).Get();
        if (script != nullptr && ScriptRuntime::IsDerivedFromClass(ScriptRuntime::GetObjectClass(script), klass))
            kept.push_back(script);
    }
    // The length is exact, so no null elements remain. A search without matches gives an empty
    // array; null is returned only for a bad type.
    ScriptRuntime::Array* result = ScriptRuntime::NewArray(klass, intptr_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        ScriptRuntime::ArraySetRef(result, intptr_t(i), kept[i]);
    return result;
}

ScriptRuntime::Object* ObjectOrComponentOfType(Object* object, ScriptRuntime::Object* type, ScriptRuntime::Class* klass)
{
    if (object == nullptr)
        return nullptr;
    ScriptRuntime::Object* script = Scripting::GetOrCreateScriptObject(object).Get();
    if (script != nullptr && ScriptRuntime::IsDerivedFromClass(ScriptRuntime::GetObjectClass(script), klass))
        return script;
    // Only a game object is searched further. A component of another class gives null, even if its
    // game object holds a match.
    if (GameObject* go = dynamic_object_cast<GameObject>(object))
        return Scripting::GetComponentFastPath(*go, type).Get();
    return nullptr;
}
} // namespace Binding

namespace EngineBinding
{
ScriptRuntime::Array* Object_FindObjectsOfType(ScriptRuntime::Object* type)
{
    return Binding::FindAllObjectsOfType(type, Binding::kFindInScene);
}

// This is the same in-scene search as Object_FindObjectsOfType, under a second script name.
ScriptRuntime::Array* Object_FindSceneObjectsOfType(ScriptRuntime::Object* type)
{
    return Binding::FindAllObjectsOfType(type, Binding::kFindInScene);
}

// Assets and inactive objects count here, but objects flagged kDontSaveInEditor are still left
// out.
ScriptRuntime::Array* Object_FindObjectsOfTypeIncludingAssets(ScriptRuntime::Object* type)
{
    return Binding::FindAllObjectsOfType(type, Binding::kFindLoaded);
}
} // namespace EngineBinding
