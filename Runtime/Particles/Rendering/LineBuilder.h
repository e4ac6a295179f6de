#pragma once

// Ribbon geometry along a polyline in camera space: the points' camera-space
// positions, segment lengths, unit side directions in the camera's x-y plane
// and joint directions at inner points, then 24-byte strip vertices written
// back in world space.

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

struct LineBuilderVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LineBuilderVertex) == 24, "trail vertex layout");

struct LineBuilder
{
    explicit LineBuilder(MemLabel label = kMemTempAlloc);

    // Takes `count` points through `toCamera`; returns the total length (at least 1e-6).
    float Prepare(const Matrix4x4f& toCamera, const Vector3f* points, uint32_t count);
    // One vertex: the camera-space position through `toWorld`.
    static LineBuilderVertex* EmitVertex(LineBuilderVertex* out, const Matrix4x4f& toWorld, const Vector3f& cameraPosition, ColorRGBA32 color,
        float u, float v);

    dynamic_array<Vector3f> cameraPoints;
    dynamic_array<float> segmentLengths; // 0 for the first point
    dynamic_array<Vector2f> sides;       // per point
    dynamic_array<Vector2f> joints;      // per inner point (index k − 1); length keeps the ribbon's width
};
