#pragma once

// What connects an animator's evaluated values to the scene: which transform
// each avatar skeleton node stands for, which scene value each animated curve
// sets, how the current scene values become the defaults, how evaluated
// values are written back with the change notifications the scene expects,
// and how bindings forget objects that are destroyed. The animator makes
// these records when it binds and destroys them when it unbinds; everything
// runs on the main thread.

#include <cstdint>

#include "Runtime/Animation/Binding/AnimationBinding.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"

class Transform;
class Object;

namespace animation
{
struct AvatarConstant;
struct AnimationSetBindings;
struct GenericBinding;
struct NodeValueIndex;
struct SkeletonPose;
struct TransformBinding;
struct ValueArray;
struct ValueArrayConstant;

// The curves an animator binds: its animation set's float, object-reference
// and transform curves (transform attributes 1 position, 2 rotation, 3 scale,
// 4 Euler rotation), and the value array they evaluate into. Transform curves
// from `firstTrimmableTransform` on hold one value in every clip, given in
// `constantValues` in list order (3 floats for positions, scales and Euler
// rotations, 4 for rotations).
struct AnimatorCurveSet
{
    const GenericBinding* floatBindings = nullptr;
    uint32_t floatCount = 0;
    const GenericBinding* objectBindings = nullptr;
    uint32_t objectCount = 0;
    const TransformBinding* transformBindings = nullptr;
    uint32_t transformCount = 0;
    uint32_t firstTrimmableTransform = 0;
    const float* constantValues = nullptr;
    const ValueArrayConstant* values = nullptr;
};
AnimatorCurveSet MakeAnimatorCurveSet(const AnimationSetBindings& bindings);

struct ExposedTransform
{
    Transform* transform;
    int32_t nodeIndex;     // among the avatar's name IDs
    int32_t skinNodeIndex; // the node its skinned mesh follows
};

struct AvatarTransformBindings
{
    uint32_t nodeCount = 0;
    Transform** transforms = nullptr; // per avatar skeleton node, null when unbound
    uint32_t boundFlags = 0;          // 3 when at least one transform is bound
    int32_t gameObjectInstanceID = 0;
    uint32_t exposedCount = 0;
    ExposedTransform* exposed = nullptr; // animators without a transform hierarchy
    SkeletonPose* pose = nullptr;        // animators with one: the bound transforms' local values
};

struct AnimatorTransformBinding
{
    uint32_t kind;        // the curve's transform attribute
    Transform* transform; // null when the path found none (or it is gone)
};

struct AnimatorValueBindings
{
    uint32_t transformCount = 0;
    AnimatorTransformBinding* transforms = nullptr;
    uint32_t floatCount = 0;
    BoundCurve* floats = nullptr;
    uint32_t objectCount = 0;
    BoundCurve* objects = nullptr;
    uint32_t exposedCount = 0;
    uint8_t* scaleNodeFlags = nullptr; // per exposed transform, animators without a hierarchy
    uint32_t transformChangeMask = 0;  // 3, or 11 with a bound scale curve
    int32_t rootPositionIndex = -1;    // ordinals among the curves of their kind
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* values = nullptr;
    uint32_t nodeCount = 0;
    NodeValueIndex* nodeValues = nullptr; // per avatar skeleton node
    bool trimmableCurvesConstant = false;
};

// The generic avatar of an animator that names none: a skeleton of the
// hierarchy below `root` (IDs the path hashes, parents first), no root motion
// node, identity root pose. Null when the hierarchy is refused.
AvatarConstant* CreateHierarchyAvatarConstant(Transform& root, roduziz::memory::Allocator& allocator);

// Binds the avatar skeleton's nodes to the hierarchy below `root` (nothing
// without a human: only the human's nodes and their ancestors bind).
AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarConstant& avatar, roduziz::memory::Allocator& allocator);
// The children of `root` whose name IDs the avatar knows, for hierarchy-less animators.
AvatarTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar, roduziz::memory::Allocator& allocator);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, roduziz::memory::Allocator& allocator);

// The curves bound below `root`, defaults read from the scene. With trimming,
// trailing constant transform curves the scene already holds are dropped.
AnimatorValueBindings* CreateAnimatorValueBindings(const AnimatorCurveSet& curves, Transform& root, const AvatarConstant* avatar,
                                                   bool allowConstantTrimming, roduziz::memory::Allocator& allocator);
// Hierarchy-less animators: no transforms are bound; trimming and defaults
// come from the avatar's pose.
AnimatorValueBindings* CreateOptimizedValueBindings(const AnimatorCurveSet& curves, Transform& root, const AvatarConstant& avatar,
                                                    const AvatarTransformBindings& exposed, bool allowConstantTrimming,
                                                    roduziz::memory::Allocator& allocator);
void DestroyAnimatorValueBindings(AnimatorValueBindings* bindings, roduziz::memory::Allocator& allocator);

// Write-back. Each changed target is told once (Awake with mode 16).
void WriteFloatBindings(const AnimatorValueBindings& bindings, const ValueArray& values);
void WriteObjectReferenceBindings(const AnimatorValueBindings& bindings, const ValueArray& values);
// Every bound transform but `skipped` (the root when the animator moves it itself).
void WriteTransformBindings(const AnimatorValueBindings& bindings, const ValueArray& values, const Transform* skipped);
void WriteRootTransform(const AnimatorValueBindings& bindings, const ValueArray& values, Transform& root, bool skipPositionAndRotation,
                        bool physicsMarker);
bool HasRootTransformCurves(const AnimatorValueBindings& bindings, bool skipPositionAndRotation);
// Local positions and rotations of the bound nodes from `firstNode` on.
void WriteSkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode);
// Announces what the writes left pending below `root`; the physics marker adds 64.
void NotifyTransformChanges(Transform& root, bool physicsMarker);
} // namespace animation
