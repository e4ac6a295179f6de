#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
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
)";

class SceneLoading : public ::testing::Test
{
protected:
    testsupport::TempFolder folder{ "scenes" };
    core::string previousDirectory;
    void SetUp() override
    {
        StartPlayerClasses();
        PlayerDataDescription description;
        std::string error;
        ASSERT_TRUE(ParsePlayerDataDescription(kScenes, description, error)) << error;
        ASSERT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
        previousDirectory = SetCurrentDirectory(core::string(folder.root().string().c_str()));
        CreatePersistentManager();
    }
    void TearDown() override
    {
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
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
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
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
}
