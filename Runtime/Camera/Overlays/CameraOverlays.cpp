/*
 * Draws a camera's halos, lens flares and GUI elements in that order, passing one view matrix to
 * the first two; halos need no component on the camera, while flares and GUI elements each need an
 * enabled one.
 */
#include "Runtime/Camera/Overlays/CameraOverlays.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Overlays/GUILayer.h"
#include "Runtime/Camera/Overlays/Halos.h"
#include "Runtime/Camera/Overlays/LensFlares.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
// A camera without a game object counts as having no such component.
template<class T>
bool HasEnabled(const Camera& camera)
{
    if (camera.GetGameObjectPtr() == nullptr)
        return false;
    const T* component = camera.GetGameObject().QueryComponent<T>();
    return component != nullptr && component->GetEnabled();
}
} // namespace

void RenderCameraOverlays(Camera& camera, const CullingResults& results)
{
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    DrawHalos(camera, view, results.replacementShader != nullptr);
    if (HasEnabled<FlareLayer>(camera))
        FlareManager::Get().RenderFlares(camera, view);
    if (HasEnabled<GUILayer>(camera))
        RenderGUILayer(camera.GetCullingMask(), ShaderFX::GetShaderPassState(), camera.GetCameraRect());
}
