#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

using namespace director_tests;

namespace
{
namespace director_job_tests
{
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
    g.graph->SetPhase(3);
    for (int i = 0; i < count; ++i)
        g.playables.push_back(g.graph->CreatePlayable<CountingPlayable>());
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
