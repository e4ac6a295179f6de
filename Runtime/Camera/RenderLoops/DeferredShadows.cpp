// Shadows of the lights the deferred paths draw.

#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/LightShadowMap.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
// A name missing from the built-in table leaves the device unchanged, so callers need no check of
// their own.
void SetShadowMatrix(GfxDevice& device, const char* name, const Matrix4x4f& m)
{
    int slot = -1;
    if (FindBuiltinMatrix(name, slot))
        device.GetBuiltinParamValues().matrices[slot] = m;
}

void SetShadowVector(GfxDevice& device, const char* name, const Vector4f& v)
{
    const float value[4] = { v.x, v.y, v.z, v.w };
    SetBuiltinVector(device, BuiltinVectorSlot(name), value);
}
} // namespace

void SetDeferredShadowDataBuiltins(GfxDevice& device, const Vector4f& fade, const Vector4f& strength)
{
    SetShadowVector(device, "voror_LightmapFade", fade);
    SetShadowVector(device, "_LightShadowData", strength);
}

// Leaves the device, the keywords and the global texture ready for the light's pass, and returns
// the texture with a flag telling whether it goes back to the pool afterwards. The map comes from
// the camera's cache if the light has an entry there, otherwise it is drawn now. Each early return
// clears the shadow keywords, so a light without a shadow does not pick up the shader variant of
// the light before it.
DeferredLightShadow SetupDeferredLightShadow(const ActiveLight& light, const DeferredLightsInput& in, int qualityShadows,
    int shadowProjection, ShaderFX::ShaderPassState& state)
{
    DeferredLightShadow result;
    GfxDevice* device = GetGfxDevice();
    RenderLoopContext& context = *in.context;
    const SharedLightData& d = *light.lightData;
    const CameraShadowCache::Entry* cached =
        context.shadowCache != nullptr ? context.shadowCache->Find(d.m_OwnerInstanceID) : nullptr;
    // A cached map is enough by itself; without one the light needs a shadow index, where -1 means
    // none.
    const bool wanted = qualityShadows != 0 && d.m_Shadows.m_Type != kLightShadowsNone && (cached != nullptr || light.shadowIndex != -1);
    if (device == nullptr || !wanted || in.material == nullptr)
    {
        ClearShadowKeywords(state);
        return result;
    }
    Camera& camera = *context.camera;
    // Hard shadows only, when the quality level allows no soft ones.
    const int shadowType = qualityShadows == 1 ? int(kLightShadowsHard) : d.m_Shadows.m_Type;
    device->SetViewMatrix(context.worldToCamera);
    RenderTexture* texture = nullptr;
    ShadowMapSetup setup;
    if (cached != nullptr)
    {
        texture = cached->shadowMap;
        // The cache supplies just the map and its four matrices; the other fields of setup keep
        // their initial values on this path.
        std::copy(cached->worldToShadow, cached->worldToShadow + 4, setup.worldToShadow);
    }
    else
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        ShadowCullData cull;
        SetupShadowCullData(camera, false, quality != nullptr ? quality->GetCurrent().shadowDistance : 0, cull);
        const MinMaxAABB receivers = in.receivers != nullptr ? *in.receivers : MinMaxAABB();
        setup.replacementShader = context.replacementShader;
        setup.replacementTag = context.replacementTag;
        texture = RenderLightShadowMap(*context.nodeQueue, cull, ShadowParamsOfLight(d), shadowProjection, receivers, state, setup);
        // The casters were drawn into the map's own target: the camera's comes back.
        if (setup.width > 0)
            camera.SetupRender(kRenderFlagSetupTargets);
    }
    if (texture == nullptr)
    {
        ClearShadowKeywords(state);
        return result;
    }
    // The strength is stored inverted: 0.8 gives 0.2, and full strength 1 gives 0.
    SetShadowVector(*device, "_LightShadowData", Vector4f(1.0f - d.m_Shadows.m_Strength, 0, 0, 0));
    bool keep = cached != nullptr;
    if (light.type == kLightDirectional)
    {
        SetShadowMatrix(*device, "voror_WorldToShadow0", setup.worldToShadow[0]);
        // The count is raised to at least 1 because a cached entry brings matrices but no cascade
        // count.
        SetCascadeShaderParams(*device, state, setup.worldToShadow, std::max(setup.cascadeCount, 1), setup.splitDistances, setup.cullingSpheres);
        // The light's pass reads the map through a screen-space mask; the map itself goes back to the pool.
        texture = CollectScreenSpaceShadows(camera, texture, shadowType, shadowProjection, state, &d);
        // From here on texture is the mask, which the cache does not hold, so it is released after
        // the light even when the map was a cache hit.
        keep = false;
        if (texture == nullptr)
        {
            ClearShadowKeywords(state);
            return result;
        }
    }
    else
    {
        if (light.type == kLightSpot)
            SetShadowMatrix(*device, "voror_WorldToShadow0", setup.worldToShadow[0]);
        else
        {
            const Vector3f p = d.GetWorldPosition();
            const float range = d.GetEffectiveRange();
            // The fourth component is the reciprocal of the range, 0.1 for a range of 10; a range
            // of zero or less gives 0 and avoids the division.
            SetShadowVector(*device, "_LightPositionRange", Vector4f(p.x, p.y, p.z, range > 0 ? 1.0f / range : 0.0f));
        }
        SetShadowKeywords(state, light.type, shadowType, shadowProjection, false, true);
        // Objects drawn forward after the lights receive this light's shadows from the same map.
        if (cached == nullptr && in.forwardReceiversFound && context.shadowCache != nullptr)
        {
            CameraShadowCache::Entry entry;
            entry.shadowMap = texture;
            std::copy(setup.worldToShadow, setup.worldToShadow + 4, entry.worldToShadow);
            // The entry holds the same texture pointer, so keep has to be set along with it:
            // releasing the map after this light would leave the cache with a buffer the pool can
            // hand out again.
            context.shadowCache->Insert(entry, d.m_OwnerInstanceID);
            keep = true;
        }
    }
    SetShadowOffsetBuiltins(*device, *texture);
    static const int32_t kShadowMapTexture = FastPropertyName::IdOfName("_ShadowMapTexture");
    // Global, so the light's pass reads it whether or not its shader declares it.
    if (state.globals != nullptr)
        state.globals->SetTextureWithID(kShadowMapTexture, int32_t(texture->GetTextureID()), texture->GetDimension(), 0);
    // The camera's matrices are loaded last, after the shadow drawing and collecting steps, so
    // that the light's pass starts from them.
    LoadCameraMatricesToDevice(camera);
    device->SetBackfaceMode(false);
    result.texture = texture;
    result.release = !keep;
    return result;
}

// Meant to be called once the light's pass has read the texture. A map the cache keeps is merely
// forgotten here, and the reset makes a second call on the same struct do nothing.
void ReleaseDeferredLightShadow(DeferredLightShadow& shadow)
{
    if (shadow.texture != nullptr && shadow.release)
        if (TempBufferPool* pool = GetTempBufferPool())
            pool->ReleaseTempBuffer(shadow.texture);
    shadow = DeferredLightShadow();
}
