#pragma once

// The argument of "OnAnimatorMoveBuiltin": what the animator moved the root by
// this update. The first component that takes the motion sets `applied`, so
// the animator's own fallback knows the motion was used.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

struct RootMotionData
{
    Vector3f deltaPosition{ 0, 0, 0 };
    Quaternionf targetRotation{ 0, 0, 0, 1 };
    // 0 to 1: how much of the body's own fall under gravity the animation keeps.
    float gravityWeight = 0.0f;
    bool applied = false;
};
