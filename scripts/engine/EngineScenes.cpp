/*
 * Gives scripts scene loading, scene queries, asynchronous operations and resource lookup by
 * forwarding to engine calls. A Scene is only a handle number, and its methods send that handle to
 * the engine. SceneManagerApi keeps three static delegates: the add and remove methods check a
 * handler's class and change the field, and the Internal_ methods call the handlers with the
 * scenes concerned. Resources fills in a default type before asking the engine.
 * DefineScenesAndResources registers all of this under the names scripts use.
 */
#include "scripts/engine/EngineScenes.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineEvents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;
// Inside VororEngine a plain Object means the engine's object class; this name stands for the
// script runtime's root object, which also covers type objects and boxed values.
typedef ScriptRuntime::Object ScriptObject;

// The handler lists of the three events, null while nobody is subscribed. Their addresses are
// registered as static fields of SceneManager at the end of the file.
DelegateObject* SceneManagerApi::sceneLoaded = nullptr;
DelegateObject* SceneManagerApi::sceneUnloaded = nullptr;
DelegateObject* SceneManagerApi::activeSceneChanged = nullptr;

namespace
{
constexpr const char* kSceneNamespace = "VororEngine.SceneManagement";

// Looks the class up on each call and caches nothing, so no class pointer is carried over from an
// earlier state of the runtime.
Class* ScenesClass(const char* nameSpace, const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), nameSpace, name);
}

// The type object of VororEngine.Object, used by Load and LoadAll when the caller names no type.
ScriptObject* ObjectType()
{
    return ScriptRuntime::SystemTypeFromClass(ScenesClass("VororEngine", "Object"));
}

// The events' delegate classes: VororAction`1[Scene] or `2 over the given classes.
DelegateObject* CheckedHandler(DelegateObject* handler, Class* second)
{
    // With second null only the first entry counts: the length passed on is 1, which selects the
    // one-argument delegate class.
    Class* arguments[] = {ScenesClass(kSceneNamespace, "Scene"), second};
    Class* klass = ActionClass(arguments, second ? 2 : 1);
    // The cast stands before any change to the field, so a delegate of another class does not get
    // into the handler list, whose calls pass fixed argument types.
    return static_cast<DelegateObject*>(ScriptRuntime::CastClass(handler, klass));
}

// Checks the handler once, then combines it with the delegate that ChangeDelegate hands in as
// current; the field itself is not read here.
void Add(DelegateObject*& field, DelegateObject* handler, Class* second)
{
    DelegateObject* checked = CheckedHandler(handler, second);
    ChangeDelegate(field, [checked](DelegateObject* current) { return ScriptRuntime::CombineDelegates(current, checked); });
}

// Must be given the same second class as the matching Add, since the handler is checked against
// the delegate class built from it.
void Remove(DelegateObject*& field, DelegateObject* handler, Class* second)
{
    DelegateObject* checked = CheckedHandler(handler, second);
    ChangeDelegate(field, [checked](DelegateObject* current) { return ScriptRuntime::RemoveDelegate(current, checked); });
}

Class* LoadModeClass() { return ScenesClass(kSceneNamespace, "LoadSceneMode"); }
Class* SceneClass() { return ScenesClass(kSceneNamespace, "Scene"); }

// Marked as not returning because callers go on without a return after it: GetRootGameObjects
// relies on the raise to stop before the engine call.
[[noreturn]] void RaiseArgument(const char* message)
{
    ScriptRuntime::Throw(ScriptRuntime::NewSystemException("ArgumentException", message));
}
} // namespace

// The state lives in the engine; get_isDone and get_progress ask for it on each call, so polling
// them sees the operation advance.
bool AsyncOperation::get_isDone() { return EngineCall::AsyncOperation_get_isDone(this); }
float AsyncOperation::get_progress() { return EngineCall::AsyncOperation_get_progress(this); }
int32_t AsyncOperation::get_priority() { return EngineCall::AsyncOperation_get_priority(this); }
void AsyncOperation::set_priority(int32_t value) { EngineCall::AsyncOperation_set_priority(this, value); }
bool AsyncOperation::get_allowSceneActivation() { return EngineCall::AsyncOperation_get_allowSceneActivation(this); }
void AsyncOperation::set_allowSceneActivation(bool value) { EngineCall::AsyncOperation_set_allowSceneActivation(this, value); }
// Registered under the name of the .NET finalizer; it hands the operation back to the engine to
// destroy its side.
void AsyncOperation::Finalize() { EngineCall::AsyncOperation_InternalDestroy(this); }
// The static casts in these getters are unchecked and depend on the engine returning an object of
// the stated class or null.
AssetBundle* AssetBundleCreateRequest::get_assetBundle() { return static_cast<AssetBundle*>(EngineCall::AssetBundleCreateRequest_get_assetBundle(this)); }
void AssetBundleCreateRequest::DisableCompatibilityChecks() { EngineCall::AssetBundleCreateRequest_DisableCompatibilityChecks(this); }
VororEngine::Object* AssetBundleRequest::get_asset() { return static_cast<VororEngine::Object*>(EngineCall::AssetBundleRequest_get_asset(this)); }
ScriptRuntime::Array* AssetBundleRequest::get_allAssets() { return EngineCall::AssetBundleRequest_get_allAssets(this); }

Scene GameObject::get_scene()
{
    // Starts with a zeroed handle, which the engine call overwrites through the address.
    Scene scene{};
    EngineCall::GameObject_INTERNAL_get_scene(this, &scene);
    return scene;
}

// Holding a Scene does not keep the scene loaded. These methods ask the engine about the handle
// each time, so answers can change between two calls on the same value.
bool Scene::IsValid() { return EngineCall::SceneManagement_Scene_IsValidInternal(m_Handle); }
String* Scene::get_name() { return EngineCall::SceneManagement_Scene_GetNameInternal(m_Handle); }
bool Scene::get_isLoaded() { return EngineCall::SceneManagement_Scene_GetIsLoadedInternal(m_Handle); }
int32_t Scene::get_buildIndex() { return EngineCall::SceneManagement_Scene_GetBuildIndexInternal(m_Handle); }
int32_t Scene::get_rootCount() { return EngineCall::SceneManagement_Scene_GetRootCountInternal(m_Handle); }

// Builds a List<GameObject>, lets the other overload fill it and copies the entries to an array.
// An invalid or unloaded scene therefore raises the same ArgumentException as that overload.
Array* Scene::GetRootGameObjects()
{
    Class* gameObject = ScenesClass("VororEngine", "GameObject");
    Class* listClass = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System.Collections.Generic", "List`1"), &gameObject, 1);
    auto* list = static_cast<ScriptRuntime::ListObject*>(ScriptRuntime::NewObject(listClass));
    // The overload reads the length of items, so the array must be in place before the call. Sized
    // to the root count, it normally need not be grown there.
    list->items = ScriptRuntime::NewArray(gameObject, get_rootCount());
    GetRootGameObjects(list);
    // Sized by the entries actually filled in and not by the capacity of items, so the result has
    // no empty slots at its end.
    Array* result = ScriptRuntime::NewArray(gameObject, list->size);
    for (int32_t i = 0; i < list->size; ++i)
        ScriptRuntime::ArraySetRef(result, i, ScriptRuntime::ArrayGetRef(list->items, i));
    return result;
}

// Replaces the contents of the caller's list with the scene's root objects. The list is made large
// enough and emptied before the scene is checked, so after an ArgumentException the caller is left
// with an empty list, not with the old entries.
void Scene::GetRootGameObjects(ScriptRuntime::ListObject* rootGameObjects)
{
    if (rootGameObjects == nullptr)
        ScriptRuntime::ThrowNullReference();
    const int32_t count = get_rootCount();
    // The length of items is the list's capacity, not its size. A list with capacity 4 and 2
    // entries asked for 7 roots gets a new array of 7 with the 2 entries copied over; with 3 roots
    // the old array stays.
    if (ScriptRuntime::GetArrayLength(rootGameObjects->items) < count)
    {
        // The element class comes from the list's own type argument, so the new array matches the
        // class the list was made for.
        Class* element = ScriptRuntime::GetGenericArgument(ScriptRuntime::GetObjectClass(rootGameObjects), 0);
        Array* grown = ScriptRuntime::NewArray(element, count);
        for (int32_t i = 0; i < rootGameObjects->size; ++i)
            ScriptRuntime::ArraySetRef(grown, i, ScriptRuntime::ArrayGetRef(rootGameObjects->items, i));
        rootGameObjects->items = grown;
    }
    // Clears the used slots before the size drops to 0; otherwise the array would go on referring
    // to the old objects and keep them from being collected.
    for (int32_t i = 0; i < rootGameObjects->size; ++i)
        ScriptRuntime::ArraySetRef(rootGameObjects->items, i, nullptr);
    rootGameObjects->size = 0;
    // A .NET list enumerator compares this number, so a loop running over the list notices that it
    // was changed.
    ++rootGameObjects->version;
    // Validity is checked before the loaded state, so a bad handle gets its own message.
    if (!IsValid())
        RaiseArgument("The scene is invalid.");
    if (!get_isLoaded())
        RaiseArgument("The scene is not loaded.");
    // A loaded scene without root objects leaves the list empty and skips the engine call.
    if (count == 0)
        return;
    // The engine puts the objects into the list directly; the growth above made sure that items
    // has room for count entries.
    EngineCall::SceneManagement_Scene_GetRootGameObjectsInternal(m_Handle, rootGameObjects);
}

// The class is compared before unboxing, because the boxed bytes may be read as a Scene only if
// they are one. Null or any other type gives false, and two scenes are equal when their handles
// are, whatever their names.
bool Scene::Equals(ScriptObject* other)
{
    if (other == nullptr || ScriptRuntime::GetObjectClass(other) != SceneClass())
        return false;
    return static_cast<const Scene*>(ScriptRuntime::Unbox(other))->m_Handle == m_Handle;
}

int32_t SceneManagerApi::get_sceneCount() { return EngineCall::SceneManagement_SceneManager_get_sceneCount(); }
int32_t SceneManagerApi::get_sceneCountInBuildSettings() { return EngineCall::SceneManagement_SceneManager_get_sceneCountInBuildSettings(); }

Scene SceneManagerApi::GetActiveScene()
{
    Scene scene{};
    EngineCall::SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene(&scene);
    return scene;
}

// The index goes to the engine unchecked by this method; the zeroed scene is what returns if the
// call writes nothing.
Scene SceneManagerApi::GetSceneAt(int32_t index)
{
    Scene scene{};
    EngineCall::SceneManagement_SceneManager_INTERNAL_CALL_GetSceneAt(index, &scene);
    return scene;
}

// Shares its engine call with LoadSceneAsync and differs in the last argument, true here and false
// there, and in dropping the returned operation. The scene is chosen by name, so -1 fills the
// index argument. Any mode other than LoadSceneMode_Additive is passed on as not additive.
void SceneManagerApi::LoadScene(String* sceneName, int32_t mode)
{
    EngineCall::SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode_Additive, true);
}

AsyncOperation* SceneManagerApi::LoadSceneAsync(String* sceneName, int32_t mode)
{
    // Returns the engine's operation, through which the caller can follow progress or hold back
    // activation.
    return static_cast<AsyncOperation*>(
        EngineCall::SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode_Additive, false));
}

// The last argument fixes each event's delegate type: sceneLoaded takes a scene and a load mode,
// sceneUnloaded a scene alone, activeSceneChanged two scenes. Adding and removing must agree on
// it.
void SceneManagerApi::add_sceneLoaded(DelegateObject* value) { Add(sceneLoaded, value, LoadModeClass()); }
void SceneManagerApi::remove_sceneLoaded(DelegateObject* value) { Remove(sceneLoaded, value, LoadModeClass()); }
void SceneManagerApi::add_sceneUnloaded(DelegateObject* value) { Add(sceneUnloaded, value, nullptr); }
void SceneManagerApi::remove_sceneUnloaded(DelegateObject* value) { Remove(sceneUnloaded, value, nullptr); }
void SceneManagerApi::add_activeSceneChanged(DelegateObject* value) { Add(activeSceneChanged, value, SceneClass()); }
void SceneManagerApi::remove_activeSceneChanged(DelegateObject* value) { Remove(activeSceneChanged, value, SceneClass()); }

// The arguments here and in the next two methods must match the delegate type the handlers were
// checked against when added. The null test covers an event without subscribers.
void SceneManagerApi::Internal_SceneLoaded(Scene scene, int32_t mode)
{
    if (sceneLoaded != nullptr)
        ScriptRuntime::CallDelegate<void>(sceneLoaded, scene, mode);
}

void SceneManagerApi::Internal_SceneUnloaded(Scene scene)
{
    if (sceneUnloaded != nullptr)
        ScriptRuntime::CallDelegate<void>(sceneUnloaded, scene);
}

// Handlers get the previous scene first and the new one second; both have the same type, so
// swapping them would go unnoticed by the compiler.
void SceneManagerApi::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
{
    if (activeSceneChanged != nullptr)
        ScriptRuntime::CallDelegate<void>(activeSceneChanged, previousActiveScene, newActiveScene);
}

Object* Resources::Load(String* path, ScriptObject* systemTypeInstance)
{
    // A null type becomes VororEngine.Object, so the engine receives a type either way.
    return static_cast<Object*>(EngineCall::Resources_Load(path, systemTypeInstance ? systemTypeInstance : ObjectType()));
}

Array* Resources::LoadAll(String* path, ScriptObject* systemTypeInstance)
{
    return EngineCall::Resources_LoadAll(path, systemTypeInstance ? systemTypeInstance : ObjectType());
}

// Unlike Load and LoadAll this puts in no default; a null type reaches the engine as null.
Array* Resources::FindObjectsOfTypeAll(ScriptObject* type) { return EngineCall::Resources_FindObjectsOfTypeAll(type); }

// Takes the type first and the path second, the reverse of Load.
Object* Resources::GetBuiltinResource(ScriptObject* type, String* path)
{
    return static_cast<Object*>(EngineCall::Resources_GetBuiltinResource(type, path));
}

// Returns an operation, so the unloading may still be running when this method returns; get_isDone
// tells when it has ended.
AsyncOperation* Resources::UnloadUnusedAssets() { return static_cast<AsyncOperation*>(EngineCall::Resources_UnloadUnusedAssets()); }
} // namespace VororEngine

// Stands outside the VororEngine namespace, hence the alias V and the repeated typedef. The
// strings are the names scripts bind to and must stay as they are when C++ names change.
void DefineScenesAndResources(ScriptRuntime::ModuleBuilder& m)
{
    namespace V = VororEngine;
    using ScriptRuntime::String;
    typedef ScriptRuntime::Object ScriptObject;
    const char* ns = V::kSceneNamespace;
    // Registered ahead of the two request classes below that name it as their parent.
    m.DefineClass<V::AsyncOperation>("VororEngine", "AsyncOperation")
        .Parent<V::YieldInstruction>()
        .Field("m_Ptr", &V::AsyncOperation::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&V::AsyncOperation::get_isDone>("get_isDone")
        .Method<&V::AsyncOperation::get_progress>("get_progress")
        .Method<&V::AsyncOperation::get_priority>("get_priority")
        .Method<&V::AsyncOperation::set_priority>("set_priority", {"value"})
        .Method<&V::AsyncOperation::get_allowSceneActivation>("get_allowSceneActivation")
        .Method<&V::AsyncOperation::set_allowSceneActivation>("set_allowSceneActivation", {"value"})
        .Method<&V::AsyncOperation::Finalize>("Finalize");
    // Has no methods of its own here; it gives the result of get_assetBundle a class on the script
    // side.
    m.DefineClass<V::AssetBundle>("VororEngine", "AssetBundle").Parent<V::Object>();
    m.DefineClass<V::AssetBundleCreateRequest>("VororEngine", "AssetBundleCreateRequest")
        .Parent<V::AsyncOperation>()
        .Method<&V::AssetBundleCreateRequest::get_assetBundle>("get_assetBundle")
        .Method<&V::AssetBundleCreateRequest::DisableCompatibilityChecks>("DisableCompatibilityChecks");
    m.DefineClass<V::AssetBundleRequest>("VororEngine", "AssetBundleRequest")
        .Parent<V::AsyncOperation>()
        .Method<&V::AssetBundleRequest::get_asset>("get_asset")
        .Method<&V::AssetBundleRequest::get_allAssets>("get_allAssets");
    m.DefineEnum<V::LoadSceneMode>(ns, "LoadSceneMode").Value("Single", V::LoadSceneMode_Single).Value("Additive", V::LoadSceneMode_Additive);
    // A value type, so scripts copy the handle instead of sharing an object. GetRootGameObjects
    // has two overloads, and the static_cast picks which one each entry binds.
    m.DefineValueType<V::Scene>(ns, "Scene")
        .Field("m_Handle", &V::Scene::m_Handle, ScriptRuntime::kFieldPrivate)
        .Method<&V::Scene::get_handle>("get_handle")
        .Method<&V::Scene::IsValid>("IsValid")
        .Method<&V::Scene::get_name>("get_name")
        .Method<&V::Scene::get_isLoaded>("get_isLoaded")
        .Method<&V::Scene::get_buildIndex>("get_buildIndex")
        .Method<&V::Scene::get_rootCount>("get_rootCount")
        .Method<static_cast<ScriptRuntime::Array* (V::Scene::*)()>(&V::Scene::GetRootGameObjects)>("GetRootGameObjects")
        .Method<static_cast<void (V::Scene::*)(ScriptRuntime::ListObject*)>(&V::Scene::GetRootGameObjects)>("GetRootGameObjects", {"rootGameObjects"})
        .ParamType(0, "System.Collections.Generic.List`1[VororEngine.GameObject]")
        .Method<&V::Scene::op_Equality>("op_Equality", {"lhs", "rhs"})
        .Method<&V::Scene::op_Inequality>("op_Inequality", {"lhs", "rhs"})
        .Method<&V::Scene::Equals>("Equals", {"other"})
        .Method<&V::Scene::GetHashCode>("GetHashCode");
    // Registered on the plain script object because the native methods are all static and need no
    // instance layout. The delegate fields are private, which leaves the add_ and remove_ methods,
    // with their class check, as the way in for scripts.
    m.DefineClass<ScriptObject>(ns, "SceneManager")
        .StaticField("sceneLoaded", &V::SceneManagerApi::sceneLoaded, ScriptRuntime::kFieldPrivate)
        .StaticField("sceneUnloaded", &V::SceneManagerApi::sceneUnloaded, ScriptRuntime::kFieldPrivate)
        .StaticField("activeSceneChanged", &V::SceneManagerApi::activeSceneChanged, ScriptRuntime::kFieldPrivate)
        .Method<&V::SceneManagerApi::get_sceneCount>("get_sceneCount")
        .Method<&V::SceneManagerApi::get_sceneCountInBuildSettings>("get_sceneCountInBuildSettings")
        .Method<&V::SceneManagerApi::GetActiveScene>("GetActiveScene")
        .Method<&V::SceneManagerApi::GetSceneAt>("GetSceneAt", {"index"})
        .Method<static_cast<void (*)(String*)>(&V::SceneManagerApi::LoadScene)>("LoadScene", {"sceneName"})
        .Method<static_cast<void (*)(String*, int32_t)>(&V::SceneManagerApi::LoadScene)>("LoadScene", {"sceneName", "mode"})
        .ParamType(1, "VororEngine.SceneManagement.LoadSceneMode")
        .Method<static_cast<V::AsyncOperation* (*)(String*)>(&V::SceneManagerApi::LoadSceneAsync)>("LoadSceneAsync", {"sceneName"})
        .Method<static_cast<V::AsyncOperation* (*)(String*, int32_t)>(&V::SceneManagerApi::LoadSceneAsync)>("LoadSceneAsync", {"sceneName", "mode"})
        .ParamType(1, "VororEngine.SceneManagement.LoadSceneMode")
        .Method<&V::SceneManagerApi::add_sceneLoaded>("add_sceneLoaded", {"value"})
        .Method<&V::SceneManagerApi::remove_sceneLoaded>("remove_sceneLoaded", {"value"})
        .Method<&V::SceneManagerApi::add_sceneUnloaded>("add_sceneUnloaded", {"value"})
        .Method<&V::SceneManagerApi::remove_sceneUnloaded>("remove_sceneUnloaded", {"value"})
        .Method<&V::SceneManagerApi::add_activeSceneChanged>("add_activeSceneChanged", {"value"})
        .Method<&V::SceneManagerApi::remove_activeSceneChanged>("remove_activeSceneChanged", {"value"})
        .Method<&V::SceneManagerApi::Internal_SceneLoaded>("Internal_SceneLoaded", {"scene", "mode"})
        .ParamType(1, "VororEngine.SceneManagement.LoadSceneMode")
        .Method<&V::SceneManagerApi::Internal_SceneUnloaded>("Internal_SceneUnloaded", {"scene"})
        .Method<&V::SceneManagerApi::Internal_ActiveSceneChanged>("Internal_ActiveSceneChanged", {"previousActiveScene", "newActiveScene"});
    // Each ParamType refers to the Method before it, counting from 0: the type is parameter 1 of
    // Load and LoadAll but parameter 0 of FindObjectsOfTypeAll and GetBuiltinResource.
    m.DefineClass<ScriptObject>("VororEngine", "Resources")
        .Method<static_cast<V::Object* (*)(String*)>(&V::Resources::Load)>("Load", {"path"})
        .Method<static_cast<V::Object* (*)(String*, ScriptObject*)>(&V::Resources::Load)>("Load", {"path", "systemTypeInstance"})
        .ParamType(1, "System.Type")
        .Method<static_cast<ScriptRuntime::Array* (*)(String*)>(&V::Resources::LoadAll)>("LoadAll", {"path"})
        .Method<static_cast<ScriptRuntime::Array* (*)(String*, ScriptObject*)>(&V::Resources::LoadAll)>("LoadAll", {"path", "systemTypeInstance"})
        .ParamType(1, "System.Type")
        .Method<&V::Resources::FindObjectsOfTypeAll>("FindObjectsOfTypeAll", {"type"})
        .ParamType(0, "System.Type")
        .Method<&V::Resources::GetBuiltinResource>("GetBuiltinResource", {"type", "path"})
        .ParamType(0, "System.Type")
        .Method<&V::Resources::UnloadUnusedAssets>("UnloadUnusedAssets");
}
