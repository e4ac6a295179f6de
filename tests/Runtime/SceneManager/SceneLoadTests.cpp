#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Files/File.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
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
)";

// Objects of three awake buckets that log their Awake and the level-loaded message.
std::vector<std::string>& ProbeLog()
{
    static std::vector<std::string> log;
    return log;
}

class AwakeProbeManager : public LevelGameManager
{
    VR_DECLARE_OBJECT_CLASS(AwakeProbeManager, LevelGameManager)
public:
    AwakeProbeManager(MemLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    void Awake(int mode) override { ProbeLog().push_back("manager " + std::to_string(mode)); }
};

class AwakeProbeAsset : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(AwakeProbeAsset, NamedObject)
public:
    AwakeProbeAsset(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void Awake(int mode) override { ProbeLog().push_back("asset " + std::to_string(mode)); }
};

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
    static void OnLevelWasLoaded(Object*, int, MessageData* data)
    {
        ProbeLog().push_back("level loaded " + std::to_string(data->value.intValue));
    }
};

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
        previousDirectory = SetCurrentDirectory(core::string(folder.root().string().c_str()));
        CreatePersistentManager();
    }
    void TearDown() override
    {
        GetPreloadManager().WaitForAllOperations();
        RuntimeSceneManager& scenes = GetSceneManager();
        while (scenes.GetSceneCount() > 0)
            scenes.UnloadScene(scenes.GetSceneAt(0));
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
    std::vector<int32_t> oldRoots = first->GetRoots();
    ASSERT_EQ(3u, oldRoots.size());
    GetSceneManager().DontDestroyOnLoad(*Object::IDToPointer(oldRoots[1]));

    VororScene* second = GetSceneManager().LoadScene(1, kLoadSceneSingle);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1u, GetSceneManager().GetSceneCount());
    EXPECT_EQ(second, GetSceneManager().GetActiveScene());
    EXPECT_EQ(nullptr, Object::IDToPointer(oldRoots[0]));
    EXPECT_NE(nullptr, Object::IDToPointer(oldRoots[1]));
    EXPECT_EQ(nullptr, Object::IDToPointer(oldRoots[2]));
    EXPECT_EQ(3u, LiveRoots(*second)); // two loaded and the survivor
    // The unused-asset pass after the single load freed the old scene's shared asset.
    EXPECT_EQ(1u, console.Count("\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: "));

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
    op->SetAllowSceneActivation(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (op->GetProgress() < 0.9f && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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

TEST_F(SceneLoading, CancelledLoadLeavesNothingReachable)
{
    std::shared_ptr<LoadSceneOperation> op = GetSceneManager().LoadSceneAsync(1, kLoadSceneAdditive);
    ASSERT_NE(nullptr, op);
    op->SetAllowSceneActivation(false);
    while (op->GetProgress() < 0.9f)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t before = Object::GetRegisteredObjectCount();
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
    VororScene* scene = GetSceneManager().LoadScene(7, kLoadSceneAdditive);
    ASSERT_NE(nullptr, scene);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_TRUE(scene->GetRoots().empty());
    EXPECT_EQ(1u, console.Count("Unknown error occurred while loading 'level7'."));

    for (const char* name : { "../level0", "/etc/passwd", "a/../../b", "" })
    {
        EXPECT_EQ(nullptr, GetSceneManager().LoadSceneFileAsync(name, "", -1, kLoadSceneAdditive)) << name;
        EXPECT_FALSE(IsSafeDataFileName(name)) << name;
    }
    EXPECT_TRUE(IsSafeDataFileName("level0"));
    EXPECT_TRUE(IsSafeDataFileName("sub/..x/level0"));
}

// Listeners hear of every active-scene change before the load that caused it,
// and of unloads only for scenes that were loaded.
TEST_F(SceneLoading, LoadsUnloadsAndActiveChangesReachTheirHookLists)
{
    static std::vector<std::string> log;
    log.clear();
    SceneLoadCallbacks& callbacks = GetSceneLoadCallbacks();
    auto loaded = [](int handle, int mode) { log.push_back("loaded " + std::to_string(handle) + " " + std::to_string(mode)); };
    auto unloaded = [](int handle) { log.push_back("unloaded " + std::to_string(handle)); };
    auto active = [](int from, int to) { log.push_back("active " + std::to_string(from) + " " + std::to_string(to)); };
    callbacks.sceneLoaded.Register(+loaded);
    callbacks.sceneUnloaded.Register(+unloaded);
    callbacks.activeSceneChanged.Register(+active);

    ConsoleCapture console;
    const std::string first = std::to_string(GetSceneManager().LoadScene(0, kLoadSceneFirst)->GetHandle());
    const std::string extra = std::to_string(GetSceneManager().LoadScene(1, kLoadSceneAdditive)->GetHandle());
    auto cancelled = GetSceneManager().LoadSceneAsync(1, kLoadSceneAdditive);
    cancelled->Cancel();
    GetPreloadManager().WaitForAllOperations();
    const std::string single = std::to_string(GetSceneManager().LoadScene(1, kLoadSceneSingle)->GetHandle());
    EXPECT_EQ(log, (std::vector<std::string>{ "active 0 " + first, "loaded " + first + " 2", "loaded " + extra + " 1",
                                              "active " + first + " " + extra, "unloaded " + first, "active " + extra + " 0", "unloaded " + extra,
                                              "active 0 " + single, "loaded " + single + " 0" }));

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
    rim->m_BeforeMethodExecutionOrders = { 0 };
    rim->m_AfterMethodExecutionOrders = { 1 };
    SetManagerInTable(kRuntimeInitializeOnLoadManagerIndex, rim);
    RuntimeInitializeInvoker previous = SetRuntimeInitializeInvoker(
        [](const core::string&, const core::string&, const core::string&, const core::string& method) {
            log.push_back(method.c_str());
        });

    ConsoleCapture console;
    ASSERT_NE(nullptr, GetSceneManager().LoadScene(0, kLoadSceneFirst));
    EXPECT_EQ(log, (std::vector<std::string>{ "Early", "will 2", "did 2", "loaded 2", "Late" }));
    log.clear();
    ASSERT_NE(nullptr, GetSceneManager().LoadScene(1, kLoadSceneAdditive));
    EXPECT_EQ(log, (std::vector<std::string>{ "will 1", "did 1", "loaded 1" }));

    SetRuntimeInitializeInvoker(previous);
    SetManagerInTable(kRuntimeInitializeOnLoadManagerIndex, nullptr);
    Object::DestroySingle(rim);
    callbacks.objectsWillAwake.Unregister(+willAwake);
    RuntimeInitializeOnLoadManager::CleanupClass();
    callbacks.sceneLoaded.Unregister(+loaded);
    callbacks.objectsDidAwake.Unregister(+didAwake);
}

// Scene objects awake by bucket (managers, then other objects, then components),
// the first scene gets no level-loaded message and a later single load does;
// the scene's first level manager of a kind is its own, global managers in a
// scene file are not loaded.
TEST_F(SceneLoading, AwakeByBucketLevelManagersAndTheLevelLoadedMessage)
{
    ProbeLog().clear();
    ConsoleCapture console;
    const size_t timeManagersBefore = CountOfType(TypeOf<TimeManager>());
    VororScene* first = GetSceneManager().LoadScene(2, kLoadSceneFirst);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{ "manager 3", "asset 3", "behaviour 3" }));
    EXPECT_EQ(timeManagersBefore, CountOfType(TypeOf<TimeManager>()));

    const ManagerTableIndex kRender = kRenderSettingsIndex;
    GameManager* render = first->GetLevelManager(kRender);
    ASSERT_NE(nullptr, render);
    EXPECT_TRUE(render->IsDerivedFrom(TypeOf<RenderSettings>()));
    EXPECT_EQ(render, GetManagerFromTable(kRender)) << "made current by a single load";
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
    VororScene* single = GetSceneManager().LoadScene(2, kLoadSceneSingle);
    ASSERT_NE(nullptr, single);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{ "manager 3", "asset 3", "behaviour 3", "level loaded 2" }));
    EXPECT_EQ(single->GetLevelManager(kRender), GetManagerFromTable(kRender));
}
}
