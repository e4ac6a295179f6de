/*
 * Supplies tolerance checks for vectors and rotations, and builds rotations from an axis and an
 * angle.
 */
#pragma once

// Comparisons shared by the avatar evaluation tests.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Data/MathElements.h"

namespace evaltest
{
inline void ExpectNear3(const animation::float4& a, const animation::float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const animation::float4& a, const animation::float4& b, float tolerance = 1e-5f)
{
    // The extra 1e-6 leaves room for rounding when a caller passes tolerance 0.
    EXPECT_NEAR(std::fabs(animation::Dot4(a, b)), 1.0f, tolerance + 1e-6f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

// The axis may have any length but zero, since s divides by it; w is ignored.
inline animation::float4 AxisAngle(const animation::float4& axis, float angle)
{
    const float s = std::sin(angle / 2) / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}
} // namespace evaltest
