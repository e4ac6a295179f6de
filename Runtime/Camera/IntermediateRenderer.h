#pragma once

// Transient renderers that stand for one draw request of a frame: culled and
// turned into render nodes like any renderer, destroyed when their list is
// cleared.

#include <cstdint>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererSceneTable.h"

class Camera;
struct RendererCullingSource;

class IntermediateRenderer : public BaseRenderer
{
public:
    explicit IntermediateRenderer(int rendererType) : BaseRenderer(rendererType) {}

    // A layer of 32 or more becomes 0; the world bounds follow the matrix.
    void Initialize(const Matrix4x4f& world, const AABB& localBounds, int32_t material, int layer, int castShadows, bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int) const override { return m_Material; }
    uint32_t GetLayerMask() const { return 1u << uint32_t(m_Layer); }

private:
    int32_t m_Material = 0;
    int32_t m_Layer = 0;
};

// Renderers and their world bounds, in the form culling reads; the list owns
// its renderers.
class IntermediateRendererList
{
public:
    IntermediateRendererList() = default;
    ~IntermediateRendererList() { Clear(); }
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    void Add(IntermediateRenderer* renderer);
    // Destroys every renderer of the list.
    void Clear();
    size_t GetCount() const { return m_Entries.size(); }
    const RendererSceneEntry& GetEntry(size_t i) const { return m_Entries[i]; }
    RendererCullingSource GetCullingSource() const;

private:
    std::vector<RendererSceneEntry> m_Entries;
    std::vector<AABB> m_Bounds;
};

// The scene's list (cleared once a frame) and each camera's (cleared after it rendered).
IntermediateRendererList& GetSceneIntermediateRenderers();
IntermediateRendererList& GetCameraIntermediateRenderers(const Camera& camera);
void ClearCameraIntermediateRenderers(const Camera& camera);
void ClearAllCameraIntermediateRenderers();
