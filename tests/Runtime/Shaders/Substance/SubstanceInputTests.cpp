/*
 * Tests a single substance input: clamping a value to its kind and range, finding inputs and
 * applying new values, and the stored form. Clamping works on a caller's array of four floats,
 * while applying changes the input and marks it. The record test uses WriteInput and ReadInput to
 * compare byte counts, fields and a second write, then reads damaged copies.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Substance/SubstanceInput.h"
#include "tests/support/DamagedBytes.h"

namespace
{
SubstanceInput Input(int type, int internalType, uint32_t flags, float minimum, float maximum)
{
    SubstanceInput in;
    in.type = type;
    in.internalType = internalType;
    in.flags = flags;
    in.minimum = minimum;
    in.maximum = maximum;
    return in;
}

TEST(SubstanceInputClamp, ValuesAreAdjustedByKindAndRange)
{
    SubstanceInput enumeration = Input(kSubstanceTypeEnum, 4, 0, 0, 0);
    // The listed values are 3 and 5 with a gap between them, so 4 lies inside their span and is
    // still unlisted. It falls back to the first entry, 3.
    enumeration.enumValues = { { 3, core::string("three") }, { 5, core::string("five") } };
    struct Case
    {
        const char* what;
        SubstanceInput input;
        float value, expected;
    };
    const float nan = std::nanf("");
    // Clamping and rounding are separate: 7.6 without the clamp flag becomes 8 although the
    // maximum is 2. An enumeration compares the truncated value but keeps the original, so 5.9
    // matches 5 and stays 5.9. The NaN float case uses a minimum of 0.5 so that its result cannot
    // be mistaken for a plain zero.
    const Case cases[] = {
        { "clamped integer above", Input(1, 4, kSubstanceInputClamped, 0, 2), 2.6f, 2 },
        { "clamped integer truncates toward zero", Input(1, 4, kSubstanceInputClamped, 0, 2), -0.7f, 0 },
        { "clamped integer rounds", Input(1, 4, kSubstanceInputClamped, 0, 2), 1.4f, 1 },
        { "unclamped integer rounds", Input(1, 9, 0, 0, 2), 7.6f, 8 },
        { "clamped float above", Input(1, 0, kSubstanceInputClamped, 0, 1), 1.5f, 1 },
        { "clamped float inside", Input(1, 0, kSubstanceInputClamped, 0, 1), 0.25f, 0.25f },
        { "clamped float NaN", Input(1, 0, kSubstanceInputClamped, 0.5f, 1), nan, 0.5f },
        { "unclamped float", Input(1, 0, 0, 0, 1), 9.5f, 9.5f },
        { "enumeration unlisted", enumeration, 4, 3 },
        { "enumeration truncation listed", enumeration, 5.9f, 5.9f },
        { "enumeration NaN", enumeration, nan, 3 },
    };
    for (const Case& c : cases)
    {
        float v[4] = { c.value, 0, 0, 0 };
        c.input.ClampValue(v);
        // Exact comparison also catches a NaN that slips through, since NaN equals nothing.
        EXPECT_EQ(v[0], c.expected) << c.what;
    }
    // Only the type's components are touched.
    SubstanceInput two = Input(1, 1, kSubstanceInputClamped, 0, 1);
    // Internal type 1 has two components. The sevens lie above the maximum of 1, so they would
    // change if the clamp went on to the rest of the array.
    float v[4] = { 3, -3, 7, 7 };
    two.ClampValue(v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 7);
    EXPECT_EQ(v[3], 7);
}

TEST(SubstanceInputApply, ChangesAreMarked)
{
    std::vector<SubstanceInput> inputs(3);
    inputs[0].name = "$randomseed";
    inputs[0].internalType = 4;
    inputs[1].name = "image";
    inputs[1].label = "$randomseed";
    inputs[1].type = kSubstanceTypeImage;
    inputs[1].internalType = kSubstanceInternalImage;
    inputs[2].name = "blob";
    inputs[2].label = "Blob";
    inputs[2].internalType = 6;
    EXPECT_EQ(FindSubstanceInput(inputs, "$randomseed"), &inputs[0]) << "names win over labels";
    EXPECT_EQ(FindSubstanceInput(inputs, "Blob"), &inputs[2]);
    EXPECT_EQ(FindSubstanceInput(inputs, "none"), nullptr);

    const float zero[4] = {}, seven[4] = { 7, 0, 0, 0 };
    // A new input starts with flags 8, so they are cleared to show that any mark seen later comes
    // from the call under test.
    inputs[0].flags = 0;
    // A new input's scalars are zero, so applying zeros changes nothing and leaves it unmarked.
    EXPECT_FALSE(ApplySubstanceInputValue(inputs[0], zero, 0)) << "its current value";
    EXPECT_EQ(inputs[0].flags & kSubstanceInputChanged, 0u);
    EXPECT_TRUE(ApplySubstanceInputValue(inputs[0], seven, 0));
    EXPECT_NE(inputs[0].flags & kSubstanceInputChanged, 0u);
    inputs[1].value.texture.instanceID = 12;
    // The input already holds texture 12, yet applying 12 again reports a change: images are not
    // compared with their current value as numbers are.
    EXPECT_TRUE(ApplySubstanceInputValue(inputs[1], zero, 12)) << "an image counts as changed";
    // Internal type 6 takes no numeric components, so the call returns false and the 7 is not
    // stored.
    EXPECT_FALSE(ApplySubstanceInputValue(inputs[2], seven, 0)) << "no components: refused";
    EXPECT_EQ(inputs[2].value.scalar[0], 0);
}

dynamic_array<uint8_t> WriteInput(SubstanceInput& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).Open(&cache);
    writer.Transfer(input, "input");
    // Finish has to come before the bytes are used, as it completes the buffered output.
    writer.GetCachedWriter().Finish();
    return bytes;
}

bool ReadInput(SubstanceInput& input, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    reader.Transfer(input, "input");
    // Running past the end does not stop the transfer; the reader just notes it. The result is
    // therefore known only here, and after false the input's contents must not be relied on.
    const bool ok = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().Close();
    return ok;
}

TEST(SubstanceInputRecord, RoundTripsWithItsByteCount)
{
    SubstanceInput fresh;
    EXPECT_EQ(fresh.type, 1);
    EXPECT_EQ(fresh.flags, 8u);
    EXPECT_EQ(fresh.minimum, -3.4028235e38f);
    // Four empty strings (16), type, value (28), three ints, empty labels (4),
    // three floats, flags, empty set (4), no items (4).
    EXPECT_EQ(WriteInput(fresh).size(), 16u + 4 + 28 + 12 + 4 + 12 + 4 + 4 + 4);

    SubstanceInput in;
    in.name = "$time"; // 4 + 5 + 3 padding
    in.label = "Time";
    in.type = kSubstanceTypeEnum;
    in.value.scalar[0] = 2.5f;
    in.value.texture.instanceID = 0;
    in.internalType = 4;
    in.internalIndex = 3;
    in.internalIdentifier = 0xABCDEF;
    in.componentLabels = { core::string("X") };
    in.minimum = -1;
    in.maximum = 4;
    in.step = 0.5f;
    in.flags = 0x12;
    in.alteredTexturesUID = { 9, 2, 5 };
    in.enumValues = { { 3, core::string("abc") }, { 5, core::string("") } };
    const dynamic_array<uint8_t> bytes = WriteInput(in);
    // In order: name, label, two empty strings, type, value, three ints, labels, three floats,
    // flags, set and enumeration, 140 bytes in all. Strings are padded to four bytes, so "abc"
    // takes 4 + 3 + 1 = 8 and an empty one just its length.
    const size_t expected = 12 + 8 + 4 + 4 + 4 + 28 + 12 + (4 + 8) + 12 + 4 + (4 + 12) + (4 + (4 + 8) + (4 + 4));
    EXPECT_EQ(bytes.size(), expected);
    SubstanceInput back;
    ASSERT_TRUE(ReadInput(back, bytes));
    EXPECT_STREQ(back.name.c_str(), "$time");
    EXPECT_EQ(back.value.scalar[0], 2.5f);
    EXPECT_EQ(back.internalIdentifier, 0xABCDEFu);
    // The set is stored in ascending order, so the order of insertion leaves no trace in the
    // bytes.
    EXPECT_EQ(back.alteredTexturesUID, (std::set<uint32_t> { 2, 5, 9 }));
    ASSERT_EQ(back.enumValues.size(), 2u);
    EXPECT_STREQ(back.enumValues[0].text.c_str(), "abc");
    // Equal bytes after a second write cover the fields not compared above. They also show that
    // reading an input on its own keeps flags 0x12, whereas reading a whole material adjusts its
    // inputs' flags.
    const dynamic_array<uint8_t> again = WriteInput(back);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    testsupport::ForEachDamagedCopy(bytes, "VR_PROCEDURAL_RECORD_FUZZ_RUNS", 300, 11, [](const dynamic_array<uint8_t>& damaged) {
        SubstanceInput any;
        ReadInput(any, damaged); // a damaged record is refused or read, never a crash
    });
}
} // namespace
