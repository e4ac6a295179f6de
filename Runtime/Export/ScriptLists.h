// Writing engine values into script lists (System.Collections.Generic.List`1).
#pragma once

#include <cstddef>
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Binding
{
// The list when it is a List<element>, else null.
inline ScriptRuntime::ListObject* ListOf(ScriptRuntime::Object* o, const ScriptRuntime::Class* element)
{
    if (o == nullptr || element == nullptr)
        return nullptr;
    ScriptRuntime::Class* listClass = ScriptRuntime::GetObjectClass(o);
    if (ScriptRuntime::GetGenericDefinition(listClass) != ScriptRuntime::FindCorlibClass("System.Collections.Generic", "List`1") ||
        ScriptRuntime::GetGenericArgument(listClass, 0) != element)
        return nullptr;
    return static_cast<ScriptRuntime::ListObject*>(o);
}

// Makes the list hold `count` elements and returns where they go: the backing
// array is replaced (by one of exactly `count`) only when it is too short, so
// elements past `count` in a longer array stay as they were.
template <class T> T* ResizeListForWrite(ScriptRuntime::ListObject& list, size_t count)
{
    if (ScriptRuntime::GetArrayLength(list.items) < int32_t(count))
        list.items = ScriptRuntime::NewArray(ScriptRuntime::GetGenericArgument(ScriptRuntime::GetObjectClass(&list), 0), intptr_t(count));
    list.size = int32_t(count);
    ++list.version;
    return list.items ? static_cast<T*>(ScriptRuntime::ArrayData(list.items)) : nullptr;
}
} // namespace Binding
