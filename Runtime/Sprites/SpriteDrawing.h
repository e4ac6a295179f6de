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
// Draws a run of sprite nodes, small ones merged into dynamic batches.
void DrawSpriteNodes(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t flags);
// Bit of DrawSpriteNodes' flags: merging is allowed.
constexpr uint32_t kSpriteBatchingAllowed = 1;
bool DrawSpriteBatch(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, uint32_t vertexTotal, uint32_t indexTotal,
    uint32_t shaderChannels);
void ReleaseSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex);
