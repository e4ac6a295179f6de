#pragma once

// The per-frame steps that turn an animator's evaluated data set into motion
// and pose: root motion with the pivot between the feet, the feet lock,
// retargeting, the human IK pass, the human pose written into the avatar
// skeleton, and the skeleton pose built from animated values.

#include "Runtime/Animation/Evaluation/AvatarConstant.h"

namespace animation
{
// Per avatar node: position, quaternion and scale index into the value array,
// ~0u for none.
struct NodeValueIndex
{
    uint32_t m_T = ~0u;
    uint32_t m_Q = ~0u;
    uint32_t m_S = ~0u;
};

xform GetMotionDeltaX(const RootMotionOutput& motion);
void SetMotionDeltaX(RootMotionOutput& motion, const xform& delta);
float4 MotionDisplacement(const RootMotionOutput& motion);
float4 MotionRotation(const RootMotionOutput& motion);

void IntegrateRootMotion(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarScratch& scratch, AvatarMemory& memory,
                         AvatarEvalOutput& output);
void AdvanceAvatarX(const AvatarConstant& constant, const AvatarEvalInput& input, const AvatarScratch& scratch, AvatarMemory& memory);
void RetargetHumanPose(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarScratch& scratch, AvatarMemory& memory,
                       AvatarEvalOutput& output, bool takeAsIs);
// foot: 1 left, 0 right.
void ApplyFootGoal(int foot, const AvatarConstant& constant, const AvatarEvalInput& input, AvatarMemory& memory, const AvatarEvalOutput& output,
                   AvatarScratch& scratch);
void RunHumanIKPass(const AvatarConstant& constant, AvatarScratch& scratch, AvatarMemory& memory, AvatarEvalOutput& output, bool goalHints);
void WriteHumanToAvatarSkeleton(const AvatarConstant& constant, AvatarScratch& scratch, const xform& avatarRootX, AvatarEvalOutput& output);

// For nodes from `firstNode` on (all of them without a mask, else those whose
// mask entry is -1): T, Q and S from the values, each from the default pose
// where the node has no value.
void BuildSkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                 const NodeValueIndex* map, SkeletonPose& out, const int32_t* nodeMask, uint32_t firstNode);
void ChainPoseFromValues(const Skeleton& rootMotionSkeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                         const NodeValueIndex* map, const int32_t* rootMotionToAvatar, SkeletonPose& out, int32_t node, int32_t stop);
void ChainPoseToValues(const Skeleton& rootMotionSkeleton, const SkeletonPose& pose, const NodeValueIndex* map,
                       const int32_t* rootMotionToAvatar, ValueArray& values, int32_t node, int32_t stop);
void SkeletonPoseToValues(uint32_t count, const SkeletonPose& pose, const NodeValueIndex* map, ValueArray& values);
} // namespace animation
