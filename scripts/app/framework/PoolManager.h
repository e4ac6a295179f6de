// PoolManager: instances of prefabs by name, handed out and taken back for
// reuse. Each prefab name has a PrefabPool with a container for handed-out
// instances and one for returned ones; every instance carries a PoolItem
// naming its pool. ResourceCache: assets loaded by name, kept once loaded.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
inline constexpr const char* kPoolManagerName = "PoolManager";
inline constexpr const char* kPoolPrefabPrefix = "Pool/";
inline constexpr const char* kPoolFreeSuffix = "_Free";
inline constexpr const char* kPoolUsedSuffix = "_Used";
inline constexpr const char* kMaterialPrefix = "Materials/";
inline constexpr const char* kSpritePrefix = "Sprites/";
inline constexpr const char* kSharedMaterialName = "ButtonMark";

enum PoolCategory : int32_t
{
    PoolCategory_Rows = 0,
    PoolCategory_Icons = 1,
};

struct PoolItem : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* name;
    int32_t category;

    ScriptRuntime::String* get_Name() { return name; }
    int32_t get_Category() { return category; }
    void Init(ScriptRuntime::String* prefabName, int32_t prefabCategory)
    {
        name = prefabName;
        category = prefabCategory;
    }
};

struct PrefabPool : ScriptRuntime::Object
{
    ScriptRuntime::String* name;
    int32_t category;
    VororEngine::GameObject* prefab;
    VororEngine::GameObject* storage;
    VororEngine::GameObject* active;
    ScriptRuntime::ListObject* free;  // List<GameObject>
    ScriptRuntime::ListObject* inUse; // List<GameObject>

    VororEngine::GameObject* Take();
    VororEngine::GameObject* Create();
    void Release(VororEngine::GameObject* instance);
};

struct PoolManager : VororEngine::ScriptBehaviour
{
    ScriptRuntime::DictionaryObject* pools; // string -> PrefabPool

    static PoolManager* s_Instance;
    static PoolManager* get_Instance();

    void Construct();
    void Awake();
    void OnDestroy();
    VororEngine::GameObject* Get(ScriptRuntime::String* prefabName, int32_t category, bool forceNew);
    void Release(VororEngine::GameObject* instance);
};

struct ResourceCache
{
    static ScriptRuntime::DictionaryObject* materials; // string -> Material
    static ScriptRuntime::DictionaryObject* others;    // string -> Sprite

    static VororEngine::Object* GetSharedMaterial();
    static VororEngine::Object* LoadMaterial(ScriptRuntime::String* assetName, bool useCache);
    static VororEngine::Object* LoadOther(ScriptRuntime::String* assetName, bool useCache);
};

void DefinePoolManager(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
