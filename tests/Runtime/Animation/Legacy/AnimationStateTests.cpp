// Legacy animation states: wrapping, fades, the event cursor and layer time.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/Animation/Legacy/LegacyTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using legacytest::LegacyFixture;

namespace
{
namespace legacy_state
{
// Tests start one state through Playing and then call UpdateTime themselves with chosen times, so
// each step has an exact length whatever the real clock does. Events fired on the way reach the
// recorder script and can be read from legacytest::Events(), which the base fixture empties before
// each test.
class LegacyState : public LegacyFixture
{
protected:
    // A playing state of `clip` on a component whose game object records events.
    AnimationState& Playing(AnimationClip& clip, double& now)
    {
        GameObject* go = nullptr;
        Animation& animation = Animated({ &clip }, &go);
        // UpdateTime needs the owning component, and Playing returns only the state, so the
        // component is kept here for the test body.
        m_Component = &animation;
        // The recorder sits on the animated game object itself, where its OnStep receives the
        // clip's events.
        Scripting::AddScriptComponent(*go, Scripting::FindClass("LegacyAnimationTests.dll", "LegacyAnimationTests", "EventRecorder"));
        AnimationState& state = *animation.GetState(&clip);
        now = legacytest::Now();
        animation.CrossFade(state, Animation::kStopSameLayer, true, 0);
        return state;
    }
    AnimationClip& EventClip(int32_t wrapMode, std::initializer_list<std::pair<float, const char*>> events, float length = 1)
    {
        AnimationClip& clip = PositionClip("Stepping", "", Vector3f(0, 0, 0), wrapMode, length);
        for (const auto& e : events)
        {
            AnimationEvent event;
            event.time = e.first;
            event.functionName = "OnStep";
            // This string arrives as OnStep's argument, so it is the name a test finds in the
            // recorded list.
            event.data = e.second;
            clip.m_Events.push_back(event);
        }
        clip.Awake(0);
        return clip;
    }
    Animation* m_Component = nullptr;
};
} // namespace legacy_state
} // namespace

using namespace legacy_state;

TEST(LegacyStateWrap, WrapModesPlaceTimesInTheRange)
{
    const struct
    {
        int32_t mode;
        float time;
        float wrapped;
    } cases[] = {
        { AnimationState::kWrapLoop, 2.25f, 0.25f },      { AnimationState::kWrapLoop, -0.25f, 0.75f },
        { AnimationState::kWrapPingPong, 1.25f, 0.75f },  { AnimationState::kWrapPingPong, 2.25f, 0.25f },
        { AnimationState::kWrapOnce, 1.5f, 1.0f },        { AnimationState::kWrapOnce, -1.0f, 0.0f },
        { AnimationState::kWrapClampForever, 7.0f, 1.0f }, { AnimationState::kWrapDefault, 1.5f, 1.5f },
        { AnimationState::kWrapLoop, 0.5f, 0.5f },
    };
    // Ping-pong at 1.25 is 0.25 into the way back, so 1 - 0.25 = 0.75; at 2.25 a full round trip
    // of 2 has passed and 0.25 remains. Loop brings -0.25 up by one length to 0.75, and the
    // default mode leaves 1.5 outside the range untouched.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AnimationState::WrapTime(0, 1, c.mode, c.time), c.wrapped) << "mode " << c.mode << " time " << c.time;
}

TEST(LegacyStateWrap, AnEmptyRangeWrapsToItsStart)
{
    for (int32_t mode : { int32_t(AnimationState::kWrapLoop), int32_t(AnimationState::kWrapPingPong) })
    {
        const float wrapped = AnimationState::WrapTime(0.5f, 0.5f, mode, 3.0f);
        // A remainder over a length of zero would be NaN, which compares unequal to everything, so
        // this check would catch it.
        EXPECT_EQ(wrapped, 0.5f) << mode;
    }
}

TEST_F(LegacyState, OnceAtNegativeSpeedStopsAtTheRangeStart)
{
    double now = 0;
    AnimationState& state = Playing(Clip("Back", true, AnimationState::kWrapOnce), now);
    state.SetSpeed(-1);
    // The state already stands at the start of its range, but no time has passed, so it must not
    // count as finished. The next call moves it below the start; that one returns true and stops
    // it.
    EXPECT_FALSE(state.UpdateTime(*m_Component, now));
    EXPECT_TRUE(state.IsPlaying());
    EXPECT_TRUE(state.UpdateTime(*m_Component, now + 0.1));
    EXPECT_FALSE(state.IsPlaying());
}

TEST_F(LegacyState, AFadeOfZeroEndsInOneUpdate)
{
    double now = 0;
    AnimationState& state = Playing(Clip("Idle", true, AnimationState::kWrapLoop), now);
    // A fade length of zero must not end in a division by zero: the weight lands on exactly 0 in
    // the next update, which also stops the state and reports that by returning true.
    state.SetWeightTarget(0, 0, true);
    EXPECT_TRUE(state.UpdateTime(*m_Component, now + 0.02));
    EXPECT_FALSE(state.IsPlaying());
    EXPECT_EQ(state.GetWeight(), 0.0f);
}

TEST_F(LegacyState, ASlowerFadeTowardsTheSameWeightKeepsTheFasterOne)
{
    double now = 0;
    AnimationState& state = Playing(Clip("Idle", true, AnimationState::kWrapLoop), now);
    state.SetWeightTarget(0, 0.5f, false);
    const float fast = state.GetFadeSpeed();
    // Same target, but 2 s instead of 0.5 s: the state keeps the speed that gets it there sooner.
    state.SetWeightTarget(0, 2.0f, false);
    EXPECT_EQ(state.GetFadeSpeed(), fast);
    state.SetWeightTarget(1, 2.0f, false);
    EXPECT_NE(state.GetFadeSpeed(), fast) << "another target takes the new speed";
}

TEST_F(LegacyState, ALoopPassingItsEndFiresTheStartEventNotTheMiddleOne)
{
    double now = 0;
    AnimationState& state = Playing(EventClip(AnimationState::kWrapLoop, { { 0.0f, "start" }, { 0.5f, "middle" } }), now);
    // Setting the time jumps over the event at 0.5 without firing it. The update then runs from
    // 0.9 to 1.1, which wraps to 0.1 and passes only the loop's start.
    state.SetTime(0.9);
    state.UpdateTime(*m_Component, now + 0.2);
    EXPECT_NEAR(state.GetWrappedTime(), 0.1f, 1e-5f);
    EXPECT_EQ(legacytest::Events(), std::vector<std::string>{ "start" });
}

TEST_F(LegacyState, APingPongTurningAtItsEndFiresTheEndEventOnce)
{
    double now = 0;
    AnimationState& state = Playing(EventClip(AnimationState::kWrapPingPong, { { 0.5f, "middle" }, { 1.0f, "end" } }), now);
    state.SetTime(0.9);
    state.UpdateTime(*m_Component, now + 0.2);
    EXPECT_NEAR(state.GetWrappedTime(), 0.9f, 1e-5f);
    EXPECT_EQ(legacytest::Events(), std::vector<std::string>{ "end" });
    // Another 0.4 s takes the time from 1.1 to 1.5, which folds back to 0.5, the middle event. The
    // list keeps growing across updates, so a second "end" would show up here.
    state.UpdateTime(*m_Component, now + 0.6);
    EXPECT_EQ(legacytest::Events(), (std::vector<std::string>{ "end", "middle" })) << "then the way back";
}

TEST_F(LegacyState, AnInvalidWrapModeLogsAndTimeStillAdvances)
{
    double now = 0;
    AnimationState& state = Playing(Clip("Odd", true, AnimationState::kWrapLoop), now);
    state.SetWrapMode(3);
    // Capturing starts after the mode is set, so the single message counted comes from UpdateTime.
    ConsoleCapture console;
    state.UpdateTime(*m_Component, now + 0.25);
    EXPECT_EQ(console.Count("Unknown wrapMode"), 1u) << console.Get();
    EXPECT_NEAR(state.GetTime(), 0.25, 1e-6);
}

TEST_F(LegacyState, LayerSyncIgnoresNegativeWeightsAndRangesEndingAtZero)
{
    AnimationClip& walk = RampClip("Walk", AnimationState::kWrapLoop, 1);
    AnimationClip& run = RampClip("Run", AnimationState::kWrapLoop, 2);
    AnimationClip& empty = Clip("Empty", true, AnimationState::kWrapLoop);
    empty.m_PositionCurves.resize(1);
    // A single key at time 0 gives a range that ends at 0, which has no length to scale by; the
    // assertion below confirms that before the test relies on it.
    const Vector3Curve::Keyframe atZero[] = { legacytest::VectorKey(0, Vector3f(0, 0, 0)) };
    empty.m_PositionCurves[0].curve.SetKeys(atZero, 1);
    empty.Awake(0);
    Animation& animation = Animated({ &walk, &run, &empty });
    animation.BuildAnimationStates();
    AnimationState& a = *animation.GetState(&walk);
    AnimationState& b = *animation.GetState(&run);
    AnimationState& c = *animation.GetState(&empty);
    ASSERT_EQ(c.GetRangeStop(), 0.0f);
    const double now = legacytest::Now();
    for (AnimationState* s : { &a, &b, &c })
        s->SetPlaying(true, now);
    a.SetWeight(1);
    a.SetTime(0.5);
    b.SetWeight(-3); // counts as 0
    b.SetTime(0.2);
    c.SetWeight(1);
    c.SetTime(7);
    // Only the first state counts: it is at 0.5 of a length of 1, so the layer is halfway through.
    // The second, 2 s long, moves to 0.5 * 2 = 1 and runs at 2 / 1 = 2 times its speed to stay in
    // step.
    AnimationState::SyncLayerTime(animation, 0);
    EXPECT_NEAR(a.GetTime(), 0.5, 1e-6);
    EXPECT_NEAR(b.GetTime(), 1.0, 1e-6) << "half of its length, as the only weighted state";
    EXPECT_NEAR(b.GetEffectiveSpeed(), 2.0f, 1e-6f);
    EXPECT_NEAR(c.GetTime(), 7.0, 1e-6) << "left alone";

    a.SetWeight(0.00005f);
    // The first sync moved this state to 1, so it is put back to 0.2 to show whether the second
    // one touches it. Its weight is still -3, which leaves 0.00005 as the layer's whole weight.
    b.SetTime(0.2);
    AnimationState::SyncLayerTime(animation, 0);
    EXPECT_NEAR(b.GetTime(), 0.2, 1e-6) << "weights of 0.0001 or less change nothing";
}
