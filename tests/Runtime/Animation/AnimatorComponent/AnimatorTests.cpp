// The animator component: its stored record with the older update-mode
// form, damaged records, and the trigger calls fanned out over the
// controller playables of its bound outputs with their result codes and
// warnings (VR_ANIMATOR_FUZZ_RUNS damaged copies).
#include <gtest/gtest.h>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/StoredReference.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Runtime/Animation/Playables/ControllerPlayableFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

// Holds a reference to the animator's registrar so that its class is linked in.
[[gnu::used]] static ModuleClassRegistrar* const kAnimatorTestRegistrars[] = { &gAnimatorClasses };

namespace
{
namespace animator_tests
{
using namespace animation;
using namespace controller_playable_test;

// Named arrays, because a string literal cannot be a template argument of TransferStoredReference.
constexpr char kAvatarRef[] = "PPtr<Avatar>";
constexpr char kControllerRef[] = "PPtr<RuntimeAnimatorController>";

// The second form of the record: physics animation as a bool, maybe no
// hierarchy flag.
struct SecondFormAnimator
{
    // The defaults describe a complete older record. The two store flags leave out a field
    // altogether, rather than storing it as false, and are not stored themselves.
    uint8_t enabled = 1;
    int32_t avatar = 0, controller = 0, cullingMode = 1, updateMode = 2;
    bool animatePhysics = false, storeAnimatePhysics = true, storeHierarchyFlag = true;
    bool applyRootMotion = true, hasTransformHierarchy = false;
    static const char* GetTypeString() { return "Animator"; }
    template<class T>
    void Transfer(T& t)
    {
        // The version tells the reader which layout the record has; 2 is what brings in the older
        // rule for the update mode.
        t.SetVersion(2);
        t.Transfer(enabled, "m_Enabled");
        t.Align();
        TransferStoredReference<kAvatarRef>(avatar, "m_Avatar", t);
        TransferStoredReference<kControllerRef>(controller, "m_Controller", t);
        t.Transfer(cullingMode, "m_CullingMode");
        t.Transfer(updateMode, "m_UpdateMode");
        // The type tree and the bytes both come from this function, so a skipped field is missing
        // from both and the two still agree.
        if (storeAnimatePhysics)
            t.Transfer(animatePhysics, "m_AnimatePhysics");
        t.Transfer(applyRootMotion, "m_ApplyRootMotion");
        t.Align();
        if (storeHierarchyFlag)
            t.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        t.Align();
    }
};

// Writes the older struct to bytes and reads them into a real animator through the tree generated
// from that same struct. Fields are found by name, so a record that lacks one can still be read.
// The struct must be fully set before the call, since tree and bytes are both taken from it.
void ReadSecondForm(Animator& into, SecondFormAnimator& older)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(older, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A failed ASSERT leaves this helper alone; the calling test goes on and checks the unread
    // animator.
    ASSERT_TRUE(WriteValueToBytes(older, bytes, 0));
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(TypeTreeIterator(&tree, 0), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    into.TransferCheckedRead(reader);
}

// Reads stored bytes (owner links skipped) into an animator.
void ReadStoredAnimator(Animator& into, const dynamic_array<uint8_t>& data)
{
    // This path has no type tree, so the bytes are read by position and the reader must get the
    // same kSkipOwnerLinks flag they were written with.
    MemoryCacheReader cache(data);
    BinaryStreamReader reader(kSkipOwnerLinks, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, data.size());
    into.TransferRead(reader);
    reader.GetCachedReader().Close();
}

class AnimatorRecord : public cliptest::ObjectFixture
{
protected:
    Animator& NewAnimator() { return Keep(cliptest::NewObjectOf<Animator>()); }
};
} // namespace animator_tests
} // namespace

using namespace animator_tests;
using animator_tests::Hash;

// Each reference takes 12 bytes, a 4-byte file ID and an 8-byte path ID. Two of them and the two
// int32 modes make 32, leaving 8 of the 40 for the flags and their padding. b is a new animator,
// so the settings it shares with a after the read come from the bytes.
TEST_F(AnimatorRecord, FortyBytesAfterTheBehaviourPartRoundTrip)
{
    Animator& a = NewAnimator();
    a.SetCullingMode(Animator::kCullCompletely);
    a.SetUpdateMode(Animator::kUpdateUnscaledTime);
    a.SetApplyRootMotion(true);
    a.m_HasTransformHierarchy = false;
    a.SetEnabled(false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(a, bytes, kSkipOwnerLinks, nullptr));
    // m_Enabled and its align, then the animator's own 40 bytes.
    EXPECT_EQ(bytes.size(), 4u + 40u);
    Animator& b = NewAnimator();
    ReadStoredAnimator(b, bytes);
    EXPECT_EQ(b.GetCullingMode(), Animator::kCullCompletely);
    EXPECT_EQ(b.GetUpdateMode(), Animator::kUpdateUnscaledTime);
    EXPECT_TRUE(b.GetApplyRootMotion());
    EXPECT_FALSE(b.m_HasTransformHierarchy);
    EXPECT_TRUE(b.GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(b.GetEnabled());
}

TEST_F(AnimatorRecord, WithoutFileReferencesTheControllersIDIsTheFileID)
{
    Animator& a = NewAnimator();
    a.SetControllerInstanceID(4242);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(a, bytes, kSkipOwnerLinks, nullptr));
    // The controller's reference covers bytes 16 to 27: 4 for m_Enabled, 12 for m_Avatar, then its
    // own 12.
    ASSERT_GE(bytes.size(), 28u);
    int32_t fileID = 0;
    int64_t pathID = -1;
    // After m_Enabled (4) and m_Avatar (12).
    std::memcpy(&fileID, bytes.data() + 16, 4);
    // Copied out, since offset 20 is not a multiple of 8 and an int64_t may not be read there
    // directly.
    std::memcpy(&pathID, bytes.data() + 20, 8);
    EXPECT_EQ(fileID, 4242);
    EXPECT_EQ(pathID, 0);
}

// An older record's mode comes from m_AnimatePhysics alone: true gives 1, false or a missing field
// gives 0. The stored m_UpdateMode of 2 must not show through.
TEST_F(AnimatorRecord, SecondFormTakesTheUpdateModeFromThePhysicsFlag)
{
    struct Case
    {
        bool stored, animatePhysics;
        int32_t expected;
    };
    for (const Case& c : { Case{ true, true, 1 }, Case{ true, false, 0 }, Case{ false, false, 0 } })
    {
        Animator& a = NewAnimator();
        SecondFormAnimator older;
        older.storeAnimatePhysics = c.stored;
        older.animatePhysics = c.animatePhysics;
        older.updateMode = 2; // stale beside the flag
        ReadSecondForm(a, older);
        EXPECT_EQ(a.GetUpdateMode(), c.expected) << c.stored << c.animatePhysics;
        EXPECT_EQ(a.GetCullingMode(), 1);
        EXPECT_TRUE(a.GetApplyRootMotion());
        EXPECT_FALSE(a.m_HasTransformHierarchy);
    }
}

// A field the record lacks leaves the member at the value a new animator has, here true.
TEST_F(AnimatorRecord, AMissingHierarchyFlagStaysTrue)
{
    Animator& a = NewAnimator();
    SecondFormAnimator older;
    older.storeHierarchyFlag = false;
    ReadSecondForm(a, older);
    EXPECT_TRUE(a.m_HasTransformHierarchy);
}

// One animator takes all the damaged copies in turn, so each read also starts from whatever the
// one before left behind. It has no outputs, so SetTrigger must keep giving the same code.
TEST_F(AnimatorRecord, DamagedRecordsReadWithoutHarm)
{
    Animator& a = NewAnimator();
    a.SetControllerInstanceID(7);
    a.SetUpdateMode(Animator::kUpdatePhysics);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBytes(a, bytes, kSkipOwnerLinks, nullptr));
    Animator& b = NewAnimator();
    testsupport::ForEachDamagedCopy(bytes, "VR_ANIMATOR_FUZZ_RUNS", 300, 95u, [&](const dynamic_array<uint8_t>& damaged) {
        ReadStoredAnimator(b, damaged);
        // Whatever was read, the parameter calls stay safe.
        EXPECT_EQ(b.SetTrigger(1), kAnimatorHasNoOutputs);
    });
}

TEST(AnimatorParameters, StringToHashIsTheCRC32OfTheName)
{
    // A null name has to be answered with 0 rather than read.
    EXPECT_EQ(Animator::StringToHash(nullptr), 0u);
    EXPECT_EQ(Animator::StringToHash(""), 0u);
    EXPECT_EQ(Animator::StringToHash("Go"), 0x23ECB7F4u);
}

namespace
{
namespace animator_tests
{
using namespace animation;
using namespace controller_playable_test;

// Offers parameters for the different outcomes of a trigger call: Go and the caller's own name are
// triggers, Flag is a bool, which is accepted too, and Speed a float, which is refused. Go is also
// the condition from A to B, so a trigger that stays set shows as a state change.
Description TwoTriggers(const char* other)
{
    Description d;
    d.parameters = { { "Go", kTriggerValue, 0 }, { "Flag", kBoolValue, 0 }, { "Speed", kFloatValue, 0 }, { other, kTriggerValue, 0 } };
    d.layers = { LayerOf("Base", { "A", "B" }) };
    d.layers[0].transitions = { TransitionOf("A", "B", { { kConditionIf, "Go", 0 } }, 0) };
    return d;
}

class AnimatorFanOut : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The clip fixture records the animator's messages; the animator's own handlers come back.
        Animator::InitializeClass();
    }
    void TearDown() override
    {
        ControllerFixture::TearDown();
        // The destroyed animators queued their graphs' destruction.
        GetDirectorManager().ApplyPendingCommands();
    }
    Animator& NewAnimator() { return Keep(cliptest::NewObjectOf<Animator>()); }
    // Wires the chain by hand in the fixture's graph: controller playable, output, animator as
    // target. Calling it again adds a second output to the same animator, and a different last
    // name then gives the two controllers different parameters.
    AnimatorControllerPlayable& Bind(Animator& animator, const char* other = "Only")
    {
        AnimatorControllerPlayable& playable = Play(&Controller(TwoTriggers(other)));
        auto* output = static_cast<AnimationPlayableOutput*>(
            PlayableOutput::Create<AnimationPlayableOutput>(*m_Graph, AnimationPlayableOutput::DefaultNameHash(), m_Graph).Resolve());
        output->SetTarget(&animator);
        EXPECT_TRUE(output->SetSourcePlayable(&playable));
        return playable;
    }
    // Triggers are read through GetBool like bools, and a failed lookup fails the test instead of
    // passing for false.
    static bool Value(AnimatorControllerPlayable& p, const char* name)
    {
        bool v = false;
        EXPECT_EQ(p.GetBool(Hash(name), v), kParameterSucceeded);
        return v;
    }
};
} // namespace animator_tests
} // namespace

TEST_F(AnimatorFanOut, CodesAndWarningsOfTheTriggerCalls)
{
    struct Case
    {
        const char* name;
        int32_t code;
        const char* warning; // null: nothing is logged
    };
    const Case cases[] = {
        { "Go", kParameterSucceeded, nullptr },
        { "Flag", kParameterSucceeded, nullptr },
        { "x", kParameterDoesNotExist, "Parameter 'x' does not exist." },
        { "Speed", kParameterTypeMismatch, "Parameter type 'Speed' does not match." },
    };
    Animator& animator = NewAnimator();
    Bind(animator);
    for (const Case& c : cases)
    {
        EXPECT_EQ(animator.SetTrigger(Hash(c.name)), c.code) << c.name;
        EXPECT_EQ(animator.ResetTrigger(Hash(c.name)), c.code) << c.name;
        // Opened after the calls by ID, so it counts the string calls alone: one warning from
        // setting and one from resetting make 2.
        ConsoleCapture console;
        animator.SetTriggerString(c.name);
        animator.ResetTriggerString(c.name);
        if (c.warning == nullptr)
            EXPECT_EQ(console.Count("Parameter"), 0u) << console.Get();
        else
            EXPECT_EQ(console.Count(c.warning), 2u) << console.Get();
    }
}

// There are two kinds of nothing: without outputs the call returns kAnimatorHasNoOutputs, while an
// output that leads to no controller playable gives 0, a result with no code set. Neither may log
// a warning, since no parameter was looked up.
TEST_F(AnimatorFanOut, WithoutOutputsOrControllerPlayablesNothingIsTriedOrReported)
{
    Animator& lone = NewAnimator();
    EXPECT_EQ(lone.SetTrigger(Hash("Go")), kAnimatorHasNoOutputs);
    EXPECT_EQ(lone.ResetTrigger(Hash("Go")), kAnimatorHasNoOutputs);
    // An output whose source has no controller playable below it.
    Animator& clipOnly = NewAnimator();
    auto* output = static_cast<AnimationPlayableOutput*>(
        PlayableOutput::Create<AnimationPlayableOutput>(*m_Graph, AnimationPlayableOutput::DefaultNameHash(), m_Graph).Resolve());
    output->SetTarget(&clipOnly);
    ASSERT_TRUE(output->SetSourcePlayable(m_Graph->CreatePlayable<AnimationClipPlayable>()));
    ASSERT_TRUE(clipOnly.HasBoundPlayables());
    EXPECT_EQ(clipOnly.SetTrigger(Hash("Go")), 0);
    ConsoleCapture console;
    lone.SetTriggerString("x");
    clipOnly.SetTriggerString("x");
    EXPECT_EQ(console.Count("Parameter"), 0u) << console.Get();
}

TEST_F(AnimatorFanOut, SetThenResetInOneFrameLeavesFalse)
{
    Animator& animator = NewAnimator();
    AnimatorControllerPlayable& p = Bind(animator);
    animator.SetTriggerString("Go");
    animator.ResetTriggerString("Go");
    EXPECT_FALSE(Value(p, "Go"));
    // No machine ran between set and reset, so the update finds the trigger false and stays in A.
    p.UpdateStateMachines(0.1f);
    EXPECT_EQ(Machine(p).m_CurrentStateIndex, StateIndex(p, "Base.A"));
}

TEST_F(AnimatorFanOut, ADisabledAnimatorStillStores)
{
    Animator& animator = NewAnimator();
    AnimatorControllerPlayable& p = Bind(animator);
    animator.SetEnabled(false);
    EXPECT_EQ(animator.SetTrigger(Hash("Go")), kParameterSucceeded);
    EXPECT_TRUE(Value(p, "Go"));
}

// The codes of the playables are combined with bitwise or, so OnlyFirst yields success from the
// first and does-not-exist from the second in one value. The string call stays silent as soon as
// one playable took the trigger.
TEST_F(AnimatorFanOut, TwoOutputsBothGetItAndPartialSuccessIsSilent)
{
    Animator& animator = NewAnimator();
    AnimatorControllerPlayable& first = Bind(animator, "OnlyFirst");
    AnimatorControllerPlayable& second = Bind(animator, "OnlySecond");
    ASSERT_EQ(animator.GetControllerPlayables().size(), 2u);
    EXPECT_EQ(animator.SetTrigger(Hash("Go")), kParameterSucceeded);
    EXPECT_TRUE(Value(first, "Go"));
    EXPECT_TRUE(Value(second, "Go"));
    ConsoleCapture console;
    EXPECT_EQ(animator.SetTrigger(Hash("OnlyFirst")), kParameterSucceeded | kParameterDoesNotExist);
    animator.SetTriggerString("OnlyFirst");
    EXPECT_EQ(console.Count("Parameter"), 0u) << console.Get();
    EXPECT_TRUE(Value(first, "OnlyFirst"));
}

namespace
{
namespace animator_tests
{
// An animator on an active game object, awoken with the given controller.
class AnimatorGraph : public AnimatorFanOut
{
protected:
    // The animator joins before the object is made active, so Awake is called by hand, after the
    // controller and update mode are set; the graph is built from both.
    Animator& Awoken(AnimatorController* controller, int32_t updateMode = Animator::kUpdateNormal)
    {
        Animator& animator = NewAnimator();
        GameObject& go = Keep(cliptest::NewObjectOf<GameObject>());
        go.AppendComponent(animator);
        go.SetSelfActiveInternal(true);
        go.ClearCachedActive();
        animator.SetControllerInstanceID(controller != nullptr ? controller->GetInstanceID() : 0);
        animator.SetUpdateMode(updateMode);
        animator.Awake(0);
        return animator;
    }
};
} // namespace animator_tests
} // namespace

TEST_F(AnimatorGraph, AwakeBuildsTheOutputAndTheControllerPlayable)
{
    Animator& animator = Awoken(&Controller(TwoTriggers("Only")));
    PlayableGraph* graph = animator.GetGraph().Resolve();
    ASSERT_NE(graph, nullptr);
    AnimationPlayableOutput* output = animator.GetOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetNameHash(), Animator::StringToHash("AnimatorOuput"));
    // All of this is there after Awake alone; no frame has run.
    ASSERT_NE(animator.GetControllerPlayable(), nullptr);
    EXPECT_EQ(output->GetSourcePlayable(), animator.GetControllerPlayable());
    ASSERT_EQ(animator.GetControllerPlayables().size(), 1u);
    EXPECT_TRUE(animator.HasBoundPlayables());
    EXPECT_TRUE(graph->IsPlaying());
    EXPECT_EQ(graph->GetPhase(), 3);
    EXPECT_EQ(graph->GetTimeMode(), kTimeModeGameTime);
    EXPECT_EQ(animator.SetTrigger(Hash("Go")), kParameterSucceeded);
    // Disabling stops the graph rather than tearing it down: the same graph plays again once
    // enabled.
    animator.SetEnabled(false);
    EXPECT_FALSE(graph->IsPlaying());
    animator.SetEnabled(true);
    EXPECT_TRUE(graph->IsPlaying());
}

// Physics mode puts the graph in phase 0 and the other two in phase 3; of the checked settings,
// unscaled time differs from normal in its clock alone. The graph is built even without a
// controller.
TEST_F(AnimatorGraph, UpdateModesChooseThePhaseAndTheClock)
{
    struct Case
    {
        int32_t mode, phase, timeMode;
    };
    for (const Case& c : { Case{ 0, 3, kTimeModeGameTime }, Case{ 1, 0, kTimeModeGameTime }, Case{ 2, 3, kTimeModeUnscaledGameTime } })
    {
        Animator& animator = Awoken(nullptr, c.mode);
        PlayableGraph* graph = animator.GetGraph().Resolve();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->GetPhase(), c.phase) << c.mode;
        EXPECT_EQ(graph->GetTimeMode(), c.timeMode) << c.mode;
        // Without a controller there is nothing to play.
        EXPECT_FALSE(graph->IsPlaying());
        EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).fullPathID, 0u);
    }
}

TEST_F(AnimatorGraph, PlayAndTheStateQueryGoThroughTheControllerPlayable)
{
    Animator& animator = Awoken(&Controller(TwoTriggers("Only")));
    EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).fullPathID, Hash("Base.A"));
    animator.Play(Hash("Base.B"), 0, 0.25f);
    // The update of length 0 carries out the request, so B can be seen without time passing.
    animator.GetControllerPlayable()->UpdateStateMachines(0);
    EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).fullPathID, Hash("Base.B"));
}

TEST_F(AnimatorGraph, ADestroyedControllerReleasesThePlayableAndKeepsTheGraph)
{
    AnimatorController& controller = Controller(TwoTriggers("Only"));
    Animator& animator = Awoken(&controller);
    const PlayableGraphHandle graph = animator.GetGraph();
    DestroyObjectChecked(&controller);
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    EXPECT_TRUE(animator.GetControllerPlayables().empty());
    EXPECT_TRUE(graph.IsValid());
    EXPECT_EQ(animator.GetGraph().Resolve(), graph.Resolve());
    // With the playable gone, Play, the state query and the trigger call must still return
    // quietly.
    animator.Play(Hash("Base.B"), 0, 0);
    EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).fullPathID, 0u);
    ConsoleCapture console;
    animator.SetTriggerString("Go");
    EXPECT_EQ(console.Count("Parameter"), 0u) << console.Get();
}

TEST_F(AnimatorGraph, DestroyingTheAnimatorQueuesItsGraphsDestruction)
{
    Animator& animator = Awoken(&Controller(TwoTriggers("Only")));
    const PlayableGraphHandle graph = animator.GetGraph();
    DestroyObjectChecked(&animator);
    // The handle is invalid at once, although the queued destruction is carried out later, in
    // TearDown.
    EXPECT_FALSE(graph.IsValid());
}

TEST_F(AnimatorGraph, StopPlaybackTurnsTheRecorderOffAndStopsABackwardsSpeed)
{
    AnimatorController& controller = Controller(TwoTriggers("Only"));
    Animator& animator = Awoken(&controller);
    EXPECT_EQ(animator.GetRuntimeAnimatorController(), &controller);
    animator.SetSpeed(-2);
    animator.StopPlayback();
    EXPECT_EQ(animator.GetSpeed(), 0.0f);
    EXPECT_EQ(animator.GetRecorderMode(), 0);
    animator.SetSpeed(1.5f);
    animator.StopPlayback();
    EXPECT_EQ(animator.GetSpeed(), 1.5f);
    // The ID belongs to a live object of another class, so resolving it as a controller must give
    // null, not a wrongly typed pointer.
    animator.SetControllerInstanceID(animator.GetInstanceID()); // not a controller
    EXPECT_EQ(animator.GetRuntimeAnimatorController(), nullptr);
}
