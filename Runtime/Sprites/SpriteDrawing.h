#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector.h"

class SharedMeshData;
class SharedMeshRenderingData;

// What a sprite's render node carries: the mesh and GPU buffers (one
// reference each, released with the node), the tint and the flips.
struct SpriteNodeData
{
    MeshDrawData head; // `sprite` points at `instancing`
    SpriteRenderNodeData instancing;
    SharedMeshRenderingData* renderingData;
    SharedMeshData* mesh;
    Vector4f uvTransform;
    ColorRGBAf color;
    uint8_t flipX, flipY;
};

// Registers the node builders of sprite renderers (type 3).
void RegisterSpriteRendererNodeBuilders();
void UnregisterSpriteRendererNodeBuilders();

void DrawSpriteNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh);
// A sprite node's uploaded buffers as draw streams for the wanted channels
// (device default streams for wanted channels the sprite lacks) and its one
// sub-mesh as the range; false without uploaded vertices. The node's mesh
// head prepares with it.
bool GetSpriteVertexStreams(const RenderNode& node, int subMesh, uint32_t channels, MeshDrawBuffers& out);
// Draws a run of sprite nodes, small ones merged into dynamic batches.
void DrawSpriteNodes(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t flags);
// Bit of DrawSpriteNodes' flags: merging is allowed.
constexpr uint32_t kSpriteBatchingAllowed = 1;
bool DrawSpriteBatch(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, uint32_t vertexTotal, uint32_t indexTotal,
    uint32_t shaderChannels);
void ReleaseSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex);
