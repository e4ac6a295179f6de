/*
 * Turns a camera's settings and its object's transform into the view, projection and culling
 * matrices and the pixel rectangle used for rendering. The view and projection are cached and
 * rebuilt on demand, unless a caller has supplied a matrix, which then stays until the matching
 * reset. Target size and viewport determine the pixel rectangle, that determines the aspect, and
 * the aspect feeds the projection, so changes early in this chain call ResetAspect while the
 * aspect is implicit. m_InRegistry records whether the camera is listed in the camera registry; a
 * change of depth or target removes and re-adds a listed camera.
 */
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Overlays/GUILayer.h"
#include "Runtime/Camera/Overlays/LensFlares.h"
#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"

namespace
{
    // The size GetTargetRect falls back to when the camera has no texture to draw into.
    int s_ScreenWidth = 640;
    int s_ScreenHeight = 480;

    bool Finite(float v) { return std::isfinite(v); }

    // Looks at the upper 3x3 part only. GetProjectionNear and GetProjectionFar use the clip
    // settings instead of such a matrix.
    bool HasOffDiagonalTerms(const Matrix4x4f& m)
    {
        return m.Get(0, 1) != 0 || m.Get(0, 2) != 0 || m.Get(1, 0) != 0 || m.Get(1, 2) != 0 || m.Get(2, 0) != 0 || m.Get(2, 1) != 0;
    }

    // Gives a times b and leaves both operands unchanged. The order matters: projection goes on
    // the left of view.
    Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out = a;
        out *= b;
        return out;
    }

    // This wrapper and those below hold a reference, so reading writes straight into the camera's
    // field. Their type strings and field names are part of the stored layout and have to stay as
    // they are.
    struct StoredColor
    {
        ColorRGBAf& c;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(c.r, "r");
            transfer.Transfer(c.g, "g");
            transfer.Transfer(c.b, "b");
            transfer.Transfer(c.a, "a");
        }
    };

    struct StoredRect
    {
        Rectf& r;
        static const char* GetTypeString() { return "Rectf"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(r.x, "x");
            transfer.Transfer(r.y, "y");
            transfer.Transfer(r.width, "width");
            transfer.Transfer(r.height, "height");
        }
    };

    struct StoredBitField
    {
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(bits, "m_Bits"); }
    };

    // The camera keeps its target as an instance ID, but it is stored as an object reference
    // rather than a plain number.
    struct StoredRenderTexture
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<RenderTexture>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };
}

void LogCameraMessage(const char* text, int32_t instanceID, bool error)
{
    DebugLogMessage(text, 0, "", 0, error ? kLogModeError : kLogModeWarning, instanceID);
}

void SetCameraScreenSize(int width, int height)
{
    // Negative sizes become 0; with a height of 0, ResetAspect settles on an aspect of 1.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == s_ScreenWidth && height == s_ScreenHeight)
        return;
    s_ScreenWidth = width;
    s_ScreenHeight = height;
    // An implicit aspect follows the camera's pixel rectangle, which the
    // screen gives a display camera: a window of a new shape changes it.
    for (int32_t id : GetCameraRegistry().GetDisplayCameras())
        if (Camera* camera = dynamic_object_cast<Camera>(Object::IDToPointer(id)); camera != nullptr && camera->IsAspectImplicit())
            camera->ResetAspect();
}

// Rounds the edges and derives the size from them, so that rectangles sharing an edge still meet.
// With x 0.4 and width 10.3 the left edge becomes 0 and the right edge, 10.7, becomes 11, giving
// width 11; a neighbour starting at 10.7 also starts at 11.
RectInt RectfToRectInt(const Rectf& r)
{
    RectInt out;
    out.x = int(std::floor(r.x + 0.5f));
    out.y = int(std::floor(r.y + 0.5f));
    out.width = int(r.x + r.width + 0.5f) - out.x;
    out.height = int(r.y + r.height + 0.5f) - out.y;
    return out;
}

Camera::Camera(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f), m_NormalizedViewPortRect(0, 0, 1, 1),
      m_WorldToCamera(Matrix4x4f::identity), m_Projection(Matrix4x4f::identity), m_CullingMatrix(Matrix4x4f::identity), m_CullingProjection(Matrix4x4f::identity),
      m_PreviousViewProjection(Matrix4x4f::identity), m_Velocity(0, 0, 0), m_LastPosition(0, 0, 0)
{
}

Camera::~Camera()
{
    // Deactivate and CleanupBeforeDestroy clear the flag, so this covers a camera destroyed while
    // still listed.
    if (m_InRegistry)
        GetCameraRegistry().RemoveCamera(*this);
}

// One body serves both reading and writing, so the order and the names of the calls are the stored
// format.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    uint8_t enabled = GetEnabled() ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled", kHideInEditorMask);
    // Calls the base version on purpose: Camera::SetEnabled would update the registry while the
    // remaining fields are still unread. Awake does that afterwards.
    if constexpr (TransferFunction::IsReading())
        Behaviour::SetEnabled(enabled != 0);
    transfer.Align();
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    StoredColor color{ m_BackGroundColor };
    transfer.Transfer(color, "m_BackGroundColor");
    StoredRect rect{ m_NormalizedViewPortRect };
    transfer.Transfer(rect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    StoredBitField mask{ m_CullingMask };
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    StoredRenderTexture target{ m_TargetTexture };
    transfer.Transfer(target, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(Camera)

void Camera::InitializeClass()
{
    // The cached view matrix is rebuilt only once marked dirty, so a moved transform has to
    // announce itself through this message. The cast relies on the callback being registered for
    // Camera.
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Camera>(), kOnTransformChanged, [](Object* receiver, int, MessageData*) { static_cast<Camera*>(receiver)->SetTransformDirty(); },
        TypeOf<int>());
}

void Camera::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    // Depth or target may have changed: land in the right list at the right place.
    if ((awakeMode & 1) == 0 && m_InRegistry)
    {
        GetCameraRegistry().RemoveCamera(*this);
        m_InRegistry = false;
    }
    // Loading may have replaced any field, so the cached matrices and an implicit aspect are
    // refreshed before the camera is listed again.
    m_DirtyWorldToCamera = true;
    SetProjectionDirty();
    if (m_ImplicitAspect)
        ResetAspect();
    UpdateRegistration();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    // The near plane is settled first because the far limit is built on it: a perspective camera
    // with near 0 and far 0 ends with 0.01 and 0.02. An orthographic camera may keep a near plane
    // at or behind its position.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_CullingMask = 0xFFFFFFFFu;
    m_RenderingPath = -1;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = m_AllowMSAA = m_OcclusionCulling = true;
    m_ForceIntoRT = false;
    m_StereoConvergence = 10.0f;
    m_StereoSeparation = 0.022f;
    m_StereoMirrorMode = false;
    m_Aspect = 1.0f;
    m_DirtyWorldToCamera = true;
    SetProjectionDirty();
}

void Camera::CleanupBeforeDestroy()
{
    if (m_InRegistry)
    {
        GetCameraRegistry().RemoveCamera(*this);
        m_InRegistry = false;
    }
    // The camera drops out of everything that refers to it while it is still whole; the base class
    // cleanup comes last.
    ReleaseDepthTextures();
    ClearCameraIntermediateRenderers(*this);
    std::vector<LODSelectionManager*> managers;
    GetLODSelectionManagersForCamera(this, managers, false);
    for (LODSelectionManager* manager : managers)
        if (manager != nullptr)
            manager->RemoveCamera(this);
    Super::CleanupBeforeDestroy();
}

void Camera::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Leaves the registry without asking IsActiveAndEnabled, so the outcome does not depend on how
    // the object reports itself during deactivation.
    if (m_InRegistry)
    {
        GetCameraRegistry().RemoveCamera(*this);
        m_InRegistry = false;
    }
}

void Camera::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateRegistration();
}

bool Camera::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

// Brings the registry in line with the current state. It does nothing when they already agree, so
// it may be called after any change.
void Camera::UpdateRegistration()
{
    const bool want = IsActiveAndEnabled();
    if (want == m_InRegistry)
        return;
    m_InRegistry = want;
    if (want)
    {
        GetCameraRegistry().AddCamera(*this);
        // SetCameraScreenSize reaches only listed cameras, so a size change that came while this
        // one was unlisted is picked up here.
        if (m_ImplicitAspect)
            ResetAspect();
        // Restarts the motion history. Otherwise the first velocity would include whatever
        // distance was covered while the camera was inactive, and the previous matrix would be
        // just as stale.
        m_LastPosition = GetTransformPosition();
        m_Velocity = Vector3f(0, 0, 0);
        UpdatePreviousViewProjection();
    }
    else
        GetCameraRegistry().RemoveCamera(*this);
}

// A camera without an object or a transform counts as standing at the origin.
Vector3f Camera::GetTransformPosition() const
{
    Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformPtr() : nullptr;
    return t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformPtr() : nullptr;
        Matrix4x4f flip;
        // Objects face along positive z, whereas view space looks along negative z: a point 5
        // units ahead has local z 5 and view z -5. Without a transform the flip alone is the view
        // matrix.
        flip.SetScale(Vector3f(1, 1, -1));
        m_WorldToCamera = t != nullptr ? Multiply(flip, t->GetWorldToLocalMatrix()) : flip;
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// Builds the projection from the settings alone, ignoring any supplied matrix;
// GetCullingProjectionMatrix relies on that.
void Camera::CalculateImplicitProjection(Matrix4x4f& m) const
{
    const float n = m_NearClip, f = m_FarClip;
    m.SetZero();
    if (m_Orthographic)
    {
        // Size is half the visible height: size 5 with aspect 2 gives r 10 and t 5, so the scales
        // are 0.1 and 0.2. The volume is symmetric, which makes the x and y offsets below zero.
        const float r = m_OrthographicSize * m_Aspect, l = -r, t = m_OrthographicSize, b = -t;
        m.Get(0, 0) = 2.0f / (r - l);
        m.Get(1, 1) = 2.0f / (t - b);
        m.Get(2, 2) = -2.0f / (f - n);
        m.Get(0, 3) = -(r + l) / (r - l);
        m.Get(1, 3) = -(t + b) / (t - b);
        m.Get(2, 3) = -(f + n) / (f - n);
        m.Get(3, 3) = 1.0f;
    }
    else
    {
        const double half = double(m_FieldOfView) * 0.5 * 3.14159265358979323846 / 180.0;
        // The cotangent of half the vertical angle: 60 degrees gives about 1.732.
        const float c = float(std::cos(half) / std::sin(half));
        m.Get(0, 0) = c / m_Aspect;
        m.Get(1, 1) = c;
        // With the -1 below making w equal to -z, these two terms map the near plane to depth -1
        // and the far plane to 1.
        m.Get(2, 2) = (n + f) / (n - f);
        m.Get(2, 3) = 2.0f * n * f / (n - f);
        m.Get(3, 2) = -1.0f;
    }
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        CalculateImplicitProjection(m_Projection);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

Matrix4x4f Camera::GetCullingProjectionMatrix()
{
    // A culling projection taken from a supplied matrix comes first, then the cached implicit
    // projection. What remains is a supplied projection that was unfit for culling, for which the
    // settings' frustum is computed afresh.
    if (!m_ImplicitCullingProjection)
        return m_CullingProjection;
    if (m_ImplicitProjection)
        return GetProjectionMatrix();
    Matrix4x4f m;
    CalculateImplicitProjection(m);
    return m;
}

const Matrix4x4f& Camera::GetCullingMatrix()
{
    // An implicit culling matrix has no dirty flag and is multiplied out on each call, so it
    // follows both the lens and the transform.
    if (m_ImplicitCullingMatrix)
    {
        const Matrix4x4f proj = GetCullingProjectionMatrix();
        m_CullingMatrix = Multiply(proj, GetWorldToCameraMatrix());
    }
    return m_CullingMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& m)
{
    m_WorldToCamera = m;
    // From here on transform changes leave the view matrix alone, since the getter rebuilds it
    // only while it is implicit.
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToCamera = false;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& m)
{
    m_Projection = m;
    m_ImplicitProjection = false;
    m_DirtyProjection = false;
    // An oblique near plane would cut visible objects away: culling keeps the settings' frustum.
    if (m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f)
    {
        // With no x or y term in its depth row, the matrix has near and far planes square to the
        // view axis, so it serves for culling as well.
        m_CullingProjection = m;
        m_ImplicitCullingProjection = false;
    }
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = true;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    // Cleared together with the projection flag; otherwise culling would keep using the frustum of
    // the discarded matrix.
    m_ImplicitCullingProjection = true;
    SetProjectionDirty();
}

float Camera::GetProjectionNear()
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || HasOffDiagonalTerms(m))
        return m_NearClip;
    // The near plane is the sum of the matrix's last two rows, and its offset over the length of
    // its normal is the distance. For near 1 and far 3 the entries are -2, -3 and -1, giving a
    // normal of (0, 0, -3) and a distance of 3 / 3 = 1.
    const Vector3f n(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(n);
}

float Camera::GetProjectionFar()
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || HasOffDiagonalTerms(m))
        return m_FarClip;
    // The far plane is the difference of the same rows. The matrix for near 1 and far 3 gives a
    // normal of (0, 0, 1) and a distance of 3.
    const Vector3f n(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(n);
}

void Camera::UpdatePreviousViewProjection()
{
    const Matrix4x4f proj = GetProjectionMatrix();
    m_PreviousViewProjection = Multiply(proj, GetWorldToCameraMatrix());
}

Rectf Camera::GetTargetRect() const
{
    // The camera's own target texture wins over the current one, and the screen comes last.
    if (RenderTexture* target = GetTargetTexture())
        return Rectf(0, 0, float(target->GetDataWidth()), float(target->GetDataHeight()));
    if (m_CurrentTargetTexture != nullptr)
        return Rectf(0, 0, float(m_CurrentTargetTexture->GetDataWidth()), float(m_CurrentTargetTexture->GetDataHeight()));
    return Rectf(0, 0, float(s_ScreenWidth), float(s_ScreenHeight));
}

Rectf Camera::GetCameraRect() const
{
    const Rectf t = GetTargetRect();
    const Rectf& v = m_NormalizedViewPortRect;
    // Clips the viewport to the target: x -0.25 with width 1 on a target 800 wide covers 0 to 600.
    // A viewport wholly outside ends with size 0 rather than a negative one.
    const float x0 = std::max(t.x + t.width * v.x, t.x);
    const float y0 = std::max(t.y + t.height * v.y, t.y);
    const float x1 = std::min(t.x + t.width * (v.x + v.width), t.x + t.width);
    const float y1 = std::min(t.y + t.height * (v.y + v.height), t.y + t.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

void Camera::SetScreenViewportRect(const Rectf& pixels)
{
    const Rectf t = GetTargetRect();
    // An empty target would mean dividing by zero, so the viewport becomes empty as well.
    if (t.width <= 0 || t.height <= 0)
        m_NormalizedViewPortRect = Rectf(0, 0, 0, 0);
    else
        m_NormalizedViewPortRect = Rectf((pixels.x - t.x) / t.width, (pixels.y - t.y) / t.height, pixels.width / t.width, pixels.height / t.height);
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& r)
{
    m_NormalizedViewPortRect = r;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    // Later viewport, target and screen changes leave this aspect alone until ResetAspect is
    // called.
    m_ImplicitAspect = false;
    SetProjectionDirty();
}

void Camera::ResetAspect()
{
    const Rectf r = GetCameraRect();
    // A rectangle of 800 by 400 gives 2; one without height gives 1 to avoid the division.
    m_Aspect = r.height != 0 ? r.width / r.height : 1.0f;
    m_ImplicitAspect = true;
    SetProjectionDirty();
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    // Non-finite values would reach the conversions below undefined.
    if (!Finite(v.x) || !Finite(v.y) || !Finite(v.width) || !Finite(v.height) || !Finite(m_NearClip) || !Finite(m_FarClip) ||
        !Finite(m_FieldOfView) || !Finite(m_OrthographicSize) || !Finite(m_Aspect))
        return false;
    if (!(v.width > 1e-5f) || !(v.height > 1e-5f))
        return false;
    // Rejects a viewport that lies entirely off the target; a partial overlap passes and is
    // clipped by GetCameraRect.
    if (v.x >= 1.0f || v.x + v.width <= 0.0f || v.y >= 1.0f || v.y + v.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // A perspective depth mapping needs a near plane in front of the eye; at 0 its offset term
    // vanishes. Orthographic cameras have no such limit.
    if (!m_Orthographic && m_NearClip <= 0.0f)
        return false;
    const float extent = m_Orthographic ? m_OrthographicSize : m_FieldOfView;
    // The projection divides by this extent or by its sine, so a value near zero is refused. The
    // sign is not checked.
    return std::fabs(extent) >= 1e-6f;
}

void Camera::SetNear(float v)
{
    m_NearClip = v;
    SetProjectionDirty();
}

void Camera::SetFar(float v)
{
    m_FarClip = v;
    SetProjectionDirty();
}

void Camera::SetFov(float v)
{
    m_FieldOfView = v;
    SetProjectionDirty();
}

void Camera::SetOrthographic(bool v)
{
    m_Orthographic = v;
    SetProjectionDirty();
}

void Camera::SetOrthographicSize(float v)
{
    m_OrthographicSize = v;
    SetProjectionDirty();
}

void Camera::SetDepth(float depth)
{
    if (depth == m_Depth)
        return;
    m_Depth = depth;
    if (m_InRegistry)
    {
        // The registry places a camera when it is added, so a new depth takes effect by removing
        // and adding it again.
        GetCameraRegistry().RemoveCamera(*this);
        GetCameraRegistry().AddCamera(*this);
    }
}

RenderTexture* Camera::GetTargetTexture() const
{
    // Looked up from the ID on each call, so the camera holds no pointer that could outlive the
    // texture.
    return m_TargetTexture != 0 ? dynamic_object_cast<RenderTexture>(Object::IDToPointer(m_TargetTexture)) : nullptr;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (id == m_TargetTexture)
        return;
    // Stored before the camera is added again, so that the registry meets the new target. The
    // aspect follows last because the target's size decides it.
    m_TargetTexture = id;
    if (m_InRegistry)
    {
        GetCameraRegistry().RemoveCamera(*this);
        GetCameraRegistry().AddCamera(*this);
    }
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    if ((mode & kDepthTextureMotionVectors) != 0 && (mode & kDepthTextureDepth) == 0)
    {
        LogCameraMessage("Motion vectors require depth texture. Adding this flag to depthTexureMode", GetInstanceID(), false);
        mode |= kDepthTextureDepth;
    }
    m_DepthTextureMode = mode;
}

// The caller must supply 32 readable values; they are copied, so the array need not live on.
void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

void Camera::UpdateVelocity(float inverseDeltaTime)
{
    const Vector3f p = GetTransformPosition();
    // A move of 0.5 units in 0.02 seconds comes with an inverse of 50 and gives 25 units per
    // second.
    m_Velocity = (p - m_LastPosition) * inverseDeltaTime;
    m_LastPosition = p;
}

void Camera::UpdateVelocity()
{
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // With no time manager or no elapsed time the factor is 0, giving zero velocity instead of a
    // division by zero. The last position still advances.
    UpdateVelocity(dt > 0.0f ? 1.0f / dt : 0.0f);
}

void Camera::AddRenderCallback(RenderCallback function, void* userData, int stage)
{
    // Function, user data and stage together identify an entry. Adding the same three twice keeps
    // one, so a single removal is enough.
    for (const RenderCallbackEntry& e : m_RenderCallbacks)
        if (e.function == function && e.userData == userData && e.stage == stage)
            return;
    m_RenderCallbacks.push_back(RenderCallbackEntry{ function, userData, stage });
}

void Camera::RemoveRenderCallback(RenderCallback function, void* userData, int stage)
{
    for (auto it = m_RenderCallbacks.begin(); it != m_RenderCallbacks.end(); ++it)
        if (it->function == function && it->userData == userData && it->stage == stage)
        {
            m_RenderCallbacks.erase(it);
            // Returns at once because the erase has invalidated the iterator.
            return;
        }
}

// The camera's overlay components register with the camera classes wherever those are linked.
[[gnu::used]] static ModuleClassRegistrar* const kOverlayClassRegistrars[] = { &gGUILayerClass, &gFlareLayerClass };

ModuleClassRegistrar gCameraClasses([] {
    // The initialize callback passed here is what connects the transform message to the camera.
    RegisterNativeClass<Camera, Behaviour>("Camera", "", 20, false, ClassCallbacks{ &Camera::InitializeClass, nullptr, nullptr });
    RegisterNativeClass<GraphicsSettings, GlobalGameManager>("GraphicsSettings", "", 30, false);
});
