/*
 * Works out whole particle counts for a time window or a movement and carries the fraction over in
 * the caller's EmissionState. EmitOverTime multiplies the rate at the window's end by its length
 * and adds the bursts CountBursts finds; EmitOverDistance multiplies a rate by the distance
 * travelled. Both finish in FinishCount and share one remainder and one generator, so the order of
 * calls affects the random sequence. CheckConsistency brings the stored settings into range
 * beforehand.
 */
#include "Runtime/Particles/Modules/EmissionModule.h"

#include <cmath>
#include <limits>

namespace
{
    // A rate from the curve; NaN and negative rates emit nothing.
    float NonNegative(float v)
    {
        // Every comparison with NaN is false, so testing for v > 0 sends NaN to 0; testing for v <
        // 0 would let it through.
        return v > 0.0f ? v : 0.0f;
    }

    // Float to an unsigned count, truncated; NaN, negative and huge values saturate.
    uint64_t SaturatingCount(float v)
    {
        if (!(v > 0.0f))
            return 0;
        // As a float this literal rounds up to 2^64, the first value that does not fit. Converting
        // such a value is undefined in C++, so the test has to come first.
        if (v >= 18446744073709551615.0f)
            return std::numeric_limits<uint64_t>::max();
        return uint64_t(v);
    }

    int32_t SaturatingInt(float v)
    {
        if (!(v == v))
            return 0;
        if (v >= 2147483647.0f)
            return std::numeric_limits<int32_t>::max();
        if (v <= -2147483648.0f)
            return std::numeric_limits<int32_t>::min();
        return int32_t(v);
    }

    // The emission step feeds both results back as a fraction of a step.
    void FinishCount(EmissionState& state, float amount, uint64_t& whole)
    {
        // A remainder of 0.75 plus an amount of 2.5 makes 3.25: three particles now, 0.25 carried
        // over and a step fraction of 0.4.
        const float s = state.remainder + amount;
        whole = SaturatingCount(s);
        const float rest = s - float(whole);
        // An infinite, NaN or saturated sum leaves a rest outside [0, 1); the remainder then
        // restarts at 0 instead of spoiling later calls.
        state.remainder = rest >= 0.0f && rest < 1.0f ? rest : 0.0f;
        state.stepFraction = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    }
}

EmissionModule::EmissionModule()
{
    rateOverTime.Reset(kMinMaxCurveScalar, 1.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 1.0f);
    ResetToDefaults();
}

void EmissionModule::ResetToDefaults()
{
    enabled = true;
    rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    m_BurstCount = 0;
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
        burst = ParticleSystemEmissionBurst();
}

void EmissionModule::CheckConsistency(float duration)
{
    for (MinMaxCurve* curve : { &rateOverTime, &rateOverDistance })
    {
        curve->scalar = NonNegative(curve->scalar);
        curve->BuildOptimizedCurves();
    }
    SetBurstCount(m_BurstCount);
    for (int32_t i = 0; i < m_BurstCount; ++i)
    {
        ParticleSystemEmissionBurst& b = m_Bursts[i];
        if (b.time < 0.0f)
            b.time = 0.0f;
        if (b.time > duration)
            b.time = duration;
        // The counts are compared as signed values.
        if (int32_t(b.minCount) < 0)
            b.minCount = 0;
        // Runs after minCount is fixed, since it raises the maximum to it: 5 and 3 become 5 and 5.
        if (int32_t(b.maxCount) < int32_t(b.minCount))
            b.maxCount = b.minCount;
        if (int32_t(b.cycleCount) < 0)
            b.cycleCount = 0;
        // The negated test also catches NaN.
        if (!(b.repeatInterval >= 0.01f))
            b.repeatInterval = 0.01f;
    }
}

uint32_t EmissionModule::CountBursts(EmissionState& state, bool repeatsAllowed, float from, float to) const
{
    uint32_t total = 0;
    const int32_t count = m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? int32_t(kMaxBursts) : m_BurstCount);
    for (int32_t k = 0; k < count; ++k)
    {
        const ParticleSystemEmissionBurst& b = m_Bursts[k];
        const float T = b.time;
        // Values the bindings wrote skip the check; the same clamp keeps the division sound.
        const float I = b.repeatInterval >= 0.01f ? b.repeatInterval : 0.01f;
        const uint32_t C = b.cycleCount;
        // The window is half open, so a burst on the border of two consecutive windows fires in
        // the later one only.
        bool fires = from <= T && T < to;
        if (!fires && repeatsAllowed && T < from && C != 1)
        {
            // p is the number of intervals passed at the window's start; a repeat falls in the
            // window when the whole part grows by its end. With T = 0, I = 0.5 and a window of 0.9
            // to 1.1, 1.8 becomes 2.2 and the burst fires. A cycleCount of 3 stops once p reaches
            // 2.
            const float p = (from - T) / I;
            if (C == 0 || !(p >= float(C - 1)))
                fires = SaturatingInt((to - T) / I) > SaturatingInt(p);
        }
        if (!fires)
            continue;
        const int32_t mn = int32_t(b.minCount), mx = int32_t(b.maxCount);
        uint32_t n;
        if (mn <= mx)
        {
            // Counts 10 and 12 give a span of 3, so the draw adds 0 to 2. The span wraps to 0 only
            // for the full 32-bit range, where the raw draw is used because a modulo by 0 is
            // undefined.
            const uint32_t span = uint32_t(mx) - uint32_t(mn) + 1u;
            const uint32_t draw = state.random.Next();
            n = uint32_t(mn) + (span != 0 ? draw % span : draw);
        }
        else if (int64_t(mn) == int64_t(mx) + 1)
            n = uint32_t(mn);
        else
        {
            // Reached only by reversed counts that have not been through CheckConsistency. The
            // divisor would be 0 when min is max + 1, hence the separate branch above.
            const uint32_t draw = state.random.Next();
            n = uint32_t(mn) - draw % (uint32_t(mn) - uint32_t(mx) - 1u);
        }
        total = n > std::numeric_limits<uint32_t>::max() - total ? std::numeric_limits<uint32_t>::max() : total + n;
    }
    return total;
}

uint64_t EmissionModule::EmitOverTime(EmissionState& state, uint64_t& continuous, float from, float to, float duration) const
{
    // Drawn even when the rate is 0, so the bursts see the same random sequence whatever the rate.
    const float r = state.NextFloat();
    const float f = std::max(from, 0.0f), e = std::max(to, 0.0f);
    const bool wrapped = e < f;
    float g = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        // With a duration of 5 and a window from 4.9 to 0.2, the new cycle adds 0.2 times the rate
        // at 0.04 and the old one 0.1 times the rate at the curve's end.
        if (wrapped)
        {
            g = e * NonNegative(rateOverTime.Evaluate(e / duration, r));
            g += (duration - f) * NonNegative(rateOverTime.Evaluate(1.0f, r));
        }
        else
            g = (e - f) * NonNegative(rateOverTime.Evaluate(e / duration, r));
    }
    uint32_t bursts;
    if (wrapped)
    {
        bursts = CountBursts(state, true, 0.0f, e);
        // CheckConsistency allows a burst exactly at duration; the small extension brings it
        // inside the half-open window.
        const uint32_t tail = CountBursts(state, false, f, duration + 0.0001f);
        bursts = tail > std::numeric_limits<uint32_t>::max() - bursts ? std::numeric_limits<uint32_t>::max() : bursts + tail;
    }
    else
        bursts = CountBursts(state, true, f, e);
    FinishCount(state, g, continuous);
    const uint64_t total = continuous + bursts;
    // An unsigned sum smaller than one of its terms has wrapped, so it saturates.
    return total < continuous ? std::numeric_limits<uint64_t>::max() : total;
}

uint64_t EmissionModule::EmitOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float duration) const
{
    // Returns before the draw and before FinishCount, so a zero rate leaves the generator,
    // remainder and step fraction untouched.
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = state.NextFloat();
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // A rate of 2 at speed 3 over 0.5 seconds covers 1.5 units and gives 3 particles.
    const float c = NonNegative(rateOverDistance.Evaluate(t / duration, r)) * dt * speed;
    uint64_t n;
    FinishCount(state, c, n);
    return n;
}
