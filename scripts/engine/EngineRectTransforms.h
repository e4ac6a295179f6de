// Screen points on a rectangle's plane and mirroring a layout; the UI
// library calls these. RectTransform's own managed members are declared
// with the class (EngineComponents.h) and defined here.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Camera;
struct Canvas;


struct RectTransformUtility : ScriptRuntime::Object
{
    // Without a live camera: from (x, y, -100) along +z.
    static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3* worldPoint);
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2* localPoint);
    static Vector2 WorldToScreenPoint(Camera* cam, Vector3 worldPoint);
    static void FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
    static Vector2 GetTransposed(Vector2 v) { return Vector2{ v.y, v.x }; }
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
};
} // namespace VororEngine
