/*
 * Native halves of two script calls: turning a tag name into its number and adding a component
 * from a System.Type. Bad tag names raise script exceptions, while a failed add writes to the log
 * and returns null.
 */
#include "Runtime/Scripting/ScriptingObjectModel.h"

#include <string>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// Neither raise returns, so a caller only ever receives a tag of zero or more. A missing tag
// manager counts as an undefined tag.
int StringToTagOrThrow(ScriptingStringPtr name)
{
    if (name == nullptr)
        Scripting::RaiseNullExceptionFormatted("Tag: tag name is null.");
    const std::string text = ScriptRuntime::StringToUtf8(name);
    TagManager* tags = GetTagManagerPtr();
    const int tag = tags ? tags->StringToTag(core::string(text.c_str())) : -1;
    if (tag < 0)
        Scripting::RaiseVororException("Tag: %s is not defined.", text.c_str());
    return tag;
}

ScriptRuntime::Object* GameObject::AddComponentFromScript(ScriptRuntime::Object* reflectionType)
{
    // Kept for the log calls after AddComponent, when `this` may no longer be valid.
    const int selfID = GetInstanceID();
    ScriptingClassPtr klass = reflectionType ? ScriptRuntime::ClassFromSystemType(reflectionType) : nullptr;
    if (klass == nullptr)
    {
        DebugLogMessage("AddComponent asking for invalid type", 0, "", 0, kLogModeWarning, selfID);
        return nullptr;
    }
    ScriptingClassPtr behaviour = GetCoreScriptingClasses().scriptBehaviour;
    // Only the base class itself is refused here; classes derived from it take the script branch
    // below.
    if (klass == behaviour)
    {
        DebugLogMessage("AddComponent with ScriptBehaviour is not allowed. Create a class that derives from ScriptBehaviour and add it instead.", 0,
            "", 0, kLogModeError, selfID);
        return nullptr;
    }
    core::string error;
    Voror::Component* component = nullptr;
    if (behaviour && ScriptRuntime::IsSubclassOf(klass, behaviour))
    {
        ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
        // Makes the asset before the add, so that the class has one by the time the component is
        // bound to it.
        if (manager && manager->FindScriptForClass(klass) == nullptr)
            CreateScriptAssetForClass(klass);
        component = AddComponent(*this, TypeOf<ScriptBehaviour>(), klass, &error);
    }
    else
    {
        // Native types are found by class name alone, without the namespace. AddComponent then
        // gets a null script class, since the type record says what to make.
        const char* className = ScriptRuntime::GetClassName(klass);
        const TypeRecord* type = TypeRegistry::FindTypeByName(className);
        if (type == nullptr)
        {
            DebugLogMessage(FormatString("AddComponent asking for \"%s\" which is not a Voror engine type.", className).c_str(), 0, "", 0,
                kLogModeWarning, selfID);
            return nullptr;
        }
        component = AddComponent(*this, type, nullptr, &error);
    }
    if (component != nullptr)
        return Scripting::GetOrCreateScriptObject(component);
    // Adding may have destroyed this game object (a script's Awake can).
    if (!error.empty())
        DebugLogMessage(error.c_str(), 0, "", 0, kLogModeLog, Object::IDToPointer(selfID) ? selfID : 0);
    return nullptr;
}
