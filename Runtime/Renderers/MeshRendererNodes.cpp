// Render nodes of mesh renderers: built in runs by the threaded node build
// (renderers whose mesh still needs uploading are finished on the main
// thread), drawn one sub-mesh at a time from the mesh's GPU buffers.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
constexpr uint8_t kMeshUploadDirty = kMeshVerticesDirty | kMeshIndicesDirty;

struct MeshNodeData
{
    // Must stay the first member, because drawing reads the type data as this head without knowing
    // which struct it belongs to.
    MeshDrawData head;
    // A plain pointer without a reference, null when the renderer has no additional streams.
    Mesh* additional;
    int32_t rendererInstanceID;
};

bool PrepareMeshNodeBuffers(const RenderNode& node, int subMesh, uint32_t channelMask, MeshDrawBuffers& out)
{
    const MeshNodeData* d = static_cast<const MeshNodeData*>(node.typeData);
    return d != nullptr && PrepareSubMeshBuffers(static_cast<const Mesh*>(d->head.mesh), subMesh, channelMask, d->additional, out);
}

// A mesh drawn alone: a reference on its data for the node's life.
struct MeshDrawNodeData
{
    MeshDrawData head;
    // Taken in WriteMeshDrawNode and given back in MeshNodeCleanup.
    SharedMeshData* held;
};

bool PrepareMeshDrawNodeBuffers(const RenderNode& node, int subMesh, uint32_t channelMask, MeshDrawBuffers& out)
{
    const MeshDrawNodeData* d = static_cast<const MeshDrawNodeData*>(node.typeData);
    Mesh* mesh = d != nullptr ? const_cast<Mesh*>(static_cast<const Mesh*>(d->head.mesh)) : nullptr;
    if (mesh == nullptr || !mesh->GetMeshBuffers(out, channelMask, nullptr))
        return false;
    // Counting at least one keeps count - 1 from wrapping below zero. Indices past the end settle
    // on the last sub-mesh, and an empty range reports failure so that nothing is drawn.
    const uint32_t count = std::max(mesh->GetSubMeshCount(), 1u);
    out.range = mesh->GetSubMeshDrawRange(std::min(uint32_t(subMesh), count - 1), false);
    return out.range.indexCount != 0;
}

// A node drawn by MeshNodeDraw from `data`, which opens with a mesh head.
void SetMeshNode(RenderNode& node, const Mesh& mesh, void* data, RenderNodeCleanupFunc cleanup)
{
    node.meshID = mesh.GetMeshID();
    node.typeData = data;
    node.drawCallback = &MeshNodeDraw;
    node.customPassDrawCallback = &MeshNodeDraw;
    node.batchDrawCallback = &MeshNodeDrawBatch;
    // Null for renderer nodes, which hold no reference; nodes that draw a mesh alone pass
    // MeshNodeCleanup.
    node.cleanupCallback = cleanup;
}

void WriteMeshNodeData(RenderNode& node, RenderNodeMemoryCursor& cursor, MeshRenderer& renderer, Mesh& mesh)
{
    // The memory comes raw from the cursor and no constructor runs, so each field has to be
    // assigned here.
    MeshNodeData* d = static_cast<MeshNodeData*>(cursor.Allocate(sizeof(MeshNodeData)));
    d->head = MeshDrawData{ &PrepareMeshNodeBuffers, &mesh, nullptr };
    d->additional = renderer.GetCachedAdditionalMesh();
    d->rendererInstanceID = renderer.GetInstanceID();
    SetMeshNode(node, mesh, d, nullptr);
}

// A null mesh needs no upload, which lets callers pass an absent additional mesh.
bool NeedsUpload(const Mesh* mesh) { return mesh != nullptr && (mesh->GetDirtyFlags() & kMeshUploadDirty) != 0; }

// Builds nodes for consecutive mesh renderers, starting at job.position. The threaded and
// main-thread builders share this loop and differ in how they treat uploads and materials.
void BuildMeshNodes(RenderNodeBuildJob& job, bool threaded)
{
    for (; job.position < job.end; ++job.position)
    {
        const RendererSceneEntry& e = job.CurrentEntry();
        // Stops at an entry of another kind without advancing, so job.position still names that
        // entry on return.
        if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererMesh)
            return;
        MeshRenderer& r = static_cast<MeshRenderer&>(*e.renderer);
        Mesh* mesh = r.GetCachedMesh();
        // Such an entry takes no node slot and is not recorded as failed, as there is nothing to
        // draw.
        if ((e.flags & kSceneEntryPendingRemoval) != 0 || mesh == nullptr)
            continue;
        if (NeedsUpload(mesh) || NeedsUpload(r.GetCachedAdditionalMesh()))
        {
            if (threaded)
            {
                // Uploading is left to the main thread, so the entry is recorded and the loop
                // moves on without using a slot.
                job.RecordFailedNode();
                continue;
            }
            for (Mesh* m : { mesh, r.GetCachedAdditionalMesh() })
                if (NeedsUpload(m))
                    m->CreateMesh();
        }
        // The slot counts as used when writeIndex advances at the end. If the second of three
        // entries fails, the third overwrites its partly filled slot, and the finished nodes sit
        // at consecutive indices.
        RenderNode& node = job.nodes[job.writeIndex];
        FillRenderNodeCommon(r, node, job.CurrentLODFade());
        if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
            FillRenderNodeLightProbes(r, node);
        // The threaded variant may give up on a renderer; the entry is then recorded as failed
        // like one with a pending upload.
        const bool filled = threaded ? TryFillRenderNodeMaterials(r, job.cursor, node) : FillRenderNodeMaterials(r, job.cursor, node);
        if (!filled)
        {
            job.RecordFailedNode();
            continue;
        }
        WriteMeshNodeData(node, job.cursor, r, *mesh);
        node.batchFlags = kBatchNodeBatchable | (node.subMeshCount == 0 ? uint32_t(kBatchNodeNotStaticBatched) : 0u);
        node.batchWord = 0;
        ++job.writeIndex;
    }
}

// The builder callbacks take just a job, so these two wrappers supply the threaded flag.
void BuildMeshNodesMain(RenderNodeBuildJob& job) { BuildMeshNodes(job, false); }
void BuildMeshNodesThreaded(RenderNodeBuildJob& job) { BuildMeshNodes(job, true); }
} // namespace

bool PrepareSubMeshBuffers(const Mesh* drawn, int subMesh, uint32_t channelMask, Mesh* additional, MeshDrawBuffers& out)
{
    Mesh* mesh = const_cast<Mesh*>(drawn);
    // Rejecting zero sub-meshes also keeps the count minus one below from wrapping. With three
    // sub-meshes, index 5 and index -1, which is huge once unsigned, both select sub-mesh 2.
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return false;
    if (!mesh->GetMeshBuffers(out, channelMask, additional))
        return false;
    // A renderer's materials past the mesh's sub-meshes draw the last one
    // again (an outline or glow laid over the object); compared unsigned.
    out.range = mesh->GetSubMeshDrawRange(std::min(uint32_t(subMesh), mesh->GetSubMeshCount() - 1), false);
    return true;
}

void RegisterMeshRendererNodeBuilders()
{
    RegisterRendererNodeBuilder(kRendererMesh, &BuildMeshNodesMain, &BuildMeshNodesThreaded);
}

// Does not set the world matrix: the caller must have done so, as MeshNodeDrawBatch does before
// its direct calls.
void MeshNodeDraw(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshDrawData* head = node.GetMeshDrawData();
    // The pass data must open with a 32-bit channel mask. Without a pass, the low eight channels
    // are requested.
    const uint32_t channels = pass != nullptr ? uint32_t(*static_cast<const int32_t*>(pass)) : 0xFFu;
    MeshDrawBuffers buffers;
    // The head's prepare function knows the layout of its own node data, so one draw callback
    // serves both kinds of mesh node. If it fails, the device is left untouched.
    if (device == nullptr || head == nullptr || head->prepare == nullptr || !head->prepare(node, subMesh, channels, buffers))
        return;
    // Set after the buffers are known to exist, so a node that draws nothing does not change the
    // device's properties.
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.customProperties);
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &buffers.range, 1, buffers.declaration, channels);
}

namespace
{
// Lives on the stack of MeshNodeDrawBatch and is shared by the nodes of one run, so it must not be
// kept past that call.
struct MeshBatchSource
{
    const RenderNodeQueue* queue;
    const void* pass;
};

// Lets the batch renderer hand a single node back to the ordinary draw path, using the queue index
// stored in sourceIndex.
void DrawBatchNodeAlone(GfxDevice&, const BatchNode& node, uint32_t, int subMesh)
{
    const MeshBatchSource& s = *static_cast<const MeshBatchSource*>(node.source);
    MeshNodeDraw(*s.queue, node.sourceIndex, s.pass, subMesh);
}

// A mesh in one interleaved stream whose vertices are still on the CPU; only
// such a mesh can be transformed into a dynamic batch.
bool KeepsInterleavedVertices(const VertexData& vd)
{
    if (vd.GetData() == nullptr || vd.GetVertexCount() == 0 || vd.GetVertexCount() > kDynamicBatchMaxVertices)
        return false;
    // Unused channels have dimension 0 and don't matter; a used channel outside stream 0 rules the
    // mesh out.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (vd.GetChannel(c).dimension != 0 && vd.GetChannel(c).stream != 0)
            return false;
    const StreamInfo& stream = vd.GetStream(0);
    // Checks that the vertices lie within the data, in 64 bits so the product can't wrap. With
    // offset 0, stride 32 and 100 vertices, at least 3200 bytes are needed.
    return stream.stride != 0 && uint64_t(stream.offset) + uint64_t(stream.stride) * vd.GetVertexCount() <= vd.GetDataSize();
}

// What the batch renderer reads of a node's mesh: its sub-meshes and buffers
// for the wanted channels, and for a mesh that may be batched dynamically a
// copy of its vertices and indices.
BatchMesh* MakeBatchMesh(const RenderNode& node, uint32_t wanted)
{
    const MeshDrawData* head = node.GetMeshDrawData();
    if (head == nullptr || head->mesh == nullptr)
        return nullptr;
    Mesh* mesh = const_cast<Mesh*>(static_cast<const Mesh*>(head->mesh));
    // The prepare function doubles as a type tag: the cast to MeshNodeData holds just for nodes
    // written with PrepareMeshNodeBuffers. Nodes that draw a mesh alone have no additional mesh.
    Mesh* additional = head->prepare == &PrepareMeshNodeBuffers ? static_cast<const MeshNodeData*>(node.typeData)->additional : nullptr;
    MeshDrawBuffers buffers;
    if (!mesh->GetMeshBuffers(buffers, wanted, additional))
        return nullptr;
    // The caller takes over this object and must release it once the batch has been drawn.
    BatchMesh* b = new BatchMesh();
    b->indexBuffer = buffers.indexBuffer;
    std::copy(std::begin(buffers.streams), std::end(buffers.streams), b->streams);
    b->streamCount = buffers.streamCount;
    b->declaration = buffers.declaration;
    b->hasAdditionalStreams = additional != nullptr;
    const VertexData& vd = mesh->GetVertexData();
    std::memcpy(b->layout.channels, vd.GetChannels(), sizeof(b->layout.channels));
    const SharedMeshData& shared = mesh->GetSharedMeshData();
    // The batch reads sub-meshes straight from the copies: each must lie inside them.
    bool inside = shared.GetIndexCount() != 0;
    for (uint32_t i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        const SubMesh& sm = mesh->GetSubMesh(i);
        // Byte offsets are halved into positions among 16-bit indices: firstByte 600 becomes index
        // 300.
        b->subMeshes.push_back({ int32_t(sm.firstByte / 2), int32_t(sm.indexCount), sm.topology, int32_t(sm.firstVertex),
            int32_t(sm.vertexCount), int32_t(sm.triangleFirstByte / 2), int32_t(sm.triangleIndexCount) });
        // One sub-mesh outside the arrays rules out copying for the whole mesh. The additions are
        // done in 64 bits so that large values can't wrap back into range.
        inside = inside && uint64_t(sm.firstByte / 2) + sm.indexCount <= shared.GetIndexCount() &&
                 uint64_t(sm.firstVertex) + sm.vertexCount <= vd.GetVertexCount();
    }
    // A mesh that fails a test here is still returned with its buffers and sub-mesh table, but
    // without the vertex and index copies.
    if (inside && KeepsInterleavedVertices(vd) && CanDynamicBatchVertexFormat(b->layout))
    {
        const StreamInfo& stream = vd.GetStream(0);
        b->stride = stream.stride;
        b->vertexCount = vd.GetVertexCount();
        // Copying starts at the stream's offset, so vertex 0 sits at the front of vertexData.
        const uint8_t* first = vd.GetData() + stream.offset;
        b->vertexData.assign(first, first + size_t(stream.stride) * b->vertexCount);
        b->indices.assign(shared.GetIndices(), shared.GetIndices() + shared.GetIndexCount());
    }
    return b;
}
} // namespace

// Tries instancing first, then draws node by node if no batching flag is set, and otherwise
// describes the run to the batch renderer.
void MeshNodeDrawBatch(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* run, size_t count, const void* pass, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    // A true result means the instanced path has dealt with the whole run, so drawing on would
    // repeat it.
    if (device == nullptr || DrawInstancedNodeRun(*device, queue, run, count, pass, false))
        return;
    if ((flags & (kBatchDrawDynamic | kBatchDrawStatic)) == 0)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const RenderNode& node = queue.GetNode(run[i].nodeIndex);
            // Has to come before each draw, since MeshNodeDraw relies on the matrix already being
            // set.
            device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
            MeshNodeDraw(queue, run[i].nodeIndex, pass, run[i].subMesh);
        }
        return;
    }
    const uint32_t wanted = pass != nullptr ? uint32_t(*static_cast<const int32_t*>(pass)) : 0xFFu;
    const MeshBatchSource source{ &queue, pass };
    std::vector<BatchNode> nodes(count);
    std::vector<BatchPair> pairs(count);
    std::vector<std::pair<const void*, BatchMesh*>> meshes;
    // Reads run[0], so a run with a batching flag needs at least one node.
    const ShaderPropertySheet* firstSheet = queue.GetNode(run[0].nodeIndex).customProperties;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& rn = queue.GetNode(run[i].nodeIndex);
        BatchNode& b = nodes[i];
        b.worldMatrix = rn.worldMatrix;
        b.transformType = rn.transformType;
        b.kind = uint8_t(rn.GetRendererType());
        // A batch is drawn with the first node's properties: a node with
        // others of its own is drawn alone.
        b.flags = rn.customProperties != firstSheet ? 4 : 0;
        if ((flags & kBatchDrawStatic) != 0 && rn.renderer != nullptr && rn.renderer->GetStaticBatchInfo().subMeshCount != 0)
        {
            b.staticBatched = true;
            // This index is the batched mesh's instance ID, so nodes from the same combined mesh
            // carry the same value.
            b.staticBatchIndex = uint32_t(rn.renderer->GetStaticBatchIndex());
        }
        b.sheet = rn.customProperties;
        b.singleDraw = &DrawBatchNodeAlone;
        b.source = &source;
        b.sourceIndex = run[i].nodeIndex;
        const void* key = rn.GetMeshDrawData() != nullptr ? rn.GetMeshDrawData()->mesh : nullptr;
        // Nodes with the same mesh pointer share one BatchMesh: ten nodes over two usable meshes
        // build two. A failed build is not remembered, so b.mesh stays null and the next such node
        // tries again.
        auto known = std::find_if(meshes.begin(), meshes.end(), [&](const auto& m) { return m.first == key; });
        if (known != meshes.end())
            b.mesh = known->second;
        else if ((b.mesh = MakeBatchMesh(rn, wanted)) != nullptr)
            meshes.emplace_back(key, b.mesh);
        // The pair indexes the local nodes array, not the queue; the queue index is kept in
        // sourceIndex.
        pairs[i] = { uint32_t(i), run[i].subMesh };
    }
    DrawMeshNodeBatch(*device, nodes.data(), pairs.data(), int(count), wanted, (flags & kBatchDrawDynamic) != 0);
    // The nodes borrow their mesh pointers, so the release waits until drawing is done. Each
    // BatchMesh is listed once and so released once.
    for (auto& m : meshes)
        m.second->Release();
}

void WriteMeshDrawNode(RenderNode& node, RenderNodeMemoryCursor& cursor, Mesh& mesh)
{
    // Any pending upload is done before the node takes its reference on the mesh data.
    if (NeedsUpload(&mesh))
        mesh.CreateMesh();
    MeshDrawNodeData* d = static_cast<MeshDrawNodeData*>(cursor.Allocate(sizeof(MeshDrawNodeData)));
    d->head = MeshDrawData{ &PrepareMeshDrawNodeBuffers, &mesh, nullptr };
    // The reference covers the mesh's data, while the head keeps a plain pointer, so the Mesh
    // object itself must outlive the node.
    d->held = mesh.AcquireSharedMeshData();
    SetMeshNode(node, mesh, d, &MeshNodeCleanup);
}

// For nodes from WriteMeshDrawNode alone, as the cast assumes their data layout. Clearing held
// makes a second call do nothing.
void MeshNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    MeshDrawNodeData* d = static_cast<MeshDrawNodeData*>(node.typeData);
    if (d != nullptr && d->held != nullptr)
    {
        d->held->Release();
        d->held = nullptr;
    }
}

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    Mesh* mesh = GetCachedMesh();
    // Returns before a node is claimed, so a renderer without a mesh leaves the queue unchanged.
    if (mesh == nullptr)
        return -1;
    if (NeedsUpload(mesh))
        mesh->CreateMesh();
    const uint32_t index = FillRenderNode(queue, item);
    WriteMeshNodeData(queue.GetNode(index), *item.cursor, *this, *mesh);
    return int32_t(index);
}
