// The animation playables in a graph: resolved inputs, the output and its
// target, the clip playable, the mixers, the pose and offset playables.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Evaluation/HumanMath.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Animation/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/SkeletonBlock.h"
#include "tests/Runtime/Animation/Playables/MiniAnimator.h"
#include "tests/support/ClipBuilder.h"

// A named scope, so its using-directive does not reach the engine headers of
// the files batched after it.
namespace playables_tests
{
using namespace animation;
using playables_test::MiniAnimator;
using testsupport::ClipBuilder;

namespace
{
namespace playables
{
// Gives each test a graph of its own and short ways to fill it with clips and playables. Playables
// are created in the graph and go with it, while the clips are handed to the base fixture through
// Keep. The builders behind the clips are members, so they last until the fixture object itself is
// destroyed, after TearDown.
class PlayablesFixture : public cliptest::ObjectFixture
{
protected:
    void SetUp() override
    {
        cliptest::ObjectFixture::SetUp();
        m_Graph = GetDirectorManager().CreateGraph();
    }
    void TearDown() override
    {
        // The graph is destroyed before the base fixture tears down, so its playables do not
        // outlast the objects kept there.
        director_tests::DestroyNow(m_Graph);
        cliptest::ObjectFixture::TearDown();
    }

    // A clip whose one streamed curve holds `value` + `slope` × t over [start, stop].
    AnimationClip& Clip(float value, float slope = 0, float start = 0, float stop = 1, bool loop = false)
    {
        // Each builder has its own heap allocation, so its address stays the same when the vector
        // grows for a later clip.
        m_Builders.emplace_back(new ClipBuilder());
        ClipBuilder& b = *m_Builders.back();
        // The last two numbers are the slope and the value at time 0; the zeros before them leave
        // the curve a straight line.
        b.Frame(0, {{0, 0, 0, slope, value}});
        b.Frame(1e9f, {});
        // The curve's values at time 0 and at the stop time, which additive and loop blending work
        // from. Clip(4, 2) gives 4 and 4 + 2 × 1 = 6.
        b.delta = {{value, value + slope * stop}};
        b.Finish(1);
        AnimationClip& clip = Keep(cliptest::NewClip());
        ClipMuscleConstant* constant = clip.GetOrCreateMuscleClip();
        b.PointInto(*constant);
        constant->m_StartTime = start;
        constant->m_StopTime = stop;
        constant->m_LoopTime = loop;
        clip.SetMuscleClipSize(1);
        return clip;
    }

    template<class T>
    T* Create()
    {
        return m_Graph->CreatePlayable<T>();
    }

    AnimationClipPlayable* ClipPlayable(AnimationClip& clip)
    {
        auto* p = Create<AnimationClipPlayable>();
        p->SetClip(&clip);
        return p;
    }

    PlayableGraph* m_Graph = nullptr;
    std::vector<std::unique_ptr<ClipBuilder>> m_Builders;
};
} // namespace playables
} // namespace

using namespace playables;

// A mixer looks through a playable that is not an animation playable to whatever is connected at
// that playable's port 0. The weights here are set against this rule: port 0 has 0 and port 1 has
// 1, so a lookup that respected them would sample 8 instead of 3.
TEST_F(PlayablesFixture, APlayableOfAnotherTypeIsTransparentAlongItsPortZero)
{
    AnimationClip& a = Clip(3);
    AnimationClip& b = Clip(8);
    auto* mixer = Create<AnimationMixerPlayable>();
    auto* generic = Create<director_tests::CountingPlayable>();
    AnimationClipPlayable* first = ClipPlayable(a);
    AnimationClipPlayable* second = ClipPlayable(b);
    // An input port of -1 appends a port, so `first` lands on port 0 and `second` on port 1.
    ASSERT_TRUE(PlayableGraph::Connect(first, 0, generic, -1));
    ASSERT_TRUE(PlayableGraph::Connect(second, 0, generic, -1));
    generic->SetInputWeight(0, 0.0f);
    generic->SetInputWeight(1, 1.0f);
    ASSERT_TRUE(PlayableGraph::Connect(generic, 0, mixer, -1));
    mixer->SetInputWeight(0, 1.0f);
    EXPECT_EQ(mixer->GetResolvedInput(0), first);
    // The mixer itself has one port. The second input of the playable in between does not show up
    // as another input of the mixer.
    EXPECT_EQ(mixer->GetResolvedInput(1), nullptr);

    MiniAnimator animator(1, {&a, &b});
    animator.EvaluateTree(*mixer);
    EXPECT_EQ(animator.Value(0), 3.0f) << "port 0 followed, its weight and port 1 ignored";
    EXPECT_FALSE(mixer->QueryInputs());
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // Collecting clips follows the same path, so clip `b` is missing from the list in spite of its
    // weight of 1.
    mixer->CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], &a);
}

// The flag means that the inputs may have changed, not that they did: Connect refuses port 5 of a
// mixer without ports, and the flag is set all the same.
TEST_F(PlayablesFixture, AFailedConnectionStillMarksInputsChanged)
{
    auto* mixer = Create<AnimationMixerPlayable>();
    auto* clip = Create<AnimationClipPlayable>();
    EXPECT_FALSE(PlayableGraph::Connect(clip, 0, mixer, 5));
    EXPECT_TRUE(mixer->m_InputsChanged);
    EXPECT_TRUE(mixer->HasInputsChanged());
    mixer->CapturePose(AnimationPlayableEvaluationConstant(), nullptr);
    EXPECT_FALSE(mixer->HasInputsChanged()) << "a capture clears the flag";
}

// An output is bound to its target only while it has both a target and a source. Refusing a new
// source must restore the old state completely, with the former source in place and exactly one
// entry in the target's list.
TEST_F(PlayablesFixture, TheOutputBindsItsTargetAndKeepsItsSourceWhenRefused)
{
    MiniAnimator animator(1, {});
    PlayableOutputHandle handle =
        PlayableOutput::Create<AnimationPlayableOutput>(*m_Graph, AnimationPlayableOutput::DefaultNameHash(), m_Graph);
    auto* output = static_cast<AnimationPlayableOutput*>(handle.Resolve());
    auto* source = Create<AnimationClipPlayable>();
    output->SetTarget(&animator);
    EXPECT_TRUE(animator.bound.empty()) << "no source yet";
    ASSERT_TRUE(output->SetSourcePlayable(source));
    ASSERT_EQ(animator.bound.size(), 1u);

    // This playable is of another type and has nothing connected, so there is no animation
    // playable to reach through it.
    auto* other = m_Graph->CreatePlayable<director_tests::CountingPlayable>(1);
    EXPECT_FALSE(output->SetSourcePlayable(other));
    EXPECT_EQ(output->GetSourcePlayable(), source);
    EXPECT_EQ(animator.bound.size(), 1u) << "bound again";

    output->OnSourceChanged();
    EXPECT_EQ(animator.sourceChanges, 1);
    // After this call the output has dropped its target and left the bound list, so the animator's
    // destructor finds nothing to unbind and later source changes are not reported.
    output->OnTargetGone(&animator);
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_TRUE(animator.bound.empty());
    output->OnSourceChanged();
    EXPECT_EQ(animator.sourceChanges, 1) << "a destroyed target hears nothing";
}

// While playing, only mode 1 moves the two passes to phases 0 and 1; the other modes and a missing
// target use 3 and 4. Outside play mode the phases are 2 and 5, even for mode 1. In each pair the
// update pass comes before the evaluation pass.
TEST(AnimationOutputPhases, UpdateModeChoosesFixedOrFramePhases)
{
    struct Target : AnimationOutputTarget
    {
        int32_t mode;
        explicit Target(int32_t m) : mode(m) {}
        int32_t GetAnimatorUpdateMode() const override { return mode; }
        void AddBoundOutput(AnimationPlayableOutput&) override {}
        void RemoveBoundOutput(AnimationPlayableOutput&) override {}
        void OnBoundOutputSourceChanged(AnimationPlayableOutput&, Playable*, int32_t) override {}
        void RunUpdatePass() override {}
        void RunEvaluationPass() override {}
    };
    struct Case
    {
        int32_t mode; // -1: no target
        bool playMode;
        int32_t update, evaluation;
    };
    const Case cases[] = {{0, true, 3, 4}, {1, true, 0, 1}, {2, true, 3, 4}, {-1, true, 3, 4}, {1, false, 2, 5}, {0, false, 2, 5}};
    for (const Case& c : cases)
    {
        Target target(c.mode);
        // Both start at -1, which is no expected phase, so a result that PassPhases left unset
        // would fail the checks.
        int32_t update = -1, evaluation = -1;
        AnimationPlayableOutput::PassPhases(c.mode < 0 ? nullptr : &target, c.playMode, update, evaluation);
        EXPECT_EQ(update, c.update) << c.mode << " " << c.playMode;
        EXPECT_EQ(evaluation, c.evaluation) << c.mode << " " << c.playMode;
    }
}

// Start and stop are both 2, so dividing by the length to normalize the time is not possible and 0
// is used instead. The sample is then 4 + 1 × 2 = 6, while the playable's own time of 5 would have
// given 9.
TEST_F(PlayablesFixture, AClipOfLengthZeroSamplesItsStart)
{
    AnimationClip& clip = Clip(4, 1, 2, 2);
    AnimationClipPlayable* p = ClipPlayable(clip);
    p->SetTime(5.0);
    MiniAnimator animator(1, {&clip});
    animator.EvaluateTree(*p);
    EXPECT_EQ(animator.Value(0), 6.0f) << "normalized time 0: clip time 2";
}

TEST_F(PlayablesFixture, SettingTheSameClipDoesNotRebind)
{
    AnimationClip& a = Clip(1);
    AnimationClip& b = Clip(2);
    AnimationClipPlayable* p = ClipPlayable(a);
    EXPECT_TRUE(p->m_RebindNeeded);
    // Cleared by hand, because a new clip has just set it; only then does the next check show that
    // setting the same clip leaves it alone.
    p->m_RebindNeeded = false;
    p->SetClip(&a);
    EXPECT_FALSE(p->m_RebindNeeded);
    p->SetClip(&b);
    EXPECT_TRUE(p->m_RebindNeeded);
}

// A clip counts as entering until time first moves. The advance by 0 leaves the event state at 0
// and collects nothing, so the advance by 0.25 is still treated as the clip's first step and
// events at its very start are not lost.
TEST_F(PlayablesFixture, AFirstFrameWithDeltaZeroReportsNoEvents)
{
    AnimationClip& clip = Clip(1);
    clip.m_Events.push_back(AnimationEvent());
    AnimationClipPlayable* p = ClipPlayable(clip);
    MiniAnimator animator(1, {&clip});
    animator.EvaluateTree(*p);
    dynamic_array<AnimationClipEventRequest> events(kMemTempAlloc);
    p->AdvanceTime(0);
    p->CollectAnimationEvents(events, 1.0f);
    EXPECT_EQ(p->m_EventState, 0);
    EXPECT_TRUE(events.empty());
    p->AdvanceTime(0.25);
    EXPECT_EQ(p->m_EventState, 1);
    EXPECT_EQ(p->m_MessageFlags, 1);
    p->CollectAnimationEvents(events, 1.0f);
    // The request describes a clip and the time range it passed through. Its lower end lies just
    // below 0, so that an event at exactly 0 falls inside the range.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].currentTime, 0.25f, 1e-6f);
    EXPECT_LT(events[0].previousTime, 0.0f) << "an entering clip's range starts just before 0";
}

// The target is expressed relative to the current transform: the difference in position is divided
// by the current scale. In y that is 4 / 2 = 2. In x the scale of 1e-10 is replaced by 1, which
// gives (3 − 1) / 1 = 2 instead of a value around 2e10.
TEST(AnimationTargetMatching, ATinyCurrentScaleCountsAsOne)
{
    xform current = IdentityXform();
    current.t = {1, 0, 0, 0};
    current.s = {1e-10f, 2, 1, 1};
    xform target = IdentityXform();
    target.t = {3, 4, 0, 0};
    const xform relative = InverseCompose(current, target);
    EXPECT_FLOAT_EQ(relative.t.x, 2.0f);
    EXPECT_FLOAT_EQ(relative.t.y, 2.0f);
    EXPECT_FLOAT_EQ(relative.s.x, 1.0f);
}

// With a total weight of 0 the mixer must still leave a defined result: the value mask is cleared
// and the root motion is reset. The mask is set to true and the velocity to 9 beforehand, so that
// doing nothing would fail.
TEST_F(PlayablesFixture, AMixerWithNothingWeightedWritesNothingAndResetsRootMotion)
{
    AnimationClip& clip = Clip(4);
    auto* mixer = Create<AnimationMixerPlayable>();
    ASSERT_TRUE(PlayableGraph::Connect(ClipPlayable(clip), 0, mixer, -1));
    mixer->SetInputWeight(0, 0.0f);
    MiniAnimator animator(1, {&clip}, 2.0f);
    animator.constant.m_HasRootMotion = true;
    // The data set is made from the constant, so it has to be made again once m_HasRootMotion is
    // on and before m_RootMotion is used.
    animator.RemakeDataSet();
    animator.dataSet->m_RootMotion->m_Velocity.x = 9;
    AnimationPlayableEvaluationOutput out{animator.dataSet, false};
    SetValueArrayMask(animator.dataSet->m_ValueMask, true);
    // Evaluate is called directly, because EvaluateTree would first prepare the data set and could
    // overwrite the values planted above.
    mixer->Evaluate(animator.constant, animator.input, out);
    EXPECT_FALSE(animator.dataSet->m_ValueMask->m_FloatValues[0]);
    EXPECT_EQ(animator.dataSet->m_RootMotion->m_Velocity.x, 0.0f);
}

// When the weights add up to less than 1, the default fills the rest: 0.5 × 4 + 0.5 × 2 = 3, and
// 0.25 × 4 + 0.75 × 2 = 2.5.
TEST_F(PlayablesFixture, MixerWeightsBlendWithTheDefaults)
{
    struct Case
    {
        float weight;
        bool additive;
        float expected;
    };
    // The clip holds 4, the default is 2.
    const Case cases[] = {{0.5f, false, 3.0f}, {1.0f, false, 4.0f}, {0.25f, false, 2.5f}, {0.5f, true, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.weight << (c.additive ? " additive" : ""));
        AnimationClip& clip = Clip(4);
        auto* mixer = Create<AnimationMixerPlayable>();
        ASSERT_TRUE(PlayableGraph::Connect(ClipPlayable(clip), 0, mixer, -1));
        mixer->SetInputWeight(0, c.weight);
        MiniAnimator animator(1, {&clip}, 2.0f);
        animator.input.m_Additive = c.additive;
        animator.EvaluateTree(*mixer);
        // Additive: the clip's difference to its start value 4 is 0, and no default comes in.
        EXPECT_NEAR(animator.Value(0), c.expected, 1e-6f);
    }
}

// A single input of weight 1 is passed straight through, with no clearing or blending by the mixer
// itself. Here the input resolves to nothing, so the planted 7 and its mask must survive, unlike
// with a weight of 0, where the mask is cleared.
TEST_F(PlayablesFixture, AWeightOneMixerOverAnEmptyPassThroughLeavesTheOutput)
{
    auto* mixer = Create<AnimationMixerPlayable>();
    ASSERT_TRUE(PlayableGraph::Connect(Create<director_tests::CountingPlayable>(), 0, mixer, -1));
    mixer->SetInputWeight(0, 1.0f);
    MiniAnimator animator(1, {});
    animator.dataSet->m_Values->m_FloatValues[0] = 7;
    SetValueArrayMask(animator.dataSet->m_ValueMask, true);
    AnimationPlayableEvaluationOutput out{animator.dataSet, false};
    mixer->Evaluate(animator.constant, animator.input, out);
    EXPECT_EQ(animator.Value(0), 7.0f);
    EXPECT_TRUE(animator.dataSet->m_ValueMask->m_FloatValues[0]);
}

// An override layer at full weight replaces the default of 2 with the sampled 5. An additive layer
// adds only the weighted difference to the clip's start value, so weight 1 gives 2 + 1 = 3 and
// weight 0.5 gives 2.5.
TEST_F(PlayablesFixture, LayersOverrideAndAddOverTheDefaults)
{
    struct Case
    {
        bool additive;
        float weight;
        float expected;
    };
    // The clip rises 4 → 6 over the clip; sampled at 0.5 it is 5 and its start value is 4.
    const Case cases[] = {{false, 1.0f, 5.0f}, {true, 1.0f, 3.0f}, {true, 0.5f, 2.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.additive ? "additive " : "override ") << c.weight);
        AnimationClip& clip = Clip(4, 2);
        AnimationClipPlayable* leaf = ClipPlayable(clip);
        leaf->SetTime(0.5);
        auto* layers = Create<AnimationLayerMixerPlayable>();
        ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, layers, -1));
        layers->SetInputWeight(0, c.weight);
        ASSERT_NE(layers->GetLayer(0), nullptr);
        EXPECT_EQ(layers->GetLayer(0)->m_Weight, c.weight) << "the port weight is the layer's";
        layers->GetLayer(0)->m_Additive = c.additive;
        MiniAnimator animator(1, {&clip}, 2.0f);
        animator.EvaluateTree(*layers);
        // Additive goes the full way: default 2 + w × (5 − 4).
        EXPECT_NEAR(animator.Value(0), c.expected, 1e-5f);
        // After EvaluateTree the mask reads the other way round: false marks a value that was
        // written.
        EXPECT_FALSE(animator.dataSet->m_ValueMask->m_FloatValues[0]) << "written: the finish leaves the mask inverted";
        ASSERT_NE(layers->GetLayerDataSet(0), nullptr);
    }
}

// The machine's ports are 0 for the current state, 1 for the next state and 2 for the stored pose.
// Ending a transition moves the next state to port 0 and empties the former one for reuse: its
// inputs drop to weight 0 and its clip playables give up their clips. An interruption then trades
// the places of ports 0 and 2, so that the pose stands in for the current state.
TEST_F(PlayablesFixture, EndTransitionSwapsTheStatesAndLetsTheFormerClipsGo)
{
    AnimationClip& clip = Clip(1);
    auto* machine = Create<AnimationStateMachineMixerPlayable>();
    auto* current = Create<AnimationMixerPlayable>();
    auto* next = Create<AnimationMixerPlayable>();
    auto* pose = Create<AnimationPosePlayable>();
    AnimationClipPlayable* leaf = ClipPlayable(clip);
    ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, current, -1));
    // The second input is not a clip playable, so EndTransition has to get past an input that has
    // no clip to release.
    ASSERT_TRUE(PlayableGraph::Connect(Create<AnimationPosePlayable>(), 0, current, -1));
    current->SetInputWeight(0, 1.0f);
    // The list names its type because the pointers are of different classes, from which a plain
    // braced list could not deduce one.
    for (Playable* p : std::initializer_list<Playable*>{current, next, pose})
        ASSERT_TRUE(PlayableGraph::Connect(p, 0, machine, -1));
    machine->SetInputWeight(0, 0.25f);
    machine->SetInputWeight(1, 0.75f);
    // Cleared here so that the flag checked below can only come from releasing the clip.
    leaf->m_RebindNeeded = false;

    machine->EndTransition();
    EXPECT_EQ(machine->GetInput(0), next);
    EXPECT_EQ(machine->GetInput(1), current);
    EXPECT_EQ(machine->GetInput(2), pose);
    EXPECT_EQ(machine->GetInputWeight(1), 0.0f);
    EXPECT_EQ(machine->GetInputWeight(2), 0.0f);
    EXPECT_EQ(current->GetInputWeight(0), 0.0f);
    EXPECT_EQ(leaf->GetClip(), nullptr);
    EXPECT_TRUE(leaf->m_RebindNeeded);
    // The swap is the machine's own doing and leaves the changed flag off, even though ports 0 and
    // 1 now hold each other's playables.
    EXPECT_FALSE(machine->m_InputsChanged);

    machine->BeginInterruption(true);
    EXPECT_EQ(machine->GetPosePort(), 0);
    EXPECT_EQ(machine->GetInput(0), pose);
    EXPECT_EQ(machine->GetInput(2), next);
    EXPECT_TRUE(pose->m_FootIK);
    // With both arguments false the exchange is undone: the pose returns to port 2 and its foot IK
    // flag goes off.
    machine->SyncInterruption(false, false);
    EXPECT_EQ(machine->GetPosePort(), 2);
    EXPECT_EQ(machine->GetInput(2), pose);
    EXPECT_FALSE(pose->m_FootIK);
}

// Without a stored capture the playable writes a new data set over the output, so the value
// becomes 0, neither the default 5 nor the 9 left there before. Root motion counts as written and
// the human pose does not.
TEST_F(PlayablesFixture, APosePlayableBeforeAnyCaptureGivesAFreshDataSet)
{
    auto* pose = Create<AnimationPosePlayable>();
    MiniAnimator animator(1, {}, 5.0f);
    animator.constant.m_HasRootMotion = true;
    animator.RemakeDataSet();
    animator.dataSet->m_Values->m_FloatValues[0] = 9;
    animator.dataSet->m_RootMotion->m_Velocity.x = 9;
    // The tree's memory is prepared before Evaluate, in the order EvaluateTree keeps too; this
    // test calls the steps itself so as to plant values in between.
    PrepareAnimationTreeMemory(*pose, animator.constant);
    AnimationPlayableEvaluationOutput out{animator.dataSet, false};
    pose->Evaluate(animator.constant, animator.input, out);
    EXPECT_EQ(animator.Value(0), 0.0f) << "a new value array's zero";
    EXPECT_EQ(animator.dataSet->m_RootMotion->m_Velocity.x, 0.0f);
    EXPECT_TRUE(animator.dataSet->m_RootMotionWritten);
    EXPECT_FALSE(animator.dataSet->m_HumanPoseWritten);

    animator.dataSet->m_Values->m_FloatValues[0] = 3;
    pose->CapturePose(animator.constant, animator.dataSet);
    EXPECT_EQ(pose->GetStoredPose()->m_Values->m_FloatValues[0], 0.0f) << "no capture pending";
    // A capture is taken only while this flag is set, and taking it clears the flag, so each
    // request stores one pose. The call above without it left the stored value at 0.
    pose->m_CapturePending = true;
    pose->CapturePose(animator.constant, animator.dataSet);
    EXPECT_EQ(pose->GetStoredPose()->m_Values->m_FloatValues[0], 3.0f);
    EXPECT_FALSE(pose->m_CapturePending);
}

// The getter returns a unit quaternion whatever was stored. {0, 3, 0, 4} has length 5 and reads
// back as {0, 0.6, 0, 0.8}. The all-zero quaternion has no length to divide by and gives the
// identity.
TEST_F(PlayablesFixture, OffsetRotationReadsBackNormalisedOrTheIdentity)
{
    auto* offset = Create<AnimationOffsetPlayable>();
    const PlayableHandle handle = offset->GetHandle();
    struct Case
    {
        float stored[4];
        float read[4];
    };
    const Case cases[] = {{{0, 0, 0, 0}, {0, 0, 0, 1}}, {{0, 0, 0, 2}, {0, 0, 0, 1}}, {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}}};
    for (const Case& c : cases)
    {
        AnimationOffsetPlayableSetRotation(handle, c.stored);
        float q[4];
        AnimationOffsetPlayableGetRotation(handle, q);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(q[i], c.read[i], 1e-6f) << i;
    }
    AnimationOffsetPlayableSetPosition(handle, {1, 2, 3});
    float p[3];
    AnimationOffsetPlayableGetPosition(handle, p);
    EXPECT_EQ(p[2], 3.0f);
}

// The script-facing functions check the handle on each call. An empty handle, the null handle, a
// handle to a playable of another type and one whose playable is gone all get the same neutral
// answers: speed -1, no clip, and false for the flags.
TEST_F(PlayablesFixture, InvalidHandlesGiveTheNeutralResults)
{
    AnimationClip& clip = Clip(1);
    AnimationClipPlayable* p = ClipPlayable(clip);
    const PlayableHandle live = p->GetHandle();
    // The live handle is used first, to show that the same calls do work and that their results
    // differ from the neutral ones.
    AnimationClipPlayableSetSpeed(live, 2.0);
    AnimationClipPlayableSetRemoveStartOffset(live, true);
    EXPECT_EQ(AnimationClipPlayableGetSpeed(live), 2.0);
    EXPECT_EQ(AnimationClipPlayableGetClip(live), &clip);
    EXPECT_TRUE(AnimationClipPlayableGetApplyFootIK(live));
    EXPECT_TRUE(AnimationClipPlayableGetRemoveStartOffset(live));

    auto* mixer = Create<AnimationMixerPlayable>();
    for (const PlayableHandle& h : {PlayableHandle(), PlayableHandle::Null(), mixer->GetHandle()})
    {
        EXPECT_EQ(AnimationClipPlayableGetSpeed(h), -1.0);
        EXPECT_EQ(AnimationClipPlayableGetClip(h), nullptr);
        EXPECT_FALSE(AnimationClipPlayableGetApplyFootIK(h));
        EXPECT_FALSE(AnimationClipPlayableGetRemoveStartOffset(h));
        AnimationClipPlayableSetSpeed(h, 5.0);
        // Filled with 9 so that the checks prove the getters write the identity and zero on
        // failure instead of leaving the arrays as they were.
        float q[4] = {9, 9, 9, 9}, pos[3] = {9, 9, 9};
        AnimationOffsetPlayableGetRotation(h, q);
        AnimationOffsetPlayableGetPosition(h, pos);
        EXPECT_EQ(q[3], 1.0f);
        EXPECT_EQ(q[0], 0.0f);
        EXPECT_EQ(pos[0], 0.0f);
    }
    // Destruction takes two steps, a request and the deletion of what is pending, and the handle
    // is tested after both.
    m_Graph->DestroyPlayable(live);
    m_Graph->DeletePendingPlayables();
    ASSERT_FALSE(live.IsValid());
    EXPECT_EQ(AnimationClipPlayableGetSpeed(live), -1.0) << "a destroyed playable's handle";
}

// Baking moves the motion's transform out of the root motion node and into the chain's root. The
// hips are re-expressed relative to the motion, so that applying the motion on top puts them back
// where they were.
TEST(AnimationRootMotionBake, TheRootMotionNodeKeepsItsPlaceAsTheChainRootTakesTheMotion)
{
    roduziz::memory::ChainedAllocator alloc(kMemAnimation);
    // Avatar: root 0, hips 1 (the root motion node), a leg 2; the chain is root → hips.
    animationtest::SkeletonBlock avatarSkeleton(3, {-1, 0, 1}, {1, 2, 3});
    animationtest::SkeletonBlock chainSkeleton(2, {-1, 0}, {1, 2});
    SkeletonPose* pose = SkeletonPose::Create(&avatarSkeleton.skeleton, alloc);
    AvatarConstant* avatar =
        CreateAvatarConstant(&avatarSkeleton.skeleton, pose, pose, nullptr, &chainSkeleton.skeleton, 1, IdentityXform(), alloc);
    ASSERT_NE(avatar, nullptr);
    ASSERT_FALSE(avatar->m_AvatarSkeletonPose.IsNull());
    ValueArrayConstant* positions = CreateValueArrayConstant(kPositionValue, 2, alloc);
    ValueArray* values = CreateValueArray(positions, alloc);
    values->m_PositionValues[0] = {0, 0, 0, 0};
    values->m_PositionValues[1] = {5, 1, 0, 0};
    // The map leads from skeleton nodes to entries of the value array. Only root and hips get a
    // position here; the leg's entry keeps its default.
    NodeValueIndex map[3];
    map[0].m_T = 0;
    map[1].m_T = 1;
    xform motion = IdentityXform();
    motion.t = {2, 0, 0, 0};
    motion.q = evaltest::AxisAngle({0, 1, 0, 0}, float(M_PI) / 2);
    // The hips end up at (0, 1, 3): subtracting the motion leaves (3, 1, 0), and undoing the
    // quarter turn about y carries x over to z.
    BakeMotionIntoRootChain(*avatar, map, motion, *values, alloc);
    // The hips at (5, 1, 0) seen from the motion: 3 along x, turned a quarter about y.
    evaltest::ExpectNear3(hmath::ToFloat4(values->m_PositionValues[1]), Rotate(QuatConjugate(motion.q), {3, 1, 0, 0}), 1e-5f);
    // The chain root is written as the identity.
    evaltest::ExpectNear3(hmath::ToFloat4(values->m_PositionValues[0]), {0, 0, 0, 0}, 0);
    DestroyAvatarConstant(avatar, alloc);
}

// Blending subtracts the phase's share of the rise over the loop. At 0.5 the raw sample is 5 and
// 0.5 × 2 is taken off, which leaves 4. Time 1.25 wraps to phase 0.25, so the unblended value is 4
// + 2 × 0.25 = 4.5. The case at 0.999 tests the end of the loop just before the time wraps to the
// start.
TEST_F(PlayablesFixture, LoopBlendingBringsALoopsEndBackToItsStart)
{
    struct Case
    {
        bool blend;
        double time;
        float expected;
    };
    // The clip rises 4 → 6 over its loop; blended, each value moves by the phase's share of 6 − 4 back.
    const Case cases[] = {{true, 0.0, 4.0f}, {true, 0.5, 4.0f}, {true, 0.999, 4.0f}, {true, 1.25, 4.0f}, {false, 0.5, 5.0f}, {false, 1.25, 4.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << (c.blend ? " blended" : ""));
        AnimationClip& clip = Clip(4, 2, 0, 1, true);
        clip.GetRuntimeMuscleClip()->m_LoopBlend = c.blend;
        AnimationClipPlayable* p = ClipPlayable(clip);
        p->SetTime(c.time);
        MiniAnimator animator(1, {&clip});
        animator.EvaluateTree(*p);
        EXPECT_NEAR(animator.Value(0), c.expected, 1e-3f);
    }
}
} // namespace playables_tests
