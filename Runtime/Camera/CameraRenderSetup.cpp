/*
 * Turns a camera's settings into graphics device state: target, viewport, matrices, built-in
 * shader values and clears. Camera::SetupRender() is the main path; it records whether the target
 * is a float one, sets the viewport if asked, writes the matrices and then calls
 * SetupCameraProperties(), which derives the shader values and clip planes. Much of this depends
 * on m_CurrentTargetTexture, so that must be chosen before SetupRender() or Clear() runs.
 * SaveDeviceState() and RestoreDeviceState() bracket a render that interrupts another, and the
 * restore reuses SetupRender() before putting the saved values over it.
 */
#include "Runtime/Camera/CameraRenderSetup.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/LoopKeywords.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Renderers/BillboardParameters.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
SkyboxMaterialLookup s_SkyboxLookup = nullptr;
CameraDepthPasses s_DepthPasses;

// The value goes straight into the device's table at the slot found for the name; a name without a
// slot is ignored.
void SetBuiltinVector(GfxDevice& device, const char* name, float x, float y, float z, float w)
{
    int slot = 0;
    if (FindBuiltinVector(name, slot))
        device.GetBuiltinParamValues().vectors[slot] = BuiltinVector4{ x, y, z, w };
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& m)
{
    int slot = 0;
    if (FindBuiltinMatrix(name, slot))
        device.GetBuiltinParamValues().matrices[slot] = m;
}

// IdOfName makes the name table if needed: a queued temporary would be written to after it is gone.
int32_t PropertyID(const char* name) { return FastPropertyName::IdOfName(name); }

// Returns a * b and leaves both inputs alone. With column vectors b acts first, so
// Concatenate(flip, view) applies the view and then the flip.
Matrix4x4f Concatenate(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r *= b;
    return r;
}

void SaveGlobalTexture(const ShaderPropertySheet* sheet, const char* name, DeviceStateRecord::GlobalTexture& out)
{
    // Reset first, so a reused record cannot carry a texture over from an earlier save.
    out.set = false;
    if (sheet == nullptr)
        return;
    const int offset = sheet->FindPropertyOffset(PropertyID(name), kSheetTexture);
    if (offset < 0)
        return;
    out.set = true;
    out.entry = *sheet->TextureEntryAt(offset);
}

void RestoreGlobalTexture(ShaderPropertySheet* sheet, const char* name, const DeviceStateRecord::GlobalTexture& saved)
{
    // Nothing is written for a texture that had no entry when the state was saved.
    if (sheet != nullptr && saved.set)
        sheet->SetTextureEntry(PropertyID(name), saved.entry);
}
} // namespace

void SetSkyboxMaterialLookup(SkyboxMaterialLookup lookup) { s_SkyboxLookup = lookup; }
Material* GetCameraSkyboxMaterial(Camera& camera) { return s_SkyboxLookup != nullptr ? s_SkyboxLookup(camera) : nullptr; }

void SetCameraDepthPasses(const CameraDepthPasses& passes) { s_DepthPasses = passes; }
const CameraDepthPasses& GetCameraDepthPasses() { return s_DepthPasses; }

void UpdateDeviceCullingPlanes(GfxDevice& device)
{
    // Projection times view gives planes in world space. Both matrices must already be on the
    // device, so callers set them first.
    Matrix4x4f viewProjection = device.GetDeviceProjectionMatrix();
    viewProjection *= device.GetViewMatrix();
    Plane planes[6];
    ExtractFrustumPlanes(viewProjection, planes);
    int first = 0;
    if (!FindBuiltinVector("voror_CameraWorldClipPlanes0", first))
        return;
    // The six planes fill consecutive slots starting at that of the first name, each as normal in
    // xyz and distance in w.
    for (int i = 0; i < 6; ++i)
        device.GetBuiltinParamValues().vectors[first + i] = BuiltinVector4{ planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance };
}

uint32_t CameraClearBits(int clearFlags, bool skyboxPresent, bool colorOnly)
{
    if (clearFlags == kCameraClearNothing)
        return 0;
    uint32_t bits = 7;
    // A skybox paints the colour itself, so only depth and stencil are cleared (6) unless the
    // device prefers a full clear (7). Skybox flags without a skybox keep 7 and so clear to the
    // background colour.
    if (clearFlags == kCameraClearSkybox && skyboxPresent)
        bits = GetGraphicsCaps().prefersFullClear ? 7u : 6u;
    else if (clearFlags == kCameraClearDepth)
        bits = 6;
    // Keeps only the colour bit: 7 becomes 1, while 6 becomes 0 and ClearTarget() then does
    // nothing.
    if (colorOnly)
        bits &= 1u;
    return bits;
}

void ClearTarget(int clearFlags, const ColorRGBAf& color, bool skyboxPresent, bool colorOnly, const Rectf& rect,
                 const RectInt& uncleared)
{
    GfxDevice* device = GetGfxDevice();
    const uint32_t bits = CameraClearBits(clearFlags, skyboxPresent, colorOnly);
    if (device == nullptr || bits == 0)
        return;
    const float c[4] = { color.r, color.g, color.b, color.a };
    // Only the camera's rectangle: cameras sharing a target clear their own part.
    const RectInt all = RectfToRectInt(rect);
    // Clips the uncleared part to the camera's rectangle. For a rectangle of 100 by 100 at the
    // origin and an uncleared part at (20, 30) sized 50 by 40, left is 20, right 70, bottom 30 and
    // top 70.
    const int left = std::max(all.x, uncleared.x), right = std::min(all.x + all.width, uncleared.x + uncleared.width);
    const int bottom = std::max(all.y, uncleared.y), top = std::min(all.y + all.height, uncleared.y + uncleared.height);
    // With no overlap there is nothing to spare, and a single clear covers the rectangle.
    if (uncleared.width <= 0 || uncleared.height <= 0 || left >= right || bottom >= top)
    {
        device->SetScissorRect(all);
        device->Clear(bits, c, 1.0f, 0);
    }
    else
    {
        // Depth and stencil everywhere: what draws over the picture (masks,
        // popups) must not meet last frame's values there.
        if (bits & ~1u)
        {
            device->SetScissorRect(all);
            device->Clear(bits & ~1u, c, 1.0f, 0);
        }
        // The colour in the bands around the part left as it is: below and above
        // across the whole width, then beside it. A software rasteriser's clear
        // costs its pixels, so the picture's own are not cleared only to be
        // drawn over.
        const RectInt bands[4] = {
            { all.x, all.y, all.width, bottom - all.y },
            { all.x, top, all.width, all.y + all.height - top },
            { all.x, bottom, left - all.x, top - bottom },
            { right, bottom, all.x + all.width - right, top - bottom },
        };
        // In the example above the bands are 100 by 30 below, 100 by 30 above, 20 by 40 on the
        // left and 30 by 40 on the right: 8000 pixels, which is the 10000 of the rectangle less
        // the 2000 kept. They do not overlap.
        for (const RectInt& band : bands)
        {
            if (!(bits & 1u))
                break;
            // A band is empty where the uncleared part reaches that edge of the rectangle.
            if (band.width <= 0 || band.height <= 0)
                continue;
            device->SetScissorRect(band);
            device->Clear(1u, c, 1.0f, 0);
        }
    }
    // The scissor is left off, not put back to what it was, so a caller that needs one sets it
    // again after the clear.
    device->DisableScissor();
}

bool GetSoftVegetation()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings the answer is false, and IsPassAllowed() then rejects the passes
    // that need soft vegetation.
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

bool IsPassAllowed(bool passNeedsSoftVegetation) { return !passNeedsSoftVegetation || GetSoftVegetation(); }

RenderTexture* GetCameraTargetTexture(Camera* camera, int builtinTarget)
{
    // Answered before the stack check, because a camera has its current target even when no stack
    // is rendering.
    if (builtinTarget == 2)
        return camera != nullptr ? camera->GetCurrentTargetTexture() : nullptr;
    // The stack's built-in textures belong to the camera stacks; without a
    // stack rendering there are none.
    if (GetCameraRegistry().GetCurrentStackState() == nullptr)
        return nullptr;
    if (builtinTarget == 1)
        return RenderTexture::GetActive(0);
    return nullptr;
}

void SaveDeviceState(DeviceStateRecord& record, ShaderFX::ShaderPassState& state)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    record.viewport = device->GetViewport();
    record.scissorOn = device->IsScissorEnabled();
    record.scissor = device->GetScissorRect();
    RenderTexture* active = RenderTexture::GetActive(0);
    // The texture and the camera are kept as IDs, so one destroyed before the restore comes back
    // as null instead of a dangling pointer. The stack state is a raw pointer and has to live
    // until then.
    record.activeTexture = active != nullptr ? active->GetInstanceID() : 0;
    record.srgbWrite = device->GetSRGBWrite();
    record.camera = GetCameraRegistry().GetCurrentCameraID();
    record.stackState = GetCameraRegistry().GetCurrentStackState();
    record.world = device->GetWorldMatrix();
    record.view = device->GetViewMatrix();
    record.projection = device->GetProjectionMatrix();
    SaveGlobalTexture(state.globals, "_CameraDepthTexture", record.depth);
    SaveGlobalTexture(state.globals, "_CameraDepthNormalsTexture", record.depthNormals);
}

void RestoreDeviceState(const DeviceStateRecord& record, ShaderFX::ShaderPassState& state)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Camera* camera = record.camera != 0 ? dynamic_object_cast<Camera>(Object::IDToPointer(record.camera)) : nullptr;
    GetCameraRegistry().SetCurrentCamera(camera, record.stackState);
    // Rebuilds the camera's keywords and built-in shader values. Flags of 0 leave target and
    // viewport alone; they are restored below from the record.
    if (camera != nullptr)
        camera->SetupRender(state, camera->GetRenderState(), 0);
    RenderTexture* active = record.activeTexture != 0 ? dynamic_object_cast<RenderTexture>(Object::IDToPointer(record.activeTexture)) : nullptr;
    RenderTexture::SetActive(active, 0, -1, 0, 0);
    device->SetSRGBWrite(record.srgbWrite);
    device->SetViewport(record.viewport);
    if (record.scissorOn)
        device->SetScissorRect(record.scissor);
    else
        device->DisableScissor();
    // Comes after SetupRender(), which wrote the camera's own matrices; the interrupted render may
    // have been using others.
    device->SetProjectionMatrix(record.projection);
    device->SetViewMatrix(record.view);
    device->SetWorldMatrix(record.world);
    // Recomputed because the planes from SetupRender() belong to the matrices just replaced.
    UpdateDeviceCullingPlanes(*device);
    RestoreGlobalTexture(state.globals, "_CameraDepthTexture", record.depth);
    RestoreGlobalTexture(state.globals, "_CameraDepthNormalsTexture", record.depthNormals);
}

// ---- Camera ----

CameraRenderState Camera::GetRenderState()
{
    CameraRenderState s;
    s.worldToCamera = GetWorldToCameraMatrix();
    s.projection = GetProjectionMatrix();
    s.position = GetTransformPosition();
    return s;
}

Rectf Camera::GetRenderRectangle() const
{
    // A current target other than the camera's own, such as a stack's intermediate texture, is
    // filled completely: a 640 by 360 one gives (0, 0, 640, 360). Otherwise the camera's own
    // rectangle applies.
    RenderTexture* current = m_CurrentTargetTexture;
    if (current != nullptr && current != GetTargetTexture())
        return Rectf(0, 0, float(current->GetDataWidth()), float(current->GetDataHeight()));
    return GetCameraRect();
}

void Camera::SetViewport()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* target = m_CurrentTargetTexture;
    // The target is bound before the viewport, whose rectangle is measured in that target.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    device->SetViewport(RectfToRectInt(target == nullptr ? GetCameraRect() : GetRenderRectangle()));
}

void Camera::SetupRender(uint32_t flags)
{
    SetupRender(ShaderFX::GetShaderPassState(), GetRenderState(), flags);
}

void Camera::SetupRender(ShaderFX::ShaderPassState& state, const CameraRenderState& cameraState, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    m_CurrentTargetIsFloat = m_CurrentTargetTexture != nullptr && IsHDRRenderTextureFormat(m_CurrentTargetTexture->GetColorFormat());
    // Shaders that keep light in the target (the deferred path's) read its range from the keyword.
    if (m_CurrentTargetIsFloat)
    {
        // The pass state is shared between cameras, so both branches write flag and keyword;
        // otherwise a camera with an ordinary target would inherit the setting of a float one
        // before it.
        state.value |= kPassStateFloatTarget;
        state.keywords.Enable(kKeywordHDROn);
    }
    else
    {
        state.value &= ~int32_t(kPassStateFloatTarget);
        state.keywords.Disable(kKeywordHDROn);
    }
    if ((flags & kRenderFlagSetupTargets) != 0)
        SetViewport();
    // Both matrices have to be on the device before SetupCameraProperties(), which computes the
    // clip planes from them.
    device->SetProjectionMatrix(cameraState.projection);
    device->SetViewMatrix(cameraState.worldToCamera);
    SetupCameraProperties(state, cameraState);
}

void Camera::SetupCameraProperties(ShaderFX::ShaderPassState& state, const CameraRenderState& cameraState)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Vector3f& p = cameraState.position;
    SetBuiltinVector(*device, "_WorldSpaceCameraPos", p.x, p.y, p.z, 0);
    const QualitySettings* quality = GetQualitySettingsPtr();
    SetBillboardParameters(state.keywords, device->GetBuiltinParamValues(),
        quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition, cameraState.worldToCamera, p);

    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    // Negates the view's z, so a point at view z -5 gets z 5 for shaders. The inverse is taken
    // from the flipped matrix, which keeps the pair consistent.
    const Matrix4x4f worldToCamera = Concatenate(flip, cameraState.worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    SetBuiltinMatrix(*device, "voror_WorldToCamera", worldToCamera);
    SetBuiltinMatrix(*device, "voror_CameraToWorld", cameraToWorld);

    if (state.globals != nullptr)
    {
        Matrix4x4f rotation = worldToCamera;
        // Without the translation the matrix only turns directions, wherever the camera stands.
        // The mirror acts first and negates the y of the incoming direction.
        rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0;
        Matrix4x4f mirror;
        mirror.SetScale(Vector3f(1, -1, 1));
        state.globals->SetMatrix(PropertyID("_Reflection"), Concatenate(rotation, mirror).m_Data);
    }
    UpdateDeviceCullingPlanes(*device);

    const float nearPlane = GetProjectionNear(), farPlane = GetProjectionFar();
    // A far plane of 0 gives 1 here instead of a division by zero.
    const float inverseFar = farPlane == 0 ? 1.0f : 1.0f / farPlane;
    SetBuiltinVector(*device, "_ProjectionParams", device->GetInvertProjection() ? -1.0f : 1.0f, nearPlane, farPlane, inverseFar);

    const Rectf rect = GetCameraRect();
    // The last two values are one plus the size of a pixel: 1000 by 500 gives 1.001 and 1.002.
    SetBuiltinVector(*device, "_ScreenParams", rect.width, rect.height, 1.0f + 1.0f / rect.width, 1.0f + 1.0f / rect.height);

    // With near 0.5 and far 100, r is 200 and the usual buffer gets (-199, 200, -1.99, 2). 1 / (x
    // * depth + y) then yields 1/200 of the far distance at depth 0 and 1 at depth 1. The reversed
    // buffer gets (199, 1, 1.99, 0.01), which gives the same distances with the depth ends
    // swapped. A near plane of 0 uses far itself as r, to avoid dividing by zero.
    const float r = nearPlane == 0 ? farPlane : farPlane / nearPlane;
    if (GetGraphicsCaps().usesReversedZBuffer)
        SetBuiltinVector(*device, "_ZBufferParams", r - 1.0f, 1.0f, (r - 1.0f) * inverseFar, inverseFar);
    else
        SetBuiltinVector(*device, "_ZBufferParams", 1.0f - r, r, (1.0f - r) * inverseFar, r * inverseFar);

    const Matrix4x4f& projection = cameraState.projection;
    // A bottom row of (0, 0, 0, 1) leaves w at 1, so there is no perspective divide. It is read
    // from the matrix, so a custom projection is classified by its content.
    const bool pureOrtho = projection.Get(3, 0) == 0 && projection.Get(3, 1) == 0 && projection.Get(3, 2) == 0 && projection.Get(3, 3) == 1;
    // The first two values are half extents: size 5 with aspect 1.6 gives 8 and 5. They are
    // written for perspective cameras too, so shaders must look at w.
    SetBuiltinVector(*device, "voror_OrthoParams", m_OrthographicSize * m_Aspect, m_OrthographicSize, 0, pureOrtho ? 1.0f : 0.0f);

    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(projection, inverseProjection);
    // These are the projection the caller passed in, not the device's adjusted form that the clip
    // planes use.
    SetBuiltinMatrix(*device, "voror_CameraProjection", projection);
    SetBuiltinMatrix(*device, "voror_CameraInvProjection", inverseProjection);
}

void Camera::Clear(bool colorOnly)
{
    ColorRGBAf color = m_BackGroundColor;
    Material* skybox = m_ClearFlags == kCameraClearSkybox ? GetCameraSkyboxMaterial(*this) : nullptr;
    // Matters only where the colour is cleared in spite of the skybox, as with devices that prefer
    // a full clear.
    if (skybox != nullptr)
        color = ColorRGBAf(0, 0, 0, 0);
    else if (GetActiveColorSpace() == 1)
    {
        // Colours are kept in gamma space; a linear target takes them linear (alpha stays).
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    // A camera stack's intermediate texture keeps no picture from the last frame to leave.
    const bool toScreen = m_CurrentTargetTexture == nullptr;
    ClearTarget(int(m_ClearFlags), color, skybox != nullptr, colorOnly, GetRenderRectangle(),
                toScreen ? m_UnclearedRect : RectInt{ 0, 0, 0, 0 });
}
