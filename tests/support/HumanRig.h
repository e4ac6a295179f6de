#pragma once

// Human rigs for the animation tests and benchmarks: a standing humanoid (its
// left side towards -x, facing +z, hips 1 unit high) whose skeleton, default
// pose, axes records, human constant and hands are built in memory, with the
// elbows and knees a little bent, as rigs are, the
// axes type, signs and limits of every bone chosen by the caller and any
// optional bone left out. Node 0 is the root; the avatar skeleton is the human
// skeleton itself.

#include <initializer_list>
#include <vector>

#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"

namespace testsupport
{
struct HumanRigOptions
{
    int32_t axesType = 1;
    animation::float4 sign{1, 1, 1, 1};
    animation::float4 limitMin{-0.6f, -0.8f, -1.0f, 0};
    animation::float4 limitMax{0.7f, 0.9f, 1.1f, 0};
    std::vector<int32_t> missingBones; // human bone numbers the rig lacks
    bool fingers = true;
    std::vector<int32_t> missingFingerNodes; // 3f + p entries of both hands left at -1
    bool tdof = false;
    bool bentLimbs = true; // false: arms and legs straight, each limb's axes in one line
    float scale = 1.0f;
};

class HumanRig
{
public:
    explicit HumanRig(const HumanRigOptions& options = {});
    ~HumanRig();
    HumanRig(const HumanRig&) = delete;
    HumanRig& operator=(const HumanRig&) = delete;

    roduziz::memory::Allocator& Allocator() { return m_Allocator; }
    animation::Skeleton* skeleton = nullptr;
    animation::SkeletonPose* defaultPose = nullptr;
    animation::HumanConstant* human = nullptr;
    animation::AvatarConstant* avatar = nullptr;

    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
    const animation::SkeletonAxes& Axes(int32_t node) const { return skeleton->m_AxesArray[size_t(skeleton->m_Node[size_t(node)].axesIndex)]; }
    // Fresh poses of the human skeleton (identity transforms).
    animation::SkeletonPose* NewPose();
    uint32_t NodeCount() const { return skeleton->m_Count; }

private:
    roduziz::memory::ChainedAllocator m_Allocator{kMemAnimation, 64 * 1024};
};
} // namespace testsupport
