/*
 * Holds the fixed tables of the human rig and the lookups over them: names, the muscle that drives
 * each bone lane, the bones with a translation DoF, the limb chain and rotation offset of each
 * goal, and the bits of a pose mask. The tables are tied together by index alone, so bone, muscle
 * and goal numbers must keep the order used here. The translation DoF and bone muscle lookups
 * answer -1 when out of range, while the name and goal lookups expect a valid index.
 */
#include "Runtime/Animation/Evaluation/HumanConstant.h"

namespace animation
{
namespace
{
// One table of every human name: fingers, phalanges, finger muscles, bones, body muscles.
const char* const kHumanNames[] = {
    "Thumb", "Index", "Middle", "Ring", "Little",
    "Proximal", "Intermediate", "Distal",
    "1 Stretched", "Spread", "2 Stretched", "3 Stretched",
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest",
    "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
    "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
    "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close",
    "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
    "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back",
    "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
    "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out"};
// Catches an added or dropped name, which would shift each group behind it, but not two names
// swapped.
static_assert(sizeof(kHumanNames) / sizeof(kHumanNames[0]) == 92, "5 + 3 + 4 + 25 + 55 names");

// Each start is the sum of the group sizes before it: 5, 5 + 3 = 8, 8 + 4 = 12, 12 + 25 = 37. Bone
// 7 is entry 19, "Spine".
constexpr uint32_t kFingerNamesAt = 0, kPhalangeNamesAt = 5, kFingerMuscleNamesAt = 8, kBoneNamesAt = 12, kMuscleNamesAt = 37;

// Body muscle per bone lane (x twist, y, z), -1 for none.
constexpr int8_t kBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {23, 22, 21}, {31, 30, 29}, {25, -1, 24}, {33, -1, 32}, {-1, 27, 26}, {-1, 35, 34},
    {2, 1, 0},    {5, 4, 3},    {8, 7, 6},    {11, 10, 9},  {14, 13, 12}, {-1, 38, 37}, {-1, 47, 46},
    {41, 40, 39}, {50, 49, 48}, {43, -1, 42}, {52, -1, 51}, {-1, 45, 44}, {-1, 54, 53}, {-1, -1, 28},
    {-1, -1, 36}, {-1, 16, 15}, {-1, 18, 17}, {-1, 20, 19}};

// Each pair is the bone that moves, then the bone its translation refers to.
constexpr int8_t kTDoFBones[kTDoFCount][2] = {{kSpine, kHips},         {kChest, kSpine},         {kUpperChest, kChest},
                                              {kNeck, kUpperChest},    {kLeftUpperLeg, kHips},   {kRightUpperLeg, kHips},
                                              {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest}};

// Goals run left foot, right foot, left hand, right hand; the rotation offsets below are in the
// same order.
constexpr int8_t kGoalChains[kGoalCount][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                               {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                               {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                               {kRightUpperArm, kRightLowerArm, kRightHand}};
} // namespace

// An index past its group is not caught and reads into the next one: finger 5 gives "Proximal".
const char* HumanBoneName(uint32_t bone) { return kHumanNames[kBoneNamesAt + bone]; }
const char* HumanMuscleName(uint32_t muscle) { return kHumanNames[kMuscleNamesAt + muscle]; }
const char* HumanFingerName(uint32_t finger) { return kHumanNames[kFingerNamesAt + finger]; }
const char* HumanPhalangeName(uint32_t phalange) { return kHumanNames[kPhalangeNamesAt + phalange]; }
const char* HumanFingerMuscleName(uint32_t fingerMuscle) { return kHumanNames[kFingerMuscleNamesAt + fingerMuscle]; }

int32_t HumanTDoFBone(uint32_t k) { return k < kTDoFCount ? kTDoFBones[k][0] : -1; }
int32_t HumanTDoFReferenceBone(uint32_t k) { return k < kTDoFCount ? kTDoFBones[k][1] : -1; }

// Bone 3, LeftLowerLeg, has muscle 25 ("Left Lower Leg Twist In-Out") in lane 0, none in lane 1
// and muscle 24, its stretch, in lane 2. Callers must test for -1 before using the result as an
// index.
int32_t HumanBoneMuscle(uint32_t bone, uint32_t lane) { return bone < kHumanBoneCount && lane < 3 ? kBoneMuscles[bone][lane] : -1; }

// Bones come out from the root of the limb to its tip; goal 2 gives left upper arm, left lower
// arm, left hand.
void HumanGoalChain(uint32_t goal, int32_t& top, int32_t& middle, int32_t& end)
{
    top = kGoalChains[goal][0];
    middle = kGoalChains[goal][1];
    end = kGoalChains[goal][2];
}

float4 HumanGoalRotationOffset(uint32_t goal)
{
    // 0.707107 as stored, not the float nearest the square root of one half.
    static const float4 kOffsets[kGoalCount] = {
        {0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.5f}, {0.707107f, 0, 0.707107f, 0}, {0, 0.707107f, 0, 0.707107f}};
    // Both feet share one offset, while the hands differ. With the rounded constant the hand
    // offsets are very slightly longer than unit length.
    return kOffsets[goal];
}

HumanPoseMask HumanPoseMaskFull()
{
    HumanPoseMask mask;
    mask.word0 = ~0u;
    mask.word1 = ~0u;
    // Only the low six bits of the last word are in use, so a full mask has 32 + 32 + 6 = 70 bits,
    // numbered 0 to 69.
    mask.word2 = 63;
    return mask;
}

void HumanPoseMaskSetBit(HumanPoseMask& mask, uint32_t bit, bool value)
{
    // Bits from 64 up land in the last word: bit 69 becomes its bit 5. The number must stay below
    // 70, because 96 would wrap round to the place of bit 64.
    uint32_t& word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    const uint32_t b = 1u << (bit % 32);
    word = value ? (word | b) : (word & ~b);
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return HumanPoseMaskBit(mask, kMaskFirstGoalBit + kLeftFootGoal); }
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return HumanPoseMaskBit(mask, kMaskFirstGoalBit + kRightFootGoal); }

bool HumanIsPresent(const HumanConstant* human)
{
    // The order matters: each test guards the dereference in the next. A skeleton with no nodes
    // counts as no human.
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
}
} // namespace animation
