#pragma once

// The leaf of every animation tree: plays one clip. It turns its local time
// into clip time, samples the clip into the evaluation output, extracts root
// motion and human poses, and reports the time range it crossed for events.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

namespace animation
{
struct ClipMuscleConstant;
struct ClipMemory;
struct StateMachineMemory;
} // namespace animation

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // The runtime data found at AllocateMemory.
    struct Memory
    {
        virtual ~Memory() = default;
        const animation::ClipMuscleConstant* m_Constant = nullptr;
        const animation::ClipBinding* m_Binding = nullptr;
        animation::ClipMemory* m_ClipMemory = nullptr;
    };

    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    void SetTime(double time) override;
    void AdvanceTime(double delta) override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptClass(ScriptingClassPtr klass) const override;
    void Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                  AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateMemory(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateMemory() override;
    Object* GetAnimationAsset() const override;
    void SetEventFlags(int32_t flags) override { m_MessageFlags = flags; }

    // A different clip marks a rebind; the same one changes nothing.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }
    const Memory& GetMemory() const { return m_Memory; }

    float m_PreviousTime = 0;
    float m_ClipSpeed = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    bool m_WriteDefaults = true;
    int32_t m_EventState = 0;   // 0 never advanced, 1 first advancing frame, 2 advancing
    int32_t m_MessageFlags = 128;
    const animation::StateMachineMemory* m_StateMachineMemory = nullptr;
    uint32_t m_StateInfo[9] = {};
    float m_StateSpeedMultiplier = 1;
    bool m_ApplyFootIK = true;
    bool m_RemoveStartOffset = false;
    bool m_ClipIsHuman = false;
    bool m_ClipHasRootMotion = false;

private:
    float ClipLength() const;

    Memory m_Memory;
    AnimationClip* m_Clip = nullptr;
};

namespace animation
{
struct AvatarConstant;
struct NodeValueIndex;
struct ValueArray;
struct xform;
} // namespace animation

// Bakes a motion transform into the values of the avatar's root motion chain:
// the chain's root takes the motion while the root motion node keeps its
// place, so the node's values become relative to the motion; the chain's
// root is then written as the identity.
void BakeMotionIntoRootChain(const animation::AvatarConstant& avatar, const animation::NodeValueIndex* map, const animation::xform& motion,
                             animation::ValueArray& values, roduziz::memory::Allocator& scratch);

// The clip playable's native operations behind its script calls. An invalid
// handle gives the neutral results: null, -1, false.
AnimationClip* AnimationClipPlayableGetClip(const PlayableHandle& handle);
double AnimationClipPlayableGetSpeed(const PlayableHandle& handle);
void AnimationClipPlayableSetSpeed(const PlayableHandle& handle, double speed);
bool AnimationClipPlayableGetApplyFootIK(const PlayableHandle& handle);
void AnimationClipPlayableSetApplyFootIK(const PlayableHandle& handle, bool on);
bool AnimationClipPlayableGetRemoveStartOffset(const PlayableHandle& handle);
void AnimationClipPlayableSetRemoveStartOffset(const PlayableHandle& handle, bool on);
