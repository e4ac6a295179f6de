// The one check a loaded controller passes: a sound controller passes, each
// kind of broken index is refused with a reason naming it, and damaged stored
// controllers (VR_ANIMATION_CONTROLLER_FUZZ_RUNS copies; run under the
// sanitizers for the full check) read as a refusal or as a controller whose
// every index can be followed.
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "Runtime/Animation/Data/ControllerValidation.h"
#include "tests/Runtime/Animation/Data/BlobTestSupport.h"
#include "tests/Runtime/Animation/Data/ControllerTestSupport.h"
#include "tests/support/DamagedBytes.h"

using namespace animation;
using blobtest::BlobOwner;

namespace
{
namespace controller_validation_tests
{
// The sample plays clips 0, 1 and 2, so 3 is the smallest clip count it passes with, and clip
// index 3 is the first one refused.
constexpr uint32_t kClips = 3;

// Builds the sample into the owner's allocator and stores it as the owner's root, so the returned
// pointer must not be used after the owner is gone.
ControllerConstant* Build(BlobOwner<ControllerConstant>& owner)
{
    std::map<uint32_t, std::string> names;
    std::string error;
    owner.m_Root = BuildControllerConstant(controllertest::SampleDescription(), owner.allocator, names, &error);
    // A fatal assertion cannot stand in a function that returns a value, so this one just records
    // the failure and the callers check the pointer for null.
    EXPECT_EQ(error, "");
    return owner.m_Root;
}

// These helpers return references into the controller itself, so writing through them damages it
// in place. They reach the base layer's machine, whose states are 0 Slide, 1 Lift and 2 Run.
StateMachineConstant& Machine(ControllerConstant& c) { return *c.m_StateMachineArray[0]; }
StateConstant& State(ControllerConstant& c, uint32_t i) { return *Machine(c).m_StateConstantArray[i]; }
BlendTreeNodeConstant& Node(ControllerConstant& c, uint32_t state, uint32_t node)
{
    // Tree 0 is the one for the single motion set. In Run's tree node 0 is the blend and nodes 1
    // to 3 are its leaves.
    return *State(c, state).m_BlendTreeConstantArray[0]->m_NodeArray[node];
}

TEST(ControllerValidation, BuiltControllerPassesAndNamesItsParts)
{
    BlobOwner<ControllerConstant> owner;
    std::map<uint32_t, std::string> names;
    std::string error;
    ControllerConstant* c = BuildControllerConstant(controllertest::SampleDescription(), owner.allocator, names, &error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_TRUE(ValidateControllerConstant(*c, kClips, &error)) << error;
    // A state stores its name as a number. The map filled during the build leads from that number
    // back to the text.
    EXPECT_EQ(names[0xB32EC166u], "Slide");
    EXPECT_EQ(State(*c, 0).m_NameID, 0xB32EC166u);
    EXPECT_EQ(c->m_LayerCount, 2u);
    EXPECT_EQ(c->m_DefaultValues->m_FloatValues[0], 0.5f);
    EXPECT_EQ(c->m_DefaultValues->m_IntValues[0], 3);
    EXPECT_FALSE(c->m_DefaultValues->m_BoolValues[0]);
    EXPECT_TRUE(c->m_DefaultValues->m_BoolValues[1]);
    EXPECT_FALSE(ValidateControllerConstant(*c, 2, &error)) << "the blend's third leaf plays clip 2";

    auto d = controllertest::SampleDescription();
    // Go's condition now names a parameter that the description lacks. The builder refuses this
    // itself with a null result and a reason, before there is a controller to validate.
    d.layers[0].transitions[0].conditions[0].parameter = "Jump";
    EXPECT_EQ(BuildControllerConstant(d, owner.allocator, names, &error), nullptr);
    EXPECT_EQ(error, "no parameter 'Jump'");
}

struct Fault
{
    // The name becomes the end of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    // Runs on a freshly built, valid controller and breaks one thing in it, so the refusal can be
    // traced to that edit.
    std::function<void(ControllerConstant&)> damage;
    const char* reason; // a piece of the refusal's text
};

class ControllerValidationFault : public testing::TestWithParam<Fault>
{
};

TEST_P(ControllerValidationFault, IsRefusedWithItsReason)
{
    BlobOwner<ControllerConstant> owner;
    ControllerConstant* c = Build(owner);
    ASSERT_NE(c, nullptr);
    GetParam().damage(*c);
    std::string error;
    EXPECT_FALSE(ValidateControllerConstant(*c, kClips, &error));
    // Searching for the reason matters as much as the refusal: a fault caught by some other check
    // would otherwise count as a pass.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Many of these are the first value past an end: machine 2 of two, state 3 of three, node 4 of
// four. A child must also come after its parent, so child 0 of node 0, a node naming itself, is
// refused and a walk down the tree has to end. Direct and Positions change just the blend type,
// which leaves the node without the arrays the new type needs.
const Fault kFaults[] = {
    {"LayerMachine", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 2; }, "layer 1 names state machine 2"},
    {"MotionSet", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 1; }, "motion set 1"},
    {"DefaultState", [](ControllerConstant& c) { Machine(c).m_DefaultState = 3; }, "starts in state 3"},
    {"Destination", [](ControllerConstant& c) { State(c, 0).m_TransitionConstantArray[0]->m_DestinationState = 3; },
        "state 0 transition 0 leads to 3"},
    {"Selector", [](ControllerConstant& c) { Machine(c).m_AnyStateTransitionConstantArray[0]->m_DestinationState = 30000; },
        "leads to 30000"},
    {"TreeIndex", [](ControllerConstant& c) { State(c, 1).m_BlendTreeConstantIndexArray[0] = 1; }, "names blend tree 1"},
    {"MotionCount", [](ControllerConstant& c) { Machine(c).m_MotionSetCount = 2; }, "motions for 2 motion sets"},
    {"ChildBeforeParent", [](ControllerConstant& c) { Node(c, 2, 0).m_ChildIndices[1] = 0; }, "has child 0"},
    {"ChildPastEnd", [](ControllerConstant& c) { Node(c, 2, 0).m_ChildIndices[2] = 4; }, "has child 4"},
    {"Clip", [](ControllerConstant& c) { Node(c, 0, 0).m_ClipID = 3; }, "plays clip 3 of 3"},
    {"Thresholds", [](ControllerConstant& c) { Node(c, 2, 0).m_Blend1dData->m_ChildCount = 2; }, "threshold"},
    {"BlendType", [](ControllerConstant& c) { Node(c, 2, 0).m_BlendType = 5; }, "blend type 5"},
    {"Direct", [](ControllerConstant& c) { Node(c, 2, 0).m_BlendType = kBlendDirect; }, "parameter for each"},
    {"Positions", [](ControllerConstant& c) { Node(c, 2, 0).m_BlendType = kBlend2dSimpleDirectional; }, "position for each"},
    {"ParameterIndex", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 1; }, "parameter 0 has index 1 of 1"},
    {"MissingState", [](ControllerConstant& c) { Machine(c).m_StateConstantArray[1].Set(nullptr); }, "entry 1 is missing"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ControllerValidationFault, testing::ValuesIn(kFaults),
    [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST(ControllerValidation, FreeformPairsAndNeighboursMustFitTheChildren)
{
    BlobOwner<ControllerConstant> owner;
    ControllerConstant* c = Build(owner);
    ASSERT_NE(c, nullptr);
    // The grown arrays must come from the owner's allocator, like the rest of the controller they
    // become part of.
    roduziz::memory::Allocator& a = owner.allocator;
    BlendTreeNodeConstant& node = Node(*c, 2, 0);
    node.m_BlendType = kBlend2dFreeformCartesian;
    Blend2dDataConstant& data = *node.m_Blend2dData;
    // Three children need 3 positions, 3 neighbour lists and 3 × 3 = 9 entries in both pair
    // arrays. The second pair array gets 8, so it is the single mismatch.
    ResizeBlobArray(data.m_ChildPositionCount, data.m_ChildPositionArray, 3, &a);
    ResizeBlobArray(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, 9, &a);
    ResizeBlobArray(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, 8, &a);
    ResizeBlobArray(data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, 3, &a);
    std::string error;
    EXPECT_FALSE(ValidateControllerConstant(*c, kClips, &error));
    EXPECT_NE(error.find("not 9 pair entries"), std::string::npos) << error;
    ResizeBlobArray(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, 9, &a);
    // Passing after this one change shows that the other three sizes were right and that neighbour
    // lists without entries are accepted.
    EXPECT_TRUE(ValidateControllerConstant(*c, kClips, &error)) << error;
    MotionNeighborList& list = data.m_ChildNeighborListArray[1];
    ResizeBlobArray(list.m_Count, list.m_NeighborArray, 2, &a);
    // Neighbours are child indices, so with three children 2 is the highest allowed.
    list.m_NeighborArray[1] = 3;
    EXPECT_FALSE(ValidateControllerConstant(*c, kClips, &error));
    EXPECT_NE(error.find("child 1 has neighbour 3 of 3"), std::string::npos) << error;
}

// Follows every index the check vouches for.
uint64_t Walk(const ControllerConstant& c)
{
    // The sum depends on the values reached, so two equal controllers give the same number and a
    // round trip can be compared with one figure.
    uint64_t sum = 0;
    for (uint32_t l = 0; l < c.m_LayerCount; ++l)
    {
        // Nothing in this walk checks a range, so it may run only on a controller that validation
        // has accepted.
        const StateMachineConstant& m = *c.m_StateMachineArray[c.m_LayerArray[l]->m_StateMachineIndex];
        // A machine without states still carries a default state index, which then points at
        // nothing and must not be followed.
        if (m.m_StateCount)
            sum += m.m_StateConstantArray[m.m_DefaultState]->m_NameID;
        for (uint32_t s = 0; s < m.m_StateCount; ++s)
        {
            const StateConstant& state = *m.m_StateConstantArray[s];
            for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
            {
                const int32_t t = state.m_BlendTreeConstantIndexArray[i];
                // A negative index means that the state has no tree for this motion set.
                if (t < 0)
                    continue;
                const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[t];
                for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
                {
                    const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
                    for (uint32_t j = 0; j < node.m_ChildCount; ++j)
                        sum += tree.m_NodeArray[node.m_ChildIndices[j]]->m_ClipID;
                    // The child count is tested first, because the last threshold is read at count
                    // minus one, which does not exist for a leaf.
                    if (node.m_ChildCount && node.m_BlendType == kBlend1d)
                        // Its bits: a damaged threshold need not fit an integer.
                        sum += std::bit_cast<uint32_t>(node.m_Blend1dData->m_ChildThresholdArray[node.m_ChildCount - 1]);
                }
            }
        }
    }
    return sum;
}

TEST(ControllerValidationFuzz, DamagedControllersAreRefusedOrSound)
{
    RegisterControllerFieldNameConversions();
    // Both byte orders are stored and damaged, since swapping sends the reader down a different
    // path.
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        BlobOwner<ControllerConstant> written;
        ASSERT_NE(Build(written), nullptr);
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        blobtest::Store(written, tree, bytes, flags);
        BlobOwner<ControllerConstant> clean;
        ASSERT_TRUE(ReadValueFromBytes(clean, bytes, flags));
        std::string error;
        ASSERT_TRUE(ValidateControllerConstant(*clean.m_Root, kClips, &error)) << error;
        // An undamaged round trip must reach the same values, otherwise the results for damaged
        // copies would say nothing.
        EXPECT_EQ(Walk(*clean.m_Root), Walk(*written.m_Root));

        uint32_t passed = 0;
        testsupport::ForEachDamagedCopy(bytes, "VR_ANIMATION_CONTROLLER_FUZZ_RUNS", 300, 107u + flags, [&](const dynamic_array<uint8_t>& damaged) {
            BlobOwner<ControllerConstant> streamed;
            // The result of the read is left unused: whatever root it leaves behind, even after a
            // failure, goes to the validation below.
            ReadValueFromBytes(streamed, damaged, flags);
            // The order counts: null is ruled out first, then the indices are checked, and just
            // then followed.
            if (streamed.m_Root && ValidateControllerConstant(*streamed.m_Root, kClips, nullptr))
                passed += Walk(*streamed.m_Root) != 0;
            // The same bytes go through the second reader, which works from the stored type tree,
            // into an owner of its own.
            BlobOwner<ControllerConstant> checked;
            blobtest::CheckedRead(tree, damaged, checked, flags);
            if (checked.m_Root && ValidateControllerConstant(*checked.m_Root, kClips, nullptr))
                passed += Walk(*checked.m_Root) != 0;
            // A damaged element count must not make a reader claim memory without bound, so the
            // blocks taken are limited even for copies that are refused.
            EXPECT_LE(streamed.allocator.GetBlockCount(), 16u);
            EXPECT_LE(checked.allocator.GetBlockCount(), 16u);
        });
        // Without this, a check that refused every copy would pass the test and Walk would not run
        // on damaged data at all.
        EXPECT_GT(passed, 0u) << "some damaged copies still read as sound controllers";
    }
}
} // namespace controller_validation_tests
} // namespace
