#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class BaseRenderer;
class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMaterialData;
struct RenderNodeBuildJob;
struct RenderNode;
struct MeshDrawBuffers;
struct SpriteRenderNodeData;
struct InstancingLayout;

// Fills the draw buffers of a node's mesh for a sub-mesh; false when it cannot be drawn.
typedef bool (*PrepareMeshDrawBuffersFunc)(const RenderNode& node, int subMesh, uint32_t channelMask, MeshDrawBuffers& out);

// The head of the type data of nodes that draw mesh buffers (mesh and sprite renderers).
struct MeshDrawData
{
    PrepareMeshDrawBuffersFunc prepare;
    const void* mesh;
    const SpriteRenderNodeData* sprite;
};

enum RenderNodeKind : uint32_t
{
    kRenderNodeRenderer = 0,
    kRenderNodeExtraCallback = 1,
};

enum RenderNodeBatchFlags : uint32_t
{
    kBatchNodeBatchable = 1u << 0,
    kBatchNodeNotStaticBatched = 1u << 1,
};

// Renderer flag bit 13: the probe fill keeps the hint and samples nothing.
constexpr uint32_t kRendererNoProbeSamplingBit = 1u << 13;
// Types above this one are intermediate renderers.
constexpr int kLastComponentRendererType = 8;

struct RenderNodeMaterial
{
    SharedMaterialData* data; // one reference held by the node; null without a default material
    int32_t customRenderQueue;
};

struct LightProbeSample
{
    float weights[4];
    float extra;
    int32_t tetrahedron;
};

struct RenderNodeSubMeshPair
{
    uint32_t nodeIndex;
    int32_t subMesh;
};

using RenderNodeDrawFunc = void (*)(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh);
using RenderNodeBatchDrawFunc = void (*)(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t flags);
using RenderNodeCleanupFunc = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex);
// What the loops hand the draw callbacks as `pass`: the vertex channels the
// applied shader pass reads, and for a batch run drawn instanced the
// instancing layout of that pass (the buffer-based draw context; null when
// the run is drawn otherwise).
struct RenderNodePass
{
    uint32_t channels;
    const InstancingLayout* instancing = nullptr;
};

// The per-frame draw record of one renderer: everything the loops need to
// sort, batch and draw it without touching the renderer again.
struct RenderNode
{
    // The head, laid out as the renderer keeps it.
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    ShaderPropertySheet* customProperties;
    Vector4f lightmapScaleOffset;
    Vector4f lightmapScaleOffsetDynamic;
    uint16_t lightmapIndex;
    uint16_t lightmapIndexDynamic;
    int32_t lightProbeHint;
    uint32_t rendererFlags;

    uint32_t nodeKind;
    uint32_t layer;
    int32_t materialCount;
    uint32_t meshID;
    float lodFade;
    float sortingBias;
    uint32_t propertyContentHash;
    uint32_t propertyLayoutHash;
    int16_t lightProbeProxyVolumeIndex;
    uint16_t secondarySortOrder;
    int16_t anchorReflectionProbe;
    int16_t anchorReflectionProbeImportance;
    AABB probeSelectionBounds;
    LightProbeSample lightProbeSample;
    RenderNodeMaterial* materials;
    void* typeData;
    RenderNodeDrawFunc drawCallback;
    RenderNodeDrawFunc customPassDrawCallback;
    RenderNodeBatchDrawFunc batchDrawCallback;
    RenderNodeCleanupFunc cleanupCallback;
    uint32_t batchFlags;
    uint32_t batchWord;
    int32_t rendererInstanceID;
    BaseRenderer* renderer;

    int GetRendererType() const { return int(rendererFlags & 0x3F); }
    int GetLightProbeUsage() const { return int((rendererFlags >> 16) & 3); }
    const MeshDrawData* GetMeshDrawData() const { return static_cast<const MeshDrawData*>(typeData); }
    const SpriteRenderNodeData* GetSpriteData() const { return typeData != nullptr ? GetMeshDrawData()->sprite : nullptr; }
    // The transform type's odd-negative-scale bit flips the winding.
    bool HasInvertedWinding() const { return (transformType & 4u) != 0; }
};

// Bump allocation of node memory in pages of at least 0x8000 bytes.
class RenderNodeMemory
{
public:
    static constexpr size_t kPageSize = 0x8000;
    RenderNodeMemory() = default;
    RenderNodeMemory(const RenderNodeMemory&) = delete;
    RenderNodeMemory& operator=(const RenderNodeMemory&) = delete;
    ~RenderNodeMemory() { FreeAll(); }

    // A new page of max(kPageSize, size) bytes; its size through pageSize.
    void* AllocatePage(size_t size, size_t& pageSize);
    void FreeAll();
    size_t GetPageCount() const { return m_Pages.size(); }

private:
    std::vector<void*> m_Pages;
};

// One builder's position in the queue's node memory.
struct RenderNodeMemoryCursor
{
    RenderNodeMemory* memory = nullptr;
    uint8_t* position = nullptr;
    uint8_t* end = nullptr;

    void* Allocate(size_t size);
};

// What a builder hands to `AddAsRenderNode`.
struct RenderNodeBuildItem
{
    BaseRenderer* renderer;
    float lodFade;
    uint32_t nodeIndex;
    RenderNodeMemoryCursor* cursor;
};

// The nodes of one camera render (or one shadow-caster set), read by index.
class RenderNodeQueue
{
public:
    RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;
    ~RenderNodeQueue();

    void Cleanup();
    static void* AllocateNodeData(RenderNodeBuildItem& item, size_t size) { return item.cursor->Allocate(size); }

    size_t GetSize() const { return m_Size; }
    RenderNode& GetNode(size_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(size_t index) const { return m_Nodes[index]; }
    RenderNode* GetNodes() { return m_Nodes; }
    uint32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    uint32_t GetExtraNodeCount() const { return m_ExtraNodeCount; }
    // For queues filled node by node: how many are renderer nodes, how many callbacks after them.
    void SetNodeCounts(uint32_t renderers, uint32_t extra)
    {
        m_RendererNodeCount = renderers;
        m_ExtraNodeCount = extra;
    }

    // Grows the array to hold `capacity` nodes; existing nodes are kept.
    void Reserve(size_t capacity);
    void SetSize(size_t size) { m_Size = size; }
    // A node appended at the end (main thread, node by node).
    uint32_t AppendNodeIndex();
    RenderNodeMemoryCursor MakeCursor() { return RenderNodeMemoryCursor{ &m_Memory, nullptr, nullptr }; }
    RenderNodeMemory& GetMemory() { return m_Memory; }

private:
    friend bool FinishRenderNodeBuild(struct RenderNodeBuildJobHeader* header);
    RenderNode* m_Nodes = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    RenderNodeMemory m_Memory;
    uint32_t m_RendererNodeCount = 0;
    uint32_t m_ExtraNodeCount = 0;
};

void FillRenderNodeCommon(BaseRenderer& renderer, RenderNode& node, float lodFade);
void FillRenderNodeLightProbes(BaseRenderer& renderer, RenderNode& node);
bool FillRenderNodeMaterials(BaseRenderer& renderer, RenderNodeMemoryCursor& cursor, RenderNode& node);
bool TryFillRenderNodeMaterials(BaseRenderer& renderer, RenderNodeMemoryCursor& cursor, RenderNode& node);
void ClearRenderNodeProbeUsage(RenderNode& node);
// The default node of a renderer without type data.
uint32_t FillRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item);

// The material's data that stands in for empty slots; null until set.
class Material;
void SetRenderNodeDefaultMaterial(Material* material);
Material* GetRenderNodeDefaultMaterial();
