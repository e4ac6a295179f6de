#pragma once

#include <cstddef>
#include <cstdint>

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
    // ID; false when the animator has no skeleton to map onto.
    virtual bool MapBonesToSkeleton(const Animator& animator, const uint32_t* boneHashes, size_t count, uint16_t* outIndices) = 0;
    // Another module's animatable properties of a class and its descendants,
    // as custom binding kind `bindingType` (0..30; others are refused). The
    // binding stays its module's; a null binding withdraws the kind.
    virtual void RegisterAnimationBinding(const TypeRecord* classType, int32_t bindingType, const IAnimationBinding* binding) = 0;
    virtual ~IAnimation() {}
};
