/*
 * Collects scene nodes that can share one applied shader pass and hands them to their draw
 * callbacks in groups, and provides the helpers that write built-in shader values and compare draw
 * states. Callers first compare the next node with the previous state; on a difference they flush,
 * then call Prepare to apply the new pass, and afterwards Add each node. Add either holds a node
 * back for the group or draws it at once, and Flush draws what is held. The pass result, the
 * property hash and the instancing flags are the shared state that links these calls, so a last
 * Flush is needed at the end.
 */
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

int BuiltinVectorSlot(const char* name)
{
    int slot = -1;
    return FindBuiltinVector(name, slot) ? slot : -1;
}

void SetBuiltinVector(GfxDevice& device, int slot, const float value[4])
{
    // The range check also drops the -1 that BuiltinVectorSlot returns for an unknown name, so the
    // two calls can be chained.
    if (slot < 0 || slot >= kBuiltinVectorCount)
        return;
    device.GetBuiltinParamValues().vectors[slot] = { value[0], value[1], value[2], value[3] };
}

void SetBuiltinTexture(GfxDevice& device, const char* name, int32_t textureID, int dimension)
{
    int slot = 0;
    if (!FindBuiltinTexture(name, slot))
        return;
    BuiltinTextureValue& t = device.GetBuiltinParamValues().textures[slot];
    t.words[0] = textureID;
    t.words[1] = dimension;
}

// Writes just the fourth component and leaves the other three as they are. The slot is looked up
// once, on the first call.
void SetWorldTransformSign(GfxDevice& device, bool mirrored)
{
    static const int slot = BuiltinVectorSlot("voror_WorldTransformParams");
    if (slot >= 0)
        device.GetBuiltinParamValues().vectors[slot].w = mirrored ? -1.0f : 1.0f;
}

// The first component is the fade's magnitude, the second the same value rounded down to
// sixteenths and capped at 15/16. A fade of -0.3 gives 0.3 and 4/16 = 0.25; a fade of 1 gives 1
// and 0.9375. The sign survives only in the keyword.
void SetupLODFade(GfxDevice& device, ShaderFX::ShaderPassState& passState, float fade)
{
    static const int slot = BuiltinVectorSlot("voror_LODFade");
    const float a = std::fabs(fade);
    const float v[4] = { a, std::min(std::floor(a * 16.0f), 15.0f) / 16.0f, 0, 0 };
    SetBuiltinVector(device, slot, v);
    SetLODFadeKeyword(passState, fade < 0 ? -1 : fade > 0 ? 1 : 0);
}

// The material's keywords join the pass state for the Apply call and are taken out again, so they
// do not leak into the next material. A result of -1 means nothing can be drawn; for a missing
// pass or material the stages are nulled as well.
int ApplyMaterialPass(ShaderFX::ShaderPassState& passState, const SharedMaterialData* material, const Shader* shader, ShaderFX::Pass* pass,
    ShaderFX::SubProgram* stages[6], GrabPassRecordMap* grabRecords)
{
    if (pass == nullptr || material == nullptr)
    {
        if (stages != nullptr)
            std::fill(stages, stages + 6, nullptr);
        return -1;
    }
    const ShaderKeywordSet saved = passState.keywords;
    passState.keywords.Union(material->keywords);
    const int result =
        pass->Apply(material->stateKey, &material->sheet, passState, shader != nullptr ? shader->GetInstanceID() : 0, stages, grabRecords);
    passState.keywords = saved;
    return result;
}

// Needs an existing device, since its built-in values are fetched here through the pointer; the
// passes test for one before they create a batcher.
DrawBatcher::DrawBatcher(void* userData, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing, bool graphicsJobs)
    : m_Builtins(&GetGfxDevice()->GetBuiltinParamValues())
    , m_Device(GetGfxDevice())
    , m_Sheet(kMemTempAlloc)
    , m_DynamicBatching(dynamicBatching)
    , m_InstancingAllowed(instancing && IsInstancingSupported())
    , m_GraphicsJobs(graphicsJobs)
    , m_UserData(userData)
    , m_Queue(queue)
{
    m_Pending.reserve(128);
}

void DrawBatcher::Prepare(ShaderFX::ShaderPassState& passState, const SharedMaterialData* material, const Shader* shader,
    ShaderFX::Pass* pass, int passIndex, uint32_t requestFlags, bool noDynamicBatching, GrabPassRecordMap* grabRecords)
{
    (void)passIndex;
    const bool instanced = m_InstancingAllowed && material != nullptr && (material->flags & SharedMaterialData::kInstancing) != 0 &&
                           pass != nullptr && pass->hasInstancingVariant;
    // Bit 0 says instancing is possible, bits 2 and 3 hold the request bits 1 and 2; bit 4, the
    // layout fit, is kept. A request of 2 with instancing possible gives 1 | 4 = 5, from which
    // CheckBatchProperties reads the request back as 5 >> 2 = 1.
    m_InstancingFlags = uint8_t((m_InstancingFlags & ~0x0Du) | (instanced ? 1u : 0u) | ((requestFlags & 6u) << 1));
    // At most one of the two instancing keywords is left on, and this must be settled before the
    // pass is applied, because keywords are part of that call's input.
    if ((requestFlags & 2u) != 0 && instanced)
    {
        passState.keywords.Enable(kKeywordInstancingOn);
        passState.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    else
    {
        passState.keywords.Disable(kKeywordInstancingOn);
        if ((requestFlags & 4u) != 0)
            passState.keywords.Enable(kKeywordProceduralInstancingOn);
        else
            passState.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    ShaderFX::SubProgram* stages[6] = {};
    const int result = ApplyMaterialPass(passState, material, shader, pass, stages, grabRecords);
    m_CurrentPass = result;
    const int batchingMode = shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->disableBatching : 0;
    // Bit 0 repeats the low bit of the pass result, bit 1 forbids dynamic batching, bits 2 and 3
    // hold the shader's batching mode. Add and DrawWith decide from these.
    m_PassFlags = uint8_t((result != -1 ? (result & 1) : 0) | (noDynamicBatching ? 2 : 0) | ((batchingMode & 3) << 2));
    if (result == -1 || !passState.keywords.IsEnabled(kKeywordInstancingOn))
        ResetInstancing();
    else if (!std::equal(stages, stages + 6, m_InstancingStages))
    {
        // Another program set: what it reads per instance is read again.
        ShaderFX::BuildPassInstancingLayout(stages, m_Instancing);
        std::copy(stages, stages + 6, m_InstancingStages);
    }
    // Values a node's own sheet lacks come from the material.
    m_Instancing.defaultSheet = material != nullptr ? &material->sheet : nullptr;
}

// Forgetting the stages along with the layout makes the next instanced Prepare build the layout
// anew instead of taking the cleared one for current.
void DrawBatcher::ResetInstancing()
{
    ResetInstancingLayout(m_Instancing);
    std::fill(m_InstancingStages, m_InstancingStages + 6, nullptr);
}

void DrawBatcher::ApplyProperties()
{
    // Pending entries are merged first so that they are part of what is sent; clearing afterwards
    // keeps the next draw from sending them again.
    m_Sheet.MergePendingEntries();
    m_Device->SetShaderPropertiesCopied(m_Sheet);
    m_Sheet.Clear(true);
}

void DrawBatcher::Add(uint32_t nodeIndex, int subMesh)
{
    if (m_CurrentPass == -1)
    {
        // The pass could not be applied, so the node is dropped, and its queued properties with
        // it, lest they reach a later draw.
        m_Sheet.MergePendingEntries();
        m_Sheet.Clear(true);
        return;
    }
    if (m_Sheet.GetPropertyCount() != 0 || m_Sheet.HasPendingEntries())
        ApplyProperties();
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    // A group is drawn through the callback of its first node, so nodes that differ in callbacks
    // or batch words must not share one.
    if (node.drawCallback != m_DrawCallback || node.batchDrawCallback != m_BatchDrawCallback || node.batchFlags != m_BatchFlags ||
        node.batchWord != m_BatchWord)
    {
        Flush(kBatchBreakState);
        m_DrawCallback = node.drawCallback;
        m_BatchDrawCallback = node.batchDrawCallback;
        m_BatchFlags = node.batchFlags;
        m_BatchWord = node.batchWord;
    }
    const RenderNodeSubMeshPair pair{ nodeIndex, subMesh };
    if (IsInstanced())
    {
        // The first node decides which node sheets fit the per-instance arrays.
        if (m_Pending.empty())
        {
            m_PropertyHash = node.propertyContentHash;
            // The fit test runs for each first node and records its layout for later comparisons.
            // If it fails, the node's whole sheet is set instead, and CheckInstancedProperties
            // then keeps other nodes with different properties out of this batch.
            if (!FitInstancedLayout(node) && node.customProperties != nullptr)
                m_Device->SetShaderPropertiesShared(*node.customProperties);
        }
        m_Pending.push_back(pair);
        return;
    }
    const int batchingMode = (m_PassFlags >> 2) & 3;
    // Mode 1 turns batching off altogether, mode 2 just for nodes that are fading between detail
    // levels.
    const bool alone = (m_PassFlags & 1) == 0 || (node.batchFlags & kBatchNodeBatchable) == 0 || batchingMode == 1 ||
                       (batchingMode == 2 && node.lodFade != 0) || node.batchDrawCallback == nullptr;
    if (alone)
    {
        // Earlier nodes are drawn first so that the sorted order is kept.
        Flush(kBatchBreakState);
        Draw(&pair, 1);
        m_PropertyHash = node.propertyContentHash;
        return;
    }
    if (m_Pending.empty())
        m_PropertyHash = node.propertyContentHash;
    m_Pending.push_back(pair);
}

// An empty group changes nothing, not even the last recorded reason. The list keeps its capacity
// for the next group.
void DrawBatcher::Flush(int reason)
{
    if (m_Pending.empty())
        return;
    m_LastFlushReason = reason;
    Draw(m_Pending.data(), m_Pending.size());
    m_Pending.clear();
}

void DrawBatcher::Draw(const RenderNodeSubMeshPair* pairs, size_t count)
{
    DrawWith(pairs, count, &m_CurrentPass);
}

// The pass result comes in by pointer so that DrawImmediate can use its own without touching the
// batcher's current one. The count rises by one per call, however many nodes are drawn.
void DrawBatcher::DrawWith(const RenderNodeSubMeshPair* pairs, size_t count, const int32_t* passResult)
{
    const RenderNode& first = m_Queue.GetNode(pairs[0].nodeIndex);
    ++m_DrawCalls;
    const RenderNodePass passInfo{ uint32_t(*passResult), IsInstanced() ? &m_Instancing : nullptr };
    const RenderNodePass* pass = &passInfo;
    // A lone node without instancing, or a group without a batch callback, is drawn node by node,
    // each with its own world matrix.
    if ((count == 1 && !IsInstanced()) || first.batchDrawCallback == nullptr)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const RenderNode& node = m_Queue.GetNode(pairs[i].nodeIndex);
            m_Device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
            if (node.drawCallback != nullptr)
                node.drawCallback(m_Queue, pairs[i].nodeIndex, pass, pairs[i].subMesh);
        }
        return;
    }
    // Dynamic batching needs the constructor's permission and a pass that does not forbid it;
    // static batching is ruled out by graphics jobs or by that same pass flag.
    uint32_t flags = 0;
    if (m_DynamicBatching && (m_PassFlags & 2) == 0)
        flags |= kBatchDrawDynamic;
    if (!m_GraphicsJobs && (m_PassFlags & 2) == 0)
        flags |= kBatchDrawStatic;
    first.batchDrawCallback(m_Queue, pairs, count, pass, flags);
}

// Draws one node now, bypassing the pending group. The instancing keyword stays off in the
// caller's state afterwards.
void DrawBatcher::DrawImmediate(ShaderFX::ShaderPassState& passState, const SharedMaterialData* material, const Shader* shader,
    ShaderFX::Pass* pass, int passIndex, uint32_t nodeIndex, int subMesh, bool customPass)
{
    (void)passIndex;
    passState.keywords.Disable(kKeywordInstancingOn);
    ResetInstancing();
    const int result = ApplyMaterialPass(passState, material, shader, pass);
    // Done before the result is tested, so the sheet is emptied even if the pass failed.
    if (m_Sheet.GetPropertyCount() != 0 || m_Sheet.HasPendingEntries())
        ApplyProperties();
    if (result == -1)
        return;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    if (customPass)
    {
        m_Device->SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        // A node without a custom callback falls through to the ordinary draw.
        if (node.customPassDrawCallback != nullptr)
        {
            ++m_DrawCalls;
            const RenderNodePass pass{ uint32_t(result), nullptr };
            node.customPassDrawCallback(m_Queue, nodeIndex, &pass, subMesh);
            return;
        }
    }
    const RenderNodeSubMeshPair pair{ nodeIndex, subMesh };
    DrawWith(&pair, 1, &result);
}

// Packs what must match within a batch: bits 0 to 14 subshader, 15 mirrored, 16 fading, 17
// negative fade, 18 receives shadows. Subshader 2, mirrored, with a fade of -0.5 gives 0x38002.
uint32_t MakeStateWord(int subShader, const RenderNode& node, bool receivesShadows)
{
    uint32_t w = uint32_t(subShader) & 0x7FFFu;
    if (node.HasInvertedWinding())
        w |= 1u << 15;
    if (node.lodFade != 0)
        w |= 1u << 16;
    if (node.lodFade < 0)
        w |= 1u << 17;
    if (receivesShadows)
        w |= 1u << 18;
    return w;
}

// Returns the first difference found, so the order of the tests sets which reason is reported: if
// both winding and shadows changed, it is the mirror reason. The fields a and b are compared only
// when the state words are equal.
int CompareDrawState(const DrawState& next, const DrawState& previous)
{
    if (next.material != previous.material)
        return kBatchBreakMaterial;
    if (next.pass != previous.pass)
        return kBatchBreakPass;
    if (next.stateWord == previous.stateWord)
        return next.a == previous.a && next.b == previous.b ? kBatchBreakNone : kBatchBreakLightmaps;
    const uint32_t diff = next.stateWord ^ previous.stateWord;
    if (diff & (1u << 15))
        return kBatchBreakMirror;
    if (diff & (1u << 18))
        return kBatchBreakShadows;
    return kBatchBreakState;
}

int CheckBatchProperties(DrawBatcher& batcher, const RenderNode& node)
{
    const uint8_t flags = batcher.GetInstancingFlags();
    // A node asking for instancing otherwise than the applied pass was prepared for.
    if ((flags & 1) != 0 && ((node.batchFlags >> 1) & 3) != ((flags >> 2) & 3u))
        return kBatchBreakState;
    if (node.propertyContentHash == batcher.GetPropertyHash())
        return kBatchBreakNone;
    // Without instancing a group has a single set of property values, so nodes with different
    // contents cannot share it.
    if (!batcher.IsInstanced())
        return kBatchBreakInstancingOff;
    return batcher.CheckInstancedProperties(node);
}

int DrawBatcher::CheckInstancedProperties(const RenderNode& node)
{
    // Read before FitInstancedLayout, which overwrites this bit. The node joins only if both the
    // batch so far and the node fit; after a break, Add tests again with the new group's first
    // node.
    const bool fitted = (m_InstancingFlags & 0x10) != 0;
    if (node.propertyLayoutHash == m_InstancedLayoutHash)
        return fitted ? kBatchBreakNone : kBatchBreakInstancingLayout;
    const bool fits = FitInstancedLayout(node);
    return fitted && fits ? kBatchBreakNone : kBatchBreakInstancingLayout;
}

bool DrawBatcher::FitInstancedLayout(const RenderNode& node)
{
    m_InstancedLayoutHash = node.propertyLayoutHash;
    // A layout hash of 0 counts as fitting without a look at the node's properties.
    const bool fits = node.propertyLayoutHash == 0 || CanInstanceWithProperties(m_Instancing, node.customProperties);
    m_InstancingFlags = uint8_t((m_InstancingFlags & ~0x10u) | (fits ? 0x10u : 0u));
    return fits;
}
