/*
 * Defines the records that make up a controller and the way they are stored. Each record has one
 * templated Transfer used for reading and writing alike, so the order of its calls is the order of
 * the stored fields. A transfer that starts at ControllerConstant goes down through layers and
 * state machines to states, transitions, conditions and blend-tree nodes. Records refer to each
 * other by array index or by ID, so moving an array element changes what stored numbers mean.
 * Conversions of older data stand at the end of a record's Transfer, because they work on fields
 * and children that have to be in memory first.
 */
#pragma once

// The controller constant: the read-only description of an animator
// controller (layers, state machines with their states, transitions,
// conditions and selector states, blend trees, and the parameters with their
// defaults). One blob in the controller asset's chained allocator (see
// BlobTransfer.h); every animator playing the controller shares it.
//
// Only the checked read converts older stored data: states of version 1 lose
// their cycle offset, states up to version 2 turn the clip IDs of their leaves
// into clip indices, and nodes of version 1 keep their thresholds at node level.

#include "Runtime/Animation/Data/ValueRecords.h"

namespace animation
{
// Destinations below this name a state of the machine; 30000 + k names
// selector state k; 0xFFFFFFFF names none.
constexpr uint32_t kSelectorStateBase = 30000;
// As an unsigned number this also lies above kSelectorStateBase, so a plain comparison with the
// base would take it for a selector state.
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;
// A blend-tree node without a parameter or a clip.
constexpr uint32_t kNoBlendID = 0xFFFFFFFFu;

// True for 0 to 29999. The result says only which kind of destination it is; whether the machine
// has that many states is for the caller to check. kNoDestination gives false without a test of
// its own.
inline bool IsStateDestination(uint32_t destination) { return destination < kSelectorStateBase; }
// Subtract kSelectorStateBase from an accepted value to get the selector's index: 30002 names
// selector state 2. The second test keeps out kNoDestination, which passes the first.
inline bool IsSelectorDestination(uint32_t destination) { return destination >= kSelectorStateBase && destination != kNoDestination; }

// The numbers are stored in controller data through TransferEnum, so existing values have to keep
// their meaning.
enum LayerBlendingMode : int32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1,
};

// Which transitions may interrupt a running one; any-state transitions are
// tested first for every kind but none.
enum TransitionInterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

// The tests a condition can ask for. The numbers are stored as they stand and 5 is not assigned,
// so the enumerators after it cannot be renumbered to close the gap.
enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

// Stored in BlendTreeNodeConstant::m_BlendType as a plain number, so new kinds belong after the
// existing values.
enum BlendTreeType : uint32_t
{
    kBlend1d = 0,
    kBlend2dSimpleDirectional = 1,
    kBlend2dFreeformDirectional = 2,
    kBlend2dFreeformCartesian = 3,
    kBlendDirect = 4,
};

namespace controller_detail
{
// An enumeration held in memory travels as a signed 32-bit integer.
template<class Enum, class TransferFunction>
void TransferEnum(TransferFunction& transfer, Enum& value, const char* name)
{
    // The value goes through a local because Transfer takes a reference to an int32_t, and the
    // enumeration is a type of its own. When writing, the local is simply thrown away afterwards.
    int32_t stored = static_cast<int32_t>(value);
    transfer.Transfer(stored, name);
    // Only a read copies the number back. The test is made at compile time, so a writing
    // instantiation has no assignment to the caller's value at all.
    if constexpr (TransferFunction::IsReading())
        value = static_cast<Enum>(stored);
}
} // namespace controller_detail

// One test of a transition. The transitions of states and those of selectors share this record and
// reach it through arrays of pointers.
struct ConditionConstant
{
    // Holds a ConditionMode, but is declared as uint32_t, so it transfers directly and needs no
    // TransferEnum.
    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0;
    float m_ExitTime = 0;

    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};

// A transition out of a state or out of any state; the array that holds it decides which, as the
// record itself does not name its source.
struct TransitionConstant
{
    uint32_t m_ConditionCount = 0;
    // An array of pointers to conditions, not of conditions. The count above belongs to it, and
    // TransferBlobArray carries the two together, which is why no count in these records has a
    // Transfer call of its own.
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // Encoded as described at kSelectorStateBase, so test it with IsStateDestination before using
    // it as a state index. The default of 0 is a real destination, state 0, and not "none".
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    TransitionInterruptionSource m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_ConditionCount, m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        // The two flags before this are single bytes. The padding brings the stream back to a
        // boundary before the 32-bit enumeration, and dropping it would shift the fields that
        // follow.
        transfer.Align();
        controller_detail::TransferEnum(transfer, m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

// A way out of a selector state. It has a destination and conditions but no duration, offset or
// exit time. The destination is stored ahead of the conditions here, unlike in TransitionConstant.
struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferBlobArray(transfer, m_ConditionCount, m_ConditionConstantArray, "m_ConditionConstantArray");
    }
};

// A node of the machine that is addressed by destinations from kSelectorStateBase upwards and
// offers only transitions, with no motion, speed or blend tree of its own.
struct SelectorStateConstant
{
    uint32_t m_TransitionCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_TransitionCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }
};

// Thresholds of a one-dimensional blend node. A separate record, so that nodes of other kinds can
// leave the pointer to it null.
struct Blend1dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_ChildCount, m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

// The list of neighbours of one child, wrapped in a record so that Blend2dDataConstant can hold an
// array of lists with different lengths.
struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_NeighborArray, "m_NeighborArray");
    }
};

// Precomputed data of a two-dimensional blend node. Each of the five arrays has a count of its
// own, so the bound for an array is its own count and not the number of child positions.
struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    // The lists lie inline in this array, and each points on to its own indices. There are no null
    // elements to expect here, unlike in the arrays of pointers.
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionArray");
        TransferBlobArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        TransferBlobArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
        TransferBlobArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        TransferBlobArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

// Data of a direct blend node, which names parameters by an array of IDs instead of the two IDs
// kept in the node.
struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_ChildBlendEventIDCount, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }
};

// One node of a blend tree. The nodes of a tree lie in one flat array and name their children by
// number through m_ChildIndices, not by pointer.
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlend1d;
    uint32_t m_BlendEventID = kNoBlendID;
    uint32_t m_BlendEventYID = kNoBlendID;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // A clip index once reading is done. In states up to version 2 the stored number is a clip ID,
    // and StateConstant::ConvertLeafInfo replaces it after the whole tree has been read.
    uint32_t m_ClipID = kNoBlendID;
    float m_Duration = 0;
    float m_CycleOffset = 0;
    bool m_Mirror = false;

    // Depends on the clip alone and not on m_ChildCount, so a node with neither children nor a
    // clip is not a leaf.
    bool IsLeaf() const { return m_ClipID != kNoBlendID; }

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Declares the current layout before any field is transferred. The version tests further
        // down compare the stored data with older layouts.
        transfer.SetVersion(2);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferBlobArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
        // The three data blocks are transferred whatever m_BlendType says, so the stored layout
        // does not depend on the node's kind.
        transfer.Transfer(m_Blend1dData, "m_Blend1dData");
        transfer.Transfer(m_Blend2dData, "m_Blend2dData");
        transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // Other transfer types discard this block at compile time, so they need neither IsVersion
        // nor a blob allocator. The block comes after m_Blend1dData has been transferred:
        // CreateIfNull then adds a record only where none was read, and the old thresholds land
        // where the current layout keeps them.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            // Version 1 kept the thresholds beside the node's other fields.
            if (transfer.IsVersion(1) && !transfer.HasFailed())
                if (Blend1dDataConstant* data = CreateIfNull(m_Blend1dData, GetBlobAllocator(transfer)))
                    TransferBlobArray(transfer, data->m_ChildCount, data->m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    }
};

// The trees are held by states through StateConstant::m_BlendTreeConstantArray. m_NodeCount is
// also what LargestNodeCount looks at when the evaluation buffers are sized.
struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_NodeCount, m_NodeArray, "m_NodeArray");
    }
};

// Stored only by states up to version 2: the clip IDs of one motion set's
// leaves and the clip index of the first of them.
struct LeafInfoConstant
{
    // The leaf at position l of m_IDArray has the clip index m_IndexOffset + l, so the order of
    // the IDs matters.
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_IDArray, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

// One state of a machine with its outgoing transitions and its motions. A motion is found in two
// steps: an entry of the index array picks a tree in the tree array.
struct StateConstant
{
    uint32_t m_TransitionCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    // Indexes into m_BlendTreeConstantArray. The type is signed because an entry may stand for no
    // tree: LargestNodeCount passes over negative entries and those past m_BlendTreeCount. With
    // {0, -1, 1} the first and third entries have trees and the second has none.
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TransferBlobArray(transfer, m_TransitionCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        TransferBlobArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferBlobArray(transfer, m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            // The offset is transferred like the other fields and only then overwritten. Placed
            // before that transfer, the reset would be undone by the stored value.
            if (transfer.IsVersionAtMost(1))
                m_CycleOffset = 0;
            // Runs last because it rewrites nodes of the trees read above. After a failed read
            // those trees may be incomplete, so the conversion is left out.
            if (transfer.IsVersionAtMost(2) && !transfer.HasFailed())
                ConvertLeafInfo(transfer);
        }
    }

private:
    // Older data named the leaves' clips by ID; the stored leaf infos turn
    // each ID into its clip index (the last match wins).
    void ConvertLeafInfo(TypeTreeReader& transfer)
    {
        // The leaf infos serve only this conversion. They are read into locals and no field of the
        // state keeps them.
        uint32_t count = 0;
        OffsetPtr<LeafInfoConstant> infos;
        TransferBlobArray(transfer, count, infos, "m_LeafInfoArray");
        // Without leaf infos the nodes keep the numbers they were read with.
        if (count == 0 || transfer.HasFailed())
            return;
        for (uint32_t t = 0; t < m_BlendTreeCount; ++t)
        {
            // Both the trees and their nodes are held by pointer and may be null; a null tree ends
            // the node loop before its first pass.
            const BlendTreeConstant* tree = m_BlendTreeConstantArray[t].Get();
            for (uint32_t n = 0; tree && n < tree->m_NodeCount; ++n)
            {
                BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                if (!node)
                    continue;
                // The stored ID is kept aside because m_ClipID is overwritten during the search.
                // Comparing with the field instead could match a freshly written index against
                // some other clip's ID.
                const uint32_t read = node->m_ClipID;
                // Goes through all infos without stopping at a match. With IDs {70, 80} at offset
                // 0 and {90} at offset 2, a leaf holding 90 becomes 2 + 0 = 2 and one holding 80
                // becomes 0 + 1 = 1. A node whose number is in no list, normally an inner node,
                // stays as it is.
                for (uint32_t i = 0; i < count; ++i)
                    for (uint32_t l = 0; l < infos[i].m_Count; ++l)
                        if (infos[i].m_IDArray[l] == read)
                            node->m_ClipID = infos[i].m_IndexOffset + l;
            }
        }
    }
};

// A machine's states, selectors and any-state transitions. What changes while it plays is kept in
// a StateMachineMemory created from this record.
struct StateMachineConstant
{
    uint32_t m_StateCount = 0;
    // State numbers, such as those in destinations, in m_DefaultState and in the runtime memory,
    // are positions in this array.
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionCount = 0;
    // A running transition whose source state is -1 is numbered within this array; otherwise the
    // number counts within the source state's own transitions. ValidateControllerMemory relies on
    // the same rule.
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateCount = 0;
    // Element k is what the destination 30000 + k names, so the order is part of the stored
    // meaning.
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    // Becomes the current state of every newly created StateMachineMemory.
    uint32_t m_DefaultState = 0;
    // Sizes the auto-weight array in the machine's memory and the number of blend-tree workspaces
    // made for it.
    uint32_t m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_StateCount, m_StateConstantArray, "m_StateConstantArray");
        TransferBlobArray(transfer, m_AnyStateTransitionCount, m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
        TransferBlobArray(transfer, m_SelectorStateCount, m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }
};

// A layer holds no states. It names a machine and one of that machine's motion sets by index,
// which is why the controller counts layers and machines separately.
struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    LayerBlendingMode m_LayerBlendingMode = kLayerBlendingOverride;
    // Copied into the layer weights when a ControllerMemory is created; later changes of weight
    // are made in that memory and not here.
    float m_DefaultWeight = 0;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(m_Binding, "m_Binding");
        // The cast is part of the stored field name, so the string has to keep this exact
        // spelling.
        controller_detail::TransferEnum(transfer, m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};

// The root of the blob. The functions in ControllerRuntime.cpp take it as the measure for what
// they allocate, and read it without changing it, apart from the one that destroys it.
struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // Describes the parameters, among other things the type of each one, but holds no current
    // values.
    OffsetPtr<ValueArrayConstant> m_Values;
    // The starting values, grouped by kind. May be null: a new memory then gets no defaults copied
    // in, and ValidateControllerMemory skips its comparison of the layout.
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_LayerCount, m_LayerArray, "m_LayerArray");
        TransferBlobArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }
};

// The older field names stored controller data may use; registered once at
// start-up, before any controller is read.
void RegisterControllerFieldNameConversions();
} // namespace animation
