// The animator controller playable: its sub-graph, parameters and their
// errors, layers, state queries, goto requests, snapshots, and a controller
// played by the director for the test animator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "tests/Runtime/Animation/Playables/ControllerPlayableFixture.h"
#include "tests/Runtime/Animation/Playables/MiniAnimator.h"
#include "tests/support/ClipBuilder.h"
#include "tests/support/ConsoleCapture.h"

// A named scope, so its using-directive does not reach the engine headers of
// the files batched after it.
namespace controller_playable_file_tests
{
using namespace animation;
using namespace controller_playable_test;

namespace
{
namespace controller_playable_tests
{
using Condition = Description::Condition;

// Parameters of every kind; a base layer A → B on the trigger "Fire" and a second layer.
Description Sample()
{
    Description d;
    d.parameters = {{"Speed", kIntValue, 3}, {"Blend", kFloatValue, 0.25f}, {"Grounded", kBoolValue, 1}, {"Fire", kTriggerValue, 0}};
    Description::Layer base = LayerOf("Base", {"A", "B"});
    // The only transition waits for the trigger and takes 0.5, so a test that fires it can observe
    // the states while they are still blending.
    base.transitions = {TransitionOf("A", "B", {{kConditionIf, "Fire", 0}}, 0.5f)};
    Description::Layer upper = LayerOf("Upper", {"Idle"});
    upper.weight = 0.5f;
    d.layers = {base, upper};
    return d;
}

class ControllerPlayable : public ControllerFixture
{
};

TEST_F(ControllerPlayable, WithoutAControllerLayerQueriesGiveTheirNeutralAnswers)
{
    AnimatorControllerPlayable& p = Play(nullptr);
    EXPECT_FALSE(p.IsInitialized());
    // Layer 0 answers full weight even without a controller, while a higher index answers 0.
    EXPECT_EQ(p.GetLayerWeight(0), 1.0f);
    EXPECT_EQ(p.GetLayerWeight(3), 0.0f);
    EXPECT_EQ(p.GetLayerCount(), 0);
    EXPECT_EQ(p.GetLayerIndex("Base"), -1);
    // Starting from 7 shows that the failed read still writes its output, setting it to 0.
    float f = 7;
    EXPECT_EQ(p.GetFloat(Hash("Blend"), f), kAnimatorNotInitialized);
    EXPECT_EQ(f, 0.0f);
    // An empty handle has no playable to ask, so the free functions answer -1, which differs from
    // the 1.0 that an existing playable without a controller gives for layer 0.
    EXPECT_EQ(AnimatorControllerPlayableGetLayerWeight(PlayableHandle(), 0), -1.0f);
    EXPECT_EQ(AnimatorControllerPlayableGetLayerIndex(PlayableHandle(), "Base"), -1);
    EXPECT_EQ(AnimatorControllerPlayableGetParameterCount(PlayableHandle()), -1);
}

TEST_F(ControllerPlayable, AnInvalidControllerWarnsByNameAndParameterCallsAnswerNotInitialized)
{
    // This controller is never given a constant, which is what makes it invalid when it is played.
    AnimatorController& broken = Keep(cliptest::NewObjectOf<AnimatorController>());
    broken.SetName("Broken");
    ConsoleCapture console;
    AnimatorControllerPlayable& p = Play(&broken);
    EXPECT_EQ(console.Count("The Animator Controller (Broken) you have used is not valid. Animations will not play"), 1u) << console.Get();
    EXPECT_FALSE(p.IsInitialized());
    EXPECT_EQ(p.SetTrigger(Hash("Fire")), kAnimatorNotInitialized);
    EXPECT_EQ(p.SetFloat(Hash("Blend"), 1), kAnimatorNotInitialized);
    EXPECT_EQ(p.IsParameterControlledByCurve(Hash("Blend")), kAnimatorNotInitialized);
    EXPECT_EQ(p.GetLayerMixer(), nullptr);
    // The member calls above only return a code. The free function turns that code into a console
    // message, so the count is 1 although several calls have failed by now.
    AnimatorControllerPlayableSetTrigger(p.GetHandle(), Hash("Fire"), "Fire");
    EXPECT_EQ(console.Count("Animator has not been initialized."), 1u);
}

// One row of the table: a parameter name, the call to make on it and the code expected back. The
// function pointer gives setters and getters with different value types one common shape.
struct ParameterCase
{
    const char* name;
    int32_t (*operation)(AnimatorControllerPlayable&, uint32_t);
    int32_t code;
};

class Parameters : public ControllerPlayable, public ::testing::WithParamInterface<ParameterCase>
{
};

TEST_P(Parameters, AnswerTheirResultCode)
{
    // Each row gets a freshly built controller, so a value set by one row cannot influence
    // another.
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    EXPECT_EQ(GetParam().operation(p, Hash(GetParam().name)), GetParam().code);
}

int32_t SetFloatOne(AnimatorControllerPlayable& p, uint32_t id) { return p.SetFloat(id, 1); }
int32_t SetIntTwo(AnimatorControllerPlayable& p, uint32_t id) { return p.SetInteger(id, 2); }
int32_t SetTriggerOn(AnimatorControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); }
int32_t SetBoolOff(AnimatorControllerPlayable& p, uint32_t id) { return p.SetBool(id, false); }
// Passes on only the result code; the value read is dropped because the table compares codes.
int32_t GetFloatValue(AnimatorControllerPlayable& p, uint32_t id)
{
    float v;
    return p.GetFloat(id, v);
}

// The rows fix which types may stand in for each other. Bool and trigger accept each other's
// setters, but an integer refuses a float and a trigger cannot be read as a float. An unknown name
// is reported as missing rather than as a mismatch.
INSTANTIATE_TEST_SUITE_P(Table, Parameters,
                         ::testing::Values(ParameterCase{"Speed", &SetFloatOne, kParameterTypeMismatch},
                                           ParameterCase{"Speed", &SetIntTwo, kParameterSucceeded},
                                           ParameterCase{"Grounded", &SetTriggerOn, kParameterSucceeded},
                                           ParameterCase{"Fire", &SetBoolOff, kParameterSucceeded},
                                           ParameterCase{"Missing", &SetFloatOne, kParameterDoesNotExist},
                                           ParameterCase{"Blend", &GetFloatValue, kParameterSucceeded},
                                           ParameterCase{"Fire", &GetFloatValue, kParameterTypeMismatch}));

TEST_F(ControllerPlayable, AParameterCallReportsItsFailureByNameOrHash)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    ConsoleCapture console;
    AnimatorControllerPlayableSetFloat(p.GetHandle(), Hash("Speed"), 1, "Speed");
    EXPECT_EQ(console.Count("Parameter type 'Speed' does not match."), 1u) << console.Get();
    // No name is passed here, so the message falls back to the number of the id, giving "Hash 77".
    AnimatorControllerPlayableSetBool(p.GetHandle(), 77, true);
    EXPECT_EQ(console.Count("Parameter 'Hash 77' does not exist."), 1u) << console.Get();
    AnimatorControllerPlayableSetTrigger(p.GetHandle(), Hash("Grounded"), "Grounded");
    // The count is still 2, from the two failures above: setting a trigger on the bool "Grounded"
    // is accepted and logs nothing.
    EXPECT_EQ(console.Count("Parameter"), 2u);
    EXPECT_TRUE(AnimatorControllerPlayableGetBool(p.GetHandle(), Hash("Grounded")));
}

TEST_F(ControllerPlayable, ACurveControlledParameterRefusesSetsAndStillReads)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    playables_test::MiniAnimator animator(1, {});
    GenericBinding binding;
    // The binding names the parameter by its hash, which is how a curve of the animator is matched
    // to a controller parameter. The animator's constant keeps only a pointer, so the binding has
    // to live as long as it is used.
    binding.attribute = Hash("Blend");
    binding.typeID = 95;
    animator.constant.m_GenericBindingCount = 1;
    animator.constant.m_GenericBindings = &binding;
    // The binding already exists but has no effect yet: the match is made when AllocateMemory
    // receives the animator's constant. Before that call the parameter still counts as free.
    EXPECT_EQ(p.IsParameterControlledByCurve(Hash("Blend")), kParameterSucceeded);
    p.AllocateMemory(animator.constant);
    EXPECT_EQ(p.SetFloat(Hash("Blend"), 1), kParameterIsControlledByCurve);
    float value = 0;
    EXPECT_EQ(p.GetFloat(Hash("Blend"), value), kParameterSucceeded);
    // The refused set left the default of 0.25 from the description in place.
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(p.IsParameterControlledByCurve(Hash("Blend")), kParameterIsControlledByCurve);
    EXPECT_TRUE(AnimatorControllerPlayableIsParameterControlledByCurve(p.GetHandle(), Hash("Blend")));
    // Only the bound parameter is locked; "Speed" has no binding and still accepts values.
    EXPECT_EQ(p.SetInteger(Hash("Speed"), 4), kParameterSucceeded);
    ConsoleCapture console;
    AnimatorControllerPlayableSetFloat(p.GetHandle(), Hash("Blend"), 2, "Blend");
    EXPECT_EQ(console.Count("Parameter 'Blend' is controlled by a curve."), 1u);
    // Releases what AllocateMemory set up for this animator before the animator and the binding
    // leave scope.
    p.DeallocateMemory();
}

TEST_F(ControllerPlayable, TheSubGraphHasAStateMixerPortPerNodeAndADefaultPose)
{
    // The blend of two clips is the largest tree: three nodes.
    Description d = Sample();
    Description::State blend;
    blend.name = "Blend";
    blend.blendParameter = "Blend";
    blend.children = {{0, 0}, {1, 1}};
    // Added to the first layer only, yet it sets the size of both state mixers of that machine,
    // since either side may have to play the largest state.
    d.layers[0].states.push_back(blend);
    AnimatorControllerPlayable& p = Play(&Controller(d));
    ASSERT_NE(p.GetLayerMixer(), nullptr);
    EXPECT_EQ(p.GetInput(0), p.GetLayerMixer());
    EXPECT_EQ(p.GetLayerMixer()->GetInputCount(), 2);
    AnimationStateMachineMixerPlayable* machine = p.GetStateMachineMixer(0, 0);
    ASSERT_NE(machine, nullptr);
    // Ports 0 and 1 are the two state sides and port 2 is the default pose. At the start the whole
    // weight is on port 0, so the weights read 1, 0, 0.
    ASSERT_EQ(machine->GetInputCount(), 3);
    EXPECT_EQ(machine->GetInputWeight(0), 1.0f);
    EXPECT_EQ(machine->GetInputWeight(1), 0.0f);
    EXPECT_EQ(machine->GetInputWeight(2), 0.0f);
    EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(machine->GetInput(2)), nullptr);
    for (int32_t side : {0, 1})
    {
        Playable* state = machine->GetInput(side);
        // Three clip ports, one for each node of the largest tree, plus a pose at port 3 make four
        // inputs. The states "A" and "B" need fewer clips, but the ports are laid out for the
        // largest state in advance.
        ASSERT_EQ(state->GetInputCount(), 4);
        for (int32_t port = 0; port < 3; ++port)
            EXPECT_NE(dynamic_cast<AnimationClipPlayable*>(state->GetInput(port)), nullptr);
        EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(state->GetInput(3)), nullptr);
        EXPECT_EQ(state->GetCreatorFlags(), 7u);
    }
    // The default state's clip is bound and weighted on the current side.
    EXPECT_EQ(machine->GetInput(0)->GetInputWeight(0), 1.0f);
    EXPECT_NE(static_cast<AnimationClipPlayable*>(machine->GetInput(0)->GetInput(0))->GetClip(), nullptr);
    EXPECT_FALSE(p.HasFlag(Playable::kTraverseInputs));
    EXPECT_TRUE(p.IsJobSafe());
}

TEST_F(ControllerPlayable, LayerWeightsReachTheLayerMixerAfterTheStep)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    EXPECT_EQ(p.GetLayerWeight(1), 0.5f);
    // The description's weight of 0.5 is already on the mixer before any step has run.
    EXPECT_EQ(p.GetLayerMixer()->GetInputWeight(1), 0.5f);
    EXPECT_TRUE(p.SetLayerWeight(1, 0.75f));
    // The set on layer 0 is accepted, but the mixer keeps that input at 1.0 after the step: the
    // base layer is always mixed at full weight, whatever was stored for it.
    EXPECT_TRUE(p.SetLayerWeight(0, 0.1f));
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(p.GetLayerMixer()->GetInputWeight(1), 0.75f);
    EXPECT_EQ(p.GetLayerMixer()->GetInputWeight(0), 1.0f);
    ConsoleCapture console;
    // An index outside the two layers is answered with 0 or false and a warning that names the
    // index, so a bad index never reaches the layer arrays.
    EXPECT_EQ(p.GetLayerWeight(5), 0.0f);
    EXPECT_FALSE(p.SetLayerWeight(-2, 1));
    EXPECT_EQ(console.Count("Invalid Layer Index '5'"), 1u) << console.Get();
    EXPECT_EQ(console.Count("Invalid Layer Index '-2'"), 1u);
}

TEST_F(ControllerPlayable, LayersAreFoundByTheirNamesHash)
{
    // The edit runs on the constant before the controller takes it over and clears the name
    // binding of the second layer, a value the description offers no field for.
    AnimatorControllerPlayable& p = Play(&Controller(Sample(), 4, [](ControllerConstant& c) { c.m_LayerArray[1]->m_Binding = 0; }));
    EXPECT_EQ(p.GetLayerCount(), 2);
    EXPECT_EQ(p.GetLayerIndex("Base"), 0);
    EXPECT_EQ(p.GetLayerIndex(""), 1);
    EXPECT_EQ(p.GetLayerIndex("Nowhere"), -1);
    EXPECT_EQ(p.GetLayerName(0), "Base");
}

TEST_F(ControllerPlayable, GotoStateOfIdZeroOnLayerMinusOneGoesToLayerZero)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    // Layer -1 means that the layer is to be found from the state id. With an id of 0 there is
    // nothing to search for, so layer 0 is taken and the request stays there.
    EXPECT_TRUE(p.GotoState(-1, 0, false, 0.5f, 0, 0));
    EXPECT_TRUE(Machine(p, 0).m_ActiveGotoState);
    EXPECT_FALSE(Machine(p, 1).m_ActiveGotoState);
    EXPECT_EQ(p.GetRuntimeMemory().m_Input->gotoStates[0].normalizedTime, 0.5f);
}

TEST_F(ControllerPlayable, GotoStateFindsTheLayerOrWarns)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    // The full path exists only in the second layer, so the search for layer -1 ends at index 1
    // and the request is stored in that layer's slot.
    EXPECT_TRUE(p.GotoState(-1, Hash("Upper.Idle"), true, 0.2f, 0.3f, 0));
    EXPECT_TRUE(Machine(p, 1).m_ActiveGotoState);
    const GotoStateInfo& request = p.GetRuntimeMemory().m_Input->gotoStates[1];
    // With a fixed duration the time argument 0.2 is taken as an offset and normalizedTime stays
    // 0. In the test above the same argument, without a fixed duration, became normalizedTime 0.5.
    EXPECT_EQ(request.timeOffset, 0.2f);
    EXPECT_EQ(request.normalizedTime, 0.0f);
    EXPECT_TRUE(request.fixedDuration);
    ConsoleCapture console;
    // No layer holds this state, so the index remains -1. The call then fails with two messages,
    // one for the state and one for the index.
    EXPECT_FALSE(p.GotoState(-1, Hash("Nowhere"), false, 0, 0, 0));
    EXPECT_EQ(console.Count("Animator.GotoState: State could not be found"), 1u);
    EXPECT_EQ(console.Count("Invalid Layer Index '-1'"), 1u);
}

TEST_F(ControllerPlayable, PlayingTheCurrentStateWithoutATimeChangesNothing)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    p.UpdateStateMachines(0.3f);
    // Asking for the state that is already playing, with no time given, is reported as success but
    // raises no request, so playback carries on without a restart.
    EXPECT_TRUE(p.GotoState(0, Hash("Base.A"), false, AnimatorControllerPlayable::kNoTime, 0, 0));
    EXPECT_FALSE(Machine(p).m_ActiveGotoState);
    // For a different state the missing time becomes 0, so the sentinel never gets into the stored
    // request.
    EXPECT_TRUE(p.GotoState(0, Hash("Base.B"), false, AnimatorControllerPlayable::kNoTime, 0, 0));
    EXPECT_TRUE(Machine(p).m_ActiveGotoState);
    EXPECT_EQ(p.GetRuntimeMemory().m_Input->gotoStates[0].normalizedTime, 0.0f);
}

// A controller playable whose behaviours "destroy" its records during the step.
class AbortingControllerPlayable : public AnimatorControllerPlayable
{
public:
    // Makes the playable look destroyed by means of a flag while its memory stays intact, so the
    // test can still read the parameters after the step was given up.
    bool IsValid() const override { return !abort && AnimatorControllerPlayable::IsValid(); }
    bool abort = false;
};

TEST_F(ControllerPlayable, AnAbortedStepKeepsTheConsumedTriggers)
{
    auto& p = Play<AbortingControllerPlayable>(&Controller(Sample()));
    ASSERT_EQ(p.SetTrigger(Hash("Fire")), kParameterSucceeded);
    p.abort = true;
    p.UpdateStateMachines(0.1f);
    bool fire = false;
    EXPECT_EQ(p.GetBool(Hash("Fire"), fire), kParameterSucceeded);
    // The trigger is still set because an aborted step never gets as far as clearing it. Otherwise
    // the trigger would be lost without having caused a transition.
    EXPECT_TRUE(fire);
    p.abort = false;
    // The repeated step runs to its end: it uses the same trigger to start the transition and then
    // clears it.
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(p.GetBool(Hash("Fire"), fire), kParameterSucceeded);
    EXPECT_FALSE(fire);
    EXPECT_TRUE(p.IsInTransition(0));
}

TEST_F(ControllerPlayable, StateAndTransitionQueriesReadTheMemory)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    p.UpdateStateMachines(0.2f);
    AnimatorStateInfoRecord info;
    ASSERT_TRUE(p.GetAnimatorStateInfo(0, kCurrentStateSlot, info));
    EXPECT_EQ(info.fullPathID, Hash("Base.A"));
    EXPECT_EQ(info.nameID, Hash("A"));
    // Every state lasts one second in these controllers, so a step of 0.2 seconds equals a
    // normalized time of 0.2.
    EXPECT_NEAR(info.normalizedTime, 0.2f, 1e-6f);
    EXPECT_EQ(info.loop, 1);
    // The next-state slot has content only during a transition; outside one the query answers
    // false.
    EXPECT_FALSE(p.GetAnimatorStateInfo(0, kNextStateSlot, info));
    AnimatorTransitionInfoRecord transition;
    EXPECT_FALSE(p.GetAnimatorTransitionInfo(0, transition));

    p.SetTrigger(Hash("Fire"));
    p.UpdateStateMachines(0.1f);
    // The first step starts the transition at time 0 and only the second advances it: 0.1 seconds
    // of a 0.5 duration give the 0.2 expected below. The clip weights follow as 1 - 0.2 = 0.8 for
    // the current state and 0.2 for the next.
    p.UpdateStateMachines(0.1f);
    ASSERT_TRUE(p.IsInTransition(0));
    ASSERT_TRUE(p.GetAnimatorStateInfo(0, kNextStateSlot, info));
    EXPECT_EQ(info.fullPathID, Hash("Base.B"));
    ASSERT_TRUE(p.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.fullPathID, Hash("Base.A -> Base.B"));
    EXPECT_FALSE(transition.anyState);
    EXPECT_NEAR(transition.normalizedTime, 0.2f, 1e-5f);
    dynamic_array<AnimatorClipInfoRecord> current(kMemTempAlloc), next(kMemTempAlloc);
    ASSERT_TRUE(p.GetAnimatorClipInfo(0, true, current));
    ASSERT_TRUE(p.GetAnimatorClipInfo(0, false, next));
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(current[0].weight, 0.8f, 1e-5f);
    EXPECT_NEAR(next[0].weight, 0.2f, 1e-5f);
    // LayerOf gives each state its own clip, so the two sides must report different clips.
    EXPECT_NE(current[0].clipInstanceID, next[0].clipInstanceID);
    EXPECT_EQ(p.GetAnimatorClipInfoCount(0, true), 1);
    // Here the state is found by its short name, not by its full path, and only within the layer
    // asked for.
    EXPECT_TRUE(p.HasState(0, Hash("B")));
    EXPECT_FALSE(p.HasState(1, Hash("B")));
    const std::vector<AnimatorControllerParameterRecord> parameters = p.GetParameters();
    // The records come back in the order of the description, so index 0 is "Speed" and index 3 is
    // "Fire".
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0].name, "Speed");
    EXPECT_EQ(parameters[0].defaultInt, 3);
    EXPECT_EQ(parameters[1].defaultFloat, 0.25f);
    EXPECT_TRUE(parameters[2].defaultBool);
    EXPECT_EQ(parameters[3].type, int32_t(kTriggerValue));
}

TEST_F(ControllerPlayable, ASnapshotRestoresTheStateAndADamagedOneIsRefused)
{
    AnimatorControllerPlayable& p = Play(&Controller(Sample()));
    p.CompactMemory();
    ASSERT_NE(p.GetRuntimeMemory().m_MemoryBlockSize, 0u);
    roduziz::memory::RoduzizAllocator alloc(kMemAnimation);
    // The copy is taken before the trigger is set and comes from its own allocator, so later steps
    // cannot change it. The test owns it and gives it back to that allocator at the end.
    ControllerMemory* snapshot = CopyControllerMemory(*p.GetRuntimeMemory().m_Memory, alloc);
    p.SetTrigger(Hash("Fire"));
    p.UpdateStateMachines(0.1f);
    ASSERT_TRUE(p.IsInTransition(0));
    // Restoring discards the transition begun after the copy was made, and marks the memory as
    // being in playback.
    ASSERT_TRUE(p.RestoreMemory(*snapshot));
    EXPECT_FALSE(p.IsInTransition(0));
    EXPECT_TRUE(p.GetRuntimeMemory().m_Memory->m_InPlayback);

    // The base layer has two states, so index 9 refers to none. The snapshot has to be refused as
    // a whole: the state index checked below is still the restored 0.
    snapshot->m_StateMachineMemory[0]->m_CurrentStateIndex = 9;
    ConsoleCapture console;
    EXPECT_FALSE(p.RestoreMemory(*snapshot));
    EXPECT_EQ(console.Count("does not fit it"), 1u) << console.Get();
    EXPECT_EQ(Machine(p).m_CurrentStateIndex, 0u);
    alloc.Deallocate(snapshot);
}

// ---- played by the director ----

class ControllerPlayback : public ControllerFixture
{
protected:
    // A clip holding `value` for one second.
    AnimationClip& Clip(float value)
    {
        // The builder is kept by the fixture because the clip's constant is made to point into its
        // data further down. It therefore has to outlive the clip's use in the graph.
        m_Builders.emplace_back(new testsupport::ClipBuilder());
        testsupport::ClipBuilder& b = *m_Builders.back();
        b.Frame(0, {{0, 0, 0, 0, value}});
        // The far frame carries no keys, so the value given at time 0 stays in force for the whole
        // second that is played.
        b.Frame(1e9f, {});
        b.delta = {{value, value}};
        b.Finish(1);
        AnimationClip& clip = Keep(cliptest::NewClip());
        ClipMuscleConstant* constant = clip.GetOrCreateMuscleClip();
        b.PointInto(*constant);
        constant->m_StartTime = 0;
        constant->m_StopTime = 1;
        constant->m_LoopTime = true;
        clip.SetMuscleClipSize(1);
        return clip;
    }
    // Held by pointer so that a builder keeps its address when the vector grows. As members they
    // are destroyed only after TearDown has taken the graph away.
    std::vector<std::unique_ptr<testsupport::ClipBuilder>> m_Builders;
};

TEST_F(ControllerPlayback, ATriggerSwitchesTheValueTheAnimatorReceives)
{
    AnimationClip& low = Clip(1);
    AnimationClip& high = Clip(5);
    Description d;
    d.parameters = {{"Fire", kTriggerValue, 0}};
    Description::Layer base = LayerOf("Base", {"Low", "High"});
    base.transitions = {TransitionOf("Low", "High", {{kConditionIf, "Fire", 0}}, 0)};
    d.layers = {base};
    // Asking for 0 clips keeps the fixture from adding its empty ones, so the list set next is
    // complete. Its order matters: LayerOf gave "Low" clip 0 and "High" clip 1.
    AnimatorController& controller = Controller(d, 0);
    controller.m_AnimationClips = {PPtr<AnimationClip>(&low), PPtr<AnimationClip>(&high)};

    playables_test::MiniAnimator animator(1, {&low, &high});
    m_Graph->SetTimeMode(kTimeModeGameTime);
    m_Graph->SetPhase(3);
    auto* output = static_cast<AnimationPlayableOutput*>(
        PlayableOutput::Create<AnimationPlayableOutput>(*m_Graph, AnimationPlayableOutput::DefaultNameHash(), m_Graph).Resolve());
    AnimatorControllerPlayable& p = Play(&controller);
    output->SetTarget(&animator);
    ASSERT_TRUE(output->SetSourcePlayable(&p));
    std::vector<float> values;
    // Runs on each evaluation and records what the animator received, which ties every value to
    // one frame.
    animator.onEvaluated = [&](AnimationPlayable&) { values.push_back(animator.Value(0)); };
    m_Graph->Play();
    for (int frame = 0; frame < 10; ++frame)
    {
        // Set before frame 5 is run. The transition has duration 0, so that same frame already
        // delivers 5: frames 0 to 4 read 1 and frames 5 to 9 read 5.
        if (frame == 5)
            AnimatorControllerPlayableSetTrigger(p.GetHandle(), Hash("Fire"), "Fire");
        director_tests::RunFrame(director_tests::PlayingFrame(0.02f));
    }
    ASSERT_EQ(values.size(), 10u);
    for (size_t k = 0; k < values.size(); ++k)
        EXPECT_NEAR(values[k], k < 5 ? 1.0f : 5.0f, 1e-5f) << "frame " << k;
    EXPECT_FALSE(AnimatorControllerPlayableGetBool(p.GetHandle(), Hash("Fire")));
    AnimatorStateInfoRecord info = AnimatorControllerPlayableGetStateInfo(p.GetHandle(), 0, false);
    EXPECT_EQ(info.fullPathID, Hash("Base.High"));
}
TEST_F(ControllerPlayback, ACurveOfTheAnimatorDrivesItsParameterAndDecidesTransitions)
{
    // The clip animates the animator's value 0, bound to the parameter "Blend".
    AnimationClip& rising = Clip(0.7f);
    Description d;
    d.parameters = {{"Blend", kFloatValue, 0}};
    Description::Layer base = LayerOf("Base", {"A", "B"});
    base.transitions = {TransitionOf("A", "B", {{kConditionGreater, "Blend", 0.5f}}, 0)};
    d.layers = {base};
    AnimatorController& controller = Controller(d, 0);
    // Both states play the same clip, so the curve keeps giving 0.7 on either side of the
    // transition.
    controller.m_AnimationClips = {PPtr<AnimationClip>(&rising), PPtr<AnimationClip>(&rising)};
    playables_test::MiniAnimator animator(1, {&rising});
    GenericBinding binding;
    binding.attribute = Hash("Blend");
    binding.typeID = 95;
    animator.constant.m_GenericBindingCount = 1;
    animator.constant.m_GenericBindings = &binding;
    m_Graph->SetTimeMode(kTimeModeGameTime);
    m_Graph->SetPhase(3);
    auto* output = static_cast<AnimationPlayableOutput*>(
        PlayableOutput::Create<AnimationPlayableOutput>(*m_Graph, AnimationPlayableOutput::DefaultNameHash(), m_Graph).Resolve());
    AnimatorControllerPlayable& p = Play(&controller);
    output->SetTarget(&animator);
    ASSERT_TRUE(output->SetSourcePlayable(&p));
    m_Graph->Play();
    // The state machine steps before the curve is evaluated. In this frame it still sees the
    // default 0, which is not above 0.5, and stays in "A"; the 0.7 is written to the parameter
    // afterwards.
    director_tests::RunFrame(director_tests::PlayingFrame(0.02f));
    float blend = 0;
    EXPECT_EQ(p.GetFloat(Hash("Blend"), blend), kParameterSucceeded);
    EXPECT_NEAR(blend, 0.7f, 1e-5f);
    EXPECT_EQ(p.SetFloat(Hash("Blend"), 0), kParameterIsControlledByCurve);
    EXPECT_EQ(Machine(p).m_CurrentStateIndex, 0u);
    // Now the condition sees the 0.7 left by the previous frame, and 0.7 > 0.5 switches to "B" at
    // once. The refused SetFloat above must not have reset it to 0.
    director_tests::RunFrame(director_tests::PlayingFrame(0.02f));
    EXPECT_EQ(Machine(p).m_CurrentStateIndex, 1u);
}
} // namespace controller_playable_tests
} // namespace
} // namespace controller_playable_file_tests
