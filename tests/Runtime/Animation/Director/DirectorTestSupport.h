// Playable and output kinds for the director's tests, and one player-loop
// frame driven through the manager's hooks with chosen facts.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"

namespace director_tests
{
// A generic playable that counts what the graph does to it.
class CountingPlayable : public Playable
{
public:
    explicit CountingPlayable(int32_t type = kGenericPlayableType) : Playable(nullptr, type) {}
    void PrepareFrame(const TraversalContext& context) override
    {
        ++prepared;
        lastEffectiveWeight = context.frameData->effectiveWeight;
        lastEffectiveSpeed = context.frameData->effectiveSpeed;
        Playable::PrepareFrame(context);
    }
    void OnPlayStateChanged(int32_t state) override { states.push_back(state); }
    bool IsJobSafe() const override { return jobSafe && Playable::IsJobSafe(); }

    int prepared = 0;
    float lastEffectiveWeight = 0;
    float lastEffectiveSpeed = 0;
    std::vector<int32_t> states;
    bool jobSafe = true;
};

// An output of a chosen type that registers chosen callbacks.
class TestOutput : public PlayableOutput
{
public:
    TestOutput(PlayableGraph* graph, int32_t type = kAnimationPlayableType) : PlayableOutput(0, graph), m_Type(type) {}
    int32_t GetOutputType() const override { return m_Type; }
    void RegisterGraphCallbacks(dynamic_array<GraphCallbackEntry>& entries) override
    {
        for (const GraphCallbackEntry& e : callbacks)
            entries.push_back(e);
    }
    void OnSourceChanged() override { ++sourceChanges; }

    std::vector<GraphCallbackEntry> callbacks;
    int sourceChanges = 0;

private:
    int32_t m_Type;
};

inline TestOutput* AddTestOutput(PlayableGraph& graph, Playable* source, int32_t type = kAnimationPlayableType)
{
    PlayableOutputHandle handle = PlayableOutput::Create<TestOutput>(graph, &graph, type);
    TestOutput* output = static_cast<TestOutput*>(handle.Resolve());
    if (source != nullptr)
        output->SetSourcePlayable(source);
    return output;
}

inline DirectorFrameFacts PlayingFrame(float delta = 0.1f)
{
    DirectorFrameFacts facts;
    facts.deltaTime = delta;
    facts.unscaledDeltaTime = delta;
    facts.fixedDeltaTime = delta;
    return facts;
}

// Every hook of one frame in run order, with `fixedSteps` fixed steps.
inline void RunFrame(const DirectorFrameFacts& facts, int fixedSteps = 1)
{
    DirectorManager& manager = GetDirectorManager();
    manager.RunHook(32, facts);
    for (int i = 0; i < fixedSteps; ++i)
        for (int slot : { 37, 40, 45 })
            manager.RunHook(slot, facts);
    for (int slot : { 58, 61, 63, 71, 74, 89 })
        manager.RunHook(slot, facts);
}

// Destroys the graph and applies the request, so that tests leave nothing behind.
inline void DestroyNow(PlayableGraph* graph)
{
    DestroyGraph(graph->GetHandle());
    GetDirectorManager().ApplyPendingCommands();
}
} // namespace director_tests
