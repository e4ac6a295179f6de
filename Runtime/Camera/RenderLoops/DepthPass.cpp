/*
 * Draws objects into the camera's depth texture with their shadow-caster passes, and into its
 * depth-normals texture with a replacement shader. Both passes work in two steps: a prepare call
 * turns node and material pairs into sorted-key items, dropping those that cannot be drawn, and
 * Run sorts the items and draws them through a DrawBatcher. The depth pass batches neighbouring
 * items of equal state, while the replacement pass draws item by item. The passes are reached
 * either through callbacks registered at start-up, for a whole scene, or through
 * RenderDepthTexturesForObjects, for a list of objects.
 */
#include "Runtime/Camera/RenderLoops/DepthPass.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

uint64_t DepthPassSortKey(const RenderNode& node, int32_t materialInstanceID, float depth, int subShader)
{
    uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    // Nodes without a static batch share the highest value, so within a subshader they come after
    // the batched ones.
    const uint64_t staticBatch = node.subMeshCount != 0 ? (node.meshID & 0x3FFFu) : 0x3FFFu;
    return (uint64_t(uint32_t(subShader) & 0xFFu) << 56) | (staticBatch << 42) | (uint64_t(bits >> 22) << 32) |
           (uint64_t((uint32_t(materialInstanceID) >> 1) & 0xFFu) << 24) | (uint64_t(node.firstSubMesh & 0xFFu) << 16) |
           uint64_t(node.meshID & 0xFFFFu);
}

// The material index settles ties between the slots of one node, which often share a key;
// std::sort keeps no order among items equal in both.
bool DepthItemLess(const DepthItem& a, const DepthItem& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.materialIndex < b.materialIndex;
}

// The node's own sorting key outranks the state-based key here, so grouping by subshader or
// material happens just within one sorting key. In a full tie the higher secondary order is drawn
// first.
bool ReplacementItemLess(const ReplacementItem& a, const ReplacementItem& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.secondarySort > b.secondarySort;
}

// The subshader's own caster pass is preferred; if its index is out of range, the shader's general
// caster pass is used, and that call then sets passIndex. A subshader that casts no shadows gives
// null before this fallback is reached, with passIndex at -1.
ShaderFX::Pass* FindShadowCasterPass(const Shader& shader, int subShader, int& passIndex)
{
    passIndex = -1;
    const ShaderFX::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || subShader < 0 || size_t(subShader) >= runtime->subShaders.size())
        return nullptr;
    const ShaderFX::SubShader& sub = *runtime->subShaders[size_t(subShader)];
    if (!sub.castsShadows)
        return nullptr;
    if (sub.shadowCasterPass >= 0 && sub.shadowCasterPass < sub.GetPassCount())
    {
        passIndex = sub.shadowCasterPass;
        return sub.passes[size_t(passIndex)];
    }
    return shader.GetShadowCasterPass(passIndex);
}

namespace
{
float ViewDepth(const Matrix4x4f& view, const Vector3f& c)
{
    // The matrix is stored by columns, so elements 2, 6, 10 and 14 form its third row: the result
    // is the signed view-space z. With no rotation and element 14 at -5, a centre at z = 2 gives
    // -3.
    return view[2] * c.x + view[6] * c.y + view[10] * c.z + view[14];
}

int ChunkWorkers()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetGraphicsJobsWorkerCount() : 1;
}

int SubMeshOfItem(const RenderNode& node, int materialIndex)
{
    return SubMeshOfSlot(node, materialIndex);
}
} // namespace

// With 8 workers, 1000 items give 1000 / 256 + 1 = 4 chunks, while 2 workers would limit them to
// 2. The outer max keeps the result at 1 or more, which Run relies on when it divides by it.
int DepthPassChunkCount(int items, int workers)
{
    return std::max(1, std::min(workers, items / 256 + 1));
}

DepthPass::DepthPass(const RenderNodeQueue& queue, const Matrix4x4f& view, const ReplacementShader& replacement, bool dynamicBatching)
    : m_Queue(queue), m_View(view), m_Replacement(replacement), m_DynamicBatching(dynamicBatching)
{
    if (const QualitySettings* q = GetQualitySettingsPtr())
        m_ShadowProjection = q->GetCurrent().shadowProjection;
}

void DepthPass::PrepareForScene()
{
    const uint32_t count = m_Queue.GetRendererNodeCount();
    m_Items.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Queue.GetNode(i);
        // A node is left out when both flag bits are set; one of them alone does not exclude it.
        if ((node.rendererFlags & 0xC0u) == 0xC0u)
            continue;
        // One depth, taken from the centre of the bounds, serves all materials of the node.
        const float depth = ViewDepth(m_View, node.worldAABB.m_Center);
        for (int j = 0; j < node.materialCount; ++j)
            AddItem(i, j, depth);
    }
}

// The list's distance key takes the place of the view depth, so the order within a state group
// follows whatever measure the list was built with.
void DepthPass::PrepareForList(const std::vector<RenderQueueEntry>& list)
{
    m_Items.reserve(list.size());
    for (const RenderQueueEntry& e : list)
        AddItem(e.nodeIndex, e.materialIndex, e.distanceKey);
}

// Filters one material slot: it needs a shader, an opaque queue, a matching subshader and a caster
// pass. Run depends on these checks, as it uses the material and the pass without testing them for
// null.
void DepthPass::AddItem(uint32_t nodeIndex, int slot, float depth)
{
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    const RenderNodeMaterial& m = node.materials[slot];
    if (m.data == nullptr || m.data->shader == nullptr)
        return;
    Shader& objectShader = *m.data->shader;
    const ShaderFX::RuntimeShader* runtime = objectShader.GetRuntimeShader();
    // A custom queue of 0 or more overrides the shader's; a negative one defers to the active
    // subshader, or to 2000 if the shader has no runtime data.
    const int32_t queue = m.customRenderQueue >= 0 ? m.customRenderQueue : (runtime ? runtime->GetRenderQueue(runtime->activeSubShader) : 2000);
    if (queue > kLastOpaqueRenderQueue)
        return;
    const int sub = FindReplacementSubShader(objectShader, m_Replacement.shader, m_Replacement.tag, *m.data);
    if (sub < 0)
        return;
    Shader* drawShader = m_Replacement.shader != nullptr ? m_Replacement.shader : &objectShader;
    int passIndex = -1;
    if (FindShadowCasterPass(*drawShader, sub, passIndex) == nullptr)
        return;
    m_Items.push_back({ DepthPassSortKey(node, m.data->ownerMaterial, depth, sub), nodeIndex, sub, drawShader, slot });
}

// Items are drawn in sorted order, chunk after chunk on the calling thread. Within a chunk a new
// batch begins when the draw state or the node's properties differ from what the batcher was
// prepared for.
void DepthPass::Run(ShaderFX::ShaderPassState& passState)
{
    std::sort(m_Items.begin(), m_Items.end(), &DepthItemLess);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_Items.empty())
        return;
    const int n = int(m_Items.size());
    const int chunks = DepthPassChunkCount(n, ChunkWorkers());
    for (int k = 0; k < chunks; ++k)
    {
        ShaderFX::ShaderPassState state;
        // Keywords are changed on a copy, so the caller's state does not keep the shadow, fade or
        // instancing keywords set for this pass.
        state.CopyFrom(passState);
        const int first = k * (n / chunks);
        // The last chunk takes the remainder of the division: 1027 items in 5 chunks give four of
        // 205 and a last one from 820 to 1027, which is 207.
        const int end = k + 1 == chunks ? n : first + n / chunks;
        DrawBatcher batcher(nullptr, m_Queue, m_DynamicBatching, true, false);
        device->SetViewMatrix(m_View);
        const float zero[4] = {};
        // Built-in values stay in the device between passes, so the bias is zeroed lest one from a
        // shadow map carry over into this depth.
        SetBuiltinVector(*device, BuiltinVectorSlot("voror_LightShadowBias"), zero);
        SetShadowKeywords(state, 1, 1, m_ShadowProjection, false, true);
        DrawState previous;
        for (int i = first; i < end; ++i)
        {
            const DepthItem& item = m_Items[size_t(i)];
            const RenderNode& node = m_Queue.GetNode(item.nodeIndex);
            int passIndex = -1;
            // Looked up again because an item stores the shader and the subshader but not the
            // pass.
            ShaderFX::Pass* pass = FindShadowCasterPass(*item.shader, item.subShader, passIndex);
            DrawState s;
            s.material = node.materials[item.materialIndex].data;
            s.shader = item.shader;
            s.pass = pass;
            s.stateWord = MakeStateWord(item.subShader, node, false);
            int reason = CompareDrawState(s, previous);
            // Properties are compared after the state matched, since the batcher's property hash
            // belongs to the batch now being collected.
            if (reason == 0)
                reason = CheckBatchProperties(batcher, node);
            if (reason != 0)
            {
                // The flush has to come before Prepare: pending nodes are drawn with the batcher's
                // current pass, which Prepare replaces. The fade keyword and the winding sign are
                // also set after the flush and before Prepare, and hold for the whole batch
                // because the state word contains both.
                batcher.Flush(reason);
                previous = s;
                SetLODFadeKeyword(state, node.lodFade < 0 ? -1 : node.lodFade > 0 ? 1 : 0);
                SetWorldTransformSign(*device, node.HasInvertedWinding());
                batcher.Prepare(state, s.material, item.shader, pass, passIndex, node.batchFlags, false);
            }
            batcher.Add(item.nodeIndex, SubMeshOfItem(node, item.materialIndex));
        }
        // Draws the last group, which no later state change would flush before the batcher goes
        // out of scope.
        batcher.Flush();
    }
}

ReplacementPass::ReplacementPass(const RenderNodeQueue& queue, const Matrix4x4f& view, const ReplacementShader& replacement,
    bool dynamicBatching)
    : m_Queue(queue), m_View(view), m_Replacement(replacement), m_DynamicBatching(dynamicBatching)
{
}

// Unlike the depth pass, this one skips no node for its renderer flags.
void ReplacementPass::PrepareForScene()
{
    const uint32_t count = m_Queue.GetRendererNodeCount();
    m_Items.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Queue.GetNode(i);
        const float depth = ViewDepth(m_View, node.worldAABB.m_Center);
        for (int j = 0; j < node.materialCount; ++j)
            AddItem(i, j, depth);
    }
}

void ReplacementPass::PrepareForList(const std::vector<RenderQueueEntry>& list)
{
    m_Items.reserve(list.size());
    for (const RenderQueueEntry& e : list)
        AddItem(e.nodeIndex, e.materialIndex, e.distanceKey);
}

// There is no render queue test, so transparent objects are taken too if the replacement shader
// has a subshader for them. Without a replacement shader nothing is added.
void ReplacementPass::AddItem(uint32_t nodeIndex, int slot, float depth)
{
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    const RenderNodeMaterial& m = node.materials[slot];
    if (m.data == nullptr || m.data->shader == nullptr || m_Replacement.shader == nullptr)
        return;
    const int sub = FindReplacementSubShader(*m.data->shader, m_Replacement.shader, m_Replacement.tag, *m.data);
    if (sub < 0)
        return;
    m_Items.push_back({ DepthPassSortKey(node, m.data->ownerMaterial, depth, sub), nodeIndex, sub, m_Replacement.shader, slot, node.lodFade,
        node.sortingKey, node.sortingGroup, node.secondarySortOrder });
}

// Draws without collecting batches: the passes of one object follow each other before the next
// object begins. Fade and winding are therefore set per item, ahead of its passes.
void ReplacementPass::Run(ShaderFX::ShaderPassState& passState)
{
    std::sort(m_Items.begin(), m_Items.end(), &ReplacementItemLess);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_Items.empty())
        return;
    ShaderFX::ShaderPassState state;
    state.CopyFrom(passState);
    DrawBatcher batcher(nullptr, m_Queue, m_DynamicBatching, true, false);
    device->SetViewMatrix(m_View);
    for (const ReplacementItem& item : m_Items)
    {
        const RenderNode& node = m_Queue.GetNode(item.nodeIndex);
        SetupLODFade(*device, state, item.lodFade);
        SetWorldTransformSign(*device, node.HasInvertedWinding());
        const ShaderFX::RuntimeShader* runtime = item.shader->GetRuntimeShader();
        if (runtime == nullptr || size_t(item.subShader) >= runtime->subShaders.size())
            continue;
        const ShaderFX::SubShader& sub = *runtime->subShaders[size_t(item.subShader)];
        for (int p = 0; p < sub.GetPassCount(); ++p)
            batcher.DrawImmediate(state, node.materials[item.materialIndex].data, item.shader, sub.passes[size_t(p)], p, item.nodeIndex,
                SubMeshOfItem(node, item.materialIndex), false);
    }
    state.keywords.Disable(kKeywordInstancingOn);
}

// Both textures are optional and depend on the camera's depth texture mode, but a null depth
// target or an empty list ends the call before either is drawn. After each pass the camera's own
// targets are made current again.
void RenderDepthTexturesForObjects(RenderLoopContext& context, RenderTexture* depth, RenderTexture* depthNormals,
    const std::vector<RenderQueueEntry>& list, bool depthTextureFlag, bool skipDepth, ShaderFX::ShaderPassState& passState)
{
    if (depth == nullptr || list.empty())
        return;
    Camera& camera = *context.camera;
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool batching = build == nullptr || build->enableDynamicBatching;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    RenderSurfaceBase* targetDepth = target != nullptr ? target->GetDepthSurface() : nullptr;
    // The loop's depth texture is either a copy with its own depth, or a colour target drawn with the camera target's depth.
    auto makeCurrent = [&](RenderTexture* texture, bool own) {
        if (own || targetDepth == nullptr)
            RenderTexture::SetActive(texture, 0, -1, 0, 0);
        else
        {
            // Pairing the texture's colour with the camera target's depth tests the objects
            // against what that target already holds.
            RenderSurfaceBase* color = texture->GetColorSurface();
            RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &texture, 0, -1, 0, 0);
        }
    };
    if (!skipDepth && GetGraphicsCaps().hasReadableDeferredDepth && (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0)
    {
        makeCurrent(depth, depthTextureFlag);
        // An empty ReplacementShader makes each object draw with its own shader.
        DepthPass pass(*context.nodeQueue, camera.GetWorldToCameraMatrix(), ReplacementShader(), batching);
        pass.PrepareForList(list);
        pass.Run(passState);
        camera.SetupRender(kRenderFlagSetupTargets);
    }
    if (depthNormals == nullptr || (camera.GetDepthTextureMode() & kDepthTextureDepthNormals) == 0)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // The setting holds an object ID, so the object may be absent or of another type; in both
    // cases the depth-normals step is skipped, while depth drawn above remains.
    Object* object = settings != nullptr ? Object::IDToPointer(settings->GetBuiltinShaderSettings(4).m_Shader) : nullptr;
    if (object == nullptr || !object->Is<Shader>())
        return;
    Shader* shader = static_cast<Shader*>(object);
    makeCurrent(depthNormals, false);
    ReplacementPass pass(*context.nodeQueue, camera.GetWorldToCameraMatrix(), ReplacementShader{ shader, GetShaderTagID("RenderType") }, batching);
    pass.PrepareForList(list);
    pass.Run(passState);
    camera.SetupRender(kRenderFlagSetupTargets);
}

namespace
{
bool DynamicBatchingAllowed()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build == nullptr || build->enableDynamicBatching;
}

// The camera's depth texture: every opaque node with its caster pass.
void RenderDepthPass(Camera& camera, SharedRendererScene& scene)
{
    if (scene.queue.GetRendererNodeCount() == 0)
        return;
    DepthPass pass(scene.queue, camera.GetWorldToCameraMatrix(), ReplacementShader(), DynamicBatchingAllowed());
    pass.PrepareForScene();
    pass.Run(ShaderFX::GetShaderPassState());
}

// The camera's depth-normals texture: every node with the replacement shader.
void CameraReplacementPass(Camera& camera, SharedRendererScene& scene, Shader& shader, const char* tag)
{
    ReplacementPass pass(scene.queue, camera.GetWorldToCameraMatrix(), ReplacementShader{ &shader, GetShaderTagID(tag) },
        DynamicBatchingAllowed());
    pass.PrepareForScene();
    pass.Run(ShaderFX::GetShaderPassState());
}

// Cameras draw their depth textures through these passes from start-up on.
[[maybe_unused]] const bool kDepthPassesRegistered = [] {
    // The initializer runs during static initialization, as a rule before main, and just stores
    // two function pointers. Code reached from here must not rely on statics of other source files
    // being constructed already.
    CameraDepthPasses passes;
    passes.depthPass = &RenderDepthPass;
    passes.replacementPass = &CameraReplacementPass;
    SetCameraDepthPasses(passes);
    return true;
}();
} // namespace
