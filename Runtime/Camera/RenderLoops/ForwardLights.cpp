#include "Runtime/Camera/RenderLoops/ForwardLights.h"

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/GfxDevice/GfxDevice.h"

const ActiveLights* GetCameraActiveLights(CullingResults& results)
{
    return results.activeLights.Count() > 0 ? &results.activeLights : nullptr;
}

void SelectObjectLights(ForwardShaderRenderLoop& loop, const RenderNode&, const ObjectLightFlags& flags, const ForwardGatherSettings&)
{
    ForwardLightBlock block;
    if (!flags.vertexPath)
        block.sh = loop.ambientSH;
    block.firstLight = uint32_t(loop.lights.size());
    loop.lightBlocks.push_back(block);
}

void GetAmbientSH(SphericalHarmonicsL2& sh)
{
    sh.SetZero();
}

bool GetMainShadowLight(const ForwardLightBlock& block, ForwardShadowLight& out)
{
    const ActiveLight* light = block.mainLight;
    if (light == nullptr || light->lightData == nullptr || light->lightData->m_Shadows.m_Type == kLightShadowsNone)
        return false;
    const SharedLightData& d = *light->lightData;
    out.identity = light;
    out.key = d.m_OwnerInstanceID;
    out.strength = d.m_Shadows.m_Strength;
    out.params.type = d.m_Type;
    out.params.range = d.GetEffectiveRange();
    out.params.shadowType = d.m_Shadows.m_Type;
    out.params.bias = d.m_Shadows.m_Bias;
    out.params.normalBias = d.m_Shadows.m_NormalBias;
    out.params.shadowNearPlane = d.m_Shadows.m_NearPlane;
    out.params.spotAngle = d.m_SpotAngle;
    out.params.localToWorld = d.m_LocalToWorld;
    return true;
}

void SetupAmbientBuiltins(GfxDevice&)
{
}

void SetupNoLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet&)
{
    static const int lightColor = BuiltinVectorSlot("_LightColor0");
    const float black[4] = { 0, 0, 0, 0 };
    SetBuiltinVector(device, lightColor, black);
    for (int k : { kKeywordSpot, kKeywordDirectional, kKeywordDirectionalCookie, kKeywordPoint, kKeywordPointCookie })
        state.keywords.Disable(k);
}

void SetupForwardBaseLights(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop&,
    const ForwardLightBlock&)
{
    SetupNoLights(device, state, sheet);
}

bool SetupForwardAddLight(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop&,
    const ForwardLightBlock&, int, float)
{
    SetupNoLights(device, state, sheet);
    return false;
}
