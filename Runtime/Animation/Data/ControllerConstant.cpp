/*
 * Registers alternative names for some controller fields, and checks a ControllerConstant so that
 * code can follow its counts, indices and pointers without leaving its arrays. The checker goes
 * through the state machines with their selectors, states, transitions and blend trees, then the
 * layers, then the parameters and their defaults. At each level an array's storage is checked
 * before its elements are read, and the later checks lean on that order. The first fault ends the
 * walk, and a chain of Where records on the call stack tells where it lies.
 */
#include "Runtime/Animation/Data/ControllerValidation.h"

#include <string>

#include "Runtime/Serialize/TypeTreeReader.h"

namespace animation
{
// Each call gives a type, a field name and the member name that the code here uses in its place.
// The conversions are registered per type: m_ID becomes m_PathID for StateConstant only, while
// TransitionConstant has an m_ID of its own.
void RegisterControllerFieldNameConversions()
{
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldNameConversion("StateConstant", "m_ID", "m_PathID");
}

namespace
{
// Where a fault lies ("state machine 0 state 2 blend tree 0 node 1"); its
// text is made only for a refusal.
struct Where
{
    // Points to a Where in a calling function's frame or to a temporary of the current call, so a
    // Where is passed down by reference and must not be stored.
    const Where* parent;
    const char* what;
    // Stays -1 for a place without a number, such as "any-state"; Text() then prints the word
    // alone.
    int64_t index = -1;

    // Builds the text from the outermost place inwards by asking the parent first. A root with an
    // empty word adds nothing, so faults of the controller itself carry no prefix.
    std::string Text() const
    {
        std::string text;
        if (parent)
            text = parent->Text();
        if (*what)
        {
            if (!text.empty())
                text.append(1, ' ');
            text.append(what);
        }
        if (index >= 0)
        {
            text.append(1, ' ');
            text.append(std::to_string(index));
        }
        return text;
    }
};

// Takes 64 bits so that it prints the 32-bit counts as well as the pair count of a freeform blend.
std::string Number(uint64_t n) { return std::to_string(n); }

// Walks the tree once; the first fault found is the answer.
class ControllerChecker
{
public:
    // clipCount is the number of clips that leaves may refer to. `error` may be null, in which
    // case only the result is reported.
    ControllerChecker(uint32_t clipCount, std::string* error) : m_ClipCount(clipCount), m_Error(error) {}

    // Both arrays are checked before either loop, since the loops dereference each entry and
    // Layer() also reaches into the state machine array.
    bool Check(const ControllerConstant& controller)
    {
        const Where root{nullptr, ""};
        if (!Array(root, controller.m_LayerCount, controller.m_LayerArray, "layer array") ||
            !Array(root, controller.m_StateMachineCount, controller.m_StateMachineArray, "state machine array"))
            return false;
        for (uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
            if (!StateMachine(*controller.m_StateMachineArray[i], Where{nullptr, "state machine", i}))
                return false;
        for (uint32_t i = 0; i < controller.m_LayerCount; ++i)
            if (!Layer(controller, *controller.m_LayerArray[i], Where{nullptr, "layer", i}))
                return false;
        return Values(controller.m_Values.Get(), controller.m_DefaultValues.Get());
    }

private:
    // Writes the place, a space and the reason, for example "layer 1 names state machine 3 of 2".
    // It replaces whatever the string held; the first fault is the one that remains because
    // callers return at once.
    bool Fail(const Where& where, const std::string& reason)
    {
        if (m_Error)
        {
            *m_Error = where.Text();
            if (!m_Error->empty())
                m_Error->append(1, ' ');
            m_Error->append(reason);
        }
        return false;
    }

    // Every counted array has its storage and, for arrays of records, every
    // element its record.
    template<class T>
    bool Array(const Where& where, uint32_t count, const OffsetPtr<T>& data, const char* what)
    {
        // A count of zero needs no storage, so a null pointer is fine there. The values of the
        // elements are not looked at.
        if (count != 0 && data.IsNull())
            return Fail(where, std::string(what) + " has no storage for its " + Number(count) + " entries");
        return true;
    }
    // Chosen by overload resolution for arrays of pointers, being the more specialised of the two.
    // After it succeeds, callers may dereference any entry below `count`; an absent one is
    // reported as, say, "state array entry 3 is missing".
    template<class T>
    bool Array(const Where& where, uint32_t count, const OffsetPtr<OffsetPtr<T>>& data, const char* what)
    {
        if (count != 0 && data.IsNull())
            return Fail(where, std::string(what) + " has no storage for its " + Number(count) + " entries");
        for (uint32_t i = 0; i < count; ++i)
            if (data[i].IsNull())
                return Fail(where, std::string(what) + " entry " + Number(i) + " is missing");
        return true;
    }

    bool Layer(const ControllerConstant& controller, const LayerConstant& layer, const Where& where)
    {
        // Has to come before the next line, which uses the index to fetch the machine.
        if (layer.m_StateMachineIndex >= controller.m_StateMachineCount)
            return Fail(where, "names state machine " + Number(layer.m_StateMachineIndex) + " of " + Number(controller.m_StateMachineCount));
        const StateMachineConstant& machine = *controller.m_StateMachineArray[layer.m_StateMachineIndex];
        // The index must be below the machine's motion set count, except that index 0 is accepted
        // for a machine with no motion sets.
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount && !(machine.m_MotionSetCount == 0 && layer.m_StateMachineMotionSetIndex == 0))
            return Fail(where, "names motion set " + Number(layer.m_StateMachineMotionSetIndex) + " of " + Number(machine.m_MotionSetCount));
        // The mask is optional: a layer without one passes.
        if (const SkeletonMask* mask = layer.m_SkeletonMask.Get())
            return Array(where, mask->m_Count, mask->m_Data, "skeleton mask");
        return true;
    }

    // A destination is one of three things: kNoDestination, a state index, or kSelectorStateBase
    // plus a selector index. With two selectors, the base plus 1 is accepted and the base plus 2
    // is refused.
    bool Destination(uint32_t destination, const StateMachineConstant& machine, const Where& where)
    {
        if (destination == kNoDestination || destination < machine.m_StateCount)
            return true;
        // The first comparison guards the subtraction, which is unsigned and would wrap around for
        // a destination below the base.
        if (destination >= kSelectorStateBase && destination - kSelectorStateBase < machine.m_SelectorStateCount)
            return true;
        return Fail(where, "leads to " + Number(destination) + ", which names no state or selector");
    }

    // Shared by the any-state transitions and those of each state. It checks where a transition
    // leads and that its conditions exist, not what the conditions hold.
    bool Transitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, const StateMachineConstant& machine,
        const Where& where)
    {
        if (!Array(where, count, transitions, "transition array"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransitionConstant& transition = *transitions[i];
            const Where here{&where, "transition", i};
            if (!Array(here, transition.m_ConditionCount, transition.m_ConditionConstantArray, "condition array") ||
                !Destination(transition.m_DestinationState, machine, here))
                return false;
        }
        return true;
    }

    bool StateMachine(const StateMachineConstant& machine, const Where& where)
    {
        // Establishes that every state and selector record is present, which the loops below rely
        // on when they dereference them.
        if (!Array(where, machine.m_StateCount, machine.m_StateConstantArray, "state array") ||
            !Array(where, machine.m_SelectorStateCount, machine.m_SelectorStateConstantArray, "selector array"))
            return false;
        // A machine without states passes only with a default state of 0; otherwise the default
        // must be an existing state.
        if (machine.m_DefaultState >= machine.m_StateCount && !(machine.m_StateCount == 0 && machine.m_DefaultState == 0))
            return Fail(where, "starts in state " + Number(machine.m_DefaultState) + " of " + Number(machine.m_StateCount));
        // The temporary Where lives until the whole call has returned, so the records made inside
        // may point to it. A fault reads "state machine 0 any-state transition 1 ...".
        if (!Transitions(machine.m_AnyStateTransitionCount, machine.m_AnyStateTransitionConstantArray, machine, Where{&where, "any-state"}))
            return false;
        for (uint32_t i = 0; i < machine.m_SelectorStateCount; ++i)
        {
            const SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[i];
            const Where here{&where, "selector", i};
            if (!Array(here, selector.m_TransitionCount, selector.m_TransitionConstantArray, "choice array"))
                return false;
            // A selector's choices follow the same destination rule as transitions, so a choice
            // may lead on to another selector.
            for (uint32_t j = 0; j < selector.m_TransitionCount; ++j)
            {
                const SelectorTransitionConstant& choice = *selector.m_TransitionConstantArray[j];
                const Where at{&here, "choice", j};
                if (!Array(at, choice.m_ConditionCount, choice.m_ConditionConstantArray, "condition array") ||
                    !Destination(choice.m_Destination, machine, at))
                    return false;
            }
        }
        for (uint32_t i = 0; i < machine.m_StateCount; ++i)
            if (!State(*machine.m_StateConstantArray[i], machine, Where{&where, "state", i}))
                return false;
        return true;
    }

    bool State(const StateConstant& state, const StateMachineConstant& machine, const Where& where)
    {
        if (!Transitions(state.m_TransitionCount, state.m_TransitionConstantArray, machine, where) ||
            !Array(where, state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, "motion index array") ||
            !Array(where, state.m_BlendTreeCount, state.m_BlendTreeConstantArray, "blend tree array"))
            return false;
        // The motion index array is read by motion set, so it needs exactly one entry for each set
        // of the machine.
        if (state.m_BlendTreeConstantIndexCount != machine.m_MotionSetCount)
            return Fail(where, "has " + Number(state.m_BlendTreeConstantIndexCount) + " motions for " + Number(machine.m_MotionSetCount) + " motion sets");
        for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
        {
            const int32_t tree = state.m_BlendTreeConstantIndexArray[i];
            // -1 means that the state has no tree for this motion set. Other negative values are
            // refused before the cast, which would turn them into large unsigned numbers. With two
            // trees, the indices 0 and 1 are accepted and 2 is refused.
            if (tree != -1 && (tree < 0 || static_cast<uint32_t>(tree) >= state.m_BlendTreeCount))
                return Fail(Where{&where, "motion set", i}, "names blend tree " + std::to_string(tree) + " of " + Number(state.m_BlendTreeCount));
        }
        for (uint32_t i = 0; i < state.m_BlendTreeCount; ++i)
            if (!Tree(*state.m_BlendTreeConstantArray[i], Where{&where, "blend tree", i}))
                return false;
        return true;
    }

    bool Tree(const BlendTreeConstant& tree, const Where& where)
    {
        if (!Array(where, tree.m_NodeCount, tree.m_NodeArray, "node array"))
            return false;
        // Guarantees that node 0 exists in every accepted tree.
        if (tree.m_NodeCount == 0)
            return Fail(where, "has no nodes");
        for (uint32_t i = 0; i < tree.m_NodeCount; ++i)
            if (!Node(*tree.m_NodeArray[i], i, tree.m_NodeCount, Where{&where, "node", i}))
                return false;
        return true;
    }

    // `index` is the node's own position in the tree's flat array, needed to judge the order of
    // its children.
    bool Node(const BlendTreeNodeConstant& node, uint32_t index, uint32_t nodeCount, const Where& where)
    {
        if (!Array(where, node.m_ChildCount, node.m_ChildIndices, "child array"))
            return false;
        if (node.IsLeaf())
        {
            // With a clip count of 0, any leaf is refused.
            if (node.m_ClipID >= m_ClipCount)
                return Fail(where, "plays clip " + Number(node.m_ClipID) + " of " + Number(m_ClipCount));
            if (node.m_ChildCount != 0)
                return Fail(where, "is a leaf with children");
            return true;
        }
        const uint32_t n = node.m_ChildCount;
        // Children must come after their parent in the array. In a tree of five nodes, node 2 may
        // have the children 3 and 4, but not 0, 1 or itself. Each step down therefore raises the
        // index, so no cycle is possible and a descent from the root ends.
        for (uint32_t j = 0; j < n; ++j)
            if (node.m_ChildIndices[j] <= index || node.m_ChildIndices[j] >= nodeCount)
                return Fail(where, "has child " + Number(node.m_ChildIndices[j]) + ", not a later node of " + Number(nodeCount));
        // A node that is neither a leaf nor has children passes here, without its blend type or
        // blend data being examined.
        if (n == 0)
            return true;
        switch (node.m_BlendType)
        {
            case kBlend1d:
            {
                const Blend1dDataConstant* data = node.m_Blend1dData.Get();
                // The count has to match exactly, as thresholds are paired with children by
                // position.
                if (!data || data->m_ChildCount != n || data->m_ChildThresholdArray.IsNull())
                    return Fail(where, "has no threshold for each of its " + Number(n) + " children");
                return true;
            }
            case kBlend2dSimpleDirectional:
            case kBlend2dFreeformDirectional:
            case kBlend2dFreeformCartesian:
                return Blend2d(node, n, where);
            case kBlendDirect:
            {
                // A direct blend has one parameter ID per child in place of thresholds or
                // positions.
                const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
                if (!data || data->m_ChildBlendEventIDCount != n || data->m_ChildBlendEventIDArray.IsNull())
                    return Fail(where, "has no parameter for each of its " + Number(n) + " children");
                return true;
            }
            default:
                return Fail(where, "has blend type " + Number(node.m_BlendType));
        }
    }

    // Called only with n above 0, since Node() has already returned for a node without children.
    // What is required grows with the type: positions for all three, pair tables and neighbour
    // lists for both freeform types, magnitudes for freeform directional alone.
    bool Blend2d(const BlendTreeNodeConstant& node, uint32_t n, const Where& where)
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (!data || data->m_ChildPositionCount != n || data->m_ChildPositionArray.IsNull())
            return Fail(where, "has no position for each of its " + Number(n) + " children");
        if (node.m_BlendType == kBlend2dSimpleDirectional)
            return true;
        // Widened before multiplying: for 65536 children the product is 4294967296, which 32 bits
        // would wrap to 0, and empty tables would then match.
        const uint64_t pairs = static_cast<uint64_t>(n) * n;
        if (node.m_BlendType == kBlend2dFreeformDirectional && (data->m_ChildMagnitudeCount != n || data->m_ChildMagnitudeArray.IsNull()))
            return Fail(where, "has no magnitude for each of its " + Number(n) + " children");
        // Both tables need an entry for each ordered pair, a child with itself included: three
        // children need 9 entries each.
        if (data->m_ChildPairVectorCount != pairs || data->m_ChildPairAvgMagInvCount != pairs || data->m_ChildPairVectorArray.IsNull() ||
            data->m_ChildPairAvgMagInvArray.IsNull())
            return Fail(where, "has not " + Number(pairs) + " pair entries for its " + Number(n) + " children");
        if (data->m_ChildNeighborListCount != n || data->m_ChildNeighborListArray.IsNull())
            return Fail(where, "has no neighbour list for each of its " + Number(n) + " children");
        for (uint32_t j = 0; j < n; ++j)
        {
            const MotionNeighborList& list = data->m_ChildNeighborListArray[j];
            if (!Array(where, list.m_Count, list.m_NeighborArray, "neighbour list"))
                return false;
            // Neighbours are child indices, so each must be below n. The length of a list is not
            // prescribed, and an empty one passes.
            for (uint32_t k = 0; k < list.m_Count; ++k)
                if (list.m_NeighborArray[k] >= n)
                    return Fail(where, "child " + Number(j) + " has neighbour " + Number(list.m_NeighborArray[k]) + " of " + Number(n));
        }
        return true;
    }

    // Checks that each parameter's index falls inside the default array of its kind. Either
    // pointer may be null: no description means no parameters to check, and no defaults means zero
    // values available.
    bool Values(const ValueArrayConstant* constant, const ValueArray* defaults)
    {
        const Where root{nullptr, ""};
        const uint32_t count = constant ? constant->m_Count : 0;
        if (constant && !Array(root, constant->m_Count, constant->m_ValueArray, "parameter description"))
            return false;
        // Checked for all six kinds, even those that no parameter uses, because a count without
        // storage is a fault in itself.
        if (defaults &&
            (!Array(root, defaults->m_PositionCount, defaults->m_PositionValues, "default positions") ||
                !Array(root, defaults->m_QuaternionCount, defaults->m_QuaternionValues, "default quaternions") ||
                !Array(root, defaults->m_ScaleCount, defaults->m_ScaleValues, "default scales") ||
                !Array(root, defaults->m_FloatCount, defaults->m_FloatValues, "default floats") ||
                !Array(root, defaults->m_IntCount, defaults->m_IntValues, "default integers") ||
                !Array(root, defaults->m_BoolCount, defaults->m_BoolValues, "default booleans")))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const ValueConstant& value = constant->m_ValueArray[i];
            // Stays 0 when there are no defaults, so a parameter of any kind listed below is then
            // refused, even with index 0.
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
                // Continues the surrounding loop: a parameter of another kind is passed over
                // without an index check.
                default: continue;
            }
            // Index 2 with two default floats is refused, since the valid ones are 0 and 1.
            if (value.m_Index >= available)
                return Fail(Where{nullptr, "parameter", i}, "has index " + Number(value.m_Index) + " of " + Number(available) + " default values");
        }
        return true;
    }

    uint32_t m_ClipCount;
    std::string* m_Error;
};
} // namespace

// Reads the controller without changing it. The error string is written only on failure and not
// cleared on success, so the return value is what decides.
bool ValidateControllerConstant(const ControllerConstant& controller, uint32_t clipCount, std::string* error)
{
    return ControllerChecker(clipCount, error).Check(controller);
}
} // namespace animation
