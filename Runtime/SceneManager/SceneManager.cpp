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
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
const float kLoadedProgress = 0.9f;
const int kCollectUnusedAssetRootsList = 7;

// Every loaded scene's roots and level managers keep what they use through an unused-asset pass.
void MarkSceneRoots()
{
    RuntimeSceneManager& manager = GetSceneManager();
    for (size_t i = 0; i < manager.GetSceneCount(); ++i)
    {
        const VororScene& scene = manager.GetSceneAt(i);
        for (int32_t id : scene.GetRoots())
            GenericSlowGarbageCollector::MarkInstanceID(id);
        for (int index = 0; index < VororScene::kLevelManagerCount; ++index)
            if (GameManager* levelManager = scene.GetLevelManager(VororScene::kFirstLevelManagerIndex + index))
                GenericSlowGarbageCollector::MarkInstanceID(levelManager->GetInstanceID());
    }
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

// The first level manager of each kind in a loaded scene is the scene's.
bool IsAssetType(const TypeRecord* type)
{
    static const char* const kAssetTypes[] = { "Material", "Sprite", "AnimationClip", "Texture", "Mesh" };
    for (const char* name : kAssetTypes)
        if (const TypeRecord* asset = TypeRegistry::FindTypeByName(name))
            if (type->IsDerivedFrom(asset))
                return true;
    return false;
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

LoadSceneOperation::LoadSceneOperation(VororScene& scene, const core::string& levelFile, const core::string& sharedAssetsFile, LoadSceneMode mode,
    bool completeNextFrame)
    : m_Scene(scene), m_LevelFile(levelFile), m_SharedAssetsFile(sharedAssetsFile), m_Mode(mode), m_AwakeQueue(kMemDefault),
      m_CompleteNextFrame(completeNextFrame)
{
}

void LoadSceneOperation::RunOnLoadingThread()
{
    PersistentManager& pm = GetPersistentManager();
    // The main lock is held for the whole batch; the main thread never waits on it.
    pm.Lock();
    m_LevelMissing = !IsFileCreated(m_LevelFile);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    if (!m_LevelMissing)
        pm.ListFileObjects(m_LevelFile, localIDs, types);
    const TypeRecord* globalManager = TypeRegistry::FindTypeByName("GlobalGameManager");
    std::vector<int64_t> fileIDs;
    std::vector<size_t> awakePositions;
    for (size_t i = 0; i < localIDs.size(); ++i)
    {
        const TypeRecord* type = types[i];
        // Global managers stored in a scene are not the scene's to load.
        if (type != nullptr && globalManager != nullptr && type->IsDerivedFrom(globalManager))
            continue;
        if (type != nullptr && !IsAssetType(type))
            awakePositions.push_back(fileIDs.size());
        fileIDs.push_back(localIDs[i]);
    }

    LoadProgress progress;
    PrepareProgress(progress, int32_t(fileIDs.size()));
    if (!m_SharedAssetsFile.empty() && IsFileCreated(m_SharedAssetsFile))
        pm.LoadFileCompletelyThreaded(m_SharedAssetsFile, nullptr, nullptr, -1, false, progress);
    QueueThreadedObjects();

    // A level file's objects take preallocated IDs and are read as scene
    // objects, not persistent ones.
    std::vector<int32_t> ids(fileIDs.size());
    if (!fileIDs.empty())
        pm.LoadFileCompletelyThreaded(m_LevelFile, fileIDs.data(), ids.data(), int32_t(ids.size()), true, progress);
    std::vector<int32_t> awakeIDs;
    awakeIDs.reserve(awakePositions.size());
    for (size_t position : awakePositions)
        awakeIDs.push_back(ids[position]);
    pm.MoveThreadedObjectsToAwakeQueue(awakeIDs.data(), awakeIDs.size(), m_AwakeQueue);
    QueueThreadedObjects();
    pm.Unlock();
    SetProgress(kLoadedProgress);
}

bool LoadSceneOperation::IntegrateWithinBudget(int budgetMilliseconds)
{
    if (!LoadOperation::IntegrateWithinBudget(budgetMilliseconds))
        return false;
    if (m_HeldOneCall || GetState() != kStateLoaded)
        return true;
    // Never finished in the call that first saw its objects integrated.
    m_HeldOneCall = true;
    return false;
}

void LoadSceneOperation::DestroyLoadedObjects()
{
    m_AwakeQueue.RegisterObjects();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    m_AwakeQueue.AppendInstanceIDs(ids);
    // Game objects first: they take their components with them.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t id : ids)
            if (Object* o = Object::IDToPointer(id))
                if (pass == 1 || dynamic_object_cast<GameObject>(o) != nullptr)
                    DestroyObjectChecked(o);
}

void LoadSceneOperation::AwakeSceneObjects()
{
    m_Scene.AssignLevelManagers(m_AwakeQueue);
    if (m_Mode != kLoadSceneAdditive)
        m_Scene.MakeLevelManagersCurrent();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    m_AwakeQueue.AppendInstanceIDs(ids);
    std::set<int32_t> roots;
    for (int32_t id : ids)
        if (Object* o = Object::IDToPointer(id))
            if (GameObject* root = RootGameObjectOf(*o))
                if (roots.insert(root->GetInstanceID()).second)
                    m_Scene.m_Roots.push_back(root->GetInstanceID());
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.objectsWillAwake.Invoke(m_Scene.m_Handle, m_AwakeQueue, int(m_Mode));
    m_AwakeQueue.AwakeWithMode(kAwakeFromLoad, true);
    callbacks.objectsDidAwake.Invoke(m_Scene.m_Handle, m_AwakeQueue, int(m_Mode));
}

void LoadSceneOperation::FinishOnMainThread()
{
    LoadOperation::FinishOnMainThread();
    RuntimeSceneManager& manager = GetSceneManager();
    if (IsCancelled())
    {
        // Nothing of a cancelled load stays reachable.
        DestroyLoadedObjects();
        m_AwakeQueue.Clear();
        manager.RemoveScene(m_Scene);
        return;
    }
    PersistentManager& pm = GetPersistentManager();
    core::string error = pm.GetLoadErrorMessage(m_LevelFile);
    if (error.empty() && m_LevelMissing)
        error = FormatString("Unknown error occurred while loading '%s'.", m_LevelFile.c_str());
    if (!error.empty())
        DebugLogMessage(error.c_str(), 0, "", 0, kLogModeError);

    if (m_Mode != kLoadSceneAdditive)
        manager.DestroyScenesForSingleLoad(m_Scene);
    m_AwakeQueue.RegisterObjects();
    AwakeSceneObjects();
    m_AwakeQueue.Clear();
    m_Scene.m_State = VororScene::kLoaded;
    if (m_Mode != kLoadSceneAdditive || manager.GetActiveScene() == nullptr)
        manager.SetActiveScene(&m_Scene);
    // The first scene is no level change: it gets no level-loaded message.
    if (m_Mode == kLoadSceneSingle)
        SendMessageToAllGameObjects(kOnLevelWasLoaded, MessageData::FromInt(m_Scene.m_BuildIndex));
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.sceneLoaded.Invoke(m_Scene.m_Handle, int(m_Mode));
    if (m_Mode == kLoadSceneFirst)
        callbacks.firstSceneLoadFinished.Invoke();
}

GameManager* VororScene::GetLevelManager(int managerTableIndex) const
{
    const int i = managerTableIndex - kFirstLevelManagerIndex;
    if (i < 0 || i >= kLevelManagerCount)
        return nullptr;
    return dynamic_object_cast<GameManager>(Object::IDToPointer(m_LevelManagers[i]));
}

void VororScene::AssignLevelManagers(const Voror::AwakeQueue& queue)
{
    const TypeRecord* levelManager = TypeOf<LevelGameManager>();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        m_LevelManagers[i] = 0;
        const TypeRecord* type = GameManagerTable::GetExpectedType(ManagerTableIndex(kFirstLevelManagerIndex + i));
        if (type == nullptr)
            continue;
        for (const Voror::AwakeQueue::Item& item : queue.Bucket(0))
        {
            if (item.type != type)
                continue;
            if (Object::IDToPointer(m_LevelManagers[i]) != nullptr)
            {
                DebugLogMessage(FormatString("Multiple managers are loaded of type: %s", type->className).c_str(), 0, "", 0, kLogModeError);
                continue;
            }
            Object* o = Object::IDToPointer(item.instanceID);
            m_LevelManagers[i] = o != nullptr && o->IsDerivedFrom(levelManager) ? item.instanceID : 0;
        }
    }
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* type = GameManagerTable::GetExpectedType(ManagerTableIndex(kFirstLevelManagerIndex + i));
        if (type == nullptr || Object::IDToPointer(m_LevelManagers[i]) != nullptr)
            continue;
        Object* made = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (made == nullptr)
            continue;
        made->Reset();
        made->Awake(0);
        made->SetName(type->className);
        m_LevelManagers[i] = made->GetInstanceID();
    }
}

void VororScene::MakeLevelManagersCurrent() const
{
    for (int i = 0; i < kLevelManagerCount; ++i)
        if (GameManager* manager = GetLevelManager(kFirstLevelManagerIndex + i))
            SetManagerInTable(ManagerTableIndex(kFirstLevelManagerIndex + i), manager);
}

void VororScene::DestroyLevelManagers()
{
    for (int32_t& id : m_LevelManagers)
    {
        if (Object* o = Object::IDToPointer(id))
            DestroyObjectChecked(o);
        id = 0;
    }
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
    scene.DestroyLevelManagers();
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
    int buildIndex, LoadSceneMode mode, bool completeNextFrame)
{
    if (!IsSafeDataFileName(levelFile) || (!sharedAssetsFile.empty() && !IsSafeDataFileName(sharedAssetsFile)))
    {
        DebugLogMessage(("Scene file '" + std::string(levelFile.c_str()) + "' is outside the data folder and is not loaded.").c_str(), 0, "", 0,
            kLogModeError);
        return nullptr;
    }
    VororScene& scene = AddScene(levelFile, buildIndex);
    scene.m_State = VororScene::kLoading;
    auto op = std::make_shared<LoadSceneOperation>(scene, levelFile, sharedAssetsFile, mode, completeNextFrame);
    GetPreloadManager().AddToQueue(op);
    // What the previous scenes alone used goes once the new one is in.
    if (mode == kLoadSceneSingle)
        UnloadUnusedAssetsOperation::Create(1);
    return op;
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode)
{
    return LoadSceneIndex(buildIndex, mode, false);
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneIndex(int buildIndex, LoadSceneMode mode, bool completeNextFrame)
{
    if (buildIndex < 0)
        return nullptr;
    char level[32], shared[48];
    snprintf(level, sizeof(level), "level%d", buildIndex);
    snprintf(shared, sizeof(shared), "sharedassets%d.assets", buildIndex);
    return LoadSceneFileAsync(level, shared, buildIndex, mode, completeNextFrame);
}

VororScene* RuntimeSceneManager::LoadScene(int buildIndex, LoadSceneMode mode)
{
    std::shared_ptr<LoadSceneOperation> op = LoadSceneIndex(buildIndex, mode, true);
    if (!op)
        return nullptr;
    GetPreloadManager().WaitForAllOperations();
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
