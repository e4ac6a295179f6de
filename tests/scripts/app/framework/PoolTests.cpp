// The prefab pool and the resource cache.
#include <algorithm>
#include <string>

#include "scripts/app/framework/PoolManager.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace
{
using Kavrim::PoolManager;
using ScriptRuntime::String;
using VororEngine::GameObject;

// These tests drive a pool manager and a resource cache against an in-memory scene, whose asset
// table and load log stand in for the engine's. The fixture registers one prefab and wakes a
// manager; the tests then take and release objects and read the result from parent names and from
// how often a path was loaded. The Get calls inside the expectations change the pool too, so their
// order matters.
String* PoolText(const std::string& s) { return ScriptRuntime::NewStringWithLength(s.data(), s.size()); }

class Pool : public PageSceneTest
{
protected:
    void SetUp() override
    {
        PageSceneTest::SetUp();
        EngineDouble::GameObjectRecord* prefab = world.NewGameObject("Row");
        // The key must be the path the manager builds from category and name: asking for "Row" in
        // the Rows category loads "Pool/Rows/Row".
        scene.assets["Pool/Rows/Row"] = prefab->script;
        EngineDouble::GameObjectRecord* go = world.NewGameObject(Kavrim::kPoolManagerName);
        manager = static_cast<PoolManager*>(world.AddComponent(go, AppClass("PoolManager")));
        EngineDouble::Send(manager, "Awake");
        managerObject = go;
    }
    GameObject* Get(const char* name, bool forceNew = false) { return manager->Get(PoolText(name), Kavrim::PoolCategory_Rows, forceNew); }
    EngineDouble::GameObjectRecord* Record(GameObject* go) { return EngineDouble::OwnerOf(go); }
    PoolManager* manager = nullptr;
    EngineDouble::GameObjectRecord* managerObject = nullptr;
};

// Walks one object through the used container, the free container and back. The Get inside the
// equality check takes it out again, which is why the next Get finds nothing free and has to make
// another.
TEST_F(Pool, GetReleaseGetGivesTheSameObject)
{
    GameObject* first = Get("Row");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(Record(first)->active) << "the caller activates it";
    EXPECT_EQ(Record(first)->name, "Row");
    EXPECT_EQ(Record(first)->parent->name, std::string("Row") + Kavrim::kPoolUsedSuffix);
    manager->Release(first);
    EXPECT_EQ(Record(first)->parent->name, std::string("Row") + Kavrim::kPoolFreeSuffix);
    EXPECT_EQ(Get("Row"), first);
    EXPECT_NE(Get("Row"), first) << "nothing free: a new one";
    EXPECT_NE(Get("Row", true), nullptr);
}

TEST_F(Pool, APoolAndItsContainersAreMadeOnce)
{
    Get("Row");
    Get("Row");
    // Two Gets with no Release between them make two rows, yet the category node and its two
    // containers appear once, the free one before the used one.
    ASSERT_EQ(PageScene::ChildNames(managerObject), (std::vector<std::string>{"Rows"}));
    EXPECT_EQ(PageScene::ChildNames(PageScene::Child(managerObject, "Rows")),
              (std::vector<std::string>{std::string("Row") + Kavrim::kPoolFreeSuffix, std::string("Row") + Kavrim::kPoolUsedSuffix}));
    EXPECT_EQ(std::count(scene.loads.begin(), scene.loads.end(), "Pool/Rows/Row"), 1) << "the prefab loads once";
}

TEST_F(Pool, ForceNewMakesANewOneEvenWithFreeOnes)
{
    GameObject* first = Get("Row");
    manager->Release(first);
    GameObject* forced = Get("Row", true);
    EXPECT_NE(forced, first);
}

TEST_F(Pool, AMissingPrefabWarnsAndIsTriedAgain)
{
    EXPECT_EQ(Get("Nothing"), nullptr);
    EXPECT_EQ(Get("Nothing"), nullptr);
    // Two failed Gets give two loads, so a miss is not remembered and a prefab that turns up later
    // can still be found.
    EXPECT_EQ(std::count(scene.loads.begin(), scene.loads.end(), "Pool/Rows/Nothing"), 2);
}

TEST_F(Pool, ReleasingAnObjectNoPoolMadeChangesNothing)
{
    EngineDouble::GameObjectRecord* stranger = world.NewGameObject("Stranger");
    EngineDouble::GameObjectRecord* holder = world.NewGameObject("Holder");
    // Replacing the engine call makes any reparenting fail the test, even one that would put the
    // object back under the same holder and so pass the parent check below.
    EngineDouble::Add("VororEngine.Transform::SetParent", +[](ScriptRuntime::Object*, ScriptRuntime::Object*, bool) { ADD_FAILURE() << "moved"; });
    stranger->parent = holder;
    manager->Release(static_cast<GameObject*>(stranger->script));
    manager->Release(nullptr);
    EXPECT_EQ(stranger->parent, holder);
}

TEST_F(Pool, ResourceCacheNeverCachesAMiss)
{
    ScriptRuntime::Object* material = world.NewAsset(EngineClass("Material"));
    EXPECT_EQ(Kavrim::ResourceCache::LoadMaterial(PoolText("Glow"), true), nullptr);
    EXPECT_EQ(Kavrim::ResourceCache::LoadMaterial(PoolText("Glow"), true), nullptr);
    scene.assets["Materials/Glow"] = material;
    EXPECT_EQ(Kavrim::ResourceCache::LoadMaterial(PoolText("Glow"), true), material) << "found once it exists";
    scene.assets.erase("Materials/Glow");
    EXPECT_EQ(Kavrim::ResourceCache::LoadMaterial(PoolText("Glow"), true), material) << "cached";
    EXPECT_EQ(Kavrim::ResourceCache::LoadMaterial(PoolText("Glow"), false), nullptr) << "without the cache it looks again";
    // Five calls make four loads: two misses, the first hit and the uncached lookup. The call
    // after the erase adds none, because it is answered from the cache.
    EXPECT_EQ(std::count(scene.loads.begin(), scene.loads.end(), "Materials/Glow"), 4);
}
} // namespace
