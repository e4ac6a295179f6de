// The animation module's interface: bones mapped onto an animator's avatar
// skeleton, the animator's job fence, the human name lists, and a controller
// constant assembled at run time released record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Runtime/Animation/Data/ControllerRuntime.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/HumanNameLists.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/Runtime/Animation/SkeletonBlock.h"
#include "tests/support/ConsoleCapture.h"

using namespace animation;

namespace
{
namespace interface_tests
{
// Supplies an animator, a named object to act as its avatar, and a skeleton that a test attaches
// when it needs one. The module starts after the base fixture and is cleaned up before it, so the
// objects outlive the module's use of them.
class AnimationInterface : public cliptest::ObjectFixture
{
protected:
    void SetUp() override
    {
        cliptest::ObjectFixture::SetUp();
        InitializeAnimationModule();
        m_Animator = &Keep(cliptest::NewObjectOf<Animator>());
        // An animation clip serves as the avatar, since these tests need no more of it than a
        // named object whose name can appear in a message.
        m_Avatar = &Keep(cliptest::NewObjectOf<AnimationClip>());
        m_Avatar->SetName("Knight");
    }
    void TearDown() override
    {
        CleanupAnimationModule();
        cliptest::ObjectFixture::TearDown();
    }
    Animator* m_Animator = nullptr;
    NamedObject* m_Avatar = nullptr;
    // A chain of three nodes: ids 11, 22 and 33 sit at indices 0, 1 and 2, each the child of the
    // one before.
    animationtest::SkeletonBlock m_Skeleton{3, {-1, 0, 1}, {11, 22, 33}};
};

TEST_F(AnimationInterface, BonesMapOntoTheSkeletonOfAHierarchyLessAnimator)
{
    IAnimation& animation = *GetAnimationInterface();
    const uint32_t bones[] = {33, 11};
    // 99 is no index of the three-node skeleton, so an entry that was not written can be told from
    // a mapped one.
    uint16_t indices[2] = {99, 99};
    EXPECT_FALSE(animation.MapBonesToSkeleton(*m_Animator, bones, 2, indices)) << "it keeps its hierarchy";
    // The obstacles are removed one at a time: first the hierarchy, then the missing skeleton.
    // Mapping works only when both are out of the way.
    m_Animator->m_HasTransformHierarchy = false;
    EXPECT_FALSE(animation.MapBonesToSkeleton(*m_Animator, bones, 2, indices)) << "no skeleton";
    m_Animator->m_AvatarSkeleton = &m_Skeleton.skeleton;
    // No bones to map counts as success.
    EXPECT_TRUE(animation.MapBonesToSkeleton(*m_Animator, bones, 0, indices));
    ASSERT_TRUE(animation.MapBonesToSkeleton(*m_Animator, bones, 2, indices));
    // Results follow the order of the input bones, not that of the skeleton: 33 is node 2 and 11
    // is node 0.
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
}

TEST_F(AnimationInterface, AMissingBoneIsReportedOnceAndLeavesTheRestUnwritten)
{
    IAnimation& animation = *GetAnimationInterface();
    m_Animator->m_HasTransformHierarchy = false;
    m_Animator->m_AvatarSkeleton = &m_Skeleton.skeleton;
    // 22 maps to index 1, then 44 is not in the skeleton and ends the work. So 11 keeps its 99
    // although the skeleton has it, and 55 brings no second message.
    const uint32_t bones[] = {22, 44, 11, 55};
    uint16_t indices[4] = {99, 99, 99, 99};
    for (const NamedObject* avatar : {static_cast<const NamedObject*>(nullptr), static_cast<const NamedObject*>(m_Avatar)})
    {
        m_Animator->m_Avatar = avatar;
        // A new capture for each pass, so the count of one covers a single call.
        ConsoleCapture console;
        EXPECT_FALSE(animation.MapBonesToSkeleton(*m_Animator, bones, 4, indices));
        const std::string name = avatar != nullptr ? "Knight" : "NULL";
        EXPECT_EQ(console.Count("The input bones do not match the skeleton of the Avatar(" + name + ").\nPlease check if the Avatar is generated "
                                "in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer."),
                  1u)
            << console.Get();
        // Counts the opening words alone too, which would catch a second message that names the
        // avatar differently.
        EXPECT_EQ(console.Count("The input bones do not match"), 1u);
    }
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[2], 99);
}

TEST_F(AnimationInterface, TheJobFenceIsTheAnimatorsPendingOne)
{
    // Not a real group, just a recognisable address to compare. Nothing may dereference it, so the
    // fence must not be waited on.
    JobGroup* group = reinterpret_cast<JobGroup*>(uintptr_t(0x40));
    m_Animator->m_PendingJobFence = JobFence(group, 7);
    const JobFence fence = GetAnimationInterface()->GetAnimatorJobFence(*m_Animator);
    EXPECT_EQ(fence.group, group);
    EXPECT_EQ(fence.tag, 7u);
}

TEST_F(AnimationInterface, TheHumanNameListsNameEveryMuscleAndBoneWithTheUpperChestLast)
{
    const HumanNameLists* lists = GetHumanNameLists();
    ASSERT_NE(lists, nullptr);
    ASSERT_EQ(lists->muscleNames.size(), 95u);
    ASSERT_EQ(lists->boneNames.size(), 55u);
    ASSERT_EQ(lists->boneOrder.size(), 55u);
    EXPECT_EQ(lists->orderedBoneNames.back(), "UpperChest");
    EXPECT_EQ(lists->boneNames[9], "UpperChest");
    // The upper chest is bone 9 but goes to the end of the order, so the bones after it move up by
    // one and place 9 holds bone 10.
    EXPECT_EQ(lists->boneOrder[9], 10u);
    // rfind with position 0 tests for a prefix: it yields 0 only if the name starts with the text.
    EXPECT_EQ(lists->muscleNames[55].rfind("Left Thumb", 0), 0u) << lists->muscleNames[55];
    EXPECT_EQ(lists->muscleNames[75].rfind("Right Thumb", 0), 0u) << lists->muscleNames[75];
    EXPECT_EQ(lists->boneNames[25].rfind("Left Thumb", 0), 0u) << lists->boneNames[25];
    EXPECT_EQ(lists->boneNames[54].rfind("Right Little", 0), 0u) << lists->boneNames[54];
    // A set drops duplicates, so 95 entries mean that no two muscles share a name.
    EXPECT_EQ(std::set<std::string>(lists->muscleNames.begin(), lists->muscleNames.end()).size(), 95u);
    // Going from a bone to its place and back must return the same bone, for all 55.
    for (uint32_t b = 0; b < 55; ++b)
        EXPECT_EQ(lists->boneOrder[lists->boneOrderInverse[b]], b);
    // Cleaning up takes the lists away, so the pointer above must not be used from here on. The
    // module is started again because TearDown cleans it up once more.
    CleanupAnimationModule();
    EXPECT_EQ(GetHumanNameLists(), nullptr);
    InitializeAnimationModule();
}

// Counts what is still allocated.
class CountingAllocator final : public roduziz::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_Inner.Allocate(size, alignment);
        // Only a successful allocation counts, and releasing null counts nothing, so live is the
        // number of blocks still held.
        live += p != nullptr;
        return p;
    }
    void Deallocate(void* p) override
    {
        live -= p != nullptr;
        m_Inner.Deallocate(p);
    }
    int live = 0;

private:
    roduziz::memory::RoduzizAllocator m_Inner{kMemAnimation};
};

// Takes every block from the counting allocator, because the release under test gives each one
// back to that same allocator. The memory starts zeroed, so counts and pointers that a test does
// not set are zero.
template<class T>
T* Make(CountingAllocator& alloc, uint32_t count = 1)
{
    void* p = alloc.Allocate(sizeof(T) * count, 16);
    std::memset(p, 0, sizeof(T) * count);
    return new (p) T[count]();
}

// Builds one element on each level: controller, layer, state machine, state, blend tree and node.
// Every pointer array and every record is a block of its own, twelve through Make, and the value
// arrays come on top. A level that the release skipped would leave live above zero.
TEST(RuntimeControllerConstant, IsReleasedRecordByRecordLeavingNothing)
{
    CountingAllocator alloc;
    auto* controller = Make<ControllerConstant>(alloc);
    auto* layerArray = Make<OffsetPtr<LayerConstant>>(alloc);
    layerArray[0].Set(Make<LayerConstant>(alloc));
    controller->m_LayerCount = 1;
    controller->m_LayerArray.Set(layerArray);
    auto* machineArray = Make<OffsetPtr<StateMachineConstant>>(alloc);
    StateMachineConstant* machine = Make<StateMachineConstant>(alloc);
    machineArray[0].Set(machine);
    controller->m_StateMachineCount = 1;
    controller->m_StateMachineArray.Set(machineArray);
    auto* stateArray = Make<OffsetPtr<StateConstant>>(alloc);
    StateConstant* state = Make<StateConstant>(alloc);
    stateArray[0].Set(state);
    machine->m_StateCount = 1;
    machine->m_StateConstantArray.Set(stateArray);
    // Each count is set along with its array, since the release can learn only from the count how
    // many elements the array has.
    state->m_BlendTreeConstantIndexCount = 1;
    state->m_BlendTreeConstantIndexArray.Set(Make<int32_t>(alloc));
    auto* treeArray = Make<OffsetPtr<BlendTreeConstant>>(alloc);
    BlendTreeConstant* tree = Make<BlendTreeConstant>(alloc);
    treeArray[0].Set(tree);
    state->m_BlendTreeCount = 1;
    state->m_BlendTreeConstantArray.Set(treeArray);
    auto* nodeArray = Make<OffsetPtr<BlendTreeNodeConstant>>(alloc);
    nodeArray[0].Set(Make<BlendTreeNodeConstant>(alloc));
    tree->m_NodeCount = 1;
    tree->m_NodeArray.Set(nodeArray);
    ValueArrayConstant* values = CreateValueArrayConstant(kFloatValue, 2, alloc);
    controller->m_Values.Set(values);
    // Built from the description in values, so that has to exist first.
    controller->m_DefaultValues.Set(CreateValueArray(values, alloc));
    ASSERT_GT(alloc.live, 0);
    DestroyRuntimeControllerConstant(controller, alloc);
    EXPECT_EQ(alloc.live, 0);
    // A null controller has to be accepted.
    DestroyRuntimeControllerConstant(nullptr, alloc);
}
} // namespace interface_tests
} // namespace
