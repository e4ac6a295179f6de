/*
 * Gives animation playables a default behaviour of passing each request on to the animation
 * playables behind their ports. Resolve skips playables of other types, GetResolvedInput applies
 * it to one port, and the walks below recurse through ForEachResolvedInput, so a port that
 * resolves to nothing is left out. Evaluation and the collecting walks hand the same output or
 * list to every input, while the two queries OR the answers together. Memory and change flags
 * belong to each playable and are not passed down by the calls that set them.
 */
#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"

AnimationPlayable::AnimationPlayable() : Playable(nullptr, kAnimationPlayableType), m_Allocator(kMemAnimation) {}

AnimationPlayable::~AnimationPlayable() = default;

AnimationPlayable* AnimationPlayable::Resolve(Playable* playable)
{
    // Each step goes one port down a tree, and connections never close a cycle.
    while (playable != nullptr && playable->GetPlayableType() != kAnimationPlayableType)
        playable = playable->GetInputCount() > 0 ? playable->GetInput(0) : nullptr;
    // The loop ends only on null or on a playable whose type tag matches, which is what makes the
    // unchecked cast valid.
    return static_cast<AnimationPlayable*>(playable);
}

AnimationPlayable* AnimationPlayable::GetResolvedInput(int32_t port) const
{
    return port >= 0 && port < GetInputCount() ? Resolve(GetInput(port)) : nullptr;
}

void AnimationPlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                 AnimationPlayableEvaluationOutput& output)
{
    // Inputs run in port order into one shared output and port weights play no part, so blending
    // needs an override.
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { p.Evaluate(constant, input, output); });
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectAnimationClips(clips); });
}

void AnimationPlayable::CapturePose(const AnimationPlayableEvaluationConstant& constant, const animation::EvaluationDataSet* dataSet)
{
    // Only this playable's flag is cleared here; the inputs clear theirs as the walk reaches them.
    m_InputsChanged = false;
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { p.CapturePose(constant, dataSet); });
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight)
{
    // Weights multiply on the way down: 0.5 passed in and 0.4 on the port give the input 0.2.
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t port) { p.CollectAnimationEvents(events, GetInputWeight(port) * weight); });
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectControllerPlayables(playables); });
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectClipPlayables(playables); });
}

void AnimationPlayable::AddObjectUser(UserList& users)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { p.AddObjectUser(users); });
}

void AnimationPlayable::AllocateMemory(const AnimationPlayableEvaluationConstant&)
{
    // Both flags must change together, or PrepareAnimationTreeMemory would allocate again on its
    // next walk.
    m_MemoryAllocated = true;
    m_RebindNeeded = false;
}

void AnimationPlayable::DeallocateMemory() { m_MemoryAllocated = false; }

bool AnimationPlayable::HasInputsChanged() const
{
    bool changed = m_InputsChanged;
    // The call stands left of the OR, so every input is asked even after one has answered true.
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { changed = p.HasInputsChanged() || changed; });
    return changed;
}

bool AnimationPlayable::QueryInputs() const
{
    bool any = false;
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t) { any = p.QueryInputs() || any; });
    return any;
}

bool AnimationPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = Playable::SetInputConnection(source, port);
    // Raised whether or not the connection was accepted.
    m_InputsChanged = true;
    return connected;
}

void AnimationPlayable::Cleanup()
{
    // Being virtual, this reaches the derived class's release, which a call from the base
    // destructor could not.
    DeallocateMemory();
    Playable::Cleanup();
}

ScriptingClassPtr AnimationPlayable::GetScriptClass() const { return GetAnimationScriptingClasses().animationPlayable; }

bool AnimationPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    // Without the null test, a null class would match an unset animationPlayable entry.
    return (klass != nullptr && klass == GetAnimationScriptingClasses().animationPlayable) || Playable::IsOfScriptClass(klass);
}

animation::EvaluationDataSet* CreateDataSetFor(const AnimationPlayableEvaluationConstant& constant, roduziz::memory::Allocator& alloc)
{
    return animation::CreateEvaluationDataSet(constant.m_Values, constant.m_HasRootMotion ? animation::kDataSetRootMotion : 0u,
                                              constant.m_IsHuman, constant.m_NoBaseHumanPose ? animation::kDataSetNoBasePose : 0u, alloc);
}
