// The state machine step over a controller playable's sub-graph: exit times,
// conditions, self transitions, interruption rules, triggers, instant
// transitions, the default pose, goto requests and selector chains.
#include <gtest/gtest.h>

#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "tests/Runtime/Animation/Playables/ControllerPlayableFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace animation;
using namespace controller_playable_test;

namespace
{
namespace state_machine_tests
{
using Condition = Description::Condition;

// Each test takes the plain description from Abcd(), adds transitions to it, builds a controller
// and steps the machines by hand. Abcd() has no transitions of its own, so what a machine does
// follows from the transitions, requests or constant edits of that test.
class StateMachineStep : public ControllerFixture
{
protected:
    // Parameters "Go", "Jump", "Early", "Late" (bools) and "Fire" (a trigger); states A (default), B, C, D.
    static Description Abcd()
    {
        Description d;
        d.parameters = {{"Go", kBoolValue, 0}, {"Jump", kBoolValue, 0}, {"Early", kBoolValue, 0}, {"Late", kBoolValue, 0}, {"Fire", kTriggerValue, 0}};
        d.layers = {LayerOf("Base", {"A", "B", "C", "D"})};
        return d;
    }
    // Serves the bools and the trigger alike: the tests use it on "Go" as well as on "Fire".
    static Condition If(const char* parameter) { return {kConditionIf, parameter, 0}; }

    // The result code is checked so that an unknown name fails here. Otherwise the condition would
    // stay unmet and the test would fail later for an unrelated-looking reason.
    void Set(AnimatorControllerPlayable& p, const char* name, bool value) { EXPECT_EQ(p.SetBool(Hash(name), value), kParameterSucceeded); }
    bool Get(AnimatorControllerPlayable& p, const char* name)
    {
        // Also used to read the trigger "Fire", which GetBool accepts like a bool.
        bool value = false;
        EXPECT_EQ(p.GetBool(Hash(name), value), kParameterSucceeded);
        return value;
    }
    // The index alone doesn't tell whether a transition is running. Tests that depend on that
    // check m_InTransition as well.
    uint32_t Next(AnimatorControllerPlayable& p) { return Machine(p).m_NextStateIndex; }
};

// One step from previous to time, both in normalized time, where whole numbers are completed
// passes of the state. The overshoot is how far the step went beyond the crossing, and it is only
// compared when passes is true.
struct ExitTimeCase
{
    float exitTime, previous, time;
    bool passes;
    float overshoot;
};

class ExitTimes : public StateMachineStep, public ::testing::WithParamInterface<ExitTimeCase>
{
};

// The window is the current state's normalized time before and after the step.
TEST_P(ExitTimes, PassInTheStepWhoseWindowCrossesTheExitTime)
{
    const ExitTimeCase& k = GetParam();
    Description d = Abcd();
    // No conditions, so the exit time alone decides. The duration of 1 is far longer than the
    // largest overshoot of 0.1, so the transition is still running after the step and its times
    // can be read.
    Description::Transition t = TransitionOf("A", "B", {}, 1);
    t.hasExitTime = true;
    t.exitTime = k.exitTime;
    d.layers[0].transitions = {t};
    AnimatorControllerPlayable& p = Play(&Controller(d));
    // Puts the machine in the middle of state A without stepping it there. The difference of the
    // two normalized times can be passed as the delta because these states advance one unit per
    // second: thirty steps of 0.1 bring A to 3.0 in a later test.
    Machine(p).m_CurrentStatePreviousTime = k.previous;
    p.UpdateStateMachines(k.time - k.previous);

    StateMachineMemory& m = Machine(p);
    ASSERT_EQ(m.m_InTransition, k.passes);
    if (k.passes)
    {
        // The overshoot carries into the transition and into the next state's time.
        EXPECT_NEAR(m.m_TransitionTime, k.overshoot, 1e-5f);
        EXPECT_NEAR(m.m_NextStatePreviousTime, k.overshoot, 1e-5f);
        EXPECT_EQ(m.m_NextStateIndex, StateIndex(p, "Base.B"));
    }
}

// An exit time below 1 comes round in each loop: 1.6 to 1.8 crosses 1.75 and leaves 0.05, while
// 1.8 to 1.9 lies between 1.75 and 2.75. Landing exactly on it counts, as 0.5 to 0.75 shows. An
// exit time above 1 is passed only once: 2.4 to 2.6 crosses 2.5, but neither 1.4 to 1.6 nor 3.4 to
// 3.6 does, although the fractions match.
INSTANTIATE_TEST_SUITE_P(Table, ExitTimes,
                         ::testing::Values(ExitTimeCase{0.75f, 1.6f, 1.8f, true, 0.05f}, ExitTimeCase{0.75f, 0.9f, 1.8f, true, 0.05f},
                                           ExitTimeCase{0.75f, 1.8f, 1.9f, false, 0}, ExitTimeCase{0.75f, 0.5f, 0.75f, true, 0},
                                           ExitTimeCase{2.5f, 2.4f, 2.6f, true, 0.1f}, ExitTimeCase{2.5f, 3.4f, 3.6f, false, 0},
                                           ExitTimeCase{2.5f, 1.4f, 1.6f, false, 0}));

TEST_F(StateMachineStep, ATransitionWithNeitherExitTimeNorConditionsNeverStarts)
{
    Description d = Abcd();
    d.layers[0].transitions = {TransitionOf("A", "B")};
    AnimatorControllerPlayable& p = Play(&Controller(d));
    for (int frame = 0; frame < 30; ++frame)
        p.UpdateStateMachines(0.1f);
    // Having nothing to test must not be read as "all conditions hold", or A would be left in the
    // first step.
    EXPECT_FALSE(Machine(p).m_InTransition);
    EXPECT_EQ(Machine(p).m_CurrentStateIndex, StateIndex(p, "Base.A"));
    // Time keeps counting over the loops instead of wrapping to 0, and the tolerance is wider here
    // because thirty float additions add up their rounding.
    EXPECT_NEAR(Machine(p).m_CurrentStatePreviousTime, 3.0f, 1e-4f);
}

TEST_F(StateMachineStep, ASelfTransitionIsSkippedUnlessAllowedAndTheNextOneIsTried)
{
    for (bool allowed : {false, true})
    {
        SCOPED_TRACE(allowed);
        Description d = Abcd();
        // Both transitions wait for the same bool, so the list order decides. The self transition
        // comes first and wins whenever it is allowed; when it isn't, the search must go on to the
        // second entry rather than stop.
        d.layers[0].transitions = {TransitionOf("A", "A", {If("Go")}), TransitionOf("A", "B", {If("Go")})};
        AnimatorControllerPlayable& p =
            Play(&Controller(d, 4, [allowed](ControllerConstant& c) { TransitionAt(c, 0, 0).m_CanTransitionToSelf = allowed; }));
        Set(p, "Go", true);
        p.UpdateStateMachines(0.1f);
        ASSERT_TRUE(Machine(p).m_InTransition);
        // In the allowed case the next state is the current one, so only the m_InTransition check
        // above proves that something started.
        EXPECT_EQ(Next(p), StateIndex(p, allowed ? "Base.A" : "Base.B"));
    }
}

TEST_F(StateMachineStep, InterruptionSourceNoneBlocksEvenAnyStateTransitions)
{
    for (int32_t source : {kInterruptionNone, kInterruptionSource})
    {
        SCOPED_TRACE(source);
        Description d = Abcd();
        d.layers[0].transitions = {TransitionOf("A", "B", {If("Go")}, 1), TransitionOf("", "C", {If("Jump")})};
        AnimatorControllerPlayable& p = Play(&Controller(d, 4, [source](ControllerConstant& c) {
            // The setting sits on the running A to B transition, since that is the one which
            // decides who may interrupt it. The any-state transition to C is left as it was built.
            TransitionAt(c, 0, 0).m_InterruptionSource = TransitionInterruptionSource(source);
        }));
        Set(p, "Go", true);
        p.UpdateStateMachines(0.1f);
        ASSERT_EQ(Next(p), StateIndex(p, "Base.B"));
        // Raised only after the first step, so that step can choose nothing but B. The duration of
        // 1 keeps A to B running through the second step, where the interruption is tried.
        Set(p, "Jump", true);
        p.UpdateStateMachines(0.1f);
        EXPECT_EQ(Next(p), StateIndex(p, source == kInterruptionNone ? "Base.B" : "Base.C"));
        EXPECT_EQ(Output(p).interrupted, source != kInterruptionNone);
        EXPECT_EQ(Machine(p).m_InInterruptedTransition, source != kInterruptionNone);
    }
}

TEST_F(StateMachineStep, OrderedInterruptionAdmitsOnlyTransitionsListedBeforeTheRunningOne)
{
    Description d = Abcd();
    // The list order is the subject here: index 0 is Early, index 1 the running transition and
    // index 2 Late.
    d.layers[0].transitions = {TransitionOf("A", "C", {If("Early")}), TransitionOf("A", "B", {If("Go")}, 1), TransitionOf("A", "D", {If("Late")})};
    AnimatorControllerPlayable& p =
        Play(&Controller(d, 4, [](ControllerConstant& c) { TransitionAt(c, 0, 1).m_InterruptionSource = kInterruptionSource; }));
    Set(p, "Go", true);
    p.UpdateStateMachines(0.1f);
    ASSERT_EQ(Next(p), StateIndex(p, "Base.B"));
    // "Late" stays set from here on. In the third step both candidates have their condition met,
    // and C is chosen because only its transition is listed before the running one.
    Set(p, "Late", true);
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(Next(p), StateIndex(p, "Base.B"));
    Set(p, "Early", true);
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(Next(p), StateIndex(p, "Base.C"));
    EXPECT_TRUE(Output(p).interrupted);
}

TEST_F(StateMachineStep, AConsumedTriggerIsResetAfterEveryStateMachineOfTheStep)
{
    // Both layers test the trigger; the second still sees it set.
    Description d = Abcd();
    d.layers[0].transitions = {TransitionOf("A", "B", {If("Fire")})};
    Description::Layer second = LayerOf("Second", {"A", "B"});
    second.transitions = {TransitionOf("A", "B", {If("Fire")})};
    d.layers.push_back(second);
    AnimatorControllerPlayable& p = Play(&Controller(d));
    ASSERT_EQ(p.SetTrigger(Hash("Fire")), kParameterSucceeded);
    p.UpdateStateMachines(0.1f);
    EXPECT_TRUE(Machine(p, 0).m_InTransition);
    EXPECT_TRUE(Machine(p, 1).m_InTransition);
    // The reset happens inside the same UpdateStateMachines call. If it came as soon as layer 0
    // had used the trigger, layer 1 would find it cleared and stay in A.
    EXPECT_FALSE(Get(p, "Fire"));
}

TEST_F(StateMachineStep, ABoolTestedByAStartingTransitionStaysSet)
{
    Description d = Abcd();
    d.layers[0].transitions = {TransitionOf("A", "B", {If("Go")})};
    AnimatorControllerPlayable& p = Play(&Controller(d));
    Set(p, "Go", true);
    p.UpdateStateMachines(0.1f);
    EXPECT_TRUE(Machine(p).m_InTransition);
    // Only triggers are consumed by a transition; a bool keeps its value until it is set again.
    EXPECT_TRUE(Get(p, "Go"));
}

TEST_F(StateMachineStep, AZeroDurationTransitionCompletesInTheStepItStarts)
{
    Description d = Abcd();
    d.layers[0].transitions = {TransitionOf("A", "B", {If("Go")}, 0)};
    AnimatorControllerPlayable& p = Play(&Controller(d));
    Set(p, "Go", true);
    p.UpdateStateMachines(0.1f);
    const StateMachineMemory& m = Machine(p);
    EXPECT_FALSE(m.m_InTransition);
    EXPECT_TRUE(Output(p).transitionEnded);
    // B is already current, while A is remembered as the exit state and the exit message is still
    // reported. Rearranging the mixers is put off to the next step, which m_CleanAfterTransition
    // asks for.
    EXPECT_EQ(m.m_CurrentStateIndex, StateIndex(p, "Base.B"));
    EXPECT_EQ(m.m_ExitStateIndex, StateIndex(p, "Base.A"));
    EXPECT_EQ(Output(p).currentMessage, uint32_t(kMessageExit));
    EXPECT_TRUE(m.m_CleanAfterTransition);
    // The next step rotates the mixers: B's clip plays on the current side.
    p.UpdateStateMachines(0.1f);
    AnimationStateMachineMixerPlayable* mixer = p.GetStateMachineMixer(0, 0);
    ASSERT_NE(mixer, nullptr);
    EXPECT_FALSE(Machine(p).m_CleanAfterTransition);
    EXPECT_EQ(mixer->GetInputWeight(0), 1.0f);
    EXPECT_EQ(CountWeightedStateInputs(Output(p), Machine(p), 0, kCurrentSide), 1u);
}

TEST_F(StateMachineStep, AStateWithoutMotionOrWriteDefaultsShowsTheDefaultPose)
{
    for (bool writeDefaults : {false, true})
    {
        SCOPED_TRACE(writeDefaults);
        AnimatorControllerPlayable& p = Play(&Controller(Abcd(), 4, [writeDefaults](ControllerConstant& c) {
            // An index of -1 leaves state A without a blend tree, and so without a motion to play.
            StateAt(c, 0).m_BlendTreeConstantIndexArray[0] = -1;
            StateAt(c, 0).m_WriteDefaultValues = writeDefaults;
        }));
        p.UpdateStateMachines(0.1f);
        EXPECT_EQ(Output(p).defaultPoseActive, !writeDefaults);
        Playable* current = p.GetStateMachineMixer(0, 0)->GetInput(0);
        // The pose playable is the last input of the state's mixer, after the inputs for clips.
        // The cast below relies on that position.
        const int32_t posePort = current->GetInputCount() - 1;
        EXPECT_EQ(current->GetInputWeight(posePort), writeDefaults ? 0.0f : 1.0f);
        // A pose is only captured when it is going to be shown; with write defaults on, its weight
        // is 0 and no capture is requested.
        EXPECT_EQ(static_cast<AnimationPosePlayable*>(current->GetInput(posePort))->m_CapturePending, !writeDefaults);
    }
}

TEST_F(StateMachineStep, AGotoRequestOfIdZeroOnlyJumpsTheCurrentStatesTime)
{
    AnimatorControllerPlayable& p = Play(&Controller(Abcd()));
    // Moves A to 0.1 first, so the jump starts from a time other than 0.
    p.UpdateStateMachines(0.1f);
    ASSERT_TRUE(p.GotoState(-1, 0, false, 0.6f, 0, 0));
    p.UpdateStateMachines(0.1f);
    const StateMachineMemory& m = Machine(p);
    EXPECT_FALSE(m.m_InTransition);
    EXPECT_FALSE(m.m_ActiveGotoState);
    EXPECT_EQ(m.m_CurrentStateIndex, StateIndex(p, "Base.A"));
    // The requested time replaces the advance of that step: the result is 0.6, not 0.7 (0.6 plus
    // the step) and not 0.2 (two plain steps).
    EXPECT_NEAR(m.m_CurrentStatePreviousTime, 0.6f, 1e-5f);
}

TEST_F(StateMachineStep, AGotoRequestStartsADynamicTransitionThatTransitionsCannotInterrupt)
{
    Description d = Abcd();
    d.layers[0].transitions = {TransitionOf("", "D", {If("Jump")})};
    // Index -1 selects the any-state transitions. Its interruption setting is raised to show that
    // even this doesn't let it break into a transition started by a request.
    AnimatorControllerPlayable& p =
        Play(&Controller(d, 4, [](ControllerConstant& c) { TransitionAt(c, -1, 0).m_InterruptionSource = kInterruptionSource; }));
    ASSERT_TRUE(p.GotoState(0, Hash("Base.C"), false, 0.25f, 0.5f, 0));
    p.UpdateStateMachines(0.1f);
    StateMachineMemory& m = Machine(p);
    ASSERT_TRUE(m.m_InTransition);
    EXPECT_TRUE(m.m_InDynamicTransition);
    EXPECT_EQ(Next(p), StateIndex(p, "Base.C"));
    EXPECT_EQ(Output(p).nextMessage, uint32_t(kMessageEnter));
    Set(p, "Jump", true);
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(Next(p), StateIndex(p, "Base.C"));
}

TEST_F(StateMachineStep, ASelectorCycleEndsAtTheFirstStateWithOneWarningNamingTheController)
{
    Description d = Abcd();
    d.layers[0].transitions = {TransitionOf("A", "B", {If("Go")})};
    AnimatorControllerPlayable& p = Play(&Controller(
        d, 4,
        [](ControllerConstant& c) {
            // Two selectors leading to each other, and the transition into the first.
            StateMachineConstant& machine = *c.m_StateMachineArray[0];
            roduziz::memory::RoduzizAllocator alloc(kMemAnimation);
            // Static because the constant keeps pointers to these arrays after the lambda has
            // returned, and the step further down still follows them. Locals would be gone by
            // then.
            static SelectorStateConstant selectors[2];
            static SelectorTransitionConstant links[2];
            static OffsetPtr<SelectorTransitionConstant> linkPointers[2];
            static OffsetPtr<SelectorStateConstant> selectorPointers[2];
            for (uint32_t i = 0; i < 2; ++i)
            {
                // Selector 0 leads to selector 1 and selector 1 back to 0, so following the chain
                // never reaches a real state.
                links[i].m_Destination = kSelectorStateBase + (1 - i);
                linkPointers[i].Set(&links[i]);
                selectors[i].m_TransitionCount = 1;
                selectors[i].m_TransitionConstantArray.Set(&linkPointers[i]);
                selectors[i].m_IsEntry = true;
                selectorPointers[i].Set(&selectors[i]);
            }
            machine.m_SelectorStateCount = 2;
            machine.m_SelectorStateConstantArray.Set(selectorPointers);
            // Redirects the built A to B transition into the first selector. "Go" still starts it,
            // but B is no longer its destination.
            TransitionAt(c, 0, 0).m_DestinationState = kSelectorStateBase;
        },
        "Looping"));
    Set(p, "Go", true);
    ConsoleCapture console;
    p.UpdateStateMachines(0.1f);
    EXPECT_TRUE(Machine(p).m_InTransition);
    // Index 0 is A, the first state of the layer, so the broken chain still gives a valid
    // destination and the transition runs from A to A.
    EXPECT_EQ(Next(p), 0u);
    EXPECT_EQ(console.Count("Animator Controller 'Looping'"), 1u) << console.Get();
    EXPECT_EQ(Machine(p).m_TransitionType, 3u);
}
} // namespace state_machine_tests
} // namespace
