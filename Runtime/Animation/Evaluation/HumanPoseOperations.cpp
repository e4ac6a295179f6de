/*
 * Works on whole human poses element by element: clearing, copying, masking, adding, subtracting,
 * weighting, mirroring, accumulating and blending. Root and goals are combined as transforms,
 * while muscles and TDoFs are plain numbers; goal weights, hints and look-at values are left
 * alone. A difference from HumanPoseSub can be scaled by HumanPoseWeight and put back with
 * HumanPoseAdd or HumanPoseAddMasked. A weighted sum needs HumanPoseAccumulateBegin, one
 * HumanPoseAccumulate per source, then HumanPoseAccumulateEnd with the sum of the weights.
 */
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"

#include <cmath>
#include <utility>

#include "Runtime/Animation/Evaluation/HumanMath.h"

namespace animation
{
using namespace hmath;

namespace
{
// The last TDoF bit is 62 + 7 = 69, so the third word uses only its low six bits, which is 63.
bool IsFullMask(const HumanPoseMask& mask) { return mask.word0 == ~0u && mask.word1 == ~0u && mask.word2 == 63; }

// The X-forms of a pose: the root, then the four goals.
template<class Pose, class Visit>
void ForEachX(Pose& pose, Visit visit)
{
    visit(pose.m_RootX, kMaskRootBit);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        visit(pose.m_GoalArray[g].m_X, kMaskFirstGoalBit + g);
}

// Places b inside a: b's translation is scaled and rotated by a before it is added, so the order
// of the arguments matters.
xform XProduct(const xform& a, const xform& b)
{
    return {Add(a.t, Rotate(a.q, Mul(a.s, b.t))), QuatMul(a.q, b.q), Mul(a.s, b.s)};
}

// Expresses a in the frame of b, ignoring both scales. XProduct(b, result) gives back a's
// translation and rotation when b has unit scale and a unit quaternion.
xform XRelative(const xform& a, const xform& b)
{
    const float4 inverse = QuatConjugate(b.q);
    return {Rotate(inverse, Sub(a.t, b.t)), QuatMul(inverse, a.q), {1, 1, 1, 1}};
}

// Scales the tangent of the half angle: 60 degrees at k = 0.5 becomes about 32, and k = -1 gives
// the inverse rotation.
float4 WeightQ(const float4& q, float k) { return QuatNormalize({k * q.x, k * q.y, k * q.z, q.w}); }

xform BlendX(const xform& d, const xform& s, float t)
{
    // A negative dot product means the quaternions lie on opposite halves of the sphere; flipping
    // the source's sign blends along the shorter way.
    const float ts = d.q.x * s.q.x + d.q.y * s.q.y + d.q.z * s.q.z + d.q.w * s.q.w < 0 ? -t : t;
    const float4 q{d.q.x + (ts * s.q.x - t * d.q.x), d.q.y + (ts * s.q.y - t * d.q.y), d.q.z + (ts * s.q.z - t * d.q.z),
                   d.q.w + (ts * s.q.w - t * d.q.w)};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Quaternions that cancel to zero length have no direction to normalize, so the result falls
    // back to the identity.
    const float r = length > 0 ? 1.0f / length : 0.0f;
    return {Lerp(d.t, s.t, t), length > 0 ? float4{q.x * r, q.y * r, q.z * r, q.w * r} : float4{0, 0, 0, 1}, Lerp(d.s, s.s, t)};
}

template<class Op>
void ForEachMuscleAndTDoF(HumanPose& destination, const HumanPose& a, const HumanPose& b, Op op)
{
    // Each element is read before the same element is written, so the destination may also be a or
    // b.
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        destination.m_DoFArray[i] = op(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = op(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        destination.m_RightHandPose.m_DoFArray[i] = op(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (uint32_t k = 0; k < kTDoFCount; ++k)
    {
        const float3& x = a.m_TDoFArray[k];
        const float3& y = b.m_TDoFArray[k];
        destination.m_TDoFArray[k] = {op(x.x, y.x), op(x.y, y.y), op(x.z, y.z), op(x.w, y.w)};
    }
}

const xform& GoalX(const HumanPose& pose, uint32_t g) { return pose.m_GoalArray[g].m_X; }
} // namespace

void HumanPoseClear(HumanPose& pose)
{
    // Transforms are cleared to the identity rather than to zero, which would be no valid
    // rotation.
    ForEachX(pose, [](xform& x, uint32_t) { x = IdentityXform(); });
    ForEachMuscleAndTDoF(pose, pose, pose, [](float, float) { return 0.0f; });
}

// With musclesOnly the TDoFs are still copied; only the root and goals are left as they were.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (uint32_t g = 0; g < kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = GoalX(source, g);
    }
    ForEachMuscleAndTDoF(destination, source, source, [](float s, float) { return s; });
}

// Elements outside the mask are reset to zero or the identity, not kept, so the destination's
// earlier content does not show through.
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (IsFullMask(mask))
        return HumanPoseCopy(destination, source, false);
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        destination.m_DoFArray[i] = HumanPoseMaskBit(mask, kMaskFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    const bool left = HumanPoseMaskBit(mask, kMaskLeftHandBit), right = HumanPoseMaskBit(mask, kMaskRightHandBit);
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (uint32_t g = 0; g < kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = HumanPoseMaskBit(mask, kMaskFirstGoalBit + g) ? GoalX(source, g) : IdentityXform();
    destination.m_RootX = HumanPoseMaskBit(mask, kMaskRootBit) ? source.m_RootX : IdentityXform();
    for (uint32_t k = 0; k < kTDoFCount; ++k)
        destination.m_TDoFArray[k] = HumanPoseMaskBit(mask, kMaskFirstTDoFBit + k) ? source.m_TDoFArray[k] : float3{0, 0, 0, 0};
}

// The in-place counterpart of HumanPoseCopyMasked: elements inside the mask stay untouched.
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachX(pose, [&](xform& x, uint32_t bit) {
        if (!HumanPoseMaskBit(mask, bit))
            x = IdentityXform();
    });
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        if (!HumanPoseMaskBit(mask, kMaskFirstMuscleBit + i))
            pose.m_DoFArray[i] = 0;
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        if (!HumanPoseMaskBit(mask, kMaskLeftHandBit))
            pose.m_LeftHandPose.m_DoFArray[i] = 0;
        if (!HumanPoseMaskBit(mask, kMaskRightHandBit))
            pose.m_RightHandPose.m_DoFArray[i] = 0;
    }
    for (uint32_t k = 0; k < kTDoFCount; ++k)
        if (!HumanPoseMaskBit(mask, kMaskFirstTDoFBit + k))
            pose.m_TDoFArray[k] = {0, 0, 0, 0};
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // b is applied in the frame of a, so adding a difference needs the base pose as a.
    destination.m_RootX = XProduct(a.m_RootX, b.m_RootX);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = XProduct(GoalX(a, g), GoalX(b, g));
    ForEachMuscleAndTDoF(destination, a, b, [](float x, float y) { return x + y; });
}

void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // The difference is a seen from b, which makes HumanPoseAdd(b, difference) return to a for
    // unit scales.
    destination.m_RootX = XRelative(a.m_RootX, b.m_RootX);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = XRelative(GoalX(a, g), GoalX(b, g));
    ForEachMuscleAndTDoF(destination, a, b, [](float x, float y) { return x - y; });
}

void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float k)
{
    // Scale is reset to 1 whatever k is, matching the unit scale of a difference.
    auto weigh = [k](const xform& x) { return xform{Scale(x.t, k), WeightQ(x.q, k), {1, 1, 1, 1}}; };
    destination.m_RootX = weigh(source.m_RootX);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = weigh(GoalX(source, g));
    ForEachMuscleAndTDoF(destination, source, source, [k](float x, float) { return k * x; });
}

void HumanPoseMirror(HumanPose& pose)
{
    // Signs of the first 21 muscles, which have no partner on the other side: -1 marks those that
    // change direction in the mirror.
    static const float kSigns[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (uint32_t i = 0; i < 21; ++i)
        pose.m_DoFArray[i] *= kSigns[i];
    // Muscles 37 to 45 trade places with 46 to 54, and below 21 to 28 with 29 to 36. Their values
    // keep their sign.
    for (uint32_t i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[37 + i], pose.m_DoFArray[46 + i]);
    for (uint32_t i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[21 + i], pose.m_DoFArray[29 + i]);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    // Mirrors across the plane x = 0: (0.2, 1, 0.5) becomes (-0.2, 1, 0.5). A turn about x stays,
    // turns about y and z reverse, and the translation's w lane is set to 0.
    const float4 kMirrorT{-1, 1, 1, 0}, kMirrorQ{1, -1, -1, 1};
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t = Mul(x.t, kMirrorT);
        x.q = Mul(x.q, kMirrorQ);
        // Goals get a further half turn in their own frame, about y for the feet and z for the
        // hands. The root gets none.
        x.q = QuatNormalize(QuatMul(x.q, g < 2 ? float4{0, 1, 0, 0} : float4{0, 0, 1, 0}));
    }
    pose.m_RootX.t = Mul(pose.m_RootX.t, kMirrorT);
    pose.m_RootX.q = Mul(pose.m_RootX.q, kMirrorQ);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
    for (uint32_t k = 0; k < kTDoFCount; ++k)
        pose.m_TDoFArray[k] = ToFloat3(Mul(ToFloat4(pose.m_TDoFArray[k]), kMirrorT));
    // TDoFs 4 and 5 trade places, as do 6 and 7; the first four are only mirrored.
    std::swap(pose.m_TDoFArray[4], pose.m_TDoFArray[5]);
    std::swap(pose.m_TDoFArray[6], pose.m_TDoFArray[7]);
}

void HumanPoseAccumulateBegin(HumanPose& accumulator)
{
    // The quaternion starts at zero, not the identity, so the sum carries no bias. It is no valid
    // rotation until HumanPoseAccumulateEnd has run.
    ForEachX(accumulator, [](xform& x, uint32_t) { x = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}; });
    ForEachMuscleAndTDoF(accumulator, accumulator, accumulator, [](float, float) { return 0.0f; });
}

void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float w)
{
    auto add = [w](xform& a, const xform& s) {
        a.t = Add(a.t, Scale(s.t, w));
        // Sources are added on the same half of the sphere as the sum, otherwise q and -q would
        // cancel. The first source meets a zero sum and keeps its sign.
        const float sign = Dot4(a.q, s.q) < 0 ? -1.0f : 1.0f;
        a.q = Add(a.q, Scale(s.q, sign * w));
    };
    add(accumulator.m_RootX, source.m_RootX);
    for (uint32_t g = 0; g < kGoalCount; ++g)
        add(accumulator.m_GoalArray[g].m_X, GoalX(source, g));
    ForEachMuscleAndTDoF(accumulator, accumulator, source, [w](float a, float s) { return a + w * s; });
}

void HumanPoseAccumulateEnd(HumanPose& accumulator, const float& weightSum)
{
    // Weight missing from 1 goes to the identity: a sum of 0.7 adds 0.3 of it. Translations and
    // muscles are not divided, so for them the missing part counts as zero. Above 1, nothing is
    // added.
    const float k = Clamp01(1.0f - weightSum);
    ForEachX(accumulator, [k](xform& x, uint32_t) { x.q = QuatNormalize(Add(x.q, {0, 0, 0, k})); });
}

namespace
{
// Masked element-wise blend of n floats whose mask bits start at `bit`; at
// full weight the source is taken as it is.
template<bool kFull>
void BlendFloats(float* d, const float* s, uint64_t bits, uint32_t n, float t)
{
    const float k = 1 - t;
    // Drops bits past the n elements, which lets callers pass all ones. The test avoids a shift by
    // 64, which is undefined.
    if (n < 64)
        bits &= (uint64_t(1) << n) - 1;
    // Runs of set bits as plain loops, which the compiler turns into vector code.
    while (bits != 0)
    {
        // The loop condition keeps bits nonzero here, as the builtin needs. For bits 0110, start
        // is 1 and end is 3, so elements 1 and 2 are handled in one run.
        const uint32_t start = uint32_t(__builtin_ctzll(bits));
        const uint64_t rest = ~(bits >> start);
        // The inverted rest is zero only when all 64 bits are set, and the builtin is undefined
        // for zero.
        const uint32_t end = rest == 0 ? 64 : start + uint32_t(__builtin_ctzll(rest));
        for (uint32_t i = start; i < end; ++i)
            d[i] = kFull ? s[i] : k * d[i] + t * s[i];
        bits = end >= 64 ? 0 : bits & ~((uint64_t(1) << end) - 1);
    }
}

// The mask from bit first on, moved down to bit 0; first must be below 64. For 62, the top two
// bits of the second word come first and the third word follows from bit 2. Zero is handled apart
// because it would shift by 64.
uint64_t MaskBits(const HumanPoseMask& mask, uint32_t first)
{
    const uint64_t low = uint64_t(mask.word0) | (uint64_t(mask.word1) << 32);
    return first == 0 ? low : (low >> first) | (uint64_t(mask.word2) << (64 - first));
}

template<bool kFull>
void BlendMaskedElements(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float t)
{
    BlendFloats<kFull>(&destination.m_DoFArray[0], &source.m_DoFArray[0], MaskBits(mask, kMaskFirstMuscleBit), kBodyMuscleCount, t);
    // One mask bit covers all 20 muscles of a hand, as one bit covers the four lanes of a TDoF
    // below.
    if (HumanPoseMaskBit(mask, kMaskLeftHandBit))
        BlendFloats<kFull>(&destination.m_LeftHandPose.m_DoFArray[0], &source.m_LeftHandPose.m_DoFArray[0], ~0ull, kHandMuscleCount, t);
    if (HumanPoseMaskBit(mask, kMaskRightHandBit))
        BlendFloats<kFull>(&destination.m_RightHandPose.m_DoFArray[0], &source.m_RightHandPose.m_DoFArray[0], ~0ull, kHandMuscleCount, t);
    auto blendX = [&](xform& d, const xform& s, uint32_t bit) {
        if (HumanPoseMaskBit(mask, bit))
            d = kFull ? s : BlendX(d, s, t);
    };
    for (uint32_t g = 0; g < kGoalCount; ++g)
        blendX(destination.m_GoalArray[g].m_X, GoalX(source, g), kMaskFirstGoalBit + g);
    blendX(destination.m_RootX, source.m_RootX, kMaskRootBit);
    const uint64_t tdofs = MaskBits(mask, kMaskFirstTDoFBit);
    for (uint32_t k = 0; k < kTDoFCount; ++k)
        if ((tdofs >> k) & 1u)
            BlendFloats<kFull>(&destination.m_TDoFArray[k].x, &source.m_TDoFArray[k].x, ~0ull, 4, t);
}
} // namespace

void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float t)
{
    // A weight of zero or less, or a NaN, leaves the destination as it is. Elements outside the
    // mask are left alone at any weight.
    if (!(t > 0))
        return;
    // At full weight elements are copied, so the result is exact and the old destination values do
    // not enter it.
    if (t >= 1)
        BlendMaskedElements<true>(destination, source, mask, t);
    else
        BlendMaskedElements<false>(destination, source, mask, t);
}

void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    // Weights above 1 are not clamped and overshoot the source.
    if (!(w > 0))
        return;
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        if (HumanPoseMaskBit(mask, kMaskFirstMuscleBit + i))
            destination.m_DoFArray[i] += w * source.m_DoFArray[i];
    const bool left = HumanPoseMaskBit(mask, kMaskLeftHandBit), right = HumanPoseMaskBit(mask, kMaskRightHandBit);
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        if (left)
            destination.m_LeftHandPose.m_DoFArray[i] += w * source.m_LeftHandPose.m_DoFArray[i];
        if (right)
            destination.m_RightHandPose.m_DoFArray[i] += w * source.m_RightHandPose.m_DoFArray[i];
    }
    for (uint32_t k = 0; k < kTDoFCount; ++k)
        if (HumanPoseMaskBit(mask, kMaskFirstTDoFBit + k))
            destination.m_TDoFArray[k] = ToFloat3(Add(ToFloat4(destination.m_TDoFArray[k]), Scale(ToFloat4(source.m_TDoFArray[k]), w)));
    auto addX = [&](xform& d, const xform& s, uint32_t bit) {
        if (!HumanPoseMaskBit(mask, bit))
            return;
        // The translation is added in the destination's frame, so it must come before the next
        // line turns d.q. The source's scale is not used.
        d.t = Add(d.t, Rotate(d.q, Mul(Scale(s.t, w), d.s)));
        d.q = QuatMul(d.q, WeightQ(s.q, w));
    };
    for (uint32_t g = 0; g < kGoalCount; ++g)
        addX(destination.m_GoalArray[g].m_X, GoalX(source, g), kMaskFirstGoalBit + g);
    addX(destination.m_RootX, source.m_RootX, kMaskRootBit);
}
} // namespace animation
