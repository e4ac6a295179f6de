/*
 * Packs a record of values against a previous state, unpacks it and compares the values and the
 * states of both ends. One Serialize function serves both directions, and the state that one Pack
 * call produces is the base for the next. The tests cover the cost of unchanged values, each kind
 * of change, thresholds, packing without a previous state and messages that end early.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Networking/StatePacker.h"

namespace
{
namespace packer_tests
{
// Every value kind once, in one order; the same function packs and unpacks.
struct Values
{
    bool flag = true;
    uint8_t byte = 7;
    int32_t number = -40000;
    float ratio = 0.25f;
    Vector3f position{1, 2, 3};
    Quaternionf rotation{0, 0, 0, 1};
    NetworkViewID view = NetworkViewID::Allocated(300);
    char name[8] = "hero";

    // The order of these calls is the format. Nothing passed here names a field, so a reader with
    // another order would take one value's bits for another's.
    void Serialize(StatePacker& packer)
    {
        packer.Serialize(flag);
        packer.Serialize(byte);
        packer.Serialize(number);
        packer.Serialize(ratio, 0.01f);
        packer.Serialize(position, 0.00001f);
        packer.Serialize(rotation, 0.0001f);
        packer.Serialize(view);
        // The length is the whole array, 8 bytes; "villain" with its terminator fills it exactly.
        packer.Serialize(name, int32_t(sizeof name));
    }
};
// Bits per value with delta: a bool is its bit, the others one change bit each (the vector three, the rotation four).
constexpr size_t kDeltaValues = 1 + 1 + 1 + 1 + 3 + 4 + 1 + 1;

// An empty previous state still packs with change bits. Passing nullptr instead, as further down,
// leaves them out.
const std::vector<uint8_t> none;

struct Packed
{
    NetKit::BitStream stream;
    std::vector<uint8_t> state;
    bool changed = false;
};

// Takes the values by copy and keeps the new state, ready to be the previous state of a later
// call. The last constructor argument is the direction: false packs, true unpacks.
Packed Pack(Values values, const std::vector<uint8_t>& previous)
{
    Packed out;
    StatePacker packer(out.stream, previous, &out.state, false);
    values.Serialize(packer);
    out.changed = packer.HasChanged();
    return out;
}

TEST(StatePacker, UnchangedValuesCostOneBitEachAndKeepTheirState)
{
    const Packed first = Pack(Values(), none);
    EXPECT_TRUE(first.changed);
    const Packed again = Pack(Values(), first.state);
    EXPECT_FALSE(again.changed);
    // 13 bits in all, so nothing but the change bits was written.
    EXPECT_EQ(again.stream.GetNumberOfBitsUsed(), kDeltaValues);
    EXPECT_EQ(again.state, first.state);
}

TEST(StatePacker, EachChangedKindIsSentAndReadBack)
{
    const Packed base = Pack(Values(), none);
    // Each case alters one value, so a failure names its kind. The float moves by 0.05 against a
    // threshold of 0.01.
    const struct
    {
        const char* what;
        void (*change)(Values&);
    } cases[] = {
        {"bool", [](Values& v) { v.flag = false; }},
        {"byte", [](Values& v) { v.byte = 200; }},
        {"int", [](Values& v) { v.number = 5; }},
        {"float beyond its threshold", [](Values& v) { v.ratio = 0.3f; }},
        {"vector component", [](Values& v) { v.position.y = 2.5f; }},
        {"rotation component", [](Values& v) { v.rotation.w = 0.5f; }},
        {"view", [](Values& v) { v.view = NetworkViewID::Scene(2, 9); }},
        {"text", [](Values& v) { std::strcpy(v.name, "villain"); }},
    };
    for (const auto& c : cases)
    {
        Values sent;
        c.change(sent);
        Packed packed = Pack(sent, base.state);
        EXPECT_TRUE(packed.changed) << c.what;
        // The receiver starts from the same previous state and a record of other values.
        Values received;
        received.flag = !sent.flag;
        // The previous state holds -40000, so a number sent as unchanged comes out right only if
        // the reader takes it from the state and overwrites this 1.
        received.number = 1;
        received.position = Vector3f(9, 9, 9);
        std::vector<uint8_t> state;
        StatePacker reader(packed.stream, base.state, &state, true);
        received.Serialize(reader);
        EXPECT_TRUE(reader.IsOk()) << c.what;
        // Both ends must hold the same bytes, because the next delta is computed on one side and
        // applied on the other.
        EXPECT_EQ(state, packed.state) << c.what;
        EXPECT_EQ(received.flag, sent.flag) << c.what;
        EXPECT_EQ(received.byte, sent.byte) << c.what;
        EXPECT_EQ(received.number, sent.number) << c.what;
        EXPECT_EQ(received.ratio, sent.ratio) << c.what;
        EXPECT_EQ(received.position, sent.position) << c.what;
        EXPECT_EQ(received.rotation.w, sent.rotation.w) << c.what;
        EXPECT_EQ(received.view, sent.view) << c.what;
        EXPECT_STREQ(received.name, sent.name) << c.what;
    }
}

TEST(StatePacker, AFloatWithinItsThresholdKeepsThePreviousValueInTheState)
{
    const Packed base = Pack(Values(), none);
    Values nudged;
    // Half the threshold of 0.00001, so the value counts as unchanged. The later step of 0.000006
    // is also below it, but the sum of 0.000011 is not.
    nudged.position.x += 0.000005f;
    const Packed packed = Pack(nudged, base.state);
    EXPECT_FALSE(packed.changed);
    EXPECT_EQ(packed.state, base.state);
    // Creeping by sub-threshold steps never drifts the base: the next step still compares against 1.
    nudged.position.x += 0.000006f;
    EXPECT_TRUE(Pack(nudged, packed.state).changed);
}

TEST(StatePacker, WithoutAPreviousStateEveryValueGoesWhole)
{
    NetKit::BitStream stream;
    StatePacker packer(stream, nullptr, false);
    Values values;
    values.Serialize(packer);
    EXPECT_TRUE(packer.HasChanged());
    // 1 + 8 + 32 + 32 + 96 + 128 + 16 (a short allocated id) + 64.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 377u);
}

TEST(StatePacker, AShortMessageClearsOkAndLeavesThePreviousValues)
{
    const Packed base = Pack(Values(), none);
    Values sent;
    sent.number = 99;
    sent.ratio = 4.0f;
    sent.position = Vector3f(5, 6, 7);
    Packed packed = Pack(sent, base.state);
    // Tries each length that lacks at least the last bit. That bit is the change bit of the
    // unchanged text, so even its loss has to clear IsOk.
    for (size_t keep = 0; keep < packed.stream.GetNumberOfBitsUsed(); ++keep)
    {
        NetKit::BitStream cut;
        // Rebuilt for each length so that reading starts at the first bit again. The copy goes bit
        // by bit because a stream made from bytes can be cut at whole bytes only.
        NetKit::BitStream source(packed.stream.GetData(), packed.stream.GetNumberOfBytesUsed());
        for (size_t bit = 0; bit < keep; ++bit)
        {
            uint32_t value = 0;
            source.ReadBits(value, 1);
            cut.WriteBits(value, 1);
        }
        Values received;
        StatePacker reader(cut, base.state, nullptr, true);
        received.Serialize(reader);
        ASSERT_FALSE(reader.IsOk()) << keep;
        // Whatever was not read is the previous value, never garbage.
        EXPECT_TRUE(received.number == 99 || received.number == -40000) << keep;
        EXPECT_TRUE(received.position.z == 7 || received.position.z == 3) << keep;
    }
    // Without a previous state the values that could not be read are zero.
    NetKit::BitStream empty;
    // The record starts with nonzero defaults, so the zeros below must have been written by the
    // reader.
    Values received;
    StatePacker reader(empty, nullptr, true);
    received.Serialize(reader);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(received.number, 0);
    EXPECT_EQ(received.position, Vector3f(0, 0, 0));
}
} // namespace packer_tests
} // namespace
