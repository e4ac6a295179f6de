#pragma once

// A captured evaluation result played back as it was: the controller puts
// one on the default-pose port of every state mixer and on the interruption
// port of every state-machine mixer. And the offset playable, a position and
// a rotation with its four native calls.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

class AnimationPosePlayable : public AnimationPlayable
{
public:
    ~AnimationPosePlayable() override;

    void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableEvaluationOutput& output) override;
    void CapturePose(const AnimationPlayableEvaluationConstant& constant, const animation::EvaluationDataSet* dataSet) override;
    void AllocateMemory(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateMemory() override;

    const animation::EvaluationDataSet* GetStoredPose() const { return m_StoredPose; }

    bool m_CapturePending = false;
    bool m_FootIK = false;

private:
    animation::EvaluationDataSet* m_StoredPose = nullptr;
};

class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;

    float m_Position[3] = {0, 0, 0};
    float m_Rotation[4] = {0, 0, 0, 1};
};

// The offset playable's native operations behind its script calls; an
// invalid handle reads zero and the identity, and setting does nothing.
void AnimationOffsetPlayableGetPosition(const PlayableHandle& handle, float (&position)[3]);
void AnimationOffsetPlayableSetPosition(const PlayableHandle& handle, const float (&position)[3]);
// The stored rotation normalised; the identity when its squared length is not above 1e-30.
void AnimationOffsetPlayableGetRotation(const PlayableHandle& handle, float (&rotation)[4]);
void AnimationOffsetPlayableSetRotation(const PlayableHandle& handle, const float (&rotation)[4]);
