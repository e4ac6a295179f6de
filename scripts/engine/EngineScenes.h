// Scenes, the scene list and its events, resources packed with the
// application and the asynchronous operations loading produces.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine
{
// An engine operation held through its record (AsyncOperation is a yield instruction).
struct AsyncOperation : YieldInstruction
{
    void* m_Ptr;

    bool get_isDone();
    float get_progress();
    int32_t get_priority();
    void set_priority(int32_t value);
    bool get_allowSceneActivation();
    void set_allowSceneActivation(bool value);
    // The runtime runs no finalizers; the bindings reclaim records of collected
    // operations, and script code may release one early through this.
    void Finalize();
};

// A loaded asset bundle as script code holds it.
struct AssetBundle : Object
{
};

// The load of an asset bundle: asking for the bundle waits for the load.
struct AssetBundleCreateRequest : AsyncOperation
{
    AssetBundle* get_assetBundle();
    void DisableCompatibilityChecks();
};

// The load of assets from a bundle: the first asset of the requested type, or all of them.
struct AssetBundleRequest : AsyncOperation
{
    VororEngine::Object* get_asset();
    ScriptRuntime::Array* get_allAssets();
};

enum LoadSceneMode : int32_t
{
    LoadSceneMode_Single = 0,
    LoadSceneMode_Additive = 1
};

// A scene by its handle (0: none).
struct Scene
{
    int32_t m_Handle;

    int32_t get_handle() const { return m_Handle; }
    bool IsValid();
    ScriptRuntime::String* get_name();
    bool get_isLoaded();
    int32_t get_buildIndex();
    int32_t get_rootCount();
    ScriptRuntime::Array* GetRootGameObjects();
    void GetRootGameObjects(ScriptRuntime::ListObject* rootGameObjects);
    static bool op_Equality(Scene lhs, Scene rhs) { return lhs.m_Handle == rhs.m_Handle; }
    static bool op_Inequality(Scene lhs, Scene rhs) { return lhs.m_Handle != rhs.m_Handle; }
    bool Equals(ScriptRuntime::Object* other);
    int32_t GetHashCode() const { return m_Handle; }
};

struct SceneManagerApi
{
    static ScriptRuntime::DelegateObject* sceneLoaded;
    static ScriptRuntime::DelegateObject* sceneUnloaded;
    static ScriptRuntime::DelegateObject* activeSceneChanged;

    static int32_t get_sceneCount();
    static int32_t get_sceneCountInBuildSettings();
    static Scene GetActiveScene();
    static Scene GetSceneAt(int32_t index);
    static void LoadScene(ScriptRuntime::String* sceneName) { LoadScene(sceneName, LoadSceneMode_Single); }
    static void LoadScene(ScriptRuntime::String* sceneName, int32_t mode);
    static AsyncOperation* LoadSceneAsync(ScriptRuntime::String* sceneName) { return LoadSceneAsync(sceneName, LoadSceneMode_Single); }
    static AsyncOperation* LoadSceneAsync(ScriptRuntime::String* sceneName, int32_t mode);

    static void add_sceneLoaded(ScriptRuntime::DelegateObject* value);
    static void remove_sceneLoaded(ScriptRuntime::DelegateObject* value);
    static void add_sceneUnloaded(ScriptRuntime::DelegateObject* value);
    static void remove_sceneUnloaded(ScriptRuntime::DelegateObject* value);
    static void add_activeSceneChanged(ScriptRuntime::DelegateObject* value);
    static void remove_activeSceneChanged(ScriptRuntime::DelegateObject* value);
    static void Internal_SceneLoaded(Scene scene, int32_t mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);
};

struct Resources
{
    static Object* Load(ScriptRuntime::String* path) { return Load(path, nullptr); }
    static Object* Load(ScriptRuntime::String* path, ScriptRuntime::Object* systemTypeInstance);
    static ScriptRuntime::Array* LoadAll(ScriptRuntime::String* path) { return LoadAll(path, nullptr); }
    static ScriptRuntime::Array* LoadAll(ScriptRuntime::String* path, ScriptRuntime::Object* systemTypeInstance);
    static ScriptRuntime::Array* FindObjectsOfTypeAll(ScriptRuntime::Object* type);
    static Object* GetBuiltinResource(ScriptRuntime::Object* type, ScriptRuntime::String* path);
    static AsyncOperation* UnloadUnusedAssets();
};
} // namespace VororEngine

namespace ScriptRuntime
{
class ModuleBuilder;
}
void DefineScenesAndResources(ScriptRuntime::ModuleBuilder& m);
