/*
 * Checks conversion between float and 16-bit half in both directions. Decoding is tested over the
 * 65536 bit patterns, and encoding is compared with ReferenceRound, which works in double and uses
 * no tables. The rounding conversion takes ties away from zero and turns negative zero into +0,
 * while the truncating one keeps the sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/Math/Half.h"

namespace
{
    uint32_t Bits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, sizeof(b));
        return b;
    }

    float FromBits(uint32_t b)
    {
        float f;
        std::memcpy(&f, &b, sizeof(f));
        return f;
    }

    // Exact value of a half, computed independently of the tables.
    double HalfValue(uint16_t h)
    {
        int e = (h >> 10) & 0x1F, m = h & 0x3FF;
        double sign = (h & 0x8000) ? -1.0 : 1.0;
        // Subnormals have no implicit leading bit, so 0x0001 is 1 * 2^-24. Exponent 31 must not
        // get here: it would be read as a finite number.
        if (e == 0)
            return sign * std::ldexp(m, -24);
        return sign * std::ldexp(1024 + m, e - 25);
    }

    // Nearest half with ties away from zero, by brute comparison of values.
    uint16_t ReferenceRound(float f)
    {
        double a = std::fabs(double(f));
        uint16_t sign = std::signbit(f) ? 0x8000 : 0;
        // 65520 is halfway between 65504, the largest finite half, and 65536, so this tie goes to
        // infinity.
        if (a >= 65520.0)
            return sign | 0x7C00;
        // Quantum of the half binade holding a.
        int e = a < std::ldexp(1.0, -14) ? -14 : std::ilogb(a);
        double q = std::ldexp(1.0, e - 10);
        // Since a is a magnitude, rounding a tie up means away from zero: 1 + 2^-11 gives 1024.5,
        // then 1025.
        double n = std::floor(a / q + 0.5);
        double v = n * q;
        if (v == 0.0)
            return 0;
        if (v >= 65520.0)
            return sign | 0x7C00;
        // Encode v: subnormal below 2^-14, else exponent and ten mantissa bits.
        if (v < std::ldexp(1.0, -14))
            return uint16_t(sign | uint16_t(v / std::ldexp(1.0, -24)));
        // The exponent comes from v, not a, because rounding can carry into the next binade: 2 -
        // 2^-12 becomes 2048 steps of 2^-10, so v is 2, ev is 1 and the mantissa is 0.
        int ev = std::ilogb(v);
        uint16_t mantissa = uint16_t(v / std::ldexp(1.0, ev - 10) - 1024.0);
        return uint16_t(sign | ((ev + 15) << 10) | mantissa);
    }
}

TEST(Half, EveryHalfConvertsExactly)
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        float f = HalfToFloat(uint16_t(h));
        int e = (h >> 10) & 0x1F;
        if (e == 31)
        {
            uint32_t m = h & 0x3FF;
            EXPECT_EQ(Bits(f), ((h & 0x8000u) << 16) | 0x7F800000u | (m << 13)) << h;
        }
        else
        {
            ASSERT_EQ(double(f), HalfValue(uint16_t(h))) << h;
            // The value comparison above cannot tell -0 from +0, so the sign is checked
            // separately.
            ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << h;
            // And back again unchanged, except that −0 becomes +0.
            ASSERT_EQ(FloatToHalf(f), h == 0x8000 ? 0 : h) << h;
        }
    }
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
}

struct RoundCase
{
    float in;
    uint16_t out;
};

class HalfRounding : public testing::TestWithParam<RoundCase> {};

TEST_P(HalfRounding, SpecialValues)
{
    EXPECT_EQ(FloatToHalf(GetParam().in), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(Half, HalfRounding,
    testing::Values(RoundCase{ 65504.0f, 0x7BFF }, RoundCase{ 65520.0f, 0x7C00 }, RoundCase{ -65520.0f, 0xFC00 },
        RoundCase{ 1.0f, 0x3C00 }, RoundCase{ std::ldexp(1.0f, -25), 0x0001 },
        RoundCase{ std::nextafter(std::ldexp(1.0f, -25), 0.0f), 0x0000 }, RoundCase{ -0.0f, 0x0000 },
        RoundCase{ FromBits(0x7FC00000), 0x7E00 }, RoundCase{ INFINITY, 0x7C00 }, RoundCase{ -INFINITY, 0xFC00 },
        RoundCase{ 1e30f, 0x7C00 }, RoundCase{ -2.0f, 0xC000 }, RoundCase{ 1.0f + std::ldexp(1.0f, -11), 0x3C01 }));

TEST(Half, NaNWithEmptyUpperPayloadStaysNaN)
{
    // The only payload bit is far below the ten that a shift by 13 keeps. Shifting alone would
    // leave a zero mantissa, which is infinity.
    uint16_t h = FloatToHalf(FromBits(0x7F800001));
    EXPECT_EQ(h & 0x7C00, 0x7C00);
    EXPECT_NE(h & 0x3FF, 0);
}

TEST(Half, RandomFloatsRoundToNearestTiesAway)
{
    std::mt19937 rng(99);
    // Exponents around the half range, including subnormals and overflow.
    std::uniform_int_distribution<uint32_t> exponent(100, 145), mantissa(0, 0x7FFFFF), sign(0, 1);
    for (int i = 0; i < 1000000; ++i)
    {
        uint32_t bits = (sign(rng) << 31) | (exponent(rng) << 23) | mantissa(rng);
        float f = FromBits(bits);
        ASSERT_EQ(FloatToHalf(f), ReferenceRound(f)) << std::hex << bits;
    }
}

TEST(Half, TruncatingConversion)
{
    // The tables are set up before the first truncating conversion.
    InitHalfTruncateTables();
    EXPECT_EQ(FloatToHalfTruncate(1.9990234f), 0x3FFF);
    EXPECT_EQ(FloatToHalfTruncate(1.99951f), 0x3FFF);
    // A negative value too small for a half keeps its sign here, whereas FloatToHalf gives 0x0000.
    EXPECT_EQ(FloatToHalfTruncate(-1e-30f), 0x8000);
    EXPECT_EQ(FloatToHalfTruncate(1e10f), 0x7C00);
    EXPECT_EQ(FloatToHalfTruncate(std::ldexp(1.0f, -24)), 0x0001);
    EXPECT_EQ(FloatToHalfTruncate(-INFINITY), 0xFC00);
}
