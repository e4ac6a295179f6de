/*
 * Exercises the native playable graph: how a playable's time advances, how ports are joined and
 * freed, and how deletion is deferred. Most tests take playables from a fixture's graph, join them
 * with PlayableGraph::Connect and then read both ends of the link, because each side keeps its own
 * record of it. Many refusals are checked by the unchanged ports and also by the message counted
 * in a ConsoleCapture. Destroying a playable only queues it; DeletePendingPlayables removes it,
 * and its handle stays valid in between. The last test drives the ports pool by itself.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayablePorts.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace director_tests;

namespace
{
namespace playable_tests
{
// Gives each test an empty graph and destroys it afterwards. Playables from Make belong to that
// graph, so the tests never free them through the raw pointer; a test that creates a second graph
// has to destroy that one itself.
class PlayableFixture : public ::testing::Test
{
protected:
    void SetUp() override { m_Graph = GetDirectorManager().CreateGraph(); }
    void TearDown() override { DestroyNow(m_Graph); }
    CountingPlayable* Make() { return m_Graph->CreatePlayable<CountingPlayable>(); }

    PlayableGraph* m_Graph = nullptr;
};
} // namespace playable_tests
} // namespace

using namespace playable_tests;

TEST(PlayableTime, AdvanceFollowsTheWrapMode)
{
    struct Case
    {
        int32_t wrap;
        double duration, start, delta, time;
        bool done, jumped;
    };
    // Each row is advanced by start and then by delta. Looping 0 + 1.5 over a duration of 1 wraps
    // to 0.5 and counts as a jump, while holding clamps the same step to 1.0. Landing exactly on
    // the duration, 0.5 + 0.5, finishes without a jump, since nothing was cut off. The last row's
    // mode 7 applies no limit: 1.5 stays 1.5.
    const Case cases[] = {
        { kWrapLoop, 1.0, 0.0, 1.5, 0.5, false, true },
        { kWrapLoop, 1.0, 0.25, 0.5, 0.75, false, false },
        { kWrapLoop, 0.0, 0.0, 0.5, 0.0, false, true },
        { kWrapLoop, 1.0, 0.25, -0.5, -0.25, false, false }, // negative deltas are not wrapped
        { kWrapHold, 1.0, 0.0, 1.5, 1.0, false, true },
        { kWrapHoldAndFinish, 1.0, 0.0, 1.5, 1.0, true, true },
        { kWrapHoldAndFinish, 1.0, 0.0, 0.5, 0.5, false, false },
        { kWrapHoldAndFinish, 1.0, 0.5, 0.5, 1.0, true, false },
        { 7, 1.0, 0.0, 1.5, 1.5, false, false },
    };
    for (const Case& c : cases)
    {
        CountingPlayable p;
        p.SetWrapMode(c.wrap);
        p.SetDuration(c.duration);
        p.AdvanceTime(c.start); // from 0: never past the duration in these cases
        p.AdvanceTime(c.delta);
        EXPECT_DOUBLE_EQ(p.GetTime(), c.time) << "wrap " << c.wrap << " +" << c.delta;
        EXPECT_EQ(p.HasFlag(Playable::kDone), c.done) << "wrap " << c.wrap << " +" << c.delta;
        EXPECT_EQ(p.HasFlag(Playable::kTimeJumped), c.jumped) << "wrap " << c.wrap << " +" << c.delta;
    }
}

TEST(PlayableTime, ATimeSetExplicitlySurvivesTheNextAdvance)
{
    struct Case
    {
        double set;
        bool jumped;
    };
    // The playable is at 0, so a plain advance by 0.1 would reach 0.1. Setting 0.3 departs from
    // that and is reported as a jump; setting 0.1 lands where the advance would have gone anyway
    // and is not.
    for (const Case& c : { Case{ 0.3, true }, Case{ 0.1, false } })
    {
        CountingPlayable p;
        p.SetWrapMode(-1);
        p.SetTime(c.set);
        p.AdvanceTime(0.1);
        EXPECT_DOUBLE_EQ(p.GetTime(), c.set);
        EXPECT_EQ(p.HasFlag(Playable::kTimeJumped), c.jumped) << c.set;
        // The advance consumes the mark of the explicit set. Were it left standing, the second
        // advance would also keep the set time, 0.3, and not move on to 0.4.
        EXPECT_FALSE(p.HasFlag(Playable::kTimeSet));
        p.AdvanceTime(0.1);
        EXPECT_DOUBLE_EQ(p.GetTime(), c.set + 0.1) << "the next advance moves on from it";
    }
}

TEST(PlayableTime, DoneStaysUntilTheNextGraphStart)
{
    DirectorManager& manager = GetDirectorManager();
    PlayableGraph* graph = manager.CreateGraph();
    CountingPlayable* p = graph->CreatePlayable<CountingPlayable>();
    p->SetDuration(1.0);
    AddTestOutput(*graph, p);
    graph->Play();
    RunFrame(PlayingFrame(2.0f));
    EXPECT_TRUE(p->HasFlag(Playable::kDone));
    graph->Stop();
    // Pending commands are applied before the flag is read, so that the check sees the graph after
    // the stop has taken effect. The same holds for the start below.
    manager.ApplyPendingCommands();
    EXPECT_TRUE(p->HasFlag(Playable::kDone));
    graph->Play();
    manager.ApplyPendingCommands();
    EXPECT_FALSE(p->HasFlag(Playable::kDone));
    DestroyNow(graph);
}

TEST_F(PlayableFixture, AFourthInputMovesToARecordOfEightWithThePortsCopied)
{
    CountingPlayable* mixer = Make();
    CountingPlayable* inputs[4] = { Make(), Make(), Make(), Make() };
    // Port -1 asks for a new input port at the end, so the three sources land on ports 0, 1 and 2
    // in order.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PlayableGraph::Connect(inputs[i], 0, mixer, -1));
    mixer->SetInputWeight(1, 0.25f);
    EXPECT_EQ(mixer->GetPorts()->sizeClass, 0);
    EXPECT_EQ(mixer->GetPorts()->inputs.capacity, 4u);
    // Three inputs still sit in the record of four; the fourth already moves them to one of eight,
    // so the last slot of the small record is not filled before growing.
    ASSERT_TRUE(PlayableGraph::Connect(inputs[3], 0, mixer, -1));
    EXPECT_EQ(mixer->GetPorts()->sizeClass, 1);
    EXPECT_EQ(mixer->GetPorts()->inputs.capacity, 8u);
    ASSERT_EQ(mixer->GetInputCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mixer->GetInput(i), inputs[i]);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.25f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(3), 1.0f);
    EXPECT_EQ(mixer->GetOutputCount(), 1);
}

TEST_F(PlayableFixture, AnOccupiedOutputIsRefusedAndNothingChanges)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    CountingPlayable* c = Make();
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, b, -1));
    ConsoleCapture console;
    // An output feeds at most one consumer, which keeps the graph a tree. The refusal must leave
    // no trace on either side: a still names b, and c has no empty port left over from the -1
    // request.
    EXPECT_FALSE(PlayableGraph::Connect(a, 0, c, -1));
    EXPECT_EQ(console.Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"), 1u)
        << console.Get();
    EXPECT_EQ(a->GetOutput(0), b);
    EXPECT_EQ(c->GetInputCount(), 0);
    EXPECT_EQ(b->GetInput(0), a);
}

TEST_F(PlayableFixture, PortsThatDoNotExistAreRefused)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    // Only -1 creates a port; an explicit number must already exist, and b has no inputs yet. The
    // output of a is checked afterwards because a failed link must not leave one end joined.
    EXPECT_FALSE(PlayableGraph::Connect(a, 0, b, 5));
    EXPECT_EQ(a->GetOutput(0), nullptr) << "the source's output port is free again";
    EXPECT_FALSE(b->SetInputConnection(a, -2));
    EXPECT_EQ(b->GetInputCount(), 0);
    ConsoleCapture console;
    EXPECT_FALSE(a->SetOutputConnection(b, -2));
    EXPECT_FALSE(a->SetOutputConnection(b, 1));
    EXPECT_EQ(console.Count("attempting to explicitely set an output connection to a non-existing port"), 2u) << console.Get();
    // -1 is the answer for a port that does not exist. It cannot be mistaken for a stored weight,
    // because SetInputWeight ignores negative values.
    EXPECT_FLOAT_EQ(b->GetInputWeight(0), -1.0f);
    EXPECT_FLOAT_EQ(b->GetInputWeight(-1), -1.0f);
    PlayableGraph::Disconnect(b, 3);
    EXPECT_EQ(console.Count("Attempt to disconnect invalid input (3)"), 1u);
}

TEST_F(PlayableFixture, PortsBelowMinusOneNeverAddressAPort)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, b, -1));
    CountingPlayable* c = Make();
    ConsoleCapture console;
    // -2 lies just below the append value -1, and INT32_MIN is the one value whose negation
    // overflows. Each is tried as an input port, as an output port and in the weight calls.
    for (int32_t port : { -2, -100, INT32_MIN })
    {
        EXPECT_FALSE(PlayableGraph::Connect(c, 0, b, port)) << port;
        EXPECT_EQ(c->GetOutput(0), nullptr) << port;
        EXPECT_FALSE(PlayableGraph::Connect(c, port, b, -1)) << port;
        PlayableGraph::Disconnect(b, port);
        b->SetInputWeight(port, 0.5f);
        EXPECT_FLOAT_EQ(b->GetInputWeight(port), -1.0f) << port;
        EXPECT_EQ(b->GetInput(port), nullptr) << port;
    }
    EXPECT_EQ(b->GetInputCount(), 1);
    EXPECT_EQ(b->GetInput(0), a);
    EXPECT_FLOAT_EQ(b->GetInputWeight(0), 1.0f);
    EXPECT_EQ(console.Count("Attempt to disconnect invalid input"), 3u) << console.Get();
}

TEST_F(PlayableFixture, ZeroNullAndStaleHandlesAreNoOps)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, b, -1));
    CountingPlayable* gone = Make();
    const PlayableHandle stale = gone->GetHandle();
    m_Graph->DestroyPlayable(stale);
    // DestroyPlayable only queues; this deletion is what turns the kept handle into a stale one.
    m_Graph->DeletePendingPlayables();
    PlayableGraph* goneGraph = GetDirectorManager().CreateGraph();
    const PlayableGraphHandle staleGraph = goneGraph->GetHandle();
    DestroyGraph(staleGraph);
    GetDirectorManager().ApplyPendingCommands();
    struct Case
    {
        const char* name;
        PlayableHandle playable;
        PlayableGraphHandle graph;
    };
    const Case cases[] = {
        { "zero", PlayableHandle{}, PlayableGraphHandle{} },
        { "null", PlayableHandle::Null(), PlayableGraphHandle::Null() },
        { "stale", stale, staleGraph },
    };
    // Taken after the setup, so that a handle wrongly resolved to a live graph would show as a
    // change in the number.
    const size_t stopped = GetDirectorManager().GetStoppedGraphs().Count();
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.playable.Resolve(), nullptr) << c.name;
        m_Graph->DestroyPlayable(c.playable);
        m_Graph->DestroySubgraph(c.playable);
        EXPECT_TRUE(m_Graph->GetPendingDestroys().empty()) << c.name;
        DestroyGraph(c.graph);
        GetDirectorManager().ApplyPendingCommands();
        EXPECT_EQ(GetDirectorManager().GetStoppedGraphs().Count(), stopped) << c.name;
    }
    EXPECT_EQ(b->GetInput(0), a);
    EXPECT_EQ(m_Graph->GetPlayables().Count(), 2u);
}

TEST_F(PlayableFixture, WeightsAreStoredOnlyWhenNotNegative)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, b, -1));
    b->SetInputWeight(0, 0.5f);
    // A negative weight is dropped and not clamped to 0, and so is a weight for the absent port 1.
    // The 0.5 stored first remains.
    b->SetInputWeight(0, -0.5f);
    b->SetInputWeight(1, 0.75f);
    EXPECT_FLOAT_EQ(b->GetInputWeight(0), 0.5f);
}

TEST_F(PlayableFixture, AConnectionThatWouldCloseACycleIsRefused)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    CountingPlayable* c = Make();
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, b, -1));
    ASSERT_TRUE(PlayableGraph::Connect(b, 0, c, -1));
    ConsoleCapture console;
    // With a feeding b and b feeding c, joining c to a closes a loop of three; joining a to itself
    // is the shortest loop. The output of a is already taken by b, yet that second call is still
    // counted as a cycle.
    EXPECT_FALSE(PlayableGraph::Connect(c, 0, a, -1));
    EXPECT_FALSE(PlayableGraph::Connect(a, 0, a, -1));
    EXPECT_EQ(console.Count("the tree topology would contain a cycle"), 2u) << console.Get();
    EXPECT_EQ(a->GetInputCount(), 0);
    EXPECT_EQ(c->GetOutput(0), nullptr);
}

TEST_F(PlayableFixture, AnInputPortGivenANewSourceReleasesTheOldOnesOutput)
{
    struct Case
    {
        const char* name;
        bool withSource;
    };
    for (const Case& c : { Case{ "another source", true }, Case{ "none", false } })
    {
        CountingPlayable* mixer = Make();
        CountingPlayable* old = Make();
        CountingPlayable* next = c.withSource ? Make() : nullptr;
        ASSERT_TRUE(PlayableGraph::Connect(old, 0, mixer, -1));
        // Port 0 is named explicitly, so its source is replaced. A null source is accepted too: it
        // empties the port, and the call still returns true.
        ASSERT_TRUE(PlayableGraph::Connect(next, 0, mixer, 0)) << c.name;
        EXPECT_EQ(mixer->GetInput(0), next) << c.name;
        EXPECT_EQ(old->GetOutput(0), nullptr) << c.name << ": the old source no longer names the mixer";
        // Deleting the mixer first must leave nothing of it behind in the old source.
        m_Graph->DestroyPlayable(mixer->GetHandle());
        m_Graph->DeletePendingPlayables();
        m_Graph->DestroyPlayable(old->GetHandle());
        m_Graph->DeletePendingPlayables();
        CountingPlayable* other = Make();
        EXPECT_TRUE(next == nullptr || PlayableGraph::Connect(next, 0, other, -1)) << c.name;
    }
}

TEST_F(PlayableFixture, APlayableQueuedForDeletionTakesNoNewConnections)
{
    CountingPlayable* doomed = Make();
    CountingPlayable* live = Make();
    m_Graph->DestroyPlayable(doomed->GetHandle());
    ASSERT_TRUE(doomed->GetHandle().IsValid()) << "deletion is deferred";
    ConsoleCapture console;
    // The doomed playable still resolves until the queue is emptied, so the refusal has to come
    // from its queued state and not from an invalid handle. It holds for the source, for the
    // consumer, and even with a null source.
    EXPECT_FALSE(PlayableGraph::Connect(doomed, 0, live, -1));
    EXPECT_FALSE(PlayableGraph::Connect(live, 0, doomed, -1));
    EXPECT_FALSE(PlayableGraph::Connect(nullptr, 0, doomed, -1));
    EXPECT_EQ(console.Count("Cannot connect a playable that is being destroyed"), 3u) << console.Get();
    EXPECT_EQ(live->GetInputCount(), 0);
    EXPECT_EQ(live->GetOutput(0), nullptr);
    EXPECT_EQ(doomed->GetInputCount(), 0);
}

TEST_F(PlayableFixture, APlayableDestroyedThroughAnotherGraphIsDeletedByItsOwn)
{
    PlayableGraph* other = GetDirectorManager().CreateGraph();
    CountingPlayable* p = Make();
    const PlayableHandle handle = p->GetHandle();
    // The call is made on a graph that did not create p. The request ends up in the queue of
    // m_Graph, whose DeletePendingPlayables then removes the playable.
    other->DestroyPlayable(handle);
    EXPECT_TRUE(other->GetPendingDestroys().empty());
    ASSERT_EQ(m_Graph->GetPendingDestroys().size(), 1u);
    m_Graph->DeletePendingPlayables();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(m_Graph->GetPlayables().Empty());
    DestroyNow(other);
}

TEST_F(PlayableFixture, PlayablesOfDifferentGraphsAreNeverConnected)
{
    PlayableGraph* other = GetDirectorManager().CreateGraph();
    CountingPlayable* mine = Make();
    CountingPlayable* theirs = other->CreatePlayable<CountingPlayable>();
    ConsoleCapture console;
    EXPECT_FALSE(PlayableGraph::Connect(theirs, 0, mine, -1));
    EXPECT_FALSE(PlayableGraph::Connect(mine, 0, theirs, -1));
    EXPECT_EQ(console.Count("Cannot connect playables of different graphs"), 2u) << console.Get();
    EXPECT_EQ(mine->GetInputCount(), 0);
    EXPECT_EQ(theirs->GetOutput(0), nullptr);
    TestOutput* output = AddTestOutput(*m_Graph, nullptr);
    EXPECT_FALSE(output->SetSourcePlayable(theirs));
    EXPECT_TRUE(output->GetSourceHandle().IsNull());
    EXPECT_FALSE(output->HasChanged());
    EXPECT_EQ(console.Count("Cannot use a playable of another graph as the source of an output"), 1u) << console.Get();
    DestroyNow(other);
}

TEST_F(PlayableFixture, DisconnectFreesBothEndsAndKeepsTheInputPortInPlace)
{
    CountingPlayable* a = Make();
    CountingPlayable* b = Make();
    CountingPlayable* mixer = Make();
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, mixer, -1));
    ASSERT_TRUE(PlayableGraph::Connect(b, 0, mixer, -1));
    mixer->SetInputWeight(0, 0.5f);
    // Port 0 is emptied but stays, so b keeps port 1 and no index shifts. Its weight goes back to
    // 1.0, so the next source does not inherit 0.5.
    PlayableGraph::Disconnect(mixer, 0);
    EXPECT_EQ(mixer->GetInputCount(), 2);
    EXPECT_EQ(mixer->GetInput(0), nullptr);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(0), 1.0f);
    EXPECT_EQ(a->GetOutput(0), nullptr);
    ASSERT_TRUE(PlayableGraph::Connect(a, 0, mixer, 0)) << "a free port takes a new source";
    b->DisconnectFromConsumers();
    EXPECT_EQ(mixer->GetInput(1), nullptr);
    mixer->DisconnectAllInputs();
    EXPECT_EQ(a->GetOutput(0), nullptr);
}

TEST_F(PlayableFixture, DestroySubgraphTakesEverythingBelowAndLeavesTheRest)
{
    CountingPlayable* root = Make();
    CountingPlayable* mixer = Make();
    CountingPlayable* leaves[2] = { Make(), Make() };
    CountingPlayable* other = Make();
    ASSERT_TRUE(PlayableGraph::Connect(mixer, 0, root, -1));
    ASSERT_TRUE(PlayableGraph::Connect(other, 0, root, -1));
    for (CountingPlayable* leaf : leaves)
        ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, mixer, -1));
    const PlayableHandle handles[3] = { mixer->GetHandle(), leaves[0]->GetHandle(), leaves[1]->GetHandle() };
    // The mixer is cut from root at once, while the deletions are only queued. Sources are queued
    // before their consumer, so the mixer comes last, and port 1 of root keeps its unrelated
    // source.
    m_Graph->DestroySubgraph(mixer->GetHandle());
    EXPECT_EQ(root->GetInput(0), nullptr);
    EXPECT_EQ(root->GetInput(1), other);
    ASSERT_EQ(m_Graph->GetPendingDestroys().size(), 3u);
    EXPECT_EQ(m_Graph->GetPendingDestroys()[0], handles[1]) << "sources first";
    EXPECT_EQ(m_Graph->GetPendingDestroys()[2], handles[0]);
    m_Graph->DestroySubgraph(handles[0]); // already destroyed: nothing more
    EXPECT_EQ(m_Graph->GetPendingDestroys().size(), 3u);
    m_Graph->DeletePendingPlayables();
    for (const PlayableHandle& h : handles)
        EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(m_Graph->GetPlayables().Count(), 2u);
}

TEST(PlayablePortsPoolTest, AnEmptyClassIsRefilledByAsManyRecordsAsItHas)
{
    PlayablePortsPool pool;
    PlayablePorts* first = pool.Acquire(2);
    EXPECT_EQ(pool.GetAllocated(2), 1);
    EXPECT_EQ(pool.GetInUse(2), 1);
    // The class had nothing to hand out, so Acquire allocated one record itself and asked for a
    // refill.
    EXPECT_TRUE(pool.IsRefillNeeded());
    pool.Refill();
    EXPECT_FALSE(pool.IsRefillNeeded());
    EXPECT_EQ(pool.GetAllocated(2), 2);
    PlayablePorts* second = pool.Acquire(2);
    EXPECT_NE(second, first);
    EXPECT_EQ(pool.GetAllocated(2), 2) << "taken from the refilled stack";
    // Taking the last free record does not ask for a refill; finding the stack empty does.
    EXPECT_FALSE(pool.IsRefillNeeded());
    pool.Release(first);
    pool.Release(second);
    EXPECT_EQ(pool.GetInUse(2), 0);

    // The largest class grows in place.
    PlayablePorts* large = pool.Acquire(4);
    // Grow returns the same pointer for this class, so holders of the record need no update.
    EXPECT_EQ(pool.Grow(large), large);
    EXPECT_EQ(large->inputs.capacity, 128u);
    pool.Release(large);
}
