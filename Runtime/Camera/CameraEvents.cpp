#include "Runtime/Camera/CameraEvents.h"

namespace
{
    CameraEventHooks s_Hooks;
}

void SetCameraEventHooks(const CameraEventHooks& hooks)
{
    s_Hooks = hooks;
}

void ExecuteCameraEvent(Camera& camera, int event, RenderNodeQueue* queue)
{
    if (s_Hooks.execute != nullptr)
        s_Hooks.execute(camera, event, queue);
}

void FinishCameraEvents(Camera& camera)
{
    if (s_Hooks.finish != nullptr)
        s_Hooks.finish(camera);
}
