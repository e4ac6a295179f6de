#pragma once

// Camera stacks: cameras that render one after another into the same place.
// While a stack renders, its state says where the current camera draws (the
// back buffer, the camera's own target, or an intermediate texture shared by
// the stack) and keeps the stack's temporary built-in textures.

#include <cstdint>
#include <vector>
#include "Runtime/Math/Rect.h"

class Camera;
class RenderTexture;
struct RenderTextureDesc;

struct CameraStackKey
{
    Rectf viewport;
    RenderTexture* targetTexture = nullptr;
    int32_t targetDisplay = 0;
    int32_t stereo = 0;
    int32_t realColorSurfaces = 0; // not compared

    static CameraStackKey FromCamera(const Camera& camera);
    bool operator==(const CameraStackKey& other) const;
};

struct CameraStack
{
    std::vector<int32_t> cameras; // instance ids in render order
    CameraStackKey key;
    bool needsIntermediate = false, hdr = false, deferred = false, msaa = false, hasCommandBuffers = false;
};

enum CameraTargetType
{
    kCameraTargetIntermediate = 0,
    kCameraTargetOwn = 1,
    kCameraTargetBackBuffer = 2,
};

enum
{
    kBuiltinTemporaryTextureCount = 20
};

// Groups the enabled cameras of a list, in order; only neighbours with equal keys share a stack.
void BuildCameraStacks(const std::vector<int32_t>& cameras, std::vector<CameraStack>& out);

class CameraStackRenderState
{
public:
    CameraStackRenderState() = default;
    ~CameraStackRenderState();
    CameraStackRenderState(const CameraStackRenderState&) = delete;
    CameraStackRenderState& operator=(const CameraStackRenderState&) = delete;

    void Reset();
    void InitFromStack(const CameraStack& stack, bool firstStack);
    // A single camera outside the frame's stacks; returns its stack target.
    RenderTexture* InitFromCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    Camera* GetFirstCamera() const { return m_FirstCamera; }
    Camera* GetLastCamera() const { return m_LastCamera; }
    int GetTargetType() const { return m_TargetType; }
    bool IsFirstStack() const { return m_FirstStack; }

    // Where the current camera renders; null is the back buffer.
    RenderTexture* GetStackTarget();
    RenderTexture* GetImageEffectTarget(bool source);
    RenderTexture* GetFinalTarget() const;
    RenderTextureDesc GetIntermediateDescriptor() const;
    RenderTexture* GetIntermediate() const { return m_Intermediate; }
    // A texture of a built-in type (0 to 19) that lives until the stack ends; type 1 is the active target.
    RenderTexture* GetTemporaryBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, uint32_t flags);
    void ReleaseTemporaries();
    void SetTargetTexture(RenderTexture* texture) { m_Key.targetTexture = texture; }
    RenderTexture* GetStackTargetTexture() const { return m_Key.targetTexture; }
    // Without a stereo device there is nothing to present.
    void End() {}

private:
    void ComputeTargetType();

    RenderTexture* m_Temporaries[kBuiltinTemporaryTextureCount] = {};
    bool m_TemporaryFailed[kBuiltinTemporaryTextureCount] = {};
    RenderTexture* m_Intermediate = nullptr;
    int m_TargetType = kCameraTargetIntermediate;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    CameraStackKey m_Key;
    bool m_NeedsIntermediate = false, m_HDR = false, m_Deferred = false, m_MSAA = false, m_FirstStack = false, m_HasCommandBuffers = false;
};

// The registry's current stack state, or null.
CameraStackRenderState* GetCurrentCameraStackState();

// An isolated stack state for one camera rendered outside the frame's stacks.
class CameraStackRenderScope
{
public:
    explicit CameraStackRenderScope(Camera& camera);
    ~CameraStackRenderScope();
    CameraStackRenderScope(const CameraStackRenderScope&) = delete;
    CameraStackRenderScope& operator=(const CameraStackRenderScope&) = delete;
    CameraStackRenderState& GetState() { return m_State; }

private:
    CameraStackRenderState m_State;
    Camera* m_PreviousCamera;
    void* m_PreviousState;
};

// Floating-point render-texture formats, which hold values above one.
bool IsHDRRenderTextureFormat(int format);
int GetCameraTargetFormat(bool hdr, bool deferred, bool noTenBit);
// The colour format a camera renders in.
int GetCameraRenderTextureFormat(bool allowHDR);
int GetCameraMSAASampleCount();
// Whether a camera's components include image effects (set by the image-effect lists).
bool CameraHasImageEffects(const Camera& camera);

// Where a camera about to render draws: its stack's target (the camera's own
// target when it renders outside any stack). The first camera of a stack
// that draws over what is there starts from a copy of the stack's final target.
RenderTexture* PrepareCameraStackTarget(Camera& camera);
