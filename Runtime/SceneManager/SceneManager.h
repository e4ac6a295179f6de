#pragma once

#include <memory>
#include <set>
#include <vector>
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/BaseClasses/AwakeQueue.h"

class Object;
class GameManager;
class Transform;

// One scene of the running player; scripts hold its handle.
class VororScene
{
public:
    enum LoadingState { kNotLoaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };

    int GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    int GetBuildIndex() const { return m_BuildIndex; }
    LoadingState GetLoadingState() const { return m_State; }
    bool IsLoaded() const { return m_State == kLoaded; }
    // Instance IDs of the root game objects, in the order they became roots.
    std::vector<int32_t> GetRoots() const;
    size_t GetRootCount() const { return m_RootCount; }
    // Links a root transform into this scene's list (once); unlinks it from its scene.
    void AddRootGameObject(Transform& transform);
    static void RemoveRootGameObject(Transform& transform);

    enum { kLevelManagerCount = 4, kFirstLevelManagerIndex = 25 };
    // The scene's manager for a manager table index 25-28, or null.
    GameManager* GetLevelManager(int managerTableIndex) const;
    // Takes the level managers out of the awake queue's managers (the first of
    // a kind wins) and makes those the scene lacks.
    void AssignLevelManagers(const Voror::AwakeQueue& queue);
    void MakeLevelManagersCurrent() const;
    void DestroyLevelManagers();

private:
    friend class RuntimeSceneManager;
    friend class LoadSceneOperation;
    int m_Handle = 0;
    core::string m_Path;
    int m_BuildIndex = -1;
    LoadingState m_State = kNotLoaded;
    void ClearRootList();
    Transform* m_FirstRoot = nullptr;
    Transform* m_LastRoot = nullptr;
    size_t m_RootCount = 0;
    int32_t m_LevelManagers[kLevelManagerCount] = {};
};

enum LoadSceneMode
{
    kLoadSceneSingle = 0,
    kLoadSceneAdditive = 1,
    // The first scene at start-up: like single, without the level-loaded message.
    kLoadSceneFirst = 2,
};

// Loads one scene: its shared assets and level file on the loading thread, its
// assets integrated a few at a time, then its objects registered, assigned and
// awoken on the main thread in the awake queue's order.
class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(VororScene& scene, const core::string& levelFile, const core::string& sharedAssetsFile, LoadSceneMode mode,
        bool completeNextFrame = false);
    VororScene& GetScene() const { return m_Scene; }
    // Why the level file could not be read (empty when it could); set once
    // the loading thread has read it, so to be asked after the load is done.
    const core::string& GetLevelError() const { return m_LevelError; }

    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow); }
    bool RequiresImmediateCompletion() const override { return m_CompleteNextFrame; }

protected:
    void RunOnLoadingThread() override;
    bool IntegrateWithinBudget(int budgetMilliseconds) override;
    void FinishOnMainThread() override;

private:
    void CollectPreloadSet(dynamic_array<int32_t>& out);
    void CloseSceneFiles();
    void ActivateSingle();
    void AwakeSceneObjects();
    void DestroyLoadedObjects();

    VororScene& m_Scene;
    core::string m_LevelFile;
    core::string m_SharedAssetsFile;
    LoadSceneMode m_Mode;
    Voror::AwakeQueue m_AwakeQueue;
    std::atomic<bool> m_AllowActivation{ true };
    bool m_HeldOneCall = false;
    bool m_CompleteNextFrame;
    // The level file's load error, read on the loading thread.
    core::string m_LevelError;
};

// Where a scene request leads: the scene's path, its level and shared-assets
// files and its build index (-1 for a scene of an asset bundle).
struct SceneLocation
{
    core::string scenePath;
    core::string levelFile;
    core::string sharedAssetsPath;
    int buildIndex = -1;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    VororScene* GetActiveScene() const { return m_ActiveScene; }
    // Where a new root goes: the scene being finished, else the active one.
    VororScene* GetSceneForNewRoots() const { return m_Integrating.empty() ? m_ActiveScene : m_Integrating.back(); }
    bool SetActiveScene(VororScene* scene);
    size_t GetSceneCount() const { return m_Scenes.size(); }
    VororScene& GetSceneAt(size_t i) const { return *m_Scenes[i]; }
    // Also finds the don't-destroy-on-load scene, which is in no list.
    VororScene* GetSceneByHandle(int handle) const;
    VororScene& GetDontDestroyOnLoadScene() { return m_DontDestroyOnLoadScene; }
    // An empty loaded scene, made active when there is none yet.
    VororScene& CreateScene(const core::string& path);
    // The player's start: an empty scene becomes the active one and the
    // don't-destroy-on-load scene starts with no roots.
    VororScene& CreateAndActivateEmptyScene();

    // Queues the load of the scene with this build index ("level<N>" with
    // "sharedassets<N>.assets"). Null for a negative index.
    std::shared_ptr<LoadSceneOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode);
    // Loads by file name inside the data folder; names that would leave it are refused.
    std::shared_ptr<LoadSceneOperation> LoadSceneFileAsync(const core::string& levelFile, const core::string& sharedAssetsFile,
        int buildIndex, LoadSceneMode mode, bool completeNextFrame = false);
    std::shared_ptr<LoadSceneOperation> LoadSceneIndex(int buildIndex, LoadSceneMode mode, bool completeNextFrame);
    // Loads and integrates before returning (earlier loads are finished first).
    VororScene* LoadScene(int buildIndex, LoadSceneMode mode);

    // A scene by name (a scene of a loaded asset bundle first, then the build
    // settings) or, with buildIndex >= 0, by build index; false when neither finds it.
    static bool ResolveSceneForLoading(const core::string& name, int buildIndex, SceneLocation& out);
    // Resolves and queues the load; null (with the error logged) when the scene is unknown.
    std::shared_ptr<LoadSceneOperation> LoadSceneAsyncByNameOrIndex(const core::string& name, int buildIndex, bool additive,
        bool completeNextFrame);

    // Moves the root game object of `object` (a game object or a component
    // of one) into the don't-destroy-on-load scene. A child is refused with a
    // warning; anything else is refused silently.
    bool DontDestroyOnLoad(Object& object);
    bool IsDontDestroyOnLoad(int32_t rootID) const;
    // Every instance ID reachable from the don't-destroy-on-load scene's roots.
    void CollectDontDestroyOnLoadIDs(std::set<int32_t>& out) const;

    // The only loaded scene cannot be unloaded (a warning says so), nor a scene still loading.
    bool CanUnloadScene(const VororScene& scene) const;
    // Destroys the scene's roots and level managers and drops it; false when refused.
    bool UnloadScene(VororScene& scene);
    // The player's quit: scenes whose load never ran (the loading thread
    // stopped first) are unloaded and dropped.
    void UnloadLoadingScenes();

private:
    friend class LoadSceneOperation;
    VororScene& AddScene(const core::string& path, int buildIndex);
    std::shared_ptr<LoadSceneOperation> BeginLoadScene(const SceneLocation& location, LoadSceneMode mode, bool completeNextFrame);
    void RemoveScene(VororScene& scene);
    void UnloadSceneContents(VororScene& scene);
    void HandOverActiveScene(const VororScene& scene);
    // Every change of the active scene goes through here, so listeners hear of each one.
    void ChangeActiveScene(VororScene* scene);
    // After a single load destroyed the old objects: loaded scenes are
    // dropped (their listeners told), loading ones stay, none is active.
    void UnloadAllLoadedScenes();

    std::vector<std::unique_ptr<VororScene>> m_Scenes;
    VororScene* m_ActiveScene = nullptr;
    int m_NextHandle = 1;
    // Roots that outlive single loads; loaded for the manager's lifetime, in no list.
    VororScene m_DontDestroyOnLoadScene;
    // Scenes whose objects are awaking, innermost last.
    std::vector<VororScene*> m_Integrating;
};

// What asset bundles add to scene loading; the asset-bundle module installs it.
struct StreamedSceneHooks
{
    // A scene of a loaded bundle by name: its scene path and level file.
    bool (*findStreamedScene)(const core::string& name, core::string& scenePath, core::string& levelFile);
    // Replaces the IDs by everything they and the named bundles' preload sets need, in load order.
    void (*collectPreloadData)(const std::vector<core::string>& bundleNames, dynamic_array<int32_t>& ids);
};
void SetStreamedSceneHooks(const StreamedSceneHooks* hooks);
// Whether a loaded bundle holds a scene of that name that a load by name would find.
bool IsStreamedSceneAvailable(const core::string& name);

// The game objects a single load destroys: neither persistent nor marked to be kept (hide flag 4).
void CollectSceneGameObjectsToUnload(dynamic_array<int32_t>& out);

// The main-thread steps of a scene load that other modules hook into.
struct SceneLoadCallbacks
{
    // (scene handle, awake queue, load mode): before the scene's objects awake, and after.
    CallbackArray<int, Voror::AwakeQueue&, int> objectsWillAwake;
    CallbackArray<int, Voror::AwakeQueue&, int> objectsDidAwake;
    // (scene handle, load mode): the scene is loaded and active; scripts hear of it here.
    CallbackArray<int, int> sceneLoaded;
    // (scene handle): a loaded scene was unloaded.
    CallbackArray<int> sceneUnloaded;
    // (previous active scene's handle or 0, new one's or 0).
    CallbackArray<int, int> activeSceneChanged;
    // The end of the player's first scene load, after everything above.
    CallbackArray<> firstSceneLoadFinished;
    // The player's own step after a single or first load's objects awoke,
    // before the level-loaded message.
    CallbackArray<> playerAfterSceneLoad;
};
SceneLoadCallbacks& GetSceneLoadCallbacks();

// A host that cannot go on with a scene whose level file did not load takes
// the failure here instead of the log (the scene then becomes an empty one):
// it returns true when it took it. Null: the loader logs it.
using SceneLoadFailureHandler = bool (*)(const core::string& levelFile, const core::string& error);
void SetSceneLoadFailureHandler(SceneLoadFailureHandler handler);

// A data-folder-relative file name: not empty, not absolute, no ".." part.
bool IsSafeDataFileName(const core::string& name);

RuntimeSceneManager& GetSceneManager();
// The runtime's clean-up: the manager goes with every scene record it keeps
// (their objects went before) and is made again, empty, for a later start.
void DestroySceneManager();
