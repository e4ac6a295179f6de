/*
 * Picks the casters for one light, sizes its shadow map and has it drawn at once. Nodes are
 * filtered by the volume that can throw shadows into the view, the survivors' boxes give a
 * fallback fit, and the quality and graphics settings give the size and cascade count. The set-up
 * made from these goes to RenderShadowMap, which draws the same caster list.
 */
#include "Runtime/Camera/Shadows/LightShadowMap.h"

#include <algorithm>
#include <vector>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"

namespace
{
void Encapsulate(MinMaxAABB& box, const AABB& b)
{
    box.Encapsulate(b.GetMin());
    box.Encapsulate(b.GetMax());
}


MinMaxAABB Grown(const MinMaxAABB& box, float by)
{
    return MinMaxAABB(box.m_Min - Vector3f(by, by, by), box.m_Max + Vector3f(by, by, by));
}
} // namespace

// The result keeps a pointer to d beside the copied values, and the light's command buffers are
// reached through it later, so d must outlive the parameters and any set-up they are copied into.
ShadowLightParams ShadowParamsOfLight(const SharedLightData& d)
{
    ShadowLightParams p;
    p.type = d.m_Type;
    p.range = d.GetEffectiveRange();
    p.shadowType = d.m_Shadows.m_Type;
    p.bias = d.m_Shadows.m_Bias;
    p.normalBias = d.m_Shadows.m_NormalBias;
    p.shadowNearPlane = d.m_Shadows.m_NearPlane;
    p.resolution = d.m_Shadows.m_Resolution;
    p.customResolution = d.m_Shadows.m_CustomResolution;
    p.spotAngle = d.m_SpotAngle;
    p.localToWorld = d.m_LocalToWorld;
    p.data = &d;
    return p;
}

void SetShadowOffsetBuiltins(GfxDevice& device, const RenderTexture& shadowMap)
{
    // A size of 0 counts as 1, which keeps the divisions finite. A map 1024 wide gives x offsets
    // of 0.5 / 1024, about 0.000488, to either side.
    const float w = float(std::max(shadowMap.GetDataWidth(), 1)), h = float(std::max(shadowMap.GetDataHeight(), 1));
    const float offsets[4][4] = { { -0.5f / w, -0.5f / h, 0, 0 }, { 0.5f / w, -0.5f / h, 0, 0 }, { -0.5f / w, 0.5f / h, 0, 0 }, { 0.5f / w, 0.5f / h, 0, 0 } };
    // The four vectors use consecutive slots. A missing first one must become -1 for all four,
    // since -1 + i would land on unrelated slots.
    const int first = BuiltinVectorSlot("_ShadowOffsets0");
    for (int i = 0; i < 4; ++i)
        SetBuiltinVector(device, first < 0 ? -1 : first + i, offsets[i]);
}

RenderTexture* RenderLightShadowMap(const RenderNodeQueue& queue, const ShadowCullData& cull, const ShadowLightParams& light,
    int shadowProjection, const MinMaxAABB& receivers, ShaderFX::ShaderPassState& passState, ShadowMapSetup& setup,
    const Rectf* lightScreenRect)
{
    // Set before anything can fail, so a return without casters leaves a width of 0.
    setup.width = 0;
    // Casters: nodes that cast shadows inside the volume that can throw shadows into the view.
    const bool directional = light.type == 1;
    const Vector3f lightVector = directional ? light.localToWorld.GetAxis(2) : light.localToWorld.GetPosition();
    const bool skip[6] = {};
    Plane planes[10];
    const int planeCount = CalculateShadowCasterCullPlanes(cull.orthographic, cull.shadowPlanes, cull.clipToWorld, cull.cameraPosition,
        directional, lightVector, planes, skip, 1.0f, cull.shadowDistanceFraction);
    const Sphere reach{ light.localToWorld.GetPosition(), light.range };
    std::vector<ShadowCaster> casters;
    MinMaxAABB inView, all;
    for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Bits 6 and 7 hold the casting mode: 0 casts nothing, 2 is the two-sided mode that
        // ShadowCasterSortKey looks for.
        if (((node.rendererFlags >> 6) & 3u) == 0)
            continue;
        bool inside = true;
        for (int k = 0; k < planeCount && inside; ++k)
            inside = !AABBBehindPlane(node.worldAABB, planes[k]);
        if (!inside || (!directional && !IntersectAABBSphere(node.worldAABB, reach)))
            continue;
        // All four cascade bits are set: casters are not sorted out per cascade here.
        casters.push_back({ i, 0xFu });
        Encapsulate(all, node.worldAABB);
        // A caster outside the view can still throw a shadow into it, so this test decides only
        // what the fallback fit covers, not what is drawn.
        bool seen = true;
        for (int k = 0; k < 6 && seen; ++k)
            seen = !AABBBehindPlane(node.worldAABB, cull.cameraPlanes[k]);
        if (seen)
            Encapsulate(inView, node.worldAABB);
    }
    if (casters.empty())
        return nullptr;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    ShadowSetupSettings settings;
    settings.projectionMode = shadowProjection;
    const bool cascaded = graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
    settings.cascadeCount = cascaded && quality != nullptr ? quality->GetCurrent().shadowCascades : 1;
    if (quality != nullptr)
    {
        settings.split2 = quality->GetCurrent().shadowCascade2Split;
        settings.split4 = quality->GetCurrent().shadowCascade4Split;
        settings.nearPlaneOffset = quality->GetCurrent().shadowNearPlaneOffset;
    }
    ShadowMapSizeInput size;
    size.lightType = light.type;
    size.cameraPixelWidth = cull.pixelWidth;
    size.cameraPixelHeight = cull.pixelHeight;
    if (lightScreenRect != nullptr)
    {
        size.extentX = lightScreenRect->width;
        size.extentY = lightScreenRect->height;
    }
    // The light's own resolution level, else the quality level's.
    const int level = light.resolution != -1 ? light.resolution : quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
    // A higher level means a smaller shift: level 3 gives 0, level 0 gives 3.
    size.resolutionShift = 3 - level;
    size.customResolution = light.customResolution;
    const GraphicsCaps& caps = GetGraphicsCaps();
    size.maxRenderBufferSize = caps.maxRenderBufferSize;
    size.maxCubeMapSize = caps.maxCubeMapSize;
    settings.width = settings.height = CalculateShadowMapSize(size);
    setup.light = light;
    // The margin gives a flat box some thickness: a ground plane with no height becomes 0.02
    // thick.
    const MinMaxAABB fit = Grown(!IsEmptyBox(receivers) ? receivers : IsEmptyBox(inView) ? all : inView, 0.01f);
    if (!SetupShadowMapMatrices(cull, settings, fit, setup))
    {
        setup.width = 0;
        return nullptr;
    }
    return RenderShadowMap(setup, queue, casters.data(), casters.size(), passState);
}
