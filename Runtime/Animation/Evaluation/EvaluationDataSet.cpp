/*
 * Creates, frees, copies and clears the record a playable evaluates into, and combines the root
 * motion of several such records. Copy, accumulate and blend each hand a small set of operations
 * to one field walker, so the two flags and the pose mask select the same fields in all three. A
 * weighted mix runs begin, then accumulate once per source, then end. Accumulate and end need the
 * same flags and mask, because end completes just the rotations these select and leaves the others
 * at the zero that begin gave them.
 */
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/HumanMath.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"

namespace animation
{
using namespace hmath;

namespace
{
// A zero quaternion (all weights zero, or opposite inputs) reads as the identity.
float4 NormalizeOrIdentity(const float4& q)
{
    const float d = Dot4(q, q);
    // The negated comparison also sends a NaN length to the identity.
    if (!(d > 1e-30f))
        return {0, 0, 0, 1};
    const float r = 1.0f / std::sqrt(d);
    return {q.x * r, q.y * r, q.z * r, q.w * r};
}

// q and -q are the same rotation, so flipping q to the reference's side keeps a sum or lerp from
// cancelling itself out. A zero reference gives a dot of 0 and leaves q unflipped, which is how
// the first accumulated source goes in.
float4 Aligned(const float4& reference, const float4& q) { return Dot4(reference, q) < 0 ? Scale(q, -1.0f) : q; }

bool RootSelected(bool generic, bool human, const HumanPoseMask& mask)
{
    // The generic flag selects the root even when the mask's root bit is off; with the human flag
    // alone that bit decides.
    return generic || (human && HumanPoseMaskBit(mask, kMaskRootBit));
}

// Calls the field operations for every field the flags and mask select:
// vector(float4&, const float4&), number(float&, float), transform(xform&,
// const xform&), larger(float&, float) for the foot speeds.
template<class Ops>
void ForSelectedFields(RootMotionOutput& d, const RootMotionOutput& s, bool generic, bool human, const HumanPoseMask& mask, Ops& ops)
{
    if (!generic && !human)
        return;
    if (RootSelected(generic, human, mask))
    {
        ops.vector(d.m_Velocity, s.m_Velocity);
        ops.vector(d.m_AngularVelocity, s.m_AngularVelocity);
        ops.number(d.m_GravityWeight, s.m_GravityWeight);
        ops.transform(d.m_RootX, s.m_RootX);
        ops.transform(d.m_MotionX, s.m_MotionX);
        ops.transform(d.m_MotionStartX, s.m_MotionStartX);
        ops.transform(d.m_MotionStopX, s.m_MotionStopX);
    }
    // The generic flag no longer counts from here on: target, feet and planar weight need the
    // human flag.
    if (!human)
        return;
    if (HumanPoseMaskBit(mask, kMaskRootBit))
        ops.transform(d.m_TargetX, s.m_TargetX);
    if (HumanPoseMaskBit(mask, kMaskFirstGoalBit + 0))
    {
        ops.transform(d.m_PrevLeftFootX, s.m_PrevLeftFootX);
        // Foot speeds keep the larger value under each operation, so a weight does not scale them.
        d.m_LeftFootSpeedT = std::max(d.m_LeftFootSpeedT, s.m_LeftFootSpeedT);
        d.m_LeftFootSpeedQ = std::max(d.m_LeftFootSpeedQ, s.m_LeftFootSpeedQ);
    }
    if (HumanPoseMaskBit(mask, kMaskFirstGoalBit + 1))
    {
        ops.transform(d.m_PrevRightFootX, s.m_PrevRightFootX);
        d.m_RightFootSpeedT = std::max(d.m_RightFootSpeedT, s.m_RightFootSpeedT);
        d.m_RightFootSpeedQ = std::max(d.m_RightFootSpeedQ, s.m_RightFootSpeedQ);
    }
    // No mask bit guards this field; the human flag is enough.
    ops.number(d.m_PlanarMotionWeight, s.m_PlanarMotionWeight);
}

template<class T>
T* NewRecord(roduziz::memory::Allocator& alloc)
{
    void* p = alloc.Allocate(sizeof(T), alignof(T));
    return p != nullptr ? new (p) T() : nullptr;
}
} // namespace

void ResetRootMotionOutput(RootMotionOutput& output) { output = RootMotionOutput(); }

void BeginRootMotionAccumulation(RootMotionOutput& accumulator)
{
    // Delta time is carried across the reset because the field walker does not touch it and so
    // could not bring it back from a source.
    const float deltaTime = accumulator.m_DeltaTime;
    accumulator = RootMotionOutput();
    accumulator.m_DeltaTime = deltaTime;
    // Rotations are summed from zero, since starting at the identity would add a share no source
    // has. Until the end call they are sums, not usable rotations.
    for (xform* x : {&accumulator.m_RootX, &accumulator.m_MotionX, &accumulator.m_MotionStartX, &accumulator.m_MotionStopX,
                     &accumulator.m_PrevLeftFootX, &accumulator.m_PrevRightFootX, &accumulator.m_TargetX})
        x->q = {0, 0, 0, 0};
}

void CopyRootMotionOutput(RootMotionOutput& destination, const RootMotionOutput& source, bool generic, bool human, const HumanPoseMask& mask)
{
    struct
    {
        void vector(float4& d, const float4& s) { d = s; }
        void number(float& d, float s) { d = s; }
        void transform(xform& d, const xform& s) { d = s; }
    } ops;
    ForSelectedFields(destination, source, generic, human, mask, ops);
}

void AccumulateRootMotionOutput(RootMotionOutput& accumulator, const RootMotionOutput& source, bool generic, bool human,
                                const HumanPoseMask& mask, float w)
{
    struct
    {
        float w;
        void vector(float4& d, const float4& s) { d = Add(d, Scale(s, w)); }
        void number(float& d, float s) { d += w * s; }
        // Scale is not summed and keeps the value the reset gave it.
        void transform(xform& d, const xform& s)
        {
            d.t = Add(d.t, Scale(s.t, w));
            d.q = Add(d.q, Scale(Aligned(d.q, s.q), w));
        }
    } ops{w};
    ForSelectedFields(accumulator, source, generic, human, mask, ops);
}

void EndRootMotionAccumulation(RootMotionOutput& accumulator, bool generic, bool human, const HumanPoseMask& mask, float weightSum)
{
    if (!generic && !human)
        return;
    const bool root = RootSelected(generic, human, mask);
    // Averages over the weight that took part: 1 at 0.25 and 0 at 0.25 sum to 0.25, and dividing
    // by 0.5 gives 0.5. The test avoids dividing by zero.
    if (root && weightSum > 0)
        accumulator.m_GravityWeight /= weightSum;
    // A sum above 1 leaves nothing missing; normalizing alone then restores unit length.
    const float missing = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    auto complete = [missing](xform& x) { x.q = NormalizeOrIdentity({x.q.x, x.q.y, x.q.z, x.q.w + missing}); };
    if (root)
        for (xform* x : {&accumulator.m_RootX, &accumulator.m_MotionX, &accumulator.m_MotionStartX, &accumulator.m_MotionStopX})
            complete(*x);
    if (!human)
        return;
    if (HumanPoseMaskBit(mask, kMaskRootBit))
        complete(accumulator.m_TargetX);
    if (HumanPoseMaskBit(mask, kMaskFirstGoalBit + 0))
        complete(accumulator.m_PrevLeftFootX);
    if (HumanPoseMaskBit(mask, kMaskFirstGoalBit + 1))
        complete(accumulator.m_PrevRightFootX);
    if (weightSum > 0)
        accumulator.m_PlanarMotionWeight /= weightSum;
}

void BlendRootMotionOutput(RootMotionOutput& destination, const RootMotionOutput& source, bool generic, bool human, const HumanPoseMask& mask,
                           float w)
{
    // A full weight takes the source's fields exactly, without the rounding of a lerp and a
    // normalize.
    if (w >= 1)
    {
        CopyRootMotionOutput(destination, source, generic, human, mask);
        return;
    }
    struct
    {
        float w;
        void vector(float4& d, const float4& s) { d = Lerp(d, s, w); }
        void number(float& d, float s) { d += w * (s - d); }
        void transform(xform& d, const xform& s)
        {
            d.t = Lerp(d.t, s.t, w);
            // Unlike accumulation, a blend carries the scale along.
            d.s = Lerp(d.s, s.s, w);
            d.q = NormalizeOrIdentity(Lerp(d.q, Aligned(d.q, s.q), w));
        }
    } ops{w};
    ForSelectedFields(destination, source, generic, human, mask, ops);
}

// Both flag words use the value 1 with different meanings: in flags it asks for root motion, in
// baseFlags it leaves out the base pose. Swapping them compiles but builds a different set.
EvaluationDataSet* CreateEvaluationDataSet(const ValueArrayConstant* values, uint32_t flags, bool human, uint32_t baseFlags,
                                           roduziz::memory::Allocator& alloc)
{
    EvaluationDataSet* set = NewRecord<EvaluationDataSet>(alloc);
    if (set == nullptr)
        return nullptr;
    set->m_Values = CreateValueArray(values, alloc);
    set->m_ValueMask = CreateValueArrayMask(values, alloc);
    // Later allocations are still tried after one fails; the failures are gathered and undone
    // together below.
    bool failed = set->m_Values == nullptr || set->m_ValueMask == nullptr;
    // A human set gets a root motion output even when the flag does not ask for one.
    if ((flags & kDataSetRootMotion) != 0 || human)
        failed |= (set->m_RootMotion = NewRecord<RootMotionOutput>(alloc)) == nullptr;
    if (human)
    {
        failed |= (set->m_HumanPose = NewRecord<HumanPose>(alloc)) == nullptr;
        if ((baseFlags & kDataSetNoBasePose) == 0)
            failed |= (set->m_BaseHumanPose = NewRecord<HumanPose>(alloc)) == nullptr;
    }
    if (failed)
    {
        DestroyEvaluationDataSet(set, alloc);
        return nullptr;
    }
    return set;
}

void DestroyEvaluationDataSet(EvaluationDataSet* set, roduziz::memory::Allocator& alloc)
{
    if (set == nullptr)
        return;
    // Members can be null here, either because the set has no human or because creation failed
    // partway. The set itself goes last, since the pointers are read from it.
    DestroyValueArray(set->m_Values, alloc);
    DestroyValueArrayMask(set->m_ValueMask, alloc);
    alloc.Deallocate(set->m_RootMotion);
    alloc.Deallocate(set->m_HumanPose);
    alloc.Deallocate(set->m_BaseHumanPose);
    alloc.Deallocate(set);
}

void CopyEvaluationDataSet(const EvaluationDataSet& source, EvaluationDataSet& destination, bool generic, bool human,
                           const HumanPoseMask& mask)
{
    // Mind the argument order: the values call takes the source first, the mask call the
    // destination.
    CopyValueArray(source.m_Values, destination.m_Values);
    CopyValueArrayMask(destination.m_ValueMask, source.m_ValueMask);
    if (source.m_RootMotion != nullptr && destination.m_RootMotion != nullptr)
        CopyRootMotionOutput(*destination.m_RootMotion, *source.m_RootMotion, generic, human, mask);
    if (!human || source.m_HumanPose == nullptr || destination.m_HumanPose == nullptr)
        return;
    HumanPoseCopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    // Without a base pose on both sides, the destination's is left as it was.
    if (destination.m_BaseHumanPose != nullptr && source.m_BaseHumanPose != nullptr)
        HumanPoseCopyMasked(*destination.m_BaseHumanPose, *source.m_BaseHumanPose, mask);
}

// Leaves the values and their mask alone. The root motion is reset whole, delta time included,
// unlike at the start of an accumulation.
void ClearEvaluationDataSet(EvaluationDataSet& set, bool human)
{
    if (set.m_RootMotion != nullptr)
        ResetRootMotionOutput(*set.m_RootMotion);
    if (human)
    {
        if (set.m_HumanPose != nullptr)
            HumanPoseClear(*set.m_HumanPose);
        if (set.m_BaseHumanPose != nullptr)
            HumanPoseClear(*set.m_BaseHumanPose);
    }
    // Both marks drop even when human is false and the poses keep their old content.
    set.m_RootMotionWritten = false;
    set.m_HumanPoseWritten = false;
}
} // namespace animation
