// Screen points and rect transforms: where a pointer lies in a rect's local
// space, seen through a camera or, without one, on a screen-space canvas.
#pragma once

#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"

namespace VororEngine::UI
{
// Through the camera's ray onto the rect's plane, or directly for a screen-space rect (no camera).
bool ScreenToRectLocal(RectTransform* rect, Vector2 screen, Camera* camera, Vector2* local);
bool RectContainsScreenPoint(RectTransform* rect, Vector2 screen, Camera* camera);
} // namespace VororEngine::UI
