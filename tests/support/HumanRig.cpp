/*
 * Builds a complete humanoid skeleton in memory from a table of bone positions, so animation code
 * can be tested without an asset. The constructor filters the table by the options, numbers the
 * remaining bones and then the fingers as nodes, and derives each node's axes from where its
 * neighbours lie. World positions become offsets from the parent, and the avatar is created last
 * from the finished parts. The node order carries the whole build: a parent has a lower number
 * than its children. The data comes from the rig's own allocator, so its pointers are good only
 * while the rig lives.
 */
#include "tests/support/HumanRig.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace testsupport
{
using namespace animation;

namespace
{
// One row of the body table. Rows stand with parents before children, because a parent is looked
// up among the nodes already numbered; a new row must keep that order.
struct RigBone
{
    int32_t bone;          // human bone, or -1 for a finger phalange
    float x, y, z;         // position in space
    int32_t parentBones[3]; // first present of these is the parent (-1 root)
};

// The vector must not be zero, as its length is the divisor. The bones' distinct positions see to
// that.
float4 Normalized(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l, 0};
}

float4 Cross(const float4& a, const float4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }

// The rotation whose x axis is `x` and whose y axis lies towards `yHint`.
float4 FrameRotation(const float4& x, const float4& yHint)
{
    // `x` must be a unit vector and `yHint` must not be parallel to it, or the cross product
    // vanishes and the division fails. The hint need not be perpendicular: y is computed again
    // from z and x. For x = (0, 0, 1) and hint (0, 1, 0), z is (-1, 0, 0), y is (0, 1, 0) and the
    // quaternion is about (0, -0.707, 0, 0.707).
    float4 z = Cross(x, yHint);
    const float zl = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    z = {z.x / zl, z.y / zl, z.z / zl, 0};
    const float4 y = Cross(z, x);
    const float m00 = x.x, m10 = x.y, m20 = x.z, m01 = y.x, m11 = y.y, m21 = y.z, m02 = z.x, m12 = z.y, m22 = z.z;
    // The axes are the columns of a rotation matrix. With a positive trace w is large enough to
    // divide by; otherwise the largest diagonal element picks the component to solve first, which
    // keeps `s` away from zero.
    const float trace = m00 + m11 + m22;
    float4 q;
    if (trace > 0)
    {
        const float s = std::sqrt(trace + 1) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        q = {s / 4, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, s / 4, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, s / 4, (m10 - m01) / s};
    }
    return QuatNormalize(q);
}

uint32_t NameHash(const std::string& name)
{
    // 32-bit FNV-1a. The cast to uint8_t gives the same hash whether char is signed or not.
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}
} // namespace

HumanRig::HumanRig(const HumanRigOptions& options)
{
    std::vector<RigBone> bones = {
        {kHips, 0, 1, 0, {-1, -1, -1}},
        {kLeftUpperLeg, -0.1f, 0.95f, 0, {kHips, -1, -1}},
        {kRightUpperLeg, 0.1f, 0.95f, 0, {kHips, -1, -1}},
        {kLeftLowerLeg, -0.1f, 0.5f, 0.03f, {kLeftUpperLeg, -1, -1}},
        {kRightLowerLeg, 0.1f, 0.5f, 0.03f, {kRightUpperLeg, -1, -1}},
        {kLeftFoot, -0.1f, 0.08f, 0, {kLeftLowerLeg, -1, -1}},
        {kRightFoot, 0.1f, 0.08f, 0, {kRightLowerLeg, -1, -1}},
        {kSpine, 0, 1.1f, 0, {kHips, -1, -1}},
        {kChest, 0, 1.25f, 0, {kSpine, -1, -1}},
        {kUpperChest, 0, 1.4f, 0, {kChest, kSpine, -1}},
        {kNeck, 0, 1.55f, 0, {kUpperChest, kChest, kSpine}},
        {kHead, 0, 1.65f, 0, {kNeck, kUpperChest, kChest}},
        {kLeftShoulder, -0.05f, 1.5f, 0, {kUpperChest, kChest, kSpine}},
        {kRightShoulder, 0.05f, 1.5f, 0, {kUpperChest, kChest, kSpine}},
        {kLeftUpperArm, -0.18f, 1.5f, 0, {kLeftShoulder, kUpperChest, kChest}},
        {kRightUpperArm, 0.18f, 1.5f, 0, {kRightShoulder, kUpperChest, kChest}},
        {kLeftLowerArm, -0.45f, 1.5f, -0.03f, {kLeftUpperArm, -1, -1}},
        {kRightLowerArm, 0.45f, 1.5f, -0.03f, {kRightUpperArm, -1, -1}},
        {kLeftHand, -0.7f, 1.5f, 0, {kLeftLowerArm, -1, -1}},
        {kRightHand, 0.7f, 1.5f, 0, {kRightLowerArm, -1, -1}},
        {kLeftToes, -0.1f, 0, 0.12f, {kLeftFoot, -1, -1}},
        {kRightToes, 0.1f, 0, 0.12f, {kRightFoot, -1, -1}},
        {kLeftEye, -0.03f, 1.72f, 0.08f, {kHead, -1, -1}},
        {kRightEye, 0.03f, 1.72f, 0.08f, {kHead, -1, -1}},
        {kJaw, 0, 1.62f, 0.05f, {kHead, -1, -1}},
    };
    // With z at 0 the elbows and knees fall on the straight line between their neighbours.
    if (!options.bentLimbs)
        for (RigBone& b : bones)
            if (b.bone == kLeftLowerLeg || b.bone == kRightLowerLeg || b.bone == kLeftLowerArm || b.bone == kRightLowerArm)
                b.z = 0;
    // If an optional parent is missing a bone hangs from the next; the spine chain needs Chest before UpperChest.
    auto missing = [&](int32_t bone) {
        return std::find(options.missingBones.begin(), options.missingBones.end(), bone) != options.missingBones.end();
    };
    // Must come before the count below, which sizes every array.
    bones.erase(std::remove_if(bones.begin(), bones.end(), [&](const RigBone& b) { return missing(b.bone); }), bones.end());

    const uint32_t fingerNodes = options.fingers ? 2 * kFingerCount * kPhalangeCount : 0;
    // The root, the remaining bones and the phalanges of both hands: with no bone missing and no
    // fingers, 1 + 25 = 26.
    const uint32_t count = 1 + uint32_t(bones.size()) + fingerNodes;

    roduziz::memory::Allocator& a = m_Allocator;
    skeleton = new (a.Allocate(sizeof(Skeleton), 16)) Skeleton();
    // These arrays are raw memory, so the loops below must write every node and ID. The axes array
    // has one slot to spare, since the root takes none.
    auto* nodes = static_cast<SkeletonNode*>(a.Allocate(sizeof(SkeletonNode) * count, 16));
    auto* ids = static_cast<uint32_t*>(a.Allocate(sizeof(uint32_t) * count, 16));
    auto* axes = static_cast<SkeletonAxes*>(a.Allocate(sizeof(SkeletonAxes) * count, 16));
    skeleton->m_Count = count;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesArray.Set(axes);
    skeleton->m_AxesCount = 0;
    defaultPose = SkeletonPose::Create(skeleton, a);
    human = new (a.Allocate(sizeof(HumanConstant), 16)) HumanConstant();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(defaultPose);
    human->m_Scale = options.scale;
    human->m_HasTDoF = options.tdof;
    // -1 means "no node". The parent search and the hand, head and eye steps below test for it, so
    // it must be set before the first bone is numbered.
    std::fill(std::begin(human->m_HumanBoneIndex), std::end(human->m_HumanBoneIndex), -1);
    std::fill(std::begin(human->m_HumanBoneMass), std::end(human->m_HumanBoneMass), 0.0f);

    std::vector<float4> position(count, float4{0, 0, 0, 0});
    // Working values, one per node. A node without children keeps the length 0.1, and the y hint
    // points backwards unless a step below changes it.
    std::vector<float4> direction(count, float4{1, 0, 0, 0});
    std::vector<float4> yHint(count, float4{0, 0, -1, 0});
    std::vector<float> length(count, 0.1f);
    nodes[0] = {-1, -1};
    ids[0] = NameHash("Root");

    uint32_t n = 1;
    for (const RigBone& b : bones)
    {
        int32_t parent = 0;
        // The first candidate that already has a node wins. Without UpperChest the neck hangs from
        // Chest; a bone with no candidate present hangs from the root, node 0.
        for (int32_t p : b.parentBones)
            if (p >= 0 && human->m_HumanBoneIndex[p] >= 0)
            {
                parent = human->m_HumanBoneIndex[p];
                break;
            }
        human->m_HumanBoneIndex[b.bone] = int32_t(n);
        human->m_HumanBoneMass[b.bone] = b.bone == kHips ? 0.15f : 0.04f;
        nodes[n] = {parent, -1};
        ids[n] = NameHash(HumanBoneName(uint32_t(b.bone)));
        position[n] = {b.x, b.y, b.z, 0};
        ++n;
    }
    if (options.fingers)
    {
        human->m_LeftHand.Set(new (a.Allocate(sizeof(HandConstant), 16)) HandConstant());
        human->m_RightHand.Set(new (a.Allocate(sizeof(HandConstant), 16)) HandConstant());
        human->m_HasLeftHand = human->m_HasRightHand = true;
        for (int side = 0; side < 2; ++side)
        {
            HandConstant& hand = side == 0 ? *human->m_LeftHand : *human->m_RightHand;
            const int32_t handNode = human->m_HumanBoneIndex[side == 0 ? kLeftHand : kRightHand];
            const float sx = side == 0 ? -1.0f : 1.0f;
            for (uint32_t f = 0; f < kFingerCount; ++f)
            {
                // Without a hand bone the fingers hang from the root.
                int32_t parent = handNode < 0 ? 0 : handNode;
                for (uint32_t p = 0; p < kPhalangeCount; ++p)
                {
                    const uint32_t entry = kPhalangeCount * f + p;
                    nodes[n] = {parent, -1};
                    ids[n] = NameHash(std::string(side == 0 ? "Left" : "Right") + HumanFingerName(f) + HumanPhalangeName(p));
                    // Each phalange lies 0.03 further out than the last, at x = 0.75, 0.78 and so
                    // on for the right hand and mirrored for the left; each finger is 0.02 further
                    // back.
                    position[n] = {sx * (0.75f + 0.03f * float(p)), 1.5f, 0.04f - 0.02f * float(f), 0};
                    const bool absent = std::find(options.missingFingerNodes.begin(), options.missingFingerNodes.end(), int32_t(entry)) !=
                                        options.missingFingerNodes.end();
                    // An absent phalange still gets its node and stays in the chain, so its
                    // successors keep their parent. Only the hand's entry says -1.
                    hand.m_HandBoneIndex[entry] = absent ? -1 : int32_t(n);
                    parent = int32_t(n);
                    ++n;
                }
            }
        }
    }

    // Each node's axes: x along the bone towards its first child.
    for (uint32_t i = 1; i < count; ++i)
    {
        int32_t child = -1;
        // Searching upwards from i + 1 is enough because children come after their parent. The
        // hips, for example, point towards the left upper leg, the first child in the table.
        for (uint32_t j = i + 1; j < count && child < 0; ++j)
            if (nodes[j].parentIndex == int32_t(i))
                child = int32_t(j);
        const float4 p = position[i];
        if (child >= 0)
        {
            const float4 c = position[size_t(child)];
            direction[i] = Normalized(c.x - p.x, c.y - p.y, c.z - p.z);
            length[i] = std::sqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y) + (c.z - p.z) * (c.z - p.z));
        }
        else
        {
            // The end of a chain has no child to point at, so it carries on in the direction from
            // its parent.
            const float4 from = position[size_t(nodes[i].parentIndex)];
            direction[i] = Normalized(p.x - from.x, p.y - from.y, p.z - from.z);
        }
        // The default hint lies along z and would be nearly parallel to such a bone, leaving
        // FrameRotation no plane to work from.
        if (std::fabs(direction[i].z) > 0.9f)
            yHint[i] = {0, 1, 0, 0};
    }
    // A hand's axis continues its forearm.
    for (int32_t hand : {kLeftHand, kRightHand})
        if (const int32_t node = human->m_HumanBoneIndex[hand]; node >= 0)
        {
            // The loop above aimed the hand at its first finger, which sits to one side. Only the
            // direction is replaced; the length stays.
            const float4 p = position[size_t(node)], from = position[size_t(nodes[node].parentIndex)];
            direction[size_t(node)] = Normalized(p.x - from.x, p.y - from.y, p.z - from.z);
        }
    const int32_t head = human->m_HumanBoneIndex[kHead];
    if (head >= 0)
    {
        // The head looks along -y of its axes, the eyes along +x.
        direction[size_t(head)] = {0, 1, 0, 0};
        // With x up and the hint towards -z, the frame's y axis comes out as (0, 0, -1), so -y is
        // +z, the way the rig faces.
        yHint[size_t(head)] = {0, 0, -1, 0};
    }
    for (int32_t eye : {kLeftEye, kRightEye})
        if (human->m_HumanBoneIndex[eye] >= 0)
        {
            direction[size_t(human->m_HumanBoneIndex[eye])] = {0, 0, 1, 0};
            yHint[size_t(human->m_HumanBoneIndex[eye])] = {0, 1, 0, 0};
        }

    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes[i].parentIndex;
        const float4 from = parent >= 0 ? position[size_t(parent)] : float4{0, 0, 0, 0};
        // Rotations are identity and scales 1, so a plain difference of positions is the local
        // offset: the left foot gets (0, -0.42, -0.03) from a bent lower leg.
        defaultPose->m_X[i] = {{position[i].x - from.x, position[i].y - from.y, position[i].z - from.z, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
        if (i == 0)
            continue;
        const float4 frame = FrameRotation(direction[i], yHint[i]);
        axes[skeleton->m_AxesCount] = {frame, frame, options.sign, options.limitMin, options.limitMax, length[i], options.axesType};
        // The root alone has no axes and keeps -1, so node i uses record i - 1.
        nodes[i].axesIndex = int32_t(skeleton->m_AxesCount++);
    }

    avatar = CreateAvatarConstant(skeleton, defaultPose, defaultPose, human, nullptr, -1, IdentityXform(), a);
}

// Nothing is deleted one by one: the objects were placed in memory of m_Allocator, which goes with
// the rig.
HumanRig::~HumanRig() = default;

// The pose comes from the rig's allocator, so it must not be used after the rig is gone.
SkeletonPose* HumanRig::NewPose() { return SkeletonPose::Create(skeleton, m_Allocator); }
} // namespace testsupport
