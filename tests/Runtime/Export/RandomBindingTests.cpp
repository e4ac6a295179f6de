/*
 * Pins the script-facing random calls to exact values and bounds. The tests share the one
 * generator that GetGlobalRand returns, so each starts by setting a seed or the raw state words,
 * and the order of the draws after that decides the expected numbers.
 */
#include <gtest/gtest.h>

#include "EngineBindings.h"
#include "Runtime/Math/Random.h"

using namespace EngineBinding;

namespace
{
constexpr uint32_t kSeed = 12345;
} // namespace

TEST(RandomBindings, SequencesFromAKnownSeed)
{
    GetGlobalRand().SetSeed(kSeed);
    const float values[] = {0.5868507027626038f, 0.8995605707168579f, 0.5325164198875427f,
                            0.9154857397079468f, 0.2577339708805084f, 0.4250642657279968f};
    for (float expected : values)
        EXPECT_EQ(Random_get_value(), expected);

    GetGlobalRand().SetSeed(kSeed);
    const struct
    {
        int32_t min, max, expected;
    } ranges[] = {{0, 10, 6}, {-5, 5, 1}, {10, 0, 1}, {INT32_MIN, INT32_MAX, -755683678}, {7, 8, 7}, {100, -100, 59}};
    for (const auto& r : ranges)
        EXPECT_EQ(Random_RandomRangeInt(r.min, r.max), r.expected) << r.min << ".." << r.max;
}

TEST(RandomBindings, EqualBoundsReturnTheBoundWithoutSteppingTheGenerator)
{
    GetGlobalRand().SetSeed(kSeed);
    EXPECT_EQ(Random_RandomRangeInt(5, 5), 5);
    EXPECT_EQ(Random_get_value(), 0.5868507027626038f); // still the first draw
}

TEST(RandomBindings, RangesKeepTheirBounds)
{
    GetGlobalRand().SetSeed(7);
    for (int i = 0; i < 2000; ++i)
    {
        EXPECT_EQ(Random_RandomRangeInt(0, 1), 0);
        const int32_t reversed = Random_RandomRangeInt(3, 0);
        // The first bound is included and the second is not, also when they are reversed: (3, 0)
        // gives 3, 2 or 1.
        EXPECT_TRUE(reversed >= 1 && reversed <= 3) << reversed;
        const float v = Random_get_value();
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        const float f = Random_Range(-2.0f, 4.0f);
        EXPECT_TRUE(f >= -2.0f && f <= 4.0f) << f;
    }
}

TEST(RandomBindings, FloatRangeMapsTheEndsOfTheDrawOntoTheBounds)
{
    // With x = 0 the next draw is w ^ (w >> 19): 0 for w = 0, all 23 low bits for w = 0x7FFFF0.
    Rand& rand = GetGlobalRand();
    rand.x = rand.y = rand.z = rand.w = 0;
    // A zero draw gives the second bound and a full one the first, so the draw weights the first
    // bound.
    EXPECT_EQ(Random_Range(-3.0f, 8.0f), 8.0f);
    rand.x = rand.y = rand.z = 0;
    // 0x7FFFF0 >> 19 is 15, and 0x7FFFF0 ^ 15 is 0x7FFFFF.
    rand.w = 0x7FFFF0u;
    EXPECT_EQ(Random_Range(-3.0f, 8.0f), -3.0f);
    rand.x = rand.y = rand.z = 0;
    rand.w = 0x7FFFF0u;
    EXPECT_EQ(Random_get_value(), 1.0f);
}
