/*
 * Checks how an output accepts, replaces and loses its source playable, and how long the output
 * itself lives. SetSourcePlayable decides by type and raises the changed flag, while destroying
 * the source takes effect in two steps, first hidden from GetSourcePlayable and then removed by
 * the deletion pass. The fixture's output starts without a source.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"

using namespace director_tests;

namespace
{
namespace output_tests
{
class OutputFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Graph = GetDirectorManager().CreateGraph();
        m_Output = AddTestOutput(*m_Graph, nullptr);
    }
    void TearDown() override { DestroyNow(m_Graph); }

    PlayableGraph* m_Graph = nullptr;
    TestOutput* m_Output = nullptr;
};
} // namespace output_tests
} // namespace

using namespace output_tests;

TEST_F(OutputFixture, AnOutputTakesItsOwnTypeAndGenericPlayablesOnly)
{
    struct Case
    {
        int32_t type;
        bool taken;
    };
    for (const Case& c : { Case{ kAnimationPlayableType, true }, Case{ kGenericPlayableType, true }, Case{ 1, false } })
    {
        // Clears the playable of the case before, so that a refused one has to leave the source at
        // null.
        m_Output->SetSourcePlayable(nullptr);
        CountingPlayable* p = m_Graph->CreatePlayable<CountingPlayable>(c.type);
        EXPECT_EQ(m_Output->SetSourcePlayable(p), c.taken) << c.type;
        EXPECT_EQ(m_Output->GetSourcePlayable(), c.taken ? p : nullptr) << c.type;
    }
}

TEST_F(OutputFixture, ReplacingTheSourceSetsTheChangedFlagAndClearingItDoesNot)
{
    CountingPlayable* p = m_Graph->CreatePlayable<CountingPlayable>();
    EXPECT_FALSE(m_Output->HasChanged());
    ASSERT_TRUE(m_Output->SetSourcePlayable(p));
    EXPECT_TRUE(m_Output->HasChanged());
    // The flag stays up until it is cleared, so it is lowered before each step to show what that
    // step does by itself.
    m_Output->SetChanged(false);
    ASSERT_TRUE(m_Output->SetSourcePlayable(p));
    EXPECT_TRUE(m_Output->HasChanged()) << "the same playable again";
    m_Output->SetChanged(false);
    ASSERT_TRUE(m_Output->SetSourcePlayable(nullptr));
    EXPECT_FALSE(m_Output->HasChanged());
    EXPECT_TRUE(m_Output->GetSourceHandle().IsNull());
}

TEST_F(OutputFixture, PeekStillAnswersADestroyedSourceUntilTheDeletionPass)
{
    CountingPlayable* p = m_Graph->CreatePlayable<CountingPlayable>();
    ASSERT_TRUE(m_Output->SetSourcePlayable(p));
    m_Graph->DestroyPlayable(p->GetHandle());
    // The normal getter stops answering as soon as the destruction is asked for, though the
    // playable still exists.
    EXPECT_EQ(m_Output->GetSourcePlayable(), nullptr);
    EXPECT_EQ(m_Output->PeekSourcePlayable(), p);
    m_Graph->DeletePendingPlayables();
    EXPECT_EQ(m_Output->PeekSourcePlayable(), nullptr);
    EXPECT_TRUE(m_Output->GetSourceHandle().IsNull()) << "the deletion pass reset the source to none";
}

TEST_F(OutputFixture, OutputsLiveUntilTheirGraphIsDeleted)
{
    const PlayableOutputHandle handle = m_Output->GetHandle();
    EXPECT_EQ(handle.Resolve(), m_Output);
    EXPECT_EQ(m_Output->GetGraph(), m_Graph);
    EXPECT_FLOAT_EQ(m_Output->GetWeight(), 1.0f);
    EXPECT_EQ(m_Graph->GetOutputs().Count(), 1u);
    PlayableGraph* graph = m_Graph;
    // Gives TearDown a live graph to destroy in place of the one deleted next. The fixture's
    // output goes with the old graph, so only its handle is used from there on.
    m_Graph = GetDirectorManager().CreateGraph();
    DestroyNow(graph);
    EXPECT_FALSE(handle.IsValid());
}
