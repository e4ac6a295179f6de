#pragma once

// The bindings of a controller's clips, built once per controller: the
// distinct generic bindings of all clips, classified into transform
// positions, rotations and scales, generic floats and object references;
// transform values that hold one constant value in every clip (written once,
// never evaluated); and per clip the tables that map its curve values into
// the shared arrays.

#include <cstdint>

#include "Runtime/Animation/Clip/ClipRecords.h"
#include "Runtime/Animation/Data/ValueRecords.h"

class AnimationClip;

namespace animation
{
struct TransformBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
};

// One clip of the set. Tables hold the clip's float offset per binding of
// their kind (-1: not in this clip); a clip without a muscle constant has none.
struct AnimationSetClip
{
    AnimationClip* clip = nullptr;
    int32_t valueCount = 0;
    int16_t* positions = nullptr;
    int16_t* rotations = nullptr;
    int16_t* eulers = nullptr;
    int16_t* eulerOrders = nullptr;
    int16_t* scales = nullptr;
    int16_t* floats = nullptr;
    int16_t* objects = nullptr;
    const dynamic_array<ObjectReference>* pptrCurveMapping = nullptr;
};

struct AnimationSet
{
    uint32_t clipCount = 0;
    AnimationSetClip* clips = nullptr;
    uint32_t positionCount = 0, rotationCount = 0, scaleCount = 0, floatCount = 0, objectCount = 0;
    // One entry per binding: floats (kind 1), object references (3), then
    // transforms (6, 7, 8), each indexed within its kind.
    ValueArrayConstant* values = nullptr;
    int32_t gravityWeightIndex = -1; // the animator's binding 43, -1 when absent
    bool hasRootMotion = false;
};

struct AnimationSetBindings
{
    uint64_t genericBindingCount = 0;
    GenericBinding* genericBindings = nullptr;
    uint64_t objectBindingCount = 0;
    GenericBinding* objectBindings = nullptr;
    int32_t animatedTransformCount = 0; // the varying transform bindings, first in their list
    uint64_t transformBindingCount = 0;
    TransformBinding* transformBindings = nullptr;
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr; // the constant transform bindings' values, in list order
    AnimationSet* animationSet = nullptr;
};

// Floats of a transform binding's value by attribute: rotation 4; position,
// scale and Euler rotation 3; 1 for every other binding.
uint32_t GetBindingFloatCount(uint32_t attribute);
uint32_t GetBindingFloatCount(const GenericBinding& binding);

// Null clips and clips without a muscle constant get entries without tables.
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t count, roduziz::memory::Allocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, roduziz::memory::Allocator& allocator);
} // namespace animation
