#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/Math/SphericalHarmonics.h"

struct ActiveLight;
class DynamicPropertySheet;
class GfxDevice;
class RenderTexture;
namespace ShaderFX
{
class Pass;
}

// The lights one object is drawn with: the main light and ambient in its base
// pass, one additive pass per per-pixel light, vertex lights in the base pass.
struct ForwardLightBlock
{
    SphericalHarmonicsL2 sh{};
    const ActiveLight* mainLight = nullptr;
    float mainOcclusion = 1.0f;
    int32_t pixelLightCount = 0;
    int32_t vertexLightCount = 0;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;
    // Per-pixel lights first, then vertex lights, in the loop's light arrays.
    uint32_t firstLight = 0;
};

// The light whose shadows a forward loop draws, as the shadow code needs it.
struct ForwardShadowLight
{
    const void* identity = nullptr; // the culled light record
    int32_t key = 0;
    ShadowLightParams params;
    float strength = 1;
};

// A shadowed light besides the main one (a per-pixel light, or another
// object's main light), with the receivers it shadows and its map.
struct ForwardShadowRecord
{
    ForwardShadowLight light;
    MinMaxAABB receivers;
    RenderTexture* map = nullptr;
    Matrix4x4f worldToShadow;
    bool screenSpace = false;
};

enum ForwardPassBits : uint32_t
{
    kForwardPassIndexMask = 0xFF,
    kForwardPassFirstOfObject = 1u << 24,
    kForwardPassObjectHasSeveral = 1u << 25,
    // A grab pass whose texture the loop's records hold: drawn with them.
    kForwardPassGrab = 1u << 26,
    kForwardPassLightmappedOrProbes = 1u << 27,
};

struct ForwardPassEntry
{
    ShaderFX::Pass* pass;
    uint32_t objectIndex;
    uint32_t packed;

    int LightMode() const { return int((packed >> 8) & 0xFF); }
};

enum ForwardLoopFlags : uint8_t
{
    kForwardShadows = 1u << 0,
    kForwardDynamicBatching = 1u << 1,
    kForwardInstancing = 1u << 2,
    kForwardSoftShadows = 1u << 3,
    kForwardHasGrabPass = 1u << 4,
};

// One forward draw of a list: objects, their light blocks and the ordered passes.
class ForwardShaderRenderLoop : public ThreadSharedObject
{
public:
    explicit ForwardShaderRenderLoop(RenderLoopContext& context);
    ~ForwardShaderRenderLoop() override;

    RenderLoopContext* context;
    std::vector<RenderQueueEntry> objects;
    std::vector<uint32_t> lightBlockOffsets;
    std::vector<ForwardLightBlock> lightBlocks;
    std::vector<const ActiveLight*> lights;
    std::vector<float> lightOcclusions;
    std::vector<ForwardPassEntry> passes;
    SphericalHarmonicsL2 ambientSH{};
    // The scene's lightmaps and reflection probes as the loop started.
    LoopLightmaps lightmaps;
    ReflectionProbeDataSet reflectionData;
    int32_t shadowProjection = 0;
    uint8_t flags = 0;
    bool opaque = true;
    // Shadows: whether they are drawn, per object whether it receives them, the main light's map.
    bool drawShadows = false;
    std::vector<uint8_t> receives;
    ShadowCullData cull;
    ForwardShadowLight mainShadow;
    MinMaxAABB mainReceiverBounds;
    RenderTexture* shadowMap = nullptr;
    // The main map was collected into a screen-space mask (then `shadowMap`).
    bool screenSpaceShadows = false;
    Matrix4x4f worldToShadow;
    float shadowDistance = 0, fadeDistance = 0;
    std::vector<ForwardShadowRecord> extraShadows;
    // The grab textures of this loop's grab passes, copied when they draw.
    mutable GrabPassRecordMap grabRecords{ kMemRenderer };
};

// Draws the main and the extra shadow lights' maps (or takes them from the camera's cache).
void RenderForwardShadows(ForwardShaderRenderLoop& loop, ShaderFX::ShaderPassState& passState);
// The shadow keywords and built-ins of a pass that receives a light's shadows
// when it has a map (main or extra), else the shadow keywords cleared. True when received.
bool ReceiveLightShadows(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop,
    const ActiveLight* light);

// Which passes of an object take part.
struct ForwardPassFilter
{
    bool softVegetation = false;
    bool lightmapped = false;
    bool rgbmLightmaps = false;
    bool vertexPath = false;
    bool hasPixelLights = false;
};
bool ForwardPassAccepted(const ForwardPassFilter& filter, const ShaderFX::Pass& pass, int lightMode,
    const std::vector<int32_t>& disabledPasses);

// Orders of two pass entries of a loop (true when a goes first).
bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b, bool coarseDistance);
bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b);

// Gathers the objects' subshaders, lights and passes, orders them and draws them.
void RenderForwardShading(RenderLoopContext& context, const std::vector<RenderQueueEntry>& objects, CullingResults& results,
    bool opaque, bool fromDeferred, bool clearBeforeOpaque, uint32_t extraFlags);

// Chunks of a pass list: at least `minimum` passes each, at most `planned` chunks.
struct PassChunk
{
    uint32_t first, end;
};
std::vector<PassChunk> SplitPassChunks(uint32_t passCount, int planned, uint32_t minimum = 128);
