/*
 * Builds and frees the avatar constant and the records an animator needs to evaluate it. Creation
 * validates the skeletons, human and poses first, then links them by pointer and derives index
 * maps between skeletons by matching node IDs. The constant owns just those maps; the linked
 * records stay with the caller, except for a generic avatar, whose own destroy function also frees
 * its skeleton and pose. The evaluation records are sized from a finished constant, and scratch
 * memory is bound to a set of values in a separate step that can be undone. Each record must be
 * freed through the allocator that made it.
 */
#include "Runtime/Animation/Evaluation/AvatarConstant.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace animation
{
using roduziz::memory::Allocator;

namespace
{
// Raises the alignment to at least 16 and returns null when the allocation fails, so callers test
// the result before using it.
template<class T>
T* New(Allocator& alloc)
{
    void* memory = alloc.Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return memory ? new (memory) T() : nullptr;
}

// Gives the memory back without running a destructor, so it suits only records that hold nothing
// needing one. Memory they own must be freed beforehand.
template<class T>
void Free(T* p, Allocator& alloc)
{
    if (p != nullptr)
        alloc.Deallocate(p);
}

// Clearing the member after the free keeps a later destroy or second unbind from freeing the same
// block again.
template<class T>
void FreeMember(OffsetPtr<T>& member, Allocator& alloc)
{
    Free(member.Get(), alloc);
    member.Set(nullptr);
}

// An int32 array of `count` entries, or null for none.
int32_t* NewIndexArray(uint32_t count, Allocator& alloc)
{
    return count == 0 ? nullptr : static_cast<int32_t*>(alloc.Allocate(sizeof(int32_t) * count, 16));
}

// The sign is tested before the cast, because -1 as uint32_t would become a huge index. With 20
// nodes, 0 to 19 pass.
bool InSkeleton(const Skeleton* skeleton, int32_t node) { return node >= 0 && skeleton != nullptr && uint32_t(node) < skeleton->m_Count; }

// Returns null when the human is acceptable or absent, otherwise the first reason found. The
// skeleton is checked first because the pose and index tests rely on its node count.
const char* CheckHuman(const HumanConstant* human)
{
    if (!HumanIsPresent(human))
        return nullptr;
    const Skeleton* skeleton = human->m_Skeleton.Get();
    if (const char* error = CheckSkeleton(skeleton))
        return error;
    if (human->m_SkeletonPose.IsNull() || human->m_SkeletonPose->m_Count < skeleton->m_Count)
        return "The human's default pose does not cover its skeleton";
    // An index of -1 marks a bone the human does not map, so it is accepted. The fingers below
    // follow the same rule, and a missing hand is skipped.
    for (uint32_t b = 0; b < kHumanBoneCount; ++b)
        if (human->m_HumanBoneIndex[b] != -1 && !InSkeleton(skeleton, human->m_HumanBoneIndex[b]))
            return "A human bone index lies past the human skeleton";
    for (const HandConstant* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
        if (hand != nullptr)
            for (int32_t n : hand->m_HandBoneIndex)
                if (n != -1 && !InSkeleton(skeleton, n))
                    return "A finger index lies past the human skeleton";
    // Retargeting scales by the human's size and weighs the bones by their masses.
    if (!(human->m_Scale > 0) || !std::isfinite(human->m_Scale))
        return "The human's scale is not a positive number";
    // Single bones may weigh 0, but the sum must be positive. It is tested for being finite as
    // well, since finite masses can still overflow when added. Writing the tests as !(m >= 0) and
    // !(mass > 0) also refuses NaN, which fails every comparison.
    float mass = 0;
    for (float m : human->m_HumanBoneMass)
    {
        if (!(m >= 0) || !std::isfinite(m))
            return "A human bone's mass is not a number of at least 0";
        mass += m;
    }
    if (!(mass > 0) || !std::isfinite(mass))
        return "The human's bones weigh nothing";
    // The human skeleton's root is node 0 and the hips hang below it.
    if (human->m_HumanBoneIndex[kHips] == 0)
        return "The human's hips are the skeleton's root";
    return nullptr;
}

// Needs a human that has passed CheckHuman. The forward map has one entry per human node and gives
// the avatar node with the same ID. With human IDs {7, 9} and avatar IDs {5, 7, 9} it holds {1,
// 2}. Without an avatar skeleton its entries are all -1 and there is no reverse map.
void FillByIdMaps(AvatarConstant& c, Allocator& alloc)
{
    const Skeleton* avatar = c.m_AvatarSkeleton.Get();
    const Skeleton* human = c.m_Human->m_Skeleton.Get();
    const uint32_t avatarCount = avatar ? avatar->m_Count : 0;
    c.m_HumanSkeletonIndexCount = human->m_Count;
    int32_t* forward = NewIndexArray(human->m_Count, alloc);
    c.m_HumanSkeletonIndexArray.Set(forward);
    for (uint32_t i = 0; i < human->m_Count; ++i)
        forward[i] = avatar ? Skeleton::FindNode(avatar, human->m_ID[i]) : -1;
    c.m_HumanSkeletonReverseIndexCount = avatarCount;
    // Sized by the avatar's nodes and derived from the forward map, which must therefore be
    // complete by now.
    int32_t* reverse = NewIndexArray(avatarCount, alloc);
    c.m_HumanSkeletonReverseIndexArray.Set(reverse);
    if (avatar)
        Skeleton::InvertIndexMap(reverse, forward, human, avatar);
}
} // namespace

// A null or empty skeleton counts as sound, so callers that need nodes must test for them
// separately.
const char* CheckSkeleton(const Skeleton* skeleton)
{
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return nullptr;
    if (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull())
        return "A skeleton has nodes without their records";
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const SkeletonNode& node = skeleton->m_Node[i];
        // Each parent must have a lower index than its child, which lets one pass from first to
        // last meet every parent before its children and rules out cycles. Parents {-1, 0, 0, 2}
        // pass; {-1, 2, 0} fail at node 1, because 2 is not below 1. Node 0 must be a root, though
        // later nodes may also have -1.
        if (node.parentIndex >= int32_t(i) || node.parentIndex < -1 || (i == 0 && node.parentIndex != -1))
            return "A skeleton node's parent does not come before it";
        // An axes index of -1 means the node has no axes; any other must be below m_AxesCount.
        if (node.axesIndex < -1 || (node.axesIndex >= 0 && uint32_t(node.axesIndex) >= skeleton->m_AxesCount))
            return "A skeleton node names axes that do not exist";
    }
    for (uint32_t a = 0; a < skeleton->m_AxesCount; ++a)
        if (skeleton->m_AxesArray[a].type < 0 || skeleton->m_AxesArray[a].type > 3)
            return "A skeleton's axes have a type other than 0 to 3";
    return nullptr;
}

// On success the constant refers to the caller's records without copying them, so they must
// outlive it. On refusal nothing has been allocated or freed, and the caller still holds
// everything it passed in.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, HumanConstant* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionNodeIndex, const xform& rootMotionNodeX,
                                     Allocator& alloc, const char** error)
{
    // The checks run in a fixed order and each is skipped once a reason exists, so the caller gets
    // the first failure. The skeleton comes first because later tests compare against its count.
    const char* reason = CheckSkeleton(skeleton);
    if (reason == nullptr)
        reason = CheckSkeleton(rootMotionSkeleton);
    if (reason == nullptr)
        reason = CheckHuman(human);
    if (reason == nullptr && rootMotionNodeIndex != -1 && !InSkeleton(skeleton, rootMotionNodeIndex))
        reason = "The root motion node lies past the avatar skeleton";
    for (const SkeletonPose* p : {pose, defaultPose})
        if (reason == nullptr && p != nullptr && skeleton != nullptr && p->m_Count < skeleton->m_Count)
            reason = "An avatar pose does not cover its skeleton";
    // Written on success too, where it becomes null. A null result with a null error therefore
    // means the constant could not be allocated, not that the input was refused.
    if (error)
        *error = reason;
    if (reason != nullptr)
        return nullptr;
    AvatarConstant* c = New<AvatarConstant>(alloc);
    if (c == nullptr)
        return nullptr;
    c->m_AvatarSkeleton.Set(skeleton);
    c->m_AvatarSkeletonPose.Set(pose);
    c->m_DefaultPose.Set(defaultPose);
    c->m_Human.Set(human);
    c->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    c->m_RootMotionBoneIndex = rootMotionNodeIndex;
    c->m_RootMotionBoneX = rootMotionNodeX;
    // The root motion map is built only for avatars without a human, and only when both a root
    // motion node and its skeleton are given. Otherwise its count stays 0 and its array null.
    if (HumanIsPresent(human))
        FillByIdMaps(*c, alloc);
    else if (rootMotionNodeIndex != -1 && rootMotionSkeleton != nullptr)
    {
        c->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
        int32_t* map = NewIndexArray(rootMotionSkeleton->m_Count, alloc);
        c->m_RootMotionSkeletonIndexArray.Set(map);
        // Entry i gives the avatar node whose ID matches root motion node i.
        for (uint32_t i = 0; i < rootMotionSkeleton->m_Count; ++i)
            map[i] = skeleton ? Skeleton::FindNode(skeleton, rootMotionSkeleton->m_ID[i]) : -1;
    }
    return c;
}

// Frees the three index maps made at creation and the constant itself. Skeletons, poses and the
// human are left to their owner.
void DestroyAvatarConstant(AvatarConstant* constant, Allocator& alloc)
{
    if (constant == nullptr)
        return;
    FreeMember(constant->m_HumanSkeletonIndexArray, alloc);
    FreeMember(constant->m_HumanSkeletonReverseIndexArray, alloc);
    FreeMember(constant->m_RootMotionSkeletonIndexArray, alloc);
    alloc.Deallocate(constant);
}

// Works in three stages: lay out the skeleton in one block, check it and create its pose, then
// pass both to CreateAvatarConstant. A failure in the last two frees what was made, so the caller
// has nothing to clean up.
AvatarConstant* CreateGenericAvatarConstant(const GenericAvatarNode* nodes, uint32_t count, Allocator& alloc, const char** error)
{
    if (error)
        *error = nullptr;
    if (count == 0)
        return CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), alloc, error);
    // The skeleton and its arrays in one block, so that it moves as one.
    const size_t nodesAt = (sizeof(Skeleton) + 15) / 16 * 16;
    // Each part's size is rounded up to a multiple of 16 so that the next part starts aligned: 24
    // bytes of nodes take 32, while 32 stay 32. The IDs come last and need no padding after them.
    const size_t idsAt = nodesAt + (sizeof(SkeletonNode) * count + 15) / 16 * 16;
    const size_t size = idsAt + sizeof(uint32_t) * count;
    auto* block = static_cast<uint8_t*>(alloc.Allocate(size, 16));
    if (block == nullptr)
        return nullptr;
    // The skeleton sits at the very start of the block, so freeing the skeleton pointer also
    // releases its nodes and IDs.
    auto* skeleton = new (block) Skeleton();
    auto* skeletonNodes = reinterpret_cast<SkeletonNode*>(block + nodesAt);
    auto* ids = reinterpret_cast<uint32_t*>(block + idsAt);
    skeleton->m_Count = count;
    skeleton->m_AxesCount = 0;
    skeleton->m_Node.Set(skeletonNodes);
    skeleton->m_ID.Set(ids);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The -1 means no axes, matching the axes count of 0 above.
        skeletonNodes[i] = {nodes[i].parent, -1};
        ids[i] = nodes[i].pathHash;
    }
    SkeletonPose* pose = nullptr;
    AvatarConstant* c = nullptr;
    // The hierarchy is checked before a pose is made for it, so a refused one leaves pose null. If
    // only the pose creation fails, the branch below runs the check again and stores null as the
    // error.
    if (CheckSkeleton(skeleton) == nullptr && (pose = SkeletonPose::Create(skeleton, alloc)) != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            pose->m_X[i] = nodes[i].local;
        // One pose serves as both the avatar pose and the default pose, so it must be freed only
        // once.
        c = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, IdentityXform(), alloc, error);
    }
    else if (error)
        *error = CheckSkeleton(skeleton);
    if (c == nullptr)
    {
        SkeletonPose::Destroy(pose, alloc);
        alloc.Deallocate(block);
    }
    return c;
}

// Meant only for constants from CreateGenericAvatarConstant, since it also frees the skeleton and
// pose, which other constants merely borrow. The pose is freed through one of its two pointers.
// The constant goes last because the others are read from it.
void DestroyGenericAvatarConstant(AvatarConstant* constant, Allocator& alloc)
{
    if (constant == nullptr)
        return;
    SkeletonPose::Destroy(constant->m_AvatarSkeletonPose.Get(), alloc);
    Free(constant->m_AvatarSkeleton.Get(), alloc);
    DestroyAvatarConstant(constant, alloc);
}

void RegisterAvatarConstantRenames()
{
    // The stored name comes first and the present one second, so data saved under m_Skeleton is
    // read into m_AvatarSkeleton. The second name must match the one used in
    // AvatarConstant::Transfer.
    RegisterFieldNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

// ---- per-animator records ----

AvatarEvalInput* CreateAvatarEvalInput(Allocator& alloc) { return New<AvatarEvalInput>(alloc); }
void DestroyAvatarEvalInput(AvatarEvalInput* input, Allocator& alloc) { Free(input, alloc); }

AvatarMemory* CreateAvatarMemory(const AvatarConstant*, Allocator& alloc) { return New<AvatarMemory>(alloc); }
void DestroyAvatarMemory(AvatarMemory* memory, Allocator& alloc) { Free(memory, alloc); }

// The flag stays set while no time has passed and drops at the first nonzero step. Deltas of 0, 0
// and 0.02 leave it true, true and false. It is never set again here.
void ClearAvatarFirstEval(AvatarMemory* memory, float deltaTime)
{
    if (memory != nullptr)
        memory->m_FirstEval = memory->m_FirstEval && deltaTime == 0;
}

void WriteAvatarMemoryBlob(AvatarMemory& memory, dynamic_array<uint8_t>& blob)
{
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget);
    writer.Transfer(memory);
}

// Counted without the end's rounding (166 bytes); a copy rounds it to 16 before and after.
uint64_t AvatarMemoryBlobSize(AvatarMemory& memory) { return BlobSize::FieldsOf(memory); }

// The three human poses are created only for a constant with a human, each sized from the human
// skeleton rather than the avatar's. In other cases their pointers stay null.
AvatarEvalOutput* CreateAvatarEvalOutput(const AvatarConstant* constant, Allocator& alloc)
{
    AvatarEvalOutput* output = New<AvatarEvalOutput>(alloc);
    if (output != nullptr && constant != nullptr && constant->HasHuman())
    {
        const Skeleton* human = constant->m_Human->m_Skeleton.Get();
        output->m_HumanLocalPose.Set(SkeletonPose::Create(human, alloc));
        output->m_HumanGlobalPose.Set(SkeletonPose::Create(human, alloc));
        output->m_HumanWorkPose.Set(SkeletonPose::Create(human, alloc));
    }
    return output;
}

void DestroyAvatarEvalOutput(AvatarEvalOutput* output, Allocator& alloc)
{
    if (output == nullptr)
        return;
    SkeletonPose::Destroy(output->m_HumanWorkPose.Get(), alloc);
    SkeletonPose::Destroy(output->m_HumanGlobalPose.Get(), alloc);
    SkeletonPose::Destroy(output->m_HumanLocalPose.Get(), alloc);
    alloc.Deallocate(output);
}

// A full scratch gets a skeleton pose and a matrix pose whenever the avatar has nodes. A light one
// gets no matrix pose, and a skeleton pose only if there is a human. The two human poses depend on
// the human alone. Values, mask and root motion stay null until BindAvatarScratch.
AvatarScratch* CreateAvatarScratch(const AvatarConstant* constant, bool light, Allocator& alloc)
{
    AvatarScratch* scratch = New<AvatarScratch>(alloc);
    if (scratch == nullptr || constant == nullptr)
        return scratch;
    const Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    const bool hasNodes = skeleton != nullptr && skeleton->m_Count > 0;
    const bool human = constant->HasHuman();
    if (hasNodes && (!light || human))
        scratch->m_SkeletonPose.Set(SkeletonPose::Create(skeleton, alloc));
    if (hasNodes && !light)
        scratch->m_MatrixPose.Set(SkeletonMatrixPose::Create(skeleton, alloc));
    if (human)
    {
        scratch->m_HumanPoseA.Set(New<HumanPose>(alloc));
        scratch->m_HumanPoseB.Set(New<HumanPose>(alloc));
    }
    return scratch;
}

// Overwrites the members without freeing what they held, so a bound scratch must go through
// UnbindAvatarScratch before it is bound again.
void BindAvatarScratch(AvatarScratch* scratch, bool rootMotion, const ValueArrayConstant* values, Allocator& alloc)
{
    if (scratch == nullptr)
        return;
    if (rootMotion)
        scratch->m_RootMotion.Set(New<RootMotionOutput>(alloc));
    if (values != nullptr)
    {
        scratch->m_Values.Set(CreateValueArray(values, alloc));
        scratch->m_ValueMask.Set(CreateValueArrayMask(values, alloc));
    }
}

// Undoes only the binding: the poses from CreateAvatarScratch remain for the next one. Each
// pointer is cleared after its free, so neither a new binding nor DestroyAvatarScratch meets a
// stale one.
void UnbindAvatarScratch(AvatarScratch* scratch, Allocator& alloc)
{
    if (scratch == nullptr)
        return;
    FreeMember(scratch->m_RootMotion, alloc);
    DestroyValueArray(scratch->m_Values.Get(), alloc);
    scratch->m_Values.Set(nullptr);
    DestroyValueArrayMask(scratch->m_ValueMask.Get(), alloc);
    scratch->m_ValueMask.Set(nullptr);
}

// Frees the bound members along with the poses, so a scratch may be destroyed while still bound.
void DestroyAvatarScratch(AvatarScratch* scratch, Allocator& alloc)
{
    if (scratch == nullptr)
        return;
    DestroyValueArray(scratch->m_Values.Get(), alloc);
    DestroyValueArrayMask(scratch->m_ValueMask.Get(), alloc);
    SkeletonPose::Destroy(scratch->m_SkeletonPose.Get(), alloc);
    SkeletonMatrixPose::Destroy(scratch->m_MatrixPose.Get(), alloc);
    Free(scratch->m_RootMotion.Get(), alloc);
    Free(scratch->m_HumanPoseA.Get(), alloc);
    Free(scratch->m_HumanPoseB.Get(), alloc);
    alloc.Deallocate(scratch);
}

ClipBindingSet* CreateClipBindingSet(uint32_t clipCount, Allocator& alloc)
{
    ClipBindingSet* set = New<ClipBindingSet>(alloc);
    if (set == nullptr || clipCount == 0)
        return set;
    auto* clips = static_cast<ClipBinding*>(alloc.Allocate(sizeof(ClipBinding) * clipCount, 16));
    if (clips == nullptr)
        return set;
    // Raw memory is constructed entry by entry, which sets every map pointer to null.
    // DestroyClipBindingSet depends on this for clips whose maps were never filled.
    for (uint32_t i = 0; i < clipCount; ++i)
        new (clips + i) ClipBinding();
    // The count is set only once the array exists. If its allocation fails, the caller gets a set
    // with 0 clips, so it should read m_ClipCount rather than assume the number it asked for.
    set->m_ClipCount = clipCount;
    set->m_Clips.Set(clips);
    return set;
}

void DestroyClipBindingSet(ClipBindingSet* set, Allocator& alloc)
{
    if (set == nullptr)
        return;
    // The maps go before the array that holds their pointers. Each clip owns its seven maps, while
    // m_Clip and m_IntegerResults are only borrowed and are left alone.
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        for (int16_t* map : set->m_Clips[i].m_Maps)
            Free(map, alloc);
    Free(set->m_Clips.Get(), alloc);
    DestroyValueArrayConstant(set->m_Values.Get(), alloc);
    alloc.Deallocate(set);
}
} // namespace animation
