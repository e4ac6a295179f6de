/*
 * Keeps a copy of one evaluation result and writes it out again on later evaluations.
 * AllocateMemory creates the buffer, CapturePose fills it when m_CapturePending is raised, and
 * Evaluate copies it to the output, so allocation has to come before the first capture. The offset
 * playable shares none of this: its native calls resolve a handle and work directly on its
 * position and rotation.
 */
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"

#include <cmath>

#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"

using namespace animation;

AnimationPosePlayable::~AnimationPosePlayable() { DeallocateMemory(); }

void AnimationPosePlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                     AnimationPlayableEvaluationOutput& output)
{
    EvaluationDataSet& out = *output.m_DataSet;
    // The written flags below are set even when there is no buffer; the values already in the
    // output then stay as they were.
    if (m_StoredPose != nullptr)
    {
        const HumanPoseMask full = HumanPoseMaskFull();
        CopyEvaluationDataSet(*m_StoredPose, out, constant.m_HasRootMotion, constant.m_IsHuman,
                              input.m_BodyMask != nullptr ? *input.m_BodyMask : full);
    }
    out.m_RootMotionWritten = constant.m_HasRootMotion;
    out.m_HumanPoseWritten = constant.m_IsHuman;
    if (constant.m_IsHuman)
        output.m_FootIK = m_FootIK;
}

void AnimationPosePlayable::CapturePose(const AnimationPlayableEvaluationConstant& constant, const EvaluationDataSet* dataSet)
{
    // The request is dropped only after a copy has been made, so one raised too early stays
    // pending. The capture takes the full human mask and leaves narrowing to Evaluate.
    if (m_CapturePending && dataSet != nullptr && m_StoredPose != nullptr)
    {
        CopyEvaluationDataSet(*dataSet, *m_StoredPose, constant.m_HasRootMotion, constant.m_IsHuman, HumanPoseMaskFull());
        m_CapturePending = false;
    }
    AnimationPlayable::CapturePose(constant, dataSet);
}

void AnimationPosePlayable::AllocateMemory(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_MemoryAllocated)
        return;
    m_StoredPose = CreateDataSetFor(constant, GetAllocator());
    m_MemoryAllocated = true;
    m_RebindNeeded = false;
}

void AnimationPosePlayable::DeallocateMemory()
{
    if (m_MemoryAllocated)
    {
        DestroyEvaluationDataSet(m_StoredPose, GetAllocator());
        // Evaluate and CapturePose test this pointer and skip their copy until memory is allocated
        // again.
        m_StoredPose = nullptr;
    }
    m_MemoryAllocated = false;
}

ScriptingClassPtr AnimationOffsetPlayable::GetScriptClass() const { return GetAnimationScriptingClasses().animationOffsetPlayable; }

bool AnimationOffsetPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetAnimationScriptingClasses().animationOffsetPlayable) || AnimationPlayable::IsOfScriptClass(klass);
}

void AnimationOffsetPlayableGetPosition(const PlayableHandle& handle, float (&position)[3])
{
    const AnimationOffsetPlayable* p = ResolvePlayableOfKind<AnimationOffsetPlayable>(handle);
    for (int i = 0; i < 3; ++i)
        position[i] = p != nullptr ? p->m_Position[i] : 0.0f;
}

void AnimationOffsetPlayableSetPosition(const PlayableHandle& handle, const float (&position)[3])
{
    if (AnimationOffsetPlayable* p = ResolvePlayableOfKind<AnimationOffsetPlayable>(handle))
        std::copy(position, position + 3, p->m_Position);
}

void AnimationOffsetPlayableGetRotation(const PlayableHandle& handle, float (&rotation)[4])
{
    const AnimationOffsetPlayable* p = ResolvePlayableOfKind<AnimationOffsetPlayable>(handle);
    const float* q = p != nullptr ? p->m_Rotation : nullptr;
    const float d = q != nullptr ? q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] : 0.0f;
    // The negated test also catches a NaN length. A stored (0, 0, 0, 2) gives d = 4 and r = 0.5,
    // so (0, 0, 0, 1) is returned.
    if (!(d > 1e-30f))
    {
        rotation[0] = rotation[1] = rotation[2] = 0;
        rotation[3] = 1;
        return;
    }
    const float r = 1.0f / std::sqrt(d);
    for (int i = 0; i < 4; ++i)
        rotation[i] = q[i] * r;
}

void AnimationOffsetPlayableSetRotation(const PlayableHandle& handle, const float (&rotation)[4])
{
    // Stored as given; normalising is left to the getter.
    if (AnimationOffsetPlayable* p = ResolvePlayableOfKind<AnimationOffsetPlayable>(handle))
        std::copy(rotation, rotation + 4, p->m_Rotation);
}
