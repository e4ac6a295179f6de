/*
 * Builds, runs and takes apart a graph of playables, holding to two rules: input links form trees
 * without cycles, and a destroyed playable stays in memory until a later pass. Play, Stop and
 * DestroyGraph change a flag or the handle slot at once and post a request to the director for the
 * rest. An evaluation goes from each output to its source and down the inputs: Traverse passes
 * weight, speed and play state along, and Visit advances and notifies one playable. Changed flags
 * travel back up to the output, where NotifyChangedOutputs consumes them. DestroyPlayable cuts
 * links and queues the handle, and DeletePendingPlayables frees the memory.
 */
#include "Runtime/Animation/Director/PlayableGraph.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayablePorts.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// True when `target` is `from` or feeds it through any chain of inputs.
bool FeedsInto(const Playable* target, const Playable* from)
{
    // Tested before the inputs, so a playable counts as feeding itself and a connection to itself
    // is refused as a cycle. The recursion ends because Connect keeps cycles out.
    if (from == target)
        return true;
    for (int32_t i = 0; i < from->GetInputCount(); ++i)
        if (const Playable* input = from->GetInput(i); input != nullptr && FeedsInto(target, input))
            return true;
    return false;
}
} // namespace

PlayableGraph::PlayableGraph() : m_PendingDestroys(kMemDirector) {}

PlayableGraph::~PlayableGraph()
{
    m_Playables.Clear();
    m_Outputs.Clear();
}

PlayableGraphHandle PlayableGraph::GetHandle()
{
    // The slot's version already moved on: a handle with it would pass the
    // version test and name no graph.
    if (IsDestroyRequested())
        return PlayableGraphHandle::Null();
    // The slot is acquired on the first request for a handle. Until then IsDestroyRequested is
    // false, since no handle exists that DestroyGraph could be given.
    if (m_HandleSlot == nullptr)
        m_HandleSlot = AcquireHandleSlot(kGraphHandleKind, this);
    return PlayableGraphHandle{ m_HandleSlot, m_HandleSlot->GetVersion() };
}

// A graph whose destroy request is posted posts nothing more: a request
// posted while the destroy is applied (from a playable's notification) would
// reach the graph after it was freed.
void PlayableGraph::Play()
{
    if (IsPlaying() || IsDestroyRequested())
        return;
    // One playable that is not job safe clears the bit for the whole graph, and the loop condition
    // then ends the scan.
    for (Playable* p = m_Playables.Front(); p != nullptr && HasFlag(kJobSafe); p = m_Playables.After(p->ListNode()))
        if (!p->IsJobSafe())
            SetFlag(kJobSafe, false);
    // The bit before the request: once posted, the graph is the main thread's.
    SetFlag(kPlaying, true);
    // A manual graph is marked as playing but posts nothing; its time moves when Evaluate is
    // called.
    if (m_TimeMode != kTimeModeManual)
        GetDirectorManager().PostRequest(this, kGraphRequestPlay);
}

void PlayableGraph::Stop()
{
    if (!IsPlaying() || IsDestroyRequested())
        return;
    SetFlag(kPlaying, false);
    GetDirectorManager().PostRequest(this, kGraphRequestStop);
}

void PlayableGraph::SetTimeMode(int32_t mode)
{
    // The stop is posted whether or not the graph is playing. After a destroy request just the
    // mode is stored, as nothing may be posted any more.
    if (mode == kTimeModeManual && !IsDestroyRequested())
        GetDirectorManager().PostRequest(this, kGraphRequestStop);
    m_TimeMode = mode;
}

void PlayableGraph::SetPhase(int32_t phase)
{
    // The phase is fixed while the graph plays; a call made then is ignored without a message.
    if (!IsPlaying())
        m_Phase = phase;
}

void DestroyGraph(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    // Raising the version makes every copy of the handle stale: one holding version 5 no longer
    // matches a slot at 6. Clearing the target is what IsDestroyRequested detects. Both come
    // before the post, and a second call with the same handle resolves to null, so the destroy is
    // posted once.
    handle.m_Handle->SetVersion(handle.m_Handle->GetVersion() + 1);
    handle.m_Handle->SetTarget(nullptr);
    GetDirectorManager().PostRequest(graph, kGraphRequestDestroy);
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.PushBack(playable.ListNode());
    ++m_PlayableCount;
    m_DirtyBits |= kPlayablesAddedDirty;
    playable.SetGraph(this);
}

void PlayableGraph::DestroyPlayable(const PlayableHandle& handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr)
        return;
    // The links go now and the memory later. Until the deletion pass the handle still resolves, so
    // the flag is what tells other code, such as Connect and GetSourcePlayable, to treat the
    // playable as gone.
    playable->DisconnectAllInputs();
    playable->DisconnectFromConsumers();
    playable->SetFlag(Playable::kDestroyed, true);
    // Deleted by the graph that holds it, whichever graph was asked: another
    // graph's pass could come after the holder, and the playable, were gone.
    PlayableGraph* holder = playable->GetGraph() != nullptr ? playable->GetGraph() : this;
    holder->m_PendingDestroys.push_back(handle);
}

void PlayableGraph::DestroyBelow(Playable& playable)
{
    // Sources first: every input's own inputs go before the input itself.
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
    {
        Playable* input = playable.GetInput(i);
        if (input == nullptr || input->IsDestroyed())
            continue;
        // The recursion has to come first, because DestroyPlayable disconnects the input's own
        // inputs and nothing below it could be reached afterwards. With C feeding B and B feeding
        // A, DestroySubgraph on A queues C, B, A.
        DestroyBelow(*input);
        DestroyPlayable(input->GetHandle());
    }
}

void PlayableGraph::DestroySubgraph(const PlayableHandle& handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr || playable->IsDestroyed())
        return;
    playable->DisconnectFromConsumers();
    DestroyBelow(*playable);
    DestroyPlayable(handle);
}

namespace
{
// A playable that an input port loses without a disconnect still names the
// destination at its output: freed with the destination, that link would
// dangle, so the displaced playable's output is released too.
void ReleaseDisplacedSource(Playable* displaced, Playable* destination)
{
    if (displaced != nullptr && displaced->GetOutput(0) == destination)
        displaced->DisconnectOutput(0);
}
} // namespace

bool PlayableGraph::Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort)
{
    // Without a destination there is nothing to link, and this counts as success.
    if (destination == nullptr)
        return true;
    // A playable queued for deletion keeps its valid handle until the
    // deletion pass; a link made now would outlive it.
    if (destination->IsDestroyed() || (source != nullptr && source->IsDestroyed()))
    {
        DebugLogMessage("Cannot connect a playable that is being destroyed", 0, "", 0, kLogModeError);
        return false;
    }
    // Each graph is prepared in a job of its own: a tree reaching into another
    // graph would be walked by two jobs at once.
    if (source != nullptr && source->GetGraph() != nullptr && destination->GetGraph() != nullptr && source->GetGraph() != destination->GetGraph())
    {
        DebugLogMessage("Cannot connect playables of different graphs", 0, "", 0, kLogModeError);
        return false;
    }
    // Read before SetInputConnection overwrites the port, after which the old source could no
    // longer be found.
    Playable* displaced = destination->GetInput(destinationPort);
    if (source == nullptr)
    {
        // A null source empties the port.
        if (!destination->SetInputConnection(nullptr, destinationPort))
            return false;
        ReleaseDisplacedSource(displaced, destination);
        return true;
    }
    // A cycle would make every walk down the tree (evaluations, deletion) endless.
    if (FeedsInto(destination, source))
    {
        DebugLogMessage("Cannot connect a playable to its own inputs, the tree topology would contain a cycle", 0, "", 0, kLogModeError);
        return false;
    }
    // The output side is linked first; if the input side then refuses, the output link is undone
    // so that no half connection remains.
    if (!source->SetOutputConnection(destination, sourcePort))
        return false;
    if (destination->SetInputConnection(source, destinationPort))
    {
        ReleaseDisplacedSource(displaced, destination);
        return true;
    }
    // A source port of -1 stands for the single output, which is port 0 when it has to be
    // released.
    const int32_t port = sourcePort == -1 ? 0 : sourcePort;
    source->DisconnectOutput(port);
    return false;
}

void PlayableGraph::Disconnect(Playable* destination, int32_t port)
{
    if (destination == nullptr)
        return;
    if (port < 0 || port >= destination->GetInputCount())
    {
        LogFormat(kLogModeError, __LINE__, "Attempt to disconnect invalid input (%d)", port);
        return;
    }
    // Fetched before DisconnectInput, which takes the port's link away.
    Playable* source = destination->GetInput(port);
    destination->DisconnectInput(port);
    if (source != nullptr && source->GetOutputCount() > 0)
        source->DisconnectOutput(0);
    // The count is read again because the port may no longer exist after DisconnectInput.
    if (port < destination->GetInputCount())
        destination->SetInputConnection(nullptr, port);
    // Makes the next frame evaluation that visits the destination report a change to its output.
    destination->SetFlag(Playable::kChanged, true);
}

void PlayableGraph::EvaluateOutputs(int32_t kind, double delta)
{
    FrameData frame;
    frame.frameId = m_FrameId;
    frame.deltaTime = delta;
    // Stop and destroy evaluations run as paused, so the tree is told about the state.
    frame.effectivePlayState = (kind == kEvaluateGraphStopped || kind == kEvaluateGraphDestroyed) ? kPlayStatePaused : kPlayStatePlaying;
    frame.evaluationKind = kind;
    m_LastDelta = delta;
    if (m_Outputs.Empty())
        DebugLogMessage("PlayableGraph being evaluated with no outputs. Playables will not be updated", 0, "", 0, kLogModeWarning);
    for (PlayableOutput* output = m_Outputs.Front(); output != nullptr; output = m_Outputs.After(output->ListNode()))
    {
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        // Traverse writes root time, weight, speed and state into the frame, so each output gets a
        // fresh copy; otherwise one tree's values would carry over into the next.
        FrameData copy = frame;
        TraversalContext context;
        context.frameData = &copy;
        context.playable = source;
        Traverse(context);
        if (context.changed)
            output->SetChanged(true);
    }
}

void PlayableGraph::Traverse(TraversalContext& context)
{
    Playable& playable = *context.playable;
    FrameData& frame = *context.frameData;
    // No parent means the output's source: its values start the products that the levels below
    // multiply into.
    if (context.parent == nullptr)
    {
        frame.rootTime = playable.GetTime();
        if (frame.effectivePlayState == kPlayStatePlaying)
            frame.effectivePlayState = playable.GetPlayState() == kPlayStatePlaying ? kPlayStatePlaying : kPlayStatePaused;
        frame.effectiveSpeed = float(playable.GetSpeed());
        frame.effectiveWeight = context.portWeight;
        frame.weight = context.portWeight;
    }
    // Visit comes before the ports are read, so input weights set during PrepareFrame count in
    // this same pass.
    if (!Visit(playable, context))
        return;
    // The frame is shared by the whole recursion and overwritten by every child, so this level's
    // values are kept in locals. With weight 0.5 and ports of 0.4 and 0.6, the children get 0.2
    // and 0.3; reading the frame again would give the second one 0.12.
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    const int32_t state = frame.effectivePlayState;
    const PlayablePorts* ports = playable.GetPorts();
    for (uint32_t i = 0; i < ports->inputs.size; ++i)
    {
        const PlayablePort port = ports->inputs[i];
        if (port.playable == nullptr)
            continue;
        TraversalContext child;
        child.frameData = context.frameData;
        child.playable = port.playable;
        child.parent = &playable;
        child.portWeight = port.weight;
        frame.weight = port.weight;
        frame.effectiveWeight = weight * port.weight;
        frame.effectiveSpeed = float(speed * port.playable->GetSpeed());
        // A paused playable pauses everything below it, whatever the inputs' own states are.
        frame.effectivePlayState = state == kPlayStatePlaying && port.playable->GetPlayState() == kPlayStatePlaying ? kPlayStatePlaying : kPlayStatePaused;
        Traverse(child);
        if (child.changed)
            context.changed = true;
    }
}

bool PlayableGraph::Visit(Playable& playable, TraversalContext& context)
{
    FrameData& frame = *context.frameData;
    const int32_t kind = frame.evaluationKind;
    if (kind == kEvaluateFrame || kind == kEvaluateImmediate)
    {
        // Already visited under this frame id, for example through another output with the same
        // source. Returning false keeps its time, and that of its inputs, from advancing twice.
        if (playable.GetLastFrameId() == frame.frameId)
            return false;
        playable.SetLastFrameId(frame.frameId);
        if (frame.effectivePlayState == kPlayStatePlaying)
        {
            // Speeds multiply down the tree: with a delta of 0.1, a root of speed 2 is passed 0.2,
            // and its input of speed 0.5 is passed 0.1. The root time is then read again so that
            // the inputs see the advanced value.
            playable.AdvanceTime(frame.deltaTime * frame.effectiveSpeed);
            if (context.parent == nullptr)
                frame.rootTime = playable.GetTime();
        }
        // Sent to paused playables too, and ahead of PrepareFrame, so a play state change is
        // reported before the frame it affects.
        playable.SendNotifications(frame);
        if (frame.effectivePlayState == kPlayStatePlaying)
            playable.PrepareFrame(context);
        if (playable.HasFlag(Playable::kChanged))
        {
            // The flag is consumed here; from now on the change lives in the context, which
            // Traverse hands up to the output.
            context.changed = true;
            playable.SetFlag(Playable::kChanged, false);
        }
        return playable.HasFlag(Playable::kTraverseInputs);
    }
    // The other kinds deliver reports alone: no time advances and the frame id is neither tested
    // nor stored.
    playable.SendNotifications(frame);
    return playable.HasFlag(Playable::kTraverseInputs);
}

void PlayableGraph::NotifyChangedOutputs()
{
    for (PlayableOutput* output = m_Outputs.Front(); output != nullptr; output = m_Outputs.After(output->ListNode()))
        if (output->HasChanged())
        {
            output->OnSourceChanged();
            // Cleared after the call, so a mark set from within OnSourceChanged does not lead to
            // another one.
            output->SetChanged(false);
        }
}

void PlayableGraph::DeletePendingPlayables()
{
    // An output whose handle is set but whose source is flagged or gone drops it before any memory
    // is freed. This runs even when nothing is pending here.
    for (PlayableOutput* output = m_Outputs.Front(); output != nullptr; output = m_Outputs.After(output->ListNode()))
        if (output->GetSourcePlayable() == nullptr && !output->GetSourceHandle().IsNull())
            output->SetSourcePlayable(nullptr);
    if (m_PendingDestroys.empty())
        return;
    dynamic_array<PlayableHandle> pending(kMemTempAlloc);
    // Cleanup notifies scripts, which may destroy more playables and grow the member array.
    // Looping over a copy keeps the iteration valid, and the new entries wait for the next pass.
    pending.assign(m_PendingDestroys.begin(), m_PendingDestroys.end());
    m_PendingDestroys.clear();
    for (const PlayableHandle& handle : pending)
    {
        Playable* playable = handle.Resolve();
        // The handle may have gone stale since it was queued, as when the same playable was queued
        // twice.
        if (playable == nullptr)
            continue;
        playable->Cleanup();
        // Unlinked before the delete, so the list does not keep a node in freed memory.
        playable->ListNode().Unlink();
        --m_PlayableCount;
        Playable::Delete(playable);
    }
}

void PlayableGraph::Evaluate(double delta)
{
    // A new id comes first, or Visit would take playables of the previous evaluation as already
    // done. Deletion comes last, after the output callbacks have run.
    IncrementFrameId();
    EvaluateOutputs(kEvaluateImmediate, delta);
    GetDirectorManager().RunOutputCallbacksNow(*this);
    SetFlag(kEvaluationRequested, false);
    DeletePendingPlayables();
}

void PlayableGraph::DeleteOutputs()
{
    // Takes the front each time, since unlinking is what shortens the list and ends the loop.
    // Release is virtual and must run while the output is still whole.
    while (PlayableOutput* output = m_Outputs.Front())
    {
        output->Release();
        output->ListNode().Unlink();
        PlayableOutput::Delete(output);
    }
}
