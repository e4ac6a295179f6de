/*
 * Connects an output to its target and frames the evaluation of a playable tree. Bind and Unbind
 * keep the target's list of outputs in step with m_Bound, and every change of source or target
 * goes through Unbind, the change, then Bind. The graph calls the two registered passes, which go
 * to the installed callbacks or else run each target once. The free functions at the end work on a
 * tree: memory is prepared from the root down, and the output is cleared before evaluation and
 * completed after it.
 */
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"

#include <cstring>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
// Shared by all outputs; while a pointer is null, its phase falls back to RunTargetPasses.
DirectorPhaseCallback gUpdatePhasePass = nullptr;
DirectorPhaseCallback gEvaluationPhasePass = nullptr;

void UpdatePass(const dynamic_array<PlayableOutput*>& outputs)
{
    if (gUpdatePhasePass != nullptr)
        gUpdatePhasePass(outputs);
    else
        AnimationPlayableOutput::RunTargetPasses(outputs, false);
}

void EvaluationPass(const dynamic_array<PlayableOutput*>& outputs)
{
    if (gEvaluationPhasePass != nullptr)
        gEvaluationPhasePass(outputs);
    else
        AnimationPlayableOutput::RunTargetPasses(outputs, true);
}
} // namespace

void AnimationPlayableOutput::SetPhasePasses(DirectorPhaseCallback update, DirectorPhaseCallback evaluation)
{
    gUpdatePhasePass = update;
    gEvaluationPhasePass = evaluation;
}

void AnimationPlayableOutput::RunTargetPasses(const dynamic_array<PlayableOutput*>& outputs, bool evaluation)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        // The cast is unchecked, so the list may hold only AnimationPlayableOutput objects.
        AnimationOutputTarget* target = static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget();
        // A null target counts as seen and is skipped: targets A, B, A, null run A once, then B
        // once.
        bool seen = target == nullptr;
        for (size_t j = 0; j < i && !seen; ++j)
            seen = static_cast<AnimationPlayableOutput*>(outputs[j])->GetTarget() == target;
        if (seen)
            continue;
        if (evaluation)
            target->RunEvaluationPass();
        else
            target->RunUpdatePass();
    }
}

uint32_t AnimationPlayableOutput::DefaultNameHash()
{
    // The spelling is the hash's input, so altering a letter would give the output a different
    // name hash.
    static const uint32_t hash = CRC32::Compute("AnimatorOuput", std::strlen("AnimatorOuput"));
    return hash;
}

void AnimationPlayableOutput::Release()
{
    Unbind();
    PlayableOutput::Release();
}

void AnimationPlayableOutput::PassPhases(const AnimationOutputTarget* target, bool playMode, int32_t& update, int32_t& evaluation)
{
    // Tested first, so outside play mode the target's update mode has no influence.
    if (!playMode)
    {
        update = 2;
        evaluation = 5;
    }
    else if (target != nullptr && target->GetAnimatorUpdateMode() == 1)
    {
        update = 0;
        evaluation = 1;
    }
    else
    {
        update = 3;
        evaluation = 4;
    }
}

void AnimationPlayableOutput::RegisterGraphCallbacks(dynamic_array<GraphCallbackEntry>& entries)
{
    int32_t update = 0, evaluation = 0;
    // The phases are fixed at registration; a later change of update mode does not alter entries
    // already pushed.
    PassPhases(m_Target, IsPlayMode(), update, evaluation);
    entries.push_back(GraphCallbackEntry{ &UpdatePass, update });
    entries.push_back(GraphCallbackEntry{ &EvaluationPass, evaluation });
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    Unbind();
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    // Runs even if the source was refused, since Bind itself checks whether the source now held
    // resolves.
    Bind();
    return accepted;
}

void AnimationPlayableOutput::OnTargetDestroyed(Object* target)
{
    OnTargetGone(dynamic_cast<AnimationOutputTarget*>(target));
}

void AnimationPlayableOutput::OnTargetGone(AnimationOutputTarget* target)
{
    if (target == nullptr || target != m_Target)
        return;
    // Must come before the pointer is cleared, because Unbind needs m_Target to remove this output
    // from it.
    Unbind();
    m_Target = nullptr;
}

void AnimationPlayableOutput::OnSourceChanged()
{
    if (m_Target != nullptr)
        m_Target->OnBoundOutputSourceChanged(*this, GetSourcePlayable(), GetSourceInputPort());
}

void AnimationPlayableOutput::SetTarget(AnimationOutputTarget* target)
{
    // Unbinding after the assignment would ask the new target to remove an output that the old one
    // still lists.
    Unbind();
    m_Target = target;
    Bind();
}

AnimationPlayable* AnimationPlayableOutput::GetResolvedSource() const
{
    Playable* source = GetSourcePlayable();
    // For a source of another type, the source port picks the branch: port 2 of three inputs
    // continues from input 2. A negative port gives null, and one past the inputs leaves the
    // source as it is, so Resolve follows port 0.
    if (source != nullptr && source->GetPlayableType() != kAnimationPlayableType && GetSourceInputPort() < source->GetInputCount())
        source = GetSourceInputPort() >= 0 ? source->GetInput(GetSourceInputPort()) : nullptr;
    return AnimationPlayable::Resolve(source);
}

void AnimationPlayableOutput::Bind()
{
    if (m_Bound || m_Target == nullptr || GetResolvedSource() == nullptr)
        return;
    // Set before the call, so a Bind reached from inside AddBoundOutput returns at once.
    m_Bound = true;
    m_Target->AddBoundOutput(*this);
}

void AnimationPlayableOutput::Unbind()
{
    if (!m_Bound)
        return;
    m_Bound = false;
    if (m_Target != nullptr)
        m_Target->RemoveBoundOutput(*this);
}

void PrepareEvaluationOutput(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput&,
                             animation::EvaluationDataSet& dataSet)
{
    // A cleared mask means that nothing has been written yet; FinishEvaluationOutput relies on
    // this starting state.
    animation::SetValueArrayMask(dataSet.m_ValueMask, false);
    if (constant.WantsRootOrHuman())
        animation::ClearEvaluationDataSet(dataSet, constant.m_IsHuman);
}

void FinishEvaluationOutput(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                            AnimationPlayableEvaluationOutput& output)
{
    animation::EvaluationDataSet& set = *output.m_DataSet;
    // After the inversion, set entries are the unwritten ones: written 1, 0, 1 becomes 0, 1, 0,
    // and only the middle value takes its default.
    animation::InvertValueArrayMask(set.m_ValueMask);
    animation::CopyValueArrayMasked(constant.m_DefaultValues, set.m_Values, set.m_ValueMask);
    if (!constant.WantsRootOrHuman() || set.m_RootMotion == nullptr || input.m_TimeInput == nullptr)
        return;
    animation::RootMotionOutput& motion = *set.m_RootMotion;
    const float dt = input.m_TimeInput->m_DeltaTime;
    motion.m_DeltaTime = dt;
    if (input.m_TimeInput->m_KeepVelocities)
        return;
    // A zero step would divide by zero below, so the velocities become zero instead.
    if (dt == 0)
    {
        motion.m_Velocity = {0, 0, 0, 0};
        motion.m_AngularVelocity = {0, 0, 0, 0};
        return;
    }
    // Until here the vectors hold movement over the step: 0.1 in 0.02 seconds becomes 5 per
    // second. The w component is left alone.
    for (animation::float4* v : {&motion.m_Velocity, &motion.m_AngularVelocity})
    {
        v->x /= dt;
        v->y /= dt;
        v->z /= dt;
    }
}

void PrepareAnimationTreeMemory(AnimationPlayable& root, const AnimationPlayableEvaluationConstant& constant)
{
    if (root.m_RebindNeeded || !root.m_MemoryAllocated)
    {
        // Old memory is released first, since PrepareMemory may allocate anew over the same
        // members.
        root.DeallocateMemory();
        root.PrepareMemory(constant);
    }
    ForEachResolvedInput(root, [&](AnimationPlayable& input, int32_t) { PrepareAnimationTreeMemory(input, constant); });
    root.m_SubtreeDirty = false;
}
