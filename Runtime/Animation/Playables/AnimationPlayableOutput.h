#pragma once

// The output that ties a playable graph to an animator: it registers the
// animator's update and evaluation passes with the graph (fixed-step phases 0
// and 1 for an animator animating physics, frame phases 3 and 4 otherwise)
// and tells the animator when its source changes. The animator's side is the
// `AnimationOutputTarget` interface.

#include <cstdint>

#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"

class AnimationPlayableOutput;

// What an output asks of the animator it targets.
class AnimationOutputTarget
{
public:
    // 0 normal, 1 animate physics, 2 unscaled time.
    virtual int32_t GetAnimatorUpdateMode() const = 0;
    // Binding adds the output to the animator's bound outputs (the animator
    // rebuilds its bindings); unbinding removes it.
    virtual void AddBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void RemoveBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void OnBoundOutputSourceChanged(AnimationPlayableOutput& output, Playable* source, int32_t sourcePort) = 0;
    // The two graph passes, once per animator and phase.
    virtual void RunUpdatePass() = 0;
    virtual void RunEvaluationPass() = 0;

protected:
    ~AnimationOutputTarget() = default;
};

class AnimationPlayableOutput : public PlayableOutput
{
public:
    // Hash of "AnimatorOuput", the name the animator gives its output.
    static uint32_t DefaultNameHash();

    AnimationPlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

    void Release() override;
    int32_t GetOutputType() const override { return kAnimationPlayableType; }
    void RegisterGraphCallbacks(dynamic_array<GraphCallbackEntry>& entries) override;
    bool SetSourcePlayable(Playable* playable) override;
    // The target animator is a component deriving from AnimationOutputTarget.
    void OnTargetDestroyed(Object* target) override;
    void OnSourceChanged() override;

    // Forgets the target when it is this one (after unbinding).
    void OnTargetGone(AnimationOutputTarget* target);
    void SetTarget(AnimationOutputTarget* target);
    AnimationOutputTarget* GetTarget() const { return m_Target; }
    // The animation playable the source resolves to, null when none.
    AnimationPlayable* GetResolvedSource() const;

    // The passes that run every output of a phase together (the animator
    // component's, grouped by hierarchy); without them each target runs its
    // own. A pass handed outputs of other targets runs them through
    // RunTargetPasses.
    static void SetPhasePasses(DirectorPhaseCallback update, DirectorPhaseCallback evaluation);
    // Each distinct target of `outputs` once, in the order of its first output.
    static void RunTargetPasses(const dynamic_array<PlayableOutput*>& outputs, bool evaluation);

    // The phases of the two passes for a target (none: as an animator in normal mode).
    static void PassPhases(const AnimationOutputTarget* target, bool playMode, int32_t& update, int32_t& evaluation);

private:
    void Bind();
    void Unbind();

    AnimationOutputTarget* m_Target = nullptr;
    bool m_Bound = false;
};

// Around each output's evaluation: clears what the tree is about to write;
// afterwards fills what no playable wrote with the defaults (the mask is left
// inverted) and turns the root motion into per-second velocities unless the
// time input keeps them.
void PrepareEvaluationOutput(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                             animation::EvaluationDataSet& dataSet);
void FinishEvaluationOutput(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                            AnimationPlayableEvaluationOutput& output);
// The animator's preparation walk: a playable needing a rebind or without
// memory gets DeallocateMemory then AllocateMemory; subtree-dirty flags are
// cleared after their inputs.
void PrepareAnimationTreeMemory(AnimationPlayable& root, const AnimationPlayableEvaluationConstant& constant);
