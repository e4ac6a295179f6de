/*
 * Gives a renderer its neutral starting state and forwards node building to FillRenderNode.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/RenderNode.h"

// The type fills the low six bits and the default shadow and motion vector settings go above it:
// type 1 gives 0x541.
BaseRenderer::BaseRenderer(int rendererType)
    : m_WorldMatrix(Matrix4x4f::identity), m_PreviousWorldMatrix(Matrix4x4f::identity), m_WorldAABB(AABB::zero), m_LocalAABB(AABB::zero),
      m_LightmapTilingOffset(1, 1, 0, 0), m_LightmapTilingOffsetDynamic(1, 1, 0, 0),
      m_RendererFlags(uint32_t(rendererType & kRendererTypeMask) | (1u << kCastShadowsShift) | kReceiveShadowsBit | (1u << kMotionVectorsShift))
{
}

BaseRenderer::~BaseRenderer() = default;

int32_t BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    return int32_t(FillRenderNode(queue, item));
}
