/*
 * Builds line and trail strips in geometry jobs and draws them from a shared dynamic vertex chunk.
 * A preparation runs Begin, then SetAlignment and Add for each strip, then Schedule, which starts
 * the jobs and hands the chunk to every placed strip. The node builders copy each strip's range
 * into its render node, and the draw callbacks wait for the jobs before drawing those ranges. The
 * preparation lives in file-level vectors that the running jobs read, so these may change only
 * after the jobs have finished.
 */
#include "Runtime/Renderers/StripRendering.h"

#include <vector>
#include "Runtime/Camera/Overlays/OverlayDrawing.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Renderers/LineGeometry.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/Renderer.h"

// ---- Geometry ----

namespace
{
    // Kept until the next preparation, which first waits for these jobs.
    std::vector<StripGeometryJob> s_StripJobs;
    // Runs parallel to s_StripJobs: Add appends to both, and each entry's user field holds the
    // index of its strip.
    std::vector<DynamicGeometryJob> s_GeometryJobs;
    // Points at the callers' own records, which must stay where they are from Add until Schedule
    // has written the chunk into them.
    std::vector<DynamicChunkNodeData*> s_Placed;
    uint32_t s_VertexTotal = 0;
    // The camera's matrix pair, set by Begin and copied into each job that uses alignment 0, so
    // SetAlignment has to come after Begin.
    Matrix4x4f s_WorldToCamera, s_CameraToWorld;

    // Positions gathered on the stack up to this size, else on the heap.
    constexpr size_t kStackPositionBytes = 2000;

    // Builds one strip into the memory the device assigned to it. Positions are read in place when
    // the job has them, else gathered into a temporary array that lives only for this call.
    void RunStripJob(void* userData, unsigned index)
    {
        DynamicGeometryJob& g = static_cast<DynamicGeometryJob*>(userData)[index];
        const StripGeometryJob& j = s_StripJobs[size_t(g.user)];
        // Null vertices mean there is nowhere to write. Only the building is skipped; the
        // references below are still released.
        if (g.vertices != nullptr)
        {
            const Vector3f* positions = j.positions;
            // With 12-byte vectors this holds 166 positions (2000 / 12, rounded down); a strip of
            // 167 goes to the heap.
            Vector3f onStack[kStackPositionBytes / sizeof(Vector3f)];
            std::vector<Vector3f> onHeap;
            if (positions == nullptr)
            {
                Vector3f* out = onStack;
                if (j.positionCount > std::size(onStack))
                {
                    onHeap.resize(j.positionCount);
                    out = onHeap.data();
                }
                j.gather(j, out);
                positions = out;
            }
            BuildLineGeometry(static_cast<LineVertex*>(g.vertices), *j.parameters, j.toAlignment, j.toWorld, positions, j.positionCount, j.loop);
        }
        // Balances the two AddRef calls in Add. It comes last because the positions and parameters
        // are read until the strip is built.
        j.owner->Release();
        j.parameters->Release();
    }
}

bool StripGeometry::Begin(const Matrix4x4f& worldToCamera)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // Must come before the vectors are cleared: a job still running looks up its strip in
    // s_StripJobs by index.
    device->FinishDynamicGeometryJobs();
    s_StripJobs.clear();
    s_GeometryJobs.clear();
    s_Placed.clear();
    s_VertexTotal = 0;
    s_WorldToCamera = worldToCamera;
    // A matrix that cannot be inverted gives identity instead of leaving the previous camera's
    // matrix in place.
    if (!InvertMatrix4x4Affine(worldToCamera, s_CameraToWorld))
        s_CameraToWorld = Matrix4x4f::identity;
    return true;
}

// The two matrices are inverses of each other: toAlignment leads from world space into the space
// where the strip is widened, toWorld leads back.
void StripGeometry::SetAlignment(StripGeometryJob& job, int alignment, const Matrix4x4f& rendererToWorld)
{
    if (alignment == 0)
    {
        job.toAlignment = s_WorldToCamera;
        job.toWorld = s_CameraToWorld;
    }
    else
    {
        job.toWorld = rendererToWorld;
        if (!InvertMatrix4x4Affine(rendererToWorld, job.toAlignment))
            job.toAlignment = Matrix4x4f::identity;
    }
}

void StripGeometry::Add(const StripGeometryJob& job, uint32_t vertexCount, DynamicChunkNodeData& geometry)
{
    // References are taken before the job is stored, so parameters and positions outlive any
    // change the renderer makes before the job has run.
    job.parameters->AddRef();
    job.owner->AddRef();
    DynamicGeometryJob g{};
    g.vertexCount = int32_t(vertexCount);
    g.stride = int32_t(sizeof(LineVertex));
    g.user = int32_t(s_StripJobs.size());
    s_StripJobs.push_back(job);
    s_GeometryJobs.push_back(g);
    // Strips lie one after another in the chunk: counts of 10, 6 and 8 get first vertices 0, 10
    // and 16, and the total ends at 24. The chunk is a default handle until Schedule fills it in.
    geometry = DynamicChunkNodeData{ DynamicVBOChunkHandle(), s_VertexTotal, vertexCount };
    s_Placed.push_back(&geometry);
    s_VertexTotal += vertexCount;
}

void StripGeometry::Schedule()
{
    GfxDevice* device = GetGfxDevice();
    if (s_GeometryJobs.empty() || device == nullptr)
        return;
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicGeometryJobs(
        &RunStripJob, nullptr, nullptr, s_GeometryJobs.data(), int(s_GeometryJobs.size()), kPrimitiveTriangleStrip, chunk);
    // All strips of one preparation get the same handle, which is what later lets the batched
    // callback join them in one draw.
    for (DynamicChunkNodeData* geometry : s_Placed)
        geometry->chunk = chunk;
}

// ---- Render nodes ----

void FinishDynamicChunkNode(RenderNode& node, const DynamicChunkNodeData& data, RenderNodeMemoryCursor& cursor, uint32_t batchFlags)
{
    // The node gets its own copy, so it keeps its range and chunk even if a later Add rewrites the
    // record it came from.
    DynamicChunkNodeData* copy = static_cast<DynamicChunkNodeData*>(cursor.Allocate(sizeof(DynamicChunkNodeData)));
    *copy = data;
    node.typeData = copy;
    node.subMeshCount = 1;
    node.firstSubMesh = 0;
    node.drawCallback = &DrawDynamicChunkNode;
    node.customPassDrawCallback = nullptr;
    node.batchDrawCallback = &DrawDynamicChunkNodesBatched;
    node.cleanupCallback = nullptr;
    node.batchFlags = batchFlags;
    node.batchWord = 0;
}

// Consumes the run of renderers of one type and leaves job.position at the first entry of another.
// Entries pending removal or without a strip take no node.
void BuildDynamicChunkNodes(RenderNodeBuildJob& job, bool threaded, int rendererType, StripGeometryOfFunc geometry, uint32_t batchFlags)
{
    for (; job.position < job.end; ++job.position)
    {
        const RendererSceneEntry& e = job.CurrentEntry();
        if (e.renderer == nullptr || e.renderer->GetRendererType() != rendererType)
            break;
        if ((e.flags & kSceneEntryPendingRemoval) != 0)
            continue;
        Renderer& renderer = static_cast<Renderer&>(*e.renderer);
        const DynamicChunkNodeData* data = geometry(renderer);
        if (data == nullptr)
            continue;
        RenderNode& node = job.nodes[job.writeIndex];
        FillRenderNodeCommon(renderer, node, job.CurrentLODFade());
        if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
            FillRenderNodeLightProbes(renderer, node);
        // The threaded build uses the Try variant for materials. On either thread a failure is
        // recorded and the slot is reused, because writeIndex moves only after a finished node.
        const bool filled = threaded ? TryFillRenderNodeMaterials(renderer, job.cursor, node) : FillRenderNodeMaterials(renderer, job.cursor, node);
        if (!filled)
        {
            job.RecordFailedNode();
            continue;
        }
        FinishDynamicChunkNode(node, *data, job.cursor, batchFlags);
        ++job.writeIndex;
    }
}

// ---- Drawing ----

namespace
{
    DrawBuffersRange StripRange(const DynamicChunkNodeData& d)
    {
        DrawBuffersRange r{};
        r.topology = kPrimitiveTriangleStrip;
        r.firstVertex = int32_t(d.firstVertex);
        r.vertexCount = int32_t(d.vertexCount);
        r.instanceCount = 1;
        return r;
    }

    // A null pass means no pass narrows the channels, so the strip's full set is used.
    uint32_t PassChannels(const void* pass)
    {
        return pass != nullptr ? static_cast<const RenderNodePass*>(pass)->channels : kStripVertexChannels;
    }

    // Identity world matrix: strips are built in world space.
    GfxDevice* BeginStripDraw()
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return nullptr;
        // The jobs write the vertices about to be drawn, so they have to be complete before any
        // draw is issued.
        device->FinishDynamicGeometryJobs();
        device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        return device;
    }

    bool SameChunk(const DynamicVBOChunkHandle& a, const DynamicVBOChunkHandle& b) { return a.id == b.id && a.frameTag == b.frameTag; }
}

void DrawDynamicChunkNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const DynamicChunkNodeData* d = static_cast<const DynamicChunkNodeData*>(node.typeData);
    if (d == nullptr || !d->chunk.IsValid())
        return;
    GfxDevice* device = BeginStripDraw();
    if (device == nullptr)
        return;
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.customProperties);
    const DrawBuffersRange range = StripRange(*d);
    device->GetDynamicVBO().DrawChunk(d->chunk, PassChannels(pass), kStripVertexChannels, GetPositionColorUVDeclaration(*device), &range, 1);
}

// Collects ranges while neighbouring nodes share a chunk and draws them together. Only neighbours
// are joined, which keeps the batch order: chunks A, A, B, A give three draws, the first with two
// ranges.
void DrawDynamicChunkNodesBatched(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t)
{
    GfxDevice* device = count != 0 ? BeginStripDraw() : nullptr;
    if (device == nullptr)
        return;
    // Ranges of one chunk go in one draw; strips from another chunk (another
    // preparation) start the next.
    std::vector<DrawBuffersRange> ranges;
    ranges.reserve(count);
    DynamicVBOChunkHandle chunk;
    // Does nothing while no range is waiting, so the first node's change from the default handle
    // draws nothing.
    auto flush = [&] {
        if (chunk.IsValid() && !ranges.empty())
            device->GetDynamicVBO().DrawChunk(chunk, PassChannels(pass), kStripVertexChannels, GetPositionColorUVDeclaration(*device), ranges.data(), int(ranges.size()));
        ranges.clear();
    };
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
        const DynamicChunkNodeData* d = static_cast<const DynamicChunkNodeData*>(node.typeData);
        if (node.customProperties != nullptr)
            device->SetShaderPropertiesShared(*node.customProperties);
        if (d == nullptr || !d->chunk.IsValid())
            continue;
        if (!SameChunk(d->chunk, chunk))
        {
            flush();
            chunk = d->chunk;
        }
        ranges.push_back(StripRange(*d));
    }
    // The last group has no following chunk change to trigger its draw.
    flush();
}
