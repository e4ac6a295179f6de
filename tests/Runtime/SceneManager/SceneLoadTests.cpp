/*
 * Runs scene loads from start to finish on player data written to a temporary folder, and checks
 * which objects, scenes, managers, messages and callbacks result. SetUp turns the kScenes text
 * into files, makes their folder the current directory and creates the persistent manager;
 * TearDown waits for open loads, then removes scene objects, scene records and the persistent
 * manager in that order. LoadScene blocks until the scene is loaded, while held and cancelled
 * loads are stepped by hand through UpdatePreloading. Callback lists, hooks and the manager table
 * outlive a single test, so a test that changes them undoes it at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Files/File.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"

namespace
{
// Each "file" line starts a data file and each "object" line gives an ID within that file and a
// class. "@3" refers to an object of the same file, "@extra.assets:1" to one in another file. In
// level2 the asset stands before the manager, so the awake order checked later cannot simply be
// the file's order; its second RenderSettings and its TimeManager are there to be left out of the
// load.
const char kScenes[] = R"(
file level0
object 1 GameObject
object 2 GameObject
object 3 GameObject
file sharedassets0.assets
object 1 TextAsset
file level1
object 1 GameObject
object 2 GameObject
file level2
object 1 AwakeProbeAsset
object 2 GameObject
  m_Name Holder
  m_IsActive true
  m_Component @3
  m_Component @4
object 3 Transform
object 4 AwakeProbeBehaviour
object 5 AwakeProbeManager
object 6 RenderSettings
object 7 RenderSettings
object 8 TimeManager
file sharedassets3.assets
object 1 PreloadData
  m_Assets @extra.assets:1
  m_Dependencies scenery
file extra.assets
object 1 TextAsset
  m_Name Extra
file level3
object 1 GameObject
)";

// Objects of three awake buckets that log their Awake and the level-loaded message.
std::vector<std::string>& ProbeLog()
{
    // Shared by the three probes and kept for the life of the process, so a test must clear it
    // before the load it wants to observe.
    static std::vector<std::string> log;
    return log;
}

// Derives from LevelGameManager so that it falls in the first awake bucket and is loaded as one of
// the scene's own managers.
class AwakeProbeManager : public LevelGameManager
{
    VR_DECLARE_OBJECT_CLASS(AwakeProbeManager, LevelGameManager)
public:
    AwakeProbeManager(MemLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    void Awake(int mode) override { ProbeLog().push_back("manager " + std::to_string(mode)); }
};

// Neither a manager nor a component, which puts it in the middle awake bucket.
class AwakeProbeAsset : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(AwakeProbeAsset, NamedObject)
public:
    AwakeProbeAsset(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void Awake(int mode) override { ProbeLog().push_back("asset " + std::to_string(mode)); }
};

// Stands for the component bucket, which awakes last, and also receives the level-loaded message.
// In level2 it sits on the game object Holder next to a Transform.
class AwakeProbeBehaviour : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(AwakeProbeBehaviour, Behaviour)
public:
    AwakeProbeBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void Awake(int mode) override
    {
        Behaviour::Awake(mode);
        ProbeLog().push_back("behaviour " + std::to_string(mode));
    }
    // A static function, since the handler passes the receiving object as an argument. The message
    // is registered with an int parameter, so its value is read from intValue; for a scene load
    // that is the build index.
    static void OnLevelWasLoaded(Object*, int, MessageData* data)
    {
        ProbeLog().push_back("level loaded " + std::to_string(data->value.intValue));
    }
};

// Registers T by hand with Base as its parent. The record takes the parent's type, the constructor
// function, the name, the class ID and the size from here, while its type index stays
// kUnregistered until the classes are numbered. The slot ties the record to the TypeContainer
// entry of T.
template <class T, class Base>
void RegisterProbe(const char* name, int32_t classID)
{
    TypeRegistration r = {};
    r.record = TypeRecord{ TypeOf<Base>(), &ConstructObjectOfClass<T>, name, "", classID, int32_t(sizeof(T)), TypeRecord::kUnregistered, 0,
        false, false, nullptr, 0 };
    r.slot = &TypeContainer<T>::rtti;
    TypeRegistry::RegisterType(r);
}

// The probes are numbered with the player's classes; the message handler knows the probe's handler.
void StartClassesWithProbes()
{
    // The function runs before every test, so static flags keep the one-time steps from being
    // repeated. The probes have to be registered before StartPlayerClasses, which is where they
    // are numbered together with the other classes.
    static bool started = false;
    if (!started)
    {
        started = true;
        Object::StaticInitialize();
        RegisterProbe<AwakeProbeManager, LevelGameManager>("AwakeProbeManager", 90300);
        RegisterProbe<AwakeProbeAsset, NamedObject>("AwakeProbeAsset", 90301);
        RegisterProbe<AwakeProbeBehaviour, Behaviour>("AwakeProbeBehaviour", 90302);
    }
    StartPlayerClasses();
    static bool handlers = false;
    if (!handlers)
    {
        handlers = true;
        // Runs after the classes have started, since it works with their types. The callback is
        // registered between Initialize and ResolveCallbacks, so that resolving already sees it.
        GetMessageHandler().Initialize(TypeOf<Object>());
        GetMessageHandler().RegisterMessageCallback(TypeOf<AwakeProbeBehaviour>(), kOnLevelWasLoaded, &AwakeProbeBehaviour::OnLevelWasLoaded,
            TypeOf<int>());
        GetMessageHandler().ResolveCallbacks();
    }
}

class SceneLoading : public ::testing::Test
{
protected:
    testsupport::TempFolder folder{ "scenes" };
    core::string previousDirectory;
    void SetUp() override
    {
        StartClassesWithProbes();
        PlayerDataDescription description;
        std::string error;
        ASSERT_TRUE(ParsePlayerDataDescription(kScenes, description, error)) << error;
        ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
        // Scene files are opened by bare names such as level0, so the folder must be the current
        // directory during the test. The call returns the old directory, which TearDown restores.
        previousDirectory = SetCurrentDirectory(core::string(folder.root().string().c_str()));
        CreatePersistentManager();
    }
    void TearDown() override
    {
        // A load still under way could add objects after the sweep below has collected its list.
        GetPreloadManager().WaitForAllOperations();
        // As the player's clean-up: the scenes' objects go, then the scene records.
        dynamic_array<int32_t> sceneObjects(kMemTempAlloc);
        CollectSceneGameObjectsToUnload(sceneObjects);
        // Destroying one object can take others of the list with it, so each ID is looked up again
        // just before use.
        for (int32_t id : sceneObjects)
            if (Object* o = Object::IDToPointer(id))
                DestroyObjectChecked(o);
        // The level managers hang on the scene records, so they are destroyed while the records
        // still exist.
        for (size_t i = 0; i < GetSceneManager().GetSceneCount(); ++i)
            GetSceneManager().GetSceneAt(i).DestroyLevelManagers();
        DestroySceneManager();
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Object>(), objects);
        for (Object* object : objects)
            if (object->GetInstanceID() > 0 && Object::IDToPointer(object->GetInstanceID()))
                Object::DestroySingle(object);
        DestroyPersistentManager();
        SetCurrentDirectory(previousDirectory);
    }
    static size_t CountOfType(const TypeRecord* type)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(type, objects);
        return objects.size();
    }
    // A root list holds instance IDs, not pointers, so the count takes only those that still
    // resolve to an object.
    static size_t LiveRoots(const VororScene& scene)
    {
        size_t n = 0;
        for (int32_t id : scene.GetRoots())
            n += Object::IDToPointer(id) != nullptr;
        return n;
    }
};

TEST_F(SceneLoading, FirstSceneLoadsOnTheLoadingThreadAndBecomesActive)
{
    ConsoleCapture console; // the stored game objects have no transform yet
    VororScene* scene = GetSceneManager().LoadScene(0, kLoadSceneFirst);
    ASSERT_NE(nullptr, scene);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(scene, GetSceneManager().GetActiveScene());
    ASSERT_EQ(3u, scene->GetRoots().size());
    for (int32_t id : scene->GetRoots())
    {
        GameObject* go = dynamic_object_cast<GameObject>(Object::IDToPointer(id));
        ASSERT_NE(nullptr, go);
        EXPECT_FALSE(go->IsPersistent()); // a scene's objects, not stored assets
        EXPECT_NE(nullptr, go->GetTransformPtr()); // checked and awoken after loading
    }
}

TEST_F(SceneLoading, SingleLoadKeepsDontDestroyOnLoadRootsAndDestroysTheRest)
{
    ConsoleCapture console;
    VororScene* first = GetSceneManager().LoadScene(0, kLoadSceneFirst);
    ASSERT_NE(nullptr, first);
    // A copy, because the single load below replaces this scene and its root list.
    std::vector<int32_t> oldRoots = first->GetRoots();
    ASSERT_EQ(3u, oldRoots.size());
    // The middle root is moved, so that one neighbour on each side shows that the rest is
    // destroyed.
    GetSceneManager().DontDestroyOnLoad(*Object::IDToPointer(oldRoots[1]));

    // An object marked to be kept before the load keeps its mark.
    GameObject& kept = CreateGameObjectWithHideFlags("kept", true, kDontSaveInEditor, "Transform", nullptr);
    // The object is looked up by this ID after the load, so a destroyed object would show as null
    // instead of being reached through a stale reference.
    const int32_t keptID = kept.GetInstanceID();

    VororScene* second = GetSceneManager().LoadScene(1, kLoadSceneSingle);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1u, GetSceneManager().GetSceneCount());
    EXPECT_EQ(second, GetSceneManager().GetActiveScene());
    EXPECT_EQ(nullptr, Object::IDToPointer(oldRoots[0]));
    EXPECT_NE(nullptr, Object::IDToPointer(oldRoots[1]));
    EXPECT_EQ(nullptr, Object::IDToPointer(oldRoots[2]));
    EXPECT_EQ(2u, LiveRoots(*second));
    // The survivor stays in the don't-destroy-on-load scene, and loses the keep mark the load gave it.
    EXPECT_EQ(GetSceneManager().GetDontDestroyOnLoadScene().GetRoots(), std::vector<int32_t>{ oldRoots[1] });
    EXPECT_EQ(0u, Object::IDToPointer(oldRoots[1])->GetHideFlags() & kDontSaveInEditor);
    ASSERT_NE(nullptr, Object::IDToPointer(keptID));
    EXPECT_NE(0u, Object::IDToPointer(keptID)->GetHideFlags() & kDontSaveInEditor);
    // Its flag spared it from the single load, so the test removes it by hand.
    DestroyObjectChecked(Object::IDToPointer(keptID));
    // The unused-asset pass after the single load freed the old scene's shared asset.
    EXPECT_EQ(1u, console.Count("\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: "));

    // An additive load raises the scene count from 1 to 2 but leaves the active scene as it was.
    VororScene* added = GetSceneManager().LoadScene(0, kLoadSceneAdditive);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(2u, GetSceneManager().GetSceneCount());
    EXPECT_EQ(second, GetSceneManager().GetActiveScene());
}

TEST_F(SceneLoading, HeldActivationStopsAtNinetyPercentUntilAllowed)
{
    ConsoleCapture console;
    std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneAsync(1, kLoadSceneSingle);
    ASSERT_NE(nullptr, op);
    // Set before the first update. Activation happens on the main thread, so it cannot slip
    // through before the hold is in place.
    op->SetAllowSceneActivation(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (op->GetState() != PreloadManagerOperation::kStateLoaded && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Further updates must not move a held load: progress stays at 0.9 and the scene stays
    // unloaded until activation is allowed.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FLOAT_EQ(0.9f, op->GetProgress());
    EXPECT_FALSE(op->IsDone());
    EXPECT_FALSE(op->GetScene().IsLoaded());
    op->SetAllowSceneActivation(true);
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(1.f, op->GetProgress());
    EXPECT_TRUE(op->GetScene().IsLoaded());
}

// What a coroutine that yields the load hands it: run once, when the load
// completes (not while its activation is held), with its owner; an owner
// destroyed meanwhile is skipped and the cleanup still runs.
TEST_F(SceneLoading, ALoadsCompletionCallbackRunsOnceWhenTheLoadCompletes)
{
    // Lives on the stack of one round of the loop. The operation keeps a raw pointer to it, so the
    // callback and the cleanup have to be over before the round ends.
    struct Record
    {
        int calls = 0;
        int cleanups = 0;
        Object* owner = nullptr;
    };
    // One round keeps the owner alive and expects 1 call and 1 cleanup; the other destroys it
    // during the hold and expects 0 calls and still 1 cleanup.
    for (const bool ownerLives : { true, false })
    {
        std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneAsync(1, kLoadSceneAdditive);
        ASSERT_NE(nullptr, op);
        op->SetAllowSceneActivation(false);
        Object* owner = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
        Record record;
        op->SetCompletionCallback(
            [](Object* o, void* r) {
                ++static_cast<Record*>(r)->calls;
                static_cast<Record*>(r)->owner = o;
                return 1;
            },
            owner, &record, [](void* r) { ++static_cast<Record*>(r)->cleanups; });
        EXPECT_TRUE(op->HasCompletionCallback());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (op->GetState() != PreloadManagerOperation::kStateLoaded && std::chrono::steady_clock::now() < deadline)
        {
            GetPreloadManager().UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int frame = 0; frame < 5; ++frame)
            GetPreloadManager().UpdatePreloading();
        // The sum is 0 only if neither the callback nor the cleanup has run yet.
        EXPECT_EQ(0, record.calls + record.cleanups) << "held at 90%";
        if (!ownerLives)
            Object::DestroySingle(owner);
        op->SetAllowSceneActivation(true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(op->IsDone());
        // More updates after completion, to show that neither function runs a second time.
        for (int frame = 0; frame < 3; ++frame)
            GetPreloadManager().UpdatePreloading();
        EXPECT_EQ(ownerLives ? 1 : 0, record.calls) << ownerLives;
        EXPECT_EQ(1, record.cleanups) << ownerLives;
        EXPECT_EQ(ownerLives ? owner : nullptr, record.owner);
        EXPECT_FALSE(op->HasCompletionCallback());
        if (ownerLives)
            Object::DestroySingle(owner);
    }
}

TEST_F(SceneLoading, CancelledLoadLeavesNothingReachable)
{
    std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneAsync(1, kLoadSceneAdditive);
    ASSERT_NE(nullptr, op);
    op->SetAllowSceneActivation(false);
    // No updates here: only the loading thread makes progress, so the objects are read but not yet
    // integrated when the loop ends.
    while (op->GetState() != PreloadManagerOperation::kStateLoaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FLOAT_EQ(0.9f, op->GetProgress());
    // Taken while the loaded objects still wait for integration. A count that is no higher after
    // the cancel means that none of them stayed behind.
    const size_t before = Object::GetRegisteredObjectCount();
    // Activation is still disallowed at this point, so the cancel alone must let the operation
    // finish.
    op->Cancel();
    // Integrated in one frame, finished in the next.
    GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(op->IsDone());
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(0u, GetSceneManager().GetSceneCount());
    EXPECT_LE(Object::GetRegisteredObjectCount(), before);
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), gameObjects);
    EXPECT_TRUE(gameObjects.empty());
}

TEST_F(SceneLoading, MissingLevelGivesAnEmptySceneAndUnsafeNamesAreRefused)
{
    ConsoleCapture console;
    // No file level7 exists. The load still ends with a scene that counts as loaded, with no roots
    // and one logged error.
    VororScene* scene = GetSceneManager().LoadScene(7, kLoadSceneAdditive);
    ASSERT_NE(nullptr, scene);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_TRUE(scene->GetRoots().empty());
    EXPECT_EQ(1u, console.Count("Unknown error occurred while loading 'level7'."));

    // The refused names climb out of the data folder at the start, are absolute, climb out midway,
    // or are empty.
    for (const char* name : { "../level0", "/etc/passwd", "a/../../b", "" })
    {
        EXPECT_EQ(nullptr, GetSceneManager().LoadSceneFileAsync(name, "", -1, kLoadSceneAdditive)) << name;
        EXPECT_FALSE(IsSafeDataFileName(name)) << name;
    }
    EXPECT_TRUE(IsSafeDataFileName("level0"));
    // Only a path component that is exactly two dots climbs; "..x" is an ordinary folder name.
    EXPECT_TRUE(IsSafeDataFileName("sub/..x/level0"));
}

// Listeners hear of every active-scene change before the load that caused it,
// and of unloads only for scenes that were loaded.
TEST_F(SceneLoading, LoadsUnloadsAndActiveChangesReachTheirHookLists)
{
    // Static, because the lambdas below capture nothing: unary + turns them into plain function
    // pointers, and the same pointer serves to unregister them. A static log also has to be
    // cleared by hand.
    static std::vector<std::string> log;
    log.clear();
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    // The modes in the log are 2 for the first load, 1 for an additive one and 0 for a single one.
    // In the "active" lines a handle of 0 stands for no scene.
    auto loaded = [](int handle, int mode) { log.push_back("loaded " + std::to_string(handle) + " " + std::to_string(mode)); };
    auto unloaded = [](int handle) { log.push_back("unloaded " + std::to_string(handle)); };
    auto active = [](int from, int to) { log.push_back("active " + std::to_string(from) + " " + std::to_string(to)); };
    callbacks.sceneLoaded.Register(+loaded);
    callbacks.sceneUnloaded.Register(+unloaded);
    callbacks.activeSceneChanged.Register(+active);

    ConsoleCapture console;
    // The handle becomes text at once, since the single load further down removes this scene.
    const std::string first = std::to_string(GetSceneManager().LoadScene(0, kLoadSceneFirst)->GetHandle());
    const std::string extra = std::to_string(GetSceneManager().LoadScene(1, kLoadSceneAdditive)->GetHandle());
    // The cancelled load must leave no trace in the log: its scene was not loaded, so neither a
    // "loaded" nor an "unloaded" line may appear for it.
    auto cancelled = GetSceneManager().LoadSceneAsync(1, kLoadSceneAdditive);
    cancelled->Cancel();
    GetPreloadManager().WaitForAllOperations();
    const std::string single = std::to_string(GetSceneManager().LoadScene(1, kLoadSceneSingle)->GetHandle());
    // A single load drops the loaded scenes without naming a new active one
    // until its own scene is loaded.
    EXPECT_EQ(log, (std::vector<std::string>{ "active 0 " + first, "loaded " + first + " 2", "loaded " + extra + " 1", "unloaded " + first,
                                              "unloaded " + extra, "active 0 " + single, "loaded " + single + " 0" }));

    callbacks.sceneLoaded.Unregister(+loaded);
    callbacks.sceneUnloaded.Unregister(+unloaded);
    callbacks.activeSceneChanged.Unregister(+active);
}

// The steps of a load other modules hook into, in order: the first scene's
// start-up methods run as its objects are about to awake and once its load has
// finished; no further load runs them again.
TEST_F(SceneLoading, FirstSceneRunsStartUpMethodsAroundItsAwake)
{
    static std::vector<std::string> log;
    log.clear();
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    auto willAwake = [](int, Voror::AwakeQueue&, int mode) { log.push_back("will " + std::to_string(mode)); };
    auto didAwake = [](int, Voror::AwakeQueue&, int mode) { log.push_back("did " + std::to_string(mode)); };
    auto loaded = [](int, int mode) { log.push_back("loaded " + std::to_string(mode)); };
    // The order of registration shows in the log. sceneLoaded is registered before
    // InitializeClass, which puts "loaded 2" ahead of "Late"; objectsWillAwake is registered after
    // it, which puts "Early" ahead of "will 2". Moving these lines changes the expected list.
    callbacks.objectsDidAwake.Register(+didAwake);
    callbacks.sceneLoaded.Register(+loaded);
    RuntimeInitializeOnLoadManager::InitializeClass();
    callbacks.objectsWillAwake.Register(+willAwake);

    auto* rim = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::Produce(TypeOf<RuntimeInitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    rim->m_AssemblyNames = { "Game.dll" };
    rim->m_NamespaceNames = { "" };
    rim->m_ClassInfos.resize(1);
    rim->m_ClassInfos[0].m_ClassName = "Boot";
    rim->m_ClassMethodInfos.resize(2);
    rim->m_ClassMethodInfos[0].m_MethodName = "Early";
    rim->m_ClassMethodInfos[1].m_MethodName = "Late";
    // The lists hold positions in m_ClassMethodInfos: 0 is "Early", run before the awake, and 1 is
    // "Late", run after the load.
    rim->m_BeforeMethodExecutionOrders = { 0 };
    rim->m_AfterMethodExecutionOrders = { 1 };
    SetManagerInTable(kRuntimeInitializeOnLoadManagerIndex, rim);
    // Takes the place of the current invoker, so the methods are only logged by name. The old
    // invoker is returned and put back at the end.
    RuntimeInitializeInvoker previous = SetRuntimeInitializeInvoker(
        [](const core::string&, const core::string&, const core::string&, const core::string& method) {
            log.push_back(method.c_str());
        });

    ConsoleCapture console;
    ASSERT_NE(nullptr, GetSceneManager().LoadScene(0, kLoadSceneFirst));
    EXPECT_EQ(log, (std::vector<std::string>{ "Early", "will 2", "did 2", "loaded 2", "Late" }));
    // With the log emptied, the additive load must show its own three steps and neither "Early"
    // nor "Late".
    log.clear();
    ASSERT_NE(nullptr, GetSceneManager().LoadScene(1, kLoadSceneAdditive));
    EXPECT_EQ(log, (std::vector<std::string>{ "will 1", "did 1", "loaded 1" }));

    SetRuntimeInitializeInvoker(previous);
    // The table entry is cleared before the manager is destroyed, so the table does not keep a
    // pointer to a dead object.
    SetManagerInTable(kRuntimeInitializeOnLoadManagerIndex, nullptr);
    Object::DestroySingle(rim);
    callbacks.objectsWillAwake.Unregister(+willAwake);
    RuntimeInitializeOnLoadManager::CleanupClass();
    callbacks.sceneLoaded.Unregister(+loaded);
    callbacks.objectsDidAwake.Unregister(+didAwake);
}

// The player starts in an empty active scene, which the first scene replaces;
// a replacing load reports the unload, runs the player's after-load step and
// then reports itself, while an additive load does none of that.
TEST_F(SceneLoading, ReplacingLoadsRunTheirStepsInOrderFromAnEmptyStartScene)
{
    static std::vector<std::string> log;
    log.clear();
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    GlobalCallbacks::List& didLoadSingle = GlobalCallbacks::Get()[kDidLoadSingleSceneList];
    GlobalCallbacks::List& didUnload = GlobalCallbacks::Get()[kDidUnloadScenesList];
    auto unloaded = [](int handle) { log.push_back("unloaded " + std::to_string(handle)); };
    auto didAwake = [](int, Voror::AwakeQueue&, int mode) { log.push_back("awoke " + std::to_string(mode)); };
    auto loaded = [](int, int mode) { log.push_back("loaded " + std::to_string(mode)); };
    auto scenesGone = [] { log.push_back("scenes unloaded"); };
    auto afterLoad = [] { log.push_back("player after load"); };
    auto singleLoaded = [] { log.push_back("single loaded"); };
    callbacks.sceneUnloaded.Register(+unloaded);
    callbacks.objectsDidAwake.Register(+didAwake);
    callbacks.sceneLoaded.Register(+loaded);
    callbacks.playerAfterSceneLoad.Register(+afterLoad);
    didUnload.Register(+scenesGone);
    didLoadSingle.Register(+singleLoaded);

    RuntimeSceneManager& manager = GetSceneManager();
    // Created before there is any scene and handed to the don't-destroy-on-load scene, which then
    // counts one root; creating the empty start scene brings that count back to 0.
    manager.DontDestroyOnLoad(CreateGameObject("Early", "Transform", nullptr));
    ASSERT_EQ(1u, manager.GetDontDestroyOnLoadScene().GetRootCount());
    VororScene& empty = manager.CreateAndActivateEmptyScene();
    EXPECT_EQ(&empty, manager.GetActiveScene());
    EXPECT_TRUE(empty.IsLoaded());
    EXPECT_TRUE(empty.GetPath().empty());
    EXPECT_EQ(0u, manager.GetDontDestroyOnLoadScene().GetRootCount());
    // Kept as text because the first load removes the empty scene, and its handle is expected in
    // the "unloaded" line.
    const std::string emptyHandle = std::to_string(empty.GetHandle());

    ConsoleCapture console;
    // The steps that follow the unload lines of a replacing load, in order. The 2 is the load mode
    // of a first scene.
    const std::vector<std::string> replacing = { "scenes unloaded", "awoke 2", "player after load", "single loaded", "loaded 2" };
    ASSERT_NE(nullptr, manager.LoadScene(0, kLoadSceneFirst));
    std::vector<std::string> expected = { "unloaded " + emptyHandle };
    expected.insert(expected.end(), replacing.begin(), replacing.end());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(1u, manager.GetSceneCount());

    log.clear();
    ASSERT_NE(nullptr, manager.LoadScene(1, kLoadSceneAdditive));
    EXPECT_EQ(log, (std::vector<std::string>{ "awoke 1", "loaded 1" }));

    log.clear();
    ASSERT_NE(nullptr, manager.LoadScene(1, kLoadSceneSingle));
    // Two scenes are loaded at this point, so the log starts with two "unloaded" lines, followed
    // by the five steps: 2 + 5 = 7. The comparison below skips the first two, so their handles are
    // not checked.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()),
        (std::vector<std::string>{ "scenes unloaded", "awoke 0", "player after load", "single loaded", "loaded 0" }));

    didLoadSingle.Unregister(+singleLoaded);
    didUnload.Unregister(+scenesGone);
    callbacks.playerAfterSceneLoad.Unregister(+afterLoad);
    callbacks.sceneLoaded.Unregister(+loaded);
    callbacks.objectsDidAwake.Unregister(+didAwake);
    callbacks.sceneUnloaded.Unregister(+unloaded);
}

// Scene objects awake by bucket (managers, then other objects, then components),
// the first scene gets no level-loaded message and a later single load does;
// the scene's first level manager of a kind is its own, global managers in a
// scene file are not loaded.
TEST_F(SceneLoading, AwakeByBucketLevelManagersAndTheLevelLoadedMessage)
{
    ProbeLog().clear();
    ConsoleCapture console;
    // Counted before the load, since a TimeManager may exist already. An unchanged count shows
    // that the one stored in level2 was not created.
    const size_t timeManagersBefore = CountOfType(TypeOf<TimeManager>());
    VororScene* first = GetSceneManager().LoadScene(2, kLoadSceneFirst);
    ASSERT_NE(nullptr, first);
    // The 3 is the awake mode given to the objects. It is not the load mode, for it stays the same
    // in the first, additive and single loads of this test.
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{ "manager 3", "asset 3", "behaviour 3" }));
    EXPECT_EQ(timeManagersBefore, CountOfType(TypeOf<TimeManager>()));

    const ManagerTableIndex kRender = kRenderSettingsIndex;
    GameManager* render = first->GetLevelManager(kRender);
    ASSERT_NE(nullptr, render);
    EXPECT_TRUE(render->IsDerivedFrom(TypeOf<RenderSettings>()));
    EXPECT_EQ(render, GetManagerFromTable(kRender)) << "made current by a single load";
    // The file holds two RenderSettings; the second one brings this message, logged once.
    EXPECT_EQ(1u, console.Count("Multiple managers are loaded of type: RenderSettings"));
    // Kinds the file lacks are made for the scene.
    for (int index = kOcclusionCullingSettingsIndex; index <= kNavMeshSettingsIndex; ++index)
    {
        if (GameManagerTable::GetExpectedType(ManagerTableIndex(index)) != nullptr)
        {
            EXPECT_NE(nullptr, first->GetLevelManager(index)) << index;
        }
    }
    EXPECT_EQ(nullptr, first->GetLevelManager(24));

    ProbeLog().clear();
    VororScene* added = GetSceneManager().LoadScene(2, kLoadSceneAdditive);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{ "manager 3", "asset 3", "behaviour 3" })) << "no message for an additive load";
    EXPECT_EQ(render, GetManagerFromTable(kRender)) << "an additive load leaves the current managers";

    ProbeLog().clear();
    // The same scene again, now replacing both loaded ones: the awake lines are the same, and the
    // message with build index 2 comes after them. The manager table must then point to the new
    // scene's RenderSettings.
    VororScene* single = GetSceneManager().LoadScene(2, kLoadSceneSingle);
    ASSERT_NE(nullptr, single);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{ "manager 3", "asset 3", "behaviour 3", "level loaded 2" }));
    EXPECT_EQ(single->GetLevelManager(kRender), GetManagerFromTable(kRender));
}
// Root transforms join a scene as they awake (the active one for new objects),
// leave it when parented or destroyed, and a transform unparented goes back to
// the scene of its old parent's root.
TEST_F(SceneLoading, RootListsFollowCreationParentingAndDestruction)
{
    ConsoleCapture console;
    VororScene* first = GetSceneManager().LoadScene(0, kLoadSceneFirst);
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(3u, first->GetRootCount());
    // A copy to compare with later, as the scene's own list changes while objects join and leave.
    const std::vector<int32_t> loaded = first->GetRoots();

    GameObject& extra = CreateGameObject("extra", "Transform", nullptr);
    EXPECT_EQ(first, extra.GetTransform().GetScene());
    std::vector<int32_t> expected = loaded;
    expected.push_back(extra.GetInstanceID());
    EXPECT_EQ(expected, first->GetRoots());

    GameObject& parent = *dynamic_object_cast<GameObject>(Object::IDToPointer(loaded[0]));
    ASSERT_TRUE(extra.GetTransform().SetParent(&parent.GetTransform()));
    EXPECT_EQ(loaded, first->GetRoots());
    // Only a root has a scene of its own; a child belongs to one through its root and returns null
    // here.
    EXPECT_EQ(nullptr, extra.GetTransform().GetScene());

    VororScene* added = GetSceneManager().LoadScene(1, kLoadSceneAdditive);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(first, GetSceneManager().GetActiveScene());
    ASSERT_EQ(2u, added->GetRootCount());
    GameObject& other = *dynamic_object_cast<GameObject>(Object::IDToPointer(added->GetRoots()[1]));
    // The object goes straight from a parent in the first scene to one in the added scene, and is
    // then unparented. It must land in the added scene although the first one is active.
    ASSERT_TRUE(extra.GetTransform().SetParent(&other.GetTransform()));
    ASSERT_TRUE(extra.GetTransform().SetParent(nullptr));
    EXPECT_EQ(added, extra.GetTransform().GetScene()) << "the old parent's scene, not the active one";
    // The two loaded roots and the unparented one, which is appended at the end of the list.
    EXPECT_EQ(3u, added->GetRootCount());
    EXPECT_EQ(extra.GetInstanceID(), added->GetRoots().back());

    DestroyObjectChecked(&extra);
    EXPECT_EQ(2u, added->GetRootCount());
    // Removing both objects takes the count from 3 to 2 to 1, while the first scene's list stays
    // as it was loaded.
    DestroyObjectChecked(&other);
    EXPECT_EQ(1u, added->GetRootCount());
    EXPECT_EQ(loaded, first->GetRoots());
}
}

namespace
{
// Loads objects by instance ID and lets the test drive its integration.
class TestLoadOperation : public LoadOperation
{
public:
    // The using-declaration below makes IntegrateWithinBudget public, so that the test can call it
    // with a budget of its own.
    explicit TestLoadOperation(std::vector<int32_t> ids) : LoadOperation(std::move(ids)) {}
    using LoadOperation::IntegrateWithinBudget;
};

std::atomic<bool> gFencePassed{ false };
// Returning true reports that the object has a fence. The words 1 and 2 mark it, so the check
// below can tell that it got back what was written here.
bool EveryObjectHasAFence(Object&, UploadFence& fence)
{
    fence.words[0] = 1;
    fence.words[1] = 2;
    return true;
}
// Passes only for a fence that carries the words written above, and only once the test has set the
// flag.
bool FenceHasPassed(const UploadFence& fence)
{
    return fence.words[0] == 1 && fence.words[1] == 2 && gFencePassed.load();
}
const UploadFenceHooks kFenceHooks = { &EveryObjectHasAFence, &FenceHasPassed };

// Without loading it (a lookup by ID loads a stored object on demand).
bool IsRegistered(int32_t id)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<Object>(), ids);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}

// An object whose upload has not finished holds back its operation (and every
// later one) until its fence passes; a budget of 0 integrates nothing.
TEST_F(SceneLoading, AnUnfinishedUploadHoldsIntegrationBack)
{
    // Gives an ID for the stored asset without loading it, as the checks for an unregistered
    // object below rely on.
    const int32_t id = GetPersistentManager().GetInstanceIDForPath("sharedassets0.assets", 1);
    ASSERT_NE(0, id);
    gFencePassed = false;
    // The hooks in place before are returned and put back at the end of the test.
    const UploadFenceHooks* textureHooks = SetUploadFenceHooks(&kFenceHooks);
    auto op = std::make_shared<TestLoadOperation>(std::vector<int32_t>{ id });
    GetPreloadManager().AddToQueue(op);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (op->GetState() != PreloadManagerOperation::kStateLoaded && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loading half is complete, so only the fence can keep these updates from finishing the
    // operation.
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(op->IsDone());
    EXPECT_FALSE(IsRegistered(id)) << "not integrated while its fence has not passed";
    EXPECT_EQ(1.f, op->GetProgress()) << "its loading half is done";

    gFencePassed = true;
    // The fence has passed by now, so the budget of 0 is the only thing left to hold the object
    // back; the normal update after it finishes the operation.
    EXPECT_FALSE(op->IntegrateWithinBudget(0)) << "a budget of 0 integrates nothing";
    EXPECT_FALSE(IsRegistered(id));
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(IsRegistered(id));
    SetUploadFenceHooks(textureHooks);
}

// Scenes resolve by name (last path component or the path) or by build index
// through the build settings; what they cannot find is logged in its own words.
TEST_F(SceneLoading, ScenesResolveByNameOrIndexWithTheirErrorTexts)
{
    auto* settings = static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The position in this list is the build index: Zero is 0 and One is 1.
    settings->scenes = { "Assets/Scenes/Zero.voror", "Assets/Scenes/One.voror" };
    SetManagerInTable(kBuildSettingsIndex, settings);
    struct Case
    {
        const char* name;
        int buildIndex;
        int resolvedIndex; // -2: not found
        const char* error;
    };
    // A name is matched without folder or extension, or as a longer part of the path such as
    // "Scenes/Zero". With an empty name the build index decides: 1 is found, 2 is past the end,
    // and a negative one gives the text about an invalid name and index.
    const Case cases[] = {
        { "One", -1, 1, nullptr },
        { "Scenes/Zero", -1, 0, nullptr },
        { "", 1, 1, nullptr },
        { "", 2, -2, "Scene with build index: 2 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the "
                     "build settings use the menu File->Build Settings..." },
        { "Nowhere", -1, -2, "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
                             "been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..." },
        { "", -1, -2, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1" },
        { "", -5, -2, "Cannot load scene: Invalid scene name (empty string) and invalid build index -5" },
    };
    for (const Case& c : cases)
    {
        // Created anew for each case, so that a message from an earlier case is not counted again.
        ConsoleCapture console;
        std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneAsyncByNameOrIndex(c.name, c.buildIndex, true, true);
        if (c.resolvedIndex == -2)
        {
            EXPECT_EQ(nullptr, op) << c.name << " " << c.buildIndex;
            EXPECT_EQ(1u, console.Count(c.error)) << c.name << " " << c.buildIndex;
            continue;
        }
        ASSERT_NE(nullptr, op) << c.name << " " << c.buildIndex;
        GetPreloadManager().WaitForAllOperations();
        EXPECT_EQ(c.resolvedIndex, op->GetScene().GetBuildIndex());
        // The scene keeps the full path from the build settings, not the short name it was asked
        // for.
        EXPECT_EQ(settings->scenes[size_t(c.resolvedIndex)], op->GetScene().GetPath());
        EXPECT_TRUE(op->GetScene().IsLoaded());
    }
    // Removed from the table before it is destroyed, so nothing can look up a dead manager.
    SetManagerInTable(kBuildSettingsIndex, nullptr);
    Object::DestroySingle(settings);
}

// The last loaded scene stays (with a warning), a loading one cannot go either;
// the don't-destroy-on-load scene is found by handle but listed nowhere, and
// takes only roots.
TEST_F(SceneLoading, LastSceneStaysAndTheDontDestroyOnLoadSceneTakesRoots)
{
    ConsoleCapture console;
    RuntimeSceneManager& manager = GetSceneManager();
    VororScene* only = manager.LoadScene(0, kLoadSceneFirst);
    ASSERT_NE(nullptr, only);
    EXPECT_FALSE(manager.UnloadScene(*only));
    EXPECT_EQ(1u, console.Count("Unloading the last loaded scene level0(build index: 0), is not supported. Please use "
                                "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    EXPECT_TRUE(only->IsLoaded());
    EXPECT_EQ(3u, LiveRoots(*only));

    // A scene that is still loading does not count as loaded, so it can neither be unloaded nor
    // allow the other one to go. Once the wait below is over, it does allow it.
    std::shared_ptr<LoadSceneOperation> loading = manager.LoadSceneAsync(1, kLoadSceneAdditive);
    ASSERT_NE(nullptr, loading);
    EXPECT_FALSE(manager.UnloadScene(loading->GetScene())) << "still loading";
    GetPreloadManager().WaitForAllOperations();
    // Copied before the unload, since the scene and its list are gone afterwards. The active scene
    // then becomes the one that is left.
    const std::vector<int32_t> roots = only->GetRoots();
    EXPECT_TRUE(manager.UnloadScene(*only)) << "another scene is loaded now";
    for (int32_t id : roots)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(&loading->GetScene(), manager.GetActiveScene());

    VororScene& keep = manager.GetDontDestroyOnLoadScene();
    EXPECT_EQ(&keep, manager.GetSceneByHandle(keep.GetHandle()));
    EXPECT_EQ("DontDestroyOnLoad", keep.GetPath());
    EXPECT_EQ(-1, keep.GetBuildIndex());
    EXPECT_TRUE(keep.IsLoaded());
    EXPECT_EQ(1u, manager.GetSceneCount());

    GameObject& root = CreateGameObject("root", "Transform", nullptr);
    GameObject& child = CreateGameObject("child", "Transform", nullptr);
    // As a child, its transform is refused with a warning, although the call accepts components as
    // well as game objects.
    child.GetTransformPtr()->SetParent(root.GetTransformPtr());
    EXPECT_FALSE(manager.DontDestroyOnLoad(*child.GetTransformPtr()));
    EXPECT_EQ(1u, console.Count("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    auto* asset = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_FALSE(manager.DontDestroyOnLoad(*asset));
    // The shorter text also matches the warning logged for the child, so a count that is still 1
    // means that the asset added none.
    EXPECT_EQ(1u, console.Count("DontDestroyOnLoad only work")) << "refused silently";
    Object::DestroySingle(asset);
    // A transform is passed, but the scene's root list records the ID of its game object.
    EXPECT_TRUE(manager.DontDestroyOnLoad(*root.GetTransformPtr()));
    EXPECT_EQ(keep.GetRoots(), std::vector<int32_t>{ root.GetInstanceID() });
    EXPECT_EQ(&keep, root.GetTransformPtr()->GetScene());
}

// A scene's files are closed once it is read; the preload data's assets load
// with it, together with what the bundles it names add.
TEST_F(SceneLoading, SceneFilesCloseAfterLoadingAndThePreloadSetLoads)
{
    // Static, because the hook functions capture nothing and could not reach local variables.
    static std::vector<std::string> asked;
    static std::vector<int32_t> listed;
    asked.clear();
    listed.clear();
    // The first hook is left null. The second receives the bundle names and a list of IDs, and
    // only records both without adding to the list.
    static const StreamedSceneHooks hooks = {
        nullptr,
        [](const std::vector<core::string>& bundles, dynamic_array<int32_t>& ids) {
            for (const core::string& b : bundles)
                asked.push_back(b.c_str());
            listed.assign(ids.begin(), ids.end());
        },
    };
    SetStreamedSceneHooks(&hooks);
    ConsoleCapture console;
    VororScene* scene = GetSceneManager().LoadScene(3, kLoadSceneFirst);
    // Taken out right after the load, before an ASSERT below can end the test and leave the hooks
    // in place.
    SetStreamedSceneHooks(nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{ "scenery" });
    ASSERT_NE(nullptr, scene);
    EXPECT_TRUE(scene->IsLoaded());
    PersistentManager& pm = GetPersistentManager();
    EXPECT_FALSE(pm.IsFileOpen("level3"));
    EXPECT_FALSE(pm.IsFileOpen("sharedassets3.assets"));
    auto* extra = dynamic_object_cast<TextAsset>(Object::IDToPointer(pm.GetInstanceIDForPath("extra.assets", 1)));
    ASSERT_NE(nullptr, extra);
    EXPECT_STREQ("Extra", extra->GetName());
    // The hook was given exactly one ID, that of the asset listed in the preload data.
    EXPECT_EQ(listed, std::vector<int32_t>{ extra->GetInstanceID() });
}

// The stored preload data reads back whole, and damaged copies read without harm.
TEST(PreloadDataStoredForm, RoundTripsAndDamagedBytesDoNoHarm)
{
    // This test does not use the scene fixture, so it has to start the classes itself.
    StartClassesWithProbes();
    auto* asset = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    auto* data = static_cast<PreloadData*>(Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, kCreateObjectDefault));
    data->SetName("preload");
    // One real ID and a 0, so that an empty reference also has to come back in its place.
    data->m_Assets = { asset->GetInstanceID(), 0 };
    data->m_Dependencies = { "scenery", "props" };
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(*data, bytes, 0);
    auto* copy = static_cast<PreloadData*>(Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, kCreateObjectDefault));
    DeserializeObjectFromBytes(*copy, bytes, 0);
    EXPECT_STREQ("preload", copy->GetName());
    EXPECT_EQ(data->m_Assets, copy->m_Assets);
    EXPECT_EQ(data->m_Dependencies, copy->m_Dependencies);
    // The one copy takes all the damaged reads in turn, so each starts from what the last one left
    // in it.
    testsupport::ForEachDamagedCopy(bytes, "VR_PRELOADDATA_FUZZ_RUNS", 300, 150, [&](const dynamic_array<uint8_t>& damaged) {
        DeserializeObjectFromBytes(*copy, damaged, 0); // must neither crash nor run away with memory
    });
    // The casts give the three pointers one type, which the braced list needs for its element type
    // to be deduced.
    for (Object* o : { static_cast<Object*>(copy), static_cast<Object*>(data), asset })
        Object::DestroySingle(o);
}
