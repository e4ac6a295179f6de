// Render nodes of particle renderers and their draw callbacks. A node copies
// the renderer's draw record whole, so drawing never reads the renderer.
// Quads of every node in a batch go out in one draw over their chunk, in
// pieces of at most 16,384 particles (the reach of the shared 16-bit quad
// indices); mesh particles draw batch by batch with their own matrix.

#include <vector>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Overlays/OverlayDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

// The renderer base comes with its own module: linked in wherever particles are.
[[gnu::used]] static ModuleClassRegistrar* const kRendererBaseClasses = &gRendererClasses;

namespace
{
    // Sub-mesh 1 of a node is its trails, drawn with the second material slot; every other
    // sub-mesh index is treated as the particles themselves.
    constexpr int kTrailSubset = 1;
    // Bytes per trail vertex, used to turn the trail's byte offset into a vertex number.
    constexpr uint32_t kTrailStride = 24;

    // Without a pass, the caller's fallback, all channels its vertices offer, is used.
    uint32_t PassChannels(const void* pass, uint32_t fallback)
    {
        return pass != nullptr ? static_cast<const RenderNodePass*>(pass)->channels : fallback;
    }

    // Both fields must agree: an equal id with a different frame tag is a different chunk.
    bool SameChunk(const DynamicVBOChunkHandle& a, const DynamicVBOChunkHandle& b) { return a.id == b.id && a.frameTag == b.frameTag; }

    // Valid only for nodes that went through FinishParticleNode, which points typeData at a copy
    // of the draw record.
    const ParticleSystemRenderData& DataOf(const RenderNodeQueue& queue, uint32_t index)
    {
        return *static_cast<const ParticleSystemRenderData*>(queue.GetNode(index).typeData);
    }

    // Ranges of one chunk drawn together; a node from another chunk starts the next draw.
    struct RangeBatch
    {
        // The device is a reference, so a batch lives only within one draw call. Chunk, channels
        // and declaration must be set before ranges are added, because Flush applies them to all
        // the pending ranges.
        GfxDevice& device;
        DynamicVBOChunkHandle chunk;
        VertexDeclaration* declaration = nullptr;
        uint32_t wanted = 0, available = 0;
        std::vector<DrawBuffersRange> ranges;

        void Flush()
        {
            // The first chunk change flushes a batch that has no chunk yet; this test turns that
            // into a no-op. The ranges are cleared either way, so none can carry over into the
            // next chunk.
            if (chunk.IsValid() && !ranges.empty())
                device.GetDynamicVBO().DrawChunk(chunk, wanted, available, declaration, ranges.data(), int(ranges.size()));
            ranges.clear();
        }
    };

    // Draws the trail entries of a batch and skips the rest, so both batch callbacks can hand over
    // their whole list. Trail vertices share one fixed layout, which is why a new chunk needs no
    // new declaration here.
    void DrawTrails(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass)
    {
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        RangeBatch b{ device, {}, GetPositionColorUVDeclaration(device), PassChannels(pass, kPositionColorUVChannels), kPositionColorUVChannels, {} };
        b.ranges.reserve(2 * count);
        for (size_t i = 0; i < count; ++i)
        {
            if (batch[i].subMesh != kTrailSubset)
                continue;
            const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
            const ParticleSystemRenderData& d = DataOf(queue, batch[i].nodeIndex);
            // Trails are drawn only while the record also counts particles, even if trail vertices
            // are present.
            if (d.particleCount == 0 || d.trailVertexCount == 0 || !d.trailChunk.IsValid())
                continue;
            // The pending ranges are offsets into the old chunk, so they must be drawn before the
            // chunk is replaced.
            if (!SameChunk(d.trailChunk, b.chunk))
            {
                b.Flush();
                b.chunk = d.trailChunk;
            }
            if (node.customProperties != nullptr)
                device.SetShaderPropertiesShared(*node.customProperties);
            DrawBuffersRange r{};
            // trailFirstVertex is a byte offset: 480 / 24 starts at vertex 20. The index fields
            // stay zero, as trails are drawn by vertex count.
            r.firstVertex = int32_t(uint32_t(d.trailFirstVertex) / kTrailStride);
            r.vertexCount = d.trailVertexCount;
            r.instanceCount = 1;
            b.ranges.push_back(r);
        }
        // The last chunk's ranges have no chunk change after them to draw them.
        b.Flush();
    }

    void DrawNodes(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr || count == 0)
            return;
        // Trails go out before the particles. DrawTrails does not look at the render mode, so a
        // node in hidden mode still shows its trails although the loop below skips it.
        DrawTrails(*device, queue, batch, count, pass);
        device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        RangeBatch b{ *device, {}, nullptr, 0, 0, {} };
        b.ranges.reserve(2 * count);
        for (size_t i = 0; i < count; ++i)
        {
            if (batch[i].subMesh == kTrailSubset)
                continue;
            const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
            const ParticleSystemRenderData& d = DataOf(queue, batch[i].nodeIndex);
            // The stride test also protects the division that finds the base vertex.
            if (d.renderMode == kParticleRenderHidden || d.particleCount == 0 || !d.particleChunk.IsValid() || d.vertexFormat == nullptr
                || d.vertexStride <= 0)
                continue;
            if (!SameChunk(d.particleChunk, b.chunk))
            {
                b.Flush();
                b.chunk = d.particleChunk;
                // Layout and declaration come from the first node of each chunk and serve all
                // following nodes in it. Nodes batched together must therefore share one vertex
                // layout; FinishParticleNode puts the stream hash in batchWord.
                b.available = d.vertexFormat->GetAvailableChannels();
                b.wanted = PassChannels(pass, b.available);
                b.declaration = d.vertexFormat->GetVertexDeclaration(b.wanted, nullptr, false);
            }
            if (node.customProperties != nullptr)
                device->SetShaderPropertiesShared(*node.customProperties);
            // firstVertex counts bytes, so an offset of 4096 with a stride of 32 gives base vertex
            // 128.
            const int32_t base = d.firstVertex / d.vertexStride;
            // With base 128, 20,000 particles make two ranges: 16,384 quads from vertex 128, then
            // 3,616 quads from vertex 65,664 with 21,696 indices and 14,464 vertices.
            for (int32_t first = 0; first < d.particleCount; first += int32_t(kMaxSharedParticleQuads))
            {
                const int32_t n = std::min(d.particleCount - first, int32_t(kMaxSharedParticleQuads));
                DrawBuffersRange r{};
                // Each piece reads the same quad indices from the start; only the base vertex
                // moves on, which keeps the indices within 16 bits.
                r.firstIndexByte = d.firstIndex;
                r.indexCount = 6 * n;
                r.baseVertex = base + 4 * first;
                r.vertexCount = 4 * n;
                r.instanceCount = 1;
                b.ranges.push_back(r);
            }
        }
        b.Flush();
    }

    // Unlike DrawNodes, this sets a world matrix for each node, so ranges of different nodes
    // cannot be merged even when they share a chunk.
    void DrawMeshNodes(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr || count == 0)
            return;
        DrawTrails(*device, queue, batch, count, pass);
        for (size_t i = 0; i < count; ++i)
        {
            if (batch[i].subMesh == kTrailSubset)
                continue;
            const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
            const ParticleSystemRenderData& d = DataOf(queue, batch[i].nodeIndex);
            if (d.particleCount == 0 || !d.particleChunk.IsValid() || d.vertexFormat == nullptr || d.vertexStride <= 0)
                continue;
            // The mirrored flag becomes bit 4 of the transform type, the same bit TransformTypeOf
            // sets for a negative determinant.
            device->SetWorldMatrixAndType(d.worldMatrix, 4u * d.oddNegativeScale);
            if (node.customProperties != nullptr)
                device->SetShaderPropertiesShared(*node.customProperties);
            RangeBatch b{ *device, d.particleChunk, nullptr, 0, d.vertexFormat->GetAvailableChannels(), {} };
            b.wanted = PassChannels(pass, b.available);
            b.declaration = d.vertexFormat->GetVertexDeclaration(b.wanted, nullptr, false);
            const MeshParticleBatches& m = d.meshBatches;
            // vertexEnd and indexEnd are running totals, so each batch starts where the one before
            // ended. With vertex ends 100, 250 and index ends 300, 900, the second batch has 150
            // vertices from 100 on and 600 indices from 300 on.
            uint32_t e0 = 0, k0 = 0;
            for (uint32_t j = 0; j < m.batchCount; ++j)
            {
                DrawBuffersRange r{};
                r.baseVertex = int32_t(uint32_t(d.firstVertex) / uint32_t(d.vertexStride) + e0);
                r.vertexCount = int32_t(m.vertexEnd[j] - e0);
                // Indices take 2 bytes each, so a start at index 300 adds 600 bytes.
                r.firstIndexByte = d.firstIndex + int32_t(2 * k0);
                r.indexCount = int32_t(m.indexEnd[j] - k0);
                r.instanceCount = 1;
                // An empty batch adds no range, but the totals below still move on so that later
                // batches start in the right place.
                if (r.indexCount > 0)
                    b.ranges.push_back(r);
                e0 = m.vertexEnd[j];
                k0 = m.indexEnd[j];
            }
            // Must happen before the next node changes the world matrix and shader properties.
            b.Flush();
        }
    }

    // A single node is drawn as a batch of one, so the skipping and splitting rules are the same
    // on both routes.
    void DrawNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh)
    {
        const RenderNodeSubMeshPair item{ nodeIndex, subMesh };
        DrawNodes(queue, &item, 1, pass, 0);
    }

    void DrawMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh)
    {
        const RenderNodeSubMeshPair item{ nodeIndex, subMesh };
        DrawMeshNodes(queue, &item, 1, pass, 0);
    }

    void FinishParticleNode(const ParticleSystemRenderer& r, RenderNode& node, RenderNodeMemoryCursor& cursor)
    {
        // The copy is taken from the cursor's memory, and the node has no cleanup callback to
        // release it.
        ParticleSystemRenderData* copy = static_cast<ParticleSystemRenderData*>(cursor.Allocate(sizeof(ParticleSystemRenderData)));
        *copy = r.GetRenderData();
        // The mode comes from the current settings, not from the record. The callbacks are chosen
        // by the same value, so the copy and its callbacks agree.
        copy->renderMode = r.GetRenderMode();
        const bool mesh = copy->renderMode == kParticleRenderMeshInstance;
        node.typeData = copy;
        node.firstSubMesh = 0;
        // Clamped to 1 or 2: no materials still gives the particle sub-mesh, and a third material
        // adds nothing. The second sub-mesh is the trails.
        node.subMeshCount = uint16_t(std::min(std::max(r.GetMaterialCount(), 1), 2));
        node.drawCallback = mesh ? &DrawMeshNode : &DrawNode;
        node.customPassDrawCallback = nullptr;
        node.batchDrawCallback = mesh ? &DrawMeshNodes : &DrawNodes;
        node.cleanupCallback = nullptr;
        node.batchFlags = kBatchNodeBatchable;
        node.batchWord = r.GetSettings().streamHash;
        node.sortingBias = r.GetSettings().sortingFudge;
    }

    // Consumes a run of particle entries. The position moves past every entry handled, while
    // writeIndex moves only for finished nodes, so the nodes stay packed: three entries with the
    // middle one pending removal fill two nodes.
    void BuildNodes(RenderNodeBuildJob& job, bool threaded)
    {
        for (; job.position < job.end; ++job.position)
        {
            const RendererSceneEntry& e = job.CurrentEntry();
            // Stops without advancing, leaving the position on the first entry that is not a
            // particle renderer. The test must come before the downcast below.
            if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererParticle)
                break;
            if ((e.flags & kSceneEntryPendingRemoval) != 0)
                continue;
            ParticleSystemRenderer& r = static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(*e.renderer));
            RenderNode& node = job.nodes[job.writeIndex];
            FillRenderNodeCommon(r, node, job.CurrentLODFade());
            if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
                FillRenderNodeLightProbes(r, node);
            // The threaded variant may be unable to fill the materials.
            const bool filled = threaded ? TryFillRenderNodeMaterials(r, job.cursor, node) : FillRenderNodeMaterials(r, job.cursor, node);
            if (!filled)
            {
                // Recorded while the position still points at this entry. writeIndex stays put, so
                // the next entry overwrites the half-filled node.
                job.RecordFailedNode();
                continue;
            }
            FinishParticleNode(r, node, job.cursor);
            ++job.writeIndex;
        }
    }

    void BuildNodesMain(RenderNodeBuildJob& job) { BuildNodes(job, false); }
    void BuildNodesThreaded(RenderNodeBuildJob& job) { BuildNodes(job, true); }

    // The downcast holds because InitializeClass registers this callback for the particle renderer
    // type. Missing message data becomes a null mesh, which OnMeshDeleted ignores.
    void OnMeshDeleteMessage(Object* receiver, int, MessageData* data)
    {
        Mesh* mesh = data != nullptr ? static_cast<Mesh*>(data->value.pointer) : nullptr;
        static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(mesh);
    }
}

// Adds one renderer directly to a queue. It shares FinishParticleNode with the job route, so nodes
// from both carry the same record copy and callbacks.
int32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    const uint32_t index = FillRenderNode(queue, item);
    FinishParticleNode(*this, queue.GetNode(index), *item.cursor);
    return int32_t(index);
}

// Connects the class to the engine: mesh deletion messages, node building on the main and worker
// routes, the transform update, and geometry jobs for visible particle renderers. Without the
// last, the records that nodes copy would not be filled.
void ParticleSystemRenderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(), kOnDidModifyMeshDelete, &OnMeshDeleteMessage, TypeOf<Mesh>());
    RegisterRendererNodeBuilder(kRendererParticle, &BuildNodesMain, &BuildNodesThreaded);
    GetRendererUpdateManager().RegisterDispatchUpdate(kRendererParticle, &ParticleSystemRenderer::UpdateTransforms);
    GlobalCallbacks::Get().visibleRenderers[kRendererParticle].Register(&ScheduleParticleGeometryJobs);
}

void ParticleSystemRenderer::CleanupClass()
{
    UnregisterRendererNodeBuilder(kRendererParticle);
    GlobalCallbacks::Get().visibleRenderers[kRendererParticle].Unregister(&ScheduleParticleGeometryJobs);
}

void RegisterParticleSystemRendererClass()
{
    // Passing the two functions as class callbacks ties the registrations above to the lifetime of
    // the class.
    RegisterNativeClass<ParticleSystemRenderer, Renderer>(
        "ParticleSystemRenderer", "", 199, false, ClassCallbacks{ &ParticleSystemRenderer::InitializeClass, nullptr, &ParticleSystemRenderer::CleanupClass });
}
