/*
 * Implements the script-side camera, canvas, canvas group and canvas renderer as thin methods over
 * the generated engine calls, and registers them as script classes. Most methods pass the receiver
 * and arguments straight on and keep no state here; structs cross by address, and struct results
 * come back through a local that the engine call fills. The state held here is the four static
 * delegates, which are also script static fields and are raised by the Fire methods and
 * SendWillRenderCanvases. DefineCameraAndCanvas must have run before the canvas event can find its
 * delegate class by name.
 */
#include "scripts/engine/EngineCameraCanvas.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineEvents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// A null delegate means that nobody has subscribed, so nothing is called. There is no catch here:
// an exception from a handler goes on to whoever raised the event.
void RaiseWithCamera(ScriptRuntime::DelegateObject* handlers, Camera* camera)
{
    if (handlers != nullptr)
        ScriptRuntime::CallDelegate<void>(handlers, camera);
}

// Finds the delegate class among the nested classes of Canvas by its name, and gives null when
// none matches. The name must stay equal to the one registered in DefineCameraAndCanvas.
ScriptRuntime::Class* WillRenderCanvasesClass()
{
    ScriptRuntime::Class* canvas = EngineApiClass("VororEngine", "Canvas");
    // The index runs up until GetNestedClass returns null, which ends the loop. Comparing through
    // string_view compares the characters; two plain C strings would be compared by address.
    for (size_t i = 0; ScriptRuntime::Class* nested = ScriptRuntime::GetNestedClass(canvas, i); ++i)
        if (std::string_view(ScriptRuntime::GetClassName(nested)) == "WillRenderCanvases")
            return nested;
    return nullptr;
}
} // namespace

// These three are shared by all cameras, which is why the handlers receive the camera as an
// argument. Scripts see them under other names: preCullCallback, preRenderCallback and
// postRenderCallback.
ScriptRuntime::DelegateObject* Camera::onPreCull = nullptr;
ScriptRuntime::DelegateObject* Camera::onPreRender = nullptr;
ScriptRuntime::DelegateObject* Camera::onPostRender = nullptr;
// Registered as a private script field, so subscribers go through add_willRenderCanvases and
// remove_willRenderCanvases.
ScriptRuntime::DelegateObject* Canvas::willRenderCanvases = nullptr;

// ---- camera ----------------------------------------------------------------------------

float Camera::get_fieldOfView() { return EngineCall::Camera_get_fieldOfView(this); }
// The value goes on as given: zero, negative and NaN are not filtered at this level. The same
// holds for the other plain setters below.
void Camera::set_fieldOfView(float value) { EngineCall::Camera_set_fieldOfView(this, value); }
float Camera::get_nearClipPlane() { return EngineCall::Camera_get_nearClipPlane(this); }
void Camera::set_nearClipPlane(float value) { EngineCall::Camera_set_nearClipPlane(this, value); }
float Camera::get_farClipPlane() { return EngineCall::Camera_get_farClipPlane(this); }
// The near and far planes are set by separate calls, and neither setter compares its value with
// the other plane.
void Camera::set_farClipPlane(float value) { EngineCall::Camera_set_farClipPlane(this, value); }
bool Camera::get_allowHDR() { return EngineCall::Camera_get_allowHDR(this); }
float Camera::get_orthographicSize() { return EngineCall::Camera_get_orthographicSize(this); }
void Camera::set_orthographicSize(float value) { EngineCall::Camera_set_orthographicSize(this, value); }
float Camera::get_depth() { return EngineCall::Camera_get_depth(this); }
float Camera::get_aspect() { return EngineCall::Camera_get_aspect(this); }
void Camera::set_aspect(float value) { EngineCall::Camera_set_aspect(this, value); }
int32_t Camera::get_cullingMask() { return EngineCall::Camera_get_cullingMask(this); }
// The mask is carried in a signed integer, so a mask with all 32 bits set reads as -1. Test its
// bits and not its sign.
void Camera::set_cullingMask(int32_t value) { EngineCall::Camera_set_cullingMask(this, value); }
int32_t Camera::get_eventMask() { return EngineCall::Camera_get_eventMask(this); }

Color Camera::get_backgroundColor()
{
    // The local starts zeroed, so the result is defined even if the engine call writes nothing.
    // The other struct getters follow the same pattern.
    Color c{};
    EngineCall::Camera_INTERNAL_get_backgroundColor(this, &c);
    return c;
}
// The address is that of the by-value parameter, so it is valid until this method returns and no
// longer.
void Camera::set_backgroundColor(Color value) { EngineCall::Camera_INTERNAL_set_backgroundColor(this, &value); }

Rect Camera::get_rect()
{
    Rect r{};
    EngineCall::Camera_INTERNAL_get_rect(this, &r);
    return r;
}
void Camera::set_rect(Rect value) { EngineCall::Camera_INTERNAL_set_rect(this, &value); }

// This asks the engine with a call of its own. Nothing is computed here from get_rect and the
// pixel size, so the two rectangles agree only as far as the engine keeps them so.
Rect Camera::get_pixelRect()
{
    Rect r{};
    EngineCall::Camera_INTERNAL_get_pixelRect(this, &r);
    return r;
}
void Camera::set_pixelRect(Rect value) { EngineCall::Camera_INTERNAL_set_pixelRect(this, &value); }

// The cast is unchecked and costs nothing at run time; a null result stays null, so callers have
// to allow for it.
RenderTexture* Camera::get_targetTexture() { return static_cast<RenderTexture*>(EngineCall::Camera_get_targetTexture(this)); }
void Camera::set_targetTexture(RenderTexture* value) { EngineCall::Camera_set_targetTexture(this, value); }
int32_t Camera::get_pixelWidth() { return EngineCall::Camera_get_pixelWidth(this); }
int32_t Camera::get_pixelHeight() { return EngineCall::Camera_get_pixelHeight(this); }

Matrix4x4 Camera::get_worldToCameraMatrix()
{
    // The starting value is all zeros, not the identity matrix. A zero matrix in the result
    // therefore means that nothing was written to it.
    Matrix4x4 m{};
    EngineCall::Camera_INTERNAL_get_worldToCameraMatrix(this, &m);
    return m;
}

Matrix4x4 Camera::get_projectionMatrix()
{
    Matrix4x4 m{};
    EngineCall::Camera_INTERNAL_get_projectionMatrix(this, &m);
    return m;
}

int32_t Camera::get_clearFlags() { return EngineCall::Camera_get_clearFlags(this); }
// The flags travel as a plain integer, and no value is rejected here.
void Camera::set_clearFlags(int32_t value) { EngineCall::Camera_set_clearFlags(this, value); }
bool Camera::get_stereoEnabled() { return EngineCall::Camera_get_stereoEnabled(this); }

// The eye is a plain integer that goes on unchecked, and get_stereoEnabled is not consulted first.
Matrix4x4 Camera::GetStereoViewMatrix(int32_t eye)
{
    Matrix4x4 m{};
    EngineCall::Camera_INTERNAL_CALL_GetStereoViewMatrix(this, eye, &m);
    return m;
}

Matrix4x4 Camera::GetStereoProjectionMatrix(int32_t eye)
{
    Matrix4x4 m{};
    EngineCall::Camera_INTERNAL_CALL_GetStereoProjectionMatrix(this, eye, &m);
    return m;
}

int32_t Camera::get_stereoActiveEye() { return EngineCall::Camera_get_stereoActiveEye(this); }

void Camera::CalculateFrustumCorners(Rect viewport, float z, int32_t eye, ScriptRuntime::Array* outCorners)
{
    // The null test comes first because the length test below reads the array. ThrowArgumentNull
    // does not return, so no else branch is needed.
    if (outCorners == nullptr)
        ThrowArgumentNull("outCorners");
    // The engine call receives just the array, so the size is settled before it. A length of 3
    // throws, while 4 or 8 passes; longer arrays are accepted as they are.
    if (ScriptRuntime::GetArrayLength(outCorners) < 4)
        ThrowArgumentException("outCorners", "outCorners minimum size is 4");
    CalculateFrustumCornersInternal(this, viewport, z, eye, outCorners);
}

// Takes the camera as an argument instead of a receiver and makes no checks of its own. The rules
// on null and on the minimum length of 4 are kept by CalculateFrustumCorners, so a new caller has
// to meet them itself.
void Camera::CalculateFrustumCornersInternal(Camera* camera, Rect viewport, float z, int32_t eye, ScriptRuntime::Array* outCorners)
{
    EngineCall::Camera_INTERNAL_CALL_CalculateFrustumCornersInternal(camera, &viewport, z, eye, outCorners);
}

int32_t Camera::get_targetDisplay() { return EngineCall::Camera_get_targetDisplay(this); }

// Generates a point conversion whose method name is also the tail of the engine call's name. For
// WorldToScreenPoint the body calls Camera_INTERNAL_CALL_WorldToScreenPoint, so a new entry works
// only when an engine call with exactly that ending exists. The input goes by address and the
// answer comes back in `result`.
#define VR_POINT_CONVERSION(name)                                                                                                      \
    Vector3 Camera::name(Vector3 position)                                                                                            \
    {                                                                                                                                  \
        Vector3 result{};                                                                                                              \
        EngineCall::Camera_INTERNAL_CALL_##name(this, &position, &result);                                                            \
        return result;                                                                                                                 \
    }
// Each line here also needs its own Method entry in DefineCameraAndCanvas, since the macro writes
// the C++ body and registers nothing.
VR_POINT_CONVERSION(WorldToScreenPoint)
VR_POINT_CONVERSION(WorldToViewportPoint)
VR_POINT_CONVERSION(ViewportToWorldPoint)
VR_POINT_CONVERSION(ScreenToWorldPoint)
VR_POINT_CONVERSION(ScreenToViewportPoint)
#undef VR_POINT_CONVERSION

Ray Camera::ScreenPointToRay(Vector3 position)
{
    // Written out by hand because the macro's methods return a Vector3, while this one returns a
    // Ray.
    Ray result{};
    EngineCall::Camera_INTERNAL_CALL_ScreenPointToRay(this, &position, &result);
    return result;
}

// Static, and asked of the engine on each call; nothing is cached here. A null from the engine is
// passed through, so test the result before use.
Camera* Camera::get_main() { return static_cast<Camera*>(EngineCall::Camera_get_main()); }
Camera* Camera::get_current() { return static_cast<Camera*>(EngineCall::Camera_get_current()); }
int32_t Camera::get_allCamerasCount() { return EngineCall::Camera_get_allCamerasCount(); }
// The caller supplies the array, for which get_allCamerasCount gives a size. The count and the
// filling are two separate engine calls, so the count describes the moment at which it was read.
// The array itself goes on without a check.
int32_t Camera::GetAllCameras(ScriptRuntime::Array* cameras) { return EngineCall::Camera_GetAllCameras(cameras); }
// The shader is declared as a plain Object here; its script type, VororEngine.Shader, is given at
// registration.
void Camera::RenderWithShader(Object* shader, ScriptRuntime::String* replacementTag) { EngineCall::Camera_RenderWithShader(this, shader, replacementTag); }
void Camera::CopyFrom(Camera* other) { EngineCall::Camera_CopyFrom(this, other); }
int32_t Camera::get_depthTextureMode() { return EngineCall::Camera_get_depthTextureMode(this); }
void Camera::set_depthTextureMode(int32_t value) { EngineCall::Camera_set_depthTextureMode(this, value); }

GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    // The ray goes by address, distance and mask by value. A null result stays null through the
    // cast.
    return static_cast<GameObject*>(EngineCall::Camera_INTERNAL_CALL_RaycastTry(this, &ray, distance, layerMask));
}

// Has the same signature as RaycastTry but uses a different engine call. Neither method falls back
// on the other, so a caller that wants both answers has to make both calls.
GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    return static_cast<GameObject*>(EngineCall::Camera_INTERNAL_CALL_RaycastTry2D(this, &ray, distance, layerMask));
}

// The delegate is passed by value, so a handler that assigns a new one to the static field does
// not change which delegate this call runs. The two methods below work alike.
void Camera::FireOnPreCull(Camera* camera) { RaiseWithCamera(onPreCull, camera); }
void Camera::FireOnPreRender(Camera* camera) { RaiseWithCamera(onPreRender, camera); }
void Camera::FireOnPostRender(Camera* camera) { RaiseWithCamera(onPostRender, camera); }

// ---- canvas ----------------------------------------------------------------------------

int32_t Canvas::get_renderMode() { return EngineCall::Canvas_get_renderMode(this); }
void Canvas::set_renderMode(int32_t value) { EngineCall::Canvas_set_renderMode(this, value); }
bool Canvas::get_isRootCanvas() { return EngineCall::Canvas_get_isRootCanvas(this); }
Camera* Canvas::get_worldCamera() { return static_cast<Camera*>(EngineCall::Canvas_get_worldCamera(this)); }
// A null camera is not treated specially here and goes to the engine as it is.
void Canvas::set_worldCamera(Camera* value) { EngineCall::Canvas_set_worldCamera(this, value); }
float Canvas::get_scaleFactor() { return EngineCall::Canvas_get_scaleFactor(this); }
void Canvas::set_scaleFactor(float value) { EngineCall::Canvas_set_scaleFactor(this, value); }
float Canvas::get_referencePixelsPerUnit() { return EngineCall::Canvas_get_referencePixelsPerUnit(this); }
void Canvas::set_referencePixelsPerUnit(float value) { EngineCall::Canvas_set_referencePixelsPerUnit(this, value); }
bool Canvas::get_pixelPerfect() { return EngineCall::Canvas_get_pixelPerfect(this); }
int32_t Canvas::get_renderOrder() { return EngineCall::Canvas_get_renderOrder(this); }
bool Canvas::get_overrideSorting() { return EngineCall::Canvas_get_overrideSorting(this); }
void Canvas::set_overrideSorting(bool value) { EngineCall::Canvas_set_overrideSorting(this, value); }
int32_t Canvas::get_sortingOrder() { return EngineCall::Canvas_get_sortingOrder(this); }
// Makes a single engine call and leaves overrideSorting and the sorting layer to their own
// setters.
void Canvas::set_sortingOrder(int32_t value) { EngineCall::Canvas_set_sortingOrder(this, value); }
int32_t Canvas::get_targetDisplay() { return EngineCall::Canvas_get_targetDisplay(this); }
int32_t Canvas::get_sortingLayerID() { return EngineCall::Canvas_get_sortingLayerID(this); }
void Canvas::set_sortingLayerID(int32_t value) { EngineCall::Canvas_set_sortingLayerID(this, value); }
Canvas* Canvas::get_rootCanvas() { return static_cast<Canvas*>(EngineCall::Canvas_get_rootCanvas(this)); }
// Static, so no canvas is needed. The result is typed as plain Object, and no more specific return
// type is stated at registration.
Object* Canvas::GetDefaultCanvasMaterial() { return static_cast<Object*>(EngineCall::Canvas_GetDefaultCanvasMaterial()); }
Object* Canvas::GetETC1SupportedCanvasMaterial() { return static_cast<Object*>(EngineCall::Canvas_GetETC1SupportedCanvasMaterial()); }

void Canvas::add_willRenderCanvases(ScriptRuntime::DelegateObject* handler)
{
    // The new list is built from `seen`, the value ChangeTypedEvent hands in, and not from the
    // static field, so the result fits whatever value the change starts from. The lambda captures
    // the handler by reference and must not outlive this call.
    ChangeTypedEvent(willRenderCanvases, WillRenderCanvasesClass(),
                     [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::CombineDelegates(seen, handler); });
}

void Canvas::remove_willRenderCanvases(ScriptRuntime::DelegateObject* handler)
{
    // The mirror image of adding: the same field and the same delegate class, with RemoveDelegate
    // in place of CombineDelegates. A null result is the empty event, which SendWillRenderCanvases
    // skips.
    ChangeTypedEvent(willRenderCanvases, WillRenderCanvasesClass(),
                     [&](ScriptRuntime::DelegateObject* seen) { return ScriptRuntime::RemoveDelegate(seen, handler); });
}

void Canvas::SendWillRenderCanvases()
{
    // The field is read once into a local, so the null test and the call use the same delegate
    // even if the event changes in between. An exception from a handler leaves through this
    // method.
    if (ScriptRuntime::DelegateObject* handlers = willRenderCanvases)
        ScriptRuntime::CallDelegate<void>(handlers);
}

float CanvasGroup::get_alpha() { return EngineCall::CanvasGroup_get_alpha(this); }
// No clamping takes place here; a value such as 1.5 is handed to the engine unchanged.
void CanvasGroup::set_alpha(float value) { EngineCall::CanvasGroup_set_alpha(this, value); }
bool CanvasGroup::get_interactable() { return EngineCall::CanvasGroup_get_interactable(this); }
bool CanvasGroup::get_blocksRaycasts() { return EngineCall::CanvasGroup_get_blocksRaycasts(this); }
bool CanvasGroup::get_ignoreParentGroups() { return EngineCall::CanvasGroup_get_ignoreParentGroups(this); }

// ---- canvas renderer --------------------------------------------------------------------

void CanvasRenderer::SetColor(Color color) { EngineCall::CanvasRenderer_INTERNAL_CALL_SetColor(this, &color); }
Color CanvasRenderer::GetColor()
{
    Color c{};
    EngineCall::CanvasRenderer_INTERNAL_CALL_GetColor(this, &c);
    return c;
}
// Sends the alpha alone, so a caller need not read the colour and write it back.
void CanvasRenderer::SetAlpha(float alpha) { EngineCall::CanvasRenderer_SetAlpha(this, alpha); }
// Clipping is switched off by DisableRectClipping; no rectangle value is treated as "off" here.
void CanvasRenderer::EnableRectClipping(Rect rect) { EngineCall::CanvasRenderer_INTERNAL_CALL_EnableRectClipping(this, &rect); }
void CanvasRenderer::DisableRectClipping() { EngineCall::CanvasRenderer_DisableRectClipping(this); }
void CanvasRenderer::set_hasPopInstruction(bool value) { EngineCall::CanvasRenderer_set_hasPopInstruction(this, value); }
int32_t CanvasRenderer::get_materialCount() { return EngineCall::CanvasRenderer_get_materialCount(this); }
void CanvasRenderer::set_materialCount(int32_t value) { EngineCall::CanvasRenderer_set_materialCount(this, value); }
// The index is not compared with get_materialCount here. Callers make room with set_materialCount
// first, as SetMaterialWithTexture does.
void CanvasRenderer::SetMaterial(Object* material, int32_t index) { EngineCall::CanvasRenderer_SetMaterial(this, material, index); }

// Puts one material in slot 0 and sets the texture, making sure beforehand that the slot exists.
void CanvasRenderer::SetMaterialWithTexture(Object* material, Texture* texture)
{
    const int32_t count = get_materialCount();
    // The count is raised to at least 1 and never lowered: 0 becomes 1, 1 stays 1 and 3 stays 3,
    // so further slots are kept. It must come before SetMaterial, which writes index 0.
    set_materialCount(count > 1 ? count : 1);
    SetMaterial(material, 0);
    SetTexture(texture);
}

// Pop materials have a count and indices of their own. Changing materialCount through the setter
// above does not set this one, and SetPopMaterial does not raise it.
void CanvasRenderer::set_popMaterialCount(int32_t value) { EngineCall::CanvasRenderer_set_popMaterialCount(this, value); }
void CanvasRenderer::SetPopMaterial(Object* material, int32_t index) { EngineCall::CanvasRenderer_SetPopMaterial(this, material, index); }
void CanvasRenderer::SetTexture(Texture* texture) { EngineCall::CanvasRenderer_SetTexture(this, texture); }
void CanvasRenderer::SetAlphaTexture(Texture* texture) { EngineCall::CanvasRenderer_SetAlphaTexture(this, texture); }
void CanvasRenderer::SetMesh(Object* mesh) { EngineCall::CanvasRenderer_SetMesh(this, mesh); }
void CanvasRenderer::Clear() { EngineCall::CanvasRenderer_Clear(this); }
bool CanvasRenderer::get_cull() { return EngineCall::CanvasRenderer_get_cull(this); }
void CanvasRenderer::set_cull(bool value) { EngineCall::CanvasRenderer_set_cull(this, value); }
int32_t CanvasRenderer::get_absoluteDepth() { return EngineCall::CanvasRenderer_get_absoluteDepth(this); }
bool CanvasRenderer::get_hasMoved() { return EngineCall::CanvasRenderer_get_hasMoved(this); }

// Does its work in two engine calls: the vertex streams first, through the overload without
// indices, then the indices from the same `verts`. If the first call throws, `indices` has not
// been touched.
void CanvasRenderer::SplitUIVertexStreams(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                          ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                          ScriptRuntime::Object* tangents, ScriptRuntime::Object* indices)
{
    SplitUIVertexStreamsNoIndices(verts, positions, colors, uv0S, uv1S, normals, tangents);
    // The call's name is spelled "Indicies" in the generated wrappers, and the spelling has to
    // match.
    EngineCall::CanvasRenderer_SplitIndiciesStreamsInternal(verts, indices);
}

// Scripts see this as an overload of SplitUIVertexStreams. It has its own C++ name because the
// address of an overloaded method would be ambiguous as a template argument of Method.
void CanvasRenderer::SplitUIVertexStreamsNoIndices(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                                   ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                                   ScriptRuntime::Object* tangents)
{
    EngineCall::CanvasRenderer_SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
}

// Unlike the split, this passes the indices along with the other streams in one engine call. The
// argument order is the same in both, with `verts` first.
void CanvasRenderer::CreateUIVertexStream(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                          ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                          ScriptRuntime::Object* tangents, ScriptRuntime::Object* indices)
{
    EngineCall::CanvasRenderer_CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
}

// Registers the classes with their script names; those strings, and not the C++ names, are what
// lookups by name see. A ParamType line refers to the Method line before it and counts parameters
// from 0, so the two have to be moved together.
void DefineCameraAndCanvas(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    // Names the nested delegate type before it is defined further down. The slash marks nesting,
    // and the last part must match the name given to that class.
    const char* handler = "VororEngine.Camera/CameraEventHandler";
    // The finished class is kept because the delegate class needs it as its enclosing class.
    ScriptRuntime::Class* camera =
        m.DefineClass<Camera>(ns, "Camera")
            .Parent<Behaviour>()
            .StaticField("preCullCallback", &Camera::onPreCull, handler)
            .StaticField("preRenderCallback", &Camera::onPreRender, handler)
            .StaticField("postRenderCallback", &Camera::onPostRender, handler)
            .Method<&Camera::get_fieldOfView>("get_fieldOfView")
            .Method<&Camera::set_fieldOfView>("set_fieldOfView", {"value"})
            .Method<&Camera::get_nearClipPlane>("get_nearClipPlane")
            .Method<&Camera::set_nearClipPlane>("set_nearClipPlane", {"value"})
            .Method<&Camera::get_farClipPlane>("get_farClipPlane")
            .Method<&Camera::set_farClipPlane>("set_farClipPlane", {"value"})
            .Method<&Camera::get_allowHDR>("get_allowHDR")
            .Method<&Camera::get_orthographicSize>("get_orthographicSize")
            .Method<&Camera::set_orthographicSize>("set_orthographicSize", {"value"})
            .Method<&Camera::get_depth>("get_depth")
            .Method<&Camera::get_aspect>("get_aspect")
            .Method<&Camera::set_aspect>("set_aspect", {"value"})
            .Method<&Camera::get_cullingMask>("get_cullingMask")
            .Method<&Camera::set_cullingMask>("set_cullingMask", {"value"})
            .Method<&Camera::get_eventMask>("get_eventMask")
            .Method<&Camera::get_backgroundColor>("get_backgroundColor")
            .Method<&Camera::set_backgroundColor>("set_backgroundColor", {"value"})
            .Method<&Camera::get_rect>("get_rect")
            .Method<&Camera::set_rect>("set_rect", {"value"})
            .Method<&Camera::get_pixelRect>("get_pixelRect")
            .Method<&Camera::set_pixelRect>("set_pixelRect", {"value"})
            .Method<&Camera::get_targetTexture>("get_targetTexture")
            .Method<&Camera::set_targetTexture>("set_targetTexture", {"value"})
            .Method<&Camera::get_pixelWidth>("get_pixelWidth")
            .Method<&Camera::get_pixelHeight>("get_pixelHeight")
            .Method<&Camera::get_worldToCameraMatrix>("get_worldToCameraMatrix")
            .Method<&Camera::get_projectionMatrix>("get_projectionMatrix")
            .Method<&Camera::get_clearFlags>("get_clearFlags")
            .Method<&Camera::set_clearFlags>("set_clearFlags", {"value"})
            .Method<&Camera::get_stereoEnabled>("get_stereoEnabled")
            .Method<&Camera::GetStereoViewMatrix>("GetStereoViewMatrix", {"eye"})
            .Method<&Camera::GetStereoProjectionMatrix>("GetStereoProjectionMatrix", {"eye"})
            .Method<&Camera::get_stereoActiveEye>("get_stereoActiveEye")
            .Method<&Camera::CalculateFrustumCorners>("CalculateFrustumCorners", {"viewport", "z", "eye", "outCorners"})
            .ParamType(3, "VororEngine.Vector3[]")
            .Method<&Camera::CalculateFrustumCornersInternal>("CalculateFrustumCornersInternal", {"camera", "viewport", "z", "eye", "outCorners"})
            .ParamType(4, "VororEngine.Vector3[]")
            .Method<&Camera::get_targetDisplay>("get_targetDisplay")
            .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint", {"position"})
            .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint", {"position"})
            .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint", {"position"})
            .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint", {"position"})
            .Method<&Camera::ScreenToViewportPoint>("ScreenToViewportPoint", {"position"})
            .Method<&Camera::ScreenPointToRay>("ScreenPointToRay", {"position"})
            .Method<&Camera::get_main>("get_main")
            .Method<&Camera::get_current>("get_current")
            .Method<&Camera::get_allCamerasCount>("get_allCamerasCount")
            .Method<&Camera::GetAllCameras>("GetAllCameras", {"cameras"})
            .ParamType(0, "VororEngine.Camera[]")
            .Method<&Camera::RenderWithShader>("RenderWithShader", {"shader", "replacementTag"})
            .ParamType(0, "VororEngine.Shader")
            .Method<&Camera::CopyFrom>("CopyFrom", {"other"})
            .Method<&Camera::get_depthTextureMode>("get_depthTextureMode")
            .Method<&Camera::set_depthTextureMode>("set_depthTextureMode", {"value"})
            .Method<&Camera::RaycastTry>("RaycastTry", {"ray", "distance", "layerMask"})
            .Method<&Camera::RaycastTry2D>("RaycastTry2D", {"ray", "distance", "layerMask"})
            .Method<&Camera::FireOnPreCull>("FireOnPreCull", {"cam"})
            .Method<&Camera::FireOnPreRender>("FireOnPreRender", {"cam"})
            .Method<&Camera::FireOnPostRender>("FireOnPostRender", {"cam"})
            .Get();
    // The namespace is empty since the class belongs to Camera. Together with NestedIn this yields
    // the name that the three static fields use.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "CameraEventHandler").NestedIn(camera).Parent("System.MulticastDelegate");

    // Handlers are plain delegate pointers in C++, so the add and remove methods state their exact
    // delegate type. ForceUpdateCanvases is registered as UpdateCanvasesImmediately, which is the
    // name a lookup has to use.
    ScriptRuntime::Class* canvas =
        m.DefineClass<Canvas>(ns, "Canvas")
            .Parent<Behaviour>()
            .StaticField("willRenderCanvases", &Canvas::willRenderCanvases, "VororEngine.Canvas/WillRenderCanvases", ScriptRuntime::kFieldPrivate)
            .Method<&Canvas::get_renderMode>("get_renderMode")
            .Method<&Canvas::set_renderMode>("set_renderMode", {"value"})
            .Method<&Canvas::get_isRootCanvas>("get_isRootCanvas")
            .Method<&Canvas::get_worldCamera>("get_worldCamera")
            .Method<&Canvas::set_worldCamera>("set_worldCamera", {"value"})
            .Method<&Canvas::get_scaleFactor>("get_scaleFactor")
            .Method<&Canvas::set_scaleFactor>("set_scaleFactor", {"value"})
            .Method<&Canvas::get_referencePixelsPerUnit>("get_referencePixelsPerUnit")
            .Method<&Canvas::set_referencePixelsPerUnit>("set_referencePixelsPerUnit", {"value"})
            .Method<&Canvas::get_pixelPerfect>("get_pixelPerfect")
            .Method<&Canvas::get_renderOrder>("get_renderOrder")
            .Method<&Canvas::get_overrideSorting>("get_overrideSorting")
            .Method<&Canvas::set_overrideSorting>("set_overrideSorting", {"value"})
            .Method<&Canvas::get_sortingOrder>("get_sortingOrder")
            .Method<&Canvas::set_sortingOrder>("set_sortingOrder", {"value"})
            .Method<&Canvas::get_targetDisplay>("get_targetDisplay")
            .Method<&Canvas::get_sortingLayerID>("get_sortingLayerID")
            .Method<&Canvas::set_sortingLayerID>("set_sortingLayerID", {"value"})
            .Method<&Canvas::get_rootCanvas>("get_rootCanvas")
            .Method<&Canvas::GetDefaultCanvasMaterial>("GetDefaultCanvasMaterial")
            .Method<&Canvas::GetETC1SupportedCanvasMaterial>("GetETC1SupportedCanvasMaterial")
            .Method<&Canvas::add_willRenderCanvases>("add_willRenderCanvases", {"value"})
            .ParamType(0, "VororEngine.Canvas/WillRenderCanvases")
            .Method<&Canvas::remove_willRenderCanvases>("remove_willRenderCanvases", {"value"})
            .ParamType(0, "VororEngine.Canvas/WillRenderCanvases")
            .Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases")
            .Method<&Canvas::ForceUpdateCanvases>("UpdateCanvasesImmediately")
            .Get();
    // WillRenderCanvasesClass searches for this exact name among the nested classes of Canvas, so
    // a rename has to be made in both places, and in the type strings above.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "WillRenderCanvases").NestedIn(canvas).Parent("System.MulticastDelegate");
    // The parent is Behaviour, as for Camera and Canvas, while CanvasRenderer below derives
    // directly from Component.
    m.DefineClass<CanvasGroup>(ns, "CanvasGroup")
        .Parent<Behaviour>()
        .Method<&CanvasGroup::get_alpha>("get_alpha")
        .Method<&CanvasGroup::set_alpha>("set_alpha", {"value"})
        .Method<&CanvasGroup::get_interactable>("get_interactable")
        .Method<&CanvasGroup::get_blocksRaycasts>("get_blocksRaycasts")
        .Method<&CanvasGroup::get_ignoreParentGroups>("get_ignoreParentGroups")
        .Method<&CanvasGroup::IsRaycastLocationValid>("IsRaycastLocationValid", {"sp", "eventCamera"});
    // The generic type is written with its number of type arguments after the backtick and the
    // argument in brackets. It is applied to `verts` alone; the other stream parameters keep the
    // object type they are declared with.
    const char* list = "System.Collections.Generic.List`1[VororEngine.UIVertex]";
    // Two script names carry two overloads each. SetMaterial takes either an index or a texture as
    // its second argument, and SplitUIVertexStreams takes eight arguments with the indices or
    // seven without them.
    m.DefineClass<CanvasRenderer>(ns, "CanvasRenderer")
        .Parent<Component>()
        .Method<&CanvasRenderer::SetColor>("SetColor", {"color"})
        .Method<&CanvasRenderer::GetColor>("GetColor")
        .Method<&CanvasRenderer::SetAlpha>("SetAlpha", {"alpha"})
        .Method<&CanvasRenderer::EnableRectClipping>("EnableRectClipping", {"rect"})
        .Method<&CanvasRenderer::DisableRectClipping>("DisableRectClipping")
        .Method<&CanvasRenderer::set_hasPopInstruction>("set_hasPopInstruction", {"value"})
        .Method<&CanvasRenderer::get_materialCount>("get_materialCount")
        .Method<&CanvasRenderer::set_materialCount>("set_materialCount", {"value"})
        .Method<&CanvasRenderer::SetMaterial>("SetMaterial", {"material", "index"})
        .ParamType(0, "VororEngine.Material")
        .Method<&CanvasRenderer::SetMaterialWithTexture>("SetMaterial", {"material", "texture"})
        .ParamType(0, "VororEngine.Material")
        .Method<&CanvasRenderer::set_popMaterialCount>("set_popMaterialCount", {"value"})
        .Method<&CanvasRenderer::SetPopMaterial>("SetPopMaterial", {"material", "index"})
        .ParamType(0, "VororEngine.Material")
        .Method<&CanvasRenderer::SetTexture>("SetTexture", {"texture"})
        .Method<&CanvasRenderer::SetAlphaTexture>("SetAlphaTexture", {"texture"})
        .Method<&CanvasRenderer::SetMesh>("SetMesh", {"mesh"})
        .ParamType(0, "VororEngine.Mesh")
        .Method<&CanvasRenderer::Clear>("Clear")
        .Method<&CanvasRenderer::get_cull>("get_cull")
        .Method<&CanvasRenderer::set_cull>("set_cull", {"value"})
        .Method<&CanvasRenderer::get_absoluteDepth>("get_absoluteDepth")
        .Method<&CanvasRenderer::get_hasMoved>("get_hasMoved")
        .Method<&CanvasRenderer::SplitUIVertexStreams>("SplitUIVertexStreams",
                                                        {"verts", "positions", "colors", "uv0S", "uv1S", "normals", "tangents", "indices"})
        .ParamType(0, list)
        .Method<&CanvasRenderer::SplitUIVertexStreamsNoIndices>("SplitUIVertexStreams",
                                                                 {"verts", "positions", "colors", "uv0S", "uv1S", "normals", "tangents"})
        .ParamType(0, list)
        .Method<&CanvasRenderer::CreateUIVertexStream>("CreateUIVertexStream",
                                                        {"verts", "positions", "colors", "uv0S", "uv1S", "normals", "tangents", "indices"})
        .ParamType(0, list);
}
} // namespace VororEngine
