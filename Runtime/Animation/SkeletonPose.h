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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentIndex, "m_ParentId");
        transfer.Transfer(axesIndex, "m_AxesId");
    }
    static const char* GetTypeString() { return "Node"; }
};

struct SkeletonAxes
{
    float4 preQ;
    float4 postQ;
    float4 sgn;
    float4 limitMin;
    float4 limitMax;
    float length;
    int32_t type; // how three angles make a rotation: 0 tangents, 1 twist then swing, 2 swing then twist, 3 Euler z*y*x

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preQ, "m_PreQ");
        transfer.Transfer(postQ, "m_PostQ");
        transfer.Transfer(sgn, "m_Sgn");
        transfer.Transfer(limitMin, "m_LimitMin");
        transfer.Transfer(limitMax, "m_LimitMax");
        transfer.Transfer(length, "m_Length");
        transfer.Transfer(type, "m_Type");
    }
    static const char* GetTypeString() { return "Axes"; }
};

// A rotation and its muscle triple through an axes record: angles over the
// lane's limits (-1 and 1 at the limits, not clamped), for every type.
float4 AxesRotationToMuscles(const SkeletonAxes& axes, const float4& q);
float4 AxesMusclesToRotation(const SkeletonAxes& axes, const float4& muscles);

struct Skeleton
{
    uint32_t m_Count;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount;
    OffsetPtr<SkeletonAxes> m_AxesArray;

    // Blob transfers (the arrays through TransferBlobArray, found by argument lookup).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_Node, "m_Node");
        uint32_t ids = m_ID.IsNull() ? 0 : m_Count;
        TransferBlobArray(transfer, ids, m_ID, "m_ID");
        TransferBlobArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray");
        // A node without an ID is no node: the two arrays keep one count.
        if constexpr (TransferFunction::IsReading())
            m_Count = m_Count < ids ? m_Count : ids;
    }
    static const char* GetTypeString() { return "Skeleton"; }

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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_X, "m_X");
    }
    static const char* GetTypeString() { return "SkeletonPose"; }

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
