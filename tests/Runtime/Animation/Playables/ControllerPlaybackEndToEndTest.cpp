// The controller that mkplayerdata writes for the animator end to end
// ("Slide" gives way to "Lift" at once on the trigger "Go"), read back by
// the player's reader and played by the director for the test animator.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Animation/Playables/MiniAnimator.h"
#include "tests/support/ClipBuilder.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tests/tools/mkplayerdata/WriteDescription.h"
#include "tools/mkplayerdata/ClipExtras.h"

// Takes a controller from a text description to played frames and checks which state plays before
// and after a trigger. The description is written to a temporary folder and read back as an
// object, whose clips are then replaced by two built in memory. A playable in a game time graph
// runs that controller, and an output passes its result to the test animator. The two clips hold
// different constants, so the one float value sampled per frame tells which state is playing.
[[gnu::used]] static ModuleClassRegistrar* const* const kPlaybackControllerExtras = &gPlayerDataClipExtras;

namespace
{
namespace controller_end_to_end
{
// An @ number names an object of the same file, so @2 and @3 are the two clips below. Both are
// used twice, by a state and by a blend child, yet the controller is expected to list two clips,
// not four. Speed stays at 0.5 in this test, so the transition to Run, which needs more than 0.9,
// does not interfere.
const std::string kMover = "file sharedassets0.assets\n"
                           "object 1 AnimatorController\n  m_Name Mover\n"
                           "  parameter Go trigger\n  parameter Speed float 0.5\n"
                           "  layer Base\n  state Slide @2\n  state Lift @3\n"
                           "  state Run\n  blend1d Speed\n  child @2 0\n  child @3 1\n"
                           "  default Slide\n  transition Slide Lift duration 0 if Go\n"
                           "  transition any Run exit 0.75 greater Speed 0.9\n"
                           "object 2 AnimationClip\n  m_Name Slide\n"
                           "object 3 AnimationClip\n  m_Name Lift\n";

// A clip holding `value` over one looping second.
AnimationClip* HoldingClip(testsupport::ClipBuilder& b, float value)
{
    b.Frame(0, {{0, 0, 0, 0, value}});
    // The empty closing frame lies far beyond the clip's second, so the single key above covers
    // the whole clip.
    b.Frame(1e9f, {});
    b.delta = {{value, value}};
    b.Finish(1);
    auto* clip = static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Awake(0);
    animation::ClipMuscleConstant* constant = clip->GetOrCreateMuscleClip();
    b.PointInto(*constant);
    constant->m_StopTime = 1;
    constant->m_LoopTime = true;
    clip->SetMuscleClipSize(1);
    return clip;
}

TEST(AnimatorControllerPlayback, TheWrittenControllerSwitchesOnItsTrigger)
{
    testsupport::TempFolder folder("controller-playback");
    std::string error;
    ASSERT_TRUE(WriteDescribedPlayerData(folder, kMover, error)) << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimatorController>(), {});
    auto* controller = dynamic_object_cast<AnimatorController>(back.object);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetControllerConstant(), nullptr);
    ASSERT_EQ(controller->m_AnimationClips.size(), 2u);
    // The stored clips stand in empty: the slide holds 1 and the lift 5.
    testsupport::ClipBuilder slideData, liftData;
    AnimationClip* slide = HoldingClip(slideData, 1);
    AnimationClip* lift = HoldingClip(liftData, 5);
    // The order counts: entry 0 has to play in Slide and entry 1 in Lift. Swapped, the frames
    // would read 5 first and 1 after.
    controller->m_AnimationClips = {PPtr<AnimationClip>(slide), PPtr<AnimationClip>(lift)};

    playables_test::MiniAnimator animator(1, {slide, lift});
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    graph->SetTimeMode(kTimeModeGameTime);
    graph->SetPhase(3);
    auto* output = static_cast<AnimationPlayableOutput*>(
        PlayableOutput::Create<AnimationPlayableOutput>(*graph, AnimationPlayableOutput::DefaultNameHash(), graph).Resolve());
    auto* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
    playable->SetController(controller);
    output->SetTarget(&animator);
    ASSERT_TRUE(output->SetSourcePlayable(playable));
    std::vector<float> values;
    // The hook runs at the end of each tree evaluation, so eight frames with one evaluation each
    // leave eight values.
    animator.onEvaluated = [&](AnimationPlayable&) { values.push_back(animator.Value(0)); };
    graph->Play();
    for (int frame = 0; frame < 8; ++frame)
    {
        // The trigger is set before frame 4 runs, and the transition has duration 0, so frame 4
        // itself must already read 5, with no blended value between.
        if (frame == 4)
            AnimatorControllerPlayableSetTrigger(playable->GetHandle(), AnimatorStringToHash("Go"), "Go");
        director_tests::RunFrame(director_tests::PlayingFrame(0.02f));
    }
    ASSERT_EQ(values.size(), 8u);
    for (size_t k = 0; k < values.size(); ++k)
        EXPECT_NEAR(values[k], k < 4 ? 1.0f : 5.0f, 1e-5f) << "frame " << k;
    EXPECT_EQ(AnimatorControllerPlayableGetStateInfo(playable->GetHandle(), 0, false).nameID, AnimatorStringToHash("Lift"));
    // Taking the transition uses the trigger up, so it reads false again.
    EXPECT_FALSE(AnimatorControllerPlayableGetBool(playable->GetHandle(), AnimatorStringToHash("Go")));
    // The graph goes first, while the clips its controller plays and the animator its output
    // targets still exist.
    director_tests::DestroyNow(graph);
    DestroyObjectChecked(slide);
    DestroyObjectChecked(lift);
}
} // namespace controller_end_to_end
} // namespace
