#include <algorithm>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Shadows/LightShadowMap.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/FastPropertyName.h"

namespace
{
bool Empty(const MinMaxAABB& box)
{
    return box.m_Min.x > box.m_Max.x;
}

// The built-ins a receiver (or the screen-space collector) reads of a shadowed light.
void SetReceiverBuiltins(GfxDevice& device, const ForwardShaderRenderLoop& loop, const ForwardShadowLight& shadowLight)
{
    int slot = -1;
    if (FindBuiltinMatrix("voror_WorldToShadow0", slot))
        device.GetBuiltinParamValues().matrices[slot] = loop.worldToShadow;
    const ShadowLightParams& light = shadowLight.params;
    if (light.type == 2)
    {
        const Vector3f p = light.localToWorld.GetPosition();
        const float v[4] = { p.x, p.y, p.z, 1.0f / light.range };
        SetBuiltinVector(device, BuiltinVectorSlot("_LightPositionRange"), v);
    }
    const Vector4f data = CalculateLightShadowData(loop.cull.farClip, shadowLight.strength, loop.shadowDistance, loop.fadeDistance);
    const float d[4] = { data.x, data.y, data.z, data.w };
    SetBuiltinVector(device, BuiltinVectorSlot("voror_LightmapFade"), d);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightShadowData"), d);
}
} // namespace

void RenderForwardShadows(ForwardShaderRenderLoop& loop, ShaderFX::ShaderPassState& passState)
{
    RenderLoopContext& context = *loop.context;
    const ForwardShadowLight& light = loop.mainShadow;
    if (light.identity == nullptr || Empty(loop.mainReceiverBounds))
        return;
    const bool screenSpace = light.params.type == 1 && ScreenSpaceShadowsEnabled();
    if (context.shadowCache != nullptr)
        if (const CameraShadowCache::Entry* hit = context.shadowCache->Find(light.key))
        {
            // A cached directional map is already the collected mask.
            loop.shadowMap = hit->shadowMap;
            loop.worldToShadow = hit->worldToShadow[0];
            loop.screenSpaceShadows = screenSpace;
            return;
        }
    ShadowMapSetup setup;
    loop.shadowMap = RenderLightShadowMap(*context.nodeQueue, loop.cull, light.params, loop.shadowProjection, MinMaxAABB(), passState, setup);
    loop.worldToShadow = setup.worldToShadow[0];
    if (loop.shadowMap != nullptr && screenSpace)
    {
        context.camera->SetupRender(kRenderFlagSetupTargets);
        GfxDevice& device = *GetGfxDevice();
        SetShadowKeywords(passState, 1, light.params.shadowType, loop.shadowProjection, false, false);
        SetReceiverBuiltins(device, loop, loop.mainShadow);
        SetCascadeShaderParams(device, passState, setup.worldToShadow, setup.cascadeCount, setup.splitDistances, setup.cullingSpheres);
        loop.shadowMap = CollectScreenSpaceShadows(*context.camera, loop.shadowMap, light.params.shadowType, loop.shadowProjection, passState,
            light.params.data);
        loop.screenSpaceShadows = loop.shadowMap != nullptr;
        ClearShadowKeywords(passState);
    }
    if (setup.width > 0)
        context.camera->SetupRender(kRenderFlagSetupTargets);
    if (loop.shadowMap == nullptr)
        return;
    CameraShadowCache::Entry entry;
    entry.shadowMap = loop.shadowMap;
    std::copy(setup.worldToShadow, setup.worldToShadow + 4, entry.worldToShadow);
    if (context.shadowCache != nullptr)
        context.shadowCache->Insert(entry, light.key);
}

void ReceiveForwardShadows(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop)
{
    if (loop.shadowMap == nullptr)
    {
        ClearShadowKeywords(state);
        return;
    }
    SetReceiverBuiltins(device, loop, loop.mainShadow);
    const ShadowLightParams& light = loop.mainShadow.params;
    SetShadowOffsetBuiltins(device, *loop.shadowMap);
    static const int32_t kShadowMapTexture = FastPropertyName::IdOfName("_ShadowMapTexture");
    sheet.SetTextureWithID(kShadowMapTexture, int32_t(loop.shadowMap->GetTextureID()), 2, 0);
    SetShadowKeywords(state, light.type, light.shadowType, loop.shadowProjection, loop.screenSpaceShadows, false);
}
