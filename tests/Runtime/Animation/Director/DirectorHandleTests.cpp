// Runs first in a program without other playables: the first playable slots
// it takes are the ones made at start-up, and no script runtime is started, so
// every class of the animation table is missing.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/DirectorHandles.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace director_tests;

TEST(DirectorHandles, PlayableSlotsMadeAtStartUpBeginAtVersion11AndFreshSlotsAt10)
{
    // The versions below hold only while nobody has taken a slot yet, so a wrong count ends the
    // test here.
    ASSERT_EQ(CountFreeHandleSlots(kPlayableHandleKind), kPrefilledPlayableSlotCount);
    std::vector<DirectorHandleSlot*> taken;
    for (int i = 0; i < kPrefilledPlayableSlotCount; ++i)
    {
        // The slots are kept, since one given back would be handed out again and the stock would
        // never run dry.
        taken.push_back(AcquireHandleSlot(kPlayableHandleKind, this));
        EXPECT_EQ(taken.back()->GetVersion(), 11u);
    }
    // With the stock used up, this slot has to be newly made. It starts at 10, while a stock slot
    // stands at 11, the version a slot has after one take and one release.
    DirectorHandleSlot* fresh = AcquireHandleSlot(kPlayableHandleKind, this);
    EXPECT_EQ(fresh->GetVersion(), 10u);
    taken.push_back(fresh);
    for (DirectorHandleSlot* slot : taken)
        ReleaseHandleSlot(kPlayableHandleKind, slot);
    // The slot can still be read after its release, which added one to the version, 10 to 11, and
    // cleared the target. A handle made with version 10 no longer matches it.
    EXPECT_EQ(fresh->GetVersion(), 11u);
    EXPECT_EQ(fresh->GetTarget(), nullptr);

    // Graph and output slots have no start-up stock.
    for (DirectorHandleKind kind : { kGraphHandleKind, kOutputHandleKind })
    {
        // A slot given back earlier would come out with a higher version, so the free ones are
        // taken and held until the next has to be new.
        std::vector<DirectorHandleSlot*> drained;
        while (CountFreeHandleSlots(kind) > 0)
            drained.push_back(AcquireHandleSlot(kind, this));
        DirectorHandleSlot* slot = AcquireHandleSlot(kind, this);
        EXPECT_EQ(slot->GetVersion(), 10u);
        drained.push_back(slot);
        for (DirectorHandleSlot* s : drained)
            ReleaseHandleSlot(kind, s);
    }
}

TEST(DirectorHandles, NullAndZeroHandlesAreNeverValid)
{
    EXPECT_EQ(PlayableHandle::Null().m_Handle, nullptr);
    EXPECT_EQ(PlayableHandle::Null().m_Version, 10u);
    EXPECT_EQ(PlayableGraphHandle::Null().m_Version, 69u);
    EXPECT_EQ(PlayableOutputHandle::Null().m_Version, 69u);
    // There are two empty forms. Null carries a version, 10 or 69, and zero carries 0, so IsNull
    // and IsZero tell them apart though neither is valid.
    const PlayableHandle zero{};
    EXPECT_FALSE(zero.IsValid());
    EXPECT_TRUE(zero.IsZero());
    EXPECT_FALSE(zero.IsNull());
    EXPECT_FALSE(IsPlayableHandleValid(PlayableHandle::Null()));
    EXPECT_TRUE(PlayableHandle::Null().IsNull());
    EXPECT_EQ(PlayableGraphHandle::Null().Resolve(), nullptr);
}

TEST(DirectorHandles, AReleasedSlotInvalidatesEveryEarlierHandleAndIsReusedWithAHigherVersion)
{
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    Playable* playable = graph->CreatePlayable<CountingPlayable>();
    const PlayableHandle first = playable->GetHandle();
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(first.Resolve(), playable);
    EXPECT_EQ(playable->GetHandle(), first) << "a playable keeps its slot";
    graph->DestroyPlayable(first);
    EXPECT_TRUE(first.IsValid()) << "deletion is deferred";
    graph->DeletePendingPlayables();
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(first.Resolve(), nullptr);

    Playable* next = graph->CreatePlayable<CountingPlayable>();
    const PlayableHandle second = next->GetHandle();
    EXPECT_EQ(second.m_Handle, first.m_Handle) << "the released slot is the next one handed out";
    // One release lies between the two handles: if the first was made at 12, the second gets 13.
    // The first stays invalid although its slot is in use again.
    EXPECT_EQ(second.m_Version, first.m_Version + 1);
    EXPECT_FALSE(first.IsValid());
    DestroyNow(graph);
    EXPECT_FALSE(second.IsValid());
}

TEST(DirectorHandles, ADestroyedGraphsHandleIsInvalidBeforeTheGraphIsDeleted)
{
    DirectorManager& manager = GetDirectorManager();
    PlayableGraph* graph = manager.CreateGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    EXPECT_EQ(handle.Resolve(), graph);
    // The new graph has not played, so it is part of this count. Comparing with a count taken here
    // keeps other graphs out of the result.
    const size_t stopped = manager.GetStoppedGraphs().Count();
    DestroyGraph(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(graph->GetHandle().IsValid()) << "no new handle to a graph on its way out";
    EXPECT_EQ(manager.GetStoppedGraphs().Count(), stopped) << "still there until the request is applied";
    DestroyGraph(handle); // a stale handle is a no-op: no second request
    manager.ApplyPendingCommands();
    EXPECT_EQ(manager.GetStoppedGraphs().Count(), stopped - 1);
    // The graph pointer is dangling by now, so only the handle may be asked.
    EXPECT_FALSE(handle.IsValid());
}

TEST(AnimationScriptingClassTable, MissingClassesAreReportedOnlyWhereTheTableSaysAndTheTableIsBuiltOnce)
{
    // Capturing has to begin before the first call, because the reports are written while the
    // table is built.
    ConsoleCapture console;
    const AnimationScriptingClasses& first = GetAnimationScriptingClasses();
    const AnimationScriptingClasses& second = GetAnimationScriptingClasses();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.animatorStateInfo, nullptr);
    EXPECT_EQ(first.animationState, nullptr);
    EXPECT_EQ(console.Count("Unable to find type [VororEngine.dll]VororEngine.AnimatorStateInfo"), 1u) << console.Get();
    EXPECT_EQ(console.Count("Unable to find type [VororEngine.dll]VororEngine.Experimental.Director.AnimationClipPlayable"), 1u);
    for (const char* silent : { "AnimationState", "AnimatorClipInfo", "AnimatorControllerParameter" })
        EXPECT_EQ(console.Count(silent), 0u) << silent << "\n" << console.Get();
    // Only the state and transition records of the "Animator..." names are reported.
    EXPECT_EQ(console.Count("[VororEngine.dll]VororEngine.Animator"), 2u);
    // Count matches part of a message, so the bare prefix gives the total over both calls.
    EXPECT_EQ(console.Count("Unable to find type"), 13u) << console.Get();
}
