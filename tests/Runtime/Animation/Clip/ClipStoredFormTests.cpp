/*
 * Builds animation clips and their parts in memory, stores them as bytes and reads them back,
 * checking sizes, offsets and what loading makes of older or damaged data. Older data comes from
 * the small structs OldClip and OldConstant, which write the field names and version number a
 * given stored form would carry; the real classes then read that through a type tree and convert
 * it. Tests that need a clip take it from the fixture, which destroys it afterwards. Where byte
 * order is swapped, the same flags go to the write and to the read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Meshes/CompressedMesh.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"
#include "tests/Runtime/Animation/Data/BlobTestSupport.h"
#include "tests/support/ClipBuilder.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/StoredForm.h"

using namespace animation;

namespace
{
namespace clip_stored_form
{
// Copies the four bytes out, so the offset needs no alignment. There is no bounds check: offset +
// 4 must not pass the end of the bytes. The value is taken in the machine's own byte order, so
// swapped bytes give a meaningful result just for values such as 0 that read the same both ways.
int32_t ReadInt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// An older stored clip: the fields of its version under their names of then.
struct OldClip
{
    // A test sets these before the write to choose which stored form comes out; the defaults
    // describe a version 6 clip without an animation type.
    int version = 6;
    bool withAnimationType = false;
    int32_t animationType = 1;
    // The field name is data, so that one struct can store the flag under its older name as well.
    const char* compressedName = "m_Compressed";
    bool legacy = false;
    bool compressed = false;
    std::vector<FloatCurveElement> floatCurves;

    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name("old", kMemString);
        transfer.Transfer(name, "m_Name");
        transfer.SetVersion(version);
        transfer.Transfer(legacy, "m_Legacy");
        transfer.Transfer(compressed, compressedName);
        // The two flags take one byte each, so the stream is padded here before the curve count
        // that follows.
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        // Leaves the field out of the stored form altogether instead of storing a default, because
        // the reader treats a missing type differently from a stored 2.
        if (withAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
    }
};

// Sets the class as well as the attribute, since the conversions tested below concern curves bound
// to the Animator, and the class must come through the read unchanged.
FloatCurveElement AnimatorCurve(const char* attribute)
{
    FloatCurveElement element;
    element.attribute = attribute;
    element.classID.type = TypeOf<Animator>();
    return element;
}

// Muscle constants of older versions, as far as the conversions look.
template<int kVersion, uint32_t kIndexCount>
struct OldConstant
{
    bool loopBlend = true;
    StaticVector<int32_t, kIndexCount> indices{};

    // Gives the name of the current type, so the stored data passes for a ClipMuscleConstant of
    // another version.
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        // The table goes before the flag on purpose: a reader that loses its place inside the
        // table cannot find the flag after it.
        transfer.Transfer(indices, "m_IndexArray");
        transfer.Transfer(loopBlend, "m_LoopBlend");
    }
};
template<class Constant>
struct OldOwner
{
    // Mirrors the field names and type name of blobtest::BlobOwner, but holds the constant by
    // value, so an old constant can be written without a blob allocation and read into the real
    // owner.
    uint32_t m_Size = 0;
    Constant m_Root;
    static const char* GetTypeString() { return "BlobOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Root, "m_Root");
    }
};

// Owns the clips its tests make. A test must not destroy one itself, because TearDown destroys
// each recorded object without checking whether it still exists.
class ClipStoredForm : public ::testing::Test
{
protected:
    void SetUp() override { cliptest::StartClipTests(); }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroyObjectChecked(o);
    }
    AnimationClip& Clip()
    {
        // The clip is recorded before it is handed out, so it is destroyed even when an assertion
        // ends the test early.
        AnimationClip* clip = cliptest::NewClip();
        m_Objects.push_back(clip);
        return *clip;
    }
    std::vector<Object*> m_Objects;
};
} // namespace clip_stored_form
} // namespace

using namespace clip_stored_form;

TEST_F(ClipStoredForm, RecordsTakeTheirStoredSizes)
{
    QuaternionCurveElement rotation;
    QuaternionCurve::Keyframe keys[] = { cliptest::RotationKey(0, 0, 0, 0, 1), cliptest::RotationKey(1, 0, 1, 0, 0) };
    rotation.curve.SetKeys(keys, 2);
    rotation.path = "a/b";
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The path closes the record: a length of four bytes at 120, the three characters of "a/b" at
    // 124 to 126, and one pad byte at 127 that brings the total to 128.
    ASSERT_TRUE(WriteValueToBytes(rotation, bytes, 0));
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes[127], 0) << "the path's pad byte";

    AnimationEvent event;
    // The same array is used again: the write replaces its contents, so the size is that of the
    // event alone and not 128 + 36.
    ASSERT_TRUE(WriteValueToBytes(event, bytes, 0));
    EXPECT_EQ(bytes.size(), 36u);

    GenericBinding binding;
    binding.path = 7;
    // Both one-byte fields get nonzero values, so the zeros expected at 26 and 27 are padding up
    // to 28 and not an unset field.
    binding.customType = 0xAB;
    binding.isPPtrCurve = 1;
    ASSERT_TRUE(WriteValueToBytes(binding, bytes, 0));
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[24], 0xAB);
    EXPECT_EQ(bytes[26], 0);
    EXPECT_EQ(bytes[27], 0);
}

TEST_F(ClipStoredForm, DefaultMuscleConstantIs1832BytesWithFullStaticVectors)
{
    blobtest::BlobOwner<ClipMuscleConstant> owner;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    blobtest::Store(owner, tree, bytes);
    // The owner's own four-byte size comes first, which is why the offsets below are each moved on
    // by 4.
    ASSERT_EQ(bytes.size(), 4u + 1832u);
    // Offsets inside the constant of the six static-vector counts, in stream order.
    const size_t counts[][2] = { { 68, 4 }, { 368, 20 }, { 508, 20 }, { 608, 55 }, { 832, 8 }, { 1164, 161 } };
    // A static vector is stored with its count even though the length is fixed. The index table's
    // count, for example, sits at 4 + 1164 = 1168 and its first entry at 1172. A field added,
    // removed or resized ahead of a count moves it and fails here with the offset named.
    for (const auto& c : counts)
        EXPECT_EQ(ReadInt(bytes, 4 + c[0]), int32_t(c[1])) << "at " << c[0];
    EXPECT_EQ(ReadInt(bytes, 4 + 1164 + 4), -1) << "the index table starts all -1";
    ASSERT_NE(owner.m_Root, nullptr);
    EXPECT_NE(owner.m_Root->m_Clip.Get(), nullptr) << "writing gives the constant an empty Clip";
}

TEST_F(ClipStoredForm, OldClipsConvertByVersion)
{
    struct Case
    {
        const char* what;
        int version;
        bool withAnimationType;
        int32_t animationType;
        bool storedLegacy;
        bool humanoid;
        const char* expectedRoot;
        bool expectedLegacy;
    };
    // Two conversions are crossed. Version 4 turns an Animator curve "MotionT.y" into "RootT.y"
    // unless the clip is humanoid; version 5 leaves the name alone. The legacy flag is derived
    // from the animation type before version 6: missing or 1 means legacy, 2 does not. From
    // version 6 the stored flag decides, so the last row is legacy although its type is 2.
    const Case cases[] = {
        { "v4 renames the root motion", 4, true, 2, false, false, "RootT.y", false },
        { "v4 humanoid keeps it", 4, true, 2, false, true, "MotionT.y", false },
        { "v5 keeps it", 5, true, 2, false, false, "MotionT.y", false },
        { "v5 without an animation type is legacy", 5, false, 0, false, false, "MotionT.y", true },
        { "v5 type 1 is legacy", 5, true, 1, false, false, "MotionT.y", true },
        { "v6 takes the stored flag", 6, true, 2, true, false, "MotionT.y", true },
    };
    for (const Case& c : cases)
    {
        OldClip old;
        old.version = c.version;
        old.withAnimationType = c.withAnimationType;
        old.animationType = c.animationType;
        old.legacy = c.storedLegacy;
        old.floatCurves.push_back(AnimatorCurve("MotionT.y"));
        // A single curve named after a muscle is enough to make the clip humanoid. It is added
        // second, so index 0 remains the root motion curve checked below.
        if (c.humanoid)
            old.floatCurves.push_back(AnimatorCurve("Spine Front-Back"));
        // A new clip for each case, so nothing converted for one row can show up in the next.
        AnimationClip& clip = Clip();
        testsupport::ReadObjectThroughTypeTree(clip, old);
        ASSERT_FALSE(clip.m_FloatCurves.empty()) << c.what;
        EXPECT_EQ(clip.m_FloatCurves[0].attribute, c.expectedRoot) << c.what;
        EXPECT_EQ(clip.m_Legacy, c.expectedLegacy) << c.what;
        EXPECT_EQ(clip.m_FloatCurves[0].classID.type, TypeOf<Animator>()) << c.what;
    }
}

TEST_F(ClipStoredForm, OldCompressionFlagNameFillsCompressed)
{
    OldClip old;
    old.compressedName = "m_UseCompression";
    old.compressed = true;
    AnimationClip& clip = Clip();
    // This curve exists before the read. The stored data holds no compressed curves, so setting
    // the compressed flag must not make the reader replace the list with an empty one.
    clip.m_RotationCurves.resize(1);
    clip.m_RotationCurves[0].path = "kept";
    testsupport::ReadObjectThroughTypeTree(clip, old);
    EXPECT_TRUE(clip.m_Compressed);
    ASSERT_EQ(clip.m_RotationCurves.size(), 1u) << "no compressed curves stored: the curves stay";
    EXPECT_EQ(clip.m_RotationCurves[0].path, "kept");
}

TEST_F(ClipStoredForm, OldMuscleConstantsConvert)
{
    // The stored form has a loop blend, true by default, and no loop time. Under version 1 the
    // reader takes the loop time from the loop blend.
    OldOwner<OldConstant<1, 161>> v1;
    blobtest::BlobOwner<ClipMuscleConstant> owner;
    testsupport::ReadThroughTypeTreeInPlace(owner, v1);
    ASSERT_NE(owner.m_Root, nullptr);
    EXPECT_TRUE(owner.m_Root->m_LoopTime) << "v1 loop blend is the loop time";

    // The version 2 table is three entries short of 161. Filling each slot with its own index
    // makes the result show which old slot a new one was taken from.
    OldOwner<OldConstant<2, 158>> v2;
    for (int i = 0; i < 158; ++i)
        v2.m_Root.indices[size_t(i)] = i;
    blobtest::BlobOwner<ClipMuscleConstant> converted;
    testsupport::ReadThroughTypeTreeInPlace(converted, v2);
    ASSERT_NE(converted.m_Root, nullptr);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(converted.m_Root->m_IndexArray[size_t(i)], i) << i;
    // Slots from 51 on take the old slot three places lower: 51 reads old 48, 53 reads old 50, 54
    // reads old 51 and 160 reads old 157. Old slots 48 to 50 therefore appear twice, at their own
    // places and again at 51 to 53.
    for (int i = 51; i <= 160; ++i)
        EXPECT_EQ(converted.m_Root->m_IndexArray[size_t(i)], i - 3) << i;

    // The same stored loop blend as version 1, but the loop time must stay false: the conversion
    // may run for the old version and not for this one.
    OldOwner<OldConstant<3, 161>> v3;
    v3.m_Root.loopBlend = true;
    blobtest::BlobOwner<ClipMuscleConstant> current;
    testsupport::ReadThroughTypeTreeInPlace(current, v3);
    EXPECT_FALSE(current.m_Root->m_LoopTime) << "v3 keeps its own loop time";
}

TEST_F(ClipStoredForm, StaticVectorSurplusIsSkippedInEveryReadKind)
{
    // Nine entries more than the 161 the constant can hold. Entries 0 to 160 are kept, ending with
    // 1160, and 1161 to 1169 must be consumed without being written past the table.
    OldOwner<OldConstant<3, 170>> surplus;
    for (int i = 0; i < 170; ++i)
        surplus.m_Root.indices[size_t(i)] = 1000 + i;
    surplus.m_Root.loopBlend = true;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The tree is generated from the struct that is written, so it describes 170 entries as stored
    // and not the 161 of the type being read.
    GenerateTypeTreeOf(surplus, tree, 0);
    ASSERT_TRUE(WriteValueToBytes(surplus, bytes, 0));
    blobtest::BlobOwner<ClipMuscleConstant> owner;
    ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, owner));
    EXPECT_EQ(owner.m_Root->m_IndexArray[160], 1160);
    EXPECT_TRUE(owner.m_Root->m_LoopBlend) << "the field after the surplus is found";
}

TEST_F(ClipStoredForm, UnknownClassIDsSurviveThroughAPlaceholder)
{
    FloatCurveElement element;
    element.attribute = "x";
    // No class is registered under this number, yet the result must not be null: the placeholder
    // carries the number so that a later write can give it back.
    element.classID.type = ClassField::FromClassID(4321);
    ASSERT_NE(element.classID.type, nullptr);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(element, bytes, 0));
    FloatCurveElement read;
    ASSERT_TRUE(ReadValueFromBytes(read, bytes, 0));
    ASSERT_NE(read.classID.type, nullptr);
    EXPECT_EQ(read.classID.GetClassID(), 4321);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    // Comparing the bytes of a second write proves that nothing was lost on the way through the
    // placeholder, not just that the number could be asked for.
    ASSERT_TRUE(WriteValueToBytes(read, again, 0));
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0) << "written back as 4321";

    FloatCurveElement none;
    ASSERT_TRUE(WriteValueToBytes(none, bytes, 0));
    // Set to a real class first, so a null afterwards can come just from the read and not from a
    // value left as it was.
    read.classID.type = TypeOf<Animator>();
    ASSERT_TRUE(ReadValueFromBytes(read, bytes, 0));
    EXPECT_EQ(read.classID.type, nullptr) << "-1 is no class";
}

TEST_F(ClipStoredForm, CompressedClipsStoreHundredthsAndNoPlainCurves)
{
    AnimationClip& clip = Clip();
    clip.m_Compressed = true;
    clip.m_RotationCurves.resize(1);
    clip.m_RotationCurves[0].path = "arm";
    QuaternionCurve::Keyframe keys[] = { cliptest::RotationKey(0, 0, 0, 0, 1), cliptest::RotationKey(0.019f, 0, 0, 0, 1),
        cliptest::RotationKey(0.5f, 0, 0, 0, 1) };
    clip.m_RotationCurves[0].curve.SetKeys(keys, 3);
    // Kind 1 is written and read with swapped byte order; the other two use the machine's own.
    for (int kind = 0; kind < 3; ++kind)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
        // The clip holds one rotation curve, but its plain list must be stored with count 0,
        // because the curve goes into the compressed list. Zero reads the same in either byte
        // order, so the check also works for kind 1.
        testsupport::WriteObjectBytes(clip, tree, bytes, flags);
        // The empty name (4), the three flags and their pad (4), then the plain list's count.
        EXPECT_EQ(ReadInt(bytes, 8), 0) << kind;
        AnimationClip& read = Clip();
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree, flags)) << kind;
        EXPECT_TRUE(read.m_Compressed);
        ASSERT_EQ(read.m_RotationCurves.size(), 1u) << kind;
        const QuaternionCurve& curve = read.m_RotationCurves[0].curve;
        ASSERT_EQ(curve.GetKeyCount(), 3u) << kind;
        // Times are cut down to whole hundredths, not rounded: 0.019 is 1.9 hundredths, stored as
        // 1 and read as 0.01, where rounding would give 0.02. The key at 0.5 is exactly 50 and
        // returns unchanged.
        EXPECT_EQ(curve.GetKey(1).time, 0.01f) << kind;
        EXPECT_EQ(curve.GetKey(2).time, 0.5f) << kind;
        EXPECT_EQ(read.m_RotationCurves[0].path, "arm");
    }
}

TEST_F(ClipStoredForm, OptionBit25LeavesCompressedCurvesOut)
{
    AnimationClip& clip = Clip();
    clip.m_Compressed = true;
    clip.m_RotationCurves.resize(1);
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // With this option the compressed list is missing from the tree, not merely empty, while the
    // plain list keeps its field.
    testsupport::WriteObjectBytes(clip, tree, bytes, kOmitCompressedRotationCurves);
    EXPECT_TRUE(tree.Root().FindByPath("m_CompressedRotationCurves").IsNull());
    EXPECT_TRUE(tree.Root().FindByPath("m_RotationCurves").IsNull() == false);
    TypeTree full;
    dynamic_array<uint8_t> fullBytes(kMemTempAlloc);
    testsupport::WriteObjectBytes(clip, full, fullBytes, 0);
    EXPECT_LT(bytes.size(), fullBytes.size());

    for (int kind : { 0, 2 })
    {
        AnimationClip& read = Clip();
        // Two curves, where the written clip had one, so a list rebuilt from the stored data could
        // not be mistaken for the one left in place.
        read.m_RotationCurves.resize(2);
        read.m_RotationCurves[1].path = "kept";
        // The read gets the same option as the write, since the bytes hold no compressed list for
        // it to look for.
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, kind, tree, kOmitCompressedRotationCurves)) << kind;
        ASSERT_EQ(read.m_RotationCurves.size(), 2u) << kind;
        EXPECT_EQ(read.m_RotationCurves[1].path, "kept") << kind;
    }
}

TEST_F(ClipStoredForm, NegativeKeysLogOncePerWrite)
{
    AnimationClip& clip = Clip();
    clip.SetName("Walk");
    clip.m_Compressed = true;
    clip.m_RotationCurves.resize(2);
    // Both curves start at -0.5, so a message for each curve would be counted twice. Neither curve
    // is dropped for it: two compressed curves still come out.
    QuaternionCurve::Keyframe keys[] = { cliptest::RotationKey(-0.5f, 0, 0, 0, 1), cliptest::RotationKey(0.5f, 0, 0, 0, 1) };
    clip.m_RotationCurves[0].curve.SetKeys(keys, 2);
    clip.m_RotationCurves[1].curve.SetKeys(keys, 2);
    std::vector<CompressedAnimationCurve> compressed;
    // Capturing starts after the setup, so the count covers the encoding alone.
    ConsoleCapture console;
    clip.EncodeRotationCurves(compressed);
    EXPECT_EQ(console.Count("Animation Clip Walk contains negative time keys."), 1u) << console.Get();
    EXPECT_EQ(compressed.size(), 2u);
}

TEST_F(ClipStoredForm, AConstantSamplingCannotTrustIsDroppedAtLoadWithOneError)
{
    struct Case
    {
        const char* name;
        uint32_t keyCurve;
        uint32_t constantValue; // the object-reference curve's index into its mapping of 2
        size_t bindings;        // float bindings before the object-reference one
        const char* reason;     // null: kept
    };
    // The sound row has one streamed curve and one constant, matched by one float binding and one
    // object-reference binding. Each other row breaks one rule. A key for curve 1 passes a count
    // of 1; index 2 passes a mapping whose valid indices are 0 and 1; one binding cannot cover two
    // sampled curves; three bindings are more than the two curves held.
    const Case cases[] = {
        {"sound", 0, 1, 1, nullptr},
        {"key past the curve count", 1, 1, 1, "a streamed key names a curve past the curve count"},
        {"object index past its mapping", 0, 2, 1, "an integer curve's value passes its table"},
        {"bindings cover fewer curves", 0, 1, 0, "the bindings cover fewer curves than the streamed and dense parts hold"},
        {"bindings past the curves", 0, 1, 2, "the bindings name more curves than the clip holds"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::ClipBuilder b;
        b.Frame(0, {{c.keyCurve, 0, 0, 0, 1}});
        // The object index is stored as a float among the constants, so it can be checked against
        // the mapping just after both have been read.
        b.constants = {float(c.constantValue)};
        if (c.bindings == 0)
            b.Dense(1, 1, 1, 0, {0}); // two sampled curves, one binding
        b.Finish(1);
        AnimationClip& clip = Clip();
        clip.SetName("Bad");
        b.PointInto(*clip.GetOrCreateMuscleClip());
        clip.SetMuscleClipSize(4096);
        for (size_t i = 0; i < c.bindings; ++i)
            clip.m_ClipBindingConstant.genericBindings.push_back(GenericBinding());
        // Added last so that it lines up with the last curve, the constant: in the sound row
        // binding 0 is the streamed curve and binding 1 the object reference.
        GenericBinding reference;
        reference.isPPtrCurve = 1;
        clip.m_ClipBindingConstant.genericBindings.push_back(reference);
        clip.m_ClipBindingConstant.pptrCurveMapping.resize_initialized(2, ObjectReference{});
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        testsupport::WriteObjectBytes(clip, tree, bytes);

        AnimationClip& read = Clip();
        // Created after the write, so the one error counted below comes from loading.
        ConsoleCapture console;
        // The read succeeds even for the damaged rows: the clip itself loads, and just its muscle
        // clip is dropped.
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(read, bytes, 0, tree));
        if (c.reason == nullptr)
        {
            ASSERT_NE(read.GetRuntimeMuscleClip(), nullptr) << console.Get();
            EXPECT_EQ(read.GetRuntimeMuscleClip()->m_Clip->m_StreamedClip.curveCount, 1u);
            continue;
        }
        EXPECT_EQ(read.GetRuntimeMuscleClip(), nullptr);
        EXPECT_EQ(console.Count((std::string("AnimationClip 'Bad' is damaged and plays nothing: ") + c.reason).c_str()), 1u) << console.Get();
    }
}
