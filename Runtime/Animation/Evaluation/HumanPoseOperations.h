#pragma once

// Operations on whole human poses: clear, copies, the pose algebra, mirroring,
// the weighted accumulation of mixers and the masked blend and add of layers.
// Each works in place on caller-owned records and allocates nothing; the
// extras (look-at, goal weights and hints, hand values) are written only by
// the constructor.

#include "Runtime/Animation/Evaluation/HumanConstant.h"

namespace animation
{
void HumanPoseClear(HumanPose& pose);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly = false);
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
// The destination may be a (add, sub) or the source (weight).
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float k);
void HumanPoseMirror(HumanPose& pose);
void HumanPoseAccumulateBegin(HumanPose& accumulator);
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float w);
void HumanPoseAccumulateEnd(HumanPose& accumulator, const float& weightSum);
void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float t);
void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
} // namespace animation
