/*
 * Turns transform changes into fresh renderer matrices and bounds. Renderer types with the same
 * update function share one system in the transform change dispatch, and a renderer entering the
 * scene has its transform watched by that system. UpdateAll gathers the changed renderers of every
 * system, runs each update function on its batch, and on the first run of a new frame settles the
 * previous matrices of renderers that stopped moving. UpdateSingleRenderer serves one renderer
 * between batches. Both paths feed m_Updated, the list in which stopped renderers are found.
 */
#include "Runtime/Renderers/RendererUpdateManager.h"

#include <bit>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderers/Renderer.h"

RendererUpdateManager::RendererUpdateManager()
{
    for (int type : { kRendererMesh, kRendererSprite, kRendererLine, kRendererParticle })
        RegisterDispatchUpdate(type, &UpdateRendererTransformsDefault);
}

void RendererUpdateManager::RegisterDispatchUpdate(int rendererType, UpdateTransformsFunction update)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount || update == nullptr)
        return;
    TypeEntry& entry = m_Types[rendererType];
    // The function is stored even when no system can be had below: the type then gets no batched
    // runs, but UpdateSingleRenderer can still call it.
    entry.update = update;
    entry.system = -1;
    for (size_t i = 0; i < m_Systems.size() && entry.system == -1; ++i)
        if (m_Systems[i].update == update)
            entry.system = int(i);
    if (entry.system == -1)
    {
        // Each system needs a bit of its own in 32-bit masks such as m_InterestMask.
        if (m_Systems.size() >= 32)
            LogError("Only up to 32 systems are supported in TransformChangeDispatch");
        else if (const int dispatchSystem = TransformChangeDispatch::Get().RegisterSystem(TransformChangeDispatch::kInterestPosition |
                     TransformChangeDispatch::kInterestRotation | TransformChangeDispatch::kInterestScale | TransformChangeDispatch::kInterestExplicit);
                 dispatchSystem != -1)
        {
            m_Systems.push_back(System{ update, dispatchSystem, {} });
            entry.system = int(m_Systems.size() - 1);
        }
    }
    // Read again after a registration, since DirtyDispatchUpdate drops the bits of systems this
    // mask lacks.
    m_InterestMask = TransformChangeDispatch::Get().GetSystemsInterestedIn(TransformChangeDispatch::kInterestExplicit);
}

Transform* RendererUpdateManager::WatchedTransform(const Renderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    return go != nullptr ? go->GetTransformPtr() : nullptr;
}

int RendererUpdateManager::DispatchSystemOf(const Renderer& renderer) const
{
    // Two numberings meet here: the type's entry indexes m_Systems, while the result is the
    // dispatch's own number, a bit position in the hierarchy's masks.
    const int system = m_Types[renderer.GetRendererType()].system;
    return system != -1 ? m_Systems[size_t(system)].dispatchSystem : -1;
}

bool RendererUpdateManager::TransformChanged(const Renderer& renderer) const
{
    const int dispatchSystem = DispatchSystemOf(renderer);
    Transform* t = WatchedTransform(renderer);
    if (dispatchSystem == -1 || t == nullptr)
        return false;
    const TransformAccess a = t->GetTransformAccess();
    return (a.hierarchy->m_ChangedSystems[a.index] >> dispatchSystem) & 1u;
}

void RendererUpdateManager::ListChangedRenderers(void* context, int, const TransformAccess* pairs, int count)
{
    const CollectContext& c = *static_cast<const CollectContext*>(context);
    std::vector<Renderer*>& batch = c.manager->m_Systems[size_t(c.system)].batch;
    for (int i = 0; i < count; ++i)
    {
        const Transform* t = pairs[i].hierarchy->m_Transforms[pairs[i].index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (int k = 0; k < go->GetComponentCount(); ++k)
        {
            Renderer* r = dynamic_object_cast<Renderer>(go->GetComponentPtrAtIndex(k));
            // A game object can hold renderers of several systems. The others are left to the
            // batch of their own system, as this one's update function is not theirs.
            if (r != nullptr && r->IsInScene() && c.manager->m_Types[r->GetRendererType()].system == c.system)
                batch.push_back(r);
        }
    }
}

void RendererUpdateManager::CollectChanged()
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        m_Systems[i].batch.clear();
        CollectContext context{ this, int(i) };
        TransformChangeDispatch::Get().GetAndClearChangedAsBatchedJobs(m_Systems[i].dispatchSystem, &ListChangedRenderers, &context, nullptr);
    }
}

RendererUpdateManager::ListedRenderer RendererUpdateManager::List(Renderer& renderer)
{
    const int32_t id = renderer.GetInstanceID();
    // Forget searches the list only while this count is nonzero, so an entry with ID 0 is counted
    // in here and out again where it is dropped.
    if (id == 0)
        ++m_UnregisteredEntries;
    return ListedRenderer{ &renderer, id };
}

Renderer* RendererUpdateManager::Resolve(const ListedRenderer& listed)
{
    if (listed.instanceID == 0)
        return listed.renderer;
    // The stored pointer is compared, not followed, so this works after the renderer is destroyed.
    // An ID now held by another object also gives null.
    return Object::IDToPointer(listed.instanceID) == listed.renderer ? listed.renderer : nullptr;
}

void RendererUpdateManager::UpdateAll(RendererSceneTable& scene)
{
    CollectChanged();
    RendererUpdateJobData data{ scene.GetBoundsArray(), m_Frame };
    m_ForgottenSinceCompaction = 0;
    for (System& system : m_Systems)
    {
        if (system.batch.empty())
            continue;
        system.update(data, system.batch.data(), system.batch.size());
        for (Renderer* r : system.batch)
            NoteUpdated(*r);
        system.batch.clear();
    }
    // Later runs in the same frame skip this pass. Take passes in frames 5 and 6: a renderer
    // updated in 5 but not in 6 has its entry dropped in 6, its m_LastUpdateFrame of 5 equals
    // m_LastProcessedFrame, and its previous matrix is stored. Had it moved again,
    // m_LastUpdateFrame would be 6 and its motion would stay.
    if (m_LastProcessedFrame < m_Frame)
    {
        // Renderers that moved last frame and not in this one stop moving. Only
        // renderers updated since the last pass can match, so only they are visited.
        size_t kept = 0;
        for (const UpdatedRenderer& u : m_Updated)
        {
            Renderer* r = Resolve(u.listed);
            if (r != nullptr && u.frame == m_Frame)
            {
                // The write position is at most the read position, so entries not yet visited are
                // not overwritten.
                m_Updated[kept++] = u;
                continue;
            }
            if (u.listed.instanceID == 0)
                --m_UnregisteredEntries;
            if (r != nullptr && r->IsInScene() && r->m_LastUpdateFrame == m_LastProcessedFrame)
                r->StorePreviousMatrix();
        }
        m_Updated.resize(kept);
        m_LastProcessedFrame = m_Frame;
    }
}

bool RendererUpdateManager::IsUpToDate(const Renderer& renderer) const
{
    const TypeEntry& entry = m_Types[renderer.GetRendererType()];
    return entry.system != -1 && renderer.IsInScene() && !TransformChanged(renderer);
}

void RendererUpdateManager::UpdateSingleRenderer(Renderer& renderer, RendererSceneTable& scene)
{
    const TypeEntry& entry = m_Types[renderer.GetRendererType()];
    // The transform's changed bit stays for the next batched update.
    if (IsUpToDate(renderer))
        return;
    if (entry.update == nullptr)
        return;
    // The default job writes to sceneBounds[handle]; from a base one past scratch, a handle of -1
    // lands on scratch itself.
    AABB scratch = AABB::zero;
    // An unregistered renderer's bounds go to a scratch record, not the table.
    RendererUpdateJobData data{ renderer.IsInScene() ? scene.GetBoundsArray() : &scratch + 1, m_Frame };
    Renderer* one = &renderer;
    entry.update(data, &one, 1);
    if (renderer.IsInScene())
        NoteUpdated(renderer);
}

void RendererUpdateManager::AddRenderer(Renderer& renderer)
{
    const int dispatchSystem = DispatchSystemOf(renderer);
    if (dispatchSystem == -1)
        return;
    // The interest is set before DirtyDispatchUpdate, which masks its marks with the systems
    // watching the transform and could otherwise mark nothing.
    if (Transform* t = WatchedTransform(renderer))
    {
        const TransformAccess a = t->GetTransformAccess();
        TransformChangeDispatch::Get().SetSystemInterested(*a.hierarchy, a.index, dispatchSystem, true);
    }
    // Updated before it is next culled.
    DirtyDispatchUpdate(renderer);
}

void RendererUpdateManager::RemoveRenderer(Renderer& renderer)
{
    const int dispatchSystem = DispatchSystemOf(renderer);
    Transform* t = WatchedTransform(renderer);
    if (dispatchSystem == -1 || t == nullptr)
        return;
    // Another renderer of the same system on the game object still follows the transform.
    GameObject& go = *renderer.GetGameObjectPtr();
    // The interest is one bit per transform and system, not a count, so clearing it while another
    // renderer relies on it would end that renderer's updates.
    for (int k = 0; k < go.GetComponentCount(); ++k)
    {
        const Renderer* other = dynamic_object_cast<Renderer>(go.GetComponentPtrAtIndex(k));
        if (other != nullptr && other != &renderer && other->IsInScene() && DispatchSystemOf(*other) == dispatchSystem)
            return;
    }
    const TransformAccess a = t->GetTransformAccess();
    TransformChangeDispatch::Get().SetSystemInterested(*a.hierarchy, a.index, dispatchSystem, false);
}

void RendererUpdateManager::DirtyDispatchUpdate(Renderer& renderer)
{
    Transform* t = WatchedTransform(renderer);
    if (DispatchSystemOf(renderer) == -1 || t == nullptr)
        return;
    const TransformAccess a = t->GetTransformAccess();
    // A mask of 0b0011 and watchers of 0b0110 leave 0b0010. The mark belongs to the transform, so
    // other in-scene renderers of the marked systems on this game object are updated too.
    const uint32_t bits = m_InterestMask & a.hierarchy->m_InterestedSystems[a.index];
    if (bits == 0)
        return;
    a.hierarchy->m_ChangedSystems[a.index] |= bits;
    a.hierarchy->m_CombinedChangedSystems |= bits;
    TransformChangeDispatch::Get().QueueHierarchy(*a.hierarchy);
}

void RendererUpdateManager::Forget(Renderer& renderer)
{
    // Resolve hands back unregistered pointers unchecked, so an entry left here would later be
    // followed into a destroyed renderer.
    if (m_UnregisteredEntries != 0)
        m_UnregisteredEntries -= std::erase_if(m_Updated, [&](const UpdatedRenderer& u) { return u.listed.instanceID == 0 && u.listed.renderer == &renderer; });
    // Without an update between them, many destructions would otherwise let
    // the list grow without bound; compacting at half keeps it linear overall.
    if (++m_ForgottenSinceCompaction > 1024 && 2 * m_ForgottenSinceCompaction > GetListedEntryCount())
        DropDestroyedEntries();
}

size_t RendererUpdateManager::GetListedEntryCount() const
{
    return m_Updated.size();
}

// Forget gets here from the 1025th destruction on, once twice the count exceeds the list length:
// with 3000 entries, at the 1501st. m_UnregisteredEntries needs no change, because entries with ID
// 0 stay.
void RendererUpdateManager::DropDestroyedEntries()
{
    // Registered renderers only: unregistered ones leave in Forget.
    std::erase_if(m_Updated, [](const UpdatedRenderer& u) { return u.listed.instanceID != 0 && Resolve(u.listed) == nullptr; });
    m_ForgottenSinceCompaction = 0;
}

void RendererUpdateManager::NoteUpdated(Renderer& renderer)
{
    if (renderer.m_UpdateListedFrame == m_Frame)
        return;
    renderer.m_UpdateListedFrame = m_Frame;
    m_Updated.push_back(UpdatedRenderer{ List(renderer), m_Frame });
}

RendererUpdateManager& GetRendererUpdateManager()
{
    static RendererUpdateManager s_Manager;
    return s_Manager;
}

void UpdateRendererTransformsDefault(RendererUpdateJobData& data, Renderer* const* renderers, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        Renderer& r = *renderers[i];
        Transform* t = r.GetTransformForRendering();
        const Matrix4x4f world = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        // The type's odd-negative bit turns the draw's winding: a mirrored object shows its outer faces.
        if (t != nullptr)
        {
            const TransformAccess access = t->GetTransformAccess();
            r.m_TransformType = TransformHierarchy::ComputeTransformType(*access.hierarchy, access.index);
        }
        else
            r.m_TransformType = 0;
        // Only the first update in a frame moves the old matrix over. A renderer at x = 0 in frame
        // 4, then at 1 and 2 within frame 5, ends with previous 0 and current 2; without the check
        // the previous would be 1 and half the motion lost.
        if (r.m_LastUpdateFrame != data.frame)
        {
            // A renderer that just entered the scene has no motion on its first frame.
            r.m_PreviousWorldMatrix = r.m_LastUpdateFrame == -1 ? world : r.m_WorldMatrix;
            r.m_LastUpdateFrame = data.frame;
        }
        r.m_WorldMatrix = world;
        TransformAABB(r.m_LocalAABB, world, r.m_WorldAABB);
        data.sceneBounds[r.GetSceneHandle()] = r.m_WorldAABB;
    }
}

bool IsFinite(const AABB& bounds)
{
    const float v[6] = { bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z, bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z };
    // All eight exponent bits set means infinity or NaN; 1.0f is 0x3F800000 and passes. A test on
    // the bits also holds under compiler settings that assume finite floats.
    for (float f : v)
        if ((std::bit_cast<uint32_t>(f) & 0x7F800000u) == 0x7F800000u)
            return false;
    return true;
}
