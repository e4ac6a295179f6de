#pragma once

#include <cstdint>

class Camera;
class RenderNodeQueue;

// The fixed points of a camera's rendering at which attached command buffers run.
enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture,
    kCameraEventBeforeDepthNormalsTexture,
    kCameraEventAfterDepthNormalsTexture,
    kCameraEventBeforeGBuffer,
    kCameraEventAfterGBuffer,
    kCameraEventBeforeLighting,
    kCameraEventAfterLighting,
    kCameraEventBeforeFinalPass,
    kCameraEventAfterFinalPass,
    kCameraEventBeforeForwardOpaque,
    kCameraEventAfterForwardOpaque,
    kCameraEventBeforeImageEffectsOpaque,
    kCameraEventAfterImageEffectsOpaque,
    kCameraEventBeforeSkybox,
    kCameraEventAfterSkybox,
    kCameraEventBeforeForwardAlpha,
    kCameraEventAfterForwardAlpha,
    kCameraEventBeforeImageEffects,
    kCameraEventAfterImageEffects,
    kCameraEventAfterEverything,
    kCameraEventBeforeReflections,
    kCameraEventAfterReflections,
};

// Installed by the command buffer module; without it the events do nothing.
struct CameraEventHooks
{
    // Runs the camera's buffers of `event`; a null queue lets them use their own.
    void (*execute)(Camera& camera, int event, RenderNodeQueue* queue) = nullptr;
    // After the camera finished rendering: temporaries and materials go back.
    void (*finish)(Camera& camera) = nullptr;
};
void SetCameraEventHooks(const CameraEventHooks& hooks);
void ExecuteCameraEvent(Camera& camera, int event, RenderNodeQueue* queue = nullptr);
void FinishCameraEvents(Camera& camera);
