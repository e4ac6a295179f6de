// The per-frame avatar steps: root motion and the pivot between the feet,
// the feet lock, values into skeleton poses, and one whole human frame on a
// rig-builder humanoid (retarget, IK, twist and the write into the avatar).
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"
#include "tests/support/HumanRig.h"

using namespace animation;
using evaltest::ExpectNear3;
using evaltest::ExpectSameRotation;
using testsupport::HumanRig;
using testsupport::HumanRigOptions;

namespace
{
namespace avatar_eval_tests
{
// One animator's records on a rig.
struct AvatarEvalAnimator
{
    // Declared first so that it is built before the constructor body, which takes the allocator
    // and the avatar from it to make the other records.
    HumanRig rig;
    AvatarEvalInput* input;
    AvatarMemory* memory;
    AvatarEvalOutput* output;
    AvatarScratch* scratch;

    // The scratch is created from the avatar first and bound last, so a test gets an animator
    // whose records are ready for the evaluation steps.
    explicit AvatarEvalAnimator(const HumanRigOptions& options = {}) : rig(options)
    {
        roduziz::memory::Allocator& a = rig.Allocator();
        input = CreateAvatarEvalInput(a);
        memory = CreateAvatarMemory(rig.avatar, a);
        output = CreateAvatarEvalOutput(rig.avatar, a);
        scratch = CreateAvatarScratch(rig.avatar, false, a);
        BindAvatarScratch(scratch, true, nullptr, a);
    }
    // A reference into the scratch, so what a test writes here is what the steps read, and what
    // they write back is what the test checks.
    RootMotionOutput& Motion() { return *scratch->m_RootMotion; }
    HumanPose& B() { return *scratch->m_HumanPoseB; }
    HumanGoal& Goal(uint32_t g) { return B().m_GoalArray[g]; }
};
} // namespace avatar_eval_tests
} // namespace

using avatar_eval_tests::AvatarEvalAnimator;

// A delta is velocity times time: (2, 0, 4) over 0.5 s moves (1, 0, 2), and 1 radian a second
// about y turns 0.5 radians.
TEST(AvatarEvaluation, MotionDeltas)
{
    RootMotionOutput m;
    m.m_DeltaTime = 0.5f;
    m.m_Velocity = {2, 0, 4, 0};
    m.m_AngularVelocity = {0, 1, 0, 0};
    const xform d = GetMotionDeltaX(m);
    ExpectNear3(d.t, {1, 0, 2, 0});
    ExpectSameRotation(d.q, evaltest::AxisAngle({0, 1, 0, 0}, 0.5f));
    // The inverse divides by the same 0.5 s, so 3 units become 6 a second and a 0.25 turn about x
    // becomes 0.5 a second.
    SetMotionDeltaX(m, {{3, 0, 0, 0}, evaltest::AxisAngle({1, 0, 0, 0}, 0.25f), {1, 1, 1, 1}});
    ExpectNear3(m.m_Velocity, {6, 0, 0, 0});
    ExpectNear3(m.m_AngularVelocity, {0.5f, 0, 0, 0});
    // The delta still moves (1, 0, 2), but with no time to divide by, the velocity must come out
    // zero and not infinite.
    m.m_DeltaTime = 0;
    SetMotionDeltaX(m, d);
    ExpectNear3(m.m_Velocity, {0, 0, 0, 0});
}

// With a zero delta time the velocities are cleared, and the stored pivot weight of 0.9 gives way
// to an even 0.5. The feet stand at x = -0.1 and x = 0.1, so the pivot lands at 0.
TEST(AvatarEvaluation, NoTimeNoVelocityAndAnEvenPivot)
{
    AvatarEvalAnimator an;
    an.memory->m_FirstEval = false;
    an.memory->m_PivotWeight = 0.9f;
    an.Motion().m_DeltaTime = 0;
    an.Motion().m_Velocity = {1, 2, 3, 0};
    an.Motion().m_AngularVelocity = {0, 1, 0, 0};
    an.Motion().m_PlanarMotionWeight = 1;
    an.Goal(kLeftFootGoal).m_X.t = {-0.1f, 0, 0, 0};
    an.Goal(kRightFootGoal).m_X.t = {0.1f, 0, 0, 0};
    IntegrateRootMotion(*an.rig.avatar, *an.input, *an.scratch, *an.memory, *an.output);
    // The tolerance of 0 asks for exact zeros, not merely small velocities.
    ExpectNear3(an.Motion().m_Velocity, {0, 0, 0, 0}, 0);
    ExpectNear3(an.Motion().m_AngularVelocity, {0, 0, 0, 0}, 0);
    EXPECT_EQ(an.memory->m_PivotWeight, 0.5f);
    ExpectNear3(an.memory->m_Pivot, {0, 0, 0, 0});
}

// The same motion runs twice and differs only in the first-evaluation flag. The first time the
// root moves by the plain motion, (0, 0, 1). Afterwards the pivot correction adds (5, 0, 4) on
// top, which brings it to the stored pivot.
TEST(AvatarEvaluation, FirstEvaluationHasNoPivotCorrection)
{
    for (bool first : {true, false})
    {
        AvatarEvalAnimator an;
        an.memory->m_FirstEval = first;
        // Far from the feet on purpose, so that a correction on the first evaluation would show as
        // a jump of several units.
        an.memory->m_Pivot = {5, 0, 5, 0};
        an.Motion().m_DeltaTime = 1;
        an.Motion().m_Velocity = {0, 0, 1, 0};
        an.Motion().m_PlanarMotionWeight = 1;
        IntegrateRootMotion(*an.rig.avatar, *an.input, *an.scratch, *an.memory, *an.output);
        if (first)
            ExpectNear3(an.output->m_RootX.t, {0, 0, 1, 0});
        else
            ExpectNear3(an.output->m_RootX.t, {5, 0, 5, 0}); // the feet carried by the motion are pulled back to the pivot
    }
}

// The human scale applies to the translation and not to the turn: 1 a second for 0.5 s is 0.5,
// doubled to 1, while the rotation stays at 0.5 radians.
TEST(AvatarEvaluation, AdvanceMovesTheAvatarByItsMotion)
{
    AvatarEvalAnimator an;
    an.rig.human->m_Scale = 2;
    an.Motion().m_DeltaTime = 0.5f;
    an.Motion().m_Velocity = {0, 0, 1, 0};
    an.Motion().m_AngularVelocity = {0, 1, 0, 0};
    AdvanceAvatarX(*an.rig.avatar, *an.input, *an.scratch, *an.memory);
    ExpectNear3(an.memory->m_AvatarX.t, {0, 0, 1, 0});
    ExpectSameRotation(an.memory->m_AvatarX.q, evaltest::AxisAngle({0, 1, 0, 0}, 0.5f));
}

// The stored foot starts at the origin and the goal lies on x, so the foot's x after one second is
// the distance the lock let it travel. That distance is the smaller of the allowed speed times the
// time and the distance to the goal.
TEST(AvatarEvaluation, FeetLock)
{
    const struct
    {
        float footSpeed, goalDistance, expectedMove;
        bool first;
    } cases[] = {
        {0.05f, 0.05f, 0, false}, // slow: held
        {1.5f, 2, 2, false},      // fast: doubled to 3 a second, limited to the goal
        {1.5f, 5, 3, false},      // fast, far: 3 units
        {1.5f, 5, 0, true},       // first evaluation: no lock, the stored foot stays
    };
    for (const auto& c : cases)
    {
        AvatarEvalAnimator an;
        an.input->m_FeetLock = true;
        an.input->m_DeltaTime = 1;
        an.memory->m_FirstEval = c.first;
        an.Motion().m_DeltaTime = 1;
        an.Motion().m_LeftFootSpeedT = c.footSpeed;
        an.Goal(kLeftFootGoal).m_X.t = {c.goalDistance, 0, 0, 0};
        // The tests pass 1 together with the left foot's goal and 0 together with the right
        // foot's.
        ApplyFootGoal(1, *an.rig.avatar, *an.input, *an.memory, *an.output, *an.scratch);
        EXPECT_NEAR(an.memory->m_LeftFootX.t.x, c.expectedMove, 1e-5f) << c.footSpeed << " " << c.goalDistance;
        // Both weights must be full in each case, including the first evaluation, where the lock
        // itself does nothing.
        EXPECT_EQ(an.Goal(kLeftFootGoal).m_WeightT, 1.0f);
        EXPECT_EQ(an.Goal(kLeftFootGoal).m_WeightR, 1.0f);
        if (!c.first)
        {
            EXPECT_NEAR(an.Goal(kLeftFootGoal).m_X.t.x, c.expectedMove, 1e-5f) << "the goal is the stored foot";
        }
    }
}

// With the lock on but no time passed, neither the stored foot nor the goal may change.
TEST(AvatarEvaluation, FeetLockNeedsTime)
{
    AvatarEvalAnimator an;
    an.input->m_FeetLock = true;
    an.input->m_DeltaTime = 0;
    // Cleared so that the zero time alone is what keeps the lock from acting.
    an.memory->m_FirstEval = false;
    an.Goal(kRightFootGoal).m_X.t = {0.3f, 0, 0, 0};
    ApplyFootGoal(0, *an.rig.avatar, *an.input, *an.memory, *an.output, *an.scratch);
    ExpectNear3(an.memory->m_RightFootX.t, {0, 0, 0, 0}, 0);
    EXPECT_EQ(an.Goal(kRightFootGoal).m_X.t.x, 0.3f);
}

TEST(AvatarEvaluation, FeetSpacingMovesTheGoalsSideways)
{
    AvatarEvalAnimator an;
    an.rig.human->m_FeetSpacing = 0.1f;
    // The spacing is applied along the goal's own axes, so a turned foot shows whether the goal's
    // rotation is taken into account.
    an.Goal(kLeftFootGoal).m_X.q = evaltest::AxisAngle({0, 1, 0, 0}, 3.14159265f / 2);
    ApplyFootGoal(1, *an.rig.avatar, *an.input, *an.memory, *an.output, *an.scratch);
    // (0, 0, -0.1) turned a quarter about y is (-0.1, 0, 0).
    ExpectNear3(an.Goal(kLeftFootGoal).m_X.t, {-0.1f, 0, 0, 0});
}

TEST(AvatarEvaluation, ValuesIntoPosesOnlyWhereTheMaskAllows)
{
    HumanRig rig;
    roduziz::memory::Allocator& a = rig.Allocator();
    ValueArrayConstant* constant = CreateValueArrayConstant(kPositionValue, 3, a);
    ValueArray* values = CreateValueArray(constant, a);
    for (uint32_t i = 0; i < 3; ++i)
        values->m_PositionValues[i] = {float(i) + 10, 0, 0, 0};
    // Nodes 1 to 3 read values 0 to 2, which hold 10, 11 and 12 on x. The other nodes keep the
    // default index, which means that they have no value.
    std::vector<NodeValueIndex> map(rig.NodeCount());
    map[1].m_T = 0;
    map[2].m_T = 1;
    map[3].m_T = 2;
    // A mask entry of -1 lets the node be written, and 5 keeps it as it was. Only node 2 is open
    // here.
    std::vector<int32_t> mask(rig.NodeCount(), 5);
    mask[2] = -1;
    SkeletonPose* out = rig.NewPose();
    BuildSkeletonPoseFromValues(*rig.skeleton, *rig.defaultPose, *values, map.data(), *out, mask.data(), 0);
    EXPECT_EQ(out->m_X[2].t.x, 11.0f);
    EXPECT_EQ(out->m_X[1].t.x, 0.0f) << "a human bone: left alone";
    EXPECT_EQ(out->m_X[3].t.x, 0.0f);
    // Node 5 has no value, but the mask is checked before the default pose is used, so it stays at
    // the origin too.
    ExpectNear3(out->m_X[5].t, {0, 0, 0, 0});
    // A null mask protects nothing, so node 3 now gets its 12.
    BuildSkeletonPoseFromValues(*rig.skeleton, *rig.defaultPose, *values, map.data(), *out, nullptr, 0);
    EXPECT_EQ(out->m_X[3].t.x, 12.0f);
    ExpectNear3(out->m_X[5].t, rig.defaultPose->m_X[5].t); // no value: the default pose

    out->m_X[3].t = {7, 7, 7, 0};
    // The way back uses the same map, so node 3 lands in value 2.
    SkeletonPoseToValues(rig.NodeCount(), *out, map.data(), *values);
    EXPECT_EQ(values->m_PositionValues[2].y, 7.0f);
}

// The steps run in frame order because each works on what the one before left in the shared
// scratch, memory and output. Root motion comes first, then retargeting, IK, the write into the
// avatar's skeleton and finally the avatar's own move.
TEST(AvatarEvaluation, OneHumanFrameThroughRetargetIKAndTwist)
{
    HumanRigOptions options;
    options.axesType = 2;
    AvatarEvalAnimator an(options);
    an.input->m_DeltaTime = 1.0f / 30;
    an.input->m_FeetGoals = true;
    an.Motion().m_DeltaTime = an.input->m_DeltaTime;
    an.Motion().m_Velocity = {0, 0, 0.3f, 0};
    an.Motion().m_PlanarMotionWeight = 1;
    HumanPose& b = an.B();
    b.m_RootX.t = {0, 1, 0, 0};
    b.m_DoFArray[21] = 0.3f;
    b.m_DoFArray[41] = 0.6f; // a twisted left upper arm
    b.m_DoFArray[43] = -0.5f;
    b.m_GoalArray[kLeftFootGoal].m_X.t = {-0.1f, 0.08f, 0, 0};
    b.m_GoalArray[kRightFootGoal].m_X.t = {0.1f, 0.08f, 0, 0};

    IntegrateRootMotion(*an.rig.avatar, *an.input, *an.scratch, *an.memory, *an.output);
    RetargetHumanPose(*an.rig.avatar, *an.input, *an.scratch, *an.memory, *an.output, true);
    // The animator's own goal for the left hand, in the avatar's space.
    const float4 handGoal{-0.45f, 1.25f, 0.2f, 0};
    b.m_GoalArray[kLeftHandGoal].m_X.t = handGoal;
    b.m_GoalArray[kLeftHandGoal].m_WeightT = 1;
    RunHumanIKPass(*an.rig.avatar, *an.scratch, *an.memory, *an.output, true);
    EXPECT_EQ(b.m_GoalArray[kLeftHandGoal].m_WeightT, 0.0f) << "weights are spent";
    WriteHumanToAvatarSkeleton(*an.rig.avatar, *an.scratch, an.output->m_RootX, *an.output);

    // The skeleton pose holds each node relative to its parent, so the hand can be compared with
    // its goal only after the chain is composed.
    SkeletonPose* global = an.rig.NewPose();
    SkeletonPose::ComputeGlobal(an.rig.skeleton, an.scratch->m_SkeletonPose.Get(), global);
    const int32_t hand = an.rig.Node(kLeftHand);
    ExpectNear3(global->m_X[size_t(hand)].t, handGoal, 2e-4f);
    // The twist was shared out: the upper arm kept its share of its own.
    const float kept = SkeletonPose::GetDoF(an.rig.skeleton, an.scratch->m_SkeletonPose.Get(), an.rig.Node(kLeftUpperArm)).x;
    // Only the size is bounded, so the test does not depend on the sign or on the exact share.
    EXPECT_LT(std::fabs(kept), 0.45f);
    AdvanceAvatarX(*an.rig.avatar, *an.input, *an.scratch, *an.memory);
    // 0.3 a second for a thirtieth of a second is 0.01.
    ExpectNear3(an.memory->m_AvatarX.t, {0, 0, 0.01f, 0}, 1e-6f);
}
