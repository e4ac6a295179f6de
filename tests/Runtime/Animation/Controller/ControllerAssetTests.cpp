// The animator controller asset: its stored record, what loading checks,
// how changes reach its users, and damaged stored controllers
// (VR_ANIMATION_CONTROLLER_FUZZ_RUNS copies).
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Controller/AnimationSetBindings.h"
#include "Runtime/Animation/Data/ControllerValidation.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/Runtime/Animation/Data/ControllerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using namespace animation;

namespace
{
namespace controller_asset_tests
{
// Adds a ready-made controller to the shared fixture, which destroys whatever a test has kept and
// not already destroyed.
class ControllerAsset : public cliptest::ObjectFixture
{
protected:
    // A controller holding the sample constant, its names and three clips (none resolve).
    AnimatorController& Sample(const char* name = "Hero")
    {
        AnimatorController& c = Keep(cliptest::NewObjectOf<AnimatorController>());
        c.SetName(name);
        std::map<uint32_t, std::string> names;
        // The constant is built with the controller's own allocator, because the controller takes
        // it over on the next line. The builder also fills names, which is then copied into the
        // controller's own table.
        ControllerConstant* constant = BuildControllerConstant(controllertest::SampleDescription(), c.GetControllerAllocator(), names, nullptr);
        c.SetControllerConstant(constant, 4096);
        for (const auto& entry : names)
            c.m_TOS.emplace(entry.first, entry.second.c_str());
        // The entries are empty references, but their number matters: the constant is checked
        // against the clip count, which is 3 for the sample.
        c.m_AnimationClips.resize(3);
        return c;
    }
};

// Tries each byte offset, not just multiples of four, and returns the first match or npos. Writing
// the bound as i + 4 <= size keeps it right for short input: with three bytes the loop does not
// run, where size - 4 would wrap around.
size_t FindWord(const dynamic_array<uint8_t>& bytes, uint32_t word)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &word, 4) == 0)
            return i;
    return std::string::npos;
}

TEST_F(ControllerAsset, NamesAreWrittenAscendingAndTheFirstOfEqualIDsWins)
{
    AnimatorController& c = Keep(cliptest::NewObjectOf<AnimatorController>());
    // The larger ID goes in first, so writing in insertion order would put "later" ahead and fail
    // the comparison of offsets.
    c.m_TOS.emplace(0xA1B2C3D7u, "later");
    c.m_TOS.emplace(0xA1B2C3D5u, "earlier");
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(c, tree, bytes);
    const size_t earlier = FindWord(bytes, 0xA1B2C3D5u), later = FindWord(bytes, 0xA1B2C3D7u);
    ASSERT_NE(earlier, std::string::npos);
    ASSERT_NE(later, std::string::npos);
    EXPECT_LT(earlier, later);

    // Stored data naming one ID twice keeps its first text.
    const uint32_t same = 0xA1B2C3D5u;
    // Overwrites the second ID in place. The length does not change, so the rest of the data still
    // lines up, and the bytes now name one ID twice, with "earlier" first.
    std::memcpy(bytes.data() + later, &same, 4);
    for (int kind : {0, 2})
    {
        AnimatorController& read = Keep(cliptest::NewObjectOf<AnimatorController>());
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree));
        ASSERT_EQ(read.m_TOS.size(), 1u);
        EXPECT_EQ(read.StringFromID(same), "earlier");
        // The overwritten ID is no longer known, and an unknown ID gives an empty text.
        EXPECT_EQ(read.StringFromID(0xA1B2C3D7u), "");
    }
}

TEST_F(ControllerAsset, WritingWithoutAConstantWritesAnEmptyOneAndKeepsIt)
{
    AnimatorController& c = Keep(cliptest::NewObjectOf<AnimatorController>());
    ASSERT_EQ(c.GetControllerConstant(), nullptr);
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Writing changes the controller: it had no constant before, and afterwards it holds the empty
    // one that was written.
    testsupport::WriteObjectBytes(c, tree, bytes);
    const ControllerConstant* held = c.GetControllerConstant();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_LayerCount, 0u);
    EXPECT_EQ(held->m_StateMachineCount, 0u);

    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().version, 5);
    const TypeTreeIterator size = root.FindByPath("m_ControllerSize");
    const TypeTreeIterator constant = root.FindByPath("m_Controller");
    ASSERT_FALSE(size.IsNull());
    ASSERT_FALSE(constant.IsNull());
    // Node indices follow the order of the fields, so this fixes the size as being stored ahead of
    // the constant.
    EXPECT_LT(size.GetIndex(), constant.GetIndex());
    EXPECT_STREQ(constant.Type(), "ControllerConstant");
    EXPECT_FALSE(constant.FindByPath("m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode").IsNull());
    EXPECT_STREQ(root.FindByPath("m_TOS").Type(), "map");
    EXPECT_STREQ(root.FindByPath("m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges").Type(), "map");
}

TEST_F(ControllerAsset, ReadsBackAndPassesTheCheckInEveryKind)
{
    AnimatorController& c = Sample();
    // Each entry pairs a two-part key with a start and a count. The keys are deliberately out of
    // order, 9, 5, 7, so the search below works just if they are sorted somewhere between the
    // write and the end of the read.
    c.m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges = {{{9, 1}, {0, 1}}, {{5, 0}, {1, 2}}, {{7, 0}, {3, 1}}};
    // False is the opposite of what ClearRuntimeData restores, so the flag has to travel through
    // the stored bytes.
    c.m_MultiThreadedStateMachine = false;
    for (int kind = 0; kind < 3; ++kind)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        testsupport::WriteObjectBytes(c, tree, bytes, flags);
        AnimatorController& read = Keep(cliptest::NewObjectOf<AnimatorController>());
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree, flags)) << kind;
        EXPECT_EQ(read.StringFromID(0xB32EC166u), "Slide");
        ASSERT_NE(read.GetControllerConstant(), nullptr);
        std::string error;
        EXPECT_TRUE(ValidateControllerConstant(*read.GetControllerConstant(), 3, &error)) << error;
        EXPECT_FALSE(read.GetMultiThreadedStateMachine());
        EXPECT_EQ(read.m_AnimationClips.size(), 3u);
        // The runs come back sorted, so a halving search finds each.
        const StateRange* range = read.GetStateMachineBehaviourVectorDescription().Find(7, 0);
        ASSERT_NE(range, nullptr) << kind;
        EXPECT_EQ(range->m_StartIndex, 3u);
        // Both parts of the key count: (9, 1) is found, while (9, 0) on the next line is not.
        ASSERT_NE(read.GetStateMachineBehaviourVectorDescription().Find(9, 1), nullptr);
        EXPECT_EQ(read.GetStateMachineBehaviourVectorDescription().Find(9, 0), nullptr);
    }
}

TEST_F(ControllerAsset, ADamagedConstantIsDroppedWithOneErrorNamingTheController)
{
    AnimatorController& c = Sample("Broken");
    // Points the layer at a state machine the sample does not have. The bad index is put straight
    // into memory, so it is the check in Awake that must find it, without any reading of bytes.
    c.GetControllerConstant()->m_LayerArray[1]->m_StateMachineIndex = 7;
    ConsoleCapture console;
    c.Awake(kAwakeFromLoad);
    EXPECT_EQ(c.GetControllerConstant(), nullptr);
    // No set is built from a constant that was refused.
    EXPECT_EQ(c.GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(console.Count("AnimatorController 'Broken' is damaged"), 1u) << console.Get();
    EXPECT_EQ(console.Count("layer 1 names state machine 7"), 1u);
}

TEST_F(ControllerAsset, AwakeBuildsTheSetOnceAndClipChangesReachEveryControllersUsers)
{
    AnimationClip& clip = Keep(cliptest::NewClip());
    Animator& animator = Keep(cliptest::NewObjectOf<Animator>());
    // Two lists lead to the same animator, one for each controller, so the number of messages
    // shows how many controllers passed a change on.
    UserList first(&animator), second(&animator);
    AnimatorController& a = Sample("A");
    AnimatorController& b = Sample("B");
    // The clip sits in slot 0 of one controller and slot 2 of the other; neither place may matter
    // for the notification.
    a.m_AnimationClips[0] = PPtr<AnimationClip>(clip.GetInstanceID());
    b.m_AnimationClips[2] = PPtr<AnimationClip>(clip.GetInstanceID());
    a.GetUserList().AddUser(first);
    b.GetUserList().AddUser(second);
    a.Awake(kAwakeFromLoad);
    b.Awake(kAwakeFromLoad);
    const AnimationSetBindings* set = a.GetAnimationSetBindings();
    ASSERT_NE(set, nullptr);
    a.Awake(kAwakeFromLoad);
    EXPECT_EQ(a.GetAnimationSetBindings(), set) << "a second Awake keeps the set";

    // Empties the recorder, so messages sent during setup and Awake are not counted with those of
    // the rename.
    cliptest::Received().clear();
    clip.SetName("renamed");
    EXPECT_EQ(cliptest::Received(),
        (std::vector<std::string>{"Animator OnDidModifyAnimatorController", "Animator OnDidModifyAnimatorController"}));

    // Destroying a controller tells its users before its data goes.
    cliptest::Received().clear();
    // Destroyed in the middle of the test, which the fixture allows: TearDown skips objects no
    // longer registered under their ID.
    DestroyObjectChecked(&a);
    EXPECT_EQ(cliptest::Received(), std::vector<std::string>{"Animator OnDidModifyAnimatorController"});
    EXPECT_EQ(first.size(), 0u);
    cliptest::Received().clear();
    // Just the second controller is left to pass the change on, so one message arrives where the
    // first rename gave two.
    clip.SetName("again");
    EXPECT_EQ(cliptest::Received(), std::vector<std::string>{"Animator OnDidModifyAnimatorController"});
}

TEST_F(ControllerAsset, ClearingDropsEverything)
{
    AnimatorController& c = Sample();
    // Set to false beforehand, so that true afterwards shows the flag was reset and not simply
    // left alone.
    c.m_MultiThreadedStateMachine = false;
    c.ClearRuntimeData();
    EXPECT_EQ(c.GetControllerConstant(), nullptr);
    EXPECT_TRUE(c.m_TOS.empty());
    EXPECT_TRUE(c.m_AnimationClips.empty());
    EXPECT_TRUE(c.GetMultiThreadedStateMachine());
}

TEST_F(ControllerAsset, DamagedStoredControllersLoadOrAreRefused)
{
    AnimatorController& c = Sample();
    for (int kind = 0; kind < 3; ++kind)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        testsupport::WriteObjectBytes(c, tree, bytes, flags);
        ConsoleCapture console;
        testsupport::ForEachDamagedCopy(bytes, "VR_ANIMATION_CONTROLLER_FUZZ_RUNS", 100, 1070u + kind, [&](const dynamic_array<uint8_t>& damaged) {
            // Not kept by the fixture: each copy makes its own controller and destroys it at the
            // end of the round, so objects do not pile up.
            AnimatorController* read = cliptest::NewObjectOf<AnimatorController>();
            // The result is ignored because refusing the bytes is an accepted outcome. Awake runs
            // either way, and the controller must cope with whatever the read left in it.
            testsupport::ReadObjectStoredBytes(*read, damaged, kind, tree, flags);
            read->Awake(kAwakeFromLoad);
            if (const ControllerConstant* constant = read->GetControllerConstant())
            {
                // A constant that is still there after Awake has to pass the check. The clip count
                // is taken from the controller just read and not fixed at 3, because the damage
                // may have hit the list's length.
                EXPECT_TRUE(ValidateControllerConstant(*constant, static_cast<uint32_t>(read->m_AnimationClips.size()), nullptr));
            }
            DestroyObjectChecked(read);
        });
    }
}
} // namespace controller_asset_tests
} // namespace
