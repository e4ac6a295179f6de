#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector.h"

class RenderTexture;
class Texture;
class Shader;
class CullingResults;
struct CameraRenderState;
struct RendererCullingSource;
// Removes more entries after the built-in culling tests (CameraCulling.h).
using UserCullingCallback = int32_t (*)(void* userData, const RendererCullingSource& source, int32_t* indices, int32_t count);
namespace ShaderFX
{
struct ShaderPassState;
}
class SharedRendererScene;
struct CameraCullingParameters;
struct ModuleClassRegistrar;


// Rounds the corner (half up, also below zero) and keeps the far edge.
RectInt RectfToRectInt(const Rectf& r);

enum CameraClearFlags
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum CameraRenderFlags : uint32_t
{
    kRenderFlagEvenWhenInactive = 0x1,
    kRenderFlagSetupTargets = 0x4,
    kRenderFlagNoDeviceStateSave = 0x10,
    kRenderFlagNoScriptHooks = 0x40,
};

enum DepthTextureModeBits
{
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2,
    kDepthTextureMotionVectors = 4,
};

// The view rotation of cube face `face` (+X, -X, +Y, -Y, +Z, -Z), shared by
// cube-map renders and point-light shadows.
Matrix4x4f CubeFaceBasis(int face);

// The behaviour that looks into the scene: view and projection with their
// dirty and explicitly-set state, the viewport on its target, clearing and
// culling settings.
class Camera : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Camera, Behaviour)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<Camera>";
    using RenderCallback = void (*)(Camera& camera, void* userData);

    Camera(MemLabel label, ObjectCreationMode mode);
    ~Camera() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;

    // Registry membership follows "active and enabled".
    void UpdateRegistration();
    bool IsActiveAndEnabled() const;

    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    const Matrix4x4f& GetCullingMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& m);
    void SetProjectionMatrix(const Matrix4x4f& m);
    void ResetWorldToCameraMatrix();
    void ResetProjectionMatrix();
    bool IsProjectionImplicit() const { return m_ImplicitProjection; }
    bool IsWorldToCameraImplicit() const { return m_ImplicitWorldToCamera; }
    bool IsAspectImplicit() const { return m_ImplicitAspect; }
    float GetProjectionNear();
    float GetProjectionFar();
    void UpdatePreviousViewProjection();
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    void SetTransformDirty() { m_DirtyWorldToCamera = m_DirtyThird = true; }

    // Rectangles.
    Rectf GetTargetRect() const;
    Rectf GetCameraRect() const;
    RectInt GetScreenViewportRectInt() const { return RectfToRectInt(GetCameraRect()); }
    void SetScreenViewportRect(const Rectf& pixels);
    void SetNormalizedViewportRect(const Rectf& r);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    // Aspect from the pixel rectangle again (1 for an empty one), and kept so as the rectangle changes.
    void ResetAspect();
    bool IsValidToRender() const;

    // Settings.
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    void SetNear(float v);
    void SetFar(float v);
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float v);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool v);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float v);
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth);
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    // Layers whose objects receive mouse events through this camera (not stored).
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int GetClearFlags() const { return int(m_ClearFlags); }
    void SetClearFlags(int flags) { m_ClearFlags = uint32_t(flags); }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& c) { m_BackGroundColor = c; }
    int GetRenderingPathSetting() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    int32_t GetTargetTextureID() const { return m_TargetTexture; }
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display) { m_TargetDisplay = display; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    bool GetHDR() const { return m_HDR; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    void SetForceIntoRT(bool on) { m_ForceIntoRT = on; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool on) { m_LayerCullSpherical = on; }
    uint32_t GetCameraType() const { return m_CameraType; }

    // Conversions between world, screen (pixels of the target, z the distance
    // in front of the camera) and viewport (fractions of the camera rectangle).
    Matrix4x4f GetWorldToClipMatrix();
    Vector3f WorldToScreenPoint(const Vector3f& p, bool* ok = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& p);
    Vector3f ScreenToWorldPoint(const Vector3f& p, bool* ok = nullptr);
    Vector3f ViewportToWorldPoint(const Vector3f& p);
    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p);
    Ray ScreenPointToRay(float x, float y);
    void CalculateFrustumCorners(const Rectf& viewport, float distance, Vector3f out[4]);
    float GetFarPlaneWidth();

    // Motion.
    void UpdateVelocity(float inverseDeltaTime);
    void UpdateVelocity();
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Native callbacks at fixed camera events.
    void AddRenderCallback(RenderCallback function, void* userData, int stage);
    void RemoveRenderCallback(RenderCallback function, void* userData, int stage);
    size_t GetRenderCallbackCount() const { return m_RenderCallbacks.size(); }

    // Culling and rendering (CameraCulling.cpp, CameraRendering.cpp).
    void Cull(CullingResults& results, uint32_t extraFlags = 0);
    void CullScene(CullingResults& results, uint32_t requestFlags);
    void CalculateCullingParameters(CameraCullingParameters& parameters);
    int GetRenderingPath() const;
    void Render(CullingResults& results, uint32_t flags);
    SharedRendererScene* PrepareRenderNodes(CullingResults& results);

    // Render set-up (CameraRenderSetup.cpp): target, viewport, matrices and
    // built-in camera values; SetupRender(flags) uses the shared pass state and
    // the camera's own render state.
    CameraRenderState GetRenderState();
    void SetupRender(uint32_t flags);
    void SetupRender(ShaderFX::ShaderPassState& state, const CameraRenderState& cameraState, uint32_t flags);
    void SetupCameraProperties(ShaderFX::ShaderPassState& state, const CameraRenderState& cameraState);
    void SetViewport();
    Rectf GetRenderRectangle() const;
    void Clear(bool colorOnly = false);
    // A part of the screen (target pixels) the clear leaves as it is, for a
    // picture drawn opaque over it each frame; an empty one clears it all.
    // Kept only while the camera renders straight to the screen.
    void SetUnclearedRect(const RectInt& pixels) { m_UnclearedRect = pixels; }
    const RectInt& GetUnclearedRect() const { return m_UnclearedRect; }
    bool IsCurrentTargetFloat() const { return m_CurrentTargetIsFloat; }

    // Depth textures and cube-map renders (CameraDepthTextures.cpp).
    void SetupDepthTextures(CullingResults& results, SharedRendererScene* scene);
    void RenderDepthTexture(SharedRendererScene* scene);
    void RenderDepthNormalsTexture(SharedRendererScene* scene);
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    bool RenderToCubemap(Texture* target, int faceMask, UserCullingCallback callback = nullptr, void* userData = nullptr);

    // Operations for scripts and other parts (CameraOperations.cpp).
    // The projection this camera would have with other planes (an
    // orthographic camera keeps its own size and aspect).
    void CalculateProjectionMatrix(Matrix4x4f& out, float nearPlane, float farPlane, float fieldOfView, float aspect) const;
    // The projection with its near plane moved, far kept.
    Matrix4x4f GetSkyboxProjectionMatrix(float nearPlane);
    // Runs the render callbacks registered for `event`, in order.
    void InvokeRenderEventCallbacks(int event);
    // Takes the other camera's transform, layer, settings and matrices.
    void CopyFrom(const Camera& other);
    // Renders now, outside the frame's camera lists; a replacement shader
    // skips the script hooks and draws the objects whose `replacementTag`
    // value one of its subshaders shares (all objects with no tag).
    void RenderManual(uint32_t flags, Shader* replacementShader = nullptr, const char* replacementTag = nullptr);
    bool IsCulling() const { return m_IsCulling; }
    bool IsRendering() const { return m_IsRendering; }
    void SetRenderingNow(bool on) { m_IsRendering = on; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* t) { m_CurrentTargetTexture = t; }

    static void InitializeClass();

private:
    void SetProjectionDirty() { m_DirtyProjection = m_DirtyThird = m_DirtyFourth = true; }
    // The projection the camera's settings give, whatever was set by hand.
    void CalculateImplicitProjection(Matrix4x4f& m) const;
    // Culling follows a hand-set projection unless its near plane is oblique.
    Matrix4x4f GetCullingProjectionMatrix();

public:
    Vector3f GetTransformPosition() const;

private:

    uint32_t m_ClearFlags = kCameraClearSkybox;
    ColorRGBAf m_BackGroundColor;
    RectInt m_UnclearedRect = { 0, 0, 0, 0 };
    Rectf m_NormalizedViewPortRect;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = 60.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 5.0f;
    float m_Depth = 0.0f;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    int32_t m_RenderingPath = -1;
    int32_t m_TargetTexture = 0;
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    bool m_HDR = true;
    bool m_AllowMSAA = true;
    bool m_ForceIntoRT = false;
    bool m_OcclusionCulling = true;
    float m_StereoConvergence = 10.0f;
    float m_StereoSeparation = 0.022f;
    bool m_StereoMirrorMode = false;

    Matrix4x4f m_WorldToCamera;
    Matrix4x4f m_Projection;
    Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_CullingProjection;
    Matrix4x4f m_PreviousViewProjection;
    float m_Aspect = 1.0f;
    float m_LayerCullDistances[32] = {};
    bool m_LayerCullSpherical = false;
    uint32_t m_DepthTextureMode = 0;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    bool m_DirtyWorldToCamera = true, m_DirtyProjection = true, m_DirtyThird = true, m_DirtyFourth = true;
    bool m_ImplicitWorldToCamera = true, m_ImplicitProjection = true, m_ImplicitCullingMatrix = true, m_ImplicitAspect = true;
    bool m_ImplicitCullingProjection = true;
    uint32_t m_CameraType = 1;
    bool m_IsCulling = false;
    bool m_IsRendering = false;
    bool m_InRegistry = false;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    bool m_CurrentTargetIsFloat = false;
    bool m_IsRenderingManually = false;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    struct RenderCallbackEntry
    {
        RenderCallback function;
        void* userData;
        int stage;
    };
    std::vector<RenderCallbackEntry> m_RenderCallbacks;
};

// Errors and warnings of the camera code, with the object as context.
void LogCameraMessage(const char* text, int32_t instanceID, bool error);

// The screen a display camera renders to until the screen manager exists;
// a new size resets the implicit aspects of the display cameras.
void SetCameraScreenSize(int width, int height);

extern ModuleClassRegistrar gCameraClasses;

// Called at the end of every camera render (the GI debug view draws over the
// frame there); null for none. Installed by a module above this one.
using CameraRenderedHook = void (*)(Camera& camera);
void SetCameraRenderedHook(CameraRenderedHook hook);
