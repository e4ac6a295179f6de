// The delegate helpers of the engine's event machinery.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
struct DelegateHelpers
{
    // A delegate of the delegate type for the method, bound to the target (null for a static method).
    static ScriptRuntime::DelegateObject* CreateDelegate(ScriptRuntime::Object* method, ScriptRuntime::Object* type, ScriptRuntime::Object* target)
    {
        return ScriptRuntime::CreateDelegate(type, target, method);
    }
    // An unbound delegate of the type for a static method.
    static ScriptRuntime::DelegateObject* CreateStaticDelegate(ScriptRuntime::Object* type, ScriptRuntime::Object* method)
    {
        return ScriptRuntime::CreateDelegate(type, nullptr, method);
    }
    // The method a delegate calls; null raises NullReferenceException.
    static ScriptRuntime::Object* GetMethodInfo(ScriptRuntime::DelegateObject* d) { return ScriptRuntime::GetDelegateMethodInfo(d); }
};
} // namespace VororEngine
