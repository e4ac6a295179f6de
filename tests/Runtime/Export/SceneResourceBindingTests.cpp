/*
 * Drives scenes, asynchronous operations, asset bundle requests and resource lookups through the
 * script calls and checks the native state behind them. The fixture starts the live bindings, and
 * the tests share process-wide managers: the scene manager, the preload manager and the resource
 * table. Asynchronous tests wrap a native operation in a script object, queue it, wait for it and
 * then release the script object with Finalize. Because the managers outlive a test, tests undo
 * what they add, such as table entries, event handlers and manager slots.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/AsyncOperationRecord.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameManager.h"
#include "scripts/engine/EngineObjects.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineScenes.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
ScriptRuntime::String* S(const char* text)
{
    return ScriptRuntime::NewString(text);
}

// The resource calls take a System.Type object, not a runtime class, so the class found by name is
// converted here.
ScriptRuntime::Object* TypeOfClass(const char* nameSpace, const char* name)
{
    return ScriptRuntime::SystemTypeFromClass(Scripting::FindClass("VororEngine.dll", nameSpace, name));
}

class SceneAndResourceBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLiveBindings();
        // The manager is created once and stays in its slot for later tests, so its path table is
        // cleared both here and in TearDown.
        if (GetResourceManagerPtr() == nullptr)
        {
            SetManagerInTable(kResourceManagerIndex, Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
        GetResourceManagerPtr()->m_Container.clear();
    }
    void TearDown() override
    {
        // Objects listed in m_Made are destroyed here. A test that destroys them itself has to
        // clear the list first.
        for (GameObject* go : m_Made)
            DestroyObjectChecked(go);
        GetResourceManagerPtr()->m_Container.clear();
    }

    // Creates an object that TearDown will destroy and, when a path is given, files its instance
    // id under that path. Callers write paths in lower case with forward slashes, the form that
    // lookups such as "Sprites\\HERO" end up matching.
    GameObject& Make(const char* name, const char* resourcePath)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        m_Made.push_back(&go);
        if (resourcePath != nullptr)
            GetResourceManagerPtr()->m_Container.emplace(resourcePath, ResourceReference(go.GetInstanceID()));
        return go;
    }

    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(SceneAndResourceBindings, ScenesByHandle)
{
    // Handle 0 stands for no scene. The internal calls answer it with neutral values instead of
    // raising: a null name, build index -1, no roots and not loaded.
    EXPECT_FALSE(EngineCall::SceneManagement_Scene_IsValidInternal(0));
    EXPECT_EQ(EngineCall::SceneManagement_Scene_GetNameInternal(0), nullptr);
    EXPECT_EQ(EngineCall::SceneManagement_Scene_GetBuildIndexInternal(0), -1);
    EXPECT_EQ(EngineCall::SceneManagement_Scene_GetRootCountInternal(0), 0);
    EXPECT_FALSE(EngineCall::SceneManagement_Scene_GetIsLoadedInternal(0));

    VororScene& forest = GetSceneManager().CreateScene("Assets/Levels/Forest.voror");
    VororEngine::Scene scene{forest.GetHandle()};
    EXPECT_TRUE(scene.IsValid());
    // The name is the last part of the path without its extension.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(scene.get_name()), "Forest");
    EXPECT_TRUE(scene.get_isLoaded());
    EXPECT_EQ(scene.get_rootCount(), 0);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(scene.GetRootGameObjects()), 0);

    const int32_t count = VororEngine::SceneManagerApi::get_sceneCount();
    // A new scene goes to the end of the list, so Forest is found at count - 1.
    EXPECT_EQ(VororEngine::SceneManagerApi::GetSceneAt(count - 1).m_Handle, forest.GetHandle());
    EXPECT_NE(VororEngine::SceneManagerApi::GetActiveScene().m_Handle, 0);
    // These two values lie just outside the valid range 0 to count - 1, one on either side.
    for (int32_t bad : {count, -1})
        EXPECT_EQ(RaisedBy([bad] { VororEngine::SceneManagerApi::GetSceneAt(bad); }),
                  "System.IndexOutOfRangeException: Scene index \"" + std::to_string(bad) + "\" is out of range.");

    VororEngine::Scene none{0};
    // Unlike the internal queries above, asking an invalid scene for its root objects raises.
    EXPECT_EQ(RaisedBy([&] { none.GetRootGameObjects(); }), "System.ArgumentException: The scene is invalid.");
    EXPECT_EQ(RaisedBy([&] { scene.GetRootGameObjects(nullptr); }), "System.NullReferenceException: Object reference not set to an instance of an object.");
    // A string stands in for the list here: an object of the wrong type gets its own message,
    // apart from the null reference that a missing list gives.
    EXPECT_EQ(RaisedBy([&] { EngineCall::SceneManagement_Scene_GetRootGameObjectsInternal(forest.GetHandle(), S("not a list")); }),
              "System.ArgumentException: The root game objects go into a list.");
    EXPECT_TRUE(VororEngine::Scene::op_Equality(scene, VororEngine::Scene{forest.GetHandle()}));
    EXPECT_FALSE(scene.Equals(nullptr));
    // The last loaded scene cannot be unloaded: another one comes first.
    GetSceneManager().CreateScene("Assets/Levels/Meadow.voror");
    EXPECT_TRUE(GetSceneManager().UnloadScene(forest));
    // The script value holds just a handle, so it turns invalid as soon as the native scene is
    // gone.
    EXPECT_FALSE(scene.IsValid());
    DestroySceneManager();
}

// A game object's scene is the one its transform is rooted in, 0 without one;
// a name can be loaded when the build lists it (by name or by path).
TEST_F(SceneAndResourceBindings, GameObjectScenesAndLoadableSceneNames)
{
    VororScene& forest = GetSceneManager().CreateScene("Assets/Levels/Forest.voror");
    // hero is created after Forest becomes the active scene, and its transform places it there.
    // bare is created without a transform and so belongs to no scene.
    GetSceneManager().SetActiveScene(&forest);
    ASSERT_EQ(GetSceneManager().GetActiveScene(), &forest);
    GameObject& hero = Make("hero", nullptr);
    GameObject& bare = CreateGameObject("bare", nullptr);
    m_Made.push_back(&bare);
    auto sceneOf = [](GameObject& go) {
        return static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&go).Get())->get_scene().m_Handle;
    };
    EXPECT_EQ(sceneOf(hero), forest.GetHandle());
    EXPECT_EQ(sceneOf(bare), 0);
    VororEngine::Scene scene{};
    // rfind with position 0 returns 0 only if the text starts with the given prefix, so the
    // exception type is checked and the rest of the message is left open.
    EXPECT_EQ(RaisedBy([&] { EngineCall::GameObject_INTERNAL_get_scene(nullptr, &scene); }).rfind("System.NullReferenceException", 0), 0u);

    auto* settings = static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->scenes = {"Assets/Scenes/Zero.voror", "Assets/Scenes/One.voror"};
    SetManagerInTable(kBuildSettingsIndex, settings);
    const struct
    {
        // A listed scene matches by file name, by the end of its path without the extension, or by
        // the full path, and letter case does not count. Forest is refused although it is loaded,
        // because the build does not list it.
        const char* name;
        bool loadable;
    } cases[] = {{"One", true}, {"Scenes/Zero", true}, {"Assets/Scenes/One.voror", true}, {"ONE", true}, {"Scenes/Two", false}, {"Forest", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(EngineCall::Application_CanStreamedLevelBeLoadedByName(S(c.name)), c.loadable) << c.name;
    EXPECT_FALSE(EngineCall::Application_CanStreamedLevelBeLoadedByName(nullptr));
    // The slot is emptied before the settings are destroyed, which also sets up the next check,
    // where no build settings exist.
    SetManagerInTable(kBuildSettingsIndex, nullptr);
    Object::DestroySingle(settings);
    EXPECT_FALSE(EngineCall::Application_CanStreamedLevelBeLoadedByName(S("One"))) << "no build settings";
    // The objects are destroyed while their scene still exists. Clearing m_Made afterwards keeps
    // TearDown from destroying them a second time.
    DestroyObjectChecked(&hero);
    DestroyObjectChecked(&bare);
    m_Made.clear();
    DestroySceneManager();
}

TEST_F(SceneAndResourceBindings, LoadingASceneOutsideTheBuildLogsAndGivesNoOperation)
{
    ConsoleCapture capture;
    EXPECT_EQ(VororEngine::SceneManagerApi::LoadSceneAsync(S("Nowhere")), nullptr);
    // The text is searched for inside the capture, so other console output does not disturb the
    // check.
    EXPECT_NE(capture.Get().find("Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
                                 "been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."),
              std::string::npos);
}

TEST_F(SceneAndResourceBindings, SceneEventsTakeOnlyTheirDelegateType)
{
    // This delegate class is a real one but not the type that sceneLoaded takes, so the add has to
    // fail on the type alone.
    ScriptRuntime::Class* plain = Scripting::FindClass("VororEngine.dll", "VororEngine.Events", "VororAction");
    const ScriptRuntime::Method* method = ScriptRuntime::FindMethod(Scripting::FindClass("VororEngine.dll", "VororEngine.SceneManagement", "Scene"), "IsValid", 0);
    ScriptRuntime::DelegateObject* wrong = ScriptRuntime::NewDelegate(plain, nullptr, method);
    EXPECT_EQ(RaisedBy([&] { VororEngine::SceneManagerApi::add_sceneLoaded(wrong); }).rfind("System.InvalidCastException", 0), 0u);
    // The rejected delegate must not have been stored. The null check also relies on other tests
    // removing the handlers they add.
    EXPECT_EQ(VororEngine::SceneManagerApi::sceneLoaded, nullptr);
    VororEngine::SceneManagerApi::Internal_SceneLoaded(VororEngine::Scene{0}, 0); // no handler: nothing
}

// Script listeners hear of scene changes from the scene manager itself; the
// first scene's own load mode reaches them as a single load.
TEST_F(SceneAndResourceBindings, ScriptListenersHearTheSceneManagersEvents)
{
    ScriptRuntime::Class* listener = Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", "SceneListener");
    ScriptRuntime::Class* scene = Scripting::FindClass("VororEngine.dll", "VororEngine.SceneManagement", "Scene");
    ScriptRuntime::Class* mode = Scripting::FindClass("VororEngine.dll", "VororEngine.SceneManagement", "LoadSceneMode");
    ScriptRuntime::Class* pair[] = {scene, mode};
    // This array serves two delegate types: its first entry alone describes the unloaded event,
    // both entries the active scene change.
    ScriptRuntime::Class* scenes[] = {scene, scene};
    auto* loaded = ScriptRuntime::NewDelegate(VororEngine::ActionClass(pair, 2), nullptr, ScriptRuntime::FindMethod(listener, "OnLoaded", 2));
    auto* unloaded = ScriptRuntime::NewDelegate(VororEngine::ActionClass(scenes, 1), nullptr, ScriptRuntime::FindMethod(listener, "OnUnloaded", 1));
    auto* changed = ScriptRuntime::NewDelegate(VororEngine::ActionClass(scenes, 2), nullptr, ScriptRuntime::FindMethod(listener, "OnActiveChanged", 2));
    VororEngine::SceneManagerApi::add_sceneLoaded(loaded);
    VororEngine::SceneManagerApi::add_sceneUnloaded(unloaded);
    VororEngine::SceneManagerApi::add_activeSceneChanged(changed);
    RuntimeSceneManager& manager = GetSceneManager();
    DestroySceneManager();
    // The log is shared by the test scripts, so entries from earlier work are dropped before the
    // first scene is created.
    TestScripts::Log().clear();

    VororScene& first = manager.CreateScene("First.voror");
    VororScene& second = manager.CreateScene("Second.voror");
    const std::string a = std::to_string(first.GetHandle()), b = std::to_string(second.GetHandle());
    // The load callbacks are invoked by the test itself. Creating the scenes adds no "loaded"
    // entries to the log, as the expected list shows.
    GetSceneLoadCallbacks().sceneLoaded.Invoke(first.GetHandle(), kLoadSceneFirst);
    GetSceneLoadCallbacks().sceneLoaded.Invoke(second.GetHandle(), kLoadSceneAdditive);
    manager.SetActiveScene(&second);
    manager.SetActiveScene(&second); // no change, no event
    // second is the active scene at this point, so unloading it first makes the other scene active
    // and then reports the unload.
    manager.UnloadScene(second);
    EXPECT_FALSE(manager.UnloadScene(first)) << "the last loaded scene stays";
    // Creating the first scene changes the active handle from 0 to that scene. kLoadSceneFirst
    // arrives as mode 0 and the additive load as mode 1. The repeated SetActiveScene and the
    // refused unload leave no entry.
    EXPECT_EQ(TestScripts::Log(), (std::vector<std::string>{"active 0 " + a, "loaded " + a + " 0", "loaded " + b + " 1", "active " + a + " " + b,
                                                            "active " + b + " " + a, "unloaded " + b}));

    // The events are static, so handlers left in place would go on receiving the scene changes of
    // later tests.
    VororEngine::SceneManagerApi::remove_sceneLoaded(loaded);
    VororEngine::SceneManagerApi::remove_sceneUnloaded(unloaded);
    VororEngine::SceneManagerApi::remove_activeSceneChanged(changed);
}

namespace
{
class CountedOperation : public PreloadManagerOperation
{
public:
    // Counts across the whole process and is not reset. The test that reads it expects exactly 1,
    // so queueing another operation of this class elsewhere would change that result.
    static inline int integrated = 0;

protected:
    void RunOnLoadingThread() override { SetProgress(0.5f); }
    void FinishOnMainThread() override { ++integrated; }
};
} // namespace

TEST_F(SceneAndResourceBindings, AsyncOperationRecords)
{
    auto engineOp = std::make_shared<CountedOperation>();
    auto* op = static_cast<VororEngine::AsyncOperation*>(Binding::NewAsyncOperationObject(engineOp));
    // One reference is the local pointer, the other belongs to the record behind the script
    // object.
    EXPECT_EQ(engineOp.use_count(), 2) << "the record keeps the operation alive";
    EXPECT_EQ(op->get_priority(), 0);
    op->set_priority(3);
    EXPECT_EQ(op->get_priority(), 3);
    EXPECT_EQ(engineOp->GetPriority(), 3) << "the priority is the operation's own";
    {
        ConsoleCapture capture;
        // A negative value is not just refused: it is logged and stored as 0, replacing the 3 set
        // before.
        op->set_priority(-5);
        EXPECT_NE(capture.Get().find("Priority can't be set to negative value"), std::string::npos);
    }
    EXPECT_EQ(op->get_priority(), 0);
    op->set_allowSceneActivation(false);
    EXPECT_TRUE(op->get_allowSceneActivation()) << "only a scene load holds its activation";
    GetPreloadManager().AddToQueue(engineOp);
    // Waiting also runs the main-thread half of the operation, which is where the counter goes up.
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(op->get_isDone());
    EXPECT_EQ(CountedOperation::integrated, 1);

    op->Finalize();
    op->Finalize(); // a released record is not released twice
    // The count is back to 1: the queue has let go of the operation, and the second Finalize took
    // no further reference away.
    EXPECT_EQ(engineOp.use_count(), 1);
    EXPECT_EQ(RaisedBy([&] { op->get_isDone(); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { op->set_priority(1); }), "System.NullReferenceException: GetRef");
}

namespace
{
// Records the order in which the loading thread runs operations; the first
// one queued holds the thread until released, so that the rest queue up.
class OrderedOperation : public PreloadManagerOperation
{
public:
    // The operation keeps a reference to the caller's vector and a pointer to the flag, so both
    // must outlive it. Without a flag it does not wait.
    OrderedOperation(std::string name, std::vector<std::string>& order, std::atomic<bool>* hold = nullptr) : m_Name(std::move(name)), m_Order(order), m_Hold(hold) {}
    std::atomic<bool> started{false};

protected:
    void RunOnLoadingThread() override
    {
        // Set before the wait below, so the test can tell that the loading thread is now occupied
        // by this operation.
        started = true;
        while (m_Hold && m_Hold->load())
            std::this_thread::yield();
        // The vector has no lock. Operations append to it one after another on the loading thread,
        // and the test reads it after WaitForAllOperations.
        m_Order.push_back(m_Name);
    }
    void FinishOnMainThread() override {}

private:
    std::string m_Name;
    std::vector<std::string>& m_Order;
    std::atomic<bool>* m_Hold;
};
} // namespace

TEST_F(SceneAndResourceBindings, ScriptPrioritiesChooseWhatTheLoadingThreadTakesNext)
{
    std::vector<std::string> order;
    std::atomic<bool> hold{true};
    auto blocker = std::make_shared<OrderedOperation>("blocker", order, &hold);
    GetPreloadManager().AddToQueue(blocker);
    // Queueing the rest before the thread has taken the blocker could let one with a higher
    // priority run first, and the expected order would no longer hold.
    while (!blocker->started)
        std::this_thread::yield();
    // Equal priorities keep their queue order; a higher one goes first.
    const struct
    {
        const char* name;
        int32_t priority;
    } queued[] = {{"low", 0}, {"high", 5}, {"high too", 5}, {"middle", 2}};
    std::vector<VororEngine::AsyncOperation*> requests;
    for (const auto& q : queued)
    {
        auto op = std::make_shared<OrderedOperation>(q.name, order);
        auto* request = static_cast<VororEngine::AsyncOperation*>(Binding::NewAsyncOperationObject(op));
        // The priority is set before the operation is queued, so it already counts when the
        // operation takes its place.
        request->set_priority(q.priority);
        GetPreloadManager().AddToQueue(op);
        requests.push_back(request);
    }
    // The blocker has to be released before the wait, which would otherwise never end.
    hold = false;
    GetPreloadManager().WaitForAllOperations();
    // The priorities 0, 5, 5, 2 come out as 5, 5, 2, 0 behind the blocker, and "high" stays ahead
    // of "high too" because it was queued first.
    EXPECT_EQ(order, (std::vector<std::string>{"blocker", "high", "high too", "middle", "low"}));
    for (VororEngine::AsyncOperation* request : requests)
    {
        EXPECT_TRUE(request->get_isDone());
        request->Finalize();
    }
}

namespace
{
// A bundle load without an archive: its integration makes an empty bundle,
// which only the compatibility check refuses.
class EmptyBundleLoad : public AssetBundleLoadFromAsyncOperation
{
public:
    EmptyBundleLoad() : AssetBundleLoadFromAsyncOperation("empty.bundle") {}

protected:
    void FinishOnMainThread() override
    {
        // A false result means that the bundle was refused. LogError then writes the message the
        // test looks for in its checked pass.
        if (!CreateAssetBundle("archive:/none/none"))
            LogError();
    }
};
} // namespace

TEST_F(SceneAndResourceBindings, AssetBundleCreateRequestWaitsForTheBundle)
{
    // The bundle registry is a global the start-up makes.
    RunStaticInitializers();
    CreatePersistentManager();
    for (bool checks : {true, false})
    {
        SCOPED_TRACE(checks ? "compatibility checked" : "checks disabled");
        auto load = std::make_shared<EmptyBundleLoad>();
        auto* request = static_cast<VororEngine::AssetBundleCreateRequest*>(Binding::NewAsyncOperationObject(load, "AssetBundleCreateRequest"));
        ASSERT_NE(request, nullptr);
        // The choice is made before the load is queued, since the check happens during the
        // integration.
        if (!checks)
            request->DisableCompatibilityChecks();
        GetPreloadManager().AddToQueue(load);
        ConsoleCapture capture;
        // No separate wait is needed: this getter blocks until the load has finished, so isDone is
        // already true on the next line.
        VororEngine::AssetBundle* bundle = request->get_assetBundle();
        EXPECT_TRUE(request->get_isDone()) << "asking for the bundle ran the queue to the load's end";
        if (checks)
        {
            EXPECT_EQ(bundle, nullptr);
            EXPECT_NE(capture.Get().find("The AssetBundle 'empty.bundle' could not be loaded because it is not compatible"), std::string::npos);
        }
        else
        {
            ASSERT_NE(bundle, nullptr);
            // The script object holds a pointer to its native object, and the cast confirms that
            // this really is an asset bundle.
            auto* native = dynamic_object_cast<AssetBundle>(static_cast<Object*>(VororEngine::CachedPtrOf(bundle)));
            ASSERT_NE(native, nullptr);
            EXPECT_EQ(native->GetInstanceID(), load->GetAssetBundleInstanceID());
            // The bundle made in this pass is unloaded here, so it does not stay registered after
            // the test.
            UnloadAssetBundle(native, true);
        }
        request->Finalize();
        EXPECT_EQ(RaisedBy([&] { request->get_assetBundle(); }), "System.NullReferenceException: GetRef");
    }
    // A record of another kind of operation is no bundle request.
    auto* plain = static_cast<VororEngine::AssetBundleCreateRequest*>(
        Binding::NewAsyncOperationObject(std::make_shared<CountedOperation>(), "AssetBundleCreateRequest"));
    // The script object has the request class, but its record holds a CountedOperation. The native
    // type decides, and the mismatch raises the same error as a released record.
    EXPECT_EQ(RaisedBy([&] { plain->DisableCompatibilityChecks(); }), "System.NullReferenceException: GetRef");
    plain->Finalize();
}

TEST_F(SceneAndResourceBindings, AssetBundleRequestKeepsTheAssetsOfTheRequestedType)
{
    GameObject& first = Make("first", nullptr);
    GameObject& second = Make("second", nullptr);
    ScriptRuntime::Class* transformClass = Scripting::FindClass("VororEngine.dll", "VororEngine", "Transform");
    auto load = std::make_shared<AssetBundleLoadAssetOperation>(transformClass);
    // Game objects are not transforms; destroyed objects are skipped.
    GameObject& gone = CreateGameObject("gone", "Transform", nullptr);
    // Four ids go in and two survive: the game object has the wrong type and the transform of gone
    // no longer exists by the time the assets are read. The survivors keep the order in which they
    // were added.
    for (int32_t id : {first.GetInstanceID(), gone.GetComponentAtIndex(0).GetInstanceID(), first.GetComponentAtIndex(0).GetInstanceID(),
                       second.GetComponentAtIndex(0).GetInstanceID()})
        load->AddLoadedObject(id);
    // Destroyed after its id was added, so the operation holds an id that no longer leads to an
    // object.
    DestroyObjectChecked(&gone);
    auto* request = static_cast<VororEngine::AssetBundleRequest*>(Binding::NewAsyncOperationObject(load, "AssetBundleRequest"));
    GetPreloadManager().AddToQueue(load);

    VororEngine::Object* asset = request->get_asset();
    EXPECT_TRUE(request->get_isDone()) << "reading the assets waits for the load";
    // The single asset is the first one that passes the filter, not the first id in the list.
    EXPECT_EQ(VororEngine::CachedPtrOf(asset), &first.GetComponentAtIndex(0));
    ScriptRuntime::Array* all = request->get_allAssets();
    ASSERT_EQ(ScriptRuntime::GetArrayLength(all), 2);
    EXPECT_EQ(VororEngine::CachedPtrOf(ScriptRuntime::ArrayGetRef(all, 0)), &first.GetComponentAtIndex(0));
    EXPECT_EQ(VororEngine::CachedPtrOf(ScriptRuntime::ArrayGetRef(all, 1)), &second.GetComponentAtIndex(0));
    // The array is typed as Object even though the request asked for transforms.
    EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetElementClass(ScriptRuntime::GetObjectClass(all))), "Object");

    auto none = std::make_shared<AssetBundleLoadAssetOperation>(transformClass);
    auto* empty = static_cast<VororEngine::AssetBundleRequest*>(Binding::NewAsyncOperationObject(none, "AssetBundleRequest"));
    GetPreloadManager().AddToQueue(none);
    // A load that found nothing gives a null asset but a real array of length 0.
    EXPECT_EQ(empty->get_asset(), nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(empty->get_allAssets()), 0);
    request->Finalize();
    empty->Finalize();
    EXPECT_EQ(RaisedBy([&] { request->get_allAssets(); }), "System.NullReferenceException: GetRef");
}

TEST_F(SceneAndResourceBindings, UnloadingUnusedAssetsIsQueued)
{
    VororEngine::AsyncOperation* op = VororEngine::Resources::UnloadUnusedAssets();
    ASSERT_NE(op, nullptr);
    // This has to be checked before the wait below, which empties the queue.
    EXPECT_TRUE(GetPreloadManager().HasPendingOperations());
    // Cancelled here, so that the collection does not sweep the other tests' objects.
    Binding::RecordOrRaise<Binding::AsyncOperationRecord>(op).operation->Cancel();
    GetPreloadManager().WaitForAllOperations();
    // A cancelled operation still counts as done, so a script waiting on it is released.
    EXPECT_TRUE(op->get_isDone());
}

TEST_F(SceneAndResourceBindings, LoadByPathFindsTheObjectOrItsComponent)
{
    GameObject& hero = Make("hero", "sprites/hero");
    ScriptRuntime::Object* heroScript = Scripting::GetOrCreateScriptObject(&hero).Get();

    EXPECT_EQ(VororEngine::Resources::Load(S("Sprites\\HERO")), heroScript) << "backslashes and letter case";
    // The entry refers to the game object. Asking for a component type makes the lookup go on to
    // that object's components.
    ScriptRuntime::Object* transform = VororEngine::Resources::Load(S("sprites/hero"), TypeOfClass("VororEngine", "Transform"));
    EXPECT_EQ(VororEngine::CachedPtrOf(transform), &hero.GetComponentAtIndex(0)) << "the component of a game object entry";
    // An unknown path is an ordinary result and gives null, whereas a null type raises.
    EXPECT_EQ(VororEngine::Resources::Load(S("sprites/villain")), nullptr);
    EXPECT_EQ(RaisedBy([] { EngineCall::Resources_Load(S("sprites/hero"), nullptr); }), "System.NullReferenceException: (null)");
}

// An operation the main thread must finish at once; its integration files an entry.
class FilingOperation : public PreloadManagerOperation
{
public:
    explicit FilingOperation(std::function<void()> file) : m_File(std::move(file)) {}
    bool RequiresImmediateCompletion() const override { return true; }
    void RunOnLoadingThread() override {}
    void FinishOnMainThread() override { m_File(); }

private:
    std::function<void()> m_File;
};

// A load finishes what is pending before it looks the path up: what that
// integration does (a scene load's unload of unused assets) then cannot
// undo the object it hands back.
TEST_F(SceneAndResourceBindings, LoadsFinishThePendingIntegrationBeforeTheLookup)
{
    for (bool all : {false, true})
    {
        GameObject& late = Make("late", nullptr);
        // The path is not in the table when the load is called; the pending operation files it. A
        // lookup that came before the integration would find nothing.
        GetPreloadManager().AddToQueue(std::make_shared<FilingOperation>(
            [&late] { GetResourceManagerPtr()->m_Container.emplace("late/asset", ResourceReference(late.GetInstanceID())); }));
        ScriptRuntime::Object* found = nullptr;
        if (all)
        {
            ScriptRuntime::Array* loaded = VororEngine::Resources::LoadAll(S("late"));
            // LoadAll gets the folder "late" and must return exactly the one entry below it. Any
            // other count leaves found null and fails the check.
            found = ScriptRuntime::GetArrayLength(loaded) == 1 ? ScriptRuntime::ArrayGetRef(loaded, 0) : nullptr;
        }
        else
            found = VororEngine::Resources::Load(S("late/asset"));
        EXPECT_EQ(VororEngine::CachedPtrOf(found), &late) << (all ? "LoadAll" : "Load");
        // Drops this pass's entry, so the second pass can find only the one its own operation
        // files.
        GetResourceManagerPtr()->m_Container.clear();
    }
}

TEST_F(SceneAndResourceBindings, LoadAllMatchesTheFolderButNotLongerNames)
{
    GameObject& a = Make("a", "sprites/a");
    GameObject& folder = Make("folder", "sprites");
    // Shares the first seven letters with the folder but has "h" where a slash would have to
    // follow, so it must not match.
    Make("sheet", "spritesheet");
    GameObject& nested = Make("b", "sprites/deep/b");

    ScriptRuntime::Array* all = VororEngine::Resources::LoadAll(S("SPRITES"));
    std::vector<void*> natives;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(all); ++i)
        natives.push_back(VororEngine::CachedPtrOf(ScriptRuntime::ArrayGetRef(all, i)));
    // "sprites" comes first as the shortest, then "sprites/a" before "sprites/deep/b" because "a"
    // sorts before "d". The query is in upper case, so letter case is ignored here too.
    EXPECT_EQ(natives, (std::vector<void*>{&folder, &a, &nested})) << "table order: paths in unsigned byte order";

    // The two missing arguments are told apart: a null path is an argument error with a message, a
    // null type a null reference.
    EXPECT_EQ(RaisedBy([] { EngineCall::Resources_LoadAll(nullptr, TypeOfClass("VororEngine", "Object")); }),
              "System.ArgumentException: Input path is null.");
    EXPECT_EQ(RaisedBy([] { EngineCall::Resources_LoadAll(S("sprites"), nullptr); }), "System.NullReferenceException: (null)");
}

TEST_F(SceneAndResourceBindings, FindObjectsOfTypeAllAndItsTypeChecks)
{
    GameObject& go = Make("probe", nullptr);
    ScriptRuntime::Array* transforms = VororEngine::Resources::FindObjectsOfTypeAll(TypeOfClass("VororEngine", "Transform"));
    bool found = false;
    // Other transforms may be alive in the process, so the loop looks for this one and makes no
    // claim about the array's length.
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(transforms); ++i)
        found |= VororEngine::CachedPtrOf(ScriptRuntime::ArrayGetRef(transforms, i)) == &go.GetComponentAtIndex(0);
    EXPECT_TRUE(found);

    ConsoleCapture capture;
    // A bad type does not raise here: the call returns null and logs. One capture covers both
    // calls, and the two messages tell them apart.
    EXPECT_EQ(VororEngine::Resources::FindObjectsOfTypeAll(nullptr), nullptr);
    EXPECT_EQ(VororEngine::Resources::FindObjectsOfTypeAll(ScriptRuntime::SystemTypeFromClass(ScriptRuntime::FindCorlibClass("System", "String"))),
              nullptr);
    EXPECT_NE(capture.Get().find("FindAllObjectsOfType: Invalid Type"), std::string::npos);
    EXPECT_NE(capture.Get().find("FindAllObjectsOfType: The type has to be derived from VororEngine.Object. Type is System.String."), std::string::npos);
}

TEST_F(SceneAndResourceBindings, BuiltinResourcesNeedAPath)
{
    ScriptRuntime::Object* type = TypeOfClass("VororEngine", "Object");
    EXPECT_EQ(RaisedBy([&] { EngineCall::Resources_GetBuiltinResource(type, S("")); }), "System.ArgumentException: Invalid path");
    EXPECT_EQ(RaisedBy([&] { EngineCall::Resources_GetBuiltinResource(type, nullptr); }), "System.ArgumentException: Invalid path");
    // With a path given, a null type is what remains to fail, and it raises a null reference
    // instead of the path error.
    EXPECT_EQ(RaisedBy([] { EngineCall::Resources_GetBuiltinResource(nullptr, S("Arial.ttf")); }), "System.NullReferenceException: (null)");
}
