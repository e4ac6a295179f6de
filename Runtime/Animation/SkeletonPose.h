// Skeletons and poses as relocatable records (inner arrays reached through
// self-relative offsets) and the operations the animation runtime runs on
// them: pose creation and copies, local and global transforms along the
// hierarchy, node matching by ID, degrees of freedom and the two-bone solver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Data/MathElements.h"
#include "Runtime/Animation/Data/OffsetPtr.h"
#include "Runtime/Animation/Memory/AnimationAllocator.h"

namespace animation
{
struct xform
{
    float4 t; // translation, w 0
    float4 q; // unit rotation (x, y, z, w)
    float4 s; // scale, w 1
};

// Three basis columns and the translation column.
struct MatrixElement
{
    float4 c0, c1, c2, t;
};

struct SkeletonNode
{
    int32_t parentIndex; // -1 for a root; always below the node's own index
    int32_t axesIndex;   // -1 when the node has no axes
};

struct SkeletonAxes
{
    float4 preQ;
    float4 postQ;
    float4 sgn;
    float4 limitMin;
    float4 limitMax;
    float length;
    int32_t type; // how three angles make a rotation: 1, 2, 3 or another value
};

struct Skeleton
{
    uint32_t m_Count;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount;
    OffsetPtr<SkeletonAxes> m_AxesArray;

    // The first node with this ID, -1 when none.
    static int32_t FindNode(const Skeleton* skeleton, uint32_t id);
    // For each source node: the index of the target node with the same ID, -1 when none.
    static void BuildIndexMap(int32_t* out, const Skeleton* source, const Skeleton* target);
    // For each target node: the source node mapped onto it, -1 when none.
    static void InvertIndexMap(int32_t* out, const int32_t* map, const Skeleton* source, const Skeleton* target);
};

using SkeletonAllocator = roduziz::memory::Allocator;

struct SkeletonMatrixPose;

struct SkeletonPose
{
    uint32_t m_Count;
    OffsetPtr<xform> m_X;

    static SkeletonPose* Create(const Skeleton* skeleton, SkeletonAllocator& alloc);
    static void Destroy(SkeletonPose* pose, SkeletonAllocator& alloc);
    static void Copy(const SkeletonPose* source, SkeletonPose* destination);
    static void ToMatrices(const SkeletonPose* pose, SkeletonMatrixPose* matrices);
    static void CopyByIndex(const SkeletonPose* source, SkeletonPose* destination, uint32_t count, const int32_t* index);

    static void ComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global);
    static void ComputeGlobalChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t a, int32_t stop);
    static void ComputeLocalChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t a, int32_t stop);
    static void ComputeGlobalRotationChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t a, int32_t stop);
    static void ComputeLocalRotationChain(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t a, int32_t stop);
    static float4 GlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t a);

    static float4 GetDoF(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);
    static void SetDoF(const Skeleton* skeleton, SkeletonPose* local, const float4& dof, int32_t node);
    static void AlignBoneAxis(const Skeleton* skeleton, const float4& reference, float4& rotation, int32_t node);

    struct StretchSettings
    {
        float stretch; // how much of the chain's length the goal may exceed it by
    };
    static void StretchTwoBone(const StretchSettings& settings, int32_t a, int32_t b, int32_t c, const float4& goal, SkeletonPose* local,
                               const SkeletonPose* global);
    static void TwoBoneIK(const Skeleton* skeleton, int32_t a, int32_t b, int32_t c, const float4& goal, SkeletonPose* local,
                          SkeletonPose* global, float weight);
    static void AdjustHint(const Skeleton* skeleton, int32_t a, int32_t b, int32_t c, const float4& hint, SkeletonPose* local,
                           SkeletonPose* global, float weight, float thresholdFactor);
};

struct SkeletonMatrixPose
{
    uint32_t m_Count;
    OffsetPtr<MatrixElement> m_X;

    static SkeletonMatrixPose* Create(const Skeleton* skeleton, SkeletonAllocator& alloc);
    static void Destroy(SkeletonMatrixPose* pose, SkeletonAllocator& alloc);
    static void ComputeGlobal(const Skeleton* skeleton, const SkeletonMatrixPose* local, SkeletonMatrixPose* global);
};

// Transform algebra of the poses.
xform Compose(const xform& parent, const xform& child);
xform InverseCompose(const xform& parentGlobal, const xform& global);
float4 Rotate(const float4& q, const float4& v);
} // namespace animation
