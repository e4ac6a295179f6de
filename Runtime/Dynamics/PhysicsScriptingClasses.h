#pragma once

// The script classes and methods the 3D physics module names: the hit record
// that hit arrays are made of, and the collision records handed to script
// message handlers. Rebuilt with every load of the script assemblies.

#include "Runtime/Scripting/ScriptingTypes.h"

struct PhysicsScriptingClasses
{
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr; // optional
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptingMethodPtr raycast = nullptr;
    ScriptingMethodPtr raycastAll = nullptr;
    ScriptingClassPtr raycastHit = nullptr; // optional
};

const PhysicsScriptingClasses& GetPhysicsScriptingClasses();
