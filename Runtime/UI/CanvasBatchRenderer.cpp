/*
 * Hands the built batches of canvases to cameras as intermediate renderers, which in turn become
 * render nodes. CanvasManager picks the canvases for a camera, AddBatchesToCamera walks their
 * batches and nested canvases, and CreateBatchRenderer makes a renderer for a batch whose bounds
 * are valid. When the render queue is built, AddAsRenderNode copies the renderer's data into a
 * node with its own draw and cleanup callbacks. Buffers and property sheets are reference counted,
 * and renderer and node hold separate references. One counter runs through a whole walk and
 * supplies the sort order.
 */
#include "Runtime/UI/CanvasBatchRenderer.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIShaderProperties.h"

namespace UI
{
namespace
{
    // What a node keeps of its renderer: the node may outlive the renderer's
    // batch data, so it holds references of its own.
    struct CanvasBatchNodeData
    {
        SharedGfxBuffer* vertexSource;
        SharedGfxBuffer* indexSource;
        uint32_t stride;
        VertexDeclaration* layout;
        uint32_t subBatchCount;
        // Array from the node allocator, like this struct; cleanup releases the sheets in it but
        // frees no memory.
        CanvasBatchIntermediateRenderer::SubBatch* subBatches;
    };

    // Null passes through, so a renderer without buffers can still be made; the draw callback then
    // skips its node.
    SharedGfxBuffer* Acquire(SharedGfxBuffer* b)
    {
        if (b)
            ++b->refCount;
        return b;
    }

    // Nulls the caller's pointer, so a second call on the same slot releases nothing.
    void ReleaseSheet(ShaderPropertySheet*& sheet)
    {
        if (sheet)
            sheet->Release();
        sheet = nullptr;
    }

    void CanvasBatchDrawNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int)
    {
        const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(queue.GetNode(nodeIndex).typeData);
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr || data == nullptr || data->vertexSource == nullptr || data->indexSource == nullptr)
            return;
        // The pass pointer, when given, is read as an int32 channel mask; without one the low
        // eight bits are set.
        const uint32_t channels = pass != nullptr ? uint32_t(*static_cast<const int32_t*>(pass)) : 0xFFu;
        const VertexStreamSource stream{ data->vertexSource->buffer, data->stride };
        for (uint32_t i = 0; i < data->subBatchCount; ++i)
        {
            const CanvasBatchIntermediateRenderer::SubBatch& sub = data->subBatches[i];
            if (sub.properties)
                device->SetShaderPropertiesCopied(*sub.properties);
            device->DrawBuffers(data->indexSource->buffer, &stream, 1, &sub.range, 1, data->layout, channels);
        }
    }

    void CanvasBatchCleanupNode(RenderNodeQueue& queue, uint32_t nodeIndex)
    {
        CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(queue.GetNode(nodeIndex).typeData);
        if (data == nullptr)
            return;
        ReleaseSharedGfxBuffer(data->vertexSource);
        ReleaseSharedGfxBuffer(data->indexSource);
        for (uint32_t i = 0; i < data->subBatchCount; ++i)
            ReleaseSheet(data->subBatches[i].properties);
        // With the count at zero, a repeated cleanup finds no sheets to release again.
        data->subBatchCount = 0;
    }
} // namespace

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(Canvas* canvas, SharedGfxBuffer* vertexSource,
    VertexDeclaration* layout, uint32_t stride, SharedGfxBuffer* indexSource, const Matrix4x4f& world, int32_t sortOrder,
    const AABB& localBounds, int32_t material, int layer, int castShadows, bool receiveShadows, const Camera* camera)
{
    CanvasBatchIntermediateRenderer* r = new CanvasBatchIntermediateRenderer();
    if (canvas)
    {
        r->m_Canvas = canvas;
        canvas->AttachBatchRenderer(*r);
    }
    r->m_SortOrder = sortOrder;
    r->m_VertexSource = Acquire(vertexSource);
    r->m_IndexSource = Acquire(indexSource);
    r->m_Layout = layout;
    r->m_Stride = stride;
    r->Initialize(world, localBounds, material, layer, castShadows, receiveShadows);
    (camera ? GetCameraIntermediateRenderers(*camera) : GetSceneIntermediateRenderers()).Add(r);
    // The caller finishes the renderer after this: CreateBatchRenderer sets the sorting key and
    // adds the sub-batches. Until the first sub-batch arrives, AddAsRenderNode yields no node.
    return r;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // m_Canvas is null if the canvas detached first, so a renderer that outlives its canvas does
    // not reach back into it.
    ReleaseBatchData();
    if (m_Canvas)
        m_Canvas->DetachBatchRenderer(*this);
    RendererBecameInvisible();
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties)
{
    if (properties)
        properties->AddRef();
    m_SubBatches.push_back(SubBatch{ range, properties });
}

// Can run from the canvas and again from the destructor. Clearing the list keeps the sheets from
// being released twice.
void CanvasBatchIntermediateRenderer::ReleaseBatchData()
{
    for (SubBatch& sub : m_SubBatches)
        ReleaseSheet(sub.properties);
    m_SubBatches.clear();
    ReleaseSharedGfxBuffer(m_VertexSource);
    ReleaseSharedGfxBuffer(m_IndexSource);
}

void CanvasBatchIntermediateRenderer::SetCanvasSortingKey(int sortingOrder, int sortingLayerValue)
{
    // The offset makes negative orders compare below positive ones as unsigned bits: -1 becomes
    // 0x7FFF, 0 becomes 0x8000.
    const uint32_t order = uint32_t(sortingOrder + 32768) & 0xFFFFu;
    // Flipping the top bit does the same for signed layers. Order -1 on layer 1 gives 0x80017FFF,
    // still above layer 0, whose keys begin with 0x8000.
    const uint32_t layer = (uint32_t(sortingLayerValue) * 65536u) ^ 0x80000000u;
    m_SortingKey = order | layer;
    m_SortingGroupIndex = kSortingGroupNone;
}

int32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    // Must come before FillRenderNode, or a renderer emptied by ReleaseBatchData would leave a
    // node without data in the queue.
    if (m_SubBatches.empty())
        return -1;
    const uint32_t index = FillRenderNode(queue, item);
    RenderNode& node = queue.GetNode(index);
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(RenderNodeQueue::AllocateNodeData(item, sizeof(CanvasBatchNodeData)));
    SubBatch* copies = static_cast<SubBatch*>(RenderNodeQueue::AllocateNodeData(item, sizeof(SubBatch) * m_SubBatches.size()));
    for (size_t i = 0; i < m_SubBatches.size(); ++i)
    {
        // The assignment copies a bare pointer, so the node takes a reference of its own, which
        // CanvasBatchCleanupNode gives back.
        copies[i] = m_SubBatches[i];
        if (copies[i].properties)
            copies[i].properties->AddRef();
    }
    *data = CanvasBatchNodeData{ Acquire(m_VertexSource), Acquire(m_IndexSource), m_Stride, m_Layout, uint32_t(m_SubBatches.size()), copies };
    node.typeData = data;
    node.secondarySortOrder = uint16_t(m_SortOrder);
    node.drawCallback = &CanvasBatchDrawNode;
    node.cleanupCallback = &CanvasBatchCleanupNode;
    return int32_t(index);
}

// ---- Canvases handed to cameras ----

void Canvas::DetachBatchRenderer(CanvasBatchIntermediateRenderer& renderer)
{
    m_BatchRenderers.erase(std::remove(m_BatchRenderers.begin(), m_BatchRenderers.end(), &renderer), m_BatchRenderers.end());
}

// Empties the renderers without deleting them, since the camera or scene lists own them. With
// detach, each also forgets this canvas, so its destructor will not call DetachBatchRenderer
// later.
void Canvas::ReleaseBatchRenderers(bool detach)
{
    for (CanvasBatchIntermediateRenderer* r : m_BatchRenderers)
    {
        r->ReleaseBatchData();
        if (detach)
            r->DetachFromCanvas();
    }
    if (detach)
        m_BatchRenderers.clear();
}

void Canvas::AddBatchesToCamera(Canvas& canvas, Camera* camera, int& counter, bool forced)
{
    // m_Batch is read below, so pending batch work has to be finished first.
    canvas.WaitForBatches();
    if (!forced && camera != nullptr && !camera->IsActiveAndEnabled())
        return;
    const CanvasBatchData& data = canvas.m_Batch;
    // Without batches there are no markers to say where nested canvases belong, so they are
    // visited in list order.
    if (data.batches.empty())
    {
        for (Canvas* nested : canvas.m_Nested)
            AddBatchesToCamera(*nested, camera, counter, forced);
        return;
    }
    size_t nextNested = 0;
    for (const Batch& batch : data.batches)
    {
        if (batch.nested)
        {
            // The first nested marker stands for the first nested canvas, the second for the next,
            // and so on. The marker's position puts the nested batches between those of this
            // canvas: own, nested, own get counters 1, 2, 3.
            if (nextNested < canvas.m_Nested.size())
                AddBatchesToCamera(*canvas.m_Nested[nextNested++], camera, counter, forced);
            continue;
        }
        ++counter;
        canvas.CreateBatchRenderer(batch, camera, counter);
    }
}

void Canvas::CreateBatchRenderer(const Batch& batch, Camera* camera, int counter)
{
    const MinMaxAABB bounds = GetBounds();
    // Written as a negated test so that NaN bounds are refused along with inverted ones. The
    // counter has already advanced, which only leaves a gap in the sort orders.
    if (!(bounds.m_Min.x <= bounds.m_Max.x && bounds.m_Min.y <= bounds.m_Max.y && bounds.m_Min.z <= bounds.m_Max.z))
        return;
    const Vector3f center = (bounds.m_Min + bounds.m_Max) * 0.5f;
    const Vector3f extent = (bounds.m_Max - bounds.m_Min) * 0.5f;
    Canvas& root = GetRootCanvas();
    // Placement comes from the root canvas, the sorting key from the sorting root and the layer
    // from this canvas's own object.
    const Matrix4x4f world = root.GetGameObject().GetTransform().GetLocalToWorldMatrix();
    CanvasBatchIntermediateRenderer* r = CanvasBatchIntermediateRenderer::Create(this, m_Batch.vertexBuffer, m_Batch.declaration,
        m_Batch.stride, m_Batch.indexBuffer, world, counter, AABB(center, extent), batch.material, int(GetGameObject().GetLayer()), 0,
        false, camera);
    Canvas& sorting = GetSortingRoot();
    r->SetCanvasSortingKey(sorting.m_SortingOrder, sorting.m_SortingLayerValue);
    for (int d = 0; d < batch.drawCallCount; ++d)
    {
        const BatchDrawCall& call = m_Batch.drawCalls[size_t(batch.firstDrawCall + d)];
        r->AddSubBatch(call.range, call.properties);
    }
}

void CanvasManager::AddCanvasesToCamera(Camera& camera)
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    int counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& c = *m_Canvases[i];
        const int mode = c.GetRenderMode();
        // A world canvas goes to whichever camera asks, a camera canvas only to its own. Passing
        // true skips the check for an active camera.
        if (mode == kRenderModeWorld || (mode == kRenderModeCamera && c.GetCamera() == &camera))
            Canvas::AddBatchesToCamera(c, &camera, counter, true);
    }
}

void CanvasManager::AddCanvasesToCameras(const std::vector<int32_t>& cameras)
{
    SetGUIZTestMode(kGUIZTestLessEqual);
    // Shared by the canvases and cameras of this call, so sort orders keep rising from one to the
    // next.
    int counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& c = *m_Canvases[i];
        const int mode = c.GetRenderMode();
        if (mode != kRenderModeWorld && mode != kRenderModeCamera)
            continue;
        for (int32_t id : cameras)
        {
            Camera* camera = id != 0 ? dynamic_object_cast<Camera>(Object::IDToPointer(id)) : nullptr;
            // An id of 0, or one that yields no Camera, is skipped like an inactive camera.
            if (camera == nullptr || !camera->IsActiveAndEnabled() || (mode == kRenderModeCamera && c.GetCamera() != camera))
                continue;
            Canvas::AddBatchesToCamera(c, camera, counter, false);
        }
    }
}
} // namespace UI
