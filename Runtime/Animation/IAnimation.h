#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Jobs/JobFence.h"

class Animator;
class IAnimationBinding;
struct TypeRecord;

// The door through which rendering and other modules reach animation without
// depending on it (the engine's animation slot, EngineModules.h).
class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

    // For each bone hash, the index of the animator's skeleton node with that
    // ID; false when the animator has no skeleton to map onto (it keeps its
    // transform hierarchy, or has no avatar) or a bone has no node (logged
    // once; the indices from that bone on are left as they were).
    virtual bool MapBonesToSkeleton(const Animator& animator, const uint32_t* boneHashes, size_t count, uint16_t* outIndices) = 0;
    // Another module's animatable properties of a class and its descendants,
    // as custom binding kind `bindingType` (0..30; others are refused). The
    // binding stays its module's; a null binding withdraws the kind.
    virtual void RegisterAnimationBinding(const TypeRecord* classType, int32_t bindingType, const IAnimationBinding* binding) = 0;
    // The animator's pending jobs, for callers that read what they write.
    virtual JobFence GetAnimatorJobFence(const Animator& animator) = 0;
    virtual ~IAnimation() {}
};
