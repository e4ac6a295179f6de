#pragma once

#include "Runtime/Math/Vector.h"

// Weights of v0, v1 and v2 for p (summing to 1), measured in the plane that
// drops the axis along which the triangle's normal is largest, so a point off
// the plane gets the weights of its projection along that axis. A degenerate
// triangle gives equal thirds instead of dividing by zero.
Vector3f ComputeTriangleBarycentric(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& p);
