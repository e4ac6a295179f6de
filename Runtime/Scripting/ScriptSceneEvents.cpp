#include "Runtime/Scripting/ScriptSceneEvents.h"

#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// A scene reaches scripts as its Scene value, a struct of the one handle;
// a listener's exception is logged by the invocation.
void OnSceneLoaded(int handle, int mode)
{
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().sceneLoaded)
    {
        int32_t scene = handle;
        ScriptingInvocation invocation(method);
        invocation.AddStruct(&scene);
        // The first scene reaches scripts as a single load: that mode is the loader's own.
        invocation.AddInt(mode == kLoadSceneAdditive ? kLoadSceneAdditive : kLoadSceneSingle);
        invocation.Invoke();
    }
}

void OnSceneUnloaded(int handle)
{
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().sceneUnloaded)
    {
        int32_t scene = handle;
        ScriptingInvocation invocation(method);
        invocation.AddStruct(&scene);
        invocation.Invoke();
    }
}

void OnActiveSceneChanged(int previous, int next)
{
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().activeSceneChanged)
    {
        int32_t previousScene = previous, nextScene = next;
        ScriptingInvocation invocation(method);
        invocation.AddStruct(&previousScene);
        invocation.AddStruct(&nextScene);
        invocation.Invoke();
    }
}
} // namespace

void InstallScriptSceneEvents()
{
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.sceneLoaded.Register(&OnSceneLoaded);
    callbacks.sceneUnloaded.Register(&OnSceneUnloaded);
    callbacks.activeSceneChanged.Register(&OnActiveSceneChanged);
}

void RemoveScriptSceneEvents()
{
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.sceneLoaded.Unregister(&OnSceneLoaded);
    callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged);
}
