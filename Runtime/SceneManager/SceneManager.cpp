/*
 * Loads, activates and unloads scenes, and keeps for each one a linked list of root transforms and
 * a set of level managers. A load request adds a scene in the loading state and queues an
 * operation. That operation reads the files on the loading thread, then awakes the objects and
 * marks the scene loaded on the main thread. A single load destroys the old scene objects in
 * between, sparing what the kept roots reach. Root lists are maintained through hooks that run as
 * transforms awake, go away or lose their parent, so the manager must exist before those roots can
 * be tracked. Scene state decides what may be activated, unloaded or kept, so the order in which
 * it changes matters.
 */
#include "Runtime/SceneManager/SceneManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"

namespace
{
// The loading half ends by setting this value, so the last tenth of the progress stands for the
// work left to the main thread.
const float kLoadedProgress = 0.9f;
const StreamedSceneHooks* s_StreamedSceneHooks = nullptr;

// Every loaded scene's roots and level managers, and the roots kept across
// loads, keep what they use through an unused-asset pass.
void MarkSceneRoots()
{
    // Kept roots are marked separately because their scene is not in the manager's list. Level
    // managers hang on no root, so without their own loop nothing here would mark them.
    RuntimeSceneManager& manager = GetSceneManager();
    for (int32_t id : manager.GetDontDestroyOnLoadScene().GetRoots())
        GenericSlowGarbageCollector::MarkInstanceID(id);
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

void LinkAwokenRoot(Transform& transform)
{
    // Persistent transforms belong to a file rather than to a scene, so they join no root list.
    if (transform.IsPersistent())
        return;
    // Without a scene to take new roots the transform stays unlinked, and unloading a scene will
    // not find it through a root list.
    if (VororScene* scene = GetSceneManager().GetSceneForNewRoots())
        scene->AddRootGameObject(transform);
}

void UnlinkRoot(Transform& transform)
{
    VororScene::RemoveRootGameObject(transform);
}

void LinkNewRoot(Transform& transform, Transform& oldParentRoot)
{
    if (transform.IsPersistent())
        return;
    // A child that loses its parent stays in the scene of the root it hung under. The active scene
    // is only the fallback, and with neither the transform stays unlinked.
    VororScene* scene = oldParentRoot.GetScene();
    if (scene == nullptr)
        scene = GetSceneManager().GetActiveScene();
    if (scene != nullptr)
        scene->AddRootGameObject(transform);
}

const SceneRootHooks kSceneRootHooks = { &LinkAwokenRoot, &UnlinkRoot, &LinkNewRoot };

// A game object stands for itself, a component for its game object.
GameObject* GameObjectOf(Object& object)
{
    if (GameObject* go = dynamic_object_cast<GameObject>(&object))
        return go;
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(&object))
        return c->GetGameObjectPtr();
    return nullptr;
}

bool IsSceneObject(const Object& object)
{
    // The sweep of a single load destroys only what passes this test, so setting kDontSaveInEditor
    // on an object is enough to spare it.
    return !object.IsPersistent() && (object.GetHideFlags() & kDontSaveInEditor) == 0;
}

// Sets or clears the keep mark (hide flag 4) without the game object passing it on.
void SetKeepMark(Object& object, bool keep)
{
    const uint32_t flags = object.GetHideFlags();
    // The qualified call bypasses any override of SetHideFlags, so the mark lands on this one
    // object. CollectDontDestroyOnLoadIDs already lists every object that needs it.
    object.Object::SetHideFlags(keep ? flags | kDontSaveInEditor : flags & ~uint32_t(kDontSaveInEditor));
}

// The first level manager of each kind in a loaded scene is the scene's.
bool IsAssetType(const TypeRecord* type)
{
    // Types derived from these count as assets too. A name the registry does not know is skipped,
    // so it matches nothing.
    static const char* const kAssetTypes[] = { "Material", "Sprite", "AnimationClip", "Texture", "Mesh" };
    for (const char* name : kAssetTypes)
        if (const TypeRecord* asset = TypeRegistry::FindTypeByName(name))
            if (type->IsDerivedFrom(asset))
                return true;
    return false;
}
}

namespace
{
SceneLoadFailureHandler s_SceneLoadFailureHandler = nullptr;
}

void SetSceneLoadFailureHandler(SceneLoadFailureHandler handler)
{
    // Null removes the handler, after which load errors go to the log again.
    s_SceneLoadFailureHandler = handler;
}

bool IsSafeDataFileName(const core::string& name)
{
    // Only relative names pass: "level3" does, while "/level3", "\level3" and the empty name do
    // not. Names that NamesParentFolder reports are refused as well.
    if (name.empty() || name.c_str()[0] == '/' || name.c_str()[0] == '\\')
        return false;
    return !NamesParentFolder(name);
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
    // Read here: asking opens the file, which is closed once the scene is read.
    m_LevelError = IsFileCreated(m_LevelFile) ? pm.GetLoadErrorMessage(m_LevelFile)
                                              : FormatString("Unknown error occurred while loading '%s'.", m_LevelFile.c_str());
    // Both lists stay empty after a level error. The preload set and shared assets are still
    // loaded, and the scene later activates without objects from its level file.
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    if (m_LevelError.empty())
        pm.ListFileObjects(m_LevelFile, localIDs, types);
    const TypeRecord* globalManager = TypeRegistry::FindTypeByName("GlobalGameManager");
    std::vector<int64_t> fileIDs;
    // Positions in fileIDs are recorded because instance IDs are known only after the level file
    // is read. For a global manager 1, a game object 2, a texture 3 and a transform 4, fileIDs
    // becomes 2, 3, 4 and awakePositions 0, 2.
    std::vector<size_t> awakePositions;
    for (size_t i = 0; i < localIDs.size(); ++i)
    {
        const TypeRecord* type = types[i];
        // Global managers stored in a scene are not the scene's to load.
        if (type != nullptr && globalManager != nullptr && type->IsDerivedFrom(globalManager))
            continue;
        // An object of unknown type is still loaded, but like an asset it is not listed for the
        // scene's awake queue.
        if (type != nullptr && !IsAssetType(type))
            awakePositions.push_back(fileIDs.size());
        fileIDs.push_back(localIDs[i]);
    }

    dynamic_array<int32_t> preload(kMemTempAlloc);
    CollectPreloadSet(preload);
    LoadProgress progress;
    // The total counts preload entries plus level objects, so 5 and 3 give 8. Objects of the
    // shared-assets file are not part of it.
    PrepareProgress(progress, int32_t(preload.size() + fileIDs.size()));
    // What the scene refers to is read first: the preload set, then the shared assets, then the
    // level file itself.
    if (!preload.empty())
        pm.LoadObjectsThreaded(preload.data(), preload.size(), progress);
    if (!m_SharedAssetsFile.empty() && IsFileCreated(m_SharedAssetsFile))
        pm.LoadFileCompletelyThreaded(m_SharedAssetsFile, nullptr, nullptr, -1, false, progress);
    QueueThreadedObjects();

    // A level file's objects take preallocated IDs and are read as scene
    // objects, not persistent ones.
    std::vector<int32_t> ids(fileIDs.size());
    // An empty vector may hand out a null pointer, and a null ID list is how the shared-assets
    // call above asks for a complete file. The check keeps an empty scene from being read that
    // way.
    if (!fileIDs.empty())
        pm.LoadFileCompletelyThreaded(m_LevelFile, fileIDs.data(), ids.data(), int32_t(ids.size()), true, progress);
    std::vector<int32_t> awakeIDs;
    awakeIDs.reserve(awakePositions.size());
    for (size_t position : awakePositions)
        awakeIDs.push_back(ids[position]);
    // Scene objects move to this operation's own queue before the second QueueThreadedObjects,
    // which deals with what is left, such as assets. They have to wait there until
    // FinishOnMainThread awakes or destroys them.
    pm.MoveThreadedObjectsToAwakeQueue(awakeIDs.data(), awakeIDs.size(), m_AwakeQueue);
    QueueThreadedObjects();
    CloseSceneFiles();
    pm.Unlock();
    SetProgress(kLoadedProgress);
}

// The shared-assets file's first object, when it is preload data, lists what
// must be loaded before the scene, with the preload sets of the bundles it names.
void LoadSceneOperation::CollectPreloadSet(dynamic_array<int32_t>& out)
{
    // Each early return leaves the list empty, and the scene then loads without a preload set.
    if (m_SharedAssetsFile.empty() || !IsFileCreated(m_SharedAssetsFile))
        return;
    PersistentManager& pm = GetPersistentManager();
    // Path ID 1 is the first object of the file; an instance ID of 0 means there is none to look
    // at.
    const int32_t id = pm.GetInstanceIDForPath(m_SharedAssetsFile, 1);
    if (id == 0)
        return;
    // Only the file's preload list: another object there, loaded from this
    // thread, would wake here, off the thread its textures belong to.
    const TypeRecord* first = pm.GetTypeOfInstanceID(id);
    if (first == nullptr || !first->IsDerivedFrom(TypeOf<PreloadData>()))
        return;
    // This runs on the loading thread, so the registry is locked for the lookup. The lock is
    // released before FindOrLoadObject, which is called only when the object is not in memory yet.
    Object::LockRegistry();
    Object* object = Object::IDToPointer(id);
    Object::UnlockRegistry();
    if (object == nullptr)
        object = pm.FindOrLoadObject(id);
    const PreloadData* data = dynamic_object_cast<PreloadData>(object);
    if (data == nullptr)
        return;
    // The file's own list replaces whatever the array held, and the hook then receives that array
    // together with the dependencies.
    out.assign(data->m_Assets.data(), data->m_Assets.data() + data->m_Assets.size());
    if (s_StreamedSceneHooks != nullptr && s_StreamedSceneHooks->collectPreloadData != nullptr)
        s_StreamedSceneHooks->collectPreloadData(data->m_Dependencies, out);
}

// Files a scene came from are closed once read (they reopen on demand); a
// bundle's files stay with their bundle.
void LoadSceneOperation::CloseSceneFiles()
{
    PersistentManager& pm = GetPersistentManager();
    for (const core::string* path : { &m_LevelFile, &m_SharedAssetsFile })
        if (!path->empty() && !pm.IsStreamLoaded(*path))
            pm.UnloadSerializedFile(*path, false);
}

bool LoadSceneOperation::IntegrateWithinBudget(int budgetMilliseconds)
{
    // The base class integrates the loaded objects first, and this operation's own delay starts
    // only when that is done.
    if (!LoadOperation::IntegrateWithinBudget(budgetMilliseconds))
        return false;
    // The first call that finds everything integrated sets the flag and returns false, and the
    // next one returns true.
    if (m_HeldOneCall || GetState() != kStateLoaded)
        return true;
    // Never finished in the call that first saw its objects integrated.
    m_HeldOneCall = true;
    return false;
}

void LoadSceneOperation::DestroyLoadedObjects()
{
    // Registration comes first because everything below looks the objects up by ID.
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
    // The managers must be in place before any object awakes, since waking objects may ask for the
    // current ones. An additive load leaves those of the active scene current.
    m_Scene.AssignLevelManagers(m_AwakeQueue);
    if (m_Mode != kLoadSceneAdditive)
        m_Scene.MakeLevelManagersCurrent();
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.objectsWillAwake.Invoke(m_Scene.m_Handle, m_AwakeQueue, int(m_Mode));
    m_AwakeQueue.AwakeWithMode(kAwakeFromLoad, true);
    // The queue still holds its items here, so listeners can walk the same objects before and
    // after they awake; FinishOnMainThread clears it later.
    callbacks.objectsDidAwake.Invoke(m_Scene.m_Handle, m_AwakeQueue, int(m_Mode));
}

// Replaces every loaded scene: what the don't-destroy-on-load roots reach is
// marked to be kept (hide flag 4) while every other scene object is destroyed,
// then the new scene's objects awake.
void LoadSceneOperation::ActivateSingle()
{
    // The order is fixed: mark what is kept, collect and destroy the rest, drop the old scenes,
    // remove the marks, then register and awake the new objects. Collecting before marking would
    // put the kept objects on the list to destroy.
    RuntimeSceneManager& manager = GetSceneManager();
    std::set<int32_t> reachable;
    manager.CollectDontDestroyOnLoadIDs(reachable);
    // Objects that carried the mark before keep it afterwards.
    std::vector<int32_t> marked;
    // Only objects without the mark are recorded, so the loop that clears it later leaves alone
    // those that had it from elsewhere.
    for (int32_t id : reachable)
        if (Object* o = Object::IDToPointer(id); o != nullptr && (o->GetHideFlags() & kDontSaveInEditor) == 0)
        {
            SetKeepMark(*o, true);
            marked.push_back(id);
        }

    const auto start = std::chrono::steady_clock::now();
    // IDs are kept instead of pointers because destroying one object can take others with it. With
    // root A, its child B and a marked root C, the list is A and B; pass 0 destroys A together
    // with B, and pass 1 finds nothing under B's ID.
    dynamic_array<int32_t> doomed(kMemTempAlloc);
    CollectSceneGameObjectsToUnload(doomed);
    // Roots first: they take their children with them.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t id : doomed)
            if (GameObject* go = dynamic_object_cast<GameObject>(Object::IDToPointer(id)))
            {
                const Transform* t = go->GetTransformPtr();
                if (pass == 1 || t == nullptr || t->GetParent() == nullptr)
                    DestroyObjectChecked(go);
            }
    // The scene being activated is still in the loading state, which is why it survives this call.
    manager.UnloadAllLoadedScenes();
    GlobalCallbacks::Get()[kDidUnloadScenesList].Invoke();
    ConsolePrintfDetail("UnloadTime: %f ms\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());

    // Objects are looked up again because one may have gone during the unload or its callbacks.
    for (int32_t id : marked)
        if (Object* o = Object::IDToPointer(id))
            SetKeepMark(*o, false);

    // The new objects are registered only after the sweep over all game objects, so that sweep
    // deals with the old ones.
    m_AwakeQueue.RegisterObjects();
    AwakeSceneObjects();
    GetSceneLoadCallbacks().playerAfterSceneLoad.Invoke();
    // The first scene is no level change: it gets no level-loaded message.
    if (m_Mode == kLoadSceneSingle)
        SendMessageToAllGameObjects(kOnLevelWasLoaded, MessageData::FromInt(m_Scene.m_BuildIndex));
    GlobalCallbacks::Get()[kDidLoadSingleSceneList].Invoke();
    // The load's own time is not game time.
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidFinishLoadingScene();
}

void LoadSceneOperation::FinishOnMainThread()
{
    LoadOperation::FinishOnMainThread();
    RuntimeSceneManager& manager = GetSceneManager();
    // This runs before the scene is activated or announced, so a cancelled load leaves the other
    // scenes and the active scene as they were.
    if (IsCancelled())
    {
        // Nothing of a cancelled load stays reachable.
        DestroyLoadedObjects();
        m_AwakeQueue.Clear();
        manager.RemoveScene(m_Scene);
        return;
    }
    // A handler that returns true has dealt with the error and keeps it out of the log. Either way
    // activation goes on, so a failed level file yields a loaded scene with default level
    // managers.
    if (!m_LevelError.empty() && !(s_SceneLoadFailureHandler != nullptr && s_SceneLoadFailureHandler(m_LevelFile, m_LevelError)))
        DebugLogMessage(m_LevelError.c_str(), 0, "", 0, kLogModeError);

    // The scene's root transforms join it as they awake.
    manager.m_Integrating.push_back(&m_Scene);
    // The first load takes this path as well; only an additive load leaves existing scenes alone.
    if (m_Mode != kLoadSceneAdditive)
        ActivateSingle();
    else
    {
        m_AwakeQueue.RegisterObjects();
        AwakeSceneObjects();
    }
    manager.m_Integrating.pop_back();
    m_AwakeQueue.Clear();
    // The state changes only now because UnloadAllLoadedScenes, called by ActivateSingle, drops
    // loaded scenes and keeps loading ones. SetActiveScene below also refuses a scene that is not
    // loaded.
    m_Scene.m_State = VororScene::kLoaded;
    // A single load has cleared the active scene, so the new one takes its place. An additive load
    // takes over only when there was none.
    if (manager.GetActiveScene() == nullptr)
        manager.SetActiveScene(&m_Scene);
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    callbacks.sceneLoaded.Invoke(m_Scene.m_Handle, int(m_Mode));
    if (m_Mode == kLoadSceneFirst)
        callbacks.firstSceneLoadFinished.Invoke();
}

GameManager* VororScene::GetLevelManager(int managerTableIndex) const
{
    // The argument is an index into the global manager table, not into this array:
    // kFirstLevelManagerIndex maps to slot 0, and anything outside the range gives null. A manager
    // destroyed meanwhile also gives null, since slots hold IDs.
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
        // Slots are cleared first, so the duplicate check below sees only managers found in this
        // queue.
        m_LevelManagers[i] = 0;
        const TypeRecord* type = GameManagerTable::GetExpectedType(ManagerTableIndex(kFirstLevelManagerIndex + i));
        if (type == nullptr)
            continue;
        for (const Voror::AwakeQueue::Item& item : queue.Bucket(0))
        {
            // The type must match exactly; an item of a derived type does not fill the slot.
            if (item.type != type)
                continue;
            // The first live manager of a type wins. Later ones are reported and left out of the
            // slot, but stay in the queue.
            if (Object::IDToPointer(m_LevelManagers[i]) != nullptr)
            {
                DebugLogMessage(FormatString("Multiple managers are loaded of type: %s", type->className).c_str(), 0, "", 0, kLogModeError);
                continue;
            }
            Object* o = Object::IDToPointer(item.instanceID);
            m_LevelManagers[i] = o != nullptr && o->IsDerivedFrom(levelManager) ? item.instanceID : 0;
        }
    }
    // A second pass creates default managers for the slots the queue left empty, so a scene
    // without stored managers, such as one whose file failed to load, still gets its own.
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* type = GameManagerTable::GetExpectedType(ManagerTableIndex(kFirstLevelManagerIndex + i));
        if (type == nullptr || Object::IDToPointer(m_LevelManagers[i]) != nullptr)
            continue;
        Object* made = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (made == nullptr)
            continue;
        // A produced object has no stored data, so Reset gives it its defaults before it awakes.
        made->Reset();
        made->Awake(0);
        made->SetName(type->className);
        m_LevelManagers[i] = made->GetInstanceID();
    }
}

void VororScene::MakeLevelManagersCurrent() const
{
    // An empty slot leaves the table entry as it was instead of clearing it.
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
        // Clearing the ID makes a second call harmless. Unloading a scene needs that, because
        // UnloadSceneContents and RemoveScene both come here.
        id = 0;
    }
}

SceneLoadCallbacks& GetSceneLoadCallbacks()
{
    static SceneLoadCallbacks callbacks;
    return callbacks;
}

std::vector<int32_t> VororScene::GetRoots() const
{
    std::vector<int32_t> ids;
    ids.reserve(m_RootCount);
    // The result is a snapshot of IDs, so a caller may change the list while walking it.
    // Transforms that have gained a parent or have no game object are passed over, so it can be
    // shorter than m_RootCount.
    for (Transform* t = m_FirstRoot; t != nullptr; t = t->GetSceneRootNode().next)
        if (t->GetParent() == nullptr && t->GetGameObjectPtr() != nullptr)
            ids.push_back(t->GetGameObjectPtr()->GetInstanceID());
    return ids;
}

void VororScene::AddRootGameObject(Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    // A transform is in one list at a time. One that is already linked stays where it is, even if
    // this is another scene, so moving it takes a RemoveRootGameObject first.
    if (node.scene != nullptr)
        return;
    node.scene = this;
    node.previous = m_LastRoot;
    node.next = nullptr;
    if (m_LastRoot != nullptr)
        m_LastRoot->GetSceneRootNode().next = &transform;
    else
        m_FirstRoot = &transform;
    m_LastRoot = &transform;
    ++m_RootCount;
}

void VororScene::RemoveRootGameObject(Transform& transform)
{
    // The node knows its scene, so callers need not, and removing an unlinked transform does
    // nothing. Taking B out of A, B, C links A to C and lowers the count from 3 to 2; removing a
    // sole root leaves both ends null.
    SceneRootNode& node = transform.GetSceneRootNode();
    VororScene* scene = node.scene;
    if (scene == nullptr)
        return;
    if (node.previous != nullptr)
        node.previous->GetSceneRootNode().next = node.next;
    else
        scene->m_FirstRoot = node.next;
    if (node.next != nullptr)
        node.next->GetSceneRootNode().previous = node.previous;
    else
        scene->m_LastRoot = node.previous;
    --scene->m_RootCount;
    // Resetting the node clears its scene, without which AddRootGameObject would refuse the
    // transform from then on.
    node = SceneRootNode();
}

void VororScene::ClearRootList()
{
    // This only unlinks; the transforms and their game objects live on.
    while (m_FirstRoot != nullptr)
        RemoveRootGameObject(*m_FirstRoot);
}

RuntimeSceneManager::RuntimeSceneManager()
{
    // The scene for kept roots takes the first handle and is never added to m_Scenes, so unloading
    // passes it by and GetSceneByHandle has to check it separately.
    m_DontDestroyOnLoadScene.m_Handle = m_NextHandle++;
    m_DontDestroyOnLoadScene.m_Path = "DontDestroyOnLoad";
    m_DontDestroyOnLoadScene.m_State = VororScene::kLoaded;
    SetSceneRootHooks(&kSceneRootHooks);
    GlobalCallbacks::Get()[kCollectUnusedAssetRootsList].Register(&MarkSceneRoots);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Transforms can outlive the manager. The hooks go first and the lists are then emptied, so no
    // node keeps pointing to a scene that is about to be freed.
    SetSceneRootHooks(nullptr);
    for (auto& scene : m_Scenes)
        scene->ClearRootList();
    m_DontDestroyOnLoadScene.ClearRootList();
    GlobalCallbacks::Get()[kCollectUnusedAssetRootsList].Unregister(&MarkSceneRoots);
}

bool RuntimeSceneManager::SetActiveScene(VororScene* scene)
{
    // Besides null and unloaded scenes, the scene already active also gives false, so false does
    // not always mean that the scene is inactive.
    if (!scene || !scene->IsLoaded() || scene == m_ActiveScene)
        return false;
    ChangeActiveScene(scene);
    return true;
}

void RuntimeSceneManager::ChangeActiveScene(VororScene* scene)
{
    if (scene == m_ActiveScene)
        return;
    // Events carry handles, with 0 for no scene. The old handle is read before the pointer
    // changes, and the new scene's managers are current by the time listeners run.
    const int previous = m_ActiveScene ? m_ActiveScene->m_Handle : 0;
    m_ActiveScene = scene;
    if (scene != nullptr)
        scene->MakeLevelManagersCurrent();
    GetSceneLoadCallbacks().activeSceneChanged.Invoke(previous, scene ? scene->m_Handle : 0);
}

VororScene* RuntimeSceneManager::GetSceneByHandle(int handle) const
{
    for (const auto& s : m_Scenes)
        if (s->m_Handle == handle)
            return s.get();
    if (handle == m_DontDestroyOnLoadScene.m_Handle)
        return const_cast<VororScene*>(&m_DontDestroyOnLoadScene);
    return nullptr;
}

VororScene& RuntimeSceneManager::AddScene(const core::string& path, int buildIndex)
{
    // Scenes are held by pointer, so the reference returned here stays valid when the vector
    // grows. Load operations depend on that, as they keep it until they finish. The caller sets
    // the state.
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
    // The new scene becomes active only when there is no active one; CreateAndActivateEmptyScene
    // switches to its scene regardless.
    if (!m_ActiveScene)
        ChangeActiveScene(&scene);
    return scene;
}

VororScene& RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    VororScene& scene = AddScene(core::string(), -1);
    scene.m_State = VororScene::kLoaded;
    ChangeActiveScene(&scene);
    // Kept roots are unlinked, not destroyed. CollectDontDestroyOnLoadIDs no longer finds them, so
    // the next single load treats them like other scene objects.
    m_DontDestroyOnLoadScene.ClearRootList();
    return scene;
}

// A scene that goes while active hands over to the first other loaded scene (or none).
void RuntimeSceneManager::HandOverActiveScene(const VororScene& scene)
{
    if (m_ActiveScene != &scene)
        return;
    // List order decides. If A is active, B still loading and C loaded, C takes over from A.
    VororScene* next = nullptr;
    for (const auto& s : m_Scenes)
        if (s.get() != &scene && s->IsLoaded())
        {
            next = s.get();
            break;
        }
    ChangeActiveScene(next);
}

// Drops a scene from the list. Only a cancelled load (which nobody heard of)
// and an unloaded scene come here.
void RuntimeSceneManager::RemoveScene(VororScene& scene)
{
    HandOverActiveScene(scene);
    scene.DestroyLevelManagers();
    // No transform outlives its scene's list pointing at it.
    scene.ClearRootList();
    // Erasing frees the scene, so the reference passed in must not be used afterwards.
    m_Scenes.erase(std::remove_if(m_Scenes.begin(), m_Scenes.end(), [&](const auto& s) { return s.get() == &scene; }), m_Scenes.end());
}

void RuntimeSceneManager::UnloadSceneContents(VororScene& scene)
{
    HandOverActiveScene(scene);
    // Destroying a root unlinks it, so the list shrinks each time; a root
    // that refuses to go is unlinked so that the loop ends.
    while (Transform* root = scene.m_FirstRoot)
    {
        GameObject* go = root->GetGameObjectPtr();
        // The ID is read before the destruction, because the pointer may no longer be valid when
        // the check below needs to know whether the object survived.
        const int32_t id = go != nullptr ? go->GetInstanceID() : 0;
        if (go != nullptr)
            DestroyObjectChecked(go);
        if (scene.m_FirstRoot == root && (id == 0 || Object::IDToPointer(id) != nullptr))
            VororScene::RemoveRootGameObject(*root);
    }
    // Listeners run after the objects are gone but while the scene is still listed, so its handle
    // can still be looked up.
    GetSceneLoadCallbacks().sceneUnloaded.Invoke(scene.m_Handle);
    scene.DestroyLevelManagers();
    scene.m_State = VororScene::kNotLoaded;
}

bool RuntimeSceneManager::CanUnloadScene(const VororScene& scene) const
{
    // This also turns down the scene for kept roots, which is not in the list.
    if (std::none_of(m_Scenes.begin(), m_Scenes.end(), [&](const auto& s) { return s.get() == &scene; }))
        return false;
    switch (scene.m_State)
    {
        case VororScene::kNotLoaded: return true;
        case VororScene::kLoaded: break;
        default: return false;
    }
    // Only loaded scenes count. With one scene loaded and another still loading, the loaded one
    // cannot be unloaded and the warning is logged.
    const bool another = std::any_of(m_Scenes.begin(), m_Scenes.end(), [&](const auto& s) { return s.get() != &scene && s->IsLoaded(); });
    if (!another)
        DebugLogMessage(FormatString("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                                     "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                            scene.m_Path.c_str(), scene.m_BuildIndex)
                            .c_str(),
            0, "", 0, kLogModeWarning);
    return another;
}

bool RuntimeSceneManager::UnloadScene(VororScene& scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // While this state is set CanUnloadScene returns false, so a callback that asks to unload the
    // same scene again is turned down.
    scene.m_State = VororScene::kUnloading;
    UnloadSceneContents(scene);
    RemoveScene(scene);
    return true;
}

void RuntimeSceneManager::UnloadLoadingScenes()
{
    // The scenes are gathered first because RemoveScene erases from m_Scenes, which would upset a
    // loop over it. A load operation refers to its scene, so none for these scenes may still run
    // afterwards.
    std::vector<VororScene*> loading;
    for (const auto& s : m_Scenes)
        if (s->m_State == VororScene::kLoading)
            loading.push_back(s.get());
    for (VororScene* scene : loading)
    {
        UnloadSceneContents(*scene);
        RemoveScene(*scene);
    }
}

void RuntimeSceneManager::UnloadAllLoadedScenes()
{
    // All events go out before any scene is dropped, so a listener can still look up every handle.
    for (const auto& s : m_Scenes)
        if (s->IsLoaded())
            GetSceneLoadCallbacks().sceneUnloaded.Invoke(s->m_Handle);
    std::vector<std::unique_ptr<VororScene>> kept;
    for (auto& s : m_Scenes)
    {
        if (s->IsLoaded())
        {
            s->DestroyLevelManagers();
            s->ClearRootList();
        }
        // Only loading scenes are carried over, since queued operations refer to them. Scenes in
        // any other state are freed when the list is replaced.
        if (s->m_State == VororScene::kLoading)
            kept.push_back(std::move(s));
    }
    m_Scenes = std::move(kept);
    // Cleared without an event: the next loaded scene reports 0 as the previous one.
    m_ActiveScene = nullptr;
}

namespace
{
bool FindStreamedScene(const core::string& name, core::string& scenePath, core::string& levelFile)
{
    // The hook's answer is not enough: the level file must also be loaded as a stream at this
    // moment. The output strings count only when the result is true.
    return s_StreamedSceneHooks != nullptr && s_StreamedSceneHooks->findStreamedScene != nullptr &&
           s_StreamedSceneHooks->findStreamedScene(name, scenePath, levelFile) && GetPersistentManager().IsStreamLoaded(levelFile);
}
} // namespace

bool IsStreamedSceneAvailable(const core::string& name)
{
    core::string scenePath, levelFile;
    return FindStreamedScene(name, scenePath, levelFile);
}

bool RuntimeSceneManager::ResolveSceneForLoading(const core::string& name, int buildIndex, SceneLocation& out)
{
    out = SceneLocation();
    BuildSettings* settings = GetBuildSettingsPtr();
    // Without build settings the count is 0, so every index is refused below and settings is not
    // dereferenced.
    const int sceneCount = settings != nullptr ? settings->GetSceneCount() : 0;
    int index = buildIndex;
    // The name is looked at only when the index is -1, and a streamed scene is preferred to one of
    // the same name in the build settings.
    if (buildIndex == -1)
    {
        core::string scenePath, levelFile;
        if (FindStreamedScene(name, scenePath, levelFile))
        {
            out.scenePath = scenePath;
            out.levelFile = levelFile;
            out.sharedAssetsPath = levelFile;
            out.sharedAssetsPath.append(".sharedAssets");
            return true;
        }
        index = settings != nullptr ? settings->FindSceneIndex(name) : -1;
    }
    // Negative indices count as too large.
    if (index < 0 || index >= sceneCount)
        return false;
    // With three scenes in the settings, index 2 gives "level2" and "sharedassets2.assets", while
    // index 3 was refused above.
    out.buildIndex = index;
    out.scenePath = settings->scenes[size_t(index)];
    out.levelFile = FormatString("level%d", index);
    out.sharedAssetsPath = FormatString("sharedassets%d.assets", index);
    return true;
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneAsyncByNameOrIndex(const core::string& name, int buildIndex, bool additive,
    bool completeNextFrame)
{
    SceneLocation location;
    if (ResolveSceneForLoading(name, buildIndex, location))
        return BeginLoadScene(location, additive ? kLoadSceneAdditive : kLoadSceneSingle, completeNextFrame);
    core::string error;
    // The message follows what the caller passed: a non-negative index first, then a name, then
    // neither.
    if (buildIndex >= 0)
        error = FormatString("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene "
                             "to the build settings use the menu File->Build Settings...",
            buildIndex);
    else if (!name.empty())
        error = FormatString("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been "
                             "loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
            name.c_str());
    else
        error = FormatString("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
    DebugLogMessage(error.c_str(), 0, "", 0, kLogModeError);
    return nullptr;
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::BeginLoadScene(const SceneLocation& location, LoadSceneMode mode, bool completeNextFrame)
{
    VororScene& scene = AddScene(location.scenePath, location.buildIndex);
    // The state is set before the operation is queued, because the loading thread may begin at
    // once and the scene must already count as loading.
    scene.m_State = VororScene::kLoading;
    auto op = std::make_shared<LoadSceneOperation>(scene, location.levelFile, location.sharedAssetsPath, mode, completeNextFrame);
    GetPreloadManager().AddToQueue(op);
    // What the previous scenes alone used goes once the new one is in.
    if (mode == kLoadSceneSingle)
        UnloadUnusedAssetsOperation::Create(1);
    return op;
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneFileAsync(const core::string& levelFile, const core::string& sharedAssetsFile,
    int buildIndex, LoadSceneMode mode, bool completeNextFrame)
{
    // An empty shared-assets name means that there is no such file, whereas an empty level name is
    // refused.
    if (!IsSafeDataFileName(levelFile) || (!sharedAssetsFile.empty() && !IsSafeDataFileName(sharedAssetsFile)))
    {
        DebugLogMessage(("Scene file '" + std::string(levelFile.c_str()) + "' is outside the data folder and is not loaded.").c_str(), 0, "", 0,
            kLogModeError);
        return nullptr;
    }
    SceneLocation location;
    location.levelFile = levelFile;
    location.sharedAssetsPath = sharedAssetsFile;
    location.buildIndex = buildIndex;
    // The build settings name the scene when they list it; else its level file does.
    BuildSettings* settings = GetBuildSettingsPtr();
    // The range is checked before the settings are indexed, so a negative index or one past the
    // end falls back to the level file name.
    location.scenePath = settings != nullptr && buildIndex >= 0 && buildIndex < settings->GetSceneCount() ? settings->scenes[size_t(buildIndex)]
                                                                                                         : levelFile;
    return BeginLoadScene(location, mode, completeNextFrame);
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode)
{
    return LoadSceneIndex(buildIndex, mode, false);
}

std::shared_ptr<LoadSceneOperation> RuntimeSceneManager::LoadSceneIndex(int buildIndex, LoadSceneMode mode, bool completeNextFrame)
{
    // A negative index fails without a message. One beyond the build settings is not refused here;
    // a missing file shows up later as the operation's level error.
    if (buildIndex < 0)
        return nullptr;
    return LoadSceneFileAsync(FormatString("level%d", buildIndex), FormatString("sharedassets%d.assets", buildIndex), buildIndex, mode,
        completeNextFrame);
}

VororScene* RuntimeSceneManager::LoadScene(int buildIndex, LoadSceneMode mode)
{
    std::shared_ptr<LoadSceneOperation> op = LoadSceneIndex(buildIndex, mode, true);
    if (!op)
        return nullptr;
    // This finishes every queued operation, not just this one, and ignores activation holds. The
    // scene returned belongs to the manager, and a non-null result does not prove that its file
    // could be read.
    GetPreloadManager().WaitForAllOperations();
    return &op->GetScene();
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* go = GameObjectOf(object);
    if (go == nullptr)
        return false;
    Transform* transform = go->GetTransformPtr();
    // Only roots are accepted, because a child would still be destroyed along with its parent.
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        DebugLogMessage("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.", 0, "", 0, kLogModeWarning,
            object.GetInstanceID());
        return false;
    }
    // The transform must leave its old list first, since AddRootGameObject ignores one that is
    // still linked.
    VororScene::RemoveRootGameObject(*transform);
    m_DontDestroyOnLoadScene.AddRootGameObject(*transform);
    return true;
}

bool RuntimeSceneManager::IsDontDestroyOnLoad(int32_t rootID) const
{
    // An ID whose object is gone, or is not a game object, gives false.
    const GameObject* go = dynamic_object_cast<GameObject>(Object::IDToPointer(rootID));
    const Transform* transform = go != nullptr ? go->GetTransformPtr() : nullptr;
    return transform != nullptr && transform->GetScene() == &m_DontDestroyOnLoadScene;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadIDs(std::set<int32_t>& out) const
{
    // The set is rebuilt on each call. ActivateSingle marks exactly the IDs collected here, so an
    // object missing from it can be destroyed with the old scenes.
    out.clear();
    for (int32_t id : m_DontDestroyOnLoadScene.GetRoots())
        if (Object* o = Object::IDToPointer(id))
            CollectOwnedReferences(*o, out);
}

void SetStreamedSceneHooks(const StreamedSceneHooks* hooks)
{
    // Only the pointer is stored, so the hooks must live as long as they are set. Null turns off
    // the lookup of streamed scenes.
    s_StreamedSceneHooks = hooks;
}

void CollectSceneGameObjectsToUnload(dynamic_array<int32_t>& out)
{
    // Matches are appended, so the caller starts with an empty array if it wants only these.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), objects, true);
    for (Object* o : objects)
        if (IsSceneObject(*o))
            out.push_back(o->GetInstanceID());
}

RuntimeSceneManager& GetSceneManager()
{
    static RuntimeSceneManager manager;
    return manager;
}

void DestroySceneManager()
{
    // The manager itself lives as long as the process.
    RuntimeSceneManager& manager = GetSceneManager();
    // The manager is torn down and rebuilt at the same address, so references from GetSceneManager
    // still reach a live manager, while pointers to its former scenes do not. The constructor
    // installs the root hooks again.
    manager.~RuntimeSceneManager();
    new (&manager) RuntimeSceneManager();
}

namespace
{
    // The manager is made on first use, so only the callback that resets it is registered and the
    // other is null.
    StaticInitializerRegistration s_SceneManagerRegistration(nullptr, [](void*) { DestroySceneManager(); }, 1);
}
