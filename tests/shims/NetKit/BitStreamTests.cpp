/*
 * Pins down the bit layout of BitStream and its behaviour on input that is too short or too long.
 * The tests write a stream, then check its raw bytes or read it back through a second stream built
 * over the same memory. Reads must follow the order of the writes, and a refused read must not
 * move the read pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shims/NetKit/BitStream.h"

using NetKit::BitStream;

TEST(NetKitBitStream, BitsGoMostSignificantFirstAndNumbersBigEndian)
{
    BitStream out;
    out.Write(true);
    out.WriteBits(0x5, 3);
    out.Write(uint8_t(0xAB));
    out.Write(uint16_t(0x1234));
    out.Write(int32_t(-2));
    // The bits 1 and 101 make the nibble D, so 0xAB straddles two bytes as DA B. The 60 bits take
    // 8 bytes, and the last 4 bits stay zero.
    const std::vector<uint8_t> expected{0xDA, 0xB1, 0x23, 0x4F, 0xFF, 0xFF, 0xFF, 0xE0};
    ASSERT_EQ(out.GetNumberOfBitsUsed(), 4u + 8 + 16 + 32);
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed()), expected);
}

TEST(NetKitBitStream, ValuesReadBackAtAnyBitOffset)
{
    BitStream out;
    out.Write(false);
    out.Write(uint64_t(0x0102030405060708ull));
    out.Write(1.5f);
    out.WriteCompressedString("OnConnectedToServer");
    out.WriteBytes("xyz", 3);
    BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
    bool flag = true;
    uint64_t big = 0;
    float f = 0;
    char text[32];
    char bytes[3];
    ASSERT_TRUE(in.Read(flag) && in.Read(big) && in.Read(f) && in.ReadCompressedString(text, sizeof text) && in.ReadBytes(bytes, 3));
    EXPECT_FALSE(flag);
    EXPECT_EQ(big, 0x0102030405060708ull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_STREQ(text, "OnConnectedToServer");
    EXPECT_EQ(std::memcmp(bytes, "xyz", 3), 0);
}

TEST(NetKitBitStream, AShortReadFailsAndLeavesTheReadPointer)
{
    const uint8_t data[] = {0x00, 0x05, 'a', 'b'};
    BitStream in(data, sizeof data);
    uint32_t word = 0;
    char text[8];
    EXPECT_FALSE(in.ReadBits(word, 33));
    EXPECT_FALSE(in.ReadCompressedString(text, sizeof text)) << "the length claims more bytes than are left";
    // The length was readable, so its 16 bits must be given back too.
    EXPECT_EQ(in.GetReadOffset(), 0u);
    uint64_t big = 0;
    EXPECT_FALSE(in.Read(big));
    EXPECT_TRUE(in.Read(word));
    EXPECT_EQ(in.GetNumberOfUnreadBits(), 0u);
    EXPECT_FALSE(in.IgnoreBits(1));
}

TEST(NetKitBitStream, AStringLongerThanItsBufferIsRefused)
{
    BitStream out;
    out.WriteCompressedString("abcdefgh");
    BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
    // Eight characters and the terminator need 9 bytes.
    char small[8];
    EXPECT_FALSE(in.ReadCompressedString(small, sizeof small));
    char fits[9];
    EXPECT_TRUE(in.ReadCompressedString(fits, sizeof fits));
}
