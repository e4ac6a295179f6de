#pragma once

// The avatar constant (the skeleton an animator animates, its poses, an
// optional human description, the root motion chain and the index maps
// between them) and the per-animator runtime records of its evaluation. All
// are relocatable records made and freed through an animation allocator.

#include <cstdint>

#include "Runtime/Animation/Evaluation/HumanConstant.h"

namespace animation
{
struct ValueArray;
struct ValueArrayMask;
struct ValueArrayConstant;

struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<HumanConstant> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX = IdentityXform();
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    bool HasHuman() const { return HumanIsPresent(m_Human.Get()); }
    // 1 without a human.
    float HumanScale() const { return HasHuman() ? m_Human->m_Scale : 1.0f; }

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Builds the constant with the given records (each may be null). A skeleton
// whose parents do not come before their children, an axes index or type that
// does not exist, or a human bone, finger or root motion node past its
// skeleton is refused: null, with the reason in `error` when given.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, HumanConstant* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionNodeIndex, const xform& rootMotionNodeX,
                                     roduziz::memory::Allocator& alloc, const char** error = nullptr);
void DestroyAvatarConstant(AvatarConstant* constant, roduziz::memory::Allocator& alloc);
// Null when the skeleton is sound, else why it is not.
const char* CheckSkeleton(const Skeleton* skeleton);

// One transform of a hierarchy, parents first: its parent's index (-1 for the
// root), its path hash and its local transform.
struct GenericAvatarNode
{
    int32_t parent;
    uint32_t pathHash;
    xform local;
};
// The avatar of an animator without one: with no nodes every pointer stays
// null; otherwise a skeleton of the hierarchy (IDs its path hashes) and its
// pose as both poses. No root motion node. Null when the hierarchy is refused.
AvatarConstant* CreateGenericAvatarConstant(const GenericAvatarNode* nodes, uint32_t count, roduziz::memory::Allocator& alloc,
                                            const char** error = nullptr);
void DestroyGenericAvatarConstant(AvatarConstant* constant, roduziz::memory::Allocator& alloc);

// Registers the old stored names of the constant's skeleton and pose.
void RegisterAvatarConstantRenames();

// The root motion of one evaluation.
struct alignas(16) RootMotionOutput
{
    float m_DeltaTime = 0;
    float4 m_Velocity{0, 0, 0, 0};
    float4 m_AngularVelocity{0, 0, 0, 0};
    xform m_RootX = IdentityXform();
    xform m_MotionX = IdentityXform();
    xform m_MotionStartX = IdentityXform();
    xform m_MotionStopX = IdentityXform();
    xform m_PrevLeftFootX = IdentityXform(); // left foot motion since the previous sample
    xform m_PrevRightFootX = IdentityXform();
    float m_LeftFootSpeedT = 0, m_LeftFootSpeedQ = 0;
    float m_RightFootSpeedT = 0, m_RightFootSpeedQ = 0;
    float m_GravityWeight = 0;
    float m_PlanarMotionWeight = 0;
    xform m_TargetX = IdentityXform();
};

struct AvatarEvalInput
{
    float m_DeltaTime = 0;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_FeetPivotFactor = 1.0f;
    bool m_FeetLock = false;
    bool m_TakeHumanPoseAsIs = false;
    bool m_KeepVelocities = false;
    bool m_FeetGoals = false;
};

struct AvatarMemory
{
    xform m_AvatarX = IdentityXform();
    xform m_LeftFootX = IdentityXform();
    xform m_RightFootX = IdentityXform();
    float4 m_Pivot{0, 0, 0, 0};
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AvatarEvalOutput
{
    OffsetPtr<SkeletonPose> m_HumanLocalPose;
    OffsetPtr<SkeletonPose> m_HumanGlobalPose;
    OffsetPtr<SkeletonPose> m_HumanWorkPose;
    xform m_RootX = IdentityXform();
    bool m_GoalHintsFromPose = false;
    bool m_RunHumanPass = false;
    bool m_SkeletonWritePending = false;
};

struct AvatarScratch
{
    OffsetPtr<ValueArray> m_Values;
    OffsetPtr<ValueArrayMask> m_ValueMask;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<SkeletonMatrixPose> m_MatrixPose;
    OffsetPtr<RootMotionOutput> m_RootMotion;
    OffsetPtr<HumanPose> m_HumanPoseA;
    OffsetPtr<HumanPose> m_HumanPoseB;
};

struct ClipBinding
{
    const void* m_Clip = nullptr;
    uint32_t m_CurveCount = 0;
    // Owned maps from value index to clip value index.
    int16_t* m_Maps[7] = {};
    const int32_t* m_IntegerResults = nullptr;
};

struct ClipBindingSet
{
    uint32_t m_ClipCount = 0;
    OffsetPtr<ClipBinding> m_Clips;
    OffsetPtr<ValueArrayConstant> m_Values;
    int32_t m_IndexA = -1;
    int32_t m_IndexB = -1;
    uint32_t m_Flags = 0; // bit 0: some clip carries root or motion curves
};

AvatarEvalInput* CreateAvatarEvalInput(roduziz::memory::Allocator& alloc);
void DestroyAvatarEvalInput(AvatarEvalInput* input, roduziz::memory::Allocator& alloc);
AvatarMemory* CreateAvatarMemory(const AvatarConstant* constant, roduziz::memory::Allocator& alloc);
void DestroyAvatarMemory(AvatarMemory* memory, roduziz::memory::Allocator& alloc);
void ClearAvatarFirstEval(AvatarMemory* memory, float deltaTime);
// The memory as one relocatable blob (its bytes, a multiple of 16) and the
// record's size as the blob layout counts it (without the end's rounding).
void WriteAvatarMemoryBlob(AvatarMemory& memory, dynamic_array<uint8_t>& blob);
uint64_t AvatarMemoryBlobSize(AvatarMemory& memory);
AvatarEvalOutput* CreateAvatarEvalOutput(const AvatarConstant* constant, roduziz::memory::Allocator& alloc);
void DestroyAvatarEvalOutput(AvatarEvalOutput* output, roduziz::memory::Allocator& alloc);
AvatarScratch* CreateAvatarScratch(const AvatarConstant* constant, bool light, roduziz::memory::Allocator& alloc);
void BindAvatarScratch(AvatarScratch* scratch, bool rootMotion, const ValueArrayConstant* values, roduziz::memory::Allocator& alloc);
void UnbindAvatarScratch(AvatarScratch* scratch, roduziz::memory::Allocator& alloc);
void DestroyAvatarScratch(AvatarScratch* scratch, roduziz::memory::Allocator& alloc);
ClipBindingSet* CreateClipBindingSet(uint32_t clipCount, roduziz::memory::Allocator& alloc);
void DestroyClipBindingSet(ClipBindingSet* set, roduziz::memory::Allocator& alloc);

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
    transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    transfer.Transfer(m_DefaultPose, "m_DefaultPose");
    TransferBlobArray(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    transfer.Transfer(m_Human, "m_Human");
    TransferBlobArray(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    TransferBlobArray(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
    transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobArray(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
}

template<class TransferFunction>
void AvatarMemory::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AvatarX, "m_AvatarX");
    transfer.Transfer(m_LeftFootX, "m_LeftFootX");
    transfer.Transfer(m_RightFootX, "m_RightFootX");
    transfer.Transfer(m_Pivot, "m_Pivot", kMathVectorMetaFlag);
    transfer.Transfer(m_PivotWeight, "m_PivotWeight");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    transfer.Align();
}
} // namespace animation
