// The script side of cameras and of the UI canvas components: engine call
// wrappers of every kind (direct, by-value getters and setters, by-value
// calls), the camera callbacks and the canvases' pre-render event the engine
// raises by name, the canvas renderer's material helper and vertex streams.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineTextures.h"

namespace VororEngine
{
// No instance fields are declared here, so a camera's settings are reached through the getters and
// setters and not through memory in this struct. Structures such as Color, Rect and Matrix4x4
// cross by value, so changing a returned copy does nothing until it is handed back to a setter.
struct Camera : Behaviour
{
    // The three callback slots are static and therefore shared by all cameras. That is why the
    // matching Fire methods take the camera as an argument: a handler has no other way to tell
    // which camera is meant.
    static ScriptRuntime::DelegateObject* onPreCull;
    static ScriptRuntime::DelegateObject* onPreRender;
    static ScriptRuntime::DelegateObject* onPostRender;

    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_nearClipPlane();
    void set_nearClipPlane(float value);
    float get_farClipPlane();
    void set_farClipPlane(float value);
    bool get_allowHDR();
    float get_orthographicSize();
    void set_orthographicSize(float value);
    float get_depth();
    float get_aspect();
    void set_aspect(float value);
    int32_t get_cullingMask();
    void set_cullingMask(int32_t value);
    int32_t get_eventMask();
    Color get_backgroundColor();
    void set_backgroundColor(Color value);
    Rect get_rect();
    void set_rect(Rect value);
    Rect get_pixelRect();
    void set_pixelRect(Rect value);
    RenderTexture* get_targetTexture();
    void set_targetTexture(RenderTexture* value);
    int32_t get_pixelWidth();
    int32_t get_pixelHeight();
    Matrix4x4 get_worldToCameraMatrix();
    Matrix4x4 get_projectionMatrix();
    // The flags travel as a plain int32_t, so the C++ type does not stop a caller from passing a
    // value outside the expected set.
    int32_t get_clearFlags();
    void set_clearFlags(int32_t value);
    bool get_stereoEnabled();
    Matrix4x4 GetStereoViewMatrix(int32_t eye);
    Matrix4x4 GetStereoProjectionMatrix(int32_t eye);
    int32_t get_stereoActiveEye();
    // Nothing is returned, so the corners can come back only through outCorners, an array the
    // caller has to supply.
    void CalculateFrustumCorners(Rect viewport, float z, int32_t eye, ScriptRuntime::Array* outCorners);
    // Static form of the call above: the same arguments in the same order, with the camera as an
    // explicit first parameter in place of the receiver.
    static void CalculateFrustumCornersInternal(Camera* camera, Rect viewport, float z, int32_t eye, ScriptRuntime::Array* outCorners);
    int32_t get_targetDisplay();
    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ViewportToWorldPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);
    static Camera* get_main();
    static Camera* get_current();
    static int32_t get_allCamerasCount();
    // The caller provides the array and gets a count back; get_allCamerasCount is the matching
    // query for choosing its length beforehand.
    static int32_t GetAllCameras(ScriptRuntime::Array* cameras);
    void RenderWithShader(Object* shader, ScriptRuntime::String* replacementTag);
    void CopyFrom(Camera* other);
    int32_t get_depthTextureMode();
    void set_depthTextureMode(int32_t value);
    // The result is a game object alone: neither a hit point nor a distance comes back through
    // this signature.
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    // Called by the engine around each camera's culling and rendering.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);
};

struct Canvas : Behaviour
{
    // One delegate serves every canvas. Handlers join and leave through the add and remove methods
    // below, and it carries no canvas of its own to identify a sender.
    static ScriptRuntime::DelegateObject* willRenderCanvases;

    int32_t get_renderMode();
    void set_renderMode(int32_t value);
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    void set_worldCamera(Camera* value);
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_targetDisplay();
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    Canvas* get_rootCanvas();
    static Object* GetDefaultCanvasMaterial();
    static Object* GetETC1SupportedCanvasMaterial();
    static void add_willRenderCanvases(ScriptRuntime::DelegateObject* handler);
    static void remove_willRenderCanvases(ScriptRuntime::DelegateObject* handler);
    static void SendWillRenderCanvases();
    // Does no work of its own: it goes through the same method as the regular pre-render event, so
    // a forced update and a normal one reach the same handlers.
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }
};

struct CanvasGroup : Behaviour
{
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // Both parameters are unnamed because they are ignored: the answer is the same for every point
    // and camera. With blocksRaycasts false, each location is reported as not valid.
    bool IsRaycastLocationValid(Vector2, Camera*) { return get_blocksRaycasts(); }
};

struct CanvasRenderer : Component
{
    void SetColor(Color color);
    Color GetColor();
    void SetAlpha(float alpha);
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    // The index picks a material slot, while the number of slots is a separate property set by
    // set_materialCount. Pop materials follow the same pattern with their own count and index.
    void SetMaterial(Object* material, int32_t index);
    void SetMaterialWithTexture(Object* material, Texture* texture);
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Object* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Object* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    int32_t get_absoluteDepth();
    bool get_hasMoved();
    // One vertex list comes first, followed by the separate streams and the indices. All are typed
    // as plain script objects, so the compiler catches neither a wrong element type nor two
    // swapped lists.
    static void SplitUIVertexStreams(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                     ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                     ScriptRuntime::Object* tangents, ScriptRuntime::Object* indices);
    // The same argument order as SplitUIVertexStreams without the final index list, for callers
    // that have no index stream to pass.
    static void SplitUIVertexStreamsNoIndices(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                              ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                              ScriptRuntime::Object* tangents);
    // The parameter list is identical to that of SplitUIVertexStreams, so calling one in place of
    // the other still compiles; take care to pick the right direction.
    static void CreateUIVertexStream(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                     ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                     ScriptRuntime::Object* tangents, ScriptRuntime::Object* indices);
};

void DefineCameraAndCanvas(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
