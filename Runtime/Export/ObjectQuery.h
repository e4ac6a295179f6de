// Engine objects of a script type, as the Find and Resources calls hand them
// to script code.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

class Object;

namespace Binding
{
enum FindObjectsMode
{
    kFindLoaded = 0,       // objects not hidden from saving
    kFindInScene = 1,      // and neither assets nor inactive ones
    kFindEverything = 2,
};

// Whether a search in `mode` leaves the engine object out (whatever its type).
bool SkippedByFind(Object& object, FindObjectsMode mode);

// The script objects of every engine object whose script class is `type`'s
// class or derives from it, in the engine's order, as an array of that class.
// A null or bad type logs an error and gives null.
ScriptRuntime::Array* FindAllObjectsOfType(ScriptRuntime::Object* type, FindObjectsMode mode);

// `object` itself when its script class is `klass` or derives from it; else,
// for a game object, its first component of the type (inactive ones too); else null.
ScriptRuntime::Object* ObjectOrComponentOfType(Object* object, ScriptRuntime::Object* type, ScriptRuntime::Class* klass);
} // namespace Binding
