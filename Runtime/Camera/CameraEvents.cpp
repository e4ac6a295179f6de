/*
 * Turns a camera event into calls: three forward events map to native callback stages 0, 1 and 2,
 * and each event goes on to the hooks. One file-wide table serves every camera, and installing
 * hooks replaces both pointers.
 */
#include "Runtime/Camera/CameraEvents.h"

#include "Runtime/Camera/Camera.h"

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
    // Native callbacks come before the buffers of the same event.
    if (event == kCameraEventAfterForwardAlpha)
        camera.InvokeRenderEventCallbacks(2);
    else if (event == kCameraEventBeforeForwardAlpha)
        camera.InvokeRenderEventCallbacks(0);
    else if (event == kCameraEventBeforeForwardOpaque)
        camera.InvokeRenderEventCallbacks(1);
    if (s_Hooks.execute != nullptr)
        s_Hooks.execute(camera, event, queue);
}

void FinishCameraEvents(Camera& camera)
{
    if (s_Hooks.finish != nullptr)
        s_Hooks.finish(camera);
}
