/*
 * Drives playable graphs through the manager's hooks and checks what reaches their playables and
 * outputs. Play, Stop and DestroyGraph post requests that take effect when the manager applies
 * them, either directly or from a hook during a frame, while Evaluate works on its graph at once.
 * The tests read the results from counters kept by the test playables and outputs. The manager is
 * shared by the whole program, so a test has to destroy its graphs, and counts of playing graphs
 * rely on that.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Director/DirectorMemory.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace director_tests;

namespace
{
namespace graph_tests
{
// Batch callbacks are plain function pointers with no state of their own, so they record here the
// phase and the number of outputs they were given. The list outlives each test, which is why SetUp
// clears it.
std::vector<std::pair<int, size_t>>& BatchCalls()
{
    static std::vector<std::pair<int, size_t>> calls;
    return calls;
}
void PhaseThreeBatch(const dynamic_array<PlayableOutput*>& outputs) { BatchCalls().push_back({ 3, outputs.size() }); }
void PhaseFourBatch(const dynamic_array<PlayableOutput*>& outputs) { BatchCalls().push_back({ 4, outputs.size() }); }

// Gives each test a graph on game time with one playable that is not yet the source of an output.
// A test that needs a second graph stores it in m_Other, so that TearDown destroys it too, even
// after a failed ASSERT.
class GraphFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BatchCalls().clear();
        m_Graph = GetDirectorManager().CreateGraph();
        m_Graph->SetTimeMode(kTimeModeGameTime);
        m_Source = m_Graph->CreatePlayable<CountingPlayable>();
    }
    void TearDown() override
    {
        // DestroyNow calls through the pointer, so a test that has destroyed a graph itself must
        // set the member to null.
        for (PlayableGraph* graph : { m_Graph, m_Other })
            if (graph != nullptr)
                DestroyNow(graph);
    }

    PlayableGraph* m_Graph = nullptr;
    PlayableGraph* m_Other = nullptr;
    CountingPlayable* m_Source = nullptr;
};
} // namespace graph_tests
} // namespace

using namespace graph_tests;

TEST_F(GraphFixture, AGraphWithoutOutputsWarnsAtEveryEvaluationAndAdvancesNothing)
{
    ConsoleCapture console;
    m_Graph->Play();
    RunFrame(PlayingFrame());
    RunFrame(PlayingFrame());
    EXPECT_EQ(console.Count("PlayableGraph being evaluated with no outputs. Playables will not be updated"), 3u)
        << "the start and two frames\n" << console.Get();
    EXPECT_DOUBLE_EQ(m_Source->GetTime(), 0.0);
    EXPECT_EQ(m_Source->prepared, 0);
}

TEST_F(GraphFixture, APlayableReachedTwiceAdvancesOncePerFrame)
{
    // Two outputs with the same source lead to the playable twice in each evaluation. Advancing on
    // both visits would give 0.4 after two frames, not 0.2.
    AddTestOutput(*m_Graph, m_Source);
    AddTestOutput(*m_Graph, m_Source);
    m_Graph->Play();
    RunFrame(PlayingFrame(0.1f));
    RunFrame(PlayingFrame(0.1f));
    EXPECT_NEAR(m_Source->GetTime(), 0.2, 1e-6);
    // The first frame also applies the play request. The evaluation made at the start does not add
    // to this count.
    EXPECT_EQ(m_Source->prepared, 2);
}

TEST_F(GraphFixture, WeightsAndSpeedsMultiplyDownTheTree)
{
    CountingPlayable* mixer = m_Source;
    CountingPlayable* leaf = m_Graph->CreatePlayable<CountingPlayable>();
    CountingPlayable* paused = m_Graph->CreatePlayable<CountingPlayable>();
    ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, mixer, -1));
    ASSERT_TRUE(PlayableGraph::Connect(paused, 0, mixer, -1));
    // Inputs are numbered in the order of connection, so input 0 is the leaf and input 1 the
    // paused playable.
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetSpeed(2.0);
    leaf->SetSpeed(3.0);
    paused->SetPlayState(kPlayStatePaused);
    AddTestOutput(*m_Graph, mixer);
    m_Graph->Play();
    RunFrame(PlayingFrame(0.1f));
    // The mixer advances by 0.1 * 2 = 0.2. The leaf runs at 2 * 3 = 6 times the frame's delta,
    // which gives 0.6, and its weight is the 0.5 of its input.
    EXPECT_NEAR(mixer->GetTime(), 0.2, 1e-6);
    EXPECT_NEAR(leaf->GetTime(), 0.6, 1e-6);
    EXPECT_FLOAT_EQ(leaf->lastEffectiveWeight, 0.5f);
    EXPECT_FLOAT_EQ(leaf->lastEffectiveSpeed, 6.0f);
    EXPECT_EQ(paused->prepared, 0);
    EXPECT_DOUBLE_EQ(paused->GetTime(), 0.0);
    EXPECT_EQ(paused->states, std::vector<int32_t>{ kPlayStatePaused }) << "reported once, at the start";
}

TEST_F(GraphFixture, PlayThenStopInOneFrameAreAppliedInThatOrder)
{
    AddTestOutput(*m_Graph, m_Source);
    const uint64_t frameId = m_Graph->GetFrameId();
    m_Graph->Play();
    m_Graph->Play(); // already playing: posts nothing
    m_Graph->Stop();
    m_Graph->Stop(); // already stopped: posts nothing
    // Both requests are applied in this one call. They are not merged to the final state: the
    // playable hears of the start and then of the stop.
    GetDirectorManager().ApplyPendingCommands();
    EXPECT_EQ(m_Source->states, (std::vector<int32_t>{ kPlayStatePlaying, kPlayStatePaused }));
    EXPECT_TRUE(m_Source->HasFlag(Playable::kGraphStopReported));
    EXPECT_EQ(m_Graph->GetFrameId(), frameId + 2) << "one increment per applied request";
    EXPECT_EQ(GetDirectorManager().GetPlayingGraphs().Count(), 0u);
}

TEST_F(GraphFixture, TimeModesPickTheirDeltaInEveryPhase)
{
    struct Case
    {
        int32_t phase, mode;
        double expected;
    };
    const Case cases[] = {
        { 0, kTimeModeUnscaledGameTime, 0.5 }, { 1, kTimeModeUnscaledGameTime, 0.5 }, { 0, kTimeModeGameTime, 0.02 },
        { 3, kTimeModeGameTime, 0.1 }, { 3, kTimeModeClock, 0.1 }, { 3, kTimeModeUnscaledGameTime, 0.5 },
    };
    // The three deltas are made different, 0.1 scaled, 0.02 fixed and 0.5 unscaled, so that the
    // time reached shows which one was used. Game time takes the fixed delta in phase 0 and the
    // scaled one in phase 3.
    DirectorFrameFacts facts = PlayingFrame(0.1f);
    facts.fixedDeltaTime = 0.02f;
    facts.unscaledDeltaTime = 0.5f;
    for (const Case& c : cases)
    {
        PlayableGraph* graph = GetDirectorManager().CreateGraph();
        CountingPlayable* p = graph->CreatePlayable<CountingPlayable>();
        AddTestOutput(*graph, p);
        graph->SetPhase(c.phase);
        graph->SetTimeMode(c.mode);
        graph->Play();
        // Applied ahead of the frame, so that the graph is already playing when the hooks of the
        // early phases run.
        GetDirectorManager().ApplyPendingCommands();
        // RunFrame makes one fixed step by default, so a phase inside the fixed steps adds its
        // delta once.
        RunFrame(facts);
        EXPECT_NEAR(p->GetTime(), c.expected, 1e-6) << "phase " << c.phase << " mode " << c.mode;
        EXPECT_NEAR(graph->GetLastDelta(), c.expected, 1e-6);
        DestroyNow(graph);
    }
}

TEST_F(GraphFixture, ManualTimeModeNeverPlaysAndAdvancesOnlyThroughEvaluate)
{
    AddTestOutput(*m_Graph, m_Source);
    m_Graph->SetTimeMode(kTimeModeManual);
    m_Graph->Play();
    RunFrame(PlayingFrame(0.1f));
    EXPECT_EQ(GetDirectorManager().GetPlayingGraphs().Count(), 0u);
    EXPECT_DOUBLE_EQ(m_Source->GetTime(), 0.0);
    // No request or hook is involved: the time has moved by the given delta when the call returns.
    m_Graph->Evaluate(0.25);
    EXPECT_NEAR(m_Source->GetTime(), 0.25, 1e-9);
    EXPECT_TRUE(m_Source->HasFlag(Playable::kGraphStartReported)) << "an immediate evaluation reports the start";
}

TEST_F(GraphFixture, OnFramesThatAreNotPlayingOnlyRequestsAndPhaseSixRun)
{
    AddTestOutput(*m_Graph, m_Source);
    m_Graph->Play();
    DirectorFrameFacts facts = PlayingFrame(0.1f);
    facts.playingFrame = false;
    // The hook is run alone to show that this slot by itself applies requests, even on a frame
    // that is not playing.
    GetDirectorManager().RunHook(74, facts);
    EXPECT_EQ(GetDirectorManager().GetPlayingGraphs().Count(), 1u) << "slot 74 applied the play request";
    RunFrame(facts);
    EXPECT_DOUBLE_EQ(m_Source->GetTime(), 0.0);
    m_Graph->SetFlag(PlayableGraph::kEvaluationRequested, true);
    GetDirectorManager().RunHook(74, facts);
    // A count of 1 also shows that neither the start nor the whole frame before it prepared the
    // playable.
    EXPECT_EQ(m_Source->prepared, 1) << "a requested evaluation runs at slot 74";
    EXPECT_FALSE(m_Graph->HasFlag(PlayableGraph::kEvaluationRequested));

    m_Other = GetDirectorManager().CreateGraph();
    m_Other->SetTimeMode(kTimeModeGameTime);
    m_Other->SetPhase(6);
    CountingPlayable* late = m_Other->CreatePlayable<CountingPlayable>();
    AddTestOutput(*m_Other, late);
    m_Other->Play();
    GetDirectorManager().ApplyPendingCommands();
    RunFrame(facts);
    EXPECT_NEAR(late->GetTime(), 0.1, 1e-6) << "phase 6 runs whenever the player is not paused";
}

TEST_F(GraphFixture, PhaseSixSkipsWhilePausedOrWithAnInvalidDevice)
{
    m_Graph->SetPhase(6);
    AddTestOutput(*m_Graph, m_Source);
    m_Graph->Play();
    GetDirectorManager().ApplyPendingCommands();
    struct Case
    {
        bool unpaused, deviceValid;
        int prepared;
    };
    int expected = 0;
    // The case that may run comes last. The count stays at 0 through the three skipped frames and
    // then becomes 1, so skipped frames are not made up for later.
    for (const Case& c : { Case{ false, true, 0 }, Case{ true, false, 0 }, Case{ false, false, 0 }, Case{ true, true, 1 } })
    {
        DirectorFrameFacts facts = PlayingFrame(0.1f);
        facts.playerUnpaused = c.unpaused;
        facts.deviceValid = c.deviceValid;
        RunFrame(facts);
        expected += c.prepared;
        EXPECT_EQ(m_Source->prepared, expected) << c.unpaused << c.deviceValid;
    }
}

TEST_F(GraphFixture, SetPhaseIsIgnoredWhilePlaying)
{
    m_Graph->SetPhase(4);
    m_Graph->Play();
    // The play request has not been applied yet, but the graph counts as playing from the call to
    // Play on, so the phase is already fixed.
    m_Graph->SetPhase(5);
    EXPECT_EQ(m_Graph->GetPhase(), 4);
}

TEST_F(GraphFixture, PlayablesDestroyedWhileTheGraphPlaysAreDeletedAtSlot71)
{
    CountingPlayable* leaf = m_Graph->CreatePlayable<CountingPlayable>();
    ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, m_Source, -1));
    AddTestOutput(*m_Graph, m_Source);
    m_Graph->Play();
    RunFrame(PlayingFrame());
    const PlayableHandle handle = leaf->GetHandle();
    m_Graph->DestroyPlayable(handle);
    // The connection is cut at once, although the playable itself lives on until the deletion
    // pass.
    EXPECT_EQ(m_Source->GetInput(0), nullptr);
    DirectorFrameFacts facts = PlayingFrame();
    // RunFrame would go past slot 71, so the hooks before it are run by hand to show that none of
    // them deletes the playable.
    for (int slot : { 32, 37, 40, 45, 58, 61, 63 })
        GetDirectorManager().RunHook(slot, facts);
    EXPECT_TRUE(handle.IsValid());
    GetDirectorManager().RunHook(71, facts);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(m_Graph->GetPlayables().Count(), 1u);
}

TEST_F(GraphFixture, BatchCallbacksRunOncePerPhaseWithEveryOutputThatRegisteredThem)
{
    TestOutput* first = AddTestOutput(*m_Graph, m_Source);
    first->callbacks = { { &PhaseThreeBatch, 3 }, { &PhaseFourBatch, 4 } };
    m_Other = GetDirectorManager().CreateGraph();
    TestOutput* second = AddTestOutput(*m_Other, m_Other->CreatePlayable<CountingPlayable>());
    second->callbacks = { { &PhaseThreeBatch, 3 } };
    m_Graph->Play();
    m_Other->Play();
    RunFrame(PlayingFrame());
    // Both graphs registered the phase 3 callback, and it is called once with the two outputs
    // together. Phase 4 has the first output alone.
    EXPECT_EQ(BatchCalls(), (std::vector<std::pair<int, size_t>>{ { 3, 2 }, { 4, 1 } }));
    BatchCalls().clear();
    // One call runs the callbacks of both phases, and the other graph's output is left out, so
    // phase 3 now gets 1 output.
    m_Graph->Evaluate(0.0);
    EXPECT_EQ(BatchCalls(), (std::vector<std::pair<int, size_t>>{ { 3, 1 }, { 4, 1 } })) << "an immediate evaluation calls its own outputs' callbacks";
}

TEST_F(GraphFixture, AChangedConnectionReachesTheOutputAfterTheEvaluation)
{
    TestOutput* output = AddTestOutput(*m_Graph, m_Source);
    m_Graph->Play();
    RunFrame(PlayingFrame());
    EXPECT_EQ(output->sourceChanges, 1) << "new playables start changed, and the source was set";
    RunFrame(PlayingFrame());
    EXPECT_EQ(output->sourceChanges, 1);
    // The new leaf sits below the source, and the source itself stays the same. A change further
    // down the tree is still reported to the output.
    CountingPlayable* leaf = m_Graph->CreatePlayable<CountingPlayable>();
    ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, m_Source, -1));
    RunFrame(PlayingFrame());
    EXPECT_EQ(output->sourceChanges, 2);
    EXPECT_FALSE(output->HasChanged());
}

TEST_F(GraphFixture, DestroyingAGraphReportsThePausedStateAndDeletesEverything)
{
    TestOutput* output = AddTestOutput(*m_Graph, m_Source);
    // The handles are taken now because they can still be asked once the objects are gone. The
    // output and source pointers dangle after the requests are applied.
    const PlayableOutputHandle outputHandle = output->GetHandle();
    const PlayableHandle sourceHandle = m_Source->GetHandle();
    m_Graph->Play();
    RunFrame(PlayingFrame());
    // The states have to be read while the playable still exists.
    EXPECT_EQ(m_Source->states, std::vector<int32_t>{ kPlayStatePlaying });
    DestroyGraph(m_Graph->GetHandle());
    // DestroyGraph has only posted its request, so nothing is deleted yet.
    EXPECT_TRUE(sourceHandle.IsValid());
    GetDirectorManager().ApplyPendingCommands();
    // Keeps TearDown from using the deleted graph.
    m_Graph = nullptr;
    EXPECT_FALSE(sourceHandle.IsValid());
    EXPECT_FALSE(outputHandle.IsValid());
    EXPECT_EQ(GetDirectorManager().GetPlayingGraphs().Count(), 0u);
}

namespace
{
// A kind that stops its graph, and switches it to manual time, when it hears it is paused.
class StoppingPlayable : public CountingPlayable
{
public:
    explicit StoppingPlayable(bool* playingAfterStop) : m_PlayingAfterStop(playingAfterStop) {}
    void OnPlayStateChanged(int32_t state) override
    {
        CountingPlayable::OnPlayStateChanged(state);
        // The start is reported through this method too and must not stop the graph.
        if (state != kPlayStatePaused)
            return;
        // Stop normally ends the playing state. If the graph still says it is playing afterwards,
        // the call was refused.
        GetGraph()->Stop();
        // A graph on manual time does not play, so this is a second attempt to leave the playing
        // state during the destruction.
        GetGraph()->SetTimeMode(kTimeModeManual);
        *m_PlayingAfterStop = GetGraph()->IsPlaying();
    }

private:
    // Points to a variable of the test, since the playable is deleted within the same call that
    // reports the pause and cannot be asked afterwards.
    bool* m_PlayingAfterStop;
};
} // namespace

TEST_F(GraphFixture, AGraphBeingDestroyedPostsNoFurtherRequests)
{
    bool playingAfterStop = false;
    AddTestOutput(*m_Graph, m_Graph->CreatePlayable<StoppingPlayable>(&playingAfterStop));
    m_Graph->Play();
    RunFrame(PlayingFrame());
    DirectorManager& manager = GetDirectorManager();
    const size_t playing = manager.GetPlayingGraphs().Count();
    const size_t stopped = manager.GetStoppedGraphs().Count();
    DestroyGraph(m_Graph->GetHandle());
    manager.ApplyPendingCommands(); // the destroy's evaluation reports the pause
    m_Graph = nullptr;
    EXPECT_TRUE(playingAfterStop) << "the stop was not posted";
    EXPECT_EQ(manager.GetPlayingGraphs().Count(), playing - 1);
    // An accepted stop would have concerned a graph that is deleted in the same call. The playing
    // count drops by one and this one stays as it was.
    EXPECT_EQ(manager.GetStoppedGraphs().Count(), stopped) << "no later request named the freed graph";
}

TEST(DirectorHooks, TheTenHooksSitInTheirPlayerLoopSlotsAndReadTheirFacts)
{
    // Slots count from 1 in run order: 1-34 before the fixed steps, 35-47 in each, the rest after.
    for (int i = 0; i < 10; ++i)
    {
        const int slot = DirectorManager::kHookSlots[i];
        // Turns a slot into an index within its own table. Slot 32 reads entry 31 of the first
        // table, slot 37 entry 2 of the fixed steps and slot 74 entry 26 of the last table.
        const int field = slot <= 34 ? kStepsBeforeFixed[slot - 1] : slot <= 47 ? kFixedSteps[slot - 35] : kStepsAfterFixed[slot - 48];
        EXPECT_EQ(DirectorManager::kHookFields[i], field) << "slot " << slot;
    }
    static PlayerLoopCallbacks loop{}; // the manager remembers the loop it hooked
    // Static, so that the lambda below can count its calls without capturing anything.
    static int s_Reads = 0;
    DirectorManager::InstallPlayerLoopHooks(loop, [] {
        ++s_Reads;
        DirectorFrameFacts facts = PlayingFrame(0.5f);
        facts.playingFrame = false;
        return facts;
    });
    for (int field : DirectorManager::kHookFields)
        ASSERT_NE(loop.fields[field], nullptr) << field;
    // Calls the hook through the loop's field, as the player loop would. One call reads the facts
    // once.
    loop.fields[DirectorManager::kHookFields[0]]();
    EXPECT_EQ(s_Reads, 1);
    EXPECT_FLOAT_EQ(GetDirectorManager().GetFrameTime().deltaTime, 0.5f);
    EXPECT_FLOAT_EQ(GetDirectorManager().GetFrameTime().clockDelta, 0.5f) << "mode 0 runs on the delta time";
}

TEST(DirectorMemoryUse, SteadyFramesAllocateNothingUnderTheDirectorsLabel)
{
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    graph->SetTimeMode(kTimeModeGameTime);
    CountingPlayable* root = graph->CreatePlayable<CountingPlayable>();
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(PlayableGraph::Connect(graph->CreatePlayable<CountingPlayable>(), 0, root, -1));
    AddTestOutput(*graph, root);
    graph->Play();
    // Two frames go first, so that whatever starting the graph allocates falls before the count is
    // read.
    RunFrame(PlayingFrame());
    RunFrame(PlayingFrame());
    const uint64_t before = GetDirectorAllocationCount();
    for (int i = 0; i < 20; ++i)
        RunFrame(PlayingFrame());
    EXPECT_EQ(GetDirectorAllocationCount(), before);
    DestroyNow(graph);
}
