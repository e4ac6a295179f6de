#pragma once

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class LineParameters;

// One vertex of a line or trail strip as the builder writes it.
struct LineVertex
{
    Vector3f position; // world space
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LineVertex) == 24, "line vertex layout");

// Strip vertices of a line through `positions` points (0 below two).
uint32_t LineVertexCount(uint32_t positions, bool loop, int cornerVertices, int capVertices);

// Writes the strip of `positionCount` points (exactly LineVertexCount
// vertices). `toAlignment` maps stored positions into the space in which the
// ribbon is widened (x and y), `toWorld` maps that space to world space.
void BuildLineGeometry(LineVertex* out, const LineParameters& parameters, const Matrix4x4f& toAlignment, const Matrix4x4f& toWorld,
    const Vector3f* positions, uint32_t positionCount, bool loop);
