// A playable graph: playables connected output-to-input into trees, and
// outputs that each pull one tree. Play, stop and destroy are requests the
// director applies at its next hook; destroyed playables are deleted in a
// deferred pass, so handles go stale before memory is reused.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Director/DirectorHandles.h"
#include "Runtime/Utilities/IntrusiveList.h"
#include "Runtime/Animation/Director/FrameData.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Core/DynamicArray.h"

enum DirectorTimeMode : int32_t
{
    kTimeModeClock = 0,
    kTimeModeGameTime = 1,
    kTimeModeUnscaledGameTime = 2,
    kTimeModeManual = 3
};

class PlayableGraph
{
public:
    // Membership in the list that holds it (its graph's, or the manager's for a graph).
    IntrusiveListNode<PlayableGraph>& ListNode() { return m_ListNode; }
    enum Flags : uint8_t
    {
        kPlaying = 1 << 0,
        kEvaluationRequested = 1 << 1,
        kJobSafe = 1 << 2
    };
    enum { kInitialFrameId = 3735928559u, kInitialPhase = 2 };
    // Dirty bits: what changed since the schedule was last built.
    enum DirtyBits : uint32_t { kPlayablesAddedDirty = 1u << 3 };

    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableGraphHandle GetHandle();
    void Play();
    void Stop();
    void SetTimeMode(int32_t mode);
    int32_t GetTimeMode() const { return m_TimeMode; }
    void SetPhase(int32_t phase);
    int32_t GetPhase() const { return m_Phase; }
    // Immediate evaluation with this delta.
    void Evaluate(double delta);

    // Every playable factory calls this right after construction: the
    // playable goes at the end of the list and records its graph.
    void AddPlayable(Playable& playable);
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    uint32_t GetDirtyBits() const { return m_DirtyBits; }
    void ClearDirtyBits() { m_DirtyBits = 0; }
    // A playable of kind T made under the director's label and added to the graph.
    template<class T, class... Args>
    T* CreatePlayable(Args&&... args)
    {
        T* playable = DirectorNew<T>(std::forward<Args>(args)...);
        AddPlayable(*playable);
        return playable;
    }
    void DestroyPlayable(const PlayableHandle& handle);
    void DestroySubgraph(const PlayableHandle& handle);

    // Connects S's output port a to D's input port b (−1 appends a new input).
    static bool Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort);
    static void Disconnect(Playable* destination, int32_t port);

    // Evaluates every output's tree with this kind and delta.
    void EvaluateOutputs(int32_t kind, double delta);
    void DeletePendingPlayables();
    // OnSourceChanged for each output whose changed flag is set, in list order.
    void NotifyChangedOutputs();
    // Releases and deletes every output (the graph's deletion).
    void DeleteOutputs();

    uint64_t GetFrameId() const { return m_FrameId; }
    void IncrementFrameId() { ++m_FrameId; }
    double GetLastDelta() const { return m_LastDelta; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    bool IsPlaying() const { return HasFlag(kPlaying); }
    // DestroyGraph was called: the slot no longer names the graph, which is
    // deleted when the request is applied.
    bool IsDestroyRequested() const { return m_HandleSlot != nullptr && m_HandleSlot->GetTarget() != this; }
    IntrusiveList<Playable>& GetPlayables() { return m_Playables; }
    IntrusiveList<PlayableOutput>& GetOutputs() { return m_Outputs; }
    const dynamic_array<PlayableHandle>& GetPendingDestroys() const { return m_PendingDestroys; }
    DirectorHandleSlot* GetHandleSlot() const { return m_HandleSlot; }
    void ForgetHandleSlot() { m_HandleSlot = nullptr; }

private:
    IntrusiveListNode<PlayableGraph> m_ListNode{this};
    void Traverse(TraversalContext& context);
    bool Visit(Playable& playable, TraversalContext& context);
    void DestroyBelow(Playable& playable);

    DirectorHandleSlot* m_HandleSlot = nullptr;
    int32_t m_TimeMode = kTimeModeClock;
    uint64_t m_FrameId = kInitialFrameId;
    int32_t m_Phase = kInitialPhase;
    double m_LastDelta = 0;
    IntrusiveList<Playable> m_Playables;
    int32_t m_PlayableCount = 0;
    uint32_t m_DirtyBits = 0;
    dynamic_array<PlayableHandle> m_PendingDestroys;
    IntrusiveList<PlayableOutput> m_Outputs;
    uint8_t m_Flags = kJobSafe;
};

// Invalidates every handle to the graph at once and posts its destroy request.
void DestroyGraph(const PlayableGraphHandle& handle);
