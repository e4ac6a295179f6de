#pragma once

// What a camera render tells the graphics device: target, viewport, matrices,
// the built-in camera values, clears, and the device state saved around
// renders that interrupt another render.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
namespace ShaderFX
{
struct ShaderPassState;
}

// Flags of the shared pass state's flags word that camera renders maintain.
enum CameraPassStateFlags : int32_t
{
    kPassStateSoftParticlesDepth = 0x200000,
    kPassStateFloatTarget = 0x400000,
};

struct CameraRenderState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// Recomputes the device's six world-space camera clip planes from its view
// and device projection.
void UpdateDeviceCullingPlanes(GfxDevice& device);

// Clears a camera's part of the current target as its clear flags ask.
// A non-empty `uncleared` part of it keeps its colour (only the bands around it are
// cleared of colour); depth and stencil are cleared everywhere.
void ClearTarget(int clearFlags, const ColorRGBAf& color, bool skyboxPresent, bool colorOnly, const Rectf& rect,
                 const RectInt& uncleared = { 0, 0, 0, 0 });
// The device clear bits (colour 1, depth 2, stencil 4) for a camera's clear
// flags; 0 for flags that clear nothing.
uint32_t CameraClearBits(int clearFlags, bool skyboxPresent, bool colorOnly);

// The skybox a camera clears with; null until the render settings register their lookup.
using SkyboxMaterialLookup = Material* (*)(Camera& camera);
void SetSkyboxMaterialLookup(SkyboxMaterialLookup lookup);
Material* GetCameraSkyboxMaterial(Camera& camera);
// Clears depth and stencil when asked, then draws the camera's skybox with
// its skybox projection.
void ClearWithSkybox(bool clearDepth, Camera* camera);

// True when the upper-left 3x3 has a non-zero element off its diagonal.
bool IsMatrixNonDiagonal3x3(const Matrix4x4f& m);

// The device and camera state around a render that interrupts another.
struct DeviceStateRecord
{
    RectInt viewport{};
    RectInt scissor{};
    bool scissorOn = false;
    int32_t activeTexture = 0;
    bool srgbWrite = false;
    int32_t camera = 0;
    void* stackState = nullptr;
    Matrix4x4f world, view, projection;
    struct GlobalTexture
    {
        bool set = false;
        SheetTextureEntry entry{};
    } depth, depthNormals;
};
void SaveDeviceState(DeviceStateRecord& record, ShaderFX::ShaderPassState& state);
void RestoreDeviceState(const DeviceStateRecord& record, ShaderFX::ShaderPassState& state);

// Built-in target indices of command buffers: 2 the current camera's current
// target, 1 the active render texture; others are the stack's built-in textures.
RenderTexture* GetCameraTargetTexture(Camera* camera, int builtinTarget);

// Pass helpers of the loops: soft vegetation from the current quality level.
bool GetSoftVegetation();
bool IsPassAllowed(bool passNeedsSoftVegetation);

// The depth and replacement passes the render loops provide; a camera renders
// its depth textures through them.
class SharedRendererScene;
class Shader;
struct CameraDepthPasses
{
    void (*depthPass)(Camera& camera, SharedRendererScene& scene) = nullptr;
    void (*replacementPass)(Camera& camera, SharedRendererScene& scene, Shader& shader, const char* tag) = nullptr;
};
void SetCameraDepthPasses(const CameraDepthPasses& passes);
const CameraDepthPasses& GetCameraDepthPasses();
