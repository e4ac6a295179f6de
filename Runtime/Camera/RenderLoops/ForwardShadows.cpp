/*
 * Gets the shadow maps of a forward loop's lights, by drawing them or from the camera's cache, and
 * binds them to the passes that receive them. RenderForwardShadows has to run first: it leaves
 * each map, its matrix and its screen-space flag in the loop. ReceiveLightShadows then reads these
 * for one pass at a time and draws nothing, so without that first step a pass finds no map and
 * goes unshadowed. The screen-space collector and the receivers set the light's built-ins through
 * one shared helper, so both see the same matrix and fade.
 */
#include <algorithm>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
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

// The built-ins a receiver (or the screen-space collector) reads of a shadowed light.
void SetReceiverBuiltins(GfxDevice& device, const ForwardShaderRenderLoop& loop, const ForwardShadowLight& shadowLight,
    const Matrix4x4f& worldToShadow)
{
    int slot = -1;
    if (FindBuiltinMatrix("voror_WorldToShadow0", slot))
        device.GetBuiltinParamValues().matrices[slot] = worldToShadow;
    const ShadowLightParams& light = shadowLight.params;
    if (light.type == 2)
    {
        const Vector3f p = light.localToWorld.GetPosition();
        // The fourth component is the inverse range: a range of 10 gives 0.1.
        const float v[4] = { p.x, p.y, p.z, 1.0f / light.range };
        SetBuiltinVector(device, BuiltinVectorSlot("_LightPositionRange"), v);
    }
    const Vector4f data = CalculateLightShadowData(loop.cull.farClip, shadowLight.strength, loop.shadowDistance, loop.fadeDistance);
    const float d[4] = { data.x, data.y, data.z, data.w };
    // One fade vector goes out under two names. Keep them equal, or shaders reading one name fade
    // differently from those reading the other.
    SetBuiltinVector(device, BuiltinVectorSlot("voror_LightmapFade"), d);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightShadowData"), d);
}

// One shadowed light's map for the receivers in `receivers`: from the camera's
// cache, or drawn (and collected in screen space for a directional light when
// that is on) and cached.
void RenderLightShadows(ForwardShaderRenderLoop& loop, ForwardShadowRecord& record, ShaderFX::ShaderPassState& passState)
{
    RenderLoopContext& context = *loop.context;
    const ForwardShadowLight& light = record.light;
    // Reset before the test below, so a missing light or an empty receiver box leaves a record
    // that ReceiveLightShadows skips.
    record.map = nullptr;
    if (light.identity == nullptr || IsEmptyBox(record.receivers))
        return;
    const bool screenSpace = light.params.type == 1 && ScreenSpaceShadowsEnabled();
    if (context.shadowCache != nullptr)
        if (const CameraShadowCache::Entry* hit = context.shadowCache->Find(light.key))
        {
            // A cached directional map is already the collected mask.
            record.map = hit->shadowMap;
            record.worldToShadow = hit->worldToShadow[0];
            record.screenSpace = screenSpace;
            return;
        }
    // A local light's map covers its receivers; a directional one the casters the camera sees.
    const bool directional = light.params.type == 1;
    // The cast relies on `identity` pointing to an ActiveLight, the same pointer
    // ReceiveLightShadows later compares with.
    const Rectf* screenRect = !directional ? &static_cast<const ActiveLight*>(light.identity)->screenRects[0] : nullptr;
    ShadowMapSetup setup;
    setup.replacementShader = context.replacementShader;
    setup.replacementTag = context.replacementTag;
    record.map = RenderLightShadowMap(*context.nodeQueue, loop.cull, light.params, loop.shadowProjection,
        directional ? MinMaxAABB() : record.receivers, passState, setup, screenRect);
    record.worldToShadow = setup.worldToShadow[0];
    record.screenSpace = false;
    if (record.map != nullptr && screenSpace)
    {
        context.camera->SetupRender(kRenderFlagSetupTargets);
        GfxDevice& device = *GetGfxDevice();
        // The collector samples the raw map, hence false for screen space here. Receivers pass
        // true later, once the mask has replaced the map.
        SetShadowKeywords(passState, 1, light.params.shadowType, loop.shadowProjection, false, (loop.flags & kForwardSoftShadows) != 0);
        SetReceiverBuiltins(device, loop, light, record.worldToShadow);
        SetCascadeShaderParams(device, passState, setup.worldToShadow, setup.cascadeCount, setup.splitDistances, setup.cullingSpheres);
        // The mask takes the map's place in the record. If collection yields null, the light ends
        // up without shadows and nothing is cached.
        record.map = CollectScreenSpaceShadows(*context.camera, record.map, light.params.shadowType, loop.shadowProjection, passState,
            light.params.data);
        record.screenSpace = record.map != nullptr;
        ClearShadowKeywords(passState);
    }
    // Tests the setup and not the map, so the camera's targets also come back when collection
    // returned null.
    if (setup.width > 0)
        context.camera->SetupRender(kRenderFlagSetupTargets);
    if (record.map == nullptr)
        return;
    // Filled after collection, so a later hit on this key returns the finished mask. The entry
    // keeps four matrices, while the record uses just the first.
    CameraShadowCache::Entry entry;
    entry.shadowMap = record.map;
    std::copy(setup.worldToShadow, setup.worldToShadow + 4, entry.worldToShadow);
    if (context.shadowCache != nullptr)
        context.shadowCache->Insert(entry, light.key);
}
} // namespace

void RenderForwardShadows(ForwardShaderRenderLoop& loop, ShaderFX::ShaderPassState& passState)
{
    // Set before any map is handled, because the collector's keywords already depend on this bit.
    if (SoftShadowsAllowed())
        loop.flags |= kForwardSoftShadows;
    ForwardShadowRecord main;
    main.light = loop.mainShadow;
    main.receivers = loop.mainReceiverBounds;
    RenderLightShadows(loop, main, passState);
    loop.shadowMap = main.map;
    loop.worldToShadow = main.worldToShadow;
    loop.screenSpaceShadows = main.screenSpace;
    // An extra record for the main light would repeat the work above. It can stay without a map,
    // since ReceiveLightShadows checks the main light first.
    for (ForwardShadowRecord& extra : loop.extraShadows)
        if (extra.light.identity != loop.mainShadow.identity)
            RenderLightShadows(loop, extra, passState);
}

namespace
{
void ReceiveShadows(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop,
    const ForwardShadowLight& shadowLight, RenderTexture* map, const Matrix4x4f& worldToShadow, bool screenSpace)
{
    // The map must not be null: it is dereferenced below, and both callers test it beforehand.
    SetReceiverBuiltins(device, loop, shadowLight, worldToShadow);
    const ShadowLightParams& light = shadowLight.params;
    SetShadowOffsetBuiltins(device, *map);
    static const int32_t kShadowMapTexture = FastPropertyName::IdOfName("_ShadowMapTexture");
    sheet.SetTextureWithID(kShadowMapTexture, int32_t(map->GetTextureID()), map->GetDimension(), 0);
    SetShadowKeywords(state, light.type, light.shadowType, loop.shadowProjection, screenSpace, (loop.flags & kForwardSoftShadows) != 0);
}
} // namespace

bool ReceiveLightShadows(GfxDevice& device, ShaderFX::ShaderPassState& state, DynamicPropertySheet& sheet, const ForwardShaderRenderLoop& loop,
    const ActiveLight* light)
{
    if (light != nullptr && light == loop.mainShadow.identity && loop.shadowMap != nullptr)
    {
        ReceiveShadows(device, state, sheet, loop, loop.mainShadow, loop.shadowMap, loop.worldToShadow, loop.screenSpaceShadows);
        return true;
    }
    for (const ForwardShadowRecord& extra : loop.extraShadows)
        if (light != nullptr && extra.light.identity == light && extra.map != nullptr)
        {
            ReceiveShadows(device, state, sheet, loop, extra.light, extra.map, extra.worldToShadow, extra.screenSpace);
            return true;
        }
    // Keywords persist in the pass state, so without this an unshadowed pass would inherit those
    // of the shadowed pass drawn before it.
    ClearShadowKeywords(state);
    return false;
}
