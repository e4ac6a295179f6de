/*
 * Runs one camera's render from culled results to finished picture. Camera::Render() lets scripts
 * react first, then updates renderers, builds the render nodes and either hands the camera to the
 * script pipeline or goes through depth textures, setup, clear, drawing, overlays and image
 * effects itself. m_IsRendering guards against re-entry, and m_CurrentTargetTexture moves from the
 * camera's own target to the stack's and back.
 */
#include <cmath>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/Overlays/CameraOverlays.h"
#include "Runtime/Camera/RenderNodeBuilder.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/ScriptableRenderContext.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/SortGroupRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

// Builds the nodes once for a set of culling results and keeps them there, so later calls with the
// same results get the same scene.
SharedRendererScene* Camera::PrepareRenderNodes(CullingResults& results)
{
    if (results.sharedScene == nullptr)
    {
        results.sharedScene = new SharedRendererScene();
        BuildRenderNodes(results.sharedScene->queue, results.GetNodeBuildInput(), kBuildNodesAppendProjectors | kBuildNodesFillLightProbes);
        GetSortGroupRegistry().CopyRecords(results.sharedScene->sortGroups);
    }
    return results.sharedScene;
}

namespace
{
CameraRenderedHook s_CameraRendered = nullptr;
}

void SetCameraRenderedHook(CameraRenderedHook hook)
{
    s_CameraRendered = hook;
}

void Camera::Render(CullingResults& results, uint32_t flags)
{
    // Cull() has to have filled the results first; without that nothing is drawn and no callback
    // runs.
    if (!IsValidToRender() || !results.cullingDone)
        return;
    if (m_IsRendering)
    {
        LogCameraMessage("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you "
                         "wish to do this.",
            GetInstanceID(), false);
        // The flag stays set here because it belongs to the outer render still in progress.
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
    // The callback can change the camera, so it is checked again. This exit must clear
    // m_IsRendering, or later renders would be refused.
    if (!IsValidToRender())
    {
        LogCameraMessage("After executing OnPreRender callback Camera is no longer valid to render.", GetInstanceID(), false);
        m_IsRendering = false;
        return;
    }
    // Runs after OnPreRender and before the nodes are built, so that renderer changes made by the
    // callback reach them.
    GetRendererUpdateManager().UpdateAll(table);
    SharedRendererScene* scene = PrepareRenderNodes(results);
    m_CurrentTargetTexture = GetTargetTexture();
    if (IsScriptableRenderPipelineActive())
    {
        // The script pipeline draws this camera instead of the built-in path;
        // preview cameras (type 4) are not handed to it.
        if (GetCameraType() != 4)
        {
            Camera* self = this;
            RenderWithScriptableRenderPipeline(&self, 1);
        }
    }
    else
    {
        SetupDepthTextures(results, scene);
        // Must precede SetupRender() and Clear(), which take the float keyword, viewport and clear
        // rectangle from this target.
        m_CurrentTargetTexture = PrepareCameraStackTarget(*this);
        SetupRender(flags);
        Clear();
        RenderCameraNodes(*this, results);
        RenderCameraOverlays(*this, results);
        if ((flags & kRenderFlagNoScriptHooks) == 0 && GetGameObjectPtr() != nullptr)
            SendMessage(kOnPostRender);
        if (device != nullptr)
            device->SetBackfaceMode(false);
        // OnPostRender may have disabled the camera, in which case the image effects are skipped
        // unless the flags insist.
        if ((flags & kRenderFlagEvenWhenInactive) != 0 || IsActiveAndEnabled())
            RenderImageEffectsWithEvents(*this, false);
    }
    if (s_CameraRendered != nullptr)
        s_CameraRendered(*this);
    ExecuteCameraEvent(*this, kCameraEventAfterEverything);
    // Lets go of the stack's texture, so later queries see the camera's own target again.
    m_CurrentTargetTexture = GetTargetTexture();
    FinishCameraEvents(*this);
    m_IsRendering = false;
    // Released last, after the hook and the final camera event have run.
    ReleaseGrabPassTextures();
    ReleaseDepthTextures();
}
