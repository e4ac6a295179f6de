// The preparation every script ray query shares before it reaches physics.
#pragma once

#include <cmath>
#include <limits>

#include "Runtime/Dynamics/RaycastInterface.h"

namespace Binding
{
// False for a direction of length 1e-5 or less (NaN included): such a ray
// queries nothing. Otherwise the ray with its direction made unit length.
inline bool PrepareRay(const Vector3f& origin, const Vector3f& direction, Ray3f& out)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 1e-5f))
        return false;
    out = Ray3f{ origin, direction / length };
    return true;
}

// The query takes no infinite distance: +inf asks for the largest finite one.
inline float QueryDistance(float distance)
{
    return distance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : distance;
}
} // namespace Binding
