#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

class RenderTexture;
class Shader;
namespace ShaderFX
{
class Pass;
struct ShaderPassState;
}

// A shader to draw with instead of the objects' own, and the tag that picks its subshader.
struct ReplacementShader
{
    Shader* shader = nullptr;
    int32_t tag = 0;
};

// 64-bit key of a depth or replacement item: subshader, static batch, coarse
// depth, material, sub-mesh and mesh, most significant first.
uint64_t DepthPassSortKey(const RenderNode& node, int32_t materialInstanceID, float depth, int subShader);

struct DepthItem
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShader;
    Shader* shader;
    int32_t materialIndex;
};

struct ReplacementItem
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShader;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    uint16_t secondarySort;
};

bool DepthItemLess(const DepthItem& a, const DepthItem& b);
bool ReplacementItemLess(const ReplacementItem& a, const ReplacementItem& b);

// The shadow-caster pass of a subshader and its index; null when it has none.
ShaderFX::Pass* FindShadowCasterPass(const Shader& shader, int subShader, int& passIndex);

// Opaque objects drawn with their shadow-caster passes (depth only).
class DepthPass
{
public:
    DepthPass(const RenderNodeQueue& queue, const Matrix4x4f& view, const ReplacementShader& replacement, bool dynamicBatching);
    void PrepareForScene();
    void PrepareForList(const std::vector<RenderQueueEntry>& list);
    void AddItem(uint32_t nodeIndex, int slot, float depth);
    void Run(ShaderFX::ShaderPassState& passState);
    const std::vector<DepthItem>& GetItems() const { return m_Items; }

private:
    const RenderNodeQueue& m_Queue;
    Matrix4x4f m_View;
    ReplacementShader m_Replacement;
    std::vector<DepthItem> m_Items;
    int32_t m_ShadowProjection = 1;
    bool m_DynamicBatching;
};

// Every object drawn with all passes of a replacement shader's matching subshader.
class ReplacementPass
{
public:
    ReplacementPass(const RenderNodeQueue& queue, const Matrix4x4f& view, const ReplacementShader& replacement, bool dynamicBatching);
    void PrepareForScene();
    void PrepareForList(const std::vector<RenderQueueEntry>& list);
    void AddItem(uint32_t nodeIndex, int slot, float depth);
    void Run(ShaderFX::ShaderPassState& passState);
    const std::vector<ReplacementItem>& GetItems() const { return m_Items; }

private:
    const RenderNodeQueue& m_Queue;
    Matrix4x4f m_View;
    ReplacementShader m_Replacement;
    std::vector<ReplacementItem> m_Items;
    bool m_DynamicBatching;
};

// Chunks of a pass of n items: at most one per graphics-job worker, 256 items each on average.
int DepthPassChunkCount(int items, int workers);

// Adds the objects a loop drew forward to the camera's depth and depth-normals textures.
void RenderDepthTexturesForObjects(RenderLoopContext& context, RenderTexture* depth, RenderTexture* depthNormals,
    const std::vector<RenderQueueEntry>& list, bool depthTextureFlag, bool skipDepth, ShaderFX::ShaderPassState& passState);
