/*
 * Runs an animator controller as a playable: it builds the mixer tree that the state machines
 * drive, steps them, and opens parameters, layers and states to script calls. SetController
 * creates the runtime records, then the subtree, then the behaviour copies, and the later steps
 * need the records. In a frame PrepareFrame evaluates the state machines and sets the layer
 * weights; Evaluate then blends the subtree and carries curve-driven parameters back into
 * controller memory. GotoState and the parameter setters write into records that the next state
 * machine update is given. The free functions at the end resolve a handle and forward, with a
 * fixed fallback when it does not resolve.
 */
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ControllerConstant.h"
#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Evaluation/EvaluationDataSet.h"
#include "Runtime/Animation/Evaluation/StateMachine.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/GameCode/Cloning/CloneObject.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

using namespace animation;

namespace
{
constexpr uint32_t kCreatedByController = 7;
constexpr int32_t kAnimatorClassID = 95;
// DestroyStateMachineBehaviours recognises the copies made here by this exact value, so a copy
// whose hide flags are changed later is no longer destroyed with the playable.
constexpr uint32_t kBehaviourCloneHideFlags = 61;

bool IsFloat(uint32_t type) { return type == kFloatValue; }
bool IsInteger(uint32_t type) { return type == kIntValue; }
// Bools and triggers share the m_BoolValues storage, which is why one pair of accessors serves
// both.
bool IsBoolOrTrigger(uint32_t type) { return type == kBoolValue || type == kTriggerValue; }

// A value of any of the three parameter kinds as a float, and back.
float ReadAsFloat(const ValueArray& values, const ValueConstant& slot)
{
    // m_Index counts within the array of the slot's own type, so the cases check different counts,
    // and an index out of range reads as 0. Large integers lose precision on the way: 16777217
    // comes back as 16777216.
    switch (slot.m_Type)
    {
    case kFloatValue: return slot.m_Index < values.m_FloatCount ? values.m_FloatValues[slot.m_Index] : 0.0f;
    case kIntValue: return slot.m_Index < values.m_IntCount ? float(values.m_IntValues[slot.m_Index]) : 0.0f;
    case kBoolValue:
    case kTriggerValue: return slot.m_Index < values.m_BoolCount && values.m_BoolValues[slot.m_Index] ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

void WriteFromFloat(ValueArray& values, const ValueConstant& slot, float value)
{
    switch (slot.m_Type)
    {
    case kFloatValue:
        if (slot.m_Index < values.m_FloatCount)
            values.m_FloatValues[slot.m_Index] = value;
        break;
    case kIntValue:
        if (slot.m_Index < values.m_IntCount)
            values.m_IntValues[slot.m_Index] = int32_t(std::lround(value));
        break;
    case kBoolValue:
    case kTriggerValue:
        if (slot.m_Index < values.m_BoolCount)
            values.m_BoolValues[slot.m_Index] = value != 0;
        break;
    default: break;
    }
}

// Copies each curve-controlled parameter between the controller's values and
// the animated values (`toAnimated` picks the direction).
void CopyCurveParameters(const ValueArrayConstant& parameters, const int32_t* map, const ValueArray& controllerValues,
                         const ValueArrayConstant& animatedConstant, ValueArray& animated)
{
    // map[p] is the animated value bound to parameter p, or -1 when there is none. Going through
    // float lets the two slots differ in type: an integer parameter of 3 becomes 3.0 in a float
    // curve slot.
    for (uint32_t p = 0; p < parameters.m_Count; ++p)
        if (map[p] >= 0 && uint32_t(map[p]) < animatedConstant.m_Count)
            WriteFromFloat(animated, animatedConstant.m_ValueArray[uint32_t(map[p])], ReadAsFloat(controllerValues, parameters.m_ValueArray[p]));
}

// The way back converts to the parameter's own type, so an animated 0.7 is stored as 1 in an
// integer parameter and as true in a bool.
void CopyAnimatedToParameters(const ValueArrayConstant& parameters, const int32_t* map, ValueArray& controllerValues,
                              const ValueArrayConstant& animatedConstant, const ValueArray& animated)
{
    for (uint32_t p = 0; p < parameters.m_Count; ++p)
        if (map[p] >= 0 && uint32_t(map[p]) < animatedConstant.m_Count)
            WriteFromFloat(controllerValues, parameters.m_ValueArray[p], ReadAsFloat(animated, animatedConstant.m_ValueArray[uint32_t(map[p])]));
}

// Lets a caller pass null for a result it does not want, as HasState does by leaving out the
// index.
template<class T>
void Assign(T* target, T value)
{
    if (target != nullptr)
        *target = value;
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    SetFlag(kTraverseInputs, false);
    SetCreatorFlags(3);
    // FillStateMachineInput hands this context to the state machines as the behaviour sender, so
    // it has to point at this playable before the first evaluation.
    m_Context.playable = this;
    m_Context.sender = this;
}

// The graph calls Cleanup before it deletes a playable; a playable deleted
// without it only lets go of its own memory, never of other playables.
AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    DeallocateMemory();
    DestroyControllerData();
    // Cleared before the call below so that DestroyPlayableGraph skips DestroySubgraph and frees
    // just the mixer tables.
    m_LayerMixer = nullptr;
    DestroyPlayableGraph();
}

ScriptingClassPtr AnimatorControllerPlayable::GetScriptClass() const { return GetAnimationScriptingClasses().animatorControllerPlayable; }

bool AnimatorControllerPlayable::IsOfScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetAnimationScriptingClasses().animatorControllerPlayable) || AnimationPlayable::IsOfScriptClass(klass);
}

Object* AnimatorControllerPlayable::GetAnimationAsset() const { return m_Controller; }

// The state memory stands for the whole set of records. CreateControllerData either ends with
// input, memory and workspace all present or resets them all, so a true answer here lets other
// methods read any of them without a test of their own.
bool AnimatorControllerPlayable::IsInitialized() const { return m_Memory.m_Memory != nullptr; }

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    return m_Asset != nullptr ? &m_Asset->GetStateMachineBehaviourVectorDescription() : nullptr;
}

void AnimatorControllerPlayable::LogWarning(const char* text, bool withController) const
{
    // The instance ID ties the message to the controller asset; 0 leaves it without an object.
    DebugLogMessage(text, 0, "", 0, kLogModeWarning, withController && m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
}

// ---- set-up ----

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again changes nothing, so the states being played and the
    // parameter values survive.
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    // Null for a controller that is not an AnimatorController. CreateControllerData then finds no
    // constant and logs its warning.
    m_Asset = dynamic_object_cast<AnimatorController>(controller);
    // The order matters: BuildPlayableGraph reads layer weights and node counts from the records
    // and returns early without them, and CreateStateMachineBehaviours makes no copies until they
    // exist.
    CreateControllerData();
    BuildPlayableGraph();
    CreateStateMachineBehaviours();
    m_RebindNeeded = true;
    m_JobSafe = m_Asset != nullptr ? m_Asset->GetMultiThreadedStateMachine() : false;
}

void AnimatorControllerPlayable::BuildClipTable()
{
    // A null clip keeps its place with length 0, because blend tree nodes name their clips by
    // index in this list.
    m_Clips.clear();
    m_ClipLengths.clear();
    if (m_Asset != nullptr)
        for (AnimationClip* clip : m_Asset->GetAnimationClipObjects())
        {
            m_Clips.push_back(clip);
            m_ClipLengths.push_back(clip != nullptr ? clip->GetAverageDuration() : 0.0f);
        }
    // Taken after the last push_back, since growing the list can move its storage and leave this
    // pointer dangling.
    m_ClipTable.m_Lengths = m_ClipLengths.data();
    m_ClipTable.m_Count = uint32_t(m_ClipLengths.size());
}

void AnimatorControllerPlayable::CreateControllerData()
{
    ControllerConstant* constant = m_Asset != nullptr ? m_Asset->GetControllerConstant() : nullptr;
    if (constant == nullptr)
    {
        LogWarning(FormatString("The Animator Controller (%s) you have used is not valid. Animations will not play",
                                m_Controller != nullptr ? m_Controller->GetName() : "")
                       .c_str(),
                   true);
        return;
    }
    roduziz::memory::Allocator& alloc = GetAllocator();
    m_Memory.m_Constant = constant;
    m_Memory.m_Input = CreateControllerInput(*constant, alloc);
    m_Memory.m_Memory = CreateControllerMemory(*constant, alloc);
    m_Memory.m_Workspace = CreateControllerWorkspace(*constant, alloc);
    // Zero marks memory built in pieces by CreateControllerMemory; any other value is the size of
    // the single block made by CopyControllerMemory. The two are freed in different ways, so this
    // field must change together with m_Memory.m_Memory.
    m_Memory.m_MemoryBlockSize = 0;
    if (m_Memory.m_Input == nullptr || m_Memory.m_Memory == nullptr || m_Memory.m_Workspace == nullptr)
    {
        // All or nothing: the pieces that were created are released and IsInitialized stays false.
        DestroyControllerData();
        return;
    }
    BuildClipTable();
}

void AnimatorControllerPlayable::DestroyControllerData()
{
    roduziz::memory::Allocator& alloc = GetAllocator();
    DestroyControllerInput(m_Memory.m_Input, alloc);
    // A compacted or restored memory is one allocation and goes back to the allocator whole, while
    // memory built in pieces has to be taken apart by its own function.
    if (m_Memory.m_MemoryBlockSize != 0)
        alloc.Deallocate(m_Memory.m_Memory);
    else
        DestroyControllerMemory(m_Memory.m_Memory, alloc);
    DestroyControllerWorkspace(m_Memory.m_Workspace, alloc);
    m_Memory = Memory();
}

// Puts one layer mixer on input 0 and a state machine mixer per layer under it. Such a mixer has
// three ports: two state mixers and an interruption pose. A state mixer gets maxNodeCount clip
// playables and then a default pose. With a maxNodeCount of 5 a layer costs 1 + 2 + 1 + 2 * (5 +
// 1) = 16 playables.
void AnimatorControllerPlayable::BuildPlayableGraph()
{
    DestroyPlayableGraph();
    const ControllerConstant* c = m_Memory.m_Constant;
    PlayableGraph* graph = GetGraph();
    if (m_Controller == nullptr || c == nullptr || !IsInitialized() || graph == nullptr)
        return;
    // The argument is a typed null pointer that is never dereferenced; it only tells the lambda
    // which playable class to create.
    auto create = [graph](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T* p = graph->CreatePlayable<T>();
        p->SetCreatorFlags(kCreatedByController);
        return p;
    };
    m_LayerMixer = create(static_cast<AnimationLayerMixerPlayable*>(nullptr));
    // A rebuild finds input 0 already there and connects to it again; the first build passes -1 to
    // have a port added.
    PlayableGraph::Connect(m_LayerMixer, 0, this, GetInputCount() > 0 ? 0 : -1);

    roduziz::memory::Allocator& alloc = GetAllocator();
    m_StateMachineCount = c->m_StateMachineCount;
    // Room for at least one entry is requested even without state machines, so a null result means
    // that the allocation failed.
    m_StateMachineMixers = static_cast<Playable***>(alloc.Allocate(sizeof(Playable**) * std::max(m_StateMachineCount, 1u), alignof(void*)));
    if (m_StateMachineMixers == nullptr)
    {
        // The count must not promise entries that do not exist: GetStateMachineMixer and
        // DestroyPlayableGraph both rely on it as the length of the table.
        m_StateMachineCount = 0;
        return;
    }
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        const uint32_t sets = c->m_StateMachineArray[s]->m_MotionSetCount;
        m_StateMachineMixers[s] = sets > 0 ? static_cast<Playable**>(alloc.Allocate(sizeof(Playable*) * sets, alignof(void*))) : nullptr;
        // Motion sets that no layer refers to keep this null, and GetStateMachineMixer passes it
        // on to its callers.
        if (m_StateMachineMixers[s] != nullptr)
            std::fill(m_StateMachineMixers[s], m_StateMachineMixers[s] + sets, nullptr);
    }

    ControllerMemory& memory = *m_Memory.m_Memory;
    for (uint32_t i = 0; i < c->m_LayerCount; ++i)
    {
        const LayerConstant& layer = *c->m_LayerArray[i];
        const uint32_t s = layer.m_StateMachineIndex;
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        // The interruption pose created below has nothing captured yet, so an interruption from
        // before the build cannot go on.
        memory.m_StateMachineMemory[s]->m_InInterruptedTransition = false;
        AnimationStateMachineMixerPlayable* machine = create(static_cast<AnimationStateMachineMixerPlayable*>(nullptr));
        PlayableGraph::Connect(machine, 0, m_LayerMixer, -1);
        // The mixer is new and gains one input per pass, so layer i sits on port i.
        // UpdateLayerWeights, CapturePose and the layer records depend on that match.
        m_LayerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : memory.m_LayerWeights[i]);
        AnimationMixerPlayable* sides[2] = {create(static_cast<AnimationMixerPlayable*>(nullptr)), create(static_cast<AnimationMixerPlayable*>(nullptr))};
        AnimationPosePlayable* interruption = create(static_cast<AnimationPosePlayable*>(nullptr));
        // The port order is relied on by the clip and event queries: 0 carries the current state,
        // 1 the next one and 2 the interruption pose. The weights below start with port 0 alone in
        // use.
        PlayableGraph::Connect(sides[0], 0, machine, -1);
        PlayableGraph::Connect(sides[1], 0, machine, -1);
        PlayableGraph::Connect(interruption, 0, machine, -1);
        machine->SetInputWeight(0, 1);
        machine->SetInputWeight(1, 0);
        machine->SetInputWeight(2, 0);
        const uint32_t nodes = m_Memory.m_Workspace->stateMachineWorkspaces[s]->maxNodeCount;
        for (AnimationMixerPlayable* side : sides)
        {
            for (uint32_t k = 0; k < nodes; ++k)
            {
                PlayableGraph::Connect(create(static_cast<AnimationClipPlayable*>(nullptr)), 0, side, -1);
                side->SetInputWeight(side->GetInputCount() - 1, 0);
            }
            // The pose has to be the last port. Loops over a state's clips run while j + 1 is
            // below the input count, which leaves out exactly this one.
            PlayableGraph::Connect(create(static_cast<AnimationPosePlayable*>(nullptr)), 0, side, -1);
            side->SetInputWeight(side->GetInputCount() - 1, 0);
        }
        // Layers that share a state machine differ in their motion set, so this table finds a
        // layer's mixer from the pair of indices.
        if (m_StateMachineMixers[s] != nullptr && m < c->m_StateMachineArray[s]->m_MotionSetCount)
            m_StateMachineMixers[s][m] = machine;
    }

    // A separate loop, because FillStateMachineInput publishes the mixers of machine s. Run inside
    // the layer loop, it would show motion sets of later layers as still null.
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        FillStateMachineInput(s, 0, 1);
        InitializeStateMachineGraph(*c->m_StateMachineArray[s], m_StateMachineInput, *m_Memory.m_Workspace->stateMachineOutputs[s],
                                    *memory.m_StateMachineMemory[s], *m_Memory.m_Workspace->stateMachineWorkspaces[s]);
    }
    // Replaces the raw weights set in the loop with clamped ones multiplied by the motion sets'
    // auto weights, which are read from state machine memory.
    UpdateLayerWeights();
}

void AnimatorControllerPlayable::DestroyPlayableGraph()
{
    // Destroying from the layer mixer downwards takes the whole built subtree with it, provided
    // the playable still has a graph.
    if (m_LayerMixer != nullptr && GetGraph() != nullptr)
        GetGraph()->DestroySubgraph(m_LayerMixer->GetHandle());
    m_LayerMixer = nullptr;
    roduziz::memory::Allocator& alloc = GetAllocator();
    if (m_StateMachineMixers != nullptr)
    {
        // The tables hold borrowed pointers, so freeing them destroys no playable.
        for (uint32_t s = 0; s < m_StateMachineCount; ++s)
            alloc.Deallocate(m_StateMachineMixers[s]);
        alloc.Deallocate(m_StateMachineMixers);
    }
    m_StateMachineMixers = nullptr;
    m_StateMachineCount = 0;
}

// Null covers a missing table, an index out of range and a motion set without a layer, so callers
// need one test. The cast holds because BuildPlayableGraph stores nothing but state machine mixers
// in the table.
AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const
{
    if (m_StateMachineMixers == nullptr || stateMachine >= m_StateMachineCount || m_StateMachineMixers[stateMachine] == nullptr ||
        m_Memory.m_Constant == nullptr || motionSet >= m_Memory.m_Constant->m_StateMachineArray[stateMachine]->m_MotionSetCount)
        return nullptr;
    return static_cast<AnimationStateMachineMixerPlayable*>(m_StateMachineMixers[stateMachine][motionSet]);
}

// Points the shared m_StateMachineInput at what state machine s needs. One struct serves all of
// them, so it must be filled again before another machine is evaluated, and also after the
// controller memory has been replaced.
void AnimatorControllerPlayable::FillStateMachineInput(uint32_t s, float deltaTime, float speed)
{
    const ControllerConstant& c = *m_Memory.m_Constant;
    ControllerMemory& memory = *m_Memory.m_Memory;
    ControllerWorkspace& workspace = *m_Memory.m_Workspace;
    StateMachineInput& in = m_StateMachineInput;
    in.deltaTime = deltaTime;
    in.clipTable = &m_ClipTable;
    in.clips = m_Clips.data();
    in.clipCount = uint32_t(m_Clips.size());
    in.speed = speed;
    in.values = memory.m_Values.Get();
    in.motionSetTimingWeights = workspace.motionSetTimingWeights;
    in.firstEval = memory.m_FirstEval;
    in.behaviourSender = &m_Context;
    // Reset so that a goto request belonging to the machine filled in before cannot reach this
    // one.
    in.gotoState = nullptr;
    in.layerIndex = 0;
    for (uint32_t j = 0; j < c.m_LayerCount; ++j)
    {
        const LayerConstant& layer = *c.m_LayerArray[j];
        if (layer.m_StateMachineIndex != s)
            continue;
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        // Motion set 0 counts fully towards timing. A synced layer counts with its own weight when
        // it affects timing and with 0 otherwise: at weight 0.5 the two sets get 1 and 0.5, or 1
        // and 0 without the flag.
        if (workspace.motionSetTimingWeights != nullptr)
            workspace.motionSetTimingWeights[m] = m == 0 ? 1.0f : layer.m_SyncedLayerAffectsTiming ? memory.m_LayerWeights[j] : 0.0f;
        // The first layer on motion set 0 supplies the goto request and the layer index for the
        // whole machine. GotoState refuses layers on other motion sets, which have no request that
        // is read here.
        if (m == 0 && in.gotoState == nullptr)
        {
            in.gotoState = &m_Memory.m_Input->gotoStates[j];
            in.layerIndex = int32_t(j);
        }
    }
    StateMachineWorkspace& machine = *workspace.stateMachineWorkspaces[s];
    machine.values = c.m_Values.Get();
    machine.triggerResetFlags = workspace.triggerResetFlags;
    // The evaluation reaches the playables through this pointer; with no table it is null.
    workspace.stateMachineOutputs[s]->stateMachineMixers = m_StateMachineMixers != nullptr ? m_StateMachineMixers[s] : nullptr;
}

// ---- frame ----

void AnimatorControllerPlayable::PrepareFrame(const TraversalContext& context)
{
    // A traversal without frame data counts as a step of zero length. Without force, a restored
    // state is left untouched.
    PrepareFrame(context.frameData != nullptr ? float(context.frameData->deltaTime) : 0.0f, this, false);
}

// Steps the state machines and then passes what they asked for to the topmost animation playable
// above the given one, or above this one when none is given.
void AnimatorControllerPlayable::PrepareFrame(float deltaTime, Playable* playable, bool force)
{
    if (!IsInitialized() || GetInputCount() == 0 || GetInput(0) == nullptr)
        return;
    // RestoreMemory sets this flag. Stepping here would move the machines on from the state that
    // was just restored, so it takes force to do it.
    if (!force && m_Memory.m_Memory->m_InPlayback)
        return;
    // The counter goes from 0 to 1 on the first step with a non-zero time and from 1 to 2 in
    // FinishFirstEvaluation. Steps of zero length leave it at 0.
    if (deltaTime != 0 && m_Memory.m_Memory->m_FirstEval == 0)
        m_Memory.m_Memory->m_FirstEval = 1;
    UpdateStateMachines(deltaTime);
    Playable* root = playable != nullptr ? playable : this;
    // Climbs while there is exactly one output and it leads to another animation playable. With
    // two outputs there is no single parent, so the climb ends there, as it does below an output
    // of another kind.
    while (root->GetOutputCount() == 1 && root->GetOutput(0) != nullptr && root->GetOutput(0)->GetPlayableType() == kAnimationPlayableType)
        root = root->GetOutput(0);
    if (root->GetPlayableType() != kAnimationPlayableType)
        return;
    auto* top = static_cast<AnimationPlayable*>(root);
    // The flags on the top are raised and never lowered here, so a request from another controller
    // below the same top is not lost.
    if (m_RebindNeeded || m_SubtreeDirty || !m_MemoryAllocated)
        top->m_SubtreeDirty = true;
    if (m_CaptureRequested)
        top->m_CaptureRequested = true;
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    // Starts from false on each update, so a capture is asked for only while some machine still
    // needs one.
    m_CaptureRequested = false;
    if (!IsInitialized())
        return;
    const ControllerConstant& c = *m_Memory.m_Constant;
    ControllerMemory& memory = *m_Memory.m_Memory;
    ControllerWorkspace& workspace = *m_Memory.m_Workspace;
    ValueArray* values = memory.m_Values.Get();
    const uint32_t booleans = values != nullptr ? values->m_BoolCount : 0;
    // The flags run parallel to m_BoolValues and are cleared once, ahead of the loop, so that they
    // gather marks from all the state machines.
    if (workspace.triggerResetFlags != nullptr)
        std::fill(workspace.triggerResetFlags, workspace.triggerResetFlags + booleans, uint8_t(0));
    for (uint32_t s = 0; s < c.m_StateMachineCount; ++s)
    {
        FillStateMachineInput(s, deltaTime, m_Memory.m_Input->speed);
        StateMachineMemory& machine = *memory.m_StateMachineMemory[s];
        StateMachineOutput& output = *workspace.stateMachineOutputs[s];
        EvaluateStateMachine(*c.m_StateMachineArray[s], m_StateMachineInput, output, machine, *workspace.stateMachineWorkspaces[s]);
        // A behaviour may have destroyed this playable's records: read nothing more.
        if (StateMachineEvaluationAborted(m_StateMachineInput))
            return;
        // Both cases blend from a stored pose, so the result of this frame has to be captured for
        // them.
        if (machine.m_InInterruptedTransition || output.defaultPoseActive)
            m_CaptureRequested = true;
        // PrepareFrame turns this into m_SubtreeDirty on the top playable.
        if (output.clipsRebound)
            m_SubtreeDirty = true;
        machine.m_ResetPlayableGraph = false;
    }
    // Triggers are lowered after all machines have run, so one marked by the first layer's machine
    // is still raised when a later machine is evaluated. Without a value array booleans is 0 and
    // values is not touched.
    if (workspace.triggerResetFlags != nullptr)
        for (uint32_t i = 0; i < booleans; ++i)
            if (workspace.triggerResetFlags[i])
                values->m_BoolValues[i] = false;
    UpdateLayerWeights();
}

void AnimatorControllerPlayable::UpdateLayerWeights()
{
    // Weights are applied only while the built mixer is still the one on input 0.
    if (!IsInitialized() || m_LayerMixer == nullptr || GetInputCount() == 0 || GetInput(0) != m_LayerMixer)
        return;
    const ControllerConstant& c = *m_Memory.m_Constant;
    const ControllerMemory& memory = *m_Memory.m_Memory;
    // Bounded by both counts, since the loop indexes the layer constants and the mixer ports with
    // the same i.
    for (uint32_t i = 0; i < c.m_LayerCount && int32_t(i) < m_LayerMixer->GetInputCount(); ++i)
    {
        const LayerConstant& layer = *c.m_LayerArray[i];
        const StateMachineMemory& machine = *memory.m_StateMachineMemory[layer.m_StateMachineIndex];
        // A weight is a share of the layer: one set or stored past 0 to 1
        // blends as the nearest of them (NaN as 0), whichever kind the layer is.
        const float stored = memory.m_LayerWeights[i];
        const float w = stored > 0.0f ? std::min(stored, 1.0f) : 0.0f;
        // The auto weight comes from the state machine and is 0 for a motion set it does not have.
        // A stored weight of 1.5 with an auto weight of 0.5 gives w = 1 and a port weight of 0.5.
        // Layer 0 ignores both and stays at 1.
        const float a = layer.m_StateMachineMotionSetIndex < machine.m_MotionSetCount ? machine.m_MotionSetAutoWeightArray[layer.m_StateMachineMotionSetIndex] : 0.0f;
        m_LayerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : w * a);
        if (AnimationLayerRecord* record = m_LayerMixer->GetLayer(int32_t(i)))
        {
            // The record gets the clamped weight without the auto weight, so it differs from the
            // port weight above. CollectAnimationEvents reads this one.
            record->m_Weight = i == 0 ? 1.0f : w;
            record->m_Additive = layer.m_LayerBlendingMode == kLayerBlendingAdditive;
        }
    }
}

// Fetches the asset's clips again and hands them to the playables that already show them, keeping
// the tree and the state machine memory. The result says whether a mixer with a valid state was
// visited, not whether a clip changed; a change raises m_RebindNeeded.
bool AnimatorControllerPlayable::RebindClips()
{
    if (!IsInitialized())
        return false;
    BuildClipTable();
    const ControllerConstant& c = *m_Memory.m_Constant;
    bool walked = false;
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        const StateMachineConstant& machine = *c.m_StateMachineArray[s];
        const StateMachineMemory& memory = *m_Memory.m_Memory->m_StateMachineMemory[s];
        for (uint32_t m = 0; m < machine.m_MotionSetCount; ++m)
        {
            AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(s, m);
            if (mixer == nullptr)
                continue;
            for (int32_t side : {kNextSide, kCurrentSide})
            {
                // With the pose on port 0 there are no current clips to compare.
                if (side == kCurrentSide && mixer->GetPosePort() == 0)
                    continue;
                const uint32_t index = side == kCurrentSide ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
                Playable* stateMixer = side < mixer->GetInputCount() ? mixer->GetInput(side) : nullptr;
                if (index >= machine.m_StateCount || stateMixer == nullptr)
                    continue;
                walked = true;
                const BlendTreeConstant* tree = GetStateBlendTree(*machine.m_StateConstantArray[index], m);
                // Ports and nodes advance separately, because a node without a clip takes no port.
                // Four nodes with clip indices none, 4, none and 7 match ports 0 and 1. The bound
                // port + 1 stops ahead of the default pose.
                int32_t port = 0;
                for (uint32_t n = 0; tree != nullptr && n < tree->m_NodeCount && port + 1 < stateMixer->GetInputCount(); ++n)
                {
                    const uint32_t clipIndex = tree->m_NodeArray[n]->m_ClipID;
                    if (clipIndex == kNoBlendID)
                        continue;
                    if (auto* clip = dynamic_cast<AnimationClipPlayable*>(stateMixer->GetInput(port)))
                    {
                        // An index beyond the list gives the playable a null clip instead of
                        // leaving the old one in place.
                        AnimationClip* wanted = clipIndex < m_Clips.size() ? m_Clips[clipIndex] : nullptr;
                        if (clip->GetClip() != wanted)
                        {
                            clip->SetClip(wanted);
                            m_RebindNeeded = true;
                        }
                    }
                    ++port;
                }
            }
        }
    }
    return walked;
}

// Replaces memory built in pieces with one block of the same content, and does nothing if it
// already is one. Pointers into the old memory are invalid afterwards; the one in
// m_StateMachineInput is renewed by FillStateMachineInput.
void AnimatorControllerPlayable::CompactMemory()
{
    if (!IsInitialized() || m_Memory.m_MemoryBlockSize != 0)
        return;
    roduziz::memory::Allocator& alloc = GetAllocator();
    size_t size = 0;
    ControllerMemory* block = CopyControllerMemory(*m_Memory.m_Memory, alloc, &size);
    // The old memory is released only once the copy exists, so a failed allocation leaves the
    // controller running as before.
    if (block == nullptr)
        return;
    DestroyControllerMemory(m_Memory.m_Memory, alloc);
    m_Memory.m_Memory = block;
    m_Memory.m_MemoryBlockSize = size;
}

bool AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& snapshot)
{
    if (!IsInitialized())
        return false;
    std::string error;
    // Checked before anything is replaced, so a snapshot that does not fit leaves the present
    // state as it was.
    if (!ValidateControllerMemory(snapshot, *m_Memory.m_Constant, &error))
    {
        LogWarning(FormatString("The recorded state of Animator Controller '%s' does not fit it and is not played back: %s",
                                m_Controller != nullptr ? m_Controller->GetName() : "", error.c_str())
                       .c_str(),
                   true);
        return false;
    }
    roduziz::memory::Allocator& alloc = GetAllocator();
    size_t size = 0;
    ControllerMemory* copy = CopyControllerMemory(snapshot, alloc, &size);
    if (copy == nullptr)
        return false;
    // The recorded size stays that of the block and not of the copy. A block of 400 bytes that
    // takes in a snapshot of 300 can therefore still take one of 400 later without a new
    // allocation.
    if (m_Memory.m_MemoryBlockSize != 0 && size <= m_Memory.m_MemoryBlockSize)
    {
        // The block is position independent: it moves as bytes.
        std::memcpy(m_Memory.m_Memory, copy, size);
        alloc.Deallocate(copy);
        copy = m_Memory.m_Memory;
    }
    else
    {
        // A larger snapshot, or memory still in pieces, makes the copy itself the new memory. The
        // old one is freed in the way it was built.
        if (m_Memory.m_MemoryBlockSize != 0)
            alloc.Deallocate(m_Memory.m_Memory);
        else
            DestroyControllerMemory(m_Memory.m_Memory, alloc);
        m_Memory.m_Memory = copy;
        m_Memory.m_MemoryBlockSize = size;
    }
    // Set after the bytes have moved, so it holds whatever value the snapshot carried. From here
    // on PrepareFrame skips unforced steps.
    copy->m_InPlayback = true;
    // Replacing the memory does not touch the playables, so the mixers are told separately whether
    // the restored state is in an interrupted transition.
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
    {
        const StateMachineMemory& machine = *copy->m_StateMachineMemory[s];
        const StateMachineOutput& output = *m_Memory.m_Workspace->stateMachineOutputs[s];
        for (uint32_t m = 0; m < m_Memory.m_Constant->m_StateMachineArray[s]->m_MotionSetCount; ++m)
            if (AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(s, m))
                mixer->SyncInterruption(machine.m_InInterruptedTransition, output.ikOnFeet);
    }
    return true;
}

bool AnimatorControllerPlayable::WantsFootIK() const
{
    if (!IsInitialized())
        return false;
    // One state machine asking for it is enough; the answer is that of its last evaluation.
    for (uint32_t s = 0; s < m_StateMachineCount; ++s)
        if (m_Memory.m_Workspace->stateMachineOutputs[s]->ikOnFeet)
            return true;
    return false;
}

void AnimatorControllerPlayable::FinishFirstEvaluation()
{
    // Advances from 1 only, so a controller that has not yet taken a non-zero step still has its
    // first evaluation ahead.
    if (IsInitialized() && m_Memory.m_Memory->m_FirstEval == 1)
        m_Memory.m_Memory->m_FirstEval = 2;
}

// ---- playable overrides ----

void AnimatorControllerPlayable::Cleanup()
{
    // Unlike the destructor, this also destroys the playables of the subtree and the behaviour
    // copies. The subtree goes first, while m_LayerMixer still leads to it.
    DestroyPlayableGraph();
    DestroyStateMachineBehaviours();
    DestroyControllerData();
    DeallocateMemory();
    AnimationPlayable::Cleanup();
}

void AnimatorControllerPlayable::AllocateMemory(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_MemoryAllocated || m_Controller == nullptr)
        return;
    roduziz::memory::Allocator& alloc = GetAllocator();
    if (IsInitialized())
    {
        const ValueArrayConstant& parameters = *m_Memory.m_Constant->m_Values;
        m_CurveParameterMap = parameters.m_Count > 0 ? static_cast<int32_t*>(alloc.Allocate(sizeof(int32_t) * parameters.m_Count, alignof(int32_t))) : nullptr;
        if (m_CurveParameterMap != nullptr)
        {
            // -1 means that no curve drives the parameter. If parameter 2 matches generic binding
            // 7, map[2] becomes 7.
            std::fill(m_CurveParameterMap, m_CurveParameterMap + parameters.m_Count, -1);
            for (uint32_t i = 0; i < constant.m_GenericBindingCount && constant.m_GenericBindings != nullptr; ++i)
            {
                const GenericBinding& binding = constant.m_GenericBindings[i];
                if (binding.typeID != kAnimatorClassID)
                    continue;
                // Bindings are matched by attribute hash against the parameter IDs, and those that
                // match none are passed over. When two bindings name the same parameter, the later
                // one stays in the map.
                const int32_t p = FindValueIndex(&parameters, binding.attribute);
                if (p >= 0)
                    m_CurveParameterMap[p] = int32_t(i);
            }
        }
        if (m_LayerMixer != nullptr)
            m_LayerMixer->SetControllerConstant(m_Memory.m_Constant);
        if (constant.m_Values != nullptr)
        {
            // Starts from the binding defaults and then takes the controller's present values for
            // the curve-driven parameters. Evaluate passes the result down as the default values,
            // so the layers below start from the parameters as they stand at allocation.
            m_ControllerValues = CreateValueArray(constant.m_Values, alloc);
            if (m_ControllerValues != nullptr && constant.m_DefaultValues != nullptr)
                CopyValueArray(constant.m_DefaultValues, m_ControllerValues);
            if (m_ControllerValues != nullptr && m_CurveParameterMap != nullptr)
                CopyCurveParameters(parameters, m_CurveParameterMap, *m_Memory.m_Memory->m_Values, *constant.m_Values, *m_ControllerValues);
        }
    }
    m_MemoryAllocated = true;
    m_RebindNeeded = false;
}

void AnimatorControllerPlayable::DeallocateMemory()
{
    if (m_MemoryAllocated)
    {
        roduziz::memory::Allocator& alloc = GetAllocator();
        alloc.Deallocate(m_CurveParameterMap);
        DestroyValueArray(m_ControllerValues, alloc);
        // SetParameter refuses a parameter that this map marks as curve-driven. With the map gone
        // such parameters can be set again until the next AllocateMemory.
        m_CurveParameterMap = nullptr;
        m_ControllerValues = nullptr;
    }
    m_MemoryAllocated = false;
}

// Writes the default values of the curve-driven parameters into the output, lets the base class
// evaluate the subtree, and then reads those parameters back into controller memory. The state
// machines ran earlier in the frame, so they meet the new values in their next update.
void AnimatorControllerPlayable::Evaluate(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                          AnimationPlayableEvaluationOutput& output)
{
    const bool curves = IsInitialized() && m_CurveParameterMap != nullptr && constant.m_Values != nullptr && output.m_DataSet != nullptr &&
                        output.m_DataSet->m_Values != nullptr;
    const ValueArrayConstant* parameters = IsInitialized() ? m_Memory.m_Constant->m_Values.Get() : nullptr;
    // Done ahead of the base evaluation, so what the curves write there is not overwritten with
    // defaults.
    if (curves && m_Memory.m_Constant->m_DefaultValues.Get() != nullptr)
        CopyCurveParameters(*parameters, m_CurveParameterMap, *m_Memory.m_Constant->m_DefaultValues, *constant.m_Values, *output.m_DataSet->m_Values);
    // A copy of the input, so that the override reaches this subtree and the caller's input stays
    // unchanged.
    AnimationPlayableEvaluationInput layered = input;
    if (m_ControllerValues != nullptr)
        layered.m_DefaultValuesOverride = m_ControllerValues;
    AnimationPlayable::Evaluate(constant, layered, output);
    if (!IsInitialized())
        return;
    // Has to follow the base evaluation, as the output holds just the defaults until then.
    if (curves)
        CopyAnimatedToParameters(*parameters, m_CurveParameterMap, *m_Memory.m_Memory->m_Values, *constant.m_Values, *output.m_DataSet->m_Values);
}

void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsInitialized())
        return;
    // m_Clips keeps null entries to hold the indices in place, and these are left out here. A clip
    // listed twice is reported twice.
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            clips.push_back(clip);
}

// Hands each layer its own data set from the layer mixer and ignores the blended one it is given.
// A pose stored from the blend would carry the other layers' motion into this layer.
void AnimatorControllerPlayable::CapturePose(const AnimationPlayableEvaluationConstant& constant, const EvaluationDataSet*)
{
    if (IsInitialized() && m_LayerMixer != nullptr && GetInputCount() > 0)
        for (int32_t i = 0; i < m_LayerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* layer = m_LayerMixer->GetResolvedInput(i))
                layer->CapturePose(constant, m_LayerMixer->GetLayerDataSet(uint32_t(i)));
    // The request is met; UpdateStateMachines raises it again if the next step still needs a
    // capture.
    m_CaptureRequested = false;
}

// Walks layers, the two state ports and their clips, multiplying the weights on the way down. With
// a layer weight of 1, an incoming weight of 1, a side weight of 0.25 and a clip weight of 0.5,
// the clip collects with 0.125.
void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRequest>& events, float weight)
{
    if (!IsInitialized() || m_LayerMixer == nullptr)
        return;
    const ControllerConstant& c = *m_Memory.m_Constant;
    for (uint32_t i = 0; i < c.m_LayerCount; ++i)
    {
        const AnimationLayerRecord* record = m_LayerMixer->GetLayer(int32_t(i));
        const float b = record != nullptr ? record->m_Weight : 0.0f;
        if (b == 0)
            continue;
        const LayerConstant& layer = *c.m_LayerArray[i];
        AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(layer.m_StateMachineIndex, layer.m_StateMachineMotionSetIndex);
        const StateMachineOutput* output = m_Memory.m_Workspace->stateMachineOutputs[layer.m_StateMachineIndex];
        if (mixer == nullptr)
            continue;
        // Stops at 2 so that the interruption port, which holds a pose and no clips, is not
        // visited.
        for (int32_t k = 0; k < 2 && k < mixer->GetInputCount(); ++k)
        {
            if (k == 0 && mixer->GetPosePort() == 0)
                continue;
            Playable* state = mixer->GetInput(k);
            const float d = mixer->GetInputWeight(k);
            // A single input is the default pose alone, so there is no clip to ask.
            if (state == nullptr || state->GetInputCount() <= 1)
                continue;
            const uint32_t message = k == 0 ? output->currentMessage : output->nextMessage;
            for (int32_t j = 0; j + 1 < state->GetInputCount(); ++j)
            {
                const float e = state->GetInputWeight(j);
                if (e == 0)
                    continue;
                const float t = b * weight * d * e;
                // A product of 0 normally collects nothing. Either of the two low message bits
                // lets the clip collect all the same, with weight 0; clips whose own weight is 0
                // and layers at 0 have been skipped before this.
                if (t != 0 || (message & 3u) != 0)
                    if (auto* clip = dynamic_cast<AnimationClipPlayable*>(state->GetInput(j)))
                        clip->CollectAnimationEvents(events, t);
            }
        }
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) { playables.push_back(this); }

void AnimatorControllerPlayable::AddObjectUser(UserList& users)
{
    if (m_Controller != nullptr)
        users.AddUser(m_Controller->GetUserList());
    AnimationPlayable::AddObjectUser(users);
}

// ---- behaviours ----

bool AnimatorControllerPlayable::CreateStateMachineBehaviours()
{
    // Runs only while the list is empty, so a second call does not clone again. One ID is stored
    // for each reference of the asset, in the same order, so positions in the two lists agree.
    if (IsInitialized() && m_Behaviours.empty() && m_Asset != nullptr)
        for (const PPtr<ScriptBehaviour>& reference : m_Asset->GetStateMachineBehaviours())
        {
            ScriptBehaviour* behaviour = reference;
            const ScriptAssetCache* cache = behaviour != nullptr ? behaviour->GetCache() : nullptr;
            const bool shared = cache != nullptr && cache->flag1;
            // A behaviour that is missing, has no script class or has flag1 set in its script
            // cache is not cloned: the asset's own instance ID is entered in its place.
            if (behaviour == nullptr || behaviour->GetScriptClass() == nullptr || shared)
            {
                m_Behaviours.push_back(reference.GetInstanceID());
                continue;
            }
            Object* clone = CloneObject(*behaviour);
            auto* copy = dynamic_object_cast<ScriptBehaviour>(clone);
            if (copy != nullptr)
            {
                // Cloning outside a script call may leave the copy without its script.
                if (copy->GetInstance() == nullptr)
                {
                    if (behaviour->GetScriptInstanceID() != 0)
                        copy->SetScript(behaviour->GetScriptInstanceID());
                    else
                        copy->SetClassIdentifier(behaviour->GetScriptClass());
                }
                copy->SetHideFlags(kBehaviourCloneHideFlags);
            }
            // A failed clone is stored as 0 to keep the following entries in position.
            m_Behaviours.push_back(copy != nullptr ? copy->GetInstanceID() : 0);
        }
    m_Context.playable = this;
    // Also true when the list was filled by an earlier call.
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    // The list holds IDs and not pointers, so a behaviour that has gone in the meantime resolves
    // to null and is skipped. The flag1 and hide flag tests keep the asset's own behaviours, which
    // are entered in the same list, from being destroyed.
    for (int32_t id : m_Behaviours)
    {
        auto* behaviour = dynamic_object_cast<ScriptBehaviour>(Object::IDToPointer(id));
        const ScriptAssetCache* cache = behaviour != nullptr ? behaviour->GetCache() : nullptr;
        if (behaviour != nullptr && !(cache != nullptr && cache->flag1) && behaviour->GetHideFlags() == kBehaviourCloneHideFlags)
            DestroyObjectChecked(behaviour);
    }
    m_Behaviours.clear();
}

// ---- parameters ----

int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, const ValueConstant*& parameter) const
{
    // Set to null first, so the caller never keeps a stale pointer on failure. On success it
    // points into the controller constant, not into the running values.
    parameter = nullptr;
    if (!IsInitialized())
        return kAnimatorNotInitialized;
    const ValueArrayConstant* values = m_Memory.m_Constant->m_Values.Get();
    const int32_t index = FindValueIndex(values, id);
    if (index < 0)
        return kParameterDoesNotExist;
    parameter = &values->m_ValueArray[uint32_t(index)];
    return kParameterSucceeded;
}

template<class T>
int32_t AnimatorControllerPlayable::GetParameter(uint32_t id, T& value, bool (*typeFits)(uint32_t)) const
{
    // Reset ahead of the lookup, so the caller gets 0 or false with every failure code.
    value = T();
    const ValueConstant* p = nullptr;
    if (const int32_t code = FindParameter(id, p); code != kParameterSucceeded)
        return code;
    if (!typeFits(p->m_Type))
        return kParameterTypeMismatch;
    const ValueArray& values = *m_Memory.m_Memory->m_Values;
    // T selects the array at compile time; the check above has made sure that the slot's type
    // belongs to it, without which m_Index would point into the wrong array.
    if constexpr (std::is_same_v<T, float>)
        value = values.m_FloatValues[p->m_Index];
    else if constexpr (std::is_same_v<T, int32_t>)
        value = values.m_IntValues[p->m_Index];
    else
        value = values.m_BoolValues[p->m_Index];
    return kParameterSucceeded;
}

template<class T>
int32_t AnimatorControllerPlayable::SetParameter(uint32_t id, T value, bool (*typeFits)(uint32_t))
{
    const ValueConstant* p = nullptr;
    if (const int32_t code = FindParameter(id, p); code != kParameterSucceeded)
        return code;
    // The curve map goes by place in the parameter list, while p->m_Index goes by place among
    // values of the same type. In a list of float, bool, float the last one has index 2 here but
    // can have an m_Index of 1.
    const uint32_t index = uint32_t(p - m_Memory.m_Constant->m_Values->m_ValueArray.Get());
    // Tested ahead of the type, so a curve-driven parameter gives this code even for a call of the
    // wrong type. A value set here would be replaced by the curve in the next Evaluate.
    if (m_CurveParameterMap != nullptr && m_CurveParameterMap[index] >= 0)
        return kParameterIsControlledByCurve;
    if (!typeFits(p->m_Type))
        return kParameterTypeMismatch;
    ValueArray& values = *m_Memory.m_Memory->m_Values;
    if constexpr (std::is_same_v<T, float>)
        values.m_FloatValues[p->m_Index] = value;
    else if constexpr (std::is_same_v<T, int32_t>)
        values.m_IntValues[p->m_Index] = value;
    else
        values.m_BoolValues[p->m_Index] = value;
    return kParameterSucceeded;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const { return GetParameter(id, value, &IsFloat); }
int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value) { return SetParameter(id, value, &IsFloat); }
int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const { return GetParameter(id, value, &IsInteger); }
int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value) { return SetParameter(id, value, &IsInteger); }
int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const { return GetParameter(id, value, &IsBoolOrTrigger); }
int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value) { return SetParameter(id, value, &IsBoolOrTrigger); }

// Returns a code and not a yes or no: kParameterIsControlledByCurve for yes, kParameterSucceeded
// for no, anything else for a failed lookup. Until AllocateMemory has built the map the answer for
// a known parameter is no.
int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    const ValueConstant* p = nullptr;
    if (const int32_t code = FindParameter(id, p); code != kParameterSucceeded)
        return code;
    const uint32_t index = uint32_t(p - m_Memory.m_Constant->m_Values->m_ValueArray.Get());
    return m_CurveParameterMap != nullptr && m_CurveParameterMap[index] >= 0 ? kParameterIsControlledByCurve : kParameterSucceeded;
}

void AnimatorControllerPlayable::ReportParameterError(int32_t code, const char* name) const
{
    // The codes are tested as bits, so a combined code logs one warning for each bit it carries.
    if (code & kParameterTypeMismatch)
        LogWarning(FormatString("Parameter type '%s' does not match.", name).c_str(), true);
    if (code & kParameterDoesNotExist)
        LogWarning(FormatString("Parameter '%s' does not exist.", name).c_str(), true);
    if (code & kAnimatorNotInitialized)
        LogWarning("Animator has not been initialized.", true);
    if (code & kParameterIsControlledByCurve)
        LogWarning(FormatString("Parameter '%s' is controlled by a curve.", name).c_str(), true);
}

std::vector<AnimatorControllerParameterRecord> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameterRecord> parameters;
    if (!IsInitialized())
        return parameters;
    const ValueArrayConstant& values = *m_Memory.m_Constant->m_Values;
    const ValueArray* defaults = m_Memory.m_Constant->m_DefaultValues.Get();
    for (uint32_t i = 0; i < values.m_Count; ++i)
    {
        const ValueConstant& v = values.m_ValueArray[i];
        AnimatorControllerParameterRecord record;
        // The constant stores hashed names, and the text comes from the asset's string table.
        record.name = ResolveHash(v.m_ID);
        record.type = int32_t(v.m_Type);
        if (defaults != nullptr)
        {
            // A trigger matches none of these branches, so its record keeps the default values it
            // was created with.
            if (v.m_Type == kFloatValue && v.m_Index < defaults->m_FloatCount)
                record.defaultFloat = defaults->m_FloatValues[v.m_Index];
            else if (v.m_Type == kIntValue && v.m_Index < defaults->m_IntCount)
                record.defaultInt = defaults->m_IntValues[v.m_Index];
            else if (v.m_Type == kBoolValue && v.m_Index < defaults->m_BoolCount)
                record.defaultBool = defaults->m_BoolValues[v.m_Index];
        }
        parameters.push_back(record);
    }
    return parameters;
}

core::string AnimatorControllerPlayable::ResolveHash(uint32_t hash) const { return m_Asset != nullptr ? m_Asset->StringFromID(hash) : core::string(); }

// ---- layers and states ----

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    // An uninitialized controller fails silently here; the warning is kept for an index out of
    // range.
    if (!IsInitialized())
        return false;
    if (layer >= 0 && uint32_t(layer) < m_Memory.m_Constant->m_LayerCount)
        return true;
    LogWarning(FormatString("Invalid Layer Index '%d'", layer).c_str(), true);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const { return IsInitialized() ? int32_t(m_Memory.m_Constant->m_LayerCount) : 0; }

core::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    return ValidateLayerIndex(layer) ? ResolveHash(m_Memory.m_Constant->m_LayerArray[uint32_t(layer)]->m_Binding) : core::string();
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized())
        return -1;
    // Layers are stored by the hash of their name, so the name is hashed once and compared as a
    // number.
    const uint32_t id = AnimatorStringToHash(name);
    for (uint32_t i = 0; i < m_Memory.m_Constant->m_LayerCount; ++i)
        if (m_Memory.m_Constant->m_LayerArray[i]->m_Binding == id)
            return int32_t(i);
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // Layer 0 is blended at full weight whatever is stored for it, so it reports 1 even when
    // nothing is initialized.
    if (!ValidateLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_Memory.m_Memory->m_LayerWeights[uint32_t(layer)];
}

bool AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (!ValidateLayerIndex(layer))
        return false;
    // Stored as given and clamped later by UpdateLayerWeights. A weight of 1.5 therefore reads
    // back as 1.5 but blends as 1, starting with the next update.
    m_Memory.m_Memory->m_LayerWeights[uint32_t(layer)] = weight;
    return true;
}

const StateMachineConstant* AnimatorControllerPlayable::LayerStateMachine(int32_t layer, uint32_t* index) const
{
    if (!ValidateLayerIndex(layer))
        return nullptr;
    const uint32_t s = m_Memory.m_Constant->m_LayerArray[uint32_t(layer)]->m_StateMachineIndex;
    if (s >= m_Memory.m_Constant->m_StateMachineCount)
        return nullptr;
    // Written only on success, so callers must test the returned machine before they use the
    // index.
    Assign(index, s);
    return m_Memory.m_Constant->m_StateMachineArray[s].Get();
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    uint32_t s = 0;
    // The left side has to come first: it fills in s, and the right side is not evaluated when
    // there is no machine.
    return LayerStateMachine(layer, &s) != nullptr && m_Memory.m_Memory->m_StateMachineMemory[s]->m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot which, AnimatorStateInfoRecord& info) const
{
    // Cleared first, so a false result leaves a default record behind.
    // AnimatorControllerPlayableGetStateInfo returns that record to its caller without looking at
    // the result.
    info = AnimatorStateInfoRecord();
    uint32_t s = 0;
    const StateMachineConstant* machine = LayerStateMachine(layer, &s);
    if (machine == nullptr)
        return false;
    const StateMachineMemory& m = *m_Memory.m_Memory->m_StateMachineMemory[s];
    uint32_t index = 0;
    float time = 0, length = 0, modifier = 0;
    switch (which)
    {
    case kCurrentStateSlot:
        index = m.m_CurrentStateIndex, time = m.m_CurrentStatePreviousTime, length = m.m_CurrentStateDuration, modifier = m.m_CurrentStateSpeedModifier;
        break;
    case kNextStateSlot:
        // Only this slot depends on a running transition; the others are judged by their state
        // index alone.
        if (!m.m_InTransition)
            return false;
        index = m.m_NextStateIndex, time = m.m_NextStatePreviousTime, length = m.m_NextStateDuration, modifier = m.m_NextStateSpeedModifier;
        break;
    case kExitStateSlot:
        index = m.m_ExitStateIndex, time = m.m_ExitStatePreviousTime, length = m.m_ExitStateDuration, modifier = m.m_ExitStateSpeedModifier;
        break;
    case kInterruptedStateSlot:
        index = m.m_InterruptedStateIndex, time = m.m_InterruptedStatePreviousTime, length = m.m_InterruptedStateDuration,
        modifier = m.m_InterruptedStateSpeedModifier;
        break;
    default: return false;
    }
    // An index at or beyond the state count means that the slot holds no state.
    if (index >= machine->m_StateCount)
        return false;
    const StateConstant& state = *machine->m_StateConstantArray[index];
    info.nameID = state.m_NameID;
    info.pathID = state.m_PathID;
    info.fullPathID = state.m_FullPathID;
    info.normalizedTime = time;
    info.length = length;
    // The speed is the fixed one of the state, while the multiplier comes from the running memory,
    // so the two have to be multiplied for the effective speed.
    info.speed = state.m_Speed;
    info.speedMultiplier = modifier;
    info.tagID = state.m_TagID;
    info.loop = state.m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfoRecord& info) const
{
    info = AnimatorTransitionInfoRecord();
    uint32_t s = 0;
    const StateMachineConstant* machine = LayerStateMachine(layer, &s);
    if (machine == nullptr)
        return false;
    const StateMachineMemory& m = *m_Memory.m_Memory->m_StateMachineMemory[s];
    if (!m.m_InTransition)
        return false;
    // A transition can be running without a constant to describe it. It is then reported as an
    // any-state transition with the record's default IDs, and its time is still filled in below.
    if (const TransitionConstant* transition = GetActiveTransition(*machine, m))
    {
        info.fullPathID = transition->m_FullPathID;
        info.userID = transition->m_UserID;
        info.id = transition->m_ID;
        info.anyState = IsAnyStateTransition(m);
        info.transitionType = int32_t(m.m_TransitionType);
    }
    else
        info.anyState = true;
    info.normalizedTime = m.m_TransitionTime;
    return true;
}

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    if (!ValidateLayerIndex(layer))
        return 0;
    const LayerConstant& l = *m_Memory.m_Constant->m_LayerArray[uint32_t(layer)];
    const AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(l.m_StateMachineIndex, l.m_StateMachineMotionSetIndex);
    if (mixer == nullptr || mixer->GetPosePort() == 0)
        return 0;
    const bool ended = m_Memory.m_Workspace->stateMachineOutputs[l.m_StateMachineIndex]->transitionEnded;
    // Once a transition has ended, the state that has become current still has its clips on port
    // 1, so both values of current read that port until the machine is evaluated again.
    const int32_t port = current && !ended ? 0 : 1;
    const Playable* state = port < mixer->GetInputCount() ? mixer->GetInput(port) : nullptr;
    if (state == nullptr || state->GetInputCount() <= 1)
        return 0;
    int32_t count = 0;
    // Counts the ports with a weight and leaves out the default pose at the end.
    for (int32_t j = 0; j + 1 < state->GetInputCount(); ++j)
        count += state->GetInputWeight(j) != 0;
    return count;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfoRecord>& clips) const
{
    uint32_t s = 0;
    if (LayerStateMachine(layer, &s) == nullptr)
        return false;
    const StateMachineMemory& m = *m_Memory.m_Memory->m_StateMachineMemory[s];
    // In an interrupted transition the blend starts from a captured pose, so there are no current
    // clips to list.
    if (current && m.m_InInterruptedTransition)
        return false;
    const LayerConstant& l = *m_Memory.m_Constant->m_LayerArray[uint32_t(layer)];
    const AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(s, l.m_StateMachineMotionSetIndex);
    if (mixer == nullptr)
        return false;
    const bool ended = m_Memory.m_Workspace->stateMachineOutputs[s]->transitionEnded;
    const bool readCurrent = current && !ended;
    const int32_t port = readCurrent ? 0 : 1;
    const Playable* state = port < mixer->GetInputCount() ? mixer->GetInput(port) : nullptr;
    if (state == nullptr)
        return false;
    // The next side's share is taken as what port 0 leaves over. With g = 0.25 a clip of weight
    // 0.5 is reported as 0.125 on the current side and 0.375 on the other. Results are appended,
    // so entries already in the list stay.
    const float g = mixer->GetInputWeight(0);
    const float side = readCurrent ? g : 1 - g;
    for (int32_t j = 0; j + 1 < state->GetInputCount(); ++j)
    {
        const float e = state->GetInputWeight(j);
        const auto* clip = e != 0 ? dynamic_cast<const AnimationClipPlayable*>(state->GetInput(j)) : nullptr;
        if (clip != nullptr && clip->GetClip() != nullptr)
            clips.push_back(AnimatorClipInfoRecord{clip->GetClip()->GetInstanceID(), side * e});
    }
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t id) const
{
    const StateMachineConstant* machine = LayerStateMachine(layer);
    return machine != nullptr && FindStateIndex(*machine, id) >= 0;
}

// Leaves a request in the controller input and returns; the change of state happens when the
// machine is next evaluated. True also covers the case where the state is already playing and
// nothing is requested.
bool AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t stateID, bool fixedTime, float time, float transitionDuration, float transitionTime)
{
    if (!IsInitialized())
        return false;
    const ControllerConstant& c = *m_Memory.m_Constant;
    // Layer -1 asks for a search. State 0 names no state, so it goes to layer 0; otherwise the
    // first layer that is not synced and whose machine knows the state is taken.
    if (layer == -1)
    {
        if (stateID == 0)
            layer = 0;
        else
        {
            for (uint32_t i = 0; i < c.m_LayerCount && layer == -1; ++i)
            {
                const LayerConstant& l = *c.m_LayerArray[i];
                if (l.m_StateMachineMotionSetIndex == 0 && l.m_StateMachineIndex < c.m_StateMachineCount &&
                    FindStateIndex(*c.m_StateMachineArray[l.m_StateMachineIndex], stateID) >= 0)
                    layer = int32_t(i);
            }
            if (layer == -1)
                LogWarning("Animator.GotoState: State could not be found", false);
        }
    }
    // After a search without result layer is still -1 and is refused here, which logs a second
    // warning with the index.
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& l = *c.m_LayerArray[uint32_t(layer)];
    if (l.m_StateMachineIndex >= c.m_StateMachineCount)
    {
        LogWarning("Animator.GotoState: Cannot find statemachine", false);
        return false;
    }
    // A synced layer follows the machine of another layer, and FillStateMachineInput takes
    // requests only from motion set 0, so a request stored here would not be read.
    if (l.m_StateMachineMotionSetIndex != 0)
    {
        LogWarning("Calling Animator.GotoState on Synchronize layer", false);
        return false;
    }
    StateMachineMemory& machine = *m_Memory.m_Memory->m_StateMachineMemory[l.m_StateMachineIndex];
    // Without a given time, a state that is already current and not in transition is left running
    // instead of being restarted. In all other cases it starts from 0.
    if (time == kNoTime)
    {
        const StateMachineConstant& constant = *c.m_StateMachineArray[l.m_StateMachineIndex];
        if (!machine.m_InTransition && machine.m_CurrentStateIndex < constant.m_StateCount)
        {
            const StateConstant& current = *constant.m_StateConstantArray[machine.m_CurrentStateIndex];
            // The ID may be the hash of the full path, of the path or of the plain name.
            if (current.m_FullPathID == stateID || current.m_PathID == stateID || current.m_NameID == stateID)
                return true;
        }
        time = 0;
    }
    // The flag sits on the machine and the request on the layer; FillStateMachineInput brings the
    // two together. A second call for the same layer before the next update overwrites the first
    // request.
    machine.m_ActiveGotoState = true;
    GotoStateInfo& request = m_Memory.m_Input->gotoStates[uint32_t(layer)];
    request.stateID = stateID;
    // The time goes into one of two fields and the other is 0. A time of 0.5 becomes timeOffset
    // with fixedTime and normalizedTime without it. The same switch decides how transitionDuration
    // is to be read.
    request.normalizedTime = fixedTime ? 0 : time;
    request.transitionDuration = transitionDuration;
    request.transitionTime = transitionTime;
    request.timeOffset = fixedTime ? time : 0;
    request.fixedDuration = fixedTime;
    return true;
}

// ---- messages ----

bool SendStateMachineBehaviourMessages(const dynamic_array<AnimatorControllerPlayable*>& playables, uint32_t mask)
{
    // Without behaviours on any of the playables the copy and the walk are skipped.
    bool anyBehaviours = false;
    for (const AnimatorControllerPlayable* p : playables)
        anyBehaviours = anyBehaviours || (p != nullptr && p->HasStateMachineBehaviours());
    if (!anyBehaviours)
        return false;
    // A behaviour may rebind the animator: walk a copy.
    dynamic_array<AnimatorControllerPlayable*> copy(kMemTempAlloc);
    copy.assign(playables.begin(), playables.end());
    bool answer = false;
    for (AnimatorControllerPlayable* p : copy)
    {
        if (p == nullptr || p->IsDestroyed() || !p->IsInitialized() || !p->IsValid())
            continue;
        // A reference to the playable's own struct and not a copy, so pointers replaced while
        // behaviours run are seen here.
        const AnimatorControllerPlayable::Memory& records = p->GetRuntimeMemory();
        // Every test of IsValid comes before a read: a behaviour may have destroyed the records.
        for (uint32_t s = 0; p->IsValid() && s < records.m_Constant->m_StateMachineCount; ++s)
            for (uint32_t j = 0; p->IsValid() && j < records.m_Constant->m_LayerCount; ++j)
            {
                // Layers sharing a machine each get its messages, with their own layer index.
                if (records.m_Constant->m_LayerArray[j]->m_StateMachineIndex != s)
                    continue;
                const StateMachineOutput& output = *records.m_Workspace->stateMachineOutputs[s];
                // When the transition has just ended, the state that sent the current message has
                // moved to the exit slot and the former next state has become current, so the
                // messages have to look in those slots.
                const bool ended = output.transitionEnded;
                // Bits and slots are settled before the first message goes out, so what one
                // behaviour does cannot change which of these three are sent for this layer.
                const struct
                {
                    uint32_t bits;
                    AnimatorStateSlot slot;
                } sends[3] = {{output.currentMessage & mask, ended ? kExitStateSlot : kCurrentStateSlot},
                              {output.exitMessage & mask, kInterruptedStateSlot},
                              {output.nextMessage & mask, ended ? kCurrentStateSlot : kNextStateSlot}};
                for (const auto& send : sends)
                {
                    // Ends the whole walk, including the playables that would follow, and returns
                    // what has been answered so far.
                    if (p->IsDestroyed() || !p->IsValid())
                        return answer;
                    AnimatorStateInfoRecord info;
                    if (send.bits == 0 || !p->GetAnimatorStateInfo(int32_t(j), send.slot, info))
                        continue;
                    // Sends one message per set bit, lowest first: bits of 5 send 1 and then 4.
                    // The loop ends when the shift pushes the last bit out and leaves 0. The call
                    // stands to the left of the logical or, so it is made even when an earlier
                    // answer was already true.
                    for (uint32_t bit = 1; bit != 0; bit <<= 1)
                        if ((send.bits & bit) != 0)
                            answer = SendStateMessage(p->GetBehaviourContext(), info, int32_t(j), bit) || answer;
                }
            }
    }
    return answer;
}

// ---- the script calls' native side ----

AnimatorControllerPlayable* ResolveAnimatorControllerPlayable(const PlayableHandle& handle)
{
    return ResolvePlayableOfKind<AnimatorControllerPlayable>(handle);
}

// Parameters, layers and states are all looked up by this hash. A null name gives 0, which
// GotoState treats as no state.
uint32_t AnimatorStringToHash(const char* name) { return name != nullptr ? CRC32::Compute(name, std::strlen(name)) : 0u; }

Object* AnimatorControllerPlayableGetController(const PlayableHandle& handle)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr ? p->GetController() : nullptr;
}

int32_t AnimatorControllerPlayableGetLayerCount(const PlayableHandle& handle)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr ? p->GetLayerCount() : 0;
}

core::string AnimatorControllerPlayableGetLayerName(const PlayableHandle& handle, int32_t layer)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr ? p->GetLayerName(layer) : core::string();
}

int32_t AnimatorControllerPlayableGetLayerIndex(const PlayableHandle& handle, const char* name)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr ? p->GetLayerIndex(name) : -1;
}

float AnimatorControllerPlayableGetLayerWeight(const PlayableHandle& handle, int32_t layer)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    // -1 tells a handle that does not resolve apart from a layer with weight 0.
    return p != nullptr ? p->GetLayerWeight(layer) : -1.0f;
}

void AnimatorControllerPlayableSetLayerWeight(const PlayableHandle& handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle))
        p->SetLayerWeight(layer, weight);
}

AnimatorStateInfoRecord AnimatorControllerPlayableGetStateInfo(const PlayableHandle& handle, int32_t layer, bool next)
{
    AnimatorStateInfoRecord info;
    // The outcome is not passed on: an unresolved handle, a bad layer and an empty slot all return
    // the default record.
    if (const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle))
        p->GetAnimatorStateInfo(layer, next ? kNextStateSlot : kCurrentStateSlot, info);
    return info;
}

AnimatorTransitionInfoRecord AnimatorControllerPlayableGetTransitionInfo(const PlayableHandle& handle, int32_t layer)
{
    AnimatorTransitionInfoRecord info;
    if (const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle))
        p->GetAnimatorTransitionInfo(layer, info);
    return info;
}

dynamic_array<AnimatorClipInfoRecord> AnimatorControllerPlayableGetClipInfo(const PlayableHandle& handle, int32_t layer, bool current)
{
    dynamic_array<AnimatorClipInfoRecord> clips(kMemTempAlloc);
    if (const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle))
        p->GetAnimatorClipInfo(layer, current, clips);
    return clips;
}

int32_t AnimatorControllerPlayableGetClipInfoCount(const PlayableHandle& handle, int32_t layer, bool current)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    // 0 stands both for an unresolved handle and for a layer with no weighted clips.
    return p != nullptr ? p->GetAnimatorClipInfoCount(layer, current) : 0;
}

core::string AnimatorControllerPlayableResolveHash(const PlayableHandle& handle, uint32_t hash)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr ? p->ResolveHash(hash) : core::string();
}

bool AnimatorControllerPlayableIsInTransition(const PlayableHandle& handle, int32_t layer)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr && p->IsInTransition(layer);
}

bool AnimatorControllerPlayableHasState(const PlayableHandle& handle, int32_t layer, uint32_t id)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr && p->HasState(layer, id);
}

int32_t AnimatorControllerPlayableGetParameterCount(const PlayableHandle& handle)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    // Builds the full list, names included, to count it. -1 marks an unresolved handle, while an
    // uninitialized controller gives 0.
    return p != nullptr ? int32_t(p->GetParameters().size()) : -1;
}

std::vector<AnimatorControllerParameterRecord> AnimatorControllerPlayableGetParameters(const PlayableHandle& handle)
{
    const AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    return p != nullptr ? p->GetParameters() : std::vector<AnimatorControllerParameterRecord>();
}

void AnimatorControllerPlayablePlay(const PlayableHandle& handle, uint32_t stateID, int32_t layer, float time, bool fixedTime)
{
    // A goto with a transition duration of 0. The result is dropped, so a failure shows only in
    // the log.
    if (AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle))
        p->GotoState(layer, stateID, fixedTime, time, 0, 0);
}

void AnimatorControllerPlayableCrossFade(const PlayableHandle& handle, uint32_t stateID, float duration, int32_t layer, float time, bool fixedTime)
{
    // Differs from the play call in the duration alone; fixedTime applies to that duration as well
    // as to the time.
    if (AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle))
        p->GotoState(layer, stateID, fixedTime, time, duration, 0);
}

namespace
{
// Runs one parameter operation; a failure is reported with the name, or "Hash %d" for the id forms.
template<class Operation>
int32_t RunParameterCall(const PlayableHandle& handle, uint32_t id, const char* name, Operation operation)
{
    // The common path of the parameter calls, which keeps their failure reports alike. An
    // unresolved handle counts as an animator that is not initialized.
    AnimatorControllerPlayable* p = ResolveAnimatorControllerPlayable(handle);
    const int32_t code = p != nullptr ? operation(*p) : int32_t(kAnimatorNotInitialized);
    if (code != kParameterSucceeded)
    {
        // The hash is printed as a signed number, so 4294967295 appears as -1.
        const core::string shown = name != nullptr ? core::string(name) : FormatString("Hash %d", int32_t(id));
        // Without a playable there is no controller to attach the message to, so it is logged
        // directly.
        if (p != nullptr)
            p->ReportParameterError(code, shown.c_str());
        else
            DebugLogMessage("Animator has not been initialized.", 0, "", 0, kLogModeWarning);
    }
    return code;
}
} // namespace

float AnimatorControllerPlayableGetFloat(const PlayableHandle& handle, uint32_t id, const char* name)
{
    // This initial value is what the caller gets when the handle does not resolve, since the
    // lambda is then not run.
    float value = 0;
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.GetFloat(id, value); });
    return value;
}

void AnimatorControllerPlayableSetFloat(const PlayableHandle& handle, uint32_t id, float value, const char* name)
{
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

int32_t AnimatorControllerPlayableGetInteger(const PlayableHandle& handle, uint32_t id, const char* name)
{
    int32_t value = 0;
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.GetInteger(id, value); });
    return value;
}

void AnimatorControllerPlayableSetInteger(const PlayableHandle& handle, uint32_t id, int32_t value, const char* name)
{
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.SetInteger(id, value); });
}

bool AnimatorControllerPlayableGetBool(const PlayableHandle& handle, uint32_t id, const char* name)
{
    bool value = false;
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.GetBool(id, value); });
    return value;
}

void AnimatorControllerPlayableSetBool(const PlayableHandle& handle, uint32_t id, bool value, const char* name)
{
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.SetBool(id, value); });
}

void AnimatorControllerPlayableSetTrigger(const PlayableHandle& handle, uint32_t id, const char* name)
{
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(id); });
}

void AnimatorControllerPlayableResetTrigger(const PlayableHandle& handle, uint32_t id, const char* name)
{
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(id); });
}

bool AnimatorControllerPlayableIsParameterControlledByCurve(const PlayableHandle& handle, uint32_t id, const char* name)
{
    int32_t result = 0;
    // Being controlled by a curve is an answer here and not a failure. It is turned into success
    // for RunParameterCall, which would otherwise log a warning, while result keeps the real code.
    // An unresolved handle leaves result at 0 and so gives false.
    RunParameterCall(handle, id, name, [&](AnimatorControllerPlayable& p) {
        result = p.IsParameterControlledByCurve(id);
        return result == kParameterIsControlledByCurve ? int32_t(kParameterSucceeded) : result;
    });
    return result == kParameterIsControlledByCurve;
}
