#pragma once

// A human pose on the rig's skeleton: retargeting from muscle space (root,
// bone rotations, hips from the body X-form, translation offsets, goals into
// the avatar's space), the body X-form of a global pose, the limb twist
// distribution, look-at and goal IK.

#include "Runtime/Animation/Evaluation/HumanConstant.h"

namespace animation
{
// Retargeting.
void HumanPoseToSkeletonPose(const HumanConstant& human, const HumanPose& source, const HumanPose* musclePose, const xform& avatarX,
                             HumanPose& work, SkeletonPose& local, SkeletonPose& global);
xform HumanComputeBodyX(const HumanConstant& human, const SkeletonPose& global);
void HumanFoldMissingBoneMuscles(const HumanConstant& human, HumanPose& pose);
void HumanSetBoneRotations(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local);
void HumanApplyTDoFs(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);

// Twist distribution: each limb bone keeps `share` of its twist, the child takes the rest.
void HumanTwistDistribute(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global);
void HumanTwistSolve(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t child, const float& share);

// Look-at and goal IK.
void HumanSolveIK(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
// The look-at target limited to within (1 - c) * 180 degrees of the head's look direction.
float4 HumanLookAtClampTarget(const HumanConstant& human, const SkeletonPose& global, const float4& target, float c);
float4 HumanLookAtRotation(const float4& bone, const float4& origin, const float4& lookRotation, const float4& axis, const float4& target,
                           const float4& weight);
float4 HumanComputeGoalHint(const HumanConstant& human, const SkeletonPose& global, uint32_t goal);
void HumanSetGoalRotation(const HumanConstant& human, const float4& rotation, uint32_t goal, SkeletonPose& local, SkeletonPose& global,
                          SkeletonPose& scratch);
void HumanMoveTwistToParent(const HumanConstant& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone, int32_t endBone,
                            int32_t passes, float thresholdDegrees);
} // namespace animation
