/*
 * Checks the operations on whole human poses: copying, masking, blending, adding, accumulating and
 * mirroring. Busy builds recognisable poses from one number, so expected values can be worked out
 * by hand. Results are compared in two halves: the core that the operations change, and the extras
 * (look-at, goal weights, hints, grab) that masked operations and clearing leave alone. A default
 * HumanPose serves as the neutral core, with zero muscles and identity rotations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"

using namespace animation;

namespace
{
namespace pose_ops_tests
{
float4 Q(float x, float y, float z, float angle) { return evaltest::AxisAngle({x, y, z, 0}, angle); }

// A pose with every element set to something of its own.
HumanPose Busy(float k)
{
    HumanPose p;
    p.m_RootX = {{k, 2 * k, 3 * k, 0}, Q(1, 2, 3, k), {1, 1, 1, 1}};
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        // The axis changes with g, so a goal that lands in another goal's slot is noticed.
        p.m_GoalArray[g].m_X = {{k + float(g), -k, 0.5f * k, 0}, Q(float(g) + 1, 1, 0, 0.3f * k), {1, 1, 1, 1}};
        p.m_GoalArray[g].m_WeightT = 0.25f * float(g);
        p.m_GoalArray[g].m_HintT = {1, 2, 3, 0};
    }
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        p.m_DoFArray[i] = k * 0.01f * float(i + 1);
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        p.m_LeftHandPose.m_DoFArray[i] = -k * 0.02f * float(i);
        p.m_RightHandPose.m_DoFArray[i] = k * 0.03f * float(i);
    }
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        p.m_TDoFArray[t] = {k * float(t), -k, k * 0.5f, 0};
    p.m_LookAtPosition = {4, 5, 6, 0};
    p.m_LookAtWeight = {0.1f, 0.2f, 0.3f, 0.4f};
    p.m_LeftHandPose.m_Grab = 0.7f;
    return p;
}


// Body, hands and TDoFs, and the root and goal X-forms.
void ExpectSameCore(const HumanPose& a, const HumanPose& b, float tolerance = 1e-5f)
{
    // Goal weights, hints, look-at and grab are left out here and belong to ExpectExtrasOf.
    // Rotations pass with either sign.
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << i;
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance);
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance);
    }
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        EXPECT_NEAR(a.m_TDoFArray[t].x, b.m_TDoFArray[t].x, tolerance);
        EXPECT_NEAR(a.m_TDoFArray[t].y, b.m_TDoFArray[t].y, tolerance);
        EXPECT_NEAR(a.m_TDoFArray[t].z, b.m_TDoFArray[t].z, tolerance);
    }
    evaltest::ExpectNear3(a.m_RootX.t, b.m_RootX.t, tolerance);
    evaltest::ExpectSameRotation(a.m_RootX.q, b.m_RootX.q, tolerance);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        evaltest::ExpectNear3(a.m_GoalArray[g].m_X.t, b.m_GoalArray[g].m_X.t, tolerance);
        evaltest::ExpectSameRotation(a.m_GoalArray[g].m_X.q, b.m_GoalArray[g].m_X.q, tolerance);
    }
}

// Samples one value of each kind and compares exactly, as extras are kept rather than computed.
void ExpectExtrasOf(const HumanPose& pose, const HumanPose& from)
{
    EXPECT_EQ(pose.m_LookAtPosition.y, from.m_LookAtPosition.y);
    EXPECT_EQ(pose.m_LookAtWeight.w, from.m_LookAtWeight.w);
    EXPECT_EQ(pose.m_GoalArray[3].m_WeightT, from.m_GoalArray[3].m_WeightT);
    EXPECT_EQ(pose.m_GoalArray[1].m_HintT.z, from.m_GoalArray[1].m_HintT.z);
    EXPECT_EQ(pose.m_LeftHandPose.m_Grab, from.m_LeftHandPose.m_Grab);
}
} // namespace pose_ops_tests
} // namespace

using pose_ops_tests::Busy;
using pose_ops_tests::ExpectExtrasOf;
using pose_ops_tests::ExpectSameCore;

// A masked copy writes the whole core: selected elements come from the source and the others
// become neutral instead of keeping the destination's value.
TEST(HumanPoseOperations, MaskedCopies)
{
    const HumanPose source = Busy(1);
    HumanPose plain = Busy(2), masked = Busy(2);
    HumanPoseCopy(plain, source);
    HumanPoseCopyMasked(masked, source, HumanPoseMaskFull());
    ExpectSameCore(masked, plain, 0);
    ExpectExtrasOf(masked, Busy(2));

    // word2 63 but word0 not full: the per-element way, same result for the set bits.
    HumanPoseMask partial = HumanPoseMaskFull();
    // Bit 1 stands for muscle 0, so that muscle must end at 0 and not at the 0.02 the destination
    // held.
    HumanPoseMaskSetBit(partial, 1, false);
    HumanPose perElement = Busy(2);
    HumanPoseCopyMasked(perElement, source, partial);
    EXPECT_EQ(perElement.m_DoFArray[0], 0.0f);
    EXPECT_EQ(perElement.m_DoFArray[1], source.m_DoFArray[1]);
    EXPECT_EQ(perElement.m_RootX.t.y, source.m_RootX.t.y);

    HumanPose none = Busy(2);
    // With an empty mask nothing is selected, so the core ends up neutral while the extras remain.
    HumanPoseCopyMasked(none, source, HumanPoseMask{});
    ExpectSameCore(none, HumanPose(), 0);
    ExpectExtrasOf(none, Busy(2));
}

// Applying a mask works in place: elements outside it become neutral, those inside keep their
// value.
TEST(HumanPoseOperations, ApplyMaskAndClearKeepTheExtras)
{
    HumanPose p = Busy(1);
    HumanPoseMask mask;
    HumanPoseMaskSetBit(mask, kMaskFirstGoalBit + 2, true);
    HumanPoseMaskSetBit(mask, kMaskFirstMuscleBit + 54, true);
    HumanPoseApplyMask(p, mask);
    // Muscle 53 held 0.54 and sits right beside the selected muscle 54, so an index off by one
    // would fail here.
    EXPECT_EQ(p.m_DoFArray[53], 0.0f);
    EXPECT_EQ(p.m_DoFArray[54], Busy(1).m_DoFArray[54]);
    EXPECT_EQ(p.m_GoalArray[2].m_X.t.x, Busy(1).m_GoalArray[2].m_X.t.x);
    // An unselected goal gets the identity rotation, not a zero quaternion.
    EXPECT_EQ(p.m_GoalArray[1].m_X.q.w, 1.0f);
    HumanPoseClear(p);
    ExpectSameCore(p, HumanPose(), 0);
    ExpectExtrasOf(p, Busy(1));
}

TEST(HumanPoseOperations, BlendMasked)
{
    const HumanPose source = Busy(1);
    const HumanPoseMask full = HumanPoseMaskFull();
    // Zero, negative and NaN weights all leave the destination untouched. NaN fails every ordered
    // comparison, so the order in which a weight test is written matters.
    for (float t : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        HumanPose d = Busy(3);
        HumanPoseBlendMasked(d, source, full, t);
        ExpectSameCore(d, Busy(3), 0);
    }
    // A weight above 1 acts as 1. Extrapolating with 2.5 would take the root's x from 3 past 1 to
    // -2.
    for (float t : {1.0f, 2.5f})
    {
        HumanPose d = Busy(3);
        HumanPoseBlendMasked(d, source, full, t);
        EXPECT_EQ(d.m_RootX.q.x, source.m_RootX.q.x) << "copied, not normalised";
        EXPECT_EQ(d.m_DoFArray[7], source.m_DoFArray[7]);
        EXPECT_EQ(d.m_TDoFArray[5].x, source.m_TDoFArray[5].x);
        ExpectExtrasOf(d, Busy(3));
    }
    HumanPose half = Busy(3);
    HumanPoseBlendMasked(half, source, full, 0.5f);
    EXPECT_NEAR(half.m_DoFArray[10], 0.5f * (Busy(3).m_DoFArray[10] + source.m_DoFArray[10]), 1e-6f);
    // The root's x is 3 in the destination and 1 in the source, so halfway is 2.
    EXPECT_NEAR(half.m_RootX.t.x, 2.0f, 1e-6f);
}

// Adding the default pose multiplies rotations by the identity and adds zeros, so that check needs
// the usual tolerance; weight 0 is compared with tolerance 0.
TEST(HumanPoseOperations, AddMaskedWithWeightZeroOrIdentityChangesNothing)
{
    const HumanPoseMask full = HumanPoseMaskFull();
    HumanPose d = Busy(2);
    HumanPoseAddMasked(d, Busy(1), full, 0);
    ExpectSameCore(d, Busy(2), 0);
    HumanPoseAddMasked(d, HumanPose(), full, 1);
    ExpectSameCore(d, Busy(2));
    HumanPoseAddMasked(d, Busy(1), full, 1);
    // Muscle 3 is 0.08 in the destination and 0.04 in the source, giving 0.12.
    EXPECT_NEAR(d.m_DoFArray[3], Busy(2).m_DoFArray[3] + Busy(1).m_DoFArray[3], 1e-6f);
}

// The order is begin, any number of weighted adds, then end with the total weight. Begin must wipe
// the earlier result, as acc is reused throughout.
TEST(HumanPoseOperations, Accumulation)
{
    const HumanPose source = Busy(1);
    HumanPose acc;
    HumanPoseAccumulateBegin(acc);
    HumanPoseAccumulate(acc, source, 1);
    HumanPoseAccumulateEnd(acc, 1.0f);
    ExpectSameCore(acc, source);

    HumanPoseAccumulateBegin(acc);
    // Nothing was added, so the rotation sums have no length and must become the identity.
    HumanPoseAccumulateEnd(acc, 0.0f);
    EXPECT_EQ(acc.m_RootX.q.w, 1.0f);
    EXPECT_EQ(acc.m_GoalArray[3].m_X.q.w, 1.0f);

    // q and -q: the second is turned into the first's hemisphere.
    HumanPose negated = source;
    negated.m_RootX.q = {-source.m_RootX.q.x, -source.m_RootX.q.y, -source.m_RootX.q.z, -source.m_RootX.q.w};
    HumanPoseAccumulateBegin(acc);
    HumanPoseAccumulate(acc, source, 0.5f);
    // Without the change of sign the two halves would cancel to a zero quaternion.
    HumanPoseAccumulate(acc, negated, 0.5f);
    HumanPoseAccumulateEnd(acc, 1.0f);
    // Dot4 is used without fabs, so the result must also keep the sign of the first pose.
    EXPECT_NEAR(Dot4(acc.m_RootX.q, source.m_RootX.q), 1.0f, 1e-6f);
}

TEST(HumanPoseOperations, AlgebraAndMirror)
{
    const HumanPose a = Busy(1);
    HumanPose d = a;
    // The same pose is output and both inputs, so each element has to be read before it is
    // overwritten.
    HumanPoseSub(d, d, d);
    ExpectSameCore(d, HumanPose());

    HumanPose sum, back;
    HumanPoseAdd(sum, Busy(2), a);
    // The second argument minus the third: muscle 20 goes from 0.42 to 0.63 in the sum and back to
    // 0.42.
    HumanPoseSub(back, sum, a);
    EXPECT_NEAR(back.m_DoFArray[20], Busy(2).m_DoFArray[20], 1e-6f);

    HumanPose weighted = a;
    HumanPoseWeight(weighted, weighted, 0);
    ExpectSameCore(weighted, HumanPose());

    HumanPose mirrored = a;
    HumanPoseMirror(mirrored);
    // Some muscles flip their sign in place, while paired ones swap sides: muscle 37 takes the
    // value of 46.
    EXPECT_EQ(mirrored.m_DoFArray[1], -a.m_DoFArray[1]);
    EXPECT_EQ(mirrored.m_DoFArray[37], a.m_DoFArray[46]);
    // Goals 0 and 1 trade places and x is negated, so the 2 of goal 1 becomes -2 in goal 0.
    EXPECT_EQ(mirrored.m_GoalArray[0].m_X.t.x, -a.m_GoalArray[1].m_X.t.x);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, a.m_GoalArray[0].m_WeightT) << "weights stay";
    // Mirroring twice must restore the core.
    HumanPoseMirror(mirrored);
    ExpectSameCore(mirrored, a);
    EXPECT_EQ(mirrored.m_TDoFArray[3].w, 0.0f);
}
