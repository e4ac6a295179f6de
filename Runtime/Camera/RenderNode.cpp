/*
 * Fills render nodes, flat copies of what drawing needs from a renderer, and manages their memory.
 * A queue keeps its nodes in one growing array, while their material lists are carved by cursors
 * out of pages that are freed together. Each filled node holds references to its property sheet
 * and material data, which the queue's Cleanup gives back. Materials can be filled in two ways:
 * one may load and build what is missing, the other takes only what is ready and otherwise undoes
 * its work and returns false.
 */
#include "Runtime/Camera/RenderNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"

namespace
{
    // A plain pointer without a reference, so whoever sets it must keep the material alive. While
    // it is null, slots without a material get null data.
    Material* s_DefaultMaterial = nullptr;

    // Data whose hashes are stale counts as not ready, although it has been built.
    bool IsSharedDataReady(const SharedMaterialData* data)
    {
        return data != nullptr && (data->flags & SharedMaterialData::kBuilt) != 0 && (data->flags & SharedMaterialData::kHashesStale) == 0;
    }

    // Null for a renderer without material slots.
    RenderNodeMaterial* ClaimMaterialList(RenderNodeMemoryCursor& cursor, int count)
    {
        if (count < 1)
            return nullptr;
        // The memory is raw and is never freed on its own; it goes with the pages. Callers must
        // write every entry before Cleanup reads the list.
        return static_cast<RenderNodeMaterial*>(cursor.Allocate(sizeof(RenderNodeMaterial) * size_t(count)));
    }

    // The default material's data with one more reference, from any thread
    // when it is built (the main thread builds it).
    SharedMaterialData* AcquireDefaultMaterialData(bool mayBuild)
    {
        if (s_DefaultMaterial == nullptr)
            return nullptr;
        if (mayBuild)
            return s_DefaultMaterial->AcquireSharedMaterialData();
        // Peeking builds nothing, so data that is missing or stale is refused here, before a
        // reference is taken.
        SharedMaterialData* data = const_cast<SharedMaterialData*>(s_DefaultMaterial->PeekSharedMaterialData());
        if (!IsSharedDataReady(data))
            return nullptr;
        data->AddRef();
        return data;
    }
}

void SetRenderNodeDefaultMaterial(Material* material)
{
    s_DefaultMaterial = material;
}

Material* GetRenderNodeDefaultMaterial() { return s_DefaultMaterial; }

void* RenderNodeMemory::AllocatePage(size_t size, size_t& pageSize)
{
    // A request larger than the usual page gets a page of exactly its own size, so any size can be
    // served.
    pageSize = std::max(kPageSize, size);
    void* page = std::malloc(pageSize);
    if (page == nullptr)
        throw std::bad_alloc();
    m_Pages.push_back(page);
    return page;
}

void RenderNodeMemory::FreeAll()
{
    for (void* page : m_Pages)
        std::free(page);
    m_Pages.clear();
}

void* RenderNodeMemoryCursor::Allocate(size_t size)
{
    // Rounds up to a multiple of 8 so that the next block stays aligned: 20 becomes 24, and 24
    // stays 24.
    size = (size + 7) & ~size_t(7);
    // What is left of the old page is abandoned, not reused. The null test matters for a request
    // of 0 bytes on a new cursor, which the size test alone would let through.
    if (size_t(end - position) < size || position == nullptr)
    {
        size_t pageSize = 0;
        position = static_cast<uint8_t*>(memory->AllocatePage(size, pageSize));
        end = position + pageSize;
    }
    void* result = position;
    position += size;
    return result;
}

RenderNodeQueue::RenderNodeQueue() = default;

RenderNodeQueue::~RenderNodeQueue()
{
    // Cleanup has to run first: it walks the nodes' material lists, which lie in the pages freed
    // next.
    Cleanup();
    m_Memory.FreeAll();
}

// Grows the array and never shrinks it. Nodes are moved as raw bytes, so the references they hold
// move along without any count changing. A RenderNode reference or pointer taken earlier is
// invalid after a growth; an index stays good.
void RenderNodeQueue::Reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return;
    RenderNode* nodes = static_cast<RenderNode*>(std::malloc(sizeof(RenderNode) * capacity));
    if (nodes == nullptr)
        throw std::bad_alloc();
    if (m_Size != 0)
        std::memcpy(static_cast<void*>(nodes), m_Nodes, sizeof(RenderNode) * m_Size);
    std::free(m_Nodes);
    m_Nodes = nodes;
    m_Capacity = capacity;
}

uint32_t RenderNodeQueue::AppendNodeIndex()
{
    // Capacity goes 64, 128, 256 and so on. The new node is uninitialised, and it must be filled
    // before Cleanup, which reads its callback, sheet and material fields.
    if (m_Size == m_Capacity)
        Reserve(std::max<size_t>(64, m_Capacity * 2));
    return uint32_t(m_Size++);
}

void RenderNodeQueue::Cleanup()
{
    for (size_t i = 0; i < m_Size; ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The callback runs first, while the node still holds its property sheet and materials.
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, uint32_t(i));
        if (node.customProperties != nullptr)
            node.customProperties->Release();
        for (int m = 0; m < node.materialCount; ++m)
            if (node.materials[m].data != nullptr)
                node.materials[m].data->Release();
    }
    // Nulling the array and zeroing the counts makes a second Cleanup harmless, as when the
    // destructor follows an explicit call. The pages remain allocated until then.
    std::free(m_Nodes);
    m_Nodes = nullptr;
    m_Size = m_Capacity = 0;
    m_RendererNodeCount = m_ExtraNodeCount = 0;
}

// The node's memory is raw, so fields are written even where the value is only a default. This has
// to run before the probe step, which reads the bounds and flags copied here.
void FillRenderNodeCommon(BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    node.meshID = 0;
    node.secondarySortOrder = 0;
    node.sortingBias = 0.0f;
    node.lightProbeProxyVolumeIndex = -1;
    node.anchorReflectionProbe = -1;
    node.batchFlags = 0;
    node.batchWord = 0;

    node.worldMatrix = renderer.m_WorldMatrix;
    node.previousWorldMatrix = renderer.m_PreviousWorldMatrix;
    node.transformType = renderer.m_TransformType;
    node.worldAABB = renderer.m_WorldAABB;
    node.localAABB = renderer.m_LocalAABB;
    node.firstSubMesh = renderer.m_StaticBatchInfo.firstSubMesh;
    node.subMeshCount = renderer.m_StaticBatchInfo.subMeshCount;
    node.sortingKey = renderer.m_SortingKey;
    node.sortingGroup = renderer.m_SortingGroupIndex;
    node.customProperties = renderer.m_CustomProperties;
    node.lightmapScaleOffset = renderer.m_LightmapTilingOffset;
    node.lightmapScaleOffsetDynamic = renderer.m_LightmapTilingOffsetDynamic;
    node.lightmapIndex = renderer.m_LightmapIndex;
    node.lightmapIndexDynamic = renderer.m_LightmapIndexDynamic;
    node.lightProbeHint = renderer.m_LightProbeHint;
    node.rendererFlags = renderer.m_RendererFlags;

    if (node.customProperties != nullptr)
    {
        // The node's own reference keeps the sheet alive even if the renderer lets go of it;
        // Cleanup releases it.
        node.customProperties->AddRef();
        node.propertyContentHash = uint32_t(node.customProperties->GetContentHash());
        // An empty sheet gets layout hash 0, the same as no sheet at all, so the two compare as
        // equal in layout.
        node.propertyLayoutHash = node.customProperties->GetPropertyCount() != 0 ? uint32_t(node.customProperties->GetLayoutHash()) : 0;
    }
    else
        node.propertyContentHash = node.propertyLayoutHash = 0;

    node.nodeKind = kRenderNodeRenderer;
    node.lodFade = lodFade;
    node.layer = uint32_t(renderer.GetLayer());
    node.rendererInstanceID = renderer.GetRendererType() <= kLastComponentRendererType ? renderer.GetRendererInstanceID() : 0;
    // Not a counted reference: the renderer has to outlive the node's use of this pointer.
    node.renderer = &renderer;
}

void FillRenderNodeLightProbes(BaseRenderer& renderer, RenderNode& node)
{
    // The anchor's cube probe, or bounds around the anchor, pick the reflection
    // probes; no proxy volumes or light probes exist in a scene yet, so
    // nothing is sampled.
    const Transform* anchor =
        renderer.m_ProbeAnchor != 0 ? dynamic_object_cast<Transform>(Object::IDToPointerThreaded(renderer.m_ProbeAnchor, 1)) : nullptr;
    // Needs the world bounds from FillRenderNodeCommon, and may replace the -1 that it stored as
    // the anchor's probe.
    ResolveProbeAnchor(anchor, node.worldAABB, node.probeSelectionBounds, node.anchorReflectionProbe, node.anchorReflectionProbeImportance);
    node.lightProbeProxyVolumeIndex = -1;
    const int usage = node.GetLightProbeUsage();
    // Usage 2 is rewritten as 1 in the node's flags, since the node has no proxy volume index. The
    // local `usage` is still 2, so the sample below is set up as well.
    if (usage == 2)
        node.rendererFlags = (node.rendererFlags & ~(3u << kLightProbeUsageShift)) | (1u << kLightProbeUsageShift);
    // For these two usages lightProbeSample is left unwritten, so it must not be read.
    if (usage == 0 || usage == 3)
        return;
    LightProbeSample& s = node.lightProbeSample;
    std::memset(&s, 0, sizeof(s));
    // With this bit set the renderer's stored hint is passed on unchanged. Otherwise the hint is
    // reset to -1 in the sample and in the renderer itself, so this call changes more than the
    // node.
    if ((node.rendererFlags & kRendererNoProbeSamplingBit) != 0)
    {
        s.tetrahedron = renderer.m_LightProbeHint;
        return;
    }
    s.tetrahedron = -1;
    renderer.m_LightProbeHint = -1;
}

void ClearRenderNodeProbeUsage(RenderNode& node)
{
    // Clears both two-bit usage fields to 0 and leaves the other flags as they were.
    node.rendererFlags &= ~((3u << kReflectionProbeUsageShift) | (3u << kLightProbeUsageShift));
    node.lightProbeProxyVolumeIndex = -1;
    node.anchorReflectionProbe = -1;
}

bool FillRenderNodeMaterials(BaseRenderer& renderer, RenderNodeMemoryCursor& cursor, RenderNode& node)
{
    const int count = node.materialCount = std::max(renderer.GetMaterialCount(), 0);
    RenderNodeMaterial* list = node.materials = ClaimMaterialList(cursor, count);
    for (int i = 0; i < count; ++i)
    {
        // This lookup may load the material, unlike the one in TryFillRenderNodeMaterials.
        Material* material = dynamic_object_cast<Material>(Object::IDToPointerMaybeLoad(renderer.GetMaterialID(i), false));
        // Each slot holds one acquired reference. A slot without a material takes the default one
        // with queue -1, which makes FillRenderQueueLists use the shader's queue.
        if (material != nullptr)
            list[i] = RenderNodeMaterial{ material->AcquireSharedMaterialData(), material->GetCustomRenderQueue() };
        else
            list[i] = RenderNodeMaterial{ AcquireDefaultMaterialData(true), -1 };
    }
    return true;
}

bool TryFillRenderNodeMaterials(BaseRenderer& renderer, RenderNodeMemoryCursor& cursor, RenderNode& node)
{
    const int count = node.materialCount = std::max(renderer.GetMaterialCount(), 0);
    RenderNodeMaterial* list = node.materials = ClaimMaterialList(cursor, count);
    for (int i = 0; i < count; ++i)
    {
        const int32_t id = renderer.GetMaterialID(i);
        SharedMaterialData* data = nullptr;
        int32_t queue = -1;
        bool ok = true;
        // ID 0 is an empty slot. It fails only when a default material exists but its data is not
        // ready; with no default set, null data is accepted.
        if (id == 0)
            ok = (data = AcquireDefaultMaterialData(false)) != nullptr || s_DefaultMaterial == nullptr;
        else if (Material* material = dynamic_object_cast<Material>(Object::IDToPointerThreaded(id, 1)))
        {
            data = const_cast<SharedMaterialData*>(material->PeekSharedMaterialData());
            ok = IsSharedDataReady(data);
            if (ok)
                data->AddRef();
            queue = material->GetCustomRenderQueue();
        }
        else
            ok = false;
        // Slot i took no reference when it failed, so only the slots before it are released.
        // Zeroing the count and list keeps Cleanup from releasing them a second time.
        if (!ok)
        {
            for (int k = 0; k < i; ++k)
                if (list[k].data != nullptr)
                    list[k].data->Release();
            node.materialCount = 0;
            node.materials = nullptr;
            return false;
        }
        list[i] = RenderNodeMaterial{ data, queue };
    }
    return true;
}

uint32_t FillRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item)
{
    // Valid only as long as the queue does not grow, so nothing may be appended during the fill.
    RenderNode& node = queue.GetNode(item.nodeIndex);
    FillRenderNodeCommon(*item.renderer, node, item.lodFade);
    FillRenderNodeLightProbes(*item.renderer, node);
    FillRenderNodeMaterials(*item.renderer, *item.cursor, node);
    node.typeData = nullptr;
    node.drawCallback = nullptr;
    node.customPassDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    // Cleanup calls this pointer whenever it is not null, so it must be cleared in the raw memory
    // even for a node that needs no callback.
    node.cleanupCallback = nullptr;
    node.batchFlags = 0;
    node.batchWord = 0;
    return item.nodeIndex;
}
