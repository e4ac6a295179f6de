/*
 * Turns a ControllerDescription into a ControllerConstant whose blocks are placed in the caller's
 * allocator. The builder works from the top down: parameters first, then for each layer its record
 * and its state machine, and inside that the states with their blend trees and transitions. Names
 * go through one function that hashes them and files the text in the caller's map, and conditions
 * and blends refer to parameters by that hash. A failing step returns false or null, which travels
 * straight up to the caller. State lookups rely on tables that are refilled at the start of each
 * state machine, so layers are built strictly one after another.
 */
#include "Runtime/Animation/Data/ControllerBuilder.h"

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Hashing/CRC32.h"

#include <unordered_map>

namespace animation
{
uint32_t ControllerNameID(const std::string& name)
{
    // Hashes the bytes of the name without a terminating zero; upper and lower case give different
    // IDs.
    return CRC32::Compute(name.data(), name.size());
}

// Both bounds are exclusive because the fraction is dropped: 2147483647.9 truncates to 2147483647
// and passes, -2147483648.5 truncates to -2147483648 and passes, 2147483648.0 does not. A NaN
// fails both comparisons and is refused.
bool HoldsAsIntDefault(double value)
{
    // Whatever truncates into an int's range.
    return value > -2147483649.0 && value < 2147483648.0;
}

namespace
{
// Serves one build. It keeps references to the allocator and the name map and a pointer to the
// error text, so these must outlive it.
class Builder
{
public:
    Builder(roduziz::memory::Allocator& allocator, std::map<uint32_t, std::string>& names, std::string* error)
        : m_Allocator(allocator), m_Names(names), m_Error(error)
    {
    }

    // Returns null as soon as a step fails. Blocks allocated up to then are not released here, and
    // names already filed stay in the map.
    ControllerConstant* Build(const ControllerDescription& d)
    {
        // Set before anything else, since Parameter() searches the description through this
        // pointer.
        m_Description = &d;
        ControllerConstant* controller = New<ControllerConstant>();
        if (!controller || !Values(*controller, d.parameters))
            return nullptr;
        const uint32_t layerCount = static_cast<uint32_t>(d.layers.size());
        // Both arrays get one entry per layer, because layer i owns state machine i and no machine
        // is shared between layers.
        if (!Resize(controller->m_LayerCount, controller->m_LayerArray, layerCount) ||
            !Resize(controller->m_StateMachineCount, controller->m_StateMachineArray, layerCount))
            return nullptr;
        for (uint32_t i = 0; i < layerCount; ++i)
        {
            const ControllerDescription::Layer& description = d.layers[i];
            LayerConstant* layer = CreateIfNull(controller->m_LayerArray[i], &m_Allocator);
            StateMachineConstant* machine = CreateIfNull(controller->m_StateMachineArray[i], &m_Allocator);
            if (!layer || !machine)
                return OutOfMemory();
            layer->m_StateMachineIndex = i;
            layer->m_Binding = Name(description.name);
            layer->m_DefaultWeight = description.weight;
            layer->m_LayerBlendingMode = description.additive ? kLayerBlendingAdditive : kLayerBlendingOverride;
            layer->m_IKPass = description.ikPass;
            // A described layer has no avatar mask: it moves the whole body.
            layer->m_BodyMask = HumanPoseMask{ ~0u, ~0u, 63u };
            if (!StateMachine(*machine, description))
                return nullptr;
        }
        return controller;
    }

private:
    // Constructs a T in allocator memory, aligned for T, or returns null when the allocator gives
    // none. The object belongs to the allocator; no destructor is run here.
    template<class T>
    T* New()
    {
        void* memory = m_Allocator.Allocate(sizeof(T), alignof(T));
        return memory ? new (memory) T() : nullptr;
    }
    // Passes a count and its array to the resize together, so the two stay in step, and turns a
    // failed resize into the error text.
    template<class T>
    bool Resize(uint32_t& count, OffsetPtr<T>& data, uint32_t n)
    {
        return ResizeBlobArray(count, data, n, &m_Allocator) || Fail("Not enough memory for the controller");
    }
    // Keeps the first reason: text already present is not overwritten, so a general message from
    // an outer step can't hide the precise one. It returns false so that callers can write "return
    // Fail(...)".
    bool Fail(const std::string& reason)
    {
        if (m_Error && m_Error->empty())
            *m_Error = reason;
        return false;
    }
    ControllerConstant* OutOfMemory()
    {
        Fail("Not enough memory for the controller");
        return nullptr;
    }
    // Hashes a name and files its text. If the ID is already in the map, emplace leaves the
    // existing text alone, so naming the same state or parameter repeatedly is harmless.
    uint32_t Name(const std::string& text)
    {
        const uint32_t id = ControllerNameID(text);
        m_Names.emplace(id, text);
        return id;
    }
    // Accepts only a declared parameter, so a condition or blend can't refer to a misspelt one.
    // Success is reported by the return value, not by the ID; on failure `id` is left untouched.
    bool Parameter(const std::string& name, uint32_t& id)
    {
        for (const ControllerDescription::Parameter& p : m_Description->parameters)
            if (p.name == name)
                return id = Name(name), true;
        return Fail("no parameter '" + name + "'");
    }

    // Works in two passes. The first gives each parameter an index among those of its own kind;
    // the second writes the defaults at these indices, which needs the value array created from
    // the finished description in between.
    bool Values(ControllerConstant& controller, const std::vector<ControllerDescription::Parameter>& parameters)
    {
        ValueArrayConstant* constant = New<ValueArrayConstant>();
        if (!constant || !Resize(constant->m_Count, constant->m_ValueArray, static_cast<uint32_t>(parameters.size())))
            return false;
        // One counter per kind of storage, with triggers counted among the bools. The parameters
        // float, trigger, int, bool get the indices 0, 0, 0, 1: the trigger and the bool share one
        // array.
        uint32_t floats = 0, ints = 0, bools = 0;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            ValueConstant& value = constant->m_ValueArray[i];
            value.m_ID = Name(parameters[i].name);
            value.m_Type = parameters[i].type;
            switch (parameters[i].type)
            {
                case kFloatValue: value.m_Index = floats++; break;
                case kIntValue: value.m_Index = ints++; break;
                case kBoolValue:
                case kTriggerValue: value.m_Index = bools++; break;
                // Kinds other than float, int, bool and trigger, such as positions, have no
                // default in a description and are refused.
                default: return Fail("parameter '" + parameters[i].name + "' has kind " + std::to_string(parameters[i].type));
            }
        }
        ValueArray* defaults = CreateValueArray(constant, m_Allocator);
        if (!defaults)
            return Fail("Not enough memory for the controller");
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const ValueConstant& value = constant->m_ValueArray[i];
            const double given = parameters[i].value;
            if (value.m_Type == kFloatValue)
                defaults->m_FloatValues[value.m_Index] = static_cast<float>(given);
            else if (value.m_Type == kIntValue)
            {
                // Must come before the cast below: converting a double outside the int range is
                // undefined behaviour in C++.
                if (!HoldsAsIntDefault(given))
                    return Fail("parameter '" + parameters[i].name + "' has a default no int holds");
                defaults->m_IntValues[value.m_Index] = static_cast<int32_t>(given);
            }
            else
                defaults->m_BoolValues[value.m_Index] = parameters[i].value != 0;
        }
        // Attached only once both blocks are filled, so a failure above leaves the controller
        // without half-written parameters.
        controller.m_Values.Set(constant);
        controller.m_DefaultValues.Set(defaults);
        return true;
    }

    // The state's index in the layer being built, looked up by name: a
    // controller of thousands of states is built in time that grows with its
    // size, not with its square.
    bool FindState(const ControllerDescription::Layer& layer, const std::string& name, uint32_t& index)
    {
        // The map holds only the layer that StateMachine() indexed last; the `layer` argument
        // merely supplies the name for the message. `index` is written only on success.
        const auto found = m_StateIndex.find(name);
        if (found != m_StateIndex.end())
            return index = found->second, true;
        return Fail("layer '" + layer.name + "' has no state '" + name + "'");
    }

    // Fills one transition, whether it leaves a state or is an any-state one. The destination must
    // be a state of the same layer.
    bool Transition(TransitionConstant& transition, const ControllerDescription::Transition& d, const ControllerDescription::Layer& layer)
    {
        if (!FindState(layer, d.to, transition.m_DestinationState))
            return false;
        transition.m_HasExitTime = d.hasExitTime;
        transition.m_ExitTime = d.exitTime;
        transition.m_TransitionDuration = d.duration;
        transition.m_InterruptionSource = d.interruption;
        transition.m_OrderedInterruption = d.orderedInterruption;
        // The hashed text names both ends with their layer: in layer "Base", a transition from
        // "Idle" to "Run" becomes "Base.Idle -> Base.Run", and one from any state becomes "Any ->
        // Base.Run".
        transition.m_ID = transition.m_FullPathID = Name((d.from.empty() ? "Any" : layer.name + "." + d.from) + " -> " + layer.name + "." + d.to);
        if (!Resize(transition.m_ConditionCount, transition.m_ConditionConstantArray, static_cast<uint32_t>(d.conditions.size())))
            return false;
        for (size_t i = 0; i < d.conditions.size(); ++i)
        {
            ConditionConstant* condition = CreateIfNull(transition.m_ConditionConstantArray[i], &m_Allocator);
            if (!condition)
                return Fail("Not enough memory for the controller");
            condition->m_ConditionMode = d.conditions[i].mode;
            condition->m_EventThreshold = d.conditions[i].threshold;
            // The condition stores the hash of the parameter's name, the same value that Values()
            // put in the parameter's m_ID; that equality is what links the two.
            if (!Parameter(d.conditions[i].parameter, condition->m_EventID))
                return false;
        }
        return true;
    }

    // Creates node i with its 1D, 2D and direct data blocks, whatever the node's type, leaves
    // included. That is why the callers can dereference the block they need without a check. Null
    // means that one of the allocations failed.
    BlendTreeNodeConstant* Node(BlendTreeConstant& tree, uint32_t i)
    {
        BlendTreeNodeConstant* node = CreateIfNull(tree.m_NodeArray[i], &m_Allocator);
        if (node && (!CreateIfNull(node->m_Blend1dData, &m_Allocator) || !CreateIfNull(node->m_Blend2dData, &m_Allocator) ||
                        !CreateIfNull(node->m_BlendDirectData, &m_Allocator)))
            return nullptr;
        return node;
    }

    // Lays the tree out flat: the root is node 0 and child j is node j + 1. A blend of three
    // children takes four nodes, and the root's child indices are 1, 2, 3. Without a blend
    // parameter the tree is a single leaf playing the state's clip, and any listed children are
    // ignored.
    bool Tree(BlendTreeConstant& tree, const ControllerDescription::State& d)
    {
        const bool blend = !d.blendParameter.empty();
        const uint32_t children = blend ? static_cast<uint32_t>(d.children.size()) : 0;
        if (!Resize(tree.m_NodeCount, tree.m_NodeArray, 1 + children))
            return false;
        BlendTreeNodeConstant* root = Node(tree, 0);
        if (!root)
            return Fail("Not enough memory for the controller");
        if (!blend)
        {
            root->m_ClipID = d.clip;
            root->m_Duration = 1;
            return true;
        }
        if (!Parameter(d.blendParameter, root->m_BlendEventID))
            return false;
        root->m_BlendType = d.blendType;
        // Every type but the one-dimensional one takes the two-dimensional path, which needs a
        // second parameter.
        if (d.blendType != kBlend1d)
            return Blend2d(tree, *root, d);
        Blend1dDataConstant& data = *root->m_Blend1dData;
        if (!Resize(root->m_ChildCount, root->m_ChildIndices, children) || !Resize(data.m_ChildCount, data.m_ChildThresholdArray, children))
            return false;
        for (uint32_t j = 0; j < children; ++j)
        {
            // Thresholds may repeat but not fall: 0, 0.5, 0.5 is accepted, 0, 0.5, 0.4 is refused.
            if (j > 0 && d.children[j].threshold < d.children[j - 1].threshold)
                return Fail("state '" + d.name + "' has thresholds out of order");
            // Child indices point past their parent, an order that ValidateControllerConstant
            // insists on.
            root->m_ChildIndices[j] = j + 1;
            data.m_ChildThresholdArray[j] = d.children[j].threshold;
            BlendTreeNodeConstant* leaf = Node(tree, j + 1);
            if (!leaf)
                return Fail("Not enough memory for the controller");
            leaf->m_ClipID = d.children[j].clip;
            leaf->m_Duration = 1;
        }
        return true;
    }

    // Completes the tree that Tree() has begun: the nodes are already sized for the root and its
    // children, and the first blend parameter is set.
    bool Blend2d(BlendTreeConstant& tree, BlendTreeNodeConstant& root, const ControllerDescription::State& d)
    {
        if (!Parameter(d.blendParameterY, root.m_BlendEventYID))
            return false;
        const uint32_t n = static_cast<uint32_t>(d.children.size());
        Blend2dDataConstant& data = *root.m_Blend2dData;
        if (!Resize(root.m_ChildCount, root.m_ChildIndices, n) || !Resize(data.m_ChildPositionCount, data.m_ChildPositionArray, n))
            return false;
        for (uint32_t j = 0; j < n; ++j)
        {
            root.m_ChildIndices[j] = j + 1;
            data.m_ChildPositionArray[j] = Vector2f(d.children[j].x, d.children[j].y);
            BlendTreeNodeConstant* leaf = Node(tree, j + 1);
            if (!leaf)
                return Fail("Not enough memory for the controller");
            leaf->m_ClipID = d.children[j].clip;
            leaf->m_Duration = 1;
        }
        // A simple directional blend stores positions alone; the pair tables and neighbour lists
        // below are left empty.
        if (d.blendType == kBlend2dSimpleDirectional)
            return true;
        // Freeform cartesian (gradient bands): each child against every other,
        // the pair's vector from the child to the other and its inverse squared length.
        if (!Resize(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, n * n) ||
            !Resize(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, n * n) ||
            !Resize(data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, n))
            return false;
        // Fills the n by n tables, with the entry for child j and other child k at k * n + j. For
        // two children at (0, 0) and (2, 0), j = 0 and k = 1 give entry 2 the vector (2, 0) and
        // the value 1 / 4 = 0.25; entry 1 gets (-2, 0) and again 0.25.
        for (uint32_t j = 0; j < n; ++j)
        {
            MotionNeighborList& list = data.m_ChildNeighborListArray[j];
            // Room for every child but j itself; the inner loop fills it in ascending order.
            if (!Resize(list.m_Count, list.m_NeighborArray, n - 1))
                return false;
            uint32_t count = 0;
            for (uint32_t k = 0; k < n; ++k)
            {
                const Vector2f v = data.m_ChildPositionArray[k] - data.m_ChildPositionArray[j];
                const float squared = v.x * v.x + v.y * v.y;
                data.m_ChildPairVectorArray[k * n + j] = v;
                // The zero covers k == j, where the vector has no length and the division has no
                // meaning.
                data.m_ChildPairAvgMagInvArray[k * n + j] = squared > 0 ? 1 / squared : 0;
                if (k == j)
                    continue;
                // Written as a negation so that a distance that is NaN is refused as well. It has
                // to follow the k == j test, as a child is always at its own position.
                if (!(squared > 0))
                    return Fail("state '" + d.name + "' has two children at one position");
                list.m_NeighborArray[count++] = k;
            }
        }
        return true;
    }

    // A state and its transitions (those from it, in the layer's order).
    bool State(StateConstant& state, const ControllerDescription::State& d, const std::vector<const ControllerDescription::Transition*>& outgoing,
               const ControllerDescription::Layer& layer)
    {
        state.m_NameID = Name(d.name);
        // The path is the layer's name, a dot and the state's name, as in "Base.Idle", so equal
        // state names in different layers still get separate paths.
        state.m_PathID = state.m_FullPathID = Name(layer.name + "." + d.name);
        state.m_Speed = d.speed;
        state.m_Loop = true;
        // One motion for the machine's single motion set, pointing at tree 0, the only one built.
        // This count has to equal the m_MotionSetCount that StateMachine() sets.
        if (!Resize(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1))
            return false;
        state.m_BlendTreeConstantIndexArray[0] = 0;
        if (!Resize(state.m_BlendTreeCount, state.m_BlendTreeConstantArray, 1))
            return false;
        BlendTreeConstant* tree = CreateIfNull(state.m_BlendTreeConstantArray[0], &m_Allocator);
        if (!tree)
            return Fail("Not enough memory for the controller");
        if (!Tree(*tree, d))
            return false;
        if (!Resize(state.m_TransitionCount, state.m_TransitionConstantArray, static_cast<uint32_t>(outgoing.size())))
            return false;
        for (size_t k = 0; k < outgoing.size(); ++k)
        {
            TransitionConstant* transition = CreateIfNull(state.m_TransitionConstantArray[k], &m_Allocator);
            if (!transition)
                return Fail("Not enough memory for the controller");
            if (!Transition(*transition, *outgoing[k], layer))
                return false;
        }
        return true;
    }

    // Indexes all the state names before building any state, because a transition may lead to a
    // state that comes later in the list.
    bool StateMachine(StateMachineConstant& machine, const ControllerDescription::Layer& layer)
    {
        machine.m_MotionSetCount = 1;
        m_StateIndex.clear();
        m_Outgoing.assign(layer.states.size(), {});
        // emplace keeps the first entry, so if a name occurs twice, lookups find the earlier
        // state.
        for (size_t i = 0; i < layer.states.size(); ++i)
            m_StateIndex.emplace(layer.states[i].name, static_cast<uint32_t>(i));
        // Groups the transitions by source state and keeps their order. The pointers refer to the
        // description's own vector, which stays unchanged during the build. A transition with an
        // unknown source is skipped here and refused by the next loop.
        for (const ControllerDescription::Transition& t : layer.transitions)
            if (const auto from = m_StateIndex.find(t.from); !t.from.empty() && from != m_StateIndex.end())
                m_Outgoing[from->second].push_back(&t);
        for (const ControllerDescription::Transition& t : layer.transitions)
        {
            uint32_t unused = 0;
            if (!t.from.empty() && !FindState(layer, t.from, unused))
                return false;
        }
        // With no default named, m_DefaultState keeps the value it was constructed with.
        if (!layer.defaultState.empty() && !FindState(layer, layer.defaultState, machine.m_DefaultState))
            return false;
        const uint32_t stateCount = static_cast<uint32_t>(layer.states.size());
        if (!Resize(machine.m_StateCount, machine.m_StateConstantArray, stateCount))
            return false;
        for (uint32_t i = 0; i < stateCount; ++i)
        {
            StateConstant* state = CreateIfNull(machine.m_StateConstantArray[i], &m_Allocator);
            if (!state)
                return Fail("Not enough memory for the controller");
            if (!State(*state, layer.states[i], m_Outgoing[i], layer))
                return false;
        }
        // Counts the any-state transitions first, so that their array is sized once before it is
        // filled.
        uint32_t any = 0;
        for (const ControllerDescription::Transition& t : layer.transitions)
            any += t.from.empty();
        if (!Resize(machine.m_AnyStateTransitionCount, machine.m_AnyStateTransitionConstantArray, any))
            return false;
        uint32_t k = 0;
        for (const ControllerDescription::Transition& t : layer.transitions)
            if (t.from.empty())
            {
                TransitionConstant* transition = CreateIfNull(machine.m_AnyStateTransitionConstantArray[k++], &m_Allocator);
                if (!transition)
                    return Fail("Not enough memory for the controller");
                if (!Transition(*transition, t, layer))
                    return false;
            }
        return true;
    }

    roduziz::memory::Allocator& m_Allocator;
    std::map<uint32_t, std::string>& m_Names;
    std::string* m_Error;
    // Of the layer being built: its states' indices by name, and each state's transitions.
    std::unordered_map<std::string, uint32_t> m_StateIndex;
    std::vector<std::vector<const ControllerDescription::Transition*>> m_Outgoing;
    const ControllerDescription* m_Description = nullptr;
};
} // namespace

ControllerConstant* BuildControllerConstant(const ControllerDescription& description, roduziz::memory::Allocator& allocator,
    std::map<uint32_t, std::string>& names, std::string* error)
{
    // Needed because Fail() writes only into an empty string: text left from an earlier call would
    // otherwise hide this build's reason. The name map is not cleared, so several builds can add
    // to one map.
    if (error)
        error->clear();
    return Builder(allocator, names, error).Build(description);
}
} // namespace animation
