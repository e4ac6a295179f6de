/*
 * Finds the transform below an animator that best fits an avatar's skeleton, and the playable that
 * an animator output really plays. The root search scores each transform in pre-order, by the
 * hashed paths below it or by the names of its direct children, and keeps the first of the best
 * scores. A score of zero everywhere gives null. The output tests follow a chain of playables from
 * the output's port to the first animation playable, then check the order in which evaluation
 * inputs are listed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Animator/AnimatorOutputs.h"
#include "Runtime/Animation/Animator/AvatarRootSearch.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "tests/Runtime/Animation/Director/DirectorTestSupport.h"
#include "tests/Runtime/Animation/SkeletonBlock.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

using namespace animation;

namespace
{
// A model's skeleton: its root, "Hips", "Hips/Spine", "Hips/Spine/Head".
animationtest::SkeletonBlock ModelSkeleton()
{
    // Ids are hashes of the path from the skeleton's root, with the root itself at 0. A
    // transform's name thus matters only together with the names above it, up to the candidate
    // root.
    return animationtest::SkeletonBlock(4, { -1, 0, 1, 2 },
        { 0, CRC32::OfString("Hips"), CRC32::OfString("Hips/Spine"), CRC32::OfString("Hips/Spine/Head") });
}

class RootSearchTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
    // Parents are made before their children, so going backwards destroys each child first. The
    // other way round a parent could take its children along and leave stale pointers in the list.
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
    }
    Transform& Make(const char* name, Transform* parent)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        made.push_back(&go);
        if (parent)
            go.GetTransform().SetParent(parent);
        return go.GetTransform();
    }
    // A model instance: its root and the bones below it.
    Transform& Model(const char* name, Transform* parent)
    {
        Transform& root = Make(name, parent);
        // The innermost call runs first, which makes Hips, then Spine below it, then Head.
        Make("Head", &Make("Spine", &Make("Hips", &root)));
        return root;
    }
    std::vector<GameObject*> made;
};

TEST_F(RootSearchTest, AModelUnderAnExtraParentFindsTheInstancesRoot)
{
    animationtest::SkeletonBlock block = ModelSkeleton();
    Transform& animator = Make("Animator", nullptr);
    Transform& model = Model("Model", &Make("Extra", &animator));
    EXPECT_EQ(&model, FindAvatarRoot(block.skeleton, block.ids, 4, animator, true));
    // Hips, Hips/Spine and Hips/Spine/Head match, which makes 3; the root itself is not counted.
    // The animator scores 0 because its only child, Extra, is not in the skeleton.
    EXPECT_EQ(3, CountPathMatches(model, block.skeleton, 0, CRC32::Begin()));
    EXPECT_EQ(0, CountPathMatches(animator, block.skeleton, 0, CRC32::Begin()));
}

TEST_F(RootSearchTest, EqualScoresKeepTheFirstInPreOrder)
{
    animationtest::SkeletonBlock block = ModelSkeleton();
    Transform& animator = Make("Animator", nullptr);
    Transform& first = Model("First", &animator);
    Model("Second", &animator);
    // Both models score 3, so the order of the children decides.
    EXPECT_EQ(&first, FindAvatarRoot(block.skeleton, block.ids, 4, animator, true));

    // By names: the direct children's names among the name hashes.
    const uint32_t names[] = { CRC32::OfString("Hips"), CRC32::OfString("First"), CRC32::OfString("Second"), 7 };
    // The animator has First and Second as direct children, which makes 2; First has only Hips,
    // which makes 1. So the search by names picks the animator itself, where the search by paths
    // picked First.
    EXPECT_EQ(2, CountNameMatches(animator, names, 4));
    EXPECT_EQ(1, CountNameMatches(first, names, 4));
    EXPECT_EQ(&animator, FindAvatarRoot(block.skeleton, names, 4, animator, false));
}

TEST_F(RootSearchTest, NoMatchGivesNull)
{
    animationtest::SkeletonBlock block = ModelSkeleton();
    Transform& animator = Make("Animator", nullptr);
    Make("Tail", &Make("Body", &animator));
    // The last argument chooses between paths and names; neither Body nor Tail matches in either
    // mode.
    EXPECT_EQ(nullptr, FindAvatarRoot(block.skeleton, block.ids, 4, animator, true));
    EXPECT_EQ(nullptr, FindAvatarRoot(block.skeleton, block.ids, 4, animator, false));
}

TEST_F(RootSearchTest, ADeepHierarchyIsSearchedWithoutRecursion)
{
    // A long chain: the walks keep stacks of their own, not one call per level.
    const int depth = 3000;
    Transform& animator = Make("Animator", nullptr);
    Transform* at = &Make("Hips", &animator);
    // Every transform with three levels of Hips below it scores the full 3. The animator is the
    // first of these in pre-order, so it wins although thousands of others tie with it.
    for (int i = 0; i < depth; ++i)
        at = &Make("Hips", at);
    // A skeleton of one long chain of "Hips/Hips/...": its first three nodes.
    const uint32_t h1 = CRC32::OfString("Hips"), h2 = CRC32::OfString("Hips/Hips"), h3 = CRC32::OfString("Hips/Hips/Hips");
    animationtest::SkeletonBlock block(4, { -1, 0, 1, 2 }, { 0, h1, h2, h3 });
    EXPECT_EQ(&animator, FindAvatarRoot(block.skeleton, block.ids, 4, animator, true));
}

using director_tests::CountingPlayable;

TEST(AnimatorOutputs, AChainOfPassThroughPlayablesRecordsTheFirstAnimationPlayable)
{
    PlayableGraph* graph = GetDirectorManager().CreateGraph();
    CountingPlayable* outer = graph->CreatePlayable<CountingPlayable>();
    CountingPlayable* middle = graph->CreatePlayable<CountingPlayable>();
    CountingPlayable* skipped = graph->CreatePlayable<CountingPlayable>(kAnimationPlayableType);
    CountingPlayable* leaf = graph->CreatePlayable<CountingPlayable>(kAnimationPlayableType);
    CountingPlayable* other = graph->CreatePlayable<CountingPlayable>(kAnimationPlayableType);
    // outer's port 1 leads on (the output's port), middle's port 0 after that.
    ASSERT_TRUE(PlayableGraph::Connect(skipped, 0, outer, -1));
    ASSERT_TRUE(PlayableGraph::Connect(middle, 0, outer, -1));
    ASSERT_TRUE(PlayableGraph::Connect(leaf, 0, middle, -1));
    ASSERT_TRUE(PlayableGraph::Connect(other, 0, middle, -1));
    director_tests::TestOutput* output = director_tests::AddTestOutput(*graph, outer);
    output->SetSourceInputPort(1);

    AnimatorOutputRecord record = MakeAnimatorOutputRecord(*output);
    EXPECT_TRUE(record.output == output->GetHandle());
    EXPECT_EQ(1, record.sourcePort);
    // The path runs from outer through port 1 to middle, and from there through port 0 to leaf.
    // The animation playables skipped and other lie off that path and must not be taken.
    EXPECT_TRUE(record.source == leaf->GetHandle());

    // A port past the inputs finds nothing.
    output->SetSourceInputPort(5);
    // Outer has only two inputs, so port 5 leads nowhere and the source stays null.
    EXPECT_TRUE(MakeAnimatorOutputRecord(*output).source.IsNull());
    EXPECT_EQ(nullptr, GetAnimatorOutput(record)) << "a test output is no animation output";

    EvaluationList list(kMemAnimation);
    // The last argument names the controller playable. It is added second but moves to the front,
    // while the others keep the order in which they were added, 0.5 before 0.25.
    AddEvaluationInput(list, *leaf, 0.5f, middle);
    AddEvaluationInput(list, *middle, 1.f, middle);
    AddEvaluationInput(list, *other, 0.25f, middle);
    ASSERT_EQ(3u, list.size());
    EXPECT_TRUE(list[0].playable == middle->GetHandle()) << "the controller playable goes first";
    EXPECT_EQ(0.5f, list[1].weight);
    EXPECT_EQ(0.25f, list[2].weight);
    // Comes last, because the output and the playables used above belong to this graph.
    director_tests::DestroyNow(graph);
}
} // namespace
