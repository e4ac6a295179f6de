/*
 * Enters script components that have a render image method into the camera's lists and runs that
 * method. RegisterImageFilterOfBehaviour hands InvokeRenderImage to the add hook along with two
 * flags read from the class's attributes; when called back, it looks up the behaviour and method
 * afresh. With no hook or no method, registering and unregistering do nothing.
 */
#include "Runtime/Scripting/ScriptImageFilters.h"

#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void InvokeRenderImage(Voror::Component& component, Object* source, Object* destination)
{
    ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(&component);
    ScriptingMethodPtr method = behaviour ? behaviour->GetMethod(kRenderImageFilter) : nullptr;
    // Registration tests for the method but not for a bound instance, so that is tested on each
    // call.
    if (!method || !behaviour->IsBound())
        return;
    ScriptingInvocation invocation(behaviour->GetInstance(), method);
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    // A null texture still takes up its argument, so the destination stays second.
    invocation.AddObject(source ? Scripting::GetOrCreateScriptObject(source) : ScriptingObjectPtr());
    invocation.AddObject(destination ? Scripting::GetOrCreateScriptObject(destination) : ScriptingObjectPtr());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Only attributes the script runtime defines are looked for.
bool HasEngineAttribute(ScriptingClassPtr klass, const char* name)
{
    ScriptingClassPtr attribute = Scripting::FindClass("VororEngine.dll", "VororEngine", name);
    return klass && attribute && ScriptRuntime::ClassHasAttribute(klass, attribute);
}
} // namespace

void RegisterImageFilterOfBehaviour(ScriptBehaviour& behaviour)
{
    const ScriptImageFilterHooks& hooks = GetScriptImageFilterHooks();
    if (!hooks.add || !behaviour.GetMethod(kRenderImageFilter))
        return;
    ScriptingClassPtr klass = behaviour.GetScriptClass();
    hooks.add(behaviour, &InvokeRenderImage, HasEngineAttribute(klass, "ImageEffectOpaque"),
        HasEngineAttribute(klass, "ImageEffectTransformsToLDR"));
}

void UnregisterImageFilterOfBehaviour(ScriptBehaviour& behaviour)
{
    const ScriptImageFilterHooks& hooks = GetScriptImageFilterHooks();
    // Tests for the method as registration does, so components that were not entered are not
    // withdrawn.
    if (hooks.remove && behaviour.GetMethod(kRenderImageFilter))
        hooks.remove(behaviour);
}
