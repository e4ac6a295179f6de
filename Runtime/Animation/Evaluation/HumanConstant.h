#pragma once

// The human description of a rig: the fixed numbering of the 25 human bones,
// the 55 body muscles, the finger muscles, the translation offsets and the four
// goals; their names; the bits of a human pose mask; and the human constant that
// maps the numbering onto one skeleton, stored with the avatar asset that holds it.

#include <cstdint>

#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonPose.h"

namespace animation
{
enum HumanBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kHumanBoneCount
};

constexpr uint32_t kBodyMuscleCount = 55;
constexpr uint32_t kHandMuscleCount = 20;
constexpr uint32_t kFingerCount = 5;
constexpr uint32_t kPhalangeCount = 3;
constexpr uint32_t kTDoFCount = 8;
constexpr uint32_t kGoalCount = 4;

enum HumanGoalIndex : uint32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal
};

// Mask bits of the pose elements.
constexpr uint32_t kMaskRootBit = 0;
constexpr uint32_t kMaskFirstMuscleBit = 1;
constexpr uint32_t kMaskFirstGoalBit = 56;
constexpr uint32_t kMaskLeftHandBit = 60;
constexpr uint32_t kMaskRightHandBit = 61;
constexpr uint32_t kMaskFirstTDoFBit = 62;

// A fixed array of a record stored as a StaticVector of the same elements.
template<class T, uint32_t N, class TransferFunction>
void TransferFixedArray(TransferFunction& transfer, T (&array)[N], const char* name)
{
    transfer.Transfer(reinterpret_cast<StaticVector<T, N>&>(array), name);
}

struct HandConstant
{
    int32_t m_HandBoneIndex[kFingerCount * kPhalangeCount]; // node of finger f's phalange p at 3f + p, -1 when absent

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferFixedArray(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct HumanConstant
{
    xform m_RootX = IdentityXform(); // only its rotation is read: the rig's body reference
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose; // the default local pose
    OffsetPtr<HandConstant> m_LeftHand;
    OffsetPtr<HandConstant> m_RightHand;
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    float m_Scale = 1;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    // The stored form of an avatar asset's human.
    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_LeftHand, "m_LeftHand");
        transfer.Transfer(m_RightHand, "m_RightHand");
        TransferFixedArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
        TransferFixedArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(m_HasTDoF, "m_HasTDoF");
        transfer.Align();
    }
};

// Names; arguments are not checked, callers stay within the ranges.
const char* HumanBoneName(uint32_t bone);
const char* HumanMuscleName(uint32_t muscle);
const char* HumanFingerName(uint32_t finger);
const char* HumanPhalangeName(uint32_t phalange);
const char* HumanFingerMuscleName(uint32_t fingerMuscle);

// The bone that TDoF k moves and the bone in whose frame it moves, -1 for k >= 8.
int32_t HumanTDoFBone(uint32_t k);
int32_t HumanTDoFReferenceBone(uint32_t k);
// The body muscle feeding a bone's lane (0 x, 1 y, 2 z), -1 when the lane has none.
int32_t HumanBoneMuscle(uint32_t bone, uint32_t lane);
// The top, middle and end bone of goal g.
void HumanGoalChain(uint32_t goal, int32_t& top, int32_t& middle, int32_t& end);
float4 HumanGoalRotationOffset(uint32_t goal);

HumanPoseMask HumanPoseMaskFull();
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);
inline bool HumanPoseMaskBit(const HumanPoseMask& mask, uint32_t bit)
{
    const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    return (word >> (bit % 32)) & 1u;
}
void HumanPoseMaskSetBit(HumanPoseMask& mask, uint32_t bit, bool value);

// A human is present when it has a skeleton with at least one node.
bool HumanIsPresent(const HumanConstant* human);
// The node of a human bone, -1 when the rig lacks it.
inline int32_t HumanBoneNode(const HumanConstant& human, uint32_t bone) { return human.m_HumanBoneIndex[bone]; }
} // namespace animation
