/*
 * Finds the sub-systems that can be started and emits the birth ones from each living particle.
 * GetSubEmitters puts births first, and EmitBirth counts on such an order: it takes the first
 * `subEmitterBirths` entries of the update data and uses the same index for the storage's emit
 * accumulators. The fraction of a particle left after a step is kept there, so slow rates add up
 * over several steps.
 */
#include "Runtime/Particles/Modules/SubModule.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"

namespace
{
    ParticleSystem* ResolveUsable(const SubEmitterData& data)
    {
        ParticleSystem* system = dynamic_object_cast<ParticleSystem>(Object::IDToPointer(data.emitter.instanceID));
        if (system == nullptr)
            return nullptr;
        GameObject* go = system->GetGameObjectPtr();
        return go != nullptr && go->IsActive() ? system : nullptr;
    }
}

size_t SubModule::GetSubEmitterCapacity() const
{
    // A lone entry that does not resolve, such as the empty one left by reading older records,
    // needs no room. Longer lists are not resolved here, since each entry yields at most one
    // system.
    if (subEmitters.size() == 1 && ResolveUsable(subEmitters[0]) == nullptr)
        return 0;
    return subEmitters.size();
}

size_t SubModule::GetSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& births, int32_t& collisions, int32_t& deaths) const
{
    // Cleared before the enabled test, so a disabled module reports zero counts.
    births = collisions = deaths = 0;
    if (!enabled)
        return 0;
    struct Kept
    {
        ParticleSystem* system;
        int32_t type, properties, id;
    };
    dynamic_array<Kept> kept(kMemTempAlloc);
    kept.reserve(subEmitters.size());
    for (const SubEmitterData& data : subEmitters)
        if (ParticleSystem* system = ResolveUsable(data))
            kept.push_back(Kept{ system, data.type, data.properties, system->GetInstanceID() });
    // Sorting brings repeats side by side for the check below. Because it is stable, the repeat
    // listed first stays and its properties win.
    std::stable_sort(kept.begin(), kept.end(),
        [](const Kept& a, const Kept& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });
    size_t written = 0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0 && kept[i].type == kept[i - 1].type && kept[i].system == kept[i - 1].system)
            continue;
        systems[written] = kept[i].system;
        if (properties != nullptr)
            properties[written] = kept[i].properties;
        ++written;
        switch (kept[i].type)
        {
            case kSubEmitterBirth: ++births; break;
            case kSubEmitterCollision: ++collisions; break;
            default: ++deaths; break;
        }
    }
    return written;
}

void SubModule::EmitBirth(ParticleSystemUpdateData& data, ParticleStorage& storage, size_t first, size_t end, const float* dt, float uniformDt) const
{
    const uint32_t seed = data.state->emission.random.x;
    for (int32_t i = 0; i < data.subEmitterBirths; ++i)
    {
        const SubEmitterEntry& entry = data.subEmitters[size_t(i)];
        const EmissionModule& emission = entry.system->GetModules().emission;
        const bool stored = i < storage.GetEmitAccumulatorCount();
        const float rate = emission.rateOverTime.scalar + emission.rateOverDistance.scalar;
        // The parent's killing moves particles: the range shrinks with it.
        for (size_t p = first; p < std::min(end, storage.GetParticleCount()); ++p)
        {
            const float agePercent = storage.agePercent[p];
            if (ParticleStorage::IsDead(agePercent))
                continue;
            // Seconds lived: 50 percent with an inverse lifetime of 0.2 gives 0.5 / 0.2 = 2.5.
            const float age = agePercent * 0.01f / storage.invStartLifetime[p];
            const float h = age - entry.startDelay;
            // The negated form also skips a NaN age. The window is half open, so an age equal to
            // the duration is outside.
            if (!(h >= 0.0f && h < entry.duration))
                continue;
            EmissionState state;
            // Seeding anew for every particle keeps its draws independent of how many particles
            // came before it.
            state.random.SetSeed(seed);
            if (stored)
                state.remainder = storage.emitAccumulator[i][p];
            else
            {
                // With no stored remainder, the fraction follows from the time so far: 2.5 s at a
                // rate of 3 makes 7.5 and leaves 0.5.
                const float carried = h * rate;
                state.remainder = std::isfinite(carried) ? carried - std::floor(carried) : 0.0f;
            }
            TriggerSubEmitterFromParticle(state, data, storage, kSubEmitterBirth, i, p, h, dt != nullptr ? dt[p - first] : uniformDt, entry.duration);
            if (stored)
                storage.emitAccumulator[i][p] = state.remainder;
        }
    }
}
