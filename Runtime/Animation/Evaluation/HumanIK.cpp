/*
 * Turns a posed skeleton toward the look-at target and the foot and hand goals of a human pose,
 * and shares limb twist between neighbouring bones. HumanSolveIK runs the look-at first, then the
 * position and hint of each goal, then the goal rotations in a second loop. The steps share one
 * local and one global pose: turning a node leaves the global transforms below it out of date
 * until that chain is recomputed. Goal rotations are written to the local pose, with the scratch
 * pose as working space. A bone the rig lacks has node -1, and the steps that need it are skipped.
 */
#include "Runtime/Animation/Evaluation/HumanSkeleton.h"

#include "Runtime/Animation/Evaluation/HumanMath.h"

namespace animation
{
using namespace hmath;

namespace
{
constexpr float kDegrees = 57.29578f;

// A node without an axes record gives the identity, so products with PreQ and PostQ need no check.
float4 PreQ(const Skeleton& skeleton, int32_t node)
{
    const SkeletonAxes* axes = NodeAxes(skeleton, node);
    return axes ? axes->preQ : float4{0, 0, 0, 1};
}

float4 PostQ(const Skeleton& skeleton, int32_t node)
{
    const SkeletonAxes* axes = NodeAxes(skeleton, node);
    return axes ? axes->postQ : float4{0, 0, 0, 1};
}

int32_t ParentOf(const Skeleton& skeleton, int32_t node) { return skeleton.m_Node[size_t(node)].parentIndex; }

// A node's rotation in its axes frame, in space.
float4 AxesRotation(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return QuatNormalize(QuatMul(global.m_X[size_t(node)].q, PostQ(skeleton, node)));
}

// Bundles the references that the solve steps share; it owns none of them.
struct IKContext
{
    const HumanConstant& human;
    const Skeleton& skeleton;
    SkeletonPose& local;
    SkeletonPose& global;

    int32_t Node(int32_t bone) const { return human.m_HumanBoneIndex[bone]; }
    // The first node is the lower end of the chain and the second its ancestor.
    void Recompute(int32_t from, int32_t to) { SkeletonPose::ComputeGlobalChain(&skeleton, &local, &global, from, to); }
    // q is a turn in global space, hence the product on the left. Only this node's own rotation
    // changes; its descendants keep their old global transforms until Recompute runs over them.
    void RotateNode(int32_t node, const float4& q)
    {
        float4& g = global.m_X[size_t(node)].q;
        g = QuatNormalize(QuatMul(q, g));
        SkeletonPose::ComputeLocalRotationChain(&skeleton, &global, &local, node, node);
    }
    float4 Position(int32_t node) const { return global.m_X[size_t(node)].t; }
};

// The head's look origin: between the eyes when both exist.
float4 LookOrigin(const HumanConstant& human, const SkeletonPose& global)
{
    // The head index is used unchecked, so callers must have found a head first.
    const int32_t head = human.m_HumanBoneIndex[kHead], left = human.m_HumanBoneIndex[kLeftEye], right = human.m_HumanBoneIndex[kRightEye];
    const xform& g = global.m_X[size_t(head)];
    if (left < 0 || right < 0)
        return g.t;
    // The midpoint comes from the default local pose, so turning the eyes does not move the
    // origin. It is an offset in the head's frame: eyes at x = -0.03 and 0.03, both with y = 0.1,
    // give (0, 0.1, 0) before the head's scale and rotation.
    const SkeletonPose& d = *human.m_SkeletonPose;
    const float4 between = Scale(Add(d.m_X[size_t(left)].t, d.m_X[size_t(right)].t), 0.5f);
    return Add(g.t, Rotate(g.q, Mul(g.s, between)));
}

// Keeps the target within the allowed angle of the head's look direction.
float4 ClampLookAtTarget(const HumanConstant& human, const SkeletonPose& global, const float4& target, float c)
{
    const float4 origin = LookOrigin(human, global);
    const float4 v = Sub(target, origin);
    const float d = Length3(v);
    // The head looks along -y of its axes frame. Giving f the length d makes f and v equally long,
    // so the turn between them carries f onto the target.
    const float4 f = Rotate(AxesRotation(*human.m_Skeleton, global, human.m_HumanBoneIndex[kHead]), {0, -d, 0, 0});
    const float4 axis = Cross3(f, v);
    const float dot = Dot3(f, v);
    // Straight behind the look direction the turn has no axis: the target stays.
    if (Length3(axis) <= 1e-9f * (d * d + 1e-30f) && dot < 0)
        return target;
    // Half-angle form of the turn from f to v: after normalizing, w is the cosine of half the
    // angle.
    float4 r = QuatNormalize({axis.x, axis.y, axis.z, dot + Length3(f) * Length3(v)});
    if (r.w < 0)
        r = Scale(r, -1.0f);
    // The allowed angle is (1 - c) times 180 degrees. At c = 0.5 it is 90 degrees and m = cos 45 =
    // 0.707; a target 60 degrees off has r.w = 0.866 and stays where it is.
    const float m = std::cos((1 - c) * 180.0f * 0.0174533f * 0.5f);
    if (!(m > r.w))
        return target;
    // Past the limit the turn shrinks again rather than stopping there. With m = 0.707 and a
    // target 120 degrees off, r.w = 0.5 and k = 0.707, which leaves about 75 degrees; toward 180
    // degrees the turn approaches none. m is above r.w, which is not negative here, so neither
    // division is by zero.
    const float k = r.w / m;
    r = {k * r.x, k * r.y, k * r.z, m + (1 - m) * (m - r.w) / m};
    const float4 u{r.x, r.y, r.z, 0};
    const float4 uf = Cross3(u, f);
    return Add(Add(Add(origin, f), Scale(uf, 2 * r.w)), Scale(Cross3(u, uf), 2));
}

void SolveLookAt(IKContext& ik, const HumanPose& pose)
{
    // x limits the target's angle, y weighs the spine and chests, z the neck and head, w the eyes.
    const float4 w{Clamp01(pose.m_LookAtWeight.x), Clamp01(pose.m_LookAtWeight.y), Clamp01(pose.m_LookAtWeight.z),
                   Clamp01(pose.m_LookAtWeight.w)};
    const int32_t head = ik.Node(kHead), spine = ik.Node(kSpine), chest = ik.Node(kChest), upperChest = ik.Node(kUpperChest);
    if (head < 0 || spine < 0 || (w.y <= 0 && w.z <= 0 && w.w <= 0))
        return;
    // The target is clamped once, against the pose as it came in, so the turns below do not shift
    // the limit.
    const float4 target = HumanLookAtClampTarget(ik.human, ik.global, ToFloat4(pose.m_LookAtPosition), w.x);
    const float4 up{0, 1, 0, 0};
    // Whichever node turns, the look direction measured is the head's, as the global pose holds
    // it.
    auto lookAt = [&](int32_t node, const float4& origin, float weight) {
        const float4 q = HumanLookAtRotation(ik.Position(node), origin, AxesRotation(ik.skeleton, ik.global, head), up, target,
                                             {weight, 0, 0, 0});
        ik.RotateNode(node, q);
    };
    if (w.y > 0)
    {
        const float b = w.y;
        // A bone with a further one to follow takes half the weight, the last one all of it. With
        // b = 0.8 the spine and chest use 0.4 and the upper chest 0.8; without a chest the spine
        // uses 0.8 alone.
        lookAt(spine, ik.Position(head), chest >= 0 ? b * 0.5f : b);
        if (chest >= 0)
        {
            // The spine's turn has moved the chest and head, so both are refreshed before the
            // chest's turn is measured.
            ik.Recompute(head, spine);
            lookAt(chest, ik.Position(head), upperChest >= 0 ? b * 0.5f : b);
            if (upperChest >= 0)
            {
                ik.Recompute(head, chest);
                lookAt(upperChest, ik.Position(head), b);
            }
        }
    }
    if (w.z > 0)
    {
        const float h = w.z;
        ik.Recompute(head, spine);
        const int32_t neck = ik.Node(kNeck);
        if (neck >= 0)
            lookAt(neck, LookOrigin(ik.human, ik.global), 0.5f * h);
        // The turn pivots at the head node while the look line may start between the eyes, so one
        // turn need not land exactly and each pass works on what is left. At h = 0.5 a pass has
        // weight 0.25.
        for (int i = 0; i < 3; ++i)
        {
            lookAt(head, LookOrigin(ik.human, ik.global), h * h);
            ik.Recompute(head, head);
        }
    }
    if (w.w > 0)
        for (int32_t bone : {int32_t(kLeftEye), int32_t(kRightEye)})
        {
            const int32_t eye = ik.Node(bone);
            if (eye < 0)
                continue;
            // The body and head turns leave the eye's global transform behind, so its chain is
            // rebuilt from the spine.
            ik.Recompute(eye, spine);
            // An eye looks along +x of its axes frame, and HumanLookAtRotation subtracts the axis,
            // hence the -1. The eye is both pivot and origin, so a single turn at full weight
            // reaches the target.
            const float4 q = HumanLookAtRotation(ik.Position(eye), ik.Position(eye), AxesRotation(ik.skeleton, ik.global, eye),
                                                 {-1, 0, 0, 0}, target, {w.w, 0, 0, 0});
            ik.RotateNode(eye, q);
        }
}

float LimbStretch(const HumanConstant& human, uint32_t goal) { return goal < 2 ? human.m_LegStretch : human.m_ArmStretch; }

// The three nodes are written even when the result is false, and may then be -1. The hips are
// required because the solver rebuilds each limb from there.
bool ChainOf(const IKContext& ik, uint32_t goal, int32_t& top, int32_t& middle, int32_t& end)
{
    int32_t t, m, e;
    HumanGoalChain(goal, t, m, e);
    top = ik.Node(t);
    middle = ik.Node(m);
    end = ik.Node(e);
    return top >= 0 && middle >= 0 && end >= 0 && ik.Node(kHips) >= 0;
}
} // namespace

float4 HumanLookAtClampTarget(const HumanConstant& human, const SkeletonPose& global, const float4& target, float c)
{
    // The negated test also turns away a NaN. The head is checked because the clamp indexes the
    // pose with it.
    if (!(c > 0) || human.m_HumanBoneIndex[kHead] < 0)
        return target;
    return ClampLookAtTarget(human, global, target, c);
}

// ---- twist distribution ----

void HumanTwistDistribute(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global)
{
    // The lower bone of each limb comes first. Twist that the upper arm gives up lands in the
    // forearm and stays there; in the reverse order the forearm's solve would pass part of it on
    // to the hand.
    const struct
    {
        int32_t bone, child;
        const float* share;
    } kSolves[] = {{kLeftLowerArm, kLeftHand, &human.m_ForeArmTwist},        {kLeftUpperArm, kLeftLowerArm, &human.m_ArmTwist},
                   {kRightLowerArm, kRightHand, &human.m_ForeArmTwist},      {kRightUpperArm, kRightLowerArm, &human.m_ArmTwist},
                   {kLeftLowerLeg, kLeftFoot, &human.m_LegTwist},            {kLeftUpperLeg, kLeftLowerLeg, &human.m_UpperLegTwist},
                   {kRightLowerLeg, kRightFoot, &human.m_LegTwist},          {kRightUpperLeg, kRightLowerLeg, &human.m_UpperLegTwist}};
    for (const auto& solve : kSolves)
        HumanTwistSolve(human, local, global, solve.bone, solve.child, *solve.share);
}

// Scales the bone's twist, the x lane of its DoF, by the share and lets the child take up the
// difference. A share of 0.5 keeps half the twist in the bone; 0 hands all of it to the child.
void HumanTwistSolve(const HumanConstant& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t child, const float& share)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t n = human.m_HumanBoneIndex[bone], c = human.m_HumanBoneIndex[child];
    // A rig lacking either bone has nothing to share.
    if (n < 0 || c < 0)
        return;
    // The child's rotation is saved relative to the bone's parent. This sets the parent's global
    // rotation to the identity, so the global pose is working space here and must be recomputed
    // before it is read as global again.
    const float4 keep = ChainRotationBelowParent(skeleton, local, global, c, n);
    const float4 old = local.m_X[size_t(n)].q;
    float4 m = SkeletonPose::GetDoF(&skeleton, &local, n);
    m.x *= share;
    SkeletonPose::SetDoF(&skeleton, &local, m, n);
    float4 rotation = local.m_X[size_t(n)].q;
    SkeletonPose::AlignBoneAxis(&skeleton, old, rotation, n);
    local.m_X[size_t(n)].q = rotation;
    // Rebuilds the chain under the changed bone, then puts the saved rotation back on the child
    // and derives its local rotation from that, so the child's orientation does not change.
    SkeletonPose::ComputeGlobalRotationChain(&skeleton, &local, &global, c, n);
    global.m_X[size_t(c)].q = keep;
    SkeletonPose::ComputeLocalRotationChain(&skeleton, &global, &local, c, c);
}

// ---- look-at and goals ----

float4 HumanLookAtRotation(const float4& bone, const float4& origin, const float4& lookRotation, const float4& axis, const float4& target,
                           const float4& weight)
{
    const float d = Length3(Sub(target, origin));
    // The point now looked at, as far from the origin as the target is. The axis is subtracted, so
    // it names the direction opposite to the look.
    const float4 looked = Sub(origin, Rotate(lookRotation, Scale(axis, d)));
    const float4 a = Sub(looked, bone), b = Sub(target, bone);
    const float4 c = Cross3(a, b);
    const float4 q = QuatNormalize({c.x, c.y, c.z, Dot3(a, b) + Length3(a) * Length3(b)});
    const float w = weight.x;
    // Scaling only the vector part scales the tangent of the half angle: a 90 degree turn at
    // weight 0.5 becomes about 53 degrees, and weight 0 gives no turn.
    return QuatNormalize({w * q.x, w * q.y, w * q.z, q.w});
}

// Hands, and feet without an end bone, use the middle joint itself as the hint. A missing middle
// bone gives zero.
float4 HumanComputeGoalHint(const HumanConstant& human, const SkeletonPose& global, uint32_t goal)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    int32_t top, middle, end;
    HumanGoalChain(goal, top, middle, end);
    const int32_t m = human.m_HumanBoneIndex[middle], e = human.m_HumanBoneIndex[end];
    if (m < 0)
        return {0, 0, 0, 0};
    const float4 knee = global.m_X[size_t(m)].t;
    if (goal >= kLeftHandGoal || e < 0)
        return knee;
    const float4 q = QuatNormalize(QuatMul(global.m_X[size_t(e)].q, PostQ(skeleton, e)));
    // The y axis of the foot's axes frame, written out as q applied to (0, 1, 0). The hint lies a
    // quarter of the human scale from the knee, against this axis.
    const float4 y{2 * (q.x * q.y - q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z + q.w * q.x), 0};
    return Sub(knee, Scale(y, 0.25f * human.m_Scale));
}

// Takes the end node's rotation in global space, so the global rotation of its parent must be
// current. The twist this puts into the end bone is then moved to the middle bone in one pass.
void HumanSetGoalRotation(const HumanConstant& human, const float4& rotation, uint32_t goal, SkeletonPose& local, SkeletonPose& global,
                          SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    int32_t top, middle, end;
    HumanGoalChain(goal, top, middle, end);
    const int32_t e = human.m_HumanBoneIndex[end];
    if (e < 0)
        return;
    const int32_t parent = ParentOf(skeleton, e);
    const float4 parentQ = parent >= 0 ? global.m_X[size_t(parent)].q : float4{0, 0, 0, 1};
    local.m_X[size_t(e)].q = QuatNormalize(QuatMul(QuatConjugate(parentQ), rotation));
    HumanMoveTwistToParent(human, local, scratch, middle, end, 1, 0.05f);
}

// Moves twist from the end bone into the middle one while the end keeps its rotation relative to
// the middle bone's parent. The scratch pose loses its rotations along the chain and at that
// parent.
void HumanMoveTwistToParent(const HumanConstant& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone, int32_t endBone,
                            int32_t passes, float thresholdDegrees)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t m = human.m_HumanBoneIndex[middleBone], n = human.m_HumanBoneIndex[endBone];
    if (m < 0 || n < 0)
        return;
    const float4 pre = PreQ(skeleton, n), post = PostQ(skeleton, n);
    const float4 keep = ChainRotationBelowParent(skeleton, local, scratch, n, m);
    const float4 m0 = local.m_X[size_t(m)].q;
    float previous = 0;
    for (int32_t i = 0; i < passes; ++i)
    {
        const float4 a = QuatNormalize(QuatMul(QuatMul(QuatConjugate(pre), local.m_X[size_t(n)].q), post));
        const float w = std::fabs(a.w) < 1e-6f ? 1e-6f : a.w;
        const float4 h{a.x / w, a.y / w, a.z / w, 0};
        // Twist about x in degrees: h.x = 0.1 gives about 11.4.
        const float theta = std::fabs(2.0f * std::atan(h.x)) * kDegrees;
        // The growth test waits for the third pass; from then on a twist larger than in the pass
        // before ends the loop.
        if (theta < thresholdDegrees || (i >= 2 && theta > previous))
            break;
        previous = theta;
        float4 e;
        // e is the local rotation wanted for the end bone. The first pass asks for the one that is
        // neutral in its axes frame; later passes keep its present swing and drop only the twist.
        if (i == 0)
            e = QuatNormalize(QuatMul(pre, QuatConjugate(post)));
        else
        {
            const float d = 1 + h.x * h.x;
            const float4 swing = QuatNormalize({0, (h.y - h.z * h.x) / d, (h.z + h.y * h.x) / d, 1});
            e = QuatNormalize(QuatMul(QuatMul(pre, swing), QuatConjugate(post)));
        }
        // Solves middle times e = keep for the middle bone.
        float4 middle = QuatNormalize(QuatMul(keep, QuatConjugate(e)));
        SkeletonPose::AlignBoneAxis(&skeleton, m0, middle, m);
        local.m_X[size_t(m)].q = middle;
        SkeletonPose::ComputeGlobalRotationChain(&skeleton, &local, &scratch, n, m);
        scratch.m_X[size_t(n)].q = keep;
        SkeletonPose::ComputeLocalRotationChain(&skeleton, &scratch, &local, n, n);
    }
}

void HumanSolveIK(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    IKContext ik{human, *human.m_Skeleton, local, global};
    SolveLookAt(ik, pose);
    const int32_t hips = ik.Node(kHips);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        int32_t top, middle, end;
        if (!ChainOf(ik, g, top, middle, end))
            continue;
        if (goal.m_WeightT > 0)
        {
            const float w = Clamp01(goal.m_WeightT);
            ik.Recompute(end, hips);
            // The stretch gets the target already blended by w, while TwoBoneIK gets the unblended
            // goal and w as its own argument.
            const float4 target = Add(ik.Position(end), Scale(Sub(goal.m_X.t, ik.Position(end)), w));
            SkeletonPose::StretchTwoBone({w * LimbStretch(human, g)}, top, middle, end, target, &local, &global);
            ik.Recompute(end, top);
            SkeletonPose::TwoBoneIK(&ik.skeleton, top, middle, end, goal.m_X.t, &local, &global, w);
        }
        if (goal.m_HintWeightT > 0)
        {
            ik.Recompute(end, top);
            SkeletonPose::AdjustHint(&ik.skeleton, top, middle, end, ToFloat4(goal.m_HintT), &local, &global, Clamp01(goal.m_HintWeightT),
                                     0.05f);
        }
    }
    // Rotations wait until positions and hints are done, since those turn the limb above the end
    // bone.
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        int32_t top, middle, end;
        if (!(goal.m_WeightR > 0) || !ChainOf(ik, g, top, middle, end))
            continue;
        const float w = Clamp01(goal.m_WeightR);
        ik.Recompute(end, hips);
        const float4 c = AxesRotation(ik.skeleton, global, end);
        // q and -q are the same rotation; picking the sign nearer to c makes the blend take the
        // shorter way.
        const float4 q = Dot4(goal.m_X.q, c) < 0 ? Scale(goal.m_X.q, -1.0f) : goal.m_X.q;
        const float4 r = QuatNormalize(Add(c, Scale(Sub(q, c), w)));
        // The blend ran in the axes frame; removing PostQ gives the node's own rotation again.
        const float4 rotation = QuatNormalize(QuatMul(r, QuatConjugate(PostQ(ik.skeleton, end))));
        HumanSetGoalRotation(human, rotation, g, local, global, scratch);
    }
}
} // namespace animation
