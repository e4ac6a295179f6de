/*
 * Plays one clip as a node of a playable graph. AllocateMemory finds the clip's binding and
 * creates its sampling memory; until that has succeeded, Evaluate writes fallback values instead
 * of sampling. SetTime and AdvanceTime keep the time before the latest change, and both the root
 * motion in Evaluate and the event range in CollectAnimationEvents span from that previous time to
 * the current one. The free functions at the end reach a playable through its handle.
 */
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include <cmath>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipEvaluation.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"

using namespace animation;

namespace
{
// Scratch of one evaluation: freed whatever path the evaluation leaves by.
struct ClipScratch
{
    ClipScratch() = default;
    ~ClipScratch()
    {
        DestroyClipOutput(current, alloc);
        DestroyClipOutput(previous, alloc);
        DestroyValueArray(loopStart, alloc);
        DestroyValueArray(loopStop, alloc);
        DestroyValueArray(reference, alloc);
    }
    ClipScratch(const ClipScratch&) = delete;
    ClipScratch& operator=(const ClipScratch&) = delete;

    roduziz::memory::RoduzizAllocator alloc{kMemTempJobAlloc};
    // Evaluate creates these as it needs them; those it has not reached are still null when the
    // destructor passes them on.
    ClipOutput* current = nullptr;
    ClipOutput* previous = nullptr;
    ValueArray* loopStart = nullptr;
    ValueArray* loopStop = nullptr;
    ValueArray* reference = nullptr;
};

} // namespace

AnimationClipPlayable::AnimationClipPlayable() { SetCreatorFlags(1); }

AnimationClipPlayable::~AnimationClipPlayable() { DeallocateMemory(); }

void AnimationClipPlayable::SetTime(double time)
{
    // Must be read before the base class stores the new time, or the span from old to new time
    // would be lost.
    m_PreviousTime = float(GetTime());
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    // While kTimeSet is on, the previous time and the event state stay as they are and only the
    // base class advances.
    if (!HasFlag(kTimeSet))
    {
        m_PreviousTime = float(GetTime());
        m_MessageFlags = 128;
        // Event state 0 means not started, 1 the first moving step, 2 any later one. Deltas of 0,
        // 0.1 and 0.1 give states 0, 1 and 2 with message flags 128, 1 and 128, so flag 1 marks
        // the first moving step alone.
        if (m_EventState == 1)
            m_EventState = 2;
        else if (delta != 0 && m_EventState == 0)
        {
            m_MessageFlags = 1;
            m_EventState = 1;
        }
    }
    AnimationPlayable::AdvanceTime(delta);
}

ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const { return GetAnimationScriptingClasses().animationClipPlayable; }

bool AnimationClipPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    // The null test keeps a null class from matching when the animation class itself is null.
    return (klass != nullptr && klass == GetAnimationScriptingClasses().animationClipPlayable) || AnimationPlayable::IsOfScriptClass(klass);
}

// Gives 0 without a clip, so callers check the length before dividing by it.
float AnimationClipPlayable::ClipLength() const { return m_Clip != nullptr ? m_Clip->GetAverageDuration() : 0.0f; }

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    // Only flags the change. m_Memory stays bound to the old clip until DeallocateMemory and then
    // AllocateMemory run, because AllocateMemory returns at once while memory counts as allocated.
    m_RebindNeeded = true;
}

Object* AnimationClipPlayable::GetAnimationAsset() const { return m_Clip; }

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

void AnimationClipPlayable::AllocateMemory(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_MemoryAllocated)
        return;
    // Takes the first binding that belongs to this clip and has runtime data; entries of other
    // clips give a null constant and are passed over.
    for (uint32_t i = 0; m_Clip != nullptr && i < constant.m_ClipBindingCount; ++i)
    {
        const ClipBinding& entry = constant.m_ClipBindings[i];
        const ClipMuscleConstant* clipConstant = entry.m_Clip == m_Clip ? m_Clip->GetRuntimeMuscleClip() : nullptr;
        if (clipConstant == nullptr || clipConstant->m_Clip.IsNull())
            continue;
        const uint32_t curves = constant.m_UseBoundCurveCounts ? entry.m_CurveCount : GetClipCurveCount(*clipConstant);
        ClipMemory* memory = CreateClipMemory(*clipConstant->m_Clip, curves, GetAllocator());
        if (memory == nullptr)
            break;
        m_Memory.m_Constant = clipConstant;
        m_Memory.m_Binding = &entry;
        m_Memory.m_ClipMemory = memory;
        m_ClipHasRootMotion = HasMotionCurves(*clipConstant) || HasRootCurves(*clipConstant);
        m_ClipIsHuman = m_ClipIsHuman || m_Clip->IsHumanMotion();
        break;
    }
    // Set even when no binding matched or the memory could not be created, so the search is not
    // repeated. The pointers in m_Memory are then null, which sends Evaluate down its fallback
    // path.
    m_MemoryAllocated = true;
    m_RebindNeeded = false;
}

void AnimationClipPlayable::DeallocateMemory()
{
    if (m_MemoryAllocated)
    {
        // The clip memory is owned here and must go back to the allocator it came from. The
        // constant and the binding are borrowed, so they are just cleared.
        DestroyClipMemory(m_Memory.m_ClipMemory, GetAllocator());
        m_Memory.m_Constant = nullptr;
        m_Memory.m_Binding = nullptr;
        m_Memory.m_ClipMemory = nullptr;
    }
    m_MemoryAllocated = false;
}

// Samples the clip at the previous and the current time, derives root motion from the pair, writes
// the values and their mask, then applies the human or generic root handling. Additive and loop
// corrections come last, on the finished values. A failed scratch allocation returns early and
// leaves the output as far as it had got.
void AnimationClipPlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                     AnimationPlayableEvaluationOutput& output)
{
    EvaluationDataSet& set = *output.m_DataSet;
    // Combined with OR, so a flag already set in the data set survives a clip that does not set
    // it.
    set.m_HumanPoseWritten = set.m_HumanPoseWritten || m_ClipIsHuman;
    set.m_RootMotionWritten = set.m_RootMotionWritten || m_ClipHasRootMotion;
    output.m_FootIK = output.m_FootIK || m_ApplyFootIK;
    const bool rootOrHuman = constant.WantsRootOrHuman();
    const ValueArray* defaults = input.Defaults(constant);

    const ClipMuscleConstant* clipConstant = m_Memory.m_Constant;
    if (clipConstant == nullptr || m_Memory.m_ClipMemory == nullptr || m_Memory.m_Binding == nullptr)
    {
        // With write-defaults the mask is cleared, so no value counts as written. Otherwise every
        // value is marked and copied from the base values, or from the defaults when there are
        // none.
        if (m_WriteDefaults)
            ClearValueArrayMask(set.m_ValueMask);
        else
        {
            SetValueArrayMask(set.m_ValueMask, true);
            CopyValueArrayMasked(input.m_BaseValues != nullptr ? input.m_BaseValues : defaults, set.m_Values, set.m_ValueMask);
        }
        if (rootOrHuman)
            ClearEvaluationDataSet(set, constant.m_IsHuman);
        return;
    }
    const ClipMuscleConstant& cmc = *clipConstant;
    const Clip& clip = *cmc.m_Clip;
    ClipMemory& memory = *m_Memory.m_ClipMemory;
    ClipScratch scratch;

    const float length = ClipLength();
    // Not wrapped here: 5 seconds into a 2 second clip gives 2.5. A clip of length 0 stays at 0
    // instead of dividing by zero.
    const float n = length != 0 ? float(GetTime()) / length : 0.0f;
    const float nPrevious = length != 0 ? m_PreviousTime / length : 0.0f;
    ClipTimeInfo info;
    info.m_NormalizedTime = n;
    info.m_PreviousNormalizedTime = nPrevious;
    info.m_Speed = m_ClipSpeed;
    info.m_Mirror = m_Mirror;
    info.m_CycleOffset = m_CycleOffset;
    info.m_LoopCycleCorrection = input.m_LoopCycleCorrection;
    info.m_RelativeToStart = m_RemoveStartOffset;
    const float cycleOffset = cmc.m_CycleOffset + m_CycleOffset;
    auto clipTime = [&](float normalized, float& phase, float& cycle) {
        // The sign argument comes from the current time n even when a previous or target time is
        // mapped, so all samples of one evaluation are treated alike.
        return ComputeClipTime(cmc.m_LoopTime, phase, cycle, n < 0, normalized, cmc.m_StartTime, cmc.m_StopTime, cycleOffset, m_ClipSpeed);
    };

    scratch.current = CreateClipOutput(clip, scratch.alloc);
    if (scratch.current == nullptr)
        return;
    float phase = 0, cycle = 0;
    RootMotionOutput* motion = rootOrHuman ? set.m_RootMotion : nullptr;
    // Root motion compares two samples, so the previous pose is evaluated only when there is
    // motion to write.
    if (motion != nullptr)
    {
        scratch.previous = CreateClipOutput(clip, scratch.alloc);
        if (scratch.previous == nullptr)
            return;
        EvaluateClip(clip, clipTime(nPrevious, phase, cycle), memory, *scratch.previous);
    }
    // Must come after the previous sample: both calls write the same phase and cycle, and the loop
    // blend at the end needs the phase of the current time.
    EvaluateClip(clip, clipTime(n, phase, cycle), memory, *scratch.current);
    if (motion != nullptr)
        ComputeClipRootMotion(cmc, info, *scratch.previous, *scratch.current, *motion, constant.m_IsHuman);

    // The source for values the clip does not animate. Additive evaluation uses the defaults even
    // when write-defaults is off; otherwise the base values are preferred if present.
    const ValueArray* unanimated = m_WriteDefaults || input.m_Additive ? defaults : (input.m_BaseValues != nullptr ? input.m_BaseValues : defaults);
    ValuesFromClip(*unanimated, *scratch.current, *m_Memory.m_Binding, constant.m_IntegerStride, *set.m_Values, *set.m_ValueMask,
                   !m_WriteDefaults);

    const bool loopBlending = cmc.m_LoopTime && cmc.m_LoopBlend;
    if (input.m_Additive || loopBlending)
    {
        // The start and stop arrays serve the loop blend and the reference serves the additive
        // subtraction. One call fills all three, so either case creates the whole set.
        scratch.loopStart = CreateValueArray(constant.m_Values, scratch.alloc);
        scratch.loopStop = CreateValueArray(constant.m_Values, scratch.alloc);
        scratch.reference = CreateValueArray(constant.m_Values, scratch.alloc);
        if (scratch.loopStart == nullptr || scratch.loopStop == nullptr || scratch.reference == nullptr)
            return;
        LoopBlendValues(cmc, *m_Memory.m_Binding, *set.m_ValueMask, *scratch.loopStart, *scratch.loopStop, *scratch.reference);
    }

    if (constant.m_IsHuman && set.m_HumanPose != nullptr && motion != nullptr)
    {
        HumanPose& pose = *set.m_HumanPose;
        ClipHumanPose(cmc, info, *scratch.current, *motion, pose);
        if (input.m_Additive)
        {
            HumanPose reference;
            // The pose to subtract is the clip's stored reference pose if it has one, otherwise
            // the pose at the clip's start.
            if (cmc.m_ValueArrayReferencePoseCount > 0)
                HumanPoseFromValues(cmc, cmc.m_ValueArrayReferencePose.Get(), reference);
            else
                HumanPoseFromStartValues(cmc, cmc.m_ValueArrayDelta.Get(), reference);
            if (cmc.m_Mirror)
                HumanPoseMirror(reference);
            // Folds the motion into the pose root before the subtraction, because the separate
            // root motion is reset below and the movement would otherwise be lost from the
            // additive pose.
            pose.m_RootX = Compose(motion->m_MotionX, pose.m_RootX);
            HumanPoseSub(pose, pose, reference);
            for (HumanGoal& goal : pose.m_GoalArray.data)
                goal.m_X = IdentityXform();
            ResetRootMotionOutput(*motion);
        }
        if (set.m_BaseHumanPose != nullptr)
            HumanPoseCopy(*set.m_BaseHumanPose, pose);
    }
    else if (!constant.m_IsHuman && constant.m_Avatar != nullptr && constant.m_Avatar->m_RootMotionBoneIndex != -1 && motion != nullptr)
    {
        // An additive clip contributes no root motion of its own. Otherwise the motion is taken
        // out of the bone values so that it is not applied twice.
        if (input.m_Additive)
            ResetRootMotionOutput(*motion);
        else
        {
            BakeMotionIntoRootChain(*constant.m_Avatar, constant.m_GenericRootData, motion->m_MotionX, *set.m_Values, scratch.alloc);
            if (loopBlending)
            {
                // The loop's start and stop values get the same treatment with their own motions,
                // so that their difference fits the values already baked above.
                BakeMotionIntoRootChain(*constant.m_Avatar, constant.m_GenericRootData, motion->m_MotionStartX, *scratch.loopStart, scratch.alloc);
                BakeMotionIntoRootChain(*constant.m_Avatar, constant.m_GenericRootData, motion->m_MotionStopX, *scratch.loopStop, scratch.alloc);
            }
        }
    }

    if (motion != nullptr)
    {
        const int32_t g = constant.m_GravityWeightIndex;
        // The sign test comes before the unsigned cast, since a negative index would turn into a
        // huge one. The curve counts only if the mask shows it was written; otherwise the weight
        // follows the clip's vertical loop blend setting, or is 1 without a root motion bone.
        const bool sampled = g >= 0 && uint32_t(g) < set.m_Values->m_FloatCount && set.m_ValueMask->m_FloatValues[g];
        if (sampled)
            motion->m_GravityWeight = set.m_Values->m_FloatValues[g];
        else if (constant.m_IsHuman || (constant.m_Avatar != nullptr && constant.m_Avatar->m_RootMotionBoneIndex != -1))
            motion->m_GravityWeight = cmc.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            motion->m_GravityWeight = 1.0f;
        if (input.m_TimeInput == nullptr || !input.m_TimeInput->m_KeepVelocities)
        {
            // Turns the rates into amounts for this step: a velocity of 2 with a delta time of 0.5
            // becomes 1.
            const float dt = motion->m_DeltaTime;
            motion->m_Velocity = {motion->m_Velocity.x * dt, motion->m_Velocity.y * dt, motion->m_Velocity.z * dt, motion->m_Velocity.w * dt};
            motion->m_AngularVelocity = {motion->m_AngularVelocity.x * dt, motion->m_AngularVelocity.y * dt, motion->m_AngularVelocity.z * dt,
                                         motion->m_AngularVelocity.w * dt};
        }
        if (input.m_TimeInput != nullptr && input.m_TimeInput->m_TargetIndex != -1)
        {
            const float target = input.m_TimeInput->m_TargetTime;
            float targetPhase = 0, targetCycle = 0;
            // Reuses the current output as scratch, which works only because the values, pose and
            // motion have been read from it by now. The phase goes to a separate variable, as the
            // loop blend still needs the current one.
            EvaluateClip(clip, clipTime(target, targetPhase, targetCycle), memory, *scratch.current);
            ClipTimeInfo targetInfo = info;
            targetInfo.m_LoopCycleCorrection = true;
            targetInfo.m_NormalizedTime = targetInfo.m_PreviousNormalizedTime = target;
            RootMotionOutput targetMotion;
            // The same sample serves as previous and current, and both normalized times are equal,
            // so this describes the target time itself and not a step towards it.
            ComputeClipRootMotion(cmc, targetInfo, *scratch.current, *scratch.current, targetMotion, constant.m_IsHuman);
            xform x = targetMotion.m_MotionX;
            const int32_t selector = input.m_TimeInput->m_TargetIndex;
            if (constant.m_IsHuman && selector >= 1 && selector <= 5)
            {
                HumanPose targetPose;
                ClipHumanPose(cmc, targetInfo, *scratch.current, targetMotion, targetPose);
                // Selector 1 picks the pose root and 2 to 5 pick goals 0 to 3, so selector 3 reads
                // goal 1. Any other value except -1 keeps the root motion transform alone.
                x = Compose(x, selector == 1 ? targetPose.m_RootX : targetPose.m_GoalArray[selector - 2].m_X);
            }
            // A current scale component below 1e-9 in size counts as 1.
            motion->m_TargetX = InverseCompose(motion->m_MotionX, x);
        }
    }

    // The scratch arrays used by these two steps exist whenever their conditions hold, since a
    // failed creation has already returned.
    if (input.m_Additive)
        SubtractValueArray(scratch.reference, set.m_Values, set.m_ValueMask);
    if (loopBlending)
        // Moves each value by the phase's share of the loop's mismatch, so the end meets the start.
        AddValueArrayDifference(scratch.loopStart, scratch.loopStop, set.m_Values, set.m_ValueMask, phase);
}

// Adds one request with the time range this clip has just passed through, leaving the firing to
// the caller. Nothing is added before the first moving step, and a clip at weight 0 counts only
// while message flag 1 or 2 is set.
void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight)
{
    const ClipMuscleConstant* cmc = m_Memory.m_Constant;
    const bool flagged = (m_MessageFlags & 3) != 0;
    if (m_EventState != 0 && m_Clip != nullptr && cmc != nullptr && !m_Clip->m_Events.empty() && (weight > 0 || flagged))
    {
        const float length = ClipLength();
        // A clip of length 0 divides by 1, so its normalized time is simply its time.
        const float divisor = length != 0 ? length : 1.0f;
        AnimationClipEventRequest info;
        info.fireEventsAtLoopStart = true;
        info.clip = m_Clip;
        info.clipInstanceID = m_Clip->GetInstanceID();
        info.clipWeight = weight;
        info.effectiveSpeed = m_ClipSpeed * (m_StateMachineMemory != nullptr ? m_StateSpeedMultiplier : 1.0f);
        std::copy(std::begin(m_StateInfo), std::end(m_StateInfo), std::begin(info.stateInfo));
        const float n = float(GetTime()) / divisor;
        const float nPrevious = m_PreviousTime / divisor;
        const float offset = cmc->m_CycleOffset + m_CycleOffset;
        auto clipTime = [&](float normalized, bool negative, float& cycle) {
            float phase = 0;
            return ComputeClipTime(cmc->m_LoopTime, phase, cycle, negative, normalized, cmc->m_StartTime, cmc->m_StopTime, offset, m_ClipSpeed);
        };
        float cPrevious = 0, c = 0;
        info.previousTime = clipTime(nPrevious, n < 0, cPrevious);
        info.currentTime = clipTime(n, n < 0, c);
        // Undoes the wrap so that the range runs in one direction. With a length of 2, a previous
        // time of 1.8 and a current time of 0.2 one cycle later, the current time becomes 2.2 and
        // the range crosses the loop point. Backward play subtracts in the same way.
        if (c > cPrevious && info.effectiveSpeed > 0)
            info.currentTime += length * (c - cPrevious);
        if (c < cPrevious && info.effectiveSpeed < 0)
            info.currentTime -= length * (cPrevious - c);
        // On the first moving step the range is widened slightly against the direction of play, so
        // an event placed exactly at the starting time lies inside it.
        if ((m_MessageFlags & 1) != 0)
            info.previousTime += std::signbit(info.effectiveSpeed) ? 1e-6f : -1e-6f;
        else if ((m_MessageFlags & 2) != 0 && cmc->m_LoopTime && m_StateMachineMemory != nullptr)
        {
            // Cuts the range off at the end of the state machine's transition, so events after
            // that point are left out.
            const StateMachineMemory& sm = *m_StateMachineMemory;
            float startCycle = 0;
            const float startTime = clipTime(sm.m_TransitionStartTime, sm.m_TransitionStartTime < 0, startCycle);
            // A start at time 0 of a later cycle counts as the end of the clip before it, so one
            // length is added. The duration is in seconds when fixed and a fraction of the clip
            // otherwise: from 0.5 in a 2 second clip, a duration of 0.25 ends at 0.75 or at 1.0.
            const float end = startTime + (startTime == 0 && startCycle != 0 ? length : 0.0f) +
                              (sm.m_FixedTransition ? sm.m_TransitionDuration : length * sm.m_TransitionDuration);
            if (info.currentTime >= end)
            {
                info.currentTime = end;
                // An end on a whole multiple of the length, such as 4 for a length of 2, sits
                // exactly on the loop point, where the next cycle's opening events must not fire.
                if (length != 0 && std::trunc(end / length) == end / length)
                    info.fireEventsAtLoopStart = false;
                // Clamping the end may leave it before the start; an empty range is kept instead
                // of a reversed one.
                if (info.previousTime > info.currentTime)
                    info.previousTime = info.currentTime;
            }
        }
        events.push_back(info);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}

// Moves the root of the root motion chain to `motion` while the chain's last node keeps its global
// pose, then writes the chain back with an identity root. The values thus hold the pose relative
// to the motion. If a table is missing or too short for the chain, or either scratch pose cannot
// be created, the values stay untouched.
void BakeMotionIntoRootChain(const AvatarConstant& avatar, const NodeValueIndex* map, const xform& motion, ValueArray& values,
                             roduziz::memory::Allocator& scratch)
{
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    const int32_t* toAvatar = avatar.m_RootMotionSkeletonIndexArray.Get();
    if (chain == nullptr || pose == nullptr || toAvatar == nullptr || map == nullptr || chain->m_Count == 0 ||
        avatar.m_RootMotionSkeletonIndexCount < chain->m_Count)
        return;
    SkeletonPose* local = SkeletonPose::Create(chain, scratch);
    SkeletonPose* global = SkeletonPose::Create(chain, scratch);
    if (local != nullptr && global != nullptr)
    {
        const int32_t last = int32_t(chain->m_Count) - 1;
        ChainPoseFromValues(*chain, *pose, values, map, toAvatar, *local, last, -1);
        SkeletonPose::ComputeGlobal(chain, local, global);
        global->m_X[0] = motion;
        // The nodes between the chain's root and the root motion node follow the root.
        if (avatar.m_RootMotionBoneIndex > 0 && last >= 2)
            SkeletonPose::ComputeGlobalChain(chain, local, global, last - 1, 1);
        // Turns the globals back into locals under the moved root. With translations only and a
        // chain of two, a root at 1 and a child 2 further on put the child at 3; a motion of 2
        // then gives the child a local offset of 1.
        if (last >= 1)
            SkeletonPose::ComputeLocalChain(chain, global, local, last, 1);
        // The caller keeps the motion separately, so the root in the values must not carry it as
        // well.
        local->m_X[0] = IdentityXform();
        ChainPoseToValues(*chain, *local, map, toAvatar, values, last, -1);
    }
    // Reached even when only one of the two poses was created, so that one is still released.
    SkeletonPose::Destroy(local, scratch);
    SkeletonPose::Destroy(global, scratch);
}

// Handle access for callers outside the graph. A handle that does not resolve to a clip playable
// gives a neutral answer from the getters, here null, and makes the setters do nothing.
AnimationClip* AnimationClipPlayableGetClip(const PlayableHandle& handle)
{
    AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle);
    return p != nullptr ? p->GetClip() : nullptr;
}

double AnimationClipPlayableGetSpeed(const PlayableHandle& handle)
{
    AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle);
    // -1 is the answer for a handle that does not resolve.
    return p != nullptr ? p->GetSpeed() : -1.0;
}

void AnimationClipPlayableSetSpeed(const PlayableHandle& handle, double speed)
{
    if (AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle))
        p->SetSpeed(speed);
}

bool AnimationClipPlayableGetApplyFootIK(const PlayableHandle& handle)
{
    AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle);
    return p != nullptr && p->m_ApplyFootIK;
}

void AnimationClipPlayableSetApplyFootIK(const PlayableHandle& handle, bool on)
{
    if (AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle))
        p->m_ApplyFootIK = on;
}

bool AnimationClipPlayableGetRemoveStartOffset(const PlayableHandle& handle)
{
    AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle);
    return p != nullptr && p->m_RemoveStartOffset;
}

void AnimationClipPlayableSetRemoveStartOffset(const PlayableHandle& handle, bool on)
{
    // Takes effect at the next Evaluate, which copies the setting into its clip time information.
    if (AnimationClipPlayable* p = ResolvePlayableOfKind<AnimationClipPlayable>(handle))
        p->m_RemoveStartOffset = on;
}
