// The animator's two passes run by the director: the generic avatar of its
// hierarchy binds the clips' transform curves, the values blend by output
// weight within one job entry per animator, writes are grouped by transform
// hierarchy, and culling by renderer visibility holds back the write (mode 1)
// or both passes (mode 2).
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "tests/Runtime/Animation/AnimatorComponent/HoldingClip.h"
#include "tests/Runtime/Animation/Playables/ControllerPlayableFixture.h"

// The array refers to the class registrars so that the linker brings in the animator and renderer
// classes; gnu::used keeps the array although no code reads it.
[[gnu::used]] static ModuleClassRegistrar* const kAnimatorPassRegistrars[] = { &gAnimatorClasses, &gRendererClasses };

namespace
{
namespace animator_pass_tests
{
using namespace animation;
using namespace controller_playable_test;

// An animator on "Mover" whose child "Cube" its clips move.
struct Rig
{
    // The objects are handed to the fixture's Keep when they are made; this struct owns none of
    // them.
    GameObject* mover;
    Transform* root;
    Animator* animator;
    GameObject* cube;
    Transform* cubeTransform;
};

class AnimatorPasses : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // Has to follow the base SetUp, which puts recording handlers in place of the animator's
        // own; without this call the animator under test would not react to its messages.
        Animator::InitializeClass();
    }
    void TearDown() override
    {
        ControllerFixture::TearDown();
        // Animators destroyed by the base TearDown leave their graphs queued for destruction, so
        // the queue is emptied after it.
        GetDirectorManager().ApplyPendingCommands();
    }

    AnimationClip& HoldingClip(float x) { return Keep(NewHoldingClip("Cube", x)); }

    // One state "A" playing a clip that holds Cube at `x`.
    AnimatorController& HoldingController(float x)
    {
        Description d;
        d.layers = { LayerOf("Base", { "A" }) };
        AnimatorController& c = Controller(d, 0);
        // The clip goes in after Controller has built the asset, and Awake then runs over the
        // filled list.
        c.m_AnimationClips.push_back(PPtr<AnimationClip>(&HoldingClip(x)));
        c.Awake(0);
        return c;
    }

    GameObject& ActiveObject(const char* name)
    {
        GameObject& go = Keep(cliptest::NewObjectOf<GameObject>());
        go.SetName(name);
        Transform& t = Keep(cliptest::NewObjectOf<Transform>());
        go.AppendComponent(t);
        go.SetSelfActiveInternal(true);
        // Cleared after the flag is set, so that an active state cached before cannot be read
        // again.
        go.ClearCachedActive();
        return go;
    }

    // Builds the hierarchy first and configures the animator before it joins, because joining the
    // active object awakes it: by then the parent, the Cube, the controller and both modes have to
    // be in place. A null controller becomes instance ID 0.
    Rig NewRig(AnimatorController* controller, int32_t cullingMode = Animator::kCullAlwaysAnimate, Transform* parent = nullptr,
               int32_t updateMode = Animator::kUpdateNormal)
    {
        Rig rig{};
        rig.mover = &ActiveObject("Mover");
        rig.root = rig.mover->QueryComponent<Transform>();
        if (parent != nullptr)
            rig.root->SetParent(parent);
        rig.cube = &ActiveObject("Cube");
        rig.cubeTransform = rig.cube->QueryComponent<Transform>();
        rig.cubeTransform->SetParent(rig.root);
        rig.animator = &Keep(cliptest::NewObjectOf<Animator>());
        rig.animator->SetControllerInstanceID(controller != nullptr ? controller->GetInstanceID() : 0);
        rig.animator->SetCullingMode(cullingMode);
        rig.animator->SetUpdateMode(updateMode);
        // Joining the active object awakes it.
        rig.mover->AppendComponent(*rig.animator);
        return rig;
    }

    // Callers run SetupCulling after this, so that the animator collects the new renderer into its
    // culling list.
    MeshRenderer& RendererOn(GameObject& go)
    {
        MeshRenderer& renderer = Keep(cliptest::NewObjectOf<MeshRenderer>());
        go.AppendComponent(renderer);
        return renderer;
    }

    static void Frame() { director_tests::RunFrame(director_tests::PlayingFrame(0.02f)); }
    static float CubeX(const Rig& rig) { return rig.cubeTransform->GetLocalPosition().x; }
};
} // namespace animator_pass_tests
} // namespace

using namespace animator_pass_tests;

TEST_F(AnimatorPasses, TheGenericAvatarBindsTheChildAndTheWritePassMovesIt)
{
    Rig rig = NewRig(&HoldingController(3));
    // Awake alone has not moved the Cube; the write comes with the frame.
    EXPECT_EQ(CubeX(rig), 0.0f);
    Frame();
    ASSERT_TRUE(rig.animator->IsBound());
    EXPECT_FLOAT_EQ(CubeX(rig), 3.0f);
    // The root has no curve and is not moved.
    EXPECT_EQ(rig.root->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(Animator::GetLastWritePassCounters().writeJobs, 1u);
}

TEST_F(AnimatorPasses, TwoOutputsAreOneEntryOfTwoPairsBlendedByWeight)
{
    Rig rig = NewRig(&HoldingController(3));
    PlayableGraph* graph = rig.animator->GetGraph().Resolve();
    ASSERT_NE(graph, nullptr);
    auto* second = static_cast<AnimationPlayableOutput*>(
        PlayableOutput::Create<AnimationPlayableOutput>(*graph, AnimationPlayableOutput::DefaultNameHash(), graph).Resolve());
    auto* clip = graph->CreatePlayable<AnimationClipPlayable>();
    clip->SetClip(&HoldingClip(5));
    // Naming the animator as target adds the output to its bound outputs, next to the one it made
    // for its controller.
    second->SetTarget(rig.animator);
    ASSERT_TRUE(second->SetSourcePlayable(clip));
    // The weights add up to 1, so the result is 0.25 * 3 + 0.75 * 5 = 4.5; both outputs belong to
    // one animator and make one entry with two pairs.
    rig.animator->GetOutput()->SetWeight(0.25f);
    second->SetWeight(0.75f);
    ASSERT_EQ(rig.animator->GetBoundOutputs().size(), 2u);
    Frame();
    const Animator::PassCounters& counters = Animator::GetLastWritePassCounters();
    EXPECT_EQ(counters.entries, 1u);
    EXPECT_EQ(counters.pairs, 2u);
    EXPECT_EQ(counters.writeJobs, 1u);
    EXPECT_FLOAT_EQ(CubeX(rig), 0.25f * 3 + 0.75f * 5);
}

// Jobs are split by the topmost transform: a and inner share one root and b has its own, so three
// entries need two jobs.
TEST_F(AnimatorPasses, WriteJobsAreOnePerDistinctHierarchy)
{
    AnimatorController& controller = HoldingController(2);
    Rig a = NewRig(&controller);
    Rig b = NewRig(&controller);
    // An animator inside a's hierarchy shares its write job.
    Rig inner = NewRig(&controller, Animator::kCullAlwaysAnimate, a.cubeTransform);
    Frame();
    const Animator::PassCounters& counters = Animator::GetLastWritePassCounters();
    EXPECT_EQ(counters.entries, 3u);
    EXPECT_EQ(counters.writeJobs, 2u);
    for (const Rig* rig : { &a, &b, &inner })
        EXPECT_FLOAT_EQ(CubeX(*rig), 2.0f);
}

// Mode 1 holds back the write and not the evaluation: after two unseen frames the Cube is still at
// 0 and the write pass has no entries, while the state's time has moved. Becoming visible writes
// the pose right away, without another frame.
TEST_F(AnimatorPasses, CullingOneRunsTheStateMachineUnseenAndWritesOnceARendererIsSeen)
{
    Rig rig{};
    rig = NewRig(&HoldingController(3), Animator::kCullUpdateTransforms);
    MeshRenderer& renderer = RendererOn(*rig.cube);
    rig.animator->SetupCulling();
    ASSERT_EQ(rig.animator->GetCullingRenderers().size(), 1u);
    EXPECT_FALSE(rig.animator->IsVisible());
    Frame();
    Frame();
    EXPECT_EQ(CubeX(rig), 0.0f);
    EXPECT_EQ(Animator::GetLastWritePassCounters().entries, 0u);
    // The state machine ran: its clock moved on.
    EXPECT_GT(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    renderer.RendererBecameVisible();
    EXPECT_TRUE(rig.animator->IsVisible());
    EXPECT_FLOAT_EQ(CubeX(rig), 3.0f);
}

// Mode 2 stops the evaluation as well, so the state's time is still 0 after two frames.
TEST_F(AnimatorPasses, CullingTwoNeitherAdvancesNorWritesUnseen)
{
    Rig rig = NewRig(&HoldingController(3), Animator::kCullCompletely);
    RendererOn(*rig.cube);
    rig.animator->SetupCulling();
    Frame();
    Frame();
    EXPECT_EQ(CubeX(rig), 0.0f);
    EXPECT_EQ(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
}

// Visibility follows the remaining renderers: the second is the seen one, and with it gone the
// animator is unseen again.
TEST_F(AnimatorPasses, ADestroyedRendererLeavesTheCullingList)
{
    Rig rig = NewRig(&HoldingController(3), Animator::kCullUpdateTransforms);
    MeshRenderer& first = RendererOn(*rig.mover);
    MeshRenderer& second = RendererOn(*rig.cube);
    rig.animator->SetupCulling();
    ASSERT_EQ(rig.animator->GetCullingRenderers().size(), 2u);
    second.RendererBecameVisible();
    EXPECT_TRUE(rig.animator->IsVisible());
    // The list holds instance IDs, not pointers, and this one is what must remain.
    const int32_t firstID = first.GetInstanceID();
    DestroyObjectChecked(&second);
    ASSERT_EQ(rig.animator->GetCullingRenderers().size(), 1u);
    EXPECT_EQ(rig.animator->GetCullingRenderers()[0], firstID);
    // The one left is not seen.
    EXPECT_FALSE(rig.animator->IsVisible());
}

// The clip moves the Cube alone, so root motion has nothing to add and the position set by hand on
// the root must survive either setting.
TEST_F(AnimatorPasses, WithoutRootMotionOrWithStillVelocitiesTheRootStays)
{
    for (bool applyRootMotion : { false, true })
    {
        Rig rig = NewRig(&HoldingController(3));
        rig.animator->SetApplyRootMotion(applyRootMotion);
        rig.root->SetLocalPosition(Vector3f(1, 2, 3));
        Frame();
        EXPECT_EQ(rig.root->GetLocalPosition(), Vector3f(1, 2, 3)) << applyRootMotion;
        EXPECT_FLOAT_EQ(CubeX(rig), 3.0f) << applyRootMotion;
    }
}

TEST_F(AnimatorPasses, ClearedBindingsAreRebuiltAtTheNextPass)
{
    Rig rig = NewRig(&HoldingController(3));
    Frame();
    ASSERT_TRUE(rig.animator->IsBound());
    rig.animator->ClearBindings();
    EXPECT_FALSE(rig.animator->IsBound());
    // Back to 0, so that 3 after the frame can come from the rebuilt bindings alone.
    rig.cubeTransform->SetLocalPosition(Vector3f(0, 0, 0));
    Frame();
    EXPECT_TRUE(rig.animator->IsBound());
    EXPECT_FLOAT_EQ(CubeX(rig), 3.0f);
}

// The bindings go at the moment of reparenting, before a frame runs, so no write can reach a
// transform that has left.
TEST_F(AnimatorPasses, AChildThatLeavesDropsTheBindings)
{
    Rig rig = NewRig(&HoldingController(3));
    Frame();
    ASSERT_TRUE(rig.animator->IsBound());
    rig.cubeTransform->SetParent(nullptr);
    EXPECT_FALSE(rig.animator->IsBound());
    // Rebound without the child, nothing moves it.
    rig.cubeTransform->SetLocalPosition(Vector3f(0, 0, 0));
    Frame();
    EXPECT_EQ(CubeX(rig), 0.0f);
}

TEST_F(AnimatorPasses, DeactivatingDropsTheBindings)
{
    Rig rig = NewRig(&HoldingController(3));
    Frame();
    ASSERT_TRUE(rig.animator->IsBound());
    rig.mover->Deactivate(0);
    EXPECT_FALSE(rig.animator->IsBound());
}

TEST_F(AnimatorPasses, AnAnimatorWithoutAHierarchyStaysUnbound)
{
    AnimatorController& controller = HoldingController(3);
    Rig rig = NewRig(&controller);
    // Cleared first, so that the frame has to bind anew and meets the flag.
    rig.animator->ClearBindings();
    rig.animator->m_HasTransformHierarchy = false;
    Frame();
    EXPECT_FALSE(rig.animator->IsBound());
    EXPECT_EQ(CubeX(rig), 0.0f);
}

// RebindAll binds at once: no frame runs between the clearing and the checks.
TEST_F(AnimatorPasses, RebindAllRebuildsEveryAnimator)
{
    AnimatorController& controller = HoldingController(3);
    Rig a = NewRig(&controller);
    Rig b = NewRig(&controller);
    Frame();
    a.animator->ClearBindings();
    b.animator->ClearBindings();
    Animator::RebindAll();
    EXPECT_TRUE(a.animator->IsBound());
    EXPECT_TRUE(b.animator->IsBound());
}

// In physics mode the animator advances once per fixed step, here 3 * 0.02 = 0.06, and with no
// steps stays at 0 and writes nothing. In normal mode it advances once per frame by 0.02, whatever
// the number of steps.
TEST_F(AnimatorPasses, PhysicsUpdateModeRunsOncePerFixedStep)
{
    struct Case
    {
        int32_t updateMode;
        int fixedSteps;
        float advanced; // normalized time of the one-second state
    };
    for (const Case& c : { Case{ Animator::kUpdatePhysics, 3, 0.06f }, Case{ Animator::kUpdatePhysics, 0, 0.0f },
                           Case{ Animator::kUpdateNormal, 3, 0.02f } })
    {
        Rig rig = NewRig(&HoldingController(3), Animator::kCullAlwaysAnimate, nullptr, c.updateMode);
        // Phase 0 is the fixed-step phase and 3 the one run once per frame.
        ASSERT_EQ(rig.animator->GetGraph().Resolve()->GetPhase(), c.updateMode == Animator::kUpdatePhysics ? 0 : 3);
        director_tests::RunFrame(director_tests::PlayingFrame(0.02f), c.fixedSteps);
        EXPECT_NEAR(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, c.advanced, 1e-5f) << c.updateMode << " " << c.fixedSteps;
        EXPECT_FLOAT_EQ(CubeX(rig), c.advanced > 0 ? 3.0f : 0.0f) << c.updateMode << " " << c.fixedSteps;
    }
}
