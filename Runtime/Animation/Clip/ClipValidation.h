#pragma once

// The load check of a clip's muscle constant: what sampling relies on and
// stored bytes could break.

#include <cstdint>

#include "Runtime/Animation/Clip/ClipMuscleConstant.h"

class AnimationClip;

namespace animation
{
// Null when the constant can be sampled safely with `integerTableSize` entries
// behind its integer curves (pass -1 to skip that check); else what is wrong:
// a streamed key past the curve count, a dense array shorter than its frames,
// an integer value past its table, more curves than the bindings cover or
// bindings past the curves.
const char* CheckClipConstant(const ClipMuscleConstant& constant, const uint8_t* integerCurve, uint32_t curveFlagCount,
                              int64_t integerTableSize, int64_t boundCurveCount);
// The check over a clip's own bindings: its object-reference curves index its
// mapping, and its bindings name the curves it holds.
const char* CheckClipConstant(const AnimationClip& clip);
} // namespace animation
