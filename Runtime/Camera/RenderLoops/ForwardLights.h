#pragma once

#include <cstdint>
#include <vector>

class CullingResults;
class ForwardShaderRenderLoop;
class GfxDevice;
struct ActiveLight;
struct ForwardLightBlock;
struct RenderNode;
class ActiveLights;
class DynamicPropertySheet;
namespace ShaderFX
{
struct ShaderPassState;
}

// One light that may affect a node, by its index in the camera's lights, with its score.
struct NodeLight
{
    int index;
    float score;
};

struct ForwardGatherSettings
{
    int32_t pixelLightCount = 0;
    bool softVegetation = false;
    bool rgbmLightmaps = false;
    const ActiveLights* lights = nullptr;
};

struct ObjectLightFlags
{
    bool lightmapped = false;
    bool vertexPath = false;
    bool onlyDirectional = false;
    bool noAdditivePass = false;
};

// The camera's culled lights, null without any.
const ActiveLights* GetCameraActiveLights(CullingResults& results);
// The lights that may affect a node, brightest first; `offScreen` when some came from off-screen lights.
void CollectNodeLights(const ActiveLights& lights, const RenderNode& node, std::vector<NodeLight>& out, bool& offScreen);
// Appends the object's light block (and its lights) to the loop.
void SelectObjectLights(ForwardShaderRenderLoop& loop, const RenderNode& node, const ObjectLightFlags& flags,
    const ForwardGatherSettings& settings);
void GetAmbientSH(struct SphericalHarmonicsL2& sh);
// The shadow light of a block's main light; false when it casts none.
bool GetMainShadowLight(const ForwardLightBlock& block, struct ForwardShadowLight& out);
// A light's shadow values; false when it casts no shadows.
bool GetShadowLight(const ActiveLight* light, struct ForwardShadowLight& out);
void SetupAmbientBuiltins(GfxDevice& device);
void SetupForwardBaseLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet,
    const ForwardShaderRenderLoop& loop, const ForwardLightBlock& block);
// True when the light set a scissor rectangle that the caller must restore.
bool SetupForwardAddLight(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet,
    const ForwardShaderRenderLoop& loop, const ForwardLightBlock& block, int pixelLight, float multiplier);
// The lit built-ins of a pass drawn without lights.
void SetupNoLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet);
// The block's vertex lights (up to eight) for a vertex-lit pass, in view space.
void SetupVertexPassLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet,
    const ForwardShaderRenderLoop& loop, const ForwardLightBlock& block);
