/*
 * Checks that script code sees a playable's handle as valid only while the playable lives, by
 * passing live, stale, zero and null handles through the validity binding.
 */
#include <gtest/gtest.h>

#include "EngineBindings.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "scripts/engine/EngineAnimator.h"

namespace
{
namespace director_binding_tests
{
class BoundPlayable : public Playable
{
public:
    BoundPlayable() : Playable(nullptr, kGenericPlayableType) {}
};

// The handle as script code holds it.
bool ScriptSeesValid(const PlayableHandle& handle)
{
    // Pointer and version are copied as they stand, so a stale handle reaches the binding with its
    // old values.
    VororEngine::PlayableHandle script{ handle.m_Handle, int32_t(handle.m_Version) };
    return EngineBinding::Experimental_Director_PlayableHandle_INTERNAL_CALL_IsValidInternal(&script);
}
} // namespace director_binding_tests
} // namespace

using namespace director_binding_tests;

TEST(DirectorBindings, OnlyALivePlayablesHandleIsValid)
{
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    Playable* playable = graph->CreatePlayable<BoundPlayable>();
    const PlayableHandle live = playable->GetHandle();
    EXPECT_TRUE(ScriptSeesValid(live));
    graph->DestroyPlayable(live);
    // Carries out the pending deletion before the stale case is tried; `live` is a copy taken
    // while the playable still existed.
    graph->DeletePendingPlayables();
    struct Case
    {
        const char* name;
        PlayableHandle handle;
    };
    for (const Case& c : { Case{ "stale", live }, Case{ "zero", PlayableHandle{} }, Case{ "null", PlayableHandle::Null() } })
        EXPECT_FALSE(ScriptSeesValid(c.handle)) << c.name;
    EXPECT_FALSE(EngineBinding::Experimental_Director_PlayableHandle_INTERNAL_CALL_IsValidInternal(nullptr));
    // The graph goes within the test, and its queued commands with it.
    DestroyGraph(graph->GetHandle());
    GetDirectorManager().ApplyPendingCommands();
}
