/*
 * Pins down the fixed tables that describe a humanoid: names, translation bones, muscle lanes,
 * mask bits and goal offsets. The checks compare stored values directly and need no rig. Changing
 * the order of bones or muscles, or the layout of mask bits, breaks them.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <string>

#include "Runtime/Animation/Evaluation/HumanConstant.h"

using namespace animation;

// Samples first, middle and last-looking entries through function pointers, so one loop covers
// five lookups with the same signature.
TEST(HumanConstant, NameTables)
{
    const struct
    {
        const char* (*name)(uint32_t);
        uint32_t index;
        const char* expected;
    } cases[] = {
        {HumanBoneName, 0, "Hips"},           {HumanBoneName, 9, "UpperChest"},       {HumanBoneName, 24, "Jaw"},
        {HumanMuscleName, 0, "Spine Front-Back"}, {HumanMuscleName, 28, "Left Toes Up-Down"}, {HumanMuscleName, 54, "Right Hand In-Out"},
        {HumanFingerName, 0, "Thumb"},        {HumanFingerName, 4, "Little"},        {HumanPhalangeName, 2, "Distal"},
        {HumanFingerMuscleName, 1, "Spread"}, {HumanFingerMuscleName, 3, "3 Stretched"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.name(c.index)), c.expected) << c.index;
}

// Indices 0 to 7 name a bone. From 8 on the answer is -1, even far out of range at 1000.
TEST(HumanConstant, TranslationDoFBones)
{
    const struct
    {
        uint32_t k;
        int32_t bone;
    } cases[] = {{0, kSpine}, {3, kNeck}, {4, kLeftUpperLeg}, {7, kRightShoulder}, {8, -1}, {9, -1}, {1000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HumanTDoFBone(c.k), c.bone) << c.k;
}

// No muscle seen twice and all bits set at the end together prove that each body muscle has
// exactly one bone and lane. A negative entry marks a lane without a muscle.
TEST(HumanConstant, MusclesPerBoneCoverEveryBodyMuscleOnce)
{
    std::bitset<kBodyMuscleCount> seen;
    for (uint32_t b = 0; b < kHumanBoneCount; ++b)
        for (uint32_t lane = 0; lane < 3; ++lane)
            if (int32_t m = HumanBoneMuscle(b, lane); m >= 0)
            {
                EXPECT_FALSE(seen.test(size_t(m))) << m;
                seen.set(size_t(m));
            }
    EXPECT_TRUE(seen.all());
    EXPECT_EQ(HumanBoneMuscle(kLeftLowerArm, 0), 43) << "the forearm twist on the x lane";
}

TEST(HumanConstant, Masks)
{
    const HumanPoseMask full = HumanPoseMaskFull();
    // The full mask holds 70 bits over three words.
    EXPECT_EQ(std::bitset<32>(full.word0).count() + std::bitset<32>(full.word1).count() + std::bitset<32>(full.word2).count(), 70u);
    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(full));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(full));
    HumanPoseMask word0Only;
    // Filling word0 alone must not switch on a foot goal, as those bits lie further up.
    word0Only.word0 = ~0u;
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(word0Only));
    EXPECT_FALSE(HumanPoseMaskHasRightFootGoal(word0Only));
    HumanPoseMask one;
    HumanPoseMaskSetBit(one, 57, true);
    // Bit 57 is 32 + 25, so it lands on bit 25 of word1.
    EXPECT_EQ(one.word1, 1u << 25);
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(one));
}

TEST(HumanConstant, GoalRotationOffsetsAreTheStoredConstants)
{
    EXPECT_EQ(HumanGoalRotationOffset(0).y, -0.5f);
    EXPECT_EQ(HumanGoalRotationOffset(2).x, 0.707107f);
    EXPECT_EQ(HumanGoalRotationOffset(3).w, 0.707107f);
}
