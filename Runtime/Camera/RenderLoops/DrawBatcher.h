#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

class GrabPassRecordMap;
class GfxDevice;
class Shader;
class SharedMaterialData;
struct BuiltinShaderParamValues;
namespace ShaderFX
{
class Pass;
class SubProgram;
struct ShaderPassState;
}

// Flags handed to a node's batch draw callback.
enum BatchDrawFlags : uint32_t
{
    kBatchDrawDynamic = 1u << 0,
    kBatchDrawThird = 1u << 1,
    kBatchDrawStatic = 1u << 2,
};

// Why the batcher was flushed (the loops' change tests).
enum BatchBreakReason
{
    kBatchBreakNone = 0,
    kBatchBreakState = 1,
    kBatchBreakMaterial = 3,
    kBatchBreakPass = 4,
    kBatchBreakMirror = 5,
    kBatchBreakShadows = 6,
    kBatchBreakTwoSided = 10,
    kBatchBreakVariant = 11,
    kBatchBreakInstancingOff = 13,
    kBatchBreakInstancingLayout = 14,
    kBatchBreakLightmaps = 15,
    kBatchBreakSH = 16,
    kBatchBreakProbes = 17,
};

// The node callbacks receive as `pass` a `RenderNodePass`: the vertex channel
// mask of the applied pass (its first word), which their draw buffers must
// provide, and for a run drawn instanced the pass's instancing layout.
//
// Collects consecutive (node, sub-mesh) pairs that one call of their renderer
// type's batch callback can draw, and applies per-draw properties before each
// draw. One per drawing thread; the owner flushes before it goes.
class DrawBatcher
{
public:
    DrawBatcher(void* userData, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing, bool graphicsJobs);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    void Prepare(ShaderFX::ShaderPassState& passState, const SharedMaterialData* material, const Shader* shader, ShaderFX::Pass* pass,
        int passIndex, uint32_t requestFlags, bool noDynamicBatching, GrabPassRecordMap* grabRecords = nullptr);
    void Add(uint32_t nodeIndex, int subMesh);
    void Flush(int reason = kBatchBreakState);
    void Draw(const RenderNodeSubMeshPair* pairs, size_t count);
    void DrawImmediate(ShaderFX::ShaderPassState& passState, const SharedMaterialData* material, const Shader* shader,
        ShaderFX::Pass* pass, int passIndex, uint32_t nodeIndex, int subMesh, bool customPass);
    void ApplyProperties();

    GfxDevice& GetDevice() { return *m_Device; }
    DynamicPropertySheet& GetSheet() { return m_Sheet; }
    bool HasPending() const { return !m_Pending.empty(); }
    int32_t GetCurrentPass() const { return m_CurrentPass; }
    uint32_t GetPropertyHash() const { return m_PropertyHash; }
    // The applied pass draws instanced: its programs read per-instance values.
    bool IsInstanced() const { return m_Instancing.maxInstances > 0; }
    uint8_t GetInstancingFlags() const { return m_InstancingFlags; }
    const InstancingLayout& GetInstancingLayout() const { return m_Instancing; }
    // Whether a node's own properties fit the pending instanced batch (0) or not (14).
    int CheckInstancedProperties(const RenderNode& node);
    uint8_t GetPassFlags() const { return m_PassFlags; }
    // Draw and batch calls made so far (for statistics and tests).
    uint32_t GetDrawCallCount() const { return m_DrawCalls; }
    int GetLastFlushReason() const { return m_LastFlushReason; }

private:
    void DrawWith(const RenderNodeSubMeshPair* pairs, size_t count, const int32_t* pass);
    void ResetInstancing();
    // Takes the node's property layout as the one of the run: whether its
    // sheet fits the per-instance arrays (flag 0x10).
    bool FitInstancedLayout(const RenderNode& node);

    BuiltinShaderParamValues* m_Builtins;
    GfxDevice* m_Device;
    DynamicPropertySheet m_Sheet;
    std::vector<RenderNodeSubMeshPair> m_Pending;
    bool m_DynamicBatching;
    bool m_InstancingAllowed;
    bool m_GraphicsJobs;
    [[maybe_unused]] void* m_UserData;
    const RenderNodeQueue& m_Queue;
    RenderNodeDrawFunc m_DrawCallback = nullptr;
    RenderNodeBatchDrawFunc m_BatchDrawCallback = nullptr;
    uint32_t m_BatchFlags = 0, m_BatchWord = 0;
    int32_t m_CurrentPass = -1;
    uint8_t m_PassFlags = 0;
    uint32_t m_PropertyHash = 0;
    // The stage programs the instancing layout was built from.
    ShaderFX::SubProgram* m_InstancingStages[6] = {};
    InstancingLayout m_Instancing;
    uint32_t m_InstancedLayoutHash = 0;
    uint8_t m_InstancingFlags = 0x10;
    uint32_t m_DrawCalls = 0;
    int m_LastFlushReason = 0;
};

// What decides whether consecutive draws can share one pass set-up.
struct DrawState
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderFX::Pass* pass = nullptr;
    uint32_t stateWord = 0xFFFFFFFFu;
    int16_t a = -1, b = -1;
};
// Bits 0-14 subshader, 15 mirrored, 16 LOD fade set, 17 fade negative, 18 receives shadows.
uint32_t MakeStateWord(int subShader, const RenderNode& node, bool receivesShadows);
// 0 when equal; else why the batch breaks (the shader is not compared).
int CompareDrawState(const DrawState& next, const DrawState& previous);
// 0 when the node's per-renderer properties fit the pending batch.
int CheckBatchProperties(DrawBatcher& batcher, const RenderNode& node);

// Applies a pass with the material's keywords added; the vertex channels it
// reads, or -1. `stages` receives the chosen programs.
int ApplyMaterialPass(ShaderFX::ShaderPassState& passState, const SharedMaterialData* material, const Shader* shader, ShaderFX::Pass* pass,
    ShaderFX::SubProgram* stages[6] = nullptr, GrabPassRecordMap* grabRecords = nullptr);
// The world-transform sign shaders flip winding with: -1 for a mirrored node.
void SetWorldTransformSign(GfxDevice& device, bool mirrored);
// voror_LODFade and the LOD keywords for one node's fade.
void SetupLODFade(GfxDevice& device, ShaderFX::ShaderPassState& passState, float fade);
// Built-in vector slot by name; -1 when the device block has none.
int BuiltinVectorSlot(const char* name);
void SetBuiltinVector(GfxDevice& device, int slot, const float value[4]);
// A built-in texture by name (dimension 2 for 2D, 4 for a cube); the device's
// record wins over every sheet, so the loops' per-draw textures go here.
void SetBuiltinTexture(GfxDevice& device, const char* name, int32_t textureID, int dimension);
