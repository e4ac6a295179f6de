/*
 * Turns an output into a record of handles by walking from its source to the first animation
 * playable, turns such a record back into its output, and builds the weighted list in which the
 * controller's playable leads.
 */
#include "Runtime/Animation/Animator/AnimatorOutputs.h"

#include <algorithm>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"

namespace animation
{
namespace
{
constexpr int kMaxPassThroughSteps = 1 << 16;
}

AnimatorOutputRecord MakeAnimatorOutputRecord(PlayableOutput& output)
{
    AnimatorOutputRecord record;
    record.output = output.GetHandle();
    record.sourcePort = output.GetSourceInputPort();
    Playable* playable = output.GetSourcePlayable();
    int32_t port = record.sourcePort;
    // A graph whose playables feed each other in a ring would never end the walk.
    for (int steps = 0; playable != nullptr && playable->GetPlayableType() != kAnimationPlayableType; ++steps)
    {
        if (steps == kMaxPassThroughSteps)
            return record;
        // A port out of range gives null, which ends the walk and leaves the record's source null.
        playable = port >= 0 && port < playable->GetInputCount() ? playable->GetInput(port) : nullptr;
        port = 0;
    }
    if (playable != nullptr)
        record.source = playable->GetHandle();
    return record;
}

AnimationPlayableOutput* GetAnimatorOutput(const AnimatorOutputRecord& record)
{
    return dynamic_cast<AnimationPlayableOutput*>(record.output.Resolve());
}

void AddEvaluationInput(EvaluationList& list, Playable& playable, float weight, const Playable* controllerPlayable)
{
    const EvaluationInput input{ weight, playable.GetHandle() };
    list.push_back(input);
    // With {A, B} in the list, adding the controller's C makes {A, B, C}, and the rotation {C, A,
    // B}.
    if (&playable == controllerPlayable)
        std::rotate(list.begin(), list.end() - 1, list.end());
}
} // namespace animation
