#pragma once

// A clip's runtime constant turned into results at a time: normalized time to
// clip time, every curve sampled into one flat float array (streamed curves,
// then dense, then constant), that array turned into the animated object's
// values, the root motion between two samples, the human pose of a sample and
// the values loop blending needs. Records come from the allocator passed in.

#include <cstdint>

#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Clip/ClipValidation.h"
#include "Runtime/Animation/Clip/MuscleCurveNames.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"

namespace animation
{
struct ValueArray;
struct ValueArrayMask;
struct ClipBinding;
struct RootMotionOutput;

// Built-in curve groups (entries of `m_IndexArray`).
enum MuscleCurveGroup : int32_t
{
    kMotionCurve = 0,
    kRootCurve = 7,
    kFirstGoalCurve = 14,     // goal g at 14 + 7g
    kFirstBodyMuscleCurve = 42,
    kFirstLeftHandCurve = 97,
    kFirstRightHandCurve = 117,
    kFirstTDoFCurve = 137,    // translation DoF d at 137 + 3d
};

// Which of a clip binding's seven maps holds which kind: each maps a value of
// the object (by its index within its kind) to a clip value index, -1 none.
// The Euler map and its rotation orders are indexed like quaternions.
enum ClipBindingMap : uint32_t
{
    kPositionMap = 0,
    kQuaternionMap = 1,
    kEulerMap = 2,
    kEulerOrderMap = 3,
    kScaleMap = 4,
    kFloatMap = 5,
    kIntegerMap = 6,
};

// One float per curve of the clip, in clip value order.
struct ClipOutput
{
    float* m_Values = nullptr;
};

// Per-player sampling state of one clip.
struct ClipMemory
{
    float* m_StreamedCache = nullptr; // five floats per streamed curve: key time, c0 … c3
    uint32_t m_StreamedCount = 0;
    float m_LastTime = 0;             // -infinity until the first sample
    uint32_t m_Offset = 0;            // byte offset of the next unread streamed frame
    uint32_t m_ConstantCount = 0;     // constant values copied per sample
};

// What root motion and the human pose of a sample need to know of the player.
struct ClipTimeInfo
{
    float m_NormalizedTime = 0;
    float m_PreviousNormalizedTime = 0;
    float m_Speed = 1;          // only its sign and size are read
    bool m_Mirror = false;
    float m_CycleOffset = 0;    // added to the constant's own
    bool m_LoopCycleCorrection = false;
    bool m_RelativeToStart = false;
};

using roduziz::memory::Allocator;

// Clip time in seconds of normalized time n; phase and whole cycles out.
float ComputeClipTime(bool loop, float& phase, float& cycle, bool negativeTime, float n, float start, float stop, float cycleOffset,
                      float speed);

uint32_t GetClipCurveCount(const Clip& clip);
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
ClipOutput* CreateClipOutput(const Clip& clip, Allocator& alloc);
void DestroyClipOutput(ClipOutput* output, Allocator& alloc);
// `totalCurveCount` below the streamed and dense counts copies no constants.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, Allocator& alloc);
void DestroyClipMemory(ClipMemory* memory, Allocator& alloc);

// Samples every curve at clip time t. The streamed reader moves forward from
// where the last sample left it, restarts when t goes back, and stops at the
// end of its data keeping the values it has.
void EvaluateClip(const Clip& clip, float t, ClipMemory& memory, ClipOutput& output);

bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

// The object's values from a sample; unanimated values copy their defaults
// and get `unanimatedMask`. Integers index the binding's results table in
// steps of `integerStride` bytes.
void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBinding& binding, int32_t integerStride,
                    ValueArray& values, ValueArrayMask& mask, bool unanimatedMask);
// Start, stop and reference values of the animated values the mask selects.
void LoopBlendValues(const ClipMuscleConstant& constant, const ClipBinding& binding, const ValueArrayMask& mask, ValueArray& start,
                     ValueArray& stop, ValueArray& reference);

xform ClipStartX(const ClipMuscleConstant& constant, int32_t builtin);
xform ClipStopX(const ClipMuscleConstant& constant, int32_t builtin);
xform ClipSampleX(const ClipMuscleConstant& constant, const ClipOutput& output, int32_t builtin);

void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void HumanPoseFromStartValues(const ClipMuscleConstant& constant, const ValueDelta* delta, HumanPose& pose);
void ClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInfo& info, const ClipOutput& output, const RootMotionOutput& motion,
                   HumanPose& pose);
void ComputeClipRootMotion(const ClipMuscleConstant& constant, const ClipTimeInfo& info, const ClipOutput& previous,
                           const ClipOutput& current, RootMotionOutput& motion, bool human);

// X advanced by c whole loops of the clip (start⁻¹ × stop each, stop to start
// when c and the speed differ in sign). The count is range-checked and the
// loops composed by doubling, so a huge count costs a few dozen products.
xform ApplyClipCycles(const xform& x, const xform& start, const xform& stop, float cycles, float speed);
// Rotation per second of q over dt (axis times angle), 0 for no turn or dt 0.
float4 AngularVelocityOf(const float4& q, float deltaTime);


} // namespace animation
