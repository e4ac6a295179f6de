/*
 * Converts skeleton poses between parent-relative (local) and skeleton-space (global) transforms,
 * maps joint rotations to muscle values scaled by joint limits and back, and bends two-bone chains
 * towards a goal. The global passes go from parent to child and rely on parents having lower
 * indices than their children. The IK solver and the hint step measure positions in the global
 * pose, turn global rotations there and write them back as local ones, so the global pose has to
 * match the local one before they run. Conjugates stand in for inverses, so rotations need unit
 * length.
 */
#include "Runtime/Animation/SkeletonPose.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace animation
{
namespace
{
constexpr float kPi = 3.14159265358979f;

float4 Add(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
float4 Sub(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
float4 Mul(const float4& a, const float4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
float4 Scale(const float4& a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length3(const float4& a) { return std::sqrt(Dot3(a, a)); }
float4 Cross3(const float4& a, const float4& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0}; }

// A divisor component too close to 0 counts as 1.
float4 SafeDivide(const float4& a, const float4& b)
{
    // The test is on magnitude, so mirrored scales still divide: 6 by -2 gives -3, while 6 by 0
    // stays 6 instead of becoming infinite.
    auto d = [](float n, float m) { return std::fabs(m) < 1e-9f ? n : n / m; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z), d(a.w, b.w)};
}

// The axis has to be unit length; its length would otherwise scale the sine part and change the
// angle.
float4 AxisAngle(const float4& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// The shortest arc from a to b, optionally scaled in its vector part.
float4 Arc(const float4& a, const float4& b, float weight = 1.0f)
{
    // Neither vector needs unit length, because the product of the lengths in w balances the cross
    // and dot products. The weight scales the tangent of the half angle, not the angle: a 90
    // degree arc at weight 0.5 has a half-angle tangent of 0.5, a turn of about 53 degrees. Weight
    // 0 gives no turn.
    const float4 c = Cross3(a, b);
    return QuatNormalize({c.x * weight, c.y * weight, c.z * weight, Dot3(a, b) + Length3(a) * Length3(b)});
}

// Blends q towards target by k, through the hemisphere of q.
float4 Blend(const float4& q, const float4& target, float k)
{
    // q and -q are the same rotation; without the flip the blend could take the long way round.
    // The result is a normalized linear blend, so k = 0 gives q and k = 1 gives the target,
    // possibly negated.
    const float4 t = Dot4(q, target) < 0 ? Scale(target, -1.0f) : target;
    return QuatNormalize(Add(q, Scale(Sub(t, q), k)));
}

int32_t Parent(const Skeleton* skeleton, int32_t i)
{
    const int32_t p = skeleton->m_Node[size_t(i)].parentIndex;
    // Parents come before their children; anything else is treated as a root.
    return p >= 0 && p < i ? p : -1;
}

// Null means the node has no axes record, either by a negative index or by one past the array;
// callers then use their fallback without limits.
const SkeletonAxes* AxesOf(const Skeleton* skeleton, int32_t node)
{
    const int32_t a = skeleton->m_Node[size_t(node)].axesIndex;
    return a >= 0 && uint32_t(a) < skeleton->m_AxesCount ? &skeleton->m_AxesArray[size_t(a)] : nullptr;
}

float4 Position(const SkeletonPose* global, int32_t i) { return global->m_X[size_t(i)].t; }

const xform kIdentityX = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
const MatrixElement kIdentityM = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};

// Makes two allocations, the pose and its element array, the latter aligned to 16 bytes. A null or
// empty skeleton gets a pose with count 0 and no array.
template <class Pose, class Element>
Pose* CreatePose(const Skeleton* skeleton, SkeletonAllocator& alloc, const Element& identity)
{
    auto* pose = new (alloc.Allocate(sizeof(Pose), alignof(Pose))) Pose();
    pose->m_Count = skeleton ? skeleton->m_Count : 0;
    if (pose->m_Count > 0)
    {
        auto* elements = static_cast<Element*>(alloc.Allocate(sizeof(Element) * pose->m_Count, 16));
        std::fill(elements, elements + pose->m_Count, identity);
        pose->m_X.Set(elements);
    }
    return pose;
}

template <class Pose> void DestroyPose(Pose* pose, SkeletonAllocator& alloc)
{
    if (pose == nullptr)
        return;
    // The array goes first because its offset is stored inside the pose. An offset of 0 marks a
    // pose that was created without an array.
    if (pose->m_X.offset != 0)
        alloc.Deallocate(pose->m_X.Get());
    alloc.Deallocate(pose);
}

MatrixElement MatrixMul(const MatrixElement& a, const MatrixElement& b)
{
    // The columns go through with w = 0, so that the parent's translation moves just the child's
    // translation and not its axes.
    auto apply = [&](const float4& v, float w) {
        return float4{a.c0.x * v.x + a.c1.x * v.y + a.c2.x * v.z + a.t.x * w, a.c0.y * v.x + a.c1.y * v.y + a.c2.y * v.z + a.t.y * w,
                      a.c0.z * v.x + a.c1.z * v.y + a.c2.z * v.z + a.t.z * w, 0};
    };
    return {apply(b.c0, 0), apply(b.c1, 0), apply(b.c2, 0), apply(b.t, 1)};
}

// The muscle of an angle: -1 and 1 at the lower and upper limit of its lane.
float MuscleOfAngle(float a, float min, float max)
{
    // Each side is scaled by its own limit: with limits -1 and 2, an angle of -0.5 gives -0.5 and
    // an angle of 1 gives 0.5. A limit of 0 locks that side at 0, and a limit on the wrong side of
    // zero passes the angle through unscaled.
    if (a < 0)
        return min < 0 ? -a / min : (min > 0 ? a : 0);
    return max > 0 ? a / max : (max < 0 ? a : 0);
}

float AngleOfMuscle(float m, float min, float max)
{
    // Mirrors the cases of MuscleOfAngle, so the two must change together. Muscles beyond -1 or 1
    // are not clamped and give angles past the limit.
    if (m < 0)
        return min < 0 ? -(min * m) : (min > 0 ? m : 0);
    return max > 0 ? max * m : (max < 0 ? m : 0);
}

// Into -pi..pi, keeping the sign.
float WrapAngle(float a)
{
    const float m = std::fabs(a);
    // For example 1.5 pi becomes 1.5 pi - 2 pi = -0.5 pi, and -1.5 pi becomes 0.5 pi. The
    // magnitude is wrapped first and the sign put back afterwards, so opposite inputs give
    // opposite results.
    const float wrapped = m - 2.0f * kPi * std::floor((m + kPi) / (2.0f * kPi));
    return a < 0 ? -wrapped : wrapped;
}

// Never returns 0, so a sign lane of 0 cannot wipe out an angle, and multiplying twice by the
// result restores the value.
float SignOf(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

// The rotation in the axes frame: conj(pre) * q * post.
float4 InAxesFrame(const SkeletonAxes& axes, const float4& q)
{
    return QuatNormalize(QuatMul(QuatMul(QuatConjugate(axes.preQ), q), axes.postQ));
}

// The exact inverse of InAxesFrame as long as preQ and postQ are unit quaternions.
float4 FromAxesFrame(const SkeletonAxes& axes, const float4& b)
{
    return QuatNormalize(QuatMul(QuatMul(axes.preQ, b), QuatConjugate(axes.postQ)));
}

// Rz(g) * Ry(b) * Rx(a) as angles (x applied first).
float4 EulerOf(const float4& q)
{
    const float sinB = 2.0f * (q.w * q.y - q.z * q.x);
    float a, b, g;
    // Close to 90 degrees about y the x and z turns share one axis, and the arguments of both arc
    // tangents below approach 0. The limit also keeps asin inside its domain when rounding pushes
    // sinB slightly past 1.
    if (sinB * sinB >= 0.99999595f)
    {
        // Near gimbal lock: the whole turn about x and z lands on x.
        b = std::copysign(kPi * 0.5f, sinB);
        a = 2.0f * std::atan2(q.x, q.w);
        g = 0;
    }
    else
    {
        a = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        b = std::asin(sinB);
        g = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    }
    return {a, b, g, 0};
}

float4 EulerRotation(const float4& angles)
{
    const float4 qx{std::sin(angles.x * 0.5f), 0, 0, std::cos(angles.x * 0.5f)};
    const float4 qy{0, std::sin(angles.y * 0.5f), 0, std::cos(angles.y * 0.5f)};
    const float4 qz{0, 0, std::sin(angles.z * 0.5f), std::cos(angles.z * 0.5f)};
    // The rightmost factor acts first, which matches the order EulerOf takes apart.
    return QuatMul(qz, QuatMul(qy, qx));
}
} // namespace

// ---- muscles and rotations through an axes record ----

float4 AxesRotationToMuscles(const SkeletonAxes& axes, const float4& q)
{
    const float4 a = InAxesFrame(axes, q);
    const float4 s{SignOf(axes.sgn.x), SignOf(axes.sgn.y), SignOf(axes.sgn.z), 1};
    float4 angle;
    // Type 3 reads the lanes as Euler angles; the other types work on tangents of half angles.
    // AxesMusclesToRotation has to branch the same way for a round trip.
    if (axes.type == 3)
        angle = Mul(EulerOf(a), s);
    else
    {
        // Dividing by w leaves half-angle tangents and cancels the overall sign, so q and -q give
        // the same muscles. The floor keeps half turns, where w reaches 0, finite.
        const float w = std::fabs(a.w) < 1e-6f ? 1e-6f : a.w;
        const float4 t{a.x / w, a.y / w, a.z / w, 0};
        float4 h{t.x, t.y, t.z, 0};
        const float d = 1 + t.x * t.x;
        // Undoes the coupling of x with y and z that AxesMusclesToRotation builds for types 1 and
        // 2. With x = 1, y = 2, z = 3 that side makes (1, 5, 1) for type 1; here d = 2 and (5 - 1)
        // / 2 = 2, (1 + 5) / 2 = 3 come back. The divisor d is at least 1.
        if (axes.type == 1)
            h = {t.x, (t.y - t.z * t.x) / d, (t.z + t.y * t.x) / d, 0};
        else if (axes.type == 2)
            h = {t.x, (t.y + t.z * t.x) / d, (t.z - t.y * t.x) / d, 0};
        // The signs come after the decoupling here and before the coupling in the opposite
        // direction; swapping either order would break the round trip.
        h = Mul(h, s);
        angle = {2.0f * std::atan(h.x), 2.0f * std::atan(h.y), 2.0f * std::atan(h.z), 0};
    }
    return {MuscleOfAngle(angle.x, axes.limitMin.x, axes.limitMax.x), MuscleOfAngle(angle.y, axes.limitMin.y, axes.limitMax.y),
            MuscleOfAngle(angle.z, axes.limitMin.z, axes.limitMax.z), 0};
}

float4 AxesMusclesToRotation(const SkeletonAxes& axes, const float4& m)
{
    const float4 s{SignOf(axes.sgn.x), SignOf(axes.sgn.y), SignOf(axes.sgn.z), 1};
    const float4 angle{WrapAngle(AngleOfMuscle(m.x, axes.limitMin.x, axes.limitMax.x)),
                       WrapAngle(AngleOfMuscle(m.y, axes.limitMin.y, axes.limitMax.y)),
                       WrapAngle(AngleOfMuscle(m.z, axes.limitMin.z, axes.limitMax.z)), 0};
    if (axes.type == 3)
        return FromAxesFrame(axes, EulerRotation(Mul(angle, s)));
    // The clamp stops just short of a quarter turn, so a wrapped angle of pi gives a large finite
    // tangent of about a million, and rounding cannot carry it past the pole where the sign flips.
    auto halfTan = [](float a) { return std::tan(std::clamp(a * 0.5f, -1.5707954f, 1.5707954f)); };
    const float4 e = Mul(float4{halfTan(angle.x), halfTan(angle.y), halfTan(angle.z), 0}, s);
    float4 b{e.x, e.y, e.z, 1};
    // These are the products of an x turn and a yz swing, both with w = 1. Type 1 applies the x
    // turn first, type 2 the swing first; the cross term changes sign between them.
    if (axes.type == 1)
        b = {e.x, e.y + e.x * e.z, e.z - e.x * e.y, 1};
    else if (axes.type == 2)
        b = {e.x, e.y - e.x * e.z, e.z + e.x * e.y, 1};
    return FromAxesFrame(axes, QuatNormalize(b));
}

namespace
{
} // namespace

// ---- algebra ----

float4 Rotate(const float4& q, const float4& v)
{
    const float4 u{q.x, q.y, q.z, 0};
    const float4 uv = Cross3(u, v);
    const float4 uuv = Cross3(u, uv);
    return {v.x + 2.0f * (q.w * uv.x + uuv.x), v.y + 2.0f * (q.w * uv.y + uuv.y), v.z + 2.0f * (q.w * uv.z + uuv.z), 0};
}

// The parent's scale acts on the child's offset before the rotation. Scales multiply per
// component, so a rotated child under a non-uniform scale gets no shear here, unlike in the matrix
// pose.
xform Compose(const xform& p, const xform& c)
{
    const float4 t = Add(p.t, Rotate(p.q, Mul(p.s, c.t)));
    return {{t.x, t.y, t.z, 0}, QuatMul(p.q, c.q), Mul(p.s, c.s)};
}

// Takes the steps of Compose back in reverse order: subtract, unrotate, divide. With a parent at
// 1, scale 2 and no rotation, a local 3 becomes global 7, and (7 - 1) / 2 gives 3 again.
xform InverseCompose(const xform& p, const xform& g)
{
    const float4 inverse = QuatConjugate(p.q);
    const float4 t = SafeDivide(Rotate(inverse, Sub(g.t, p.t)), p.s);
    return {{t.x, t.y, t.z, 0}, QuatMul(inverse, g.q), SafeDivide(g.s, p.s)};
}

// ---- skeletons ----

int32_t Skeleton::FindNode(const Skeleton* skeleton, uint32_t id)
{
    // A linear search; with duplicate ids the lowest index wins.
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        if (skeleton->m_ID[i] == id)
            return int32_t(i);
    return -1;
}

// The output needs room for one entry per source node; nodes without a match in the target get -1.
// Each node costs a search through the target, so the map is worth keeping.
void Skeleton::BuildIndexMap(int32_t* out, const Skeleton* source, const Skeleton* target)
{
    for (uint32_t i = 0; i < source->m_Count; ++i)
        out[i] = FindNode(target, source->m_ID[i]);
}

void Skeleton::InvertIndexMap(int32_t* out, const int32_t* map, const Skeleton* source, const Skeleton* target)
{
    // The output is sized by the target, and target nodes that no source node maps to stay -1. If
    // several source nodes share a target, the last wins: the map {1, -1, 0, 1} onto three nodes
    // inverts to {2, 3, -1}.
    std::fill(out, out + target->m_Count, -1);
    for (uint32_t i = 0; i < source->m_Count; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < target->m_Count)
            out[map[i]] = int32_t(i);
}

// ---- poses ----

SkeletonPose* SkeletonPose::Create(const Skeleton* skeleton, SkeletonAllocator& alloc)
{
    return CreatePose<SkeletonPose>(skeleton, alloc, kIdentityX);
}
void SkeletonPose::Destroy(SkeletonPose* pose, SkeletonAllocator& alloc) { DestroyPose(pose, alloc); }
SkeletonMatrixPose* SkeletonMatrixPose::Create(const Skeleton* skeleton, SkeletonAllocator& alloc)
{
    return CreatePose<SkeletonMatrixPose>(skeleton, alloc, kIdentityM);
}
void SkeletonMatrixPose::Destroy(SkeletonMatrixPose* pose, SkeletonAllocator& alloc) { DestroyPose(pose, alloc); }

void SkeletonPose::Copy(const SkeletonPose* source, SkeletonPose* destination)
{
    // Poses of different sizes copy their common front part; further nodes of the destination keep
    // their values.
    const uint32_t n = std::min(source->m_Count, destination->m_Count);
    std::copy(source->m_X.Get(), source->m_X.Get() + n, destination->m_X.Get());
}

void SkeletonPose::ToMatrices(const SkeletonPose* pose, SkeletonMatrixPose* matrices)
{
    const uint32_t n = std::min(pose->m_Count, matrices->m_Count);
    for (uint32_t i = 0; i < n; ++i)
    {
        const xform& x = pose->m_X[i];
        MatrixElement& m = matrices->m_X[i];
        // Each column is the image of a unit axis, rotated and then stretched by that axis's
        // scale, so the matrix applies scale before rotation just as Compose does.
        m.c0 = Scale(Rotate(x.q, {1, 0, 0, 0}), x.s.x);
        m.c1 = Scale(Rotate(x.q, {0, 1, 0, 0}), x.s.y);
        m.c2 = Scale(Rotate(x.q, {0, 0, 1, 0}), x.s.z);
        m.t = {x.t.x, x.t.y, x.t.z, 0};
    }
}

void SkeletonPose::CopyByIndex(const SkeletonPose* source, SkeletonPose* destination, uint32_t count, const int32_t* index)
{
    // The index is read by source node. Entries that are negative or out of range are skipped, so
    // unmapped destination nodes keep their transforms.
    for (uint32_t i = 0; i < count && i < source->m_Count; ++i)
        if (index[i] >= 0 && uint32_t(index[i]) < destination->m_Count)
            destination->m_X[size_t(index[i])] = source->m_X[i];
}

void SkeletonPose::ComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global)
{
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        // One forward pass is enough because Parent accepts just lower indices, so the parent's
        // global transform is already final here.
        const int32_t p = Parent(skeleton, int32_t(i));
        global->m_X[i] = p < 0 ? local->m_X[i] : Compose(global->m_X[size_t(p)], local->m_X[i]);
    }
}

void SkeletonMatrixPose::ComputeGlobal(const Skeleton* skeleton, const SkeletonMatrixPose* local, SkeletonMatrixPose* global)
{
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const int32_t p = Parent(skeleton, int32_t(i));
        global->m_X[i] = p < 0 ? local->m_X[i] : MatrixMul(global->m_X[size_t(p)], local->m_X[i]);
    }
}

void SkeletonPose::ComputeGlobalChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t a, int32_t stop)
{
    const int32_t p = Parent(skeleton, a);
    // Climbs to the stop node first and composes on the way back down. The parent of stop is not
    // refreshed, so its global transform must already be current; a stop that is not an ancestor
    // makes the climb go on to the root.
    if (a != stop && p >= 0)
        ComputeGlobalChain(skeleton, local, global, p, stop);
    global->m_X[size_t(a)] = p < 0 ? local->m_X[size_t(a)] : Compose(global->m_X[size_t(p)], local->m_X[size_t(a)]);
}

// Rewrites the local transforms from a up to and including stop, which needs valid globals for
// those nodes and for the parent of stop. Nodes outside the chain keep their locals and so follow
// the changed chain when globals are computed again.
void SkeletonPose::ComputeLocalChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t a, int32_t stop)
{
    for (int32_t x = a; x >= 0; x = Parent(skeleton, x))
    {
        const int32_t p = Parent(skeleton, x);
        local->m_X[size_t(x)] = p < 0 ? global->m_X[size_t(x)] : InverseCompose(global->m_X[size_t(p)], global->m_X[size_t(x)]);
        if (x == stop)
            break;
    }
}

void SkeletonPose::ComputeGlobalRotationChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t a,
                                              int32_t stop)
{
    const int32_t p = Parent(skeleton, a);
    if (a != stop && p >= 0)
        ComputeGlobalRotationChain(skeleton, local, global, p, stop);
    const float4& q = local->m_X[size_t(a)].q;
    // Positions and scales stay untouched. Normalizing at each level keeps rounding drift from
    // growing down a long chain.
    global->m_X[size_t(a)].q = p < 0 ? q : QuatNormalize(QuatMul(global->m_X[size_t(p)].q, q));
}

void SkeletonPose::ComputeLocalRotationChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t a,
                                             int32_t stop)
{
    for (int32_t x = a; x >= 0; x = Parent(skeleton, x))
    {
        const int32_t p = Parent(skeleton, x);
        const float4& q = global->m_X[size_t(x)].q;
        local->m_X[size_t(x)].q = p < 0 ? q : QuatNormalize(QuatMul(QuatConjugate(global->m_X[size_t(p)].q), q));
        if (x == stop)
            break;
    }
}

float4 SkeletonPose::GlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t a)
{
    float4 q = local->m_X[size_t(a)].q;
    for (int32_t p = Parent(skeleton, a); p >= 0; p = Parent(skeleton, p))
    {
        // Carries the rotation through a mirrored parent, which a plain quaternion product would
        // ignore. A parent scale of (-1, 1, 1) keeps x and flips y and z; two negative axes flip
        // the third component's partners in the same way, and a scale of 0 counts as positive.
        const float4& s = local->m_X[size_t(p)].s;
        const float sx = s.x < 0 ? -1.0f : 1.0f, sy = s.y < 0 ? -1.0f : 1.0f, sz = s.z < 0 ? -1.0f : 1.0f;
        q.x *= sy * sz;
        q.y *= sx * sz;
        q.z *= sx * sy;
        q = QuatMul(local->m_X[size_t(p)].q, q);
    }
    return q;
}

// ---- degrees of freedom ----

float4 SkeletonPose::GetDoF(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    const float4& q = local->m_X[size_t(node)].q;
    const SkeletonAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
    {
        // Without axes the degrees of freedom are the rotation axis times the tangent of the half
        // angle, with no limits applied. SetDoF rebuilds the rotation by normalizing these with w
        // = 1.
        const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        return {q.x / w, q.y / w, q.z / w, 0};
    }
    return AxesRotationToMuscles(*axes, q);
}

// Replaces the local rotation alone; global poses are stale afterwards until the caller recomputes
// them.
void SkeletonPose::SetDoF(const Skeleton* skeleton, SkeletonPose* local, const float4& dof, int32_t node)
{
    const SkeletonAxes* axes = AxesOf(skeleton, node);
    float4& q = local->m_X[size_t(node)].q;
    q = axes == nullptr ? QuatNormalize({dof.x, dof.y, dof.z, 1}) : AxesMusclesToRotation(*axes, dof);
}

void SkeletonPose::AlignBoneAxis(const Skeleton* skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const SkeletonAxes* axes = AxesOf(skeleton, node);
    if (axes == nullptr)
        return;
    // The bone direction is the x axis seen through postQ. Turning by the shortest arc between the
    // two directions matches the direction but adds no twist of its own, so the twist of the
    // reference is not copied.
    const float4 want = Rotate(QuatMul(reference, axes->postQ), {1, 0, 0, 0});
    const float4 have = Rotate(QuatMul(rotation, axes->postQ), {1, 0, 0, 0});
    rotation = QuatNormalize(QuatMul(Arc(have, want), rotation));
}

// ---- the two-bone solver ----

void SkeletonPose::StretchTwoBone(const StretchSettings& settings, int32_t a, int32_t b, int32_t c, const float4& goal, SkeletonPose* local,
                                  const SkeletonPose* global)
{
    const float g = settings.stretch;
    const float chain = Length3(Sub(Position(global, b), Position(global, a))) + Length3(Sub(Position(global, c), Position(global, b)));
    if (g <= 0 || chain <= 0)
        return;
    // The ratio compares the goal distance with the length of the straight chain. Stretching
    // starts at 1 - g, before the chain is fully straight, which avoids a sudden snap as the goal
    // moves out of reach.
    const float ratio = Length3(Sub(goal, Position(global, a))) / chain;
    if (ratio <= 1 - g)
        return;
    const float k = std::clamp((ratio - (1 - g)) / (2 * g), 0.0f, 1.0f);
    // The square makes the stretch set in gently. With g = 0.1 and a ratio of 1, k is 0.5 and the
    // factor 1.025; from a ratio of 1.1 on it stays at 1.1. Up to that point the stretched chain
    // is long enough to reach the goal.
    const float factor = 1 + g * k * k;
    // Scaling the local offsets of b and c lengthens both bones. The global pose is read-only
    // here, so it has the old lengths until recomputed.
    local->m_X[size_t(b)].t = Scale(local->m_X[size_t(b)].t, factor);
    local->m_X[size_t(c)].t = Scale(local->m_X[size_t(c)].t, factor);
}

// First sets the bend at b so that the distance from a to c matches the goal's, then swings a so
// that c lies in the goal's direction. On entry the global transforms of a and of b's parent must
// be current; on return those from a to c are refreshed, but side branches are not. The weight is
// meant to run from 0 to 1.
void SkeletonPose::TwoBoneIK(const Skeleton* skeleton, int32_t a, int32_t b, int32_t c, const float4& goal, SkeletonPose* local,
                             SkeletonPose* global, float weight)
{
    const float4 topBefore = local->m_X[size_t(a)].q;
    const float4 middleBefore = local->m_X[size_t(b)].q;

    // Untwist the middle and keep 90 % of its bend, so that it bends in its own plane.
    const float4 dof = GetDoF(skeleton, local, b);
    SetDoF(skeleton, local, {dof.x, 0, dof.z * 0.9f, 0}, b);
    ComputeGlobalChain(skeleton, local, global, c, b);

    const float4 pa = Position(global, a), pb = Position(global, b), pc = Position(global, c);
    const float A = Length3(Sub(pb, pa)), B = Length3(Sub(pc, pb)), C = Length3(Sub(pc, pa)), D = Length3(Sub(goal, pa));
    const float4 bendAxis = Cross3(Sub(pb, pa), Sub(pc, pb));
    const float bendLength = Length3(bendAxis);
    // A zero-length bone has no angle, and a straight chain spans no plane to bend in; both skip
    // the bend and go on to the swing.
    if (A > 0 && B > 0 && bendLength > 0)
    {
        // The law of cosines gives the inner angle at b. With bones of length 1, C = sqrt(3) gives
        // 120 degrees and D = sqrt(2) gives 90, so b bends by 30 degrees more. The clamps turn an
        // unreachable goal into a straight or fully folded chain instead of a NaN.
        const float cosNow = std::clamp((A * A + B * B - C * C) / (2 * A * B), -1.0f, 1.0f);
        const float cosGoal = std::clamp((A * A + B * B - D * D) / (2 * A * B), -1.0f, 1.0f);
        xform& gb = global->m_X[size_t(b)];
        gb.q = QuatNormalize(QuatMul(AxisAngle(Scale(bendAxis, 1.0f / bendLength), std::acos(cosNow) - std::acos(cosGoal)), gb.q));
        ComputeLocalRotationChain(skeleton, global, local, b, b);
    }
    local->m_X[size_t(b)].q = Blend(middleBefore, local->m_X[size_t(b)].q, weight);

    // The end has to be measured again after the weighted bend; the earlier pc belongs to the
    // untwisted pose. The position pa still holds, since a has not moved.
    ComputeGlobalChain(skeleton, local, global, c, b);
    const float4 toEnd = Sub(Position(global, c), pa), toGoal = Sub(goal, pa);
    if (Length3(toEnd) > 0 && Length3(toGoal) > 0)
    {
        xform& ga = global->m_X[size_t(a)];
        ga.q = QuatNormalize(QuatMul(Arc(toEnd, toGoal), ga.q));
        ComputeLocalRotationChain(skeleton, global, local, a, a);
    }
    // The top keeps little of its old rotation even at partial weight: 0.5 leaves 0.0625 of it.
    // Weight 0 keeps all of it and weight 1 none.
    const float keep = std::pow(1 - weight, 4.0f);
    local->m_X[size_t(a)].q = Blend(local->m_X[size_t(a)].q, topBefore, keep);
    ComputeGlobalChain(skeleton, local, global, c, a);
}

// Turns the chain about the line from a to c until b lies on the hint's side. Both vectors given
// to Arc are perpendicular to that line, so c stays in place. Just the rotation of a is written;
// the globals of b and c need recomputing afterwards.
void SkeletonPose::AdjustHint(const Skeleton* skeleton, int32_t a, int32_t b, int32_t c, const float4& hint, SkeletonPose* local,
                              SkeletonPose* global, float weight, float thresholdFactor)
{
    const float4 pa = Position(global, a), pb = Position(global, b), pc = Position(global, c);
    // Lengths at rounding level count as zero: a hint on the axis would otherwise
    // turn the chain by the direction of its rounding error.
    constexpr float kTiny = 1e-6f;
    const float4 axis = Sub(pc, pa);
    const float axisLength = Length3(axis);
    if (axisLength <= kTiny)
        return;
    const float4 u = Scale(axis, 1.0f / axisLength);
    auto across = [&](const float4& v) { return Sub(v, Scale(u, Dot3(v, u))); };
    const float4 m = across(Sub(pb, pa));
    const float4 h = across(Sub(hint, pa));
    const float ml = Length3(m), hl = Length3(h);
    if (ml <= kTiny || hl <= kTiny)
        return;
    const float e = (Length3(Sub(pb, pa)) + Length3(Sub(pc, pb))) * thresholdFactor;
    if (!(ml > e))
        return;
    // Fades the hint in as b moves away from the line, since a nearly straight chain has no steady
    // bend direction. At ml = 1.5 e half the weight applies, from 2 e on the full weight. With e =
    // 0 the first branch is taken, so nothing divides by 0.
    const float w = ml > 2 * e ? weight : weight * (1 - (2 * e - ml) / (2 * e - e));
    xform& ga = global->m_X[size_t(a)];
    ga.q = QuatNormalize(QuatMul(Arc(m, h, w), ga.q));
    ComputeLocalRotationChain(skeleton, global, local, a, a);
}
} // namespace animation
