// Bindings of the script Camera's projection, viewport, target and point
// conversions over the camera component.
#include "EngineBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

Camera& CameraOrRaise(const ScriptObject* self)
{
    Camera* camera = dynamic_object_cast<Camera>(&Binding::EngineObjectOrRaise<Object>(self));
    if (camera == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "");
    return *camera;
}

template <class T> T& OutOrRaise(T* out)
{
    Binding::RaiseIfNull(out);
    return *out;
}

void StoreRect(const Rectf& r, float* out)
{
    Binding::RaiseIfNull(out);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.width;
    out[3] = r.height;
}

Rectf LoadRect(const float* in)
{
    Binding::RaiseIfNull(in);
    return Rectf(in[0], in[1], in[2], in[3]);
}
} // namespace

namespace EngineBinding
{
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
int32_t Camera_get_cullingMask(ScriptObject* self) { return int32_t(CameraOrRaise(self).GetCullingMask()); }
void Camera_set_cullingMask(ScriptObject* self, int32_t v) { CameraOrRaise(self).SetCullingMask(uint32_t(v)); }
int32_t Camera_get_clearFlags(ScriptObject* self) { return CameraOrRaise(self).GetClearFlags(); }
void Camera_set_clearFlags(ScriptObject* self, int32_t v) { CameraOrRaise(self).SetClearFlags(v); }
int32_t Camera_get_depthTextureMode(ScriptObject* self) { return int32_t(CameraOrRaise(self).GetDepthTextureMode()); }
void Camera_set_depthTextureMode(ScriptObject* self, int32_t v) { CameraOrRaise(self).SetDepthTextureMode(uint32_t(v)); }
int32_t Camera_get_targetDisplay(ScriptObject* self) { return CameraOrRaise(self).GetTargetDisplay(); }

ScriptObject* Camera_get_targetTexture(ScriptObject* self)
{
    RenderTexture* t = CameraOrRaise(self).GetTargetTexture();
    return t ? Scripting::GetOrCreateScriptObject(t).Get() : nullptr;
}

void Camera_set_targetTexture(ScriptObject* self, ScriptObject* texture)
{
    Camera& camera = CameraOrRaise(self);
    camera.SetTargetTexture(dynamic_object_cast<RenderTexture>(static_cast<Object*>(Binding::CachedPtr(texture))));
}

void Camera_INTERNAL_get_backgroundColor(ScriptObject* self, float* out)
{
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
    Camera& camera = CameraOrRaise(self);
    camera.SetNormalizedViewportRect(LoadRect(in));
}
void Camera_INTERNAL_get_pixelRect(ScriptObject* self, float* out) { StoreRect(CameraOrRaise(self).GetCameraRect(), out); }
void Camera_INTERNAL_set_pixelRect(ScriptObject* self, float* in)
{
    Camera& camera = CameraOrRaise(self);
    camera.SetScreenViewportRect(LoadRect(in));
}

void Camera_INTERNAL_get_worldToCameraMatrix(ScriptObject* self, Matrix4x4f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.GetWorldToCameraMatrix();
}

void Camera_INTERNAL_get_projectionMatrix(ScriptObject* self, Matrix4x4f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.GetProjectionMatrix();
}

void Camera_INTERNAL_CALL_WorldToScreenPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.WorldToScreenPoint(OutOrRaise(p));
}
void Camera_INTERNAL_CALL_WorldToViewportPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.WorldToViewportPoint(OutOrRaise(p));
}
void Camera_INTERNAL_CALL_ViewportToWorldPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.ViewportToWorldPoint(OutOrRaise(p));
}
void Camera_INTERNAL_CALL_ScreenToWorldPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.ScreenToWorldPoint(OutOrRaise(p));
}
void Camera_INTERNAL_CALL_ScreenToViewportPoint(ScriptObject* self, Vector3f* p, Vector3f* out)
{
    Camera& camera = CameraOrRaise(self);
    OutOrRaise(out) = camera.ScreenToViewportPoint(OutOrRaise(p));
}

void Camera_INTERNAL_CALL_ScreenPointToRay(ScriptObject* self, Vector3f* p, void* out)
{
    Camera& camera = CameraOrRaise(self);
    const Vector3f& point = OutOrRaise(p);
    OutOrRaise(static_cast<Ray*>(out)) = camera.ScreenPointToRay(point.x, point.y);
}
} // namespace EngineBinding
