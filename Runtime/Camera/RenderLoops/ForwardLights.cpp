#include "Runtime/Camera/RenderLoops/ForwardLights.h"

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/GfxDevice/GfxDevice.h"

const ActiveLights* GetCameraActiveLights(CullingResults&)
{
    return nullptr;
}

void SelectObjectLights(ForwardShaderRenderLoop& loop, const RenderNode&, const ObjectLightFlags& flags, const ForwardGatherSettings&)
{
    ForwardLightBlock block;
    if (!flags.vertexPath)
        for (int i = 0; i < 27; ++i)
            block.sh[i] = loop.ambientSH[i];
    block.firstLight = uint32_t(loop.lights.size());
    loop.lightBlocks.push_back(block);
}

void GetAmbientSH(float sh[27])
{
    for (int i = 0; i < 27; ++i)
        sh[i] = 0;
}

void SetupAmbientBuiltins(GfxDevice&)
{
}

void SetupNoLights(GfxDevice& device, ShaderFX::ShaderPassState& state)
{
    static const int lightColor = BuiltinVectorSlot("_LightColor0");
    const float black[4] = { 0, 0, 0, 0 };
    SetBuiltinVector(device, lightColor, black);
    for (int k : { kKeywordSpot, kKeywordDirectional, kKeywordDirectionalCookie, kKeywordPoint, kKeywordPointCookie })
        state.keywords.Disable(k);
}

void SetupForwardBaseLights(GfxDevice& device, ShaderFX::ShaderPassState& state, const ForwardShaderRenderLoop&, const ForwardLightBlock&)
{
    SetupNoLights(device, state);
}

void SetupForwardAddLight(GfxDevice& device, ShaderFX::ShaderPassState& state, const ForwardShaderRenderLoop&, const ForwardLightBlock&, int,
    float)
{
    SetupNoLights(device, state);
}
