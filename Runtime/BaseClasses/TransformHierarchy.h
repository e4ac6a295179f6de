#pragma once

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

class Transform;

// Change flags: carried by "OnTransformChanged" and kept per entry while pending.
enum TransformChangeFlags : uint32_t
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kChangedThroughAncestor = 0x10,
    kPlacedByCanvas = 0x20,
    kChangedByAnimation = 0x40,
    kParentChanged = 0x80,
    kSetByLayout = 0x100,
    kSiblingOrderChanged = 0x200,
};

// Scale kinds of a transform (and, combined, of its ancestors).
enum TransformTypeBits : uint32_t
{
    kUniformScaleType = 1,
    kNonUniformScaleType = 2,
    kOddNegativeScaleType = 4,
};

// Structural change kinds sent to the hierarchy-change systems.
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyEntriesRenumbered = 1,
    kHierarchyChildrenChanged = 2,
    kHierarchyParentChanged = 4,
    kHierarchyDestroying = 8,
};

struct alignas(16) TransformTRS
{
    float position[4];
    Quaternionf rotation;
    float scale[4];
};

// One tree of transforms in parallel arrays, one entry per transform, in a
// single block. Used entries form a depth-first list from entry 0; array
// positions carry no order, so moving a subtree relinks and never copies.
struct TransformHierarchy
{
    uint32_t m_Capacity;
    int32_t m_FirstFreeIndex;
    TransformTRS* m_LocalTransforms;
    int32_t* m_ParentIndices;
    uint32_t* m_DeepChildCount;
    uint32_t* m_HasTransformChangedReceiver;
    Transform** m_Transforms;
    uint8_t* m_PendingChangeFlags;
    uint32_t* m_TransformTypes;
    uint32_t* m_ChangedSystems;
    uint32_t* m_InterestedSystems;
    uint32_t* m_HierarchySystemInterest;
    int32_t* m_NextIndices;
    int32_t* m_PrevIndices;
    int32_t m_DispatchIndex;
    uint32_t m_CombinedChangedSystems;
    uint32_t m_PositionInterest, m_RotationInterest, m_ScaleInterest;

    enum CopyMode
    {
        kKeepState,
        kResetState,
    };

    static TransformHierarchy* Create(uint32_t capacity);
    static TransformHierarchy* CreateForRoot(Transform& transform);
    static void Destroy(TransformHierarchy* hierarchy);
    // Hands every entry's values back to its transform and frees the storage.
    static void Dissolve(Transform& transform);

    uint32_t UsedCount() const { return m_DeepChildCount[0]; }
    bool HasReceiver(int i) const { return (m_HasTransformChangedReceiver[i >> 5] >> (i & 31)) & 1u; }
    void SetReceiver(int i, bool on);

    // Raw writes: change marking and pending flags, no message, no queueing.
    static bool WriteLocalPosition(TransformHierarchy& h, int i, const Vector3f& position);
    static bool WriteLocalRotation(TransformHierarchy& h, int i, const Quaternionf& rotation);
    static bool WriteLocalScale(TransformHierarchy& h, int i, const Vector3f& scale);
    // World values converted into the parent's space; no pending flag.
    static uint32_t WriteWorldPositionAndRotation(TransformHierarchy& h, int i, const Vector3f& position, const Quaternionf& rotation);
    static bool WriteWorldPosition(TransformHierarchy& h, int i, const Vector3f& position);
    static bool WriteWorldRotation(TransformHierarchy& h, int i, const Quaternionf& rotation);
    // A world pose kept across a new parent: position and rotation as above, and
    // the local scale the world rotation-and-scale matrix asks for under the new
    // parent (its diagonal in the new local rotation). Returns the change flags.
    static uint32_t SetWorldPose(TransformHierarchy& h, int i, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& rotationAndScale);
    static void UpdateLocalTransformType(TransformHierarchy& h, int i);
    static void MarkSubtree(TransformHierarchy& h, int i, uint32_t mask);

    // World maths, walking the parent indices.
    static Vector3f GetWorldPosition(const TransformHierarchy& h, int i);
    static Quaternionf GetWorldRotation(const TransformHierarchy& h, int i);
    static Matrix3x3f GetWorldRotationAndScale(const TransformHierarchy& h, int i);
    static Vector3f GetWorldScaleLossy(const TransformHierarchy& h, int i);
    static Matrix4x4f GetLocalToWorldMatrix(const TransformHierarchy& h, int i);
    static Matrix4x4f GetWorldToLocalMatrix(const TransformHierarchy& h, int i);
    static Matrix4x4f GetLocalToWorldMatrixNoScale(const TransformHierarchy& h, int i);
    static Matrix4x4f GetWorldToLocalMatrixNoScale(const TransformHierarchy& h, int i);
    static Vector3f TransformPoint(const TransformHierarchy& h, int i, const Vector3f& point);
    static Vector3f TransformVector(const TransformHierarchy& h, int i, const Vector3f& vector);
    static Vector3f TransformDirection(const TransformHierarchy& h, int i, const Vector3f& direction);
    static Vector3f InverseTransformPoint(const TransformHierarchy& h, int i, const Vector3f& point);
    static uint32_t ComputeTransformType(const TransformHierarchy& h, int i);
    static uint32_t LocalTransformType(const Vector3f& scale);

    // Structure.
    static void CopySubtreeToFresh(const TransformHierarchy& src, int index, TransformHierarchy& dst, CopyMode mode, uint32_t resetMask = 0);
    static void CopySubtreeToFreeEntries(const TransformHierarchy& src, int index, TransformHierarchy& dst, CopyMode mode, int& first, int& last, uint32_t resetMask = 0);
    static void RebindTransforms(TransformHierarchy& h, int index);
    static void LinkRunAfter(TransformHierarchy& h, int after, int first, int last);
    static void UnlinkRun(TransformHierarchy& h, int first, int last);
    static void FreeRun(TransformHierarchy& h, int first, int last);
    static void AddToDeepChildCounts(TransformHierarchy& h, int index, int32_t delta);
    static int LastInSubtree(const TransformHierarchy& h, int index);
    static void EnsureCapacity(Transform& transform, uint32_t additional);
    static void Grow(Transform& transform, uint32_t capacity);

    // Pending flags and "OnTransformChanged" for the subtree (no queueing).
    static void SendTransformChangedToSubtree(TransformHierarchy& h, int i, uint32_t flags);
};

// The (hierarchy, entry) pair through which modules address a transform.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;
};

// Up to 32 systems, each with a bit in every entry's changed mask; once a
// frame each system gathers and clears its bits.
class TransformChangeDispatch
{
public:
    typedef void (*BatchCallback)(void* userData, int jobIndex, const TransformAccess* pairs, int count);
    typedef void (*CompletionCallback)(void* userData);
    enum InterestKind
    {
        kInterestPosition = 1,
        kInterestRotation = 2,
        kInterestScale = 4,
        kInterestExplicit = 8,
    };

    TransformChangeDispatch() = default;
    // The one dispatcher; made with the transform system registered on first use.
    static TransformChangeDispatch& Get();

    int RegisterSystem(uint32_t interestKinds);
    uint32_t GetSystemsInterestedIn(uint32_t kinds) const;
    void SetSystemInterested(TransformHierarchy& h, int index, int system, bool interested) const;
    bool IsSystemInterested(const TransformHierarchy& h, int index, int system) const;
    void QueueHierarchy(TransformHierarchy& h);
    void RemoveFromQueue(TransformHierarchy& h);
    uint32_t GetTransformSystemMask() const { return m_TransformSystemMask; }
    size_t GetQueueSize() const { return m_Queue.size(); }
    void GetAndClearChangedAsBatchedJobs(int system, BatchCallback batch, void* userData, CompletionCallback completion);
    void CopyInterestMasks(TransformHierarchy& h) const;

private:
    dynamic_array<TransformHierarchy*> m_Queue;
    uint32_t m_InterestMasks[4] = {0, 0, 0, 0};
    uint32_t m_UsedSystems = 0;
    uint32_t m_TransformSystemMask = 0;
};

// Up to 31 systems called back at once with the entries a structural change touched.
class TransformHierarchyChangeDispatch
{
public:
    typedef void (*Callback)(const TransformAccess* pairs, int count);
    static TransformHierarchyChangeDispatch& Get();

    int RegisterSystem(uint32_t interestKinds, Callback callback);
    static void SetSystemInterested(TransformHierarchy& h, int index, int system, bool interested);
    void DispatchSubtree(TransformHierarchy& h, int index, uint32_t kind) const;
    void DispatchParentChain(TransformHierarchy& h, int index, uint32_t kind) const;

private:
    struct Entry
    {
        uint32_t kinds = 0;
        Callback callback = nullptr;
    };
    uint32_t m_UsedSystems = 0;
    Entry m_Systems[31];
};
