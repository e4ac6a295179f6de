/*
 * Advances one layer's state machine by one time step and sets the weights, times and clips of its
 * playable mixers. Step::Run evaluates the current state, then looks for a requested goto or a
 * passing transition, then evaluates the next state and blends the two sides, swapping them once
 * the transition is complete. StateMachineMemory carries indices, normalized times and transition
 * progress between steps, so the order of reads and writes to it matters throughout. Behaviour
 * messages sent on the way can invalidate the sender, after which the step stops early.
 */
#include "Runtime/Animation/Evaluation/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Controller/StateMachineBehaviours.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace animation
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Overshoot is how far the window ran past the exit time, in cycles of the source state. It stays
// 0 for a transition without an exit time.
struct TransitionResult
{
    bool passed = false;
    float overshoot = 0;
};

// The span of normalized time covered by this step, open at previousTime and closed at time, so an
// exit time on a boundary fires in one step and not again in the next. A sourceIndex of -1 stands
// for the any-state list.
struct TimeWindow
{
    float time = 0;
    float previousTime = 0;
    int32_t sourceIndex = -1;
};

// Copies the raw bits, so a float can travel in an integer slot of m_StateInfo without conversion.
// T must be at least four bytes wide.
template<class T>
uint32_t Bits(T value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One step's records; every operation of the step is a member.
struct Step
{
    // These are references, so a Step must not outlive the records it is built from. Changes to
    // mem last into the next step.
    const StateMachineConstant& c;
    const StateMachineInput& in;
    StateMachineOutput& out;
    StateMachineMemory& mem;
    StateMachineWorkspace& ws;

    // ---- senders ----

    bool SenderValid() const
    {
        // A missing context or sender counts as valid; just a sender that exists and reports
        // itself invalid stops the work. Ask again after sending a message, since the handler may
        // have changed the answer.
        const StateMachineBehaviourContext* context = in.behaviourSender;
        return context == nullptr || context->sender == nullptr || context->sender->IsValid();
    }

    // ---- parameters ----

    const ValueConstant* Parameter(uint32_t id) const
    {
        const int32_t index = FindValueIndex(ws.values, id);
        return index < 0 ? nullptr : &ws.values->m_ValueArray[uint32_t(index)];
    }
    // Id 0 means that no parameter is assigned. On failure value is left untouched, so callers
    // either preset it or use it after a true result alone.
    bool ReadFloat(uint32_t id, float& value) const
    {
        const ValueConstant* p = id != 0 ? Parameter(id) : nullptr;
        if (p == nullptr || p->m_Type != kFloatValue || in.values == nullptr)
            return false;
        value = in.values->m_FloatValues[p->m_Index];
        return true;
    }
    bool ReadBool(uint32_t id, bool& value) const
    {
        const ValueConstant* p = id != 0 ? Parameter(id) : nullptr;
        // Triggers are stored with the bools, so either type is accepted here.
        if (p == nullptr || (p->m_Type != kBoolValue && p->m_Type != kTriggerValue) || in.values == nullptr)
            return false;
        value = in.values->m_BoolValues[p->m_Index];
        return true;
    }

    // An unknown parameter or one of the wrong type fails the condition, whichever way it is
    // phrased: kConditionIfNot on a float parameter is false, not true.
    bool EvaluateCondition(const ConditionConstant& condition) const
    {
        const ValueConstant* p = Parameter(condition.m_EventID);
        if (p == nullptr || in.values == nullptr)
            return false;
        const bool boolean = p->m_Type == kBoolValue || p->m_Type == kTriggerValue;
        const bool number = p->m_Type == kFloatValue || p->m_Type == kIntValue;
        const float threshold = condition.m_EventThreshold;
        auto numeric = [&] { return p->m_Type == kFloatValue ? in.values->m_FloatValues[p->m_Index] : float(in.values->m_IntValues[p->m_Index]); };
        switch (condition.m_ConditionMode)
        {
        case kConditionIf: return boolean && in.values->m_BoolValues[p->m_Index];
        case kConditionIfNot: return boolean && !in.values->m_BoolValues[p->m_Index];
        case kConditionGreater: return number && numeric() > threshold;
        case kConditionLess: return number && numeric() < threshold;
        // Equality is limited to integers, which are compared with the float threshold after
        // conversion; float parameters can use the greater and less modes.
        case kConditionEquals: return p->m_Type == kIntValue && float(in.values->m_IntValues[p->m_Index]) == threshold;
        case kConditionNotEqual: return p->m_Type == kIntValue && float(in.values->m_IntValues[p->m_Index]) != threshold;
        default: return false;
        }
    }
    // An empty list passes. EvaluateTransition guards against that by asking for an exit time or a
    // condition, while a selector transition without conditions serves as an unconditional way on.
    bool ConditionsPass(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i)
            if (!EvaluateCondition(*conditions[i]))
                return false;
        return true;
    }
    // The triggers are flagged and not cleared here, so conditions tested later in the same step
    // still see them set. Call this for a transition that is really taken, or a trigger would be
    // used up by one that was merely tested.
    void MarkConsumedTriggers(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const ConditionConstant& condition = *conditions[i];
            if (condition.m_ConditionMode != kConditionIf)
                continue;
            const ValueConstant* p = Parameter(condition.m_EventID);
            if (p != nullptr && p->m_Type == kTriggerValue && ws.triggerResetFlags != nullptr)
                ws.triggerResetFlags[p->m_Index] = 1;
        }
    }

    // ---- the sub-graph ----

    AnimationStateMachineMixerPlayable* Mixer(uint32_t motionSet) const
    {
        if (out.stateMachineMixers == nullptr)
            return nullptr;
        return dynamic_cast<AnimationStateMachineMixerPlayable*>(out.stateMachineMixers[motionSet]);
    }
    // The side's state mixer; null for the current side while it is a frozen pose.
    Playable* StateMixer(uint32_t motionSet, StateMachineSide side) const
    {
        AnimationStateMachineMixerPlayable* mixer = Mixer(motionSet);
        // The side doubles as the input port on the state machine mixer. Callers must expect null,
        // also for the current side after an interruption.
        if (mixer == nullptr || (side == kCurrentSide && mixer->GetPosePort() == 0) || mixer->GetInputCount() <= side)
            return nullptr;
        return mixer->GetInput(side);
    }
    uint32_t MotionSetCount() const { return c.m_MotionSetCount; }

    // ---- sides ----

    uint32_t StateIndex(StateMachineSide side) const { return side == kCurrentSide ? mem.m_CurrentStateIndex : mem.m_NextStateIndex; }
    const StateConstant* State(StateMachineSide side) const
    {
        const uint32_t index = StateIndex(side);
        return index < c.m_StateCount ? c.m_StateConstantArray[index].Get() : nullptr;
    }
    // PreviousTime, Duration and SpeedModifier return references into mem, so assigning through
    // them updates the stored record of the chosen side.
    float& PreviousTime(StateMachineSide side) { return side == kCurrentSide ? mem.m_CurrentStatePreviousTime : mem.m_NextStatePreviousTime; }
    float& Duration(StateMachineSide side) { return side == kCurrentSide ? mem.m_CurrentStateDuration : mem.m_NextStateDuration; }
    float& SpeedModifier(StateMachineSide side) { return side == kCurrentSide ? mem.m_CurrentStateSpeedModifier : mem.m_NextStateSpeedModifier; }

    // Also stores the parameter's multiplier for the side, which EvaluateState later hands to the
    // clips. The state's own sign is dropped: speed 1, multiplier 2 and m_Speed -0.5 give 1. The
    // sign reaches the clip through m_ClipSpeed instead.
    float ComputeStateSpeed(const StateConstant& state, StateMachineSide side)
    {
        float multiplier = 1;
        if (!ReadFloat(state.m_SpeedParamID, multiplier))
            multiplier = 1;
        SpeedModifier(side) = multiplier;
        return in.speed * multiplier * std::fabs(state.m_Speed);
    }

    // Weights the state's blend trees onto the side's state mixers; the weighted base duration.
    float EvaluateStateBlendTrees(const StateConstant& state, StateMachineSide side)
    {
        bool mirror = state.m_Mirror;
        if (bool p; ReadBool(state.m_MirrorParamID, p))
            mirror = p;
        float cycleOffset = state.m_CycleOffset;
        if (float p; ReadFloat(state.m_CycleOffsetParamID, p))
            cycleOffset = p;
        if (MotionSetCount() == 0)
            return 0;
        // fmax returns its other operand for a NaN, so an undefined offset becomes 0 instead of
        // spreading into the clip times.
        cycleOffset = std::fmin(std::fmax(cycleOffset, 0.0f), 1.0f);
        const float mirrorShift = mirror ? 0.5f : 0.0f;
        float duration = 0;
        for (uint32_t i = 0; i < MotionSetCount(); ++i)
        {
            Playable* mixer = StateMixer(i, side);
            if (mixer == nullptr)
                continue;
            // Weights are cleared first because the tree's output lists leaves one by one, and a
            // port it doesn't mention would otherwise keep its weight from the previous step.
            for (int32_t port = 0; port < mixer->GetInputCount(); ++port)
                mixer->SetInputWeight(port, 0);
            const BlendTreeConstant* tree = GetStateBlendTree(state, i);
            if (tree == nullptr || ws.blendTrees == nullptr || i >= ws.blendTrees->count || in.clipTable == nullptr)
                continue;
            BlendTreeInput& treeInput = *ws.blendTrees->inputs[i];
            BlendTreeOutput& treeOutput = *ws.blendTrees->outputs[i];
            treeInput.m_Description = ws.values;
            treeInput.m_Values = in.values;
            EvaluateBlendTree(*tree, treeInput, treeOutput, *ws.blendTrees->workspaces[i], *in.clipTable);
            // The last port is kept for the default pose, so clip leaves must stay below it.
            const int32_t clipPorts = mixer->GetInputCount() - 1;
            for (uint32_t k = 0; k < treeOutput.m_Capacity; ++k)
            {
                const BlendTreeLeaf& leaf = treeOutput.m_Leaves[k];
                if (leaf.m_ClipIndex == kNoBlendID)
                    break;
                if (leaf.m_LeafOrdinal < 0 || leaf.m_LeafOrdinal >= clipPorts)
                    continue;
                mixer->SetInputWeight(leaf.m_LeafOrdinal, leaf.m_Weight);
                if (auto* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInput(leaf.m_LeafOrdinal)))
                {
                    clip->m_ClipSpeed = state.m_Speed * leaf.m_SpeedFactor;
                    // The inequality acts as an exclusive or: a mirrored leaf in a mirrored state
                    // plays unmirrored.
                    clip->m_Mirror = leaf.m_Mirror != mirror;
                    clip->m_CycleOffset = mirrorShift + cycleOffset + leaf.m_CycleOffset;
                    clip->m_StateInfo[0] = state.m_NameID;
                    clip->m_StateInfo[1] = state.m_PathID;
                    clip->m_StateInfo[2] = state.m_FullPathID;
                    clip->m_StateInfo[7] = state.m_TagID;
                    clip->m_StateInfo[8] = state.m_Loop ? 1u : 0u;
                }
            }
            // Each motion set counts by its own timing weight, reduced by later sets that have a
            // tree. With weights 1 and 0.25 and durations of 2 and 4, the result is 0.75 * 2 +
            // 0.25 * 4 = 2.5. Without timing weights, set 0 alone decides.
            float weight = in.motionSetTimingWeights != nullptr ? in.motionSetTimingWeights[i] : (i == 0 ? 1.0f : 0.0f);
            for (uint32_t m = i + 1; m < MotionSetCount(); ++m)
                if (GetStateBlendTree(state, m) != nullptr && in.motionSetTimingWeights != nullptr)
                    weight *= 1.0f - in.motionSetTimingWeights[m];
            duration += weight * treeOutput.m_Duration;
        }
        return duration;
    }

    // Advances one side by the step: blends its trees to get a duration, moves its normalized
    // time, and writes time, message and state data to the weighted clips. messageSlot is filled
    // only while it still holds kMessageNone, so an enter message chosen by a starting transition
    // survives. pendingGoto marks a next state that a goto has just started.
    void EvaluateState(StateMachineSide side, uint32_t& messageSlot, bool pendingGoto)
    {
        const StateConstant* state = State(side);
        if (state == nullptr)
            return;
        float base = EvaluateStateBlendTrees(*state, side);
        // A state without any motion gets a duration of 1, which keeps the divisions below defined
        // and lets its time still advance for exit times.
        if (base == 0)
            base = 1;
        if (side == kNextSide)
            mem.m_NextStateBaseDuration = base;
        const float speed = ComputeStateSpeed(*state, side);
        // A stopped state has infinite duration. Its step is 0, and dividing a time offset by
        // infinity gives 0 too, so its time stands still.
        const float duration = speed == 0 ? kInfinity : base / std::fabs(speed);
        Duration(side) = duration;
        const float step = speed * in.deltaTime / base;

        float& previous = PreviousTime(side);
        float t;
        GotoStateInfo* request = in.gotoState;
        // A stateID of 0 marks the request that EvaluateTransitionList has filled in for the next
        // side. The start time is the transition's offset plus the overshoot converted to cycles:
        // offset 0.2 and 0.1 seconds in a state lasting 2 give 0.25.
        if (mem.m_ActiveGotoState && request != nullptr && request->stateID == 0)
        {
            t = request->normalizedTime + request->timeOffset / duration;
            // The previous time is set one step back, so the window spans this step and not the
            // jump from wherever the state was before. Clearing timeOffset keeps the offset from
            // being applied twice.
            previous = t - step;
            mem.m_ActiveGotoState = false;
            request->timeOffset = 0;
        }
        else if (pendingGoto)
        {
            // Run has already stored the requested start in the next state's previous time, so
            // just the remaining time offset is added.
            t = mem.m_NextStatePreviousTime + (request != nullptr ? request->timeOffset / duration : 0.0f);
            previous = t - step;
            if (request != nullptr)
                request->timeOffset = 0;
        }
        else
            t = previous + step;

        const uint32_t firstMessage = in.firstEval == 1 ? kMessageEnter : kMessageUpdate;
        bool anyDefaultPose = false;
        for (uint32_t i = 0; i < MotionSetCount(); ++i)
        {
            Playable* mixer = StateMixer(i, side);
            if (mixer == nullptr || mixer->GetInputCount() == 0)
                continue;
            const int32_t posePort = mixer->GetInputCount() - 1;
            bool weighted = false;
            if (GetStateBlendTree(*state, i) != nullptr)
                for (int32_t port = 0; port < posePort; ++port)
                {
                    const float w = mixer->GetInputWeight(port);
                    auto* clip = w != 0 ? dynamic_cast<AnimationClipPlayable*>(mixer->GetInput(port)) : nullptr;
                    if (clip == nullptr || clip->GetClip() == nullptr)
                        continue;
                    weighted = weighted || w > 0;
                    // Run resets weighted clips to kMessageNone at the start of a step; a clip
                    // that already holds another message keeps it.
                    if ((clip->m_MessageFlags & kMessageNone) != 0 && w > 0)
                        clip->m_MessageFlags = int32_t(firstMessage);
                    const float length = clip->GetClip()->GetAverageDuration();
                    // Normalized time is scaled by the clip's own length, which keeps clips of
                    // different lengths in phase: at t = 1.25 a clip of 2 seconds is set to 2.5
                    // and one of 4 seconds to 5.
                    clip->SetTime(double(t * length));
                    clip->m_PreviousTime = previous * length;
                    clip->m_WriteDefaults = state->m_WriteDefaultValues;
                    clip->m_EventState = in.firstEval;
                    clip->m_StateMachineMemory = &mem;
                    clip->m_ApplyFootIK = state->m_IKOnFeet;
                    clip->m_StateSpeedMultiplier = SpeedModifier(side);
                    clip->m_StateInfo[3] = Bits(t);
                    clip->m_StateInfo[4] = Bits(duration);
                    clip->m_StateInfo[5] = Bits(state->m_Speed);
                    clip->m_StateInfo[6] = Bits(SpeedModifier(side));
                }
            // With no weighted clip and no default writing, the last port shows a captured pose in
            // place of an empty mix.
            const bool showDefaultPose = !weighted && !state->m_WriteDefaultValues;
            mixer->SetInputWeight(posePort, showDefaultPose ? 1.0f : 0.0f);
            if (showDefaultPose)
                if (auto* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetInput(posePort)))
                    pose->m_CapturePending = true;
            anyDefaultPose = anyDefaultPose || showDefaultPose;
        }
        out.defaultPoseActive = anyDefaultPose;
        if (messageSlot == kMessageNone)
            messageSlot = firstMessage;
        // Stored last, because previous is a reference into mem and the clips above still needed
        // the old value.
        previous = t;
        out.ikOnFeet = out.ikOnFeet || state->m_IKOnFeet;
    }

    // Assigns clips to ports in the order of the tree's clip nodes, the order that leaf ordinals
    // rely on when weights are set. Call it whenever a side starts to show another state.
    void BindStateClips(StateMachineSide side)
    {
        const StateConstant* state = State(side);
        if (state == nullptr)
            return;
        for (uint32_t i = 0; i < MotionSetCount(); ++i)
        {
            const BlendTreeConstant* tree = GetStateBlendTree(*state, i);
            Playable* mixer = StateMixer(i, side);
            if (tree == nullptr || mixer == nullptr)
                continue;
            const int32_t clipPorts = mixer->GetInputCount() - 1;
            int32_t port = 0;
            for (uint32_t n = 0; n < tree->m_NodeCount && port < clipPorts; ++n)
            {
                const uint32_t clipIndex = tree->m_NodeArray[n]->m_ClipID;
                if (clipIndex == kNoBlendID)
                    continue;
                // An index outside the clip table gives a null clip but still uses up its port, so
                // the leaves after it keep their places.
                if (auto* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInput(port)))
                    clip->SetClip(in.clips != nullptr && clipIndex < in.clipCount ? in.clips[clipIndex] : nullptr);
                out.clipsRebound = true;
                ++port;
            }
            // Leftover ports are emptied so that clips of the state bound before don't linger.
            for (; port < clipPorts; ++port)
                if (auto* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetInput(port)))
                    clip->SetClip(nullptr);
        }
    }

    // Inputs without positive weight are skipped, so the weights must be up to date before the
    // call.
    void SetStateClipMessages(uint32_t mask, StateMachineSide side)
    {
        for (uint32_t i = 0; i < MotionSetCount(); ++i)
            if (Playable* mixer = StateMixer(i, side))
                for (int32_t port = 0; port < mixer->GetInputCount(); ++port)
                    if (mixer->GetInputWeight(port) > 0)
                        if (Playable* p = mixer->GetInput(port); p != nullptr && p->GetPlayableType() == kAnimationPlayableType)
                            static_cast<AnimationPlayable*>(p)->SetEventFlags(int32_t(mask));
    }

    // Runs at the start of the step after a transition ended, when the old layout of the mixers is
    // no longer needed for output.
    void EndTransitionCleanup()
    {
        for (uint32_t i = 0; i < MotionSetCount(); ++i)
            if (AnimationStateMachineMixerPlayable* mixer = Mixer(i))
                mixer->EndTransition();
        mem.m_CleanAfterTransition = false;
        mem.m_InInterruptedTransition = false;
    }

    // A motion set counts fully if its current side has any weighted input, and not at all
    // otherwise. Run later replaces the value while a transition fades a motion set in or out.
    void SetAutoWeightsFromCurrentSide()
    {
        for (uint32_t i = 0; i < mem.m_MotionSetCount; ++i)
            mem.m_MotionSetAutoWeightArray[i] = CountWeightedStateInputs(out, mem, i, kCurrentSide) != 0 ? 1.0f : 0.0f;
    }

    // ---- transitions ----

    static TransitionResult EvaluateExitTime(const TransitionConstant& transition, const TimeWindow& window)
    {
        const float e = transition.m_ExitTime;
        const float p = window.previousTime;
        const float t = window.time;
        if (e <= 1)
        {
            // The window is tested against the cycle it starts in and, if it crosses into another,
            // against the one it ends in. For 1.8 to 2.1 and exit time 0.9 the first test passes
            // with overshoot 0.2. For 1.8 to 2.2 and exit time 0.1 the second passes with
            // overshoot 0.1.
            const float ip = std::trunc(p);
            const float it = std::trunc(t);
            if (p - ip < e && e <= t - ip)
                return {true, t - ip - e};
            if (ip != it && p - it < e && e <= t - it)
                return {true, t - it - e};
            return {};
        }
        if (p < e && e <= t)
            return {true, t - e};
        return {};
    }

    TransitionResult EvaluateTransition(const TransitionConstant& transition, const TimeWindow& window) const
    {
        // A transition with neither conditions nor an exit time never passes. With both, the exit
        // time must be crossed in the same step in which the conditions hold.
        TransitionResult result{transition.m_ConditionCount > 0, 0};
        if (transition.m_HasExitTime)
        {
            result = EvaluateExitTime(transition, window);
            if (!result.passed)
                return result;
        }
        else if (!result.passed)
            return result;
        if (!ConditionsPass(transition.m_ConditionConstantArray, transition.m_ConditionCount))
            result.passed = false;
        return result;
    }

    // Follows selector states to a state; 0 when a selector leads nowhere. A
    // chain longer than the selectors it can visit is a cycle.
    uint32_t ResolveTransitionDestination(uint32_t destination)
    {
        const StateMachineBehaviourContext* context = in.behaviourSender;
        for (uint32_t hops = 0;; ++hops)
        {
            if (!SenderValid() || destination == kNoDestination)
                return 0;
            if (IsStateDestination(destination))
                return destination;
            const uint32_t selectorIndex = destination - kSelectorStateBase;
            if (selectorIndex >= c.m_SelectorStateCount)
                return 0;
            // Visiting more selectors than exist means that one has come up twice, so the walk
            // ends here instead of looping forever.
            if (hops >= c.m_SelectorStateCount)
            {
                ReportSelectorCycle();
                return 0;
            }
            const SelectorStateConstant& selector = *c.m_SelectorStateConstantArray[selectorIndex];
            // The bits add up along the path on top of the 1 set by EvaluateTransitionList: an
            // exit selector followed by an entry selector gives 1 | 4 | 2 = 7.
            mem.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
            if (context != nullptr && context->sender != nullptr && context->sender->HasStateMachineBehaviours() && context->playable != nullptr &&
                !context->playable->IsJobSafe())
            {
                SendStateMachineMessage(*context, selector.m_FullPathID, in.layerIndex, selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
                if (!SenderValid())
                    return 0;
            }
            const SelectorTransitionConstant* taken = nullptr;
            for (uint32_t k = 0; k < selector.m_TransitionCount && taken == nullptr; ++k)
            {
                const SelectorTransitionConstant& candidate = *selector.m_TransitionConstantArray[k];
                if (ConditionsPass(candidate.m_ConditionConstantArray, candidate.m_ConditionCount))
                    taken = &candidate;
            }
            if (taken == nullptr)
                return 0;
            // Triggers used by the selector's branch are consumed as well as those of the
            // transition that led here.
            MarkConsumedTriggers(taken->m_ConditionConstantArray, taken->m_ConditionCount);
            destination = taken->m_Destination;
        }
    }

    void ReportSelectorCycle() const
    {
        const StateMachineBehaviourContext* context = in.behaviourSender;
        const AnimationPlayable* playable =
            context != nullptr && context->playable != nullptr && context->playable->GetPlayableType() == kAnimationPlayableType
                ? static_cast<const AnimationPlayable*>(context->playable)
                : nullptr;
        const Object* controller = playable != nullptr ? playable->GetAnimationAsset() : nullptr;
        DebugLogMessage(FormatString("Animator Controller '%s': its entry and exit states lead to each other in a cycle; the state machine goes to its first state",
                                     controller != nullptr ? controller->GetName() : "")
                            .c_str(),
                        0, "", 0, kLogModeWarning, controller != nullptr ? controller->GetInstanceID() : 0);
    }

    // Starts the first passing transition of the list; false when none did or the sender went away.
    bool EvaluateTransitionList(const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t count, const TimeWindow& window,
                                TransitionResult& result)
    {
        for (uint32_t index = 0; index < count; ++index)
        {
            const TransitionConstant& transition = *list[index];
            result = EvaluateTransition(transition, window);
            // The self check applies outside a transition; while one is running, a transition may
            // lead back to the current state.
            if (result.passed && !transition.m_CanTransitionToSelf && !mem.m_InTransition &&
                transition.m_DestinationState == mem.m_CurrentStateIndex)
                result.passed = false;
            if (!result.passed)
                continue;
            MarkConsumedTriggers(transition.m_ConditionConstantArray, transition.m_ConditionCount);
            mem.m_InTransition = true;
            mem.m_TransitionType = 1;
            mem.m_NextStateIndex = ResolveTransitionDestination(transition.m_DestinationState);
            // Resolving may have sent messages, so the sender is checked before more of the
            // transition is written.
            if (!SenderValid())
                return false;
            mem.m_TransitionIndex = int32_t(index);
            mem.m_TransitionSourceStateIndex = window.sourceIndex;
            mem.m_TransitionTime = 0;
            mem.m_TransitionDuration = transition.m_TransitionDuration;
            mem.m_TransitionOffset = transition.m_TransitionOffset;
            mem.m_FixedTransition = transition.m_HasFixedDuration;
            mem.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : window.time;
            // Hands the start time to EvaluateState through the goto record, with stateID 0 to
            // tell it from a request by name.
            mem.m_ActiveGotoState = true;
            if (in.gotoState != nullptr)
            {
                in.gotoState->stateID = 0;
                in.gotoState->normalizedTime = mem.m_TransitionOffset;
                // Converts overshoot from cycles to seconds: 0.1 of a state lasting 2 gives 0.2.
                // An infinite duration is treated separately, since 0 times infinity would be NaN.
                in.gotoState->timeOffset = mem.m_CurrentStateDuration == kInfinity ? 0.0f : result.overshoot * mem.m_CurrentStateDuration;
            }
            out.nextMessage = kMessageEnter;
            return true;
        }
        return false;
    }

    void Run();
};

enum TransitionList
{
    kAnyStateList,
    kCurrentStateList,
    kNextStateList,
    kNoList
};

// The first passes entries are valid; the rest are filled with kNoList.
struct PassPlan
{
    int32_t passes;
    TransitionList lists[3];
};

// Chooses which lists may start a transition, in order of search. With none running these are the
// any-state list and the current state's own; during a transition its interruption source decides,
// and an unlisted source allows no interruption, not even from the any-state list.
PassPlan PlanPasses(const TransitionConstant* running)
{
    if (running == nullptr)
        return {2, {kAnyStateList, kCurrentStateList, kNoList}};
    switch (running->m_InterruptionSource)
    {
    case kInterruptionSource: return {2, {kAnyStateList, kCurrentStateList, kNoList}};
    case kInterruptionDestination: return {2, {kAnyStateList, kNextStateList, kNoList}};
    case kInterruptionSourceThenDestination: return {3, {kAnyStateList, kCurrentStateList, kNextStateList}};
    case kInterruptionDestinationThenSource: return {3, {kAnyStateList, kNextStateList, kCurrentStateList}};
    default: return {0, {kNoList, kNoList, kNoList}};
    }
}

// The pass that only admits transitions listed before the running one; -1
// when no pass is limited. Kind 0: the running transition is an any-state
// one; kind 1: it left the current state; kind 2: another state.
int32_t OrderedPass(const TransitionConstant& running, int32_t kind)
{
    // Rows follow m_InterruptionSource and columns the kind. In row 3, which searches any-state,
    // current and next in turn, a running transition that left the current state gives pass 1.
    static const int32_t table[5][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}};
    const int32_t source = running.m_InterruptionSource;
    return source >= 0 && source <= 4 ? table[source][kind] : table[0][kind];
}

// One step in order: reset messages and weights, evaluate the current side, start a goto or else a
// listed transition, advance the progress, evaluate the next side, blend, and swap sides at the
// end. Later parts read what earlier ones wrote to mem, so they can't be reordered freely.
void Step::Run()
{
    out.interrupted = false;
    out.clipsRebound = false;
    if (c.m_StateCount == 0)
    {
        for (uint32_t i = 0; i < mem.m_MotionSetCount; ++i)
            mem.m_MotionSetAutoWeightArray[i] = 0;
        return;
    }
    out.transitionEnded = false;
    out.currentMessage = out.nextMessage = out.exitMessage = kMessageNone;
    // Must come before anything is evaluated, because the weights left by the previous step tell
    // which clips received messages then.
    SetStateClipMessages(kMessageNone, kCurrentSide);
    SetStateClipMessages(kMessageNone, kNextSide);
    if (mem.m_CleanAfterTransition)
        EndTransitionCleanup();
    // No weighted input means that the current side hasn't been set up yet, and a reset graph has
    // lost its clips. A frozen pose has no clips to bind, so it is left out.
    if ((MotionSetCount() > 0 && CountWeightedStateInputs(out, mem, 0, kCurrentSide) == 0) ||
        (mem.m_ResetPlayableGraph && !mem.m_InInterruptedTransition))
        BindStateClips(kCurrentSide);
    for (uint32_t i = 0; i < MotionSetCount(); ++i)
        if (AnimationStateMachineMixerPlayable* mixer = Mixer(i))
        {
            // The current side has full weight by default; the blend near the end changes this
            // while a transition runs.
            mixer->SetInputWeight(0, 1);
            mixer->SetInputWeight(1, 0);
        }
    // Kept now because evaluating the current state overwrites it, and the exit time windows need
    // the start of the step.
    const float previousTime = mem.m_CurrentStatePreviousTime;

    if (!mem.m_InInterruptedTransition)
        EvaluateState(kCurrentSide, out.currentMessage, false);
    else if (const StateConstant* current = State(kCurrentSide))
    {
        const float speed = std::fabs(ComputeStateSpeed(*current, kCurrentSide));
        mem.m_CurrentStateDuration = speed == 0 ? kInfinity : mem.m_NextStateBaseDuration / speed;
        out.currentMessage = kMessageUpdate;
    }

    const bool wasInTransition = mem.m_InTransition;
    if (wasInTransition)
    {
        // Saves the next state before a goto or another transition can replace it.
        mem.m_InterruptedStateIndex = mem.m_NextStateIndex;
        mem.m_InterruptedStatePreviousTime = mem.m_NextStatePreviousTime;
        mem.m_InterruptedStateDuration = mem.m_NextStateDuration;
        mem.m_InterruptedStateSpeedModifier = mem.m_NextStateSpeedModifier;
    }
    SetAutoWeightsFromCurrentSide();

    bool gotoStarted = false;
    if (mem.m_ActiveGotoState && in.gotoState != nullptr)
    {
        // If no state matches, nothing is changed and the request remains active.
        const int32_t state = FindStateIndex(c, in.gotoState->stateID);
        if (state >= 0)
        {
            const GotoStateInfo& request = *in.gotoState;
            mem.m_ActiveGotoState = false;
            mem.m_InTransition = true;
            mem.m_InDynamicTransition = true;
            mem.m_NextStateIndex = uint32_t(state);
            // Index -1 makes GetActiveTransition return null, since a goto has no transition
            // record behind it.
            mem.m_TransitionIndex = -1;
            mem.m_TransitionSourceStateIndex = -1;
            mem.m_TransitionDuration = request.transitionDuration;
            mem.m_TransitionOffset = request.normalizedTime;
            mem.m_TransitionTime = request.transitionTime;
            mem.m_FixedTransition = request.fixedDuration;
            mem.m_TransitionStartTime = mem.m_CurrentStatePreviousTime;
            mem.m_NextStatePreviousTime = request.normalizedTime + request.transitionTime;
            out.interrupted = wasInTransition;
            out.nextMessage = kMessageEnter;
            gotoStarted = true;
        }
    }

    if (in.behaviourSender == nullptr)
        return;

    // Looked up before the search, which overwrites the transition indices in mem when it
    // succeeds.
    const TransitionConstant* running = GetActiveTransition(c, mem);
    const PassPlan plan = PlanPasses(running);
    const float scaledStep = in.deltaTime * in.speed;
    bool transitionStarted = false;
    TransitionResult started;
    // A transition begun by a goto can't be interrupted by listed transitions, but another goto
    // can still replace it.
    if (!gotoStarted && !mem.m_InDynamicTransition)
    {
        int32_t orderedPass = 0;
        int32_t sourceKind = 0;
        const bool ordered = wasInTransition && running != nullptr && running->m_OrderedInterruption;
        if (ordered)
        {
            sourceKind = mem.m_TransitionSourceStateIndex == -1 ? 0 : uint32_t(mem.m_TransitionSourceStateIndex) == mem.m_CurrentStateIndex ? 1 : 2;
            orderedPass = OrderedPass(*running, sourceKind);
        }
        const int32_t runningIndex = mem.m_TransitionIndex;
        for (int32_t pass = 0; pass < plan.passes && !transitionStarted; ++pass)
        {
            const OffsetPtr<OffsetPtr<TransitionConstant>>* list = nullptr;
            uint32_t count = 0;
            TimeWindow window;
            const TransitionList kind = plan.lists[pass];
            if (kind == kAnyStateList)
            {
                list = &c.m_AnyStateTransitionConstantArray;
                count = c.m_AnyStateTransitionCount;
                window = {mem.m_CurrentStatePreviousTime, previousTime, -1};
            }
            else
            {
                const uint32_t source = kind == kNextStateList ? mem.m_NextStateIndex : mem.m_CurrentStateIndex;
                if (source >= c.m_StateCount)
                    continue;
                const StateConstant& state = *c.m_StateConstantArray[source];
                list = &state.m_TransitionConstantArray;
                count = state.m_TransitionCount;
                if (kind == kNextStateList)
                {
                    const float duration = mem.m_NextStateDuration;
                    // The next side hasn't been advanced yet in this step, so its window is
                    // rebuilt backwards from the stored time: a scaled step of 0.1 in a state
                    // lasting 2 starts 0.05 earlier.
                    window = {mem.m_NextStatePreviousTime, mem.m_NextStatePreviousTime - (duration != 0 ? scaledStep / duration : 0.0f), int32_t(source)};
                }
                else
                    window = {mem.m_CurrentStatePreviousTime, previousTime, int32_t(source)};
            }
            // Ordered interruption admits transitions of higher priority than the running one. If
            // that has index 2 in the current state's list, only entries 0 and 1 of the list
            // remain, and later passes are emptied.
            if (ordered && orderedPass >= 0)
            {
                if (pass > orderedPass)
                    count = 0;
                else if (pass == orderedPass && sourceKind != 2)
                    count = std::min(count, uint32_t(std::max(runningIndex, 0)));
            }
            transitionStarted = EvaluateTransitionList(*list, count, window, started);
            if (!SenderValid())
                return;
            out.interrupted = wasInTransition && transitionStarted;
        }
    }

    if (out.interrupted)
    {
        out.exitMessage = kMessageExit;
        // The mixers are switched to a frozen pose once. A further interruption keeps that setup
        // and merely captures the pose anew.
        if (!mem.m_InInterruptedTransition)
        {
            for (uint32_t i = 0; i < MotionSetCount(); ++i)
                if (AnimationStateMachineMixerPlayable* mixer = Mixer(i))
                    mixer->BeginInterruption(out.ikOnFeet);
            mem.m_InInterruptedTransition = true;
        }
        for (uint32_t i = 0; i < MotionSetCount(); ++i)
            if (AnimationStateMachineMixerPlayable* mixer = Mixer(i))
                if (AnimationPosePlayable* pose = mixer->GetPosePlayable())
                    pose->m_CapturePending = true;
    }

    if (!mem.m_InTransition)
        return;
    const bool startedNow = transitionStarted || gotoStarted;
    if (startedNow || mem.m_ResetPlayableGraph)
        BindStateClips(kNextSide);
    const bool fixed = mem.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    float fraction = 0;
    // A transition found in this step advances by its overshoot alone, because the rest of the
    // step was still spent in the source state. A goto or a running transition advances by the
    // whole step.
    if (!transitionStarted)
    {
        // Progress is counted in seconds for a fixed duration and in cycles of the current state
        // otherwise. With transition duration 0.25 and a step of 0.05, a fixed one gains 0.2,
        // while one leaving a state of duration 2 gains 0.1.
        const float d = fixed ? 1.0f : (mem.m_CurrentStateDuration == 0 ? 1.0f : mem.m_CurrentStateDuration);
        fraction = scaledStep / d;
    }
    const float overshootScale = fixed ? (mem.m_CurrentStateDuration == kInfinity ? 1.0f : mem.m_CurrentStateDuration) : 1.0f;
    const float overshoot = transitionStarted ? started.overshoot : 0.0f;
    // A duration of 0 finishes the transition within this step and avoids dividing by zero.
    if (mem.m_TransitionDuration == 0)
        mem.m_TransitionTime += 1;
    else
        mem.m_TransitionTime += (fraction + overshoot * overshootScale) / mem.m_TransitionDuration;

    EvaluateState(kNextSide, out.nextMessage, gotoStarted);
    if (const StateConstant* next = State(kNextSide))
        out.ikOnFeet = out.ikOnFeet || next->m_IKOnFeet;
    // Placed after the evaluation, because the next side's clips receive their weights there and
    // unweighted clips are skipped.
    if (startedNow)
        SetStateClipMessages(kMessageEnter, kNextSide);

    const float w = std::fmin(std::fmax(mem.m_TransitionTime, 0.0f), 1.0f);
    // If one side alone has something to show, the mixer gives it full weight and the motion set
    // as a whole fades instead. At w = 0.3 a set that appears gets automatic weight 0.3, and one
    // that disappears gets 0.7.
    for (uint32_t i = 0; i < MotionSetCount(); ++i)
    {
        const bool currentWeighted = CountWeightedStateInputs(out, mem, i, kCurrentSide) != 0;
        const bool nextWeighted = CountWeightedStateInputs(out, mem, i, kNextSide) != 0;
        float m = w;
        if (!currentWeighted && nextWeighted)
        {
            if (i < mem.m_MotionSetCount)
                mem.m_MotionSetAutoWeightArray[i] = w;
            m = 1;
        }
        else if (!nextWeighted && currentWeighted)
        {
            if (i < mem.m_MotionSetCount)
                mem.m_MotionSetAutoWeightArray[i] = 1 - w;
            m = 0;
        }
        if (AnimationStateMachineMixerPlayable* mixer = Mixer(i))
        {
            mixer->SetInputWeight(0, 1 - m);
            mixer->SetInputWeight(1, m);
        }
    }

    // The exit record and exit messages are written while the current side still names the state
    // being left; after that the next state's values become the current ones. The order matters,
    // since the copy destroys the old values.
    if (mem.m_TransitionTime >= 1)
    {
        out.transitionEnded = true;
        mem.m_ExitStateIndex = mem.m_CurrentStateIndex;
        mem.m_ExitStatePreviousTime = mem.m_CurrentStatePreviousTime;
        mem.m_ExitStateDuration = mem.m_CurrentStateDuration;
        mem.m_ExitStateSpeedModifier = mem.m_CurrentStateSpeedModifier;
        out.currentMessage = kMessageExit;
        SetStateClipMessages(kMessageExit, kCurrentSide);
        mem.m_InTransition = false;
        mem.m_InDynamicTransition = false;
        mem.m_TransitionTime = 0;
        mem.m_TransitionOffset = 0;
        mem.m_TransitionIndex = -1;
        mem.m_TransitionSourceStateIndex = -1;
        mem.m_CurrentStateIndex = mem.m_NextStateIndex;
        mem.m_CurrentStatePreviousTime = mem.m_NextStatePreviousTime;
        mem.m_CurrentStateDuration = mem.m_NextStateDuration;
        mem.m_CurrentStateSpeedModifier = mem.m_NextStateSpeedModifier;
        // The mixers still hold the finished state on their next side for this step's output, so
        // moving it over waits until the next step begins.
        mem.m_CleanAfterTransition = true;
    }
}
} // namespace

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    Step{constant, input, output, memory, workspace}.Run();
}

// Sets up the first state without looking for transitions. Clips are bound first because
// evaluation reads their lengths, and the automatic weights come last because they depend on the
// input weights it sets.
void InitializeStateMachineGraph(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                                 StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    if (constant.m_StateCount == 0)
        return;
    Step step{constant, input, output, memory, workspace};
    step.BindStateClips(kCurrentSide);
    step.EvaluateState(kCurrentSide, output.currentMessage, false);
    step.SetAutoWeightsFromCurrentSide();
}

// Lets the caller tell a step cut short by an invalid sender from a completed one.
bool StateMachineEvaluationAborted(const StateMachineInput& input)
{
    const StateMachineBehaviourContext* context = input.behaviourSender;
    return context != nullptr && context->sender != nullptr && !context->sender->IsValid();
}

// Accepts a full path, path or name id. Several states may share a name, in which case the lowest
// index wins; -1 means no match.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateCount; ++i)
    {
        const StateConstant& state = *constant.m_StateConstantArray[i];
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return int32_t(i);
    }
    return -1;
}

// Returns null when no listed transition is active or when a stored index lies outside the
// constant. Source -1 selects the any-state list, so the same transition index means different
// records depending on the source.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < constant.m_AnyStateTransitionCount ? constant.m_AnyStateTransitionConstantArray[index].Get() : nullptr;
    const uint32_t source = uint32_t(memory.m_TransitionSourceStateIndex);
    if (source >= constant.m_StateCount)
        return nullptr;
    const StateConstant& state = *constant.m_StateConstantArray[source];
    return index < state.m_TransitionCount ? state.m_TransitionConstantArray[index].Get() : nullptr;
}

// The motion set is mapped through an index array, so sets can share a tree. A negative index
// means that the state has no tree for that set.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
}

uint32_t CountWeightedStateInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet, StateMachineSide side)
{
    // A frozen pose has no state mixer to inspect, yet it does contribute, so it counts as one
    // input.
    if (side == kCurrentSide && memory.m_InInterruptedTransition)
        return 1;
    if (output.stateMachineMixers == nullptr)
        return 0;
    auto* mixer = dynamic_cast<AnimationStateMachineMixerPlayable*>(output.stateMachineMixers[motionSet]);
    if (mixer == nullptr || mixer->GetInputCount() <= side)
        return 0;
    const Playable* state = mixer->GetInput(side);
    if (state == nullptr)
        return 0;
    uint32_t count = 0;
    // The pose port is counted along with the clips, so a side showing its default pose is not
    // treated as empty.
    for (int32_t port = 0; port < state->GetInputCount(); ++port)
        count += state->GetInputWeight(port) != 0;
    return count;
}
} // namespace animation
