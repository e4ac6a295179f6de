#pragma once

// How many particles a system makes: a rate over time, a rate over distance
// and up to eight bursts. The module only counts; the fractional remainder
// and the generator live in the caller's EmissionState, so counting never
// changes the module.

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

struct EmissionState
{
    // Fraction of the step between two continuously emitted particles.
    float stepFraction = 1.0f;
    // The fractional particle carried to the next call, in [0, 1).
    float remainder = 0.0f;
    Rand random{0};

    void Reset(uint32_t seed)
    {
        stepFraction = 1.0f;
        remainder = 0.0f;
        random.SetSeed(seed);
    }
    float NextFloat() { return ParticleUnitFloat(random.Next()); }
};

struct ParticleSystemEmissionBurst
{
    float time = 0.0f;
    uint32_t minCount = 30;
    uint32_t maxCount = 30;
    // 0 repeats until the cycle ends, 1 fires once, n once plus n − 1 repeats.
    uint32_t cycleCount = 1;
    float repeatInterval = 0.01f;

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
        transfer.Transfer(cycleCount, "cycleCount");
        transfer.Transfer(repeatInterval, "repeatInterval");
    }
};

class EmissionModule : public ParticleSystemModule
{
public:
    enum { kMaxBursts = 8 };

    EmissionModule();
    void ResetToDefaults();
    void CheckConsistency(float duration);

    // Particles for the cycle-time window [from, to) (to < from: the cycle
    // wrapped), rate over time plus bursts; the rate-based part goes to continuous.
    uint64_t EmitOverTime(EmissionState& state, uint64_t& continuous, float from, float to, float duration) const;
    // Particles for an emitter moving at velocity for dt seconds, the rate taken at cycle time t.
    uint64_t EmitOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float duration) const;
    uint32_t CountBursts(EmissionState& state, bool repeatsAllowed, float from, float to) const;

    // Every setter of the count goes through here: the table has eight entries.
    void SetBurstCount(int32_t count) { m_BurstCount = count < 0 ? 0 : (count > kMaxBursts ? int32_t(kMaxBursts) : count); }
    int32_t GetBurstCount() const { return m_BurstCount; }

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];

private:
    int32_t m_BurstCount = 0;
};

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(rateOverTime, "rateOverTime");
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    int32_t count = m_BurstCount;
    transfer.Transfer(count, "m_BurstCount");
    transfer.Align();
    // The array goes through a copy: a stored array longer than its count
    // leaves the table as it was.
    dynamic_array<ParticleSystemEmissionBurst> bursts(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        bursts.assign(m_Bursts, m_Bursts + m_BurstCount);
    transfer.Transfer(bursts, "m_Bursts");
    if constexpr (TransferFunction::IsReading())
    {
        SetBurstCount(count);
        if (bursts.size() <= size_t(m_BurstCount))
            for (size_t i = 0; i < bursts.size(); ++i)
                m_Bursts[i] = bursts[i];
        if (transfer.IsVersionAtMost(2))
        {
            int32_t type = 0;
            transfer.Transfer(type, "m_Type");
            if (type == 0)
            {
                transfer.Transfer(rateOverTime, "rate");
                rateOverDistance.scalar = 0.0f;
                rateOverDistance.BuildOptimizedCurves();
            }
            else
            {
                transfer.Transfer(rateOverDistance, "rate");
                rateOverTime.scalar = 0.0f;
                rateOverTime.BuildOptimizedCurves();
                m_BurstCount = 0;
            }
        }
        if (transfer.IsVersionAtMost(3))
        {
            static const char* const kNames[3][4] = { { "cnt0", "cnt1", "cnt2", "cnt3" }, { "cntmax0", "cntmax1", "cntmax2", "cntmax3" },
                { "time0", "time1", "time2", "time3" } };
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(m_Bursts[i].minCount, kNames[0][i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(m_Bursts[i].maxCount, kNames[1][i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(m_Bursts[i].time, kNames[2][i]);
        }
        if (transfer.IsVersionAtMost(1))
            for (ParticleSystemEmissionBurst& burst : m_Bursts)
                burst.maxCount = burst.minCount;
    }
}
