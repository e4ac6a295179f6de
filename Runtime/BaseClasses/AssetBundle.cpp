/*
 * Stores and loads an asset bundle's description and tells which objects must be preloaded with an
 * asset. One Transfer template serves reading, writing and reference remapping; it passes the
 * container through a temporary vector of pairs and finishes by rebuilding the ID index. FindAsset
 * looks an instance ID up in that index, and AppendPreloadData turns the entry it finds into a
 * slice of the preload table. The index points into the container's nodes, so code that changes
 * the container must call RebuildAssetIndex before the next lookup.
 */
#include "Runtime/BaseClasses/AssetBundle.h"

#include <type_traits>
#include "Runtime/BaseClasses/ObjectTransfer.h"

namespace
{
// The container's stored form: a "map" node over an array of pairs.
template<class Pair>
struct StoredMap
{
    // Held by reference, so pairs that are read land in the caller's vector.
    std::vector<Pair>& pairs;

    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(pairs); }
};

template<class Pair, class TransferFunction>
void TransferPairs(std::vector<Pair>& pairs, const char* name, TransferFunction& transfer)
{
    StoredMap<Pair> map{ pairs };
    transfer.Transfer(map, name);
}

template<class TransferFunction>
void TransferConstantString(ConstantString& text, const char* name, TransferFunction& transfer)
{
    // A null string is stored as an empty one. The transfer works on this temporary, and only a
    // reading transfer assigns it back.
    core::string value(text.c_str() ? text.c_str() : "", kMemString);
    transfer.Transfer(value, name);
    if constexpr (TransferFunction::IsReading())
        text.Assign(value.c_str(), kMemString);
}
}

template<class TransferFunction>
void AssetReference::Transfer(TransferFunction& transfer)
{
    TransferInstanceIDReference(instanceID, transfer);
}

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

AssetBundle::AssetBundle(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray)
{
    // Both reserved keys are set before the index is first filled or searched.
    m_AssetIndex.set_empty_key(0);
    m_AssetIndex.set_deleted_key(-1);
    SetHideFlags(kHideFlags);
}

AssetBundle::~AssetBundle()
{
    m_AssetBundleName.Release();
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kCurrentSerializedVersion);
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());

    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Data of versions 1 and 2 gives no compatibility value, so such a bundle ends up with 0
        // and not the member's default of 1.
        m_RuntimeCompatibility = 0;
        if (transfer.IsVersion(1))
        {
            // Version 1 maps a path straight to a reference. Each asset gets the range 0, 0, so
            // AppendPreloadData succeeds for it but appends nothing.
            std::vector<std::pair<core::string, AssetReference>> pairs;
            TransferPairs(pairs, "m_Container", transfer);
            m_Container.clear();
            for (auto& p : pairs)
                m_Container.emplace(std::move(p.first), AssetInfo{ 0, 0, p.second });
            AssetReference main;
            transfer.Transfer(main, "m_MainAsset");
            m_MainAsset = AssetInfo{ 0, 0, main };
            // The early return bypasses the rebuild at the end of the method, so the index is
            // rebuilt here. Fields not read on this path keep the values they had.
            RebuildAssetIndex();
            return;
        }
    }

    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    std::vector<std::pair<core::string, AssetInfo>> pairs;
    // Also when reading: a field missing from a stored tree keeps its entries.
    pairs.assign(m_Container.begin(), m_Container.end());
    TransferPairs(pairs, "m_Container", transfer);
    // Remapping changes the references inside the copied pairs, so they must go back into the
    // container just as after a read. Other transfers leave the container alone.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Container.clear();
        for (auto& p : pairs)
            m_Container.emplace(std::move(p.first), p.second);
    }
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    bool readsCompatibility = true;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        readsCompatibility = !transfer.IsVersion(2);
    if (readsCompatibility)
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    TransferConstantString(m_AssetBundleName, "m_AssetBundleName", transfer);

    // Filled from the current list first, as with the container, and copied back only on reading.
    std::vector<core::string> dependencies;
    for (const ConstantString& d : m_Dependencies)
        dependencies.emplace_back(d.c_str() ? d.c_str() : "", kMemString);
    transfer.Transfer(dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        m_Dependencies.clear();
        m_Dependencies.reserve(dependencies.size());
        for (const core::string& d : dependencies)
            m_Dependencies.emplace_back(d.c_str(), kMemString);
    }
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
    RebuildAssetIndex();
}

VR_DEFINE_OBJECT_TRANSFERS(AssetBundle)

void AssetBundle::RebuildAssetIndex()
{
    // The old pointers may already dangle here, because Transfer clears the container before it
    // calls this. Later inserts into a multimap do not move existing entries, but erasing one
    // invalidates its pointer in the index.
    m_AssetIndex.clear();
    for (const auto& entry : m_Container)
    {
        int32_t id = entry.second.asset.GetInstanceID();
        // 0 and -1 are the index's empty and deleted keys, and name no object.
        if (id != 0 && id != -1)
            m_AssetIndex.insert(id, &entry.second);
    }
}

// The ID must not be 0 or -1, the index's reserved keys; AppendPreloadData filters them out before
// it calls this. The returned pointer is valid only while the entry stays in the container.
const AssetInfo* AssetBundle::FindAsset(int32_t instanceID) const
{
    auto& index = const_cast<core::hash_map<int32_t, const AssetInfo*>&>(m_AssetIndex);
    auto it = index.find(instanceID);
    return it == index.end() ? nullptr : it->second;
}

bool AssetBundle::AppendPreloadData(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    if (instanceID == 0 || instanceID == -1)
        return false;
    const AssetInfo* info = FindAsset(instanceID);
    if (!info)
        return false;
    // A stored range may reach outside the table: only the entries that exist count.
    int64_t begin = info->preloadIndex < 0 ? 0 : info->preloadIndex;
    // Widened to 64 bits so that the sum cannot overflow. Index -2 with size 5 gives begin 0 and
    // end 3, so entries 0 to 2 are appended; index 8 with size 5 in a table of 10 gives entries 8
    // and 9.
    int64_t end = int64_t(info->preloadIndex) + (info->preloadSize < 0 ? 0 : info->preloadSize);
    if (end > int64_t(m_PreloadTable.size()))
        end = int64_t(m_PreloadTable.size());
    for (int64_t i = begin; i < end; ++i)
        out.push_back(m_PreloadTable[size_t(i)].GetInstanceID());
    // Also true when the range is empty: the result says that the asset is known, not that
    // something was appended.
    return true;
}

// Adds to what the list already holds. A path that names several assets appears once for each of
// them.
void AssetBundle::CollectScenePaths(std::vector<core::string>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        out.push_back(entry.first);
}
