// Bindings of scenes (by handle), the scene list and scene loading, and of the
// asynchronous operations that loading hands to script code. An operation's
// record belongs to its script object; a gone record raises "GetRef".
#include <memory>
#include <string>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Export/AsyncOperationRecord.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Export/OwnedRecords.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Answers script calls about scenes and drives asynchronous operations. A script scene is just an
// integer handle, looked up anew in the scene manager on each call, so a handle that finds no
// scene gives an empty answer and not an error. Loading returns a script object whose native
// record shares ownership of the operation; the record enters the OwnedOperations store when the
// object is made and leaves it through InternalDestroy. The AsyncOperation accessors look the
// record up from the script object each time.
typedef ScriptRuntime::Object ScriptObject;

VororScene* SceneOf(int32_t handle)
{
    // Handle 0 stands for no scene, the same value the calls below write when they find none, so
    // it is answered without asking the manager.
    return handle != 0 ? GetSceneManager().GetSceneByHandle(handle) : nullptr;
}

Binding::OwnedRecords<Binding::AsyncOperationRecord>& OwnedOperations()
{
    // One store for the whole process, built on first use. Adopting and releasing must both go
    // through it, as a record can only be released by the store that took it.
    static Binding::OwnedRecords<Binding::AsyncOperationRecord> operations;
    return operations;
}

Binding::AsyncOperationRecord& SceneOperationOrRaise(ScriptObject* self)
{
    return Binding::RecordOrRaise<Binding::AsyncOperationRecord>(self);
}
} // namespace

namespace Binding
{
ScriptObject* NewAsyncOperationObject(std::shared_ptr<PreloadManagerOperation> operation, const char* className)
{
    // The class is looked up before anything is created, so a missing class raises with no script
    // object or record left half made.
    ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", className);
    if (klass == nullptr)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", ("VororEngine." + std::string(className) + " is not loaded").c_str());
    ScriptObject* o = ScriptRuntime::NewObject(klass);
    // The record takes over this function's reference to the operation, which keeps the operation
    // alive as long as the record exists, even if the scene manager lets go of its own.
    OwnedOperations().Adopt(o, new AsyncOperationRecord{std::move(operation)});
    return o;
}
} // namespace Binding

namespace EngineBinding
{
bool SceneManagement_Scene_IsValidInternal(int32_t handle)
{
    return SceneOf(handle) != nullptr;
}

ScriptRuntime::String* SceneManagement_Scene_GetNameInternal(int32_t handle)
{
    const VororScene* scene = SceneOf(handle);
    if (scene == nullptr)
        return nullptr;
    // The name is the last part of the path without its extension: "Levels/Intro.scene" gives
    // "Intro".
    return Scripting::NewString(DeletePathNameExtension(GetLastPathNameComponent(scene->GetPath())).c_str());
}

bool SceneManagement_Scene_GetIsLoadedInternal(int32_t handle)
{
    const VororScene* scene = SceneOf(handle);
    return scene != nullptr && scene->IsLoaded();
}

int32_t SceneManagement_Scene_GetBuildIndexInternal(int32_t handle)
{
    const VororScene* scene = SceneOf(handle);
    // -1 marks a missing scene, because 0 is a valid build index.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t SceneManagement_Scene_GetRootCountInternal(int32_t handle)
{
    const VororScene* scene = SceneOf(handle);
    // Counts every root ID, while GetRootGameObjectsInternal leaves out IDs with no object in
    // memory, so that call can return fewer.
    return scene != nullptr ? int32_t(scene->GetRoots().size()) : 0;
}

void SceneManagement_Scene_GetRootGameObjectsInternal(int32_t handle, ScriptObject* listObject)
{
    Binding::RaiseIfNull(listObject);
    ScriptRuntime::Class* listClass = ScriptRuntime::GetObjectClass(listObject);
    // The open generic definition is compared, so a List<GameObject> passes although its own class
    // is not List`1 itself.
    if (ScriptRuntime::GetGenericDefinition(listClass) != ScriptRuntime::FindCorlibClass("System.Collections.Generic", "List`1"))
        ScriptRuntime::ThrowSystemException("ArgumentException", "The root game objects go into a list.");
    const VororScene* scene = SceneOf(handle);
    auto* list = static_cast<ScriptRuntime::ListObject*>(listObject);
    // Roots are collected first because the final count is known only once IDs without an object
    // have been skipped. An unknown scene leaves this empty, and the list then ends with size 0.
    std::vector<ScriptObject*> roots;
    if (scene != nullptr)
        for (int32_t id : scene->GetRoots())
            if (Object* o = Object::IDToPointer(id))
                roots.push_back(Scripting::GetOrCreateScriptObject(o).Get());
    // The backing array only grows, so a list sized by the root count is filled in place.
    if (ScriptRuntime::GetArrayLength(list->items) < int32_t(roots.size()))
        list->items = ScriptRuntime::NewArray(ScriptRuntime::GetGenericArgument(ScriptRuntime::GetObjectClass(list), 0), intptr_t(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i)
        ScriptRuntime::ArraySetRef(list->items, intptr_t(i), roots[i]);
    // Set apart from the array length: with a backing array of 8 and three roots, the array is
    // kept, slots 0 to 2 are written and the size becomes 3.
    list->size = int32_t(roots.size());
    // List enumerators compare this number, so a loop already running over the list raises instead
    // of reading changed contents.
    ++list->version;
}

int32_t SceneManagement_SceneManager_get_sceneCount()
{
    return int32_t(GetSceneManager().GetSceneCount());
}

int32_t SceneManagement_SceneManager_get_sceneCountInBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

void SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene(int32_t* scene)
{
    int32_t& handle = Binding::ArgumentOrRaise(scene);
    const VororScene* active = GetSceneManager().GetActiveScene();
    handle = active != nullptr ? active->GetHandle() : 0;
}

void GameObject_INTERNAL_get_scene(ScriptObject* self, int32_t* scene)
{
    GameObject& go = Binding::ReceiverOrRaise<GameObject>(self);
    int32_t& handle = Binding::ArgumentOrRaise(scene);
    // The scene is reached through the transform, so an object without one reports handle 0.
    const Transform* transform = go.QueryComponent<Transform>();
    const VororScene* owner = transform != nullptr ? transform->GetScene() : nullptr;
    handle = owner != nullptr ? owner->GetHandle() : 0;
}

bool Application_CanStreamedLevelBeLoadedByName(ScriptRuntime::String* levelName)
{
    const core::string name(levelName != nullptr ? ScriptRuntime::StringToUtf8(levelName).c_str() : "");
    BuildSettings* settings = GetBuildSettingsPtr();
    // Streamed scenes are consulted only when the build settings are absent or do not list the
    // name.
    return (settings != nullptr && settings->FindSceneIndex(name) >= 0) || IsStreamedSceneAvailable(name);
}

void SceneManagement_SceneManager_INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* scene)
{
    int32_t& handle = Binding::ArgumentOrRaise(scene);
    RuntimeSceneManager& manager = GetSceneManager();
    // Valid indices run from 0 to the count less one: with two scenes loaded, 2 raises. Negative
    // values are tested before the conversion to the unsigned size_t.
    if (index < 0 || size_t(index) >= manager.GetSceneCount())
        ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", FormatString("Scene index \"%d\" is out of range.", index).c_str());
    handle = manager.GetSceneAt(size_t(index)).GetHandle();
}

ScriptObject* SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal(ScriptRuntime::String* sceneName, int32_t buildIndex, bool additive,
                                                                           bool mustCompleteNextFrame)
{
    const std::string name = sceneName != nullptr ? ScriptRuntime::StringToUtf8(sceneName) : std::string();
    // An unknown scene is logged by the scene manager.
    std::shared_ptr<LoadSceneOperation> op =
        GetSceneManager().LoadSceneAsyncByNameOrIndex(core::string(name.c_str()), buildIndex, additive, mustCompleteNextFrame);
    // No operation means no script object either, so the script receives null and has to test for
    // it.
    if (!op)
        return nullptr;
    return Binding::NewAsyncOperationObject(op);
}

void AsyncOperation_InternalDestroy(ScriptObject* self)
{
    if (self != nullptr)
        OwnedOperations().Release(self);
}

bool AsyncOperation_get_isDone(ScriptObject* self)
{
    return SceneOperationOrRaise(self).operation->IsDone();
}

float AsyncOperation_get_progress(ScriptObject* self)
{
    return SceneOperationOrRaise(self).operation->GetProgress();
}

int32_t AsyncOperation_get_priority(ScriptObject* self)
{
    return SceneOperationOrRaise(self).operation->GetPriority();
}

void AsyncOperation_set_priority(ScriptObject* self, int32_t priority)
{
    // The record is resolved before the priority is checked, so a gone record raises without
    // logging anything first.
    Binding::AsyncOperationRecord& record = SceneOperationOrRaise(self);
    if (priority < 0)
    {
        DebugLogMessage("Priority can't be set to negative value", 0, "", 0, kLogModeError);
        // A negative priority is logged and then applied as 0, so -5 still changes the operation's
        // priority.
        priority = 0;
    }
    record.operation->SetPriority(priority);
}

bool AsyncOperation_get_allowSceneActivation(ScriptObject* self)
{
    return SceneOperationOrRaise(self).operation->GetAllowSceneActivation();
}

void AsyncOperation_set_allowSceneActivation(ScriptObject* self, bool allow)
{
    SceneOperationOrRaise(self).operation->SetAllowSceneActivation(allow);
}
} // namespace EngineBinding
