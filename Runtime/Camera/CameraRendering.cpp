#include <cmath>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

SharedRendererScene* Camera::PrepareRenderNodes(CullingResults& results)
{
    if (results.sharedScene == nullptr)
    {
        results.sharedScene = new SharedRendererScene();
        BuildRenderNodes(results.sharedScene->queue, results.GetNodeBuildInput(), kBuildNodesAppendProjectors | kBuildNodesFillLightProbes);
    }
    return results.sharedScene;
}

void Camera::SetViewport()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* target = m_CurrentTargetTexture;
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetViewport(GetScreenViewportRectInt());
}

void Camera::SetupRender(uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if ((flags & kRenderFlagSetupTargets) != 0)
        SetViewport();
    device->SetViewMatrix(GetWorldToCameraMatrix());
    device->SetProjectionMatrix(GetProjectionMatrix());
}

void Camera::Clear()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_ClearFlags == kCameraClearNothing)
        return;
    // No skybox material is drawn yet: a skybox camera clears to its colour.
    const uint32_t clear = m_ClearFlags == kCameraClearDepth ? 6u : 7u;
    float color[4] = { m_BackGroundColor.r, m_BackGroundColor.g, m_BackGroundColor.b, m_BackGroundColor.a };
    // Colours are kept in gamma space; a linear target takes them linear (alpha stays).
    if (GetActiveColorSpace() == 1)
        for (int i = 0; i < 3; ++i)
            color[i] = GammaToLinearSpace(color[i]);
    // Only the camera's rectangle: cameras sharing a target clear their own part.
    device->SetScissorRect(GetScreenViewportRectInt());
    device->Clear(clear, color, 1.0f, 0);
    device->DisableScissor();
}

void Camera::Render(CullingResults& results, uint32_t flags)
{
    if (!IsValidToRender() || !results.cullingDone)
        return;
    if (m_IsRendering)
    {
        LogCameraMessage("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you "
                         "wish to do this.",
            GetInstanceID(), false);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    RendererSceneTable& table = GetRendererSceneTable();
    if ((flags & kRenderFlagNoScriptHooks) == 0 && GetGameObjectPtr() != nullptr)
    {
        table.BeginRendering();
        SendMessage(kOnPreRender);
        table.EndRendering();
    }
    if (!IsValidToRender())
    {
        LogCameraMessage("After executing OnPreRender callback Camera is no longer valid to render.", GetInstanceID(), false);
        m_IsRendering = false;
        return;
    }
    GetRendererUpdateManager().UpdateAll(table);
    PrepareRenderNodes(results);
    m_CurrentTargetTexture = GetTargetTexture();
    SetupRender(flags);
    Clear();
    ExecuteCameraEvent(*this, kCameraEventAfterEverything);
    if ((flags & kRenderFlagNoScriptHooks) == 0 && GetGameObjectPtr() != nullptr)
        SendMessage(kOnPostRender);
    if (device != nullptr)
        device->SetBackfaceMode(false);
    m_CurrentTargetTexture = GetTargetTexture();
    FinishCameraEvents(*this);
    m_IsRendering = false;
}
