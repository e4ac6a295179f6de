/*
 * Combines the poses of several inputs into one evaluation output, either side by side by weight
 * or layer over layer. The plain mixer evaluates its inputs one after another into a single
 * scratch data set and accumulates each before the next one reuses it. The state-machine mixer
 * reorders three ports as transitions end or are interrupted, with m_PosePort recording which
 * arrangement is in force. The layer mixer keeps a data set and a value mask per port, built in
 * AllocateMemory; without them its multi-port Evaluate has nothing to blend. LayerBlend then puts
 * each layer over the result so far.
 */
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include <algorithm>

#include "Runtime/Animation/Data/ControllerConstant.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"

using namespace animation;

namespace
{
struct ActiveInput
{
    float weight;
    // Null when the connected input does not resolve to an animation playable. Such an entry still
    // counts in the list's size, so users of the list test it before evaluating.
    AnimationPlayable* playable;
};

// Small lists live on the stack; longer ones in temporary memory.
class ActiveInputs
{
public:
    // The capacity is final: Add writes without a bounds check, so it may be called at most this
    // many times. The mixer passes its input count and adds each port at most once.
    explicit ActiveInputs(int32_t capacity)
    {
        if (size_t(capacity) > kInline)
        {
            // Only the storage of m_Heap is used; its own size stays 0 and m_Size does the
            // counting.
            m_Heap.reserve(size_t(capacity));
            m_Data = m_Heap.data();
        }
    }
    void Add(float weight, AnimationPlayable* playable) { m_Data[m_Size++] = ActiveInput{weight, playable}; }
    size_t size() const { return m_Size; }
    const ActiveInput& operator[](size_t i) const { return m_Data[i]; }

private:
    // With 8-byte pointers an entry takes 16 bytes, so 2000 / 16 - 1 = 124 inputs fit before the
    // heap is needed.
    static constexpr size_t kInline = 2000 / sizeof(ActiveInput) - 1;
    ActiveInput m_Inline[kInline];
    dynamic_array<ActiveInput> m_Heap{kMemTempJobAlloc};
    // Points into the object itself unless the constructor redirects it, so the list has to stay
    // where it was built and not be copied.
    ActiveInput* m_Data = m_Inline;
    size_t m_Size = 0;
};

// The result refers either to the caller's mask or to a static full one, so it lives only as long
// as the mask passed in.
const HumanPoseMask& MaskOrFull(const HumanPoseMask* mask)
{
    static const HumanPoseMask full = HumanPoseMaskFull();
    return mask != nullptr ? *mask : full;
}

// Reports an output with no value written. The value array itself is left as it was, since cleared
// flags already say not to read it; root motion and human pose are reset only if this evaluation
// wants them.
void ClearOutput(const AnimationPlayableEvaluationConstant& constant, EvaluationDataSet& set)
{
    SetValueArrayMask(set.m_ValueMask, false);
    if (constant.WantsRootOrHuman())
        ClearEvaluationDataSet(set, constant.m_IsHuman);
}

// A missing mask and one without entries mean the same to the callers: no restriction by skeleton.
bool IsEmptyMask(const SkeletonMask* mask) { return mask == nullptr || mask->m_Count == 0; }
} // namespace

// ---- mixer ----

ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const { return GetAnimationScriptingClasses().animationMixerPlayable; }

// The null test keeps a null class from matching when the registered mixer class is itself null.
bool AnimationMixerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetAnimationScriptingClasses().animationMixerPlayable) || AnimationPlayable::IsOfScriptClass(klass);
}

bool AnimationMixerPlayable::SetInputConnection(Playable* source, int32_t port) { return AnimationPlayable::SetInputConnection(source, port); }

// Takes one of three routes: a lone input at full weight writes straight to the output, no active
// input clears it, and otherwise the inputs are accumulated, then normalised at the end.
void AnimationMixerPlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                      AnimationPlayableEvaluationOutput& output)
{
    const int32_t count = GetInputCount();
    ActiveInputs active(count);
    for (int32_t i = 0; i < count; ++i)
        if (GetInput(i) != nullptr && GetInputWeight(i) > 0)
            active.Add(GetInputWeight(i), GetResolvedInput(i));
    EvaluationDataSet& out = *output.m_DataSet;
    // Needs a weight of exactly 1. A lone input at 0.5 goes through the accumulation below, so its
    // weight still reaches the value, root motion and pose steps.
    if (active.size() == 1 && active[0].weight == 1.0f)
    {
        if (active[0].playable != nullptr)
            active[0].playable->Evaluate(constant, input, output);
        return;
    }
    if (active.size() == 0)
    {
        ClearOutput(constant, out);
        return;
    }

    const bool rootOrHuman = constant.WantsRootOrHuman();
    const bool human = constant.m_IsHuman;
    const HumanPoseMask& bodyMask = MaskOrFull(input.m_BodyMask);
    // The flags start cleared because, from here on, they gather which values at least one input
    // has supplied.
    ClearValueArrayMask(out.m_ValueMask);
    if (rootOrHuman && out.m_RootMotion != nullptr)
        BeginRootMotionAccumulation(*out.m_RootMotion);
    if (human && out.m_HumanPose != nullptr)
    {
        HumanPoseAccumulateBegin(*out.m_HumanPose);
        if (out.m_BaseHumanPose != nullptr)
            HumanPoseAccumulateBegin(*out.m_BaseHumanPose);
    }
    roduziz::memory::RoduzizAllocator scratch(kMemTempJobAlloc);
    ValueArrayWeight* weights = CreateValueArrayWeight(constant.m_Values, scratch);
    EvaluationDataSet* set = CreateDataSetFor(constant, scratch);
    // Either allocation may have failed while the other succeeded, so both pointers are handed
    // back before giving up with a cleared output.
    if (weights == nullptr || set == nullptr)
    {
        DestroyValueArrayWeight(weights, scratch);
        DestroyEvaluationDataSet(set, scratch);
        ClearOutput(constant, out);
        return;
    }
    // Sums the weights of the inputs really evaluated. With weights 0.5, 0.25 and 0.25, where the
    // last resolves to null, the total is 0.75 and the end steps work from that.
    float total = 0;
    for (size_t i = 0; i < active.size(); ++i)
    {
        if (active[i].playable == nullptr)
            continue;
        const float w = active[i].weight;
        total += w;
        // The same set serves every input, so its contents must be accumulated before the next
        // pass. Foot IK starts false per input and is merged by "or": one input asking for it is
        // enough.
        AnimationPlayableEvaluationOutput inputOutput{set, false};
        active[i].playable->Evaluate(constant, input, inputOutput);
        output.m_FootIK = output.m_FootIK || inputOutput.m_FootIK;
        AccumulateValueArray(out.m_Values, weights, out.m_ValueMask, set->m_Values, set->m_ValueMask, w);
        if (rootOrHuman && out.m_RootMotion != nullptr && set->m_RootMotion != nullptr)
            AccumulateRootMotionOutput(*out.m_RootMotion, *set->m_RootMotion, constant.m_HasRootMotion, human, bodyMask, w);
        if (human && out.m_HumanPose != nullptr && set->m_HumanPose != nullptr)
        {
            HumanPoseAccumulate(*out.m_HumanPose, *set->m_HumanPose, w);
            if (out.m_BaseHumanPose != nullptr && set->m_BaseHumanPose != nullptr)
                HumanPoseAccumulate(*out.m_BaseHumanPose, *set->m_BaseHumanPose, w);
        }
        out.m_RootMotionWritten = out.m_RootMotionWritten || set->m_RootMotionWritten;
        out.m_HumanPoseWritten = out.m_HumanPoseWritten || set->m_HumanPoseWritten;
    }
    // Values are finished from the weights array, not from the total, because an input's mask can
    // leave out some values that others supply. An additive evaluation passes no defaults to fill
    // in with.
    FinalizeValueArrayBlend(out.m_Values, out.m_ValueMask, weights, input.m_Additive ? nullptr : input.Defaults(constant));
    if (rootOrHuman && out.m_RootMotion != nullptr)
        EndRootMotionAccumulation(*out.m_RootMotion, constant.m_HasRootMotion, human, bodyMask, total);
    if (human && out.m_HumanPose != nullptr)
    {
        HumanPoseAccumulateEnd(*out.m_HumanPose, total);
        if (out.m_BaseHumanPose != nullptr)
            HumanPoseAccumulateEnd(*out.m_BaseHumanPose, total);
    }
    DestroyValueArrayWeight(weights, scratch);
    DestroyEvaluationDataSet(set, scratch);
}

// ---- state-machine mixer ----

ScriptingClassPtr AnimationStateMachineMixerPlayable::GetScriptClass() const { return AnimationMixerPlayable::GetScriptClass(); }

// Answers just as the plain mixer does, so a script sees no separate class for this one.
bool AnimationStateMachineMixerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const { return AnimationMixerPlayable::IsOfScriptClass(klass); }

// Flipping the lowest bit swaps the first two ports: k = 0 reads port 1 and k = 1 reads port 0. A
// port beyond the inputs gives null.
Playable* AnimationStateMachineMixerPlayable::GetStateMixer(int32_t k) const
{
    const int32_t port = k ^ 1;
    return port < GetInputCount() ? GetInput(port) : nullptr;
}

// The pose moves between ports 0 and 2, so it has to be looked up through m_PosePort. Null also
// results if that port holds another kind of playable.
AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetPosePlayable() const
{
    return m_PosePort < GetInputCount() ? dynamic_cast<AnimationPosePlayable*>(GetInput(m_PosePort)) : nullptr;
}

// Puts the given playables on ports 0 to 2 with the given weights; a null entry leaves its port
// empty. Callers read the old inputs and weights while building the arguments, which is before the
// disconnects below take them away.
void AnimationStateMachineMixerPlayable::Rewire(Playable* const (&playables)[3], const float (&weights)[3])
{
    // All ports are freed before any is connected, since a playable usually moves to a port that
    // another one still holds.
    for (int32_t port = 0; port < 3 && port < GetInputCount(); ++port)
        PlayableGraph::Disconnect(this, port);
    for (int32_t port = 0; port < 3; ++port)
    {
        Playable* p = playables[port];
        if (p == nullptr)
            continue;
        PlayableGraph::Connect(p, 0, this, port);
        SetInputWeight(port, weights[port]);
        // Cleared on both ends after connecting, so that a mere reordering does not leave either
        // marked as having changed inputs.
        m_InputsChanged = false;
        // The type is tested before the static_cast because a port can hold a playable that is not
        // an animation playable.
        if (p->GetPlayableType() == kAnimationPlayableType)
            static_cast<AnimationPlayable*>(p)->m_InputsChanged = false;
    }
}

// Makes the next state the current one. Normally ports (A, B, pose) become (B, A, pose); after an
// interruption (pose, B, A) also becomes (B, A, pose). B keeps the weight it had on port 1: from
// weights 0.2 and 0.8 the result is 0.8, 0, 0, not a forced 1.
void AnimationStateMachineMixerPlayable::EndTransition()
{
    if (GetInputCount() < 3)
        return;
    Playable* port0 = GetInput(0);
    Playable* port1 = GetInput(1);
    Playable* port2 = GetInput(2);
    if (m_PosePort != 0)
    {
        Rewire({port1, port0, port2}, {GetInputWeight(1), 0, 0});
        // The former current state's clips let go of their clips: they rebind before their next use.
        if (port0 != nullptr)
            for (int32_t j = 0; j + 1 < port0->GetInputCount(); ++j)
            {
                // The loop stops one short of the input count: with five inputs, ports 0 to 3 are
                // reset and port 4 keeps its weight and content.
                port0->SetInputWeight(j, 0);
                if (auto* clip = dynamic_cast<AnimationClipPlayable*>(port0->GetInput(j)))
                {
                    clip->SetClip(nullptr);
                    // Set by hand because SetClip changes nothing when the clip was already null,
                    // and a rebind is wanted in that case too.
                    clip->m_RebindNeeded = true;
                }
            }
    }
    else
    {
        // Port 0 holds the pose here and port 2 the state that was interrupted, which is why the
        // order differs from the branch above.
        Rewire({port1, port2, port0}, {GetInputWeight(1), 0, 0});
        m_PosePort = 2;
        if (auto* pose = dynamic_cast<AnimationPosePlayable*>(port0))
            pose->m_FootIK = false;
    }
}

// Swaps the pose with the current state: (A, B, pose) becomes (pose, B, A). The pose inherits A's
// weight, while A waits on port 2 at weight 0, still connected, until EndTransition moves it to
// port 1. The test on m_PosePort stops a second call from swapping them back.
void AnimationStateMachineMixerPlayable::BeginInterruption(bool footIK)
{
    if (GetInputCount() < 3 || m_PosePort == 0)
        return;
    Playable* current = GetInput(0);
    Playable* pose = GetInput(m_PosePort);
    if (auto* p = dynamic_cast<AnimationPosePlayable*>(pose))
        p->m_FootIK = footIK;
    Rewire({pose, GetInput(1), current}, {GetInputWeight(0), GetInputWeight(1), 0});
    m_PosePort = 0;
}

// Compares the wanted state with m_PosePort and acts only on a difference, so repeated calls with
// the same state do nothing. A transition that ends without an interruption is not noticed here;
// that needs a direct call to EndTransition.
void AnimationStateMachineMixerPlayable::SyncInterruption(bool interrupted, bool footIK)
{
    if (!interrupted && m_PosePort == 0)
        EndTransition();
    else if (interrupted && m_PosePort != 0)
        BeginInterruption(footIK);
}

// ---- layer mixer ----

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() { DeallocateMemory(); }

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const { return GetAnimationScriptingClasses().animationLayerMixerPlayable; }

bool AnimationLayerMixerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetAnimationScriptingClasses().animationLayerMixerPlayable) ||
           AnimationPlayable::IsOfScriptClass(klass);
}

// The weight is kept twice, at the port and in the layer record. Event collection tests the record
// while Evaluate reads the port, so weights must be set through here to keep them equal.
void AnimationLayerMixerPlayable::SetInputWeight(int32_t port, float weight)
{
    AnimationPlayable::SetInputWeight(port, weight);
    if (AnimationLayerRecord* layer = GetLayer(port))
        layer->m_Weight = weight;
}

// Grows the records to match the inputs and leaves existing ones as they are. They are not shrunk
// here, so there may be more records than inputs.
bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = AnimationPlayable::SetInputConnection(source, port);
    if (connected && m_Layers.size() < size_t(GetInputCount()))
        m_Layers.resize_initialized(size_t(GetInputCount()), AnimationLayerRecord());
    return connected;
}

// The pointer goes into m_Layers, which may move when a new connection enlarges it, so do not hold
// it across SetInputConnection.
AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayer(int32_t index)
{
    return index >= 0 && size_t(index) < m_Layers.size() ? &m_Layers[size_t(index)] : nullptr;
}

// A layer at weight 0 is passed over with its whole subtree. Weights multiply on the way down: a
// layer at 0.5 under a parent weight of 0.5 passes on 0.25.
void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight)
{
    ForEachResolvedInput(*this, [&](AnimationPlayable& p, int32_t port) {
        const AnimationLayerRecord* layer = GetLayer(port);
        if (layer == nullptr || layer->m_Weight > 0)
            p.CollectAnimationEvents(events, GetInputWeight(port) * weight);
    });
}

// Builds the data set, value mask and root flag of each port. Once allocated, a further call does
// nothing, so a changed input count or controller takes effect only after DeallocateMemory.
void AnimationLayerMixerPlayable::AllocateMemory(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_MemoryAllocated)
        return;
    roduziz::memory::Allocator& alloc = GetAllocator();
    for (EvaluationDataSet* set : m_LayerDataSets)
        DestroyEvaluationDataSet(set, alloc);
    m_LayerDataSets.clear();
    const uint32_t layers = uint32_t(std::max(GetInputCount(), 0));
    for (uint32_t i = 0; i < layers; ++i)
    {
        EvaluationDataSet* set = CreateDataSetFor(constant, alloc);
        if (set != nullptr && constant.m_DefaultValues != nullptr)
            CopyValueArray(constant.m_DefaultValues, set->m_Values);
        // A failed set is stored as null all the same, to keep list index and port number equal;
        // Evaluate skips null sets.
        m_LayerDataSets.push_back(set);
    }
    m_LayerMaskCount = layers;
    m_LayerValueMasks = layers > 0 ? static_cast<ValueArrayMask**>(alloc.Allocate(sizeof(ValueArrayMask*) * layers, alignof(void*))) : nullptr;
    m_LayerRootFlags = layers > 0 ? static_cast<bool*>(alloc.Allocate(layers, 1)) : nullptr;
    // With a count of 0 the loop below does not touch the arrays. An array that did get allocated
    // is still released in DeallocateMemory, which frees both regardless of the count.
    if (layers > 0 && (m_LayerValueMasks == nullptr || m_LayerRootFlags == nullptr))
        m_LayerMaskCount = 0;
    // Id of the avatar's root motion bone, compared with the mask entries further down. It stays 0
    // if the avatar, its skeleton, the ids or a valid bone index is lacking.
    uint32_t rootID = 0;
    if (const AvatarConstant* avatar = constant.m_Avatar;
        avatar != nullptr && avatar->m_RootMotionBoneIndex >= 0 && !avatar->m_AvatarSkeleton.IsNull() &&
        uint32_t(avatar->m_RootMotionBoneIndex) < avatar->m_AvatarSkeleton->m_Count && !avatar->m_AvatarSkeleton->m_ID.IsNull())
        rootID = avatar->m_AvatarSkeleton->m_ID[size_t(avatar->m_RootMotionBoneIndex)];
    for (uint32_t i = 0; i < m_LayerMaskCount; ++i)
    {
        ValueArrayMask* mask = CreateValueArrayMask(constant.m_BindingValues, alloc);
        m_LayerValueMasks[i] = mask;
        const LayerConstant* layer = m_ControllerConstant != nullptr && i < m_ControllerConstant->m_LayerCount
                                         ? m_ControllerConstant->m_LayerArray[i].Get()
                                         : nullptr;
        // A port without a layer in the controller is unrestricted: it may write each value and
        // move the root.
        if (layer == nullptr)
        {
            SetValueArrayMask(mask, true);
            m_LayerRootFlags[i] = true;
            continue;
        }
        // Points into the controller constant, which therefore has to outlive the record's use of
        // it.
        if (AnimationLayerRecord* record = GetLayer(int32_t(i)))
            record->m_BodyMask = &layer->m_BodyMask;
        const SkeletonMask* skeletonMask = layer->m_SkeletonMask.Get();
        // Tells whether the mask gives this id a positive weight; id 0 is satisfied by any entry
        // with one. It reads skeletonMask unchecked, so the empty-mask test has to come first, as
        // it does below.
        auto weighted = [skeletonMask](uint32_t id) {
            for (uint32_t e = 0; e < skeletonMask->m_Count; ++e)
                if (skeletonMask->m_Data[e].m_Weight > 0 && (id == 0 || skeletonMask->m_Data[e].m_PathHash == id))
                    return true;
            return false;
        };
        if (mask != nullptr && constant.m_BindingValues != nullptr)
        {
            ClearValueArrayMask(mask);
            for (uint32_t v = 0; v < constant.m_BindingValues->m_Count; ++v)
            {
                const ValueConstant& value = constant.m_BindingValues->m_ValueArray[v];
                const bool marked = IsEmptyMask(skeletonMask) || weighted(value.m_ID);
                auto mark = [&](uint32_t count, OffsetPtr<bool>& flags, bool on) {
                    if (value.m_Index < count)
                        flags[value.m_Index] = on;
                };
                switch (value.m_Type)
                {
                    // Floats are let through whatever the skeleton mask says; the other types
                    // follow it.
                    case kFloatValue: mark(mask->m_FloatCount, mask->m_FloatValues, true); break;
                    case kIntValue: mark(mask->m_IntCount, mask->m_IntValues, marked); break;
                    case kPositionValue: mark(mask->m_PositionCount, mask->m_PositionValues, marked); break;
                    case kQuaternionValue: mark(mask->m_QuaternionCount, mask->m_QuaternionValues, marked); break;
                    case kScaleValue: mark(mask->m_ScaleCount, mask->m_ScaleValues, marked); break;
                    default: break;
                }
            }
        }
        // The first layer and unmasked layers move the root by default. An entry for the root
        // motion bone overrides that, even for layer 0: a weight of 0 there turns the flag off.
        // With several such entries the last one decides.
        bool root = i == 0 || IsEmptyMask(skeletonMask);
        for (uint32_t e = 0; skeletonMask != nullptr && e < skeletonMask->m_Count; ++e)
            if (skeletonMask->m_Data[e].m_PathHash == rootID)
                root = skeletonMask->m_Data[e].m_Weight > 0;
        m_LayerRootFlags[i] = root;
    }
    m_MemoryAllocated = true;
    m_RebindNeeded = false;
}

// Returns everything to the allocator it came from. The pointers and counts are reset, so a second
// call, such as the destructor's, does no work.
void AnimationLayerMixerPlayable::DeallocateMemory()
{
    if (m_MemoryAllocated)
    {
        roduziz::memory::Allocator& alloc = GetAllocator();
        // The masks go first, as the array freed next is the only place holding their pointers.
        for (uint32_t i = 0; i < m_LayerMaskCount; ++i)
            DestroyValueArrayMask(m_LayerValueMasks[i], alloc);
        alloc.Deallocate(m_LayerValueMasks);
        alloc.Deallocate(m_LayerRootFlags);
        m_LayerValueMasks = nullptr;
        m_LayerRootFlags = nullptr;
        m_LayerMaskCount = 0;
        for (EvaluationDataSet* set : m_LayerDataSets)
            DestroyEvaluationDataSet(set, alloc);
        m_LayerDataSets.clear();
    }
    m_MemoryAllocated = false;
}

// A lone non-additive layer is evaluated straight into the output and masked afterwards, without
// reading its port weight. In all other cases the layers are blended in port order, so a higher
// port lies over the lower ones.
void AnimationLayerMixerPlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                           AnimationPlayableEvaluationOutput& output)
{
    EvaluationDataSet& out = *output.m_DataSet;
    const bool rootOrHuman = constant.WantsRootOrHuman();
    const int32_t ports = GetInputCount();
    if (ports == 1 && GetLayer(0) != nullptr && !GetLayer(0)->m_Additive)
    {
        const AnimationLayerRecord& layer = *GetLayer(0);
        AnimationPlayable* source = GetResolvedInput(0);
        if (source == nullptr)
            return;
        AnimationPlayableEvaluationInput layerInput = input;
        layerInput.m_Additive = layer.m_Additive;
        layerInput.m_BodyMask = layer.m_BodyMask != nullptr ? layer.m_BodyMask : input.m_BodyMask;
        EvaluationDataSet* layerSet = m_LayerDataSets.empty() ? nullptr : m_LayerDataSets[0];
        // These are the values this layer left at its previous evaluation, or the defaults from
        // AllocateMemory the first time.
        layerInput.m_BaseValues = layerSet != nullptr ? layerSet->m_Values : input.m_BaseValues;
        source->Evaluate(constant, layerInput, output);
        if (const ValueArrayMask* mask = GetLayerValueMask(0))
            AndValueArrayMask(out.m_ValueMask, mask);
        if (constant.m_IsHuman && out.m_HumanPose != nullptr && layerInput.m_BodyMask != nullptr)
            HumanPoseApplyMask(*out.m_HumanPose, *layerInput.m_BodyMask);
        // Stored after masking, to serve as the base values of the next evaluation.
        if (layerSet != nullptr)
            CopyEvaluationDataSet(out, *layerSet, constant.m_HasRootMotion, constant.m_IsHuman, MaskOrFull(layerInput.m_BodyMask));
        return;
    }

    SetValueArrayMask(out.m_ValueMask, true); // true: untouched, during the loop
    if (rootOrHuman)
        ClearEvaluationDataSet(out, constant.m_IsHuman);
    roduziz::memory::RoduzizAllocator scratch(kMemTempJobAlloc);
    ValueArray* running = CreateValueArray(constant.m_Values, scratch);
    // Holds the values as they stand beneath the layer being evaluated. If it could not be created
    // the loop is skipped, and the final inversion turns the all-true mask into one with nothing
    // written.
    if (running != nullptr)
        CopyValueArray(out.m_Values, running);
    for (int32_t i = 0; i < ports && running != nullptr; ++i)
    {
        const float w = GetInputWeight(i);
        AnimationPlayable* source = GetResolvedInput(i);
        EvaluationDataSet* layerSet = size_t(i) < m_LayerDataSets.size() ? m_LayerDataSets[size_t(i)] : nullptr;
        // Written as a negation so that a NaN weight is skipped as well.
        if (!(w > 0) || source == nullptr || layerSet == nullptr)
            continue;
        const AnimationLayerRecord* layer = GetLayer(i);
        const bool additive = layer != nullptr && layer->m_Additive;
        // A copy, not a reference, because it may be replaced below once the layer has been
        // evaluated.
        HumanPoseMask bodyMask = MaskOrFull(layer != nullptr && layer->m_BodyMask != nullptr ? layer->m_BodyMask : input.m_BodyMask);
        // Turns the flags to "written" just for the copy. A value set by layer 0 reads false,
        // becomes true, is copied into running, and goes back to false; values no layer has
        // touched keep their starting content in running.
        InvertValueArrayMask(out.m_ValueMask);
        CopyValueArrayMasked(out.m_Values, running, out.m_ValueMask);
        InvertValueArrayMask(out.m_ValueMask);
        AnimationPlayableEvaluationInput layerInput = input;
        layerInput.m_Additive = additive;
        layerInput.m_BodyMask = &bodyMask;
        layerInput.m_BaseValues = running;
        AnimationPlayableEvaluationOutput layerOutput{layerSet, false};
        source->Evaluate(constant, layerInput, layerOutput);
        output.m_FootIK = output.m_FootIK || layerOutput.m_FootIK;
        if (const ValueArrayMask* mask = GetLayerValueMask(uint32_t(i)))
            AndValueArrayMask(layerSet->m_ValueMask, mask);
        // The layer's set may still hold an older pose, so an empty mask keeps its body parts out
        // of the blend.
        if (!layerSet->m_HumanPoseWritten)
            bodyMask = HumanPoseMask{};
        // A layer moves the root only if its mask allows it and it wrote root motion in its set;
        // m_OutputsFlag lifts both conditions. LayerBlend further requires that the evaluation has
        // root motion.
        const bool moveRoot = (GetLayerRootFlag(uint32_t(i)) && layerSet->m_RootMotionWritten) || constant.m_OutputsFlag;
        LayerBlend(constant, input, output, layerOutput, additive, moveRoot, &bodyMask, w);
        out.m_RootMotionWritten = out.m_RootMotionWritten || layerSet->m_RootMotionWritten;
        out.m_HumanPoseWritten = out.m_HumanPoseWritten || layerSet->m_HumanPoseWritten;
    }
    DestroyValueArray(running, scratch);
    // Back to the meaning callers expect: true for a value that was written.
    InvertValueArrayMask(out.m_ValueMask);
}

// Blends one evaluated layer into the output in place at weight w. Without a body mask of its own
// it uses the input's, and failing that the full one.
void LayerBlend(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationOutput& layer, bool additive, bool moveRoot,
                const HumanPoseMask* bodyMask, float w)
{
    output.m_FootIK = output.m_FootIK || layer.m_FootIK;
    const HumanPoseMask& mask = MaskOrFull(bodyMask != nullptr ? bodyMask : input.m_BodyMask);
    EvaluationDataSet& out = *output.m_DataSet;
    const EvaluationDataSet& in = *layer.m_DataSet;
    BlendValueArrayLayer(input.Defaults(constant), in.m_Values, in.m_ValueMask, additive, out.m_Values, out.m_ValueMask, w);
    // An additive layer leaves root motion alone; it can still add to the values and the human
    // pose.
    if (!additive && constant.WantsRootOrHuman() && out.m_RootMotion != nullptr && in.m_RootMotion != nullptr)
        BlendRootMotionOutput(*out.m_RootMotion, *in.m_RootMotion, moveRoot && constant.m_HasRootMotion, constant.m_IsHuman, mask, w);
    if (!constant.m_IsHuman || out.m_HumanPose == nullptr || in.m_HumanPose == nullptr)
        return;
    // Copied so that the bits of hands the avatar lacks can be cleared without changing the
    // caller's mask. With no human description both hands are dropped.
    HumanPoseMask handMask = mask;
    const HumanConstant* human = constant.m_Avatar != nullptr ? constant.m_Avatar->m_Human.Get() : nullptr;
    auto clearBit = [&handMask](uint32_t bit) {
        // Bits run on across the three words: bit 40 is 40 / 32 = word1, position 40 % 32 = 8.
        uint32_t* words[3] = {&handMask.word0, &handMask.word1, &handMask.word2};
        *words[bit / 32] &= ~(1u << (bit % 32));
    };
    if (human == nullptr || !human->m_HasLeftHand)
        clearBit(kMaskLeftHandBit);
    if (human == nullptr || !human->m_HasRightHand)
        clearBit(kMaskRightHandBit);
    auto blend = [&](HumanPose& d, const HumanPose& s) {
        if (additive)
            HumanPoseAddMasked(d, s, handMask, w);
        else
            HumanPoseBlendMasked(d, s, handMask, w);
    };
    blend(*out.m_HumanPose, *in.m_HumanPose);
    // The base pose follows only if the mask includes the root; a layer limited to other body
    // parts leaves it unchanged.
    if (out.m_BaseHumanPose != nullptr && in.m_BaseHumanPose != nullptr && HumanPoseMaskBit(handMask, kMaskRootBit))
        blend(*out.m_BaseHumanPose, *in.m_BaseHumanPose);
}
