// The engine's handles on the script runtime. Engine code outside this folder
// names script entities only through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

// A script object. A class (not a plain pointer) because the object model
// forward-declares it as one.
class ScriptingObjectPtr
{
public:
    constexpr ScriptingObjectPtr() = default;
    constexpr ScriptingObjectPtr(std::nullptr_t) {}
    constexpr ScriptingObjectPtr(ScriptRuntime::Object* object) : m_Object(object) {}

    ScriptRuntime::Object* Get() const { return m_Object; }
    operator ScriptRuntime::Object*() const { return m_Object; }
    ScriptRuntime::Object* operator->() const { return m_Object; }

private:
    ScriptRuntime::Object* m_Object = nullptr;
};

typedef ScriptRuntime::Class* ScriptingClassPtr;
typedef const ScriptRuntime::Method* ScriptingMethodPtr;
typedef ScriptRuntime::Field* ScriptingFieldPtr;
typedef ScriptRuntime::Type* ScriptingTypePtr;
typedef ScriptRuntime::Array* ScriptingArrayPtr;
typedef ScriptRuntime::String* ScriptingStringPtr;
typedef ScriptRuntime::ExceptionObject* ScriptingExceptionPtr;
typedef ScriptRuntime::Image* ScriptingImagePtr;

// The cached pointer: the native object's address, first field after the header.
inline void*& ScriptObjectCachedPtrSlot(ScriptRuntime::Object* object)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + ScriptRuntime::kObjectHeaderSize);
}
