#pragma once

// One step of one state machine of a controller: advances the current
// state's normalized time, tests transitions (conditions, exit times,
// interruption rules, entry and exit selectors), starts, interrupts and ends
// transitions and applies goto requests. It blends nothing itself: it drives
// the small playable sub-graph the controller playable builds per motion set
// (a state-machine mixer whose port 0 is the current side and port 1 the next
// side, each a state mixer of clip playables and a default-pose playable) by
// setting weights, clips and clip times, and leaves the behaviour messages
// that are due in the output. All mutable state lives in the runtime records.

#include "Runtime/Animation/Data/ControllerConstant.h"
#include "Runtime/Animation/Data/ControllerRuntime.h"

namespace animation
{
// The step; the caller has set the workspace's values and trigger reset
// flags, the output's state machine mixers and every input field.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace);
// After the sub-graph is built (with a zero delta time): binds and evaluates the default state.
void InitializeStateMachineGraph(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                                 StateMachineMemory& memory, StateMachineWorkspace& workspace);
// A behaviour destroyed or rebuilt the graph during the step.
bool StateMachineEvaluationAborted(const StateMachineInput& input);

// The first state whose full path, path or name id (tested in that order) is `id`; -1 when none.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
// The running transition's record, or null.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
inline bool IsAnyStateTransition(const StateMachineMemory& memory) { return memory.m_TransitionSourceStateIndex == -1; }
// The state's blend tree in a motion set; null when the state has no motion there.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);

enum StateMachineSide : int32_t
{
    kCurrentSide = 0,
    kNextSide = 1,
};
// Inputs with a weight on a side's state mixer; 1 for the frozen current side of an interruption.
uint32_t CountWeightedStateInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet, StateMachineSide side);
} // namespace animation
