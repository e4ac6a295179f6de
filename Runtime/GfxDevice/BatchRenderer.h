#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

struct InstancingLayout;

// A sub-mesh in 16-bit indices; strips and quads also carry their
// triangle-list form.
struct BatchSubMesh
{
    int32_t firstIndex, indexCount;
    int32_t topology;
    int32_t firstVertex, vertexCount;
    int32_t triangleFirstIndex, triangleIndexCount;
};

// What the batch renderer reads of a mesh (mesh layer).
class BatchMesh : public ThreadSharedObject
{
public:
    VertexChannelLayout layout{};
    std::vector<uint8_t> vertexData; // CPU copy; empty when the mesh keeps none
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    std::vector<BatchSubMesh> subMeshes;
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams] = {};
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    bool hasAdditionalStreams = false;

    uint32_t ChannelMask() const;
    BatchVertexSource Source() const { return { layout, vertexData.data(), stride, vertexCount }; }
};

struct BatchNode;
typedef void (*SingleDrawFunc)(GfxDevice& device, const BatchNode& node, uint32_t wantedChannels, int subMesh);

enum BatchNodeKind
{
    kBatchNodeMeshRenderer = 1,
    kBatchNodeOtherMeshFirst = 9,
};

struct BatchNode
{
    Matrix4x4f worldMatrix;
    uint32_t transformType = 0;
    uint8_t kind = kBatchNodeMeshRenderer;
    uint8_t flags = 0; // bit 2: never batched dynamically
    bool staticBatched = false;
    uint32_t staticBatchIndex = 0;
    const ShaderPropertySheet* sheet = nullptr;
    BatchMesh* mesh = nullptr;
    SingleDrawFunc singleDraw = nullptr;
    // Where the single-draw function finds the node it stands for.
    const void* source = nullptr;
    uint32_t sourceIndex = 0;
};

struct BatchPair
{
    uint32_t node;
    int32_t subMesh;
};

enum
{
    kDynamicBatchMaxVertices = 300,
    kDynamicBatchMaxAttributes = 900,
    kDynamicBatchMaxIndices = 32000,
    kDynamicBatchTotalVertices = 65536,
    kStaticBatchMaxIndices = 0xC000,
    kDynamicBatchJobEntries = 64,
};

// Draws a run of nodes with one pass: static batches merged, small meshes
// batched dynamically, the rest one by one.
void DrawMeshNodeBatch(GfxDevice& device, const BatchNode* nodes, const BatchPair* run, int count, uint32_t wantedChannels,
    bool allowDynamicBatching);

bool CanDynamicBatchMesh(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount);
bool CanDynamicBatchVertexFormat(const VertexChannelLayout& layout);
bool HaveSameChannelFormats(const BatchMesh& mesh, uint32_t channelMask, const VertexChannelLayout& reference);
uint32_t FillTexCoordChannelMask(uint32_t mask);
