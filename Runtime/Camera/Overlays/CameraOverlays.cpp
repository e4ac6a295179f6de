#include "Runtime/Camera/Overlays/CameraOverlays.h"

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Overlays/GUILayer.h"
#include "Runtime/Camera/Overlays/Halos.h"
#include "Runtime/Camera/Overlays/LensFlares.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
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
    FlareManager& flares = FlareManager::Get();
    const int32_t id = camera.GetInstanceID();
    if (HasEnabled<FlareLayer>(camera))
    {
        // The flare layer stands in without hooks of its own: the camera joins on its first frame with one.
        if (!flares.HasCamera(id))
            flares.AddCamera(id);
        flares.RenderFlares(camera, view);
    }
    else if (flares.HasCamera(id))
        flares.RemoveCamera(id);
    if (HasEnabled<GUILayer>(camera))
        RenderGUILayer(camera.GetCullingMask(), ShaderFX::GetShaderPassState(), camera.GetCameraRect());
}
