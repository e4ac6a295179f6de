#pragma once

// For every animation output that feeds an animator, the handles the animator
// evaluates it through, and the animator's list of weighted playables.

#include <cstdint>

#include "Runtime/Animation/Director/DirectorHandles.h"
#include "Runtime/Core/DynamicArray.h"

class AnimationPlayableOutput;
class Playable;
class PlayableOutput;

namespace animation
{
struct AnimatorOutputRecord
{
    PlayableOutputHandle output = PlayableOutputHandle::Null();
    PlayableHandle source = PlayableHandle::Null(); // null when no animation playable was found
    int32_t sourcePort = 0;
};

struct EvaluationInput
{
    float weight;
    PlayableHandle playable;
};
typedef dynamic_array<EvaluationInput> EvaluationList;

// The output's handle and port, and the first playable from its source on
// that is not a pass-through (not an animation playable): the source port
// is followed at the first step, input 0 after.
AnimatorOutputRecord MakeAnimatorOutputRecord(PlayableOutput& output);
// The output while its handle is valid and it is an animation output.
AnimationPlayableOutput* GetAnimatorOutput(const AnimatorOutputRecord& record);
// Appends (weight, playable); the animator's own controller playable goes first.
void AddEvaluationInput(EvaluationList& list, Playable& playable, float weight, const Playable* controllerPlayable);
} // namespace animation
