#pragma once

// The transient renderer through which a camera draws one batch of a camera
// or world canvas: the canvas's shared buffers and the batch's draw calls.

#include <cstdint>
#include <vector>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
class ShaderPropertySheet;

namespace UI
{
class Canvas;

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    static constexpr int kRendererType = 9;

    struct SubBatch
    {
        DrawBuffersRange range;
        ShaderPropertySheet* properties; // one reference held, or null
    };

    // A new renderer holding one reference on each buffer, linked to the
    // canvas when one is given, and added to the camera's list (the scene's
    // list without a camera), which owns it from then on.
    static CanvasBatchIntermediateRenderer* Create(Canvas* canvas, SharedGfxBuffer* vertexSource, VertexDeclaration* layout,
        uint32_t stride, SharedGfxBuffer* indexSource, const Matrix4x4f& world, int32_t sortOrder, const AABB& localBounds,
        int32_t material, int layer, int castShadows, bool receiveShadows, const Camera* camera);
    ~CanvasBatchIntermediateRenderer() override;

    // Takes one reference on the sheet.
    void AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties);
    // Drops the buffers and sheets; the renderer stays in its list and draws nothing.
    void ReleaseBatchData();
    // The canvas is going away: no more unlinking from it.
    void DetachFromCanvas() { m_Canvas = nullptr; }

    // Bits 0-15 sorting order + 32768, bits 16-31 the layer value with its top
    // bit flipped, bits 44-63 set (no sorting group).
    void SetCanvasSortingKey(int sortingOrder, int sortingLayerValue);
    uint64_t GetSortingKey64() const { return (uint64_t(m_SortingGroupIndex) << 32) | m_SortingKey; }

    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item) override;

    Canvas* GetCanvas() const { return m_Canvas; }
    const std::vector<SubBatch>& GetSubBatches() const { return m_SubBatches; }
    int32_t GetSortOrder() const { return m_SortOrder; }
    SharedGfxBuffer* GetVertexSource() const { return m_VertexSource; }
    SharedGfxBuffer* GetIndexSource() const { return m_IndexSource; }

private:
    CanvasBatchIntermediateRenderer() : IntermediateRenderer(kRendererType) {}

    Canvas* m_Canvas = nullptr;
    SharedGfxBuffer* m_VertexSource = nullptr;
    SharedGfxBuffer* m_IndexSource = nullptr;
    uint32_t m_Stride = 0;
    VertexDeclaration* m_Layout = nullptr;
    int32_t m_SortOrder = 0;
    std::vector<SubBatch> m_SubBatches;
};
} // namespace UI
