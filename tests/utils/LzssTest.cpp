/*
 * Checks the LZSS encoder and decoder against each other and against streams worked out by hand.
 * Round trips over varied inputs show that decoding undoes encoding, while the single tests pin
 * the stream's format: flag bits, match lengths and a ring that starts out as spaces. The rest
 * cover the limits: full output, a prefix left unpacked, and arguments answered with 0. Both
 * functions return the number of bytes they produced, without the prefix, and an encoder result of
 * 0 means failure.
 */
#include "utils/Lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& input)
{
    std::vector<uint8_t> packed(LzssWorstCase(static_cast<uint32_t>(input.size())));
    const uint32_t n = LzssEncode(input.data(), packed.data(), static_cast<uint32_t>(input.size()),
                                  static_cast<uint32_t>(packed.size()), 0);
    EXPECT_GT(n, 0u);
    // The decoder gives 0 when the capacity is below the source length, and a tiny input grows
    // when packed: one byte becomes a flag byte and a literal. Adding both sizes keeps the
    // capacity large enough.
    std::vector<uint8_t> out(input.size() + packed.size());
    const uint32_t m = LzssDecode(packed.data(), out.data(), n, static_cast<uint32_t>(out.size()), 0);
    out.resize(m);
    return out;
}

// Values run from 0 to alphabet - 1. A small alphabet yields many matches and 256 yields hardly
// any; the seed keeps the data the same on each run.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int alphabet)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng() % alphabet);
    return v;
}

struct RoundTripCase
{
    // Becomes part of the test's name, so it must be unique and free of spaces.
    const char* name;
    std::vector<uint8_t> data;
};

class LzssRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(LzssRoundTrip, DecodesToTheInput)
{
    EXPECT_EQ(roundTrip(GetParam().data), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(Inputs, LzssRoundTrip,
                         testing::Values(RoundTripCase{"OneByte", {0x42}},
                                         RoundTripCase{"Spaces", std::vector<uint8_t>(5000, 0x20)},
                                         RoundTripCase{"Zeros", std::vector<uint8_t>(70000, 0)},
                                         RoundTripCase{"Incompressible", randomBytes(20000, 1, 256)},
                                         RoundTripCase{"FewSymbols", randomBytes(100000, 2, 3)},
                                         RoundTripCase{"ShorterThanLookahead", {1, 2, 3, 4, 5, 6, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lzss, EighteenEqualBytesAreALiteralThenAMatch)
{
    const std::vector<uint8_t> in(19, 'x');
    uint8_t out[32];
    const uint32_t n = LzssEncode(in.data(), out, 19, 32, 0);
    // Flags 0b01: a literal 'x', then one match of length 18 reaching into itself.
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(out[0] & 3, 1);
    EXPECT_EQ(out[1], 'x');
    // The length is stored less 3 in four bits, so 15 stands for 18, the longest match. The stream
    // is one flag byte, one literal and two bytes of match.
    EXPECT_EQ(out[3] & 0x0F, 18 - 3);
}

TEST(Lzss, UnwrittenRingPositionsDecodeAsSpaces)
{
    // Flag byte 0 (a match), position 0, length 3 + 2 = 5.
    const uint8_t stream[] = {0x00, 0x00, 0x02};
    uint8_t out[8] = {};
    EXPECT_EQ(LzssDecode(stream, out, 3, 8, 0), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "     ");
}

TEST(Lzss, DecodeDropsOutputPastCapacity)
{
    const std::vector<uint8_t> in(1000, 7);
    std::vector<uint8_t> packed(LzssWorstCase(1000));
    const uint32_t n = LzssEncode(in.data(), packed.data(), 1000, 2000, 0);
    // One literal and 56 matches of up to 18 bytes take about 121 bytes with their flags. The
    // stream must stay below 150, or the decoder would refuse the capacity given next.
    ASSERT_LT(n, 150u);
    std::vector<uint8_t> out(160, 0xEE);
    EXPECT_EQ(LzssDecode(packed.data(), out.data(), n, 150, 0), 150u);
    EXPECT_EQ(out[149], 7);
    EXPECT_EQ(out[150], 0xEE);
}

TEST(Lzss, EncodeReportsAnOutputThatDoesNotFit)
{
    const auto in = randomBytes(4096, 3, 256);
    std::vector<uint8_t> out(in.size());
    // The four-argument form takes the prefix last and no capacity. Random bytes cost nine bits
    // each as literals, about 4608 bytes here, which the 4096 cannot hold.
    EXPECT_EQ(LzssEncode(in.data(), out.data(), 4096, 0), 0u);
}

TEST(Lzss, PrefixIsCopiedUnchanged)
{
    std::vector<uint8_t> in(300, 'q');
    in[0] = 9;
    in[1] = 8;
    in[2] = 7;
    std::vector<uint8_t> packed(LzssWorstCase(300) + 3);
    const uint32_t n = LzssEncode(in.data(), packed.data(), 300, 300, 3);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(packed[0], 9);
    EXPECT_EQ(packed[2], 7);
    std::vector<uint8_t> out(400);
    // The encoder's count leaves out the three prefix bytes, so they are added to the source
    // length here; the decoder's 297 leaves them out as well.
    EXPECT_EQ(LzssDecode(packed.data(), out.data(), n + 3, 400, 3), 297u);
    out.resize(300);
    EXPECT_EQ(out, in);
}

TEST(Lzss, BadArgumentsGiveZero)
{
    uint8_t a[4] = {1, 2, 3, 4};
    uint8_t b[4];
    EXPECT_EQ(LzssEncode(nullptr, b, 4, 0), 0u);
    EXPECT_EQ(LzssEncode(a, b, 0, 0), 0u);
    EXPECT_EQ(LzssEncode(a, b, 4, 4), 0u); // prefix not below length
    EXPECT_EQ(LzssDecode(a, nullptr, 4, 4, 0), 0u);
    EXPECT_EQ(LzssDecode(a, b, 4, 3, 0), 0u); // capacity below source length
}

} // namespace
