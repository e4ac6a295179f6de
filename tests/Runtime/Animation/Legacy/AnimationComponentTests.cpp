// The legacy Animation component: lazy states, play, cross-fade and queue,
// visibility culling and the network provider of its states.
#include <gtest/gtest.h>

#include "Runtime/Animation/IAnimationStateNetworkProvider.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "tests/Runtime/Animation/Legacy/LegacyTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ManualClock.h"

using legacytest::LegacyFixture;

namespace
{
namespace legacy_component
{
// Adds nothing to LegacyFixture except a suite name. Where time has to pass, most tests hand
// UpdateAnimation an absolute time; the last one runs the player loop instead.
class LegacyComponent : public LegacyFixture
{
};

// The position clips used here change only y, so the height tells whether the component has
// written a pose: it stays 0 until the first update.
float HeightOf(GameObject& go)
{
    return go.QueryComponent<Transform>()->GetLocalPosition().y;
}
} // namespace legacy_component
} // namespace

using namespace legacy_component;

TEST_F(LegacyComponent, OnlyLegacyClipsGetStatesAndEachLookupWarnsPerOtherClip)
{
    AnimationClip& walk = Clip("Walk", false);
    AnimationClip& run = Clip("Run", false);
    Animation& animation = Animated({ &walk, &run });
    ConsoleCapture console;
    // Asking for one name builds the states of the whole clip list, so "Walk" and "Run" both warn.
    // No state results, the next lookup builds again, and each clip reaches two warnings.
    EXPECT_EQ(animation.GetState("Walk"), nullptr);
    EXPECT_EQ(animation.GetState(&run), nullptr);
    EXPECT_EQ(animation.GetStateCount(), 0u);
    EXPECT_EQ(console.Count("The AnimationClip 'Walk' used by the Animation component 'Animated' must be marked as Legacy."), 2u) << console.Get();
    EXPECT_EQ(console.Count("The AnimationClip 'Run' used by the Animation component 'Animated' must be marked as Legacy."), 2u);
    // With no state to play, the component has no reason to be updated.
    EXPECT_FALSE(animation.IsInUpdateList());

    // A clip that isn't legacy is passed over on its own, without giving up on the rest of the
    // list.
    Animation& mixed = Animated({ &walk, &Clip("Legacy") });
    mixed.BuildAnimationStates();
    ASSERT_EQ(mixed.GetStateCount(), 1u) << "the legacy clip still plays";
    EXPECT_EQ(mixed.GetStateAt(0).GetName(), "Legacy");
    EXPECT_TRUE(mixed.IsInUpdateList());
}

TEST_F(LegacyComponent, FadesOfAThousandthOrLessAreInstant)
{
    Animation& animation = Animated({ &Clip("Walk") });
    AnimationState& walk = *animation.GetState("Walk");
    // The limit itself still counts as instant: the weight is 1 at once and no fade is under way.
    // At 0.0011 the fade is real, so the weight is still 0 right after the call although the state
    // already plays.
    ASSERT_TRUE(animation.CrossFade(walk, Animation::kStopSameLayer, true, 0.001f));
    EXPECT_EQ(walk.GetWeight(), 1.0f);
    EXPECT_FALSE(walk.HasFlag(AnimationState::kFading));
    // Undoes the first cross-fade. With the weight left at 1, the second one would have nothing to
    // fade in.
    walk.Stop();
    walk.SetWeight(0);
    ASSERT_TRUE(animation.CrossFade(walk, Animation::kStopSameLayer, true, 0.0011f));
    EXPECT_EQ(walk.GetWeight(), 0.0f);
    EXPECT_TRUE(walk.HasFlag(AnimationState::kFading));
    EXPECT_TRUE(walk.IsPlaying());
}

TEST_F(LegacyComponent, PlayModeFourStopsEveryLayerAndZeroOnlyTheTargets)
{
    for (int mode : { int(Animation::kStopSameLayer), int(Animation::kStopAll) })
    {
        Animation& animation = Animated({ &Clip("A"), &Clip("B"), &Clip("C") });
        AnimationState& a = *animation.GetState("A");
        AnimationState& b = *animation.GetState("B");
        AnimationState& c = *animation.GetState("C");
        // The layer is changed before anything plays. On the same layer, starting b would stop a,
        // and the check that both are playing would fail.
        b.SetLayer(1);
        animation.CrossFade(a, Animation::kStopSameLayer, true, 0);
        animation.CrossFade(b, Animation::kStopSameLayer, true, 0);
        ASSERT_TRUE(a.IsPlaying() && b.IsPlaying());
        // c shares layer 0 with a, so a stops in both modes. b on layer 1 is the one that tells
        // them apart: it survives kStopSameLayer and is stopped by kStopAll.
        animation.CrossFade(c, mode, true, 0);
        EXPECT_FALSE(a.IsPlaying()) << mode;
        EXPECT_EQ(b.IsPlaying(), mode == Animation::kStopSameLayer) << mode;
        EXPECT_TRUE(c.IsPlaying());
    }
}

TEST_F(LegacyComponent, AQueuedEntryWaitsForTheEndOfAOnceStateAndForeverBehindALoop)
{
    for (int32_t wrap : { int32_t(AnimationState::kWrapLoop), int32_t(AnimationState::kWrapOnce) })
    {
        Animation& animation = Animated({ &Clip("Walk", true, wrap), &Clip("Wave", true, AnimationState::kWrapLoop) });
        AnimationState& walk = *animation.GetState("Walk");
        animation.Play(walk, Animation::kStopSameLayer);
        // Queueing doesn't play Wave's own state but a clone of it, named after the original with
        // a suffix. The parent name is what leads back to Wave.
        AnimationState* clone = animation.QueueCrossFade(*animation.GetState("Wave"), Animation::kCompleteOthers, Animation::kStopSameLayer, 0);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetName(), "Wave - Queued Clone");
        EXPECT_EQ(clone->GetParentName(), "Wave");
        const double start = legacytest::Now();
        for (int step = 1; step <= 3; ++step)
        {
            animation.UpdateAnimation(start + 0.5 * step);
            // The updates come at 0.5, 1.0 and 1.5 seconds after the start. A once state has ended
            // by the second, so the clone starts there and leaves the queue. A looping state has
            // no end, so its follower is still queued after the third.
            const bool started = wrap == AnimationState::kWrapOnce && step >= 2;
            EXPECT_EQ(clone->IsPlaying(), started) << "wrap " << wrap << " step " << step;
            EXPECT_EQ(animation.GetQueuedCount(), started ? 0u : 1u);
        }
    }
}

TEST_F(LegacyComponent, AStoppedCloneGoesAtTheNextUpdate)
{
    Animation& animation = Animated({ &Clip("Walk", true, AnimationState::kWrapLoop) });
    // kPlayNow starts the clone immediately, beside the original state of the same clip, which is
    // why the count is 2.
    AnimationState* clone = animation.QueueCrossFade(*animation.GetState("Walk"), Animation::kPlayNow, Animation::kStopSameLayer, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "Walk - Queued Clone");
    EXPECT_TRUE(clone->IsPlaying());
    ASSERT_EQ(animation.GetStateCount(), 2u);
    clone->Stop();
    // Stop() only ends the playback; the update is what removes the clone. The pointer isn't used
    // after this line because the component has dropped that state.
    animation.UpdateAnimation(legacytest::Now() + 0.1);
    ASSERT_EQ(animation.GetStateCount(), 1u);
    EXPECT_EQ(animation.GetStateAt(0).GetName(), "Walk");
}

TEST_F(LegacyComponent, PlayingAnotherComponentsStateIsRefusedWithAnError)
{
    Animation& mine = Animated({ &Clip("Walk") });
    Animation& theirs = Animated({ &Clip("Run") });
    AnimationState& foreign = *theirs.GetState("Run");
    ConsoleCapture console;
    EXPECT_FALSE(mine.CrossFade(foreign, Animation::kStopSameLayer, true, 0));
    EXPECT_EQ(mine.QueueCrossFade(foreign, Animation::kCompleteOthers, Animation::kStopSameLayer, 0), nullptr);
    // Both ways of starting a state check who owns it, and each refusal logs its own error.
    EXPECT_EQ(console.Count("The animation state Run could not be played because it is not attached to the animation component!\nYou have "
                            "to provide an animation state that is attached to the same animation component."),
        2u)
        << console.Get();
    // The one state is the component's own Walk. Neither the foreign state nor a queued clone of
    // it has been added.
    EXPECT_EQ(mine.GetStateCount(), 1u);
}

TEST_F(LegacyComponent, TheDefaultClipPlaysOnAwakeOrSaysItIsMissing)
{
    AnimationClip& walk = PositionClip("Walk", "", Vector3f(0, 2, 0), AnimationState::kWrapLoop);
    GameObject* go = nullptr;
    Animation& animation = Animated({ &walk }, &go);
    animation.m_Animation = PPtr<AnimationClip>(&walk);
    // Awake starts the default clip, but the pose is only written by the update that follows.
    animation.Awake(kAwakeFromLoad);
    ASSERT_TRUE(animation.GetState("Walk")->IsPlaying());
    animation.UpdateAnimation(legacytest::Now() + 0.1);
    EXPECT_FLOAT_EQ(HeightOf(*go), 2.0f);

    Animation& other = Animated({ &Clip("Run") });
    // Walk is a valid clip, yet it isn't in this component's list. The default clip is looked up
    // among the attached ones, so PlayDefaultClip fails.
    other.m_Animation = PPtr<AnimationClip>(&walk);
    ConsoleCapture console;
    EXPECT_FALSE(other.PlayDefaultClip(Animation::kStopAll));
    EXPECT_EQ(console.Count("Default clip could not be found in attached animations list."), 1u);
}

TEST_F(LegacyComponent, CulledComponentsWaitForAVisibleRendererAndUpdateAtOnce)
{
    AnimationClip& walk = PositionClip("Walk", "", Vector3f(0, 3, 0), AnimationState::kWrapLoop);
    GameObject* go = nullptr;
    Animation& animation = Animated({ &walk }, &go);
    // The renderer sits on a child, so visibility has to be gathered from the hierarchy below the
    // component and not just from its own object.
    GameObject& child = Node("Body", go->QueryComponent<Transform>());
    MeshRenderer* renderer = AddComponent<MeshRenderer>(child);
    ASSERT_NE(renderer, nullptr);
    animation.m_CullingType = Animation::kBasedOnRenderers;
    // Play is accepted while nothing is visible, but the component stays out of the update list
    // and the object keeps its height of 0.
    animation.Play(*animation.GetState("Walk"), Animation::kStopAll);
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.IsInUpdateList());
    EXPECT_FLOAT_EQ(HeightOf(*go), 0.0f);
    // The height changes to 3 without the test calling UpdateAnimation: becoming visible also
    // applies the pose, so the object isn't shown in its old position first.
    renderer->RendererBecameVisible();
    EXPECT_TRUE(animation.IsInUpdateList());
    EXPECT_FLOAT_EQ(HeightOf(*go), 3.0f) << "updated as it became visible";
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(animation.IsInUpdateList());
}

TEST_F(LegacyComponent, TheNetworkProviderBuildsClampsAndAppliesStates)
{
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    AnimationClip& walk = Clip("Walk", true, AnimationState::kWrapLoop);
    AnimationClip& run = Clip("Run", true, AnimationState::kWrapLoop);
    Animation& animation = Animated({ &walk, &run });
    ASSERT_EQ(animation.GetStateCount(), 0u);
    EXPECT_EQ(provider->GetNetworkStateCount(animation), 2) << "the count builds the states";

    AnimationState& playing = *animation.GetState("Walk");
    animation.Play(playing, Animation::kStopSameLayer);
    AnimationStateNetworkRecord records[4];
    // Record 0 is Walk and record 1 is Run; the clip order and the descending name order both put
    // Walk first.
    provider->GetNetworkStates(animation, records, 4); // cut to the two states
    EXPECT_EQ(records[0].enabled, 1);
    EXPECT_EQ(records[0].weight, 1.0f);
    EXPECT_EQ(records[1].enabled, 0);

    AnimationStateNetworkRecord received[8];
    received[0].enabled = 0;
    received[0].weight = 0.25f;
    received[0].time = 2.5f;
    received[1].enabled = 1;
    received[1].weight = 0.5f;
    received[1].time = 0.75f;
    // Eight records are offered but there are only two states. Just the first two records are
    // filled in, and the rest have no state to go to.
    provider->SetNetworkStates(animation, received, 8);
    EXPECT_FALSE(playing.IsPlaying()) << "a received disabled state stops a playing one";
    EXPECT_EQ(playing.GetWeight(), 0.25f);
    EXPECT_EQ(playing.GetTime(), 2.5);
    // The received time is kept as it came, 2.5, and only wrapping it to the one-second loop gives
    // 0.5.
    EXPECT_FLOAT_EQ(playing.GetWrappedTime(), 0.5f);
    EXPECT_EQ(playing.GetEventCursorState(), AnimationState::kEventCursorFind) << "events resume from the new time";
    EXPECT_TRUE(animation.GetState("Run")->IsPlaying());

    GameObject& plain = Node("Plain");
    // A component that isn't an Animation has no states to send, so the answer is 0 rather than a
    // failure.
    EXPECT_EQ(provider->GetNetworkStateCount(*plain.QueryComponent<Transform>()), 0);
}

TEST_F(LegacyComponent, PhysicsAnimationAdvancesInTheFixedStepsOnly)
{
    // The player loop with only the clock and the legacy animation's two fields.
    const PlayerLoopCallbacks saved = GetPlayerLoopCallbacks();
    ClearPlayerLoopCallbacks();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Field 0 moves the time forward before the two animation fields run, so both read this
    // frame's clocks.
    loop.fields[0] = [] { GetTimeManager().Update(); };
    loop.fields[39] = saved.fields[39];
    loop.fields[61] = saved.fields[61];
    ManualClock clock;
    TimeManager* time = legacytest::NewObjectOf<TimeManager>();
    time->Reset();
    time->Awake(kAwakeFromLoad);
    time->ResetTime();
    SetManagerInTable(kTimeManagerIndex, time);

    // Two components that differ in m_AnimatePhysics run through the same frames, so each serves
    // as the control for the other.
    Animation& physics = Animated({ &RampClip("Fall", AnimationState::kWrapLoop, 100) });
    physics.m_AnimatePhysics = true;
    Animation& frame = Animated({ &RampClip("Walk", AnimationState::kWrapLoop, 100) });
    physics.Play(*physics.GetState("Fall"), Animation::kStopAll);
    frame.Play(*frame.GetState("Walk"), Animation::kStopAll);
    for (int i = 0; i < 6; ++i)
    {
        clock.Advance(0.05);
        PlayerLoop();
        const double fixedTime = time->m_FixedClock.m_ClockTime;
        const double frameTime = time->m_FrameClock.m_ClockTime;
        // The last update time shows which clock drove a state: the physics one must match the
        // fixed clock in each frame, the other one the frame clock.
        EXPECT_NEAR(physics.GetState("Fall")->GetLastUpdateTime(), fixedTime, 1e-9) << "frame " << i;
        EXPECT_NEAR(frame.GetState("Walk")->GetLastUpdateTime(), frameTime, 1e-9) << "frame " << i;
    }
    EXPECT_NE(time->m_FixedClock.m_ClockTime, time->m_FrameClock.m_ClockTime) << "the two clocks must differ for the test to tell";

    // The table entry is cleared before the manager is destroyed, so the table doesn't point to a
    // deleted object.
    SetManagerInTable(kTimeManagerIndex, nullptr);
    Object::DestroySingle(time);
    GetPlayerLoopCallbacks() = saved;
}
