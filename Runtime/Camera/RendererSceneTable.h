#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Bounds.h"

class BaseRenderer;

// Bits of a scene entry's flag word.
enum SceneEntryFlagBits : uint32_t
{
    kSceneEntryLODGroupMask = 0x0FFFFFFF,
    kSceneEntryWillRenderObject = 1u << 28,
    kSceneEntryPendingRemoval = 1u << 29,
    kSceneEntryCastShadowsShift = 30,
};

struct RendererSceneEntry
{
    BaseRenderer* renderer = nullptr;
    int32_t layer = 0;
    uint16_t lodManagerIndex = 0;
    uint8_t lodMask = 0;
    uint32_t flags = 0;
};

// Every renderer in the scene, indexed by scene handle, with its world bounds
// in a parallel array that the renderers' transform updates write.
class RendererSceneTable
{
public:
    // The renderer's handle, or -1 while a camera renders: the add is then queued
    // and the renderer refreshes its scene state when the render ends.
    int32_t AddRenderer(BaseRenderer& renderer);
    // Removal while a camera renders is queued until the render ends.
    void RemoveRenderer(int32_t handle);
    void CancelPendingAdd(BaseRenderer& renderer);
    void ApplyPendingChanges();

    void BeginRendering() { ++m_RenderingDepth; }
    void EndRendering();
    bool IsRendering() const { return m_RenderingDepth > 0; }

    // After a camera culled: marks the visible entries and tells those that
    // were not visible before (with the table frozen meanwhile).
    void MarkVisible(const int32_t* handles, int32_t count);
    // At the end of a frame: tells the entries that stopped being visible.
    void EndFrameVisibility();
    uint8_t GetVisibilityState(int32_t handle) const { return m_Visibility[size_t(handle)]; }

    int32_t GetCount() const { return int32_t(m_Entries.size()); }
    const RendererSceneEntry* GetEntries() const { return m_Entries.data(); }
    RendererSceneEntry& GetEntry(int32_t handle) { return m_Entries[size_t(handle)]; }
    AABB* GetBoundsArray() { return m_Bounds.data(); }
    const AABB& GetBounds(int32_t handle) const { return m_Bounds[size_t(handle)]; }

private:
    void RemoveNow(int32_t handle);

    std::vector<RendererSceneEntry> m_Entries;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_Visibility; // bit 0 visible now, bit 1 last frame, bit 2 told
    std::vector<BaseRenderer*> m_PendingAdds;
    std::vector<int32_t> m_PendingRemovals;
    int32_t m_RenderingDepth = 0;
};

RendererSceneTable& GetRendererSceneTable();
