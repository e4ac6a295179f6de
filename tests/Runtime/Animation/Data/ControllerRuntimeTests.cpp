// The per-instance records of a controller: what a new memory holds, the
// blob layout, whole copies, the workspace's shape and the check a restored
// memory passes.
#include <gtest/gtest.h>

#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Data/ControllerValidation.h"
#include "Runtime/Serialize/BlobSerializer.h"
#include "tests/Runtime/Animation/Data/ControllerTestSupport.h"

using namespace animation;

namespace
{
namespace controller_runtime_tests
{
// Two allocators part the lifetimes: the constant comes from a chain that keeps it until the
// fixture ends, so no test destroys it, while the instance records come from the second allocator
// and must be given back by the test that made them.
struct Sample
{
    roduziz::memory::ChainedAllocator constantAllocator{kMemAnimation};
    roduziz::memory::RoduzizAllocator allocator{kMemAnimation};
    ControllerConstant* constant = nullptr;

    Sample()
    {
        std::map<uint32_t, std::string> names;
        // The name map is dropped with the constructor and no error text is asked for, so a failed
        // build shows here merely as a null constant.
        constant = BuildControllerConstant(controllertest::SampleDescription(), constantAllocator, names, nullptr);
    }
};

TEST(ControllerRuntime, BlobSizesOfTheRecords)
{
    // Default-constructed records have nothing behind their arrays, so these are the sizes of the
    // bare records. The 96 bytes of the value array are also where the first array starts in its
    // single block, so a field added or widened here moves that layout too.
    ControllerMemory memory;
    StateMachineMemory machine;
    ValueArray values;
    EXPECT_EQ(BlobSize::Of(memory), 48u);
    EXPECT_EQ(BlobSize::Of(machine), 120u);
    EXPECT_EQ(BlobSize::Of(values), 96u);
}

TEST(ControllerRuntime, NewMemoryHoldsDefaultsWeightsAndDefaultStates)
{
    Sample s;
    ASSERT_NE(s.constant, nullptr);
    // The sample starts in Slide, which is state 0. Moving the default to 2 before the memory is
    // created tells a copied default apart from a field that was merely zeroed.
    s.constant->m_StateMachineArray[0]->m_DefaultState = 2;
    ControllerMemory* memory = CreateControllerMemory(*s.constant, s.allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(memory->m_LayerCount, 2u);
    EXPECT_EQ(memory->m_LayerWeights[0], 1.0f);
    EXPECT_EQ(memory->m_LayerWeights[1], 0.5f);
    ASSERT_EQ(memory->m_StateMachineCount, 2u);
    const StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    EXPECT_EQ(machine.m_CurrentStateIndex, 2u);
    // Outside a transition both the transition index and its source state hold -1, because 0 is a
    // valid index for either.
    EXPECT_EQ(machine.m_TransitionIndex, -1);
    EXPECT_EQ(machine.m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(machine.m_TransitionType, 1u);
    EXPECT_FALSE(machine.m_InTransition);
    ASSERT_EQ(machine.m_MotionSetCount, 1u);
    EXPECT_EQ(machine.m_MotionSetAutoWeightArray[0], 0.0f);
    const ValueArray& values = *memory->m_Values;
    // The values start as the parameters' defaults, each in the array of its kind: Speed is float
    // 0 and Count is integer 0. The trigger Go takes boolean slot 0, since triggers share that
    // array, so Grounded stands at 1.
    EXPECT_EQ(values.m_FloatValues[0], 0.5f);
    EXPECT_EQ(values.m_IntValues[0], 3);
    EXPECT_TRUE(values.m_BoolValues[1]);
    EXPECT_EQ(memory->m_FirstEval, 0);
    EXPECT_FALSE(memory->m_InPlayback);
    std::string error;
    EXPECT_TRUE(ValidateControllerMemory(*memory, *s.constant, &error)) << error;
    DestroyControllerMemory(memory, s.allocator);
}

TEST(ControllerRuntime, BlobCopyEqualsItsSourceFieldByField)
{
    Sample s;
    ControllerMemory* memory = CreateControllerMemory(*s.constant, s.allocator);
    ASSERT_NE(memory, nullptr);
    // The fields below get values that differ from those of a new memory, so a copy that rebuilt
    // the defaults instead of taking over the source would fail the comparisons.
    StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    machine.m_CurrentStateIndex = 1;
    machine.m_TransitionIndex = 0;
    machine.m_TransitionSourceStateIndex = 0;
    machine.m_TransitionTime = 0.75f;
    machine.m_TransitionOffset = -2;
    machine.m_ResetPlayableGraph = true;
    machine.m_MotionSetAutoWeightArray[0] = 0.25f;
    memory->m_LayerWeights[1] = 0.125f;
    memory->m_Values->m_FloatValues[0] = 9;
    memory->m_FirstEval = 2;
    memory->m_InPlayback = true;

    ControllerMemory* copy = CopyControllerMemory(*memory, s.allocator);
    ASSERT_NE(copy, nullptr);
    // Every offset resolves inside the copy.
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(copy);
    // The copy does not tell its own length. Writing the source through the serializer gives the
    // size of the same blob, and with it the end of the range that the copy's pointers must stay
    // in.
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget, false);
    writer.Transfer(*memory);
    const uint8_t* end = begin + blob.size();
    // The range is half open: an array starting exactly at the end already lies outside the copy.
    auto inside = [&](const void* p) { return p >= static_cast<const void*>(begin) && p < static_cast<const void*>(end); };
    ASSERT_EQ(copy->m_StateMachineCount, memory->m_StateMachineCount);
    for (uint32_t i = 0; i < copy->m_StateMachineCount; ++i)
    {
        // The byte comparison starts at 16 and covers 103 bytes, so it stops at 119, one short of
        // the record's 120. What lies behind the offsets is not part of those bytes and is
        // compared through the pointers further down.
        const StateMachineMemory& a = *memory->m_StateMachineMemory[i];
        const StateMachineMemory& b = *copy->m_StateMachineMemory[i];
        ASSERT_TRUE(inside(&b));
        // The records carry no padding worth comparing apart from their offsets.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 16, reinterpret_cast<const uint8_t*>(&b) + 16, 103), 0);
        ASSERT_EQ(b.m_MotionSetCount, a.m_MotionSetCount);
        EXPECT_TRUE(inside(b.m_MotionSetAutoWeightArray.Get()));
        EXPECT_EQ(b.m_MotionSetAutoWeightArray[0], a.m_MotionSetAutoWeightArray[0]);
    }
    EXPECT_EQ(copy->m_StateMachineMemory[0]->m_TransitionTime, 0.75f);
    ASSERT_EQ(copy->m_LayerCount, 2u);
    EXPECT_TRUE(inside(copy->m_LayerWeights.Get()));
    EXPECT_EQ(copy->m_LayerWeights[1], 0.125f);
    ASSERT_TRUE(inside(copy->m_Values.Get()));
    EXPECT_EQ(copy->m_Values->m_FloatValues[0], 9.0f);
    // This value was not changed above, so the 3 is the default that the source took from the
    // controller and passed on.
    EXPECT_EQ(copy->m_Values->m_IntValues[0], 3);
    EXPECT_TRUE(copy->m_Values->m_BoolValues[1]);
    EXPECT_EQ(copy->m_FirstEval, 2);
    EXPECT_TRUE(copy->m_InPlayback);
    std::string error;
    // State 1 with transition 0 out of state 0 is a consistent running transition, so the check
    // must accept a memory caught in the middle of one.
    EXPECT_TRUE(ValidateControllerMemory(*copy, *s.constant, &error)) << error;

    // A restored memory that does not fit the controller is refused.
    copy->m_StateMachineMemory[0]->m_CurrentStateIndex = 3;
    // The base machine has states 0 to 2, which makes 3 the first index past the end.
    EXPECT_FALSE(ValidateControllerMemory(*copy, *s.constant, &error));
    EXPECT_EQ(error, "state machine 0 stands in state 3 of 3");
    // The state goes back to a valid one first, so that the next refusal comes from the
    // transition. Slide, the source state, has a single transition of its own, numbered 0, so 1 is
    // just past it.
    copy->m_StateMachineMemory[0]->m_CurrentStateIndex = 0;
    copy->m_StateMachineMemory[0]->m_TransitionIndex = 1;
    copy->m_StateMachineMemory[0]->m_TransitionSourceStateIndex = 0;
    EXPECT_FALSE(ValidateControllerMemory(*copy, *s.constant, &error));
    EXPECT_EQ(error, "state machine 0 runs transition 1 of 1");
    copy->m_LayerCount = 1;
    EXPECT_FALSE(ValidateControllerMemory(*copy, *s.constant, &error));
    // The copy is one block with its arrays inside, so a single Deallocate gives it back, while
    // the created memory goes through its matching destroy function.
    s.allocator.Deallocate(copy);
    DestroyControllerMemory(memory, s.allocator);
}

TEST(ControllerRuntime, WorkspaceShapes)
{
    Sample s;
    ControllerWorkspace* workspace = CreateControllerWorkspace(*s.constant, s.allocator);
    ASSERT_NE(workspace, nullptr);
    ASSERT_EQ(workspace->stateMachineCount, 2u);
    ASSERT_NE(workspace->triggerResetFlags, nullptr);
    ASSERT_NE(workspace->motionSetTimingWeights, nullptr);
    const StateMachineWorkspace& base = *workspace->stateMachineWorkspaces[0];
    // This is the largest tree of the machine and not a sum over its states: Run's blend needs 4
    // nodes, and the output capacity and the workspace count below follow the same number.
    EXPECT_EQ(base.maxNodeCount, 4u) << "the blend state's root and three leaves";
    ASSERT_EQ(base.blendTrees->count, 1u);
    EXPECT_EQ(base.blendTrees->outputs[0]->m_Capacity, 4u);
    EXPECT_EQ(base.blendTrees->workspaces[0]->m_Count, 4u);
    EXPECT_EQ(workspace->stateMachineOutputs[1]->currentMessage, uint32_t(kMessageNone));
    ControllerInput* input = CreateControllerInput(*s.constant, s.allocator);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->speed, 1.0f);
    // The input holds one goto request per state machine, so index 1 belongs to the upper layer's
    // machine.
    EXPECT_EQ(input->gotoStates[1].stateID, 0u);
    DestroyControllerInput(input, s.allocator);
    DestroyControllerWorkspace(workspace, s.allocator);

    // No layers, no state machines, no parameters: nothing behind any array.
    ControllerConstant empty;
    // Null arrays are the normal result for zero counts and do not mean failure. The record itself
    // must still exist, so code that follows an array has to look at its count first.
    ControllerMemory* memory = CreateControllerMemory(empty, s.allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    EXPECT_TRUE(memory->m_StateMachineMemory.IsNull());
    ControllerWorkspace* none = CreateControllerWorkspace(empty, s.allocator);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->motionSetTimingWeights, nullptr);
    EXPECT_EQ(none->triggerResetFlags, nullptr);
    EXPECT_EQ(none->stateMachineWorkspaces, nullptr);
    DestroyControllerWorkspace(none, s.allocator);
    DestroyControllerMemory(memory, s.allocator);

    StateMachineConstant machine;
    StateMachineMemory* machineMemory = CreateStateMachineMemory(machine, s.allocator);
    EXPECT_TRUE(machineMemory->m_MotionSetAutoWeightArray.IsNull());
    StateMachineWorkspace* machineWorkspace = CreateStateMachineWorkspace(machine, 0, s.allocator);
    // The blend tree record exists even for a machine without states; it is the arrays inside it
    // that are null.
    EXPECT_EQ(machineWorkspace->blendTrees->inputs, nullptr);
    DestroyStateMachineWorkspace(machineWorkspace, s.allocator);
    DestroyStateMachineMemory(machineMemory, s.allocator);
}
} // namespace controller_runtime_tests
} // namespace
