/*
 * Pins the arithmetic of the script colour types: conversion between float and byte channels,
 * interpolation, tolerant and exact equality, and the channel measures. The fixture adds nothing
 * to its base, which provides the script domain that boxing and strings need.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "scripts/engine/EngineColor.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
const float kColorNaN = std::numeric_limits<float>::quiet_NaN();

bool operator==(Color32 x, Color32 y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

class ColorTest : public EngineApiTest
{
};
} // namespace

TEST_F(ColorTest, Color32FromColorClampsTruncatesAndTakesNaNAsZero)
{
    // Channels are clamped to 0..1, multiplied by 255 and truncated: 0.5 gives 127.5 and so 127,
    // 0.999 gives 254.7 and so 254. The infinities clamp to the two ends, while NaN becomes 0.
    const struct
    {
        Color in;
        Color32 out;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f, 2.0f}, {255, 127, 0, 255}},
        {{-0.2f, kColorNaN, 0.999f, 1.0f}, {0, 0, 254, 255}},
        {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e-9f, 0.5019608f}, {255, 0, 0, 128}},
    };
    for (const auto& c : cases)
    {
        const Color32 got = Color32::FromColor(c.in);
        EXPECT_TRUE(got == c.out) << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
    }
    const Color back = Color32{255, 0, 128, 1}.ToColor();
    EXPECT_EQ(back.r, 1.0f);
    EXPECT_EQ(back.g, 0.0f);
    EXPECT_EQ(back.b, 128.0f / 255.0f);
    uint32_t word;
    const Color32 bytes{1, 2, 3, 4};
    // Copying the bytes avoids the aliasing rules that reading them through a cast pointer would
    // break.
    std::memcpy(&word, &bytes, 4);
    EXPECT_EQ(word, 0x04030201u) << "r is the lowest byte of the little-endian word";
}

TEST_F(ColorTest, InterpolationsClampTheirFactorAndByteLerpTruncatesBetweenItsEnds)
{
    const Color a{0, 0.5f, 1, 1}, b{1, 1, 0, 0};
    // Factors of -3 and 7 clamp to 0 and 1, so each result has to equal its end exactly; Equals
    // allows no tolerance.
    EXPECT_TRUE(Color::Lerp(a, b, -3).Equals(ScriptRuntime::Box(EngineClass("Color"), &a)));
    EXPECT_TRUE(Color::Lerp(a, b, 7).Equals(ScriptRuntime::Box(EngineClass("Color"), &b)));
    // Truncation applies in both directions: 0 to 255 and 255 to 0 both pass 127.5 at the middle
    // and give 127. From 200 to 100 at 0.999 the value is 100.1, hence 100.
    const struct
    {
        uint8_t from, to;
        float t;
        uint8_t out;
    } cases[] = {{0, 255, 0.5f, 127}, {255, 0, 0.5f, 127}, {10, 20, -3.0f, 10}, {10, 20, 7.0f, 20}, {200, 100, 0.999f, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(Color32::Lerp({c.from, 0, 0, 0}, {c.to, 0, 0, 0}, c.t).r, c.out) << int(c.from) << "->" << int(c.to) << " at " << c.t;
}

TEST_F(ColorTest, ToleranceEqualityAgainstExactEqualsAndChannelArithmetic)
{
    ScriptRuntime::Class* colorClass = EngineClass("Color");
    const Color x{0.2f, 0.3f, 0.1f, 5.0f};
    // Green is off by a millionth: close enough for the operator, too far for Equals.
    const Color near{0.2f, 0.3f + 1e-6f, 0.1f, 5.0f};
    EXPECT_TRUE(x == near);
    EXPECT_FALSE(x.Equals(ScriptRuntime::Box(colorClass, &near)));
    // The two comparisons disagree on NaN as well: the operator finds a NaN colour unequal to
    // itself, while Equals counts NaN as equal to NaN.
    const Color withNaN{kColorNaN, 0, 0, 1};
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN.Equals(ScriptRuntime::Box(colorClass, &withNaN)));
    const Vector4 asVector{0.2f, 0.3f, 0.1f, 5.0f};
    EXPECT_FALSE(x.Equals(ScriptRuntime::Box(EngineClass("Vector4"), &asVector))) << "a boxed Color only";
    EXPECT_FALSE(x.Equals(nullptr));

    EXPECT_EQ(x.get_maxChannel(), 0.3f) << "alpha is not a channel here";
    const Color half = Color::get_white() * 0.5f;
    EXPECT_EQ(half.a, 0.5f) << "alpha is scaled too";
    EXPECT_EQ((Color::get_white() + Color::get_white()).r, 2.0f) << "nothing saturates";
    // Compared exactly, so the order of the additions counts; another order could round
    // differently.
    EXPECT_EQ(Color::get_white().get_luminance(), (0.299f + 0.587f) + 0.114f);
    EXPECT_EQ(Color::get_yellow().g, 235.0f / 255.0f);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Color32{1, 2, 3, 255}.ToString()), "RGBA(1, 2, 3, 255)");
}
