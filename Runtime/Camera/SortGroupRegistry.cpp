/*
 * Makes the renderers under a sort group sort as one unit, by stamping each with the index of its
 * outermost active group. A group's index is its position in the registry's list, so adding or
 * removing a group queues all groups to hand out indices again. Changes to groups and hierarchy
 * mostly just queue work. Update then places released renderers, finds parents, stamps renderers
 * and rebuilds the records, in that order, and CopyRecords hands out the result.
 */
#include "Runtime/Camera/SortGroupRegistry.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Renderers/Renderer.h"

// ---- SortGroup ----

SortGroup::SortGroup(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

SortGroup::~SortGroup() = default;

void SortGroup::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateRegistration();
}

void SortGroup::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    GetSortGroupRegistry().RemoveGroup(*this);
}

void SortGroup::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

void SortGroup::CleanupBeforeDestroy()
{
    // The registry holds raw pointers, so the group must leave it before it is destroyed.
    // RemoveGroup ignores a group that is already out, so an earlier Deactivate does no harm.
    GetSortGroupRegistry().RemoveGroup(*this);
    Super::CleanupBeforeDestroy();
}

void SortGroup::UpdateRegistration()
{
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        GetSortGroupRegistry().AddGroup(*this);
    else
        GetSortGroupRegistry().RemoveGroup(*this);
}

// Finds the nearest usable group above this one. The search starts at the parent because the
// lookup includes the object it is given and would find this group itself. Disabled or
// unregistered groups are stepped over, and no match leaves the group outermost.
void SortGroup::FindParentGroup()
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->GetTransformPtr() : nullptr;
    m_ParentIndex = kSortGroupIndexNone;
    for (Transform* up = t != nullptr ? t->GetParent() : nullptr; up != nullptr && up->GetGameObjectPtr() != nullptr;)
    {
        auto* found = static_cast<SortGroup*>(FindComponentInSelfOrParents(*up->GetGameObjectPtr(), TypeOf<SortGroup>()));
        if (found == nullptr)
            return;
        if (found->GetEnabled() && found->m_Active && found->m_Index != kSortGroupIndexNone)
        {
            m_ParentIndex = found->m_Index;
            return;
        }
        Transform* at = found->GetGameObject().GetTransformPtr();
        up = at != nullptr ? at->GetParent() : nullptr;
    }
}

void SortGroup::AssignRenderers(SortGroupRegistry& registry)
{
    GameObject* go = GetGameObjectPtr();
    if (!m_RenderersChanged || go == nullptr)
        return;
    m_RenderersChanged = false;
    // The outermost group above this one gives the index its renderers sort by.
    uint32_t outer = m_Index;
    const SortGroup* g = this;
    // The step limit ends the walk even if the parent indices formed a loop.
    for (size_t steps = 0; g != nullptr && g->m_ParentIndex != kSortGroupIndexNone && steps < registry.GetGroupCount(); ++steps)
    {
        outer = g->m_ParentIndex;
        g = registry.GetGroup(g->m_ParentIndex);
    }
    m_Renderers.clear();
    dynamic_array<Voror::Component*> renderers(kMemTempAlloc);
    GetComponentsInChildren(*go, false, TypeOf<Renderer>(), renderers);
    for (Voror::Component* c : renderers)
    {
        Renderer& r = static_cast<Renderer&>(*c);
        // The component search also returns renderers of nested groups; those are left to their
        // own nearest group.
        if (registry.FindGroupForRenderer(r) != this)
            continue;
        // The stamp names the outermost group, but the nearest one lists the renderer. With group
        // 3 inside group 0, a renderer under 3 is stamped 0 and listed by 3, so removing 3
        // releases it.
        SortGroupRegistry::SetRendererIndex(r, outer);
        m_Renderers.push_back(r.GetInstanceID());
    }
}

ModuleClassRegistrar gSortGroupClasses([] { RegisterNativeClass<SortGroup, Behaviour>("SortGroup", "", 1101, false); });

// ---- SortGroupRegistry ----

SortGroupRegistry::SortGroupRegistry()
{
    m_HierarchySystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &OnHierarchyChanged);
}

SortGroupRegistry::~SortGroupRegistry() = default;

SortGroupRegistry& GetSortGroupRegistry()
{
    static SortGroupRegistry registry;
    return registry;
}

// Swaps the halves and shifts each from signed to unsigned order, so a plain unsigned compare
// sorts by the low half first, then by the high half. For 0x0001FFFF the low half is -1 and
// becomes 0x7FFF, the high half 1 becomes 0x8001, and the key is 0x7FFF8001, below the 0x80008000
// of value 0.
uint32_t SortGroupRegistry::PackSortKey(uint32_t value)
{
    const uint32_t high = (value & 0xFFFFu) ^ 0x8000u;
    const uint32_t low = uint32_t(int32_t(int16_t(uint16_t(value >> 16))) + 0x8000) & 0xFFFFu;
    return (high << 16) | low;
}

// The index takes the upper 20 bits and the lower 12 are kept for their other use: 0x5123 holds
// index 5 and low bits 0x123.
void SortGroupRegistry::SetRendererIndex(Renderer& renderer, uint32_t index)
{
    renderer.m_SortingGroupIndex = ((index & kSortGroupIndexNone) << 12) | (renderer.m_SortingGroupIndex & 0xFFFu);
}

uint32_t SortGroupRegistry::GetRendererIndex(const Renderer& renderer) { return renderer.m_SortingGroupIndex >> 12; }

// Unlike FindParentGroup, this starts at the renderer's own object, so a group on the same object
// counts.
SortGroup* SortGroupRegistry::FindGroupForRenderer(const Renderer& renderer) const
{
    GameObject* go = renderer.GetGameObjectPtr();
    while (go != nullptr)
    {
        auto* group = static_cast<SortGroup*>(FindComponentInSelfOrParents(*go, TypeOf<SortGroup>()));
        if (group == nullptr)
            return nullptr;
        if (group->GetEnabled() && group->m_Active && group->m_Index != kSortGroupIndexNone)
            return group;
        Transform* t = group->GetGameObject().GetTransformPtr();
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

// A renderer under a group is stamped only at the next Update; one under no group loses its index
// at once.
void SortGroupRegistry::AttachRenderer(Renderer& renderer)
{
    if (SortGroup* group = FindGroupForRenderer(renderer))
    {
        group->m_RenderersChanged = true;
        Queue(*group);
    }
    else
        SetRendererIndex(renderer, kSortGroupIndexNone);
}

void SortGroupRegistry::Queue(SortGroup& group)
{
    // The flag keeps a group in the list at most once, however many of its renderers change.
    if (group.m_Index == kSortGroupIndexNone || group.m_Queued)
        return;
    group.m_Queued = true;
    m_UpdateList.push_back(&group);
}

void SortGroupRegistry::QueueAll()
{
    for (SortGroup* g : m_Groups)
    {
        g->m_RenderersChanged = true;
        Queue(*g);
    }
}

void SortGroupRegistry::AddGroup(SortGroup& group)
{
    if (group.m_Active)
        return;
    // The index must be set before QueueAll, because Queue ignores a group without one.
    group.m_Active = true;
    group.m_Index = uint32_t(m_Groups.size());
    m_Groups.push_back(&group);
    // Renderers below may belong to this group now, and groups below it have a new parent.
    QueueAll();
}

void SortGroupRegistry::RemoveGroup(SortGroup& group)
{
    if (!group.m_Active)
        return;
    const uint32_t index = group.m_Index;
    // Kept as instance IDs, so a renderer destroyed before the next Update fails the lookup there
    // and is skipped.
    m_Released.insert(m_Released.end(), group.m_Renderers.begin(), group.m_Renderers.end());
    group.m_Renderers.clear();
    group.m_Active = false;
    group.m_Index = kSortGroupIndexNone;
    group.m_ParentIndex = kSortGroupIndexNone;
    if (group.m_Queued)
    {
        std::erase(m_UpdateList, &group);
        group.m_Queued = false;
    }
    // The last group takes the freed index; every group hands its indices out again.
    m_Groups[index] = m_Groups.back();
    m_Groups[index]->m_Index = index;
    m_Groups.pop_back();
    // Renderers and nested groups may still hold the moved group's old index: removing 1 of four
    // groups turns index 3 into 1.
    QueueAll();
}

void SortGroupRegistry::Update()
{
    // No index outlives its group: renderers left by one are placed again,
    // under another group or none.
    std::vector<int32_t> released;
    // Released renderers go first, because AttachRenderer can queue groups, and the list taken
    // below then includes them in this same Update.
    released.swap(m_Released);
    for (int32_t id : released)
        if (Renderer* r = dynamic_object_cast<Renderer>(Object::IDToPointer(id)))
            AttachRenderer(*r);
    std::vector<SortGroup*> list;
    list.swap(m_UpdateList);
    for (SortGroup* g : list)
    {
        g->m_Queued = false;
        g->FindParentGroup();
    }
    // All parents are known before any group walks up to its outermost one.
    for (SortGroup* g : list)
        g->AssignRenderers(*this);
    m_Records.resize(m_Groups.size());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortGroup& g = *m_Groups[i];
        // Renderers under a nested group carry the outermost group's index, so only outermost
        // groups need a fresh record. Positions are read on every Update, so a moved group needs
        // no queueing.
        if (g.m_ParentIndex != kSortGroupIndexNone)
            continue;
        Transform* t = g.GetGameObjectPtr() != nullptr ? g.GetGameObject().GetTransformPtr() : nullptr;
        const Vector3f position = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
        m_Records[i] = SortGroupRecord{ AABB(position, Vector3f(1, 1, 1)), PackSortKey(g.GetSortValue()) };
    }
}

void SortGroupRegistry::CopyRecords(std::vector<SortGroupRecord>& destination) const { destination = m_Records; }

void SortGroupRegistry::OnHierarchyChanged(const TransformAccess* pairs, int count)
{
    SortGroupRegistry& registry = GetSortGroupRegistry();
    for (int i = 0; i < count; ++i)
    {
        const Transform* t = pairs[i].hierarchy->m_Transforms[pairs[i].index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        // Covers the renderers on the changed object itself, not those on its children.
        for (int k = 0; k < go->GetComponentCount(); ++k)
            if (Renderer* r = dynamic_object_cast<Renderer>(go->GetComponentPtrAtIndex(k)))
                registry.AttachRenderer(*r);
    }
}

// Subscribes the renderer's transform to parent changes, which lead to OnHierarchyChanged, and
// places the renderer now so that it need not wait for the first such change.
void WatchRendererForSortGroups(Renderer& renderer)
{
    SortGroupRegistry& registry = GetSortGroupRegistry();
    GameObject* go = renderer.GetGameObjectPtr();
    if (Transform* t = go != nullptr ? go->GetTransformPtr() : nullptr)
    {
        const TransformAccess a = t->GetTransformAccess();
        if (a.hierarchy != nullptr)
            TransformHierarchyChangeDispatch::SetSystemInterested(*a.hierarchy, a.index, registry.GetHierarchySystem(), true);
    }
    registry.AttachRenderer(renderer);
}
