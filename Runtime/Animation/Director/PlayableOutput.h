// An output ties a playable graph to something outside it: it names one
// source playable, whose tree the graph evaluates for it, and a target its
// kind defines. The graph calls it when it builds its schedule (the output
// registers batch callbacks per phase), after an evaluation that met a changed
// playable in its tree, and when its source has died.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Director/DirectorHandles.h"
#include "Runtime/Utilities/IntrusiveList.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/DynamicArray.h"

class PlayableOutput;

// A batch callback: called once a phase with every output that registered it.
typedef void (*DirectorPhaseCallback)(const dynamic_array<PlayableOutput*>& outputs);

struct GraphCallbackEntry
{
    DirectorPhaseCallback callback;
    int32_t phase;
};

class PlayableOutput
{
public:
    // Membership in the list that holds it (its graph's, or the manager's for a graph).
    IntrusiveListNode<PlayableOutput>& ListNode() { return m_ListNode; }
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // Right before deletion: every handle to the output becomes invalid and the script object goes.
    virtual void Release();
    virtual int32_t GetOutputType() const = 0;
    virtual void RegisterGraphCallbacks(dynamic_array<GraphCallbackEntry>&) {}
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnTargetDestroyed(Object*) {}
    virtual void OnSourceChanged() {}

    // A kind's factory: constructs the output under the director's label,
    // appends it to the graph's outputs and hands back its handle.
    template<class T, class... Args>
    static PlayableOutputHandle Create(PlayableGraph& graph, Args&&... args);
    static void Delete(PlayableOutput* output);

    PlayableOutputHandle GetHandle();
    // The source while its handle is valid and it is not flagged destroyed.
    Playable* GetSourcePlayable() const;
    // The source while its handle is valid, destroyed or not (for unbinding a target).
    Playable* PeekSourcePlayable() const;
    const PlayableHandle& GetSourceHandle() const { return m_Source; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int32_t GetSourceInputPort() const { return m_SourceInputPort; }
    void SetSourceInputPort(int32_t port) { m_SourceInputPort = port; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    bool HasChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }

private:
    IntrusiveListNode<PlayableOutput> m_ListNode{this};
    static void AddToGraph(PlayableGraph& graph, PlayableOutput& output);

    DirectorHandleSlot* m_HandleSlot = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source = PlayableHandle::Null();
    float m_Weight = 1.0f;
    uint32_t m_NameHash;
    int32_t m_SourceInputPort = 0;
    ScriptingGCHandle m_ScriptObject;
    bool m_Changed = false;
};

#include "Runtime/Animation/Director/DirectorMemory.h"

template<class T, class... Args>
PlayableOutputHandle PlayableOutput::Create(PlayableGraph& graph, Args&&... args)
{
    T* output = DirectorNew<T>(std::forward<Args>(args)...);
    AddToGraph(graph, *output);
    return output->GetHandle();
}
