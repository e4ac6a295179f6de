#pragma once

#include <cstdint>

class CullingResults;
class ForwardShaderRenderLoop;
class GfxDevice;
struct ActiveLight;
struct ForwardLightBlock;
struct RenderNode;
class ActiveLights;
namespace ShaderFX
{
struct ShaderPassState;
}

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
// Appends the object's light block (and its lights) to the loop.
void SelectObjectLights(ForwardShaderRenderLoop& loop, const RenderNode& node, const ObjectLightFlags& flags,
    const ForwardGatherSettings& settings);
void GetAmbientSH(float sh[27]);
void SetupAmbientBuiltins(GfxDevice& device);
void SetupForwardBaseLights(GfxDevice& device, ShaderFX::ShaderPassState& state, const ForwardShaderRenderLoop& loop,
    const ForwardLightBlock& block);
void SetupForwardAddLight(GfxDevice& device, ShaderFX::ShaderPassState& state, const ForwardShaderRenderLoop& loop,
    const ForwardLightBlock& block, int pixelLight, float multiplier);
// The lit built-ins of a pass drawn without lights.
void SetupNoLights(GfxDevice& device, ShaderFX::ShaderPassState& state);
