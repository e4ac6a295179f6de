/*
 * Keeps an output's link to its source playable as a handle, so a source that has been deleted
 * resolves to null instead of dangling. SetSourcePlayable checks type and graph before it stores
 * the handle, and the graph reads it back through GetSourcePlayable on each evaluation. Release
 * has to precede Delete, as it gives up the handle slot and the script object.
 */
#include "Runtime/Animation/Director/PlayableOutput.h"

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingUtility.h"

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph) : m_Graph(graph), m_NameHash(nameHash) {}

PlayableOutput::~PlayableOutput() = default;

void PlayableOutput::Release()
{
    ReleaseHandleSlot(kOutputHandleKind, m_HandleSlot);
    m_HandleSlot = nullptr;
    if (m_ScriptObject.kind != ScriptingGCHandle::kNone)
        Scripting::ReleaseAndClearGCHandle(m_ScriptObject);
}

void PlayableOutput::Delete(PlayableOutput* output)
{
    DirectorDelete(output);
}

void PlayableOutput::AddToGraph(PlayableGraph& graph, PlayableOutput& output)
{
    // Appended, so outputs are evaluated in the order they were created.
    graph.GetOutputs().PushBack(output.ListNode());
}

PlayableOutputHandle PlayableOutput::GetHandle()
{
    if (m_HandleSlot == nullptr)
        m_HandleSlot = AcquireHandleSlot(kOutputHandleKind, this);
    return PlayableOutputHandle{ m_HandleSlot, m_HandleSlot->GetVersion() };
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_Source.Resolve();
    // Null covers no source, a stale handle and a source queued for deletion; the graph compares
    // with GetSourceHandle to tell the first from the others.
    return source != nullptr && !source->IsDestroyed() ? source : nullptr;
}

Playable* PlayableOutput::PeekSourcePlayable() const
{
    return m_Source.Resolve();
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    // Clearing always succeeds and does not mark the output as changed.
    if (playable == nullptr)
    {
        m_Source = PlayableHandle::Null();
        return true;
    }
    // A generic playable fits every output, any other just an output of its own type. A refusal
    // here or below leaves the previous source in place.
    if (playable->GetPlayableType() != kGenericPlayableType && playable->GetPlayableType() != GetOutputType())
        return false;
    // The graph evaluates its outputs' trees in its own job: a source of another graph would be walked twice at once.
    if (playable->GetGraph() != nullptr && m_Graph != nullptr && playable->GetGraph() != m_Graph)
    {
        DebugLogMessage("Cannot use a playable of another graph as the source of an output", 0, "", 0, kLogModeError);
        return false;
    }
    // Makes NotifyChangedOutputs call OnSourceChanged even if no playable in the new tree reports
    // a change.
    m_Changed = true;
    m_Source = playable->GetHandle();
    return true;
}
