/*
 * Finds loaded bundles by name and by scene, gathers the objects to load along with a given one,
 * and unloads bundles. Names sit in a sorted array, scene paths and short scene names in two hash
 * maps; m_Lock guards these and the list of asset requests. UnloadAssetBundle takes a bundle out
 * of the tables before tearing it down, so lookups stop reaching it first. Scene loading and the
 * unused-asset collection call in through hooks that the constructor installs and the destructor
 * removes.
 */
#include "Runtime/AssetBundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/AssetBundles/AssetBundleStreamLoad.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/AssetBundleFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Hashing/XXHash32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
StaticGlobal<AssetBundleManager> gAssetBundleManager("AssetBundle", "AssetBundleManager", true, 1, kMemManager, 16);

const int32_t kScriptAssetClassID = 115;

const char* NameOf(const ConstantString& name)
{
    return name.c_str() ? name.c_str() : "";
}

// Folds ASCII letters only. It reads `length` characters of both texts, so the caller must compare
// the sizes first.
bool EqualsIgnoringCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool IsRegisteredObject(int32_t id)
{
    Object::LockRegistry();
    bool registered = FindRegisteredObject(id) != nullptr;
    Object::UnlockRegistry();
    return registered;
}

// Scripts first, then each file's objects in file order; IDs without a file
// come before the files of their group.
void SortForLoading(dynamic_array<int32_t>& ids)
{
    // Scripts get key -1, others 0, and an ID without a file keeps fileIndex -1. Given objects at
    // file/local ID 0/5 and 0/3 and a script at 2/9, the order becomes 2/9, 0/3, 0/5.
    struct Record
    {
        int32_t id;
        int32_t fileIndex;
        int64_t localID;
        int32_t key;
    };
    std::vector<Record> records;
    records.reserve(ids.size());
    PersistentManager* manager = GetPersistentManagerPtr();
    for (int32_t id : ids)
    {
        Record r{ id, -1, 0, 0 };
        StoredObjectIdentifier identifier;
        if (manager && manager->InstanceIDToIdentifier(id, identifier))
        {
            r.fileIndex = identifier.serializedFileIndex;
            r.localID = identifier.localID;
            const TypeRecord* type = manager->GetTypeOfInstanceID(id);
            if (type && type->GetClassID() == kScriptAssetClassID)
                r.key = -1;
        }
        records.push_back(r);
    }
    // IDs without a file tie on all three fields; the stable sort keeps them in their incoming
    // order.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localID < b.localID;
    });
    for (size_t i = 0; i < records.size(); ++i)
        ids[i] = records[i].id;
}
}

uint32_t ScenePathHash::operator()(const core::string& text) const
{
    return ComputeXXHash32(text.c_str(), text.size());
}

// "Assets/Scenes/Level1.unity" gives "Level1", so scenes in different folders can share a name.
core::string SceneNameOfPath(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

namespace
{
// Scenes carried by loaded bundles, and the preload sets of the bundles a scene names.
const StreamedSceneHooks kStreamedSceneHooks = {
    [](const core::string& name, core::string& scenePath, core::string& levelFile) {
        return GetAssetBundleManager().GetStreamedScenePath(name, scenePath, levelFile);
    },
    [](const std::vector<core::string>& bundleNames, dynamic_array<int32_t>& ids) {
        std::vector<ConstantString> names;
        names.reserve(bundleNames.size());
        for (const core::string& name : bundleNames)
            names.emplace_back(name.c_str(), kMemString);
        GetAssetBundleManager().CollectPreloadData(nullptr, names, ids);
    },
};

// Roots of the unused-asset collection: what the done asset requests hold.
void MarkRequestObjects()
{
    // The IDs are copied out first, so the marking runs without the manager's lock.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    GetAssetBundleManager().CollectRequestObjects(ids);
    for (int32_t id : ids)
        GenericSlowGarbageCollector::MarkInstanceID(id);
}
}

AssetBundleManager::AssetBundleManager() : m_ScenePaths(0, kMemManager), m_SceneNames(0, kMemManager)
{
    // The deleted key is a text no path can hold.
    const core::string deleted("/\\?%*:|\"<>");
    for (SceneMap* map : { &m_ScenePaths, &m_SceneNames })
    {
        // Both reserved keys must be set before the first insertion, and neither can serve as a
        // real key.
        map->set_empty_key(core::string());
        map->set_deleted_key(deleted);
    }
    SetStreamedSceneHooks(&kStreamedSceneHooks);
    GlobalCallbacks::Get()[kCollectUnusedAssetRootsList].Register(&MarkRequestObjects);
}

AssetBundleManager::~AssetBundleManager()
{
    GlobalCallbacks::Get()[kCollectUnusedAssetRootsList].Unregister(&MarkRequestObjects);
    SetStreamedSceneHooks(nullptr);
}

void AssetBundleManager::AddRequest(const AssetBundleLoadAssetOperation& request)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_Requests.push_back(&request);
}

void AssetBundleManager::RemoveRequest(const AssetBundleLoadAssetOperation& request)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_Requests.erase(std::remove(m_Requests.begin(), m_Requests.end(), &request), m_Requests.end());
}

void AssetBundleManager::CollectRequestObjects(dynamic_array<int32_t>& out)
{
    // Unfinished requests are left out, as their ID lists may still be growing. The set merges
    // objects held by several requests.
    std::set<int32_t> held;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (const AssetBundleLoadAssetOperation* request : m_Requests)
            if (request->IsDone())
                held.insert(request->GetLoadedInstanceIDs().begin(), request->GetLoadedInstanceIDs().end());
    }
    for (int32_t id : held)
        out.push_back(id);
}

AssetBundleManager& GetAssetBundleManager()
{
    return *gAssetBundleManager.Get();
}

AssetBundleManager* GetAssetBundleManagerPtr()
{
    return gAssetBundleManager.Get();
}

// Gives the first index whose name is not below the given one, which is both the place of a match
// and the place to insert. With names a, c, e and the query "d", the middle 1 moves low to 2, the
// middle 2 moves high to 2, and the result is 2. The caller holds m_Lock.
size_t AssetBundleManager::LowerBoundOfName(const char* name) const
{
    size_t low = 0, high = m_Names.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (std::strcmp(NameOf(m_Names[middle].name), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

AssetBundle* AssetBundleManager::FindAssetBundleByName(const char* name) const
{
    size_t at = LowerBoundOfName(name);
    return at < m_Names.size() && std::strcmp(NameOf(m_Names[at].name), name) == 0 ? m_Names[at].bundle : nullptr;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    std::vector<core::string> scenes;
    bundle.CollectScenePaths(scenes);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Streamed scene bundles are found through their scenes, not by name. For other bundles a
    // later one with the same name takes over the entry, while a scene path below stays with the
    // bundle that registered it first.
    if (!bundle.m_IsStreamedSceneAssetBundle)
    {
        const char* name = NameOf(bundle.m_AssetBundleName);
        size_t at = LowerBoundOfName(name);
        if (at < m_Names.size() && std::strcmp(NameOf(m_Names[at].name), name) == 0)
            m_Names[at].bundle = &bundle;
        else
            m_Names.insert(m_Names.begin() + at, NamedBundle{ bundle.m_AssetBundleName, &bundle });
    }
    for (const core::string& path : scenes)
    {
        // The empty path is the map's empty key; no scene is stored under it.
        if (path.empty())
            continue;
        auto inserted = m_ScenePaths.insert(path, &bundle);
        if (inserted.second)
        {
            core::string name = SceneNameOfPath(path);
            // The short name stays with the first path that claims it: after "A/Main.unity",
            // "B/Main.unity" is stored by path, but "Main" still leads to the first bundle.
            if (!name.empty() && m_SceneNames.find(name) == m_SceneNames.end())
                m_SceneNames.insert(name, &bundle);
        }
        else
        {
            char text[2048];
            std::snprintf(text, sizeof(text), "Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.", path.c_str(),
                bundle.GetName(), inserted.first->second->GetName());
            LogWarning(text, __LINE__);
        }
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    if (!bundle)
        return;
    std::vector<core::string> scenes;
    bundle->CollectScenePaths(scenes);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const char* name = NameOf(bundle->m_AssetBundleName);
        size_t at = LowerBoundOfName(name);
        if (at < m_Names.size() && std::strcmp(NameOf(m_Names[at].name), name) == 0)
            m_Names.erase(m_Names.begin() + at);
    }
    for (const core::string& path : scenes)
    {
        if (path.empty())
            continue;
        SceneMap::iterator it = m_ScenePaths.find(path);
        // A path carried by two bundles belongs to the one registered first. Comparing the owner
        // keeps that scene findable when the other bundle is unloaded.
        if (it != m_ScenePaths.end() && it->second == bundle)
            m_ScenePaths.erase(it);
        core::string name = SceneNameOfPath(path);
        if (name.empty())
            continue;
        SceneMap::iterator named = m_SceneNames.find(name);
        if (named != m_SceneNames.end() && named->second == bundle)
            m_SceneNames.erase(named);
    }
}

AssetBundle* AssetBundleManager::AppendPreloadDataFromBundles(int32_t id, AssetBundle* bundle, const std::vector<ConstantString>& names,
    dynamic_array<int32_t>& out)
{
    // FindAssetBundleByName takes no lock itself and relies on this one. The given bundle is asked
    // before the named ones, and the first that has preload data for the ID is returned so that
    // the walk can go on from there.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    if (bundle && bundle->AppendPreloadData(id, out))
        return bundle;
    for (const ConstantString& name : names)
        if (AssetBundle* found = FindAssetBundleByName(NameOf(name)))
            if (found->AppendPreloadData(id, out))
                return found;
    return nullptr;
}

void AssetBundleManager::CollectPreloadData(AssetBundle* bundle, const std::vector<ConstantString>& dependencies, dynamic_array<int32_t>& ids)
{
    struct Pending
    {
        int32_t id;
        AssetBundle* bundle;
        const std::vector<ConstantString>* names;
    };
    // Depth-first walk with an explicit stack; the visited set ends cycles and becomes the result.
    // If 10 needs 11 and 12 and 11 is already loaded, the result holds all three, but only 10 and
    // 12 are followed further.
    std::set<int32_t> visited;
    std::vector<Pending> stack;
    auto pushUnloaded = [&](const dynamic_array<int32_t>& from, AssetBundle* owner, const std::vector<ConstantString>* names) {
        for (int32_t id : from)
        {
            if (!visited.insert(id).second)
                continue;
            if (!IsRegisteredObject(id))
                stack.push_back(Pending{ id, owner, names });
        }
    };
    pushUnloaded(ids, bundle, &dependencies);
    dynamic_array<int32_t> scratch(kMemTempAlloc);
    // The dependency names of each bundle found are copied, so the walk keeps
    // no pointer into a bundle's tables.
    std::vector<std::unique_ptr<std::vector<ConstantString>>> keptNames;
    while (!stack.empty())
    {
        Pending top = stack.back();
        AssetBundle* found = AppendPreloadDataFromBundles(top.id, top.bundle, *top.names, scratch);
        stack.pop_back();
        if (found)
        {
            // Pending entries point to these name lists. Each list is allocated on its own, so its
            // address holds when keptNames grows.
            keptNames.push_back(std::make_unique<std::vector<ConstantString>>(found->m_Dependencies));
            pushUnloaded(scratch, found, keptNames.back().get());
        }
        scratch.clear();
    }
    ids.clear();
    for (int32_t id : visited)
        ids.push_back(id);
    SortForLoading(ids);
}

// A query with a slash is looked up as a path, any other as a short scene name. The caller must
// hold m_Lock.
AssetBundle* AssetBundleManager::FindStreamedScene(const core::string& query, core::string& containerPath)
{
    if (std::strchr(query.c_str(), '/') == nullptr)
    {
        SceneMap::iterator it = query.empty() ? m_SceneNames.end() : m_SceneNames.find(query);
        if (it == m_SceneNames.end())
            return nullptr;
        AssetBundle* bundle = it->second;
        // The name map leads to the bundle but not to the path, so the path is searched for in the
        // container. When no entry matches, the bundle is still returned and containerPath is left
        // as it was.
        for (const auto& entry : bundle->m_Container)
        {
            core::string name = SceneNameOfPath(entry.first);
            if (name.size() == query.size() && EqualsIgnoringCase(name.c_str(), query.c_str(), name.size()))
            {
                containerPath = entry.first;
                break;
            }
        }
        return bundle;
    }
    core::string path = ScenePathFromName(query);
    SceneMap::iterator it = m_ScenePaths.find(path);
    if (it == m_ScenePaths.end())
        return nullptr;
    containerPath = path;
    return it->second;
}

// For the query "Level1" and a first node "BuildPlayer-Level1.sharedAssets", the file is
// "BuildPlayer-Level1" in the folder "BuildPlayer-Level1/" under the mount point. On false,
// containerPath may already have been written.
bool AssetBundleManager::GetStreamedScenePath(const core::string& query, core::string& containerPath, core::string& serializedFilePath)
{
    core::string first;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        AssetBundle* bundle = FindStreamedScene(query, containerPath);
        ArchiveStorageReader* archive = bundle ? bundle->m_ArchiveStorage : nullptr;
        if (!archive || !archive->IsDirectoryReady() || archive->GetNodes().empty())
            return false;
        // Copied under the lock, so that the path can be built after it is released without
        // touching the bundle or its archive.
        first = archive->GetNodes()[0].path;
    }
    core::string file("BuildPlayer-");
    file.append(SceneNameOfPath(query));
    serializedFilePath = AppendPathName(GetArchiveMountPath(first), file);
    return true;
}

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (!bundle)
        return;
    GetAssetBundleManager().UnregisterAssetBundle(bundle);
    // A null archive marks a bundle that was already unloaded, because the pointer is cleared
    // below.
    if (!bundle->m_ArchiveStorage)
    {
        LogError("Resource file has already been unloaded.", __LINE__);
        return;
    }
    // The bundle itself may be among the objects deleted below.
    const int32_t bundleID = bundle->GetInstanceID();
    // These values are needed after the bundle object is gone, so they are copied out. The archive
    // reference moves to the local pointer and is released at the end.
    core::string dataPath = bundle->m_DataPath;
    bool cacheEntry = bundle->m_DataPathIsCacheEntry;
    ArchiveStorageReader* archive = bundle->m_ArchiveStorage;
    bundle->m_ArchiveStorage = nullptr;
    bundle->m_DataPath.clear();

    std::vector<core::string> files;
    // The paths must be built as the loader built them, with the folder taken from the first node,
    // since the persistent manager knows the files by these paths.
    if (archive->IsDirectoryReady() && !archive->GetNodes().empty())
    {
        core::string mount = GetArchiveMountPath(archive->GetNodes()[0].path);
        for (const ArchiveNode& node : archive->GetNodes())
            if (node.flags & kArchiveNodeSerializedFile)
                files.push_back(AppendPathName(mount, node.path));
    }
    PersistentManager& manager = GetPersistentManager();
    for (const core::string& file : files)
    {
        // With false, the objects loaded from the files stay alive; the manager forgets the file's
        // instance IDs in both cases.
        if (unloadAllLoadedObjects)
        {
            std::set<int32_t> loaded;
            manager.CollectRegisteredIDsOfPath(file, loaded);
            // The registry lock spans the whole loop, because DeleteRegisteredNoLock does not take
            // it.
            Object::LockRegistry();
            for (int32_t id : loaded)
                Object::DeleteRegisteredNoLock(FindRegisteredObject(id));
            Object::UnlockRegistry();
        }
        manager.ForgetFileInstanceIDs(file);
    }
    // Destroyed by ID because the pointer may be dangling by now. The bundle object goes even when
    // its loaded objects are kept.
    Object::DestroyByInstanceID(bundleID);
    // The order runs from user to provider: the serialized files close, then the archive they are
    // read from is unmounted and released, and the data folder is given up last.
    for (const core::string& file : files)
        manager.UnloadSerializedFile(file, true);
    AssetBundleFileSystem::Get().UnmountArchive(archive);
    archive->Release();
    // The last argument is true just for a data folder that is not a cache entry; an empty path or
    // a cache entry gives false.
    ReleaseAssetBundleDataPath(dataPath, cacheEntry, !dataPath.empty() && !cacheEntry);
}
