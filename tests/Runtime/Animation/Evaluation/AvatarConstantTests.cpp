// The avatar constant's index maps and refusals, the generic avatar, the
// per-animator records, and the stored forms: the two renames, the memory's
// blob, and damaged stored avatar memory and constants read under the
// sanitizers (VR_ANIMATION_BLOB_FUZZ_RUNS raises the number of copies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "tests/Runtime/Animation/Data/BlobTestSupport.h"
#include "tests/Runtime/Animation/SkeletonBlock.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/HumanRig.h"

using namespace animation;
using animationtest::SkeletonBlock;
using testsupport::HumanRig;
using testsupport::HumanRigOptions;

namespace
{
namespace avatar_constant_tests
{
// The stored form under the old field names.
struct OldAvatarConstant
{
    // Holds the two members under their old names. GetTypeString returns the name of the current
    // type, so the stored data passes for an AvatarConstant and the renames apply to it.
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
    }
};

// A count and its array must agree: zero exactly when the pointer is null. A count of 5 with a
// null array, or 0 with an array present, gives false.
template<class T>
bool Consistent(uint32_t count, const OffsetPtr<T>& data)
{
    return (count == 0) == data.IsNull();
}
} // namespace avatar_constant_tests
} // namespace

using namespace avatar_constant_tests;

TEST(AvatarConstant, WithoutHumanTheHumanMapsAreEmpty)
{
    roduziz::memory::ChainedAllocator alloc(kMemAnimation);
    // The arguments are the node count, the parents and the IDs. The chain shares IDs 1 and 3 with
    // the avatar but not 2, so its two nodes map to avatar nodes 0 and 2.
    SkeletonBlock avatar(3, {-1, 0, 1}, {1, 2, 3});
    SkeletonBlock chain(2, {-1, 0}, {1, 3});
    AvatarConstant* c = CreateAvatarConstant(&avatar.skeleton, nullptr, nullptr, nullptr, &chain.skeleton, -1, IdentityXform(), alloc);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->HasHuman());
    EXPECT_EQ(c->HumanScale(), 1.0f);
    EXPECT_EQ(c->m_HumanSkeletonIndexCount, 0u);
    EXPECT_EQ(c->m_HumanSkeletonReverseIndexCount, 0u);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexCount, 0u) << "no root motion node: no chain map";
    DestroyAvatarConstant(c, alloc);

    c = CreateAvatarConstant(&avatar.skeleton, nullptr, nullptr, nullptr, &chain.skeleton, 2, IdentityXform(), alloc);
    ASSERT_EQ(c->m_RootMotionSkeletonIndexCount, 2u);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[0], 0);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[1], 2);
    DestroyAvatarConstant(c, alloc);
    DestroyAvatarConstant(nullptr, alloc);
}

TEST(AvatarConstant, HumanMapsByID)
{
    HumanRig rig;
    ASSERT_NE(rig.avatar, nullptr);
    EXPECT_TRUE(rig.avatar->HasHuman());
    // The rig's human and avatar skeletons match node for node, so both maps are the identity.
    for (uint32_t i = 0; i < rig.NodeCount(); ++i)
    {
        EXPECT_EQ(rig.avatar->m_HumanSkeletonIndexArray[i], int32_t(i));
        EXPECT_EQ(rig.avatar->m_HumanSkeletonReverseIndexArray[i], int32_t(i));
    }

    // A human sharing no ID with the avatar.
    SkeletonBlock avatar(3, {-1, 0, 1}, {901, 902, 903});
    // IDs 901 to 903 occur nowhere in the human. Each map still has its full length, the forward
    // one by human nodes and the reverse one by avatar nodes, with -1 where no partner exists;
    // readers have to test for -1 before indexing.
    const AvatarConstant* disjoint = CreateAvatarConstant(&avatar.skeleton, nullptr, nullptr, rig.human, nullptr, -1, IdentityXform(), rig.Allocator());
    ASSERT_NE(disjoint, nullptr);
    ASSERT_EQ(disjoint->m_HumanSkeletonIndexCount, rig.NodeCount());
    for (uint32_t i = 0; i < rig.NodeCount(); ++i)
        EXPECT_EQ(disjoint->m_HumanSkeletonIndexArray[i], -1);
    ASSERT_EQ(disjoint->m_HumanSkeletonReverseIndexCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(disjoint->m_HumanSkeletonReverseIndexArray[i], -1);
}

// Each refused case has one thing wrong and expects null, plus the matching text where that is
// compared. The error pointer is optional, as the calls without it show.
TEST(AvatarConstant, UnsoundRigsAreRefused)
{
    roduziz::memory::ChainedAllocator alloc(kMemAnimation);
    const char* error = nullptr;
    {
        // Parents must come first, so that one pass from front to back finds each parent done.
        // Here node 1 names node 2; below, node 1 names itself, which breaks the same rule.
        SkeletonBlock forward(3, {-1, 2, 0}, {1, 2, 3});
        EXPECT_EQ(CreateAvatarConstant(&forward.skeleton, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), alloc, &error), nullptr);
        EXPECT_STREQ(error, "A skeleton node's parent does not come before it");
        SkeletonBlock self(2, {-1, 1}, {1, 2});
        EXPECT_EQ(CreateAvatarConstant(&self.skeleton, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), alloc), nullptr);
    }
    {
        SkeletonBlock axes(2, {-1, 0}, {1, 2});
        axes.nodes[1].axesIndex = 1;
        EXPECT_EQ(CreateAvatarConstant(&axes.skeleton, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), alloc, &error), nullptr);
        EXPECT_STREQ(error, "A skeleton node names axes that do not exist");
        // Index 0 does exist, so now the refusal is due to the type of the axes and no longer to
        // their index.
        axes.nodes[1].axesIndex = 0;
        axes.axes[0].type = 4;
        EXPECT_EQ(CreateAvatarConstant(&axes.skeleton, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), alloc), nullptr);
        SkeletonBlock fine(2, {-1, 0}, {1, 2});
        EXPECT_EQ(CreateAvatarConstant(&fine.skeleton, nullptr, nullptr, nullptr, nullptr, 2, IdentityXform(), alloc, &error), nullptr)
            << "a root motion node past the skeleton";
    }
    {
        HumanRig rig;
        rig.human->m_HumanBoneIndex[kHead] = int32_t(rig.NodeCount());
        EXPECT_EQ(CreateAvatarConstant(rig.skeleton, nullptr, nullptr, rig.human, nullptr, -1, IdentityXform(), alloc, &error), nullptr);
        EXPECT_STREQ(error, "A human bone index lies past the human skeleton");
    }
    {
        HumanRig rig;
        rig.human->m_LeftHand->m_HandBoneIndex[4] = 1000;
        EXPECT_EQ(CreateAvatarConstant(rig.skeleton, nullptr, nullptr, rig.human, nullptr, -1, IdentityXform(), alloc, &error), nullptr);
        EXPECT_STREQ(error, "A finger index lies past the human skeleton");
    }
    // Sizes and masses as a damaged stored avatar may hold them.
    const struct
    {
        float scale, hipsMass;
        bool allMassless;
        const char* error;
    } humans[] = {
        { 0, 0.15f, false, "The human's scale is not a positive number" },
        { -1, 0.15f, false, "The human's scale is not a positive number" },
        { std::nanf(""), 0.15f, false, "The human's scale is not a positive number" },
        { INFINITY, 0.15f, false, "The human's scale is not a positive number" },
        { 1, -0.1f, false, "A human bone's mass is not a number of at least 0" },
        { 1, std::nanf(""), false, "A human bone's mass is not a number of at least 0" },
        { 1, 0, true, "The human's bones weigh nothing" },
    };
    // A NaN fails every ordered comparison, so a test such as scale <= 0 would let it through; the
    // NaN rows are there for that. A new rig per row keeps one row's damage out of the next.
    for (const auto& c : humans)
    {
        HumanRig rig;
        rig.human->m_Scale = c.scale;
        // The order matters: the hips' mass is written after the fill. In the last row it is 0 as
        // well, so all masses are 0; in the other mass rows one bad value sits among the rig's
        // own.
        if (c.allMassless)
            std::fill(std::begin(rig.human->m_HumanBoneMass), std::end(rig.human->m_HumanBoneMass), 0.0f);
        rig.human->m_HumanBoneMass[kHips] = c.hipsMass;
        EXPECT_EQ(CreateAvatarConstant(rig.skeleton, nullptr, nullptr, rig.human, nullptr, -1, IdentityXform(), alloc, &error), nullptr) << c.error;
        EXPECT_STREQ(error, c.error);
    }
}

TEST(AvatarConstant, GenericAvatarFromATransformHierarchy)
{
    roduziz::memory::ChainedAllocator alloc(kMemAnimation);
    // No nodes still gives a constant: no skeleton, no human, and a root motion transform whose
    // rotation has w = 1 and is not all zero.
    AvatarConstant* empty = CreateGenericAvatarConstant(nullptr, 0, alloc);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(empty->m_Human.IsNull());
    EXPECT_EQ(empty->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(empty->m_RootMotionBoneX.q.w, 1.0f);
    DestroyGenericAvatarConstant(empty, alloc);

    xform moved = IdentityXform();
    moved.t = {0, 2, 0, 0};
    // A node is its parent's index, its ID and its transform. The three form a chain, so ID 0x5678
    // is found at index 2 and the moved transform, y = 2, at index 1.
    const GenericAvatarNode nodes[] = {{-1, 0, IdentityXform()}, {0, 0x1234, moved}, {1, 0x5678, IdentityXform()}};
    AvatarConstant* generic = CreateGenericAvatarConstant(nodes, 3, alloc);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(Skeleton::FindNode(generic->m_AvatarSkeleton.Get(), 0x5678), 2);
    EXPECT_EQ(generic->m_AvatarSkeletonPose->m_X[1].t.y, 2.0f);
    EXPECT_FALSE(generic->HasHuman());
    DestroyGenericAvatarConstant(generic, alloc);

    const GenericAvatarNode backwards[] = {{-1, 0, IdentityXform()}, {2, 1, IdentityXform()}, {0, 2, IdentityXform()}};
    const char* error = nullptr;
    EXPECT_EQ(CreateGenericAvatarConstant(backwards, 3, alloc, &error), nullptr);
    EXPECT_NE(error, nullptr);
}

TEST(AvatarConstant, RuntimeRecords)
{
    HumanRig rig;
    roduziz::memory::Allocator& alloc = rig.Allocator();
    AvatarEvalInput* input = CreateAvatarEvalInput(alloc);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_FeetPivotFactor, 1.0f);
    AvatarMemory* memory = CreateAvatarMemory(rig.avatar, alloc);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    // A step of 0 does not count as an evaluation, so the flag stays. A step of 0.1 clears it, and
    // another step of 0 does not bring it back.
    ClearAvatarFirstEval(memory, 0);
    EXPECT_TRUE(memory->m_FirstEval);
    ClearAvatarFirstEval(memory, 0.1f);
    EXPECT_FALSE(memory->m_FirstEval);
    ClearAvatarFirstEval(memory, 0);
    EXPECT_FALSE(memory->m_FirstEval);

    AvatarEvalOutput* output = CreateAvatarEvalOutput(rig.avatar, alloc);
    ASSERT_FALSE(output->m_HumanWorkPose.IsNull());
    EXPECT_EQ(output->m_HumanLocalPose->m_Count, rig.NodeCount());
    // The second argument asks for the light form, which leaves out the matrix pose but keeps the
    // skeleton pose, as the second scratch below shows.
    AvatarScratch* scratch = CreateAvatarScratch(rig.avatar, false, alloc);
    EXPECT_FALSE(scratch->m_MatrixPose.IsNull());
    EXPECT_EQ(scratch->m_HumanPoseB->m_RootX.q.w, 1.0f);
    ValueArrayConstant* values = CreateValueArrayConstant(kFloatValue, 3, alloc);
    // Binding adds the root motion and a value array sized from values, here 3 floats. Unbinding
    // drops the values and leaves the skeleton pose in place.
    BindAvatarScratch(scratch, true, values, alloc);
    EXPECT_FALSE(scratch->m_RootMotion.IsNull());
    EXPECT_EQ(scratch->m_Values->m_FloatCount, 3u);
    UnbindAvatarScratch(scratch, alloc);
    EXPECT_TRUE(scratch->m_Values.IsNull());
    EXPECT_FALSE(scratch->m_SkeletonPose.IsNull());

    AvatarScratch* light = CreateAvatarScratch(rig.avatar, true, alloc);
    EXPECT_TRUE(light->m_MatrixPose.IsNull());
    EXPECT_FALSE(light->m_SkeletonPose.IsNull());
    ClipBindingSet* set = CreateClipBindingSet(2, alloc);
    EXPECT_EQ(set->m_IndexA, -1);
    EXPECT_EQ(set->m_Clips[1].m_Maps[6], nullptr);

    // The unary plus turns each lambda into a plain function pointer; two lambdas have different
    // types, and the braced list needs one. Each destroy function called here has to accept null.
    for (auto destroy : {+[](roduziz::memory::Allocator& a) { DestroyAvatarEvalInput(nullptr, a); }, +[](roduziz::memory::Allocator& a) {
             DestroyAvatarMemory(nullptr, a);
             DestroyAvatarEvalOutput(nullptr, a);
             DestroyAvatarScratch(nullptr, a);
             DestroyClipBindingSet(nullptr, a);
         }})
        destroy(alloc);
    DestroyClipBindingSet(set, alloc);
    DestroyAvatarScratch(light, alloc);
    DestroyAvatarScratch(scratch, alloc);
    DestroyAvatarEvalOutput(output, alloc);
    DestroyAvatarMemory(memory, alloc);
    DestroyAvatarEvalInput(input, alloc);
}

TEST(AvatarConstant, OldFieldNamesStillLoad)
{
    // The renames must be known before the old bytes are read, or the two members would find no
    // partner in the stored type.
    RegisterAvatarConstantRenames();
    blobtest::BlobOwner<OldAvatarConstant> old;
    roduziz::memory::Allocator& a = old.allocator;
    old.m_Root = new (a.Allocate(sizeof(OldAvatarConstant), 16)) OldAvatarConstant();
    Skeleton* skeleton = CreateIfNull(old.m_Root->m_Skeleton, &a);
    ResizeBlobArray(skeleton->m_Count, skeleton->m_Node, 2, &a);
    // Nodes and IDs share m_Count, which the first resize has already brought to 2. The IDs are
    // sized through a local count starting at 0, so that their resize also starts from an empty
    // array.
    uint32_t ids = 0;
    ResizeBlobArray(ids, skeleton->m_ID, 2, &a);
    skeleton->m_Node[1] = {0, -1};
    skeleton->m_ID[1] = 77;
    SkeletonPose* pose = CreateIfNull(old.m_Root->m_SkeletonPose, &a);
    ResizeBlobArray(pose->m_Count, pose->m_X, 2, &a);
    pose->m_X[1].t = {0, 3, 0, 0};

    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    blobtest::Store(old, tree, bytes);
    blobtest::BlobOwner<AvatarConstant> read;
    ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, read));
    ASSERT_FALSE(read.m_Root->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(read.m_Root->m_AvatarSkeleton->m_ID[1], 77u);
    EXPECT_EQ(read.m_Root->m_AvatarSkeleton->m_Node[1].parentIndex, 0);
    EXPECT_EQ(read.m_Root->m_AvatarSkeletonPose->m_X[1].t.y, 3.0f);
}

TEST(AvatarConstant, MemoryBlobIsACopyThatWorksWhereverItIsPlaced)
{
    AvatarMemory memory;
    memory.m_AvatarX.t = {1, 2, 3, 0};
    memory.m_RightFootX.q = {0, 1, 0, 0};
    memory.m_PivotWeight = 0.25f;
    memory.m_FirstEval = false;
    memory.m_SkeletonPoseOutputReady = true;
    dynamic_array<uint8_t> blob;
    WriteAvatarMemoryBlob(memory, blob);
    // Three 48-byte xforms, the pivot, 4 + 1 + 1; the copy is rounded to 16.
    EXPECT_EQ(AvatarMemoryBlobSize(memory), 166u);
    // The members take 3 * 48 + 16 + 4 + 1 + 1 = 166 bytes, and the next multiple of 16 is 176,
    // the size of the record.
    EXPECT_EQ(blob.size(), sizeof(AvatarMemory));
    EXPECT_EQ(sizeof(AvatarMemory), 176u);
    // The record is read in place through a cast, so the buffer gets 16-byte alignment. Copying
    // the blob to another address first shows that the values do not depend on where it was
    // written.
    alignas(16) uint8_t placed[sizeof(AvatarMemory)];
    std::memcpy(placed, blob.data(), sizeof placed);
    const auto& copy = *reinterpret_cast<const AvatarMemory*>(placed);
    EXPECT_EQ(copy.m_AvatarX.t.z, 3.0f);
    EXPECT_EQ(copy.m_RightFootX.q.y, 1.0f);
    EXPECT_EQ(copy.m_PivotWeight, 0.25f);
    EXPECT_FALSE(copy.m_FirstEval);
    EXPECT_TRUE(copy.m_SkeletonPoseOutputReady);
}

TEST(AvatarConstant, DamagedStoredMemoryAndConstantsReadAsRecordsOrFailures)
{
    AvatarMemory memory;
    memory.m_LeftFootX.t = {5, 6, 7, 0};
    memory.m_PivotWeight = 0.75f;
    TypeTree memoryTree;
    dynamic_array<uint8_t> memoryBytes;
    blobtest::Store(memory, memoryTree, memoryBytes);
    AvatarMemory clean;
    // The undamaged bytes are read first; otherwise the loop below could pass on bytes that never
    // held a record.
    ASSERT_TRUE(blobtest::CheckedRead(memoryTree, memoryBytes, clean));
    EXPECT_EQ(clean.m_LeftFootX.t.y, 6.0f);
    EXPECT_EQ(clean.m_PivotWeight, 0.75f);
    testsupport::ForEachDamagedCopy(memoryBytes, "VR_ANIMATION_BLOB_FUZZ_RUNS", 300, 111u, [&](const dynamic_array<uint8_t>& damaged) {
        // Each damaged copy is read both ways, by streaming and against the type tree. The results
        // are not looked at: a failure is as good as a record, as long as the read itself behaves.
        AvatarMemory streamed;
        ReadValueFromBytes(streamed, damaged, 0);
        AvatarMemory checked;
        blobtest::CheckedRead(memoryTree, damaged, checked);
    });

    // A constant with a skeleton, its pose and maps.
    HumanRig rig;
    blobtest::BlobOwner<AvatarConstant> owner;
    roduziz::memory::Allocator& a = owner.allocator;
    owner.m_Root = new (a.Allocate(sizeof(AvatarConstant), 16)) AvatarConstant();
    // The skeleton, pose and map come from the rig; the constant only points at them while it is
    // being stored, and the root is dropped right after.
    owner.m_Root->m_AvatarSkeleton.Set(rig.skeleton);
    owner.m_Root->m_AvatarSkeletonPose.Set(rig.defaultPose);
    owner.m_Root->m_HumanSkeletonIndexCount = rig.avatar->m_HumanSkeletonIndexCount;
    owner.m_Root->m_HumanSkeletonIndexArray.Set(rig.avatar->m_HumanSkeletonIndexArray.Get());
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    blobtest::Store(owner, tree, bytes);
    owner.m_Root = nullptr;
    testsupport::ForEachDamagedCopy(bytes, "VR_ANIMATION_BLOB_FUZZ_RUNS", 200, 112u, [&](const dynamic_array<uint8_t>& damaged) {
        for (int kind = 0; kind < 2; ++kind)
        {
            blobtest::BlobOwner<AvatarConstant> read;
            const bool ok = kind == 0 ? ReadValueFromBytes(read, damaged, 0) : blobtest::CheckedRead(tree, damaged, read);
            if (!ok || read.m_Root == nullptr)
                continue;
            const AvatarConstant& c = *read.m_Root;
            EXPECT_TRUE(Consistent(c.m_HumanSkeletonIndexCount, c.m_HumanSkeletonIndexArray));
            if (const Skeleton* s = c.m_AvatarSkeleton.Get())
            {
                EXPECT_TRUE(s->m_Count == 0 || !s->m_ID.IsNull());
                // Whatever was read, the check before building an avatar on it refuses it or finds it sound.
                if (CheckSkeleton(s) == nullptr)
                {
                    // A null result from CheckSkeleton means a sound skeleton. Each parent index
                    // must then be below the node's own, with -1 for a root, so a walk towards the
                    // root ends.
                    for (uint32_t i = 0; i < s->m_Count; ++i)
                        EXPECT_LT(s->m_Node[i].parentIndex, int32_t(i));
                }
            }
            // Damaged counts must not turn into a flood of allocations: an accepted read may hold
            // at most 16 blocks.
            EXPECT_LE(read.allocator.GetBlockCount(), 16u);
        }
    });
}
