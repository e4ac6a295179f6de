/*
 * Groups enabled cameras that share a target, display and viewport, and decides where each group
 * draws. BuildCameraStacks merges the needs of a group's cameras into flags. InitFromStack takes
 * those flags, or InitFromCamera works them out for one camera, and ComputeTargetType turns them
 * into the target type that the target getters switch on. The camera registry holds the state in
 * use, which is where PrepareCameraStackTarget and the texture-destroyed callback find it.
 * Textures that a state takes come from the temp buffer pool and go back in ReleaseTemporaries.
 */
#include "Runtime/Camera/CameraStack.h"

#include <algorithm>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"

namespace
{
// Lists keep instance ids rather than pointers, so callers must test the result: id 0 or an object
// that is not a camera gives null.
Camera* StackCamera(int32_t id)
{
    return id != 0 ? dynamic_object_cast<Camera>(Object::IDToPointer(id)) : nullptr;
}

bool TierUsesHDR()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings && settings->GetActiveTierSettings().useHDR;
}

bool UsesDeferredPath(const Camera& camera)
{
    const int path = camera.GetRenderingPath();
    return path == 2 || path == 3;
}

// Automatic temporary sizes follow the camera being rendered.
bool CurrentCameraPixelSize(int& width, int& height)
{
    Camera* camera = GetCameraRegistry().GetCurrentCamera();
    if (!camera)
        return false;
    const RectInt r = camera->GetScreenViewportRectInt();
    width = r.width;
    height = r.height;
    return true;
}

// A destroyed texture stops being any camera's target; the camera renders to the screen.
void OnRenderTextureDestroyed(RenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    CameraRegistry& registry = GetCameraRegistry();
    for (const std::vector<int32_t>* list : { &registry.GetDisplayCameras(), &registry.GetOffscreenCameras() })
    {
        // A copy, so the loop does not depend on the registry's own vector while SetTargetTexture
        // runs on its cameras.
        const std::vector<int32_t> ids = *list;
        for (int32_t cameraID : ids)
        {
            Camera* camera = StackCamera(cameraID);
            if (!camera || camera->GetTargetTextureID() != id)
                continue;
            camera->SetTargetTexture(nullptr);
            if (camera->GetEnabled())
                LogCameraMessage("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID(), true);
        }
    }
    // The stack key holds a raw pointer, which must not outlive the texture. The target type is
    // left as it was, so a stack of type kCameraTargetOwn returns null from GetStackTarget
    // afterwards, which is the back buffer.
    if (CameraStackRenderState* state = GetCurrentCameraStackState(); state && state->GetStackTargetTexture() == &texture)
        state->SetTargetTexture(nullptr);
}

// The comma expression runs both registrations during static initialization; the constant exists
// only to trigger them.
[[maybe_unused]] const bool s_Installed = (SetTempBufferScreenSizeFunction(&CurrentCameraPixelSize),
    SetRenderTextureDestroyedFunction(&OnRenderTextureDestroyed), true);
} // namespace

CameraStackKey CameraStackKey::FromCamera(const Camera& camera)
{
    CameraStackKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTexture();
    key.targetDisplay = camera.GetTargetDisplay();
    return key;
}

// Viewports are compared as exact floats, so even a tiny difference in a rectangle starts a new
// stack.
bool CameraStackKey::operator==(const CameraStackKey& o) const
{
    return targetDisplay == o.targetDisplay && stereo == o.stereo && viewport.x == o.viewport.x && viewport.y == o.viewport.y &&
        viewport.width == o.viewport.width && viewport.height == o.viewport.height && targetTexture == o.targetTexture;
}

// Skipped cameras do not end a run: with A, a disabled B and C, where A and C have equal keys, A
// and C land in one stack. The same key seen again after a different one opens another stack,
// which keeps the render order.
void BuildCameraStacks(const std::vector<int32_t>& cameras, std::vector<CameraStack>& out)
{
    out.clear();
    const CameraStackKey* previous = nullptr;
    CameraStackKey previousKey;
    for (int32_t id : cameras)
    {
        Camera* camera = StackCamera(id);
        if (!camera || !camera->IsActiveAndEnabled())
            continue;
        const CameraStackKey key = CameraStackKey::FromCamera(*camera);
        if (!previous || !(key == *previous))
        {
            out.emplace_back();
            out.back().key = key;
        }
        previousKey = key;
        previous = &previousKey;
        CameraStack& stack = out.back();
        stack.cameras.push_back(id);
        // One camera is enough to set a flag for the whole stack, because its cameras share a
        // single target.
        stack.needsIntermediate |= CameraHasImageEffects(*camera) || camera->GetForceIntoRT();
        stack.hdr |= camera->GetHDR();
        stack.msaa |= camera->GetAllowMSAA();
        stack.deferred |= UsesDeferredPath(*camera);
    }
    for (CameraStack& stack : out)
    {
        // Settled only after all cameras are merged, since a later camera can still turn the stack
        // deferred, and that rules out MSAA for the earlier ones too.
        if (stack.deferred || GetCameraMSAASampleCount() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && TierUsesHDR();
    }
}

// ---- Stack state ----

CameraStackRenderState::~CameraStackRenderState()
{
    ReleaseTemporaries();
}

// Clears the failure marks as well, so a built-in texture that could not be made for the last
// stack is tried again for the next.
void CameraStackRenderState::Reset()
{
    ReleaseTemporaries();
    std::fill(std::begin(m_TemporaryFailed), std::end(m_TemporaryFailed), false);
    m_TargetType = kCameraTargetIntermediate;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = nullptr;
    m_Key = CameraStackKey();
    m_NeedsIntermediate = m_HDR = m_Deferred = m_MSAA = m_FirstStack = m_HasCommandBuffers = false;
}

// ComputeTargetType reads the key and the flags, so they are copied first. The current camera
// stays null until SetCurrentCamera is called; the first and last are null for an empty stack.
void CameraStackRenderState::InitFromStack(const CameraStack& stack, bool firstStack)
{
    Reset();
    m_NeedsIntermediate = stack.needsIntermediate;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa;
    m_HasCommandBuffers = stack.hasCommandBuffers;
    m_Key = stack.key;
    m_FirstStack = firstStack;
    ComputeTargetType();
    m_FirstCamera = stack.cameras.empty() ? nullptr : StackCamera(stack.cameras.front());
    m_LastCamera = stack.cameras.empty() ? nullptr : StackCamera(stack.cameras.back());
}

// Applies to one camera the rules that BuildCameraStacks applies to a group. The camera becomes
// current, first and last at once, and it must be set before GetStackTarget, which may size an
// intermediate texture from it.
RenderTexture* CameraStackRenderState::InitFromCamera(Camera& camera)
{
    Reset();
    m_NeedsIntermediate = CameraHasImageEffects(camera) || camera.GetForceIntoRT();
    m_HDR = camera.GetHDR() && TierUsesHDR();
    m_Deferred = UsesDeferredPath(camera);
    m_MSAA = !m_Deferred && camera.GetAllowMSAA() && GetCameraMSAASampleCount() > 1;
    m_Key = CameraStackKey::FromCamera(camera);
    m_CurrentCamera = m_FirstCamera = m_LastCamera = &camera;
    ComputeTargetType();
    RenderTexture* target = GetStackTarget();
    camera.SetCurrentTargetTexture(target);
    return target;
}

// Without a target texture, a forward stack with neither HDR nor a need for an intermediate draws
// straight to the back buffer; turning on HDR alone moves it to the intermediate.
void CameraStackRenderState::ComputeTargetType()
{
    if (!m_Key.targetTexture)
    {
        if (!m_Deferred && m_Key.realColorSurfaces > 0)
            m_TargetType = kCameraTargetOwn;
        else if (!m_NeedsIntermediate && !m_HDR)
            m_TargetType = m_Deferred ? kCameraTargetIntermediate : kCameraTargetBackBuffer;
        else
            m_TargetType = kCameraTargetIntermediate;
        return;
    }
    const int format = m_Key.targetTexture->GetColorFormat();
    const bool formatHoldsHDR = IsHDRRenderTextureFormat(format);
    // m_NeedsIntermediate plays no part once there is a target texture. An HDR stack with a target
    // of format 7 gets an intermediate, because that format is not in the HDR list, and so does a
    // deferred stack whose target has 4 samples.
    m_TargetType = (!m_HDR || formatHoldsHDR) && (!m_Deferred || m_Key.targetTexture->GetAntiAliasing() <= 1) ? kCameraTargetOwn
                                                                                                            : kCameraTargetIntermediate;
}

RenderTextureDesc CameraStackRenderState::GetIntermediateDescriptor() const
{
    RenderTextureDesc desc;
    // The whole target, so that every camera of the stack draws at its own rectangle.
    int width = 0, height = 0;
    // With no camera at all the size stays 0 by 0. Right after InitFromStack the first camera
    // stands in for the current one.
    if (Camera* camera = m_CurrentCamera ? m_CurrentCamera : m_FirstCamera)
    {
        const Rectf target = camera->GetTargetRect();
        width = int(target.width);
        height = int(target.height);
    }
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = m_MSAA ? GetCameraMSAASampleCount() : 1;
    desc.volumeDepth = 1;
    desc.colorFormat = GetCameraTargetFormat(m_HDR, m_Deferred, true);
    desc.depthFormat = 2;
    desc.dimension = 2;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.flags = 134;
    return desc;
}

// The intermediate is taken on first use and then shared by the whole stack until
// ReleaseTemporaries. If there is no pool or it returns null, the result is null and the next call
// tries again.
RenderTexture* CameraStackRenderState::GetStackTarget()
{
    switch (m_TargetType)
    {
    case kCameraTargetOwn:
        return m_Key.targetTexture;
    case kCameraTargetBackBuffer:
        return nullptr;
    default:
        if (!m_Intermediate)
            if (TempBufferPool* pool = GetTempBufferPool())
                m_Intermediate = pool->GetTempBuffer(GetIntermediateDescriptor());
        return m_Intermediate;
    }
}

// Unlike GetStackTarget this never takes a texture, so the intermediate is null here unless
// GetStackTarget ran before.
RenderTexture* CameraStackRenderState::GetImageEffectTarget(bool source)
{
    switch (m_TargetType)
    {
    case kCameraTargetBackBuffer:
        return nullptr;
    case kCameraTargetOwn:
        if (m_Key.targetTexture)
            return m_Key.targetTexture;
        return nullptr; // target buffers without a texture are not kept by this camera
    default:
        // As a destination, the last camera's effects leave the intermediate for the camera's own
        // target; earlier cameras keep writing to the intermediate so that the next one can draw
        // on top.
        if (!source && m_CurrentCamera && m_CurrentCamera == m_LastCamera)
            return m_CurrentCamera->GetTargetTexture();
        return m_Intermediate;
    }
}

RenderTexture* CameraStackRenderState::GetFinalTarget() const
{
    if (m_TargetType == kCameraTargetBackBuffer || !m_CurrentCamera)
        return nullptr;
    return m_CurrentCamera->GetTargetTexture();
}

// Textures are cached by type alone: if type 5 is first requested at 512x512, a later request for
// 256x256 returns the 512x512 one until the temporaries are released.
RenderTexture* CameraStackRenderState::GetTemporaryBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat,
    uint32_t flags)
{
    if (type == 1)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinTemporaryTextureCount)
        return nullptr;
    if (m_Temporaries[type] || m_TemporaryFailed[type])
        return m_Temporaries[type];
    TempBufferPool* pool = GetTempBufferPool();
    RenderTexture* texture = pool ? pool->GetTempBuffer(width, height, depthFormat, colorFormat, flags) : nullptr;
    if (!texture)
    {
        LogCameraMessage(FormatString("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type,
                             width, height, colorFormat, depthFormat)
                             .c_str(),
            0, false);
        // Remembering the failure keeps the message to one per type and stops further attempts.
        // ReleaseTemporaries does not clear this mark; Reset does.
        m_TemporaryFailed[type] = true;
    }
    m_Temporaries[type] = texture;
    return texture;
}

// Pointers are nulled so that a repeated call does not hand a texture back twice, as happens when
// the scope's destructor calls this and the state's own destructor follows.
void CameraStackRenderState::ReleaseTemporaries()
{
    TempBufferPool* pool = GetTempBufferPool();
    for (RenderTexture*& texture : m_Temporaries)
    {
        if (pool)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (m_Intermediate && pool)
        pool->ReleaseTempBuffer(m_Intermediate);
    m_Intermediate = nullptr;
}

// The registry stores the state as an untyped pointer, so whatever is passed to SetCurrentCamera
// as state must be a CameraStackRenderState.
CameraStackRenderState* GetCurrentCameraStackState()
{
    return static_cast<CameraStackRenderState*>(GetCameraRegistry().GetCurrentStackState());
}

CameraStackRenderScope::CameraStackRenderScope(Camera& camera)
    : m_PreviousCamera(GetCameraRegistry().GetCurrentCamera()), m_PreviousState(GetCameraRegistry().GetCurrentStackState())
{
    // Registered before InitFromCamera, so that code it reaches, such as CurrentCameraPixelSize,
    // already sees this camera as the current one.
    GetCameraRegistry().SetCurrentCamera(&camera, &m_State);
    m_State.InitFromCamera(camera);
}

CameraStackRenderScope::~CameraStackRenderScope()
{
    m_State.ReleaseTemporaries();
    // Putting back the saved pair lets scopes nest, provided they end in reverse order.
    GetCameraRegistry().SetCurrentCamera(m_PreviousCamera, m_PreviousState);
}

// ---- Formats ----

bool IsHDRRenderTextureFormat(int format)
{
    // Must agree with GetCameraTargetFormat: its HDR results, 22 and 2, are listed, and its
    // fallback, 7, is not.
    switch (format)
    {
    case 1: case 2: case 3: case 11: case 12: case 13: case 14: case 15: case 22:
        return true;
    default:
        return false;
    }
}

// Checks the tier's HDR setting itself, so callers may pass a camera's raw HDR wish. Without
// settings the result is 7.
int GetCameraTargetFormat(bool hdr, bool deferred, bool noTenBit)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings && settings->GetActiveTierSettings().useHDR && hdr && !(GetGraphicsCaps().isES2 && deferred))
        return settings->GetActiveTierSettings().hdrMode == 2 ? 22 : 2;
    // The ten-bit format (8) is not offered by this device.
    (void)noTenBit;
    return 7;
}

int GetCameraRenderTextureFormat(bool allowHDR)
{
    return GetCameraTargetFormat(allowHDR, false, true);
}

// The clamp turns a quality value of 0 into 1, so callers can test for more than 1 to see whether
// MSAA is on.
int GetCameraMSAASampleCount()
{
    if (!GetGraphicsCaps().hasMultisampledRenderTextures)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int value = quality ? quality->GetCurrent().antiAliasing : 1;
    return std::clamp(value, 1, 8);
}

RenderTexture* PrepareCameraStackTarget(Camera& camera)
{
    CameraStackRenderState* state = GetCurrentCameraStackState();
    if (!state || state->GetCurrentCamera() != &camera)
        return camera.GetTargetTexture();
    RenderTexture* target = state->GetStackTarget();
    const bool drawsOver = camera.GetClearFlags() == kCameraClearDepth || camera.GetClearFlags() == kCameraClearNothing;
    GfxDevice* device = GetGfxDevice();
    // An intermediate texture does not hold what is already on the final target, which a camera
    // that clears only depth or nothing expects to see. Later cameras of the stack find the
    // earlier ones' output there and need no copy. Create comes last in the test, so it runs only
    // when a copy is due.
    if (device && target && drawsOver && state->GetTargetType() == kCameraTargetIntermediate && &camera == state->GetFirstCamera() &&
        target->Create())
    {
        // The whole target: the intermediate texture has its size, so every camera's part lands in place.
        RenderTexture* final = camera.GetTargetTexture();
        // The grab takes no source argument, so the final target is made active first. It is still
        // active on return.
        RenderTexture::SetActive(final, 0, -1, 0, 0);
        const Rectf size = camera.GetTargetRect();
        device->GrabIntoRenderTexture(target->GetColorSurface(), nullptr, 0, 0, int(size.width), int(size.height));
    }
    return target;
}
