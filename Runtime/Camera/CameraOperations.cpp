// Camera operations that scripts and other engine parts call: projections
// for other near planes, copying a camera, render events, manual renders and
// clearing with the skybox.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GI/ProxyVolumes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderTags.h"

// Compares with exactly zero, so even a rounding residue of 1e-9 off the diagonal counts. Scale
// and mirroring alone give false, and the translation in column 3 isn't looked at.
bool IsMatrixNonDiagonal3x3(const Matrix4x4f& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return true;
    return false;
}

void Camera::CalculateProjectionMatrix(Matrix4x4f& out, float nearPlane, float farPlane, float fieldOfView, float aspect) const
{
    // m_OrthographicSize is half the view height: a size of 5 with m_Aspect 2 spans -10 to 10
    // across and -5 to 5 up.
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, nearPlane, farPlane);
    else
        out.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float nearPlane)
{
    Matrix4x4f out;
    if (m_ImplicitProjection)
    {
        CalculateProjectionMatrix(out, nearPlane, m_FarClip, m_FieldOfView, m_Aspect);
        return out;
    }
    // A custom projection keeps its sides; only the depth terms move to the new near plane.
    out = GetProjectionMatrix();
    const float farPlane = GetProjectionFar();
    const float range = farPlane - nearPlane;
    // Equal planes would divide by zero below, so the matrix is returned with its old depth terms.
    if (range == 0)
        return out;
    // A last row ending in 0, 1 leaves w independent of depth, which marks an orthographic matrix.
    // With near 1 and far 101 the terms become -0.02 and -1.02, so z = -1 maps to -1 and z = -101
    // maps to 1.
    if (out.Get(3, 3) == 1.0f && out.Get(3, 2) == 0.0f)
    {
        out.Get(2, 2) = -2.0f / range;
        out.Get(2, 3) = -(farPlane + nearPlane) / range;
    }
    else
    {
        // Here w grows with distance. Near 1 and far 101 give -1.02 and -2.02: z = -1 yields -1
        // over w 1, and z = -101 yields 101 over w 101, so the range is again -1 to 1.
        out.Get(2, 2) = -(farPlane + nearPlane) / range;
        out.Get(2, 3) = -2.0f * farPlane * nearPlane / range;
    }
    return out;
}

void Camera::InvokeRenderEventCallbacks(int event)
{
    // A callback may remove itself: walk a copy.
    const std::vector<RenderCallbackEntry> callbacks = m_RenderCallbacks;
    // Because of the copy, an entry removed by an earlier callback still runs in this walk, so its
    // user data must outlive the event. One added now waits for the next event.
    for (const RenderCallbackEntry& e : callbacks)
        if (e.stage == event)
            e.function(*this, e.userData);
}

void Camera::CopyFrom(const Camera& other)
{
    if (&other == this)
        return;
    // A camera without a game object takes part too; then only the camera's own fields are copied.
    Transform* mine = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformPtr() : nullptr;
    Transform* theirs = other.GetGameObjectPtr() != nullptr ? other.GetGameObject().GetTransformPtr() : nullptr;
    if (mine != nullptr && theirs != nullptr)
    {
        mine->SetLocalScale(theirs->GetLocalScale());
        // World placement: the copy must look from where the source looks, whatever its parent.
        mine->SetPosition(theirs->GetPosition());
        mine->SetRotation(NormalizeSafe(theirs->GetRotation()));
    }
    if (GetGameObjectPtr() != nullptr && other.GetGameObjectPtr() != nullptr)
        GetGameObject().SetLayer(other.GetGameObject().GetLayer());

    // The render callbacks, the pooled depth textures and the manual render flag are left out on
    // purpose of ownership: two cameras holding the same pooled texture would both release it. A
    // new setting has to be added to this list by hand.
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_FieldOfView = other.m_FieldOfView;
    m_Orthographic = other.m_Orthographic;
    m_OrthographicSize = other.m_OrthographicSize;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_RenderingPath = other.m_RenderingPath;
    m_TargetTexture = other.m_TargetTexture;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_HDR = other.m_HDR;
    m_AllowMSAA = other.m_AllowMSAA;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_StereoConvergence = other.m_StereoConvergence;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    // The matrices travel with their dirty and implicit flags further down. Copy one without the
    // other and a custom matrix could be rebuilt, or a stale one taken as current.
    m_WorldToCamera = other.m_WorldToCamera;
    m_Projection = other.m_Projection;
    m_CullingMatrix = other.m_CullingMatrix;
    m_CullingProjection = other.m_CullingProjection;
    m_Aspect = other.m_Aspect;
    std::copy(other.m_LayerCullDistances, other.m_LayerCullDistances + 32, m_LayerCullDistances);
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_DirtyWorldToCamera = other.m_DirtyWorldToCamera;
    m_DirtyProjection = other.m_DirtyProjection;
    m_DirtyThird = other.m_DirtyThird;
    m_DirtyFourth = other.m_DirtyFourth;
    m_ImplicitWorldToCamera = other.m_ImplicitWorldToCamera;
    m_ImplicitProjection = other.m_ImplicitProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitCullingProjection = other.m_ImplicitCullingProjection;
    m_ImplicitAspect = other.m_ImplicitAspect;
    // The depth orders the registry's lists.
    SetDepth(other.m_Depth);
}

void Camera::RenderManual(uint32_t flags, Shader* replacementShader, const char* replacementTag)
{
    // A callback that renders this same camera again is ignored, while other cameras can still
    // render from inside it. The flag is cleared only at the very end, so a return added in
    // between would block the camera from then on.
    if (m_IsRenderingManually)
        return;
    m_IsRenderingManually = true;
    // Brings pending renderer changes into the scene table before culling reads it.
    GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
    // Outside the player loop's render nothing else brings the volumes up to date.
    GetProxyVolumeManager().Update();
    ShaderFX::ShaderPassState& passState = ShaderFX::GetShaderPassState();
    // Filled only when the flag allows it. The restore below repeats the same test on the
    // unchanged `flags`, so an unfilled record is never restored.
    DeviceStateRecord saved;
    if ((flags & kRenderFlagNoDeviceStateSave) == 0)
        SaveDeviceState(saved, passState);
    {
        // The inner block ends the stack scope and destroys the culling results before the device
        // state is restored.
        CameraStackRenderScope stackScope(*this);
        if (m_ImplicitAspect)
            ResetAspect();
        GlobalCallbacks::Get().cameraRenderOnRequest.Invoke(*this);
        CullingResults results;
        results.replacementShader = replacementShader;
        // The tag counts only together with a shader; otherwise the id keeps its default of 0.
        if (replacementShader != nullptr && replacementTag != nullptr && replacementTag[0] != '\0')
            results.replacementTag = GetShaderTagID(replacementTag);
        Cull(results, kCullEvenWhenInactive);
        GfxDevice* device = GetGfxDevice();
        // As with the cube faces, a frame is ended here only if it was begun here.
        const bool beganFrame = device != nullptr && !device->IsInsideFrame();
        if (beganFrame)
            device->BeginFrame();
        if (device != nullptr)
        {
            UpdateVelocity();
            uint32_t renderFlags = flags | kRenderFlagEvenWhenInactive;
            // The extra flag goes into a local copy, which leaves `flags` intact for the restore
            // test.
            if (replacementShader != nullptr)
                renderFlags |= kRenderFlagNoScriptHooks;
            Render(results, renderFlags);
            ClearCameraIntermediateRenderers(*this);
            if (beganFrame)
                device->EndFrame();
        }
    }
    if ((flags & kRenderFlagNoDeviceStateSave) == 0)
        RestoreDeviceState(saved, passState);
    m_IsRenderingManually = false;
}

void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    GfxDevice* device = GetGfxDevice();
    // A material is looked up only for a real camera, so the material test below also covers a
    // null camera.
    Material* material = camera != nullptr ? GetCameraSkyboxMaterial(*camera) : nullptr;
    if (device == nullptr || material == nullptr)
        return;
    device->SetProjectionMatrix(camera->GetSkyboxProjectionMatrix(camera->GetNear()));
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    UpdateDeviceCullingPlanes(*device);
    if (clearDepth)
    {
        const float none[4] = { 0, 0, 0, 0 };
        device->Clear(6, none, 1.0f, 0);
    }
    RenderSkybox(*material, *camera);
}
