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

// A finaliser's body: runs `release`, then the base finaliser (System.Object's
// does nothing), and throws what `release` threw only after that.
template<class Release> void FinalizeAfter(Release release)
{
    ScriptRuntime::ExceptionObject* pending = nullptr;
    try
    {
        release();
    }
    catch (const ScriptRuntime::ScriptThrow& thrown)
    {
        pending = thrown.exception;
    }
    if (pending)
        ScriptRuntime::Throw(pending);
}

// Raises the null-reference failure for a null receiver or argument.
inline void RequireObject(const void* o)
{
    if (o == nullptr)
        ScriptRuntime::ThrowNullReference();
}
} // namespace VororEngine
