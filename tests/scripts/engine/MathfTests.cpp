/*
 * Checks the script maths functions at the inputs where implementations tend to differ: ties, NaN,
 * infinities, signed zeros, empty ranges and values too large for an integer. Most cases call
 * Mathf directly, while the last test needs the engine fixture because those functions go through
 * engine calls. Same is the comparison to use where NaN or the sign of zero matters.
 */
#include <cmath>
#include <limits>

#include "scripts/engine/EngineMath.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using VororEngine::Mathf;

namespace
{
const float kMathfNaN = std::numeric_limits<float>::quiet_NaN();
const float kMathfInf = std::numeric_limits<float>::infinity();

// Same value, NaN included, and the same sign of zero.
::testing::AssertionResult Same(float actual, float expected)
{
    // NaN is the one value unequal to itself, and 0.0f == -0.0f holds, so both need a test beyond
    // plain equality.
    if ((actual != actual && expected != expected) || (actual == expected && std::signbit(actual) == std::signbit(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " != " << expected;
}

using MathfTest = EngineApiTest;
} // namespace

TEST(Mathf, RoundingTiesToEven)
{
    // A tie goes to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Values beyond
    // the int32 range stop at its ends, so 3e9 gives INT32_MAX, and NaN converts to 0.
    const struct
    {
        float in, round;
        int32_t roundToInt, ceil, floor;
    } cases[] = {
        {0.5f, 0.0f, 0, 1, 0},      {1.5f, 2.0f, 2, 2, 1},       {2.5f, 2.0f, 2, 3, 2},        {-0.5f, -0.0f, 0, 0, -1},
        {-1.5f, -2.0f, -2, -1, -2}, {-2.5f, -2.0f, -2, -2, -3},  {2.4999998f, 2.0f, 2, 3, 2},  {0.0f, 0.0f, 0, 0, 0},
        {3e9f, 3e9f, INT32_MAX, INT32_MAX, INT32_MAX},           {-3e9f, -3e9f, INT32_MIN, INT32_MIN, INT32_MIN},
        {kMathfNaN, kMathfNaN, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Same(Mathf::Round(c.in), c.round)) << c.in;
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.roundToInt) << c.in;
        EXPECT_EQ(Mathf::CeilToInt(c.in), c.ceil) << c.in;
        EXPECT_EQ(Mathf::FloorToInt(c.in), c.floor) << c.in;
    }
}

TEST(Mathf, ApproximatelyNearZeroAndAtScale)
{
    // The tolerance grows with the operands: at 1e6 a gap of 0.5 passes and 2 does not. Near zero
    // a fixed floor takes over, lying between 1e-38 and 1e-37.
    const struct
    {
        float a, b;
        bool expected;
    } cases[] = {{1.0f, 1.0000001f, true}, {0.0f, 1e-38f, true},  {0.0f, 1e-37f, false},
                 {1e6f, 1e6f + 0.5f, true}, {1e6f, 1e6f + 2.0f, false}, {-1.0f, 1.0f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " " << c.b;
    // The smallest normal float, not the smallest denormal one.
    EXPECT_EQ(Mathf::Epsilon, 1.17549435e-38f);
}

TEST(Mathf, ClampLerpSignAndFriendsAtTheirEdges)
{
    EXPECT_TRUE(Same(Mathf::Clamp01(kMathfNaN), kMathfNaN));
    EXPECT_EQ(Mathf::Sign(kMathfNaN), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10.0f);
    // An empty range gives 0 where a plain division would be by zero.
    EXPECT_EQ(Mathf::InverseLerp(5, 5, 7), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 15), 1.0f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 2.5f), 0.25f);
    // With a NaN operand the second argument comes back.
    EXPECT_EQ(Mathf::Min(kMathfNaN, 2.0f), 2.0f);
    EXPECT_EQ(Mathf::Max(kMathfNaN, 2.0f), 2.0f);
    EXPECT_EQ(Mathf::Clamp(int32_t(7), 0, 5), 5);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 30), 10.0f);
    EXPECT_EQ(Mathf::MoveTowards(10, 0, 3), 7.0f);
    EXPECT_TRUE(Same(Mathf::Repeat(5, 0), kMathfNaN));
    // The result takes the sign of the length: -1 lies one below 0 and wraps to 3 - 1 = 2.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 3), 2.0f);
    EXPECT_TRUE(Same(Mathf::Log(1, 10), 0.0f));
    EXPECT_FLOAT_EQ(Mathf::Log(8, 2), 3.0f);
    EXPECT_TRUE(Same(Mathf::Sqrt(-1), kMathfNaN));
    EXPECT_TRUE(Same(Mathf::Acos(2), kMathfNaN));
}

TEST(Mathf, SmoothDampSteps)
{
    float velocity = 0;
    EXPECT_EQ(Mathf::SmoothDamp(5, 5, velocity, 0.3f, kMathfInf, 0.02f), 5.0f);
    EXPECT_EQ(velocity, 0.0f);
    velocity = 0;
    EXPECT_EQ(Mathf::SmoothDamp(5, 5, velocity, 0.3f, kMathfInf, 0.0f), 5.0f);
    // With a time step of 0 the velocity becomes NaN, though the position still arrives at the
    // target.
    EXPECT_TRUE(Same(velocity, kMathfNaN));

    // Moving toward a target: monotone approach, never past it.
    float position = 0;
    velocity = 0;
    // 200 steps of 1/60 s are about 3.3 s, eleven times the smoothing time.
    for (int i = 0; i < 200; ++i)
    {
        const float next = Mathf::SmoothDamp(position, 10, velocity, 0.3f, kMathfInf, 1.0f / 60);
        EXPECT_GE(next, position);
        EXPECT_LE(next, 10.0f);
        position = next;
    }
    EXPECT_NEAR(position, 10.0f, 1e-3f);

    // The speed limit bounds the change considered in one step.
    velocity = 0;
    // At a speed of at most 1, a step of 0.1 s covers less than 0.1 of the distance of 100.
    const float limited = Mathf::SmoothDamp(0, 100, velocity, 1.0f, 1.0f, 0.1f);
    EXPECT_LT(limited, 0.1f);
}

TEST_F(MathfTest, EngineCallsBehindMathf)
{
    EXPECT_EQ(Mathf::NextPowerOfTwo(0), 0);
    EXPECT_EQ(Mathf::NextPowerOfTwo(1), 1);
    EXPECT_EQ(Mathf::NextPowerOfTwo(5), 8);
    EXPECT_EQ(Mathf::NextPowerOfTwo(1024), 1024);
    // Zero counts as a power of two here.
    EXPECT_TRUE(Mathf::IsPowerOfTwo(0));
    EXPECT_EQ(Mathf::GammaToLinearSpace(1), 1.0f);
    EXPECT_EQ(Mathf::LinearToGammaSpace(-1), 0.0f);
    EXPECT_EQ(Mathf::GammaToLinearSpace(2), std::pow(2.0f, 2.2f));
}
