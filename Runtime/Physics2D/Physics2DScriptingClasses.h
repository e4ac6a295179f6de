#pragma once

// The script classes and methods the 2D physics module names: the hit record
// that hit arrays are made of, and the collision records handed to script
// message handlers. Rebuilt with every load of the script assemblies.

#include "Runtime/Scripting/ScriptingTypes.h"

struct Physics2DScriptingClasses
{
    ScriptingClassPtr collision2D = nullptr;
    ScriptingClassPtr contactPoint2D = nullptr; // optional
    ScriptingMethodPtr raycast = nullptr;
    ScriptingMethodPtr getRayIntersectionAll = nullptr;
    ScriptingClassPtr raycastHit2D = nullptr; // optional
};

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
