#pragma once

// How the legacy networking's state synchronisation reads and writes the
// states of a legacy Animation component without knowing its classes: one
// record per animation state, in the order of the component's state list.
// The animation module fills the engine's slot (GetAnimationStateNetworkProvider,
// Runtime/BaseClasses/EngineModules.h) when its Animation class is set up.

#include <cstdint>

namespace Voror
{
class Component;
}

struct AnimationStateNetworkRecord
{
    uint8_t enabled = 0; // 1 when the state plays
    float weight = 0;    // its blend weight
    float time = 0;      // its unwrapped time, seconds
};

class IAnimationStateNetworkProvider
{
public:
    IAnimationStateNetworkProvider() = default;
    IAnimationStateNetworkProvider(const IAnimationStateNetworkProvider&) = delete;
    IAnimationStateNetworkProvider& operator=(const IAnimationStateNetworkProvider&) = delete;

    // The number of states, built first when the component has none yet; 0
    // for a component that is no Animation.
    virtual int32_t GetNetworkStateCount(Voror::Component& component) = 0;
    // Fills records[0, count); a count beyond the state count is cut to it.
    virtual void GetNetworkStates(Voror::Component& component, AnimationStateNetworkRecord* records, int32_t count) = 0;
    // Applies records[0, count) to the states at the same positions (enabled,
    // weight, time; the events resume from the new time without firing the
    // jump); a count beyond the state count is cut to it.
    virtual void SetNetworkStates(Voror::Component& component, const AnimationStateNetworkRecord* records, int32_t count) = 0;
    virtual ~IAnimationStateNetworkProvider() {}
};
