// The object model's operations that script code reaches with script values.
#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"

// The tag number of a script string; raises a script exception for null or an
// undefined tag and then does not return.
int StringToTagOrThrow(ScriptingStringPtr name);
