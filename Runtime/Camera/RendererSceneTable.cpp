/*
 * Keeps renderers, their bounds and their visibility bytes in dense parallel arrays, so a scene
 * handle is simply an index into them. A rendering depth freezes the layout: while it is above
 * zero, adds and removals are queued, and the EndRendering call that brings it back to zero
 * applies them. MarkVisible and EndFrameVisibility turn the visibility bytes into became-visible
 * and became-invisible calls.
 */
#include "Runtime/Camera/RendererSceneTable.h"

#include <algorithm>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Logging/LogAssert.h"

int32_t RendererSceneTable::AddRenderer(BaseRenderer& renderer)
{
    if (IsRendering())
    {
        if (std::find(m_PendingAdds.begin(), m_PendingAdds.end(), &renderer) == m_PendingAdds.end())
            m_PendingAdds.push_back(&renderer);
        return -1;
    }
    RendererSceneEntry entry;
    entry.renderer = &renderer;
    entry.layer = renderer.GetLayer();
    m_Entries.push_back(entry);
    m_Bounds.push_back(AABB::zero);
    m_Visibility.push_back(0);
    return int32_t(m_Entries.size() - 1);
}

void RendererSceneTable::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= GetCount())
    {
        LogError("Invalid SceneHandle");
        return;
    }
    if (IsRendering())
    {
        // Culling may still hold the entry; it goes once the render ends. The
        // renderer may be destroyed meanwhile, so the entry forgets it at once.
        RendererSceneEntry& e = m_Entries[size_t(handle)];
        e.renderer = nullptr;
        e.flags |= kSceneEntryPendingRemoval;
        // A handle queued twice would make the second pass remove whichever entry had been moved
        // into the slot.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return;
    }
    RemoveNow(handle);
}

void RendererSceneTable::RemoveNow(int32_t handle)
{
    const size_t last = m_Entries.size() - 1;
    // The last entry fills the gap: with five entries, removing handle 1 moves entry 4 into slot
    // 1, and its renderer must learn the new handle.
    if (size_t(handle) != last)
    {
        m_Entries[size_t(handle)] = m_Entries[last];
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_Visibility[size_t(handle)] = m_Visibility[last];
        if (BaseRenderer* moved = m_Entries[size_t(handle)].renderer)
            moved->SetSceneHandleInternal(handle);
    }
    m_Entries.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererSceneTable::MarkVisible(const int32_t* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        m_Visibility[size_t(handles[i])] |= 1;
    BeginRendering();
    // A byte of exactly 1 means visible now, not last frame, and not yet told. Setting bit 2 makes
    // it 5, so a second camera does not tell the renderer again; one visible last frame reads 3
    // and gets no call.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Visibility[i] == 1 && m_Entries[i].renderer != nullptr)
        {
            m_Visibility[i] |= 4;
            m_Entries[i].renderer->RendererBecameVisible();
        }
    EndRendering();
}

void RendererSceneTable::EndFrameVisibility()
{
    BeginRendering();
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Visibility[i] == 2 && m_Entries[i].renderer != nullptr)
            m_Entries[i].renderer->RendererBecameInvisible();
    // Visible now becomes visible last frame and the told bit is dropped: 5 and 3 both become 2,
    // while 2 becomes 0.
    for (uint8_t& state : m_Visibility)
        state = uint8_t((state & 1) << 1);
    EndRendering();
}

void RendererSceneTable::CancelPendingAdd(BaseRenderer& renderer)
{
    m_PendingAdds.erase(std::remove(m_PendingAdds.begin(), m_PendingAdds.end(), &renderer), m_PendingAdds.end());
}

void RendererSceneTable::EndRendering()
{
    if (m_RenderingDepth > 0 && --m_RenderingDepth == 0)
        ApplyPendingChanges();
}

void RendererSceneTable::ApplyPendingChanges()
{
    if (IsRendering())
        return;
    // Highest handles first, so that moving the last entry never moves a queued one.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end(), std::greater<int32_t>());
    for (int32_t handle : m_PendingRemovals)
        RemoveNow(handle);
    m_PendingRemovals.clear();
    // Swapped into a local list so that calls reaching AddRenderer or CancelPendingAdd from
    // RefreshSceneState cannot disturb this loop.
    std::vector<BaseRenderer*> adds;
    adds.swap(m_PendingAdds);
    for (BaseRenderer* r : adds)
        r->RefreshSceneState();
}

RendererSceneTable& GetRendererSceneTable()
{
    static RendererSceneTable s_Table;
    return s_Table;
}
