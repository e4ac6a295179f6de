// Look-at, goal IK, goal hints and moving an end bone's twist to its parent,
// on rig-builder humanoids.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Evaluation/HumanSkeleton.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"
#include "tests/support/HumanRig.h"

using namespace animation;
using evaltest::ExpectNear3;
using evaltest::ExpectSameRotation;
using testsupport::HumanRig;
using testsupport::HumanRigOptions;

namespace
{
namespace ik_tests
{
// The poses one IK solve works on. It keeps a reference to the rig, so the rig must outlive it.
struct Poses
{
    HumanRig& rig;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;

    explicit Poses(HumanRig& r) : rig(r), local(r.NewPose()), global(r.NewPose()), scratch(r.NewPose())
    {
        // The solve starts from the default pose with a matching global pose. Scratch is left as
        // NewPose gave it.
        SkeletonPose::Copy(rig.defaultPose, local);
        SkeletonPose::ComputeGlobal(rig.skeleton, local, global);
    }
    float4 Position(int32_t bone)
    {
        // Solves and SetDoF calls change the local pose, so the global one is rebuilt on every
        // query. Tests also rely on this side effect to refresh p.global before passing it on.
        SkeletonPose::ComputeGlobal(rig.skeleton, local, global);
        return global->m_X[size_t(rig.Node(bone))].t;
    }
};

// The angle in radians between two vectors of any length but zero.
float Angle(const float4& a, const float4& b)
{
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) /
                    std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    // Rounding can push the cosine just past 1 or -1, where acos returns NaN, so it is clamped
    // first.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

float4 Minus(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }

// Where the head looks: -y of its axes frame.
float4 HeadLook(Poses& p)
{
    SkeletonPose::ComputeGlobal(p.rig.skeleton, p.local, p.global);
    const int32_t head = p.rig.Node(kHead);
    // The node's global rotation times postQ turns the axes frame into world space.
    const float4 axes = QuatMul(p.global->m_X[size_t(head)].q, p.rig.Axes(head).postQ);
    return Rotate(axes, {0, -1, 0, 0});
}
} // namespace ik_tests
} // namespace

using ik_tests::Angle;
using ik_tests::Minus;
using ik_tests::Poses;

// Runs the same goal through four axes types, since the solve has to reach it however the joint
// axes are described.
TEST(HumanIK, TwoBoneGoalIsReachedAtFullWeight)
{
    for (int32_t type : {0, 1, 2, 3})
    {
        HumanRigOptions o;
        o.axesType = type;
        HumanRig rig(o);
        Poses p(rig);
        HumanPose pose;
        const float4 goal{-0.4f, 1.3f, 0.2f, 0};
        pose.m_GoalArray[kLeftHandGoal].m_X.t = goal;
        pose.m_GoalArray[kLeftHandGoal].m_WeightT = 1;
        HumanSolveIK(*rig.human, pose, *p.local, *p.global, *p.scratch);
        ExpectNear3(p.Position(kLeftHand), goal, 1e-4f);
        // The right hand goal has no weight, so that hand must still be at its rest position.
        ExpectNear3(p.Position(kRightHand), {0.7f, 1.5f, 0, 0}, 1e-5f);
    }
}

// Runs three solves: a position goal to bend the arm, a hint alone to swing the elbow, then a
// rotation goal alone on the other arm. Neither of the last two may move its hand.
TEST(HumanIK, HintAloneAndRotationAlone)
{
    HumanRig rig;
    Poses p(rig);
    HumanPose pose;
    pose.m_GoalArray[kLeftHandGoal].m_X.t = {-0.5f, 1.4f, 0.1f, 0};
    pose.m_GoalArray[kLeftHandGoal].m_WeightT = 1;
    HumanSolveIK(*rig.human, pose, *p.local, *p.global, *p.scratch);
    // The elbow's offset from the shoulder-hand line, and a hint on the other side.
    const float4 top = p.Position(kLeftUpperArm), end = p.Position(kLeftHand);
    // Removes from a point its part along the shoulder-hand line. k is how far along the line the
    // point projects, so what remains is perpendicular to it.
    auto offset = [&](const float4& point) {
        const float4 axis = Minus(end, top), v = Minus(point, top);
        const float k = (v.x * axis.x + v.y * axis.y + v.z * axis.z) / (axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        return float4{v.x - k * axis.x, v.y - k * axis.y, v.z - k * axis.z, 0};
    };
    const float4 before = offset(p.Position(kLeftLowerArm));
    const float4 axis = Minus(end, top);
    // The cross product of the line and the elbow offset, at right angles to both. With w at 0,
    // QuatNormalize scales it like a plain vector.
    const float4 across = QuatNormalize({axis.y * before.z - axis.z * before.y, axis.z * before.x - axis.x * before.z,
                                         axis.x * before.y - axis.y * before.x, 0});
    // Scaling across by this length makes both directions equally long, so the cosine -0.5 and
    // sine 0.866 of 120 degrees give a true turn of the offset.
    const float b = std::sqrt(before.x * before.x + before.y * before.y + before.z * before.z);
    // 120 degrees round the line from where the elbow is.
    const float4 side{-0.5f * before.x + 0.866f * b * across.x, -0.5f * before.y + 0.866f * b * across.y,
                      -0.5f * before.z + 0.866f * b * across.z, 0};
    // The second solve continues from the bent arm. Turning the position weight off leaves the
    // hint as the active part, so the hand has to stay at end.
    pose.m_GoalArray[kLeftHandGoal].m_WeightT = 0;
    pose.m_GoalArray[kLeftHandGoal].m_HintT = {top.x + 5 * side.x, top.y + 5 * side.y, top.z + 5 * side.z, 0};
    pose.m_GoalArray[kLeftHandGoal].m_HintWeightT = 1;
    HumanSolveIK(*rig.human, pose, *p.local, *p.global, *p.scratch);
    const float4 after = offset(p.Position(kLeftLowerArm));
    EXPECT_NEAR(Angle(after, side), 0.0f, 1e-3f) << "the elbow swings over to the hint's side";
    ExpectNear3(p.Position(kLeftHand), end, 1e-5f);

    // Fresh poses, so the bent left arm plays no part in the rotation check.
    Poses r(rig);
    HumanPose turn;
    const float4 want = evaltest::AxisAngle({0, 1, 0, 0}, 0.4f);
    // Goal rotations are given in the hand's axes frame, so postQ is applied to the wanted node
    // rotation. The solve takes it out again, which is why the last check compares with plain
    // want.
    turn.m_GoalArray[kRightHandGoal].m_X.q = QuatMul(want, rig.Axes(rig.Node(kRightHand)).postQ);
    turn.m_GoalArray[kRightHandGoal].m_WeightR = 1;
    HumanSolveIK(*rig.human, turn, *r.local, *r.global, *r.scratch);
    ExpectNear3(r.Position(kRightHand), {0.7f, 1.5f, 0, 0}, 1e-5f);
    ExpectSameRotation(SkeletonPose::GlobalRotation(rig.skeleton, r.local, rig.Node(kRightHand)), want, 1e-4f);
}

TEST(HumanIK, LookAtClampKeepsNearTargetsAndPullsFarOnes)
{
    HumanRig rig;
    Poses p(rig);
    const float4 origin{0, 1.72f, 0.08f, 0};
    // A target two units from origin, turned from straight ahead (+z) in the horizontal plane.
    auto at = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180;
        return float4{origin.x + 2 * std::sin(a), origin.y, origin.z + 2 * std::cos(a), 0};
    };
    ExpectNear3(HumanLookAtClampTarget(*rig.human, *p.global, at(60), 0.5f), at(60), 1e-4f);
    const float4 pulled = HumanLookAtClampTarget(*rig.human, *p.global, at(120), 0.5f);
    const float4 forward{0, 0, 1, 0};
    // At c = 0.5 a target at 120 degrees must be pulled in noticeably, yet not as far as the 60
    // degrees that passed untouched above.
    EXPECT_LT(Angle(Minus(pulled, origin), forward), 100 * 3.14159265f / 180);
    EXPECT_GT(Angle(Minus(pulled, origin), forward), 60 * 3.14159265f / 180);
    // Small c leaves all but targets almost behind alone; straight behind stays as it is.
    ExpectNear3(HumanLookAtClampTarget(*rig.human, *p.global, at(150), 0.01f), at(150), 1e-4f);
    const float4 behind{origin.x, origin.y, origin.z - 2, 0};
    ExpectNear3(HumanLookAtClampTarget(*rig.human, *p.global, behind, 0.5f), behind, 0);
}

// The x lane of the look-at weight turns nothing by itself. With y, z and w at zero the local
// rotations have to stay at the default pose.
TEST(HumanIK, LookAtWeightsZeroOrClampAloneDoNothing)
{
    HumanRig rig;
    for (float c : {0.0f, 0.7f})
    {
        Poses p(rig);
        HumanPose pose;
        pose.m_LookAtPosition = {1, 1.7f, 1, 0};
        pose.m_LookAtWeight = {c, 0, 0, 0};
        HumanSolveIK(*rig.human, pose, *p.local, *p.global, *p.scratch);
        for (uint32_t i = 0; i < rig.NodeCount(); ++i)
            ExpectSameRotation(p.local->m_X[i].q, rig.defaultPose->m_X[i].q, 0);
    }
}

// With the neck and both eyes missing, the head weight alone drives the turn. The remaining angle
// tells how many steps were taken.
TEST(HumanIK, HeadTurnsInThreeStepsWithoutANeck)
{
    HumanRigOptions o;
    o.missingBones = {kNeck, kLeftEye, kRightEye};
    HumanRig rig(o);
    Poses p(rig);
    const float4 head = p.Position(kHead);
    const float a = 20 * 3.14159265f / 180;
    HumanPose pose;
    // The target stands three units away and 20 degrees to the side, level with the head.
    pose.m_LookAtPosition = {head.x + 3 * std::sin(a), head.y, head.z + 3 * std::cos(a), 0};
    pose.m_LookAtWeight = {0, 0, 0.5f, 0};
    const float before = Angle(ik_tests::HeadLook(p), Minus(float4{pose.m_LookAtPosition.x, pose.m_LookAtPosition.y, pose.m_LookAtPosition.z, 0}, head));
    HumanSolveIK(*rig.human, pose, *p.local, *p.global, *p.scratch);
    const float after = Angle(ik_tests::HeadLook(p), Minus(float4{pose.m_LookAtPosition.x, pose.m_LookAtPosition.y, pose.m_LookAtPosition.z, 0}, head));
    // Each step turns a quarter (h squared) of what is left: three leave about 0.42, two 0.56, one 0.75.
    EXPECT_GT(after / before, 0.36f);
    // The bounds 0.36 and 0.49 admit three steps and rule out two (0.56) as well as four (0.32).
    EXPECT_LT(after / before, 0.49f);
}

TEST(HumanIK, GoalHints)
{
    HumanRigOptions o;
    o.scale = 0;
    HumanRig rig(o);
    Poses p(rig);
    SkeletonPose::SetDoF(rig.skeleton, p.local, {0, 0, 0.5f, 0}, rig.Node(kLeftLowerArm));
    // SetDoF changed the local pose alone. This call also rebuilds the global pose, which the hint
    // is computed from, so it has to come first.
    const float4 elbow = p.Position(kLeftLowerArm);
    ExpectNear3(HumanComputeGoalHint(*rig.human, *p.global, kLeftHandGoal), elbow, 0);
    ExpectNear3(HumanComputeGoalHint(*rig.human, *p.global, kRightFootGoal), p.Position(kRightLowerLeg), 0);
    rig.human->m_Scale = 1;
    const float4 hint = HumanComputeGoalHint(*rig.human, *p.global, kRightFootGoal);
    const float4 knee = p.Position(kRightLowerLeg);
    EXPECT_NEAR(std::sqrt((hint.x - knee.x) * (hint.x - knee.x) + (hint.y - knee.y) * (hint.y - knee.y) + (hint.z - knee.z) * (hint.z - knee.z)),
                0.25f, 1e-5f);
}

// Checks both sides of the threshold: a tiny twist leaves hand and lower arm as they were, a clear
// one is handed over in full.
TEST(HumanIK, TwistBelowTheThresholdIsNotMoved)
{
    HumanRig rig;
    Poses p(rig);
    const int32_t hand = rig.Node(kLeftHand);
    // A muscle value times its limit is an angle in radians, so dividing by the limit yields the
    // value for a twist of 0.01 degrees.
    const float small = 0.01f * 3.14159265f / 180 / rig.Axes(hand).limitMax.x;
    p.local->m_X[size_t(hand)].q = AxesMusclesToRotation(rig.Axes(hand), {small, 0, 0, 0});
    const float4 handBefore = p.local->m_X[size_t(hand)].q, armBefore = p.local->m_X[size_t(rig.Node(kLeftLowerArm))].q;
    HumanMoveTwistToParent(*rig.human, *p.local, *p.scratch, kLeftLowerArm, kLeftHand, 1, 0.05f);
    ExpectSameRotation(p.local->m_X[size_t(hand)].q, handBefore, 0);
    ExpectSameRotation(p.local->m_X[size_t(rig.Node(kLeftLowerArm))].q, armBefore, 0);

    // A larger twist moves into the lower arm; the hand keeps its rotation in space.
    const float4 twisted = AxesMusclesToRotation(rig.Axes(hand), {0.5f, 0, 0, 0});
    p.local->m_X[size_t(hand)].q = twisted;
    // Taken before the move. The lower arm gains the twist and the hand loses it, so the two
    // changes must cancel in the hand's global rotation.
    const float4 inSpace = SkeletonPose::GlobalRotation(rig.skeleton, p.local, hand);
    HumanMoveTwistToParent(*rig.human, *p.local, *p.scratch, kLeftLowerArm, kLeftHand, 1, 0.05f);
    ExpectSameRotation(SkeletonPose::GlobalRotation(rig.skeleton, p.local, hand), inSpace, 1e-5f);
    EXPECT_NEAR(SkeletonPose::GetDoF(rig.skeleton, p.local, hand).x, 0.0f, 1e-5f);
}
