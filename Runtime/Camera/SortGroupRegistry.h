// Sort groups: a group component on a game object gathers the renderers on it
// and below it, and the render loop sorts them as one unit, at the group's
// position and with the group's sorting layer and order. The registry keeps
// one record per group, rewritten once a frame by its player-loop step;
// cameras copy the records into their render scene.
#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/SortGroupRecord.h"

struct ModuleClassRegistrar;
class Renderer;
struct TransformAccess;
class SortGroupRegistry;

// A group's and a renderer's index when there is none (20 bits set).
constexpr uint32_t kSortGroupIndexNone = 0xFFFFF;

// The sort-group component. It has no stored form: code adds it to a game
// object and sets its sorting layer value and order.
class SortGroup : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(SortGroup, Behaviour)
public:
    SortGroup(MemLabel label, ObjectCreationMode mode);
    ~SortGroup() override;

    void Awake(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    void CleanupBeforeDestroy() override;

    // The sorting layer value and the order within it, as a renderer's.
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingLayer(int16_t layerValue) { m_SortingLayer = layerValue; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    // The order in the high half, the layer value in the low half.
    uint32_t GetSortValue() const { return (uint32_t(uint16_t(m_SortingOrder)) << 16) | uint16_t(m_SortingLayer); }

    // Registered with the registry (enabled on an active game object).
    bool IsActiveGroup() const { return m_Active; }
    uint32_t GetIndex() const { return m_Index; }
    uint32_t GetParentIndex() const { return m_ParentIndex; }
    bool GetRenderersChanged() const { return m_RenderersChanged; }

private:
    friend class SortGroupRegistry;
    void UpdateRegistration();
    // The group's own steps of the registry's update: the nearest group
    // above it, then, when its renderers changed, handing them the index of
    // the outermost group above them, so a nested group sorts inside that one.
    void FindParentGroup();
    void AssignRenderers(SortGroupRegistry& registry);

    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;
    bool m_Active = false;
    bool m_RenderersChanged = false;
    bool m_Queued = false; // in the registry's update list
    uint32_t m_Index = kSortGroupIndexNone;
    uint32_t m_ParentIndex = kSortGroupIndexNone;
    // Instance IDs of the renderers given an index by this group.
    std::vector<int32_t> m_Renderers;
};

// The process's sort groups and their records (record i belongs to group i).
class SortGroupRegistry
{
public:
    SortGroupRegistry();
    ~SortGroupRegistry();
    SortGroupRegistry(const SortGroupRegistry&) = delete;
    SortGroupRegistry& operator=(const SortGroupRegistry&) = delete;

    // The nearest group on the renderer's game object or above it that is
    // enabled, active and has an index; a group that is not is passed over
    // for the next one up. Null when there is none.
    SortGroup* FindGroupForRenderer(const Renderer& renderer) const;
    // After the renderer joined the scene or its hierarchy changed: queues
    // the group it now belongs to, or sets its index to none.
    void AttachRenderer(Renderer& renderer);
    // The player-loop step: the renderers of groups that went away look for
    // a group again, the queued groups update, then the records of groups
    // without a parent group are written.
    void Update();
    // Replaces `destination` with a copy of all records.
    void CopyRecords(std::vector<SortGroupRecord>& destination) const;

    size_t GetGroupCount() const { return m_Groups.size(); }
    SortGroup* GetGroup(uint32_t index) const { return index < m_Groups.size() ? m_Groups[index] : nullptr; }
    const std::vector<SortGroupRecord>& GetRecords() const { return m_Records; }

    // From the group component.
    void AddGroup(SortGroup& group);
    void RemoveGroup(SortGroup& group);
    void Queue(SortGroup& group);

    // The key a group of sort value `value` sorts by: the low half with its
    // sign bit flipped above the high half plus 32768, the form of a
    // renderer's own key (layer value, then order).
    static uint32_t PackSortKey(uint32_t value);
    // Writes the renderer's 20-bit group index (bits 12 to 31).
    static void SetRendererIndex(Renderer& renderer, uint32_t index);
    static uint32_t GetRendererIndex(const Renderer& renderer);

private:
    static void OnHierarchyChanged(const TransformAccess* pairs, int count);
    // Every group updates at the next step: indices moved.
    void QueueAll();

    std::vector<SortGroup*> m_Groups;
    std::vector<SortGroupRecord> m_Records;
    std::vector<SortGroup*> m_UpdateList;
    // Renderers of removed groups, by instance ID, to be placed again.
    std::vector<int32_t> m_Released;
    int m_HierarchySystem = -1;

public:
    // The hierarchy-change system renderers' transforms are watched with.
    int GetHierarchySystem() const { return m_HierarchySystem; }
};

// The one registry of the process, made at first use.
SortGroupRegistry& GetSortGroupRegistry();
// The renderer's part of the hierarchy-change handling: its transform is
// watched for parent changes, and it is placed in its group now.
void WatchRendererForSortGroups(Renderer& renderer);

extern ModuleClassRegistrar gSortGroupClasses;
