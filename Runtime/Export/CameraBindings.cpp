// Bindings of the script Camera's projection, viewport, target and point
// conversions over the camera component.
#include "EngineBindings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Export/PhysicsRays.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Objects/Shader.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// Every binding that works on a camera gets its receiver here, so the code after it uses the
// reference without a test of its own.
Camera& CameraOrRaise(const ScriptObject* self) { return Binding::ReceiverOrRaise<Camera>(self); }

// The script rectangle is four floats in the order x, y, width, height, the same order LoadRect
// reads. Callers compute `r` from the camera first, so a bad receiver is reported before a null
// `out`.
void StoreRect(const Rectf& r, float* out)
{
    Binding::RaiseIfNull(out);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.width;
    out[3] = r.height;
}

// The last two floats are sizes, not the far corner.
Rectf LoadRect(const float* in)
{
    Binding::RaiseIfNull(in);
    return Rectf(in[0], in[1], in[2], in[3]);
}

// Having no camera is a normal answer, not an error: null in gives null out.
ScriptObject* ScriptCamera(Camera* camera) { return camera ? Scripting::GetOrCreateScriptObject(camera).Get() : nullptr; }

// Every camera that renders: the offscreen list, then the display list.
template <class F> void ForEachListedCamera(F&& visit)
{
    const CameraRegistry& registry = GetCameraRegistry();
    // The lists hold instance IDs, not pointers. An ID that no longer resolves still causes a
    // visit, with null, so the number of visits equals the sum of the two list sizes that
    // Camera_get_allCamerasCount returns.
    for (const std::vector<int32_t>* list : {&registry.GetOffscreenCameras(), &registry.GetDisplayCameras()})
        for (int32_t id : *list)
            visit(dynamic_object_cast<Camera>(Object::IDToPointer(id)));
}

// No stereo device exists here: every camera renders for one eye.
constexpr int32_t kMonoEye = 2;

// The mouse hit tests' ray: false (no query at all) for a distance below the
// float epsilon or a direction of length 1e-5 or less.
bool CameraHitTestRay(const Ray& ray, float distance, Ray3f& unit)
{
    // The distance is tested first, so for 0 or a negative distance PrepareRay is not run and
    // `unit` must not be read. A distance of 1 passes on to the direction check.
    return !(distance < 1.1920929e-07f) && Binding::PrepareRay(ray.origin, ray.direction, unit);
}

// The camera's own mask (culling AND event mask, never layer 2), not the one
// the script side passes.
int32_t CameraHitTestMask(const Camera& camera)
{
    // 1u << 2 is the bit of layer 2 (value 4), and the complement clears it. With all culling bits
    // set and an event mask of 7 (layers 0 to 2), the result is 7 & ~4 = 3: layers 0 and 1.
    return int32_t(camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2));
}

ScriptObject* ScriptObjectOrNull(GameObject* o)
{
    return o ? Scripting::GetOrCreateScriptObject(o).Get() : nullptr;
}
} // namespace

namespace EngineBinding
{
// The accessors below only check the receiver and pass the value through; whatever limits apply
// are the camera's own.
float Camera_get_fieldOfView(ScriptObject* self) { return CameraOrRaise(self).GetFov(); }
void Camera_set_fieldOfView(ScriptObject* self, float v) { CameraOrRaise(self).SetFov(v); }
float Camera_get_nearClipPlane(ScriptObject* self) { return CameraOrRaise(self).GetNear(); }
void Camera_set_nearClipPlane(ScriptObject* self, float v) { CameraOrRaise(self).SetNear(v); }
float Camera_get_farClipPlane(ScriptObject* self) { return CameraOrRaise(self).GetFar(); }
void Camera_set_farClipPlane(ScriptObject* self, float v) { CameraOrRaise(self).SetFar(v); }
bool Camera_get_allowHDR(ScriptObject* self) { return CameraOrRaise(self).GetHDR(); }
float Camera_get_orthographicSize(ScriptObject* self) { return CameraOrRaise(self).GetOrthographicSize(); }
void Camera_set_orthographicSize(ScriptObject* self, float v) { CameraOrRaise(self).SetOrthographicSize(v); }
float Camera_get_depth(ScriptObject* self) { return CameraOrRaise(self).GetDepth(); }
float Camera_get_aspect(ScriptObject* self) { return CameraOrRaise(self).GetAspect(); }
void Camera_set_aspect(ScriptObject* self, float v) { CameraOrRaise(self).SetAspect(v); }
// Scripts have the mask as a signed number and the camera as an unsigned one. The casts keep the
// bits, so -1 from a script is 0xFFFFFFFF, every layer.
int32_t Camera_get_cullingMask(ScriptObject* self) { return int32_t(CameraOrRaise(self).GetCullingMask()); }
void Camera_set_cullingMask(ScriptObject* self, int32_t v) { CameraOrRaise(self).SetCullingMask(uint32_t(v)); }
int32_t Camera_get_clearFlags(ScriptObject* self) { return CameraOrRaise(self).GetClearFlags(); }
void Camera_set_clearFlags(ScriptObject* self, int32_t v) { CameraOrRaise(self).SetClearFlags(v); }
// Also a set of bits, carried across the signed border like the culling mask.
int32_t Camera_get_depthTextureMode(ScriptObject* self) { return int32_t(CameraOrRaise(self).GetDepthTextureMode()); }
void Camera_set_depthTextureMode(ScriptObject* self, int32_t v) { CameraOrRaise(self).SetDepthTextureMode(uint32_t(v)); }
int32_t Camera_get_targetDisplay(ScriptObject* self) { return CameraOrRaise(self).GetTargetDisplay(); }

ScriptObject* Camera_get_targetTexture(ScriptObject* self)
{
    RenderTexture* t = CameraOrRaise(self).GetTargetTexture();
    // A camera without a target texture answers null.
    return t ? Scripting::GetOrCreateScriptObject(t).Get() : nullptr;
}

void Camera_set_targetTexture(ScriptObject* self, ScriptObject* texture)
{
    Camera& camera = CameraOrRaise(self);
    // Null, a destroyed texture and an object that is no render texture all arrive as null, which
    // leaves the camera without a target texture.
    camera.SetTargetTexture(dynamic_object_cast<RenderTexture>(static_cast<Object*>(Binding::CachedPtr(texture))));
}

void Camera_INTERNAL_get_backgroundColor(ScriptObject* self, float* out)
{
    // The receiver is resolved before `out` is tested, so a bad camera is the error reported when
    // both are wrong.
    const ColorRGBAf& c = CameraOrRaise(self).GetBackgroundColor();
    Binding::RaiseIfNull(out);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void Camera_INTERNAL_set_backgroundColor(ScriptObject* self, float* in)
{
    Camera& camera = CameraOrRaise(self);
    Binding::RaiseIfNull(in);
    // Built up locally and set in one call, so the camera never sees a half-written colour. The
    // order is r, g, b, a, as in the getter.
    ColorRGBAf c;
    c.r = in[0];
    c.g = in[1];
    c.b = in[2];
    c.a = in[3];
    camera.SetBackgroundColor(c);
}

void Camera_INTERNAL_get_rect(ScriptObject* self, float* out) { StoreRect(CameraOrRaise(self).GetNormalizedViewportRect(), out); }
void Camera_INTERNAL_set_rect(ScriptObject* self, float* in)
{
    // Resolved on its own line so that a bad receiver raises before LoadRect looks at the pointer.
    Camera& camera = CameraOrRaise(self);
    camera.SetNormalizedViewportRect(LoadRect(in));
}
void Camera_INTERNAL_get_pixelRect(ScriptObject* self, float* out) { StoreRect(CameraOrRaise(self).GetCameraRect(), out); }
void Camera_INTERNAL_set_pixelRect(ScriptObject* self, float* in)
{
    // This pair works in pixels, while the `rect` pair above works in the normalized viewport.
    Camera& camera = CameraOrRaise(self);
    camera.SetScreenViewportRect(LoadRect(in));
}
// The whole pixels inside the rectangle (screen pixels): those a quad over it draws.
void Camera_INTERNAL_set_unclearedRect(ScriptObject* self, float* in)
{
    Camera& camera = CameraOrRaise(self);
    const Rectf r = LoadRect(in);
    // Low edges round up and high edges round down, so partly covered pixels drop out: x = 10.4
    // with width 20.3 gives left 11 and right floor(30.7) = 30, a width of 19.
    const int left = int(std::ceil(r.x)), bottom = int(std::ceil(r.y));
    const int right = int(std::floor(r.x + r.width)), top = int(std::floor(r.y + r.height));
    // A rectangle that holds no whole pixel would come out negative: x = 10.2 with width 0.5 gives
    // left 11 and right 10. The clamp makes that -1 an empty width of 0.
    camera.SetUnclearedRect(RectInt{ left, bottom, std::max(right - left, 0), std::max(top - bottom, 0) });
}

void Camera_INTERNAL_get_worldToCameraMatrix(ScriptObject* self, Matrix4x4f* out)
{
    Camera& camera = CameraOrRaise(self);
    // The matrix is written straight into the caller's storage; a null `out` raises instead.
    Binding::ArgumentOrRaise(out) = camera.GetWorldToCameraMatrix();
}

void Camera_INTERNAL_get_projectionMatrix(ScriptObject* self, Matrix4x4f* out)
{
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.GetProjectionMatrix();
}

void Camera_INTERNAL_CALL_WorldToScreenPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    // The point conversions share this form: both pointers must be present, and a null one raises
    // the same NullReferenceException "(null)" whichever it is.
    Binding::ArgumentOrRaise(out) = camera.WorldToScreenPoint(Binding::ArgumentOrRaise(p));
}
void Camera_INTERNAL_CALL_WorldToViewportPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.WorldToViewportPoint(Binding::ArgumentOrRaise(p));
}
void Camera_INTERNAL_CALL_ViewportToWorldPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.ViewportToWorldPoint(Binding::ArgumentOrRaise(p));
}
void Camera_INTERNAL_CALL_ScreenToWorldPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.ScreenToWorldPoint(Binding::ArgumentOrRaise(p));
}
void Camera_INTERNAL_CALL_ScreenToViewportPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.ScreenToViewportPoint(Binding::ArgumentOrRaise(p));
}

void Camera_INTERNAL_CALL_ScreenPointToRay(ScriptObject* self, Vector3f* p, void* out)
{
    Camera& camera = CameraOrRaise(self);
    const Vector3f& point = Binding::ArgumentOrRaise(p);
    // Only x and y of the point matter for the ray; its z is ignored. `out` is untyped in the
    // signature and must point to a Ray.
    Binding::ArgumentOrRaise(static_cast<Ray*>(out)) = camera.ScreenPointToRay(point.x, point.y);
}

// The mouse events' 3D hit test.
ScriptObject* Camera_INTERNAL_CALL_RaycastTry(ScriptObject* self, void* rayIn, float distance, int32_t)
{
    Camera& camera = CameraOrRaise(self);
    const Ray& ray = Binding::ArgumentOrRaise(static_cast<Ray*>(rayIn));
    // Null when there is no 3D physics to ask; the test then counts as a miss. The receiver and
    // the ray are still checked before that.
    IRaycast* raycast = GetRaycastInterface();
    Ray3f unit;
    if (raycast == nullptr || !CameraHitTestRay(ray, distance, unit))
        return nullptr;
    RaycastHit hit{};
    // `unit` holds the ray as PrepareRay left it, which is why the query may only run after
    // CameraHitTestRay returned true.
    if (!raycast->Raycast(unit, Binding::QueryDistance(distance), CameraHitTestMask(camera), 0, hit))
        return nullptr;
    // A hit whose game object is null also reads as a miss to the script.
    return ScriptObjectOrNull(raycast->GetHitGameObject(hit));
}

// The same test against the 2D colliders.
ScriptObject* Camera_INTERNAL_CALL_RaycastTry2D(ScriptObject* self, void* rayIn, float distance, int32_t)
{
    Camera& camera = CameraOrRaise(self);
    const Ray& ray = Binding::ArgumentOrRaise(static_cast<Ray*>(rayIn));
    IPhysics2D* physics = GetPhysics2DInterface();
    Ray3f unit;
    if (physics == nullptr || !CameraHitTestRay(ray, distance, unit))
        return nullptr;
    RaycastHit2D hit{};
    // The 2D query takes the origin and direction of the prepared ray separately and the distance
    // as given, without QueryDistance.
    if (!physics->RaycastSingle(unit.origin, unit.direction, CameraHitTestMask(camera), hit, distance))
        return nullptr;
    return ScriptObjectOrNull(physics->GetHitGameObject(hit));
}

int32_t Camera_get_eventMask(ScriptObject* self) { return int32_t(CameraOrRaise(self).GetEventMask()); }
// Width and height come from the whole-number viewport, so they may differ from the float sizes of
// pixelRect.
int32_t Camera_get_pixelWidth(ScriptObject* self) { return CameraOrRaise(self).GetScreenViewportRectInt().width; }
int32_t Camera_get_pixelHeight(ScriptObject* self) { return CameraOrRaise(self).GetScreenViewportRectInt().height; }
bool Camera_get_stereoEnabled(ScriptObject* self)
{
    // Called only for its check: a bad receiver raises even though the answer is the same for
    // every camera.
    CameraOrRaise(self);
    return false;
}
int32_t Camera_get_stereoActiveEye(ScriptObject* self)
{
    CameraOrRaise(self);
    return kMonoEye;
}

// This player renders for one eye only: both eyes get the camera's own matrices.
void Camera_INTERNAL_CALL_GetStereoViewMatrix(ScriptObject* self, int32_t, Matrix4x4f* out)
{
    // The eye argument has no name because it has no effect; the result equals that of
    // get_worldToCameraMatrix.
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.GetWorldToCameraMatrix();
}
void Camera_INTERNAL_CALL_GetStereoProjectionMatrix(ScriptObject* self, int32_t, Matrix4x4f* out)
{
    Camera& camera = CameraOrRaise(self);
    Binding::ArgumentOrRaise(out) = camera.GetProjectionMatrix();
}

void Camera_INTERNAL_CALL_CalculateFrustumCornersInternal(ScriptObject* self, float* viewport, float z, int32_t, ScriptRuntime::Array* outCorners)
{
    Camera& camera = CameraOrRaise(self);
    const Rectf rect = LoadRect(viewport);
    // The script side checks too, but the call is reachable without it.
    Binding::RaiseIfNull(outCorners);
    // Four is a minimum: a longer array is accepted and only its elements 0 to 3 are written.
    if (ScriptRuntime::GetArrayLength(outCorners) < 4)
        Scripting::RaiseArgumentException("outCorners minimum size is 4");
    // The corners are computed into local storage and copied afterwards, so the script array is
    // not touched until the camera has finished.
    Vector3f corners[4];
    camera.CalculateFrustumCorners(rect, z, corners);
    for (int i = 0; i < 4; ++i)
        ScriptRuntime::ArrayAt<Vector3f>(outCorners, i) = corners[i];
}

ScriptObject* Camera_get_main()
{
    // No main camera is a normal case and answers null.
    Voror::Component* main = FindMainCamera();
    return main ? Scripting::GetOrCreateScriptObject(main).Get() : nullptr;
}

ScriptObject* Camera_get_current() { return ScriptCamera(GetCameraRegistry().GetCurrentCamera()); }

int32_t Camera_get_allCamerasCount()
{
    const CameraRegistry& registry = GetCameraRegistry();
    // Counts list entries without resolving them, the same entries ForEachListedCamera visits.
    return int32_t(registry.GetOffscreenCameras().size() + registry.GetDisplayCameras().size());
}

int32_t Camera_GetAllCameras(ScriptRuntime::Array* cameras)
{
    Binding::RaiseIfNull(cameras);
    const int32_t count = Camera_get_allCamerasCount();
    // Checked before anything is written, so an array that is too short stays unchanged. With 2
    // offscreen cameras and 1 display camera, an array of 5 gets slots 0 to 2 filled, keeps the
    // other two, and the result is 3.
    if (ScriptRuntime::GetArrayLength(cameras) < count)
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. "
                                          "Use Camera.allCamerasCount to get the needed size.");
    intptr_t index = 0;
    // The index moves on for a null camera too, which leaves null in that slot and keeps the slots
    // in step with `count`.
    ForEachListedCamera([&](Camera* camera) { ScriptRuntime::ArraySetRef(cameras, index++, ScriptCamera(camera)); });
    return count;
}

void Camera_RenderWithShader(ScriptObject* self, ScriptObject* shader, ScriptRuntime::String* replacementTag)
{
    Camera& camera = CameraOrRaise(self);
    // A null tag becomes the empty text. The string is a named local so that the pointer from
    // c_str() stays valid through the render call.
    const std::string tag = replacementTag != nullptr ? ScriptRuntime::StringToUtf8(replacementTag) : std::string();
    // A null shader, or an object that is no shader, is passed on as null rather than raising.
    camera.RenderManual(kRenderFlagSetupTargets, dynamic_object_cast<Shader>(static_cast<Object*>(Binding::CachedPtr(shader))), tag.c_str());
}

void Camera_CopyFrom(ScriptObject* self, ScriptObject* other)
{
    // The source is looked at before the receiver: a missing source logs an error and returns,
    // even when the receiver is null as well. Only with a valid source can a bad receiver raise.
    Camera* source = dynamic_object_cast<Camera>(static_cast<Object*>(Binding::CachedPtr(other)));
    if (source == nullptr)
    {
        DebugLogMessage("Camera to copy from must not be null", 0, "", 0, kLogModeError);
        return;
    }
    CameraOrRaise(self).CopyFrom(*source);
}
} // namespace EngineBinding
