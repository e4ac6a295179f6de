// A clip written by mkplayerdata (a float rising 0 → 2 over one looping
// second), read back by the player's reader and played by the director in a
// graph whose animation output targets the test animator.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Animation/Playables/MiniAnimator.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// Refers to the registrar so that the linker brings in the object file defining it, even from a
// static library. The attribute keeps the pointer although nothing reads it.
[[gnu::used]] static ModuleClassRegistrar* const* const kPlaybackClipExtras = &gPlayerDataClipExtras;

TEST(AnimationClipPlayback, AWrittenClipPlaysThroughTheDirectorFrameByFrame)
{
    testsupport::TempFolder folder("clip-playback");
    const std::string text = "file sharedassets0.assets\n"
                             "object 1 AnimationClip\n  m_Name Rise\n"
                             "  curve float body m_Weight Animator\n  key 0 0 2 2\n  key 1 2 2 2\n"
                             "  curve position arm\n  key 0 1 1 1\n  key 1 1 1 1\n"
                             "  loop\n";
    StartPlayerDataClasses();
    PlayerDataDescription description;
    std::string error;
    // Writing is attempted only if parsing succeeded, and either failure leaves its reason in the
    // error shown by the assertion.
    ASSERT_TRUE(ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, folder.root().string(), error)) << error;
    ReadBack back(folder.root().string(), "sharedassets0.assets", TypeOf<AnimationClip>(), {});
    AnimationClip* clip = dynamic_object_cast<AnimationClip>(back.object);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetRuntimeMuscleClip(), nullptr);

    playables_test::MiniAnimator animator(1, {clip});
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    graph->SetTimeMode(kTimeModeGameTime);
    graph->SetPhase(3);
    auto* output = static_cast<AnimationPlayableOutput*>(
        PlayableOutput::Create<AnimationPlayableOutput>(*graph, AnimationPlayableOutput::DefaultNameHash(), graph).Resolve());
    auto* playable = graph->CreatePlayable<AnimationClipPlayable>();
    playable->SetClip(clip);
    output->SetTarget(&animator);
    ASSERT_TRUE(output->SetSourcePlayable(playable));
    struct Sample
    {
        double time;
        float x;
    };
    std::vector<Sample> samples;
    // Time and value are taken in the same evaluation, so each sample can be checked against its
    // own time.
    animator.onEvaluated = [&](AnimationPlayable&) { samples.push_back({playable->GetTime(), animator.Value(0)}); };
    graph->Play();
    // 50 frames of 0.02 seconds cover exactly one loop of the clip.
    for (int frame = 0; frame < 50; ++frame)
        director_tests::RunFrame(director_tests::PlayingFrame(0.02f));

    ASSERT_EQ(samples.size(), 50u);
    EXPECT_EQ(animator.updatePasses, 50);
    for (size_t k = 0; k < samples.size(); ++k)
    {
        SCOPED_TRACE(testing::Message() << "frame " << k << " at " << samples[k].time);
        // Time advances before the evaluation: sample 0 is at 0.02, not at 0.
        EXPECT_NEAR(samples[k].time, 0.02 * double(k + 1), 1e-5);
        // The playable's time reaches the clip as a float.
        EXPECT_NEAR(samples[k].x, 2.0f * std::fmod(float(samples[k].time), 1.0f), 1e-4f);
    }
    // The graph goes first, while the clip and the animator its playable and output refer to are
    // still alive.
    director_tests::DestroyNow(graph);
}
