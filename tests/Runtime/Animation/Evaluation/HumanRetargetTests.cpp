// The muscle-rotation conversion through axes records, retargeting a human
// pose onto a rig, and the limb twist distribution.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/HumanSkeleton.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"
#include "tests/support/HumanRig.h"

using namespace animation;
using testsupport::HumanRig;
using testsupport::HumanRigOptions;

namespace
{
namespace retarget_tests
{
// The -1 reverses the y lane, so the conversions are also run with a sign that is not 1.
HumanRigOptions WithType(int32_t type)
{
    HumanRigOptions o;
    o.axesType = type;
    o.sign = {1, -1, 1, 1};
    return o;
}

// The rig's local pose after retargeting `pose` at the avatar's origin.
struct Retargeted
{
    HumanRig& rig;
    SkeletonPose* local;
    SkeletonPose* global;
    // Filled by the retargeting with the pose it worked on; the foot goal test reads the adjusted
    // goals from here.
    HumanPose work;

    // Passing null for muscles means the pose supplies its own muscles. A second pose replaces
    // them for the bones below the hips.
    Retargeted(HumanRig& r, const HumanPose& pose, const HumanPose* muscles = nullptr)
        : rig(r), local(r.NewPose()), global(r.NewPose())
    {
        HumanPoseToSkeletonPose(*rig.human, pose, muscles, IdentityXform(), work, *local, *global);
    }
    // A reference into local, so it shows later changes to that pose.
    const xform& L(int32_t bone) const { return local->m_X[size_t(rig.Node(bone))]; }
};

} // namespace retarget_tests
} // namespace

using evaltest::ExpectNear3;
using evaltest::ExpectSameRotation;
using retarget_tests::Retargeted;
using retarget_tests::WithType;

// Setting muscles and reading them back must agree for four axes types. The third triple exceeds
// 1, so the conversion may not clamp to the limits.
TEST(HumanMuscleConversion, RoundTripsForEveryAxesType)
{
    const float4 triples[] = {{0.3f, -0.4f, 0.5f, 0}, {-0.9f, 0.2f, -0.7f, 0}, {1.3f, -1.2f, 0.4f, 0}};
    for (int32_t type = 0; type <= 3; ++type)
    {
        HumanRig rig(WithType(type));
        SkeletonPose* local = rig.NewPose();
        const int32_t node = rig.Node(kLeftUpperArm);
        for (const float4& m : triples)
        {
            SkeletonPose::SetDoF(rig.skeleton, local, m, node);
            ExpectNear3(SkeletonPose::GetDoF(rig.skeleton, local, node), m, 2e-4f);
        }
    }
}

TEST(HumanMuscleConversion, ZeroLimitsAndHalfTurns)
{
    SkeletonAxes axes{{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, -1, -1, 0}, {1, 0, 1, 0}, 1, 0};
    // A negative x angle with min 0 and a positive y angle with max 0: muscle 0 both ways.
    const float4 m = AxesRotationToMuscles(axes, QuatNormalize({-0.2f, 0.1f, 0.05f, 1}));
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_GT(m.z, 0.0f);
    // The other direction: -0.5 times the x minimum 0 and 0.5 times the y maximum 0 are both no
    // turn at all.
    const float4 q = AxesMusclesToRotation(axes, {-0.5f, 0.5f, 0, 0});
    ExpectSameRotation(q, {0, 0, 0, 1});

    // Half a turn about x: w is 0 and the tangent divides by 1e-6.
    axes.limitMax = {1, 1, 1, 0};
    const float4 half = AxesRotationToMuscles(axes, {1, 0, 0, 0});
    // With a limit of 1 the muscle value equals the angle in radians, here just short of pi.
    EXPECT_NEAR(half.x, 2.0f * std::atan(1e6f), 1e-6f);
}

// Node 0 takes the pose's root, and the hips are placed relative to it. With zero muscles that
// offset can be derived from the default pose.
TEST(HumanRetarget, ZeroMusclesPlaceTheRootAndTheHipsByTheBody)
{
    HumanRig rig;
    HumanPose pose;
    pose.m_RootX.t = {0, 1, 0, 0};
    Retargeted r(rig, pose);
    ExpectNear3(r.local->m_X[0].t, {0, 1, 0, 0});
    // The hips sit relative to the root where they sit relative to the default pose's body centre.
    SkeletonPose* global = rig.NewPose();
    SkeletonPose::ComputeGlobal(rig.skeleton, rig.defaultPose, global);
    const xform body = HumanComputeBodyX(*rig.human, *global);
    // The hips' global position minus the body centre. Since the body rotation is the identity,
    // checked below, no turn of this offset is needed.
    ExpectNear3(r.L(kHips).t, {global->m_X[size_t(rig.Node(kHips))].t.x - body.t.x, global->m_X[size_t(rig.Node(kHips))].t.y - body.t.y,
                               global->m_X[size_t(rig.Node(kHips))].t.z - body.t.z, 0});
    ExpectSameRotation(body.q, {0, 0, 0, 1});
    ExpectSameRotation(r.L(kLeftLowerArm).q, {0, 0, 0, 1});
}

// The root and hips come from the pose, other bones' muscles from the muscle pose. Muscle 39
// reaches the left upper arm and muscle 0 the spine.
TEST(HumanRetarget, MusclesOfTheMusclePoseMoveBonesNotHipsOrRoot)
{
    HumanRig rig;
    HumanPose pose;
    pose.m_RootX.t = {0.2f, 1, 0.1f, 0};
    pose.m_DoFArray[21] = 0.5f;
    HumanPose muscles = pose;
    // A root far away in the muscle pose must have no effect on where the body goes.
    muscles.m_RootX.t = {5, 5, 5, 0};
    muscles.m_DoFArray[39] = 0.8f;
    muscles.m_DoFArray[0] = 0.6f;
    Retargeted plain(rig, pose);
    Retargeted moved(rig, pose, &muscles);
    ExpectNear3(moved.local->m_X[0].t, plain.local->m_X[0].t);
    ExpectNear3(moved.L(kHips).t, plain.L(kHips).t);
    ExpectSameRotation(moved.L(kHips).q, plain.L(kHips).q);
    // An absolute dot product under 0.999 means the two rotations differ by more than about 5
    // degrees.
    EXPECT_LT(std::fabs(Dot4(moved.L(kLeftUpperArm).q, plain.L(kLeftUpperArm).q)), 0.999f);
    EXPECT_LT(std::fabs(Dot4(moved.L(kSpine).q, plain.L(kSpine).q)), 0.999f);
}

// A foot goal is shifted by the foot's length along its own negative x axis before use. A hand
// goal passes through unchanged.
TEST(HumanRetarget, FootGoalsMoveBackAlongTheFootHandsStay)
{
    HumanRig rig;
    HumanPose pose;
    pose.m_GoalArray[kLeftFootGoal].m_X = {{-0.1f, 0.1f, 0.2f, 0}, evaltest::AxisAngle({0, 1, 0, 0}, 0.5f), {1, 1, 1, 1}};
    pose.m_GoalArray[kLeftHandGoal].m_X.t = {-0.7f, 1.5f, 0.3f, 0};
    Retargeted r(rig, pose);
    const float len = rig.Axes(rig.Node(kLeftFoot)).length;
    const xform& goal = pose.m_GoalArray[kLeftFootGoal].m_X;
    // Rotating the offset by the goal's rotation makes the shift follow the foot's direction
    // instead of the world's x axis.
    const float4 back = Rotate(goal.q, {-len, 0, 0, 0});
    ExpectNear3(r.work.m_GoalArray[kLeftFootGoal].m_X.t, {goal.t.x + back.x, goal.t.y + back.y, goal.t.z + back.z, 0});
    ExpectNear3(r.work.m_GoalArray[kLeftHandGoal].m_X.t, pose.m_GoalArray[kLeftHandGoal].m_X.t);
}

TEST(HumanRetarget, MissingBonesPassTheirMuscles)
{
    const struct
    {
        int32_t missing;
        int32_t from, to;
        // The part of the missing bone's muscle that its neighbour receives. For the upper chest
        // that is 0.1 + 0.5 * 0.4 = 0.3, for the left shoulder 0.1 + 0.15 * 0.4 = 0.16.
        float share;
    } cases[] = {{kNeck, 9, 12, 1.0f}, {kUpperChest, 6, 3, 0.5f}, {kChest, 3, 0, 1.0f}, {kLeftShoulder, 37, 39, 0.15f},
                 {kRightShoulder, 47, 49, 0.28125f}};
    for (const auto& c : cases)
    {
        HumanRigOptions o;
        o.missingBones = {c.missing};
        HumanRig rig(o);
        HumanPose pose;
        pose.m_DoFArray[size_t(c.from)] = 0.4f;
        pose.m_DoFArray[size_t(c.to)] = 0.1f;
        HumanFoldMissingBoneMuscles(*rig.human, pose);
        EXPECT_NEAR(pose.m_DoFArray[size_t(c.to)], 0.1f + c.share * 0.4f, 1e-6f) << c.missing;
        // The source muscle is emptied after folding, even when just a part of it was passed on.
        EXPECT_EQ(pose.m_DoFArray[size_t(c.from)], 0.0f);
    }
}

TEST(HumanRetarget, TranslationDoFsOnlyWithTheFlag)
{
    HumanPose pose;
    // Translation entry 0 belongs to the spine, the bone checked below.
    pose.m_TDoFArray[0] = {0.05f, 0.02f, 0, 0};
    for (bool flag : {false, true})
    {
        HumanRigOptions o;
        o.tdof = flag;
        HumanRig rig(o);
        Retargeted r(rig, pose);
        // Without the flag the spine must keep its default translation although the pose holds a
        // value. With it, the total shift over the three axes must exceed 0.04.
        const float4 spine = r.L(kSpine).t, rest = rig.defaultPose->m_X[size_t(rig.Node(kSpine))].t;
        if (flag)
            EXPECT_GT(std::fabs(spine.x - rest.x) + std::fabs(spine.y - rest.y) + std::fabs(spine.z - rest.z), 0.04f);
        else
            ExpectNear3(spine, rest);
    }
}

// A gap in a finger must not stop the rest of the hand: the phalange after it and the thumb still
// receive their muscles.
TEST(HumanRetarget, MissingFingerIsSkipped)
{
    HumanRigOptions o;
    o.missingFingerNodes = {3}; // the index finger's proximal phalange
    HumanRig rig(o);
    HumanPose pose;
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = 0.5f;
    Retargeted r(rig, pose);
    const HandConstant& hand = *rig.human->m_LeftHand;
    ASSERT_EQ(hand.m_HandBoneIndex[3], -1);
    // The missing phalange has no entry in the hand, so its node is found as the one just before
    // the next phalange.
    const int32_t skipped = hand.m_HandBoneIndex[4] - 1;
    ExpectSameRotation(r.local->m_X[size_t(skipped)].q, {0, 0, 0, 1});
    // A w below 0.9999 means the node turned by more than about 1.6 degrees.
    EXPECT_LT(std::fabs(r.local->m_X[size_t(hand.m_HandBoneIndex[4])].q.w), 0.9999f);
    EXPECT_LT(std::fabs(r.local->m_X[size_t(hand.m_HandBoneIndex[0])].q.w), 0.9999f);
}

TEST(HumanRetarget, BodyWithoutMassSitsAtTheHips)
{
    HumanRig rig;
    // The body centre is weighted by bone mass, so a total of zero gives nothing to divide by and
    // the hips' position is used.
    std::fill(std::begin(rig.human->m_HumanBoneMass), std::end(rig.human->m_HumanBoneMass), 0.0f);
    SkeletonPose* global = rig.NewPose();
    SkeletonPose::ComputeGlobal(rig.skeleton, rig.defaultPose, global);
    ExpectNear3(HumanComputeBodyX(*rig.human, *global).t, global->m_X[size_t(rig.Node(kHips))].t);
}

// The share is the part of the twist a bone keeps. At 1 nothing is passed on, so splitting and
// rebuilding each rotation has to give back the same one, even for values beyond the muscle range.
TEST(HumanTwist, ShareOneChangesNothing)
{
    for (int32_t type = 0; type <= 2; ++type)
    {
        HumanRig rig(WithType(type));
        rig.human->m_ArmTwist = rig.human->m_ForeArmTwist = rig.human->m_UpperLegTwist = rig.human->m_LegTwist = 1;
        SkeletonPose* local = rig.NewPose();
        SkeletonPose* global = rig.NewPose();
        SkeletonPose::Copy(rig.defaultPose, local);
        const float4 m[] = {{1.4f, -0.3f, 0.6f, 0}, {-1.2f, 0.5f, -1.3f, 0}};
        SkeletonPose::SetDoF(rig.skeleton, local, m[0], rig.Node(kLeftUpperArm));
        SkeletonPose::SetDoF(rig.skeleton, local, m[1], rig.Node(kLeftLowerArm));
        SkeletonPose::SetDoF(rig.skeleton, local, m[1], rig.Node(kRightUpperLeg));
        SkeletonPose* before = rig.NewPose();
        SkeletonPose::Copy(local, before);
        HumanTwistDistribute(*rig.human, *local, *global);
        for (uint32_t i = 0; i < rig.NodeCount(); ++i)
            ExpectSameRotation(local->m_X[i].q, before->m_X[i].q);
    }
}

// At share 0 the lower arm gives up all of its twist. The hand takes it over, so its rotation in
// space stays the same.
TEST(HumanTwist, ShareZeroMovesTheTwistIntoTheChild)
{
    HumanRig rig;
    SkeletonPose* local = rig.NewPose();
    SkeletonPose* global = rig.NewPose();
    SkeletonPose::Copy(rig.defaultPose, local);
    const int32_t arm = rig.Node(kLeftLowerArm), hand = rig.Node(kLeftHand);
    SkeletonPose::SetDoF(rig.skeleton, local, {0.6f, 0, 0.3f, 0}, arm);
    SkeletonPose::SetDoF(rig.skeleton, local, {0, 0.2f, 0.1f, 0}, hand);
    // Recorded before the solve, because it is the quantity that must survive it.
    const float4 handInSpace = SkeletonPose::GlobalRotation(rig.skeleton, local, hand);
    HumanTwistSolve(*rig.human, *local, *global, kLeftLowerArm, kLeftHand, 0.0f);
    EXPECT_NEAR(SkeletonPose::GetDoF(rig.skeleton, local, arm).x, 0.0f, 1e-5f);
    ExpectSameRotation(SkeletonPose::GlobalRotation(rig.skeleton, local, hand), handInSpace);
}

// The order shows in the numbers: lower arm first gives 0.25 * 0.8 + 0.75 * 0.4 = 0.5. Upper arm
// first would give 0.25 * (0.8 + 0.3) = 0.275.
TEST(HumanTwist, LowerArmIsSolvedBeforeUpperArm)
{
    HumanRigOptions straight;
    // With straight limbs both bones twist about the same line, so their twists simply add.
    straight.bentLimbs = false;
    HumanRig rig(straight);
    const float share = 0.25f;
    rig.human->m_ArmTwist = rig.human->m_ForeArmTwist = share;
    SkeletonPose* local = rig.NewPose();
    SkeletonPose* global = rig.NewPose();
    SkeletonPose::Copy(rig.defaultPose, local);
    const int32_t upper = rig.Node(kLeftUpperArm), lower = rig.Node(kLeftLowerArm);
    // Used to turn muscle values into angles for both arm bones, so the expected value relies on
    // their x limits being equal.
    const float maxX = rig.Axes(lower).limitMax.x;
    SkeletonPose::SetDoF(rig.skeleton, local, {0.4f, 0, 0, 0}, upper);
    SkeletonPose::SetDoF(rig.skeleton, local, {0.8f, 0, 0, 0}, lower);
    HumanTwistDistribute(*rig.human, *local, *global);
    // The lower arm keeps a quarter of its own twist and takes three quarters of the upper arm's.
    const float lowerAngle = SkeletonPose::GetDoF(rig.skeleton, local, lower).x * maxX;
    EXPECT_NEAR(lowerAngle, (share * 0.8f + (1 - share) * 0.4f) * maxX, 1e-4f);
    EXPECT_NEAR(SkeletonPose::GetDoF(rig.skeleton, local, upper).x, share * 0.4f, 1e-4f);
}

// With the hand missing there is no child to take the twist. Share 0 would otherwise strip it all
// from the lower arm, so an unchanged rotation proves that the pair was skipped.
TEST(HumanTwist, UnmappedBonesAreSkipped)
{
    HumanRigOptions o;
    o.missingBones = {kLeftHand};
    HumanRig rig(o);
    rig.human->m_ForeArmTwist = 0;
    SkeletonPose* local = rig.NewPose();
    SkeletonPose* global = rig.NewPose();
    SkeletonPose::Copy(rig.defaultPose, local);
    SkeletonPose::SetDoF(rig.skeleton, local, {0.5f, 0, 0, 0}, rig.Node(kLeftLowerArm));
    const float4 before = local->m_X[size_t(rig.Node(kLeftLowerArm))].q;
    HumanTwistSolve(*rig.human, *local, *global, kLeftLowerArm, kLeftHand, rig.human->m_ForeArmTwist);
    ExpectSameRotation(local->m_X[size_t(rig.Node(kLeftLowerArm))].q, before, 0);
}
