/*
 * Keeps cameras as instance IDs in two depth-sorted lists and walks one of them to render the
 * off-screen cameras or those of one display. An ID is turned back into a camera only when it is
 * used, so a camera that is gone reads as null and is skipped. While m_Rendering is set, adding
 * and removing only fill the pending queues; the built-in render paths clear the flag, then drain
 * them through ApplyPendingCameraChanges(). RenderList() groups cameras into stacks and makes each
 * camera and its stack's state current before running the per-camera step.
 */
#include "Runtime/Camera/CameraRegistry.h"

#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/ScriptableRenderContext.h"

namespace
{
    void Erase(std::vector<int32_t>& list, int32_t id)
    {
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
    }

    // ID 0 means no camera, so it is answered without a lookup; an ID that leads to no camera also
    // gives null.
    Camera* Resolve(int32_t id)
    {
        return id != 0 ? dynamic_object_cast<Camera>(Object::IDToPointer(id)) : nullptr;
    }
}

CameraRegistry& GetCameraRegistry()
{
    static CameraRegistry s_Registry;
    return s_Registry;
}

void CameraRegistry::InsertSorted(std::vector<int32_t>& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    // Stops at the first strictly deeper camera, so equal depths keep their order of insertion:
    // adding depth 1 to depths 0, 1, 2 puts it just before the 2. IDs that no longer resolve are
    // stepped over.
    auto it = std::find_if(list.begin(), list.end(), [depth](int32_t id) {
        Camera* other = Resolve(id);
        return other != nullptr && other->GetDepth() > depth;
    });
    list.insert(it, camera.GetInstanceID());
}

void CameraRegistry::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_Rendering)
    {
        // The later call wins: a removal queued earlier in this render is dropped, and the replay
        // sorts the camera in afresh.
        Erase(m_ToRemove, id);
        m_ToAdd.push_back(id);
        return;
    }
    Erase(m_ToAdd, id);
    Erase(m_ToRemove, id);
    // Taken out of both lists first, so adding a camera again never duplicates it and moves it
    // when its depth or target texture has changed.
    Erase(m_DisplayCameras, id);
    Erase(m_OffscreenCameras, id);
    InsertSorted(camera.GetTargetTexture() != nullptr ? m_OffscreenCameras : m_DisplayCameras, camera);
}

void CameraRegistry::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    Erase(m_ToAdd, id);
    Erase(m_ToRemove, id);
    if (m_Rendering)
    {
        m_ToRemove.push_back(id);
        return;
    }
    Erase(m_DisplayCameras, id);
    Erase(m_OffscreenCameras, id);
    // Runs after the erasures, so the camera being removed cannot be picked as its own
    // replacement.
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_DisplayCameras.empty() ? 0 : m_DisplayCameras.front();
}

void CameraRegistry::ApplyPendingCameraChanges()
{
    std::vector<int32_t> removals, additions;
    // The queue is swapped into a local because RemoveCamera() erases from m_ToRemove, which would
    // invalidate the loop. AddCamera() does the same to m_ToAdd.
    removals.swap(m_ToRemove);
    for (int32_t id : removals)
        if (Camera* c = Resolve(id))
            RemoveCamera(*c);
        else
        {
            // There is no object left to pass to RemoveCamera(), so the bare ID is erased.
            Erase(m_DisplayCameras, id);
            Erase(m_OffscreenCameras, id);
        }
    additions.swap(m_ToAdd);
    for (int32_t id : additions)
        if (Camera* c = Resolve(id))
            AddCamera(*c);
}

Camera* CameraRegistry::GetCurrentCamera() const
{
    return Resolve(m_CurrentCamera);
}

void CameraRegistry::SetCurrentCamera(Camera* camera, void* stackState)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentStackState = stackState;
}

void RenderCameraOfList(Camera& camera)
{
    CullingResults results;
    if (camera.IsActiveAndEnabled())
        camera.Cull(results);
    // Asked again because the camera may have been disabled during Cull(). Had it been inactive
    // before, Render() would still refuse results whose culling is not done.
    if (camera.IsActiveAndEnabled())
    {
        camera.UpdateVelocity();
        camera.Render(results, kRenderFlagSetupTargets);
    }
    // Renderers handed to a camera live for one render: canvases hand theirs again every frame.
    ClearCameraIntermediateRenderers(camera);
}

void CameraRegistry::RenderList(const std::vector<int32_t>& list, int display)
{
    // A snapshot: cameras that scripts add or remove meanwhile wait in the queues.
    std::vector<int32_t> snapshot;
    // A negative display takes the whole list, as the off-screen pass does.
    for (int32_t id : list)
        if (Camera* camera = Resolve(id); camera != nullptr && (display < 0 || camera->GetTargetDisplay() == display))
            snapshot.push_back(id);
    std::vector<CameraStack> stacks;
    BuildCameraStacks(snapshot, stacks);
    RendererSceneTable& scene = GetRendererSceneTable();
    CameraStackRenderState state;
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        state.InitFromStack(stacks[s], s == 0);
        for (int32_t id : stacks[s].cameras)
        {
            Camera* camera = Resolve(id);
            // Checked at each camera's turn, since one rendered earlier may have destroyed or
            // disabled it.
            if (camera == nullptr || !camera->IsActiveAndEnabled())
                continue;
            scene.ApplyPendingChanges();
            SetCurrentCamera(camera, &state);
            state.SetCurrentCamera(camera);
            (m_RenderOne != nullptr ? m_RenderOne : &RenderCameraOfList)(*camera);
            scene.ApplyPendingChanges();
        }
        state.End();
        state.ReleaseTemporaries();
    }
    // The state is a local of this function, so the pointer must not outlive it. The current
    // camera stays set.
    m_CurrentStackState = nullptr;
}

void CameraRegistry::RenderOffscreenCameras()
{
    m_Rendering = true;
    RenderList(m_OffscreenCameras, -1);
    // Must be cleared before the queues are applied, or the changes would only be queued again.
    m_Rendering = false;
    ApplyPendingCameraChanges();
    UpdateReflectionProbesAfterOffscreenCameras();
}

void CameraRegistry::RenderCamerasForDisplay(int display)
{
    if (IsScriptableRenderPipelineActive())
    {
        // The registry is not marked as rendering: cameras the pipeline adds
        // or removes take effect at once.
        std::vector<Camera*> cameras;
        for (int32_t id : m_DisplayCameras)
            if (Camera* camera = Resolve(id); camera != nullptr && camera->GetTargetDisplay() == display)
                cameras.push_back(camera);
        RendererSceneTable& scene = GetRendererSceneTable();
        scene.ApplyPendingChanges();
        RenderWithScriptableRenderPipeline(cameras.data(), cameras.size());
        scene.ApplyPendingChanges();
        ApplyPendingCameraChanges();
        return;
    }
    m_Rendering = true;
    RenderList(m_DisplayCameras, display);
    m_Rendering = false;
    ApplyPendingCameraChanges();
}

bool CameraRegistry::AnyCameraNeedsMotionVectors() const
{
    for (const std::vector<int32_t>* list : { &m_DisplayCameras, &m_OffscreenCameras })
        for (int32_t id : *list)
            if (Camera* c = Resolve(id))
                if (c->IsActiveAndEnabled() && (c->GetDepthTextureMode() & kDepthTextureMotionVectors) != 0)
                    return true;
    return false;
}

void CameraRegistry::UpdatePreviousViewProjections()
{
    // Inactive cameras are updated too, unlike in AnyCameraNeedsMotionVectors().
    for (const std::vector<int32_t>* list : { &m_DisplayCameras, &m_OffscreenCameras })
        for (int32_t id : *list)
            if (Camera* c = Resolve(id))
                c->UpdatePreviousViewProjection();
}
