// Engine objects as binding receivers, arguments and results.
#pragma once

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace Binding
{
// The receiver's engine object of that class; any other counts as missing.
template <class T> T& ReceiverOrRaise(const ScriptRuntime::Object* self)
{
    T* native = dynamic_object_cast<T>(&EngineObjectOrRaise<Object>(self));
    if (native == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "");
    return *native;
}

// An argument that may be null: the engine object of that class, or null.
template <class T> T* ArgumentOrNull(const ScriptRuntime::Object* o) { return dynamic_object_cast<T>(static_cast<Object*>(CachedPtr(o))); }

// The script object of an engine object; null for null.
inline ScriptRuntime::Object* ScriptObjectOf(Object* native) { return native ? Scripting::GetOrCreateScriptObject(native).Get() : nullptr; }

// A physics query's hit on its way to script code names its collider by script
// object, in the field where the query left the engine address.
template <class Hit> void ToScriptHit(Hit& hit)
{
    ScriptRuntime::Object* collider = ScriptObjectOf(static_cast<Object*>(hit.collider));
    std::memcpy(&hit.collider, &collider, sizeof collider);
}
} // namespace Binding
