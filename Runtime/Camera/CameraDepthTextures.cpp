// The camera depth and depth-normals textures, and renders into cube-map faces.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TextureSheet.h"
#include "Runtime/Textures/VolumeTextures.h"

namespace
{
constexpr int kBuiltinDepthNormalsShader = 4;
constexpr int kDepthRenderTextureFormat = 1;
constexpr int kCubeDimension = 4;

// Short-lived render textures of a camera render come from the temporary pool.
RenderTexture* GetTemporaryTexture(int width, int height, int depthFormat, int colorFormat, int antiAliasing = 1)
{
    // No pool, or a size below one pixel, gives null; both users of this helper test for that
    // before they touch the texture.
    TempBufferPool* pool = GetTempBufferPool();
    if (pool == nullptr || width < 1 || height < 1)
        return nullptr;
    return pool->GetTempBuffer(width, height, depthFormat, colorFormat, 0, 0, 0, antiAliasing);
}

void ReleaseTemporaryTexture(RenderTexture*& texture)
{
    // Works on the caller's own pointer and nulls it even when the pool is already gone, so a
    // second release of the same field does nothing.
    if (texture == nullptr)
        return;
    if (TempBufferPool* pool = GetTempBufferPool())
        pool->ReleaseTempBuffer(texture);
    texture = nullptr;
}

bool IsDeferredPath(int path) { return path == 2 || path == 3; }

void SetGlobalTextures(RenderTexture* texture, const char* current, const char* last)
{
    // One texture goes under both names with unit scale and zero offset, so shaders can sample it
    // by either. Without a global sheet nothing is bound.
    ShaderPropertySheet* globals = ShaderFX::GetShaderPassState().globals;
    if (globals == nullptr)
        return;
    const float scale[2] = { 1, 1 }, offset[2] = { 0, 0 };
    SetSheetTextureFromTexture(*globals, FastPropertyName::IdOfName(current), texture, scale, offset);
    SetSheetTextureFromTexture(*globals, FastPropertyName::IdOfName(last), texture, scale, offset);
}

RenderTexture* StartDepthTarget(Camera& camera, int colorFormat, const char* name, const ColorRGBAf& clearColor)
{
    // The casts below drop fractions: a rect 640.7 wide gives 640 pixels, and one 0.7 wide gives
    // 0, for which no texture is made. On success the caller owns the texture and must release it,
    // and it is still the active target on return.
    const Rectf rect = camera.GetCameraRect();
    RenderTexture* texture = GetTemporaryTexture(int(rect.width), int(rect.height), 2, colorFormat);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    // Must come before the clear, which acts on whatever target is active.
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    if (GfxDevice* device = GetGfxDevice())
    {
        const float c[4] = { clearColor.r, clearColor.g, clearColor.b, clearColor.a };
        device->Clear(7, c, 1.0f, 0);
    }
    return texture;
}

bool IsRenderableCubemapFormat(int format)
{
    return format == kTexFormatRGB24 || format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGBAHalf ||
        format == kTexFormatRGBAFloat;
}
} // namespace

// Each face's a, b, c: the view's right, up and backward axes, so the face
// looks along -c (+X, -X, +Y, -Y, +Z, -Z, the cube map's face order).
Matrix4x4f CubeFaceBasis(int face)
{
    static const float kBasis[6][3][3] = {
        { { 0, 0, -1 }, { 0, -1, 0 }, { -1, 0, 0 } },
        { { 0, 0, 1 }, { 0, -1, 0 }, { 1, 0, 0 } },
        { { 1, 0, 0 }, { 0, 0, 1 }, { 0, -1, 0 } },
        { { 1, 0, 0 }, { 0, 0, -1 }, { 0, 1, 0 } },
        { { 1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } },
        { { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } },
    };
    Matrix4x4f m;
    m.SetIdentity();
    // The axes go into the rows, which makes this a world-to-view rotation. For face 0 the world
    // point (5, 0, 0) gives row products 0, 0 and -5: centred and five units in front, since the
    // view looks down its negative z.
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 3; ++i)
            m.Get(axis, i) = kBasis[face][axis][i];
    return m;
}

void Camera::ReleaseDepthTextures()
{
    ReleaseTemporaryTexture(m_DepthTexture);
    ReleaseTemporaryTexture(m_DepthNormalsTexture);
}

void Camera::SetupDepthTextures(CullingResults& results, SharedRendererScene* scene)
{
    ShaderFX::ShaderPassState& state = ShaderFX::GetShaderPassState();
    // The pass state is shared between cameras, so the bit is dropped first; otherwise a camera
    // without soft particles would inherit it from the one before.
    state.value &= ~int32_t(kPassStateSoftParticlesDepth);
    QualitySettings* quality = GetQualitySettingsPtr();
    const bool soft = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    const bool deferred = IsDeferredPath(results.renderingPath);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Set ahead of the early return below, because a deferred camera can reach that return with no
    // texture left to render.
    if (soft && deferred)
        state.value |= kPassStateSoftParticlesDepth;
    uint32_t wanted = m_DepthTextureMode;
    // A deferred camera renders a separate depth texture only when the device can't read the
    // deferred depth. When it can, the bit is removed again further down, even if
    // m_DepthTextureMode asked for it.
    if (deferred && !caps.hasReadableDeferredDepth)
        wanted |= kDepthTextureDepth;
    // Screen-space shadows rebuild positions from the depth texture.
    if (!deferred && results.activeLights.hasDirectionalShadows && ScreenSpaceShadowsEnabled() && CameraNeedsShadowDepthTexture(true) &&
        results.replacementShader == nullptr)
        wanted |= kDepthTextureDepth;
    if (deferred)
    {
        if (caps.hasReadableDeferredDepth)
            wanted &= ~uint32_t(kDepthTextureDepth);
        // Depth-normals come from the G-buffer.
        wanted &= ~uint32_t(kDepthTextureDepthNormals);
    }
    if ((wanted & (kDepthTextureDepth | kDepthTextureDepthNormals)) == 0 || !caps.hasDepthRenderTextures || !IsValidToRender())
        return;
    // In forward, soft particles use a depth texture but don't request one. With soft particles on
    // and nothing else asking for depth, `wanted` stays without the bit and the flag stays clear.
    if (soft && (wanted & kDepthTextureDepth) != 0)
        state.value |= kPassStateSoftParticlesDepth;
    if ((wanted & kDepthTextureDepth) != 0)
        RenderDepthTexture(scene);
    if ((wanted & kDepthTextureDepthNormals) != 0)
        RenderDepthNormalsTexture(scene);
}

void Camera::RenderDepthTexture(SharedRendererScene* scene)
{
    // Hands back the texture of an earlier setup first; overwriting the pointer would leave that
    // one taken from the pool for good.
    ReleaseTemporaryTexture(m_DepthTexture);
    // Cleared to 1 in colour as well as depth, so pixels that no geometry covers hold the farthest
    // value.
    m_DepthTexture = StartDepthTarget(*this, kDepthRenderTextureFormat, "Camera DepthTexture", ColorRGBAf(1, 1, 1, 1));
    if (m_DepthTexture == nullptr)
        return;
    SetupRender(ShaderFX::GetShaderPassState(), GetRenderState(), 0);
    // Both events of this texture share one queue.
    RenderNodeQueue eventQueue;
    ExecuteCameraEvent(*this, kCameraEventBeforeDepthTexture, &eventQueue);
    // With no scene or no installed pass the texture keeps its clear value, but it is still bound
    // and both events still run.
    if (scene != nullptr && GetCameraDepthPasses().depthPass != nullptr)
        GetCameraDepthPasses().depthPass(*this, *scene);
    // Resolve, bind, then raise the event: in this order command buffers of the "after" event can
    // already sample the finished texture by its global name.
    m_DepthTexture->ResolveIfNeeded();
    SetGlobalTextures(m_DepthTexture, "_CameraDepthTexture", "_LastCameraDepthTexture");
    ExecuteCameraEvent(*this, kCameraEventAfterDepthTexture, &eventQueue);
}

void Camera::RenderDepthNormalsTexture(SharedRendererScene* scene)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinDepthNormalsShader);
    Shader* shader = builtin.m_Shader != 0 ? dynamic_object_cast<Shader>(Object::IDToPointer(builtin.m_Shader)) : nullptr;
    // These tests come before the release below, so with the shader disabled or not loaded the
    // method leaves m_DepthNormalsTexture alone and raises no event.
    if (builtin.m_Mode == 0 || shader == nullptr)
        return;
    ReleaseTemporaryTexture(m_DepthNormalsTexture);
    m_DepthNormalsTexture = StartDepthTarget(*this, 0, "Camera DepthNormalsTexture", ColorRGBAf(0.5f, 0.5f, 1, 1));
    if (m_DepthNormalsTexture == nullptr)
        return;
    SetupRender(ShaderFX::GetShaderPassState(), GetRenderState(), 0);
    RenderNodeQueue eventQueue;
    ExecuteCameraEvent(*this, kCameraEventBeforeDepthNormalsTexture, &eventQueue);
    if (scene != nullptr && GetCameraDepthPasses().replacementPass != nullptr)
        GetCameraDepthPasses().replacementPass(*this, *scene, *shader, "RenderType");
    m_DepthNormalsTexture->ResolveIfNeeded();
    SetGlobalTextures(m_DepthNormalsTexture, "_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture");
    ExecuteCameraEvent(*this, kCameraEventAfterDepthNormalsTexture, &eventQueue);
}

bool Camera::RenderToCubemap(Texture* target, int faceMask, UserCullingCallback callback, void* userData)
{
    // Two kinds of target are accepted. A Cubemap is filled by reading pixels back, so it must be
    // readable and in a listed format; a cube render texture is filled by a blit on the device.
    // Bit n of `faceMask` selects face n: a mask of 5 renders faces 0 and 2, which are +X and +Y.
    // The checks up to the temporary texture return before any camera field has changed.
    Cubemap* cubemap = dynamic_object_cast<Cubemap>(target);
    RenderTexture* cubeTexture = dynamic_object_cast<RenderTexture>(target);
    int format = 0;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            LogError("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        format = EffectiveTextureFormat(cubemap->GetTextureFormat());
        if (!IsRenderableCubemapFormat(format))
        {
            LogError("Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
            return false;
        }
    }
    else if (cubeTexture == nullptr)
    {
        LogError("A valid Cubemap texture or render texture must be provided");
        return false;
    }
    else if (cubeTexture->GetDimension() != kCubeDimension)
    {
        LogError("Render texture must be a cubemap");
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !GetGraphicsCaps().hasRenderToCubemap)
        return false;
    // Remembers whether the frame was opened here, so that a call made inside a running frame
    // doesn't end it for the caller. The failure path below has to honour this too.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();

    // Faces are square, so the width serves for both sides, and one temporary texture is reused
    // for each face in turn.
    const int size = target->GetDataWidth();
    // A cube map's texture format stands for the colour of the face we read back.
    RenderTexture* temporary = GetTemporaryTexture(size, size, 2, cubemap != nullptr ? 0 : cubeTexture->GetColorFormat(),
        cubeTexture != nullptr ? cubeTexture->GetAntiAliasing() : 1);
    if (temporary == nullptr)
    {
        LogError("Error while rendering to cubemap - failed to get temporary render texture");
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    ShaderFX::ShaderPassState& passState = ShaderFX::GetShaderPassState();
    DeviceStateRecord saved;
    SaveDeviceState(saved, passState);
    // From here on camera fields are borrowed for the cube render. The loop must run through to
    // the restore block, so don't add a return in between.
    const int32_t savedTarget = m_TargetTexture;
    const float savedFov = m_FieldOfView, savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect, savedImplicitView = m_ImplicitWorldToCamera;
    const int32_t savedPath = m_RenderingPath;
    m_TargetTexture = temporary->GetInstanceID();
    CameraStackRenderScope stackScope(*this);

    // Half of 90 degrees has a tangent of 1, so with an aspect of 1 each view spans -1 to 1 at
    // distance 1. That is exactly one side of a cube, and six such views meet without gaps or
    // overlap.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    SetProjectionDirty();
    // Paths other than 1 and 3 are replaced by 1 for the faces; the camera's own setting returns
    // after the loop.
    if (GetRenderingPath() != 1 && GetRenderingPath() != 3)
        m_RenderingPath = 1;
    device->SetUserBackfaceMode(true);

    // Moves the camera position to the origin before the face rotation is applied. The camera's
    // own rotation takes no part, so the faces follow the world axes.
    Matrix4x4f translate;
    translate.SetTranslate(-GetTransformPosition());
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Set again for each face, so a face doesn't depend on what the previous render left here.
        m_CurrentTargetTexture = temporary;
        Matrix4x4f view = CubeFaceBasis(face);
        view *= translate;
        SetWorldToCameraMatrix(view);
        m_DirtyThird = m_DirtyFourth = true;
        // Each face looks a different way and needs its own visible lists, so the results live for
        // one pass of the loop.
        CullingResults results;
        results.userCulling = callback;
        results.userCullingData = userData;
        // Runs before culling, so that what a callback changes or adds can still take effect in
        // this face.
        GlobalCallbacks::Get().cameraRenderOnRequest.Invoke(*this);
        Cull(results, kCullEvenWhenInactive);
        UpdateVelocity();
        Render(results, kRenderFlagEvenWhenInactive | kRenderFlagSetupTargets);
        // Without this, intermediate renderers queued for one face would still be there for the
        // next.
        ClearCameraIntermediateRenderers(*this);
        if (cubemap != nullptr)
        {
            // The read takes its pixels from the active target, so the temporary is made active
            // again after the render.
            RenderTexture::SetActive(temporary, 0, -1, 0, 0);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, false, false);
        }
        else if (Material* copy = ImageBlit::GetBlitCopyMaterial(false))
            ImageBlit::Blit(temporary, cubeTexture, 0, *copy, -1, kBlitSetRenderTarget, face);
    }

    m_RenderingPath = savedPath;
    m_ImplicitWorldToCamera = savedImplicitView;
    m_DirtyWorldToCamera = true;
    m_FieldOfView = savedFov;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    // Follows the restored field of view and aspect, so the next projection is built from the
    // camera's own values and not from the 90 degree ones.
    SetProjectionDirty();
    m_TargetTexture = savedTarget;
    // Depends on m_TargetTexture having been put back on the line before.
    m_CurrentTargetTexture = GetTargetTexture();
    RestoreDeviceState(saved, passState);
    device->SetUserBackfaceMode(false);
    // Only now does the camera no longer point at the temporary, so the pool may hand it to
    // someone else.
    ReleaseTemporaryTexture(temporary);
    // One call after the loop covers all faces that were read.
    if (cubemap != nullptr)
        cubemap->Apply(false, false);
    if (beganFrame)
        device->EndFrame();
    return true;
}
