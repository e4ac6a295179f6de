// Messages by name, component queries and scriptable objects: the native
// halves of the script calls that reach game objects by name or by type.
#pragma once

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptBehaviour;

namespace Scripting
{
bool SendMessageToGameObject(GameObject& go, const char* methodName, ScriptingObjectPtr argument);
bool SendMessageUpwards(GameObject& go, const char* methodName, ScriptingObjectPtr argument);
bool BroadcastMessage(GameObject& go, const char* methodName, ScriptingObjectPtr argument);

struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr type; // a System.Type object
    ScriptingObjectPtr list; // a List`1 to fill, or null
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    bool upwards = false;
    bool typedResult = false;
};
// A script object (single), a new array (no list) or null after filling the list.
ScriptingObjectPtr GetComponentsImplementation(const ComponentQuery& query);
ScriptingObjectPtr GetComponentFastPath(GameObject& go, ScriptingObjectPtr type);
// A native component type's name, or a script class name (bare or with its namespace).
ScriptingObjectPtr GetComponentByName(GameObject& go, const char* name);

// A script component on the game object for the class (asset made when the
// class has none); null when the class cannot be a component.
ScriptBehaviour* AddScriptComponent(GameObject& go, ScriptingClassPtr klass);

ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr reflectionType, bool finishCreation);
void CreateScriptableObjectForScriptConstructor(ScriptingObjectPtr object);
void DestroyObjectImmediate(Object* object);
} // namespace Scripting
