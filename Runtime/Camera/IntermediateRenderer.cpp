/*
 * Fills in transient renderers and keeps them in owning lists, one for the scene and one per
 * camera, which culling reads as two parallel arrays. A renderer must be initialised before it is
 * added, because the list copies its layer, shadow mode and world bounds at that moment. Clearing
 * or erasing a list deletes its renderers.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <cmath>
#include <map>
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/TransformHierarchy.h"
#include "Runtime/Camera/CameraCulling.h"

namespace
{
// Scales within this tolerance of 1 count as no scale.
constexpr float kScaleTolerance = 1e-5f;

// Column lengths give the scale without its sign, so mirroring needs the determinant. Scale (2, 2,
// 2) yields only the uniform bit; (-1, 1, 1) has lengths of 1 and yields only the odd-negative
// bit.
uint32_t ClassifyTransform(const Matrix4x4f& m)
{
    float scale[3];
    for (int column = 0; column < 3; ++column)
        scale[column] = std::sqrt(m.Get(0, column) * m.Get(0, column) + m.Get(1, column) * m.Get(1, column) + m.Get(2, column) * m.Get(2, column));
    const bool uniform = std::fabs(scale[0] - scale[1]) <= kScaleTolerance && std::fabs(scale[0] - scale[2]) <= kScaleTolerance;
    uint32_t type = 0;
    if (!uniform)
        type |= kNonUniformScaleType;
    else if (std::fabs(scale[0] - 1.0f) > kScaleTolerance)
        type |= kUniformScaleType;
    // A negative determinant mirrors the winding.
    const float det = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
        m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) + m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
    if (det < 0)
        type |= kOddNegativeScaleType;
    return type;
}

std::map<int32_t, IntermediateRendererList>& CameraLists()
{
    static std::map<int32_t, IntermediateRendererList> lists;
    return lists;
}
} // namespace

void IntermediateRenderer::Initialize(const Matrix4x4f& world, const AABB& localBounds, int32_t material, int layer, int castShadows,
    bool receiveShadows)
{
    m_Material = material;
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    // Clears the two-bit shadow field before setting it, leaving the other flags alone.
    m_RendererFlags = (m_RendererFlags & ~(3u << kCastShadowsShift)) | (uint32_t(castShadows & 3) << kCastShadowsShift);
    SetReceiveShadows(receiveShadows);
    m_WorldMatrix = world;
    m_TransformType = ClassifyTransform(world);
    m_LocalAABB = localBounds;
    TransformAABB(localBounds, world, m_WorldAABB);
    RendererBecameVisible();
}

// Takes ownership. Both arrays grow together, so index i names the same renderer in each.
void IntermediateRendererList::Add(IntermediateRenderer* renderer)
{
    RendererSceneEntry e;
    e.renderer = renderer;
    e.layer = renderer->GetLayer();
    e.flags = uint32_t(renderer->GetCastShadows()) << kSceneEntryCastShadowsShift;
    m_Entries.push_back(e);
    m_Bounds.push_back(renderer->m_WorldAABB);
}

void IntermediateRendererList::Clear()
{
    for (RendererSceneEntry& e : m_Entries)
        delete e.renderer;
    m_Entries.clear();
    m_Bounds.clear();
}

// The pointers lead into the vectors and hold only until the next Add or Clear.
RendererCullingSource IntermediateRendererList::GetCullingSource() const
{
    return RendererCullingSource{ m_Bounds.data(), m_Entries.data(), int32_t(m_Entries.size()) };
}

IntermediateRendererList& GetSceneIntermediateRenderers()
{
    static IntermediateRendererList list;
    return list;
}

// Creates the list on first use; map nodes don't move, so the reference survives lists added for
// other cameras.
IntermediateRendererList& GetCameraIntermediateRenderers(const Camera& camera) { return CameraLists()[camera.GetInstanceID()]; }

void ClearCameraIntermediateRenderers(const Camera& camera) { CameraLists().erase(camera.GetInstanceID()); }

void ClearAllCameraIntermediateRenderers() { CameraLists().clear(); }
