// The engine's one access layer to the script runtime: script objects of
// native objects, GC handles, strings, and class and method lookups.
#pragma once

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/String.h"
#include "Runtime/ScriptMessages/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace Scripting
{
// ---- script objects of native objects ----
ScriptingObjectPtr GetOrCreateScriptObject(Object* object);
// Binds a fresh script object unless one is bound already; returns the bound one.
ScriptingObjectPtr ConnectScriptObject(ScriptingObjectPtr fresh, Object* object);
// The script object a native object holds now (null when none).
ScriptingObjectPtr GetScriptObject(Object* object);
// Clears the cached pointer of the bound script object and frees its handle.
void ReleaseScriptObject(Object* object);
Object* GetCachedPtr(ScriptingObjectPtr object);
int GetInstanceIDFromScriptObject(ScriptingObjectPtr object);
ScriptingObjectPtr GetScriptObjectForInstanceID(int instanceID);
// Script-side equality with null: null, or a script object whose native object is gone.
inline bool IsNullOrDestroyed(ScriptingObjectPtr object) { return object.Get() == nullptr || GetCachedPtr(object) == nullptr; }

ScriptingObjectPtr NewObject(ScriptingClassPtr klass);
ScriptingObjectPtr CreateObjectConnectAndRunConstructor(ScriptingClassPtr klass, Object* object, ScriptingExceptionPtr* exception);
ScriptingObjectPtr CreateObjectForNativeWrapper(ScriptingClassPtr klass, Object* object);

// ---- fields ----
// The address of a script object's field, found by name in its class or a
// base; null when it has none.
void* GetFieldAddress(ScriptingObjectPtr object, const char* name);
// Copies `value` into the named field (of the value's own type); nothing when there is none.
template<class T>
void SetFieldValue(ScriptingObjectPtr object, const char* name, const T& value)
{
    if (void* at = GetFieldAddress(object, name))
        std::memcpy(at, &value, sizeof(T));
}

// ---- strings ----
ScriptingStringPtr NewString(const char* utf8);
core::string StringToCoreString(ScriptingStringPtr s);

// ---- classes and methods ----
ScriptingClassPtr FindClass(const char* assembly, const char* nameSpace, const char* name);
// FindClass, and "Unable to find type [%s]%s.%s" when nothing is found.
ScriptingClassPtr GetClassChecked(const char* assembly, const char* nameSpace, const char* name);
ScriptingClassPtr GetCorlibClassChecked(const char* nameSpace, const char* name);

enum MethodFilter
{
    kFilterNone = 0,
    kFilterInstanceOnly = 1,
    kFilterStaticOnly = 2,
    kFilterNoParameters = 4,
    kFilterNoBaseSearch = 8
};
ScriptingMethodPtr GetMethodWithFilter(ScriptingClassPtr klass, const char* name, int paramCount, int filterFlags);
inline ScriptingMethodPtr GetMethodByName(ScriptingClassPtr klass, const char* name, int paramCount = -1)
{
    return GetMethodWithFilter(klass, name, paramCount, kFilterNone);
}
ScriptingMethodPtr FindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int filterFlags);
ScriptingMethodPtr FindMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
ScriptingMethodPtr GetMethodChecked(const char* assembly, const char* nameSpace, const char* className, const char* methodName);

// "Ns.Name", or "Name" in the global namespace.
core::string GetClassFullName(ScriptingClassPtr klass);

// ---- the script heap ----
// A full collection; called from inside script code, it runs at the next safe point.
void CollectAllGarbage();
} // namespace Scripting
