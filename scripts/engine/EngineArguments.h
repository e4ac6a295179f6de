// Shared pieces of the script API's argument checks: the engine assembly's
// classes by name and the argument failures that name their parameter.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// A class of "VororEngine.dll"; null before the assembly is open.
ScriptRuntime::Class* EngineApiClass(const char* nameSpace, const char* name);

[[noreturn]] void ThrowArgumentException(const char* paramName, const char* message);
[[noreturn]] void ThrowArgumentNull(const char* paramName);
// An object whose engine side has been released was used.
[[noreturn]] void ThrowObjectDisposed(const char* objectName);
[[noreturn]] void ThrowIndexOutOfRange();

// Raises the null-reference failure for a null receiver or argument.
inline void RequireObject(const void* o)
{
    if (o == nullptr)
        ScriptRuntime::ThrowNullReference();
}
} // namespace VororEngine
