/*
 * Allocates and frees what one animator needs beside the shared controller constant: its input,
 * its lasting memory, its outputs and its scratch workspaces, all sized from the constant. A
 * creator makes the root record first, then its arrays, then their elements. If a step fails, it
 * hands the partly built object to the matching destroyer and returns null, so the destroyers have
 * to cope with objects that were never finished. The same allocator has to be passed to both. Two
 * further functions copy a controller memory into a single block and check whether a memory fits a
 * controller.
 */
#include "Runtime/Animation/Data/ControllerRuntime.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Serialize/BlobSerializer.h"

namespace animation
{
namespace
{
template<class T>
T* New(Allocator& allocator, size_t alignment = alignof(T))
{
    // T() gives the members their declared defaults. The destroyers below only release memory and
    // run no destructor, so T must not have members that rely on one.
    void* memory = allocator.Allocate(sizeof(T), alignment);
    return memory ? new (memory) T() : nullptr;
}

// `count` zeroed elements, null for none.
template<class T>
T* Zeroed(uint32_t count, Allocator& allocator, size_t alignment = alignof(T))
{
    // Null has two meanings here, nothing asked for and allocation failed. Callers have to look at
    // the count to tell them apart, as the tests of the form count == 0 || pointer do.
    if (count == 0)
        return nullptr;
    // No constructor runs on these elements; they start as zero bytes. T therefore has to be a
    // type for which that is a usable state, such as a null pointer or a weight of 0.
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    if (memory)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// The blob arrays built here point at separate allocations; a failed one
// leaves its count 0.
template<class T>
bool ZeroedArray(uint32_t& count, OffsetPtr<T>& data, uint32_t n, Allocator& allocator, size_t alignment = alignof(T))
{
    // Zero elements count as success and leave the pointer as it was. On failure the count goes
    // back to 0, so a destroyer that loops up to it does not walk into an array that does not
    // exist.
    count = n;
    if (n == 0)
        return true;
    T* elements = Zeroed<T>(n, allocator, alignment);
    data.Set(elements);
    if (!elements)
        count = 0;
    return elements != nullptr;
}

// Bool parameters count as well as triggers. The result is added up as 0 or 1 to size the reset
// flags of a workspace.
bool IsTriggerSlot(uint32_t type) { return type == kBoolValue || type == kTriggerValue; }
} // namespace

// Makes the input with one goto request for each layer. A controller without layers gets an input
// with no request array, which is a valid result and not a failure.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, Allocator& allocator)
{
    ControllerInput* input = New<ControllerInput>(allocator);
    if (!input || constant.m_LayerCount == 0)
        return input;
    input->gotoStates = Zeroed<GotoStateInfo>(constant.m_LayerCount, allocator, 4);
    // The comma expression first destroys the partial object and then yields null, so that cleanup
    // and return fit one statement. The other creators end their failed attempts in the same way.
    if (!input->gotoStates)
        return DestroyControllerInput(input, allocator), nullptr;
    // Zero bytes are not enough for these elements, so each one is constructed in place to get its
    // declared defaults.
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
        new (input->gotoStates + i) GotoStateInfo();
    return input;
}

void DestroyControllerInput(ControllerInput* input, Allocator& allocator)
{
    if (!input)
        return;
    allocator.Deallocate(input->gotoStates);
    allocator.Deallocate(input);
}

// Makes the lasting state of one machine, with one auto weight for each motion set, all starting
// at 0. Null means that an allocation failed.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, Allocator& allocator)
{
    StateMachineMemory* memory = New<StateMachineMemory>(allocator, 8);
    if (!memory)
        return nullptr;
    if (!ZeroedArray(memory->m_MotionSetCount, memory->m_MotionSetAutoWeightArray, constant.m_MotionSetCount, allocator, 4))
        return DestroyStateMachineMemory(memory, allocator), nullptr;
    // The machine starts in its default state; the other fields keep the defaults from their
    // declarations.
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    return memory;
}

// Accepts null, which DestroyControllerMemory depends on for machines that were never created.
void DestroyStateMachineMemory(StateMachineMemory* memory, Allocator& allocator)
{
    if (!memory)
        return;
    allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

// Makes the memory that lasts from one evaluation to the next: layer weights, parameter values and
// one memory for each machine. The flag `complete` carries success from step to step, and the
// later loops do not start once it is false. Layer and machine entries of the constant are
// dereferenced directly, so none of them may be null.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, Allocator& allocator)
{
    ControllerMemory* memory = New<ControllerMemory>(allocator, 8);
    if (!memory)
        return nullptr;
    bool complete = ZeroedArray(memory->m_StateMachineCount, memory->m_StateMachineMemory, constant.m_StateMachineCount, allocator, 8) &&
        ZeroedArray(memory->m_LayerCount, memory->m_LayerWeights, constant.m_LayerCount, allocator, 4);
    if (complete)
    {
        // The values are attached to the memory before they are tested, so the destroyer finds
        // them whatever happens next.
        ValueArray* values = CreateValueArray(constant.m_Values.Get(), allocator);
        memory->m_Values.Set(values);
        complete = values != nullptr;
        // Defaults are optional. Without them the values stay as CreateValueArray made them.
        if (values && constant.m_DefaultValues.Get())
            CopyValueArray(constant.m_DefaultValues.Get(), values);
    }
    for (uint32_t i = 0; complete && i < constant.m_LayerCount; ++i)
        memory->m_LayerWeights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
    for (uint32_t i = 0; complete && i < constant.m_StateMachineCount; ++i)
    {
        StateMachineMemory* machine = CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator);
        // A null machine is stored too and ends the loop. The entries after it are still null from
        // the zeroing, so the destroyer can go over the full count.
        memory->m_StateMachineMemory[i].Set(machine);
        complete = machine != nullptr;
    }
    if (!complete)
        return DestroyControllerMemory(memory, allocator), nullptr;
    return memory;
}

// Frees a memory whose parts are separate allocations, as CreateControllerMemory builds it. A copy
// from CopyControllerMemory is a single block and must not be passed here, since its inner
// pointers are not allocations of their own.
void DestroyControllerMemory(ControllerMemory* memory, Allocator& allocator)
{
    if (!memory)
        return;
    // The machines go before the array that holds the pointers to them, and the root goes last
    // because it holds the pointers to everything else.
    for (uint32_t i = 0; memory->m_StateMachineMemory.Get() && i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    allocator.Deallocate(memory->m_LayerWeights.Get());
    allocator.Deallocate(memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

StateMachineOutput* CreateStateMachineOutput(Allocator& allocator)
{
    return New<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, Allocator& allocator)
{
    if (output)
        allocator.Deallocate(output);
}

// Makes one input, output and workspace for each motion set, in three parallel arrays with a
// shared index. nodeCapacity sizes the workspaces and leafCapacity the outputs. With no motion
// sets the set is returned empty and is still valid.
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCapacity, uint32_t leafCapacity, Allocator& allocator)
{
    BlendTreeWorkspaceSet* set = New<BlendTreeWorkspaceSet>(allocator);
    if (!set || motionSetCount == 0)
        return set;
    set->inputs = Zeroed<BlendTreeInput*>(motionSetCount, allocator, 8);
    set->outputs = Zeroed<BlendTreeOutput*>(motionSetCount, allocator, 8);
    set->workspaces = Zeroed<BlendTreeWorkspace*>(motionSetCount, allocator, 8);
    // Set before the outcome is known, so that the destroyer reaches the entries made up to a
    // failure. Entries not reached are null from the zeroing.
    set->count = motionSetCount;
    bool complete = set->inputs && set->outputs && set->workspaces;
    for (uint32_t i = 0; complete && i < motionSetCount; ++i)
    {
        set->inputs[i] = CreateBlendTreeInput(allocator);
        set->outputs[i] = CreateBlendTreeOutput(leafCapacity, allocator);
        set->workspaces[i] = CreateBlendTreeWorkspace(nodeCapacity, allocator);
        complete = set->inputs[i] && set->outputs[i] && set->workspaces[i];
    }
    if (!complete)
        return DestroyBlendTreeWorkspaceSet(set, allocator), nullptr;
    return set;
}

void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, Allocator& allocator)
{
    if (!set)
        return;
    for (uint32_t i = 0; i < set->count; ++i)
    {
        // Each of the three arrays is tested by itself, because any one of them may be missing
        // while the count is already set.
        if (set->inputs)
            DestroyBlendTreeInput(set->inputs[i], allocator);
        if (set->outputs)
            DestroyBlendTreeOutput(set->outputs[i], allocator);
        if (set->workspaces)
            DestroyBlendTreeWorkspace(set->workspaces[i], allocator);
    }
    allocator.Deallocate(set->inputs);
    allocator.Deallocate(set->outputs);
    allocator.Deallocate(set->workspaces);
    allocator.Deallocate(set);
}

// Finds the node count of the largest tree that the machine's states use, so that one buffer fits
// whichever state plays. Only trees named by an index array count: with trees of 3 and 7 nodes,
// the indices {0, -1, 1} give 7 and {0} gives 3. A machine without trees gives 0.
uint32_t LargestNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateCount; ++s)
    {
        const StateConstant* state = constant.m_StateConstantArray[s].Get();
        for (uint32_t m = 0; state && m < state->m_BlendTreeConstantIndexCount; ++m)
        {
            const int32_t index = state->m_BlendTreeConstantIndexArray[m];
            // Negative or too large entries stand for no motion and are passed over. The sign is
            // tested first, so the cast sees only values that fit.
            if (index < 0 || static_cast<uint32_t>(index) >= state->m_BlendTreeCount)
                continue;
            if (const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[index].Get())
                largest = std::max(largest, tree->m_NodeCount);
        }
    }
    return largest;
}

// Makes the scratch space of one machine. maxNodeCount is passed on as the leaf capacity, which is
// enough room because a tree cannot have more leaf nodes than nodes.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t maxNodeCount, Allocator& allocator)
{
    StateMachineWorkspace* workspace = New<StateMachineWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    workspace->maxNodeCount = maxNodeCount;
    workspace->blendTrees = CreateBlendTreeWorkspaceSet(constant.m_MotionSetCount, LargestNodeCount(constant), maxNodeCount, allocator);
    if (!workspace->blendTrees)
        return DestroyStateMachineWorkspace(workspace, allocator), nullptr;
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, Allocator& allocator)
{
    if (!workspace)
        return;
    DestroyBlendTreeWorkspaceSet(workspace->blendTrees, allocator);
    allocator.Deallocate(workspace);
}

// Makes the scratch space for a whole controller: an output and a workspace for each machine, and
// two buffers that exist once. As in CreateControllerMemory, the machine pointers of the constant
// must not be null.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, Allocator& allocator)
{
    ControllerWorkspace* workspace = New<ControllerWorkspace>(allocator);
    if (!workspace)
        return nullptr;
    const uint32_t machines = constant.m_StateMachineCount;
    // Set before the arrays are allocated; the destroyer uses it as its bound and tests each array
    // for null.
    workspace->stateMachineCount = machines;
    workspace->stateMachineWorkspaces = Zeroed<StateMachineWorkspace*>(machines, allocator, 8);
    workspace->stateMachineOutputs = Zeroed<StateMachineOutput*>(machines, allocator, 8);
    bool complete = machines == 0 || (workspace->stateMachineWorkspaces && workspace->stateMachineOutputs);
    uint32_t largestMotionSets = 0;
    // The timing weights are one buffer with the length of the largest machine, not the sum:
    // machines with 1, 4 and 2 motion sets give 4 floats. It therefore cannot hold the weights of
    // two machines side by side.
    for (uint32_t i = 0; i < machines; ++i)
        largestMotionSets = std::max(largestMotionSets, constant.m_StateMachineArray[i]->m_MotionSetCount);
    workspace->motionSetTimingWeights = Zeroed<float>(largestMotionSets, allocator);
    complete = complete && (largestMotionSets == 0 || workspace->motionSetTimingWeights);
    for (uint32_t i = 0; complete && i < machines; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        workspace->stateMachineOutputs[i] = CreateStateMachineOutput(allocator);
        workspace->stateMachineWorkspaces[i] = CreateStateMachineWorkspace(machine, LargestNodeCount(machine), allocator);
        complete = workspace->stateMachineOutputs[i] && workspace->stateMachineWorkspaces[i];
    }
    // Counts the slots that need a flag, not all parameters: a float, a bool, a trigger and an int
    // give 2 flags. Without a parameter description the count stays 0 and no flags are allocated.
    uint32_t triggers = 0;
    if (const ValueArrayConstant* values = constant.m_Values.Get())
        for (uint32_t i = 0; i < values->m_Count; ++i)
            triggers += IsTriggerSlot(values->m_ValueArray[i].m_Type);
    workspace->triggerResetFlags = Zeroed<uint8_t>(triggers, allocator);
    complete = complete && (triggers == 0 || workspace->triggerResetFlags);
    if (!complete)
        return DestroyControllerWorkspace(workspace, allocator), nullptr;
    return workspace;
}

// Also serves as the cleanup of CreateControllerWorkspace, so either array may be missing and
// single entries may still be null.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, Allocator& allocator)
{
    if (!workspace)
        return;
    for (uint32_t i = 0; i < workspace->stateMachineCount; ++i)
    {
        if (workspace->stateMachineOutputs)
            DestroyStateMachineOutput(workspace->stateMachineOutputs[i], allocator);
        if (workspace->stateMachineWorkspaces)
            DestroyStateMachineWorkspace(workspace->stateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->motionSetTimingWeights);
    allocator.Deallocate(workspace->triggerResetFlags);
    allocator.Deallocate(workspace->stateMachineOutputs);
    allocator.Deallocate(workspace->stateMachineWorkspaces);
    allocator.Deallocate(workspace);
}

// Frees a constant that was put together at run time from separate allocations and has at most one
// layer, one machine and one state. Only element 0 of those arrays is released, and transitions,
// selector states and masks are not visited. A constant that lives in an asset's blob must not be
// passed here.
void DestroyRuntimeControllerConstant(ControllerConstant* constant, Allocator& allocator)
{
    if (!constant)
        return;
    // Each step tests the count before it touches element 0, so a constant without a machine, or a
    // machine without a state, ends in null and its part is skipped.
    StateMachineConstant* machine = constant->m_StateMachineCount > 0 ? constant->m_StateMachineArray[0].Get() : nullptr;
    StateConstant* state = machine && machine->m_StateCount > 0 ? machine->m_StateConstantArray[0].Get() : nullptr;
    if (state)
    {
        // Works from the innermost records outwards, because the pointer to a record lies in its
        // parent and can no longer be read once the parent is freed.
        for (uint32_t i = 0; i < state->m_BlendTreeCount; ++i)
            DestroyBlendTreeConstant(state->m_BlendTreeConstantArray[i].Get(), allocator);
        allocator.Deallocate(state->m_BlendTreeConstantArray.Get());
        allocator.Deallocate(state->m_BlendTreeConstantIndexArray.Get());
        allocator.Deallocate(state);
    }
    if (machine)
    {
        allocator.Deallocate(machine->m_StateConstantArray.Get());
        allocator.Deallocate(machine);
    }
    allocator.Deallocate(constant->m_StateMachineArray.Get());
    if (constant->m_LayerCount > 0)
        allocator.Deallocate(constant->m_LayerArray[0].Get());
    allocator.Deallocate(constant->m_LayerArray.Get());
    DestroyValueArray(constant->m_DefaultValues.Get(), allocator);
    DestroyValueArrayConstant(constant->m_Values.Get(), allocator);
    allocator.Deallocate(constant);
}

// Flattens a memory and all it points to into one allocation. The serializer lays it out in a
// temporary buffer, which is then copied as raw bytes. The caller releases the result with a
// single Deallocate. Null means that the allocation failed, and in that case *size is left
// untouched.
ControllerMemory* CopyControllerMemory(const ControllerMemory& source, Allocator& allocator, size_t* size)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget, false);
    // Transfer takes a non-const reference because the same function also reads into objects. Here
    // it writes to the blob, so the cast does not lead to a change of the source.
    writer.Transfer(const_cast<ControllerMemory&>(source));
    void* copy = allocator.Allocate(blob.size(), 16);
    if (!copy)
        return nullptr;
    std::memcpy(copy, blob.data(), blob.size());
    if (size)
        *size = blob.size();
    // The root record lies at the start of the blob, so the address of the block is also the
    // address of the memory.
    return static_cast<ControllerMemory*>(copy);
}

// Checks that a memory has the shape of the controller before it is used with it, and stops at the
// first mismatch. The text goes to *error if the caller passed one, and is left alone on success.
// The tests build on each other: the loops index the constant by the memory's counts, so those are
// compared first.
bool ValidateControllerMemory(const ControllerMemory& memory, const ControllerConstant& constant, std::string* error)
{
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (memory.m_StateMachineCount != constant.m_StateMachineCount || memory.m_LayerCount != constant.m_LayerCount)
        return fail("the memory has " + std::to_string(memory.m_StateMachineCount) + " state machines and " +
            std::to_string(memory.m_LayerCount) + " layers for " + std::to_string(constant.m_StateMachineCount) + " and " +
            std::to_string(constant.m_LayerCount));
    if ((memory.m_LayerCount && memory.m_LayerWeights.IsNull()) || (memory.m_StateMachineCount && memory.m_StateMachineMemory.IsNull()))
        return fail("the memory lacks its layer weights or state machines");
    for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
    {
        const StateMachineMemory* machine = memory.m_StateMachineMemory[i].Get();
        const StateMachineConstant& shape = *constant.m_StateMachineArray[i];
        const std::string name = "state machine " + std::to_string(i);
        if (!machine)
            return fail(name + " has no memory");
        if (machine->m_MotionSetCount != shape.m_MotionSetCount || (machine->m_MotionSetCount && machine->m_MotionSetAutoWeightArray.IsNull()))
            return fail(name + " has " + std::to_string(machine->m_MotionSetCount) + " motion sets for " + std::to_string(shape.m_MotionSetCount));
        const uint32_t states[] = {machine->m_CurrentStateIndex, machine->m_NextStateIndex, machine->m_ExitStateIndex, machine->m_InterruptedStateIndex};
        // All four indices have to name an existing state, even when no transition is running.
        // With 3 states 0 to 2 pass; a machine without states accepts only 0, since there is no
        // other value to hold.
        for (uint32_t state : states)
            if (state >= shape.m_StateCount && !(state == 0 && shape.m_StateCount == 0))
                return fail(name + " stands in state " + std::to_string(state) + " of " + std::to_string(shape.m_StateCount));
        // An index of 0 or more means that a transition is running, -1 means none, and anything
        // lower is refused in the last branch.
        if (machine->m_TransitionIndex >= 0)
        {
            const int32_t source = machine->m_TransitionSourceStateIndex;
            // Starts with the any-state count, which stands if the source is -1. A real source
            // state replaces it with its own count, and any other source is refused.
            uint32_t transitions = shape.m_AnyStateTransitionCount;
            if (source >= 0 && static_cast<uint32_t>(source) < shape.m_StateCount)
                transitions = shape.m_StateConstantArray[source]->m_TransitionCount;
            else if (source != -1)
                return fail(name + " runs a transition of state " + std::to_string(source));
            // If the source state has 4 transitions, indices 0 to 3 pass. A dynamic transition is
            // not one of the stored ones, so its index may lie outside the count, though its
            // source has still been checked.
            if (static_cast<uint32_t>(machine->m_TransitionIndex) >= transitions && !machine->m_InDynamicTransition)
                return fail(name + " runs transition " + std::to_string(machine->m_TransitionIndex) + " of " + std::to_string(transitions));
        }
        else if (machine->m_TransitionIndex != -1)
            return fail(name + " runs transition " + std::to_string(machine->m_TransitionIndex));
    }
    const ValueArray* values = memory.m_Values.Get();
    const ValueArray* defaults = constant.m_DefaultValues.Get();
    if (!values)
        return fail("the memory has no parameter values");
    // Compares the number of values of each kind, not the values, which are expected to differ
    // during play. Without defaults there is nothing to compare, but the memory still needs a
    // value array to pass.
    if (defaults &&
        (values->m_PositionCount != defaults->m_PositionCount || values->m_QuaternionCount != defaults->m_QuaternionCount ||
            values->m_ScaleCount != defaults->m_ScaleCount || values->m_FloatCount != defaults->m_FloatCount ||
            values->m_IntCount != defaults->m_IntCount || values->m_BoolCount != defaults->m_BoolCount))
        return fail("the memory's parameter values are not laid out as the controller's");
    return true;
}
} // namespace animation
