#pragma once

// The deferred paths: deferred shading (G-buffer, screen-space reflections,
// lights as quads or volumes, the final pass) and the legacy light pre-pass,
// which share the light list, the light-layer stencil table and the stencil
// layout below.

#include <cstdint>
#include <vector>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector.h"

struct ActiveLight;
class Camera;
class CameraShadowCache;
class GfxDevice;
class Material;
class RenderTexture;
struct RenderSurfaceBase;
class Texture;
struct DeviceStencilState;
struct LightmapBindings;
namespace ShaderFX
{
class Pass;
struct ShaderPassState;
}

// Stencil bits the G-buffer pass writes (the object's reference value).
enum DeferredStencilBits : uint32_t
{
    kStencilLayerBits = 0x0F,       // the light-excluded layers
    kStencilLightVolume = 0x10,     // free for light-volume marking
    kStencilBeyondShadows = 0x20,   // not within the shadow distance
    kStencilNotLightmapped = 0x40,  // neither lightmapped nor probe-lit
    kStencilDrawnInGBuffer = 0x80,
};

// Word 0 the mask, words 1-32 the stencil bit of layer 0-31 (-1 none), word 33 the count.
struct LightLayerStencilTable
{
    int32_t words[34];
    int32_t Mask() const { return words[0]; }
    int32_t BitOfLayer(uint32_t layer) const { return layer < 32 ? words[layer + 1] : -1; }
    int32_t Count() const { return words[33]; }
};
void BuildLightLayerStencilTable(LightLayerStencilTable& table, uint32_t mask);
// The light-layer mask of a camera's active lights: layers some light excludes.
uint32_t ExcludedLightLayers(const ActiveLights& lights);
// The stencil reference bit of a node's layer (0 when none).
uint32_t LayerStencilBit(const LightLayerStencilTable& table, uint32_t layer);
// The stencil bits a light must test: those of the layers it excludes.
uint32_t ExcludedLayerStencilBits(const LightLayerStencilTable& table, uint32_t lightCullingMask);


struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
};
struct DeferredLightList
{
    std::vector<DeferredLightEntry> entries;
    DeferredLightEntry main;
};
// The on-screen lights of the directional, spot and point groups (the main
// light last, on its own).
void CollectDeferredLights(DeferredLightList& out, const CullingResults& results);
void ReleaseDeferredLights(DeferredLightList& list);

// The stencil state of one light's pass (front and back the same).
struct DeferredLightStencil
{
    uint8_t readMask = 0x80, writeMask = 0xFF;
    int compare = 3;      // equal
    int passOp = 0, failOp = 0, depthFailOp = 0;
    int reference = 128;
};
// Stencil of a light's pass: bake type 1 lights only pixels neither
// lightmapped nor probe-lit; a marked volume also tests and clears bit 4.
DeferredLightStencil DeferredLightPassStencil(int bakeType, uint32_t excludedBits, bool marked);
// Whether a light is drawn as a full-screen quad, and whether its volume gets a marking pass.
bool DeferredLightAsQuad(const ActiveLight& light);
bool DeferredLightNeedsMarking(const ActiveLight& light);

// A quad over a viewport rectangle (x, y, w, h in 0..1) at a view depth; each
// corner carries its camera-space position as the normal.
void DrawScreenQuad(GfxDevice& device, Camera& camera, const Rectf& rect, float depth);
// The stencil marking pass's states around a light or probe volume; the
// vertex channels of the applied pass, or -1 when it cannot be drawn.
int BeginStencilVolume(GfxDevice& device, ShaderFX::ShaderPassState& passState, uint32_t layerBits, uint32_t reference);
void EndStencilVolume(GfxDevice& device);

struct DeferredLightsInput
{
    RenderLoopContext* context = nullptr;
    RenderTexture* cameraTarget = nullptr;
    RenderTexture* lightingTarget = nullptr; // G-buffer target 3 (or the camera target)
    RenderTexture* normals = nullptr;       // G-buffer target 2
    bool hdr = false;
    Material* material = nullptr;           // pass 0 per light
    const LightLayerStencilTable* layers = nullptr;
    Vector4f lightShadowData;
    // The legacy path's light buffer uses its own material passes (1 HDR, 0 LDR).
    int passIndex = 0;
    bool setBlend = true;
    // Shadows: the receivers the maps must cover, and whether objects drawn
    // forward afterwards receive them (their maps are then kept for them).
    const MinMaxAABB* receivers = nullptr;
    bool forwardReceiversFound = false;
};

// One light's shadows for its deferred pass: the texture its pass samples
// (a screen-space mask for a directional light) and whether it goes back to
// the pool after the light.
struct DeferredLightShadow
{
    RenderTexture* texture = nullptr;
    bool release = false;
};
// Renders (or finds in the camera's cache) the light's shadow map, sets the
// shadow keywords, built-ins and "_ShadowMapTexture"; without shadows the
// keywords are cleared and the result holds no texture.
DeferredLightShadow SetupDeferredLightShadow(const ActiveLight& light, const DeferredLightsInput& input, int qualityShadows,
    int shadowProjection, ShaderFX::ShaderPassState& passState);
void ReleaseDeferredLightShadow(DeferredLightShadow& shadow);
// The built-in vectors of the fade (x, y of the light-shadow data) and of a light's shadow strength.
void SetDeferredShadowDataBuiltins(GfxDevice& device, const Vector4f& fade, const Vector4f& strength);
// Draws every light of the list into the lighting target; the number of draw calls made.
int RenderDeferredLights(const DeferredLightList& list, const DeferredLightsInput& input);

// Whether an entry's bounds reach into the shadow distance along the view direction.
bool WithinShadowDistance(const RenderQueueEntry& entry, const RenderNode& node, float shadowDistance, const Vector3f& viewDirection);

bool MainLightCastsDirectionalShadows(const ActiveLights& lights);
// On the renderers whose G-buffer depth is not read in place: a "Deferred
// Depth" copy (built-in type 5), which becomes the depth-texture output.
void RenderDeferredDepthCopy(GfxDevice& device, const RenderTexture& target, RenderTexture** depthTexture, int32_t& depthTextureID,
    bool* depthTextureIsCopy);
// The depth of objects drawn forward after the G-buffer, added to its depth
// buffer: all of them, or (when no depth texture is wanted) the shadow
// receivers that have a caster pass.
void RenderForwardDepthIntoGBuffer(RenderLoopContext& context, const std::vector<RenderQueueEntry>& list, RenderTexture* colorTexture,
    RenderSurfaceBase* depthSurface, bool allObjects);

// "Camera DepthNormals" (built-in type 4) combined from the depth and normals
// textures by "Hidden/Internal-CombineDepthNormals"; null without that shader.
RenderTexture* RenderCombinedDepthNormals();

// The G-buffer colour formats and their count for a lightmap mode.
int DeferredGBufferFormat(int target);

// Whether path 3 (deferred shading) or 2 (legacy deferred lighting) can
// run: its built-in shader is set and the device has the targets it needs.
bool IsDeferredPathAvailable(int renderingPath);

// Rendering path 3: the opaque list into the G-buffer, then reflections,
// lights and the final pass; objects without a deferred pass go to `leftOver`.
void RenderDeferredShading(RenderLoopContext& context, const std::vector<RenderQueueEntry>& opaque, std::vector<RenderQueueEntry>& leftOver,
    CullingResults& results, RenderTexture** depthTexture, RenderTexture** depthNormalsTexture, bool* depthTextureIsCopy);
// Rendering path 2: normals, light buffer, final pass.
void RenderLegacyDeferredLighting(RenderLoopContext& context, std::vector<RenderQueueEntry>& opaque, std::vector<RenderQueueEntry>& leftOver,
    CullingResults& results, RenderTexture** depthTexture, RenderTexture** depthNormalsTexture, bool* depthTextureIsCopy);

// The order of the G-buffer pass (true when a goes first).
bool CompareDeferredObjects(const RenderNodeQueue& queue, const RenderQueueEntry& a, const RenderQueueEntry& b, bool frontToBack);
// The legacy path adds the secondary sort word, descending.
bool CompareLegacyObjects(const RenderNodeQueue& queue, const RenderQueueEntry& a, const RenderQueueEntry& b, bool frontToBack);

class DrawBatcher;
// Draws the passes of one type of an object's subshader through a batcher,
// starting a new batch whenever the draw state or the stencil reference changes.
class DeferredPassDrawer
{
public:
    // With `lightmaps`, each new draw state binds its node's lightmaps and
    // shadow mask (the mask only when `shadowMask`, the fifth target's mode).
    DeferredPassDrawer(GfxDevice& device, DrawBatcher& batcher, ShaderFX::ShaderPassState& passState, const DeviceStencilState* stencil,
        const LightmapBindings* lightmaps = nullptr, bool shadowMask = false)
        : m_Device(device), m_Batcher(batcher), m_PassState(passState), m_Stencil(stencil), m_Lightmaps(lightmaps), m_ShadowMask(shadowMask)
    {
    }
    void Draw(const RenderQueueEntry& entry, const RenderNode& node, int subShader, int passType, uint32_t stencilReference,
        uint32_t requestFlags);

private:
    GfxDevice& m_Device;
    DrawBatcher& m_Batcher;
    ShaderFX::ShaderPassState& m_PassState;
    const DeviceStencilState* m_Stencil;
    const LightmapBindings* m_Lightmaps;
    bool m_ShadowMask;
    int16_t m_LightmapIndices[2] = { -1, -1 };
    const SharedMaterialData* m_Material = nullptr;
    const Shader* m_Shader = nullptr;
    const ShaderFX::Pass* m_Pass = nullptr;
    uint32_t m_StateWord = 0xFFFFFFFFu;
    int m_Reference = -1;
};
// The stencil state the G-buffer and normals passes write their references with.
const DeviceStencilState* CreateGBufferStencil(GfxDevice& device, bool enabled);

// Probe reflections applied in screen space before the lights.
RenderTexture* RenderDeferredReflections(RenderLoopContext& context, RenderTexture* cameraTarget, const LightProbeContext& probes,
    bool hdr);
void CompositeDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightingTarget, bool hdr);
// The reflection order: importance ascending, then larger boxes first.
struct ReflectionProbe;
void SortProbesForDeferredReflections(std::vector<const ReflectionProbe*>& probes);
