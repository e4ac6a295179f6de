// How bindings turn script arguments into engine values and report misuse.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Binding
{
// The first field after the object header: the engine object of an engine
// script object, or the record of a record wrapper. Null for null.
inline void* CachedPtr(const ScriptRuntime::Object* o)
{
    return o ? *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(o) + ScriptRuntime::kObjectHeaderSize) : nullptr;
}

// A null or destroyed receiver or argument: NullReferenceException with an empty message.
template <class T> T& EngineObjectOrRaise(const ScriptRuntime::Object* o)
{
    void* native = CachedPtr(o);
    if (native == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "");
    return *static_cast<T*>(native);
}

// A wrapper whose record is gone: NullReferenceException "GetRef".
template <class T> T& RecordOrRaise(const ScriptRuntime::Object* o)
{
    void* record = CachedPtr(o);
    if (record == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "GetRef");
    return *static_cast<T*>(record);
}

// VororException with the message; a domain without the engine assembly gets
// InvalidOperationException, so the raise never fails for want of the class.
[[noreturn]] inline void RaiseVororException(const char* message)
{
    ScriptRuntime::ExceptionObject* e =
        ScriptRuntime::NewException(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "VororException", message);
    ScriptRuntime::Throw(e ? e : ScriptRuntime::NewSystemException("InvalidOperationException", message));
}

// An argument that must be present (a type, an enumerator): NullReferenceException "(null)".
inline void RaiseIfNull(const void* argument)
{
    if (argument == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "(null)");
}

// A pointer argument the call reads or writes through (a ray, an out record).
template <class T> T& ArgumentOrRaise(T* argument)
{
    RaiseIfNull(argument);
    return *argument;
}
} // namespace Binding
