#pragma once

#include <map>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/HashMap.h"
#include "Runtime/Core/String.h"

class ArchiveStorageReader;

// A stored reference to an object of any class: an instance ID in memory.
struct AssetReference
{
    int32_t instanceID = 0;

    int32_t GetInstanceID() const { return instanceID; }
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One asset of a bundle: its object and the range of the preload table that
// must be loaded with it.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    AssetReference asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The description of a loaded bundle: its assets by path, each asset's
// preload range, the bundles it depends on, and the archive and data folder
// its files come from. The archive, files and folder are released by
// UnloadAssetBundle, never by the destructor.
class AssetBundle : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)
public:
    // Paths in byte order; one path may name several assets.
    typedef std::multimap<core::string, AssetInfo> Container;
    enum { kHideFlags = 61, kCurrentSerializedVersion = 3 };

    AssetBundle(MemLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    bool IgnoreInDependencyTracking() const override { return true; }

    // Appends the instance IDs the asset needs, in table order; false (and
    // nothing appended) when the ID is not one of the bundle's assets.
    bool AppendPreloadData(int32_t instanceID, dynamic_array<int32_t>& out) const;
    // The container's paths, for a scene bundle only.
    void CollectScenePaths(std::vector<core::string>& out) const;
    void RebuildAssetIndex();
    const AssetInfo* FindAsset(int32_t instanceID) const;

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<AssetReference> m_PreloadTable;
    Container m_Container;
    ArchiveStorageReader* m_ArchiveStorage = nullptr;
    core::string m_DataPath;
    bool m_DataPathIsCacheEntry = false;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

private:
    core::hash_map<int32_t, const AssetInfo*> m_AssetIndex;
};
