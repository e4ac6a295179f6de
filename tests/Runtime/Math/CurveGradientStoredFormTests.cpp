// The stored forms of curves and gradients: their nodes in order, every
// transfer kind round trip, and stored key counts past the key arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/StoredForm.h"

namespace
{
// Lists only the direct children, in stored order; nodes nested inside them, such as array
// elements, are left out.
std::vector<std::string> ChildNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(it.Name());
    return names;
}

using testsupport::ReadThroughTypeTree;

TEST(CurveStoredForm, NodesAndEveryReadKind)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 1));
    curve.AddKey(Keyframe(2, 5));
    curve.GetKey(1).inSlope = 0.5f;
    curve.SetPreInfinity(kWrapPingPong);
    curve.SetPostInfinity(kWrapRepeat);
    curve.SetRotationOrder(1);
    TypeTree tree;
    GenerateTypeTreeOf(curve, tree, 0);
    EXPECT_EQ((std::vector<std::string>{"m_Curve", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"}), ChildNames(tree));
    // The path goes through the array's own node before it reaches the element, hence
    // "Array.data".
    EXPECT_STREQ("Keyframe", tree.Root().FindByPath("m_Curve.Array.data").Type());

    // Kind 0 reads plain bytes, kind 1 byte-swapped ones, and kind 2 goes through the type tree.
    for (int kind = 0; kind < 3; ++kind)
    {
        AnimationCurve read;
        // Leaves an old key in the target. Reading must replace it, not append to it, or the count
        // below would be three.
        read.AddKey(Keyframe(9, 9));
        EXPECT_EQ(9.f, read.Evaluate(9.f)) << "fills the cache the read must forget";
        if (kind == 2)
            ReadThroughTypeTree(read, curve);
        else
        {
            const uint32_t flags = kind == 1 ? uint32_t(kSwapEndianess) : 0u;
            dynamic_array<uint8_t> bytes;
            ASSERT_TRUE(WriteValueToBytes(curve, bytes, flags));
            // A 4-byte key count, two keys of 16 bytes and three 4-byte integers: 48 bytes in all.
            EXPECT_EQ(4u + 2 * 16 + 3 * 4, bytes.size());
            ASSERT_TRUE(ReadValueFromBytes(read, bytes, flags));
        }
        ASSERT_EQ(2u, read.GetKeyCount()) << kind;
        EXPECT_EQ(0.5f, read.GetKey(1).inSlope) << kind;
        EXPECT_EQ(kWrapRepeat, read.GetPostInfinity()) << kind;
        EXPECT_EQ(1, read.GetRotationOrder()) << kind;
        // 1.5 lies between the keys, so this depends on the restored slope and on the cache left
        // by the earlier evaluation being dropped.
        EXPECT_EQ(curve.Evaluate(1.5f), read.Evaluate(1.5f)) << kind;
    }
}

TEST(GradientStoredForm, NodesRoundTripAndDamagedCounts)
{
    Gradient gradient;
    const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1}};
    gradient.SetColorKeys(colors, 3);
    gradient.SetMode(Gradient::kFixed);
    TypeTree tree;
    GenerateTypeTreeOf(gradient, tree, 0);
    // The order is part of the check: all eight slots of each kind are stored, whatever the number
    // of keys in use, and the counts come last.
    std::vector<std::string> expected;
    for (const char* prefix : {"key", "ctime", "atime"})
        for (int i = 0; i < 8; ++i)
            expected.push_back(prefix + std::to_string(i));
    expected.insert(expected.end(), {"m_Mode", "m_NumColorKeys", "m_NumAlphaKeys"});
    EXPECT_EQ(expected, ChildNames(tree));
    EXPECT_STREQ("ColorRGBA", tree.Root().FindByPath("key2").Type());
    EXPECT_STREQ("UInt16", tree.Root().FindByPath("ctime2").Type());

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(gradient, bytes, 0));
    // 128 + 16 + 16 + 4 + 2 = 166 bytes, padded by 2 to reach a multiple of four.
    EXPECT_EQ(8u * 16 + 8 * 2 + 8 * 2 + 4 + 2 + 2, bytes.size()) << "two counts, then aligned";
    Gradient read;
    ASSERT_TRUE(ReadValueFromBytes(read, bytes, 0));
    EXPECT_EQ(3, read.GetColorKeyCount());
    EXPECT_EQ(Gradient::kFixed, read.GetMode());
    EXPECT_EQ(gradient.GetColorTime(1), read.GetColorTime(1));
    EXPECT_EQ(gradient.GetKey(2), read.GetKey(2));
    EXPECT_EQ(1.f, read.GetKey(2).b);

    // The counts lie just before the alignment: stored as 200 and 0.
    bytes[bytes.size() - 4] = 200;
    bytes[bytes.size() - 3] = 0;
    // The counts are bytes 164 and 165 of the 168; the last two are padding. Reading into the same
    // object also shows that earlier valid counts are replaced.
    ASSERT_TRUE(ReadValueFromBytes(read, bytes, 0));
    EXPECT_EQ(Gradient::kMaxKeys, read.GetColorKeyCount()) << "never past the key arrays";
    EXPECT_EQ(2, read.GetAlphaKeyCount()) << "fewer than two keys are made two";
}
// The first stored form: the same nodes with 8-bit keys.
struct GradientVersion1
{
    // Four bytes per key, where the current form stores four floats. Reading has to divide by 255.
    ColorRGBA32 keys[8];
    uint16_t ctime[8] = {0, 65535};
    uint16_t atime[8] = {0, 65535};
    int32_t mode = 0;
    // One colour key is below the minimum of two, so the read has to convert the keys and repair
    // the count as well.
    uint8_t numColorKeys = 1, numAlphaKeys = 2;

    // Uses the gradient's own type name, so the data presents itself as an older gradient and not
    // as another type.
    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The name string is a temporary that dies at the end of the statement, so its pointer is
        // good only during the call.
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], ("key" + std::to_string(i)).c_str());
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(ctime[i], ("ctime" + std::to_string(i)).c_str());
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(atime[i], ("atime" + std::to_string(i)).c_str());
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(numColorKeys, "m_NumColorKeys");
        transfer.Transfer(numAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
    }
};

TEST(GradientStoredForm, VersionOneKeysAreBytes)
{
    GradientVersion1 old;
    // 128 / 255 = 0.50196 and 51 / 255 = 0.2, the values expected below.
    old.keys[0] = ColorRGBA32(255, 128, 0, 255);
    old.keys[1] = ColorRGBA32(0, 0, 255, 51);
    Gradient read;
    ReadThroughTypeTree(read, old);
    EXPECT_NEAR(1.f, read.GetKey(0).r, 1e-6f);
    EXPECT_NEAR(0.50196f, read.GetKey(0).g, 1e-5f);
    EXPECT_EQ(0.f, read.GetKey(0).b);
    // Slot 1 takes its colour from key 0 but keeps its own alpha, because colour and alpha keys
    // share the slots yet are counted separately.
    EXPECT_NEAR(0.2f, read.GetKey(1).a, 1e-6f);
    EXPECT_EQ(2, read.GetColorKeyCount()) << "one colour key is made two";
    EXPECT_EQ(read.GetKey(0).g, read.GetKey(1).g) << "the second copies the first";
}
} // namespace
