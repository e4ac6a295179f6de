#pragma once

// Geometric services of the script-side UI: whether a screen point lies in a
// rect transform, and snapping points and rectangles to whole screen pixels of
// a pixel-perfect canvas.

#include "Runtime/Math/Vector.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;

struct RectTransformUtility
{
    static bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera);
    // The point unchanged unless the canvas snaps.
    static Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
    // (x, y, width, height); the zero rect without a rect transform.
    static Vector4f PixelAdjustRect(RectTransform* rect, Canvas* canvas);
};

// Distance from p to the segment a-b.
float PointSegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b);
} // namespace UI
