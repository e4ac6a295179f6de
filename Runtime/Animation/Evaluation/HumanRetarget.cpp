/*
 * Turns a muscle-space human pose into local transforms on the rig's skeleton, and measures the
 * body frame of a posed skeleton. HumanPoseToSkeletonPose drives the other steps in a fixed order:
 * muscles of absent bones are folded into their neighbours, rotations are written over the rig's
 * stored pose, globals are computed, the hips are re-expressed against the measured body frame,
 * and translation offsets and the root come last. The caller owns work, local and global, and
 * their former contents are lost.
 */
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/HumanSkeleton.h"

#include "Runtime/Animation/Evaluation/HumanMath.h"

namespace animation
{
using namespace hmath;

namespace
{
bool Has(const HumanConstant& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }

// Places x under the avatar. The human scale applies to the translation alone: with avatar scale
// 2, no rotation, avatar position (0, 0, 5) and scale 0.9, a point at (0, 1, 0) lands at (0, 1.8,
// 5).
xform ToAvatarSpace(const xform& avatarX, const xform& x, float scale)
{
    return {Add(avatarX.t, Rotate(avatarX.q, Mul(avatarX.s, Scale(x.t, scale)))), QuatMul(avatarX.q, x.q), Mul(avatarX.s, x.s)};
}

void SetTriple(const HumanConstant& human, SkeletonPose& local, int32_t node, const float4& triple)
{
    SkeletonPose::SetDoF(human.m_Skeleton.Get(), &local, triple, node);
}

void SetHand(const HumanConstant& human, const HandConstant* hand, const HandPose& pose, SkeletonPose& local)
{
    if (hand == nullptr)
        return;
    const uint32_t nodes = human.m_Skeleton->m_Count;
    for (uint32_t f = 0; f < kFingerCount; ++f)
    {
        const float* m = &pose.m_DoFArray[4 * f];
        // Four values per finger drive three phalanges: the first takes two of them, with m[1] in
        // y and m[0] in z, and the others bend in z alone. Finger 2 reads from index 8.
        const float4 triples[kPhalangeCount] = {{0, m[1], m[0], 0}, {0, 0, m[2], 0}, {0, 0, m[3], 0}};
        for (uint32_t p = 0; p < kPhalangeCount; ++p)
        {
            const int32_t n = hand->m_HandBoneIndex[kPhalangeCount * f + p];
            if (n >= 0 && uint32_t(n) < nodes)
                SetTriple(human, local, n, triples[p]);
        }
    }
}
} // namespace

void HumanPoseToSkeletonPose(const HumanConstant& human, const HumanPose& source, const HumanPose* musclePose, const xform& avatarX,
                             HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float s = human.m_Scale;
    HumanPoseCopy(work, source, false);
    work.m_RootX = ToAvatarSpace(avatarX, work.m_RootX, s);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        // Goals follow the pose that supplies the final muscles, while the root is taken from
        // source.
        const xform& from = (musclePose ? *musclePose : source).m_GoalArray[g].m_X;
        xform x = ToAvatarSpace(avatarX, from, s);
        if (g == kLeftFootGoal || g == kRightFootGoal)
        {
            // The goal stands for the ankle: back along the foot by its length.
            const SkeletonAxes* foot = NodeAxes(skeleton, human.m_HumanBoneIndex[g == kLeftFootGoal ? kLeftFoot : kRightFoot]);
            if (foot != nullptr)
                x.t = Add(x.t, Rotate(x.q, Mul(Mul(avatarX.s, x.s), {-foot->length, 0, 0, 0})));
        }
        work.m_GoalArray[g].m_X = x;
    }
    // Starting from the rig's stored pose gives nodes without muscles a defined transform.
    SkeletonPose::Copy(human.m_SkeletonPose.Get(), &local);
    HumanFoldMissingBoneMuscles(human, work);
    HumanSetBoneRotations(human, work, local);
    SkeletonPose::ComputeGlobal(&skeleton, &local, &global);
    // The hips are stored relative to the body frame, so writing the body's root into node 0 at
    // the end puts the body, not the hips, at that root.
    const xform body = HumanComputeBodyX(human, global);
    const int32_t h = human.m_HumanBoneIndex[kHips];
    if (h >= 0)
    {
        const float4 inverse = QuatConjugate(body.q);
        const xform& gh = global.m_X[size_t(h)];
        local.m_X[size_t(h)] = {Rotate(inverse, Sub(gh.t, body.t)), QuatMul(inverse, gh.q), gh.s};
    }
    // The hips offset was measured with source's muscles and stays so; the other muscles are now
    // replaced. The muscles-only copy keeps the avatar-space root and goals already in work.
    if (musclePose != nullptr)
    {
        HumanPoseCopy(work, *musclePose, true);
        HumanFoldMissingBoneMuscles(human, work);
        HumanSetBoneRotations(human, work, local);
    }
    if (human.m_HasTDoF)
        HumanApplyTDoFs(human, work, local, global);
    local.m_X[0] = work.m_RootX;
}

// The position is the mass-weighted mean of the bones' segment centres; the rotation comes from
// the upper legs and upper arms. Needs up-to-date globals.
xform HumanComputeBodyX(const HumanConstant& human, const SkeletonPose& global)
{
    auto pos = [&](int32_t bone) {
        const int32_t n = human.m_HumanBoneIndex[bone];
        return n >= 0 ? global.m_X[size_t(n)].t : float4{0, 0, 0, 0};
    };
    auto mid = [&](int32_t a, int32_t b) { return Scale(Add(pos(a), pos(b)), 0.5f); };
    auto average = [&](std::initializer_list<int32_t> bones) {
        float4 sum{0, 0, 0, 0};
        for (int32_t b : bones)
            sum = Add(sum, pos(b));
        return Scale(sum, 1.0f / float(bones.size()));
    };
    // All three bones are required, because an absent bone reads as the origin and would drag the
    // average towards it.
    const bool neckAndShoulders = Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder);
    auto centre = [&](int32_t bone) -> float4 {
        switch (bone)
        {
        case kHips: return average({kLeftUpperLeg, kRightUpperLeg, kSpine});
        case kLeftUpperLeg: return mid(kLeftUpperLeg, kLeftLowerLeg);
        case kRightUpperLeg: return mid(kRightUpperLeg, kRightLowerLeg);
        case kLeftLowerLeg: return mid(kLeftLowerLeg, kLeftFoot);
        case kRightLowerLeg: return mid(kRightLowerLeg, kRightFoot);
        case kSpine:
            // Without a chest the arms stand in for it, and the weights still sum to 1: a spine at
            // height 1.0 and both upper arms at 1.4 give 0.1 + 1.26 = 1.36.
            return Has(human, kChest) ? mid(kSpine, kChest) : Add(Scale(pos(kSpine), 0.1f), Scale(Add(pos(kLeftUpperArm), pos(kRightUpperArm)), 0.45f));
        case kChest:
            if (Has(human, kUpperChest))
                return mid(kChest, kUpperChest);
            return neckAndShoulders ? average({kChest, kNeck, kLeftShoulder, kRightShoulder}) : average({kChest, kLeftUpperArm, kRightUpperArm});
        case kUpperChest:
            return neckAndShoulders ? average({kUpperChest, kNeck, kLeftShoulder, kRightShoulder})
                                    : average({kUpperChest, kLeftUpperArm, kRightUpperArm});
        case kNeck: return mid(kNeck, kHead);
        case kLeftShoulder: return mid(kLeftShoulder, kLeftUpperArm);
        case kRightShoulder: return mid(kRightShoulder, kRightUpperArm);
        case kLeftUpperArm: return mid(kLeftUpperArm, kLeftLowerArm);
        case kRightUpperArm: return mid(kRightUpperArm, kRightLowerArm);
        // The upper arm, not the lower arm: stored body X-forms were computed so.
        case kLeftLowerArm: return mid(kLeftUpperArm, kLeftHand);
        case kRightLowerArm: return mid(kRightLowerArm, kRightHand);
        default: return pos(bone);
        }
    };
    float4 sum{0, 0, 0, 0};
    float mass = 0;
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        if (Has(human, b))
        {
            sum = Add(sum, Scale(centre(b), human.m_HumanBoneMass[b]));
            mass += human.m_HumanBoneMass[b];
        }
    xform body = IdentityXform();
    // Without masses the body sits at the hips.
    body.t = mass != 0 ? Scale(sum, 1.0f / mass) : pos(kHips);
    body.t.w = 0;

    const float4 lul = pos(kLeftUpperLeg), rul = pos(kRightUpperLeg), lua = pos(kLeftUpperArm), rua = pos(kRightUpperArm);
    const float4 up = Normalize3(Sub(Scale(Add(lua, rua), 0.5f), Scale(Add(lul, rul), 0.5f)));
    const float4 right = Normalize3(Add(Sub(rul, lul), Sub(rua, lua)));
    const float4 fwd = Cross3(right, up);
    // Up is kept as measured, and side is rebuilt perpendicular to it, because hips and shoulders
    // rarely line up exactly.
    const float4 side = Cross3(up, fwd);
    // Columns side, up, fwd.
    const float m00 = side.x, m10 = side.y, m20 = side.z, m01 = up.x, m11 = up.y, m21 = up.z, m02 = fwd.x, m12 = fwd.y, m22 = fwd.z;
    float4 q;
    // The matrix signs choose a form whose largest component stays well away from zero, and
    // normalizing removes the common factor. An identity basis gives (0, 0, 0, 4), hence (0, 0, 0,
    // 1).
    if (m00 >= 0)
        q = m11 + m22 >= 0 ? float4{m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22}
                           : float4{1 + m00 - m11 - m22, m01 + m10, m20 + m02, m21 - m12};
    else
        q = m11 - m22 >= 0 ? float4{m01 + m10, 1 - m00 + m11 - m22, m12 + m21, m02 - m20}
                           : float4{m20 + m02, m12 + m21, 1 - m00 - m11 + m22, m10 - m01};
    // Removing the rig's stored root rotation makes a pose with that same orientation read as
    // identity.
    body.q = QuatNormalize(QuatMul(QuatNormalize(q), QuatConjugate(human.m_RootX.q)));
    return body;
}

void HumanFoldMissingBoneMuscles(const HumanConstant& human, HumanPose& pose)
{
    // Clearing the source keeps a value from being counted twice, so folding the same pose again
    // adds nothing.
    auto move = [&](int32_t to, int32_t from, float k) {
        pose.m_DoFArray[size_t(to)] += k * pose.m_DoFArray[size_t(from)];
        pose.m_DoFArray[size_t(from)] = 0;
    };
    if (!Has(human, kNeck))
        for (int32_t i = 0; i < 3; ++i)
            move(12 + i, 9 + i, 1.0f);
    // This must precede the chest fold: with both bones absent, 0.4 in lane 6 adds 0.2 to lane 3,
    // which then moves on whole to lane 0.
    if (!Has(human, kUpperChest))
        for (int32_t i = 0; i < 3; ++i)
            move(3 + i, 6 + i, 0.5f);
    if (!Has(human, kChest))
        for (int32_t i = 0; i < 3; ++i)
            move(0 + i, 3 + i, 1.0f);
    if (!Has(human, kLeftShoulder))
    {
        move(39, 37, 0.15f);
        move(40, 38, 0.28125f);
    }
    if (!Has(human, kRightShoulder))
    {
        move(48, 46, 0.15f);
        move(49, 47, 0.28125f);
    }
}

void HumanSetBoneRotations(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local)
{
    const uint32_t nodes = human.m_Skeleton->m_Count;
    for (uint32_t b = 1; b < kHumanBoneCount; ++b)
    {
        const int32_t n = human.m_HumanBoneIndex[b];
        if (n < 0 || uint32_t(n) >= nodes)
            continue;
        float lanes[3];
        for (uint32_t lane = 0; lane < 3; ++lane)
        {
            // A negative muscle index means the bone has no muscle on that axis, which is then set
            // to zero.
            const int32_t m = HumanBoneMuscle(b, lane);
            lanes[lane] = m >= 0 ? pose.m_DoFArray[size_t(m)] : 0.0f;
        }
        SetTriple(human, local, n, {lanes[0], lanes[1], lanes[2], 0});
    }
    if (human.m_HasLeftHand)
        SetHand(human, human.m_LeftHand.Get(), pose.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        SetHand(human, human.m_RightHand.Get(), pose.m_RightHandPose, local);
}

// Moves bones by the pose's translation offsets, measured in the frame of a reference bone.
// Rotations in local must be final before the call, since the offset is turned by them.
void HumanApplyTDoFs(const HumanConstant& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float s = human.m_Scale;
    for (uint32_t k = 0; k < kTDoFCount; ++k)
    {
        const int32_t na = human.m_HumanBoneIndex[HumanTDoFBone(k)];
        const int32_t nr = human.m_HumanBoneIndex[HumanTDoFReferenceBone(k)];
        if (na < 0 || nr < 0)
            continue;
        const int32_t parent = skeleton.m_Node[size_t(nr)].parentIndex;
        // With the parent at identity the chain is solved in the parent's space, so stale globals
        // above it don't matter. It also means global is not a complete pose afterwards.
        if (parent >= 0)
            global.m_X[size_t(parent)] = IdentityXform();
        SkeletonPose::ComputeGlobalChain(&skeleton, &local, &global, na, nr);
        const SkeletonAxes* axes = NodeAxes(skeleton, nr);
        const float4 post = axes ? axes->postQ : float4{0, 0, 0, 1};
        const xform& gr = global.m_X[size_t(nr)];
        const float4 q = QuatNormalize(QuatMul(gr.q, post));
        const float4 d = Scale(Mul(gr.s, ToFloat4(pose.m_TDoFArray[k])), s);
        global.m_X[size_t(na)].t = Add(global.m_X[size_t(na)].t, Rotate(q, d));
        // Just this bone's local transform is rebuilt; its descendants keep theirs and move along
        // with it.
        SkeletonPose::ComputeLocalChain(&skeleton, &global, &local, na, na);
    }
}
} // namespace animation
