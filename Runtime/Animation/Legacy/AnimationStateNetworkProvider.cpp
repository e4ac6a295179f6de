/*
 * Exposes the states of a legacy Animation component as plain records of enabled, weight and time,
 * and writes such records back. Each entry point goes through AnimationWithStates, which builds
 * the states and limits the count before a record is touched. Records match states by index alone,
 * so both sides must hold the same states in the same order.
 */
#include "Runtime/Animation/Legacy/AnimationStateNetworkProvider.h"

#include <algorithm>

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
// The component's state count after building its states; a caller's count
// is never trusted beyond it.
Animation* AnimationWithStates(Voror::Component& component, int32_t& count)
{
    Animation* animation = dynamic_object_cast<Animation>(&component);
    if (animation == nullptr)
    {
        count = 0;
        return nullptr;
    }
    animation->BuildAnimationStates();
    // A count of -3 becomes 0, and 10 with four states becomes 4. GetNetworkStateCount passes
    // INT32_MAX to get the full number.
    count = std::min<int32_t>(std::max<int32_t>(count, 0), int32_t(animation->GetStateCount()));
    return animation;
}
} // namespace

int32_t AnimationStateNetworkProvider::GetNetworkStateCount(Voror::Component& component)
{
    int32_t count = INT32_MAX;
    AnimationWithStates(component, count);
    return count;
}

void AnimationStateNetworkProvider::GetNetworkStates(Voror::Component& component, AnimationStateNetworkRecord* records, int32_t count)
{
    Animation* animation = AnimationWithStates(component, count);
    // A component of another type has set count to 0, so the null pointer is never used.
    for (int32_t i = 0; i < count; ++i)
    {
        const AnimationState& state = animation->GetStateAt(size_t(i));
        records[i].enabled = state.IsPlaying() ? 1 : 0;
        records[i].weight = state.GetWeight();
        records[i].time = float(state.GetTime());
    }
}

void AnimationStateNetworkProvider::SetNetworkStates(Voror::Component& component, const AnimationStateNetworkRecord* records, int32_t count)
{
    Animation* animation = AnimationWithStates(component, count);
    const TimeManager* time = GetTimeManagerPtr();
    const double now = time ? time->GetCurTime() : 0.0;
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState& state = animation->GetStateAt(size_t(i));
        state.SetPlaying(records[i].enabled != 0, now);
        state.SetWeight(records[i].weight);
        state.SetTime(records[i].time);
    }
}
