// The Animation component's stored record: older culling forms and renames,
// culling modes in every read kind, the bytes of an empty component, the
// state order, and damaged records read without harm.
#include <gtest/gtest.h>

#include "tests/Runtime/Animation/Legacy/LegacyObjectSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/StoredForm.h"

using legacytest::LegacyObjectFixture;

namespace
{
namespace legacy_record
{
// The version 2 record: "animate only if visible" before the culling type.
struct Version2Animation
{
    uint8_t m_Enabled = 1;
    int32_t m_WrapMode = 2;
    bool m_AnimateOnlyIfVisible = true;
    bool m_PlayAutomatically = false;
    bool m_OldPhysicsFlag = true;
    const char* physicsName = "m_AnimatePhysics";
    bool withCullingType = false;
    int32_t m_CullingType = 0;

    static const char* GetTypeString() { return "Animation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the record as version 2, which is what lets the reader apply the conversions for
        // old records.
        transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled");
        // The one-byte m_Enabled is padded to four bytes so that the wrap mode starts at offset 4.
        // The three bools then take offsets 8 to 10, and the second Align fills offset 11.
        transfer.Align();
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_AnimateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
        transfer.Transfer(m_OldPhysicsFlag, physicsName);
        transfer.Align();
        // Left out entirely when the switch is off. A field written as 0 would count as a stored
        // culling type and hide the conversion from the visibility flag.
        if (withCullingType)
            transfer.Transfer(m_CullingType, "m_CullingType");
    }
};

class AnimationRecord : public LegacyObjectFixture
{
protected:
    // For objects the fixture looks after. The damaged-record test makes its own and destroys each
    // one itself.
    Animation& Fresh() { return Keep(legacytest::NewObjectOf<Animation>()); }
};
} // namespace legacy_record
} // namespace

using namespace legacy_record;

TEST_F(AnimationRecord, Version2VisibilityFlagBecomesTheCullingTypeUnlessOneIsStored)
{
    Version2Animation old;
    Animation& withoutType = Fresh();
    testsupport::ReadObjectThroughTypeTree(withoutType, old);
    EXPECT_EQ(withoutType.m_CullingType, 1);
    EXPECT_EQ(withoutType.m_WrapMode, 2);
    EXPECT_FALSE(withoutType.m_PlayAutomatically);
    EXPECT_TRUE(withoutType.m_AnimatePhysics);

    // The visibility flag is still true and would give 1 by itself, so reading 0 shows that the
    // stored type has the last word.
    old.withCullingType = true;
    old.m_CullingType = 0;
    Animation& withType = Fresh();
    testsupport::ReadObjectThroughTypeTree(withType, old);
    EXPECT_EQ(withType.m_CullingType, 0) << "a stored culling type wins";
}

TEST_F(AnimationRecord, OldNamesFillTheirFields)
{
    Version2Animation old;
    // The same flag under its earlier name; it must end up in m_AnimatePhysics like the newer one.
    old.physicsName = "m_PlayFixedFrameRate";
    Animation& renamed = Fresh();
    testsupport::ReadObjectThroughTypeTree(renamed, old);
    EXPECT_TRUE(renamed.m_AnimatePhysics);

    Version2Animation hidden;
    hidden.m_AnimateOnlyIfVisible = false;
    Animation& visible = Fresh();
    // Preset to 1 so that the 0 below can only come from the record, not from a field that was
    // never touched.
    visible.m_CullingType = 1;
    testsupport::ReadObjectThroughTypeTree(visible, hidden);
    EXPECT_EQ(visible.m_CullingType, 0);
}

TEST_F(AnimationRecord, OlderRendererCullingModesReadAsOneInEveryKind)
{
    const struct
    {
        int32_t stored;
        int32_t read;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 4 }, { 9, 9 }, { -1, -1 } };
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& c : cases)
        {
            // Kind 1 is the byte-swapped form. The same flags go to the write and to the read,
            // since the bytes only make sense when both sides agree.
            const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
            Animation& source = Fresh();
            source.m_CullingType = c.stored;
            TypeTree tree;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            testsupport::WriteObjectBytes(source, tree, bytes, flags);
            Animation& read = Fresh();
            ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree, flags));
            EXPECT_EQ(read.m_CullingType, c.read) << "kind " << kind << " stored " << c.stored;
        }
}

TEST_F(AnimationRecord, AnEmptyComponentWritesItsFieldsWithTwoPadBytes)
{
    Animation& source = Fresh();
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(source, tree, bytes);
    // After the component's game object reference (12 bytes) and m_Enabled with its padding (4).
    const uint8_t expected[] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // m_Animation: file ID, path ID
        0, 0, 0, 0,                         // m_Animations: no element
        0, 0, 0, 0,                         // m_WrapMode
        1, 0, 0, 0,                         // m_PlayAutomatically, m_AnimatePhysics, two pad bytes
        0, 0, 0, 0,                         // m_CullingType
    };
    // 16 bytes of header plus 28 listed above, 44 in total. A field added, dropped or aligned
    // differently changes the size or shifts the bytes compared below.
    ASSERT_EQ(bytes.size(), 16 + sizeof(expected));
    EXPECT_EQ(bytes[12], 1) << "m_Enabled";
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()), std::vector<uint8_t>(expected, expected + sizeof(expected)));
}

TEST_F(AnimationRecord, ClipListsRoundTripInEveryKind)
{
    AnimationClip& walk = Clip("Walk");
    AnimationClip& run = Clip("Run");
    for (int kind = 0; kind < 3; ++kind)
    {
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        Animation& source = Fresh();
        // The default clip is the second one in the list, so a read that confused it with the
        // first entry would show. The wrap mode and the physics flag also differ from the 0 a
        // fresh component stores.
        source.m_Animation = PPtr<AnimationClip>(&run);
        source.m_Animations = { PPtr<AnimationClip>(&walk), PPtr<AnimationClip>(&run) };
        source.m_WrapMode = 4;
        source.m_AnimatePhysics = true;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        testsupport::WriteObjectBytes(source, tree, bytes, flags);
        Animation& read = Fresh();
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree, flags));
        EXPECT_EQ(read.m_Animation.GetInstanceID(), run.GetInstanceID()) << kind;
        ASSERT_EQ(read.m_Animations.size(), 2u) << kind;
        EXPECT_EQ(read.m_Animations[0].GetInstanceID(), walk.GetInstanceID()) << kind;
        EXPECT_EQ(read.m_WrapMode, 4) << kind;
        EXPECT_TRUE(read.m_AnimatePhysics) << kind;
    }
}

TEST_F(AnimationRecord, StatesSortByLayerThenByNameDescending)
{
    Animation& animation = Animated({ &Clip("Walk"), &Clip("Aim"), &Clip("AimUp") });
    animation.BuildAnimationStates();
    ASSERT_EQ(animation.GetStateCount(), 3u);
    animation.GetState("Aim")->SetLayer(2);
    animation.GetState("AimUp")->SetLayer(2);
    // Both keys run downwards. The two states on layer 2 come before Walk although Walk has the
    // greatest name, and within the layer "AimUp" precedes "Aim", the shorter name it begins with.
    animation.SortStates();
    EXPECT_EQ(animation.GetStateAt(0).GetName(), "AimUp");
    EXPECT_EQ(animation.GetStateAt(1).GetName(), "Aim");
    EXPECT_EQ(animation.GetStateAt(2).GetName(), "Walk");
}

TEST_F(AnimationRecord, DamagedRecordsReadWithoutHarmInEveryKind)
{
    ConsoleCapture quiet;
    AnimationClip& walk = Clip("Walk");
    Animation& source = Fresh();
    source.m_Animation = PPtr<AnimationClip>(&walk);
    // A repeated clip and an empty reference are part of the undamaged record already, so building
    // the states has to cope with both.
    source.m_Animations = { PPtr<AnimationClip>(&walk), PPtr<AnimationClip>(&walk), PPtr<AnimationClip>() };
    source.m_CullingType = 1;
    for (int kind = 0; kind < 3; ++kind)
    {
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        testsupport::WriteObjectBytes(source, tree, bytes, flags);
        testsupport::ForEachDamagedCopy(bytes, "VR_LEGACY_ANIMATION_FUZZ_RUNS", 200, 0xA111 + uint32_t(kind), [&](const dynamic_array<uint8_t>& damaged) {
            Animation* read = legacytest::NewObjectOf<Animation>();
            // The result is ignored on purpose, as a damaged record may be refused or read in
            // part. Either way the object must still be able to build its states and be destroyed.
            testsupport::ReadObjectStoredBytes(*read, damaged, kind, tree, flags);
            // What was read must be usable: states are built from it.
            read->BuildAnimationStates();
            DestroyObjectChecked(read);
        });
    }
}
