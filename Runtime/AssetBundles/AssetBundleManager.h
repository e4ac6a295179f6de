#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/HashMap.h"
#include "Runtime/Core/String.h"
#include "Runtime/Threads/ReadWriteLock.h"

class AssetBundle;
class AssetBundleLoadAssetOperation;

// Scene paths and names hash their bytes.
struct ScenePathHash
{
    uint32_t operator()(const core::string& text) const;
};

// The registry of loaded bundles: non-scene bundles by name, scene bundles by
// the scenes they carry. The loading thread walks the bundles' preload ranges
// while the main thread registers and unregisters them, so every table is
// read and written under the lock.
class AssetBundleManager
{
public:
    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    void RegisterAssetBundle(AssetBundle& bundle);
    void UnregisterAssetBundle(AssetBundle* bundle);
    // Call with the lock held.
    AssetBundle* FindAssetBundleByName(const char* name) const;
    // Replaces the IDs by everything that must be loaded with them, scripts
    // first, then each file's objects in file order.
    void CollectPreloadData(AssetBundle* bundle, const std::vector<ConstantString>& dependencies, dynamic_array<int32_t>& ids);
    // A bare scene name or a scene path; gives the container path and the
    // serialized file the scene is stored in.
    bool GetStreamedScenePath(const core::string& query, core::string& containerPath, core::string& serializedFilePath);

    // An asset request's objects stay loaded while it lives: a script reads
    // them after it is done, whatever an unused-asset collection ran meanwhile.
    void AddRequest(const AssetBundleLoadAssetOperation& request);
    void RemoveRequest(const AssetBundleLoadAssetOperation& request);
    // Appends, in ascending order, the instance IDs the done requests hold.
    void CollectRequestObjects(dynamic_array<int32_t>& out);

    ReadWriteLock& GetLock() { return m_Lock; }

private:
    struct NamedBundle
    {
        ConstantString name;
        AssetBundle* bundle;
    };
    typedef core::hash_map<core::string, AssetBundle*, ScenePathHash> SceneMap;

    size_t LowerBoundOfName(const char* name) const;
    AssetBundle* AppendPreloadDataFromBundles(int32_t id, AssetBundle* bundle, const std::vector<ConstantString>& names, dynamic_array<int32_t>& out);
    AssetBundle* FindStreamedScene(const core::string& query, core::string& containerPath);

    std::vector<NamedBundle> m_Names;
    std::vector<const AssetBundleLoadAssetOperation*> m_Requests;
    SceneMap m_ScenePaths;
    SceneMap m_SceneNames;
    ReadWriteLock m_Lock;
};

AssetBundleManager& GetAssetBundleManager();
// Null before the static initialisers made the manager and after their clean-up.
AssetBundleManager* GetAssetBundleManagerPtr();

// Takes the bundle out of the registry and releases its files, archive and
// data folder; with unloadAllLoadedObjects the objects loaded from it go too,
// otherwise they stay without a file behind them.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);
// The scene name a path registers: its last component without extension.
core::string SceneNameOfPath(const core::string& path);
