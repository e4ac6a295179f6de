/*
 * Draws a camera's opaque or transparent objects in forward shading. RenderForwardShading copies
 * the object list into a loop object, GatherObject picks each object's subshader, lights and
 * passes, and the pass list is then sorted and cut into chunks, which ExecuteForwardChunk draws as
 * device commands. In the loop, objects, receives and lightBlockOffsets are parallel arrays
 * indexed by objectIndex, so gathering must go in object order, while the sort moves only the pass
 * entries. Each chunk works on its own copy of the pass state, so keywords set by one do not reach
 * another.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Camera/LightShaderParams.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/RenderLoops/PerDrawProperties.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

// Device commands use the loop, so it keeps its own reference to the context and gives it back in
// the destructor.
ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& c) : context(&c)
{
    c.AddRef();
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    context->Release();
}

bool ForwardPassAccepted(const ForwardPassFilter& f, const ShaderFX::Pass& pass, int lightMode, const std::vector<int32_t>& disabledPasses)
{
    if ((pass.passFlags & 1) != 0 && !f.softVegetation)
        return false;
    bool accepted;
    // Besides the Always passes, the vertex path accepts exactly one kind: kPassVertex without a
    // lightmap, else kPassVertexLM or kPassVertexLMRGBM by the lightmap encoding.
    if (f.vertexPath)
        accepted = lightMode == kPassAlways || (lightMode == kPassVertex && !f.lightmapped) ||
                   (lightMode == kPassVertexLM && f.lightmapped && !f.rgbmLightmaps) ||
                   (lightMode == kPassVertexLMRGBM && f.lightmapped && f.rgbmLightmaps);
    else
        accepted = lightMode == kPassAlways || lightMode == kPassForwardBase || (lightMode == kPassForwardAdd && f.hasPixelLights);
    if (!accepted)
        return false;
    const ShaderTagID tag = pass.GetTag(kTagLightMode);
    return tag == 0 || std::find(disabledPasses.begin(), disabledPasses.end(), tag) == disabledPasses.end();
}

namespace
{
const RenderNode& NodeOf(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& p)
{
    return loop.context->nodeQueue->GetNode(loop.objects[p.objectIndex].nodeIndex);
}

// Steps 2 to 6 of the opaque order, shared by both orders; 0 when equal.
int CompareCommon(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b, bool coarseDistance)
{
    const RenderQueueEntry& ea = loop.objects[a.objectIndex];
    const RenderQueueEntry& eb = loop.objects[b.objectIndex];
    const RenderNode& na = NodeOf(loop, a);
    const RenderNode& nb = NodeOf(loop, b);
    // Among entries tied so far, those that are their object's first pass come before all later
    // passes, whichever object these belong to.
    const bool fa = (a.packed & kForwardPassFirstOfObject) != 0, fb = (b.packed & kForwardPassFirstOfObject) != 0;
    if (fa != fb)
        return fa ? -1 : 1;
    // State, mesh and first sub-mesh bring together draws that are likely to share a set-up. They
    // are compared only when both nodes have sub-meshes; otherwise the node that has them goes
    // first.
    if (na.subMeshCount != 0 && nb.subMeshCount != 0)
    {
        if (ea.stateKey != eb.stateKey)
            return ea.stateKey < eb.stateKey ? -1 : 1;
        if (na.meshID != nb.meshID)
            return na.meshID < nb.meshID ? -1 : 1;
        if (na.firstSubMesh != nb.firstSubMesh)
            return na.firstSubMesh < nb.firstSubMesh ? -1 : 1;
    }
    else if ((na.subMeshCount != 0) != (nb.subMeshCount != 0))
        return na.subMeshCount != 0 ? -1 : 1;
    if (coarseDistance)
    {
        // Only the top byte of the key's bits counts. For a float that is the sign and the upper
        // seven exponent bits, so -2.0 and -7.9 share a bucket, while -3.0 (0xC0400000) comes
        // before -10.0 (0xC1200000).
        uint32_t da, db;
        std::memcpy(&da, &ea.distanceKey, 4);
        std::memcpy(&db, &eb.distanceKey, 4);
        if ((da >> 24) != (db >> 24))
            return (da >> 24) < (db >> 24) ? -1 : 1;
    }
    // The dynamic index takes the high half and so weighs more: lightmap 1 with dynamic lightmap 2
    // gives 0x00020001.
    const uint32_t la = uint32_t(na.lightmapIndex) | (uint32_t(na.lightmapIndexDynamic) << 16);
    const uint32_t lb = uint32_t(nb.lightmapIndex) | (uint32_t(nb.lightmapIndexDynamic) << 16);
    if (la != lb)
        return la < lb ? -1 : 1;
    const int32_t sa = ea.shader ? ea.shader->GetInstanceID() : 0, sb = eb.shader ? eb.shader->GetInstanceID() : 0;
    if (sa != sb)
        return sa < sb ? -1 : 1;
    return 0;
}

// Sorting layers first, then render queues: both orders start so.
int CompareKeyAndQueue(const RenderQueueEntry& ea, const RenderQueueEntry& eb)
{
    if (ea.sortingKey != eb.sortingKey)
        return ea.sortingKey < eb.sortingKey ? -1 : 1;
    if (ea.renderQueue != eb.renderQueue)
        return ea.renderQueue < eb.renderQueue ? -1 : 1;
    return 0;
}

// The state key is tested again because CompareCommon skips it when a node has no sub-meshes. The
// low byte of packed is the pass index, so passes of equal state come in shader order.
int CompareStateAndPass(const RenderQueueEntry& ea, const RenderQueueEntry& eb, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    if (ea.stateKey != eb.stateKey)
        return ea.stateKey < eb.stateKey ? -1 : 1;
    const uint32_t pa = a.packed & 0xFF, pb = b.packed & 0xFF;
    if (pa != pb)
        return pa < pb ? -1 : 1;
    return 0;
}
} // namespace

// Two different entries do not compare equal: objectIndex separates objects and the pass index
// separates the passes of one object. std::sort is not stable, so without these last tests the
// order of ties would be unspecified.
bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b, bool coarseDistance)
{
    const RenderQueueEntry& ea = loop.objects[a.objectIndex];
    const RenderQueueEntry& eb = loop.objects[b.objectIndex];
    if (const int c = CompareKeyAndQueue(ea, eb))
        return c < 0;
    if (const int c = CompareCommon(loop, a, b, coarseDistance))
        return c < 0;
    if (const int c = CompareStateAndPass(ea, eb, a, b))
        return c < 0;
    if (ea.meshAndSubMesh != eb.meshAndSubMesh)
        return ea.meshAndSubMesh > eb.meshAndSubMesh;
    // The larger key goes first, the reverse of the transparent order.
    if (ea.distanceKey != eb.distanceKey)
        return ea.distanceKey > eb.distanceKey;
    const RenderNode& na = NodeOf(loop, a);
    const RenderNode& nb = NodeOf(loop, b);
    if (na.secondarySortOrder != nb.secondarySortOrder)
        return na.secondarySortOrder > nb.secondarySortOrder;
    return a.objectIndex < b.objectIndex;
}

bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderQueueEntry& ea = loop.objects[a.objectIndex];
    const RenderQueueEntry& eb = loop.objects[b.objectIndex];
    if (const int c = CompareKeyAndQueue(ea, eb))
        return c < 0;
    if (ea.distanceKey != eb.distanceKey)
        return ea.distanceKey < eb.distanceKey;
    // Values from 0xFFFFF000 up count as one group: 0xFFFFF001 and 0xFFFFF002 go on to the next
    // test, while 5 against 0xFFFFF001 is still decided here.
    if (ea.sortingGroup != eb.sortingGroup && !(ea.sortingGroup >= 0xFFFFF000u && eb.sortingGroup >= 0xFFFFF000u))
        return ea.sortingGroup < eb.sortingGroup;
    const RenderNode& na = NodeOf(loop, a);
    const RenderNode& nb = NodeOf(loop, b);
    if (na.secondarySortOrder != nb.secondarySortOrder)
        return na.secondarySortOrder < nb.secondarySortOrder;
    // The materials of one node keep their slot order here, before the state keys could reorder
    // them.
    if (ea.nodeIndex == eb.nodeIndex && ea.stateKey != eb.stateKey && ea.materialIndex != eb.materialIndex)
        return ea.materialIndex < eb.materialIndex;
    if (const int c = CompareCommon(loop, a, b, false))
        return c < 0;
    if (const int c = CompareStateAndPass(ea, eb, a, b))
        return c < 0;
    return a.objectIndex < b.objectIndex;
}

// The chunk size is rounded up so that no more than the planned number come out: 100 passes for 4
// chunks with a minimum of 10 give 100 / 4 + 1 = 26, thus 0-26, 26-52, 52-78 and 78-100, each end
// exclusive.
std::vector<PassChunk> SplitPassChunks(uint32_t passCount, int planned, uint32_t minimum)
{
    const uint32_t k = uint32_t(std::max(planned, 1));
    const uint32_t per = std::max(minimum, passCount / k + 1);
    std::vector<PassChunk> chunks;
    uint32_t first = 0;
    // The body runs once even for zero passes and gives the empty chunk 0-0. RenderForwardShading
    // needs it so that callback nodes still run when no object has a pass.
    do
    {
        const uint32_t end = std::min(passCount, first + per);
        chunks.push_back({ first, end });
        first = end;
    } while (first < passCount);
    return chunks;
}

namespace
{
// One chunk of passes, drawn as one device command.
class ForwardChunk : public ThreadSharedObject
{
public:
    explicit ForwardChunk(RenderLoopContext& c) : context(&c) { c.AddRef(); }
    ~ForwardChunk() override { context->Release(); }
    ShaderFX::ShaderPassState passState;
    RenderLoopContext* context;
    uint32_t first = 0, end = 0;
    uint32_t callbackStart = 0;
    int32_t startQueue = 0, queueStart = 0, queueEnd = 0;
    bool isLast = false;
};

// The set-up that the pending batch was started with, not the last entry seen, as it is written
// only when a new set-up is made. A null block never compares equal, so a fresh value forces a
// set-up.
struct LastDrawn
{
    DrawState state;
    const ForwardLightBlock* block = nullptr;
};

// Each object has its own block, so blocks are compared by content to let neighbours with the same
// lights share a batch. The block's spherical harmonics are left out because the chunk sets them
// for every entry.
bool LightBlocksEqual(const ForwardShaderRenderLoop& loop, const ForwardLightBlock* a, const ForwardLightBlock* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a == b)
        return true;
    auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-6f; };
    if (a->mainLight != b->mainLight || a->pixelLightCount != b->pixelLightCount || a->vertexLightCount != b->vertexLightCount ||
        !near(a->mainOcclusion, b->mainOcclusion) || !near(a->pixelFade, b->pixelFade) || !near(a->vertexFade, b->vertexFade))
        return false;
    const int n = a->pixelLightCount + a->vertexLightCount;
    for (int i = 0; i < n; ++i)
        if (loop.lights[a->firstLight + i] != loop.lights[b->firstLight + i] ||
            !near(loop.lightOcclusions[a->firstLight + i], loop.lightOcclusions[b->firstLight + i]))
            return false;
    return true;
}

// Extra callback nodes (projectors) sit after the renderer nodes, keyed by their queue in `layer`.
void RunCallbackNodes(ForwardChunk& chunk, DrawBatcher& batcher, uint32_t& next, int32_t upTo, bool inclusive)
{
    const RenderNodeQueue& queue = *chunk.context->nodeQueue;
    // The cursor belongs to the caller and moves past nodes of other kinds too. The nodes must be
    // sorted by layer, since the walk stops at the first key out of range. With upTo 2450, a node
    // keyed 2450 runs when inclusive and waits otherwise.
    while (next < queue.GetSize())
    {
        const RenderNode& node = queue.GetNode(next);
        const int32_t key = int32_t(node.layer);
        if (inclusive ? key > upTo : key >= upTo)
            break;
        if (node.nodeKind == kRenderNodeExtraCallback && node.drawCallback != nullptr)
        {
            // An earlier batch may have left instancing on, and the callback receives this pass
            // state.
            chunk.passState.keywords.Disable(kKeywordInstancingOn);
            node.drawCallback(queue, next, &chunk.passState, 0);
        }
        ++next;
    }
    (void)batcher;
}

void ExecuteForwardChunk(ThreadSharedObject* command, void* userData)
{
    ForwardChunk& chunk = static_cast<ForwardChunk&>(*command);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(userData);
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = *chunk.context;
    const RenderNodeQueue& queue = *context.nodeQueue;
    // Additive lights change the scissor, so the state found on entry is kept and put back after
    // each such light and at the end.
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    DrawBatcher batcher(nullptr, queue, (loop.flags & kForwardDynamicBatching) != 0, (loop.flags & kForwardInstancing) != 0, false);
    static const int kLODFade = BuiltinVectorSlot("voror_LODFade");
    const float zero[4] = {};
    SetBuiltinVector(device, kLODFade, zero);
    LightmapSTCache lightmapST;
    lightmapST.Init(device);
    SHCache sh;
    sh.Init(device);
    ReflectionProbeCache probes;
    probes.Init(device);
    const LightmapBindings lightmaps = loop.lightmaps.Bindings();

    uint32_t callback = chunk.callbackStart;
    if (!context.suppressCallbackNodes)
        RunCallbackNodes(chunk, batcher, callback, chunk.startQueue, false);
    int32_t currentQueue = chunk.startQueue;
    LastDrawn last;
    bool previousWasAdd = false;
    for (uint32_t p = chunk.first; p < chunk.end; ++p)
    {
        const ForwardPassEntry& entry = loop.passes[p];
        const RenderQueueEntry& object = loop.objects[entry.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const ForwardLightBlock* block = &loop.lightBlocks[loop.lightBlockOffsets[entry.objectIndex]];
        const RenderNodeMaterial& slot = node.materials[object.materialIndex];
        // On entering a higher queue, pending draws go out first, then callback nodes up to and
        // including that queue. Callbacks may change device state, so the remembered set-up is
        // reset and this entry makes a full one.
        if (object.renderQueue > currentQueue)
        {
            batcher.Flush(kBatchBreakState);
            if (!context.suppressCallbackNodes)
                RunCallbackNodes(chunk, batcher, callback, object.renderQueue, true);
            last = LastDrawn();
            currentQueue = object.renderQueue;
        }
        DrawState state;
        state.material = slot.data;
        state.shader = object.shader;
        state.pass = entry.pass;
        const bool objectReceives = loop.receives[entry.objectIndex] != 0;
        state.stateWord = MakeStateWord(object.subShader, node, objectReceives);
        state.a = int16_t(node.lightmapIndex);
        state.b = int16_t(node.lightmapIndexDynamic);
        const int lightMode = entry.LightMode();
        const bool isAdd = lightMode == kPassForwardAdd;
        // Additive passes never join a batch, and the pass after one needs a fresh set-up because
        // the per-light state was overwritten. Each further test runs only while nothing has yet
        // forced a break.
        int reason = isAdd || previousWasAdd ? kBatchBreakState : CompareDrawState(state, last.state);
        if (reason == 0 && !LightBlocksEqual(loop, block, last.block))
            reason = kBatchBreakState;
        if (reason == 0)
            reason = CheckBatchProperties(batcher, node);
        previousWasAdd = isAdd;
        const bool setup = reason != 0;
        if (setup)
        {
            // The flush must come before any state below changes, since the pending draws rely on
            // the state their batch was started with.
            batcher.Flush(reason);
            last.state = state;
            last.block = block;
            SetLODFadeKeyword(chunk.passState, node.lodFade < 0 ? -1 : node.lodFade > 0 ? 1 : 0);
            SetWorldTransformSign(device, node.HasInvertedWinding());
        }
        lightmapST.Set(batcher, node);
        if (lightMode == kPassVertexLM || lightMode == kPassVertexLMRGBM)
            SetLightmapMatrix(device, node);
        // Only the base pass uses the block's harmonics, which include the lights
        // SelectObjectLights folded in; other passes get the plain ambient.
        sh.Set(batcher, lightMode == kPassForwardBase ? block->sh : loop.ambientSH);
        ReflectionProbeNodeData nodeProbes;
        FillReflectionProbeNodeData(loop.reflectionData, node, loop.reflectionData.defaultRecord, nodeProbes);
        probes.Set(batcher, nodeProbes);
        const int passIndex = int(entry.packed & kForwardPassIndexMask);
        if (isAdd)
        {
            for (int k = 0; k < block->pixelLightCount; ++k)
            {
                // Only the last light takes the fade: with two lights and a pixelFade of 0.2, the
                // multipliers are 1.0 and 0.2, each times its occlusion.
                const float fade = k == block->pixelLightCount - 1 ? block->pixelFade : 1.0f;
                const bool scissored = SetupForwardAddLight(device, chunk.passState, batcher.GetSheet(), loop, *block, k,
                    loop.lightOcclusions[block->firstLight + uint32_t(k)] * fade);
                SetupLightShadowMask(false, *loop.lights[block->firstLight + uint32_t(k)]->lightData, lightmaps, node.lightmapIndex,
                    chunk.passState.keywords, device);
                // Shadow keywords of an earlier draw would otherwise stay on for an object that
                // receives none.
                if (objectReceives)
                    ReceiveLightShadows(device, chunk.passState, batcher.GetSheet(), loop, loop.lights[block->firstLight + uint32_t(k)]);
                else
                    ClearShadowKeywords(chunk.passState);
                batcher.DrawImmediate(chunk.passState, slot.data, object.shader, entry.pass, passIndex, object.nodeIndex, object.subMesh, false);
                // Restored before the next light, because a directional light sets no rectangle
                // and would inherit this one.
                if (scissored)
                    SetScissorEnabled(scissor, scissorRect, device);
            }
            continue;
        }
        if (setup)
        {
            if (lightMode == kPassForwardBase)
            {
                SetupForwardBaseLights(device, chunk.passState, batcher.GetSheet(), loop, *block);
                if (objectReceives)
                    ReceiveLightShadows(device, chunk.passState, batcher.GetSheet(), loop, block->mainLight);
                else
                    ClearShadowKeywords(chunk.passState);
                if (block->mainLight != nullptr)
                    SetupLightShadowMask(false, *block->mainLight->lightData, lightmaps, node.lightmapIndex, chunk.passState.keywords, device);
            }
            else if (lightMode == kPassVertex || lightMode == kPassVertexLM || lightMode == kPassVertexLMRGBM)
                SetupVertexPassLights(device, chunk.passState, batcher.GetSheet(), loop, *block);
            else
                SetupNoLights(device, chunk.passState, batcher.GetSheet());
            SetupLightmaps(lightmaps, node.lightmapIndex, node.lightmapIndexDynamic, chunk.passState.keywords, device);
            uint32_t request = node.batchFlags;
            if ((entry.packed & kForwardPassLightmappedOrProbes) != 0)
                request &= ~2u;
            // Prepare comes last: by then the steps above have put their keywords into the pass
            // state it is given. Objects with several drawn passes ask for no dynamic batching.
            batcher.Prepare(chunk.passState, slot.data, object.shader, entry.pass, passIndex, request,
                (entry.packed & kForwardPassObjectHasSeveral) != 0, (entry.packed & kForwardPassGrab) != 0 ? &loop.grabRecords : nullptr);
        }
        batcher.Add(object.nodeIndex, object.subMesh);
    }
    // Pending draws must go out before the keywords below are turned off and before the batcher is
    // destroyed.
    batcher.Flush(kBatchBreakState);
    chunk.passState.keywords.Disable(kKeywordInstancingOn);
    ClearShadowKeywords(chunk.passState);
    // Only the last chunk runs the callback nodes that are left below queueEnd. Both calls share
    // the cursor, so the second continues where the first stopped.
    if (chunk.isLast && !context.suppressCallbackNodes)
    {
        RunCallbackNodes(chunk, batcher, callback, currentQueue, false);
        RunCallbackNodes(chunk, batcher, callback, chunk.queueEnd, false);
    }
    SetScissorEnabled(scissor, scissorRect, device);
}

// Grows the receivers of a shadowed light besides the main one, adding its
// record on first sight unless a local light lies wholly beyond the shadow distance.
void AddExtraShadowReceiver(ForwardShaderRenderLoop& loop, const ActiveLight* light, const AABB& bounds)
{
    for (ForwardShadowRecord& record : loop.extraShadows)
        if (record.light.identity == light)
        {
            record.receivers.Encapsulate(bounds.GetMin());
            record.receivers.Encapsulate(bounds.GetMax());
            return;
        }
    ForwardShadowRecord record;
    if (!GetShadowLight(light, record.light))
        return;
    if (light->type != kLightDirectional)
    {
        // Depth of the light along the view direction; its nearest reach is depth - range. At
        // depth 100 with range 20 and shadow distance 70, 70 < 80 and no record is added; with
        // range 40 the reach is 60 and the light is kept.
        const float depth = Dot(record.light.params.localToWorld.GetPosition() - loop.cull.cameraPosition, loop.cull.viewDirection);
        if (loop.cull.shadowDistance < depth - record.light.params.range)
            return;
    }
    record.receivers.Encapsulate(bounds.GetMin());
    record.receivers.Encapsulate(bounds.GetMax());
    loop.extraShadows.push_back(record);
}

void GatherObject(ForwardShaderRenderLoop& loop, uint32_t index, bool vertexLitPath, const ForwardGatherSettings& settings)
{
    RenderQueueEntry& object = loop.objects[index];
    const RenderNode& node = loop.context->nodeQueue->GetNode(object.nodeIndex);
    // Both arrays get an entry before any early return, so they stay in step with the objects.
    // After such a return the offset can point at the next object's block, but no pass entry
    // refers to this object.
    loop.lightBlockOffsets.push_back(uint32_t(loop.lightBlocks.size()));
    loop.receives.push_back(0);
    const ShaderFX::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || object.materialIndex >= node.materialCount)
        return;
    const bool lightmapped = node.lightmapIndex < 0xFFFE;
    bool vertexPath = vertexLitPath;
    int sub = object.subShader;
    // -1 asks for a choice from the shader's families: entry 2, unless the camera is vertex-lit or
    // the shader lacks it; else the vertex path with entry 1 for lightmapped objects and 0 for
    // others. An explicit subshader keeps the camera's path.
    if (sub == -1)
    {
        if (!vertexLitPath && runtime->familySubShader[2] != -1)
            sub = runtime->familySubShader[2];
        else
        {
            sub = runtime->familySubShader[lightmapped ? 1 : 0];
            vertexPath = true;
        }
        if (sub == -1)
            return;
        object.subShader = int16_t(sub);
    }
    if (sub < 0 || size_t(sub) >= runtime->subShaders.size())
        return;
    const ShaderFX::SubShader& subShader = *runtime->subShaders[size_t(sub)];
    ObjectLightFlags flags;
    flags.lightmapped = lightmapped;
    flags.vertexPath = vertexPath;
    flags.onlyDirectional = !vertexPath && subShader.forwardBaseOnlyDirectional;
    flags.noAdditivePass = !vertexPath && !subShader.hasAdditivePass;
    SelectObjectLights(loop, node, flags, settings);
    // The reference holds only while lightBlocks does not grow; nothing below appends to it.
    const ForwardLightBlock& block = loop.lightBlocks.back();
    if (loop.drawShadows && (node.rendererFlags & kReceiveShadowsBit) != 0 && IsShadowReceiverInRange(loop.cull, node.worldAABB))
    {
        loop.receives.back() = 1;
        ForwardShadowLight shadowLight;
        if (GetMainShadowLight(block, shadowLight))
        {
            // The first shadowed main light becomes the loop's main shadow, and its receiver
            // bounds grow with each object that shares it. Objects with another main light go to
            // the extra records.
            if (loop.mainShadow.identity == nullptr || loop.mainShadow.identity == shadowLight.identity)
            {
                loop.mainShadow = shadowLight;
                loop.mainReceiverBounds.Encapsulate(node.worldAABB.GetMin());
                loop.mainReceiverBounds.Encapsulate(node.worldAABB.GetMax());
            }
            else
                AddExtraShadowReceiver(loop, block.mainLight, node.worldAABB);
        }
        // The per-pixel lights' shadows, when the additive pass can receive them.
        if (subShader.additivePassSupportsShadows)
            for (int k = 0; k < block.pixelLightCount; ++k)
            {
                const ActiveLight* light = loop.lights[block.firstLight + uint32_t(k)];
                if (light != loop.mainShadow.identity && light->shadowsVisible)
                    AddExtraShadowReceiver(loop, light, node.worldAABB);
            }
    }

    const SharedMaterialData* material = node.materials[object.materialIndex].data;
    static const std::vector<int32_t> kNone;
    const std::vector<int32_t>& disabled = material != nullptr ? material->disabledPasses : kNone;
    ForwardPassFilter filter;
    filter.softVegetation = settings.softVegetation;
    filter.lightmapped = lightmapped;
    filter.rgbmLightmaps = settings.rgbmLightmaps;
    filter.vertexPath = vertexPath;
    filter.hasPixelLights = block.pixelLightCount > 0;
    // Counted before packing, because the first entry must already carry the several-passes flag.
    // Two is enough to know, so the count stops there.
    int drawing = 0;
    for (const ShaderFX::Pass* pass : subShader.passes)
        if (ForwardPassAccepted(filter, *pass, pass->passType, disabled) && ++drawing == 2)
            break;
    bool first = true;
    for (size_t i = 0; i < subShader.passes.size(); ++i)
    {
        ShaderFX::Pass* pass = subShader.passes[i];
        if (!ForwardPassAccepted(filter, *pass, pass->passType, disabled))
            continue;
        // The index takes bits 0-7 and the pass type starts at bit 8: index 2 with type 4 gives
        // 0x402. Pass indices must therefore stay below 256.
        uint32_t packed = uint32_t(i) | (uint32_t(pass->passType) << 8);
        if (first)
            packed |= kForwardPassFirstOfObject;
        if (drawing >= 2)
            packed |= kForwardPassObjectHasSeveral;
        if (lightmapped)
            packed |= kForwardPassLightmappedOrProbes;
        if (pass->kind == ShaderFX::Pass::kGrab)
        {
            if (PrepareGrabPass(loop.grabRecords, *pass, *loop.context->camera))
                packed |= kForwardPassGrab;
            loop.flags |= kForwardHasGrabPass;
        }
        first = false;
        loop.passes.push_back({ pass, index, packed });
    }
}
} // namespace

void RenderForwardShading(RenderLoopContext& context, const std::vector<RenderQueueEntry>& objects, CullingResults& results,
    bool opaque, bool fromDeferred, bool clearBeforeOpaque, uint32_t extraFlags)
{
    (void)clearBeforeOpaque;
    (void)extraFlags;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    ShaderFX::ShaderPassState& global = ShaderFX::GetShaderPassState();
    const QualitySettings* quality = GetQualitySettingsPtr();
    ForwardGatherSettings settings;
    settings.pixelLightCount = quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    settings.softVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    const bool vertexLit = results.renderingPath == kRenderPathVertexLit;
    if (vertexLit)
        settings.pixelLightCount = 0;
    settings.lights = GetCameraActiveLights(results);

    // Allocated on the heap because the device commands use it as their user data; it is released
    // through the device at the end instead of being deleted here.
    ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(context);
    loop->opaque = opaque;
    // A copy, since GatherObject writes the chosen subshader into the entries.
    loop->objects = objects;
    loop->shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    loop->lightBlockOffsets.reserve(objects.size());
    loop->lightBlocks.reserve(objects.size());
    GetAmbientSH(loop->ambientSH);
    FillLoopLightmaps(loop->lightmaps);
    if (const ReflectionProbes* probes = GetReflectionProbesPtr())
        loop->reflectionData = probes->GetDataSet();
    else
        ResetReflectionProbeNodeData(loop->reflectionData.defaultRecord);
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0;
    // Transparent and vertex-lit loops draw no shadows, so receives stays 0 for all their objects.
    loop->drawShadows = opaque && !vertexLit && CameraNeedsShadowDepthTexture(true);
    if (loop->drawShadows)
    {
        SetupShadowCullData(*context.camera, false, shadowDistance, loop->cull);
        Vector4f fadeCenter;
        GetShadowFade(loop->cull, fadeCenter, loop->shadowDistance, loop->fadeDistance);
    }
    for (uint32_t i = 0; i < loop->objects.size(); ++i)
        GatherObject(*loop, i, vertexLit, settings);
    // Shadows come after gathering, which completes the receiver bounds, and before the camera's
    // view matrix is set.
    if (loop->drawShadows)
        RenderForwardShadows(*loop, global);
    std::sort(loop->passes.begin(), loop->passes.end(), [&](const ForwardPassEntry& a, const ForwardPassEntry& b) {
        return opaque ? ForwardOpaqueLess(*loop, a, b, true) : ForwardTransparentLess(*loop, a, b);
    });

    if (global.globals != nullptr)
        SetLightmapDecodeValues(loop->lightmaps.decode, loop->lightmaps.realtimeDecode, *global.globals);
    device->SetViewMatrix(context.worldToCamera);
    SetupAmbientBuiltins(*device);
    ExecuteCameraEvent(*context.camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, context.nodeQueue);
    loop->flags |= kForwardInstancing;
    const BuildSettings* build = GetBuildSettingsPtr();
    // Absent build settings count as allowing dynamic batching; fromDeferred keeps it off in
    // either case.
    if ((build == nullptr || build->enableDynamicBatching) && !fromDeferred)
        loop->flags |= kForwardDynamicBatching;

    // A grab pass reads what was drawn before it, so a loop with one keeps all its passes in a
    // single chunk.
    const int planned = (loop->flags & kForwardHasGrabPass) != 0 ? 1 : device->GetGraphicsJobsWorkerCount();
    const std::vector<PassChunk> chunks = SplitPassChunks(uint32_t(loop->passes.size()), planned);
    std::vector<ThreadSharedObject*> commands;
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        ForwardChunk* chunk = new ForwardChunk(context);
        chunk->passState.CopyFrom(global);
        chunk->first = chunks[k].first;
        chunk->end = chunks[k].end;
        chunk->callbackStart = context.nodeQueue->GetRendererNodeCount();
        chunk->startQueue = opaque ? 0 : kLastOpaqueRenderQueue + 1;
        chunk->queueStart = chunk->startQueue;
        chunk->queueEnd = opaque ? kLastOpaqueRenderQueue + 1 : 5000;
        chunk->isLast = k + 1 == chunks.size();
        commands.push_back(chunk);
    }
    device->ExecuteAsync(int(commands.size()), &ExecuteForwardChunk, commands.data(), loop, JobFence());
    // Set again so that the After event starts from the camera's view, whatever the draws left
    // behind.
    device->SetViewMatrix(context.worldToCamera);
    ExecuteCameraEvent(*context.camera, opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, context.nodeQueue);
    device->ReleaseThreadSharedObject(loop);
}
