#pragma once

// The mutable records of one controller instance over a shared controller
// constant: its memory (parameter values, layer weights, per state machine
// the current and next state with their times), its input (speed and goto
// requests) and its scratch workspace, with the per-evaluation state machine
// input and output. The memory moves as one relocatable blob (BlobSerializer
// with 8-byte offsets), so that it can be copied, recorded and restored whole.
// Every record comes from the allocator passed in; failures give null.

#include <string>

#include "Runtime/Animation/Data/BlendTree.h"

class AnimationClip;
class Playable;
struct StateMachineBehaviourContext;

namespace animation
{
// State machine behaviour message masks: 1 enter, 2 exit, 4 update, 8 move,
// 16 IK, 32 machine enter, 64 machine exit; bit 7 means none.
enum StateMachineMessage : uint32_t
{
    kMessageEnter = 25,
    kMessageExit = 26,
    kMessageUpdate = 28,
    kMessageNone = 128,
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0;
    float m_NextStatePreviousTime = 0;
    float m_InterruptedStatePreviousTime = 0;
    float m_ExitStatePreviousTime = 0;
    float m_CurrentStateDuration = 0;
    float m_NextStateDuration = 0;
    float m_NextStateBaseDuration = 0;
    float m_ExitStateDuration = 0;
    float m_InterruptedStateDuration = 0;
    float m_CurrentStateSpeedModifier = 0;
    float m_NextStateSpeedModifier = 0;
    float m_ExitStateSpeedModifier = 0;
    float m_InterruptedStateSpeedModifier = 0;
    float m_TransitionStartTime = 0;
    float m_TransitionTime = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_MotionSetCount, m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
        transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
        transfer.Transfer(m_InterruptedStateIndex, "m_InterruptedStateIndex");
        transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
        transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
        transfer.Transfer(m_TransitionType, "m_TransitionType");
        transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
        transfer.Transfer(m_ExitStatePreviousTime, "m_ExitStatePreviousTime");
        transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(m_NextStateBaseDuration, "m_NextStateBaseDuration");
        transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(m_InterruptedStateDuration, "m_InterruptedStateDuration");
        transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        transfer.Transfer(m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
        transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
        transfer.Transfer(m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(m_InTransition, "m_InTransition");
        transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
        transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Transfer(m_FixedTransition, "m_FixedTransition");
        transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
        transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
    }
};
static_assert(sizeof(StateMachineMemory) == 120, "the blob layout is the memory layout");

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0; // 0 before the first evaluation with time, 1 during it, 2 after
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
        TransferBlobArray(transfer, m_LayerCount, m_LayerWeights, "m_LayerWeights");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_InPlayback, "m_InPlayback");
    }
};
static_assert(sizeof(ControllerMemory) == 48, "the blob layout is the memory layout");

// A pending change of state of one layer.
struct GotoStateInfo
{
    uint32_t stateID = 0; // 0: only the pending start time applies
    float normalizedTime = 0;
    float transitionDuration = 0;
    float transitionTime = 0;
    float timeOffset = 0;
    bool fixedDuration = false;
};

struct ControllerInput
{
    float speed = 1.0f;
    GotoStateInfo* gotoStates = nullptr; // one per layer
};

struct BlendTreeWorkspaceSet
{
    BlendTreeInput** inputs = nullptr; // one of each per motion set
    BlendTreeOutput** outputs = nullptr;
    BlendTreeWorkspace** workspaces = nullptr;
    uint32_t count = 0;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspaceSet* blendTrees = nullptr;
    const ValueArrayConstant* values = nullptr;
    uint8_t* triggerResetFlags = nullptr;
    uint32_t maxNodeCount = 0;
};

struct StateMachineOutput
{
    uint32_t currentMessage = kMessageNone;
    uint32_t nextMessage = kMessageNone;
    uint32_t exitMessage = kMessageNone;
    Playable** stateMachineMixers = nullptr;
    bool ikOnFeet = false;
    bool defaultPoseActive = false;
    bool interrupted = false;
    bool clipsRebound = false;
    bool transitionEnded = false;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** stateMachineWorkspaces = nullptr;
    StateMachineOutput** stateMachineOutputs = nullptr;
    uint8_t* triggerResetFlags = nullptr; // one per boolean slot, for triggers; null without triggers or booleans
    uint32_t stateMachineCount = 0;
    float* motionSetTimingWeights = nullptr;
};

struct StateMachineInput
{
    float deltaTime = 0;
    const BlendTreeClipLengths* clipTable = nullptr;
    // The controller's clips by clip index (null where one is missing), bound to the clip playables.
    AnimationClip* const* clips = nullptr;
    uint32_t clipCount = 0;
    float speed = 1.0f;
    ValueArray* values = nullptr;
    float* motionSetTimingWeights = nullptr;
    GotoStateInfo* gotoState = nullptr;
    int32_t firstEval = 0;
    StateMachineBehaviourContext* behaviourSender = nullptr; // null: transitions are not tested
    int32_t layerIndex = 0;
};

using roduziz::memory::Allocator;

ControllerInput* CreateControllerInput(const ControllerConstant& constant, Allocator& allocator);
void DestroyControllerInput(ControllerInput* input, Allocator& allocator);
// Default parameter values, default layer weights, every state machine in its
// default state with no transition.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, Allocator& allocator);
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t maxNodeCount, Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, Allocator& allocator);
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCapacity, uint32_t leafCapacity, Allocator& allocator);
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, Allocator& allocator);

// Releases a controller constant assembled at run time from separate
// allocations (one layer, one state machine, one state), from the inside out:
// the state's blend trees, the state, the state machine, the layer, the
// default values, the value constant, each record's pointer array, then the
// controller. Null is accepted.
void DestroyRuntimeControllerConstant(ControllerConstant* constant, Allocator& allocator);

// The largest node count of any blend tree of the state machine.
uint32_t LargestNodeCount(const StateMachineConstant& constant);

// One block (alignment 16) holding the whole memory, its size in `size`; freed with one Deallocate.
ControllerMemory* CopyControllerMemory(const ControllerMemory& source, Allocator& allocator, size_t* size = nullptr);
// Whether a restored memory fits the constant it is to drive: counts, state
// and transition indices and the parameter layout. False with the reason.
bool ValidateControllerMemory(const ControllerMemory& memory, const ControllerConstant& constant, std::string* error);
} // namespace animation
