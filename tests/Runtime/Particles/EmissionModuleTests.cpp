// Emission counting: rates, wrapped windows, bursts and their repeats, the
// draws a count makes, guards against values the check never saw, and the
// older stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Particles/Modules/EmissionModule.h"
#include "tests/support/StoredForm.h"

namespace
{
// Checks how many particles the emission module asks for in a time window, and what it leaves in
// EmissionState for the next one. EmitOverTime adds the continuous rate and the bursts, and
// reports the continuous share separately; CountBursts gives the burst part alone and
// EmitOverDistance works from movement. The state carries the fractional remainder and the random
// generator between calls, so tests either start with a fresh one or rely on what the previous
// call left. The last tests read older and current stored forms into a module.
struct Window
{
    float from, to;
    uint64_t total, continuous;
    // The remainder is the part of a particle still owed. stepFraction is 1 divided by the
    // window's unrounded amount: 10 particles give 0.1, and half a particle gives 2.0.
    float remainder, stepFraction;
};

TEST(EmissionModule, RateOverTimeWindows)
{
    const Window cases[] = {
        { 0.0f, 1.0f, 10, 10, 0.0f, 0.1f },  // one second at 10 per second
        { 4.5f, 0.5f, 10, 10, 0.0f, 0.1f },  // wrapped: half a second on each side
        { 0.0f, 0.05f, 0, 0, 0.5f, 2.0f },   // half a particle is carried
    };
    for (const Window& c : cases)
    {
        EmissionModule module;
        EmissionState state;
        // Starts at a value no case expects, so a path that forgets to write the output fails,
        // including the one where the answer is 0.
        uint64_t continuous = 99;
        EXPECT_EQ(module.EmitOverTime(state, continuous, c.from, c.to, 5.0f), c.total) << c.from << " " << c.to;
        EXPECT_EQ(continuous, c.continuous);
        EXPECT_FLOAT_EQ(state.remainder, c.remainder);
        EXPECT_FLOAT_EQ(state.stepFraction, c.stepFraction);
    }
}

TEST(EmissionModule, FractionsCarryIntoTheNextWindow)
{
    EmissionModule module;
    EmissionState state;
    uint64_t continuous = 0;
    EXPECT_EQ(module.EmitOverTime(state, continuous, 0.0f, 0.05f, 5.0f), 0u);
    // The state is shared with the previous call: 0.5 carried plus 0.5 new makes one whole
    // particle. With a fresh state this window would emit none.
    EXPECT_EQ(module.EmitOverTime(state, continuous, 0.05f, 0.1f, 5.0f), 1u);
    EXPECT_NEAR(state.remainder, 0.0f, 1e-6f);
}

// A burst at 1.0 of 5 particles, repeated every half second `cycles` times.
void RepeatingBurst(EmissionModule& module, uint32_t cycles)
{
    // The continuous rate is switched off so that the totals contain bursts only.
    module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    module.SetBurstCount(1);
    module.m_Bursts[0] = ParticleSystemEmissionBurst{ 1.0f, 5, 5, cycles, 0.5f };
}

TEST(EmissionModule, BurstRepeatsFireUntilTheirCycleCount)
{
    struct Case
    {
        float from, to;
        uint64_t fired;
    };
    // Three cycles fire at 1.0, 1.5 and 2.0; the repeat that would come at 2.5 is beyond the
    // count.
    const Case cases[] = { { 0.9f, 1.1f, 5 }, { 1.4f, 1.6f, 5 }, { 1.9f, 2.1f, 5 }, { 2.4f, 2.6f, 0 }, { 0.5f, 0.9f, 0 },
        { 1.1f, 2.1f, 5 } }; // two repeats in one window count once
    for (const Case& c : cases)
    {
        EmissionModule module;
        RepeatingBurst(module, 3);
        EmissionState state;
        uint64_t continuous = 0;
        EXPECT_EQ(module.EmitOverTime(state, continuous, c.from, c.to, 5.0f), c.fired) << c.from;
        EXPECT_EQ(continuous, 0u);
    }
    EmissionModule endless;
    RepeatingBurst(endless, 0);
    EmissionState state;
    // The repeat at 1.0 + 7 × 0.5 = 4.5 falls inside this window.
    EXPECT_EQ(endless.CountBursts(state, true, 4.4f, 4.6f), 5u) << "cycle count 0 repeats until the cycle ends";
}

TEST(EmissionModule, BurstCountsAndTheirDraws)
{
    struct Case
    {
        uint32_t min, max;
        bool draws;
        uint32_t low, high;
    };
    // The results fit a draw from min up to, but not including, max + 1. For 5/5 that is one
    // value, yet it still uses a draw. For 6/5 both ends are 6, so nothing is drawn. For 9/2 the
    // ends are 9 and 3, and the draw runs downwards from 9 to 4.
    const Case cases[] = { { 5, 5, true, 5, 5 }, { 6, 5, false, 6, 6 }, { 2, 9, true, 2, 9 }, { 9, 2, true, 4, 9 } };
    for (const Case& c : cases)
    {
        EmissionModule module;
        module.SetBurstCount(1);
        module.m_Bursts[0] = ParticleSystemEmissionBurst{ 0.0f, c.min, c.max, 1, 0.01f };
        EmissionState state;
        // A copy of the generator; comparing w afterwards shows whether the count consumed a
        // random number. This matters because an extra or missing draw shifts the results that
        // follow.
        const Rand before = state.random;
        const uint32_t n = module.CountBursts(state, true, 0.0f, 1.0f);
        EXPECT_GE(n, c.low);
        EXPECT_LE(n, c.high);
        EXPECT_EQ(state.random.w != before.w, c.draws) << c.min << "/" << c.max;
    }
}

// A stored count beyond the table.
struct StoredBurstCount
{
    // The table has eight slots, so an unchecked 40 would send loops over the bursts past its end.
    int32_t count = 40;
    // Uses the module's own type name, so the data is read as if a module had stored it.
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(4);
        t.Transfer(count, "m_BurstCount");
    }
};

TEST(EmissionModule, BurstCountIsHeldToTheTable)
{
    EmissionModule module;
    for (int32_t count : { -3, 0, 5, 8, 9, 1000 })
    {
        module.SetBurstCount(count);
        EXPECT_GE(module.GetBurstCount(), 0);
        EXPECT_LE(module.GetBurstCount(), 8);
    }
    // Stored counts too; eight huge bursts saturate instead of wrapping.
    StoredBurstCount stored;
    // Reading does not go through SetBurstCount here in the test, so the limit has to hold on the
    // loading path as well.
    testsupport::ReadThroughTypeTreeInPlace(module, stored);
    EXPECT_EQ(module.GetBurstCount(), 8);
    // Eight times 0x7FFFFFFF is about 17 billion, while a uint32_t ends near 4.29 billion; the sum
    // must stop at the maximum.
    for (ParticleSystemEmissionBurst& b : module.m_Bursts)
        b = ParticleSystemEmissionBurst{ 0.0f, 0x7FFFFFFFu, 0x7FFFFFFFu, 1, 0.01f };
    EmissionState state;
    EXPECT_EQ(module.CountBursts(state, true, 0.0f, 1.0f), std::numeric_limits<uint32_t>::max());
}

TEST(EmissionModule, UncheckedValuesFromBindingsStaySound)
{
    EmissionModule module;
    EmissionState state;
    uint64_t continuous = 0;
    // The scalar is assigned directly, without CheckConsistency. A NaN rate has to count as no
    // emission, and must not linger in the remainder, because the same state is used again below.
    module.rateOverTime.scalar = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(module.EmitOverTime(state, continuous, 0.0f, 1.0f, 5.0f), 0u);
    module.rateOverTime.scalar = 3e38f;
    EXPECT_EQ(module.EmitOverTime(state, continuous, 0.0f, 1.0f, 5.0f), std::numeric_limits<uint64_t>::max());
    // A NaN remainder would fail both comparisons, so this also proves that the huge rate left a
    // usable number behind.
    EXPECT_TRUE(state.remainder >= 0.0f && state.remainder < 1.0f);
    // A repeat interval of 0 counts as the checked minimum instead of dividing by 0.
    EmissionModule burst;
    RepeatingBurst(burst, 0);
    burst.m_Bursts[0].repeatInterval = 0.0f;
    // The window is 0.015 wide, more than the minimum interval of 0.01, so at least one repeat
    // falls inside it. Several repeats in a window still count once, hence 5.
    EXPECT_EQ(burst.CountBursts(state, true, 1.5f, 1.515f), 5u);
    burst.CheckConsistency(5.0f);
    EXPECT_FLOAT_EQ(burst.m_Bursts[0].repeatInterval, 0.01f);
}

TEST(EmissionModule, RateOverDistance)
{
    EmissionModule module;
    EmissionState state;
    const Rand before = state.random;
    EXPECT_EQ(module.EmitOverDistance(state, Vector3f(10, 0, 0), 0.0f, 1.0f, 5.0f), 0u);
    EXPECT_EQ(state.random.w, before.w) << "a zero rate draws nothing";
    module.rateOverDistance.Reset(kMinMaxCurveScalar, 2.0f);
    // The vector (0, 3, 4) has length 5, and 5 × 2 per unit gives 10 particles, so stepFraction is
    // 1 / 10.
    EXPECT_EQ(module.EmitOverDistance(state, Vector3f(0, 3, 4), 0.0f, 1.0f, 5.0f), 10u);
    EXPECT_FLOAT_EQ(state.stepFraction, 0.1f);
}

// Version 2 kept one rate and its kind.
struct EmissionV2
{
    // Type 0 stands for a rate over time and 1 for a rate over distance.
    int32_t type = 1;
    MinMaxCurve rate;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(type, "m_Type");
        t.Transfer(rate, "rate");
    }
};

// Version 1 kept four bursts as separate fields and one count per burst.
struct EmissionV1
{
    uint32_t cnt0 = 20;
    float time0 = 0.5f;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(cnt0, "cnt0");
        t.Transfer(time0, "time0");
    }
};

TEST(EmissionModule, OlderStoredForms)
{
    for (int32_t type : { 0, 1 })
    {
        EmissionV2 old;
        old.type = type;
        old.rate.Reset(kMinMaxCurveScalar, 3.0f);
        EmissionModule module;
        // Set beforehand to see what loading does with it: a rate over time keeps the two bursts,
        // a rate over distance clears them.
        module.SetBurstCount(2);
        testsupport::ReadThroughTypeTreeInPlace(module, old);
        const MinMaxCurve& rate = type == 0 ? module.rateOverTime : module.rateOverDistance;
        const MinMaxCurve& other = type == 0 ? module.rateOverDistance : module.rateOverTime;
        EXPECT_EQ(rate.scalar, 3.0f) << type;
        // The rate that was not stored must end up 0. For type 1 this replaces the default of 10
        // per second, which would otherwise emit in addition to the distance rate.
        EXPECT_EQ(other.scalar, 0.0f);
        EXPECT_EQ(module.GetBurstCount(), type == 0 ? 2 : 0);
    }

    EmissionV1 v1;
    EmissionModule module;
    testsupport::ReadThroughTypeTreeInPlace(module, v1);
    // The old form has a single count per burst, so it becomes both the minimum and the maximum,
    // and the burst stays fixed at 20.
    EXPECT_EQ(module.m_Bursts[0].minCount, 20u);
    EXPECT_EQ(module.m_Bursts[0].maxCount, 20u);
    EXPECT_EQ(module.m_Bursts[0].time, 0.5f);
}

TEST(EmissionModule, StoredBurstsRoundTrip)
{
    EmissionModule module;
    module.SetBurstCount(3);
    // Minimum and maximum differ by one in each burst, so swapping them would be noticed. Burst 0
    // has cycle count 0, the endless case, which must survive as 0.
    for (int i = 0; i < 3; ++i)
        module.m_Bursts[i] = ParticleSystemEmissionBurst{ float(i), uint32_t(i + 1), uint32_t(i + 2), uint32_t(i), 0.25f };
    EmissionModule copy;
    testsupport::ReadThroughTypeTreeInPlace(copy, module);
    ASSERT_EQ(copy.GetBurstCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy.m_Bursts[i].time, float(i));
        EXPECT_EQ(copy.m_Bursts[i].maxCount, uint32_t(i + 2));
        EXPECT_EQ(copy.m_Bursts[i].cycleCount, uint32_t(i));
    }
}
}
