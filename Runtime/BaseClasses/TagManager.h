#pragma once

#include <map>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"

enum
{
    kUntagged = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
    kNumLayers = 32
};

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The project's tags, layers and sorting layers.
class TagManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
public:
    TagManager(MemLabel label, ObjectCreationMode mode);
    ~TagManager() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    enum { kCurrentSerializedVersion = 2 };

    void Reset() override { ResetDefaults(); }
    bool IgnoreInDependencyTracking() const override { return true; }

    void ResetDefaults();
    void RegisterDefaultTag(int number, const core::string& name);
    void RegisterDefaultLayer(int number, const core::string& name);

    // -1 when the name is not a tag.
    int StringToTag(const core::string& name) const;
    // Empty when the number is not a tag.
    const core::string& TagToString(int tag) const;
    // Layers of 32 or more log an error and give an empty name.
    const core::string& LayerToString(uint32_t layer) const;
    // The user tags in number order (what the manager stores).
    dynamic_array<core::string> GetUserTags(bool skipEmpty) const;

    // Applies tags and layers read from data: user tags are numbered from 20000
    // in order; only user layers (8-31) are taken.
    void ApplyReadTags(const dynamic_array<core::string>& tags);
    void ApplyReadLayers(const dynamic_array<core::string>& layers);
    // Sorting layers read from data; a missing default entry is put in front.
    void ApplyReadSortingLayers(const dynamic_array<SortingLayerEntry>& layers);

    uint32_t GetSortingLayerUniqueIDFromValue(int value) const;
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    uint32_t GetSortingLayerUniqueIDFromName(const core::string& name) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;
    int GetSortingLayerCount() const { return int(m_SortingLayers.size()); }
    const SortingLayerEntry& GetSortingLayer(int i) const { return m_SortingLayers[i]; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

private:
    std::map<core::string, int> m_TagNameIndex;
    std::map<int, core::string> m_TagNumberIndex;
    std::map<core::string, int> m_LayerNameIndex;
    core::string m_LayerNames[kNumLayers];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

// The tag manager of the manager table, or null before the managers load.
TagManager* GetTagManagerPtr();
// Puts a tag manager into its table entry (tests and the manager loading).
void SetTagManagerPtr(TagManager* manager);
