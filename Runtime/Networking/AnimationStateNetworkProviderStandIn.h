// Stand-in for the animation module's network-state interface, which the
// legacy animation work owns: only the three operations the state
// synchronisation calls. The animation module registers its provider in the
// module slot (SetAnimationStateNetworkProvider); until it does the slot is
// null and animation views pack nothing. Replace this header with the
// module's own once it lands.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/EngineModules.h"

namespace Voror { class Component; }

// One animation state as it travels: by its place in the component's list.
struct AnimationStateNetworkRecord
{
    uint8_t enabled = 0;
    float weight = 0;
    float time = 0;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    // Builds the component's states first when they do not exist yet.
    virtual int32_t GetNetworkStateCount(Voror::Component& animation) = 0;
    virtual void GetNetworkStates(Voror::Component& animation, AnimationStateNetworkRecord* records, int32_t count) = 0;
    virtual void SetNetworkStates(Voror::Component& animation, const AnimationStateNetworkRecord* records, int32_t count) = 0;
};
