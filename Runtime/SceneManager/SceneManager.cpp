#include "Runtime/SceneManager/SceneManager.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Files/File.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
const float kLoadedProgress = 0.9f;
const int kCollectUnusedAssetRootsList = 7;

// Every loaded scene's roots keep what they use through an unused-asset pass.
void MarkSceneRoots()
{
    RuntimeSceneManager& manager = GetSceneManager();
    for (size_t i = 0; i < manager.GetSceneCount(); ++i)
        for (int32_t id : manager.GetSceneAt(i).GetRoots())
            GenericSlowGarbageCollector::MarkInstanceID(id);
}

GameObject* RootGameObjectOf(Object& object)
{
    GameObject* go = dynamic_object_cast<GameObject>(&object);
    if (!go)
        if (Voror::Component* c = dynamic_object_cast<Voror::Component>(&object))
            go = c->GetGameObjectPtr();
    if (go && go->GetTransformPtr())
        return &go->GetTransform().GetRoot().GetGameObject();
    return go;
}

// A level file's objects take preallocated IDs and are read as scene objects,
// not persistent ones; a shared-assets file's objects stay persistent.
void LoadFileOnThread(PersistentManager& pm, const core::string& path, LoadProgress& progress, std::vector<int32_t>& loaded, bool level)
{
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    pm.ListFileLocalIDs(path, localIDs);
    std::vector<int32_t> ids(localIDs.size());
    for (size_t i = 0; !level && i < localIDs.size(); ++i)
        ids[i] = pm.GetInstanceIDForPath(path, localIDs[i]);
    progress.total += int32_t(localIDs.size());
    pm.LoadFileCompletelyThreaded(path, localIDs.data(), ids.data(), int32_t(ids.size()), level, progress);
    for (int32_t id : ids)
        if (id != 0)
            loaded.push_back(id);
}
}

bool IsSafeDataFileName(const core::string& name)
{
    if (name.empty() || name.c_str()[0] == '/' || name.c_str()[0] == '\\')
        return false;
    const char* s = name.c_str();
    const size_t n = name.size();
    for (size_t start = 0; start <= n;)
    {
        size_t end = start;
        while (end < n && s[end] != '/' && s[end] != '\\')
            ++end;
        if (end - start == 2 && s[start] == '.' && s[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

LoadSceneOperation::LoadSceneOperation(VororScene& scene, const core::string& levelFile, const core::string& sharedAssetsFile, LoadSceneMode mode)
    : m_Scene(scene), m_LevelFile(levelFile), m_SharedAssetsFile(sharedAssetsFile), m_Mode(mode)
{
}

void LoadSceneOperation::Perform()
{
    PersistentManager& pm = GetPersistentManager();
    float progress = 0.f;
    LoadProgress tracker;
    tracker.progressTarget = &progress;
    tracker.scale = kLoadedProgress;
    // The main lock is held for the whole batch; the main thread never waits on it.
    pm.Lock();
    m_LevelMissing = !IsFileCreated(m_LevelFile);
    if (!m_SharedAssetsFile.empty() && IsFileCreated(m_SharedAssetsFile))
        LoadFileOnThread(pm, m_SharedAssetsFile, tracker, m_LoadedIDs, false);
    LoadFileOnThread(pm, m_LevelFile, tracker, m_LoadedIDs, true);
    pm.Unlock();
    SetProgress(std::min(progress, kLoadedProgress));
}

void LoadSceneOperation::IntegrateMainThread()
{
    PersistentManager& pm = GetPersistentManager();
    core::string error = pm.GetLoadErrorMessage(m_LevelFile);
    if (error.empty() && m_LevelMissing)
        error = FormatString("Unknown error occurred while loading '%s'.", m_LevelFile.c_str());
    if (!error.empty())
        DebugLogMessage(error.c_str(), 0, "", 0, kLogModeError);

    Voror::AwakeQueue queue(kMemTempAlloc);
    pm.MoveThreadedObjectsToAwakeQueue(m_LoadedIDs.data(), m_LoadedIDs.size(), queue);
    queue.RegisterObjects();
    RuntimeSceneManager& manager = GetSceneManager();
    if (IsCancelled())
    {
        // Nothing of a cancelled load stays reachable.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        queue.AppendInstanceIDs(ids);
        // Game objects first: they take their components with them.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t id : ids)
                if (Object* o = Object::IDToPointer(id))
                    if (pass == 1 || dynamic_object_cast<GameObject>(o) != nullptr)
                        DestroyObjectChecked(o);
        manager.RemoveScene(m_Scene);
        return;
    }

    if (m_Mode != kLoadSceneAdditive)
        manager.DestroyScenesForSingleLoad(m_Scene);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    queue.AppendInstanceIDs(ids);
    std::set<int32_t> roots;
    for (int32_t id : ids)
        if (Object* o = Object::IDToPointer(id))
            if (GameObject* root = RootGameObjectOf(*o))
                if (roots.insert(root->GetInstanceID()).second)
                    m_Scene.m_Roots.push_back(root->GetInstanceID());
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.objectsWillAwake.Invoke(m_Scene.m_Handle, queue, int(m_Mode));
    queue.AwakeWithMode(kAwakeFromLoad, true);
    callbacks.objectsDidAwake.Invoke(m_Scene.m_Handle, queue, int(m_Mode));
    m_Scene.m_State = VororScene::kLoaded;
    if (m_Mode != kLoadSceneAdditive || manager.GetActiveScene() == nullptr)
        manager.SetActiveScene(&m_Scene);
    // The first scene is no level change: it gets no level-loaded message.
    if (m_Mode == kLoadSceneSingle)
        SendMessageToAllGameObjects(kOnLevelWasLoaded, MessageData::FromInt(m_Scene.m_BuildIndex));
    callbacks.sceneLoaded.Invoke(m_Scene.m_Handle, int(m_Mode));
    if (m_Mode == kLoadSceneFirst)
        callbacks.firstSceneLoadFinished.Invoke();
    // What the previous scenes alone used goes now.
    if (m_Mode == kLoadSceneSingle)
        CollectUnusedAssets(true);
}

SceneLoadCallbacks& GetSceneLoadCallbacks()
{
    static SceneLoadCallbacks callbacks;
    return callbacks;
}

RuntimeSceneManager::RuntimeSceneManager()
{
    GlobalCallbacks::Get().lists0To38[kCollectUnusedAssetRootsList].Register(&MarkSceneRoots);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    GlobalCallbacks::Get().lists0To38[kCollectUnusedAssetRootsList].Unregister(&MarkSceneRoots);
}

bool RuntimeSceneManager::SetActiveScene(VororScene* scene)
{
    if (!scene || !scene->IsLoaded())
        return false;
    ChangeActiveScene(scene);
    return true;
}

void RuntimeSceneManager::ChangeActiveScene(VororScene* scene)
{
    if (scene == m_ActiveScene)
        return;
    const int previous = m_ActiveScene ? m_ActiveScene->m_Handle : 0;
    m_ActiveScene = scene;
    GetSceneLoadCallbacks().activeSceneChanged.Invoke(previous, scene ? scene->m_Handle : 0);
}

VororScene* RuntimeSceneManager::GetSceneByHandle(int handle) const
{
    for (const auto& s : m_Scenes)
        if (s->m_Handle == handle)
            return s.get();
    return nullptr;
}

VororScene& RuntimeSceneManager::AddScene(const core::string& path, int buildIndex)
{
    m_Scenes.push_back(std::make_unique<VororScene>());
    VororScene& scene = *m_Scenes.back();
    scene.m_Handle = m_NextHandle++;
    scene.m_Path = path;
    scene.m_BuildIndex = buildIndex;
    return scene;
}

VororScene& RuntimeSceneManager::CreateScene(const core::string& path)
{
    VororScene& scene = AddScene(path, -1);
    scene.m_State = VororScene::kLoaded;
    if (!m_ActiveScene)
        ChangeActiveScene(&scene);
    return scene;
}

void RuntimeSceneManager::RemoveScene(VororScene& scene)
{
    // A cancelled load was never loaded: nobody hears of it going.
    const bool wasLoaded = scene.IsLoaded();
    const int handle = scene.m_Handle;
    const bool wasActive = m_ActiveScene == &scene;
    m_Scenes.erase(std::remove_if(m_Scenes.begin(), m_Scenes.end(), [&](const auto& s) { return s.get() == &scene; }), m_Scenes.end());
    if (wasActive)
    {
        VororScene* next = nullptr;
        for (const auto& s : m_Scenes)
            if (s->IsLoaded())
            {
                next = s.get();
                break;
            }
        // The removed scene is gone: its handle alone stands for it as the previous one.
        m_ActiveScene = next;
        GetSceneLoadCallbacks().activeSceneChanged.Invoke(handle, next ? next->m_Handle : 0);
    }
    if (wasLoaded)
        GetSceneLoadCallbacks().sceneUnloaded.Invoke(handle);
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneFileAsync(const core::string& levelFile, const core::string& sharedAssetsFile,
    int buildIndex, LoadSceneMode mode)
{
    if (!IsSafeDataFileName(levelFile) || (!sharedAssetsFile.empty() && !IsSafeDataFileName(sharedAssetsFile)))
    {
        DebugLogMessage(("Scene file '" + std::string(levelFile.c_str()) + "' is outside the data folder and is not loaded.").c_str(), 0, "", 0,
            kLogModeError);
        return nullptr;
    }
    VororScene& scene = AddScene(levelFile, buildIndex);
    scene.m_State = VororScene::kLoading;
    auto op = std::make_shared<LoadSceneOperation>(scene, levelFile, sharedAssetsFile, mode);
    GetPreloadManager().AddToQueue(op);
    return op;
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode)
{
    if (buildIndex < 0)
        return nullptr;
    char level[32], shared[48];
    snprintf(level, sizeof(level), "level%d", buildIndex);
    snprintf(shared, sizeof(shared), "sharedassets%d.assets", buildIndex);
    return LoadSceneFileAsync(level, shared, buildIndex, mode);
}

VororScene* RuntimeSceneManager::LoadScene(int buildIndex, LoadSceneMode mode)
{
    std::shared_ptr<LoadSceneOperation> op = LoadSceneAsync(buildIndex, mode);
    if (!op)
        return nullptr;
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    return &op->GetScene();
}

void RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    if (GameObject* root = RootGameObjectOf(object))
        m_DontDestroyOnLoad.insert(root->GetInstanceID());
}

void RuntimeSceneManager::DestroyScenesForSingleLoad(VororScene& keep)
{
    std::vector<VororScene*> previous;
    for (const auto& s : m_Scenes)
        if (s.get() != &keep && s->m_State != VororScene::kLoading)
            previous.push_back(s.get());
    std::vector<int32_t> survivors;
    for (VororScene* scene : previous)
    {
        for (int32_t id : scene->m_Roots)
        {
            if (m_DontDestroyOnLoad.count(id))
            {
                survivors.push_back(id);
                continue;
            }
            if (Object* o = Object::IDToPointer(id))
                DestroyObjectChecked(o);
        }
        RemoveScene(*scene);
    }
    // Surviving roots join the new scene.
    for (int32_t id : survivors)
        if (Object::IDToPointer(id))
            keep.m_Roots.push_back(id);
}

void RuntimeSceneManager::UnloadScene(VororScene& scene)
{
    for (int32_t id : scene.m_Roots)
    {
        m_DontDestroyOnLoad.erase(id);
        if (Object* o = Object::IDToPointer(id))
            DestroyObjectChecked(o);
    }
    RemoveScene(scene);
}

RuntimeSceneManager& GetSceneManager()
{
    static RuntimeSceneManager manager;
    return manager;
}
