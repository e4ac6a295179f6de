#include <algorithm>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/ShaderNames/FastPropertyName.h"

namespace
{
MinMaxAABB Grown(const MinMaxAABB& box, float by)
{
    return MinMaxAABB(box.m_Min - Vector3f(by, by, by), box.m_Max + Vector3f(by, by, by));
}

void Encapsulate(MinMaxAABB& box, const AABB& b)
{
    box.Encapsulate(b.GetMin());
    box.Encapsulate(b.GetMax());
}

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
    const RenderNodeQueue& queue = *context.nodeQueue;
    const ShadowCullData& cull = loop.cull;
    // Casters: nodes that cast shadows inside the volume that can throw shadows into the view.
    const bool directional = light.params.type == 1;
    const Vector3f lightVector = directional ? light.params.localToWorld.GetAxis(2) : light.params.localToWorld.GetPosition();
    const bool skip[6] = {};
    Plane planes[10];
    const int planeCount = CalculateShadowCasterCullPlanes(cull.orthographic, cull.shadowPlanes, cull.clipToWorld, cull.cameraPosition,
        directional, lightVector, planes, skip, 1.0f, cull.shadowDistanceFraction);
    std::vector<ShadowCaster> casters;
    MinMaxAABB inView, all;
    for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (((node.rendererFlags >> 6) & 3u) == 0)
            continue;
        bool inside = true;
        for (int k = 0; k < planeCount && inside; ++k)
            inside = !AABBBehindPlane(node.worldAABB, planes[k]);
        if (!inside)
            continue;
        casters.push_back({ i, 0xFu });
        Encapsulate(all, node.worldAABB);
        bool seen = true;
        for (int k = 0; k < 6 && seen; ++k)
            seen = !AABBBehindPlane(node.worldAABB, cull.cameraPlanes[k]);
        if (seen)
            Encapsulate(inView, node.worldAABB);
    }
    if (casters.empty())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    ShadowSetupSettings settings;
    settings.projectionMode = loop.shadowProjection;
    const bool cascaded = graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
    settings.cascadeCount = cascaded && quality != nullptr ? quality->GetCurrent().shadowCascades : 1;
    if (quality != nullptr)
    {
        settings.split2 = quality->GetCurrent().shadowCascade2Split;
        settings.split4 = quality->GetCurrent().shadowCascade4Split;
        settings.nearPlaneOffset = quality->GetCurrent().shadowNearPlaneOffset;
    }
    ShadowMapSizeInput size;
    size.lightType = light.params.type;
    size.cameraPixelWidth = cull.pixelWidth;
    size.cameraPixelHeight = cull.pixelHeight;
    size.resolutionShift = 3 - (quality != nullptr ? quality->GetCurrent().shadowResolution : 0);
    settings.width = settings.height = CalculateShadowMapSize(size);
    ShadowMapSetup setup;
    setup.light = light.params;
    if (!SetupShadowMapMatrices(cull, settings, Grown(Empty(inView) ? all : inView, 0.01f), setup))
        return;
    loop.shadowMap = RenderShadowMap(setup, queue, casters.data(), casters.size(), passState);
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
    const float w = float(std::max(loop.shadowMap->GetDataWidth(), 1)), h = float(std::max(loop.shadowMap->GetDataHeight(), 1));
    const float offsets[4][4] = { { -0.5f / w, -0.5f / h, 0, 0 }, { 0.5f / w, -0.5f / h, 0, 0 }, { -0.5f / w, 0.5f / h, 0, 0 }, { 0.5f / w, 0.5f / h, 0, 0 } };
    const int first = BuiltinVectorSlot("_ShadowOffsets0");
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(device, first < 0 ? -1 : first + i, offsets[i]);
    static const int32_t kShadowMapTexture = FastPropertyName::IdOfName("_ShadowMapTexture");
    sheet.SetTextureWithID(kShadowMapTexture, int32_t(loop.shadowMap->GetTextureID()), 2, 0);
    SetShadowKeywords(state, light.type, light.shadowType, loop.shadowProjection, loop.screenSpaceShadows, false);
}
