#pragma once

// What every animation playable evaluates into: the animated values with
// their mask, an optional root motion output and optional human poses; and
// the operations mixers and layers use to copy, accumulate and blend them.
// The generic flag selects the root fields for rigs without a human; the
// human flag with a pose mask selects root, feet and target by its bits.

#include <cstdint>

#include "Runtime/Animation/Evaluation/AvatarConstant.h"

namespace animation
{
struct ValueArray;
struct ValueArrayMask;
struct ValueArrayConstant;

struct EvaluationDataSet
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    RootMotionOutput* m_RootMotion = nullptr;
    bool m_RootMotionWritten = false;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_BaseHumanPose = nullptr;
    bool m_HumanPoseWritten = false;
};

enum EvaluationDataSetFlags : uint32_t
{
    kDataSetRootMotion = 1,  // flags: a root motion output is wanted
    kDataSetNoBasePose = 1,  // base flags: no base human pose
};

// Null when memory cannot be had (nothing is left allocated then).
EvaluationDataSet* CreateEvaluationDataSet(const ValueArrayConstant* values, uint32_t flags, bool human, uint32_t baseFlags,
                                           roduziz::memory::Allocator& alloc);
void DestroyEvaluationDataSet(EvaluationDataSet* set, roduziz::memory::Allocator& alloc);
void CopyEvaluationDataSet(const EvaluationDataSet& source, EvaluationDataSet& destination, bool generic, bool human,
                           const HumanPoseMask& mask);
void ClearEvaluationDataSet(EvaluationDataSet& set, bool human);

void ResetRootMotionOutput(RootMotionOutput& output);
void CopyRootMotionOutput(RootMotionOutput& destination, const RootMotionOutput& source, bool generic, bool human,
                          const HumanPoseMask& mask);
void BeginRootMotionAccumulation(RootMotionOutput& accumulator);
void AccumulateRootMotionOutput(RootMotionOutput& accumulator, const RootMotionOutput& source, bool generic, bool human,
                                const HumanPoseMask& mask, float w);
void EndRootMotionAccumulation(RootMotionOutput& accumulator, bool generic, bool human, const HumanPoseMask& mask, float weightSum);
// w >= 1 copies.
void BlendRootMotionOutput(RootMotionOutput& destination, const RootMotionOutput& source, bool generic, bool human,
                           const HumanPoseMask& mask, float w);
} // namespace animation
