/*
 * Turns a light's shadow map into a screen-sized mask that receivers read per pixel, and answers
 * the settings questions around it. CollectScreenSpaceShadows takes a drawn map, picks a filter
 * pass of the collector shader by its tags, draws one full-screen quad into a pooled texture and
 * gives the map back to the pool. The shadow keywords change on the way: the map's kind while the
 * quad is drawn, the screen kind once the mask is ready.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderLoops/BuiltinLoopMaterials.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Core/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Does nothing for a null texture or when the pool is gone, so the failure paths can call it
// without checks.
void ReleaseToPool(RenderTexture* texture)
{
    if (texture != nullptr && GetTempBufferPool() != nullptr)
        GetTempBufferPool()->ReleaseTempBuffer(texture);
}

// The active subshader's first pass whose "ShadowmapFilter" tag has the value; -1 for none.
int FindFilterPass(const Shader& shader, const char* filter)
{
    const ShaderFX::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return -1;
    const int active = shader.GetActiveSubShaderIndex();
    if (active < 0 || size_t(active) >= runtime->subShaders.size())
        return -1;
    // The tag's id is looked up on the first call and kept; the value's id is looked up each time
    // because it depends on the filter.
    static const ShaderTagID tag = GetShaderTagID("ShadowmapFilter");
    const ShaderTagID value = GetShaderTagID(filter);
    const ShaderFX::SubShader& sub = *runtime->subShaders[size_t(active)];
    for (int i = 0; i < sub.GetPassCount(); ++i)
        if (sub.passes[size_t(i)]->GetTag(tag) == value)
            return i;
    return -1;
}
} // namespace

bool SoftShadowsAllowed()
{
    // The build record has no shadow switches of its own: a build always has both.
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Level 1 has shadows but not soft ones; soft filtering needs level 2 or more and a shadow
    // distance above 0.
    return quality != nullptr && quality->GetCurrent().shadows > 1 && quality->GetCurrent().shadowDistance > 0;
}

// Chooses by falling back: a soft light under a custom projection tries the inverse-projection PCF
// pass, then the plain PCF pass, then pass 0. A hard light has a tagged pass to look for only when
// the inverse is needed, and otherwise takes pass 0 directly.
int ScreenSpaceShadowsPass(const Shader& collector, bool customProjection, const Matrix4x4f& projection, int shadowType)
{
    const bool soft = shadowType == kLightShadowsSoft && SoftShadowsAllowed() && GetGraphicsCaps().shaderLevel >= 30;
    // An oblique projection: positions come back through its inverse, not along the far-plane ray.
    const bool inverse = customProjection && !(projection.Get(3, 0) == 0 && projection.Get(3, 1) == 0 && projection.Get(3, 2) == 0 &&
                                                 projection.Get(3, 3) == 1);
    int pass = -1;
    if (soft)
    {
        if (inverse)
            pass = FindFilterPass(collector, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS");
        if (pass < 0)
            pass = FindFilterPass(collector, "PCF_5x5");
    }
    else if (inverse)
        pass = FindFilterPass(collector, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    // A collector without the wanted tag still draws, with its first pass.
    return pass < 0 ? 0 : pass;
}

void CleanupScreenSpaceShadows()
{
    // The collector is one of the render loops' kept built-in materials.
    ForgetBuiltinLoopMaterials();
}

bool CameraNeedsShadowDepthTexture(bool forceCheck)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Shadow maps are drawn into depth render textures: without them no shadows at all.
    if (quality == nullptr || quality->GetCurrent().shadows == 0 || !GetGraphicsCaps().hasDepthRenderTextures)
        return false;
    // The shadow distance counts only when forceCheck is true; with false, a distance of 0 still
    // answers true.
    return quality->GetCurrent().shadowDistance > 0 || !forceCheck;
}

bool ScreenSpaceShadowsEnabled()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetActiveTierSettings().useCascadedShadowMaps &&
           settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode != 0;
}

// Takes over shadowMap: it goes back to the pool on each path, failures included, so the caller
// must not use or release it afterwards. The returned mask is not released here, which leaves that
// to whoever receives it.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, RenderTexture* shadowMap, int shadowType, int projectionMode,
    ShaderFX::ShaderPassState& passState, const SharedLightData* light)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetBuiltinLoopMaterial(kBuiltinShaderScreenSpaceShadows, 1);
    TempBufferPool* pool = GetTempBufferPool();
    if (material == nullptr || device == nullptr || pool == nullptr)
    {
        LogMessageOnce(CoreString("Screenspace cascaded shadow map support is disabled in graphics settings"), kLogModeWarning, 0);
        ReleaseToPool(shadowMap);
        return nullptr;
    }
    // The collector itself samples the light's map, so it needs the depth variant; the screen
    // variant would have it read the mask it is about to write.
    passState.keywords.Enable(kKeywordShadowsDepth);
    for (int k : { kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft })
        passState.keywords.Disable(k);
    const bool spheres = projectionMode == 1 && shadowType != 0;
    if (spheres)
        passState.keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        passState.keywords.Disable(kKeywordShadowsSplitSpheres);

    // The camera's own size: the mask is read back per screen pixel.
    const Rectf rect = camera.GetCameraRect();
    // The size is cut to whole pixels, so a rectangle under one pixel either way would ask for a
    // zero-sized texture; it gets no mask instead.
    RenderTexture* mask = rect.width >= 1 && rect.height >= 1 ? pool->GetTempBuffer(int(rect.width), int(rect.height), 0, 0) : nullptr;
    if (mask == nullptr)
    {
        ReleaseToPool(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask, 0, -1, 0, 0);
    const float clear[4] = { 1, 0, 1, 0 };
    device->Clear(1, clear, 1.0f, 0);
    {
        // The full-screen matrices are needed for the quad alone, so their scope closes before the
        // event that follows the mask.
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(*device, -1.0f, 100.0f);
        static const int shadowMapName = FastPropertyName::IdOfName("_ShadowMapTexture");
        material->SetTexture(shadowMapName, shadowMap);
        // Runs before SetPass, so the collector's pass is bound after whatever the light's command
        // buffers did.
        ExecuteLightEvent(light, kLightEventBeforeScreenspaceMask, 0xFFFFFFFFu, passState);
        material->SetPass(ScreenSpaceShadowsPass(*material->GetShader(), !camera.IsProjectionImplicit(), camera.GetProjectionMatrix(), shadowType),
            passState, 0);
        // Each corner carries the camera-space ray to the far plane for the shader to rebuild positions.
        Vector3f corners[4];
        camera.CalculateFrustumCorners(Rectf(0, 0, 1, 1), camera.GetFar(), corners);
        const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        // The quad goes round as (0,0), (1,0), (1,1), (0,1), while the frustum corners come in the
        // other direction. Vertex 1 at (1,0) therefore takes corner 3, and vertex 3 at (0,1) takes
        // corner 1; a wrong pairing would twist the rebuilt positions.
        const int cornerOf[4] = { 0, 3, 2, 1 };
        device->ImmediateBegin(kPrimitiveQuads, -1);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& ray = corners[cornerOf[i]];
            device->ImmediateTexCoord(0, uv[i][0], uv[i][1], 0);
            device->ImmediateTexCoord(1, ray.x, ray.y, ray.z);
            device->ImmediateVertex(uv[i][0], uv[i][1], 0.1f);
        }
        device->ImmediateEnd();
    }
    // Not before the quad is drawn: once back in the pool, the map may be handed out again.
    ReleaseToPool(shadowMap);
    if (shadowType == 2)
        passState.keywords.Enable(kKeywordShadowsSoft);
    else
        passState.keywords.Disable(kKeywordShadowsSoft);
    // From here on receivers are to read the mask, so the screen keyword replaces the depth one
    // before the light's last event runs.
    passState.keywords.Enable(kKeywordShadowsScreen);
    passState.keywords.Disable(kKeywordShadowsDepth);
    passState.keywords.Disable(kKeywordShadowsCube);
    ExecuteLightEvent(light, kLightEventAfterScreenspaceMask, 0xFFFFFFFFu, passState);
    return mask;
}
