// Render nodes of mesh renderers: built in runs by the threaded node build
// (renderers whose mesh still needs uploading are finished on the main
// thread), drawn one sub-mesh at a time from the mesh's GPU buffers.

#include <algorithm>
#include "Runtime/Camera/RenderNodeBuilder.h"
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
    MeshDrawData head;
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
    SharedMeshData* held;
};

bool PrepareMeshDrawNodeBuffers(const RenderNode& node, int subMesh, uint32_t channelMask, MeshDrawBuffers& out)
{
    const MeshDrawNodeData* d = static_cast<const MeshDrawNodeData*>(node.typeData);
    Mesh* mesh = d != nullptr ? const_cast<Mesh*>(static_cast<const Mesh*>(d->head.mesh)) : nullptr;
    if (mesh == nullptr || !mesh->GetMeshBuffers(out, channelMask, nullptr))
        return false;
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
    node.cleanupCallback = cleanup;
}

void WriteMeshNodeData(RenderNode& node, RenderNodeMemoryCursor& cursor, MeshRenderer& renderer, Mesh& mesh)
{
    MeshNodeData* d = static_cast<MeshNodeData*>(cursor.Allocate(sizeof(MeshNodeData)));
    d->head = MeshDrawData{ &PrepareMeshNodeBuffers, &mesh, nullptr };
    d->additional = renderer.GetCachedAdditionalMesh();
    d->rendererInstanceID = renderer.GetInstanceID();
    SetMeshNode(node, mesh, d, nullptr);
}

bool NeedsUpload(const Mesh* mesh) { return mesh != nullptr && (mesh->GetDirtyFlags() & kMeshUploadDirty) != 0; }

void BuildMeshNodes(RenderNodeBuildJob& job, bool threaded)
{
    for (; job.position < job.end; ++job.position)
    {
        const RendererSceneEntry& e = job.CurrentEntry();
        if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererMesh)
            return;
        MeshRenderer& r = static_cast<MeshRenderer&>(*e.renderer);
        Mesh* mesh = r.GetCachedMesh();
        if ((e.flags & kSceneEntryPendingRemoval) != 0 || mesh == nullptr)
            continue;
        if (NeedsUpload(mesh) || NeedsUpload(r.GetCachedAdditionalMesh()))
        {
            if (threaded)
            {
                job.RecordFailedNode();
                continue;
            }
            for (Mesh* m : { mesh, r.GetCachedAdditionalMesh() })
                if (NeedsUpload(m))
                    m->CreateMesh();
        }
        RenderNode& node = job.nodes[job.writeIndex];
        FillRenderNodeCommon(r, node, job.CurrentLODFade());
        if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
            FillRenderNodeLightProbes(r, node);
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

void BuildMeshNodesMain(RenderNodeBuildJob& job) { BuildMeshNodes(job, false); }
void BuildMeshNodesThreaded(RenderNodeBuildJob& job) { BuildMeshNodes(job, true); }
} // namespace

bool PrepareSubMeshBuffers(const Mesh* drawn, int subMesh, uint32_t channelMask, Mesh* additional, MeshDrawBuffers& out)
{
    Mesh* mesh = const_cast<Mesh*>(drawn);
    if (mesh == nullptr || subMesh < 0 || uint32_t(subMesh) >= mesh->GetSubMeshCount())
        return false;
    if (!mesh->GetMeshBuffers(out, channelMask, additional))
        return false;
    out.range = mesh->GetSubMeshDrawRange(uint32_t(subMesh), false);
    return true;
}

void RegisterMeshRendererNodeBuilders()
{
    RegisterRendererNodeBuilder(kRendererMesh, &BuildMeshNodesMain, &BuildMeshNodesThreaded);
}

void MeshNodeDraw(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshDrawData* head = node.GetMeshDrawData();
    const uint32_t channels = pass != nullptr ? uint32_t(*static_cast<const int32_t*>(pass)) : 0xFFu;
    MeshDrawBuffers buffers;
    if (device == nullptr || head == nullptr || head->prepare == nullptr || !head->prepare(node, subMesh, channels, buffers))
        return;
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.customProperties);
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &buffers.range, 1, buffers.declaration, channels);
}

void MeshNodeDrawBatch(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* run, size_t count, const void* pass, uint32_t flags)
{
    (void)flags;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || DrawInstancedNodeRun(*device, queue, run, count, pass, false))
        return;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(run[i].nodeIndex);
        device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        MeshNodeDraw(queue, run[i].nodeIndex, pass, run[i].subMesh);
    }
}

void WriteMeshDrawNode(RenderNode& node, RenderNodeMemoryCursor& cursor, Mesh& mesh)
{
    if (NeedsUpload(&mesh))
        mesh.CreateMesh();
    MeshDrawNodeData* d = static_cast<MeshDrawNodeData*>(cursor.Allocate(sizeof(MeshDrawNodeData)));
    d->head = MeshDrawData{ &PrepareMeshDrawNodeBuffers, &mesh, nullptr };
    d->held = mesh.AcquireSharedMeshData();
    SetMeshNode(node, mesh, d, &MeshNodeCleanup);
}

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
    if (mesh == nullptr)
        return -1;
    if (NeedsUpload(mesh))
        mesh->CreateMesh();
    const uint32_t index = FillRenderNode(queue, item);
    WriteMeshNodeData(queue.GetNode(index), *item.cursor, *this, *mesh);
    return int32_t(index);
}
