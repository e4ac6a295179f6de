/*
 * Plays star-shaped graphs with a job system running and checks that no playable is missed or
 * prepared twice in a frame. Play only posts a request; applying the pending commands makes the
 * graph play and sorts it into the job or serial list of its phase. RunFrame then evaluates the
 * graphs, and the playables' own counters are compared with the number of frames.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Animation/Director/PlayablePorts.h"

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

using namespace director_tests;

namespace
{
namespace director_job_tests
{
// The pointers are borrowed and hold until the graph is destroyed. The first playable is the root.
struct JobGraph
{
    PlayableGraph* graph;
    std::vector<CountingPlayable*> playables;
};

// A root mixing `count - 1` leaves.
JobGraph MakeJobGraph(int count, bool jobSafe)
{
    JobGraph g{ GetDirectorManager().CreateGraph(), {} };
    g.graph->SetTimeMode(kTimeModeGameTime);
    // The phase has to be set before Play, as a playing graph ignores SetPhase.
    g.graph->SetPhase(3);
    for (int i = 0; i < count; ++i)
        g.playables.push_back(g.graph->CreatePlayable<CountingPlayable>());
    // One playable that is not job-safe is enough to put the whole graph on the serial list.
    g.playables.back()->jobSafe = jobSafe;
    for (int i = 1; i < count; ++i)
        PlayableGraph::Connect(g.playables[size_t(i)], 0, g.playables[0], -1);
    AddTestOutput(*g.graph, g.playables[0]);
    g.graph->Play();
    return g;
}
} // namespace director_job_tests
} // namespace

using namespace director_job_tests;

TEST(DirectorJobs, JobSafeGraphsArePreparedInJobsAndTheOthersOnTheMainThread)
{
    ScopedJobSystem jobs(5);
    std::vector<JobGraph> graphs;
    // The remainder is 0 for 0, 6, 12 and 18, so 4 graphs go to the serial list and 20 to the job
    // list.
    for (int i = 0; i < 24; ++i)
        graphs.push_back(MakeJobGraph(10, i % 6 != 0));
    GetDirectorManager().ApplyPendingCommands();
    EXPECT_EQ(GetDirectorManager().GetJobList(3).size(), 20u);
    EXPECT_EQ(GetDirectorManager().GetSerialList(3).size(), 4u);
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(PlayingFrame(0.1f));
    for (const JobGraph& g : graphs)
        for (CountingPlayable* p : g.playables)
        {
            EXPECT_EQ(p->prepared, 3);
            EXPECT_NEAR(p->GetTime(), 0.3, 1e-5);
        }
    for (const JobGraph& g : graphs)
        DestroyNow(g.graph);
}

// Graphs built and played on threads of their own (one graph per thread)
// while the main thread applies requests and refills the port pool; handle
// slots are taken and given back meanwhile.
TEST(DirectorThreads, GraphsBuiltAndPlayedOnOtherThreadsReachTheMainThreadIntact)
{
    const int kThreads = 4;
    DirectorManager& manager = GetDirectorManager();
    std::vector<PlayableGraph*> graphs;
    for (int i = 0; i < kThreads; ++i)
        graphs.push_back(manager.CreateGraph());
    // Sized up front, so that each thread appends to its own inner vector and the outer one never
    // moves.
    std::vector<std::vector<CountingPlayable*>> made(kThreads);
    std::atomic<int> finished{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            PlayableGraph& graph = *graphs[size_t(t)];
            graph.SetTimeMode(kTimeModeGameTime);
            for (int i = 0; i < 12; ++i)
                made[size_t(t)].push_back(graph.CreatePlayable<CountingPlayable>());
            // A failed ASSERT would return from the lambda before the finished count is raised,
            // and the main thread would wait for ever. EXPECT lets the thread carry on.
            for (int i = 1; i < 12; ++i)
                EXPECT_TRUE(PlayableGraph::Connect(made[size_t(t)][size_t(i)], 0, made[size_t(t)][0], -1));
            AddTestOutput(graph, made[size_t(t)][0]);
            for (int round = 0; round < 200; ++round)
            {
                DirectorHandleSlot* slot = AcquireHandleSlot(kPlayableHandleKind, &graph);
                const PlayableHandle handle{ slot, slot->GetVersion() };
                EXPECT_TRUE(handle.IsValid());
                ReleaseHandleSlot(kPlayableHandleKind, slot);
                // This holds even if another thread has already taken the slot again, since the
                // version has moved on.
                EXPECT_FALSE(handle.IsValid());
            }
            graph.Play();
            finished.fetch_add(1, std::memory_order_release);
        });
    while (finished.load(std::memory_order_acquire) < kThreads)
    {
        manager.ApplyPendingCommands();
        GetPlayablePortsPool().Refill();
    }
    for (std::thread& thread : threads)
        thread.join();
    // A play request may be posted after the loop's last pass, so one more pass is needed once the
    // threads have ended.
    manager.ApplyPendingCommands();
    ScopedJobSystem jobs(5);
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(PlayingFrame(0.1f));
    for (const std::vector<CountingPlayable*>& playables : made)
    {
        ASSERT_EQ(playables.size(), 12u);
        EXPECT_EQ(playables[0]->GetInputCount(), 11);
        for (CountingPlayable* p : playables)
            EXPECT_EQ(p->prepared, 3);
    }
    for (PlayableGraph* graph : graphs)
        DestroyNow(graph);
}
