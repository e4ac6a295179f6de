#include "Runtime/Animation/Data/ControllerValidation.h"

#include <string>

#include "Runtime/Serialize/TypeTreeReader.h"

namespace animation
{
void RegisterControllerFieldNameConversions()
{
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldNameConversion("StateConstant", "m_ID", "m_PathID");
}

namespace
{
// Walks the tree once; the first fault found is the answer.
class ControllerChecker
{
public:
    ControllerChecker(uint32_t clipCount, std::string* error) : m_ClipCount(clipCount), m_Error(error) {}

    bool Check(const ControllerConstant& controller)
    {
        if (!Array(controller.m_LayerCount, controller.m_LayerArray, "layer array") ||
            !Array(controller.m_StateMachineCount, controller.m_StateMachineArray, "state machine array"))
            return false;
        for (uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
            if (!StateMachine(*controller.m_StateMachineArray[i], i))
                return false;
        for (uint32_t i = 0; i < controller.m_LayerCount; ++i)
            if (!Layer(controller, *controller.m_LayerArray[i], i))
                return false;
        return Values(controller.m_Values.Get(), controller.m_DefaultValues.Get());
    }

private:
    bool Fail(const std::string& reason)
    {
        if (m_Error)
            *m_Error = reason;
        return false;
    }

    // Every counted array has its storage and, for arrays of records, every
    // element its record.
    template<class T>
    bool Array(uint32_t count, const OffsetPtr<T>& data, const char* what)
    {
        if (count != 0 && data.IsNull())
            return Fail(std::string(what) + " has no storage for its " + std::to_string(count) + " entries");
        return true;
    }
    template<class T>
    bool Array(uint32_t count, const OffsetPtr<OffsetPtr<T>>& data, const char* what)
    {
        if (count != 0 && data.IsNull())
            return Fail(std::string(what) + " has no storage for its " + std::to_string(count) + " entries");
        for (uint32_t i = 0; i < count; ++i)
            if (data[i].IsNull())
                return Fail(std::string(what) + " entry " + std::to_string(i) + " is missing");
        return true;
    }

    bool Layer(const ControllerConstant& controller, const LayerConstant& layer, uint32_t index)
    {
        const std::string name = "layer " + std::to_string(index);
        if (layer.m_StateMachineIndex >= controller.m_StateMachineCount)
            return Fail(name + " names state machine " + std::to_string(layer.m_StateMachineIndex) + " of " +
                std::to_string(controller.m_StateMachineCount));
        const StateMachineConstant& machine = *controller.m_StateMachineArray[layer.m_StateMachineIndex];
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount && !(machine.m_MotionSetCount == 0 && layer.m_StateMachineMotionSetIndex == 0))
            return Fail(name + " names motion set " + std::to_string(layer.m_StateMachineMotionSetIndex) + " of " +
                std::to_string(machine.m_MotionSetCount));
        if (const SkeletonMask* mask = layer.m_SkeletonMask.Get())
            return Array(mask->m_Count, mask->m_Data, "skeleton mask");
        return true;
    }

    bool Destination(uint32_t destination, const StateMachineConstant& machine, const std::string& where)
    {
        if (destination == kNoDestination || destination < machine.m_StateCount)
            return true;
        if (destination >= kSelectorStateBase && destination - kSelectorStateBase < machine.m_SelectorStateCount)
            return true;
        return Fail(where + " leads to " + std::to_string(destination) + ", which names no state or selector");
    }

    bool Conditions(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions)
    {
        return Array(count, conditions, "condition array");
    }

    bool Transitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, const StateMachineConstant& machine,
        const std::string& where)
    {
        if (!Array(count, transitions, (where + " transition array").c_str()))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransitionConstant& transition = *transitions[i];
            const std::string name = where + " transition " + std::to_string(i);
            if (!Conditions(transition.m_ConditionCount, transition.m_ConditionConstantArray) ||
                !Destination(transition.m_DestinationState, machine, name))
                return false;
        }
        return true;
    }

    bool StateMachine(const StateMachineConstant& machine, uint32_t index)
    {
        const std::string name = "state machine " + std::to_string(index);
        if (!Array(machine.m_StateCount, machine.m_StateConstantArray, (name + " state array").c_str()) ||
            !Array(machine.m_SelectorStateCount, machine.m_SelectorStateConstantArray, (name + " selector array").c_str()))
            return false;
        if (machine.m_DefaultState >= machine.m_StateCount && !(machine.m_StateCount == 0 && machine.m_DefaultState == 0))
            return Fail(name + " starts in state " + std::to_string(machine.m_DefaultState) + " of " + std::to_string(machine.m_StateCount));
        if (!Transitions(machine.m_AnyStateTransitionCount, machine.m_AnyStateTransitionConstantArray, machine, name + " any-state"))
            return false;
        for (uint32_t i = 0; i < machine.m_SelectorStateCount; ++i)
        {
            const SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[i];
            const std::string where = name + " selector " + std::to_string(i);
            if (!Array(selector.m_TransitionCount, selector.m_TransitionConstantArray, (where + " choice array").c_str()))
                return false;
            for (uint32_t j = 0; j < selector.m_TransitionCount; ++j)
            {
                const SelectorTransitionConstant& choice = *selector.m_TransitionConstantArray[j];
                if (!Conditions(choice.m_ConditionCount, choice.m_ConditionConstantArray) ||
                    !Destination(choice.m_Destination, machine, where + " choice " + std::to_string(j)))
                    return false;
            }
        }
        for (uint32_t i = 0; i < machine.m_StateCount; ++i)
            if (!State(*machine.m_StateConstantArray[i], machine, name + " state " + std::to_string(i)))
                return false;
        return true;
    }

    bool State(const StateConstant& state, const StateMachineConstant& machine, const std::string& name)
    {
        if (!Transitions(state.m_TransitionCount, state.m_TransitionConstantArray, machine, name) ||
            !Array(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, (name + " motion index array").c_str()) ||
            !Array(state.m_BlendTreeCount, state.m_BlendTreeConstantArray, (name + " blend tree array").c_str()))
            return false;
        if (state.m_BlendTreeConstantIndexCount != machine.m_MotionSetCount)
            return Fail(name + " has " + std::to_string(state.m_BlendTreeConstantIndexCount) + " motions for " +
                std::to_string(machine.m_MotionSetCount) + " motion sets");
        for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
        {
            const int32_t tree = state.m_BlendTreeConstantIndexArray[i];
            if (tree != -1 && (tree < 0 || static_cast<uint32_t>(tree) >= state.m_BlendTreeCount))
                return Fail(name + " motion set " + std::to_string(i) + " names blend tree " + std::to_string(tree) + " of " +
                    std::to_string(state.m_BlendTreeCount));
        }
        for (uint32_t i = 0; i < state.m_BlendTreeCount; ++i)
            if (!Tree(*state.m_BlendTreeConstantArray[i], name + " blend tree " + std::to_string(i)))
                return false;
        return true;
    }

    bool Tree(const BlendTreeConstant& tree, const std::string& name)
    {
        if (!Array(tree.m_NodeCount, tree.m_NodeArray, (name + " node array").c_str()))
            return false;
        if (tree.m_NodeCount == 0)
            return Fail(name + " has no nodes");
        for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
            if (!Node(*tree.m_NodeArray[i], i, tree.m_NodeCount, name + " node " + std::to_string(i)))
                return false;
        return true;
    }

    bool Node(const BlendTreeNodeConstant& node, uint32_t index, uint32_t nodeCount, const std::string& name)
    {
        if (!Array(node.m_ChildCount, node.m_ChildIndices, (name + " child array").c_str()))
            return false;
        if (node.IsLeaf())
        {
            if (node.m_ClipID >= m_ClipCount)
                return Fail(name + " plays clip " + std::to_string(node.m_ClipID) + " of " + std::to_string(m_ClipCount));
            if (node.m_ChildCount != 0)
                return Fail(name + " is a leaf with children");
            return true;
        }
        const uint32_t n = node.m_ChildCount;
        for (uint32_t j = 0; j < n; ++j)
            if (node.m_ChildIndices[j] <= index || node.m_ChildIndices[j] >= nodeCount)
                return Fail(name + " has child " + std::to_string(node.m_ChildIndices[j]) + ", not a later node of " + std::to_string(nodeCount));
        if (n == 0)
            return true;
        switch (node.m_BlendType)
        {
            case kBlend1d:
            {
                const Blend1dDataConstant* data = node.m_Blend1dData.Get();
                if (!data || data->m_ChildCount != n || !Array(data->m_ChildCount, data->m_ChildThresholdArray, "threshold array"))
                    return Fail(name + " has no threshold for each of its " + std::to_string(n) + " children");
                return true;
            }
            case kBlend2dSimpleDirectional:
            case kBlend2dFreeformDirectional:
            case kBlend2dFreeformCartesian:
                return Blend2d(node, n, name);
            case kBlendDirect:
            {
                const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
                if (!data || data->m_ChildBlendEventIDCount != n || !Array(n, data->m_ChildBlendEventIDArray, "parameter array"))
                    return Fail(name + " has no parameter for each of its " + std::to_string(n) + " children");
                return true;
            }
            default:
                return Fail(name + " has blend type " + std::to_string(node.m_BlendType));
        }
    }

    bool Blend2d(const BlendTreeNodeConstant& node, uint32_t n, const std::string& name)
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (!data || data->m_ChildPositionCount != n || !Array(n, data->m_ChildPositionArray, "position array"))
            return Fail(name + " has no position for each of its " + std::to_string(n) + " children");
        if (node.m_BlendType == kBlend2dSimpleDirectional)
            return true;
        const uint64_t pairs = static_cast<uint64_t>(n) * n;
        if (node.m_BlendType == kBlend2dFreeformDirectional &&
            (data->m_ChildMagnitudeCount != n || !Array(n, data->m_ChildMagnitudeArray, "magnitude array")))
            return Fail(name + " has no magnitude for each of its " + std::to_string(n) + " children");
        if (data->m_ChildPairVectorCount != pairs || data->m_ChildPairAvgMagInvCount != pairs ||
            !Array(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, "pair vector array") ||
            !Array(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, "pair magnitude array"))
            return Fail(name + " has not " + std::to_string(pairs) + " pair entries for its " + std::to_string(n) + " children");
        if (data->m_ChildNeighborListCount != n || !Array(n, data->m_ChildNeighborListArray, "neighbour array"))
            return Fail(name + " has no neighbour list for each of its " + std::to_string(n) + " children");
        for (uint32_t j = 0; j < n; ++j)
        {
            const MotionNeighborList& list = data->m_ChildNeighborListArray[j];
            if (!Array(list.m_Count, list.m_NeighborArray, "neighbour list"))
                return false;
            for (uint32_t k = 0; k < list.m_Count; ++k)
                if (list.m_NeighborArray[k] >= n)
                    return Fail(name + " child " + std::to_string(j) + " has neighbour " + std::to_string(list.m_NeighborArray[k]) + " of " +
                        std::to_string(n));
        }
        return true;
    }

    bool Values(const ValueArrayConstant* constant, const ValueArray* defaults)
    {
        const uint32_t count = constant ? constant->m_Count : 0;
        if (constant && !Array(constant->m_Count, constant->m_ValueArray, "parameter description"))
            return false;
        if (defaults &&
            (!Array(defaults->m_PositionCount, defaults->m_PositionValues, "default positions") ||
                !Array(defaults->m_QuaternionCount, defaults->m_QuaternionValues, "default quaternions") ||
                !Array(defaults->m_ScaleCount, defaults->m_ScaleValues, "default scales") ||
                !Array(defaults->m_FloatCount, defaults->m_FloatValues, "default floats") ||
                !Array(defaults->m_IntCount, defaults->m_IntValues, "default integers") ||
                !Array(defaults->m_BoolCount, defaults->m_BoolValues, "default booleans")))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const ValueConstant& value = constant->m_ValueArray[i];
            uint32_t available = 0;
            switch (value.m_Type)
            {
                case kFloatValue: available = defaults ? defaults->m_FloatCount : 0; break;
                case kIntValue: available = defaults ? defaults->m_IntCount : 0; break;
                case kBoolValue:
                case kTriggerValue: available = defaults ? defaults->m_BoolCount : 0; break;
                case kPositionValue: available = defaults ? defaults->m_PositionCount : 0; break;
                case kQuaternionValue: available = defaults ? defaults->m_QuaternionCount : 0; break;
                case kScaleValue: available = defaults ? defaults->m_ScaleCount : 0; break;
                default: continue;
            }
            if (value.m_Index >= available)
                return Fail("parameter " + std::to_string(i) + " has index " + std::to_string(value.m_Index) + " of " + std::to_string(available) +
                    " default values");
        }
        return true;
    }

    uint32_t m_ClipCount;
    std::string* m_Error;
};
} // namespace

bool ValidateControllerConstant(const ControllerConstant& controller, uint32_t clipCount, std::string* error)
{
    return ControllerChecker(clipCount, error).Check(controller);
}
} // namespace animation
