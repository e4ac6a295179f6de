/*
 * Keeps the tables of tags, layers and sorting layers, answers lookups between names and numbers,
 * and reads and writes the tables. ResetDefaults fills in the built-in entries; a read starts from
 * them and lays the stored data on top through the ApplyRead methods. Registering does not replace
 * an existing entry, so the reset has to come first. Sorting layers are addressed by unique ID or
 * by a value counted from the default layer's position.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/EngineServices.h"

namespace
{
    const int kTableIndex = 2;
    // Gives the lookups that return a reference something that outlives the call when nothing is
    // found.
    const core::string& EmptyString()
    {
        static const core::string empty;
        return empty;
    }

    // A duplicate is reported as a plain log message, not an error, and registration carries on.
    void LogAlreadyRegistered(const char* prefix, const core::string& name, int context)
    {
        core::string text(prefix);
        text += name;
        text += " already registered";
        DebugLogMessage(text.c_str(), 0, "", 0, kLogModeLog, context);
    }
}

TagManager* GetTagManagerPtr()
{
    return dynamic_object_cast<TagManager>(static_cast<Object*>(GetManagerFromTable(kTableIndex)));
}

void SetTagManagerPtr(TagManager* manager)
{
    SetManagerInTable(kTableIndex, manager);
}

TagManager::TagManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SortingLayers(kMemResource), m_DefaultSortingLayerIndex(0)
{
    ResetDefaults();
}

TagManager::~TagManager()
{
    // The table never keeps a destroyed manager.
    if (GetManagerFromTable(kTableIndex) == this)
        SetManagerInTable(kTableIndex, nullptr);
}

void TagManager::ResetDefaults()
{
    m_TagNameIndex.clear();
    m_TagNumberIndex.clear();
    m_LayerNameIndex.clear();
    // The slots must be empty before the defaults are registered, because RegisterDefaultLayer
    // does not overwrite a named slot. Layers 3, 6 and 7 stay unnamed.
    for (core::string& name : m_LayerNames)
        name = core::string();
    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry{ core::string("Default"), 0 });
    m_DefaultSortingLayerIndex = 0;
    static const struct { int number; const char* name; } kTags[] = {
        { kUntagged, "Untagged" }, { kRespawnTag, "Respawn" }, { kFinishTag, "Finish" }, { kEditorOnlyTag, "EditorOnly" },
        { kMainCameraTag, "MainCamera" }, { kGameControllerTag, "GameController" }, { kPlayerTag, "Player" },
    };
    for (const auto& t : kTags)
        RegisterDefaultTag(t.number, t.name);
    static const struct { int number; const char* name; } kLayers[] = {
        { 0, "Default" }, { 1, "TransparentFX" }, { 2, "Ignore Raycast" }, { 4, "Water" }, { 5, "UI" },
    };
    for (const auto& l : kLayers)
        RegisterDefaultLayer(l.number, l.name);
}

// The two indices are filled independently and the first entry wins in each. If 20000 and 20001
// are both "Enemy", both numbers give that name, but the name gives 20000 and a message is logged.
void TagManager::RegisterDefaultTag(int number, const core::string& name)
{
    if (!m_TagNameIndex.emplace(name, number).second && !name.empty())
        LogAlreadyRegistered("Default GameObject Tag: ", name, GetInstanceID());
    if (!m_TagNumberIndex.emplace(number, name).second)
        LogAlreadyRegistered("Default GameObject Tag for name: ", name, GetInstanceID());
}

// Numbers outside 0-31 are ignored without a message. A name already used by another layer still
// fills its own slot, while the name lookup keeps the earlier number.
void TagManager::RegisterDefaultLayer(int number, const core::string& name)
{
    if (number < 0 || number >= kNumLayers)
        return;
    if (!m_LayerNameIndex.emplace(name, number).second && !name.empty())
        LogAlreadyRegistered("Default GameObject BitMask: ", name, GetInstanceID());
    if (!m_LayerNames[number].empty())
        LogAlreadyRegistered("Default GameObject BitMask for name: ", name, GetInstanceID());
    else
        m_LayerNames[number] = name;
}

int TagManager::StringToTag(const core::string& name) const
{
    auto it = m_TagNameIndex.find(name);
    return it == m_TagNameIndex.end() ? -1 : it->second;
}

const core::string& TagManager::TagToString(int tag) const
{
    auto it = m_TagNumberIndex.find(tag);
    return it == m_TagNumberIndex.end() ? EmptyString() : it->second;
}

const core::string& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= kNumLayers)
    {
        DebugLogMessage("Layer index out of bounds", 0, "", 0, kLogModeError);
        return EmptyString();
    }
    return m_LayerNames[layer];
}

dynamic_array<core::string> TagManager::GetUserTags(bool skipEmpty) const
{
    dynamic_array<core::string> tags(kMemTempAlloc);
    // The map is ordered by number, so the walk starts at the first user tag and stops past the
    // last; built-in tags lie below the range.
    for (auto it = m_TagNumberIndex.lower_bound(kFirstUserTag); it != m_TagNumberIndex.end() && it->first <= kLastUserTag; ++it)
        if (!skipEmpty || !it->second.empty())
            tags.push_back(it->second);
    return tags;
}

// The position in the list gives the number, so the third tag becomes 20002. An empty name still
// takes up its number and is not reported as a duplicate.
void TagManager::ApplyReadTags(const dynamic_array<core::string>& tags)
{
    for (size_t i = 0; i < tags.size(); ++i)
        RegisterDefaultTag(kFirstUserTag + int(i), tags[i]);
}

void TagManager::ApplyReadLayers(const dynamic_array<core::string>& layers)
{
    // A short list leaves the remaining layers as they were, and entries past 31 are ignored: 10
    // names set layers 8 and 9 only.
    size_t end = layers.size() < size_t(kNumLayers) ? layers.size() : size_t(kNumLayers);
    for (size_t j = 8; j < end; ++j)
        RegisterDefaultLayer(int(j), layers[j]);
}

// Replaces the whole list. The first entry with unique ID 0 is the default layer, wherever it
// stands, and its position becomes the zero point for sorting values.
void TagManager::ApplyReadSortingLayers(const dynamic_array<SortingLayerEntry>& layers)
{
    m_SortingLayers = layers;
    int defaultIndex = -1;
    for (size_t i = 0; i < m_SortingLayers.size() && defaultIndex < 0; ++i)
        if (m_SortingLayers[i].uniqueID == 0)
            defaultIndex = int(i);
    if (defaultIndex < 0)
    {
        m_SortingLayers.push_back(SortingLayerEntry());
        // Moves from the back so that no entry is overwritten before it has been copied: A, B
        // becomes Default, A, B. An empty list ends up with the default alone.
        for (size_t i = m_SortingLayers.size() - 1; i > 0; --i)
            m_SortingLayers[i] = m_SortingLayers[i - 1];
        m_SortingLayers[0] = SortingLayerEntry{ core::string("Default"), 0 };
        defaultIndex = 0;
    }
    m_DefaultSortingLayerIndex = defaultIndex;
}

// The value is an offset from the default layer and may be negative. With Back, Default, Front the
// default index is 1, so -1 gives Back's ID and 1 gives Front's; 2 is out of range and gives 0,
// the default's ID.
uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    // Widened to 64 bits so that a value near the int limits cannot overflow in the addition.
    int64_t at = int64_t(value) + m_DefaultSortingLayerIndex;
    if (at < 0 || at >= int64_t(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[size_t(at)].uniqueID;
}

// The inverse of GetSortingLayerUniqueIDFromValue: an entry at index 2 with the default at 1 gives
// 1. An unknown ID gives 0, the same as the default layer, so use IsSortingLayerUniqueIDValid to
// tell them apart.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int(i) - m_DefaultSortingLayerIndex;
    return 0;
}

// An empty or unknown name gives 0, the default layer's ID. When names repeat, the first entry in
// the list wins.
uint32_t TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.name == name)
            return e.uniqueID;
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.uniqueID == uniqueID)
            return true;
    return false;
}

template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(uniqueID, "uniqueID");
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    // The manager holds no object references.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(kCurrentSerializedVersion);
    if constexpr (TransferFunction::IsReading())
    {
        // Without the reset, tags and layers from an earlier read would stay and block the new
        // ones.
        ResetDefaults();
        dynamic_array<core::string> tags(kMemTempAlloc);
        transfer.Transfer(tags, "tags");
        ApplyReadTags(tags);
        dynamic_array<core::string> layers(kMemTempAlloc);
        // Starts with 32 entries holding the current names, so that the version 1 path below can
        // index each of them.
        for (const core::string& name : m_LayerNames)
            layers.push_back(name);
        if (transfer.IsVersionAtMost(1))
        {
            // Version 1 stores each layer as a field of its own, from "Builtin Layer 0" to "User
            // Layer 31". The first eight are read too, but ApplyReadLayers does not use them.
            for (int i = 0; i < kNumLayers; ++i)
                transfer.Transfer(layers[i], FormatString(i < 8 ? "Builtin Layer %d" : "User Layer %d", i).c_str());
        }
        else
            transfer.Transfer(layers, "layers");
        ApplyReadLayers(layers);
        dynamic_array<SortingLayerEntry> sorting(kMemTempAlloc);
        transfer.Transfer(sorting, "m_SortingLayers");
        ApplyReadSortingLayers(sorting);
    }
    else
    {
        // Without this flag empty user tags are written as well, which keeps positions and numbers
        // in step: "A", "", "B" reads back with B at 20002.
        dynamic_array<core::string> tags = GetUserTags((transfer.GetFlags() & kSerializeFileReferences) != 0);
        transfer.Transfer(tags, "tags");
        dynamic_array<core::string> layers(kMemTempAlloc);
        for (const core::string& name : m_LayerNames)
            layers.push_back(name);
        transfer.Transfer(layers, "layers");
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

VR_DEFINE_OBJECT_TRANSFERS(TagManager)
