// The controller constant's records: defaults of new records, the stored
// form's names, and what the checked read makes of older stored data.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Data/ControllerValidation.h"
#include "tests/Runtime/Animation/Data/BlobTestSupport.h"

using namespace animation;
using blobtest::BlobOwner;

namespace
{
namespace controller_constant_tests
{
// Constructs the root in memory of the owner's allocator, where the arrays the tests add
// afterwards also live.
template<class Root>
Root& MakeRoot(BlobOwner<Root>& owner)
{
    owner.m_Root = new (owner.allocator.Allocate(sizeof(Root), alignof(Root))) Root();
    return *owner.m_Root;
}

// Leaves with the given clip values, in one tree of one state.
template<class State>
void AddLeaves(State& state, std::initializer_list<uint32_t> clips, roduziz::memory::Allocator& a)
{
    // A state reaches its tree through an index, so one entry with value 0 selects the single
    // tree. The clip values become its nodes in list order.
    ResizeBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, &a);
    state.m_BlendTreeConstantIndexArray[0] = 0;
    ResizeBlobArray(state.m_BlendTreeCount, state.m_BlendTreeConstantArray, 1, &a);
    BlendTreeConstant* tree = CreateIfNull(state.m_BlendTreeConstantArray[0], &a);
    ResizeBlobArray(tree->m_NodeCount, tree->m_NodeArray, static_cast<uint32_t>(clips.size()), &a);
    uint32_t i = 0;
    for (uint32_t clip : clips)
        CreateIfNull(tree->m_NodeArray[i++], &a)->m_ClipID = clip;
}

// The stored form the old records below write (their type trees are made
// from new records, so the form cannot be a member).
int g_StoredVersion = 2;
// Both globals are read inside Transfer, which supplies the type tree as well as the bytes, so
// they have to be set before Store and stay unchanged during it. They persist from test to test,
// so each test sets what it uses.
bool g_StoredLeafInfo = true;

// A state as versions 1 and 2 stored it: clip IDs in the leaves and, where
// present, the table that turns them into clip indices.
struct OldState
{
    uint32_t m_TransitionCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    // An ID found at position p of an entry's m_IDArray reads as clip index m_IndexOffset + p; an
    // ID the table lacks is left as it is.
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    uint32_t m_ID = 0;
    float m_CycleOffset = 0;

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(g_StoredVersion);
        TransferBlobArray(transfer, m_TransitionCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        TransferBlobArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferBlobArray(transfer, m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        // Switched off, the field is missing from both tree and bytes, which is a different case
        // from an empty array.
        if (g_StoredLeafInfo)
            TransferBlobArray(transfer, m_LeafInfoCount, m_LeafInfoArray, "m_LeafInfoArray");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    }
};

// Reads an old state's stored form into a current one.
StateConstant& ReadOld(BlobOwner<OldState>& old, BlobOwner<StateConstant>& read)
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    blobtest::Store(old, tree, bytes);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
    // reference returned below points into `read`, which the caller has to keep alive.
    EXPECT_TRUE(blobtest::CheckedRead(tree, bytes, read));
    return *read.m_Root;
}

struct OldStateCase
{
    int version;
    bool withLeafInfo;
    uint32_t clip7, clip9, clip8; // the three leaves' clip values after reading
    float cycleOffset;
};

class ControllerOldState : public testing::TestWithParam<OldStateCase>
{
};

TEST_P(ControllerOldState, LeavesAndCycleOffsetReadAsConverted)
{
    // The name conversions have to be known before the checked read, where the stored m_ID must
    // arrive in m_PathID. Tests that use them register them on their own and do not lean on
    // another test having run.
    RegisterControllerFieldNameConversions();
    const OldStateCase& c = GetParam();
    BlobOwner<OldState> old;
    OldState& state = MakeRoot(old);
    g_StoredVersion = c.version;
    g_StoredLeafInfo = c.withLeafInfo;
    state.m_CycleOffset = 0.25f;
    state.m_ID = 4321;
    AddLeaves(state, {7, 9, 8}, old.allocator);
    ResizeBlobArray(state.m_LeafInfoCount, state.m_LeafInfoArray, 1, &old.allocator);
    LeafInfoConstant& info = state.m_LeafInfoArray[0];
    // With offset 5 and the IDs 7 and 9, a converted leaf 7 becomes 5 + 0 = 5 and leaf 9 becomes 5
    // + 1 = 6. Leaf 8 is not listed and covers the untouched case.
    info.m_IndexOffset = 5;
    ResizeBlobArray(info.m_Count, info.m_IDArray, 2, &old.allocator);
    info.m_IDArray[0] = 7;
    info.m_IDArray[1] = 9;

    BlobOwner<StateConstant> read;
    const StateConstant& current = ReadOld(old, read);
    const BlendTreeConstant& tree = *current.m_BlendTreeConstantArray[0];
    ASSERT_EQ(tree.m_NodeCount, 3u);
    EXPECT_EQ(tree.m_NodeArray[0]->m_ClipID, c.clip7);
    EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, c.clip9);
    EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, c.clip8);
    EXPECT_EQ(current.m_CycleOffset, c.cycleOffset);
    EXPECT_EQ(current.m_PathID, 4321u) << "the old state ID reads as the path ID";
}

// Version 1 converts the leaves and resets the cycle offset to 0. Version 2 converts them too but
// keeps 0.25, and without the table it has to leave the IDs alone. Version 3 is given a table as
// well, to show that the version decides and the table is then ignored.
INSTANTIATE_TEST_SUITE_P(Versions, ControllerOldState,
    testing::Values(OldStateCase{1, true, 5, 6, 8, 0.0f}, OldStateCase{2, true, 5, 6, 8, 0.25f}, OldStateCase{2, false, 7, 9, 8, 0.25f},
        OldStateCase{3, true, 7, 9, 8, 0.25f}));

// A node as version 1 stored it: the thresholds beside its fields.
struct OldNode
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    uint32_t m_ThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(g_StoredVersion);
        TransferBlobArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
        TransferBlobArray(transfer, m_ThresholdCount, m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

TEST(ControllerConstant, VersionOneNodeThresholdsMoveIntoTheOneDimensionalData)
{
    // Both passes store the same fields and differ in the version number alone, so the move
    // depends on the version and not on the presence of m_ChildThresholdArray.
    for (int version : {1, 2})
    {
        BlobOwner<OldNode> old;
        OldNode& node = MakeRoot(old);
        g_StoredVersion = version;
        ResizeBlobArray(node.m_ThresholdCount, node.m_ChildThresholdArray, 2, &old.allocator);
        node.m_ChildThresholdArray[0] = -1;
        node.m_ChildThresholdArray[1] = 3;
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        blobtest::Store(old, tree, bytes);
        BlobOwner<BlendTreeNodeConstant> read;
        ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, read));
        // Fetched as a raw pointer because null is an accepted outcome for version 2; the version
        // 1 branch asserts it before use.
        const Blend1dDataConstant* data = read.m_Root->m_Blend1dData.Get();
        if (version == 1)
        {
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(data->m_ChildCount, 2u);
            EXPECT_EQ(data->m_ChildThresholdArray[1], 3.0f);
        }
        else
            EXPECT_TRUE(!data || data->m_ChildCount == 0) << "version 2 keeps its thresholds only inside the data";
    }
}

// A root that stored its layers under their old name.
struct OldController
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_HumanLayerArray;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Sets no version and uses the current type name, so the old array name is what the read
        // has to resolve.
        TransferBlobArray(transfer, m_LayerCount, m_HumanLayerArray, "m_HumanLayerArray");
    }
};

TEST(ControllerConstant, OldLayerArrayNameReadsAsTheLayerArray)
{
    RegisterControllerFieldNameConversions();
    BlobOwner<OldController> old;
    OldController& root = MakeRoot(old);
    ResizeBlobArray(root.m_LayerCount, root.m_HumanLayerArray, 2, &old.allocator);
    // Each layer gets a different field, so elements that were swapped or dropped would be
    // noticed.
    CreateIfNull(root.m_HumanLayerArray[0], &old.allocator)->m_Binding = 11;
    CreateIfNull(root.m_HumanLayerArray[1], &old.allocator)->m_DefaultWeight = 0.5f;
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    blobtest::Store(old, tree, bytes);
    BlobOwner<ControllerConstant> read;
    ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, read));
    ASSERT_EQ(read.m_Root->m_LayerCount, 2u);
    EXPECT_EQ(read.m_Root->m_LayerArray[0]->m_Binding, 11u);
    EXPECT_EQ(read.m_Root->m_LayerArray[1]->m_DefaultWeight, 0.5f);
}

TEST(ControllerConstant, NewRecordsHoldTheirDefaults)
{
    TransitionConstant transition;
    uint32_t exitBits = 0;
    // Comparing the bits pins the exact float, down to its last digit; memcpy gets at them without
    // breaking the aliasing rules.
    std::memcpy(&exitBits, &transition.m_ExitTime, 4);
    EXPECT_EQ(exitBits, 0x3F666666u);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(ConditionConstant().m_ConditionMode, 1u);
    BlendTreeNodeConstant node;
    EXPECT_EQ(node.m_ClipID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_BlendEventYID, 0xFFFFFFFFu);
    StateConstant state;
    EXPECT_EQ(state.m_Speed, 1.0f);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues);
    EXPECT_TRUE(LayerConstant().m_IKPass);

    // The border runs between 29,999, still a state, and 30,000, the first selector.
    // kNoDestination must not pass as a selector.
    EXPECT_TRUE(IsStateDestination(29999));
    EXPECT_FALSE(IsSelectorDestination(29999));
    EXPECT_TRUE(IsSelectorDestination(kSelectorStateBase));
    EXPECT_EQ(kSelectorStateBase, 30000u);
    EXPECT_FALSE(IsSelectorDestination(kNoDestination));
}

TEST(ControllerConstant, TypeTreeCarriesTheCastNameAndTheVersions)
{
    BlobOwner<ControllerConstant> owner;
    TypeTree tree;
    GenerateTypeTreeOf(owner, tree, 0);
    const TypeTreeIterator root = tree.Root();
    // `Array.data` is the pointer element and the second `data` the record behind it.
    const TypeTreeIterator layer = root.FindByPath("m_Root.m_LayerArray.Array.data.data");
    ASSERT_FALSE(layer.IsNull());
    EXPECT_STREQ(layer.Type(), "LayerConstant");
    // The cast is part of the stored field name, letter for letter, so tidying it up would change
    // the name under which the data is found.
    EXPECT_STREQ(layer.FindByPath("(int&)m_LayerBlendingMode").Type(), "int");
    const TypeTreeIterator state = root.FindByPath("m_Root.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data");
    ASSERT_FALSE(state.IsNull());
    EXPECT_EQ(state.GetNode().version, 3);
    // The table belongs to older data alone; the current form must not declare it, although the
    // checked read still converts from it.
    EXPECT_TRUE(state.FindByPath("m_LeafInfoArray").IsNull());
    const TypeTreeIterator node = state.FindByPath("m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data");
    ASSERT_FALSE(node.IsNull());
    EXPECT_EQ(node.GetNode().version, 2);
    EXPECT_TRUE(node.FindByPath("m_ChildThresholdArray").IsNull());
}
} // namespace controller_constant_tests
} // namespace
