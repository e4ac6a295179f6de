/*
 * Turns visible sprite renderers into render nodes and draws those nodes. The builders give each
 * node counted references to the sprite's mesh and rendering data, and ReleaseSpriteNode returns
 * them. DrawSpriteNodes first offers its nodes to instancing; failing that, it joins small
 * compatible neighbours into dynamic batches and draws the others alone. Both of these routes
 * rebuild the vertices on the CPU with tint and flips written in, while GetSpriteVertexStreams
 * hands out the uploaded buffers instead. The builders must be registered first, which also looks
 * up the property ids used while drawing.
 */
#include "Runtime/Sprites/SpriteDrawing.h"

#include <bit>
#include <cstring>
#include <vector>
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpriteVertices.h"

namespace
{
    constexpr uint32_t kPosition = 1u << kChannelVertex, kNormal = 1u << kChannelNormal, kColor = 1u << kChannelColor,
                       kUV = 1u << kChannelTexCoord0, kTangent = 1u << kChannelTangent;
    constexpr uint32_t kMaxBatchedSpriteVertices = 300;
    constexpr uint32_t kMaxBatchedSpriteIndexBytes = 64000;
    constexpr uint32_t kMaxBatchedChannelVertices = 900;
    // Keeps the indices of a joined run within 16 bits: the last one is at most 65534.
    constexpr uint32_t kMaxBatchVertices = 65535;
    constexpr uint32_t kMaxBatchIndices = 32000;

    const SpriteNodeData& NodeData(const RenderNodeQueue& queue, uint32_t index)
    {
        return *static_cast<const SpriteNodeData*>(queue.GetNode(index).typeData);
    }

    // The channels a sprite draw writes: position, colour and coordinates
    // always, a normal and a tangent when the shader reads them.
    uint32_t EmittedChannels(uint32_t shaderChannels)
    {
        return kPosition | kColor | kUV | (shaderChannels & (kNormal | kTangent));
    }

    // The layouts a sprite draw writes, by (tangent wanted) * 2 + (normal wanted).
    StaticVertexFormat s_EmittedFormats[4] = { StaticVertexFormat(kPosition | kColor | kUV),
        StaticVertexFormat(kPosition | kNormal | kColor | kUV), StaticVertexFormat(kPosition | kColor | kUV | kTangent),
        StaticVertexFormat(kPosition | kNormal | kColor | kUV | kTangent) };

    const StaticVertexFormat& EmittedFormat(uint32_t channels)
    {
        // The sum must follow the table's order: normal and tangent together pick entry 3, a
        // tangent alone entry 2.
        return s_EmittedFormats[((channels & kTangent) != 0 ? 2 : 0) + ((channels & kNormal) != 0 ? 1 : 0)];
    }

    // False before the graphics start resolved the layouts.
    bool EmittedLayout(uint32_t channels, VertexChannelLayout& layout, uint32_t& stride)
    {
        const StaticVertexFormat& emitted = EmittedFormat(channels);
        if (emitted.format == nullptr)
            return false;
        std::memcpy(layout.channels, emitted.format->GetChannels(), sizeof(layout.channels));
        stride = emitted.stride;
        return true;
    }

    uint32_t PassChannels(const void* pass)
    {
        // A draw without a pass counts as reading position, colour and coordinates.
        return pass != nullptr ? static_cast<const RenderNodePass*>(pass)->channels : (kPosition | kColor | kUV);
    }

    // The sprite's vertices in the emitted layout, in its own space: the
    // node's tint in every vertex, mirrored by the flips, a normal and a
    // tangent made up where the shader reads them.
    void ExpandVertices(const SpriteNodeData& d, uint32_t channels, uint8_t* out)
    {
        // out must hold the vertex count times the stride that EmittedLayout gives for the same
        // channels.
        const VertexData& v = d.mesh->m_VertexData;
        const StrideIterator pos = v.MakeStrideIterator(kChannelVertex);
        const StrideIterator uv = v.MakeStrideIterator(kChannelTexCoord0);
        if (pos.pointer == nullptr)
            return;
        SpriteVertexSource source;
        source.vertices = pos.pointer;
        source.stride = pos.stride;
        uint32_t flags = kSpriteVertexColor | kSpriteVertexNegativeZ | (d.flipX ? kSpriteVertexFlipX : 0u) | (d.flipY ? kSpriteVertexFlipY : 0u);
        // Coordinates are copied only as two floats, two 32-bit words; any other format, or none,
        // gives zeros.
        if (uv.pointer != nullptr && v.GetChannel(kChannelTexCoord0).format == kChannelFormatFloat && v.GetChannel(kChannelTexCoord0).dimension == 2)
        {
            source.extra = uv.pointer;
            source.extraWords = 2;
            source.extraStride = uv.stride;
        }
        else
            flags |= kSpriteVertexZeroTexCoord;
        if (channels & kNormal)
            flags |= kSpriteVertexGenerateNormal;
        if (channels & kTangent)
            flags |= kSpriteVertexGenerateTangent;
        const ColorRGBA32 color = SpriteVertexColor(d.color);
        uint32_t packed;
        std::memcpy(&packed, &color, 4);
        // The tint travels in the upper 32 bits and the flags in the lower 32. The identity matrix
        // leaves the vertices in the sprite's space, since the world matrix is applied later: by
        // DynamicBatchMesh for a batch, by the device for a single draw.
        TransformSpriteVertices(out, Matrix4x4f::identity, v.GetVertexCount(), source, (uint64_t(packed) << 32) | flags);
    }

    // Handles a stretch of sprite entries and stops at the first entry that is not a sprite's,
    // leaving job.position there. job.writeIndex moves separately, by one for each finished node,
    // so skipped entries leave no gaps.
    void BuildSpriteNodesImpl(RenderNodeBuildJob& job, bool threaded)
    {
        for (; job.position < job.end; ++job.position)
        {
            const RendererSceneEntry& e = job.CurrentEntry();
            if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererSprite)
                break;
            if ((e.flags & kSceneEntryPendingRemoval) != 0)
                continue;
            SpriteRenderer& r = static_cast<SpriteRenderer&>(*static_cast<Renderer*>(e.renderer));
            if (r.GetSprite() == nullptr)
                continue;
            if (threaded)
            {
                // The threaded preparation can refuse; the entry is then recorded as failed rather
                // than drawn with unfinished data.
                if (!r.PrepareRenderData(true))
                {
                    job.RecordFailedNode();
                    continue;
                }
            }
            else
                r.PrepareRenderData(false);
            SpriteRenderData* rd = r.GetRenderDataForNode();
            if (rd == nullptr)
                continue;
            SharedMeshData* mesh = rd->meshData;
            // The node's reference is taken before the checks, so both early exits below must
            // release it; on success ReleaseSpriteNode does.
            mesh->AddRef();
            if (!IsDrawableSpriteMesh(*mesh))
            {
                mesh->Release();
                DebugLogMessage("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.", 0, "", 0, kLogModeWarning,
                    r.GetInstanceID());
                continue;
            }
            // The slot is claimed only by the increment at the end; a failed entry leaves a
            // half-filled node that the next one overwrites.
            RenderNode& node = job.nodes[job.writeIndex];
            FillRenderNodeCommon(r, node, job.CurrentLODFade());
            if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
                FillRenderNodeLightProbes(r, node);
            const bool filled = threaded ? TryFillRenderNodeMaterials(r, job.cursor, node) : FillRenderNodeMaterials(r, job.cursor, node);
            if (!filled)
            {
                mesh->Release();
                job.RecordFailedNode();
                continue;
            }
            // Sprites are lit by neither probe kind, whatever the renderer asks.
            ClearRenderNodeProbeUsage(node);
            SpriteNodeData* d = static_cast<SpriteNodeData*>(job.cursor.Allocate(sizeof(SpriteNodeData)));
            d->renderingData = rd->renderingData;
            // While a node holds this count, SpriteRenderData uploads into new rendering data
            // instead of changing these buffers.
            d->renderingData->AddRef();
            d->mesh = mesh;
            d->uvTransform = rd->uvTransform;
            d->color = r.GetColor();
            d->flipX = r.GetFlipX();
            d->flipY = r.GetFlipY();
            d->instancing = SpriteRenderNodeData{ uint32_t(rd->texture), { rd->textureRect.x, rd->textureRect.y, rd->textureRect.width, rd->textureRect.height },
                { d->color.r, d->color.g, d->color.b, d->color.a }, d->flipX, d->flipY };
            // head points at the instancing record in the same block, so the block must stay where
            // it is for the life of the node.
            d->head = MeshDrawData{ &GetSpriteVertexStreams, mesh, &d->instancing };
            node.typeData = d;
            node.subMeshCount = 1;
            node.firstSubMesh = 0;
            node.drawCallback = &DrawSpriteNode;
            node.customPassDrawCallback = nullptr;
            node.batchDrawCallback = &DrawSpriteNodes;
            node.cleanupCallback = &ReleaseSpriteNode;
            // Drawn alone unless a pass with instancing takes the run (bit 1: the request).
            node.batchFlags = kBatchNodeNotStaticBatched;
            node.batchWord = 0;
            ++job.writeIndex;
        }
    }

    void BuildSpriteNodes(RenderNodeBuildJob& job) { BuildSpriteNodesImpl(job, false); }
    void BuildSpriteNodesThreaded(RenderNodeBuildJob& job) { BuildSpriteNodesImpl(job, true); }

    // Unset until RegisterSpriteRendererNodeBuilders runs.
    int32_t s_RendererColorID = -1, s_FlipID = -1;
}

void RegisterSpriteRendererNodeBuilders()
{
    s_RendererColorID = FastPropertyName::IdOfName("_RendererColor");
    s_FlipID = FastPropertyName::IdOfName("_Flip");
    RegisterRendererNodeBuilder(kRendererSprite, &BuildSpriteNodes, &BuildSpriteNodesThreaded);
}

void UnregisterSpriteRendererNodeBuilders()
{
    UnregisterRendererNodeBuilder(kRendererSprite);
}

void ReleaseSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    SpriteNodeData* d = static_cast<SpriteNodeData*>(queue.GetNode(nodeIndex).typeData);
    // A null mesh marks data already released, so a second call does nothing.
    if (d == nullptr || d->mesh == nullptr)
        return;
    d->mesh->Release();
    d->renderingData->Release();
    d->mesh = nullptr;
    d->renderingData = nullptr;
}

// Draws one sprite from a temporary chunk. The world matrix is not set here, although the vertices
// are in sprite space: DrawSpriteNodes sets it just before the callback. The sub-mesh argument is
// ignored, since a sprite has one.
void DrawSpriteNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (device == nullptr || node.typeData == nullptr)
        return;
    const SpriteNodeData& d = NodeData(queue, nodeIndex);
    const uint32_t shaderChannels = PassChannels(pass);
    const uint32_t channels = EmittedChannels(shaderChannels);
    uint32_t stride = 0;
    VertexChannelLayout layout;
    if (!EmittedLayout(channels, layout, stride))
        return;
    const uint32_t vertices = d.mesh->m_VertexData.GetVertexCount(), indices = d.mesh->GetIndexCount();
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (vertices == 0 || indices == 0 || !vbo.MapChunk(stride, vertices, indices, kPrimitiveTriangles, chunk))
        return;
    // The indices go in unchanged because the chunk holds this sprite's vertices alone.
    std::memcpy(chunk.indexPtr, d.mesh->GetIndices(), size_t(indices) * 2);
    ExpandVertices(d, channels, static_cast<uint8_t*>(chunk.vertexPtr));
    vbo.UnmapChunk(chunk, vertices, indices);
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.customProperties);
    vbo.DrawChunk(chunk, shaderChannels, channels, EmittedFormat(channels).GetDeclaration(*device), nullptr, 0);
}

// vertexTotal and indexTotal must be the sums over the batch, as DrawSpriteNodes counts them.
// False is returned before batching begins, so a begun batch is also ended.
bool DrawSpriteBatch(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, uint32_t vertexTotal, uint32_t indexTotal,
    uint32_t shaderChannels)
{
    GfxDevice* device = GetGfxDevice();
    if (count == 0 || device == nullptr)
        return false;
    const uint32_t channels = EmittedChannels(shaderChannels);
    uint32_t stride = 0;
    VertexChannelLayout layout;
    if (!EmittedLayout(channels, layout, stride))
        return false;
    device->BeginDynamicBatching(shaderChannels, channels, stride, EmittedFormat(channels).GetDeclaration(*device), vertexTotal, indexTotal,
        kPrimitiveTriangles);
    std::vector<uint8_t> expanded;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
        const SpriteNodeData& d = NodeData(queue, batch[i].nodeIndex);
        const uint32_t vertices = d.mesh->m_VertexData.GetVertexCount();
        expanded.resize(size_t(vertices) * stride);
        ExpandVertices(d, channels, expanded.data());
        const BatchVertexSource source{ layout, expanded.data(), stride, vertices };
        // Each sprite brings its own world matrix, so sprites at different places share one batch.
        device->DynamicBatchMesh(node.worldMatrix, source, 0, vertices, d.mesh->GetIndices(), d.mesh->GetIndexCount(), 0, 0);
    }
    device->EndDynamicBatching(0);
    return true;
}

bool GetSpriteVertexStreams(const RenderNode& node, int subMesh, uint32_t channels, MeshDrawBuffers& out)
{
    (void)subMesh; // a sprite has one sub-mesh
    // Reset first, so a false return leaves no buffers of an earlier call.
    out = MeshDrawBuffers();
    const SpriteNodeData* d = static_cast<const SpriteNodeData*>(node.typeData);
    GfxDevice* device = GetGfxDevice();
    if (d == nullptr || device == nullptr || d->renderingData == nullptr || d->mesh == nullptr)
        return false;
    const SharedMeshRenderingData& rd = *d->renderingData;
    const uint32_t vertexCount = d->mesh->m_VertexData.GetVertexCount();
    // The format is set by UploadGPUData, so rendering data without an upload is turned away here.
    if (rd.m_VertexFormat == nullptr || vertexCount == 0)
        return false;
    out.indexBuffer = rd.m_IndexBuffer;
    for (const SharedMeshRenderingData::Stream& s : rd.m_Streams)
        if (s.buffer != nullptr)
            out.streams[out.streamCount++] = VertexStreamSource{ s.buffer, s.stride };
    // A sprite mesh may lack channels the shader reads, such as colour; default streams stand in
    // for those.
    const uint32_t wanted = channels & GetGraphicsCaps().defaultVertexChannelMask;
    out.streamCount = AddDefaultVertexStreams(*device, out.streams, out.streamCount, kMaxVertexStreams, vertexCount, wanted,
        rd.m_VertexFormat->GetAvailableChannels());
    out.declaration = rd.m_VertexFormat->GetVertexDeclaration(wanted, nullptr, false);
    out.range = DrawBuffersRange{ kPrimitiveTriangles, 0, int32_t(d->mesh->GetIndexCount()), 0, 0, int32_t(vertexCount), 1, 0 };
    return out.streamCount > 0 || out.indexBuffer != nullptr;
}

void DrawSpriteNodes(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (count == 0 || device == nullptr)
        return;
    // An instanced run draws from the sprites' uploaded buffers.
    if (DrawInstancedNodeRun(*device, queue, batch, count, pass, true))
        return;
    const RenderNode& firstNode = queue.GetNode(batch[0].nodeIndex);
    // The first node's properties stand for the whole joined run, so nodes in it must share them.
    if (firstNode.customProperties != nullptr)
        device->SetShaderPropertiesShared(*firstNode.customProperties);
    {
        // ExpandVertices has the tint and flips in the vertices already, so the shader gets white
        // and a flip of 1, 1; the renderer's own values would count twice.
        ShaderPropertySheet sheet(kMemTempAlloc);
        const float white[4] = { 1, 1, 1, 1 }, flip[4] = { 1, 1, 0, 0 };
        sheet.SetVector(s_RendererColorID, white);
        sheet.SetVector(s_FlipID, flip);
        device->SetShaderPropertiesCopied(sheet);
    }
    const uint32_t shaderChannels = PassChannels(pass);
    // Vertices times channels may reach 900: three channels allow 300 vertices, four 225, all five
    // 180.
    const uint32_t emitted = uint32_t(std::popcount(EmittedChannels(shaderChannels)));
    // Decides for one sprite whether it is small enough to be joined; the limits on the whole run
    // are checked below. Index bytes must stay under 64000, so at most 31999 indices pass.
    auto batchable = [&](const SpriteNodeData& d) {
        const uint32_t v = d.mesh->m_VertexData.GetVertexCount();
        const size_t indexBytes = d.mesh->m_IndexBuffer.size();
        return (flags & kSpriteBatchingAllowed) != 0 && v < kMaxBatchedSpriteVertices + 1 && indexBytes != 0 &&
               indexBytes < kMaxBatchedSpriteIndexBytes && emitted * v <= kMaxBatchedChannelVertices;
    };
    size_t i = 0;
    // Joins neighbours greedily and in order, so sprites are drawn in the order they came. The
    // sprite that ends a run is looked at again as the start of the next one.
    while (i < count)
    {
        const SpriteNodeData& first = NodeData(queue, batch[i].nodeIndex);
        if (batchable(first))
        {
            const VertexData& fv = first.mesh->m_VertexData;
            uint32_t vertices = fv.GetVertexCount(), indices = first.mesh->GetIndexCount();
            size_t end = i + 1;
            while (end < count)
            {
                const SpriteNodeData& d = NodeData(queue, batch[end].nodeIndex);
                const VertexData& v = d.mesh->m_VertexData;
                // Both totals are tested before the sprite is added, so they never pass the
                // limits. For quads with 4 vertices and 6 indices the index limit comes first:
                // 5333 quads make 31998 indices, and one more would make 32004. Differing colour
                // or coordinate formats, or a different set of channels the shader reads, also end
                // the run.
                if (!batchable(d) || vertices + v.GetVertexCount() > kMaxBatchVertices || indices + d.mesh->GetIndexCount() > kMaxBatchIndices ||
                    v.GetChannel(kChannelColor).format != fv.GetChannel(kChannelColor).format ||
                    v.GetChannel(kChannelTexCoord0).format != fv.GetChannel(kChannelTexCoord0).format ||
                    (v.GetChannelMask() & shaderChannels) != (fv.GetChannelMask() & shaderChannels))
                    break;
                vertices += v.GetVertexCount();
                indices += d.mesh->GetIndexCount();
                ++end;
            }
            // Runs without vertices or indices are passed over, yet i still moves on.
            if (vertices != 0 && indices != 0)
                DrawSpriteBatch(queue, batch + i, end - i, vertices, indices, shaderChannels);
            i = end;
            continue;
        }
        // Reached by sprites too large to join, or by all of them when flags forbid batching.
        const RenderNode& node = queue.GetNode(batch[i].nodeIndex);
        device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        if (node.drawCallback != nullptr)
            node.drawCallback(queue, batch[i].nodeIndex, pass, batch[i].subMesh);
        ++i;
    }
}
