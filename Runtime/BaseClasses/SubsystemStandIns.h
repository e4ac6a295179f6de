#pragma once

// The least of the subsystems that are not built yet, behind the names their
// owners will use; each owner replaces its piece here.

#include <cstdint>
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/DynamicArray.h"

// What the component rules need of the script runtime; absent, no class has a
// script asset and scripts add no requirements.
struct ScriptingRuleHooks
{
    // The script asset of a script class, or null.
    void* (*findScriptForClass)(void* scriptClass);
    // 0 behaviour, negative values refuse (see the add rules).
    int (*getScriptType)(void* script);
    bool (*isEditorScript)(void* script);
    const char* (*getScriptName)(void* script);
    // The script class of a component (null for native ones).
    void* (*getComponentScriptClass)(Object* component);
    bool (*isSubclassOf)(void* scriptClass, void* base);
    const char* (*getClassName)(void* scriptClass);
    // Attribute reads: the class of the chain that allows one instance only,
    // and the script classes the class requires (null slots dropped).
    void* (*getParentTypeDisallowingMultiple)(void* scriptClass);
    void (*getRequiredComponents)(void* scriptClass, dynamic_array<void*>& out);
    // The script class the runtime registers for a native class, or null.
    void* (*getScriptClassForNativeType)(const TypeRecord* type);
    const char* (*getClassNamespace)(void* scriptClass);
    // The script class of a script asset found by class name, or null.
    void* (*findScriptClassByName)(const char* className);
    // Binds a new script component to its script asset (or, without one, its class).
    void (*bindScript)(Object* component, void* script, void* scriptClass);
};
void SetScriptingRuleHooks(const ScriptingRuleHooks* hooks);
const ScriptingRuleHooks* GetScriptingRuleHooks();
