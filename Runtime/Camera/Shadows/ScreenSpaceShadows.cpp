#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/Core/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"

namespace
{
Material* gCollector = nullptr;

Material* CollectorMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& s = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    Object* object = s.m_Mode != 0 ? Object::IDToPointer(s.m_Shader) : nullptr;
    if (object == nullptr || !object->Is<Shader>())
        return nullptr;
    Shader* shader = static_cast<Shader*>(object);
    if (gCollector == nullptr || gCollector->GetShader() != shader)
        gCollector = Material::CreateMaterial(shader, 0);
    return gCollector;
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture != nullptr && GetTempBufferPool() != nullptr)
        GetTempBufferPool()->ReleaseTempBuffer(texture);
}
} // namespace

void CleanupScreenSpaceShadows()
{
    gCollector = nullptr;
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, RenderTexture* shadowMap, int shadowType, int projectionMode,
    ShaderFX::ShaderPassState& passState)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = CollectorMaterial();
    TempBufferPool* pool = GetTempBufferPool();
    if (material == nullptr || device == nullptr || pool == nullptr)
    {
        LogMessageOnce(CoreString("Screenspace cascaded shadow map support is disabled in graphics settings"), kLogModeWarning, 0);
        ReleaseToPool(shadowMap);
        return nullptr;
    }
    passState.keywords.Enable(kKeywordShadowsDepth);
    for (int k : { kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft })
        passState.keywords.Disable(k);
    const bool spheres = projectionMode == 1 && shadowType != 0;
    if (spheres)
        passState.keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        passState.keywords.Disable(kKeywordShadowsSplitSpheres);

    RenderTexture* mask = pool->GetTempBuffer(-1, -1, 0, 0);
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
        DeviceMatrixScope matrices(*device);
        LoadFullScreenOrthoMatrix(*device, -1.0f, 100.0f);
        static const int shadowMapName = FastPropertyName::IdOfName("_ShadowMapTexture");
        material->SetTexture(shadowMapName, shadowMap);
        material->SetPass(0, passState, 0);
        // Each corner carries the camera-space ray to the far plane for the shader to rebuild positions.
        Vector3f corners[4];
        camera.CalculateFrustumCorners(Rectf(0, 0, 1, 1), camera.GetFar(), corners);
        const float uv[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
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
    ReleaseToPool(shadowMap);
    if (shadowType == 2)
        passState.keywords.Enable(kKeywordShadowsSoft);
    else
        passState.keywords.Disable(kKeywordShadowsSoft);
    passState.keywords.Enable(kKeywordShadowsScreen);
    passState.keywords.Disable(kKeywordShadowsDepth);
    passState.keywords.Disable(kKeywordShadowsCube);
    return mask;
}
