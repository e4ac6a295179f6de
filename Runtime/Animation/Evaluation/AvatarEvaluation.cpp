/*
 * Turns the root motion and human poses of one evaluation into an avatar transform, foot goals and
 * node transforms. AvatarScratch holds the motion and poses being worked on, AvatarMemory carries
 * the pivot, the feet and the avatar transform from call to call, and AvatarEvalOutput receives
 * results. IntegrateRootMotion puts its pivot correction back into the motion, so AdvanceAvatarX
 * has to follow it to move the stored transform by the same step. RetargetHumanPose sets up the
 * foot goals, RunHumanIKPass solves them and remembers the feet, and WriteHumanToAvatarSkeleton
 * then reads the local pose. The remaining helpers move transforms between skeleton poses and
 * value arrays through NodeValueIndex.
 */
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"

#include <algorithm>

#include "Runtime/Animation/Data/ValueRecords.h"
#include "Runtime/Animation/Evaluation/HumanMath.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/HumanSkeleton.h"

namespace animation
{
using namespace hmath;

namespace
{
constexpr float kPi = 3.14159265358979f;

// Axis times angle in radians. q and -q are the same rotation, so the sign with w >= 0 is taken
// and the angle stays within half a turn. A quarter turn about Y, (0, 0.7071, 0, 0.7071), gives
// (0, 1.5708, 0).
float4 RotationVectorOf(const float4& q)
{
    const float4 h = q.w < 0 ? Scale(q, -1.0f) : q;
    const float s = Length3(h);
    // Written as a negated comparison so that a NaN length also ends here, as does a rotation too
    // small to have an axis.
    if (!(s > 1e-12f))
        return {0, 0, 0, 0};
    const float angle = 2.0f * std::atan2(s, h.w);
    return Scale({h.x, h.y, h.z, 0}, angle / s);
}

// Translation part of the inverse of x. An axis with zero scale is left undivided, which keeps the
// result finite. With t = (2, 0, 0), no rotation and s = (2, 1, 1) the result is (-1, 0, 0).
float4 InverseT(const xform& x)
{
    const float4 t = Rotate(QuatConjugate(x.q), Scale(x.t, -1.0f));
    auto divide = [](float a, float s) { return s != 0 ? a / s : a; };
    return {divide(t.x, x.s.x), divide(t.y, x.s.y), divide(t.z, x.s.z), 0};
}

// Drops the weights alone; goal transforms and hint positions stay, so RunHumanIKPass can still
// read the feet after a clear.
void ClearIKWeights(HumanPose& pose)
{
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        HumanGoal& goal = pose.m_GoalArray[g];
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0;
    }
    pose.m_LookAtWeight = {0, 0, 0, 0};
}

float WrapHalfTan(float a)
{
    const float m = std::fabs(a);
    float wrapped = m - 2.0f * kPi * std::floor((m + kPi) / (2.0f * kPi));
    wrapped = a < 0 ? -wrapped : wrapped;
    return std::tan(std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f));
}

bool HasHumanWork(const AvatarConstant& constant, const AvatarScratch& scratch)
{
    return constant.HasHuman() && !scratch.m_HumanPoseA.IsNull() && !scratch.m_HumanPoseB.IsNull();
}

bool HasPoses(const AvatarEvalOutput& output)
{
    return !output.m_HumanLocalPose.IsNull() && !output.m_HumanGlobalPose.IsNull() && !output.m_HumanWorkPose.IsNull();
}

template<class T>
bool Within(uint32_t index, uint32_t count)
{
    return index != ~0u && index < count;
}

// Position, rotation and scale are looked up separately, so a node that animates just its rotation
// keeps the fallback's position and scale. An index of ~0u or past the end counts as no value.
xform ValueX(const ValueArray& values, const NodeValueIndex& index, const xform& fallback)
{
    xform x = fallback;
    if (Within<float3>(index.m_T, values.m_PositionCount))
        x.t = ToFloat4(values.m_PositionValues[index.m_T]);
    if (Within<float4>(index.m_Q, values.m_QuaternionCount))
        x.q = values.m_QuaternionValues[index.m_Q];
    if (Within<float3>(index.m_S, values.m_ScaleCount))
        x.s = ToFloat4(values.m_ScaleValues[index.m_S]);
    return x;
}

void ToValues(const xform& x, const NodeValueIndex& index, ValueArray& values)
{
    if (Within<float3>(index.m_T, values.m_PositionCount))
        values.m_PositionValues[index.m_T] = ToFloat3(x.t);
    if (Within<float4>(index.m_Q, values.m_QuaternionCount))
        values.m_QuaternionValues[index.m_Q] = x.q;
    if (Within<float3>(index.m_S, values.m_ScaleCount))
        values.m_ScaleValues[index.m_S] = ToFloat3(x.s);
}
} // namespace

xform GetMotionDeltaX(const RootMotionOutput& motion)
{
    return {MotionDisplacement(motion), MotionRotation(motion), {1, 1, 1, 1}};
}

// Counterpart of GetMotionDeltaX for the m_DeltaTime already in motion, which must therefore be
// set first. A delta can't be expressed as velocity over zero time, so it is dropped and both
// velocities become zero.
void SetMotionDeltaX(RootMotionOutput& motion, const xform& delta)
{
    const float dt = motion.m_DeltaTime;
    if (dt == 0)
    {
        motion.m_Velocity = motion.m_AngularVelocity = {0, 0, 0, 0};
        return;
    }
    motion.m_Velocity = Scale(delta.t, 1.0f / dt);
    motion.m_AngularVelocity = Scale(RotationVectorOf(delta.q), 1.0f / dt);
}

float4 MotionDisplacement(const RootMotionOutput& motion) { return Scale(motion.m_Velocity, motion.m_DeltaTime); }
float4 MotionRotation(const RootMotionOutput& motion) { return QuatFromRotationVector(Scale(motion.m_AngularVelocity, motion.m_DeltaTime)); }

// Computes where this step takes the avatar, first nudging the displacement so that the pivot
// between the feet stays where the last call left it. memory.m_AvatarX is read but not moved;
// AdvanceAvatarX does that from the corrected velocity.
void IntegrateRootMotion(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarScratch& scratch, AvatarMemory& memory,
                         AvatarEvalOutput& output)
{
    RootMotionOutput* motion = scratch.m_RootMotion.Get();
    if (motion == nullptr)
        return;
    RootMotionOutput& m = *motion;
    const float dt = m.m_DeltaTime;
    float4 d = MotionDisplacement(m);
    const float4 r = MotionRotation(m);
    // Foot speeds for choosing the pivot below. If time runs backwards neither is positive, and
    // the pivot then falls back to the middle.
    const float sL = dt != 0 ? Length3(m.m_PrevLeftFootX.t) / dt : 0;
    const float sR = dt != 0 ? Length3(m.m_PrevRightFootX.t) / dt : 0;
    const HumanPose* b = HasHumanWork(constant, scratch) ? scratch.m_HumanPoseB.Get() : nullptr;
    if (b != nullptr)
    {
        // The first evaluation has no pivot from an earlier call to hold on to.
        if (!memory.m_FirstEval)
        {
            // Applies the step to the goal and then undoes the foot's own movement, which
            // estimates where the foot stood before the step. For a foot that did not move this is
            // just d plus the turned goal position.
            auto carried = [&](const xform& goal, const xform& footMotion) {
                return Add(Add(d, Rotate(r, goal.t)), Rotate(QuatMul(r, goal.q), Mul(goal.s, InverseT(footMotion))));
            };
            const float4 left = carried(b->m_GoalArray[kLeftFootGoal].m_X, m.m_PrevLeftFootX);
            const float4 right = carried(b->m_GoalArray[kRightFootGoal].m_X, m.m_PrevRightFootX);
            const float4 pivot = Add(left, Scale(Sub(right, left), memory.m_PivotWeight));
            // How far the pivot slid since it was stored. Height is left out, so the correction
            // cannot lift or sink the avatar, and a feet pivot factor or planar weight of 0
            // switches it off.
            float4 correction = Sub(memory.m_Pivot, pivot);
            const float k = input.m_FeetPivotFactor * m.m_PlanarMotionWeight;
            correction = {correction.x * k, 0, correction.z * k, 0};
            d = Add(d, Rotate(r, correction));
            // AdvanceAvatarX reads the displacement back from the velocity, so the correction has
            // to be stored here as well.
            m.m_Velocity = dt != 0 ? Scale(d, 1.0f / dt) : float4{0, 0, 0, 0};
        }
        if (sL + sR > 0)
        {
            // The slower foot attracts the pivot: 0 is the left foot, 1 the right. Left speed 3
            // and right speed 1 give w = 0.75, nearer the right foot. A planar weight of 0.5 pulls
            // that to 0.625, and 0 puts it at the middle.
            const float w = Clamp01(sL / (sL + sR));
            memory.m_PivotWeight = (w - 0.5f) * m.m_PlanarMotionWeight + 0.5f;
        }
        else
            memory.m_PivotWeight = 0.5f;
        // Stored from the goals as they are now, with the new weight, for the next call to compare
        // with. This must come after the correction, which still needs the old pivot and weight.
        const float4 left = b->m_GoalArray[kLeftFootGoal].m_X.t, right = b->m_GoalArray[kRightFootGoal].m_X.t;
        memory.m_Pivot = Add(left, Scale(Sub(right, left), memory.m_PivotWeight));
    }
    else if (dt == 0)
        m.m_Velocity = {0, 0, 0, 0};
    if (dt == 0)
        m.m_AngularVelocity = {0, 0, 0, 0};
    const xform& x = memory.m_AvatarX;
    output.m_RootX = {Add(x.t, Rotate(x.q, Mul(Scale(d, constant.HumanScale()), x.s))), QuatMul(x.q, r), x.s};
}

// Uses the same displacement formula as m_RootX in IntegrateRootMotion. ApplyFootGoal measures
// body movement as the gap between m_AvatarX and m_RootX, so that gap closes once this has run.
void AdvanceAvatarX(const AvatarConstant& constant, const AvatarEvalInput&, const AvatarScratch& scratch, AvatarMemory& memory)
{
    const RootMotionOutput* m = scratch.m_RootMotion.Get();
    if (m == nullptr)
        return;
    xform& x = memory.m_AvatarX;
    const float4 d = Mul(Scale(MotionDisplacement(*m), constant.HumanScale()), x.s);
    // The displacement is in the frame the step started from, so it is rotated before x.q takes
    // the turn.
    x.t = Add(x.t, Rotate(x.q, d));
    x.t.w = 0;
    x.q = QuatMul(x.q, MotionRotation(*m));
}

// Poses the human skeleton from the pose in A, with a copy of B as the reference. With takeAsIs, B
// replaces A first and no reference is given.
void RetargetHumanPose(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarScratch& scratch, AvatarMemory& memory,
                       AvatarEvalOutput& output, bool takeAsIs)
{
    if (!HasHumanWork(constant, scratch) || !HasPoses(output))
        return;
    HumanPose& a = *scratch.m_HumanPoseA;
    HumanPose& b = *scratch.m_HumanPoseB;
    const xform x = memory.m_AvatarX;
    HumanPose reference;
    if (takeAsIs)
        HumanPoseCopy(a, b, false);
    else
        HumanPoseCopy(reference, b, false);
    HumanPoseToSkeletonPose(*constant.m_Human, a, takeAsIs ? nullptr : &reference, x, b, *output.m_HumanLocalPose,
                            *output.m_HumanGlobalPose);
    // Any weights that came with the pose are dropped here; past this point only ApplyFootGoal
    // raises them again.
    ClearIKWeights(b);
    if (input.m_FeetGoals)
    {
        ApplyFootGoal(1, constant, input, memory, output, scratch);
        ApplyFootGoal(0, constant, input, memory, output, scratch);
    }
}

// Gives one foot full goal weight and, with the feet lock, lets the remembered foot follow the
// goal no faster than the movement of body and foot allows. Left and right each touch their own
// goal and stored transform.
void ApplyFootGoal(int foot, const AvatarConstant& constant, const AvatarEvalInput& input, AvatarMemory& memory, const AvatarEvalOutput& output,
                   AvatarScratch& scratch)
{
    if (!HasHumanWork(constant, scratch))
        return;
    const uint32_t g = foot == 1 ? kLeftFootGoal : kRightFootGoal;
    xform& stored = foot == 1 ? memory.m_LeftFootX : memory.m_RightFootX;
    HumanGoal& goal = scratch.m_HumanPoseB->m_GoalArray[g];
    const RootMotionOutput* motion = scratch.m_RootMotion.Get();
    const float dt = input.m_DeltaTime;
    const xform& avatar = memory.m_AvatarX;
    const float4 turn = QuatToHalfTanAngles(QuatMul(QuatConjugate(avatar.q), output.m_RootX.q));
    goal.m_WeightT = goal.m_WeightR = 1;
    // Without time passing there is no speed to judge the feet by.
    if (input.m_FeetLock && !memory.m_FirstEval && dt > 0)
    {
        const float footSpeed = motion ? (foot == 1 ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT) : 0;
        const float footTurn = motion ? (foot == 1 ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ) : 0;
        // The gap from the remembered foot to the goal, in the remembered foot's frame.
        float4 d = Rotate(QuatConjugate(stored.q), Sub(goal.m_X.t, stored.t));
        const float h = Length3(d);
        if (h > 0)
        {
            // Allowed speed is body speed plus the foot's own. At 0.1 or less the foot stays
            // planted, and above 1 the allowance doubles so it can catch up. With v = 1.5, h = 0.1
            // and dt = 0.02, 5 is needed and 3 allowed, so the foot covers 0.06 of the gap.
            float v = Length3(Rotate(QuatConjugate(avatar.q), Sub(output.m_RootX.t, avatar.t))) / dt + footSpeed;
            v = v <= 0.1f ? 0 : (v > 1 ? 2 * v : v);
            d = Scale(d, std::min(v, h / dt) / (h / dt));
        }
        float4 c{0, 0, 0, 1};
        float4 e = QuatToHalfTanAngles(QuatMul(QuatConjugate(stored.q), goal.m_X.q));
        const float o = Length3(e);
        if (o > 0)
        {
            // The same scheme for rotation, with its own limits in radians per second.
            float u = Length3(turn) / dt + footTurn;
            u = u <= 0.17453292f ? 0 : (u > 1.7453293f ? 2 * u : u);
            e = Scale(e, std::min(u, o / dt) / (o / dt));
            c = QuatNormalize({WrapHalfTan(e.x), WrapHalfTan(e.y), WrapHalfTan(e.z), 1});
        }
        // Position first: d is in the frame of stored.q as it was before the turn on the lines
        // below.
        stored.t = Add(stored.t, Rotate(stored.q, Mul(d, stored.s)));
        stored.t.w = 0;
        stored.q = QuatMul(stored.q, c);
        goal.m_X = stored;
    }
    // Moves the feet apart along each foot's own Z axis, left towards minus and right towards
    // plus. Only x and z are added, so the spacing leaves the foot's height alone.
    const float k = constant.HumanScale() * constant.m_Human->m_FeetSpacing * (foot == 1 ? -1.0f : 1.0f);
    const float4 side = Mul(Rotate(goal.m_X.q, {0, 0, k, 0}), avatar.s);
    goal.m_X.t.x += side.x;
    goal.m_X.t.z += side.z;
}

// Solves the weighted goals and look-at on the human skeleton. The root, the remembered feet and
// the weight reset are handled even when nothing needs solving.
void RunHumanIKPass(const AvatarConstant& constant, AvatarScratch& scratch, AvatarMemory& memory, AvatarEvalOutput& output, bool goalHints)
{
    if (!HasHumanWork(constant, scratch) || !HasPoses(output))
        return;
    HumanPose& b = *scratch.m_HumanPoseB;
    const HumanConstant& human = *constant.m_Human;
    SkeletonPose& local = *output.m_HumanLocalPose;
    SkeletonPose& global = *output.m_HumanGlobalPose;
    bool needed = b.m_LookAtWeight.x > 0 || b.m_LookAtWeight.y > 0 || b.m_LookAtWeight.z > 0 || b.m_LookAtWeight.w > 0;
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const HumanGoal& goal = b.m_GoalArray[g];
        needed = needed || goal.m_WeightT > 0 || goal.m_WeightR > 0 || goal.m_HintWeightT > 0;
    }
    local.m_X[0] = b.m_RootX;
    if (needed || goalHints)
    {
        // Both the hints and the solver read global transforms, so these are refreshed after the
        // root is set. Hints alone do not start the solver.
        SkeletonPose::ComputeGlobal(human.m_Skeleton.Get(), &local, &global);
        if (goalHints)
            for (uint32_t g = 0; g < kGoalCount; ++g)
                b.m_GoalArray[g].m_HintT = ToFloat3(HumanComputeGoalHint(human, global, g));
        if (needed)
            HumanSolveIK(human, b, local, global, *output.m_HumanWorkPose);
    }
    // The next ApplyFootGoal locks against these, so they are taken on every pass that gets this
    // far.
    memory.m_LeftFootX = b.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = b.m_GoalArray[kRightFootGoal].m_X;
    ClearIKWeights(b);
}

// Copies the solved human pose onto the avatar's nodes, starting from the avatar's default pose so
// unmapped nodes have a value. The human global pose serves as a work copy here and holds local
// transforms afterwards; the human local pose stays as it was.
void WriteHumanToAvatarSkeleton(const AvatarConstant& constant, AvatarScratch& scratch, const xform& avatarRootX, AvatarEvalOutput& output)
{
    if (!constant.HasHuman() || !HasPoses(output) || scratch.m_SkeletonPose.IsNull() || constant.m_AvatarSkeleton.IsNull())
        return;
    const HumanConstant& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    SkeletonPose& l = *output.m_HumanLocalPose;
    SkeletonPose& g = *output.m_HumanGlobalPose;
    SkeletonPose& p = *scratch.m_SkeletonPose;
    SkeletonPose::Copy(&l, &g);
    HumanTwistDistribute(human, g, *output.m_HumanWorkPose);
    const int32_t* toAvatar = constant.m_HumanSkeletonIndexArray.Get();
    // Avatar node that stands for the human root, or -1 without a map.
    const int32_t n = toAvatar != nullptr ? toAvatar[0] : -1;
    SkeletonPose::Copy(constant.m_AvatarSkeletonPose.Get(), &p);
    p.m_X[0] = avatarRootX;
    if (n >= 0 && humanSkeleton.m_Count > 1)
    {
        // The human root takes the avatar node's place in space; the hips keep theirs.
        SkeletonPose::ComputeGlobalChain(&humanSkeleton, &g, &g, 1, -1);
        SkeletonPose::ComputeGlobalChain(&avatarSkeleton, &p, &p, n, -1);
        // Both chains are global at this moment, so changing the human root leaves the hips where
        // they are; going back to local then expresses them relative to the new root.
        g.m_X[0] = p.m_X[size_t(n)];
        SkeletonPose::ComputeLocalChain(&avatarSkeleton, &p, &p, n, -1);
        SkeletonPose::ComputeLocalChain(&humanSkeleton, &g, &g, 1, -1);
        // p is local again, so the human root now takes the avatar node's local transform, and the
        // copy by index writes that node back unchanged.
        g.m_X[0] = p.m_X[size_t(n)];
    }
    SkeletonPose::CopyByIndex(&g, &p, constant.m_HumanSkeletonIndexCount, toAvatar);
}

void BuildSkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                 const NodeValueIndex* map, SkeletonPose& out, const int32_t* nodeMask, uint32_t firstNode)
{
    // The smallest of the three sizes, so no pose is read or written past its end. Nodes skipped
    // by mask or firstNode keep what out already held.
    const uint32_t count = std::min({skeleton.m_Count, defaultPose.m_Count, out.m_Count});
    for (uint32_t i = firstNode; i < count; ++i)
        if (nodeMask == nullptr || nodeMask[i] == -1)
            out.m_X[i] = ValueX(values, map[i], defaultPose.m_X[i]);
}

// Fills the nodes from `node` up to, but not including, `stop`, or to the root if stop is not met.
// Value indices and defaults are found by avatar node, while out is indexed by root motion node; a
// node without an avatar counterpart is left alone.
void ChainPoseFromValues(const Skeleton& rootMotionSkeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                         const NodeValueIndex* map, const int32_t* rootMotionToAvatar, SkeletonPose& out, int32_t node, int32_t stop)
{
    if (node < 0 || node == stop || uint32_t(node) >= rootMotionSkeleton.m_Count)
        return;
    ChainPoseFromValues(rootMotionSkeleton, defaultPose, values, map, rootMotionToAvatar, out,
                        rootMotionSkeleton.m_Node[size_t(node)].parentIndex, stop);
    const int32_t a = rootMotionToAvatar[node];
    if (a >= 0 && uint32_t(a) < defaultPose.m_Count && uint32_t(node) < out.m_Count)
        out.m_X[size_t(node)] = ValueX(values, map[a], defaultPose.m_X[size_t(a)]);
}

// Writes the same chain back into the values, also ending before `stop`. Parts without a value
// index are skipped by ToValues.
void ChainPoseToValues(const Skeleton& rootMotionSkeleton, const SkeletonPose& pose, const NodeValueIndex* map,
                       const int32_t* rootMotionToAvatar, ValueArray& values, int32_t node, int32_t stop)
{
    for (int32_t i = node; i >= 0 && i != stop && uint32_t(i) < rootMotionSkeleton.m_Count && uint32_t(i) < pose.m_Count;
         i = rootMotionSkeleton.m_Node[size_t(i)].parentIndex)
    {
        const int32_t a = rootMotionToAvatar[i];
        if (a >= 0)
            ToValues(pose.m_X[size_t(i)], map[a], values);
    }
}

void SkeletonPoseToValues(uint32_t count, const SkeletonPose& pose, const NodeValueIndex* map, ValueArray& values)
{
    for (uint32_t i = 0; i < count && i < pose.m_Count; ++i)
        ToValues(pose.m_X[i], map[i], values);
}
} // namespace animation
