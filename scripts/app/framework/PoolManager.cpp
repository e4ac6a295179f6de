/*
 * Hands out prefab instances for reuse and loads named assets through a cache. PoolManager::Get
 * finds or builds the PrefabPool for a name, and the pool either reuses a returned instance or
 * creates one. Each created instance is marked with a PoolItem, which lets PoolManager::Release
 * find the way back to its pool. Moving between a pool's two lists goes along with moving between
 * its two container objects. ResourceCache is separate: its maps are made by a class constructor
 * that the loaders trigger before they read them.
 */
#include "scripts/app/framework/PoolManager.h"

#include <mutex>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::ListObject;
using ScriptRuntime::String;
using VororEngine::GameObject;

// Indexed by PoolCategory, so the order must match the enum. The same names serve as prefab
// folders, as group objects and as the script enum's value names.
constexpr const char* kCategoryNames[] = {"Rows", "Icons"};

// These pointers are filled through kClasses when Enter runs and are null before that, so a
// function that uses one calls Enter first.
Class* s_PoolManager = nullptr;
Class* s_PrefabPool = nullptr;
Class* s_PoolItem = nullptr;
Class* s_ResourceCache = nullptr;
Class* s_GameObject = nullptr;
Class* s_Material = nullptr;
Class* s_Sprite = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "PoolManager", &s_PoolManager},
    {kAppAssembly, kAppNamespace, "PrefabPool", &s_PrefabPool},
    {kAppAssembly, kAppNamespace, "PoolItem", &s_PoolItem},
    {kAppAssembly, kAppNamespace, "ResourceCache", &s_ResourceCache},
    {"VororEngine.dll", "VororEngine", "GameObject", &s_GameObject},
    {"VororEngine.dll", "VororEngine", "Material", &s_Material},
    {"VororEngine.dll", "VororEngine", "Sprite", &s_Sprite},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
std::mutex s_InstanceLock;

void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }
std::string CategoryName(int32_t category)
{
    // A category outside the table falls back to its number: 1 gives "Icons", 5 gives "5".
    return category >= 0 && category < int32_t(std::size(kCategoryNames)) ? kCategoryNames[category] : std::to_string(category);
}

void MoveUnder(GameObject* go, GameObject* parent) { SetParentOf(go, parent, false); }

int32_t IndexOf(ListObject* list, GameObject* go)
{
    // Compares addresses only, so an entry whose object has been destroyed can still be found and
    // removed.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
        if (*static_cast<GameObject**>(ScriptRuntime::ListElementAddress(list, i)) == go) return i;
    return -1;
}

void AddOnce(ListObject* list, GameObject* go)
{
    // Keeps a list free of duplicates, which is why Remove can stop after one entry and why
    // releasing an instance twice does no harm.
    if (IndexOf(list, go) < 0) ScriptRuntime::ListAdd(list, &go);
}

void Remove(ListObject* list, GameObject* go)
{
    if (const int32_t i = IndexOf(list, go); i >= 0) ScriptRuntime::ListRemoveAt(list, i);
}

VororEngine::Object* LoadCached(ScriptRuntime::DictionaryObject* cache, const char* prefix, Class* type, String* assetName, bool useCache)
{
    // The key is the bare asset name without the prefix; materials and sprites may share a name
    // because each kind has its own map.
    if (useCache)
        if (void* slot = ScriptRuntime::DictionaryFind(cache, &assetName)) return *static_cast<VororEngine::Object**>(slot);
    const std::string path = prefix + ScriptRuntime::StringToUtf8(assetName);
    // For a material "ButtonMark" the path is "Materials/ButtonMark". The cast turns an asset of
    // another type into null, so it is reported as a miss too.
    auto* asset = static_cast<VororEngine::Object*>(ScriptRuntime::As(VororEngine::Resources::Load(ScriptRuntime::NewString(path), VororEngine::TypeOf(type)), type));
    if (!Alive(asset))
    {
        VelmoraDebug::Warn(ScriptRuntime::NewString("ResourceCache: no " + std::string(ScriptRuntime::GetClassName(type)) + " " + path));
        return nullptr; // a miss is never cached: the next call looks again
    }
    // With useCache false the map is neither read nor written, so such a load does not replace an
    // entry already kept.
    if (useCache) ScriptRuntime::DictionarySet(cache, &assetName, &asset);
    return asset;
}

// Runs as the script class's static constructor, registered in DefinePoolManager. Until it has run
// both maps are null.
void ResourceCacheConstructor()
{
    Enter();
    Class* string = ScriptRuntime::FindCorlibClass("System", "String");
    ResourceCache::materials = ScriptRuntime::NewDictionary(string, s_Material);
    ResourceCache::others = ScriptRuntime::NewDictionary(string, s_Sprite);
}

// An empty object type to register the script class ResourceCache with, as the C++ ResourceCache
// holds only statics and is no script object.
struct StaticClass : ScriptRuntime::Object
{
};
} // namespace

GameObject* PrefabPool::Take()
{
    const int32_t count = ScriptRuntime::ListCount(free);
    // The count is read again on each pass, so the index stays inside the list should it shrink
    // during the loop.
    for (int32_t i = 0; i < count && i < ScriptRuntime::ListCount(free); ++i)
    {
        GameObject* go = *static_cast<GameObject**>(ScriptRuntime::ListElementAddress(free, i));
        // A returned instance that is active again is being used by someone, so it is passed over,
        // as is a destroyed one.
        if (!Alive(go) || EngineCall::GameObject_get_activeInHierarchy(go)) continue;
        MoveUnder(go, active);
        // activeInHierarchy is also false for an object that is itself active under an inactive
        // parent, so the switch is still needed. The caller receives an inactive instance and
        // turns it on.
        EngineCall::GameObject_SetActive(go, false);
        // Added to the one list before it leaves the other, so the instance is listed at every
        // moment; Release keeps the same order.
        AddOnce(inUse, go);
        Remove(free, go);
        return go;
    }
    return Create();
}

GameObject* PrefabPool::Create()
{
    Enter();
    // The prefab is loaded on first need and kept. With category 0 and the name "Card" the path is
    // "Pool/Rows/Card".
    if (!Alive(prefab))
    {
        const std::string path = kPoolPrefabPrefix + CategoryName(category) + "/" + ScriptRuntime::StringToUtf8(name);
        prefab = static_cast<GameObject*>(ScriptRuntime::As(VororEngine::Resources::Load(ScriptRuntime::NewString(path)), s_GameObject));
        if (!Alive(prefab))
        {
            VelmoraDebug::Warn(ScriptRuntime::NewString("PoolManager: no prefab " + path));
            // Drops whatever the failed load left, so the next call tries the path again.
            prefab = nullptr;
            return nullptr;
        }
    }
    auto* go = static_cast<GameObject*>(ScriptRuntime::As(VororEngine::ObjectApi::Instantiate(prefab), s_GameObject));
    if (!go) return nullptr;
    EngineCall::GameObject_SetActive(go, false);
    // Replaces the name that the clone was given with the plain prefab name.
    EngineCall::Object_set_name(go, name);
    MoveUnder(go, active);
    auto* item = static_cast<PoolItem*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(s_PoolItem)), s_PoolItem));
    // A prefab may already carry a PoolItem; one is added only if it is missing. Init then stores
    // the name under which PoolManager keeps the pool.
    if (!Alive(item)) item = static_cast<PoolItem*>(ScriptRuntime::As(go->AddComponent(VororEngine::TypeOf(s_PoolItem)), s_PoolItem));
    if (item) item->Init(name, category);
    // A new instance counts as in use from the start and enters the free list only through
    // Release.
    ScriptRuntime::ListAdd(inUse, &go);
    return go;
}

void PrefabPool::Release(GameObject* instance)
{
    MoveUnder(instance, storage);
    EngineCall::GameObject_SetActive(instance, false);
    AddOnce(free, instance);
    Remove(inUse, instance);
}

PoolManager* PoolManager::s_Instance = nullptr;

PoolManager* PoolManager::get_Instance()
{
    Enter();
    if (!s_Instance)
    {
        std::lock_guard<std::mutex> lock(s_InstanceLock);
        // Tested again under the lock, since another caller may have made the manager while this
        // one waited. Awake writes the same pointer without locking, so it can run inside
        // AddComponent while the lock is held.
        if (!s_Instance)
        {
            GameObject* go = NewGameObject(ScriptRuntime::InternString(kPoolManagerName));
            s_Instance = static_cast<PoolManager*>(ScriptRuntime::As(go->AddComponent(VororEngine::TypeOf(s_PoolManager)), s_PoolManager));
        }
    }
    return s_Instance;
}

void PoolManager::Construct()
{
    Enter();
    pools = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"), s_PrefabPool);
}

void PoolManager::Awake()
{
    // A manager that was not made by get_Instance registers itself here; if one is already
    // registered, that one stays.
    if (!s_Instance) s_Instance = this;
}

void PoolManager::OnDestroy()
{
    // Only the registered manager clears the pointer, so destroying a spare leaves the real one
    // reachable. The next get_Instance after a clear starts with no pools.
    if (s_Instance == this) s_Instance = nullptr;
}

GameObject* PoolManager::Get(String* prefabName, int32_t category, bool forceNew)
{
    Enter();
    // Pools are keyed by name alone, so the category matters only on the first request for a name.
    // forceNew skips the free list, yet the instance still joins the same pool on release.
    if (void* slot = ScriptRuntime::DictionaryFind(pools, &prefabName))
    {
        auto* pool = *static_cast<PrefabPool**>(slot);
        return forceNew ? pool->Create() : pool->Take();
    }
    const std::string base = ScriptRuntime::StringToUtf8(prefabName);
    // For "Card" in category 0 this gives "Rows" beneath the manager, with "Card_Free" and
    // "Card_Used" beneath it.
    GameObject* group = EnsureChild(get_gameObject(), ScriptRuntime::NewString(CategoryName(category)));
    auto* pool = static_cast<PrefabPool*>(ScriptRuntime::NewObject(s_PrefabPool));
    pool->name = prefabName;
    pool->category = category;
    pool->storage = EnsureChild(group, ScriptRuntime::NewString(base + kPoolFreeSuffix));
    pool->active = EnsureChild(group, ScriptRuntime::NewString(base + kPoolUsedSuffix));
    pool->free = ScriptRuntime::NewList(s_GameObject);
    pool->inUse = ScriptRuntime::NewList(s_GameObject);
    ScriptRuntime::DictionarySet(pools, &prefabName, &pool);
    // Null when the prefab cannot be loaded; the pool stays registered, so a later request tries
    // again.
    return forceNew ? pool->Create() : pool->Take();
}

void PoolManager::Release(GameObject* instance)
{
    Enter();
    if (!Alive(instance)) return;
    auto* item = static_cast<PoolItem*>(ScriptRuntime::As(instance->GetComponent(VororEngine::TypeOf(s_PoolItem)), s_PoolItem));
    // An instance without a named PoolItem, or whose pool is unknown, is left as it is, neither
    // moved nor destroyed.
    if (!Alive(item) || !item->name) return;
    if (void* slot = ScriptRuntime::DictionaryFind(pools, &item->name)) (*static_cast<PrefabPool**>(slot))->Release(instance);
}

ScriptRuntime::DictionaryObject* ResourceCache::materials = nullptr;
ScriptRuntime::DictionaryObject* ResourceCache::others = nullptr;

// Goes through the cache, so repeated calls give the same material once it has loaded.
VororEngine::Object* ResourceCache::GetSharedMaterial() { return LoadMaterial(ScriptRuntime::InternString(kSharedMaterialName), true); }

VororEngine::Object* ResourceCache::LoadMaterial(String* assetName, bool useCache)
{
    Enter();
    // Must follow Enter, which fills s_ResourceCache, and come before the maps are read, because
    // the constructor creates them.
    ScriptRuntime::RunClassConstructor(s_ResourceCache);
    return LoadCached(materials, kMaterialPrefix, s_Material, assetName, useCache);
}

VororEngine::Object* ResourceCache::LoadOther(String* assetName, bool useCache)
{
    Enter();
    ScriptRuntime::RunClassConstructor(s_ResourceCache);
    return LoadCached(others, kSpritePrefix, s_Sprite, assetName, useCache);
}

void DefinePoolManager(ScriptRuntime::ModuleBuilder& m)
{
    {
        // Values come from kCategoryNames, giving Rows 0 and Icons 1, so script names and folder
        // names cannot drift apart.
        auto e = m.DefineEnum<PoolCategory>(kAppNamespace, "PoolCategory");
        for (int32_t i = 0; i < int32_t(std::size(kCategoryNames)); ++i)
            e.Value(kCategoryNames[i], i);
    }
    m.DefineClass<PoolItem>(kAppNamespace, "PoolItem")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("name", &PoolItem::name, ScriptRuntime::kFieldPrivate)
        .Field("category", &PoolItem::category, ScriptRuntime::kFieldPrivate)
        .Method<&PoolItem::get_Name>("get_Name")
        .Method<&PoolItem::get_Category>("get_Category")
        .Method<&PoolItem::Init>("Init", {"name", "category"});
    const char* objects = "System.Collections.Generic.List`1[VororEngine.GameObject]";
    using P = PrefabPool;
    m.DefineClass<PrefabPool>(kAppNamespace, "PrefabPool")
        .Field("name", &P::name, ScriptRuntime::kFieldPrivate)
        .Field("category", &P::category, "PoolCategory", ScriptRuntime::kFieldPrivate)
        .Field("prefab", &P::prefab, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("storage", &P::storage, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("active", &P::active, "VororEngine.GameObject", ScriptRuntime::kFieldPrivate)
        .Field("free", &P::free, objects, ScriptRuntime::kFieldPrivate)
        .Field("inUse", &P::inUse, objects, ScriptRuntime::kFieldPrivate)
        .Method<&P::Take>("Take")
        .Method<&P::Create>("Create")
        .Method<&P::Release>("Release", {"instance"});
    using M = PoolManager;
    m.DefineClass<PoolManager>(kAppNamespace, "PoolManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pools", &M::pools, "System.Collections.Generic.Dictionary`2[System.String,PrefabPool]", ScriptRuntime::kFieldPrivate)
        .StaticField("instance", &M::s_Instance, ScriptRuntime::kFieldPrivate)
        .Method<&M::get_Instance>("get_Instance")
        .Method<&M::Construct>(".ctor")
        .Method<&M::Awake>("Awake")
        .Method<&M::OnDestroy>("OnDestroy")
        .Method<&M::Get>("Get", {"name", "category", "forceNew"})
        .Method<&M::Release>("Release", {"instance"});
    using R = ResourceCache;
    // StaticClass stands in as the registered type, while the fields and methods point at the
    // statics of ResourceCache.
    m.DefineClass<StaticClass>(kAppNamespace, "ResourceCache")
        .ClassConstructor(&ResourceCacheConstructor)
        .StaticField("materials", &R::materials, "System.Collections.Generic.Dictionary`2[System.String,VororEngine.Material]", ScriptRuntime::kFieldPrivate)
        .StaticField("others", &R::others, "System.Collections.Generic.Dictionary`2[System.String,VororEngine.Sprite]", ScriptRuntime::kFieldPrivate)
        .Method<&R::GetSharedMaterial>("GetSharedMaterial")
        .Method<&R::LoadMaterial>("LoadMaterial", {"name", "useCache"})
        .Method<&R::LoadOther>("LoadOther", {"name", "useCache"});
}
} // namespace Kavrim
