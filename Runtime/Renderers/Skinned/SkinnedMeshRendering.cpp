// Drawing a skinned mesh: the pose's skin matrices blend the mesh's stream 0
// (position, normal, tangent) into a buffer of the renderer's own, on the
// device when it skins (the pose carried as uniforms, a uniform block or a
// texture, whichever holds the bones), else with the vector kernels; the
// draw takes the mesh's other streams as they are.
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VectorKernels.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"

namespace
{
constexpr uint32_t kSkinnedChannels = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelTangent);

// Node payload kept in typeData. As the first member, head shares the payload's address, so a
// reader that knows only MeshDrawData finds it there; keep it first.
struct SkinnedNodeData
{
    MeshDrawData head;
    GfxBuffer* skinned;
};

// Resolves the mesh's ordinary buffers first, then swaps stream 0 for the skinned copy. The swap
// works because the skinned buffer is created with stream 0's stride and filled in the same
// channel layout. With a null skinned buffer the mesh draws in its unposed shape.
bool PrepareSkinnedNodeBuffers(const RenderNode& node, int subMesh, uint32_t channelMask, MeshDrawBuffers& out)
{
    const SkinnedNodeData* d = static_cast<const SkinnedNodeData*>(node.typeData);
    if (d == nullptr || !PrepareSubMeshBuffers(static_cast<const Mesh*>(d->head.mesh), subMesh, channelMask, nullptr, out))
        return false;
    if (d->skinned != nullptr && out.streamCount > 0)
        out.streams[0].buffer = d->skinned;
    return true;
}

// Each node draws its own vertices: never instanced with another.
void DrawSkinnedNodeRun(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* run, size_t count, const void* pass, uint32_t)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(run[i].nodeIndex);
        // Skinned vertices lie in the space of their own renderer, so the world matrix must be set
        // again for each node of the run.
        device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        MeshNodeDraw(queue, run[i].nodeIndex, pass, run[i].subMesh);
    }
}

void WriteSkinnedNodeData(RenderNode& node, RenderNodeMemoryCursor& cursor, SkinnedMeshRenderer& renderer, Mesh& mesh)
{
    SkinnedNodeData* d = static_cast<SkinnedNodeData*>(cursor.Allocate(sizeof(SkinnedNodeData)));
    d->head = MeshDrawData{ &PrepareSkinnedNodeBuffers, &mesh, nullptr };
    // Skinning happens here, while the node is built, so the buffer already has the current pose
    // when the draw callbacks run. Each node built skins anew; nothing remembers that a pose was
    // done before.
    d->skinned = renderer.UpdateSkinnedVertices() ? renderer.GetSkinnedVertexBuffer() : nullptr;
    node.meshID = mesh.GetMeshID();
    node.typeData = d;
    node.drawCallback = &MeshNodeDraw;
    node.customPassDrawCallback = &MeshNodeDraw;
    node.batchDrawCallback = &DrawSkinnedNodeRun;
    node.cleanupCallback = nullptr;
}

// Skinning runs on the main thread: the threaded build hands every skinned
// renderer to it.
void BuildSkinnedNodesThreaded(RenderNodeBuildJob& job)
{
    // Stops at the first renderer of another type and leaves job.position on it, so the run ends
    // there. Entries pending removal are passed over without being recorded.
    for (; job.position < job.end; ++job.position)
    {
        const RendererSceneEntry& e = job.CurrentEntry();
        if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererSkinnedMesh)
            return;
        if ((e.flags & kSceneEntryPendingRemoval) == 0)
            job.RecordFailedNode();
    }
}

// Fills nodes for a run of skinned renderers. Position moves with each entry but writeIndex only
// with a finished node, so the nodes stay packed: if the second of three renderers has no mesh,
// the first and third take neighbouring slots.
void BuildSkinnedNodesMain(RenderNodeBuildJob& job)
{
    for (; job.position < job.end; ++job.position)
    {
        const RendererSceneEntry& e = job.CurrentEntry();
        if (e.renderer == nullptr || e.renderer->GetRendererType() != kRendererSkinnedMesh)
            return;
        SkinnedMeshRenderer& r = static_cast<SkinnedMeshRenderer&>(*e.renderer);
        Mesh* mesh = r.GetMesh();
        if ((e.flags & kSceneEntryPendingRemoval) != 0 || mesh == nullptr)
            continue;
        RenderNode& node = job.nodes[job.writeIndex];
        FillRenderNodeCommon(r, node, job.CurrentLODFade());
        if (job.header != nullptr && (job.header->flags & kBuildNodesFillLightProbes) != 0)
            FillRenderNodeLightProbes(r, node);
        // Materials come before skinning, so a renderer that fails here costs no skinning. Its
        // half-filled slot is reused by the next entry, since writeIndex has not moved.
        if (!FillRenderNodeMaterials(r, job.cursor, node))
        {
            job.RecordFailedNode();
            continue;
        }
        WriteSkinnedNodeData(node, job.cursor, r, *mesh);
        node.batchFlags = kBatchNodeNotStaticBatched;
        node.batchWord = 0;
        ++job.writeIndex;
    }
}

// The kernels' vertex form of stream 0's channels; -1 for none they blend.
int SkinFormOf(uint32_t channels)
{
    switch (channels)
    {
        case 1u << kChannelVertex: return kSkinPosition;
        case (1u << kChannelVertex) | (1u << kChannelNormal): return kSkinPositionNormal;
        case kSkinnedChannels: return kSkinPositionNormalTangent;
        default: return -1;
    }
}

// Bytes of skin data per vertex, which must match what GetBoneWeights returns for the same count:
// a bare 32-bit bone index for one bone, index and weight records for two or four.
uint32_t SkinStride(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 4u : bonesPerVertex == 2 ? uint32_t(sizeof(BoneInfluence2)) : uint32_t(sizeof(BoneInfluence4));
}

// Checks the mesh's full four-influence skin, whatever number of bones the renderer currently
// uses. Slots with zero weight are passed over.
bool BoneIndicesFit(const Mesh& mesh, size_t boneCount)
{
    for (const BoneInfluence& b : mesh.GetSharedMeshData().m_Skin)
        for (int k = 0; k < 4; ++k)
            if (b.weight[k] != 0.0f && (b.boneIndex[k] < 0 || size_t(b.boneIndex[k]) >= boneCount))
                return false;
    return true;
}
} // namespace

// Makes the two builders above known for this renderer type, the main-thread one first and the
// threaded one second.
void RegisterSkinnedMeshNodeBuilders()
{
    RegisterRendererNodeBuilder(kRendererSkinnedMesh, &BuildSkinnedNodesMain, &BuildSkinnedNodesThreaded);
}

void SkinnedMeshRenderer::ReleaseSkinningBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        if (m_Pose != nullptr)
            device->DeleteGPUSkinPoseBuffer(m_Pose);
        for (GfxBuffer* b : { m_SkinWeights, m_SkinnedVertices })
            if (b != nullptr)
                device->DeleteBuffer(b);
    }
    m_Pose = m_SkinWeights = m_SkinnedVertices = nullptr;
    // A zeroed record matches no mesh, because UpdateSkinnedVertices returns before the comparison
    // when the vertex count is 0. The next successful pass therefore creates the buffers again.
    std::memset(m_SkinnedFor, 0, sizeof(m_SkinnedFor));
    m_CpuVertices.clear();
}

bool SkinnedMeshRenderer::UpdateSkinnedVertices()
{
    GfxDevice* device = GetGfxDevice();
    Mesh* mesh = m_CachedMesh;
    if (device == nullptr || mesh == nullptr)
        return false;
    const SharedMeshData& data = mesh->GetSharedMeshData();
    const size_t boneCount = data.m_BindPose.size();
    const VertexData& vertices = data.m_VertexData;
    const StreamInfo& stream = vertices.GetStream(0);
    const int form = SkinFormOf(stream.channelMask);
    const uint32_t vertexCount = vertices.GetVertexCount();
    // Tightly packed float sizes, indexed by form: position 3 floats (12 bytes), with normal 6
    // (24), with a four-float tangent 10 (40).
    static const uint32_t kStrides[] = { 12, 24, 40 };
    // Everything the kernels rely on is checked before any buffer is touched: one skin entry per
    // vertex, a known form without padding, and vertex data that really covers the stream. The end
    // of the stream is computed in 64 bits so that a large offset or count cannot wrap.
    if (boneCount == 0 || data.m_Skin.size() != vertexCount || vertexCount == 0 || form < 0 || stream.stride != kStrides[form] ||
        !vertices.IsFloatGeometryLayout() || vertices.GetData() == nullptr ||
        uint64_t(stream.offset) + uint64_t(stream.stride) * vertexCount > vertices.GetDataSize())
        return false;
    const int bones = GetBonesPerVertex();
    const uint32_t made[3] = { mesh->GetMeshID(), uint32_t(bones), vertexCount };
    // Buffers depend on the mesh, the bones per vertex and the vertex count, so a change in any of
    // them rebuilds all. Going from 4 bones to 2, for example, changes the layout of the weights
    // even though the mesh is the same.
    if (std::memcmp(made, m_SkinnedFor, sizeof(made)) != 0)
    {
        ReleaseSkinningBuffers();
        // Weights that name bones past the bind poses would read past the pose.
        if (!BoneIndicesFit(*mesh, boneCount))
        {
            DebugLogMessage("Bones do not match bindpose.", 0, "", 0, kLogModeError, mesh->GetInstanceID());
            return false;
        }
        m_SkinnedVertices = device->CreateBuffer({ size_t(vertexCount) * stream.stride, kGfxBufferVertex, kGfxBufferModeDynamic, stream.stride }, nullptr);
        // A null pose buffer means the device does not skin; the weights are then not uploaded and
        // the processor path below is taken.
        m_Pose = device->CreateGPUSkinPoseBuffer();
        if (m_Pose != nullptr)
        {
            const uint32_t skinStride = SkinStride(bones);
            m_SkinWeights = device->CreateBuffer({ size_t(vertexCount) * skinStride, kGfxBufferVertex, kGfxBufferModeImmutable, int32_t(skinStride) },
                mesh->GetBoneWeights(bones));
        }
        // Recorded only after the bone check has passed, so a rejected mesh leaves the record
        // zeroed and is checked again on the next call.
        std::memcpy(m_SkinnedFor, made, sizeof(made));
    }
    if (m_SkinnedVertices == nullptr)
        return false;
    m_SkinMatrices.resize(boneCount);
    // World-to-local as the base brings the posed vertices into the renderer's space, and the
    // node's world matrix carries them out again at draw time. With renderer and bone both at x =
    // 5 and an identity bind pose, the skin matrix is identity: a vertex at x = 1 stays at 1 and
    // is drawn at 6.
    const Matrix4x4f base = GetGameObjectPtr()->GetTransformPtr()->GetWorldToLocalMatrix();
    if (!CalculateSkinMatrices(base, data.m_BindPose.data(), m_SkinMatrices.data(), int(boneCount)))
        return false;
    MeshDrawBuffers source;
    // The source is the mesh's own unposed stream, never the last result, so poses do not add up
    // from frame to frame. If any part of the device path is missing, control falls through to the
    // kernels.
    if (m_Pose != nullptr && m_SkinWeights != nullptr && mesh->GetMeshBuffers(source, kSkinnedChannels, nullptr) && source.streamCount > 0)
    {
        device->UpdateSkinPoseBuffer(m_Pose, m_SkinMatrices.data(), int(boneCount));
        const GPUSkinningInfo info{ source.streams[0].buffer, stream.stride, m_SkinWeights, m_Pose, int(vertexCount), bones, stream.channelMask };
        device->SkinOnGPU(info, m_SkinnedVertices);
        return true;
    }
    // Same size as the skinned buffer was created with, so the upload below replaces all of it.
    m_CpuVertices.resize(size_t(vertexCount) * stream.stride);
    const uint8_t* begin = vertices.GetData() + stream.offset;
    const uint8_t* end = begin + size_t(vertexCount) * stream.stride;
    const SkinForm skinForm = SkinForm(form);
    const void* weights = mesh->GetBoneWeights(bones);
    if (bones == 1)
        SkinVertices1Bone(m_SkinMatrices.data(), begin, end, static_cast<const int32_t*>(weights), m_CpuVertices.data(), skinForm);
    else if (bones == 2)
        SkinVertices2Bones(m_SkinMatrices.data(), begin, end, static_cast<const BoneInfluence2*>(weights), m_CpuVertices.data(), skinForm);
    else
        SkinVertices4Bones(m_SkinMatrices.data(), begin, end, static_cast<const BoneInfluence4*>(weights), m_CpuVertices.data(), skinForm);
    device->UpdateBuffer(m_SkinnedVertices, m_CpuVertices.data(), m_CpuVertices.size());
    return true;
}

// Adds a single node outside the run builders, with the same payload and callbacks. Returns -1
// when there is no mesh, before a node is taken from the queue.
int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return -1;
    const uint32_t index = FillRenderNode(queue, item);
    WriteSkinnedNodeData(queue.GetNode(index), *item.cursor, *this, *mesh);
    return int32_t(index);
}
