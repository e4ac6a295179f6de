#pragma once

// The animation module's side of IAnimationStateNetworkProvider: the legacy
// Animation component's states as network records.

#include "Runtime/Animation/IAnimationStateNetworkProvider.h"

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int32_t GetNetworkStateCount(Voror::Component& component) override;
    void GetNetworkStates(Voror::Component& component, AnimationStateNetworkRecord* records, int32_t count) override;
    void SetNetworkStates(Voror::Component& component, const AnimationStateNetworkRecord* records, int32_t count) override;
};
