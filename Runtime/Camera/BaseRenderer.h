#pragma once

#include <cstdint>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class ShaderPropertySheet;
class RenderNodeQueue;
struct RenderNodeBuildItem;

struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0; // 0: not statically batched
};

// Renderer flag bits shared by every renderer type.
enum RendererFlagBits : uint32_t
{
    kRendererTypeMask = 0x3F,
    kCastShadowsShift = 6,
    kReceiveShadowsBit = 1u << 8,
    kMotionVectorsShift = 10,
    kVisibleBit = 1u << 12,
    kReflectionProbeUsageShift = 14,
    kLightProbeUsageShift = 16,
};

constexpr uint32_t kSortingKeyDefault = 0x80008000u;
constexpr uint32_t kSortingGroupNone = 0xFFFFF000u;

// What cameras and render loops read of any renderer without knowing its class.
class BaseRenderer
{
public:
    explicit BaseRenderer(int rendererType);
    virtual ~BaseRenderer();

    // Writes the renderer's node at the item's index: the index, or -1 when
    // the renderer declines to draw.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item);
    virtual void RendererBecameVisible() { m_RendererFlags |= kVisibleBit; }
    virtual void RendererBecameInvisible() { m_RendererFlags &= ~kVisibleBit; }
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    virtual int32_t GetMaterialID(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    // The component's instance ID for component renderers, 0 for intermediate ones.
    virtual int32_t GetRendererInstanceID() const { return 0; }
    virtual void StorePreviousMatrix() { m_PreviousWorldMatrix = m_WorldMatrix; }
    // Called by the scene table for an add it had to defer while a camera rendered.
    virtual void RefreshSceneState() {}

    int GetRendererType() const { return int(m_RendererFlags & kRendererTypeMask); }
    uint32_t GetFlags() const { return m_RendererFlags; }
    bool IsVisibleInScene() const { return (m_RendererFlags & kVisibleBit) != 0; }
    int GetCastShadows() const { return int((m_RendererFlags >> kCastShadowsShift) & 3); }
    bool GetReceiveShadows() const { return (m_RendererFlags & kReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool on) { m_RendererFlags = on ? (m_RendererFlags | kReceiveShadowsBit) : (m_RendererFlags & ~kReceiveShadowsBit); }

    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandleInternal(int32_t handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != -1; }

    uint32_t GetSortingKey() const { return m_SortingKey; }
    const StaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    ShaderPropertySheet* GetCustomPropertySheet() const { return m_CustomProperties; }

    int32_t m_LastUpdateFrame = 0;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_PreviousWorldMatrix;
    AABB m_WorldAABB;
    AABB m_LocalAABB;
    uint32_t m_TransformType = 0;
    StaticBatchInfo m_StaticBatchInfo;
    uint32_t m_SortingKey = kSortingKeyDefault;
    uint32_t m_SortingGroupIndex = kSortingGroupNone;
    ShaderPropertySheet* m_CustomProperties = nullptr;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;
    int32_t m_LightProbeHint = -1;
    uint32_t m_RendererFlags;
    int32_t m_LightProbeVolumeOverride = 0;
    int32_t m_ProbeAnchor = 0;

protected:
    int32_t m_SceneHandle = -1;
};
